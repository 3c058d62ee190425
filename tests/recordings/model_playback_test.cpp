// Recordings of every camera model, written as the download to disk stores
// them, played back as images through the driver and the raw-file player as
// built: every frame of each recording reads as an image, and the image holds
// exactly the samples the recording stored, cut out of the frame as the
// family's read-out cuts them, read through neutral settings (no calibration,
// no dark-column correction, processing off).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "tests/recordings/recorded_frames.h"
#include "tests/support/recordings/recording_generator.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {

// Offsets in the stored camera file (the settings record first).
constexpr size_t kRoiWidth = 24, kRoiHeight = 28, kImgFormat = 32, kPixDepth = 44, kMaxWidth = 48, kMaxHeight = 52;
constexpr size_t kFramesWord = 452, kExposureNs = 820, kPeriodNs = 824;
// Words of the enumeration item.
constexpr size_t kItemCapabilities = 76, kItemHwRevision = 24, kItemHwVersion = 280;
// Word 1 of the firmware information block: the product code, little-endian.
constexpr size_t kFwProductCode = 4;
// The camera file's vendor read-out variant.
constexpr size_t kSensorVariant = 1112;
// The driver's own parameter that turns the correction of defective pixels off.
constexpr QV_PARAM kDotCorrection = 1005;
// Calibration kept in the camera: the camera stores its own geometry.
constexpr uint32_t kOwnCalibration = 0x4200;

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

class ModelPlayback : public testing::Test {
protected:
    void SetUp() override {
        const char* plugins = getenv("QV_PLUGIN_DIR");
        ASSERT_NE(plugins, nullptr) << "QV_PLUGIN_DIR names the build's library folder";
        ASSERT_LT(strlen(plugins), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, plugins);
        ASSERT_EQ(QvPreLoadDriver(1, 0), QV_ERR_NONE);
        ASSERT_EQ(QvLoadDriver(), QV_ERR_NONE);
    }
    void TearDown() override { QvUnloadDriver(); }

    TempDir dir_;
};

// The header's settings and identity for a recording of the frames.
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

// Bytes behind an image that a read must leave alone.
constexpr size_t kCanaryBytes = 64;
constexpr uint8_t kCanary = 0xEE;

struct Layout {
    const char* what;
    uint32_t frames, perSegment;
};

// Writes the recording, opens it as a camera, reads frames 0, 1 and the last
// through neutral settings and compares each image with the stored samples.
void PlayBack(const std::string& folder, const RecordedCamera& camera, const RecordedRegion& region,
              const RecordedFrames& frames, const Layout& layout) {
    std::string error;
    ASSERT_TRUE(WriteRecording(folder, SpecOf(camera, region, frames, layout.frames, layout.perSegment), &error))
        << error;
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &handle), QV_ERR_NONE);
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    EXPECT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE);
    EXPECT_EQ(s.nRoiWidth, region.width);
    EXPECT_EQ(s.nRoiHeight, region.height);
    EXPECT_EQ(s.nPixDepth, region.depth);
    EXPECT_EQ(QvSetParameter(handle, &s, QVP_NOISE_RED, 0), QV_ERR_NONE);
    EXPECT_EQ(QvSetParameter(handle, &s, QVP_NOISE_DKCOL, 0), QV_ERR_NONE);
    EXPECT_EQ(QvSetParameter(handle, &s, QVP_NOISE_SENS, 0), QV_ERR_NONE);
    EXPECT_EQ(QvSetParameter(handle, &s, kDotCorrection, 0), QV_ERR_NONE);
    EXPECT_EQ(QvRefreshCameraSettings(handle, &s), QV_ERR_NONE);
    EXPECT_EQ(QvEnableRawMode(handle, 1), QV_ERR_NONE);

    const size_t pixel = region.depth > 8 ? 2 : 1;
    const size_t bytes = size_t{region.width} * region.height * pixel;
    for (const uint32_t frame : {0u, 1u, layout.frames - 1}) {
        std::vector<uint8_t> image(bytes + kCanaryBytes, kCanary);
        const QV_ERROR read = QvMemoryReadFrame(handle, 0, 0, frame, image.data());
        EXPECT_EQ(read, frames.readResult) << "frame " << frame;
        if (read != QV_ERR_NONE) continue;
        const std::vector<uint16_t> expected = frames.image(frame);
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const uint16_t got = pixel == 1 ? image[i] : static_cast<uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
            if (got != expected[i] && wrong++ == 0) first = i;
        }
        EXPECT_EQ(wrong, 0u) << "frame " << frame << ": first wrong pixel at " << first % region.width << ", "
                             << first / region.width;
        size_t behind = 0;
        for (size_t i = bytes; i < image.size(); ++i) behind += image[i] != kCanary;
        EXPECT_EQ(behind, 0u) << "frame " << frame << ": written beyond the image";
        if (frames.border) {
            const std::vector<uint8_t> stored = frames.border(frame);
            std::vector<uint8_t> border(stored.size());
            EXPECT_EQ(QvReadBorderData(handle, border.data(), static_cast<uint32_t>(border.size())), QV_ERR_NONE);
            EXPECT_EQ(border, stored) << "frame " << frame << ": its border block";
        }
    }
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

