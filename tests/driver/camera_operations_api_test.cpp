// The camera operations of the public interface (libQuavernDrv.so only), on a
// camera opened through the J-family USB stub: each function's argument checks
// with their result and their trace line, byte for byte after the time prefix,
// and the functions whose result or trace is their own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "tests/driver/driver_trace_log.h"
#include "tests/driver/stub_plugin.h"

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

// The port code fills the upper 16 bits and leaves the lower 16 free, so adding 1 in SetUp gives
// the camera its number without disturbing the port.
constexpr uint32_t kJusb = QV_PORT_JUSB << 16;

// Gives each test a single stub camera, already opened, in h_. SetUp goes the way an application
// goes, from enumeration to opening, and TearDown closes the handle. The tests share the two
// settings records and the trace log.
class CameraOperations : public testing::Test {
protected:
    // The steps depend on each other: the directory and the stub camera have to be in place before
    // QvEnumCameras, and QvOpenCamera needs the id that enumeration returns. An ASSERT that fails
    // leaves at once, with h_ still null.
    void SetUp() override {
        // strcpy copies without a bound, so the length is checked first. It must be strictly less
        // than the array's size, because the terminating zero needs one byte more than size()
        // counts.
        ASSERT_LT(StubPluginDir().size(), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, StubPluginDir().c_str());
        jusb_.AddCamera(StubCamera(kJusb + 1, 1001, 26));
        _QV_ENUMITEM items[4];
        // Goes in as the room in items and comes back as the number of cameras found. Room for
        // four lets the check below notice an unexpected second camera.
        uint32_t count = 4;
        ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
        ASSERT_EQ(count, 1u);
        ASSERT_EQ(QvOpenCamera(items[0].nCameraId, &h_), QV_ERR_NONE);
        settings_.nSize = sizeof settings_;
        // A size that the calls have to refuse. The tables expect 4 for this record and 7 for a
        // null one, which shows which of the two checks answered.
        wrongSize_.nSize = 1023;
        // Takes away any lines that enumerating and opening wrote. Otherwise the first case of a
        // test would find them in front of its own line and fail.
        trace_.NewLines();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after an ASSERT in SetUp has failed, so the camera may
        // never have been opened.
        if (h_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(h_), QV_ERR_NONE);
        }
    }

    // Members are destroyed in reverse order and only after TearDown, so the stub is still there
    // when the camera is closed. The QvMemoryReadFrame case also uses it to make a port call fail.
    StubPlugin jusb_{"libQvPortJUSB.so"};
    qvtest::DriverTraceLog trace_;
    QV_HANDLE h_ = nullptr;
    _QV_SETTINGS settings_{};
    _QV_SETTINGS wrongSize_{};
};

// One row of a table. The lambdas are stored, not run, when the table is built, and many hold the
// test's locals by reference, so a table is good only inside the test body that made it.
struct Case {
    const char* call;
    std::function<uint32_t()> run;
    // Throughout the tables a null handle gives 5, a missing or impossible argument 7 and a record
    // of the wrong size 4.
    uint32_t result;
    // An empty list is a check of its own: the call has to leave the trace untouched.
    std::vector<std::string> lines;  // exactly these, after the time prefix
};

// Uses EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
void RunCases(qvtest::DriverTraceLog& trace, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.result) << c.call;
        // Reading the new lines directly after the call ties them to this row. They are fetched
        // even when none is expected, so a stray line is reported where it arose and not in the
        // next row.
        EXPECT_EQ(trace.NewLines(), c.lines) << c.call;
    }
}

