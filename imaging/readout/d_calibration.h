// The pure steps of the D-family read-out: the transfer's size, the dark
// levels of the D5's dark columns, the choice of calibration frames and the
// per-sample calibration of 8-bit samples, and the demosaic code of the build.
// Each is a function of what it reads, so the tests need no port.
//
// Legend: W the sensor's width (every frame is read full width), R the rows
// read, D the dark bytes leading each D5 row, c a column of the W-wide raster,
// v a sample, b its background sample, G its gain sample and K the background
// gain (both 1024 = 1.0), O the offset the dark-level stage left in the
// samples, g the gain level (QVP_GAIN).
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/models/d_read_rules.h"
#include "imaging/dark_columns/dark_levels.h"

// The dark bytes of a D5 row that hold its two references: twelve on the
// left (d0 to d11), then twelve on the right (d12 to d23).
inline constexpr uint32_t kD5ReferenceBytes = 12;
inline constexpr uint32_t kD5DarkBytes = 2 * kD5ReferenceBytes;
// The offset a D5 frame keeps above its dark level while the calibration is
// still to subtract it.
inline constexpr uint32_t kD5DarkPedestal = 48;

// What one frame transfers: W x R samples, each row led by D dark bytes.
struct DGeometry {
    uint32_t W = 0, R = 0, D = 0;
    uint64_t Bytes() const { return (uint64_t{W} + D) * R; }
};
// The geometry of a frame of the frame's settings, with the plus mode of the
// camera's current settings (the frame's rows are halved in plus mode).
DGeometry DGeometryOf(const CameraView& cam, const _CAMERA_FILE& frame);
// Bytes of the undecoded frame: the transfer, raised on the raw-file player to
// its block (4096 with a memory configuration, else 512).
uint32_t DUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame);

// The dark levels of one D5 row: the trimmed means of its left (first) and
// right (second) references, for the even and the odd columns.
DarkLevels D5RowLevels(const uint8_t* dark);
// The dark level of column c of a W-wide row: left + c (right - left) / (W - 1)
// (integer division, towards zero), left and right of c's parity. A column
// beyond W - 1 continues the line; a row of one column has the left level.
int32_t D5DarkLevel(const DarkLevels& levels, int64_t column, uint32_t W);
// A sample of a D5 frame levelled on the host without calibration: byte + 48 -
// level, 0 when not positive, 255 when 256 or more.
uint8_t D5LevelSample(uint8_t byte, int32_t level);

// The calibration frames a read takes, by slot: background bank, gain, and the
// background of the current conditions.
struct DIndices {
    uint32_t bank = 0, gain = 0, current = 0;
};
// odd: the exposure runs into the read-out of the next (P <= E) while the
// camera takes them in pairs (mode2 != 0 or mode1 == 0).
DIndices DCalibrationIndices(DIndexRule rule, uint32_t g, uint32_t pixGain, bool odd, int32_t pairIndex,
                             bool rawPlayer);

// One sample calibrated: with dark-column correction (dkcol), d = b + dark,
// s = v + O: 0 when d >= s, else s - d, times K / 1024 when K > 1024;
// without: 0 when v <= b, 255 when v is 255, else (v - b) K / 1024 when
// K > 1024, else (v - b) 256 / (256 - b). Then times G / 1024 with gainOn;
// at most 255.
uint8_t DCalibrateSample(uint8_t v, uint32_t b, uint32_t G, int32_t dark, uint32_t O, uint32_t K, bool dkcol,
                         bool gainOn);

// The demosaic code of the build: QVP_CI_MODE, 1 being the default (3).
int32_t DDemosaicCode(uint32_t ciMode);
