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
#include "tests/recordings/built_driver.h"
#include "tests/recordings/model_recordings.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {

class ModelPlayback : public BuiltDriver {
protected:
    TempDir dir_;
};

// Bytes behind an image that a read must leave alone.
constexpr size_t kCanaryBytes = 64;
constexpr uint8_t kCanary = 0xEE;

struct Layout {
    const char* what;
    uint32_t frames, perSegment;
};

// Reads frames 0, 1 and the last into buffers of the image's bytes with a
// canary behind them: each read gives `result`, and writes nothing past the
// image. `check` looks at each image read.
template <typename Check>
void ReadFrames(QV_HANDLE handle, size_t bytes, const Layout& layout, uint32_t result, Check check) {
    for (const uint32_t frame : {0u, 1u, layout.frames - 1}) {
        std::vector<uint8_t> image(bytes + kCanaryBytes, kCanary);
        const QV_ERROR read = QvMemoryReadFrame(handle, 0, 0, frame, image.data());
        EXPECT_EQ(read, result) << "frame " << frame;
        size_t behind = 0;
        for (size_t i = bytes; i < image.size(); ++i) behind += image[i] != kCanary;
        EXPECT_EQ(behind, 0u) << "frame " << frame << ": written beyond the image";
        if (read == QV_ERR_NONE) check(frame, image);
    }
}

// Writes the recording and opens it as a camera. Right after the open, as an
// application reads them, the frames read at the recording's own geometry and
// depth. Then frames 0, 1 and the last, read through neutral settings, hold
// the stored samples.
void PlayBack(const std::string& folder, const RecordedCamera& camera, const RecordedRegion& region,
              const RecordedFrames& frames, const Layout& layout) {
    std::string error;
    ASSERT_TRUE(WriteRecording(folder, SpecOf(camera, region, frames, layout.frames, layout.perSegment), &error))
        << error;
    QV_HANDLE handle = nullptr;
    ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &handle), QV_ERR_NONE);
    const size_t pixel = region.depth > 8 ? 2 : 1;
    const size_t bytes = size_t{region.width} * region.height * pixel;
    // The image size follows the camera's current settings, whatever record is given.
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    uint32_t imageBytes = 0;
    EXPECT_EQ(QvGetParameter(handle, &s, QVP_FRAME_SIZE_IMG, &imageBytes), QV_ERR_NONE);
    EXPECT_EQ(imageBytes, bytes) << "the image of the recording's own settings";
    {
        SCOPED_TRACE("right after the open");
        ReadFrames(handle, bytes, layout, frames.readResult, [](uint32_t, const std::vector<uint8_t>&) {});
    }

    EXPECT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE);
    EXPECT_EQ(s.nRoiWidth, region.width);
    EXPECT_EQ(s.nRoiHeight, region.height);
    EXPECT_EQ(s.nPixDepth, region.depth);
    ReadAsStored(handle, s);

    ReadFrames(handle, bytes, layout, frames.readResult, [&](uint32_t frame, const std::vector<uint8_t>& image) {
        const std::vector<uint16_t> expected = frames.image(frame);
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const uint16_t got = pixel == 1 ? image[i] : static_cast<uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
            if (got != expected[i] && wrong++ == 0) first = i;
        }
        EXPECT_EQ(wrong, 0u) << "frame " << frame << ": first wrong pixel at " << first % region.width << ", "
                             << first / region.width;
        if (frames.border) {
            const std::vector<uint8_t> stored = frames.border(frame);
            std::vector<uint8_t> border(stored.size());
            EXPECT_EQ(QvReadBorderData(handle, border.data(), static_cast<uint32_t>(border.size())), QV_ERR_NONE);
            EXPECT_EQ(border, stored) << "frame " << frame << ": its border block";
        }
    });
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
            const RecordedRegion region = RegionOf(row, depth);
            SCOPED_TRACE(std::to_string(depth) + " bits, " + layout.what);
            PlayBack(dir_.Path("recording" + std::to_string(n++)), RecordingCamera(row), region, FramesOf(row, region),
                     layout);
        }
}

std::string RowName(const testing::TestParamInfo<CameraRow>& info) {
    const RecordedCamera& c = info.param.camera;
    return "Model" + std::to_string(c.model) + "Sub" + std::to_string(c.subModel) + "Gen" + std::to_string(c.newGen) +
           "Row" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(ModelTable, EveryModel, testing::ValuesIn(ModelRows().begin(), ModelRows().end()), RowName);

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
            const RecordedRegion region = FlatRegionOf(row, RegionOf(row, depth));
            const RecordedFrames frames = FlatFramesOf(row, region);
            SCOPED_TRACE(std::to_string(depth) + " bits, " + layout.what);
            PlayBack(dir_.Path("flat" + std::to_string(n++)), row.camera, region, frames, layout);
        }
}

// The rows whose cameras also record without their calibration.
std::vector<CameraRow> RowsWithFlatFrames() {
    std::vector<CameraRow> rows;
    for (const CameraRow& row : ModelRows())
        if (FlatFramesOf(row, {.width = row.size.width, .height = row.size.height}).frameSize != 0) rows.push_back(row);
    return rows;
}

INSTANTIATE_TEST_SUITE_P(ModelTable, EveryJCamera, testing::ValuesIn(RowsWithFlatFrames()), RowName);

}  // namespace
}  // namespace qvtest
