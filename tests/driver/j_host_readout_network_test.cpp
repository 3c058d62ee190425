// A recorded frame of a simulated J camera read through the driver's public
// interface and the J Gigabit-Ethernet plug-in on the private test network:
// the camera sends the packed samples it holds, the host pipeline finishes
// them, and the caller's image of exactly its size comes back as laid, with
// nothing written behind it.
#include <gtest/gtest.h>

#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "tests/driver/sim_camera_read_out.h"
#include "tests/sim/sim_camera_profiles.h"

namespace {

constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kWidth = 64, kHeight = 32;
constexpr uint64_t kFrameAddress = 0x100000;
constexpr uint32_t kTransferBytes = 4096;

// A simulated camera on the test network, opened through the driver, and the
// driver's read of one recorded frame into an image with a canary behind it.
class SimCameraReadOut : public qvtest::SimCameraReadOut {
protected:
    // Opens the camera and sets 16-bit grey of 10-bit samples, no noise
    // reduction, and every image setting neutral: gamma 1.0, brightness 25,
    // contrast 1.0, no table, sharpening, filter, rotation or flip.
    void OpenAsNeutralGrey(uint32_t filter, _QV_SETTINGS& s) {
        OpenNeutral(filter, s,
                    {.width = kWidth, .height = kHeight, .format = IMG_FMT_MONO16, .depth = 10, .noiseReduction = 0});
    }

    // The frame at kFrameAddress into a caller's image of exactly its size;
    // nothing may be written behind it. Returns the image's pixels.
    std::vector<uint16_t> ReadFrame() { return Pixels16(ReadFrameBytes(kFrameAddress, size_t{kWidth} * kHeight * 2)); }
};

class JHostReadOutOnTheNetwork : public SimCameraReadOut {
protected:
    void SetUp() override {
        SimCameraReadOut::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        qvsim::MakeJCamera(model_);
        StartCamera(kCameraIp, qvsim::JCameraSpec{}.commandPort);
    }
};

TEST_F(JHostReadOutOnTheNetwork, ARecordedFrameComesBackFinishedInTheCallersImage) {
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenAsNeutralGrey(QV_ENUM_JGE, s));

    // The recorded frame: sample (r, c) = 100 + 2 r + c, distinct along every
    // row and column, well inside 10 bits.
    std::vector<uint16_t> samples(size_t{kWidth} * kHeight);
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c) samples[size_t{r} * kWidth + c] = static_cast<uint16_t>(100 + 2 * r + c);
    qvsim::LayPackedFrame(model_, kFrameAddress, samples, 10);
    // A memory read of the J transport names no size: the camera sends the
    // frame's transfer, 2560 bytes of packed samples aligned to 4096.
    model_.Change([](qvsim::CSimCamera& m) { m.imageBytes = kTransferBytes; });

    const std::vector<uint16_t> image = ReadFrame();
    ASSERT_FALSE(HasFailure());
    // A J5 without dark columns repeats row 2 in row 0 and row H - 3 in the
    // last row (their own rows are read unlevelled); the rest comes as laid.
    for (uint32_t r = 0; r < kHeight; ++r) {
        const uint32_t from = r == 0 ? 2 : r == kHeight - 1 ? kHeight - 3 : r;
        for (uint32_t c = 0; c < kWidth; ++c)
            ASSERT_EQ(image[size_t{r} * kWidth + c], samples[size_t{from} * kWidth + c])
                << "row " << r << " column " << c;
    }
}

// The P plug-in's share: a new-generation Z10 (model code 30) that keeps its
// calibration, so it sends every frame in the sensor's own geometry, the
// region's rows below 8 dark rows and each row behind 32 dark columns, as
// packed 10-bit samples it has not processed itself. The host pipeline drops
// the dark rows and levels every row by its dark columns onto a pedestal of
// 240: with dark samples all 100 a sample s comes back as s + 240 - 100.
class JHostReadOutOnThePNetwork : public SimCameraReadOut {
protected:
    static constexpr uint32_t kCameraIpP = 0xC6120003;  // 198.18.0.3
    static constexpr uint32_t kDarkCols = 32, kDarkRows = 8;
    static constexpr uint16_t kDarkSample = 100;
    static constexpr uint32_t kPedestal = 240;

    void SetUp() override {
        SimCameraReadOut::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        qvsim::MakeOwnCalibrationZCamera(model_);
        model_.infoItems[51] = {kCameraIpP, kNetMask};
        StartCamera(kCameraIpP, qvsim::CSimNetworkCamera::kCommandPort);
    }
};

TEST_F(JHostReadOutOnThePNetwork, ASensorFrameComesBackLevelledInTheCallersImage) {
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(OpenAsNeutralGrey(QV_ENUM_PGE, s));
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
    model_.Change([](qvsim::CSimCamera& m) { m.imageBytes = 8192; });

    const std::vector<uint16_t> image = ReadFrame();
    ASSERT_FALSE(HasFailure());
    for (uint32_t r = 0; r < kHeight; ++r)
        for (uint32_t c = 0; c < kWidth; ++c)
            ASSERT_EQ(image[size_t{r} * kWidth + c], 100 + 2 * r + c + kPedestal - kDarkSample)
                << "row " << r << " column " << c;
}

}  // namespace
