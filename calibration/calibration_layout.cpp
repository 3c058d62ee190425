// Legend of the count rules: fw = firmware, V = the camera file's option word
// (nSensorVariant), NG = new generation, PL = camera-side processing level,
// sub = sub-model, F = the camera has flash. "Halved" counts are divided by 2
// when PL is non-zero: the camera then removes half of what the host would.
#include "calibration/calibration_layout.h"

#include <algorithm>
#include <cstring>

#include <iterator>
#include <limits>

#include "calibration/calibration_store.h"
#include "camera/models/enum_count.h"

namespace {

using CL = CalibrationLayout;
using CR = CalibrationCountRule;
using CS = CalibrationSamples;
using SB = SecondBank;

// clang-format off
constexpr CalibrationLayoutRow kLayouts[] = {
    {.layout = CL::Qv0,  .counts = CR::Revision, .samples = CS::None, .curBackgrounds = 4},
    {.layout = CL::Qv3,  .counts = CR::Revision, .curBackgrounds = 1},
    {.layout = CL::Qv4,  .backgrounds = 24, .singlePoint = 3, .samples = CS::Bytes, .adcRows = 12,
     .adcBytesPerColumn = 2, .curBackgrounds = 6},
    {.layout = CL::Qv5,  .counts = CR::Flash, .backgrounds = 48, .singlePoint = 2, .flashBackgrounds = 16,
     .samples = CS::Bytes, .adcRows = 8, .adcBytesPerColumn = 1, .curBackgrounds = 4},
    {.layout = CL::Qv6,  .backgrounds = 8, .singlePoint = 2, .samples = CS::Bytes, .curBackgrounds = 2},
    {.layout = CL::Qv7,  .backgrounds = 48, .singlePoint = 2, .samples = CS::Bytes, .adcRows = 8,
     .adcBytesPerColumn = 1, .curBackgrounds = 4},
    {.layout = CL::D3,   .backgrounds = 16, .singlePoint = 8, .samples = CS::Bytes, .adcRows = 8,
     .adcBytesPerColumn = 1, .curBackgrounds = 2},
    {.layout = CL::D,    .counts = CR::Revision, .samples = CS::None, .curBackgrounds = 2},
    {.layout = CL::D5,   .backgrounds = 12, .singlePoint = 4, .samples = CS::Bytes, .curBackgrounds = 2},
    {.layout = CL::J3,   .counts = CR::J3, .depthNewGen = 10, .adcRows = 8, .adcBytesPerColumn = 1,
     .secondBank = SB::Yes, .curBackgrounds = 2},
    {.layout = CL::J4,   .counts = CR::J4, .depthOldGen = 10, .depthNewGen = 10, .secondBank = SB::Yes,
     .curBackgrounds = 2},
    {.layout = CL::J5,   .counts = CR::J5, .depthNewGen = 10, .secondBank = SB::NewGenOnly, .curBackgrounds = 2},
    {.layout = CL::Text, .backgrounds = 1, .singlePoint = 1, .samples = CS::Bytes, .curBackgrounds = 1},
    {.layout = CL::P3,   .counts = CR::P3, .depthNewGen = 10, .adcRows = 8, .adcBytesPerColumn = 1,
     .secondBank = SB::NewGenOnly, .curBackgrounds = 2},
    {.layout = CL::P4,   .counts = CR::P4, .depthOldGen = 10, .depthNewGen = 10, .secondBank = SB::Yes,
     .curBackgrounds = 2},
    {.layout = CL::P5,   .counts = CR::P5, .depthNewGen = 10, .secondBank = SB::NewGenOnly, .curBackgrounds = 2},
    {.layout = CL::J6,   .counts = CR::J6, .depthOldGen = 12, .depthNewGen = 16, .curBackgrounds = 2},
    {.layout = CL::J10,  .backgrounds = 3, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10,
     .secondBank = SB::Yes, .curBackgrounds = 2},
    {.layout = CL::Z9,   .backgrounds = 3, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10,
     .nativeWidth = 1920, .nativeHeight = 1080, .curBackgrounds = 2},
    {.layout = CL::Z4,   .counts = CR::Z4, .depthOldGen = 10, .depthNewGen = 10, .nativeWidth = 1024,
     .nativeHeight = 1024, .curBackgrounds = 2},
    {.layout = CL::Z5,   .counts = CR::Z5, .depthOldGen = 10, .depthNewGen = 10, .curBackgrounds = 2},
    {.layout = CL::Z10,  .backgrounds = 3, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10,
     .nativeWidth = 2560, .nativeHeight = 1608, .curBackgrounds = 2},
    {.layout = CL::Z7,   .backgrounds = 3, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10, .curBackgrounds = 2},
    {.layout = CL::TR7,  .backgrounds = 3, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10,
     .nativeWidth = 1280, .nativeHeight = 864, .curBackgrounds = 2},
    {.layout = CL::TR7M, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10, .nativeWidth = 1280,
     .nativeHeight = 864, .curBackgrounds = 2},
    {.layout = CL::Z16,  .backgrounds = 1, .multiPoint = 1, .depthOldGen = 10, .depthNewGen = 10, .curBackgrounds = 2},
    {.layout = CL::TR9M, .multiPoint = 3, .depthOldGen = 10, .depthNewGen = 10, .nativeWidth = 1920,
     .nativeHeight = 1080, .curBackgrounds = 2},
    {.layout = CL::PciX, .multiPoint = 1, .depthOldGen = 10, .depthNewGen = 10, .curBackgrounds = 1},
};
// clang-format on

constexpr bool RowsInLayoutOrder() {
    // CalibrationLayoutOf indexes the table by the enum value, so a row out of place would hand a
    // camera another model's numbers.
    for (size_t i = 0; i < std::size(kLayouts); ++i)
        if (static_cast<size_t>(kLayouts[i].layout) != i) return false;
    return true;
}
static_assert(RowsInLayoutOrder());
static_assert(std::size(kLayouts) == kEnumCount<CalibrationLayout>);

// Hardware revisions up to this one have a single frame of each kind.
constexpr uint32_t kSingleFrameRevision = 1;
constexpr uint32_t kRevisionFrames = 8;
// J6: background slots of the old and new generation (three steps of 33 and 36 sizes).
constexpr uint32_t kJ6Slots = 99;
constexpr uint32_t kJ6SlotsNewGen = 108;

// Firmware from which the rules give more frames.
constexpr uint32_t kJ3FewBackgroundsAbove = 111;  // J3 sub-models 0 and 3: 2 backgrounds after, 8 up to it
constexpr uint32_t kJ4EarlyFirmwareMax = 109;     // J4: 5 frames up to it
constexpr uint32_t kTenFramesAbove = 157;         // J3 and J4: 10 frames after it, 1 before
constexpr uint32_t kJ5ReducedAbove = 129;         // J5: multi-point groups after it
constexpr uint32_t kPTenFramesAbove = 146;        // P3 and P4: 10 frames after it, 2 before

// Integer division drops the odd half: 5 frames become 2 when the camera processes.
uint32_t HalvedWithProcessing(const CalibrationView& cam, uint32_t count) {
    return cam.procLevel != 0 ? count / 2 : count;
}

// 64-bit product reported in 32 bits: past that, UINT32_MAX, so an allocation fails.
uint32_t Saturated(uint64_t value) {
    // The comparison has to come before the narrowing: 65536 x 65536 is 2^32, which a plain cast
    // would turn into 0.
    return value > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                        : static_cast<uint32_t>(value);
}

const CalibrationLayoutRow& RowOf(const CalibrationView& cam) {
    return CalibrationLayoutOf(cam.view.traits.calibration);
}

}  // namespace

