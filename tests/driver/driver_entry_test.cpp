// The exported life-cycle and close functions where they meet the inside of
// the driver: the zoom alignment chosen before loading, a camera object's trace
// settings, attach and close, with the camera built by hand, and the guard
// around every exported function (handles, checks, exceptions, a close that
// meets calls in flight).
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "QvDriver.h"
#include "camera/zoom.h"
#include "driver/api_guard.h"
#include "driver/camera_access.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_log.h"
#include "driver/driver_state.h"
#include "driver/qv_bodies.h"
#include "tests/driver/driver_trace_log.h"
#include "tests/driver/hand_opened_camera.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

TEST(PreLoadDriver, CalibrationModeAsksForAZoomAlignmentOfSixteen) {
    // Half of 40 is 20: a multiple of the load-time alignment 4, rounded up to
    // 32 once calibration mode has set the alignment to 16.
    struct Case {
        uint32_t version, mode;
        QV_ERROR result;
        int calibrate;
        int halfOf40;
    };
    const Case cases[] = {
        {2, 1, QV_ERR_BAD_ARGUMENT, 0, 20}, {0, 1, QV_ERR_BAD_ARGUMENT, 0, 20}, {1, 0, QV_ERR_NONE, 0, 20},
        {1, 1, QV_ERR_NONE, 1, 32},         {1, 5, QV_ERR_NONE, 5, 32},
    };
    for (const Case& c : cases) {
        g_bIsXCalibrate = 0;
        EXPECT_EQ(QvPreLoadDriver(c.version, c.mode), c.result) << c.version << "," << c.mode;
        EXPECT_EQ(g_bIsXCalibrate, c.calibrate) << c.version << "," << c.mode;
        EXPECT_EQ(ZoomedValue(50, 40), c.halfOf40) << c.version << "," << c.mode;
    }
}

// A camera object with its binding to the J-family USB stub, opened by hand
// and listed as open the way a successful open lists it.
class CameraWithStubPort : public qvtest::AdmittedCameraTest {
protected:
    void TearDown() override {
        AdmittedCameraTest::TearDown();
        g_Log.EnableTrace("", QV_TRACE_OFF);
    }
    std::vector<std::string> TraceLines() const { return qvtest::ReadTraceLines(log_); }

    qvtest::TempDir dir_;
    const std::string log_ = dir_.Path("driver.log");
};

