// The transfer of a P-family frame: its geometry, the bytes the camera sends
// for it, the packets they come in, and the frame header taken from them.
// Pure over the camera's view and the frame's file, so the sizes are tested
// without a port; the download slots are sized by the same plan.
//
// Legend: W x H the raster's image samples and rows, N the samples the camera
// sends (dark columns and, on the P4, the dark rows included), C the bytes
// of N packed 10-bit samples at the frame's compression ratio, S the bytes
// transferred (whole packets), L the frame data in them once the packets'
// tails are dropped.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/models/p_readout_rules.h"
#include "imaging/readout/frame_records.h"

struct PTransferPlan {
    uint32_t W = 0, H = 0;
    uint32_t N = 0;
    uint32_t rawW = 0;     // samples of a transferred row: the dark columns and W
    uint32_t rawRows = 0;  // rows transferred: H, and the P4's dark rows
    uint32_t payload = 0;  // frame bytes of a packet
    uint32_t C = 0, S = 0, L = 0;
    int64_t address = 0;   // the frame's address over the plus mode's halved frames
    bool fullWidth = false;   // the full-width read-out variant: rows of the sensor's width
    bool compressed = false;  // block-compressed; else plain 10-bit samples
    bool packets = false;     // in packets whose tails are dropped
    bool player = false;      // played from a recording folder
    bool plus = false;        // the current settings' plus mode: half the rows

    // Every size is there and fits 32 bits (a frame's settings may come from a file).
    bool Sound() const { return W != 0 && H != 0 && N != 0 && S != 0; }
};

// The plan of a read of the frame described by `frame` (its region, binning
// and compression ratio) at `address`, under the camera's current plus mode.
PTransferPlan PlanPTransfer(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address);

// Moves the payload of each of the S / kPPacketBytes packets in `data` to
// follow the one before; returns L, the bytes of frame data.
uint32_t CompactPackets(uint8_t* data, uint32_t S, uint32_t payload);

// The frame header of the transfer `transfer` (its first bytes): kept whole
// when the camera stamps it (an IRIG input with the IRIG option on, or the
// raw-file player), else cleared; the marker and auto-exposure steps of its
// word 4 either way. Whether the time block is valid is left as it was.
void KeepPFrameHeader(const CameraView& cam, const uint8_t* transfer, LastFrame& last);
