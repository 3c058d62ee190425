// A thread that reads one datagram source until it is asked to end: the part
// every listening thread of a port shares. It owns the source, the stop flag
// and the thread; its owner gives the loop. Stop raises the stop flag, which
// the loop is to look at within each wait, joins the thread, and only then
// closes the source, once, so that nothing reads a closed socket.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os_thread.h"
#include "ports/common/command_channel.h"

namespace qvport {

class CDatagramThread {
public:
    using Loop = std::function<void()>;

    CDatagramThread() = default;
    ~CDatagramThread() { Stop(); }
    CDatagramThread(const CDatagramThread&) = delete;
    CDatagramThread& operator=(const CDatagramThread&) = delete;

    // Runs `loop` on a new thread that owns `source`. False when it already
    // runs, when there is no source, or when the thread cannot be made (the
    // source is closed then and nothing runs).
    bool Start(std::unique_ptr<CDatagramSource> source, Loop loop);
    // Ends the thread, waits for it and closes the source; when no thread
    // runs, only closes the source.
    void Stop();
    bool Running() const { return m_hThread != nullptr; }

    // For the loop: its source, and whether it is asked to end.
    CDatagramSource& Source() const { return *m_pSource; }
    bool StopRequested() const { return m_bStop.load() != 0; }

private:
    static uint32_t Run(void* self);

    std::unique_ptr<CDatagramSource> m_pSource;
    Loop m_loop;
    std::atomic<uint32_t> m_bStop{0};
    OS_THREAD_HANDLE m_hThread = nullptr;
};

}  // namespace qvport
