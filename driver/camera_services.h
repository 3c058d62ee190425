// Camera-control functions the driver entry calls that live with the region of
// interest conversions, built beside the camera object.
//
// Weak reference: until those conversions are linked into the driver, the call
// is skipped and the zoom alignment keeps its load-time value.
#pragma once

// Replaces the process-wide zoom alignment (a power of two; 4 at load).
void SetZoomAlignment(int alignment) __attribute__((weak));
