// The band threads of an image handle's builds: started when a build first
// needs them and kept, waiting, until the handle is closed, so that a stream of
// frames starts no thread per frame. A build hands the crew a count of bands;
// the crew's threads and the calling thread take bands until none is left, and
// the call returns when every band has finished. Threads are stopped by a
// request and joined, never cancelled. Where threads cannot be started the
// calling thread does every band itself.
//
// A thread that finds nothing to do watches for the next job, or the calling
// thread for the last band, a short while before it sleeps: frames that follow
// each other closely then find the threads awake, and no frame waits for
// sleeping threads to be woken one by one.
//
// Lock: one mutex guards the job and the counters; one build at a time per
// crew (the handle's rule: one thread at a time per handle). Two atomics
// mirror what the watching threads look for; the mutex's values decide.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os_thread.h"

namespace pixform {

class BandCrew {
public:
    // Runs one band; false when the band failed.
    using BandFn = bool (*)(void* context, int band);
    // How a thread is started (the platform's OS_ThreadCreate; tests put a
    // starter in its place that cannot start any).
    using Starter = OS_THREAD_HANDLE (*)(OS_THREAD_ROUTINE routine, void* argument, uint8_t createSuspended);

    static constexpr int kMaxThreads = 127;  // besides the calling thread

    explicit BandCrew(Starter starter = &OS_ThreadCreate) : starter_(starter) {}
    ~BandCrew();
    BandCrew(const BandCrew&) = delete;
    BandCrew& operator=(const BandCrew&) = delete;

    // Runs fn(context, b) for every band b below count, on up to `threads`
    // threads and no more than count (the calling one among them); true when
    // every band succeeded.
    bool Run(int count, int threads, BandFn fn, void* context);
    // One thread per band.
    bool Run(int count, BandFn fn, void* context) { return Run(count, count, fn, context); }

    // Threads started and kept.
    int Threads() const { return started_; }

private:
    static uint32_t Worker(void* crew);
    void Serve();
    // Takes and runs bands of the current job until none is left; worker 0
    // is the calling thread, the crew's threads 1 and up.
    void TakeBands(std::unique_lock<std::mutex>& lock, int worker);
    // The band the worker takes next, -1 when none is left.
    int NextBand(int worker);

    Starter starter_;
    OS_THREAD_HANDLE threads_[kMaxThreads] = {};
    int started_ = 0;

    std::mutex m_;
    std::condition_variable wake_;     // a new job, or the request to stop
    std::condition_variable done_;     // the last band of a job finished
    uint64_t job_ = 0;                 // counts jobs, so a thread sees each new one once
    std::atomic<uint64_t> posted_{0};  // job_, and one more when asked to stop
    std::atomic<uint64_t> ended_{0};   // the last job whose bands have all finished
    bool stop_ = false;
    BandFn fn_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;  // bands of the current job
    // The bands are shared out in turn among the first `shares_` workers, the
    // same way for every frame of the same size, so that a band is mostly made
    // by the same thread, whose cache still holds the band's buffers from the
    // frame before; a worker done with its share takes the others' next bands.
    int shares_ = 1;
    int next_[kMaxThreads + 1] = {};  // each share's next band
    int joined_ = 0;                  // the crew's threads that have joined, each a worker number
    int finished_ = 0;                // bands finished
    bool failed_ = false;
};

}  // namespace pixform
