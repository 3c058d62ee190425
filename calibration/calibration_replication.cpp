// Words used below: a set is what an application uploads per group (a pair of
// reference frames, a triple of parameter planes, four polynomial planes); a
// band is the run of slots the camera reads for one group of sets, "stride"
// slots long.
#include "calibration/calibration_replication.h"

#include <algorithm>
#include <cstring>

namespace {

// The cameras that replicate do so from this firmware on (above it).
constexpr uint32_t kReplicatingAbove = 146;

// With camera-side processing, the Z4 layout's 15 groups are read as 3 bands
// of 5 sets, its 14 groups as 7 bands of 2.
struct Bands {
    uint32_t bands = 0;
    uint32_t setsPerBand = 0;
};
constexpr Bands kFifteenGroups = {3, 5};
constexpr Bands kFourteenGroups = {7, 2};

// Without a banded layout, with camera-side processing: the first set is
// copied into the next four; without processing the first two sets are copied
// into the next four pairs of sets.
constexpr uint32_t kFirstSetCopies = 4;
constexpr uint32_t kFirstTwoSetsCopies = 4;
constexpr uint32_t kFirstTwoSets = 2;

// Polynomial planes: each of 7 groups of two sets gets its first set copied
// into its second.
constexpr uint32_t kPolynomialGroups = 7;
constexpr uint32_t kPolynomialSetsPerGroup = 2;

std::optional<Bands> BandsOf(const CalibrationView& cam) {
    if (cam.view.traits.calibration != CalibrationLayout::Z4 || cam.procLevel == 0) return std::nullopt;
    const uint32_t fw = cam.view.id.firmware;
    if (fw > kZ4FourteenAbove) return kFourteenGroups;
    if (fw > kZ4FifteenAbove) return kFifteenGroups;
    return std::nullopt;
}

// Copies of `count` buffers from `from` to `to`, one buffer at a time.
void AddRun(std::vector<SlotCopy>& copies, uint32_t from, uint32_t to, uint32_t count, bool announced) {
    for (uint32_t k = 0; k < count; ++k) copies.push_back({from + k, to + k, announced});
}

std::vector<SlotCopy> BandedSchedule(Bands layout, uint32_t setSize) {
    const uint32_t stride = layout.setsPerBand * setSize;
    std::vector<SlotCopy> copies;
    // Set i of the upload opens band i. The highest band first: each band's
    // first slots lie at or above its set's own slots, so a set is moved before
    // a lower band's copy overwrites it.
    for (uint32_t band = layout.bands - 1; band >= 1; --band)
        AddRun(copies, band * setSize, band * stride, setSize, false);
    // Then each band is filled with copies of its first set.
    for (uint32_t band = 0; band < layout.bands; ++band)
        for (uint32_t set = 1; set < layout.setsPerBand; ++set)
            AddRun(copies, band * stride, band * stride + set * setSize, setSize, true);
    return copies;
}

std::vector<SlotCopy> SetsSchedule(const CalibrationView& cam, uint32_t setSize) {
    if (const std::optional<Bands> bands = BandsOf(cam)) return BandedSchedule(*bands, setSize);
    std::vector<SlotCopy> copies;
    if (cam.procLevel != 0) {
        for (uint32_t copy = 1; copy <= kFirstSetCopies; ++copy) AddRun(copies, 0, copy * setSize, setSize, false);
    } else {
        const uint32_t block = kFirstTwoSets * setSize;
        for (uint32_t copy = 1; copy <= kFirstTwoSetsCopies; ++copy) AddRun(copies, 0, copy * block, block, false);
    }
    return copies;
}

std::vector<SlotCopy> PolynomialSchedule() {
    std::vector<SlotCopy> copies;
    const uint32_t setSize = SlotsPerSet(ApplicationBuffer::Polynomial);
    const uint32_t groupSize = kPolynomialSetsPerGroup * setSize;
    for (uint32_t group = 0; group < kPolynomialGroups; ++group)
        AddRun(copies, group * groupSize, group * groupSize + setSize, setSize, true);
    return copies;
}

template <typename T, size_t N>
std::vector<SlotCopy> CopyWithin(std::array<BufferSlot<T>, N>& slots, std::span<const SlotCopy> copies) {
    std::vector<SlotCopy> made;
    for (const SlotCopy& copy : copies) {
        if (copy.from >= N || copy.to >= N || copy.from == copy.to) continue;
        BufferSlot<T>& from = slots[copy.from];
        BufferSlot<T>& to = slots[copy.to];
        if (from.Empty() || to.Empty()) continue;
        std::memcpy(to.Data(), from.Data(), std::min(from.Count(), to.Count()) * sizeof(T));
        made.push_back(copy);
    }
    return made;
}

}  // namespace

std::optional<ApplicationBuffer> ApplicationBufferOf(uint32_t type) {
    switch (type) {
    case static_cast<uint32_t>(ApplicationBuffer::Background):
    case static_cast<uint32_t>(ApplicationBuffer::References):
    case static_cast<uint32_t>(ApplicationBuffer::Parameters):
    case static_cast<uint32_t>(ApplicationBuffer::Polynomial): return static_cast<ApplicationBuffer>(type);
    default: return std::nullopt;
    }
}

bool ReplicatesUploads(const CalibrationView& cam) {
    return cam.view.traits.line == SensorLine::P4 && cam.view.id.firmware > kReplicatingAbove;
}

std::vector<SlotCopy> UploadReplication(const CalibrationView& cam, ApplicationBuffer kind) {
    if (!ReplicatesUploads(cam)) return {};
    switch (kind) {
    case ApplicationBuffer::Background: return {};
    case ApplicationBuffer::References:
    case ApplicationBuffer::Parameters: return SetsSchedule(cam, SlotsPerSet(kind));
    case ApplicationBuffer::Polynomial: return PolynomialSchedule();
    }
    return {};
}

std::vector<SlotCopy> ReplicateSlots(CalibrationStore& store, ApplicationBuffer kind,
                                     std::span<const SlotCopy> copies) {
    switch (kind) {
    case ApplicationBuffer::Background: return {};
    case ApplicationBuffer::References: return CopyWithin(store.m_apRefBuf, copies);
    case ApplicationBuffer::Parameters:
    case ApplicationBuffer::Polynomial: return CopyWithin(store.m_apMultiPscBuf, copies);
    }
    return {};
}
