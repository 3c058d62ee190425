// Acquisition control of the camera object against a scripted port: the
// availability checks of a start, the counts a start passes on, the stop's
// frame counts, trigger, live streaming, the camera state and the trigger
// position, and the port lock on every path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/register_words.h"
#include "tests/camera/acquisition_port.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::AcquisitionPort;
using qvtest::CameraObjectFixture;

constexpr uint32_t kBusy = 1;  // status word bit 0
// The state number sits in the upper 16 bits and the flags below it, so StatusOf(3, kBusy) is
// 0x30001: state 3 with the busy bit set.
constexpr uint32_t StatusOf(uint32_t state, uint32_t low = 0) { return state << 16 | low; }

// A camera object of a model code on the scripted port; the lock and the
// parameter reads are the fixture's fake's.
class Acquisition : public testing::Test {
protected:
    // Each call builds a fresh camera object and a fresh port, so tests that call it inside a loop
    // or several times begin again with empty call lists and untouched settings. Anything set on
    // Cam(), S(), Port() or Locks() before the call is gone after it. The firmware and hardware
    // revision go into the identity before Resolve runs; keep that order when adding another
    // identity argument.
    void Make(uint32_t model, uint32_t firmware = 160, uint32_t hwRevision = 2) {
        fx_ = std::make_unique<CameraObjectFixture>(model, 1280, 1024);
        fx_->cam.m_Id.m_nFirmware = firmware;
        fx_->cam.m_Id.m_nHwRevision = hwRevision;
        fx_->Resolve();
        fx_->fake.lockWaitCapMs = 20;
        port_ = std::make_unique<AcquisitionPort>(fx_->fake);
        // The camera gets a bare pointer to a port that this fixture owns, which is why TearDown
        // has to take it away again.
        fx_->cam.SetPort(&port_->Port());
    }
    COrvCamera& Cam() { return fx_->cam; }
    _CAMERA_SETTINGS& S() { return fx_->Settings(); }
    AcquisitionPort& Port() { return *port_; }
    // Despite its name this gives the whole fake port of the fixture: tests also use it to script
    // parameter reads and to inspect parameter writes, register writes and link resets.
    qvtest::FakePort& Locks() { return fx_->fake; }
    // Every lock taken was released, and none that was not held.
    void ExpectLocksBalanced() {
        // Equal counts alone would also accept a release that came before its lock, or one made on
        // another thread's lock, so stray releases and the final held state are checked as well.
        EXPECT_EQ(Locks().locks, Locks().unlocks);
        EXPECT_EQ(Locks().unheldUnlocks, 0);
        EXPECT_FALSE(Locks().Held());
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, and port_ goes before fx_. Without this
        // the camera object would outlive its port and keep a dangling pointer while it is being
        // destroyed. The test for null covers a test that ended before calling Make.
        if (fx_) fx_->cam.SetPort(nullptr);
    }

    // The order of these two members matters: port_ is built on the fake inside fx_, and members
    // are destroyed in reverse order, so the port goes while that fake still exists.
    std::unique_ptr<CameraObjectFixture> fx_;
    std::unique_ptr<AcquisitionPort> port_;
};

TEST_F(Acquisition, AStartOnABusyCameraGivesUpAfterTenChecks) {
    Make(27);
    Port().status = StatusOf(3, kBusy);
    // A known state is set first, so that the check after the refused start shows it was left
    // alone. A start that reaches the camera and fails behaves differently: it leaves
    // QV_STATE_RECORDING behind.
    Cam().m_Acq.m_nCamState = QV_STATE_IDLE;
    EXPECT_EQ(Cam().StartMemoryGrab(0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_BUSY);
    EXPECT_EQ(Port().Count("PoGetStatus"), 10u);
    EXPECT_EQ(Port().Count("PoStartGrab"), 0u);
    EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_IDLE) << "the state is left as it was";
    EXPECT_EQ(Cam().m_Acq.m_bRecording, 0u);
    ExpectLocksBalanced();

    // A port that fails answers with its error after the same ten tries.
    Port().calls.clear();
    // The status call itself now fails, as opposed to answering with the busy bit. Both are
    // retried ten times, but the caller gets QV_ERR_PORT here and QV_ERR_BUSY above.
    Port().statusResult = 1;
    EXPECT_EQ(Cam().StartMemoryGrab(0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_PORT);
    EXPECT_EQ(Port().Count("PoGetStatus"), 10u);
}

TEST_F(Acquisition, RecordMode4AndFlag4StartWithoutAskingTheCamera) {
    struct Case {
        uint32_t recMode, flags;
        size_t starts;
    };
    // Record mode 4 still starts the grab, while flag 4 suppresses it. The last row sets both and
    // shows that the flag wins: no grab is started.
    constexpr Case kCases[] = {{4, 0, 1}, {0, 4, 0}, {4, 4, 0}};
    for (const Case& c : kCases) {
        Make(27);
        // The camera would answer busy if it were asked, so the QV_ERR_NONE expected below can
        // only come from a start that skips the availability check.
        Port().status = StatusOf(3, kBusy);
        S().nRecMode = c.recMode;
        EXPECT_EQ(Cam().StartMemoryGrab(0, 0, 100, 10, nullptr, c.flags, nullptr), QV_ERR_NONE);
        EXPECT_EQ(Port().Count("PoGetStatus"), 0u) << "record mode " << c.recMode << ", flags " << c.flags;
        // Flag 4 starts nothing on the binary cameras; the end of the recording is queued all the same.
        EXPECT_EQ(Port().starts.size(), c.starts);
        EXPECT_EQ(Cam().m_Queue.Pending(), 1u);
        EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_RECORDING);
        ExpectLocksBalanced();
    }
}

