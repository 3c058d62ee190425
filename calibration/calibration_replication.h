// Completing the calibration buffers an application uploads before they are
// saved. Cameras whose own processing reads full groups of reference frames,
// parameter planes or polynomial planes expect every slot of a group filled,
// while the application supplies one set per group: the uploaded sets are
// copied into the other slots first. The schedule is a list of slot copies
// worked out from the camera alone; ReplicateSlots carries it out between the
// slots that are allocated.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "calibration/calibration_layout.h"
#include "calibration/calibration_store.h"

// The kinds of buffer an application uploads, by the type number it passes.
enum class ApplicationBuffer : uint32_t {
    Background = 0,  // a background frame (m_apBkgBuf)
    References = 2,  // a multi-point reference frame (m_apRefBuf), two per set
    Parameters = 3,  // a multi-point parameter plane (m_apMultiPscBuf), three per set
    Polynomial = 4,  // a polynomial parameter plane (m_apMultiPscBuf), four per set
};

// Slots one set of the kind takes: one per group of the file's multi-point
// groups (one frame for backgrounds).
constexpr uint32_t SlotsPerSet(ApplicationBuffer kind) {
    switch (kind) {
    case ApplicationBuffer::Background: return 1;
    case ApplicationBuffer::References: return 2;
    case ApplicationBuffer::Parameters: return 3;
    case ApplicationBuffer::Polynomial: return 4;
    }
    return 1;
}

// The kind of a type number; none for the numbers that upload nothing.
std::optional<ApplicationBuffer> ApplicationBufferOf(uint32_t type);

// One buffer copied into another slot of the same kind.
struct SlotCopy {
    uint32_t from = 0;
    uint32_t to = 0;
    bool announced = false;  // a copy within a group, which the debug output names
    friend constexpr bool operator==(const SlotCopy&, const SlotCopy&) = default;
};

// The camera's processing reads its multi-point buffers in full groups.
bool ReplicatesUploads(const CalibrationView& cam);

// The copies that complete the buffers of a kind before they are saved, in
// order; none for backgrounds and for cameras that do not replicate. Each copy
// reads a set as the application supplied it or as an earlier copy of the same
// schedule made it, never a slot that was overwritten first.
std::vector<SlotCopy> UploadReplication(const CalibrationView& cam, ApplicationBuffer kind);

// Carries out the copies between slots of the kind's bank (references: the
// reference frames; parameters and polynomial: the multi-point planes). A copy
// whose source or destination is not allocated is skipped; one between slots
// of different sizes copies what both hold. The copies made, in order.
std::vector<SlotCopy> ReplicateSlots(CalibrationStore& store, ApplicationBuffer kind, std::span<const SlotCopy> copies);
