// The recordings of the model table's cameras: one row per camera (its
// family, its sensor's depth, the region it records), the frames each family's
// download stores, and the header that a recording of those frames carries,
// for the tests that play them back (every model, read as the images it
// stores) and those that damage them (no stored value crashes a read).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tests/recordings/recorded_frames.h"
#include "tests/support/recordings/recording_generator.h"

namespace qvtest {

// Offsets in the stored camera file (the settings record first).
namespace camera_file {
constexpr size_t kRoiX = 16, kRoiY = 20, kRoiWidth = 24, kRoiHeight = 28, kImgFormat = 32, kBinning = 36,
                 kPixDepth = 44, kMaxWidth = 48, kMaxHeight = 52;
constexpr size_t kFramesWord = 452, kExposureNs = 820, kPeriodNs = 824;
constexpr size_t kExpMode = 464, kXdrRatio = 712;
// The camera file's vendor read-out variant.
constexpr size_t kSensorVariant = 1112;
}  // namespace camera_file

enum class Family : uint8_t { J, TextProtocol, PciX, TrMini, POld, POldBlocks, Qv, D };

// The recorded region's size.
struct RegionSize {
    uint32_t width = 64, height = 24;
};

struct CameraRow {
    RecordedCamera camera;
    Family family;
    uint32_t nativeDepth;        // the sensor's bits
    RegionSize size{};           // the region recorded
    bool ownCalibration = true;  // the item says the camera keeps its calibration (the old families never do)
};

// Calibration kept in the camera: the camera stores its own geometry.
constexpr uint32_t kOwnCalibration = 0x4200;

// Every camera of the model table, in each generation it exists in, with the
// variants whose read-outs differ.
std::span<const CameraRow> ModelRows();

// The frames a row's family stores for the region, and the region such a
// camera records when it does not keep its calibration (its flat frames: none
// where a family has no such recording).
RecordedFrames FramesOf(const CameraRow& row, const RecordedRegion& region);
RecordedFrames FlatFramesOf(const CameraRow& row, const RecordedRegion& region);
RecordedRegion FlatRegionOf(const CameraRow& row, const RecordedRegion& region);

// The camera of a row as it records: with the capability bits of a camera
// that keeps its calibration where the row says so.
RecordedCamera RecordingCamera(const CameraRow& row);

// The region a row records at `depth` bits (its own size, the image format
// that goes with the depth).
RecordedRegion RegionOf(const CameraRow& row, uint32_t depth);

// The header's settings and identity for a recording of `count` frames
// (`perSegment` to a segment file, 0: one file).
RecordingSpec SpecOf(const RecordedCamera& camera, const RecordedRegion& region, const RecordedFrames& frames,
                     uint32_t count, uint32_t perSegment);

}  // namespace qvtest
