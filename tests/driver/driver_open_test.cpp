// Opening cameras through the public interface only (libQuavernDrv.so), with
// stub plug-ins under the names of the plug-ins that are not part of this
// system: the plug-in each link and model range opens with, a plug-in that is
// missing, and an open camera's request queue and announcements.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QvDriver.h"
#include "tests/driver/driver_trace_log.h"
#include "tests/driver/stub_plugin.h"

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

constexpr uint32_t kJusb = QV_PORT_JUSB << 16;

class DriverOpen : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_LT(StubPluginDir().size(), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, StubPluginDir().c_str());
    }
    // Lists the cameras through the J-family USB stub; their ids, in order.
    std::vector<uint32_t> Enumerate(const std::vector<_QV_ENUMITEMEX>& records) {
        jusb_.Reset();
        for (const auto& record : records) jusb_.AddCamera(record);
        std::vector<_QV_ENUMITEM> items(32);
        uint32_t count = static_cast<uint32_t>(items.size());
        EXPECT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_JUSB), QV_ERR_NONE);
        std::vector<uint32_t> ids;
        for (uint32_t i = 0; i < count; ++i) ids.push_back(items[i].nCameraId);
        return ids;
    }
    _QV_ENUMITEMEX Camera(uint32_t index, uint32_t model, uint32_t interfaceType, uint32_t grabber = 0) {
        _QV_ENUMITEMEX record = StubCamera(kJusb + index, 1000 + index, model, interfaceType);
        record.nGrabberKind = grabber;
        record.nIpAddress = 0x0A000000u + index;
        return record;
    }

    StubPlugin jusb_{"libQvPortJUSB.so"};
    qvtest::DriverTraceLog trace_;
};

// Each link and model range opens with its plug-in: the stub of that name is
// the one whose port opens, and a camera that opened closes on it again.
TEST_F(DriverOpen, EachLinkAndModelRangeOpensWithItsPlugin) {
    StubPlugin usb("libQvPortUSB.so"), ge("libQVPORTGE"), cl("libQVPORTCL"), ni("libQVPORTNI"), ep("libQVPORTEP"),
        bf("libQVPORTBF"), fls("libQVPortFLS.so"), pcix("libQvPortPCIX.so");
    struct Case {
        const char* what;
        _QV_ENUMITEMEX record;
        StubPlugin* plugin;
    };
    // Cameras of the oldest families also write their first settings at open.
    std::vector<Case> cases = {
        {"flash-file player", Camera(1, 9, 3), &fls},        {"PCI-X", Camera(2, 46, 6), &pcix},
        {"grabber kind 1", Camera(3, 6, 0, 1), &ni},         {"grabber kind 3", Camera(4, 7, 0, 3), &ep},
        {"grabber kind 4", Camera(5, 8, 0, 4), &bf},         {"other grabber kinds", Camera(6, 8, 0, 2), &cl},
        {"J family on USB", Camera(7, 26, 0), &jusb_},       {"oldest family on USB", Camera(8, 2, 0), &usb},
        {"oldest family on Ethernet", Camera(9, 5, 1), &ge}, {"PCI-X camera on Ethernet", Camera(10, 47, 1), &ge},
        {"unknown model on USB", Camera(11, 0, 0), &usb},
    };
    std::vector<_QV_ENUMITEMEX> records;
    for (const Case& c : cases) records.push_back(c.record);
    ASSERT_EQ(Enumerate(records).size(), cases.size());
    StubPlugin* const plugins[] = {&usb, &ge, &cl, &ni, &ep, &bf, &fls, &pcix, &jusb_};
    for (const Case& c : cases) {
        uint32_t opensBefore[std::size(plugins)];
        for (size_t p = 0; p < std::size(plugins); ++p) opensBefore[p] = plugins[p]->Calls("PoOpen");
        QV_HANDLE handle = nullptr;
        const QV_ERROR result = QvOpenCamera(c.record.nCameraId, &handle);
        for (size_t p = 0; p < std::size(plugins); ++p)
            EXPECT_EQ(plugins[p]->Calls("PoOpen"), opensBefore[p] + (plugins[p] == c.plugin ? 1 : 0)) << c.what;
        EXPECT_EQ(result, QV_ERR_NONE) << c.what;
        ASSERT_NE(handle, nullptr) << c.what;
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE) << c.what;
        EXPECT_EQ(c.plugin->Calls("PoOpen"), c.plugin->Calls("PoClose")) << c.what << ": every port opened is closed";
    }
}

