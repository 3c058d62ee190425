// The noise filter's cache of unpacked frames: nine slots, each holding the
// 16-bit samples of one frame of the recording, kept from one filtered read to
// the next so that sequential playback unpacks one new frame per read. Owner:
// the player, from its open to its close, under the port lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ports/raw/tnk_filter.h"

inline constexpr int kTnkSlots = 9;
inline constexpr int32_t kTnkEmptySlot = -1;

using TnkNeighbourList = std::array<int32_t, kTnkNeighbours>;
using TnkSlotFrames = std::array<int32_t, kTnkSlots>;

// The neighbours of frame F in list order, F-4 .. F-1, F+1 .. F+4, each held
// to 0 .. frameCount - 1 (near the ends a neighbour repeats, or is F itself).
TnkNeighbourList TnkNeighbours(uint32_t frame, uint32_t frameCount);

// Which slot serves each neighbour, and which slots this read fills.
struct TnkSlotPlan {
    std::array<int, kTnkNeighbours> slotOf;  // per neighbour
    std::array<bool, kTnkSlots> fill{};      // the slot gets its (new) frame in this read
};

// Assigns the neighbours to slots, updating the slots' frame numbers: a
// neighbour already held keeps its slot (the first that holds it); the others
// take, in list order, first the empty slots and then the slots no neighbour of
// this read claimed, in slot order. Equal neighbours share one slot.
TnkSlotPlan PlanTnkSlots(const TnkNeighbourList& neighbours, TnkSlotFrames& slots);

class CTnkCache {
public:
    CTnkCache() { Forget(); }

    // Every slot empty. The buffers are kept.
    void Forget() { m_anTnkFrame.fill(kTnkEmptySlot); }
    // Slots hold frames of one sample count: another count empties them.
    void Prepare(size_t samples) {
        if (samples != m_nSamples) Forget();
        m_nSamples = samples;
    }
    // Frees the buffers and empties the slots.
    void Release();

    TnkSlotFrames& Frames() { return m_anTnkFrame; }
    // Slot i's buffer holding at least `samples` samples; null when memory runs
    // out (the slot is then empty).
    uint16_t* Slot(int i, size_t samples);

    // Starts the filter's workers; the tests set one that fails.
    TnkWorkerStart m_startWorker = StartTnkWorker;

private:
    std::array<std::vector<uint16_t>, kTnkSlots> m_apTnkBuf;
    TnkSlotFrames m_anTnkFrame;
    size_t m_nSamples = 0;  // samples held by every filled slot
};
