// How many frames the camera memory and the in-camera disk hold, the live
// buffer the camera keeps apart, and the size of one delivered image.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// Port parameter with the memory capacity of the KF and BN cameras, in frames.
constexpr uint32_t kPortParamFrameCapacity = 41;

// Bytes of the live-view ring the camera keeps ahead of the recording area, for
// the current settings.
uint32_t ComputeLiveBufSize(const CameraView& cam);

// Frames a recording to the in-camera disk can hold with S; 0 without a disk,
// without a disk speed, or when S gives no frame size or no period.
uint64_t ComputeMaxDiskFrames(const CameraView& cam, const _CAMERA_SETTINGS& S);

// Frames that fit from the current start address (in the disk for the disk
// recording modes); 0 when S gives no frame size or the start lies beyond the end.
uint64_t ComputeFrameCapacity(const CameraView& cam, const _CAMERA_SETTINGS& S);

// Frames kept in the camera memory while streaming S; 0 when no memory is left
// after the live buffer.
uint32_t ComputeStreamingDDRFrames(const CameraView& cam, const _CAMERA_SETTINGS& S);

// Bytes of one delivered image for the current settings; 0 for a size beyond
// 32 bits.
uint32_t ComputeImageSizeInBytes(const CameraView& cam);