// A camera whose plug-in is missing does not open and leaves nothing behind:
// it is listed as closed, and its plug-in arriving later opens it.
TEST_F(DriverOpen, AMissingPluginFailsTheOpenAndLeavesNoObjectBehind) {
    const auto ids = Enumerate({Camera(1, 0, 0)});
    ASSERT_EQ(ids.size(), 1u);
    trace_.NewLines();
    QV_HANDLE handle = nullptr;
    EXPECT_EQ(QvOpenCamera(ids[0], &handle), QV_ERR_PORT);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(trace_.NewLines(), std::vector<std::string>{"0001 USB  J API: QvOpenCamera = 10"});
    std::vector<_QV_ENUMITEM> items(4);
    uint32_t count = 4;
    ASSERT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_JUSB), QV_ERR_NONE);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(items[0].bOpen, 0u);

    StubPlugin usb("libQvPortUSB.so");
    EXPECT_EQ(QvOpenCamera(ids[0], &handle), QV_ERR_NONE);
    EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
}

// What the callbacks of queued requests received.
struct Completions {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<QV_ERROR> results;
    std::vector<uint32_t> flags;
    static void Record(void* context, QV_ERROR result, uint32_t flags) {
        auto* c = static_cast<Completions*>(context);
        std::lock_guard guard(c->lock);
        c->results.push_back(result);
        c->flags.push_back(flags);
        c->changed.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return results.size() >= n; });
    }
};

class DriverOpenCamera : public DriverOpen {
protected:
    void SetUp() override {
        DriverOpen::SetUp();
        const auto ids = Enumerate({Camera(1, 26, 0)});
        ASSERT_EQ(ids.size(), 1u);
        ASSERT_EQ(QvOpenCamera(ids[0], &handle_), QV_ERR_NONE);
        trace_.NewLines();
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
    }
    QV_HANDLE handle_ = nullptr;
};

TEST_F(DriverOpenCamera, QueuedSettingsAreCheckedQueuedAndReported) {
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    Completions done;
    EXPECT_EQ(QvQueueCameraSettings(nullptr, &settings, Completions::Record, 3, &done), QV_ERR_NULL_HANDLE);
    EXPECT_EQ(QvQueueCameraSettings(handle_, nullptr, Completions::Record, 3, &done), QV_ERR_BAD_PARAMETER);
    settings.nSize = 1000;
    EXPECT_EQ(QvQueueCameraSettings(handle_, &settings, Completions::Record, 3, &done), QV_ERR_BAD_RECORD_SIZE);
    settings.nSize = 1024;
    EXPECT_EQ(QvQueueCameraSettings(handle_, &settings, Completions::Record, 0x303, &done), QV_ERR_NONE);
    EXPECT_EQ(trace_.NewLines(), (std::vector<std::string>{
                                     "FFFF DRV FN API: QvQueueCameraSettings = 5",
                                     "0001 USB  J API: QvQueueCameraSettings = 7",
                                     "0001 USB  J API: QvQueueCameraSettings = 4",
                                     "0001 USB  J API: QvQueueCameraSettings = 0",
                                 }));
    ASSERT_TRUE(done.WaitFor(1));
    // The record was validated and written: the success callback runs.
    EXPECT_EQ(done.results, std::vector<QV_ERROR>{QV_ERR_NONE});
    EXPECT_EQ(done.flags, std::vector<uint32_t>{0x303});
}

TEST_F(DriverOpenCamera, QueuedFramesAreCheckedWithoutATraceLine) {
    EXPECT_EQ(QvQueueOneFrame(nullptr, nullptr, nullptr, 0, nullptr), QV_ERR_NULL_HANDLE);
    EXPECT_EQ(QvQueueOneFrame(handle_, nullptr, nullptr, 0, nullptr), QV_ERR_BAD_PARAMETER);
    QV_FRAME frame{};
    EXPECT_EQ(QvQueueOneFrame(handle_, &frame, nullptr, 0, nullptr), QV_ERR_BAD_PARAMETER) << "no buffer";
    std::vector<uint8_t> buffer(16);
    frame.pBuffer = buffer.data();
    frame.nBufferSize = 16;
    frame.nFrames = 1;
    EXPECT_EQ(QvQueueOneFrame(handle_, &frame, nullptr, 0, nullptr), QV_ERR_BUFFER_TOO_SMALL);
    EXPECT_TRUE(trace_.NewLines().empty());
}

// A queued request's callback holds its camera as a call does: it may queue
// more, but closing its own camera from there is refused instead of waiting
// for itself.
struct Reentrant {
    QV_HANDLE handle;
    _QV_SETTINGS* settings;
    Completions* done;
    std::atomic<QV_ERROR> closed{QV_ERR_FAILED}, queued{QV_ERR_FAILED};
    static void FirstDone(void* context, QV_ERROR, uint32_t) {
        auto* r = static_cast<Reentrant*>(context);
        r->closed = QvCloseCamera(r->handle);
        r->queued = QvQueueCameraSettings(r->handle, r->settings, Completions::Record, 3, r->done);
    }
};