const CalibrationLayoutRow& CalibrationLayoutOf(CalibrationLayout layout) {
    const auto index = static_cast<size_t>(layout);
    // A value outside the table falls back to row 0, Qv0, which keeps no calibration samples. The
    // reference points into the static table and stays valid for the whole run.
    return kLayouts[index < std::size(kLayouts) ? index : 0];
}

// The row's own numbers serve only the Fixed and Flash rules; the others derive the counts from
// the camera's identity, option word and processing level. The order in each result is
// backgrounds, single-point frames, multi-point groups.
CalibrationFrameCounts CalibrationFrames(const CalibrationView& cam) {
    const CalibrationLayoutRow& row = RowOf(cam);
    const CameraIdentity& id = cam.view.id;
    const uint32_t fw = id.firmware;
    const uint32_t sub = id.subModel;
    const bool variant = cam.view.file.nSensorVariant != 0;
    const bool pl = cam.procLevel != 0;
    switch (row.counts) {
    case CR::Fixed: return {row.backgrounds, row.singlePoint, row.multiPoint};
    case CR::Revision: {
        const uint32_t n = id.hwRevision <= kSingleFrameRevision ? 1 : kRevisionFrames;
        return {n, n, 0};
    }
    // Flash changes the background count alone: Qv5 has 16 with flash and 48 without, and 2
    // single-point frames either way.
    case CR::Flash: return {id.hasFlash != 0 ? row.flashBackgrounds : row.backgrounds, row.singlePoint, row.multiPoint};
    case CR::J3:
        // Sub-models 0 and 3 have single-point frames and the rest multi-point groups, so the two
        // kinds never occur together here. For the first two, firmware 111 gives 8 backgrounds and
        // 112 gives 2; for the rest, 157 gives 1 and 158 gives 10.
        if (sub == 0 || sub == 3)
            return {fw <= kJ3FewBackgroundsAbove ? 8u : 2u, 2, 0};
        else {
            const uint32_t n = fw > kTenFramesAbove ? 10 : 1;
            return {n, 0, n};
        }
    case CR::J4: {
        // The count does not simply grow with the firmware: 109 gives 5, 110 to 157 give 1, and
        // 158 gives 10.
        const uint32_t n = fw <= kJ4EarlyFirmwareMax ? 5 : (fw > kTenFramesAbove ? 10 : 1);
        return {n, 0, n};
    }
    case CR::J5: {
        // Firmware 129 gives 6, 6, 0 whatever the option word; firmware 130 gives 6, 6, 2 when the
        // word is zero and 2, 0, 2 when it is not.
        const bool reduced = variant && fw > kJ5ReducedAbove;
        return {reduced ? 2u : 6u, reduced ? 0u : 6u, fw > kJ5ReducedAbove ? 2u : 0u};
    }
    case CR::P3: {
        const uint32_t later = HalvedWithProcessing(cam, fw > kPTenFramesAbove ? 10 : 2);
        // The old generation's 16 backgrounds are never halved. In the new generation, sub-model 3
        // with firmware 147 gives 10, 0, 10, or 5, 0, 5 with processing; sub-model 2 gives 2, 2,
        // 0, or 1, 2, 0 with processing.
        const uint32_t backgrounds =
            id.newGen == 0 ? 16 : HalvedWithProcessing(cam, sub > 2 && fw > kPTenFramesAbove ? 10 : 2);
        return {backgrounds, sub > 2 ? 0u : 2u, sub <= 2 ? 0u : later};
    }
    case CR::P4: {
        // Sub-model 0 takes 5 whatever its firmware, so processing leaves it 2. Firmware 147 on
        // another sub-model gives 10, or 5 with processing.
        const uint32_t n = HalvedWithProcessing(cam, sub == 0 ? 5 : (fw > kPTenFramesAbove ? 10 : 2));
        return {n, 0, n};
    }
    // A non-zero option word removes the 6 single-point frames and cuts the backgrounds from 6 to
    // 2. Processing halves backgrounds and groups but not the single-point frames: 6, 6, 2 becomes
    // 3, 6, 1.
    case CR::P5: return {HalvedWithProcessing(cam, variant ? 2 : 6), variant ? 0u : 6u, pl ? 1u : 2u};
    case CR::Z5: return {HalvedWithProcessing(cam, variant ? 2 : 6), 0, pl ? 1u : 2u};
    case CR::J6: return {id.newGen != 0 ? kJ6SlotsNewGen : kJ6Slots, 0, 0};
    case CR::Z4: {
        // The higher threshold must be tested first, as firmware above 191 is also above 176. 192
        // gives 14, 177 to 191 give 15, and only older firmware looks at the processing level.
        const uint32_t n = fw > kZ4FourteenAbove ? 14 : (fw > kZ4FifteenAbove ? 15 : (pl ? 5 : 10));
        return {n, 0, n};
    }
    }
    return {};
}