TEST_F(CameraOperations, BadArgumentsAreRefusedWithTheirTraceLine) {
    // word, block, stamp, section and constraint serve as the sound arguments of a row.
    // QvReadGPSTimingEx, for example, has three rows with a different pointer null in each, so
    // that each missing pointer is met alone.
    uint32_t word = 0;
    uint8_t block[128] = {};
    _QV_GPSTIMING stamp{};
    _QV_BROC_SECTION section{};
    _QV_REGISTER_CONSTRAINT constraint{};
    QV_HANDLE h = h_;
    _QV_SETTINGS* ok = &settings_;
    _QV_SETTINGS* wrong = &wrongSize_;
    // The handle is good in every row, so the refusals come from the other arguments. Several
    // lines repeat these as given: 101 pre-trigger frames of 100 are refused, and the line still
    // shows both numbers. QvReadGPSTimingEx writes its line under the name QvReadGPSTiming.
    const std::vector<Case> cases = {
        // Settings: a null record before its size, then the size.
        {"QvSetParameter(null)", [&] { return QvSetParameter(h, nullptr, 0, 0); }, 7, {}},
        {"QvSetParameter(1023)", [&] { return QvSetParameter(h, wrong, 0, 0); }, 4, {}},
        {"QvGetParameter(value)", [&] { return QvGetParameter(h, ok, 0, nullptr); }, 7, {}},
        {"QvGetParameter(null)", [&] { return QvGetParameter(h, nullptr, 0, &word); }, 7, {}},
        {"QvGetParameterAttribute(value)", [&] { return QvGetParameterAttribute(h, ok, 0, 0, nullptr); }, 7, {}},
        {"QvRefreshCameraSettings(null)",
         [&] { return QvRefreshCameraSettings(h, nullptr); },
         7,
         {"0001 USB  J API: QvRefreshCameraSettings = 7"}},
        {"QvRefreshCameraSettings(1023)",
         [&] { return QvRefreshCameraSettings(h, wrong); },
         4,
         {"0001 USB  J API: QvRefreshCameraSettings = 4"}},
        {"QvReadCameraSettings(null)",
         [&] { return QvReadCameraSettings(h, nullptr); },
         7,
         {"0001 USB  J API: QvReadCameraSettings = 7"}},
        {"QvReadDefaultSettings(1023)",
         [&] { return QvReadDefaultSettings(h, wrong); },
         4,
         {"0001 USB  J API: QvReadDefaultSettings = 4"}},
        {"QvValidateCameraSettings(null)",
         [&] { return QvValidateCameraSettings(h, nullptr); },
         7,
         {"0001 USB  J API: QvValidateCameraSettings = 7"}},
        {"QvWriteSettingsToFlash(null)",
         [&] { return QvWriteSettingsToFlash(h, nullptr); },
         7,
         {"0001 USB  J API: QvWriteSettingsToFlash = 7"}},
        {"QvReadSettingsFromFlash(1023)",
         [&] { return QvReadSettingsFromFlash(h, wrong); },
         4,
         {"0001 USB  J API: QvReadSettingsFromFlash = 4"}},
        {"QvReadCameraSettingsArray(array)",
         [&] { return QvReadCameraSettingsArray(h, 0, nullptr, nullptr, &word); },
         7,
         {"0001 USB  J API: QvReadCameraSettingsArray from 0 = 7"}},
        {"QvReadCameraSettingsArray(count)",
         [&] { return QvReadCameraSettingsArray(h, 1, ok, nullptr, nullptr); },
         7,
         {"0001 USB  J API: QvReadCameraSettingsArray from 1 = 7"}},
        // Information and status.
        {"QvGetCameraInfo(value)", [&] { return QvGetCameraInfo(h, 0, nullptr, &word); }, 7, {}},
        {"QvGetCameraInfo(value2)", [&] { return QvGetCameraInfo(h, 0, &word, nullptr); }, 7, {}},
        {"QvGetCameraStatus(busy)",
         [&] { return QvGetCameraStatus(h, nullptr, &word, nullptr, nullptr, nullptr, nullptr); },
         7,
         {}},
        {"QvGetCameraStatus(state)",
         [&] { return QvGetCameraStatus(h, &word, nullptr, nullptr, nullptr, nullptr, nullptr); },
         7,
         {}},
        {"QvReadStatistics(record)", [&] { return QvReadStatistics(h, nullptr); }, 7, {}},
        {"QvReadFwInfo(block)", [&] { return QvReadFwInfo(h, nullptr); }, 7, {}},
        {"QvReadGPSTiming(stamp)",
         [&] { return QvReadGPSTiming(h, 0, nullptr); },
         7,
         {"0001 USB  J API: QvReadGPSTiming = 7"}},
        {"QvReadGPSTimingEx(raw)",
         [&] { return QvReadGPSTimingEx(h, nullptr, &stamp, block); },
         7,
         {"0001 USB  J API: QvReadGPSTiming = 7"}},
        {"QvReadGPSTimingEx(corrected)",
         [&] { return QvReadGPSTimingEx(h, &stamp, nullptr, block); },
         7,
         {"0001 USB  J API: QvReadGPSTiming = 7"}},
        {"QvReadGPSTimingEx(block)",
         [&] { return QvReadGPSTimingEx(h, &stamp, &stamp, nullptr); },
         7,
         {"0001 USB  J API: QvReadGPSTiming = 7"}},
        {"QvReadBorderData(buffer)",
         [&] { return QvReadBorderData(h, nullptr, 64); },
         7,
         {"0001 USB  J API: QvReadBorderData (64 bytes) = 7"}},
        {"QvReadDarkColumns(buffer)", [&] { return QvReadDarkColumns(h, nullptr, 8); }, 7, {}},
        // Acquisition.
        {"QvMemoryStartGrab(101 of 100)",
         [&] { return QvMemoryStartGrab(h, 0, 0, 100, 101, nullptr, 0, nullptr); },
         7,
         {"0001 USB  J API: QvMemoryStartGrab (100 frames, 101 pre-trig) = 7"}},
        {"QvSynchGrab(frame)", [&] { return QvSynchGrab(h, nullptr, 100); }, 7, {"0001 USB  J API: QvSynchGrab = 7"}},
        {"QvMemoryReadTriggerPosition(one address)",
         [&] { return QvMemoryReadTriggerPosition(h, &word, nullptr, nullptr, &word); },
         7,
         {"0001 USB  J API: QvMemoryReadTriggerPosition (Pos=0, Time=0) = 7"}},
        {"QvSendTiming(timing)", [&] { return QvSendTiming(h, nullptr); }, 7, {}},
        // Recorded memory.
        {"QvMemoryPreview(both)",
         [&] { return QvMemoryPreview(h, nullptr, nullptr); },
         7,
         {"0001 USB  J API: QvMemoryPreview = 7"}},
        {"QvGetAddressList(addresses)",
         [&] { return QvGetAddressList(h, 0, 5, nullptr); },
         7,
         {"0001 USB  J API: QvGetAddressList (5 items) = 7"}},
        {"QvGetBrocParameters(count)",
         [&] { return QvGetBrocParameters(h, &section, 0); },
         7,
         {"0001 USB  J API: QvGetBrocParameters (0 items) = 7"}},
        {"QvGetBrocParameters(sections)",
         [&] { return QvGetBrocParameters(h, nullptr, 2); },
         7,
         {"0001 USB  J API: QvGetBrocParameters (2 items) = 7"}},
        {"QvReadMemory(buffer)", [&] { return QvReadMemory(h, 0, 0, 0, nullptr, 16); }, 7, {}},
        {"QvWriteMemory(data)", [&] { return QvWriteMemory(h, 0, 0, 0, nullptr, 16); }, 7, {}},
        // Low-level access.
        {"QvReadWriteSensorRegister(value)", [&] { return QvReadWriteSensorRegister(h, 0, 5, nullptr); }, 7, {}},
        {"QvReadWriteSensorRegs(block)", [&] { return QvReadWriteSensorRegs(h, 0, nullptr, 256); }, 7, {}},
        {"QvReadWriteEEPROM(block)", [&] { return QvReadWriteEEPROM(h, 0, nullptr, 256); }, 7, {}},
        {"QvSetRegisterConstraints(list)", [&] { return QvSetRegisterConstraints(h, nullptr, 1); }, 7, {}},
        {"QvGetRegisterConstraints(count)", [&] { return QvGetRegisterConstraints(h, &constraint, nullptr); }, 7, {}},
        {"QvGetRegisterConstraints(list)", [&] { return QvGetRegisterConstraints(h, nullptr, &word); }, 7, {}},
        {"QvDebug(data)", [&] { return QvDebug(h, 1, 4, nullptr); }, 7, {}},
        {"QvLoadLookupTable(count)",
         [&] { return QvLoadLookupTable(h, reinterpret_cast<uint16_t*>(block), 0); },
         7,
         {"0001 USB  J API: QvLoadLookupTable (0 items) = 7"}},
    };
    RunCases(trace_, cases);
}

