// Recorded and live frames of simulated old-generation P cameras (a P3 and a
// P5, both monochrome) read through the driver's public interface and the P
// Gigabit-Ethernet plug-in on the private test network. The cameras send what
// they hold as the real ones do: block-compressed below a compression ratio of
// 100 (made by the tests' encoder), plain 10-bit samples at 100, in packets of
// 1280 bytes whose last 20 carry the column checksums the plug-in checks. The
// images must come back as the samples the test laid, converted to 8-bit grey
// by the image library, or as the samples themselves in raw mode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/support/frame_packers.h"
#include "tests/support/p_block_encoder.h"
#include "tests/support/test_network.h"

namespace {

constexpr uint32_t kNetMask = 0xFFFFFF00;
constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr uint64_t kFrameAddress = 0x100000;
constexpr uint32_t kPacketBytes = 1280, kPayloadBytes = 1260;  // frame bytes in each packet
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;

// The cameras by model number (model code - 1): the P3 and the P5.
constexpr uint16_t kP3 = 17, kP5 = 19;

using Samples = std::vector<uint16_t>;

// The recorded frame: 8 x 8 tiles of one value each (what the encoder packs
// as flat blocks), and along the second tile row samples that all differ
// (what it packs raw), all within 10 bits.
Samples RecordedSamples() {
    Samples s(size_t{kWidth} * kHeight);
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c)
            s[size_t{r} * kWidth + c] = r / 8 == 1 ? static_cast<uint16_t>(300 + 7 * r + 5 * c)
                                                   : static_cast<uint16_t>(64 + 90 * (r / 8) + 11 * (c / 8));
    return s;
}

// The P5 sensor's first and last rows are read unusable: the read-out repeats
// row 2 in row 0 and row H - 3 in the last row.
Samples WithP5EdgeRows(Samples s) {
    std::memcpy(&s[0], &s[2 * kWidth], kWidth * sizeof(uint16_t));
    std::memcpy(&s[size_t{kHeight - 1} * kWidth], &s[size_t{kHeight - 3} * kWidth], kWidth * sizeof(uint16_t));
    return s;
}

// Packets of a frame of kWidth x kHeight 10-bit samples at a compression
// ratio: the compressed bytes in whole packets of kPayloadBytes.
uint32_t Packets(uint32_t ratio) {
    const uint32_t compressed = (kWidth * kHeight * 10 + 7) / 8 * ratio / 100;
    return (compressed + kPayloadBytes - 1) / kPayloadBytes;
}

class PReadOutOnTheNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
        ASSERT_EQ(ImgOpen(&image_), 1);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
        if (camera_) camera_->Stop();
        ImgClose(image_);
    }

    // An old-generation monochrome P camera of `modelNumber` on the test
    // network, sending column checksums, opened through the driver.
    void OpenCamera(uint16_t modelNumber) {
        qvsim::MakePCamera(model_, {.modelNumber = modelNumber, .colour = false});
        model_.columnChecksums = true;
        camera_ = std::make_unique<qvsim::CSimNetworkCamera>(model_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket,
                                                             qvsim::CSimNetworkCamera::kCommandPort);
        ASSERT_TRUE(camera_->Start());
        std::vector<_QV_ENUMITEM> items(16);
        uint32_t count = static_cast<uint32_t>(items.size());
        ASSERT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_PGE), QV_ERR_NONE);
        uint32_t id = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (items[i].nIpAddress == kCameraIp) id = items[i].nCameraId;
        ASSERT_NE(id, 0u) << "the simulated camera is not listed";
        ASSERT_EQ(QvOpenCamera(id, &handle_), QV_ERR_NONE);
        s_ = {};
        s_.nSize = sizeof s_;
        ASSERT_EQ(QvReadCameraSettings(handle_, &s_), QV_ERR_NONE);
    }

    // The region, the output format and depth, the compression ratio, no
    // noise reduction, and every image setting neutral.
    void Configure(uint32_t format, uint32_t depth, uint32_t ratio) {
        const struct {
            QV_PARAM id;
            uint32_t value;
        } settings[] = {
            {QVP_ROIWIDTH, kWidth}, {QVP_ROIHEIGHT, kHeight}, {QVP_ROIX, 0},
            {QVP_ROIY, 0},          {QVP_BINNING, 0},         {QVP_IMG_FORMAT, format},
            {QVP_PIX_DEPTH, depth}, {QVP_CMP_RATIO, ratio},   {QVP_NOISE_RED, 0},
            {QVP_GAMMA, 10},        {QVP_BRIGHTNESS, 25},     {QVP_CONTRAST, 10},
            {QVP_LUT, 0},           {QVP_SHARPEN, 0},         {QVP_GAUSS_FLT, 0},
            {QVP_DYNAMIC_NR2, 0},   {QVP_ROT_ANGLE, 0},       {QVP_FLIP, 0},
            {QVP_GAIN, 0},          {QVP_PIX_GAIN, 0},
        };
        for (const auto& setting : settings)
            ASSERT_EQ(QvSetParameter(handle_, &s_, setting.id, setting.value), QV_ERR_NONE) << setting.id;
        ASSERT_EQ(QvRefreshCameraSettings(handle_, &s_), QV_ERR_NONE);
    }

    // The image library's 8-bit grey conversion of kWidth x kHeight 10-bit
    // samples, shifted down (pixel gain 0).
    std::vector<uint8_t> Grey8(const Samples& samples) {
        std::vector<uint8_t> out(size_t{kWidth} * kHeight);
        EXPECT_EQ(ImgConvert16(image_, IMG_FMT_MONO8, 0, 0, 0, 8, IMG_GAIN_1, kWidth, kHeight, 0, 0, kWidth, kHeight,
                               samples.data(), out.data(), 10, 0),
                  1);
        return out;
    }

    // The recorded frame at kFrameAddress into a caller's image of exactly
    // `bytes`; nothing may be written behind it.
    std::vector<uint8_t> ReadRecorded(size_t bytes) {
        std::vector<uint8_t> out(bytes + kCanaryBytes, kCanary);
        EXPECT_EQ(QvMemoryReadFrame(handle_, static_cast<uint32_t>(kFrameAddress), 0, 0, out.data()), QV_ERR_NONE);
        for (size_t i = bytes; i < out.size(); ++i) EXPECT_EQ(out[i], kCanary) << "byte " << i << " behind the image";
        out.resize(bytes);
        return out;
    }

    // The recorded frame as the camera sends it: plain 10-bit samples at ratio
    // 100, else the block stream (which must fit the bytes the read asks for).
    void LayRecorded(const Samples& samples, uint32_t ratio) {
        // A memory read of the old generation names no size: the camera sends
        // the frame's packets.
        model_.Change([&](qvsim::CSimCamera& m) { m.imageBytes = Packets(ratio) * kPacketBytes; });
        if (ratio >= 100) {
            qvsim::LayPFrame(model_, kFrameAddress, qvtest::PackSamples(samples, 10), kPayloadBytes);
            return;
        }
        // The camera always packs its blocks in colour phases, one lane.
        const std::vector<uint8_t> stream = qvtest::EncodePBlocks(samples, {.W = kWidth, .bayer = true, .lanes = 1});
        ASSERT_LE(stream.size(), Packets(ratio) * kPayloadBytes) << "the frame does not compress to the ratio";
        qvsim::LayPFrame(model_, kFrameAddress, stream, kPayloadBytes);
    }

    // Every recorded-frame case of a camera: the 8-bit grey image of each
    // compression, then the raw 10-bit samples.
    void ReadRecordedFrames(std::span<const uint32_t> ratios, bool p5) {
        const Samples laid = RecordedSamples();
        const Samples expected = p5 ? WithP5EdgeRows(laid) : laid;
        for (const uint32_t ratio : ratios) {
            SCOPED_TRACE("compression ratio " + std::to_string(ratio));
            ASSERT_NO_FATAL_FAILURE(Configure(IMG_FMT_MONO8, 8, ratio));
            ASSERT_NO_FATAL_FAILURE(LayRecorded(laid, ratio));
            const std::vector<uint8_t> image = ReadRecorded(size_t{kWidth} * kHeight);
            ASSERT_FALSE(HasFailure());
            const std::vector<uint8_t> want = Grey8(expected);
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(image[i], want[i]) << "row " << i / kWidth << " column " << i % kWidth;
        }

        // Raw mode on a frame recorded at pixel depth 10: the samples themselves.
        ASSERT_NO_FATAL_FAILURE(Configure(IMG_FMT_MONO16, 10, 100));
        ASSERT_EQ(QvEnableRawMode(handle_, 1), QV_ERR_NONE);
        ASSERT_EQ(QvReadCameraSettings(handle_, &s_), QV_ERR_NONE);
        ASSERT_NO_FATAL_FAILURE(LayRecorded(laid, 100));
        const std::vector<uint8_t> raw = ReadRecorded(size_t{kWidth} * kHeight * 2);
        ASSERT_FALSE(HasFailure());
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(raw[2 * i] | raw[2 * i + 1] << 8, expected[i])
                << "raw mode: row " << i / kWidth << " column " << i % kWidth;
        ASSERT_EQ(QvEnableRawMode(handle_, 0), QV_ERR_NONE);
    }

    // A live frame grabbed at once: plain 10-bit samples in packets, as the
    // camera sends live images, back as the grey image of its samples.
    void GrabLive(bool p5) {
        ASSERT_NO_FATAL_FAILURE(Configure(IMG_FMT_MONO8, 8, 100));
        // Another picture than the recorded frame's: a ramp along rows and columns.
        Samples live(size_t{kWidth} * kHeight);
        for (uint32_t r = 0; r < kHeight; ++r)
            for (uint32_t c = 0; c < kWidth; ++c)
                live[size_t{r} * kWidth + c] = static_cast<uint16_t>(900 - 9 * r - 3 * c);
        model_.Change([&](qvsim::CSimCamera& m) {
            m.liveImage = qvsim::PPackets(qvtest::PackSamples(live, 10), kPayloadBytes);
            m.imageBytes = Packets(100) * kPacketBytes;
        });

        const size_t bytes = size_t{kWidth} * kHeight;
        std::vector<uint8_t> out(bytes + kCanaryBytes, kCanary);
        QV_FRAME frame{};
        frame.pBuffer = out.data();
        frame.nBufferSize = static_cast<uint32_t>(bytes);
        frame.nFrames = 1;
        ASSERT_EQ(QvSynchGrab(handle_, &frame, 2000), QV_ERR_NONE);
        EXPECT_EQ(frame.nResult, QV_ERR_NONE);
        EXPECT_EQ(frame.nWidth, kWidth);
        EXPECT_EQ(frame.nHeight, kHeight);
        for (size_t i = bytes; i < out.size(); ++i) ASSERT_EQ(out[i], kCanary) << "byte " << i << " behind the image";
        const std::vector<uint8_t> want = Grey8(p5 ? WithP5EdgeRows(live) : live);
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(out[i], want[i]) << "row " << i / kWidth << " column " << i % kWidth;
    }

    qvsim::CSimCamera model_;
    std::unique_ptr<qvsim::CSimNetworkCamera> camera_;
    QV_HANDLE handle_ = nullptr;
    _QV_SETTINGS s_{};
    HIMG image_ = nullptr;
};

TEST_F(PReadOutOnTheNetwork, P3RecordedFramesCompressedPlainAndRaw) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kP3));
    constexpr uint32_t kRatios[] = {60, 100};
    ReadRecordedFrames(kRatios, false);
}

// The P5 compresses nothing: its frames come as plain samples whatever ratio is asked.
TEST_F(PReadOutOnTheNetwork, P5RecordedFramesPlainAndRaw) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kP5));
    constexpr uint32_t kRatios[] = {100};
    ReadRecordedFrames(kRatios, true);
}

TEST_F(PReadOutOnTheNetwork, P3LiveFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kP3));
    GrabLive(false);
}

TEST_F(PReadOutOnTheNetwork, P5LiveFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenCamera(kP5));
    GrabLive(true);
}

}  // namespace
