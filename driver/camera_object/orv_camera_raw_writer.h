// The raw writer of a download to disk: a ring of eight frame buffers the
// camera reads into, in order, and the thread that writes the filled ones to
// the open image file, each whole and in the order they were filled, and frees
// them. The caller waits only for a free buffer, or at a flush for the ring to
// drain; while the writer writes one buffer the caller reads into the next.
// Families whose records are written on the caller's thread use the ring
// without the thread.
//
// Lock: m_lock guards every word both threads touch; m_work wakes the writer
// (a buffer queued, or the stop request), m_done wakes the caller (a buffer
// written). A wake-up is never lost: each side waits on its condition with
// the predicate it needs. The open file changes only while the ring is empty.
// The writer is stopped by request and joined; it is never cut off mid-write.
#pragma once

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "QvTypes.h"
#include "platform/buffer_slot.h"

constexpr uint32_t kRawWriterRing = 8;

// The file calls of the writer: the system's, or a test's that writes short,
// fails or is slow.
struct RawFileOps {
    ssize_t (*write)(int fd, const void* data, size_t count);
    int (*close)(int fd);
};
RawFileOps SystemFileOps();

class RAW_WRITER_STATE {
public:
    // Waits without a buffer written before the caller gives up.
    static constexpr uint32_t kProgressWaitMs = 4000;

    RAW_WRITER_STATE() = default;
    ~RAW_WRITER_STATE();
    RAW_WRITER_STATE(const RAW_WRITER_STATE&) = delete;
    RAW_WRITER_STATE& operator=(const RAW_WRITER_STATE&) = delete;

    // Allocates the eight buffers of slotBytes each and, with threaded, starts
    // the writer. QV_ERR_NO_RESOURCES, with nothing held, when either fails.
    QV_ERROR Start(size_t slotBytes, bool threaded);
    bool Started() const { return !apRing[0].Empty(); }
    bool Threaded() const { return m_thread.joinable(); }
    size_t SlotBytes() const { return apRing[0].Bytes(); }

    // The next buffer in ring order, once it is free: QV_ERR_TIMEOUT when the
    // writer wrote nothing for kProgressWaitMs while all eight were queued.
    QV_ERROR NextFreeSlot(uint8_t*& buffer);
    // Queues the buffer NextFreeSlot gave, `length` bytes of it; endsRecord:
    // the buffer completes a record of the recording. Without the thread the
    // bytes are written at once. The first write error (QV_ERR_PORT) from then on.
    QV_ERROR Queue(uint32_t length, bool endsRecord);
    // Waits until every queued buffer is written: the first write error, or
    // QV_ERR_TIMEOUT as NextFreeSlot.
    QV_ERROR Drain();

    // The file the queued buffers go to, written by the caller while the ring
    // is empty (after Drain). Writes bytes to it directly on the caller's thread.
    void SetFile(int fd);
    bool HasFile() const { return m_fd >= 0; }
    QV_ERROR WriteDirect(const void* data, size_t length);
    // Closes the file: QV_ERR_PORT when the close fails.
    QV_ERROR CloseFile();
    // Records written whole since Start.
    uint64_t RecordsWritten() const;
    // Milliseconds the writer spent writing since Start.
    uint32_t WriteMs() const;

    // Asks the writer to stop after the write it is in and joins it; buffers
    // still queued are dropped.
    void Stop();

    // Ends the download's resources: the writer is asked to stop after the
    // write it is in and joined, then the file closed, the buffers freed. Safe
    // to call again.
    void Release();

    std::array<BufferSlot<uint8_t>, kRawWriterRing> apRing;  // frame buffers, all of one size
    RawFileOps ops = SystemFileOps();
    uint32_t progressWaitMs = kProgressWaitMs;  // a test shortens it

private:
    void Run();
    // Writes all of data, continuing short writes: false on a failed write.
    bool WriteAll(const uint8_t* data, size_t length);
    // Waits for `done` while the writer makes progress.
    template <class Done>
    QV_ERROR WaitWhileProgressing(std::unique_lock<std::mutex>& lock, Done done);

    struct Entry {
        uint32_t length = 0;
        bool endsRecord = false;
    };
    mutable std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::array<Entry, kRawWriterRing> m_entries{};
    uint32_t m_head = 0;      // next buffer the writer writes
    uint32_t m_tail = 0;      // next buffer the caller fills
    uint32_t m_queued = 0;    // buffers queued or being written
    uint64_t m_progress = 0;  // buffers written or dropped
    uint64_t m_records = 0;   // records written whole
    uint32_t m_writeMs = 0;   // time the writer spent writing
    QV_ERROR m_error = QV_ERR_NONE;
    bool m_stop = false;
    int m_fd = -1;
    std::thread m_thread;
};