// With no camera to name, the lines begin with FFFF DRV FN where those of the open camera begin
// with 0001 USB J. QvGetHardwareError and QvGetCameraStatus answer 5 without leaving a line.
TEST_F(CameraOperations, ANullHandleIsRefusedWithTheLinesThatSayNoCamera) {
    uint32_t frames = 9, word = 0;
    char text[QV_HARDWARE_ERROR_TEXT_BYTES] = "kept";
    _QV_GPSTIMING stamp{};
    uint8_t block[128] = {};
    const std::vector<Case> cases = {
        {"QvLive", [] { return QvLive(nullptr, QV_LIVE_ON); }, 5, {"FFFF DRV FN API: QvLive (ON) = 5"}},
        {"QvTrigger", [] { return QvTrigger(nullptr); }, 5, {"FFFF DRV FN API: QvTrigger = 5"}},
        {"QvMemoryStopGrab",
         [&] { return QvMemoryStopGrab(nullptr, &frames); },
         5,
         {"FFFF DRV FN API: QvMemoryStopGrab (0 frames) = 5"}},
        {"QvAbort", [] { return QvAbort(nullptr); }, 5, {"FFFF DRV FN API: QvAbort = 5"}},
        {"QvEraseMemory", [] { return QvEraseMemory(nullptr); }, 5, {"FFFF DRV FN API: QvEraseMemory = 5"}},
        {"QvReadGPSTimingEx",
         [&] { return QvReadGPSTimingEx(nullptr, &stamp, &stamp, block); },
         5,
         {"FFFF DRV FN API: QvReadGPSTiming = 5"}},
        {"QvGetHardwareError", [&] { return QvGetHardwareError(nullptr, text, 1); }, 5, {}},
        {"QvGetCameraStatus",
         [&] { return QvGetCameraStatus(nullptr, &word, &word, nullptr, nullptr, nullptr, nullptr); },
         5,
         {}},
        {"QvMemoryReadTriggerPosition",
         [&] { return QvMemoryReadTriggerPosition(nullptr, nullptr, nullptr, &word, &word); },
         5,
         {"FFFF DRV FN API: QvMemoryReadTriggerPosition (Pos=0, Time=0) = 5"}},
    };
    RunCases(trace_, cases);
    // The trace line reports 0 frames although the variable holds 9: a refused call does not show
    // the caller's count and does not change it.
    EXPECT_EQ(frames, 9u);
    EXPECT_STREQ(text, "kept");
}

