// The calibration store of a camera object: every calibration frame, the
// read-out's work buffers and the X-calibration buffer, each in a slot that owns
// its memory and knows its size. The calibration procedures fill the slots, the
// read-outs read them, Close empties them, and whatever is still held when the
// camera object goes is freed with it, whether or not Close ran.
//
// Lock: none of its own. The slots are filled and emptied by Open, Close and the
// calibration procedures, which run under the port lock; the read-outs read them
// under the same lock.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/buffer_slot.h"

constexpr uint32_t kCalSlots = 128;        // background and single-point gain slots per bank
constexpr uint32_t kMultiPointSlots = 60;  // multi-point planes, and reference frames (two per group index)
constexpr uint32_t kCurBkgSlots = 6;
constexpr uint32_t kAdcOffsetSlots = 16;  // at most 12 in use
constexpr uint32_t kWorkBuffers = 3;
constexpr size_t kXCalSamplesPerRow = 32;  // dark samples the X-calibration buffer keeps per row

struct CalibrationStore {
    CalibrationStore() = default;
    ~CalibrationStore() = default;  // each slot frees what it holds
    CalibrationStore(const CalibrationStore&) = delete;
    CalibrationStore& operator=(const CalibrationStore&) = delete;

    // Empties every slot: what Close frees.
    void ReleaseAll();
    // Bytes held by all slots together; 0 once everything is released.
    size_t HeldBytes() const;
    // Bytes from `p` to the end of the slot that holds it: how much may be read
    // through a pointer handed out into the store. 0 when no slot holds it.
    size_t BytesFrom(const void* p) const;

    std::array<BufferSlot<uint8_t>, kWorkBuffers> m_apWorkBuf;          // image work buffers of the read-out
    std::array<BufferSlot<uint16_t>, kCalSlots> m_apBkgBuf;             // background frames of bank 1
    std::array<BufferSlot<uint16_t>, kCalSlots> m_apBkgBuf2;            // background frames of bank 2
    std::array<BufferSlot<uint16_t>, kCalSlots> m_apPscBuf;             // single-point gains, 1024 = 1.0
    std::array<BufferSlot<uint16_t>, kCurBkgSlots> m_apCurBkgBuf;       // current-conditions backgrounds
    BufferSlot<uint16_t> m_pCurGainBuf;                                 // current-conditions gains, 1024 = 1.0
    std::array<BufferSlot<uint8_t>, kAdcOffsetSlots> m_apAdcOffsetBuf;  // ADC offset rows
    std::array<BufferSlot<float>, kMultiPointSlots> m_apMultiPscBuf;    // multi-point sensitivity planes
    std::array<BufferSlot<uint16_t>, kMultiPointSlots> m_apRefBuf;      // reference frames
    BufferSlot<uint16_t> m_pXCalBuf;  // 32 dark samples per row for the maximum height (height x 64 bytes)
    uint32_t m_nCalRoiHeight = 0;     // geometry of the calibration frames
    uint32_t m_nCalRoiWidth = 0;
};

// A slot a calibration procedure writes: a plan may write slots the buffer
// model never allocated, which get `count` elements of `fill` on the first
// write. Null when the slot stays empty (no memory, or a count of 0).
template <class T>
T* SlotForWrite(BufferSlot<T>& slot, size_t count, T fill = T{}) {
    if (slot.Empty()) {
        if (!slot.Allocate(count) || slot.Empty()) return nullptr;
        if (fill != T{}) std::fill_n(slot.Data(), slot.Count(), fill);
    }
    return slot.Data();
}
