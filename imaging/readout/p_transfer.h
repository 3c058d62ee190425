// The sizes of an old-generation P frame in transfer and its packets: the
// raster the camera read, the bytes it sends for it at the frame's compression
// ratio, whole packets of 1280 bytes with their payload first, and the frame
// header's words. Pure computations over the camera view and the frame's
// record, so the download can size its slots by them too.
//
// Legend: W samples per image row, H rows, N samples of the frame with its dark
// columns, C the compressed bytes, S the bytes transferred (whole packets), L
// the data bytes once the packets' tails are dropped.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

struct PTransferPlan {
    uint32_t W = 0, H = 0, N = 0;
    uint32_t rawW = 0;      // samples per transferred row: the dark columns and W
    uint32_t payload = 0;   // payload bytes of a packet
    uint32_t C = 0, S = 0, L = 0;
    uint64_t address = 0;   // the camera-memory address the read asks for
    bool fullWidth = false;   // the frame reads the sensor's full width
    bool compressed = false;  // the block stream, else plain 10-bit packing
    bool packets = false;     // the data come in packets whose tails are dropped
    bool player = false;      // read from a recording folder
};

// The plan of a frame recorded under `frame` at `address`; the plus flag is
// the camera's current one (cam.file).
PTransferPlan PlanPTransfer(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address);

// Moves the payload of each of the S / 1280 packets in `data` to follow the
// previous one's, in place; returns the data bytes L = packets x payload.
uint32_t CompactPackets(uint8_t* data, uint32_t S, uint32_t payload);
