// Sizes of a frame: the sensor window a settings record reads, the output
// magnification, and the bytes of one frame in the camera memory. Free
// functions over a camera view and a settings record S; the camera's current
// settings (cam.file.Settings) are read where the camera's present state
// matters.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/roi_geometry.h"

// The sensor window the camera reads for S, dark columns and rows included.
roi::Size ComputeRealDimensions(const CameraView& cam, const _CAMERA_SETTINGS& S);

// Output width per sensor width x 10000; 10000 in real-size mode, for models
// without a resizer, and when a conversion yields a sensor width of 0.
uint32_t ComputeMagnificationFactor(const CameraView& cam, const _CAMERA_SETTINGS& S);

// Bytes of one frame in the camera memory as capacity, live buffer and disk
// streaming count it; fullSize takes the maximum size instead of the ROI.
uint32_t ComputeFrameSize(const CameraView& cam, const _CAMERA_SETTINGS& S, int fullSize);

// Bytes between two recorded frames in the camera memory.
uint32_t ComputeFrameSourceSize(const CameraView& cam, const _CAMERA_SETTINGS& S);
