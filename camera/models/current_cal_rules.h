// How each camera line is calibrated for the conditions of the moment (the
// current background and the current gains), keyed by the model table's curCal
// column: how its frames are recorded and read, which samples and window the
// neutral set-up takes, how many frames are averaged, and how its calibration
// is laid out when it goes to the camera. The sensor rules below are keyed by
// the sensor type (the model table's sensorType column).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/model_selectors.h"
#include "camera/models/sensor_types.h"

// How the current background is recorded and read.
enum class CurBkgReading : uint8_t {
    Plain,         // 42 frames; 16 even frames by byte address, odd ones through the generic read-out;
                   // single-frame recordings when the exposure reaches the period
    Words,         // 42 frames; 16-bit frames 1-16 by byte address into one buffer
    EvenOdd,       // 42 frames; even frames 10-40 by byte address, odd ones into the second buffer
    EvenOddGrab,   // as EvenOdd inside a grab, frames by index
    Grab,          // 42 frames inside a grab, 16 frames by index into the buffer the exposure picks,
                   // then the background gain of them
    Window,        // 80 frames, 32 even frames 8-70 at frame-size addresses, odd ones into the second buffer
    WindowOrList,  // as Window on the new generation; else by the camera's address list of 81 frames
    Board,         // 100 frames with a long settling pause, 32 frames by index, then the background gain
};

// The samples of the neutral set-up.
enum class CurSamples : uint8_t {
    Bytes,          // 8-bit frames
    Words,          // 16-bit frames of 10 bits
    Words12,        // 16-bit frames of 12 bits
    WordsOnNewGen,  // Words on the new generation, else Bytes
};

// The window of the neutral set-up.
enum class CurWindow : uint8_t {
    Keep,        // the current window
    Full,        // the full maximum width from column 0
    FullOldGen,  // Full on the old generation when the read-out variant word is above 1, else Keep
};

// The progress steps of a current background of T frames.
enum class CurBkgProgress : uint8_t {
    Single,          // T + 1
    Double,          // 2T + 1
    DoubleWhenLong,  // 2T + 1 when the exposure reaches the period, else T + 1
};

struct CurrentCalRules {
    CurrentCalRow row;
    CurBkgReading reading = CurBkgReading::Plain;
    CurSamples samples = CurSamples::Bytes;
    CurWindow window = CurWindow::Keep;
    CurBkgProgress progress = CurBkgProgress::Single;
    uint8_t bkgBytesPerPixel = 1;  // of the background section written to the CurCfg file
    uint8_t bkgBuffers = 4;        // buffers of that section
    // Plain: the slot of the even frames when the exposure stays below the period, and when it reaches it.
    uint8_t shortSlot = 0;
    uint8_t longSlot = 2;
    bool alwaysSingleFrames = false;  // Plain: single-frame recordings whatever the exposure
    uint8_t gainShift = 4;            // the gains average 2^shift frames
    bool cameraWindow = false;        // the camera calibrates its own sensor window (sensor-window mode); the gains
                                      // take the settings' width and the equalise option
    bool textProtocol = false;        // gains in raw mode, the camera memory erased around them
    bool lateMini = false;            // the mini resizer line: camera-side correction from a later firmware,
                                      // pipeline bits 6 and 7, negated backgrounds, frames with a header
    bool realSizeWindow = false;      // the background's window is the real sensor size of the J6 windows
    bool bytesTimesFour = false;      // old-generation 8-bit frames count four times (10-bit levels)
    bool eightPadRows = false;        // the camera's calibration has 8 pad rows on top
    uint16_t pixelsPerUnit = 384;     // pixels of one upload unit of this line's CurCfg file
};

