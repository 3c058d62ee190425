// Recordings in the exposure modes whose frames the driver merges on the
// host: mode 2 (one frame carrying both exposures) and mode 3 (pairs of
// frames of two exposures), of every read-out path that merges a played
// recording, as the download to disk stores them. The recording generator's
// tool writes them (qv_make_recording --merging), for the run of the sample
// program under valgrind's memcheck, which sees a merged image made of bytes
// nobody wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

// A recording written: its folder's name and the images it holds (pairs
// count once).
struct MergingRecording {
    std::string name;
    uint32_t images;
};

// Writes every merging recording into a folder of its own below `root`; false
// with a reason in *error when one cannot be written.
bool WriteMergingRecordings(const std::string& root, std::vector<MergingRecording>* written, std::string* error);

}  // namespace qvtest
