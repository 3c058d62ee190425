// The path given to open a recording on disk as a camera: the folder that holds
// the recording and the recording's own name.
#pragma once

#include <cstddef>

inline constexpr size_t kRecordingFolderChars = 511;  // the link settings' folder field
inline constexpr size_t kRecordingNameChars = 127;    // the enumeration record's name field

// Accepts the recording's folder with or without a closing '/' or '\', or the
// path of its "rawfile.xml". Writes the parent folder (kRecordingFolderChars + 1
// bytes) and the recording's name (kRecordingNameChars + 1 bytes; empty when the
// path has no separator). False, with nothing written, when the path or the name
// is longer than its field: a cut text could name another recording.
bool SplitRecordingPath(const char* path, char* folder, char* name);
