// The request queue of a camera: requests served in order on the queue's
// thread, callbacks as their flags ask and outside the queue's lock, abort and
// stop dropping requests silently; and how a camera serves each kind of
// request, through a fake of the camera's operations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/models/model_traits.h"
#include "driver/camera_object/request_service.h"
#include "platform/readers_writer_lock.h"
#include "tests/support/eventually.h"

namespace {

using namespace std::chrono_literals;

// What the callbacks received, in order; waits for a count of them.
struct CallbackLog {
    struct Entry {
        uintptr_t context;
        QV_ERROR result;
        uint32_t flags;
    };
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Entry> entries;

    static void Record(void* context, QV_ERROR result, uint32_t flags) {
        auto* call = static_cast<std::pair<CallbackLog*, uintptr_t>*>(context);
        std::lock_guard guard(call->first->lock);
        call->first->entries.push_back({call->second, result, flags});
        call->first->changed.notify_all();
    }
    // False when fewer came within a generous limit: a lost request.
    bool WaitFor(size_t count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, 10s, [&] { return entries.size() >= count; });
    }
    std::vector<uintptr_t> Contexts() {
        std::lock_guard guard(lock);
        std::vector<uintptr_t> contexts;
        for (const Entry& e : entries) contexts.push_back(e.context);
        return contexts;
    }
};

// Serves each request with the result held in its data; a request whose data is
// kHold stays at the head until released.
constexpr uintptr_t kHold = 0xB0B;
class TestServer : public RequestServer {
public:
    ServeResult Serve(const QUEUE_NODE& head) override {
        ++served;
        if (reinterpret_cast<uintptr_t>(head.pData) == kHold && !released) {
            holding = true;
            return ServeResult::Again(5);
        }
        return ServeResult::Done(static_cast<QV_ERROR>(reinterpret_cast<uintptr_t>(head.pData) & 0xFF));
    }
    void Announce(const char* word) override { announced.push_back(word); }
    void WaitUntilHolding() {
        for (int i = 0; i < 2000 && !holding; ++i) std::this_thread::sleep_for(1ms);
    }

    std::atomic<int> served{0};
    std::atomic<bool> holding{false}, released{false};
    std::vector<std::string> announced;
};

void* Result(QV_ERROR result) { return reinterpret_cast<void*>(static_cast<uintptr_t>(result)); }

TEST(RequestQueue, RequestsAreServedInOrderEachWithItsOwnContext) {
    TestServer server;
    CRequestQueue queue;
    CallbackLog log;
    std::pair<CallbackLog*, uintptr_t> contexts[] = {{&log, 1}, {&log, 2}, {&log, 3}};
    for (auto& c : contexts) ASSERT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 1, &c), QV_ERR_NONE);
    EXPECT_EQ(queue.Pending(), 3u);
    ASSERT_TRUE(queue.Start(server));
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.Contexts(), (std::vector<uintptr_t>{1, 2, 3}));
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(RequestQueue, CallbacksAsTheFlagsAsk) {
    struct Case {
        QV_ERROR result;
        uint32_t flags;
        bool called;
    };
    // clang-format off
    const Case cases[] = {
        {QV_ERR_NONE, 0, false},      {QV_ERR_NONE, 1, true},         {QV_ERR_NONE, 2, false},
        {QV_ERR_PORT, 1, false},      {QV_ERR_PORT, 2, true},         {QV_ERR_PORT, 3, true},
        {QV_ERR_NONE, 0x1F0, false},  {QV_ERR_NONE, 0xABC1, true},    {QV_ERR_DISK_WRITE, 0x702, true},
    };
    // clang-format on
    TestServer server;
    CRequestQueue queue;
    CallbackLog log;
    std::vector<std::pair<CallbackLog*, uintptr_t>> contexts;
    for (size_t i = 0; i < std::size(cases); ++i) contexts.push_back({&log, i});
    size_t expected = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(queue.Add(99, Result(cases[i].result), CallbackLog::Record, cases[i].flags, &contexts[i]),
                  QV_ERR_NONE);
        expected += cases[i].called ? 1 : 0;
    }
    // A last request that always calls back marks the end.
    std::pair<CallbackLog*, uintptr_t> last{&log, 100};
    ASSERT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 1, &last), QV_ERR_NONE);
    ASSERT_TRUE(queue.Start(server));
    ASSERT_TRUE(log.WaitFor(expected + 1));
    std::lock_guard guard(log.lock);
    ASSERT_EQ(log.entries.size(), expected + 1);
    size_t at = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].called) continue;
        EXPECT_EQ(log.entries[at].context, i);
        EXPECT_EQ(log.entries[at].result, cases[i].result) << i;
        EXPECT_EQ(log.entries[at].flags, cases[i].flags) << i << ": the other bits come back as given";
        ++at;
    }
}