namespace models {

using CR = CurrentCalRow;
using CB = CurBkgReading;
using CS = CurSamples;
using CW = CurWindow;
using CP = CurBkgProgress;

// clang-format off
inline constexpr CurrentCalRules kCurrentCalRows[] = {
    {.row = CR::Qv,  .window = CW::Full},
    {.row = CR::Qv3, .reading = CB::Words, .samples = CS::Words, .window = CW::Full, .bkgBytesPerPixel = 2,
     .bkgBuffers = 1},
    {.row = CR::Qv4, .window = CW::Full, .progress = CP::Double, .bkgBuffers = 6, .shortSlot = 2, .longSlot = 4,
     .alwaysSingleFrames = true},
    {.row = CR::Qv5, .window = CW::Full, .progress = CP::DoubleWhenLong},
    {.row = CR::Qv6, .reading = CB::EvenOdd, .window = CW::Full, .bkgBuffers = 2, .gainShift = 5},
    {.row = CR::D3,  .reading = CB::Grab, .window = CW::Full, .progress = CP::DoubleWhenLong, .bkgBuffers = 2},
    {.row = CR::D,   .reading = CB::Grab, .window = CW::Full, .bkgBuffers = 2},
    {.row = CR::D5,  .reading = CB::EvenOddGrab, .window = CW::Full, .bkgBuffers = 2, .gainShift = 5},
    {.row = CR::Text, .gainShift = 6, .textProtocol = true},
    {.row = CR::J,   .reading = CB::Window, .samples = CS::Words, .progress = CP::Double, .bkgBytesPerPixel = 2,
     .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true},
    {.row = CR::J4,  .reading = CB::Window, .samples = CS::WordsOnNewGen, .window = CW::FullOldGen,
     .progress = CP::Double, .bkgBytesPerPixel = 2, .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true,
     .bytesTimesFour = true, .eightPadRows = true},
    {.row = CR::J6,  .reading = CB::Window, .samples = CS::Words12, .progress = CP::Double, .bkgBytesPerPixel = 2,
     .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true, .realSizeWindow = true, .pixelsPerUnit = 128},
    {.row = CR::P,   .reading = CB::WindowOrList, .samples = CS::Words, .progress = CP::Double,
     .bkgBytesPerPixel = 2, .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true},
    {.row = CR::P4,  .reading = CB::WindowOrList, .samples = CS::Words, .window = CW::FullOldGen,
     .progress = CP::Double, .bkgBytesPerPixel = 2, .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true,
     .eightPadRows = true},
    {.row = CR::Z4Pad,  .reading = CB::Window, .samples = CS::Words, .progress = CP::Double, .bkgBytesPerPixel = 2,
     .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true, .eightPadRows = true},
    {.row = CR::Mini, .reading = CB::Window, .samples = CS::Words, .progress = CP::Double, .bkgBytesPerPixel = 2,
     .bkgBuffers = 2, .gainShift = 5, .cameraWindow = true, .lateMini = true},
    {.row = CR::PciX, .reading = CB::Board, .samples = CS::Words, .progress = CP::Double, .bkgBytesPerPixel = 2,
     .bkgBuffers = 2, .gainShift = 5},
};
// clang-format on

}  // namespace models

// The rules of a curCal value; the rows are in the enumeration's order.
constexpr const CurrentCalRules& CurrentCalRulesOf(CurrentCalRow row) {
    const auto i = static_cast<size_t>(row);
    return models::kCurrentCalRows[i < std::size(models::kCurrentCalRows) ? i : 0];
}

constexpr bool CurrentCalRowsInOrder() {
    for (size_t i = 0; i < std::size(models::kCurrentCalRows); ++i)
        if (models::kCurrentCalRows[i].row != static_cast<CurrentCalRow>(i)) return false;
    return std::size(models::kCurrentCalRows) == kEnumCount<CurrentCalRow>;
}
static_assert(CurrentCalRowsInOrder(), "one rule per curCal value, in the enumeration's order");

// Firmware above which a new-generation camera corrects with a current
// calibration of its own (and below which it has none to acquire), and above
// which the mini resizer line does.
inline constexpr uint32_t kCurCalCameraFirmware = 129;
inline constexpr uint32_t kCurCalLateMiniFirmware = 203;

// What the current calibration does per sensor.
enum class CurSensorPad : uint8_t {
    None,       // the camera's calibration is the host's image size
    DarkRows,   // pad rows (the dark rows, or 8) on top and, in calibration mode, pad columns at the sides
    EightRows,  // 8 pad rows on top, no pad columns
};

struct CurrentCalSensorRules {
    uint32_t sensorType;
    bool darkColumnGain = false;  // the new generation measures the background gain with the dark-column
                                  // correction off first
    CurSensorPad pad = CurSensorPad::None;
};

namespace models {

// clang-format off
inline constexpr CurrentCalSensorRules kCurrentCalSensors[] = {
    {.sensorType = kSensorNone},
    {.sensorType = kSensorQv3},
    {.sensorType = kSensorQv4},
    {.sensorType = kSensorBn},
    {.sensorType = kSensorKf},
    {.sensorType = kSensorQv5},
    {.sensorType = kSensorQv6,        .darkColumnGain = true},
    {.sensorType = kSensorQv6Variant, .darkColumnGain = true},
    {.sensorType = kSensorJ4,         .darkColumnGain = true, .pad = CurSensorPad::DarkRows},
    {.sensorType = kSensorJ4Variant,  .darkColumnGain = true, .pad = CurSensorPad::DarkRows},
    {.sensorType = kSensorJ6},
    {.sensorType = kSensorZ10,        .darkColumnGain = true, .pad = CurSensorPad::EightRows},
    {.sensorType = kSensorZ7,         .darkColumnGain = true},
    {.sensorType = kSensorZ9,         .darkColumnGain = true},
    {.sensorType = kSensorZ16,        .darkColumnGain = true},
};
// clang-format on
static_assert(std::size(kCurrentCalSensors) == kSensorTypeCount);

}  // namespace models

// The rules of a sensor type; an unknown type reads as no sensor.
constexpr const CurrentCalSensorRules& CurrentCalSensorRulesOf(uint32_t sensorType) {
    return models::kCurrentCalSensors[sensorType < kSensorTypeCount ? sensorType : kSensorNone];
}

constexpr bool CurrentCalSensorsInOrder() {
    for (size_t i = 0; i < std::size(models::kCurrentCalSensors); ++i)
        if (models::kCurrentCalSensors[i].sensorType != i) return false;
    return true;
}
static_assert(CurrentCalSensorsInOrder(), "one rule per sensor type, in the type's order");
