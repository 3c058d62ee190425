// Extended dynamic range through the driver: a colour camera in exposure mode
// 2 at output depth 24, whose frames the camera object's read seam serves (one
// 10-bit mosaic carrying both exposures, row pairs 4k, 4k + 1 against 4k + 2,
// 4k + 3), read with QvMemoryReadFrame into a buffer of exactly 3 bytes per
// pixel and with QvSynchGrab into the least buffer it takes. The merged image
// fills exactly the B, G, R bytes of the picture; in the sanitizer tree any
// write past the caller's buffer fails the test.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "QvDriver.h"
#include "driver/camera_access.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_state.h"
#include "driver/qv_bodies.h"
#include "imaging/readout/work_buffers.h"
#include "tests/driver/hand_opened_camera.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/guarded_buffer.h"

namespace {

constexpr uint32_t kWidth = 32, kHeight = 16;
// A colour camera of the newer families, with 10-bit samples.
constexpr uint32_t kModel = 27;
// The two exposures: 600 in the long rows, 300 in the short ones. At ratio 2
// the sum 900 lies between knee and full: 600 w + 900 (1 - w) + 0.5 = 744
// (w = 133 / 256), 744 >> 3 = 93 at 8 bits per channel.
constexpr uint16_t kLong = 600, kShort = 300;
constexpr int kMerged = 744 >> 3;
// The splits stretch each exposure's rows with the library's resize, which
// truncates: a flat exposure comes back a few codes lower.
constexpr int kResizeSlack = 2;

struct TwoExposureFrames {
    uint32_t reads = 0;
    std::vector<const void*> buffers;  // where each read was asked to write
    uint32_t rows = kHeight;           // rows each read writes
    static QV_ERROR Read(void* context, const FrameReadCall& call) {
        auto& self = *static_cast<TwoExposureFrames*>(context);
        ++self.reads;
        self.buffers.push_back(call.buffer);
        auto* samples = static_cast<uint16_t*>(call.buffer);
        for (uint32_t y = 0; y < self.rows; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) samples[y * kWidth + x] = (y % 4) < 2 ? kLong : kShort;
        return QV_ERR_NONE;
    }
    static QV_ERROR Available(void*) { return QV_ERR_NONE; }
};

class XdrThroughTheDriver : public testing::Test {
protected:
    void SetUp() override {
        std::unique_ptr<COrvCamera> camera = qvtest::HandOpenedCamera();
        ASSERT_NE(camera, nullptr);
        COrvCamera& c = *camera;
        qvtest::StandAsOpened(c, kModel, kWidth, kHeight);
        c.m_Id.m_nFirmware = 150;
        c.m_Id.m_bNewGen = 1;
        c.m_Id.m_nInterface = 1;
        c.m_Id.m_bColor = 1;
        _CAMERA_FILE& f = c.m_Settings.m_CamFile;
        f.bRealSize = 1;
        f.nBayerPattern = BAYER_RGGB;
        f.Settings.nPixDepth = 24;
        f.Settings.nImgFormat = IMG_FMT_BGR24;
        f.Settings.nExpMode = kExpModeXdr;
        f.Settings.nXdrRatio = 2;
        f.Settings.nCiMode = DEMOSAIC_BILINEAR;
        c.ResolveTraits();
        const uint64_t workBytes = WorkBufferBytes(c.View());
        for (auto& buffer : c.m_Cal.m_apWorkBuf) ASSERT_TRUE(buffer.Allocate(workBytes));
        ASSERT_EQ(ImgOpen(&c.m_Imaging.m_hImg), 1);
        c.SetFrameReadSeam(
            {.context = &frames_, .read = TwoExposureFrames::Read, .available = TwoExposureFrames::Available});
        COrvCamera* const made = camera.get();
        std::unique_lock lock(g_DriverStateLock);
        ASSERT_EQ(api::AdmitOpenCamera(lock, std::move(camera), qvtest::HandOpenedRecord(), &handle_), QV_ERR_NONE);
        ASSERT_EQ(handle_, made);
        camera_ = made;
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
    }

    static void ExpectMergedPicture(const std::vector<uint8_t>& buffer) {
        for (size_t i = 0; i < size_t{3} * kWidth * kHeight; ++i)
            ASSERT_NEAR(buffer[i], kMerged, kResizeSlack) << "byte " << i;
    }

    qvtest::StubPlugin stub_{"libQvPortJUSB.so"};
    TwoExposureFrames frames_;
    QV_HANDLE handle_ = nullptr;
    COrvCamera* camera_ = nullptr;
};

TEST_F(XdrThroughTheDriver, RecordedFrameMergesIntoThreeBytesPerPixel) {
    std::vector<uint8_t> buffer(size_t{3} * kWidth * kHeight);
    ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, 0, buffer.data()), QV_ERR_NONE);
    EXPECT_EQ(frames_.reads, 1u);
    ExpectMergedPicture(buffer);
    // The caller's depth and format are back.
    EXPECT_EQ(camera_->m_Settings.m_CamFile.Settings.nPixDepth, 24u);
    EXPECT_EQ(camera_->m_Settings.m_CamFile.Settings.nImgFormat, static_cast<uint32_t>(IMG_FMT_BGR24));
}

