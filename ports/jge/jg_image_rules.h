// How the J-family cameras are asked for images: the reads of the mode word
// (some send the request alone), and the segment count of a transfer, which
// these cameras derive from the image geometry unless the request carries the
// size. Pure functions over the port's identity and the settings last written.
#pragma once

#include <cstdint>

#include "ports/common/cam_port_parts.h"
#include "ports/pge/image_request.h"

namespace qvport {

// The read of a J mode word, its option bits taken off: 0 a memory read; 1 and 2
// live reads; 3 the request of a memory read alone; 4 and more the request alone
// of the read of the value minus 4.
ImageRead JImageRead(int mode, const PortIdentity& id, const TransferSettings& s);

// The size-hint flag: the new generation from firmware 108 on sizes its images
// by the request.
bool JSizeHint(const PortIdentity& id);

// The segment count of a J transfer of an image of `bytes` (the caller's size),
// before the camera answers; `mode` is the read's mode.
uint32_t JSegmentCount(const PortIdentity& id, const TransferSettings& s, uint32_t bytes, uint32_t datagramBytes,
                       bool sizeHint, int32_t mode);

// Without a firmware-information block, the merge flags follow the model and
// the firmware.
struct MergeFlags {
    bool xdr = false, exdr = false;
};
MergeFlags JMergeFlagsWithoutBlock(uint32_t model, uint32_t subModel, uint32_t firmware);

}  // namespace qvport
