// The repairs the P-family read-out makes to a decoded raster before its
// calibration. The P5 sensor spoils its first and last row; the P4 sensor
// delivers every row with dark samples around the image (12 to 15 and 32, 33
// on the left, the last six on the right), may deliver dark rows first, and
// spoils the image's first and last column.
//
// Legend: R the samples of a transferred row (dark columns and image), W the
// image samples of a row, H the image rows, O the pedestal the immediate
// dark-column correction and the calibration add before levelling.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"
#include "imaging/dark_columns/dark_levels.h"

// Row 0 takes the samples of row 2 and row H - 1 those of row H - 3 (rows of
// W samples); nothing with fewer than 3 rows.
void RepairP5EdgeRows(uint16_t* raster, uint32_t W, uint32_t H);

// Where the image of a P4 row lies among its samples: after the dark samples
// the row's left level is read from. The camera sends every row alike, in the
// full-width variant or not, whether the host levels the rows or not (the
// camera is not told).
inline constexpr uint32_t kP4ImageAfterDarkColumns = 34;
// The rows of dark samples a P4 frame starts with, when it has any; halved in plus mode.
inline constexpr uint32_t kP4DarkRows = 8;
// The pedestal of samples whose dark-column correction is left to the calibration.
inline constexpr uint32_t kP4DeferredPedestal = 256;

struct P4Layout {
    uint32_t R = 0, W = 0, H = 0;
    bool plus = false;         // the current settings' plus mode: half the dark rows
    bool darkRows = false;     // the camera has dark rows: the frame starts with them
    bool darkColumns = false;  // QVP_NOISE_DKCOL: the rows are levelled by their dark samples
    bool deferred = false;     // the levelling is the calibration's (it matches, or noise reduction is on)
};

// Samples of the transferred raster the repair reads: the dark rows it
// skips and H rows of R.
uint64_t P4SourceSamples(const P4Layout& l);
// Whether a frame of that layout can be repaired: 4 rows at least, rows long
// enough for the image after the dark samples, and W of 3 at least.
bool P4LayoutFits(const P4Layout& l);

struct P4Repair {
    int32_t shutterLine = 0;  // the row of the shutter line (0: none)
    uint32_t pedestal = 0;    // O of the calibration's levelling: kP4DeferredPedestal when deferred
};

// Brings the P4 raster in `raster` (P4SourceSamples of it, as transferred)
// to W x H image samples in its place, through `scratch` (H x R samples): the
// dark rows dropped and, without them, rows 0 and 1 taken from rows 2 and 3
// (with them in plus mode, the last two rows from the two before); the
// shutter line found; each row's dark levels (left in firstEven and firstOdd,
// right in secondEven and secondOdd of `levels`, H entries each) kept for the
// calibration or, when not deferred, taken off at once; the first and last
// columns taken from columns 2 and W - 3. The layout must fit (P4LayoutFits).
P4Repair RepairP4Columns(const CameraView& cam, uint16_t* raster, uint16_t* scratch, const P4Layout& l,
                         const DarkLevelArrays& levels);
