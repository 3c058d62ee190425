// The 1024-byte border block of the last KF or BN frame read, as the camera
// object keeps it for QvReadBorderData and the frame's time stamp, and the few
// fields of it the read-out reads.
//
// The block is written by a read (under the port lock) while an application
// thread may copy it out without that lock: it has a small lock of its own, so
// a reader always gets one whole block, never half of two. A read-out fills a
// block of its own first and stores it once, whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

constexpr uint32_t kBorderDataBytes = 1024;  // per-frame metadata block of KF and BN frames

using BorderBytes = std::array<uint8_t, kBorderDataBytes>;

// Fields of the block in host byte order (the transports turn the camera's
// big-endian block around before they deliver it). Unaligned: read by value.
constexpr size_t kBorderSensorKindOffset = 8;  // 1 colour, 2 grey
constexpr uint8_t kBorderColourSensor = 1;
constexpr size_t kBorderPixelLayoutOffset = 230;  // 1 to 4; Bayer code (layout + 3) & 3
constexpr size_t kBorderFrameWidthOffset = 289;   // u16: width of the image the transport delivers
constexpr size_t kBorderFrameHeightOffset = 291;  // u16: its height

inline uint16_t BorderU16(const uint8_t* block, size_t offset) {
    uint16_t v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

class CBorderBlock {
public:
    CBorderBlock() = default;
    CBorderBlock(const CBorderBlock&) = delete;
    CBorderBlock& operator=(const CBorderBlock&) = delete;

    // Replaces the block with kBorderDataBytes bytes from `block`.
    void Store(const uint8_t* block) {
        std::lock_guard guard(m_lock);
        std::memcpy(m_bytes.data(), block, kBorderDataBytes);
    }
    // Copies the first min(size, kBorderDataBytes) bytes to `out`; returns how many.
    size_t CopyTo(void* out, size_t size) const {
        const size_t n = std::min<size_t>(size, kBorderDataBytes);
        std::lock_guard guard(m_lock);
        std::memcpy(out, m_bytes.data(), n);
        return n;
    }
    // The whole block as it is now.
    BorderBytes Snapshot() const {
        std::lock_guard guard(m_lock);
        return m_bytes;
    }

private:
    mutable std::mutex m_lock;
    BorderBytes m_bytes{};
};
