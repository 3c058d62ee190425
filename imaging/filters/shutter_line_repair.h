// Shutter-line and row repair. When a frame's read-out still runs as the sensor
// starts the next exposure, the rows read at that moment come out with another
// black level: a line of one or two rows, sometimes with a level step after it.
// Each sensor family predicts where that line lies from the timing of the
// current settings (some confirm it from the dark samples) and repairs it in
// place, from the rows around it. The read-outs choose which to call, in their
// own thread under the port lock; nothing here allocates.
//
// Every function reads the camera's current settings, sensor constants and
// sensor registers through its view, and touches only rows inside the raster it
// is given: a predicted line whose repair would reach past the raster is left
// alone. Timing differences are signed 64-bit: one that comes out negative, or
// a row-pair time of 0 from the camera, places no line.
//
// Rasters are packed: rows of `width` samples (8-bit rasters one byte each,
// 16-bit rasters 10-bit or 12-bit samples right-aligned), `rows` rows.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/camera_view.h"

// ---- Rows the J read-out levels around the shutter row (shutterRow: the
// camera's, kNoShutterRow when there is none).

// Sensors that level only a band around the shutter line: rows shutterRow - 2
// to shutterRow + 3 (cut to the frame); no row without a line. Every row on
// the other sensors.
bool IsInShutterLineRange(const CameraView& cam, int32_t shutterRow, int64_t row, int64_t rows);
// Rows shutterRow - 1 to shutterRow + 1 (cut to the frame); no row without a line.
bool IsInShutterLineRangeEx(int32_t shutterRow, int64_t row, int64_t rows);

// ---- The QV-family and D read-outs, 8-bit rasters.

// The row being read when the next exposure starts, counted from the first row
// of a raster of `rows` rows. The read-out starts as the exposure ends and reads
// the extra rows first: in the period left after the exposure it gets through
// (period - exposure) x (rows + extra rows) / read-out steps of them, less the
// extra rows (signed, truncated). The period and exposure are those written to
// the camera. None when the read-out ends before the next exposure, when it
// takes no steps, or when the exposure exceeds the period.
std::optional<int64_t> NextExposureRow(const CameraView& cam, uint32_t rows);

// Rebuilds that row (rows 2 to rows - 3) from its neighbours: with `colour`,
// the mean of the rows two above and two below (same Bayer phase); else
// extrapolated from both sides. With `shift`, every row below it is moved by 4
// first: down with `darken`, else up.
void CameraRemoveW5Row(const CameraView& cam, uint8_t* raster, uint32_t width, uint32_t rows, bool colour, bool shift,
                       bool darken);
// Levels the two rows after that row (rows 1 to rows - 5) to the mean of the
// row itself and the row four below.
void CameraRemoveD5Row(const CameraView& cam, uint8_t* raster, uint32_t width, uint32_t rows);
// Replaces that row by the mean of the rows one above and below (rows 1 to
// rows - 2), or with `wide` two above and below (rows 2 to rows - 3).
void CameraRemoveD5Row2(const CameraView& cam, uint8_t* raster, uint32_t width, uint32_t rows, bool wide);

// ---- The P4 family, 16-bit rasters of 10-bit samples whose rows end with six
// dark samples.

// The line row the timing predicts and the dark samples confirm: the first row
// of the darker row pair among the two pairs after the prediction's start; 0
// when there is none. `pitch` is the row length in samples, dark samples included.
int32_t ComputeP4ShutterLinePosition(const CameraView& cam, const uint16_t* raster, uint32_t pitch, uint32_t rows);
// Levels rows line + 2 and line + 3 to the two rows below them, then rebuilds or
// levels rows line and line + 1 by the sync-in mode. Samples at 0 or 1023 are
// left out of every level. Nothing unless rows line - 2 to line + 5 are in the raster.
void RemoveP4ShutterLine(const CameraView& cam, uint16_t* raster, uint32_t width, uint32_t rows, int32_t line);

// ---- The J5 and P5 families, 16-bit rasters of 10-bit samples.

// Rebuilds the line rows the timing predicts, in sensor and in region rows.
void CameraRemoveJP5Row(const CameraView& cam, uint16_t* raster, uint32_t width, uint32_t rows);

// ---- J6 and J7, 16-bit rasters of 12-bit samples. The sensor is read from its
// middle outwards, so a line comes as two rows symmetric about the middle.

struct J6ShutterLines {
    int32_t first = 0, second = 0;
    bool operator==(const J6ShutterLines&) const = default;
};
// The two line rows of a raster of width x rows under the current settings;
// none when the read-out ends before the next exposure.
std::optional<J6ShutterLines> FindJ6ShutterLinePos(const CameraView& cam, uint32_t width, uint32_t rows);
// With `enable`, rebuilds each predicted line row and the row after it from the
// rows two above and two below; nothing unless both lines lie in rows 2 to rows - 4.
void CameraRemoveJ67Row(const CameraView& cam, uint16_t* raster, uint32_t width, uint32_t rows, bool enable);

// ---- The J4 family, 8-bit rasters whose dark samples sit at bytes 12 and 13
// of every row.

struct J4ShutterLine {
    int32_t row = 0;
    // Level steps the dark samples show: [0] the line rows darker (below 0),
    // [1] the two rows after them brighter (above 0); 0 where there is none.
    int32_t corrections[2] = {0, 0};
};
// The line row the timing predicts (rows 4 to rows - 9) with the level steps
// the dark samples around it show; none (row and corrections 0) otherwise.
std::optional<J4ShutterLine> FindJ4ShutterLinePos(const CameraView& cam, const uint8_t* raster, uint32_t pitch,
                                                  uint32_t rows);
// Levels the line rows and, unless `keepSecond`, the two rows after them, to
// the row means around them. Samples of up to 8 bits are bytes, deeper ones 16
// bits of at most 1023. Nothing unless rows line - 4 to line + 7 are in the raster.
void RemoveJ4ShutterLine(void* raster, uint32_t width, uint32_t rows, uint32_t bits, const J4ShutterLine& line,
                         bool keepSecond);