TEST(RequestQueue, AbortAndStopDropRequestsWithoutTheirCallbacks) {
    for (const bool stop : {false, true}) {
        TestServer server;
        CRequestQueue queue;
        CallbackLog log;
        std::pair<CallbackLog*, uintptr_t> context{&log, 1};
        ASSERT_TRUE(queue.Start(server));
        ASSERT_EQ(queue.Add(QUEUE_END_OF_REC, reinterpret_cast<void*>(kHold), CallbackLog::Record, 3, &context),
                  QV_ERR_NONE);
        ASSERT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 3, &context), QV_ERR_NONE);
        ASSERT_EQ(queue.Add(QUEUE_ONE_FRAME, Result(0), CallbackLog::Record, 3, &context), QV_ERR_NONE);
        server.WaitUntilHolding();
        ASSERT_TRUE(server.holding);
        if (stop) {
            queue.Stop();
            EXPECT_FALSE(queue.Running());
            // A stopped queue takes nothing more.
            EXPECT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 3, &context), QV_ERR_NONE);
        } else {
            queue.Abort();
        }
        EXPECT_EQ(queue.Pending(), 0u) << (stop ? "stop" : "abort");
        server.released = true;
        if (!stop) {
            // The queue still serves what comes after an abort.
            std::pair<CallbackLog*, uintptr_t> after{&log, 2};
            ASSERT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 1, &after), QV_ERR_NONE);
            ASSERT_TRUE(log.WaitFor(1));
        }
        queue.Stop();
        EXPECT_EQ(log.Contexts(), stop ? std::vector<uintptr_t>{} : std::vector<uintptr_t>{2}) << "stop " << stop;
    }
}

// A callback may queue more work: it runs after its request left the list and
// without the queue's lock.
struct Requeue {
    CRequestQueue* queue;
    CallbackLog* log;
    std::pair<CallbackLog*, uintptr_t> second;
    std::atomic<int> calls{0};
    QV_ERROR added = QV_ERR_FAILED;
    size_t pendingInCallback = 99;
};
void QueueFromCallback(void* context, QV_ERROR, uint32_t) {
    auto* r = static_cast<Requeue*>(context);
    ++r->calls;
    r->pendingInCallback = r->queue->Pending();
    r->added = r->queue->Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 1, &r->second);
}

TEST(RequestQueue, ACallbackThatQueuesMoreWork) {
    TestServer server;
    CRequestQueue queue;
    CallbackLog log;
    Requeue requeue{.queue = &queue, .log = &log, .second = {&log, 7}};
    ASSERT_TRUE(queue.Start(server));
    ASSERT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), QueueFromCallback, 1, &requeue), QV_ERR_NONE);
    ASSERT_TRUE(log.WaitFor(1)) << "the request queued from the callback was served";
    EXPECT_EQ(requeue.calls.load(), 1);
    EXPECT_EQ(requeue.added, QV_ERR_NONE);
    EXPECT_EQ(requeue.pendingInCallback, 0u) << "the completed request had left the list";
    EXPECT_EQ(log.Contexts(), std::vector<uintptr_t>{7});
}

// A request queued at any moment is seen: the thread waits on the queue's
// condition, not on a wake-up that may come before it waits.
TEST(RequestQueue, NoRequestIsLostWhateverMomentItIsQueued) {
    TestServer server;
    CRequestQueue queue;
    CallbackLog log;
    std::pair<CallbackLog*, uintptr_t> context{&log, 0};
    ASSERT_TRUE(queue.Start(server));
    constexpr size_t kRounds = 3000;
    for (size_t i = 1; i <= kRounds; ++i) {
        ASSERT_EQ(queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 1, &context), QV_ERR_NONE);
        ASSERT_TRUE(log.WaitFor(i)) << "request " << i << " was never served";
    }
}