uint32_t CalibrationBufferSize(const CalibrationView& cam, bool inBytes) {
    const _CAMERA_FILE& file = cam.view.file;
    switch (RowOf(cam).samples) {
    case CS::None: return 0;
    case CS::Bytes: return Saturated(uint64_t{file.nMaxWidth} * file.nMaxHeight);
    case CS::Words: {
        // With camera-side processing the frames carry the dark columns too.
        const uint64_t width = uint64_t{file.nMaxWidth} + (cam.procLevel != 0 ? cam.view.darkCols : 0);
        // The width is widened to 64 bits before the products so that Saturated sees the true
        // size. For 1920 x 1080 with processing and 24 dark columns, 1944 x 1080 is 2099520
        // samples, or 4199040 bytes.
        return Saturated(width * file.nMaxHeight * (inBytes ? 2 : 1));
    }
    }
    return 0;
}

uint32_t NativeSensorWidth(const CalibrationView& cam) {
    const CalibrationLayoutRow& row = RowOf(cam);
    return row.nativeWidth != 0 ? row.nativeWidth : cam.view.file.nMaxWidth;
}

uint32_t NativeSensorHeight(const CalibrationView& cam) {
    const CalibrationLayoutRow& row = RowOf(cam);
    return row.nativeHeight != 0 ? row.nativeHeight : cam.view.file.nMaxHeight;
}