TEST_F(CameraWithStubPort, TraceSettingsReachTheCamerasPlugin) {
    std::string path = log_;
    EXPECT_EQ(QvEnableDiagnosticTrace(camera_, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
    const QvStubCall call = stub_.Call("PoEnablePortLog");
    EXPECT_EQ(call.nCalls, 1u);
    EXPECT_EQ(call.hPort, QV_STUB_PORT_HANDLE);
    EXPECT_EQ(call.anArgs[0], 123456u);
    EXPECT_STREQ(call.szText, log_.c_str());
    EXPECT_EQ(call.anArgs[2], 1u);
    EXPECT_EQ(TraceLines(), std::vector<std::string>{"0003 USB  J API: QvEnableDiagnosticTrace (1)"});
}

// A null path reaches the plug-in as an empty text, never as a null pointer.
TEST_F(CameraWithStubPort, NullTracePathReachesThePluginAsAnEmptyText) {
    EXPECT_EQ(QvEnableDiagnosticTrace(camera_, nullptr, QV_TRACE_OFF), QV_ERR_NONE);
    const QvStubCall call = stub_.Call("PoEnablePortLog");
    EXPECT_EQ(call.nCalls, 1u);
    EXPECT_NE(call.anArgs[1], 0u);
    EXPECT_STREQ(call.szText, "");
    EXPECT_EQ(call.anArgs[2], 0u);
}

// An application's table goes to the camera through the port as it is (no
// in-camera merge here); a null table or a count of 0 is refused.
TEST_F(CameraWithStubPort, LookupTableGoesToTheCameraThroughThePort) {
    std::string path = log_;
    ASSERT_EQ(QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
    uint16_t table[1024] = {};
    EXPECT_EQ(QvLoadLookupTable(camera_, table, 1024), QV_ERR_NONE);
    const QvStubCall call = stub_.Call("PoReadWriteLookupTable");
    EXPECT_EQ(call.nCalls, 1u);
    EXPECT_EQ(call.anArgs[0], 1u);  // a write
    EXPECT_EQ(call.anArgs[1], reinterpret_cast<uintptr_t>(table));
    EXPECT_EQ(call.anArgs[2], 1024u);
    EXPECT_EQ(QvLoadLookupTable(camera_, nullptr, 1024), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(QvLoadLookupTable(camera_, table, 0), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(stub_.Calls("PoReadWriteLookupTable"), 1u);
    const std::vector<std::string> expected = {"0003 USB  J API: QvLoadLookupTable (1024 items) = 0",
                                               "0003 USB  J API: QvLoadLookupTable (1024 items) = 7",
                                               "0003 USB  J API: QvLoadLookupTable (0 items) = 7"};
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), expected);
}

TEST_F(CameraWithStubPort, AttachGivesTheCamerasAnswerAndTracesItsId) {
    std::string path = log_;
    ASSERT_EQ(QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
    EXPECT_EQ(QvAttach(camera_), QV_ERR_NOT_SUPPORTED);  // attaching waits for the camera's open
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0003 USB  J API: QvAttach = 2");
}

// Closing releases the camera's binding (PoLinkDeinit, unload) and takes the
// camera out of the open list, so the next enumeration no longer lists it.
TEST_F(CameraWithStubPort, CloseReleasesTheBindingAndTheOpenEntry) {
    strcpy(g_szModuleDir, StubPluginDir().c_str());
    camera_->m_Id.m_bOpen = 1;
    _QV_ENUMITEM items[4];
    uint32_t count = 4;
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].bOpen, 1u);

    std::string path = log_;
    ASSERT_EQ(QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
    const uint32_t deinitBefore = stub_.Calls("PoLinkDeinit");
    EXPECT_EQ(QvCloseCamera(camera_), QV_ERR_NONE);
    camera_ = nullptr;
    EXPECT_EQ(stub_.Calls("PoLinkDeinit"), deinitBefore + 1);
    const auto lines = TraceLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0003 USB  J API: QvCloseCamera = 0");

    count = 4;
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stub_.Call("PoEnumerate").anArgs[2], 0u);
}

// A closed handle is refused like a null one, with its trace line: nothing of
// the freed camera is read (the sanitizer tree would see it) and its binding is
// not released a second time.
TEST_F(CameraWithStubPort, ClosedHandleIsRefusedWithoutBeingTouched) {
    qvtest::DriverTraceLog trace;
    std::string path = trace.Path();
    const QV_HANDLE closed = camera_;
    ASSERT_EQ(QvCloseCamera(camera_), QV_ERR_NONE);
    camera_ = nullptr;
    EXPECT_EQ(trace.NewLines(), std::vector<std::string>{"0003 USB  J API: QvCloseCamera = 0"});
    const uint32_t deinits = stub_.Calls("PoLinkDeinit");

    struct Case {
        const char* call;
        std::function<QV_ERROR()> run;
        QV_ERROR result;
        const char* line;
    };
    const Case cases[] = {
        {"QvAttach", [&] { return QvAttach(closed); }, QV_ERR_NULL_HANDLE, "FFFF DRV FN API: QvAttach = 5"},
        {"QvCloseCamera", [&] { return QvCloseCamera(closed); }, QV_ERR_NULL_HANDLE,
         "FFFF DRV FN API: QvCloseCamera = 5"},
        {"QvEnableDiagnosticTrace", [&] { return QvEnableDiagnosticTrace(closed, path.data(), QV_TRACE_FILE); },
         QV_ERR_NONE, "FFFF DRV FN API: QvEnableDiagnosticTrace (1)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.result) << c.call;
        EXPECT_EQ(trace.NewLines(), std::vector<std::string>{c.line}) << c.call;
    }
    EXPECT_EQ(stub_.Calls("PoLinkDeinit"), deinits);
    EXPECT_EQ(stub_.Calls("PoEnablePortLog"), 0u) << "the closed camera's plug-in hears nothing";
}

// The guard's order: the handle, then the pointer checks, then the settings
// record's size word, then the body; a refused call does not reach the body.
TEST_F(CameraWithStubPort, GuardChecksTheHandleThenTheArgumentsThenTheRecordSize) {
    _QV_SETTINGS good{}, short1023{}, long1025{};
    good.nSize = 1024;
    short1023.nSize = 1023;
    long1025.nSize = 1025;
    struct Case {
        const char* what;
        QV_HANDLE handle;
        bool refused;
        _QV_SETTINGS* record;
        QV_ERROR result;
    };
    const Case cases[] = {
        {"null handle, refused arguments", nullptr, true, nullptr, QV_ERR_NULL_HANDLE},
        {"refused arguments, record of 1023 bytes", camera_, true, &short1023, QV_ERR_BAD_PARAMETER},
        {"null record", camera_, false, nullptr, QV_ERR_BAD_PARAMETER},
        {"record of 1023 bytes", camera_, false, &short1023, QV_ERR_BAD_RECORD_SIZE},
        {"record of 1025 bytes", camera_, false, &long1025, QV_ERR_BAD_RECORD_SIZE},
        {"record of 1024 bytes", camera_, false, &good, QV_ERR_TIMEOUT},
    };
    for (const Case& c : cases) {
        bool ran = false;
        const QV_ERROR result = GuardedCall<QV_ERROR>(
            HandleRule::Camera, c.handle, [&] { return c.refused; }, [&] { return c.record; },
            [&](ApiCall&) {
                ran = true;
                return QV_ERR_TIMEOUT;
            },
            [](const ApiCall&, QV_ERROR) {});
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(ran, c.result == QV_ERR_TIMEOUT) << c.what;
    }
}

// An exception out of a body becomes the call's result (a failed allocation
// QV_ERR_NO_RESOURCES, anything else QV_ERR_FAILED) and its trace line; the
// camera's hold ends with the call, so the camera still closes.
TEST_F(CameraWithStubPort, ExceptionOfABodyBecomesAResultCodeAndItsTraceLine) {
    qvtest::DriverTraceLog trace;
    struct Case {
        const char* what;
        std::function<QV_ERROR()> body;
        QV_ERROR result;
        const char* line;
    };
    const Case cases[] = {
        {"bad_alloc", []() -> QV_ERROR { throw std::bad_alloc(); }, QV_ERR_NO_RESOURCES,
         "0003 USB  J API: QvGuarded = 16"},
        {"bad_array_new_length", []() -> QV_ERROR { throw std::bad_array_new_length(); }, QV_ERR_NO_RESOURCES,
         "0003 USB  J API: QvGuarded = 16"},
        {"length_error", []() -> QV_ERROR { throw std::length_error("vector"); }, QV_ERR_FAILED,
         "0003 USB  J API: QvGuarded = 1"},
        {"runtime_error", []() -> QV_ERROR { throw std::runtime_error("port"); }, QV_ERR_FAILED,
         "0003 USB  J API: QvGuarded = 1"},
        {"int", []() -> QV_ERROR { throw 42; }, QV_ERR_FAILED, "0003 USB  J API: QvGuarded = 1"},
        {"no exception", [] { return QV_ERR_BUSY; }, QV_ERR_BUSY, "0003 USB  J API: QvGuarded = 11"},
    };
    for (const Case& c : cases) {
        const QV_ERROR result = GuardedCall<QV_ERROR>(
            HandleRule::Camera, camera_, [] { return false; }, [] { return NoRecord{}; },
            [&](ApiCall&) { return c.body(); },
            [](const ApiCall& call, QV_ERROR result) { g_Log.Trace(call.traceId, 0, "API: QvGuarded = %d", result); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(trace.NewLines(), std::vector<std::string>{c.line}) << c.what;
    }
    EXPECT_EQ(QvCloseCamera(camera_), QV_ERR_NONE);
    camera_ = nullptr;
}

// A close from another thread takes the camera out at once, so new calls are
// refused without waiting (as are the callbacks of the camera's own threads
// while it closes), and frees nothing until the call in flight has ended.
TEST_F(CameraWithStubPort, CloseWaitsForTheCallInFlightAndRefusesNewCalls) {
    std::promise<void> entered;
    std::promise<void> finish;
    std::thread inFlight([&, finished = finish.get_future()] {
        GuardedCall<QV_ERROR>(
            HandleRule::Camera, camera_, [] { return false; }, [] { return NoRecord{}; },
            [&](ApiCall& call) {
                entered.set_value();
                finished.wait();
                return CameraIdOf(*call.camera) == qvtest::kHandOpenedId ? QV_ERR_NONE : QV_ERR_FAILED;
            },
            [](const ApiCall&, QV_ERROR) {});
    });
    entered.get_future().wait();
    const uint32_t deinits = stub_.Calls("PoLinkDeinit");
    auto closing = std::async(std::launch::async, [handle = camera_] { return QvCloseCamera(handle); });
    while (g_CameraHandles.IsListed(camera_)) std::this_thread::yield();

    EXPECT_EQ(QvAttach(camera_), QV_ERR_NULL_HANDLE) << "a new call is refused while the close waits";
    // A close that did not wait would have freed the binding by now.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(stub_.Calls("PoLinkDeinit"), deinits);

    finish.set_value();
    inFlight.join();
    EXPECT_EQ(closing.get(), QV_ERR_NONE);
    EXPECT_EQ(stub_.Calls("PoLinkDeinit"), deinits + 1);
    camera_ = nullptr;
}

// A close from inside a call on the same camera (an application callback, say)
// would wait for itself: it is refused with QV_ERR_BUSY and the camera stays
// open and usable.
TEST_F(CameraWithStubPort, CloseFromInsideACallOnTheSameCameraIsRefused) {
    qvtest::DriverTraceLog trace;
    QV_ERROR inner = QV_ERR_NONE;
    EXPECT_EQ(GuardedCall<QV_ERROR>(
                  HandleRule::Camera, camera_, [] { return false; }, [] { return NoRecord{}; },
                  [&](ApiCall&) {
                      inner = QvCloseCamera(camera_);
                      return QV_ERR_NONE;
                  },
                  [](const ApiCall&, QV_ERROR) {}),
              QV_ERR_NONE);
    EXPECT_EQ(inner, QV_ERR_BUSY);
    EXPECT_EQ(trace.NewLines(), std::vector<std::string>{"0003 USB  J API: QvCloseCamera = 11"});
    EXPECT_TRUE(g_CameraHandles.IsListed(camera_));
    EXPECT_EQ(QvAttach(camera_), QV_ERR_NOT_SUPPORTED) << "still open: the camera answers";
}

}  // namespace