// A word a service announces goes out without the queue's lock: the
// application's announcement callback may queue.
class AnnouncingServer final : public TestServer {
public:
    explicit AnnouncingServer(CRequestQueue& queue, CallbackLog& log) : m_queue(queue), m_log(log) {}
    ServeResult Serve(const QUEUE_NODE& head) override {
        if (head.nType == QUEUE_END_OF_REC && turns++ == 0) return ServeResult::Again(1, kDiskSaveAnnouncement);
        return TestServer::Serve(head);
    }
    void Announce(const char* word) override {
        TestServer::Announce(word);
        added = m_queue.Add(QUEUE_SETTINGS, Result(0), CallbackLog::Record, 1, &m_context);
    }
    int turns = 0;
    QV_ERROR added = QV_ERR_FAILED;

private:
    CRequestQueue& m_queue;
    CallbackLog& m_log;
    std::pair<CallbackLog*, uintptr_t> m_context{&m_log, 5};
};

TEST(RequestQueue, AnAnnouncementIsMadeOutsideTheQueuesLock) {
    CRequestQueue queue;
    CallbackLog log;
    AnnouncingServer server(queue, log);
    ASSERT_TRUE(queue.Start(server));
    ASSERT_EQ(queue.Add(QUEUE_END_OF_REC, Result(0), nullptr, 0, nullptr), QV_ERR_NONE);
    ASSERT_TRUE(log.WaitFor(1));
    EXPECT_EQ(server.announced, std::vector<std::string>{"DISKSAVE"});
    EXPECT_EQ(server.added, QV_ERR_NONE);
}

TEST(RequestQueue, AThreadThatCannotBeMadeFailsTheStart) {
    TestServer server;
    CRequestQueue queue;
    queue.SetThreadCreator([](OS_THREAD_ROUTINE, void*, uint8_t) -> OS_THREAD_HANDLE { return nullptr; });
    EXPECT_FALSE(queue.Start(server));
    EXPECT_FALSE(queue.Running());
}

// ---- Settling the end of a recording --------------------------------------------

