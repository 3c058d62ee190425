// What reached an application's announcement callback, in order, for tests of
// the transports that announce from a thread of their own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

// What reached an application's announcement callback, in order.
class AnnouncementLog {
public:
    static void Callback(void* context, char* text) {
        auto* self = static_cast<AnnouncementLog*>(context);
        std::lock_guard lock(self->m_mutex);
        self->m_texts.push_back(text);
        self->m_changed.notify_all();
    }
    // Waits for the n-th text (a generous bound: the event, not the time, is tested).
    bool WaitFor(size_t n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_texts.size() >= n; });
    }
    std::vector<std::string> Texts() {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_texts;
};

}  // namespace qvtest
