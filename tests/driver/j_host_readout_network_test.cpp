// A recorded frame of a simulated J camera read through the driver's public
// interface and the J Gigabit-Ethernet plug-in on the private test network:
// the camera sends the packed samples it holds, the host pipeline finishes
// them, and the caller's image of exactly its size comes back as laid, with
// nothing written behind it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/support/test_network.h"

namespace {

constexpr uint32_t kNetMask = 0xFFFFFF00;
constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr uint64_t kFrameAddress = 0x100000;
constexpr uint32_t kTransferBytes = 4096;
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;

class JHostReadOutOnTheNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
        qvsim::MakeJCamera(model_);
        camera_ = std::make_unique<qvsim::CSimNetworkCamera>(model_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket,
                                                             qvsim::JCameraSpec{}.commandPort);
        ASSERT_TRUE(camera_->Start());
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
        if (camera_) camera_->Stop();
    }

    uint32_t CameraId() {
        std::vector<_QV_ENUMITEM> items(16);
        uint32_t count = static_cast<uint32_t>(items.size());
        EXPECT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_JGE), QV_ERR_NONE);
        for (uint32_t i = 0; i < count; ++i)
            if (items[i].nIpAddress == kCameraIp) return items[i].nCameraId;
        ADD_FAILURE() << "the J camera is not listed";
        return 0;
    }

    qvsim::CSimCamera model_;
    std::unique_ptr<qvsim::CSimNetworkCamera> camera_;
    QV_HANDLE handle_ = nullptr;
};

TEST_F(JHostReadOutOnTheNetwork, ARecordedFrameComesBackFinishedInTheCallersImage) {
    ASSERT_EQ(QvOpenCamera(CameraId(), &handle_), QV_ERR_NONE);
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    ASSERT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
    // 16-bit grey of 10-bit samples, no noise reduction, and every image
    // setting neutral: gamma 1.0, brightness 25, contrast 1.0, no table,
    // sharpening, filter, rotation or flip.
    const struct {
        QV_PARAM id;
        uint32_t value;
    } settings[] = {
        {QVP_ROIWIDTH, kWidth},
        {QVP_ROIHEIGHT, kHeight},
        {QVP_ROIX, 0},
        {QVP_ROIY, 0},
        {QVP_IMG_FORMAT, IMG_FMT_MONO16},
        {QVP_PIX_DEPTH, 10},
        {QVP_NOISE_RED, 0},
        {QVP_GAMMA, 10},
        {QVP_BRIGHTNESS, 25},
        {QVP_CONTRAST, 10},
        {QVP_LUT, 0},
        {QVP_SHARPEN, 0},
        {QVP_GAUSS_FLT, 0},
        {QVP_ROT_ANGLE, 0},
        {QVP_FLIP, 0},
        {QVP_GAIN, 0},
    };
    for (const auto& setting : settings)
        ASSERT_EQ(QvSetParameter(handle_, &s, setting.id, setting.value), QV_ERR_NONE) << setting.id;
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);

    // The recorded frame: sample (r, c) = 100 + 2 r + c, distinct along every
    // row and column, well inside 10 bits.
    std::vector<uint16_t> samples(size_t{kWidth} * kHeight);
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) samples[size_t{r} * kWidth + c] = static_cast<uint16_t>(100 + 2 * r + c);
    qvsim::LayPackedFrame(model_, kFrameAddress, samples, 10);
    // A memory read of the J transport names no size: the camera sends the
    // frame's transfer, 2560 bytes of packed samples aligned to 4096.
    model_.imageBytes = kTransferBytes;

    const size_t imageBytes = size_t{kWidth} * kHeight * 2;
    std::vector<uint8_t> out(imageBytes + kCanaryBytes, kCanary);
    ASSERT_EQ(QvMemoryReadFrame(handle_, static_cast<uint32_t>(kFrameAddress), 0, 0, out.data()), QV_ERR_NONE);
    for (size_t i = imageBytes; i < out.size(); ++i) ASSERT_EQ(out[i], kCanary) << "byte " << i << " behind the image";
    // A J5 without dark columns repeats row 2 in row 0 and row H - 3 in the
    // last row (their own rows are read unlevelled); the rest comes as laid.
    for (uint32_t r = 0; r < kHeight; ++r) {
        const uint32_t from = r == 0 ? 2 : r == kHeight - 1 ? kHeight - 3 : r;
        for (uint32_t c = 0; c < kWidth; ++c) {
            const size_t at = (size_t{r} * kWidth + c) * 2;
            const uint16_t pixel = static_cast<uint16_t>(out[at] | out[at + 1] << 8);
            ASSERT_EQ(pixel, samples[size_t{from} * kWidth + c]) << "row " << r << " column " << c;
        }
    }
}