TEST_F(Acquisition, DoubleExposurePairsStartTwiceTheFramesAndTheRecordKeepsTheCallers) {
    Make(27);
    // Exposure mode 3 records two camera frames for each frame the caller counts. A request for
    // 100 frames with 10 before the trigger therefore reaches the port as 200 and 20, while the
    // settings keep 100 and 10. Code that reads the settings later must not take them for the
    // camera's own counts.
    S().nExpMode = 3;
    EXPECT_EQ(Cam().StartMemoryGrab(0x1000, 0x2, 100, 10, nullptr, 0, nullptr), QV_ERR_NONE);
    ASSERT_EQ(Port().starts.size(), 1u);
    EXPECT_EQ(Port().starts[0].frames, 200u);
    EXPECT_EQ(Port().starts[0].preTrigger, 20u);
    EXPECT_EQ(Port().starts[0].addressLow, 0x1000u);
    EXPECT_EQ(Port().starts[0].addressHigh, 0x2u);
    EXPECT_EQ(S().nFrames, 100u);
    EXPECT_EQ(S().nPreTrig, 10u);
    EXPECT_EQ(S().nStartAddrLo, 0x1000u);
    EXPECT_EQ(S().nStartAddrHi, 0x2u);
    // After a start the trigger position in the file record is -1, the same value the trigger
    // position tests put there before they read one.
    EXPECT_EQ(fx_->File().nTriggerPos, -1);
    EXPECT_EQ(Cam().m_Acq.m_bRecording, 1u);
    EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_RECORDING);
    ExpectLocksBalanced();
}

TEST_F(Acquisition, AFailedStartStillLeavesTheStateRecording) {
    Make(27);
    Port().startResult = 1;
    Cam().m_Acq.m_nCamState = QV_STATE_IDLE;
    EXPECT_EQ(Cam().StartMemoryGrab(0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_PORT);
    // The state alone does not tell whether a recording is running: after a failed start it says
    // recording while m_bRecording is 0 and nothing is queued. Code that needs to know must look
    // at m_bRecording.
    EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_RECORDING);
    EXPECT_EQ(Cam().m_Acq.m_bRecording, 0u);
    EXPECT_EQ(Cam().m_Queue.Pending(), 0u) << "no end of recording for a recording that did not start";
    ExpectLocksBalanced();
}

// A lock not had within its wait is neither used nor released.
TEST_F(Acquisition, ALockNotHadStartsNothingAndReleasesNothing) {
    Make(27);
    // Record mode 4 skips the availability check, so the refusal below comes from the lock around
    // the start itself and not from the status polling before it.
    S().nRecMode = 4;
    Locks().lockScript = qvtest::FakePort::LockScript::TimeOut;
    EXPECT_EQ(Cam().StartMemoryGrab(0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_PORT);
    EXPECT_EQ(Port().starts.size(), 0u);
    EXPECT_EQ(Cam().StopMemoryGrab(nullptr), QV_ERR_PORT);
    EXPECT_EQ(Port().Count("PoStopGrab"), 0u);
    EXPECT_EQ(Cam().Live(QV_LIVE_OFF), QV_ERR_PORT);
    EXPECT_EQ(Locks().unheldUnlocks, 0);
    EXPECT_EQ(Locks().locks, 0);
}

TEST_F(Acquisition, AbortNeverReleasesALockItDoesNotHold) {
    Make(27);
    // The lock belongs to another holder, so Abort must return without stopping the grab and
    // without a release. An unlock on this path would free the port under the thread that is still
    // using it.
    Locks().HoldLockElsewhere();
    EXPECT_EQ(Cam().Abort(), QV_ERR_PORT);
    EXPECT_EQ(Port().Count("PoStopGrab"), 0u);
    EXPECT_TRUE(Locks().Held()) << "the other thread still holds its lock";
    EXPECT_EQ(Locks().unheldUnlocks, 0);
    Locks().ReleaseLockElsewhere();
    // The same call succeeds once the lock is free, which shows that the held lock was the sole
    // reason for the failure above.
    EXPECT_EQ(Cam().Abort(), QV_ERR_NONE);
    EXPECT_EQ(Port().Count("PoStopGrab"), 1u);
    EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_IDLE);
    EXPECT_EQ(Locks().unheldUnlocks, 0);
}

