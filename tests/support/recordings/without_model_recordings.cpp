// The recording generator's tool in a build without the tests (the demo's):
// the model recordings that --merging writes come with the tests.
#include "tests/recordings/merging_recordings.h"

namespace qvtest {

bool WriteMergingRecordings(const std::string&, std::vector<MergingRecording>*, std::string* error) {
    *error = "--merging needs the model recordings, which a build without the tests leaves out";
    return false;
}

}  // namespace qvtest
