// Frames the camera finished itself, read end to end through the driver's
// public interface and the P Gigabit-Ethernet plug-in on the private test
// network: a TR-mini sends its 128-byte leading block and then the image of
// the requested format (8-bit bytes, or 10- or 12-bit samples packed), and a
// new-generation P camera sends finished grey images with the camera's header
// over its first rows. The caller's image of exactly its size comes back as
// the camera laid it, the rows that carried the header repaired, with nothing
// written behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "tests/driver/sim_camera_read_out.h"
#include "tests/sim/sim_camera_profiles.h"

namespace {

constexpr uint32_t kCameraIp = 0xC6120004;  // 198.18.0.4
constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr uint64_t kFrameAddress = 0x200000;

// Sample (r, c) of a known image: distinct along every row and column, within
// `bits` bits.
uint16_t KnownSample(uint32_t r, uint32_t c, int bits) {
    return static_cast<uint16_t>((37 * r + 5 * c + 11) & ((1u << bits) - 1));
}
std::vector<uint16_t> KnownSamples(int bits) {
    std::vector<uint16_t> v(size_t{kWidth} * kHeight);
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) v[size_t{r} * kWidth + c] = KnownSample(r, c, bits);
    return v;
}

// The settings every read here starts from: the region at the sensor's corner,
// no binning, zoom, rotation, flip or noise reduction.
class ProcessedFrames : public qvtest::SimCameraReadOut {
protected:
    void Start() { StartCamera(kCameraIp, qvsim::CSimNetworkCamera::kCommandPort); }
    void OpenPlain(_QV_SETTINGS& s, uint32_t format, uint32_t depth) {
        model_.infoItems[51] = {kCameraIp, kNetMask};
        ASSERT_NO_FATAL_FAILURE(Start());
        OpenWith(QV_ENUM_PGE, s,
                 {
                     {QVP_ROIWIDTH, kWidth},
                     {QVP_ROIHEIGHT, kHeight},
                     {QVP_ROIX, 0},
                     {QVP_ROIY, 0},
                     {QVP_BINNING, 0},
                     {QVP_IMG_FORMAT, format},
                     {QVP_PIX_DEPTH, depth},
                     {QVP_NOISE_RED, 0},
                     {QVP_ROT_ANGLE, 0},
                     {QVP_FLIP, 0},
                 });
        uint32_t pipeFlags = 0;
        ASSERT_EQ(QvGetParameter(handle_, &s, QVP_PIPE_FLAGS, &pipeFlags), QV_ERR_NONE);
        ASSERT_NE(pipeFlags & 0x80000000u, 0u) << "the camera would send unprocessed samples";
        uint32_t zoom = 0;
        ASSERT_EQ(QvGetParameter(handle_, &s, QVP_IMG_ZOOM, &zoom), QV_ERR_NONE);
        ASSERT_EQ(zoom, 100u);
    }
};

// ---- the TR-mini ----

struct TrMiniCase {
    uint16_t modelNumber;  // model code - 1
    uint32_t format, depth;
    int bits;  // of the samples sent
};
constexpr TrMiniCase kTrMiniCases[] = {
    {36, IMG_FMT_MONO16, 10, 10}, {36, IMG_FMT_MONO16, 12, 12}, {36, IMG_FMT_MONO8, 8, 8},
    {41, IMG_FMT_MONO16, 10, 10}, {41, IMG_FMT_MONO16, 12, 12}, {41, IMG_FMT_MONO8, 8, 8},
};

class TrMiniOnTheNetwork : public ProcessedFrames, public testing::WithParamInterface<TrMiniCase> {};

TEST_P(TrMiniOnTheNetwork, ARecordedFrameComesBackAsLaid) {
    const TrMiniCase c = GetParam();
    qvsim::PCameraSpec spec = qvsim::kTrMiniSpec;
    spec.modelNumber = c.modelNumber;
    qvsim::MakeTrMiniCamera(model_, spec);
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenPlain(s, c.format, c.depth));

    // The leading block: bytes of its own, none of which may reach the image.
    std::vector<uint8_t> block(qvsim::kTrMiniLeadingBlockBytes);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xC0 | (i & 0x3F));
    const std::vector<uint16_t> samples = KnownSamples(c.bits);
    qvsim::LayTrMiniFrame(model_, kFrameAddress, block, samples, c.bits);

    const size_t pixelBytes = c.format == IMG_FMT_MONO16 ? 2 : 1;
    const std::vector<uint8_t> image = ReadFrameBytes(kFrameAddress, samples.size() * pixelBytes);
    ASSERT_FALSE(HasFailure());
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t value = pixelBytes == 2 ? image[2 * i] | image[2 * i + 1] << 8 : image[i];
        ASSERT_EQ(value, samples[i]) << "row " << i / kWidth << " column " << i % kWidth;
    }
}

INSTANTIATE_TEST_SUITE_P(ModelsAndFormats, TrMiniOnTheNetwork, testing::ValuesIn(kTrMiniCases),
                         [](const testing::TestParamInfo<TrMiniCase>& info) {
                             const TrMiniCase& c = info.param;
                             return "Code" + std::to_string(c.modelNumber + 1) +
                                    (c.format == IMG_FMT_MONO8 ? "Grey8" : "Grey16") + "Depth" +
                                    std::to_string(c.depth);
                         });

// ---- new-generation P cameras, grey ----

constexpr uint32_t kHeaderBytes = 32;  // MONO8: the header's bytes in a row

