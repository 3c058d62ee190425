/*
 * Writes filled frame buffers to an image file, on a thread of its own or, without one, inside
 * Queue. The caller repeats NextFreeSlot, fill and Queue, and drains before it changes or closes
 * the file. Queue advances m_tail, Run advances m_head, and m_queued tells a full ring from an
 * empty one. The first write error stays in m_error until Release, and Queue and Drain report it.
 */
#include "driver/camera_object/orv_camera_raw_writer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "platform/os_clock.h"

RawFileOps SystemFileOps() { return {.write = &::write, .close = &::close}; }

RAW_WRITER_STATE::~RAW_WRITER_STATE() { Release(); }

// Releases first, so starting again ends the earlier thread, closes its file and clears the stop
// flag and error, which would otherwise carry over.
QV_ERROR RAW_WRITER_STATE::Start(size_t slotBytes, bool threaded) {
    Release();
    for (auto& slot : apRing) {
        if (!slot.Allocate(slotBytes)) {
            Release();
            return QV_ERR_NO_RESOURCES;
        }
    }
    if (threaded) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            Release();
            return QV_ERR_NO_RESOURCES;
        }
    }
    return QV_ERR_NONE;
}

// The bound applies to a stall, not to the whole wait: each buffer handed back changes m_progress
// and starts the time anew. With 4000 ms, eight buffers of 3 s each drain in about 24 s without a
// timeout.
template <class Done>
QV_ERROR RAW_WRITER_STATE::WaitWhileProgressing(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) {
        const uint64_t before = m_progress;
        const bool moved = m_done.wait_for(lock, std::chrono::milliseconds(progressWaitMs),
                                           [&] { return done() || m_progress != before; });
        if (!moved) return QV_ERR_TIMEOUT;
    }
    return QV_ERR_NONE;
}

QV_ERROR RAW_WRITER_STATE::NextFreeSlot(uint8_t*& buffer) {
    std::unique_lock lock(m_lock);
    const QV_ERROR waited = WaitWhileProgressing(lock, [&] { return m_queued < kRawWriterRing; });
    if (waited != QV_ERR_NONE) return waited;
    // m_tail moves only in Queue, so asking twice gives the same buffer. Without the thread it
    // never moves and the first buffer serves each time.
    buffer = apRing[m_tail].Data();
    return QV_ERR_NONE;
}

QV_ERROR RAW_WRITER_STATE::Queue(uint32_t length, bool endsRecord) {
    const uint32_t slot = m_tail;
    if (!Threaded()) {
        // Written on the caller's thread, from the buffer it just filled.
        const uint32_t start = OS_GetTickCount();
        const bool written = WriteAll(apRing[slot].Data(), length);
        std::lock_guard guard(m_lock);
        // The unsigned difference holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        m_writeMs += OS_GetTickCount() - start;
        if (!written && m_error == QV_ERR_NONE) m_error = QV_ERR_PORT;
        if (written && endsRecord) ++m_records;
        return m_error;
    }
    QV_ERROR error;
    {
        std::lock_guard guard(m_lock);
        m_entries[slot] = {length, endsRecord};
        m_tail = (m_tail + 1) % kRawWriterRing;
        ++m_queued;
        error = m_error;
    }
    // Every queued buffer wakes the writer, also after a failed write: it hands
    // the buffer back unwritten, so that a drain does not wait for it.
    m_work.notify_one();
    return error;
}

QV_ERROR RAW_WRITER_STATE::Drain() {
    std::unique_lock lock(m_lock);
    const QV_ERROR waited = WaitWhileProgressing(lock, [&] { return m_queued == 0; });
    // A write error is reported ahead of a timeout, as it tells the cause.
    if (m_error != QV_ERR_NONE) return m_error;
    return waited;
}

void RAW_WRITER_STATE::SetFile(int fd) {
    std::lock_guard guard(m_lock);
    m_fd = fd;
}

QV_ERROR RAW_WRITER_STATE::WriteDirect(const void* data, size_t length) {
    return WriteAll(static_cast<const uint8_t*>(data), length) ? QV_ERR_NONE : QV_ERR_PORT;
}

QV_ERROR RAW_WRITER_STATE::CloseFile() {
    int fd;
    {
        std::lock_guard guard(m_lock);
        fd = m_fd;
        // Forgotten before the close, so that Release does not close the same descriptor again,
        // even when this close fails.
        m_fd = -1;
    }
    if (fd < 0) return QV_ERR_NONE;
    return ops.close(fd) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

uint64_t RAW_WRITER_STATE::RecordsWritten() const {
    std::lock_guard guard(m_lock);
    return m_records;
}

uint32_t RAW_WRITER_STATE::WriteMs() const {
    std::lock_guard guard(m_lock);
    return m_writeMs;
}

// Goes on after a short write: if 600 of 1000 bytes are taken, the next call offers the other 400.
// An interrupted call is repeated; a return of 0 counts as failure, so the loop cannot spin
// without progress.
bool RAW_WRITER_STATE::WriteAll(const uint8_t* data, size_t length) {
    if (m_fd < 0) return false;
    while (length != 0) {
        const ssize_t n = ops.write(m_fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

void RAW_WRITER_STATE::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_work.wait(lock, [&] { return m_stop || m_queued != 0; });
        // Tested before the queue, so a stop leaves the buffers still queued unwritten.
        if (m_stop) return;
        const uint32_t slot = m_head;
        const Entry entry = m_entries[slot];
        bool written = false;
        if (m_error == QV_ERR_NONE) {
            // The caller fills other buffers meanwhile; this one is the writer's
            // until it is handed back below.
            lock.unlock();
            const uint32_t start = OS_GetTickCount();
            written = WriteAll(apRing[slot].Data(), entry.length);
            const uint32_t spent = OS_GetTickCount() - start;
            lock.lock();
            m_writeMs += spent;
            if (!written) m_error = QV_ERR_PORT;
        }
        // After a failed write the rest are dropped: the download ends.
        if (written && entry.endsRecord) ++m_records;
        m_head = (m_head + 1) % kRawWriterRing;
        // Lowered only after the write, so the buffer counts as taken throughout and NextFreeSlot
        // cannot hand it out meanwhile.
        --m_queued;
        ++m_progress;
        m_done.notify_all();
    }
}

void RAW_WRITER_STATE::Stop() {
    {
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard guard(m_lock);
        m_stop = true;
    }
    m_work.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void RAW_WRITER_STATE::Release() {
    Stop();
    // The writer has ended: nothing writes to the file any more.
    if (m_fd >= 0) ops.close(m_fd);
    m_fd = -1;
    for (auto& slot : apRing) slot.Release();
    m_entries = {};
    m_head = m_tail = m_queued = 0;
    m_progress = m_records = 0;
    m_writeMs = 0;
    m_error = QV_ERR_NONE;
    m_stop = false;
}
