// The camera object's owning parts let go of what they hold when they go,
// whether or not Close ran: threads are stopped by request and joined, files
// closed, queued requests dropped without their callbacks, buffers freed. What
// a test can see (threads and descriptors of the process, the file on disk, the
// callbacks) is asserted; the sanitizer tree's leak checker covers the memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/orv_camera_worker.h"
#include "platform/os_sem.h"
#include "platform/os_thread.h"
#include "tests/support/process_resources.h"
#include "tests/support/temp_dir.h"

namespace {

size_t ThreadsOfProcess() { return qvtest::CountThreads(); }
size_t OpenDescriptors() { return qvtest::CountEntries("/proc/self/fd"); }

// A worker in the shape of the camera's own threads: it waits suspended and
// ends at the first turn that finds its stop flag set.
struct Worker {
    std::atomic<uint32_t>* stop;
    std::atomic<int> endedOnStop{0};
};

// A write that takes its time, as to a slow disk, after saying it began.
std::atomic<int> g_writeStarted{0};
ssize_t SlowWrite(int fd, const void* data, size_t count) {
    g_writeStarted = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return ::write(fd, data, count);
}

std::atomic<int> g_callbacks{0};
void CountCallback(void*, QV_ERROR, uint32_t) { ++g_callbacks; }

// A camera that stays busy: every request stays at the head of its queue.
class BusyServer final : public RequestServer {
public:
    ServeResult Serve(const QUEUE_NODE&) override { return ServeResult::Again(10); }
    void Announce(const char*) override {}
};

// Both flag bits set: a served request would call back whatever its result.
void QueueTwoRequests(CRequestQueue& queue) {
    ASSERT_EQ(queue.Add(QUEUE_SETTINGS, nullptr, CountCallback, 3, nullptr), QV_ERR_NONE);
    ASSERT_EQ(queue.Add(QUEUE_SETTINGS, nullptr, CountCallback, 3, nullptr), QV_ERR_NONE);
}

TEST(CameraObjectParts, AnObjectThatNeverRanCloseReleasesEverythingItHolds) {
    qvtest::TempDir dir;
    const std::string path = dir.Path("frames.raw");
    const size_t threadsBefore = ThreadsOfProcess();
    const size_t descriptorsBefore = OpenDescriptors();
    g_callbacks = 0;

    BusyServer busy;  // outlives the camera's queue
    auto cam = std::make_unique<COrvCamera>();
    // Calibration frames, work buffers and the X-calibration buffer.
    ASSERT_TRUE(cam->m_Cal.m_apBkgBuf[0].Allocate(640 * 480));
    ASSERT_TRUE(cam->m_Cal.m_apRefBuf[59].Allocate(640 * 480));
    ASSERT_TRUE(cam->m_Cal.m_apMultiPscBuf[0].Allocate(640 * 480));
    ASSERT_TRUE(cam->m_Cal.m_apWorkBuf[0].Allocate(1 << 20));
    ASSERT_TRUE(cam->m_Cal.m_pXCalBuf.Allocate(1024 * 32));
    // The request queue: its thread and two requests the busy camera keeps waiting.
    ASSERT_TRUE(cam->m_Queue.Start(busy));
    QueueTwoRequests(cam->m_Queue);
    // The raw writer mid-download: ring, open file, thread, in the middle of a write.
    ASSERT_EQ(cam->m_RawWriter.Start(4096, true), QV_ERR_NONE);
    cam->m_RawWriter.ops.write = SlowWrite;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    cam->m_RawWriter.SetFile(fd);
    uint8_t* slot = nullptr;
    ASSERT_EQ(cam->m_RawWriter.NextFreeSlot(slot), QV_ERR_NONE);
    std::memcpy(slot, "ORV-RAW", 8);
    g_writeStarted = 0;
    ASSERT_EQ(cam->m_RawWriter.Queue(8, true), QV_ERR_NONE);
    while (g_writeStarted.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The image-library handle.
    ASSERT_EQ(ImgOpen(&cam->m_Imaging.m_hImg), 1);

    EXPECT_EQ(ThreadsOfProcess(), threadsBefore + 2);
    EXPECT_EQ(qvtest::CountSettlingAt(OpenDescriptors, descriptorsBefore + 1), descriptorsBefore + 1);
    EXPECT_EQ(qvtest::ReadFile(path), "");  // the write has not reached the file yet

    cam.reset();

    EXPECT_EQ(qvtest::CountSettlingAt(ThreadsOfProcess, threadsBefore), threadsBefore);  // both joined
    EXPECT_EQ(qvtest::CountSettlingAt(OpenDescriptors, descriptorsBefore), descriptorsBefore);
    // Asked to stop, not killed: the write it was in ended whole before the file closed.
    EXPECT_EQ(qvtest::ReadFile(path), std::string("ORV-RAW", 8));
    EXPECT_EQ(g_callbacks.load(), 0);  // dropped requests are not served
}

TEST(CameraObjectParts, ReleasedQueueAndWriterAreEmptyAndMayBeReleasedAgain) {
    BusyServer busy;
    CRequestQueue queue;
    ASSERT_TRUE(queue.Start(busy));
    QueueTwoRequests(queue);
    EXPECT_EQ(queue.Pending(), 2u);
    g_callbacks = 0;
    queue.Stop();
    EXPECT_FALSE(queue.Running());
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(g_callbacks.load(), 0);
    queue.Stop();

    RAW_WRITER_STATE rawWriter;
    ASSERT_EQ(rawWriter.Start(512, true), QV_ERR_NONE);
    rawWriter.Release();
    EXPECT_TRUE(rawWriter.apRing[7].Empty());
    EXPECT_FALSE(rawWriter.HasFile());
    EXPECT_FALSE(rawWriter.Threaded());
    rawWriter.Release();
}

// Suspends twice before it first looks at its stop flag, as a worker does that
// has just found its queue empty when the stop request comes: one resume alone
// would leave it suspended for good.
uint32_t SuspendTwiceThenLook(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    OS_ThreadSuspend(nullptr);
    OS_ThreadSuspend(nullptr);
    if (worker->stop->load() != 0) worker->endedOnStop = 1;
    return 0;
}

TEST(CameraObjectParts, StoppingAWorkerWakesItUntilItHasEnded) {
    std::atomic<uint32_t> stop{0};
    Worker worker{.stop = &stop};
    OS_THREAD_HANDLE thread = OS_ThreadCreate(SuspendTwiceThenLook, &worker, 0);
    ASSERT_NE(thread, nullptr);
    StopAndJoin(thread, stop);
    EXPECT_EQ(thread, nullptr);
    EXPECT_EQ(stop.load(), 1u);
    EXPECT_EQ(worker.endedOnStop.load(), 1);

    OS_THREAD_HANDLE none = nullptr;  // nothing to stop
    std::atomic<uint32_t> untouched{0};
    StopAndJoin(none, untouched);
    EXPECT_EQ(untouched.load(), 0u);
}

}  // namespace
