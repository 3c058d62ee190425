// The read-outs' work buffers: three per camera, each large enough for the
// largest frame the camera can send, its decoding and the image built from it.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"

// The camera's largest frame in samples, by its sensor family and its maximum
// width and height; four times as many in calibration mode.
uint64_t LargestFrameSamples(const CameraView& cam);

// Bytes of each work buffer: six bytes per sample of the largest frame, its
// samples raised to a multiple of 4096.
uint64_t WorkBufferBytes(const CameraView& cam);
