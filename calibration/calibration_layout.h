// The calibration banks a camera keeps, as a function of what it is: how many
// background, single-point and multi-point frames, their sizes and sample
// depth, the ADC offset rows, the second (plus-mode) bank and the native sensor
// size the frames are measured in. One row per CalibrationLayout (the model
// table's column), plus the small rules by sub-model, firmware, option word,
// generation, processing level, hardware revision and flash. The camera object
// wraps these (orv_camera_calibration_geometry.cpp); tests call them on a view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "camera/camera_view.h"
#include "camera/roi_j6.h"
#include "platform/buffer_slot.h"

// How a layout's frame counts are found: fixed numbers of its row, or a rule.
enum class CalibrationCountRule : uint8_t {
    Fixed,     // the row's numbers
    Revision,  // 1 of each up to hardware revision 1, 8 after
    Flash,     // fewer backgrounds with flash
    J3,
    J4,
    J5,
    P3,
    P4,
    P5,
    Z5,
    J6,
    Z4,
};

// Size of the samples of a background frame.
enum class CalibrationSamples : uint8_t {
    None,   // no calibration frames
    Bytes,  // 8-bit samples
    Words,  // 16-bit samples
};

// Whether a layout has the second, plus-mode bank.
enum class SecondBank : uint8_t { No, Yes, NewGenOnly };

struct CalibrationLayoutRow {
    CalibrationLayout layout;
    CalibrationCountRule counts = CalibrationCountRule::Fixed;
    uint8_t backgrounds = 0;       // Fixed: background frames
    uint8_t singlePoint = 0;       // Fixed: single-point gain frames
    uint8_t multiPoint = 0;        // Fixed: multi-point groups
    uint8_t flashBackgrounds = 0;  // Flash: backgrounds with flash (the row's count without)
    CalibrationSamples samples = CalibrationSamples::Words;
    uint8_t depthOldGen = 0;  // bits per background sample in the file; 0: unpacked
    uint8_t depthNewGen = 0;
    uint8_t adcRows = 0;            // ADC offset rows kept
    uint8_t adcBytesPerColumn = 0;  // bytes of an ADC row per column of the maximum width
    SecondBank secondBank = SecondBank::No;
    uint16_t nativeWidth = 0;  // native sensor size; 0: the camera file's maximum
    uint16_t nativeHeight = 0;
    uint8_t curBackgrounds = 0;  // current-conditions background slots
};

const CalibrationLayoutRow& CalibrationLayoutOf(CalibrationLayout layout);

// What the calibration rules read of a camera beyond its view.
struct CalibrationView {
    const CameraView& view;
    uint32_t procLevel = 0;  // camera-side processing level; non-zero halves some counts
};

struct CalibrationFrameCounts {
    uint32_t backgrounds = 0;
    uint32_t singlePoint = 0;
    uint32_t multiPoint = 0;  // groups
    friend constexpr bool operator==(const CalibrationFrameCounts&, const CalibrationFrameCounts&) = default;
};

CalibrationFrameCounts CalibrationFrames(const CalibrationView& cam);

// Firmware of the Z4 layout above which it keeps 15 multi-point groups, and 14
// above the second; the uploads' replication arranges them by the same steps.
inline constexpr uint32_t kZ4FifteenAbove = 176;
inline constexpr uint32_t kZ4FourteenAbove = 191;

// Samples (bytes with inBytes) of one calibration frame at the maximum size,
// with the dark columns when the camera processes them itself; 0 for layouts
// without frames. 8-bit layouts ignore inBytes. A size past 32 bits is
// reported as UINT32_MAX, so an allocation of it fails rather than shrinks.
uint32_t CalibrationBufferSize(const CalibrationView& cam, bool inBytes);
// The native sensor size with the dark columns, in samples (bytes with inBytes).
uint32_t CalibrationNativeBufferSize(const CalibrationView& cam, bool inBytes);
uint32_t NativeSensorWidth(const CalibrationView& cam);
uint32_t NativeSensorHeight(const CalibrationView& cam);
// Bits per background sample in the calibration file; 0: stored unpacked.
uint32_t CalibrationPixelDepth(const CalibrationView& cam);
// The camera keeps a second, plus-mode bank.
bool SupportsPlusCalibration(const CalibrationView& cam);
// Bytes of one background frame written beside a raw recording: half in plus mode
// for cameras with the second bank.
uint32_t BackgroundRawBufferSize(const CalibrationView& cam);
uint32_t AdcOffsetsCount(const CalibrationView& cam);
// Bytes of one ADC offset row.
uint32_t AdcOffsetRowBytes(const CalibrationView& cam);

// Current-conditions background slots the camera keeps.
uint32_t CurrentBackgroundSlots(const CalibrationView& cam);

// Layouts whose background slots each hold the frame of one predefined window
// have a byte size per slot (the window's); the others none (every slot holds
// CalibrationBufferSize(1) bytes).
using PerSlotBytes = std::array<uint32_t, kJ6RoiSizeSlots>;
std::optional<PerSlotBytes> BackgroundSlotBytes(const CalibrationView& cam);

// Player frames are read in whole pages: bytes raised to the next multiple of
// 4096, UINT32_MAX (an allocation that fails) when that does not fit 32 bits.
constexpr uint32_t kCalibrationPage = 4096;
uint32_t RoundUpToCalibrationPage(uint32_t bytes);

// A camera that calibrates itself but finds no background on the host gets a
// flat background of this level instead of zero: the first `bytes` of the slot,
// as bytes for 8-bit layouts, else as 16-bit samples, never past the slot.
inline constexpr uint16_t kOwnCalibrationBackground = 192;
void FillOwnCalibrationBackground(BufferSlot<uint16_t>& slot, bool byteSamples, size_t bytes);

// The multi-point buffers for the current settings: float planes
// (m_apMultiPscBuf) and 16-bit reference frames (m_apRefBuf), each of `samples`
// samples. Polynomial layout: four planes per group, neutral 0, 0, 1.0, 0;
// three-parameter layout: three planes of 1.0 and three references of 0 per
// group. noFile: the player's own planes of one group of the recording's frame
// size (width x height in pages) instead of the file's. Layouts without
// multi-point buffers give zero planes. Counts never exceed the slots.
struct MultiPointBuffers {
    uint32_t groups = 0;      // groups as the file stores them
    uint32_t planes = 0;      // float planes
    uint32_t references = 0;  // reference frames
    uint32_t samples = 0;     // samples per plane and per reference frame
    bool polynomial = false;
    friend constexpr bool operator==(const MultiPointBuffers&, const MultiPointBuffers&) = default;
};
MultiPointBuffers MultiPointLayout(const CalibrationView& cam, bool polynomial, bool noFile);
