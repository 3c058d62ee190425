// The transfer of one frame of the J family and every newer camera: the
// geometry the camera sends for the frame's settings (per sensor family, live
// and as a player stores it), the sample depth and packing, the byte count and
// its alignment, and the flags word of the port read. A pure function of the
// camera's view (its current settings), the frame's own settings and the read's
// request, so a test needs no port; the read-out transfers by it, and whoever
// sizes buffers for undecoded frames sizes them by it.
//
// Terms: W x H the working geometry (the unbinned region, plus mode halving the
// rows), N the samples transferred, B their bits, dx, dy the extra columns and
// rows a resizing camera sends around the region, ox, oy the region's offset in
// the transferred frame (J7 and J8 resizers). The pipeline bit is bit 31 of the
// current settings' pipeline word: the camera processed the frame itself.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// The sensor layouts the transfer rules tell apart, resolved from a camera's
// traits.
enum class JTransferRule : uint8_t {
    Depth,     // frames as deep as the pixel depth (J3 firmware before 67, and cameras without a rule of their own)
    J3,        // J3 windows by index
    P5,        // 2336 x 1728 windows by index, with dark columns
    Z5Index,   // the Z group's camera with P5 windows by index
    Z5,        // the Z5 resizer
    J6,        // predefined windows
    J4,        // the 1024 x 1024 sensors
    J10,       // the J10 resizer
    Z10Fixed,  // 2560 x 1600 without a resizer
    Z7,        // the Z7 and TR7 resizers
    Z9,        // the Z9 resizer
    Z9Fixed,   // 1920 x 1080 without a resizer
    Z16,       // 4704 x 3456
    Hd,        // the J7 and J8 HD resizers
    J3S,       // the J3S resizer
};

JTransferRule JTransferRuleOf(const CameraTraits& traits);

// The read's own part of the plan.
struct JReadRequest {
    int32_t mode1 = 0;  // transfer modes of the port read
    int32_t mode2 = 0;
    int32_t flags = 0;               // the read's flags (kReadOut* bits)
    uint32_t rawReadTimestamps = 0;  // the raw-file player reads only frame headers
};

struct JTransferPlan {
    JTransferRule rule = JTransferRule::Depth;
    // Geometry for the decoding and the later stages.
    uint32_t regionWidth = 0, regionHeight = 0;  // W, H before the sensor family's rules
    uint32_t width = 0, height = 0;              // W, H
    uint32_t samples = 0;                        // N
    uint32_t bits = 10;                          // B
    bool packed = true;
    bool twelveBit = false;  // the camera sends 12-bit samples instead of 10-bit ones
    uint32_t dx = 0, dy = 0, ox = 0, oy = 0;
    bool darkColumnsKept = false;   // a player frame in the sensor's window: the dark columns stay in each row
                                    // for the resizer's emulation (no dark-column stage takes them out)
    uint32_t darkRowsInHeight = 0;  // dark rows counted in H (a player frame in the sensor's real geometry)

    // What the plan found of the camera and the read.
    bool pipeline = false;     // the camera processed the frame itself
    bool native = false;       // the camera sends the sensor's own geometry
    bool rawPlayer = false;    // raw-file player
    bool flashPlayer = false;  // flash-file player
    bool widePixel = false;    // the camera can send 12-bit samples and the frame asks for them
    bool preview = false;      // chroma-subsampled preview frame
    bool undecoded = false;    // the read asks for the frame as it comes from the port

    // The port read.
    int64_t address = 0;          // where the frame lies in camera memory
    uint32_t byteCount = 0;       // bytes of the frame
    uint32_t alignedBytes = 0;    // bytes transferred: the byte count aligned
    int32_t portFlags = 0;        // the port read's flags word
    int32_t modeSum = 0;          // the flags word without bits 29 and 30
    bool toVideoOutput = false;   // the transfer goes to the camera's video output: nothing is delivered
    bool headerOnly = false;      // only the frame's header is read
    uint32_t transferBuffer = 0;  // the work buffer the transfer lands in: 1 for packed samples, else 0

    bool Player() const { return rawPlayer || flashPlayer; }
};

JTransferPlan PlanJTransfer(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address,
                            const JReadRequest& request);
