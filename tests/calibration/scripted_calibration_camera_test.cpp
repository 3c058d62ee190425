// The scripted camera the procedures' tests run on: what it answers and when
// it raises the abort.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/scripted_calibration_camera.h"

namespace {

using qvtest::CalCall;
using qvtest::CalFrameRequest;
using qvtest::ScriptedCalibrationCamera;
using qvtest::TestCalibrationCamera;

TEST(ScriptedCalibrationCamera, ACameraForAModelCodeHasItsSensorAndBanks) {
    // Code 19 keeps five background frames of 10-bit samples.
    TestCalibrationCamera t({.model = 19, .firmware = 120, .newGen = 0, .serialNo = 5});
    EXPECT_EQ(t.cam.id.modelCode, 19u);
    EXPECT_GT(t.file.nMaxWidth, 0u);
    EXPECT_EQ(t.file.Settings.nRoiWidth, t.file.nMaxWidth);
    EXPECT_EQ(t.cam.banks.backgrounds, 5u);
    EXPECT_EQ(t.cam.banks.pixelDepth, 10u);
    // Each 10-bit sample takes a 16-bit word in the bank, hence two bytes a pixel.
    EXPECT_EQ(t.cam.banks.frameBytes, 2 * t.file.nMaxWidth * t.file.nMaxHeight);
    t.cam.bkgAcquiring = 1;
    EXPECT_EQ(t.bkgAcquiring, 1u) << "the camera refers to the fixture's words";
}

TEST(ScriptedCalibrationCamera, AnswersAsScriptedAndLogsInOrder) {
    TestCalibrationCamera t({.model = 19});
    ScriptedCalibrationCamera stub(t);
    // Waits are numbered from 0 over the whole run, so the first one succeeds and the one after
    // the second Record times out.
    stub.failingWaits = {1};
    stub.frames = [](const CalFrameRequest& r, std::span<uint8_t> frame) {
        // Encodes which recording and frame the stub was asked for. Recordings count from 1, so
        // frame 3 of the first one fills the buffer with 1 x 10 + 3 = 13.
        std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(r.recording * 10 + r.frameIndex));
    };
    std::vector<uint8_t> frame(stub.ReadBufferBytes(CalibrationReadOut::J, t.file));

    EXPECT_EQ(stub.Record(48), QV_ERR_NONE);
    EXPECT_EQ(stub.Wait(3000), QV_ERR_NONE);
    EXPECT_EQ(stub.ReadFrame(CalibrationReadOut::J, 0, frame.data(), static_cast<uint32_t>(frame.size()), -1, 3),
              QV_ERR_NONE);
    EXPECT_EQ(frame.front(), 13);
    stub.Pause(60);
    EXPECT_EQ(stub.Record(48), QV_ERR_NONE);
    EXPECT_EQ(stub.Wait(3000), QV_ERR_TIMEOUT);

    // The wait that times out is logged like the others, so failed calls count in the order too.
    const std::vector<CalCall> kinds = {CalCall::Record, CalCall::Wait,   CalCall::ReadFrame,
                                        CalCall::Pause,  CalCall::Record, CalCall::Wait};
    // The size must match before the loop indexes the log, or a short log would be read past its
    // end.
    ASSERT_EQ(stub.Log().size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(stub.Log()[i].kind, kinds[i]) << i;
    EXPECT_EQ(stub.CallsOf(CalCall::Pause).at(0).a, 60);
    EXPECT_EQ(stub.ShortBuffers(), 0u);
}

TEST(ScriptedCalibrationCamera, RaisesTheAbortAtTheChosenCall) {
    TestCalibrationCamera t({.model = 19});
    ScriptedCalibrationCamera stub(t);
    // Calls of the chosen kind are numbered from 0: with 1, the first notice leaves the abort down
    // and the second raises it, visible as soon as that call returns.
    stub.AbortAt(CalCall::Notice, 1);
    stub.Notice(0, 0, 0, 48, 0);
    EXPECT_FALSE(stub.AbortRequested());
    stub.Notice(0, 1, 0, 48, 1);
    EXPECT_TRUE(stub.AbortRequested());
}

TEST(ScriptedCalibrationCamera, ProgressIsCountedAsTheCameraCountsIt) {
    TestCalibrationCamera t({.model = 19});
    ScriptedCalibrationCamera stub(t);
    // The current step stops at the total while the log keeps counting: three calls against a
    // total of 2 leave the step at 2 and the log at 3. A test that needs the real number of calls
    // has to read the log.
    stub.StartProgress(2);
    for (int i = 0; i < 3; ++i) stub.Progress();
    EXPECT_EQ(stub.ProgressCur(), 2u);
    EXPECT_EQ(stub.CountOf(CalCall::Progress), 3u);
}

}  // namespace
