// Image zoom: sizes scaled by a zoom percentage are rounded up to the zoom
// alignment, a process-wide power of two (4 from load, 16 in calibration mode).
//
// Legend: v a value to zoom; w, h a window's width and height; dx, dy the
// columns and rows added to it, ox, oy its offsets.
#pragma once

#include <cstdint>

// Replaces the zoom alignment; a value that is not a positive power of two is
// ignored. Set once while the driver is prepared, before cameras are opened.
void SetZoomAlignment(int alignment);

// v at zoom 100; otherwise zoom x v / 100 (truncated) rounded up to the alignment.
int ZoomedValue(int zoom, int v);

// The extra columns dx and rows dy of a w x h window, after zooming both.
void ZoomAdjustDelta(int zoom, int w, int h, uint32_t& dx, uint32_t& dy);
// The same, and at zoom 99 or less the offsets ox, oy scaled and rounded to even.
void ZoomAdjustDeltaAndOffsets(int zoom, int w, int h, uint32_t& dx, uint32_t& dy, uint32_t& ox, uint32_t& oy);