uint32_t CalibrationNativeBufferSize(const CalibrationView& cam, bool inBytes) {
    // The dark columns are counted whatever the processing level: the native
    // frame is the sensor's own.
    const uint64_t width = uint64_t{NativeSensorWidth(cam)} + cam.view.darkCols;
    return Saturated(width * NativeSensorHeight(cam) * (inBytes ? 2 : 1));
}

uint32_t CalibrationPixelDepth(const CalibrationView& cam) {
    const CalibrationLayoutRow& row = RowOf(cam);
    // The generation picks the column: J6 has 12 bits when old and 16 when new, while J5 has 0
    // when old and 10 when new.
    return cam.view.id.newGen != 0 ? row.depthNewGen : row.depthOldGen;
}

bool SupportsPlusCalibration(const CalibrationView& cam) {
    switch (RowOf(cam).secondBank) {
    case SB::No: return false;
    case SB::Yes: return true;
    case SB::NewGenOnly: return cam.view.id.newGen != 0;
    }
    return false;
}

uint32_t BackgroundRawBufferSize(const CalibrationView& cam) {
    const _CAMERA_FILE& file = cam.view.file;
    uint64_t bytes = uint64_t{file.nMaxWidth} * file.nMaxHeight;
    if (RowOf(cam).samples == CS::Words) bytes *= 2;
    // Both conditions count: the plus setting on a camera without a second bank leaves the size
    // whole. A 1920 x 1080 frame of 16-bit samples takes 4147200 bytes, and 2073600 in plus mode
    // with that bank.
    if (SupportsPlusCalibration(cam) && file.Settings.bPlus != 0) bytes /= 2;
    return Saturated(bytes);
}

uint32_t AdcOffsetsCount(const CalibrationView& cam) { return RowOf(cam).adcRows; }