// The frames of the merging exposure modes are read at the sensor's depth,
// two bytes a pixel, a pair as two images: only the merged image reaches the
// caller's buffer of QVP_FRAME_SIZE_IMG bytes, at its format and depth.
TEST_F(XdrThroughTheDriver, RecordedFramesReadIntoTheCallersImageAlone) {
    struct Case {
        const char* what;
        uint32_t expMode, colour, format, depth;
    };
    constexpr Case kCases[] = {
        {"a pair, merged at three bytes a pixel", kExpModeExdr, 1, IMG_FMT_BGR24, 24},
        {"a pair, merged at one byte a pixel", kExpModeExdr, 0, IMG_FMT_MONO8, 8},
        {"one frame of both exposures, merged at one byte a pixel", kExpModeXdr, 0, IMG_FMT_MONO8, 8},
    };
    for (const Case& c : kCases) {
        _CAMERA_SETTINGS& s = camera_->m_Settings.m_CamFile.Settings;
        camera_->m_Id.m_bColor = c.colour;
        s.nExpMode = c.expMode;
        s.nImgFormat = c.format;
        s.nPixDepth = c.depth;
        frames_ = {};
        _QV_SETTINGS any{};
        any.nSize = sizeof any;
        uint32_t bytes = 0;
        ASSERT_EQ(QvGetParameter(handle_, &any, QVP_FRAME_SIZE_IMG, &bytes), QV_ERR_NONE);
        ASSERT_EQ(bytes, kWidth * kHeight * (c.depth / 8)) << c.what;
        qvtest::GuardedBuffer image(bytes);
        ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, 0, image.data()), QV_ERR_NONE) << c.what;
        EXPECT_EQ(frames_.reads, c.expMode == kExpModeExdr ? 2u : 1u) << c.what;
        for (const void* read : frames_.buffers)
            EXPECT_FALSE(read >= image.data() && read < image.data() + bytes)
                << c.what << ": read into the caller's image";
        EXPECT_TRUE(image.CanaryIntact()) << c.what << ": written past the image";
        EXPECT_EQ(s.nPixDepth, c.depth) << c.what;
        EXPECT_EQ(s.nImgFormat, c.format) << c.what;
    }
}

// A read that leaves part of its image unwritten (a frame shorter than its
// slot) merges zeros there: the merged image is the same whatever the heap
// held before (ctest runs this executable with fresh heap blocks filled with
// the 16-bit sample 257, well within the sensor's depth).
TEST_F(XdrThroughTheDriver, WhatAReadLeavesUnwrittenMergesAsZeros) {
    _CAMERA_SETTINGS& s = camera_->m_Settings.m_CamFile.Settings;
    camera_->m_Id.m_bColor = 0;
    s.nExpMode = kExpModeExdr;
    s.nImgFormat = IMG_FMT_MONO8;
    s.nPixDepth = 8;
    frames_.rows = kHeight / 2;
    qvtest::GuardedBuffer image(size_t{kWidth} * kHeight, 0xFF);
    ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, 0, image.data()), QV_ERR_NONE);
    EXPECT_EQ(frames_.reads, 2u);
    const std::vector<uint8_t> merged = image.Bytes();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const uint8_t v = merged[y * kWidth + x];
            if (y < frames_.rows)
                EXPECT_NE(v, 0) << "written row " << y;
            else
                ASSERT_EQ(v, 0) << "unwritten row " << y << ", column " << x;
        }
}

// The merge's own buffer is had only for an image a camera can make: a
// region of more than 32 bits of bytes reads nothing.
TEST_F(XdrThroughTheDriver, AMergeOfNoCamerasImageReadsNothing) {
    _CAMERA_SETTINGS& s = camera_->m_Settings.m_CamFile.Settings;
    s.nExpMode = kExpModeExdr;
    s.nRoiWidth = 0x10000;
    s.nRoiHeight = 0xFFFFFFFF;
    std::vector<uint8_t> image(16);
    EXPECT_EQ(QvMemoryReadFrame(handle_, 0, 0, 0, image.data()), QV_ERR_NO_RESOURCES);
    EXPECT_EQ(frames_.reads, 0u);
}

TEST_F(XdrThroughTheDriver, GrabMergesIntoTheLeastBufferItTakes) {
    // The grab reads two images at the sensor's depth (2 bytes per pixel) and
    // asks for room for both: 4 bytes per pixel; the merged picture takes 3.
    const uint32_t Z = 2 * kWidth * kHeight;
    std::vector<uint8_t> buffer(2 * Z);
    QV_FRAME frame{};
    frame.pBuffer = buffer.data();
    frame.nBufferSize = 2 * Z;
    frame.nFrames = 2;
    ASSERT_EQ(QvSynchGrab(handle_, &frame, 1000), QV_ERR_NONE);
    EXPECT_EQ(frames_.reads, 2u);
    EXPECT_EQ(frame.nResult, QV_ERR_NONE);
    EXPECT_EQ(frame.nPixelDepth, 24u);
    EXPECT_EQ(frame.nWidth, kWidth);
    EXPECT_EQ(frame.nHeight, kHeight);
    ExpectMergedPicture(buffer);
}

}  // namespace
