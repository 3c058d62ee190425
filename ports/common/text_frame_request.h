// The frame request at the head of a text-protocol camera's PoReadData buffer
// (include/QvPort.h), read before the answer overwrites it.
#pragma once

#include <cstdint>

#include "QvPort.h"
#include "platform/byte_order.h"

namespace qvport {

// The request's modes: a frame of the recording, or the current image.
inline constexpr uint32_t kTextFrameRecorded = 0;
inline constexpr uint32_t kTextFrameLive = 1;

// The request in the first 12 bytes of `bytes`, which must hold them.
inline TextFrameRequest LoadTextFrameRequest(const uint8_t* bytes) {
    return TextFrameRequest{.mode = LoadLE32(bytes + offsetof(TextFrameRequest, mode)),
                            .frame = LoadLE32(bytes + offsetof(TextFrameRequest, frame)),
                            .flags = LoadLE32(bytes + offsetof(TextFrameRequest, flags))};
}

}  // namespace qvport
