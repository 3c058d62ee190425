// The camera's noise-reduction calibration operations on a camera object
// standing on a fake port: the opcode dispatch, the abort request, the
// progress and notification callbacks, and the camera as the procedures'
// services see it.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "QvCalibrationFiles.h"
#include "driver/camera_object/calibration_binding.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/model_codes.h"

namespace {

using qvtest::CameraObjectFixture;

// What the application's progress callback saw.
struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;  // (position, total)
    static void Callback(void* context, uint32_t done, uint32_t total) {
        static_cast<ProgressLog*>(context)->calls.emplace_back(done, total);
    }
};

// What the application's extended notification callback saw: the context and
// the ten values.
struct NoticeLog {
    std::vector<std::pair<void*, std::array<uint32_t, 10>>> calls;
    static void Callback(void* context, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                         uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10) {
        static_cast<NoticeLog*>(context)->calls.push_back({context, {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10}});
    }
};

// A new-generation camera outside calibration mode (it keeps its calibration itself).
constexpr uint32_t kNewGenModel = qvtest::kZ9ModelCode;

class NoiseCalibration : public testing::Test {
protected:
    NoiseCalibration() : f_(kNewGenModel, 64, 16) {}
    COrvCamera& Cam() { return f_.cam; }
    CameraObjectFixture f_;
};

// The notice's values from the current settings: a 100 MHz clock with divider
// 1 makes a step 10 ns.
TEST_F(NoiseCalibration, TheNoticeCallbackGetsItsContextAndTheTenPackedValues) {
    _CAMERA_FILE& file = f_.File();
    file.nClockHz = 100'000'000;
    file.nClockDivider = 1;
    _CAMERA_SETTINGS& S = file.Settings;
    S.nExposureSteps = 150;
    S.nPeriodSteps = 1000;
    S.nGain = 3;
    S.nPixGain = 5;
    S.nFlags1 = 0x8;
    S.nRoiWidth = 1280;
    S.nRoiHeight = 1024;
    NoticeLog log;
    ASSERT_EQ(Cam().SetNotificationCallbackEx(NoticeLog::Callback, &log), QV_ERR_NONE);

    Cam().CallbackEx(1, 1, 0, 16, 34);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, &log);
    const std::array<uint32_t, 10> expected = {1500, 10000, 0x00080503, 16, 0x00010001, 34, 0x04000500, 0, 0, 0};
    EXPECT_EQ(log.calls[0].second, expected);

    // Switched off: the acquisitions run without it.
    ASSERT_EQ(Cam().SetNotificationCallbackEx(nullptr, &log), QV_ERR_NONE);
    Cam().CallbackEx(0, 0, 0, 48, 0);
    EXPECT_EQ(log.calls.size(), 1u);
}

// The position is reported, then advanced, never past the total; a null
// callback only counts.
TEST_F(NoiseCalibration, ProgressNeverPassesItsTotal) {
    ProgressLog log;
    Cam().m_Callbacks.m_pfnProgress = ProgressLog::Callback;
    Cam().m_Callbacks.m_pProgressCtx = &log;
    CalibrationBinding binding(Cam());
    binding.StartProgress(3);
    for (int i = 0; i < 5; ++i) binding.Progress();
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 3}, {2, 3}, {3, 3}, {3, 3}, {3, 3}};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(Cam().m_Callbacks.m_nProgressCur, 3u);

    Cam().m_Callbacks.m_pfnProgress = nullptr;
    binding.StartProgress(2);
    for (int i = 0; i < 4; ++i) binding.Progress();
    EXPECT_EQ(Cam().m_Callbacks.m_nProgressCur, 2u);
    // A position already past the total stays where it is.
    Cam().m_Callbacks.m_nProgressCur = 5;
    Cam().CallbackProgress();
    EXPECT_EQ(Cam().m_Callbacks.m_nProgressCur, 5u);
    EXPECT_EQ(log.calls.size(), 5u);
}

