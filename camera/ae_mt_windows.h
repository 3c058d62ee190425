// The auto-exposure (AE) and motion-trigger (MT) windows: clamped into the
// binned ROI, converted to sensor pixels by the sensor family, aligned to the
// camera's grid, and the register words the AE and MT units take. Free
// functions over a camera view and the settings record.
//
// Legend: x, y a window's first column and row, w, h its width and height; S
// the settings record.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

namespace aemt {

struct Window {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const Window&, const Window&) = default;
};

enum class Unit : uint8_t { AutoExposure, MotionTrigger };

// The window of the settings record for a unit.
Window WindowOf(const _CAMERA_SETTINGS& S, Unit unit);
void StoreWindow(_CAMERA_SETTINGS& S, Unit unit, const Window& window);

// Keeps the window inside the binned ROI (ROI size x (binning + 1)): a width or
// height above it is cut to it, then the window moves left or up to fit.
Window ClampToRoi(const _CAMERA_SETTINGS& S, Window window);

// The window in sensor pixels (the family's conversion, unless real-size mode)
// aligned to the camera's grid, with an even y and height.
Window CorrectWindow(const CameraView& cam, const _CAMERA_SETTINGS& S, Unit unit, Window window);

// Window register words. The TR-M and PCI-X cameras take start (y << 16) + x
// and size (h << 16) + w; the others a 12-bit grid of start and end.
bool SixteenBitWindows(const CameraView& cam);
struct WindowWords {
    uint32_t start = 0, end = 0;
};
// The AE unit's words; the 12-bit end is the last column and the row before
// the last, 0 where the window is too small to have one.
WindowWords AeWindowWords(const CameraView& cam, const Window& window);
// The MT unit's and the luminance measurement's 12-bit words: the last row and
// column up to firmware 96, the size in units of 8 after.
WindowWords MtWindowWords(uint32_t firmware, const Window& window);

// AE reference with its thresholds (register 976); `margin` 4, or 8 with the
// extended AE in a mode above 1.
uint32_t AeReferenceWord(uint32_t reference, uint32_t margin, bool sixteenBit);
// AE control word of speed 0-7 (register 960) in AE mode `mode`.
uint32_t AeControlWord(uint32_t speed, uint32_t mode, bool sixteenBit, bool extended);
// The control word with the AE off.
inline constexpr uint32_t kAeControlOff = 18;

// The MT threshold of 1-400 in the unit's 12 bits: 400 is 4095, else t x 1024 / 100.
uint32_t MtThresholdValue(uint32_t threshold);
// The MT unit's configuration word for MT mode 1-4 (0 for another mode).
uint32_t MtConfigurationWord(uint32_t mode, uint32_t threshold, bool sixteenBit);

// Upper limit of the AE exposure in steps (register 984): S_max while it is
// below the period P, else P - S_min, never below 0.
uint32_t AeMaxExposureSteps(uint32_t maxSteps, uint32_t periodSteps, uint32_t minSteps);

}  // namespace aemt
