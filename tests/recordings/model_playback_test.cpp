// Recordings of every camera model, written as the download to disk stores
// them, played back as images through the driver and the raw-file player as
// built: every frame of each recording reads as an image, and the image holds
// exactly the samples the recording stored, cut out of the frame as the
// family's read-out cuts them, read through neutral settings (no calibration,
// no dark-column correction, processing off).
#include <gtest/gtest.h>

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
constexpr size_t kItemCapabilities = 76;
// The driver's own parameter that turns the correction of defective pixels off.
constexpr QV_PARAM kDotCorrection = 1005;
// Calibration kept in the camera: the camera stores its own geometry.
constexpr uint32_t kOwnCalibration = 0x4200;

enum class Family : uint8_t { J };

// The recorded region's size.
struct RegionSize {
    uint32_t width = 64, height = 24;
};

struct CameraRow {
    RecordedCamera camera;
    Family family;
    uint32_t nativeDepth;  // the sensor's bits
    RegionSize size{};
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
};
// clang-format on

RecordedFrames FramesOf(const CameraRow& row, const RecordedRegion& region) {
    switch (row.family) {
    case Family::J: return JGroupFrames(row.camera, region);
    }
    return {};
}

// The recordings of cameras without their calibration kept in the camera, of
// flat frames (none where a family has no such recording), and the region
// such a camera records.
RecordedFrames FlatFramesOf(const CameraRow& row, const RecordedRegion& region) {
    switch (row.family) {
    case Family::J: return JGroupFlatFrames(row.camera, region);
    }
    return {};
}
RecordedRegion FlatRegionOf(const CameraRow& row, const RecordedRegion& region) {
    switch (row.family) {
    case Family::J: return JGroupFlatRegion(row.camera, region);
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
    spec.itemWords = {{kItemCapabilities, camera.capabilities}};
    spec.frameSize = frames.frameSize;
    spec.frameCount = count;
    spec.framesPerSegment = perSegment;
    spec.pixelDepth = frames.pixelDepth;
    spec.lengthPrefixed = frames.lengthPrefixed;
    spec.frameData = [record = frames.record](uint32_t frame, size_t) { return record(frame); };
    const uint32_t maxWidth = frames.maxWidth != 0 ? frames.maxWidth : region.width;
    const uint32_t maxHeight = frames.maxHeight != 0 ? frames.maxHeight : region.height;
    spec.cameraWords = {{kRoiWidth, region.width}, {kRoiHeight, region.height}, {kImgFormat, region.format},
                        {kPixDepth, region.depth}, {kMaxWidth, maxWidth},       {kMaxHeight, maxHeight},
                        {kFramesWord, count},      {kExposureNs, 1000000},      {kPeriodNs, 2000000}};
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
    }
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

TEST_F(ModelPlayback, EveryModelsRecordingReadsAsTheImagesItStores) {
    constexpr Layout kLayouts[] = {{"one file", 4, 0}, {"segments", 7, 3}};
    int n = 0;
    for (const CameraRow& row : kCameras)
        for (const uint32_t depth : {8u, row.nativeDepth})
            for (const Layout& layout : kLayouts) {
                RecordedCamera camera = row.camera;
                camera.capabilities = kOwnCalibration;
                const RecordedRegion region{
                    .width = row.size.width, .height = row.size.height, .depth = depth, .format = depth > 8 ? 1u : 0u};
                const std::string name = "model" + std::to_string(camera.model) + "_" + std::to_string(n++);
                SCOPED_TRACE(name + " sub-model " + std::to_string(camera.subModel) + " generation " +
                             std::to_string(camera.newGen) + ", " + std::to_string(depth) + " bits, " + layout.what);
                PlayBack(dir_.Path(name), camera, region, FramesOf(row, region), layout);
            }
}

// The usual recording: no calibration kept in the camera. The download stores
// the sensor window behind the region, and the player makes the region's image
// from it as the camera's resizer would; flat frames show that every frame is
// found where it lies, read whole, and delivered at the region's size and the
// image's depth.
TEST_F(ModelPlayback, RecordingsWithoutTheCamerasCalibrationReadAsTheirFrames) {
    constexpr Layout kLayouts[] = {{"one file", 4, 0}, {"segments", 7, 3}};
    int n = 0;
    for (const CameraRow& row : kCameras)
        for (const uint32_t depth : {8u, row.nativeDepth})
            for (const Layout& layout : kLayouts) {
                const RecordedRegion region = FlatRegionOf(row, {.width = row.size.width,
                                                                 .height = row.size.height,
                                                                 .depth = depth,
                                                                 .format = depth > 8 ? 1u : 0u});
                const RecordedFrames frames = FlatFramesOf(row, region);
                if (frames.frameSize == 0) continue;
                const std::string name = "flat" + std::to_string(row.camera.model) + "_" + std::to_string(n++);
                SCOPED_TRACE(name + " sub-model " + std::to_string(row.camera.subModel) + " generation " +
                             std::to_string(row.camera.newGen) + ", " + std::to_string(depth) + " bits, " +
                             layout.what);
                PlayBack(dir_.Path(name), row.camera, region, frames, layout);
            }
}

}  // namespace
}  // namespace qvtest