TEST_F(Acquisition, ARecorderDiskStopEstimatesTheFramesWritten) {
    struct Case {
        // The plain share of 1000 frames is 500 at 50 of 100, and the expected estimate is three
        // lower, 497. At 2 of 1000 the share is 2 and nothing is taken off, so a stop very early
        // in a recording still yields a small positive count and does not wrap below zero.
        uint32_t prop, progress, total, frames;
    };
    constexpr Case kCases[] = {
        {2, 50, 100, 497},
        {5, 50, 100, 497},
        {2, 2, 1000, 2},
        // A write-block total of 0 leaves the count as the camera gave it.
        {2, 50, 0, 77},
        // Not recording to the disk: the camera's count.
        {0, 50, 100, 77},
    };
    for (const Case& c : kCases) {
        Make(27);
        S().nProp = c.prop;
        S().nRecMode = 0;
        S().nFrames = 1000;
        // The camera's own count is chosen to differ from every estimate in the table, so a result
        // of 77 means that the estimate was not used.
        Port().stopFrames = 77;
        Locks().parameters = {{QVP_SSD_PROGRESS, c.progress}, {QVP_PROP_WR_BLK, c.total}};
        uint32_t frames = 0;
        EXPECT_EQ(Cam().StopMemoryGrab(&frames), QV_ERR_NONE);
        EXPECT_EQ(frames, c.frames) << "mode " << c.prop << ", " << c.progress << " of " << c.total;
        // The storage window is closed just for the disk modes, whereas the write of 0x8000 to
        // parameter 129 is expected in every row, the one without disk recording included.
        EXPECT_EQ(Port().Count("PoCloseFlashMemory"), c.prop != 0 ? 1u : 0u);
        EXPECT_EQ(Locks().portParameterWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{129, 0x8000}}));
        EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_IDLE);
        ExpectLocksBalanced();
    }
}

TEST_F(Acquisition, TheRegisterWordCamerasStopAndCountFromTheLatestFrame) {
    Make(3, 20);
    // The latest frame is given as an index counted from 0, so index 41 means 42 frames were
    // recorded.
    Port().latestIndexes = {41};
    uint32_t frames = 0;
    EXPECT_EQ(Cam().StopMemoryGrab(&frames), QV_ERR_NONE);
    EXPECT_EQ(frames, 42u);
    ASSERT_EQ(Port().writes.size(), 1u);
    EXPECT_EQ(Port().writes[0].bytes, (std::vector<uint8_t>{0x01, 0x00})) << "register 0 = 1";
    ExpectLocksBalanced();
}

TEST_F(Acquisition, TriggerRules) {
    Make(27);
    // In this mode Trigger reports success without doing anything, so QV_ERR_NONE is no proof that
    // the camera was triggered.
    S().nTrigInCfg = 5;
    EXPECT_EQ(Cam().Trigger(), QV_ERR_NONE);
    EXPECT_TRUE(Port().calls.empty()) << "trigger-in mode 5 does not touch the port";
    EXPECT_TRUE(Locks().calls.empty());

    // Firmware 9 and 10 stand on either side of the limit for this model: the first is refused
    // before the port is touched, the second is accepted.
    Make(3, 9);
    EXPECT_EQ(Cam().Trigger(), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(Port().calls.empty());
    Make(3, 10);
    EXPECT_EQ(Cam().Trigger(), QV_ERR_NONE);
    Make(1, 20, 1);
    EXPECT_EQ(Cam().Trigger(), QV_ERR_NOT_SUPPORTED) << "the first QV3 hardware";

    Make(27);
    Cam().m_Acq.m_nCamState = QV_STATE_RECORDING;
    EXPECT_EQ(Cam().Trigger(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_TRIGGERED);
    EXPECT_EQ(Cam().m_Acq.m_bTriggerActive, 0u);
    EXPECT_EQ(Locks().locks, 0) << "the trigger takes no lock";
    // A failed trigger keeps the recording state, unlike a failed start, which changes the state
    // before its result is known.
    Port().triggerResult = 1;
    Cam().m_Acq.m_nCamState = QV_STATE_RECORDING;
    EXPECT_EQ(Cam().Trigger(), QV_ERR_PORT);
    EXPECT_EQ(Cam().m_Acq.m_nCamState, QV_STATE_RECORDING);
}

TEST_F(Acquisition, LiveModeChecksTheModelThenTheMode) {
    Make(27, 160);
    EXPECT_EQ(Cam().Live(2), QV_ERR_BAD_PARAMETER);
    // Mode 2 is invalid on both cameras, but this model reports QV_ERR_NOT_SUPPORTED instead of
    // QV_ERR_BAD_PARAMETER. That pins the order: the model is checked before the mode.
    Make(19, 160);
    EXPECT_EQ(Cam().Live(2), QV_ERR_NOT_SUPPORTED);
    Make(27, 154);
    EXPECT_EQ(Cam().Live(QV_LIVE_ON), QV_ERR_NOT_SUPPORTED);
    Make(27, 160);
    Cam().m_Acq.m_bRecording = 1;
    EXPECT_EQ(Cam().Live(QV_LIVE_ON), QV_ERR_NOT_SUPPORTED) << "during a recording";
    EXPECT_TRUE(Port().calls.empty());
    EXPECT_TRUE(Locks().calls.empty());
}

TEST_F(Acquisition, LiveOnAndOffOfAZCamera) {
    Make(27, 160);
    S().nTrigInCfg = 2;
    S().nRecMode = 1;
    EXPECT_EQ(Cam().Live(QV_LIVE_ON), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Acq.m_bLive, 1u);
    // Live streaming overrides the trigger-in mode with 5 in parameter 10 and leaves the settings'
    // value of 2 alone, so that switching live off can write the 2 back.
    EXPECT_EQ(Locks().portParameterWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{10, 5}}));
    // Register 928 is the one that starts the motion trigger in TheMotionTriggerFollowsTheGrab;
    // here live mode writes 0 to it.
    EXPECT_EQ(Locks().registerWrites, (std::vector<qvtest::FakePort::RegisterWrite>{{928, 0}}));
    ASSERT_EQ(Port().openGrabs.size(), 1u);
    EXPECT_EQ(Port().openGrabs[0], (std::array<int32_t, 3>{50, 0, 0}));
    // The write list accumulates, so it is emptied here to let the next comparison see just what
    // switching live off writes.
    Locks().portParameterWrites.clear();
    EXPECT_EQ(Cam().Live(QV_LIVE_OFF), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Acq.m_bLive, 0u);
    EXPECT_EQ(Port().Count("PoCloseGrab"), 1u);
    // Firmware 165 or lower writes the record mode again; the trigger-in mode is the settings'.
    EXPECT_EQ(Locks().portParameterWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {10, 2}}));
    ExpectLocksBalanced();
}

