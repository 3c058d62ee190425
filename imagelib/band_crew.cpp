#include "imagelib/band_crew.h"

#include <immintrin.h>

#include <chrono>

namespace pixform {

namespace {

// How long a thread with nothing to do keeps watching before it sleeps: about
// the gap between the frames of a fast stream's builds, far below a frame.
constexpr std::chrono::microseconds kWatch{200};
constexpr int kPausesPerLook = 64;  // pauses between two looks at the clock

// True as soon as seen() is, false when kWatch has passed first.
template <class Seen>
bool Watch(Seen seen) {
    const auto until = std::chrono::steady_clock::now() + kWatch;
    for (;;) {
        for (int i = 0; i < kPausesPerLook; ++i) {
            if (seen()) return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= until) return seen();
    }
}

}  // namespace

BandCrew::~BandCrew() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
        posted_.store(job_ + 1, std::memory_order_release);
    }
    wake_.notify_all();
    for (int i = 0; i < started_; ++i) {
        OS_ThreadWait(threads_[i], OS_INFINITE);
        OS_ThreadDestroy(threads_[i]);  // finished: joined and freed, not cancelled
    }
}

bool BandCrew::Run(int count, int threads, BandFn fn, void* context) {
    if (count <= 0) return true;
    // Threads besides the calling one; those that cannot be started leave
    // their bands to the threads there are.
    const int helpers = (threads < count ? threads : count) - 1;
    const int wanted = helpers < kMaxThreads ? helpers : kMaxThreads;
    while (started_ < wanted) {
        OS_THREAD_HANDLE t = nullptr;
        try {
            t = starter_(&BandCrew::Worker, this, 0);
        } catch (...) {
            t = nullptr;  // a thread that cannot be had, for whatever reason
        }
        if (!t) break;
        OS_ThreadSetProcessorIndex(t, started_ + 1);
        threads_[started_++] = t;
    }
    std::unique_lock lock(m_);
    fn_ = fn;
    context_ = context;
    count_ = count;
    shares_ = started_ + 1 < threads ? started_ + 1 : threads;
    if (shares_ > count) shares_ = count;
    if (shares_ < 1) shares_ = 1;
    for (int w = 0; w < shares_; ++w) next_[w] = w;
    finished_ = 0;
    failed_ = false;
    ++job_;
    posted_.store(job_, std::memory_order_release);
    wake_.notify_all();
    TakeBands(lock, 0);
    if (finished_ != count_) {
        const uint64_t job = job_;
        lock.unlock();
        Watch([&] { return ended_.load(std::memory_order_acquire) == job; });
        lock.lock();
    }
    done_.wait(lock, [&] { return finished_ == count_; });
    fn_ = nullptr;
    return !failed_;
}

int BandCrew::NextBand(int worker) {
    // Its own share first, in order, then from the other shares.
    for (int i = 0; i < shares_; ++i) {
        const int w = (worker + i) % shares_;
        if (next_[w] < count_) {
            const int band = next_[w];
            next_[w] += shares_;
            return band;
        }
    }
    return -1;
}

void BandCrew::TakeBands(std::unique_lock<std::mutex>& lock, int worker) {
    for (int band = NextBand(worker); band >= 0; band = NextBand(worker)) {
        const BandFn fn = fn_;
        void* const context = context_;
        lock.unlock();
        const bool ok = fn(context, band);
        lock.lock();
        if (!ok) failed_ = true;
        if (++finished_ == count_) {
            ended_.store(job_, std::memory_order_release);
            done_.notify_all();
        }
    }
}

uint32_t BandCrew::Worker(void* crew) {
    static_cast<BandCrew*>(crew)->Serve();
    return 0;
}

void BandCrew::Serve() {
    std::unique_lock lock(m_);
    const int worker = ++joined_;
    // From 0: a thread started for a job already posted joins that job at once.
    uint64_t seen = 0;
    for (;;) {
        if (!stop_ && job_ == seen) {
            lock.unlock();
            Watch([&] { return posted_.load(std::memory_order_acquire) != seen; });
            lock.lock();
        }
        wake_.wait(lock, [&] { return stop_ || job_ != seen; });
        if (stop_) return;
        seen = job_;
        TakeBands(lock, worker);
    }
}

}  // namespace pixform
