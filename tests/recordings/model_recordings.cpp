#include "tests/recordings/model_recordings.h"

#include <iterator>

namespace qvtest {
namespace {

using namespace camera_file;

// Words of the enumeration item.
constexpr size_t kItemCapabilities = 76, kItemHwRevision = 24, kItemHwVersion = 280;
// Word 1 of the firmware information block: the product code, little-endian.
constexpr size_t kFwProductCode = 4;

// The J read-out's cameras record a region of several pages, so that a frame
// looked for a page or more away from where it lies is found wrong; and one
// old-generation frame of 128 x 24 10-bit samples, 3840 bytes: not a whole
// number of pages.
constexpr RegionSize kJRegion{256, 64}, kPartPage{128, 24};

// clang-format off
constexpr CameraRow kCameras[] = {
    {{.model = 9, .newGen = 0}, Family::J, 10, kJRegion},  {{.model = 9, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 9, .newGen = 0}, Family::J, 10, kPartPage},
    {{.model = 9, .newGen = 0, .firmware = 66}, Family::J, 8, kJRegion},
    {{.model = 9, .subModel = 1, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 9, .subModel = 1, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 9, .subModel = 2, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 9, .subModel = 2, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 9, .subModel = 3, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 9, .subModel = 3, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 10, .newGen = 0}, Family::J, 8, kJRegion},  {{.model = 10, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 11, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 11, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 18, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 18, .subModel = 3, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 19, .newGen = 1}, Family::J, 10, kJRegion}, {{.model = 20, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 21, .newGen = 0}, Family::J, 12, kJRegion}, {{.model = 21, .newGen = 1}, Family::J, 12, kJRegion},
    {{.model = 22, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 22, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 23, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 24, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 24, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 25, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 26, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 26, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 27, .newGen = 1}, Family::J, 10, kJRegion}, {{.model = 28, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 29, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 29, .subModel = 1, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 30, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 30, .subModel = 5, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 31, .newGen = 1}, Family::J, 10, kJRegion}, {{.model = 32, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 33, .newGen = 1}, Family::J, 10, kJRegion}, {{.model = 34, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 35, .newGen = 1}, Family::J, 10, kJRegion}, {{.model = 36, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 38, .newGen = 1}, Family::J, 10, kJRegion}, {{.model = 39, .newGen = 1}, Family::J, 10, kJRegion},
    {{.model = 40, .newGen = 1}, Family::J, 10, kJRegion},
    // Before the new generation the Z group stores the oldest cameras' frames.
    {{.model = 27, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 28, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 29, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 29, .subModel = 1, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 30, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 30, .subModel = 5, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 31, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 32, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 33, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 34, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 35, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 36, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 38, .newGen = 0}, Family::J, 10, kJRegion}, {{.model = 39, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 40, .newGen = 0}, Family::J, 10, kJRegion},
    {{.model = 12}, Family::TextProtocol, 8}, {{.model = 13}, Family::TextProtocol, 8},
    {{.model = 14}, Family::TextProtocol, 8}, {{.model = 15}, Family::TextProtocol, 8},
    {{.model = 16}, Family::TextProtocol, 8}, {{.model = 17}, Family::TextProtocol, 8},
    {{.model = 46}, Family::PciX, 10}, {{.model = 47}, Family::PciX, 10},
    // The TR-M cameras of 64 dark samples a row: a region of fewer than some 200
    // columns leaves their records too short for a frame; 256 fills them.
    {{.model = 37, .newGen = 1}, Family::TrMini, 12},
    {{.model = 37, .newGen = 0, .firmware = 197, .hwVersion = 220}, Family::TrMini, 12},
    {{.model = 41, .newGen = 1, .firmware = 200}, Family::TrMini, 12, {320, 24}},
    {{.model = 41, .newGen = 0, .hwVersion = 220}, Family::TrMini, 12},
    {{.model = 42, .newGen = 1, .firmware = 197, .hwVersion = 220}, Family::TrMini, 12, {256, 24}},
    {{.model = 42, .newGen = 0}, Family::TrMini, 12, {256, 24}},
    {{.model = 43, .newGen = 1, .hwVersion = 220}, Family::TrMini, 12, {256, 24}},
    {{.model = 43, .newGen = 1, .firmware = 197}, Family::TrMini, 12, {256, 24}},
    {{.model = 43, .newGen = 0, .firmware = 200, .hwVersion = 220}, Family::TrMini, 12, {256, 24}},
    {{.model = 43, .newGen = 1, .productCode = kTrmhProductCode}, Family::TrMini, 10},
    {{.model = 43, .newGen = 1, .firmware = 197, .hwVersion = 220, .productCode = kTrmhProductCode}, Family::TrMini, 10, {256, 24}},
    {{.model = 43, .newGen = 0, .firmware = 197, .productCode = kTrmhProductCode}, Family::TrMini, 10, {256, 24}},
    {{.model = 44, .newGen = 1, .firmware = 197}, Family::TrMini, 12},
    {{.model = 44, .newGen = 0, .firmware = 150, .hwVersion = 220}, Family::TrMini, 12},
    {{.model = 45, .newGen = 1, .hwVersion = 220}, Family::TrMini, 12, {256, 24}},
    {{.model = 45, .newGen = 0, .firmware = 200}, Family::TrMini, 12, {256, 24}},
    // The old-generation P cameras, length-prefixed: the P4 also at a
    // firmware that sends its dark rows, the P5 also at one that sends no
    // packets and with the dark columns of its sensor variant, the P3 also
    // at its block compression.
    {{.model = 18, .firmware = 90}, Family::POld, 10, {}, false},
    {{.model = 18, .subModel = 3, .firmware = 90}, Family::POld, 10, {}, false},
    {{.model = 19, .firmware = 90}, Family::POld, 10, {}, false}, {{.model = 19, .firmware = 100}, Family::POld, 10, {}, false},
    {{.model = 20, .firmware = 90}, Family::POld, 10, {}, false}, {{.model = 20, .firmware = 70}, Family::POld, 10, {}, false},
    {{.model = 20, .firmware = 90, .sensorVariant = 1}, Family::POld, 10, {}, false},
    {{.model = 23, .firmware = 90}, Family::POld, 10, {}, false},
    {{.model = 25, .firmware = 90}, Family::POld, 10, {}, false},
    {{.model = 18, .firmware = 90}, Family::POldBlocks, 10, {}, false},
    // The QV cameras, with the byte orders of their firmware; the QV3's
    // second hardware (the first is not read from recordings, see below).
    {{.model = 0}, Family::Qv, 8, {}, false},
    {{.model = 1, .hwRevision = 2}, Family::Qv, 10, {}, false},
    {{.model = 2, .firmware = 12}, Family::Qv, 8, {}, false}, {{.model = 2, .firmware = 30}, Family::Qv, 8, {}, false},
    {{.model = 3, .firmware = 30}, Family::Qv, 8, {}, false},
    {{.model = 4, .firmware = 40}, Family::Qv, 8, {}, false}, {{.model = 4, .firmware = 60}, Family::Qv, 8, {}, false},
    {{.model = 5, .firmware = 30}, Family::Qv, 8, {}, false},
    // The frame grabbers; the D5 with and without dark columns.
    {{.model = 6}, Family::D, 8, {}, false}, {{.model = 7}, Family::D, 8, {}, false},
    {{.model = 8}, Family::D, 8, {}, false}, {{.model = 8, .sensorVariant = 1}, Family::D, 8, {}, false},
};
// clang-format on

}  // namespace

std::span<const CameraRow> ModelRows() { return kCameras; }

RecordedFrames FramesOf(const CameraRow& row, const RecordedRegion& region) {
    switch (row.family) {
    case Family::J: return JGroupFrames(row.camera, region);
    case Family::TextProtocol: return TextFamilyFrames(row.camera, region);
    case Family::PciX: return PciXFrames(row.camera, region);
    case Family::TrMini: return TrMiniFrames(row.camera, region);
    case Family::POld: return POldFrames(row.camera, region, PStream::Plain);
    case Family::POldBlocks: return POldFrames(row.camera, region, PStream::Blocks);
    case Family::Qv: return QvFrames(row.camera, region);
    case Family::D: return DFrames(row.camera, region);
    }
    return {};
}

// The recordings of cameras without their calibration kept in the camera, of
// flat frames (none where a family has no such recording), and the region
// such a camera records.
RecordedFrames FlatFramesOf(const CameraRow& row, const RecordedRegion& region) {
    switch (row.family) {
    case Family::J: return JGroupFlatFrames(row.camera, region);
    case Family::TextProtocol:
    case Family::PciX:
    case Family::TrMini:
    case Family::POld:
    case Family::POldBlocks:
    case Family::Qv:
    case Family::D: break;
    }
    return {};
}
RecordedRegion FlatRegionOf(const CameraRow& row, const RecordedRegion& region) {
    switch (row.family) {
    case Family::J: return JGroupFlatRegion(row.camera, region);
    case Family::TextProtocol:
    case Family::PciX:
    case Family::TrMini:
    case Family::POld:
    case Family::POldBlocks:
    case Family::Qv:
    case Family::D: break;
    }
    return region;
}

RecordedCamera RecordingCamera(const CameraRow& row) {
    RecordedCamera camera = row.camera;
    if (row.ownCalibration) camera.capabilities = kOwnCalibration;
    return camera;
}

RecordedRegion RegionOf(const CameraRow& row, uint32_t depth) {
    return {.width = row.size.width, .height = row.size.height, .depth = depth, .format = depth > 8 ? 1u : 0u};
}

RecordingSpec SpecOf(const RecordedCamera& camera, const RecordedRegion& region, const RecordedFrames& frames,
                     uint32_t count, uint32_t perSegment) {
    RecordingSpec spec;
    spec.model = camera.model;
    spec.subModel = camera.subModel;
    spec.newGen = camera.newGen;
    spec.firmware = camera.firmware;
    spec.itemWords = {{kItemCapabilities, camera.capabilities},
                      {kItemHwRevision, camera.hwRevision},
                      {kItemHwVersion, camera.hwVersion}};
    spec.fwInfo.assign(kFwProductCode + sizeof(uint32_t), 0);
    for (size_t i = 0; i < sizeof(uint32_t); ++i)
        spec.fwInfo[kFwProductCode + i] = static_cast<uint8_t>(camera.productCode >> (8 * i));
    spec.frameSize = frames.frameSize;
    spec.frameCount = count;
    spec.framesPerSegment = perSegment;
    spec.pixelDepth = frames.pixelDepth;
    spec.lengthPrefixed = frames.lengthPrefixed;
    // A prefixed record is as long as its data.
    if (frames.lengthPrefixed)
        for (uint32_t frame = 0; frame < count; ++frame)
            spec.dataLengths.push_back(static_cast<uint32_t>(frames.record(frame).size()));
    spec.frameData = [record = frames.record](uint32_t frame, size_t) { return record(frame); };
    const uint32_t maxWidth = frames.maxWidth != 0 ? frames.maxWidth : region.width;
    const uint32_t maxHeight = frames.maxHeight != 0 ? frames.maxHeight : region.height;
    spec.cameraWords = {{kRoiWidth, region.width}, {kRoiHeight, region.height}, {kImgFormat, region.format},
                        {kPixDepth, region.depth}, {kMaxWidth, maxWidth},       {kMaxHeight, maxHeight},
                        {kFramesWord, count},      {kExposureNs, 1000000},      {kPeriodNs, 2000000}};
    spec.cameraWords.push_back({kSensorVariant, camera.sensorVariant});
    spec.cameraWords.insert(spec.cameraWords.end(), frames.cameraWords.begin(), frames.cameraWords.end());
    return spec;
}

}  // namespace qvtest