TEST_F(Acquisition, LiveOnATrMiniCameraRecordsIntoARing) {
    Make(37, 160);
    EXPECT_EQ(Cam().Live(QV_LIVE_ON), QV_ERR_NONE);
    ASSERT_EQ(Port().starts.size(), 1u);
    // This model streams through an ordinary start instead of an opened grab. With 148 of the 150
    // frames before the trigger, 2 are left for after it.
    EXPECT_EQ(Port().starts[0].frames, 150u);
    EXPECT_EQ(Port().starts[0].preTrigger, 148u);
    EXPECT_EQ(Locks().portParameterWrites,
              (std::vector<std::pair<uint32_t, uint32_t>>{{10, 5}, {5, 1}, {71, 0}, {141, 0x55550000}}));
    Port().startResult = 1;
    // The flag is reset by hand so that the second call begins as a fresh switch-on, and the 0
    // checked afterwards shows that a failed start does not mark the camera as live.
    Cam().m_Acq.m_bLive = 0;
    EXPECT_EQ(Cam().Live(QV_LIVE_ON), QV_ERR_PORT);
    EXPECT_EQ(Cam().m_Acq.m_bLive, 0u);
    ExpectLocksBalanced();
}

TEST_F(Acquisition, StatusWhileThePortIsHeldElsewhereIsBusyWithTheLastState) {
    Make(27);
    Cam().m_Acq.m_nCamState = QV_STATE_TRIGGERED;
    Locks().HoldLockElsewhere();
    // The outputs begin at 9, a value none of the expected results has, so an output that
    // GetStatus forgot to write would show up. Outputs the caller does not want are passed as
    // null.
    uint32_t busy = 9, state = 9, error = 9;
    // A port in use elsewhere is not an error for a status query: the call succeeds, reports busy
    // and repeats the remembered state, so a polling application does not take a long transfer for
    // a fault.
    EXPECT_EQ(Cam().GetStatus(&busy, &state, &error, nullptr, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(busy, 1u);
    EXPECT_EQ(state, QV_STATE_TRIGGERED);
    EXPECT_EQ(error, 0u);
    EXPECT_TRUE(Locks().Held());
    EXPECT_EQ(Locks().unheldUnlocks, 0);
    Locks().ReleaseLockElsewhere();
}

TEST_F(Acquisition, StatusStatesWithTheDriversOverrides) {
    struct Case {
        const char* what;
        uint32_t status;
        uint32_t recordEnded, live;
        uint32_t busy, state;
    };
    // The driver's flags replace an idle answer: state 1 becomes 5 after an ended recording and 2
    // while live. They do not hide activity, since a camera that answers 4 stays at 4 even with
    // the ended flag still set.
    const Case kCases[] = {
        {"recording", StatusOf(3, kBusy), 0, 0, 1, 3},
        {"ended, idle", StatusOf(1), 1, 0, 0, 5},
        {"ended but triggered again", StatusOf(4, kBusy), 1, 0, 1, 4},
        {"live", StatusOf(1), 0, 1, 0, 2},
        {"saving to disk", StatusOf(8, kBusy), 0, 0, 1, 8},
    };
    for (const Case& c : kCases) {
        Make(27);
        Port().status = c.status;
        Cam().m_Acq.m_bRecordEnded = c.recordEnded;
        Cam().m_Acq.m_bLive = c.live;
        uint32_t busy = 9, state = 9;
        EXPECT_EQ(Cam().GetStatus(&busy, &state, nullptr, nullptr, nullptr, nullptr), QV_ERR_NONE) << c.what;
        EXPECT_EQ(busy, c.busy) << c.what;
        EXPECT_EQ(state, c.state) << c.what;
        // The state handed out is also the one remembered, overrides included, and it is what a
        // later query reports when it cannot have the port.
        EXPECT_EQ(Cam().m_Acq.m_nCamState, c.state) << c.what;
        ExpectLocksBalanced();
    }
}

TEST_F(Acquisition, StatusReportsDisconnectionAndDiskErrors) {
    Make(27);
    Port().statusResult = 1;
    // A failed status read is judged by the port's error code. With 2008 the call still returns
    // QV_ERR_NONE and delivers the disconnected state together with the code; with 1 the call
    // itself fails with QV_ERR_PORT.
    Port().errorCode = 2008;
    uint32_t busy = 9, state = 9, error = 9;
    EXPECT_EQ(Cam().GetStatus(&busy, &state, &error, nullptr, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(state, QV_STATE_DISCONNECTED);
    EXPECT_EQ(error, 2008u);
    Port().errorCode = 1;
    EXPECT_EQ(Cam().GetStatus(&busy, &state, &error, nullptr, nullptr, nullptr), QV_ERR_PORT);

    Port().statusResult = 0;
    Port().status = StatusOf(1);
    Locks().parameters = {{QVP_DISK_STATE, 1}};
    EXPECT_EQ(Cam().GetStatus(&busy, &state, &error, nullptr, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(error, static_cast<uint32_t>(QV_ERR_DISK_WRITE));
    // The error expected from 0x1203 is 3, its low byte; the 0x12 above it does not reach the
    // caller. A disk state of exactly 1 is reported as QV_ERR_DISK_WRITE instead.
    Locks().parameters = {{QVP_DISK_STATE, 0x1203}};
    EXPECT_EQ(Cam().GetStatus(&busy, &state, &error, nullptr, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(error, 3u);

    // A register-word camera's remembered disconnection turns back to idle.
    Make(3, 20);
    Cam().m_Acq.m_nCamState = QV_STATE_DISCONNECTED;
    EXPECT_EQ(Cam().GetStatus(&busy, &state, nullptr, nullptr, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(state, QV_STATE_IDLE);
}

// Trigger position of a binary camera: (P + F) mod N, as the application counts frames.
TEST_F(Acquisition, TriggerPositionByExposureMode) {
    struct Case {
        uint32_t expMode, latest, index;
    };
    constexpr Case kCases[] = {
        {0, 5, 15},             // (10 + 5) mod 100
        {1, 5, 14},             // never an odd index
        {1, 4, 14}, {3, 5, 8},  // pairs count once: (15 + 1) / 2
        {3, 94, 2},             // (10 + 94) mod 100 = 4, (4 + 1) / 2
    };
    for (const Case& c : kCases) {
        Make(27);
        S().nExpMode = c.expMode;
        S().nFrames = 100;
        S().nPreTrig = 10;
        fx_->File().nTriggerPos = -1;
        Port().latestIndexes = {c.latest};
        Port().triggerTime = 1250;
        int64_t address = -1;
        uint32_t index = 0, time = 0;
        EXPECT_EQ(Cam().CameraReadTriggerPosition(address, index, time), QV_ERR_NONE);
        EXPECT_EQ(index, c.index) << "mode " << c.expMode << ", latest " << c.latest;
        EXPECT_EQ(time, 1250u);
        EXPECT_EQ(fx_->File().nBrocSectSteps, 1250u);
        // The file record keeps the camera's raw index, not the converted one. In the last row 94
        // is stored while the caller gets 2, so the conversion has to be applied again whenever
        // the stored value is used.
        EXPECT_EQ(fx_->File().nTriggerPos, static_cast<int32_t>(c.latest));
        ExpectLocksBalanced();
    }
}

TEST_F(Acquisition, AnOpenEndedRecordingHasNoRingToWrapIn) {
    Make(27);
    // With 0 frames there is no ring length, and taking the sum modulo 0 would be undefined. The
    // index is the plain sum, 3 + 5 = 8.
    S().nFrames = 0;
    S().nPreTrig = 3;
    fx_->File().nTriggerPos = -1;
    Port().latestIndexes = {5};
    int64_t address = -1;
    uint32_t index = 0, time = 0;
    EXPECT_EQ(Cam().CameraReadTriggerPosition(address, index, time), QV_ERR_NONE);
    EXPECT_EQ(index, 8u);
}

TEST_F(Acquisition, TriggerAddressesOfTheRegisterWordCamerasPassFourGigabytes) {
    Make(3, 20);
    S().nFrames = 5000;
    S().nPreTrig = 0;
    S().nRoiHeight = 1024;
    // Width 1280 times height 1024 gives 1310720 bytes for each frame. Frame 4000 then begins
    // beyond 2^32, and a product computed in 32 bits would wrap to 947912704, so the
    // multiplication has to be done in 64 bits.
    fx_->File().nMaxWidth = 1280;
    fx_->File().nTriggerPos = -1;
    Port().latestIndexes = {4000};
    int64_t address = 0;
    uint32_t index = 0, time = 77;
    EXPECT_EQ(Cam().CameraReadTriggerPosition(address, index, time), QV_ERR_NONE);
    EXPECT_EQ(index, 4000u);
    EXPECT_EQ(address, int64_t{4000} * 1310720) << "5 242 880 000 bytes";
    EXPECT_EQ(time, 77u) << "not written on these cameras";
}

TEST_F(Acquisition, TheFirstQv3DiscardsWhatItHoldsInBoundedBlocks) {
    Make(1, 20, 1);
    S().nFrames = 100;
    S().nPreTrig = 0;
    S().nRoiHeight = 16;
    fx_->File().nMaxWidth = 64;  // a stride of 1024 bytes
    // The pending amount is deliberately not a multiple of 512: the discard rounds up to two whole
    // blocks, 1024 bytes, and the third read expected below is the status block.
    Port().trashBytes = 1000;
    // End word 0x4000 repacks to 0x800 = 2048: (2048 x 10 + 64 x 16) / 1024 = 21.
    Port().block[12] = 0x00;
    // Bytes 12 and 13 hold the end word with its low byte first, so 0x00 followed by 0x40 reads as
    // 0x4000.
    Port().block[13] = 0x40;
    int64_t address = 0;
    uint32_t index = 0, time = 0;
    EXPECT_EQ(Cam().CameraReadTriggerPosition(address, index, time), QV_ERR_NONE);
    // 1000 pending bytes go as two blocks of 512, then the status block.
    EXPECT_EQ(Port().reads, (std::vector<uint32_t>{512, 512, 512}));
    EXPECT_EQ(index, 22u) << "(0 + 1 + 21) mod 100";
    EXPECT_EQ(address, 22 * 1024);
    EXPECT_EQ(Port().statusReaders, std::vector<uint32_t>{1})
        << "the wait asks the first status reader of this hardware";
    ASSERT_FALSE(Port().writes.empty());
    EXPECT_EQ(Port().writes.back().writer, 1) << "the first writer of this hardware";
    ExpectLocksBalanced();
}

TEST_F(Acquisition, WaitingOnABusyCameraStopsItAfterItsTime) {
    Make(3, 20);
    Port().status = kBusy;
    EXPECT_EQ(Cam().CameraWait(10), QV_ERR_TIMEOUT);
    // When the time runs out the wait sends the same stop command as CameraStop on this model, so
    // a timeout has a side effect on the camera: whatever it was doing is ended.
    ASSERT_EQ(Port().writes.size(), 1u);
    EXPECT_EQ(Port().writes[0].bytes, (std::vector<uint8_t>{0x01, 0x00}));
    Port().writeResult = 1;
    EXPECT_EQ(Cam().CameraWait(10), QV_ERR_PORT) << "a failed stop gives its error";
    // Writes still fail at this point, yet the wait succeeds, because a camera that is no longer
    // busy is not sent a stop.
    Port().status = 0;
    EXPECT_EQ(Cam().CameraWait(10), QV_ERR_NONE);
    ExpectLocksBalanced();
}

TEST_F(Acquisition, TheRegisterWordCamerasStartWithCountersAndTwoWords) {
    Make(4, 20);  // the QV6 checks no DACs
    // The bounded-recording bit 0x10 is added to these flags, giving 0x31, which is the low byte
    // of the register 1 word expected below.
    S().nFlags1 = 0x21;
    S().nRoiHeight = 16;
    fx_->File().nMaxWidth = 64;
    EXPECT_EQ(Cam().CameraRecord(&fx_->File(), 0, 10, 2, 0), QV_ERR_NONE);
    EXPECT_EQ(S().nFlags1 & 0x10, 0x10u) << "a bounded recording";
    ASSERT_GE(Port().writes.size(), 2u);
    // Just the last two writes are pinned, since the counters come before them. Each is a 16-bit
    // word, low byte first, with the register number in the high byte: 0x0131 puts 0x31 into
    // register 1. The write of 0 to register 0 comes last, after the flags are in place; a stop
    // writes 1 to the same register.
    const auto& last = Port().writes;
    EXPECT_EQ(last[last.size() - 2].bytes, (std::vector<uint8_t>{0x31, 0x01})) << "register 1 = the flag byte";
    EXPECT_EQ(last.back().bytes, (std::vector<uint8_t>{0x00, 0x00})) << "register 0 = 0";
    ExpectLocksBalanced();
}

TEST_F(Acquisition, TheTextProtocolCamerasStartWithARequest) {
    Make(12, 20);
    S().nFlags1 = 0;
    S().nRecMode = 2;
    S().nProcessingOff = 7;
    S().nRoiHeight = 16;
    fx_->File().nMaxWidth = 64;
    EXPECT_EQ(Cam().CameraRecord(&fx_->File(), 0, 10, 2, 0), QV_ERR_NONE);
    ASSERT_EQ(Port().writes.size(), 1u);
    // The request is five 32-bit words, low byte first. The flags word is 0x10 although the
    // settings began with 0, because a start with a frame count sets the bounded-recording bit.
    const std::vector<uint8_t> expected = {10, 0, 0, 0, 2, 0, 0, 0, 0x10, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(Port().writes[0].bytes, expected) << "{8 + 2, 2, flags, record mode, word 416}";
    EXPECT_EQ(Port().writes[0].count, 1u);
    // Open-ended: the start address alone, count 0.
    EXPECT_EQ(Cam().CameraRecord(&fx_->File(), 0x100, 0, 0, 0), QV_ERR_NONE);
    EXPECT_EQ(Port().writes.back().count, 0u);
    EXPECT_EQ(Port().writes.back().bytes, (std::vector<uint8_t>{0, 1, 0, 0, 0, 0, 0, 0}));
    ExpectLocksBalanced();
}

TEST_F(Acquisition, EraseMemoryClearsTheEndedRecording) {
    Make(12, 20);
    Cam().m_Acq.m_bRecordEnded = 1;
    EXPECT_EQ(Cam().EraseMemory(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Acq.m_bRecordEnded, 0u);
    EXPECT_EQ(Cam().m_Acq.m_bFirstGrab, 1u);
    // The ended flag is cleared even when the erase fails, so the caller learns of the failure
    // from the return value alone.
    Port().eraseResult = 1;
    Cam().m_Acq.m_bRecordEnded = 1;
    EXPECT_EQ(Cam().EraseMemory(), QV_ERR_PORT);
    EXPECT_EQ(Cam().m_Acq.m_bRecordEnded, 0u);
    Make(27);
    Cam().m_Acq.m_bRecordEnded = 1;
    EXPECT_EQ(Cam().EraseMemory(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Acq.m_bRecordEnded, 0u);
    // On this model the call succeeds and clears the flag without any erase request to the port.
    EXPECT_EQ(Port().Count("PoEraseMemory"), 0u);
}

TEST_F(Acquisition, TheHardwareErrorOfAFrameGrabberOverrunResetsTheLink) {
    Make(27);
    Port().errorCode = 3004;
    EXPECT_EQ(Cam().GetHardwareErrorCode(), 3004u);
    EXPECT_EQ(Locks().resets, 1);
    Port().errorCode = 2008;
    EXPECT_EQ(Cam().GetHardwareErrorCode(), 2008u);
    // The count is still 1 after the second code, so 2008 is returned without another reset. Both
    // codes reach the caller unchanged.
    EXPECT_EQ(Locks().resets, 1);
}

}  // namespace

namespace {

TEST_F(Acquisition, StopsByGroup) {
    struct Case {
        uint32_t model;
        size_t writes;
        std::vector<uint8_t> bytes;
        uint32_t count;
        size_t closeGrabs;
    };
    const Case kCases[] = {
        {27, 0, {}, 0, 0},           // binary protocol: nothing to stop
        {12, 0, {}, 0, 0},           // text protocol: nothing either
        {3, 1, {0x01, 0x00}, 2, 0},  // register 0 = 1
        {7, 1, {0x01, 0x00}, 2, 1},  // and the frame grabber's acquisition closed
        {46, 1, {}, 1, 0},           // PCI-X: an empty data write
    };
    for (const Case& c : kCases) {
        Make(c.model, 20);
        EXPECT_EQ(Cam().CameraStop(0), QV_ERR_NONE) << c.model;
        // This has to be an ASSERT: the first write is indexed below, and a missing one would
        // otherwise be read beyond the end of an empty vector.
        ASSERT_EQ(Port().writes.size(), c.writes) << c.model;
        if (c.writes != 0) {
            EXPECT_EQ(Port().writes[0].bytes, c.bytes) << c.model;
            EXPECT_EQ(Port().writes[0].count, c.count) << c.model;
        }
        EXPECT_EQ(Port().Count("PoCloseGrab"), c.closeGrabs) << c.model;
        ExpectLocksBalanced();
    }
    // A caller that holds the lock: none taken.
    Make(3, 20);
    // The argument tells CameraStop that its caller already holds the port lock. With 0, as in the
    // loop above, it is left to do its own locking.
    EXPECT_EQ(Cam().CameraStop(1), QV_ERR_NONE);
    EXPECT_EQ(Locks().locks, 0);
}

// The motion trigger of a new-generation binary camera: its window after the
// grab, then its start, deferred while the external sync period is unknown.
TEST_F(Acquisition, TheMotionTriggerFollowsTheGrab) {
    // A period of 0 stands for a sync period that is not known yet, and 5000 for a measured one.
    // The grab and the window writes are the same for both; they differ in whether the motion
    // trigger starts at once or is left pending.
    for (const uint32_t period : {0u, 5000u}) {
        Make(27, 160);
        Cam().m_Id.m_bNewGen = 1;
        Cam().m_Id.m_nHwVersion = 130;
        fx_->File().bRealSize = 1;
        S().nRecMode = 1;
        S().nMtCfg = 1;
        S().nMtThreshold = 100;
        S().nSyncInCfg = 1;
        S().nMtRoiX = 64, S().nMtRoiY = 32, S().nMtRoiWidth = 256, S().nMtRoiHeight = 128;
        Locks().parameters = {{QVP_EXT_PERIOD, period}};
        EXPECT_EQ(Cam().CameraRecord(&fx_->File(), 0, 100, 10, 0), QV_ERR_NONE);
        EXPECT_EQ(fx_->File().nExtPeriodSteps, period);
        // Register 932 packs the window's corner, y 32 above bit 12 and x 64 below. Register 936
        // packs its size the same way in units of 8 pixels: height 128 / 8 = 16 and width 256 / 8
        // = 32.
        const std::vector<qvtest::FakePort::RegisterWrite> window = {
            {928, 0}, {932, (32u << 12) + 64}, {936, (16u << 12) + 32}};
        const auto& writes = Locks().registerWrites;
        ASSERT_GE(writes.size(), window.size());
        EXPECT_EQ(std::vector(writes.begin(), writes.begin() + 3), window) << "cleared before the grab, window after";
        EXPECT_EQ(Port().starts.size(), 1u);
        if (period == 0) {
            EXPECT_EQ(Cam().m_Acq.m_bMTStartPending, 1u);
            EXPECT_EQ(writes.size(), 3u) << "the start waits for the preview";
        } else {
            EXPECT_EQ(Cam().m_Acq.m_bMTStartPending, 0u);
            // The start goes into the same register 928 that was cleared before the grab, so it
            // must be the last write; its value is 1024 x 16 + 2 = 16386.
            EXPECT_EQ(writes.back(), (qvtest::FakePort::RegisterWrite{928, (1024u << 4) | 2}));
        }
        ExpectLocksBalanced();
    }
}

// A start re-adjusts the sensor's DACs first; a camera that refuses the new
// set starts nothing, and the start returns the refusal as the check gave it.
// The J4 (model 10) and the P4 (model 19) read out 200 rows of 10 clocks,
// divider 1: their reference voltage of 1000 mV changes at the periods below.
TEST_F(Acquisition, ARefusedDacCheckStartsNothing) {
    struct DacCase {
        const char* what;
        uint32_t model, period;
    };
    const DacCase kCases[] = {{"J4", 10, 2500}, {"P4", 19, 2001}};
    for (const DacCase& c : kCases) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (refused ? " refused" : " accepted"));
            Make(c.model);
            _CAMERA_FILE& file = fx_->File();
            file.nExtraRows = 0;
            file.nClocksPerRow = 10;
            file.nClockDivider = 1;
            S().nRoiHeight = 200;
            S().nPeriodSteps = c.period;
            S().anDacSets[0][0] = 1000;
            if (refused) Locks().failing.insert("PoWriteDACs");
            EXPECT_EQ(Cam().CameraRecord(&file, 0, 10, 2, 0), refused ? QV_ERR_PORT : QV_ERR_NONE);
            // One DAC write is expected in the accepted runs too. That proves the chosen periods
            // really change the voltage; a set that needed no change would write nothing, and the
            // refused runs would test nothing.
            EXPECT_EQ(Port().Count("PoWriteDACs"), 1u) << "the check came first";
            EXPECT_EQ(Port().starts.size(), refused ? 0u : 1u);
            EXPECT_EQ(Port().Count("PoStartGrab"), refused ? 0u : 1u);
            ExpectLocksBalanced();
        }
    }
}

// Live off on firmware 155 while recording to the disk (mode 5): the storage
// window is opened in mode 0x4000 over everything and an empty block write
// sent before the grab closes. Other firmware, other disk modes and the TR-M
// cameras close the grab alone.
TEST_F(Acquisition, LiveOffOfFirmware155OpensTheStorageWindowFirst) {
    struct WindowCase {
        const char* what;
        uint32_t model, firmware, prop;
        bool window;
    };
    // The first row is the one combination that opens the window. Each later row changes one
    // condition, the firmware, the disk mode or the model, to show that all three are needed.
    const WindowCase kCases[] = {
        {"firmware 155 to disk", 27, 155, 5, true},      {"firmware 155 in disk mode 2", 27, 155, 2, false},
        {"firmware 155 not to disk", 27, 155, 0, false}, {"firmware 156 to disk", 27, 156, 5, false},
        {"TR-M on firmware 155", 37, 155, 5, false},
    };
    for (const WindowCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Make(c.model, c.firmware);
        S().nProp = c.prop;
        S().nRecMode = 1;
        S().nTrigInCfg = 2;
        // Live mode is set directly instead of through Live(QV_LIVE_ON), so the recorded calls
        // belong to the switch-off alone.
        Cam().m_Acq.m_bLive = 1;
        Port().calls.clear();
        Locks().portParameterWrites.clear();
        EXPECT_EQ(Cam().Live(QV_LIVE_OFF), QV_ERR_NONE);
        EXPECT_EQ(Cam().m_Acq.m_bLive, 0u);
        if (c.window) {
            ASSERT_EQ(Port().flashOpens.size(), 1u);
            EXPECT_EQ(Port().flashOpens[0].mode, 0x4000u);
            EXPECT_TRUE(Port().flashOpens[0].withBuffer);
            EXPECT_EQ(Port().flashOpens[0].value3, 0xFFFFFFFFu);
            EXPECT_EQ(Port().flashOpens[0].value4, 0u);
            ASSERT_EQ(Port().flashWrites.size(), 1u);
            EXPECT_EQ(Port().flashWrites[0].block, 0u);
            EXPECT_EQ(Port().flashWrites[0].size, 0u);
            EXPECT_FALSE(Port().flashWrites[0].withData);
            // The whole call list is compared, which fixes the order as well: the window is opened
            // and the empty block written while the grab is still open, and the grab is closed
            // last.
            EXPECT_EQ(Port().calls,
                      (std::vector<std::string>{"PoOpenFlashMemory", "PoWriteFlashMemoryBlocks", "PoCloseGrab"}));
        } else {
            EXPECT_TRUE(Port().flashOpens.empty());
            EXPECT_TRUE(Port().flashWrites.empty());
        }
        if (c.model == 27) {
            EXPECT_EQ(Port().Count("PoCloseGrab"), 1u);
            // Firmware 165 or lower writes the record mode again; then the trigger-in mode.
            EXPECT_EQ(Locks().portParameterWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {10, 2}}));
        }
        ExpectLocksBalanced();
    }
}

}  // namespace
