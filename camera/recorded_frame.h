// A frame of the J group (the J family and every new-generation camera) as
// the camera keeps it in its memory and as a recording stores it: the sensor
// window it reads for a settings record, the bytes between two frames in
// camera memory, and the record the download writes per frame with the pixel
// depth the description file names. The download places frames by it, and the
// raw-file player finds them by it: one rule for both sides of a recording.
//
// Legend: b binning + 1; W, H the region; DC, DR dark columns and rows; L the
// sensor row length; P the plus flag; R4K(x) x raised to a multiple of 4096;
// native the camera's own geometry (sizes taken as they are).
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

struct JGroupFrame {
    uint64_t stride = 0;      // c: bytes of the frame in camera memory
    uint32_t frameSize = 0;   // F: bytes of each frame's record in a recording
    uint32_t pixelDepth = 0;  // D: the description file's pixel depth
    // w, h: the window the record's size counts (the sensor window with the
    // family's dark columns and rows, or the region where the family stores
    // its output's size).
    uint32_t width = 0, height = 0;
};

// Whether the camera's frames follow the J group's rules: the J family of
// either generation, and the P and Z groups' new generation but the TR-M
// cameras.
bool StoresJGroupFrames(const CameraView& cam);

// The frame of settings S on camera cam (its dark columns and rows, sensor
// variant, row length, 1024-column mode and generation).
JGroupFrame RecordedJGroupFrame(const CameraView& cam, const _CAMERA_SETTINGS& S);
