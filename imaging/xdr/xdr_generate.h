// The merge of an extended-dynamic-range frame as camera control reads it: in
// exposure mode 2 one frame that carries both exposures, in mode 3 a pair of
// frames. The camera's current settings say how (the settings' pixel depth is
// the sensor's during the read), its firmware whether the camera merged
// already.
#pragma once

#include <cstdint>
#include <span>

#include "Pixform.h"
#include "camera/camera_view.h"

// What the merge works with besides the frame: the image-library handle that
// splits and demosaics, and the camera's three work buffers.
struct XdrWork {
    HIMG image = nullptr;
    std::span<uint8_t> buffers[3];
};

// Merges the frame at first (and, for pairs, second; each imageBytes bytes of
// a width x height image) into out at `depth` bits per pixel, the depth the
// caller asked for. out receives the merged image only (3 bytes per pixel at
// depth 24): work, splits and demosaics stay in the work buffers. Nothing is
// written when the camera merged a single frame itself, when the work
// buffers cannot hold the frame, or when the scratch of a colour split cannot
// be had; the first image then stays as read. The first image may be
// overwritten on the way.
void GenerateXdrImage(const CameraView& cam, const XdrWork& work, uint8_t* first, const uint8_t* second, uint32_t width,
                      uint32_t height, uint32_t imageBytes, uint8_t* out, uint32_t depth);
