// The paths of a recording's files: root folder + recording name + "/" + file
// name, every one built within kRawPathBytes. File names come from the
// recording's rawfile.xml and must be plain names inside its folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/recording/raw_description.h"

// Characters of an image file name that a segment's number replaces: the
// first segment's "00.raw" becomes "01.raw", "02.raw" ...
inline constexpr size_t kSegmentSuffixChars = 6;

// root + name + "/" + file into out (kRawPathBytes); false when it does not fit.
bool RecordingPath(const char* root, const char* name, const char* file, char* out);

// The file of segment `segment`: image with its last kSegmentSuffixChars
// characters replaced by the number in "%02d.raw" form. False for a name too
// short to splice or a result that does not fit in kRawPathBytes.
bool SegmentFileName(const char* image, uint32_t segment, char* out);