uint32_t AdcOffsetRowBytes(const CalibrationView& cam) {
    // Zero for layouts without ADC rows. Qv4 has 2 bytes per column, so 1280 columns make a row of
    // 2560 bytes, and AdcOffsetsCount gives 12 such rows.
    return Saturated(uint64_t{cam.view.file.nMaxWidth} * RowOf(cam).adcBytesPerColumn);
}

uint32_t CurrentBackgroundSlots(const CalibrationView& cam) { return RowOf(cam).curBackgrounds; }

std::optional<PerSlotBytes> BackgroundSlotBytes(const CalibrationView& cam) {
    // Keyed on the same rule that sets the slot count in CalibrationFrames, so a layout given that
    // rule gets per-slot sizes as well.
    if (RowOf(cam).counts != CR::J6) return std::nullopt;
    PerSlotBytes sizes{};
    J6InitROISizeArray(static_cast<int>(cam.view.id.newGen), sizes);
    return sizes;
}

uint32_t RoundUpToCalibrationPage(uint32_t bytes) {
    // The sum is made in 64 bits because in 32 a size near the limit would wrap to a tiny one.
    // 4096 stays 4096, 4097 becomes 8192, and 0 stays 0.
    return Saturated((uint64_t{bytes} + kCalibrationPage - 1) / kCalibrationPage * kCalibrationPage);
}

MultiPointBuffers MultiPointLayout(const CalibrationView& cam, bool polynomial, bool noFile) {
    // The window-per-slot layout keeps its multi-point data in its background slots.
    if (RowOf(cam).counts == CR::J6) return {};
    const _CAMERA_FILE& file = cam.view.file;
    uint32_t groups = CalibrationFrames(cam).multiPoint;
    uint32_t samples = 0;
    if (groups != 0 && noFile) {
        // A player's planes come from its recording: one group of the recorded frame in pages.
        samples = RoundUpToCalibrationPage(file.nMaxPixels);
        groups = 1;
    } else if (cam.procLevel == 0) {
        samples = Saturated(uint64_t{file.nMaxWidth} * file.nMaxHeight);
    } else if (cam.view.FlashPlayer() || cam.view.traits.trMini) {
        // These process on the native sensor frame.
        samples = CalibrationNativeBufferSize(cam, false);
    } else {
        samples = Saturated((uint64_t{file.nMaxWidth} + cam.view.darkCols) * file.nMaxHeight);
    }
    constexpr uint32_t kPolynomialPlanes = 4;  // per group: three coefficients and a spare
    constexpr uint32_t kParameterPlanes = 3;   // per group: three parameters, three references
    const uint32_t perGroup = polynomial ? kPolynomialPlanes : kParameterPlanes;
    // Clamping before the products keeps planes and references within kMultiPointSlots. Where the
    // slots suffice, 10 groups need 40 planes and no references in the polynomial layout, or 30
    // planes and 30 references in the other.
    groups = std::min(groups, kMultiPointSlots / perGroup);
    return {.groups = groups,
            .planes = perGroup * groups,
            .references = polynomial ? 0 : kParameterPlanes * groups,
            .samples = groups != 0 ? samples : 0,
            .polynomial = polynomial};
}

void FillOwnCalibrationBackground(BufferSlot<uint16_t>& slot, bool byteSamples, size_t bytes) {
    if (slot.Empty()) return;
    if (byteSamples) {
        // Sets each byte to 192, so two 8-bit samples share one uint16_t of the slot. memset keeps
        // only the low byte of its value, so the level must stay at or below 255 for this branch.
        std::memset(slot.Data(), kOwnCalibrationBackground, std::min(bytes, slot.Bytes()));
    } else {
        // Halving turns the byte count into samples: 8 bytes give 4 samples of 192, and an odd
        // last byte is left out.
        std::fill_n(slot.Data(), std::min(bytes / 2, slot.Count()), kOwnCalibrationBackground);
    }
}