// An end-of-recording request whose camera stays busy until `free` is set,
// tried again only after a long pause; once free it books the recording in a
// plain word, as the camera's service writes the camera file.
class RecordingEndServer final : public RequestServer {
public:
    static constexpr uint32_t kBookedFrame = 42;
    ServeResult Serve(const QUEUE_NODE& head) override {
        if (head.nType != QUEUE_END_OF_REC) return ServeResult::Done(QV_ERR_NONE);
        ++tries;
        if (!free) return ServeResult::Again(60'000);
        firstFrame = kBookedFrame;
        return ServeResult::Done(QV_ERR_NONE);
    }
    void Announce(const char*) override {}
    void WaitForTries(int count) {
        for (int i = 0; i < 10'000 && tries.load() < count; ++i) std::this_thread::sleep_for(1ms);
    }

    std::atomic<int> tries{0};
    std::atomic<bool> free{false};
    uint32_t firstFrame = 0;  // written on the queue's thread, read by the test's after it settled
};

// A reader of the recording settles a pending end: the queue tries it at once
// instead of after its pause, and what the service wrote is there to read.
TEST(RequestQueue, SettlingServesAPendingEndAtOnceAndSeesWhatItBooked) {
    RecordingEndServer server;
    CRequestQueue queue;
    ASSERT_TRUE(queue.Start(server));
    ASSERT_EQ(queue.Add(QUEUE_END_OF_REC, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
    server.WaitForTries(1);
    ASSERT_EQ(server.tries.load(), 1) << "the camera was busy at the first try; the queue now pauses";
    server.free = true;
    queue.Settle(QUEUE_END_OF_REC, 30s);
    EXPECT_EQ(queue.Pending(), 0u) << "the end was served within the settle, not after the pause";
    EXPECT_EQ(server.firstFrame, RecordingEndServer::kBookedFrame);
}

// A camera still recording is asked once; the reader then goes on with the
// request still queued.
TEST(RequestQueue, SettlingAnEndWhoseCameraIsBusyTakesOneTry) {
    RecordingEndServer server;
    CRequestQueue queue;
    ASSERT_TRUE(queue.Start(server));
    ASSERT_EQ(queue.Add(QUEUE_END_OF_REC, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
    server.WaitForTries(1);
    for (int reader = 1; reader <= 3; ++reader) {
        queue.Settle(QUEUE_END_OF_REC, 30s);
        EXPECT_EQ(server.tries.load(), 1 + reader) << "one try for each reader";
        EXPECT_EQ(queue.Pending(), 1u);
    }
}

// Nothing to settle, or nobody who could: a queue without an end pending, one
// not started, and a callback on the queue's own thread, which cannot serve
// while it waits, go on at once (a wait would last the hour).
struct SettleFromCallback {
    CRequestQueue* queue;
    std::atomic<bool> returned{false};
    static void Run(void* context, QV_ERROR, uint32_t) {
        auto* self = static_cast<SettleFromCallback*>(context);
        self->queue->Settle(QUEUE_END_OF_REC, 1h);
        self->returned = true;
    }
};

TEST(RequestQueue, SettlingWithNothingToServeOrOnTheQueuesThreadGoesOnAtOnce) {
    RecordingEndServer server;
    CRequestQueue notStarted;
    ASSERT_EQ(notStarted.Add(QUEUE_END_OF_REC, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
    notStarted.Settle(QUEUE_END_OF_REC, 1h);

    CRequestQueue queue;
    ASSERT_TRUE(queue.Start(server));
    queue.Settle(QUEUE_END_OF_REC, 1h);
    ASSERT_EQ(queue.Add(QUEUE_SETTINGS, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
    queue.Settle(QUEUE_END_OF_REC, 1h);

    SettleFromCallback inCallback{.queue = &queue};
    ASSERT_EQ(queue.AddPair({.nType = QUEUE_SETTINGS,
                             .pData = nullptr,
                             .pfnCallback = SettleFromCallback::Run,
                             .nFlags = kQueueCallOnSuccess,
                             .pContext = &inCallback,
                             .pNext = nullptr},
                            {.nType = QUEUE_END_OF_REC,
                             .pData = nullptr,
                             .pfnCallback = nullptr,
                             .nFlags = 0,
                             .pContext = nullptr,
                             .pNext = nullptr}),
              QV_ERR_NONE);
    for (int i = 0; i < 10'000 && !inCallback.returned; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(inCallback.returned);
}

// ---- The server's hold ------------------------------------------------------------

// A server whose services need a reader/writer lock alone, as the camera's
// need its settings: it records how the lock was held while it served.
class HoldingServer final : public RequestServer {
public:
    explicit HoldingServer(ReadersWriterLock& lock) : m_lock(lock) {}
    void BeginService(uint32_t) override { m_hold = m_lock.Take(ReadersWriterLock::Mode::Exclusive); }
    void EndService() override { m_hold.Release(); }
    ServeResult Serve(const QUEUE_NODE&) override {
        heldAlone = heldAlone && m_lock.HeldHere() == ReadersWriterLock::Mode::Exclusive;
        ++served;
        return ServeResult::Done(QV_ERR_NONE);
    }
    void Announce(const char*) override {}
    // A callback runs after the service has let the lock go.
    static void Callback(void* context, QV_ERROR, uint32_t) {
        auto* self = static_cast<HoldingServer*>(context);
        self->freeInCallback = self->m_lock.HeldHere() == ReadersWriterLock::Mode::None;
        self->calledBack = true;
    }

    std::atomic<int> served{0};
    std::atomic<bool> heldAlone{true}, freeInCallback{false}, calledBack{false};

private:
    ReadersWriterLock& m_lock;
    ReadersWriterLock::Hold m_hold;  // the queue's thread alone uses it
};

// A service waits for the server's hold without the queue's lock: the holder
// (an application call that holds the camera's settings) can still queue,
// count and abort requests meanwhile, and the service runs once it lets go,
// holding the lock alone; its callback runs without it.
TEST(RequestQueue, AServiceWaitsForTheServersHoldWithoutTheQueuesLock) {
    ReadersWriterLock settings;
    HoldingServer server(settings);
    CRequestQueue queue;
    ASSERT_TRUE(queue.Start(server));
    auto reader = settings.Take(ReadersWriterLock::Mode::Shared);
    ASSERT_EQ(queue.Add(QUEUE_SETTINGS, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
    std::this_thread::sleep_for(50ms);  // the service now waits for the hold
    EXPECT_EQ(server.served.load(), 0);
    // What the holder does meanwhile, on a thread of its own so that a queue
    // whose lock the waiting service kept fails the test instead of hanging it.
    std::atomic<bool> queued{false};
    size_t pendingBefore = 0, pendingAfter = 9;
    std::thread holderCalls([&] {
        EXPECT_EQ(queue.Add(QUEUE_END_OF_REC, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
        pendingBefore = queue.Pending();
        queue.Abort();
        pendingAfter = queue.Pending();
        EXPECT_EQ(queue.Add(QUEUE_SETTINGS, nullptr, HoldingServer::Callback, kQueueCallOnSuccess, &server),
                  QV_ERR_NONE);
        queued = true;
    });
    EXPECT_TRUE(qvtest::Eventually([&] { return queued.load(); })) << "queueing waited for the service's hold";
    EXPECT_EQ(server.served.load(), 0);
    reader.Release();
    holderCalls.join();
    EXPECT_EQ(pendingBefore, 2u);
    EXPECT_EQ(pendingAfter, 0u);
    EXPECT_TRUE(qvtest::Eventually([&] { return server.calledBack.load(); }));
    EXPECT_EQ(server.served.load(), 1) << "the aborted requests were never served";
    EXPECT_TRUE(server.heldAlone);
    EXPECT_TRUE(server.freeInCallback);
}

// A frame request on a camera that records: each service asks the camera (a
// millisecond's exchange here) and finds it busy, and the request is tried
// again at once, the queue's thread taking its lock back right after it let
// it go.
class BusyCameraServer : public RequestServer {
public:
    ServeResult Serve(const QUEUE_NODE&) override {
        ++begun;
        std::this_thread::sleep_for(1ms);
        return ServeResult::Again(0);
    }
    void Announce(const char*) override {}
    std::atomic<uint32_t> begun{0};
};

// While the queue's thread tries a request again and again, an application
// thread that queues another request, aborts or settles before a read waits
// for the service in progress and at most the one after it (asked for before it), never for the
// thread's later tries. Counted in services, not time; each call is made a few
// times, as a lock that lets the thread that just let it go take it back
// keeps the caller out at some services, not at every one.
TEST(RequestQueue, AQueueingOrAbortingCallWaitsForAtMostTheServiceInProgressOfARequestTriedAgainAtOnce) {
    constexpr uint32_t kMostServicesWaitedFor = 2;
    constexpr int kRounds = 100;
    BusyCameraServer server;
    CRequestQueue queue;
    ASSERT_TRUE(queue.Start(server));
    struct Call {
        const char* what;
        std::function<void()> call;
    };
    const Call calls[] = {
        {"a request queued", [&] { EXPECT_EQ(queue.Add(QUEUE_SETTINGS, nullptr, nullptr, 0, nullptr), QV_ERR_NONE); }},
        {"an abort", [&] { queue.Abort(); }},
        // A frame read settles the end of a recording first; none is queued.
        {"a settling read", [&] { queue.Settle(QUEUE_END_OF_REC, 10s); }},
    };
    for (int round = 0; round < kRounds; ++round) {
        for (const Call& c : calls) {
            SCOPED_TRACE(::testing::Message() << c.what << ", round " << round);
            ASSERT_EQ(queue.Add(QUEUE_ONE_FRAME, nullptr, nullptr, 0, nullptr), QV_ERR_NONE);
            // Made as one of the services begins.
            const uint32_t next = server.begun.load() + 1;
            ASSERT_TRUE(qvtest::Eventually([&] { return server.begun.load() >= next; }));
            const uint32_t at = server.begun.load();
            c.call();
            EXPECT_LE(server.begun.load() - at, kMostServicesWaitedFor) << "services begun while the call waited";
            queue.Abort();
        }
    }
}

// ---- Serving one request --------------------------------------------------------

class FakeOperations : public RequestOperations {
public:
    QV_ERROR RefreshSettings(_CAMERA_SETTINGS* record) override {
        log.push_back("refresh");
        refreshed = record;
        return refreshResult;
    }
    QV_ERROR CameraAvailable(uint32_t* status) override {
        log.push_back(status != nullptr ? "available status" : "available");
        if (status != nullptr) *status = statusWord;
        return available;
    }
    QV_ERROR SynchGrab(QV_FRAME* frame, uint32_t timeoutMs) override {
        log.push_back("grab " + std::to_string(timeoutMs));
        grabbed = frame;
        return grabResult;
    }
    QV_ERROR CameraStop(int lockHeld) override {
        log.push_back("stop " + std::to_string(lockHeld));
        return QV_ERR_NONE;
    }
    bool LockPort() override {
        log.push_back("lock");
        return lockable;
    }
    void UnlockPort() override { log.push_back("unlock"); }
    int32_t GetLatestFrameIndex(uint32_t* index) override {
        log.push_back("latest");
        if (latest.empty()) return 1;
        *index = latest.front();
        if (latest.size() > 1) latest.erase(latest.begin());
        return 0;
    }
    int32_t GetTotRecFrames(uint32_t* frames) override {
        log.push_back("total");
        *frames = totalFrames;
        return 0;
    }
    int32_t GetPortParameter(uint32_t id, uint32_t* value) override {
        log.push_back("parameter " + std::to_string(id));
        *value = diskState;
        return 0;
    }
    void PrintSSDTrace(uint32_t request, uint32_t mode) override {
        log.push_back("ssd trace " + std::to_string(request) + " " + std::to_string(mode));
    }
    void TraceFirstFrame(uint32_t index) override { log.push_back("CBK: First frame Idx = " + std::to_string(index)); }
    void Sleep(uint32_t ms) override { log.push_back("sleep " + std::to_string(ms)); }

    std::vector<std::string> log;
    QV_ERROR available = QV_ERR_NONE;
    uint32_t statusWord = 0;
    QV_ERROR refreshResult = QV_ERR_NONE, grabResult = QV_ERR_NONE;
    _CAMERA_SETTINGS* refreshed = nullptr;
    QV_FRAME* grabbed = nullptr;
    bool lockable = true;
    std::vector<uint32_t> latest;
    uint32_t totalFrames = 0, diskState = 0;
};

struct ServedCamera {
    explicit ServedCamera(uint32_t model, uint32_t subModel = 0) {
        id.modelCode = model;
        id.subModel = subModel;
    }
    RequestCamera View() {
        return {.id = id,
                .traits = ResolveCameraTraits({.model = id.modelCode,
                                               .subModel = id.subModel,
                                               .hwRevision = id.hwRevision,
                                               .firmware = id.firmware,
                                               .newGen = id.newGen != 0}),
                .file = file,
                .camState = camState,
                .recordEnded = recordEnded,
                .recording = recording};
    }
    CameraIdentity id;
    _CAMERA_FILE file{};
    std::atomic<uint32_t> camState{QV_STATE_RECORDING}, recordEnded{0}, recording{1};
};

QUEUE_NODE Node(uint32_t type, void* data = nullptr) {
    return {.nType = type, .pData = data, .pfnCallback = nullptr, .nFlags = 0, .pContext = nullptr, .pNext = nullptr};
}

TEST(RequestService, SettingsAreAppliedAfterAShortPause) {
    ServedCamera cam(19);
    FakeOperations ops;
    ops.refreshResult = QV_ERR_BUSY;
    _CAMERA_SETTINGS record{};
    const ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_SETTINGS, &record));
    EXPECT_TRUE(served.done);
    EXPECT_EQ(served.result, QV_ERR_BUSY);
    EXPECT_EQ(ops.refreshed, &record);
    EXPECT_EQ(ops.log, (std::vector<std::string>{"sleep 10", "refresh"}));
    EXPECT_EQ(cam.recording.load(), 0u) << "every served request clears it";
}

TEST(RequestService, UnknownKindsCompleteWithNothingDone) {
    for (const uint32_t type : {1u, 3u, 5u, 0xFFFFFFFFu}) {
        ServedCamera cam(19);
        FakeOperations ops;
        const ServeResult served = ServeRequest(cam.View(), ops, Node(type));
        EXPECT_TRUE(served.done) << type;
        EXPECT_EQ(served.result, QV_ERR_NONE) << type;
        EXPECT_TRUE(ops.log.empty()) << type;
        EXPECT_EQ(cam.recording.load(), 0u) << type;
    }
}

// A frame is grabbed once the camera is free; a busy camera is asked again at
// once, one that did not answer after a pause, so a failed port does not spin.
TEST(RequestService, FrameRequestsWaitForAFreeCamera) {
    struct Case {
        QV_ERROR available;
        bool done;
        uint32_t pauseMs;
    };
    // clang-format off
    const Case cases[] = {
        {QV_ERR_BUSY, false, 0},
        {QV_ERR_PORT, false, 40},
        {QV_ERR_NOT_SUPPORTED, false, 40},
        {QV_ERR_NONE, true, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        ServedCamera cam(19);
        FakeOperations ops;
        ops.available = c.available;
        ops.grabResult = QV_ERR_TIMEOUT;
        QV_FRAME frame{};
        const ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_ONE_FRAME, &frame));
        EXPECT_EQ(served.done, c.done) << c.available;
        EXPECT_EQ(served.retryAfterMs, c.pauseMs) << c.available;
        if (c.done) {
            EXPECT_EQ(served.result, QV_ERR_TIMEOUT);
            EXPECT_EQ(ops.grabbed, &frame);
            EXPECT_EQ(ops.log, (std::vector<std::string>{"available", "grab 200"}));
            EXPECT_EQ(cam.recording.load(), 0u);
        } else {
            EXPECT_EQ(ops.log, std::vector<std::string>{"available"}) << c.available;
            EXPECT_EQ(cam.recording.load(), 1u) << "a request still waiting ended nothing";
        }
    }
}

TEST(RequestService, EndOfRecordingWaitsWhileTheCameraIsBusy) {
    struct Case {
        uint32_t model;
        uint32_t status;
        uint32_t pauseMs, state;
    };
    // clang-format off
    const Case cases[] = {
        {19, 0x00030001, 40, 3},
        {19, 0x00000001, 40, QV_STATE_RECORDING},  // no state in the status: the last one stays
        {13, 0x00040001, 100, 4},
        {17, 0, 100, QV_STATE_RECORDING},
    };
    // clang-format on
    for (const Case& c : cases) {
        ServedCamera cam(c.model);
        FakeOperations ops;
        ops.available = QV_ERR_BUSY;
        ops.statusWord = c.status;
        const ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
        EXPECT_FALSE(served.done) << c.model;
        EXPECT_EQ(served.retryAfterMs, c.pauseMs) << c.model;
        EXPECT_EQ(cam.camState.load(), c.state) << c.model;
        EXPECT_EQ(cam.recording.load(), 1u) << c.model;
    }
}

struct EndCase {
    const char* what;
    uint32_t model, subModel, firmware, hwRevision, newGen;
    uint32_t flags1, recMode, frames;
    std::vector<uint32_t> latest;
    uint32_t firstFrame, triggerPos, syncCount;
    std::vector<std::string> log;
};

TEST(RequestService, EndOfRecordingFindsTheFirstFrame) {
    constexpr uint32_t kRecording = 0x40;
    // clang-format off
    const EndCase cases[] = {
        {"new generation", 19, 0, 80, 1, 1, kRecording, 0, 100, {17}, 17, 17, 555,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "total", "CBK: First frame Idx = 17", "unlock"}},
        {"no recorded-frame count up to firmware 74", 19, 0, 74, 1, 1, kRecording, 0, 100, {17}, 17, 17, 0,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "CBK: First frame Idx = 17", "unlock"}},
        {"old-generation P: two frames on", 19, 0, 60, 1, 0, kRecording, 0, 100, {17}, 19, 17, 0,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "CBK: First frame Idx = 19", "unlock"}},
        {"old-generation P wraps", 23, 0, 60, 1, 0, kRecording, 0, 100, {100}, 1, 100, 0,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "CBK: First frame Idx = 1", "unlock"}},
        {"old-generation P without a divisor", 25, 0, 60, 1, 0, kRecording, 0, 0xFFFFFFFF, {17}, 17, 17, 0,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "CBK: First frame Idx = 17", "unlock"}},
        {"no index yet: asked once more", 27, 0, 80, 1, 1, kRecording, 0, 100, {0xFFFFFFFF, 42}, 42, 42, 555,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "latest", "total",
          "CBK: First frame Idx = 42", "unlock"}},
        {"QV4 counts frames above firmware 51", 2, 0, 52, 1, 0, kRecording, 0, 100, {9}, 9, 9, 555,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "total", "CBK: First frame Idx = 9", "unlock"}},
        {"recording mode off", 19, 0, 80, 1, 1, 0, 0, 100, {17}, 0, 0, 0, {"available status", "sleep 10", "stop 0"}},
        {"first QV3 reads no index", 1, 0, 80, 1, 0, kRecording, 0, 100, {17}, 0, 0, 0,
         {"available status", "sleep 10", "stop 0"}},
        {"later QV3", 1, 0, 80, 2, 0, kRecording, 0, 100, {17}, 17, 17, 0,
         {"available status", "sleep 10", "stop 0", "lock", "latest", "CBK: First frame Idx = 17", "unlock"}},
        {"PCI-X", 46, 0, 0, 1, 0, 0, 1, 100, {99}, 0, 99, 0,
         {"available status", "sleep 10", "lock", "latest", "CBK: First frame Idx = 0", "unlock", "stop 0"}},
        {"PCI-X without a divisor", 47, 0, 0, 1, 0, 0, 1, 0, {99}, 99, 99, 0,
         {"available status", "sleep 10", "lock", "latest", "CBK: First frame Idx = 99", "unlock", "stop 0"}},
        {"PCI-X without recording mode", 47, 0, 0, 1, 0, 0, 0, 100, {99}, 0, 0, 0,
         {"available status", "sleep 10", "stop 0"}},
    };
    // clang-format on
    for (const EndCase& c : cases) {
        ServedCamera cam(c.model, c.subModel);
        cam.id.firmware = c.firmware;
        cam.id.hwRevision = c.hwRevision;
        cam.id.newGen = c.newGen;
        cam.file.Settings.nFlags1 = c.flags1;
        cam.file.Settings.nRecMode = c.recMode;
        cam.file.Settings.nFrames = c.frames;
        cam.file.Settings.nFirstFrameIdx = 1234;
        FakeOperations ops;
        ops.latest = c.latest;
        ops.totalFrames = 555;
        const ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
        EXPECT_TRUE(served.done) << c.what;
        EXPECT_EQ(served.result, QV_ERR_NONE) << c.what;
        EXPECT_EQ(cam.file.Settings.nFirstFrameIdx, c.firstFrame) << c.what;
        EXPECT_EQ(static_cast<uint32_t>(cam.file.nTriggerPos), c.triggerPos) << c.what;
        EXPECT_EQ(cam.file.nSyncCount, c.syncCount) << c.what;
        EXPECT_EQ(ops.log, c.log) << c.what;
        EXPECT_EQ(cam.camState.load(), static_cast<uint32_t>(QV_STATE_REC_DONE)) << c.what;
        EXPECT_EQ(cam.recordEnded.load(), 1u) << c.what;
        EXPECT_EQ(cam.recording.load(), 0u) << c.what;
    }
}

TEST(RequestService, EndOfRecordingWithoutThePortLockReadsNothing) {
    ServedCamera cam(19);
    cam.id.firmware = 80;
    cam.id.newGen = 1;
    cam.file.Settings.nFlags1 = 0x40;
    cam.file.nTriggerPos = 5;
    FakeOperations ops;
    ops.lockable = false;
    ops.latest = {17};
    const ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
    EXPECT_TRUE(served.done);
    EXPECT_EQ(ops.log, (std::vector<std::string>{"available status", "sleep 10", "stop 0", "lock"}));
    EXPECT_EQ(cam.file.nTriggerPos, 5);
    EXPECT_EQ(cam.file.Settings.nFirstFrameIdx, 0u);
}

// A camera recording to its disk reports the save once, however long it
// takes, then the disk's state decides the result.
TEST(RequestService, RecordingToDiskAnnouncesTheSaveOnce) {
    for (const uint32_t prop : {5u, 2u}) {
        ServedCamera cam(30);
        cam.file.Settings.nProp = prop;
        FakeOperations ops;
        ops.statusWord = 0x00080000;
        ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
        EXPECT_FALSE(served.done);
        EXPECT_EQ(served.retryAfterMs, 100u);
        EXPECT_STREQ(served.announcement, "DISKSAVE");
        EXPECT_EQ(cam.camState.load(), static_cast<uint32_t>(QV_STATE_DISK_SAVING));
        for (int turn = 0; turn < 3; ++turn) {
            served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
            EXPECT_FALSE(served.done);
            EXPECT_EQ(served.announcement, nullptr) << "announced once";
        }
        ops.statusWord = 0;
        ops.diskState = 1;
        ops.log.clear();
        served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
        EXPECT_TRUE(served.done);
        EXPECT_EQ(served.result, QV_ERR_DISK_WRITE);
        EXPECT_EQ(ops.log, (std::vector<std::string>{"available status", "sleep 10", "lock", "parameter 1064", "unlock",
                                                     "ssd trace 5 16384", "stop 0"}));
        ops.diskState = 0;
        served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
        EXPECT_EQ(served.result, QV_ERR_NONE);
    }
    // Other modes, and cameras outside the Z group, do not look at the disk.
    struct Case {
        uint32_t model, prop;
    };
    for (const Case c : {Case{30, 1}, Case{19, 5}, Case{46, 5}}) {
        ServedCamera cam(c.model);
        cam.file.Settings.nProp = c.prop;
        FakeOperations ops;
        ops.statusWord = 0x00080000;
        const ServeResult served = ServeRequest(cam.View(), ops, Node(QUEUE_END_OF_REC));
        EXPECT_TRUE(served.done) << c.model << " " << c.prop;
        EXPECT_EQ(served.announcement, nullptr);
    }
}

}  // namespace