// An abort with nothing running is kept until the next operation starts,
// which clears it first and runs.
TEST_F(NoiseCalibration, AnAbortWithNothingRunningIsClearedByTheNextOperation) {
    EXPECT_EQ(Cam().AbortNoiseReductionOperation(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 1u);
    CalibrationBinding binding(Cam());
    EXPECT_TRUE(binding.AbortRequested());

    ProgressLog log;
    Cam().CalibrateNoiseReduction(ProgressLog::Callback, &log, QV_NR_RESET_CURRENT);
    EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 0u);
    EXPECT_FALSE(binding.AbortRequested());
    EXPECT_EQ(Cam().m_Callbacks.m_pfnProgress, &ProgressLog::Callback);
    EXPECT_EQ(Cam().m_Callbacks.m_pProgressCtx, &log);

    // The sensitivity correction clears it too.
    EXPECT_EQ(Cam().AbortNoiseReductionOperation(), QV_ERR_NONE);
    Cam().PixelSensitivityCorrection(nullptr, nullptr);
    EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 0u);
}

// The request comes from another thread; the running operation's poll sees it.
TEST_F(NoiseCalibration, AnAbortFromAnotherThreadIsSeenByThePoll) {
    CalibrationBinding binding(Cam());
    ASSERT_FALSE(binding.AbortRequested());
    std::thread aborter([&] { Cam().AbortNoiseReductionOperation(); });
    while (!binding.AbortRequested()) std::this_thread::yield();
    aborter.join();
    EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 1u);
}

TEST_F(NoiseCalibration, CodesOutsideTheTableAreBadParameters) {
    // The codes with members of their own (1, 2, 100, 201, 202) never come here
    // from the public dispatch.
    for (const uint32_t opcode : {1u, 2u, 6u, 7u, 99u, 100u, 101u, 199u, 201u, 202u, 203u, 0xFFFFFFFFu}) {
        Cam().m_Callbacks.m_bAbortOp.store(1);
        EXPECT_EQ(Cam().CalibrateNoiseReduction(nullptr, nullptr, opcode), QV_ERR_BAD_PARAMETER) << opcode;
        EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 0u) << opcode;
    }
}

// The current-conditions calibration is not built yet.
// Codes 3, 4 and 5 reach the current-conditions calibration: a new-generation
// camera whose firmware keeps no current calibration refuses both
// acquisitions before anything reaches it; the reset neutralises the gains.
TEST_F(NoiseCalibration, CurrentConditionsCodesReachTheirOperations) {
    Cam().m_Id.m_bNewGen = 1;
    Cam().m_Id.m_nFirmware = 129;
    Cam().m_Id.m_nSerialNo = 77002;
    f_.File().bRealSize = 0;
    f_.Resolve();
    for (const uint32_t opcode : {QV_NR_ACQUIRE_CUR_BKG, QV_NR_ACQUIRE_CUR_PSC}) {
        f_.fake.calls.clear();
        EXPECT_EQ(Cam().CalibrateNoiseReduction(nullptr, nullptr, opcode), QV_ERR_NOT_SUPPORTED) << opcode;
        EXPECT_TRUE(f_.fake.calls.empty()) << opcode;
    }
    ASSERT_TRUE(Cam().m_Cal.m_pCurGainBuf.Allocate(4));
    Cam().m_Cal.m_pCurGainBuf.Data()[2] = 5;
    EXPECT_EQ(Cam().CalibrateNoiseReduction(nullptr, nullptr, QV_NR_RESET_CURRENT), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Cal.m_pCurGainBuf.Data()[2], 1024);
}

// A new-generation camera outside calibration mode has no host bank to fill:
// both background codes are refused before anything reaches the camera, the
// settings as they were; the abort request is still cleared and the callback kept.
TEST_F(NoiseCalibration, BackgroundCodesAreRefusedOnACameraThatKeepsItsCalibration) {
    Cam().m_Id.m_bNewGen = 1;
    Cam().m_Id.m_nSerialNo = 77001;
    f_.File().bRealSize = 0;
    f_.Resolve();
    ProgressLog log;
    for (const uint32_t opcode : {QV_NR_ACQUIRE_NOISE, QV_NR_ACQUIRE_NOISE_SAVE}) {
        const _CAMERA_FILE before = f_.File();
        f_.fake.calls.clear();
        Cam().m_Callbacks.m_bAbortOp.store(1);
        EXPECT_EQ(Cam().CalibrateNoiseReduction(ProgressLog::Callback, &log, opcode), QV_ERR_NOT_SUPPORTED) << opcode;
        EXPECT_EQ(std::memcmp(&before, &f_.File(), sizeof before), 0) << opcode;
        EXPECT_TRUE(f_.fake.calls.empty()) << opcode;
        EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 0u) << opcode;
        EXPECT_EQ(Cam().m_Callbacks.m_pProgressCtx, &log) << opcode;
    }
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(CamCfgFileExist(77001), 0u);
}

