#include "imagelib/band_crew.h"

namespace pixform {

BandCrew::~BandCrew() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    for (int i = 0; i < started_; ++i) {
        OS_ThreadWait(threads_[i], OS_INFINITE);
        OS_ThreadDestroy(threads_[i]);  // finished: joined and freed, not cancelled
    }
}

bool BandCrew::Run(int count, BandFn fn, void* context) {
    if (count <= 0) return true;
    // Threads for the bands the calling thread does not take; those that cannot
    // be started leave their bands to the threads there are.
    const int wanted = count - 1 < kMaxThreads ? count - 1 : kMaxThreads;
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
    next_ = 0;
    finished_ = 0;
    failed_ = false;
    ++job_;
    wake_.notify_all();
    TakeBands(lock);
    done_.wait(lock, [&] { return finished_ == count_; });
    fn_ = nullptr;
    return !failed_;
}

void BandCrew::TakeBands(std::unique_lock<std::mutex>& lock) {
    while (next_ < count_) {
        const int band = next_++;
        const BandFn fn = fn_;
        void* const context = context_;
        lock.unlock();
        const bool ok = fn(context, band);
        lock.lock();
        if (!ok) failed_ = true;
        if (++finished_ == count_) done_.notify_all();
    }
}

uint32_t BandCrew::Worker(void* crew) {
    static_cast<BandCrew*>(crew)->Serve();
    return 0;
}

void BandCrew::Serve() {
    std::unique_lock lock(m_);
    // From 0: a thread started for a job already posted joins that job at once.
    uint64_t seen = 0;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || job_ != seen; });
        if (stop_) return;
        seen = job_;
        TakeBands(lock);
    }
}

}  // namespace pixform
