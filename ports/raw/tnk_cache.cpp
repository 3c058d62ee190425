/*
 * A filtered read gets its neighbour list from TnkNeighbours, and PlanTnkSlots matches it against
 * the frame numbers the cache keeps. The plan records new numbers before any samples exist, so the
 * slots marked in fill must then be filled through Slot.
 */
#include "ports/raw/tnk_cache.h"

#include <algorithm>
#include <new>

namespace {

constexpr int32_t kBefore = kTnkNeighbours / 2;  // neighbours before the frame, and after it
constexpr int kNoSlot = -1;

}  // namespace

TnkNeighbourList TnkNeighbours(uint32_t frame, uint32_t frameCount) {
    TnkNeighbourList list;
    const int64_t last = static_cast<int64_t>(frameCount) - 1;
    for (int k = 0; k < kTnkNeighbours; ++k) {
        const int64_t step = k < kBefore ? k - kBefore : k - kBefore + 1;
        // Signed 64-bit arithmetic keeps frame 1 minus 4 from wrapping. Frame 1 of 10 yields 0, 0,
        // 0, 0, 2, 3, 4, 5; a frame count of 0 yields all zeros.
        list[k] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{frame} + step, 0, std::max<int64_t>(last, 0)));
    }
    return list;
}

TnkSlotPlan PlanTnkSlots(const TnkNeighbourList& neighbours, TnkSlotFrames& slots) {
    TnkSlotPlan plan;
    plan.slotOf.fill(kNoSlot);
    std::array<bool, kTnkSlots> claimed{};
    for (int k = 0; k < kTnkNeighbours; ++k)
        for (int s = 0; s < kTnkSlots; ++s)
            if (slots[s] == neighbours[k]) {
                plan.slotOf[k] = s;
                claimed[s] = true;
                break;
            }
    // Eight neighbours can claim at most eight of the nine slots, so a free one always remains. In
    // steady forward playback the spare keeps the current frame, which the next read needs as a
    // neighbour.
    for (bool emptyOnly : {true, false}) {
        for (int s = 0; s < kTnkSlots; ++s) {
            if (claimed[s] || (emptyOnly && slots[s] != kTnkEmptySlot)) continue;
            const auto next = std::find(plan.slotOf.begin(), plan.slotOf.end(), kNoSlot);
            if (next == plan.slotOf.end()) return plan;
            const int32_t frame = neighbours[static_cast<size_t>(next - plan.slotOf.begin())];
            slots[s] = frame;
            claimed[s] = true;
            plan.fill[s] = true;
            for (int k = 0; k < kTnkNeighbours; ++k)
                if (plan.slotOf[k] == kNoSlot && neighbours[k] == frame) plan.slotOf[k] = s;
        }
    }
    return plan;
}

void CTnkCache::Release() {
    // Swapping with a temporary frees the memory, which clear() would keep as capacity.
    for (auto& buffer : m_apTnkBuf) std::vector<uint16_t>().swap(buffer);
    Forget();
}

uint16_t* CTnkCache::Slot(int i, size_t samples) {
    std::vector<uint16_t>& buffer = m_apTnkBuf[static_cast<size_t>(i)];
    if (buffer.size() < samples) {
        try {
            buffer.resize(samples);
        } catch (const std::bad_alloc&) {
            // The plan may already have entered a frame number here; left in place, a later read
            // would take the slot as filled.
            m_anTnkFrame[static_cast<size_t>(i)] = kTnkEmptySlot;
            return nullptr;
        }
    }
    return buffer.data();
}