// Operations built later answer QV_ERR_NOT_SUPPORTED through their own trace
// line; a few functions give a result or a line of their own.
TEST_F(CameraOperations, FunctionsWithResultsAndLinesOfTheirOwn) {
    QV_HANDLE h = h_;
    _QV_STATISTICS statistics{};
    char name[] = "rec";
    char text[QV_HARDWARE_ERROR_TEXT_BYTES] = "kept";
    uint8_t block[128];
    // The filling makes a write visible: the check on block[0] at the end can pass only if a call
    // really put a zero there, which is the task of QvReadFwInfo.
    std::memset(block, 0xAA, sizeof block);
    // The order matters where rows share block and text. The failing frame read and the flash
    // write come before QvReadFwInfo fills block. The last row is the one that fills text, after
    // one row that passes no buffer and one that asks for no text.
    const std::vector<Case> cases = {
        {"QvReadStatistics", [&] { return QvReadStatistics(h, &statistics); }, 0, {}},
        // seq 4 of 5 with no download started is out of order.
        {"QvMemoryDownloadRawFrame",
         [&] { return QvMemoryDownloadRawFrame(h, name, 0, 0, 3, 4, 5); },
         7,
         {"0001 USB  J API: QvMemoryDownloadRawFrame (frame 3) = 7"}},
        {"QvCalibrateNoiseReduction(abort)",
         [&] { return QvCalibrateNoiseReduction(h, 100, nullptr, nullptr); },
         0,
         {"0001 USB  J API: QvCalibrateNoiseReduction (opcode 100) = 0"}},
        {"QvCalibrateNoiseReduction(no such code)",
         [&] { return QvCalibrateNoiseReduction(h, 7, nullptr, nullptr); },
         7,
         {"0001 USB  J API: QvCalibrateNoiseReduction (opcode 7) = 7"}},
        {"QvVideoPlayback",
         [&] { return QvVideoPlayback(h, 1, 2, 3, 40, 5, 44); },
         2,
         {"0001 USB  J API: QvVideoPlayback (40 frames from 5 to 44) = 2"}},
        {"QvMemoryReadFromDisk",
         [&] { return QvMemoryReadFromDisk(h, 1, 2, 3, 4, 50, 60, nullptr, nullptr); },
         2,
         {"0001 USB  J API: QvMemoryReadFromDisk (from 50 to 60) = 2"}},
        {"QvEnableRawMode", [&] { return QvEnableRawMode(h, 1); }, 0, {"0001 USB  J API: QvEnableRawMode (1) = 0"}},
        {"QvReadToVideo",
         [&] { return QvReadToVideo(h, 0, 0, 12); },
         2,
         {"0001 USB  J API: QvReadToVideo (Frame 12) = 2"}},
        // The frame's image read fails at the port: nothing reaches the
        // 128-byte block, which could not hold the camera's image.
        {"QvMemoryReadFrame",
         [&] {
             // The port's result is forced only around this one call, and its 1 comes out of the
             // interface as 10. The result is kept in a local so that the port is set back to 0
             // before the return, and the rows after this one meet a working port again.
             jusb_.SetResult("PoReadImage", 1);
             const QV_ERROR result = QvMemoryReadFrame(h, 0, 0, 7, block);
             jusb_.SetResult("PoReadImage", 0);
             return result;
         },
         10,
         {"0001 USB  J API: QvMemoryReadFrame 7 = 10"}},
        {"QvConfigureWriteToDisk",
         [&] { return QvConfigureWriteToDisk(h, 3, name, name, 0); },
         2,
         {"0001 USB  J API: QvConfigureWriteToDisk (3) = 2"}},
        {"QvWriteUserDataToFlash",
         [&] { return QvWriteUserDataToFlash(h, 0, 0, 16, block); },
         0,
         {"0001 USB  J API: QvWriteUserDataToFlash (16 bytes) = 0"}},
        {"QvReadFwInfo", [&] { return QvReadFwInfo(h, block); }, 0, {}},
        // The stub's port reports no error: code 0 and its text.
        {"QvGetHardwareError(no text)", [&] { return QvGetHardwareError(h, nullptr, 1); }, 0, {}},
        {"QvGetHardwareError(not wanted)", [&] { return QvGetHardwareError(h, text, 0); }, 0, {}},
        {"QvGetHardwareError",
         [&] { return QvGetHardwareError(h, text, 1); },
         0,
         {"0001 USB  J API: QvGetHardwareError = 0 (Successfull Operation.)"}},
    };
    RunCases(trace_, cases);
    // The same text stands in brackets in the last row's trace line, so the buffer and the trace
    // are held to one wording.
    EXPECT_STREQ(text, "Successfull Operation.");
    EXPECT_EQ(block[0], 0) << "the firmware block read at open (the stub's is empty)";
}

}  // namespace
