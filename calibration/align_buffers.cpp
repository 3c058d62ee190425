/*
 * Widens calibration planes inside their own buffers, so that rows measured without margin columns
 * gain the left and right margins of the sensor's frames. CalibrationRowMargins picks the margins
 * from the sensor type and calibration layout, and AlignCalibrationBuffers takes them and selects
 * which of the store's slots to widen. Nothing records that a slot has been widened, so a second
 * pass over the same data would misread the widened rows as narrow ones.
 */
#include "calibration/align_buffers.h"

#include <algorithm>
#include <vector>

#include "calibration/expand_buffer.h"
#include "camera/models/sensor_types.h"

namespace {

// The 1024-column sensor: its frames keep 34 dark columns on the left, and on
// the right 6 at the 1016-column width of calibration, 30 otherwise.
constexpr uint32_t kJ4AcquiringLeft = 32;
constexpr uint32_t kJ4Left = 34;
constexpr uint32_t kJ4CalibrationWidth = 1016;
constexpr uint32_t kJ4RightAtCalibrationWidth = 6;
constexpr uint32_t kJ4Right = 30;
constexpr uint32_t kTr7mLeft = 16;
constexpr uint32_t kDefaultLeft = 32;

constexpr uint16_t kUnitGain = 1024;         // gain 1.0
constexpr size_t kKeptReferenceSamples = 4;  // the reference frames' leading words stay as measured
constexpr uint32_t kPlanesPerGroup = 3;
constexpr uint32_t kPolynomialPlanesPerGroup = 4;

// Widens one slot in place; a slot that is absent or too small is left alone.
template <typename T>
void Widen(BufferSlot<T>& slot, uint32_t width, uint32_t height, RowMargins margins, T fill, size_t keep) {
    const size_t samples = size_t{width} * height;
    const size_t widened = (size_t{margins.left} + width + margins.right) * height;
    // The slot must already be allocated at the widened size: 1024 x 1024 samples with a left
    // margin of 32 need 1056 * 1024 = 1081344.
    if (slot.Empty() || slot.Count() < samples || slot.Count() < widened) return;
    // The expansion writes into the slot it would be reading, so it works from a copy.
    const std::vector<T> measured(slot.Data(), slot.Data() + samples);
    ExpandBuffer<T>(slot.Span(), measured, width, height, margins.left, margins.right, 0, 0, fill);
    // Runs after the expansion, which puts margin fill over the first row's leading samples.
    std::copy_n(measured.begin(), std::min(keep, samples), slot.Data());
}

template <typename T, size_t N>
void WidenRange(std::array<BufferSlot<T>, N>& slots, uint64_t first, uint64_t count, uint32_t width, uint32_t height,
                RowMargins margins, T fill, size_t keep) {
    // Slots past the end of the array are skipped without an error.
    for (uint64_t i = first; i < first + count && i < N; ++i)
        Widen(slots[static_cast<size_t>(i)], width, height, margins, fill, keep);
}

}  // namespace

// The sensor type is tested before the layout, and curCalAcquiring matters only for the two J4
// sensor types.
RowMargins CalibrationRowMargins(const CalibrationView& cam, uint32_t width, bool curCalAcquiring) {
    const uint32_t sensor = cam.view.id.sensorType;
    if (sensor == kSensorJ4 || sensor == kSensorJ4Variant) {
        if (curCalAcquiring) return {kJ4AcquiringLeft, 0};
        // A width of 1016 gives rows of 34 + 1016 + 6 = 1056 samples, a width of 1024 gives 34 +
        // 1024 + 30 = 1088.
        return {kJ4Left, width == kJ4CalibrationWidth ? kJ4RightAtCalibrationWidth : kJ4Right};
    }
    switch (cam.view.traits.calibration) {
    case CalibrationLayout::TR7M: return {kTr7mLeft, 0};
    case CalibrationLayout::TR9M: return {cam.view.darkCols, 0};
    case CalibrationLayout::Qv0:
    case CalibrationLayout::Qv3:
    case CalibrationLayout::Qv4:
    case CalibrationLayout::Qv5:
    case CalibrationLayout::Qv6:
    case CalibrationLayout::Qv7:
    case CalibrationLayout::D3:
    case CalibrationLayout::D:
    case CalibrationLayout::D5:
    case CalibrationLayout::J3:
    case CalibrationLayout::J4:
    case CalibrationLayout::J5:
    case CalibrationLayout::Text:
    case CalibrationLayout::P3:
    case CalibrationLayout::P4:
    case CalibrationLayout::P5:
    case CalibrationLayout::J6:
    case CalibrationLayout::J10:
    case CalibrationLayout::Z9:
    case CalibrationLayout::Z4:
    case CalibrationLayout::Z5:
    case CalibrationLayout::Z10:
    case CalibrationLayout::Z7:
    case CalibrationLayout::TR7:
    case CalibrationLayout::Z16:
    case CalibrationLayout::PciX: break;
    }
    return {kDefaultLeft, 0};
}

// Returns false, with no buffer touched, when the widened plane exceeds limitSamples. True does
// not mean that every slot was widened, as Widen passes over absent or small ones.
bool AlignCalibrationBuffers(CalibrationStore& store, uint32_t kind, uint32_t width, uint32_t height, uint32_t group,
                             RowMargins margins, uint32_t multiPointGroups, size_t limitSamples) {
    const uint64_t widened = (uint64_t{margins.left} + width + margins.right) * height;
    if (widened > limitSamples) return false;
    const uint64_t planes = uint64_t{kPlanesPerGroup} * multiPointGroups;
    switch (kind) {
    case static_cast<uint32_t>(AlignedBuffers::CurrentGain):
        Widen<uint16_t>(store.m_pCurGainBuf, width, height, margins, kUnitGain, 0);
        break;
    case static_cast<uint32_t>(AlignedBuffers::References):
        WidenRange<uint16_t>(store.m_apRefBuf, 0, planes, width, height, margins, 0, kKeptReferenceSamples);
        break;
    case static_cast<uint32_t>(AlignedBuffers::MultiPoint):
        WidenRange<float>(store.m_apMultiPscBuf, 0, planes, width, height, margins, 0.0f, 0);
        break;
    default:
        // Any other kind widens the four planes of one group: group 2 covers slots 8 to 11.
        WidenRange<float>(store.m_apMultiPscBuf, uint64_t{kPolynomialPlanesPerGroup} * group, kPolynomialPlanesPerGroup,
                          width, height, margins, 0.0f, 0);
        break;
    }
    return true;
}
