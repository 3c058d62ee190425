// Which cameras merge: every camera has exposure modes 2 and 3 but the text
// protocol's (KF, BN) and the J6, and a played recording is merged on the
// host (the camera's own merge is never taken for one). How the driver reads
// the frames of a merged image differs by read-out path: the old P cameras
// (records of their own, the pair's second frame after the first's samples),
// the J read-out's cameras with the new-generation P, Z and TR-M cameras
// (fixed records, a pair in one record), the PCI-X boards (frames by index),
// and the rest, the QV, D and old TR-M cameras (frames one after another in
// the recording's stride). One camera of each, at 8 bits and at the depth of
// its sensor; the PCI-X board at each depth it delivers, and a colour J
// camera and PCI-X board at 24 bits, where the merge demosaics.
#include "tests/recordings/merging_recordings.h"

#include "Pixform.h"
#include "tests/recordings/model_recordings.h"

namespace qvtest {
namespace {

using namespace camera_file;

constexpr uint32_t kImages = 3;  // images of each recording; in mode 3, pairs
constexpr uint32_t kOneFrameBothExposures = 2, kPairs = 3;
constexpr uint32_t kXdrRatio4 = 4;  // the ratio code a camera in mode 2 records with
constexpr uint32_t kColourDepth = 24;

struct MergingCamera {
    const char* name;
    CameraRow row;
    std::vector<uint32_t> depths{};  // empty: 8 bits and the sensor's own
    bool colour = false;             // also a colour camera at 24 bits
};

// clang-format off
const MergingCamera kCameras[] = {
    {.name = "QV", .row = {{.model = 2, .firmware = 30}, Family::Qv, 8, {}, false}},
    {.name = "QV3C", .row = {{.model = 1, .hwRevision = 2}, Family::Qv, 10, {}, false}},
    {.name = "D", .row = {{.model = 8}, Family::D, 8, {}, false}},
    {.name = "OldP4", .row = {{.model = 19, .firmware = 100}, Family::POld, 10, {}, false}},
    {.name = "J3", .row = {{.model = 9, .newGen = 0}, Family::J, 10, {64, 32}}, .colour = true},
    {.name = "TRM", .row = {{.model = 41, .newGen = 1, .firmware = 200}, Family::TrMini, 12, {320, 24}}},
    {.name = "OldTRM", .row = {{.model = 41, .newGen = 0, .hwVersion = 220}, Family::TrMini, 12}},
    {.name = "PciX", .row = {{.model = 46}, Family::PciX, 10, {64, 32}}, .depths = {8, 10, 12, 16}, .colour = true},
};
// clang-format on

// The recording of kImages images of a camera in exposure mode `mode`. A
// pair is stored as the download stores it: both frames in one record of
// twice the frame's size; an old P camera's records are its frames, each with
// its own length, and its pair is read from the record of the image's index.
RecordingSpec MergingSpec(const MergingCamera& c, uint32_t mode, uint32_t depth, bool colour) {
    RecordedRegion region = RegionOf(c.row, depth);
    if (colour) region.format = IMG_FMT_BGR24;
    const RecordedFrames frames = FramesOf(c.row, region);
    const bool pairs = mode == kPairs;
    RecordingSpec spec = SpecOf(RecordingCamera(c.row), region, frames, kImages, 0);
    spec.colour = colour ? 1 : 0;
    spec.cameraWords.push_back({kExpMode, mode});
    if (mode == kOneFrameBothExposures) spec.cameraWords.push_back({kXdrRatio, kXdrRatio4});
    if (pairs && !frames.lengthPrefixed) {
        spec.frameSize *= 2;
        spec.frameData = [record = frames.record](uint32_t pair, size_t) {
            std::vector<uint8_t> both = record(2 * pair);
            const std::vector<uint8_t> second = record(2 * pair + 1);
            both.insert(both.end(), second.begin(), second.end());
            return both;
        };
    }
    // Without a calibration file named, the player does not wait for one.
    spec.calibrationFileName = "";
    return spec;
}

}  // namespace

bool WriteMergingRecordings(const std::string& root, std::vector<MergingRecording>* written, std::string* error) {
    for (const MergingCamera& c : kCameras) {
        std::vector<uint32_t> depths = c.depths;
        if (depths.empty()) {
            depths.push_back(8);
            if (c.row.nativeDepth != 8) depths.push_back(c.row.nativeDepth);
        }
        if (c.colour) depths.push_back(kColourDepth);
        for (const uint32_t mode : {kOneFrameBothExposures, kPairs})
            for (const uint32_t depth : depths) {
                const std::string name =
                    std::string(c.name) + "_mode" + std::to_string(mode) + "_" + std::to_string(depth) + "bit";
                const RecordingSpec spec = MergingSpec(c, mode, depth, depth == kColourDepth);
                if (!WriteRecording(root + "/" + name, spec, error)) return false;
                written->push_back({name, kImages});
            }
    }
    return true;
}

}  // namespace qvtest