// One camera of the table per test, so that the table's many opens run side
// by side.
class EveryModel : public ModelPlayback, public testing::WithParamInterface<CameraRow> {};

constexpr Layout kLayouts[] = {{"one file", 4, 0}, {"segments", 7, 3}};

TEST_P(EveryModel, RecordingsReadAsTheImagesTheyStore) {
    const CameraRow& row = GetParam();
    int n = 0;
    for (const uint32_t depth : {8u, row.nativeDepth})
        for (const Layout& layout : kLayouts) {
            RecordedCamera camera = row.camera;
            if (row.ownCalibration) camera.capabilities = kOwnCalibration;
            const RecordedRegion region{
                .width = row.size.width, .height = row.size.height, .depth = depth, .format = depth > 8 ? 1u : 0u};
            SCOPED_TRACE(std::to_string(depth) + " bits, " + layout.what);
            PlayBack(dir_.Path("recording" + std::to_string(n++)), camera, region, FramesOf(row, region), layout);
        }
}

std::string RowName(const testing::TestParamInfo<CameraRow>& info) {
    const RecordedCamera& c = info.param.camera;
    return "Model" + std::to_string(c.model) + "Sub" + std::to_string(c.subModel) + "Gen" + std::to_string(c.newGen) +
           "Row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(ModelTable, EveryModel, testing::ValuesIn(kCameras), RowName);

// Recordings that no read-out plays as images: every read says why, with a
// code that does not blame the link, and writes nothing.
struct UnreadableRow {
    const char* what;
    RecordedCamera camera;
    Family family;
    uint32_t depth;
    QV_ERROR result;
};
const UnreadableRow kUnreadable[] = {
    // The QV3's first hardware reads its frames through the old protocol
    // alone, which a recording does not speak.
    {"first QV3 hardware", {.model = 1, .hwRevision = 0}, Family::Qv, 10, QV_ERR_NOT_SUPPORTED},
    {"first QV3 hardware, revision 1", {.model = 1, .hwRevision = 1}, Family::Qv, 8, QV_ERR_NOT_SUPPORTED},
};

TEST_F(ModelPlayback, RecordingsNoReadOutPlaysSayWhy) {
    constexpr uint32_t kFrames = 4;
    int n = 0;
    for (const UnreadableRow& row : kUnreadable) {
        SCOPED_TRACE(row.what);
        const RecordedRegion region{.depth = row.depth, .format = row.depth > 8 ? 1u : 0u};
        const RecordedFrames frames = FramesOf({row.camera, row.family, row.depth, {}, false}, region);
        const std::string folder = dir_.Path("unreadable" + std::to_string(n++));
        std::string error;
        ASSERT_TRUE(WriteRecording(folder, SpecOf(row.camera, region, frames, kFrames, 0), &error)) << error;
        QV_HANDLE handle = nullptr;
        ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &handle), QV_ERR_NONE);
        for (const uint32_t frame : {0u, 1u, kFrames - 1}) {
            std::vector<uint8_t> image(size_t{region.width} * region.height * 2, kCanary);
            EXPECT_EQ(QvMemoryReadFrame(handle, 0, 0, frame, image.data()), row.result) << "frame " << frame;
            EXPECT_EQ(std::count(image.begin(), image.end(), kCanary), static_cast<ptrdiff_t>(image.size()))
                << "frame " << frame << ": the read wrote into the image";
        }
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
    }
}

// The usual recording: no calibration kept in the camera. The download stores
// the sensor window behind the region, and the player makes the region's image
// from it as the camera's resizer would; flat frames show that every frame is
// found where it lies, read whole, and delivered at the region's size and the
// image's depth.
class EveryJCamera : public ModelPlayback, public testing::WithParamInterface<CameraRow> {};

TEST_P(EveryJCamera, RecordingsWithoutTheCamerasCalibrationReadAsTheirFrames) {
    const CameraRow& row = GetParam();
    int n = 0;
    for (const uint32_t depth : {8u, row.nativeDepth})
        for (const Layout& layout : kLayouts) {
            const RecordedRegion region = FlatRegionOf(
                row,
                {.width = row.size.width, .height = row.size.height, .depth = depth, .format = depth > 8 ? 1u : 0u});
            const RecordedFrames frames = FlatFramesOf(row, region);
            SCOPED_TRACE(std::to_string(depth) + " bits, " + layout.what);
            PlayBack(dir_.Path("flat" + std::to_string(n++)), row.camera, region, frames, layout);
        }
}

// The rows whose cameras also record without their calibration.
std::vector<CameraRow> RowsWithFlatFrames() {
    std::vector<CameraRow> rows;
    for (const CameraRow& row : kCameras)
        if (FlatFramesOf(row, {.width = row.size.width, .height = row.size.height}).frameSize != 0) rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(ModelTable, EveryJCamera, testing::ValuesIn(RowsWithFlatFrames()), RowName);

}  // namespace
}  // namespace qvtest
