// The raw writer of a download to disk: the ring of frame buffers the camera
// reads into, the thread that writes them to the open image file, and the words
// both sides use to hand ring halves over. All zero until a download runs. When
// the camera object goes, a writer still running is asked to stop and joined,
// the file is closed and the ring freed, whether or not the download ended.
//
// Lock: none. The caller's thread (reads into slots) and the writer thread
// (writes slots to disk) coordinate through bIdle, the pending indices and
// suspend/resume, so the writer never writes a slot the caller is filling; the
// flags both sides read are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "driver/camera_object/orv_camera_slot.h"
#include "platform/os_thread.h"

constexpr uint32_t kRawWriterRing = 8;

struct RAW_WRITER_STATE {
    RAW_WRITER_STATE() = default;
    ~RAW_WRITER_STATE();
    RAW_WRITER_STATE(const RAW_WRITER_STATE&) = delete;
    RAW_WRITER_STATE& operator=(const RAW_WRITER_STATE&) = delete;

    // Ends the download's resources: the writer is stopped and joined, the file
    // closed, the ring freed. Safe to call again.
    void Release();

    std::array<BufferSlot<uint8_t>, kRawWriterRing> apRing;  // frame buffers, all of one size
    OS_THREAD_HANDLE hThread = nullptr;                      // null when the download writes synchronously
    std::atomic<uint32_t> bStop{0};
    std::atomic<uint32_t> bIdle{0};  // 1 while the writer is not writing
    uint32_t nFirstPending = 0;      // ring index, 9 = none pending
    uint32_t nLastPending = 0;
    uint32_t nWriteLength = 0;  // bytes
    uint32_t nWriteError = 0;   // 0 or QV_ERR_PORT
    FILE* pFile = nullptr;      // the open image file
    uint32_t bSegmented = 0;
    uint32_t nFramesPerSegment = 0;
};
