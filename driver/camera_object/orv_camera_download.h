// The state of one download to disk between its calls (seq 0 .. total-1): the
// recording's base name, what its files look like, where the next record
// goes. The raw writer holds the ring, the writer thread and the open file.
// Lock: none; the download runs on the application's calls, one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "camera/recording/download_geometry.h"

struct DOWNLOAD_STATE {
    bool active = false;
    std::string base;  // B
    uint32_t total = 0;
    uint32_t nextSeq = 0;
    uint32_t frameSize = 0;        // rawfile.xml's frame size: a record's, or the first frame's F
    uint64_t storedFrameSize = 0;  // bytes of a record
    uint32_t pixelDepth = 0;
    uint32_t preTrigger = 0;
    DownloadLayout layout;
    bool pipelined = false;
    bool lengthPrefixed = false;            // a copy's records: u32 length first (SaveMemoryRawFrame)
    uint32_t segment = 0;                   // number of the open segment
    uint64_t recordsQueued = 0;             // records handed to the writer, or written
    uint64_t segmentBytes = kSegmentBytes;  // a test lowers it
};