// A finished grey image of the region: byte (r, c) = KnownSample(r, c, 8).
qvsim::ProcessedFrame KnownGreyFrame() {
    qvsim::ProcessedFrame f{
        .bytes = std::vector<uint8_t>(size_t{kWidth} * kHeight), .rowBytes = kWidth, .rows = kHeight};
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c)
            f.bytes[size_t{r} * kWidth + c] = static_cast<uint8_t>(KnownSample(r, c, 8));
    return f;
}

class NewGenerationOnTheNetwork : public ProcessedFrames {
protected:
    void Make(uint16_t modelNumber) { qvsim::MakeNewGenCamera(model_, {.modelNumber = modelNumber, .serial = 18018}); }
};

// The P3 (model code 18) carries the camera's header over the first 32 bytes
// of rows 0 and 1 when IRIG is on; the repair takes them from the row below,
// row 1's first, so both come from row 2.
TEST_F(NewGenerationOnTheNetwork, TheP3sHeaderRowsTakeTheRowBelow) {
    Make(17);
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenPlain(s, IMG_FMT_MONO8, 8));
    ASSERT_NO_FATAL_FAILURE(Write(s, {{QVP_IRIG, 1}}));
    const qvsim::ProcessedFrame laid = [] {
        qvsim::ProcessedFrame f = KnownGreyFrame();
        qvsim::StampHeaderRows(f, 2, kHeaderBytes);
        return f;
    }();
    qvsim::LayProcessedFrame(model_, kFrameAddress, laid);

    const std::vector<uint8_t> image = ReadFrameBytes(kFrameAddress, laid.bytes.size());
    ASSERT_FALSE(HasFailure());
    const qvsim::ProcessedFrame known = KnownGreyFrame();
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) {
            const uint32_t from = r < 2 && c < kHeaderBytes ? 2 : r;
            ASSERT_EQ(image[size_t{r} * kWidth + c], known.bytes[size_t{from} * kWidth + c])
                << "row " << r << " column " << c;
        }
}

// The P5 (model code 20) below HD ROI index 2 repairs row pairs: without IRIG
// and AE only the last two rows, which become the two before them.
TEST_F(NewGenerationOnTheNetwork, TheP5sLastRowsTakeTheTwoBefore) {
    Make(19);
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenPlain(s, IMG_FMT_MONO8, 8));
    ASSERT_NO_FATAL_FAILURE(Write(s, {{QVP_HD_ROI, 0}, {QVP_IRIG, 0}, {QVP_AE_ENABLE, 0}}));
    const qvsim::ProcessedFrame laid = KnownGreyFrame();
    qvsim::LayProcessedFrame(model_, kFrameAddress, laid);

    const std::vector<uint8_t> image = ReadFrameBytes(kFrameAddress, laid.bytes.size());
    ASSERT_FALSE(HasFailure());
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) {
            const uint32_t from = r >= kHeight - 2 ? r - 2 : r;
            ASSERT_EQ(image[size_t{r} * kWidth + c], laid.bytes[size_t{from} * kWidth + c])
                << "row " << r << " column " << c;
        }
}

// A live frame of the P3 without IRIG and AE: nothing to repair, the grab
// delivers the camera's image byte for byte.
TEST_F(NewGenerationOnTheNetwork, ALiveGrabDeliversTheCamerasImage) {
    Make(17);
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenPlain(s, IMG_FMT_MONO8, 8));
    ASSERT_NO_FATAL_FAILURE(Write(s, {{QVP_IRIG, 0}, {QVP_AE_ENABLE, 0}}));
    const std::vector<uint8_t> live = KnownGreyFrame().bytes;
    model_.Change([&](qvsim::CSimCamera& m) { m.liveImage = live; });

    const size_t imageBytes = live.size();
    std::vector<uint8_t> out(imageBytes + kCanaryBytes, kCanary);
    QV_FRAME frame{};
    frame.pBuffer = out.data();
    frame.nBufferSize = static_cast<uint32_t>(imageBytes);
    frame.nFrames = 1;
    ASSERT_EQ(QvSynchGrab(handle_, &frame, 5000), QV_ERR_NONE);
    EXPECT_EQ(frame.nResult, QV_ERR_NONE);
    EXPECT_EQ(frame.nWidth, kWidth);
    EXPECT_EQ(frame.nHeight, kHeight);
    ExpectCanary(out, imageBytes);
    out.resize(imageBytes);
    EXPECT_EQ(out, model_.liveImage);
}

// In raw mode the camera keeps its pipeline: a frame recorded at pixel depth
// 10 comes as packed 10-bit samples and the caller receives them as 16-bit
// grey, sample for sample.
TEST_F(NewGenerationOnTheNetwork, RawModeDeliversTheTenBitSamples) {
    Make(17);
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenPlain(s, IMG_FMT_MONO16, 10));
    ASSERT_NO_FATAL_FAILURE(Write(s, {{QVP_IRIG, 0}, {QVP_AE_ENABLE, 0}}));
    ASSERT_EQ(QvEnableRawMode(handle_, 1), QV_ERR_NONE);
    const std::vector<uint16_t> samples = KnownSamples(10);
    qvsim::LayPackedFrame(model_, kFrameAddress, samples, 10);

    const std::vector<uint16_t> image = Pixels16(ReadFrameBytes(kFrameAddress, samples.size() * 2));
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(image, samples);
    EXPECT_EQ(QvEnableRawMode(handle_, 0), QV_ERR_NONE);
}

}  // namespace
