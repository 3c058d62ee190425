/*
 * Walks every slot of the store through one template, so releasing, counting and pointer lookup
 * cover the same slots. A slot member left out of that walk would be missed by all three.
 */
#include "calibration/calibration_store.h"

#include <functional>

namespace {

// Applies `visit` to every slot group of the store, in declaration order.
template <typename Store, typename Visit>
void ForEachGroup(Store& store, Visit visit) {
    visit(store.m_apWorkBuf);
    visit(store.m_apBkgBuf);
    visit(store.m_apBkgBuf2);
    visit(store.m_apPscBuf);
    visit(store.m_apCurBkgBuf);
    // A one-element span lets visitors loop over a lone slot as they do over the arrays.
    visit(std::span(&store.m_pCurGainBuf, 1));
    visit(store.m_apAdcOffsetBuf);
    visit(store.m_apMultiPscBuf);
    visit(store.m_apRefBuf);
    visit(std::span(&store.m_pXCalBuf, 1));
}

}  // namespace

void CalibrationStore::ReleaseAll() {
    ForEachGroup(*this, [](auto&& slots) {
        for (auto& slot : slots) slot.Release();
    });
}

size_t CalibrationStore::HeldBytes() const {
    size_t bytes = 0;
    // The leading :: reaches the free function, which this method's own name would otherwise hide.
    ForEachGroup(*this, [&](const auto& slots) { bytes += ::HeldBytes(slots); });
    return bytes;
}

size_t CalibrationStore::BytesFrom(const void* p) const {
    size_t bytes = 0;
    ForEachGroup(*this, [&](const auto& slots) {
        for (const auto& slot : slots) {
            if (slot.Empty()) continue;
            const auto* begin = reinterpret_cast<const unsigned char*>(slot.Data());
            // The end is exclusive: in a 64-byte slot, begin + 16 gives 48, begin + 64 no match.
            const auto* at = static_cast<const unsigned char*>(p);
            // Pointers into different arrays compare through std::less only.
            if (!std::less<>()(at, begin) && std::less<>()(at, begin + slot.Bytes())) bytes = begin + slot.Bytes() - at;
        }
    });
    return bytes;
}
