// Resizer margins of the J4 (1024 x 1024) sensors and the horizontal calibration
// bands of the 1024 x 1024 sensors with their search.
//
// Legend: w, h a window's width and height, dkcol the dark-column correction
// flag; dx, dy the columns and rows the resizer adds, ox, oy the offsets they
// give; y a band's top row.
#pragma once

#include <cstdint>

// Extra output columns and rows of the J4 resizer (about 2 %), at least 10 each;
// 32 more columns without dark-column correction (dkcol 0).
void J4ResizedToResizedDelta(uint32_t w, uint32_t h, int dkcol, uint32_t& dx, uint32_t& dy);
// Margins of a real-size J4 frame (h is not used).
void J4RealToRealDelta(uint32_t w, uint32_t h, int dkcol, uint32_t& dx, uint32_t& dy, uint32_t& ox, uint32_t& oy);

// Top row and height of a calibration band; a band outside the table leaves the
// outputs untouched.
void ComputeCalibrationROIJ4(int band, uint32_t& y, uint32_t& height);
void ComputeCalibrationROIZ4(int band, uint32_t& y, uint32_t& height);
void ComputeCalibrationROIZ4x(int band, uint32_t& y, uint32_t& height);

// The last band (searching from the last down) that holds rows top to bottom;
// 0 when none does.
int ComputeJ4BackgroundIndex(uint32_t top, uint32_t bottom);
int ComputeZ4BackgroundIndex(uint32_t top, uint32_t bottom);
int ComputeZ4xBackgroundIndex(uint32_t top, uint32_t bottom);
