// The description files of a recording folder: rawfile.xml (names of the image
// and calibration files, frame size and count, segmenting, pixel depth,
// pre-trigger) and the optional rawlut.xml (a 16-bit lookup table for
// playback). Plain text in an XML-like form, one element per line. The driver
// exports the writers and the element extractor for applications, and the
// readers for the raw-file plug-in, which calls them without linking them: the
// dynamic loader binds the names to the driver, which is always loaded before
// the plug-in (the plug-in links without -z defs for this).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QvExport.h"

inline constexpr char kRawFileXmlName[] = "rawfile.xml";
inline constexpr char kRawLutXmlName[] = "rawlut.xml";
// The signature line of rawfile.xml; readers compare it ignoring case.
inline constexpr char kRawFileSignature[] = "ORV Parlan Viewer Raw Ini File V 2.00";

// The pre-trigger the numbers reader gives for a record without one.
inline constexpr uint32_t kRawNoPreTrigger = 0xFFFFFFFFu;

// Lines are read through a buffer of this size: a longer line is taken in pieces.
inline constexpr int kXmlLineBytes = 512;
// Paths of recordings and their files, terminator included. A path that does
// not fit is refused, never cut: a cut path names another file.
inline constexpr size_t kRawPathBytes = 4096;
// File names derived from a base name (the image and calibration files),
// terminator included.
inline constexpr size_t kRawFileNameBytes = 128;

// A name of a file inside the recording's folder: not empty, no '/' or '\',
// no "..". Anything else could make a reader or writer of the recording reach
// another file. Inline: the raw-file plug-in and the driver both check names.
inline bool IsPlainFileName(const char* name) {
    return name != nullptr && name[0] != '\0' && strpbrk(name, "/\\") == nullptr && strstr(name, "..") == nullptr;
}

QV_BEGIN_C

// Writes rawfile.xml into the folder of the recording's base name (the path up
// to its last separator, '/' or '\'): the image file name is the base name with
// ".00.raw" when framesPerSegment is below frameCount, else with ".raw"; the
// calibration file name the base name with ".cal". Writes nothing for a base
// name without a separator, a name or path that does not fit, or a file that
// cannot be created.
QV_EXPORT void InitRawXMLFile(const char* basePath, uint32_t headerOffset, uint32_t frameSize, uint32_t frameCount,
                              uint32_t framesPerSegment, uint32_t pixelDepth, uint32_t preTrigger);

// Writes rawlut.xml, with count entries of table, into the folder of path (its
// file name part is replaced). Writes nothing where InitRawXMLFile would not.
QV_EXPORT void InitRawLUTXMLFile(const char* path, const uint16_t* table, int count);

// The value of an element line: what follows the first '>', cut at the last
// '<' when there is one; empty without a '>'. text holds size bytes and is
// always terminated; a longer value is cut to fit.
QV_EXPORT void ExtractXMLString(const char* line, char* text, int size);

// Reads the lookup table of a rawlut.xml into count entries; 1 when the file
// opened and begins with its tag, else 0.
QV_EXPORT int ReadRawLUTXMLFile(const char* path, uint16_t* table, int count);

QV_END_C

// The two readers of rawfile.xml share a name, so they keep C++ linkage: the
// driver and the plug-in are both compiled from these declarations and agree on
// the mangled names.
//
// The names reader: the first record's image and calibration file names and
// the second record's image file name; 1 when a signature line matches, else 0.
QV_EXPORT int ReadRawXMLFile(const char* path, char* imageName, char* secondImageName, char* calibrationName, int size);
// The numbers reader for one record; 1 when the file opened and begins with
// its tag, else 0.
QV_EXPORT int ReadRawXMLFile(const char* path, uint32_t& headerOffset, uint32_t& frameSize, uint32_t& frameCount,
                             uint32_t& framesPerSegment, uint32_t& pixelDepth, uint32_t& preTrigger, int record);

// InitRawXMLFile that says whether the file was written whole: false for a
// base name it refuses, a file that cannot be created, or a failed write or close.
bool WriteRawXMLFile(const char* basePath, uint32_t headerOffset, uint32_t frameSize, uint32_t frameCount,
                     uint32_t framesPerSegment, uint32_t pixelDepth, uint32_t preTrigger);