// A frame read of a procedure goes to the read seam with the calibration's
// arguments: flag word 0, the calibration time-out; a buffer smaller than the
// read needs is refused before the camera is asked.
TEST_F(NoiseCalibration, FrameReadsGoThroughTheSeamWithTheCalibrationArguments) {
    struct SeamLog {
        std::vector<FrameReadCall> calls;
        static QV_ERROR Read(void* context, const FrameReadCall& call) {
            static_cast<SeamLog*>(context)->calls.push_back(call);
            return QV_ERR_NONE;
        }
    } seam;
    Cam().SetFrameReadSeam({.context = &seam, .read = SeamLog::Read});
    CalibrationBinding binding(Cam());
    const uint32_t bytes = binding.ReadBufferBytes(CalibrationReadOut::J, f_.File());
    ASSERT_GE(bytes, 64u * 16u);
    std::vector<uint8_t> buffer(bytes);

    EXPECT_EQ(binding.ReadFrame(CalibrationReadOut::J, 4096, buffer.data(), bytes, kNoCalibrationPair, 8), QV_ERR_NONE);
    ASSERT_EQ(seam.calls.size(), 1u);
    const FrameReadCall& c = seam.calls[0];
    EXPECT_EQ(c.file, &f_.File());
    EXPECT_EQ(c.address, 4096);
    EXPECT_EQ(c.buffer, buffer.data());
    EXPECT_EQ(c.pairIndex, -1);
    EXPECT_EQ(c.mode1, 0);
    EXPECT_EQ(c.mode2, 0);
    EXPECT_EQ(c.flags, 0);
    EXPECT_EQ(c.timeoutMs, 5000);
    EXPECT_EQ(c.frameIndex, 8);

    EXPECT_EQ(binding.ReadFrame(CalibrationReadOut::J, 0, buffer.data(), bytes - 1, 0, 0), QV_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(seam.calls.size(), 1u);
}

// The camera lends its own words: what a procedure sets is the camera's.
TEST_F(NoiseCalibration, TheBoundCameraIsTheCamerasOwnWords) {
    Cam().m_Params.m_bCalBank2 = 1;
    CalibrationBinding binding(Cam());
    CalibrationCamera& c = binding.Camera();
    EXPECT_EQ(c.id.modelCode, kNewGenModel);
    EXPECT_EQ(c.calBank2, 1u);
    EXPECT_EQ(&c.file, &f_.File());
    EXPECT_EQ(&c.cal, &Cam().m_Cal);
    c.bkgAcquiring = 1;
    c.calAcquiring = 1;
    c.pscAcquiring.store(1);
    c.rewriteDacs = 1;
    EXPECT_EQ(Cam().m_Acq.m_bDarkAcquire, 1u);
    EXPECT_EQ(Cam().m_Params.m_bCalAcquiring, 1u);
    EXPECT_EQ(Cam().m_Acq.m_bTriggerActive.load(), 1u);
    EXPECT_EQ(Cam().m_Control.m_bWriteDACs, 1u);
    EXPECT_EQ(c.banks.backgrounds, Cam().BKGFramesNumber());
    EXPECT_EQ(c.banks.frameBytes, Cam().CalibrationBufferSize(1));
}

// Without the test setting a pause keeps its own time (the product's case).
TEST(CalibrationPauses, KeepTheirTimeWithoutTheTestSetting) { EXPECT_EQ(CalibrationPauseMs(300), 300u); }

}  // namespace