TEST_F(DriverOpenCamera, ACallbackMayQueueButNotCloseItsOwnCamera) {
    _QV_SETTINGS settings{};
    settings.nSize = sizeof settings;
    Completions done;
    Reentrant reentrant{.handle = handle_, .settings = &settings, .done = &done};
    ASSERT_EQ(QvQueueCameraSettings(handle_, &settings, Reentrant::FirstDone, 3, &reentrant), QV_ERR_NONE);
    ASSERT_TRUE(done.WaitFor(1)) << "the request queued from the callback was served";
    EXPECT_EQ(reentrant.closed.load(), QV_ERR_BUSY);
    EXPECT_EQ(reentrant.queued.load(), QV_ERR_NONE);
}

// Ethernet cameras hear their announcements through the driver's routing: a
// text reaches the callback of the camera whose address it names, once, and
// nothing is heard once the cameras are closed.
struct Heard {
    std::mutex lock;
    std::vector<std::string> texts;
    static void Record(void* context, char* text) {
        auto* h = static_cast<Heard*>(context);
        std::lock_guard guard(h->lock);
        h->texts.emplace_back(text);
    }
};

TEST_F(DriverOpen, AnnouncementsReachTheCallbackOfTheCameraTheyName) {
    StubPlugin ge("libQVPORTGE");
    const auto ids = Enumerate({Camera(1, 46, 1), Camera(2, 47, 1)});  // 10.0.0.1 and 10.0.0.2
    ASSERT_EQ(ids.size(), 2u);
    QV_HANDLE first = nullptr, second = nullptr;
    ASSERT_EQ(QvOpenCamera(ids[0], &first), QV_ERR_NONE);
    ASSERT_EQ(QvOpenCamera(ids[1], &second), QV_ERR_NONE);
    Heard heardFirst, heardSecond;
    trace_.NewLines();
    ASSERT_EQ(QvSetAnnouncementCallback(first, Heard::Record, &heardFirst), QV_ERR_NONE);
    ASSERT_EQ(QvSetAnnouncementCallback(second, Heard::Record, &heardSecond), QV_ERR_NONE);
    EXPECT_EQ(QvSetAnnouncementCallback(nullptr, Heard::Record, &heardSecond), QV_ERR_NULL_HANDLE);
    EXPECT_EQ(trace_.NewLines(), (std::vector<std::string>{
                                     "0001 USB  J API: QvSetAnnouncementCallback = 0",
                                     "0002 USB  J API: QvSetAnnouncementCallback = 0",
                                     "FFFF DRV FN API: QvSetAnnouncementCallback = 5",
                                 }));
    // The stub hands every text to the receiver of the port that registered last.
    ASSERT_TRUE(ge.Announce("DISCONNE_[10.0.0.1]"));
    ASSERT_TRUE(ge.Announce("RESTORED_[10.0.0.2]"));
    EXPECT_EQ(heardFirst.texts, std::vector<std::string>{"DISCONNE_[10.0.0.1]"});
    EXPECT_EQ(heardSecond.texts, std::vector<std::string>{"RESTORED_[10.0.0.2]"});

    EXPECT_EQ(QvCloseCamera(first), QV_ERR_NONE);
    // The first camera's address is no longer routed: its text goes to the
    // camera whose port delivered it. (The stub keeps one callback for all its
    // ports and forgets it at any close: the second camera registers again.)
    ASSERT_EQ(QvSetAnnouncementCallback(second, Heard::Record, &heardSecond), QV_ERR_NONE);
    ASSERT_TRUE(ge.Announce("REBOOTED_[10.0.0.1]"));
    EXPECT_EQ(heardFirst.texts.size(), 1u);
    EXPECT_EQ(heardSecond.texts.back(), "REBOOTED_[10.0.0.1]");
    EXPECT_EQ(QvCloseCamera(second), QV_ERR_NONE);
    EXPECT_FALSE(ge.Announce("RESTORED_[10.0.0.2]")) << "closed ports deliver nothing";
    EXPECT_EQ(heardSecond.texts.size(), 2u);
}

// An announcement callback holds its camera too: closing it from there is
// refused, and the camera closes normally afterwards.
struct ClosingListener {
    QV_HANDLE handle = nullptr;
    QV_ERROR closed = QV_ERR_FAILED;
    static void Heard(void* context, char*) {
        auto* self = static_cast<ClosingListener*>(context);
        self->closed = QvCloseCamera(self->handle);
    }
};

TEST_F(DriverOpen, AnAnnouncementCallbackCannotCloseItsOwnCamera) {
    StubPlugin ge("libQVPORTGE");
    const auto ids = Enumerate({Camera(1, 46, 1)});
    ASSERT_EQ(ids.size(), 1u);
    ClosingListener listener;
    ASSERT_EQ(QvOpenCamera(ids[0], &listener.handle), QV_ERR_NONE);
    ASSERT_EQ(QvSetAnnouncementCallback(listener.handle, ClosingListener::Heard, &listener), QV_ERR_NONE);
    ASSERT_TRUE(ge.Announce("DISCONNE_[10.0.0.1]"));
    EXPECT_EQ(listener.closed, QV_ERR_BUSY);
    EXPECT_EQ(QvCloseCamera(listener.handle), QV_ERR_NONE);
}

}  // namespace
