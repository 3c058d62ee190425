// Widening of calibration buffers measured on a ROI to the row width the banks
// store: the margins a camera adds to each row, and the widening of the
// current-conditions gain, the reference frames or the multi-point planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calibration/calibration_layout.h"
#include "calibration/calibration_store.h"

// Columns added before and after each row.
struct RowMargins {
    uint32_t left = 0;
    uint32_t right = 0;
    friend constexpr bool operator==(const RowMargins&, const RowMargins&) = default;
};

// The margins of a camera's rows for frames width samples wide; a
// current-conditions acquisition that runs keeps the sensor's own dark columns.
RowMargins CalibrationRowMargins(const CalibrationView& cam, uint32_t width, bool curCalAcquiring);

// Which buffers a widening rewrites.
enum class AlignedBuffers : uint32_t {
    CurrentGain = 0,      // the current-conditions gain (fill 1024)
    References = 1,       // reference frames 0 .. 3 x groups - 1 (fill 0, first 4 samples kept as measured)
    MultiPoint = 2,       // multi-point planes 0 .. 3 x groups - 1 (fill 0.0)
    PolynomialGroup = 3,  // any other kind: planes 4 x group .. 4 x group + 3 (fill 0.0)
};

// Widens each allocated buffer of the kind from its first width x height
// samples to (left + width + right) x height. False, with nothing changed, when
// the widened area exceeds limitSamples (the banks' frame size); a buffer that
// is absent, or too small to be read or widened, is left as it is.
bool AlignCalibrationBuffers(CalibrationStore& store, uint32_t kind, uint32_t width, uint32_t height, uint32_t group,
                             RowMargins margins, uint32_t multiPointGroups, size_t limitSamples);