// The P plug-in's share: a new-generation Z10 (model code 30) that keeps its
// calibration, so it sends every frame in the sensor's own geometry, the
// region's rows below 8 dark rows and each row behind 32 dark columns, as
// packed 10-bit samples it has not processed itself. The host pipeline drops
// the dark rows and levels every row by its dark columns onto a pedestal of
// 240: with dark samples all 100 a sample s comes back as s + 240 - 100.
class JHostReadOutOnThePNetwork : public testing::Test {
protected:
    static constexpr uint32_t kCameraIpP = 0xC6120003;  // 198.18.0.3
    static constexpr uint32_t kDarkCols = 32, kDarkRows = 8;
    static constexpr uint16_t kDarkSample = 100;
    static constexpr uint32_t kPedestal = 240;

    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
        qvsim::MakeOwnCalibrationZCamera(model_);
        model_.infoItems[51] = {kCameraIpP, kNetMask};
        camera_ = std::make_unique<qvsim::CSimNetworkCamera>(model_, kCameraIpP, kNetMask, qvtest::CameraNamespaceSocket);
        ASSERT_TRUE(camera_->Start());
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
        if (camera_) camera_->Stop();
    }

    uint32_t CameraId() {
        std::vector<_QV_ENUMITEM> items(16);
        uint32_t count = static_cast<uint32_t>(items.size());
        EXPECT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_PGE), QV_ERR_NONE);
        for (uint32_t i = 0; i < count; ++i)
            if (items[i].nIpAddress == kCameraIpP) return items[i].nCameraId;
        ADD_FAILURE() << "the Z10 is not listed";
        return 0;
    }

    qvsim::CSimCamera model_;
    std::unique_ptr<qvsim::CSimNetworkCamera> camera_;
    QV_HANDLE handle_ = nullptr;
};

TEST_F(JHostReadOutOnThePNetwork, ASensorFrameComesBackLevelledInTheCallersImage) {
    ASSERT_EQ(QvOpenCamera(CameraId(), &handle_), QV_ERR_NONE);
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    ASSERT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
    const struct {
        QV_PARAM id;
        uint32_t value;
    } settings[] = {
        {QVP_ROIWIDTH, kWidth},
        {QVP_ROIHEIGHT, kHeight},
        {QVP_ROIX, 0},
        {QVP_ROIY, 0},
        {QVP_IMG_FORMAT, IMG_FMT_MONO16},
        {QVP_PIX_DEPTH, 10},
        {QVP_NOISE_RED, 0},
        {QVP_GAMMA, 10},
        {QVP_BRIGHTNESS, 25},
        {QVP_CONTRAST, 10},
        {QVP_LUT, 0},
        {QVP_SHARPEN, 0},
        {QVP_GAUSS_FLT, 0},
        {QVP_ROT_ANGLE, 0},
        {QVP_FLIP, 0},
        {QVP_GAIN, 0},
    };
    for (const auto& setting : settings)
        ASSERT_EQ(QvSetParameter(handle_, &s, setting.id, setting.value), QV_ERR_NONE) << setting.id;
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    uint32_t pipeFlags = 0xFFFFFFFF;
    ASSERT_EQ(QvGetParameter(handle_, &s, QVP_PIPE_FLAGS, &pipeFlags), QV_ERR_NONE);
    ASSERT_EQ(pipeFlags & 0x80000000u, 0u) << "the camera would process the frame itself";

    // The sensor frame: 8 dark rows of 0, then the region's rows, each behind
    // 32 dark columns of 100; image sample (r, c) = 100 + 2 r + c.
    const uint32_t pitch = kWidth + kDarkCols;
    std::vector<uint16_t> sensor(size_t{pitch} * (kHeight + kDarkRows), 0);
    for (uint32_t r = 0; r < kHeight; ++r) {
        uint16_t* row = &sensor[size_t{kDarkRows + r} * pitch];
        for (uint32_t c = 0; c < kDarkCols; ++c) row[c] = kDarkSample;
        for (uint32_t c = 0; c < kWidth; ++c) row[kDarkCols + c] = static_cast<uint16_t>(100 + 2 * r + c);
    }
    qvsim::LayPackedFrame(model_, kFrameAddress, sensor, 10);
    // 96 x 40 samples of 10 bits are 4800 bytes, aligned to 8192.
    model_.imageBytes = 8192;

    const size_t imageBytes = size_t{kWidth} * kHeight * 2;
    std::vector<uint8_t> out(imageBytes + kCanaryBytes, kCanary);
    ASSERT_EQ(QvMemoryReadFrame(handle_, static_cast<uint32_t>(kFrameAddress), 0, 0, out.data()), QV_ERR_NONE);
    for (size_t i = imageBytes; i < out.size(); ++i) ASSERT_EQ(out[i], kCanary) << "byte " << i << " behind the image";
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) {
            const size_t at = (size_t{r} * kWidth + c) * 2;
            const uint16_t pixel = static_cast<uint16_t>(out[at] | out[at + 1] << 8);
            ASSERT_EQ(pixel, 100 + 2 * r + c + kPedestal - kDarkSample) << "row " << r << " column " << c;
        }
}

}  // namespace
