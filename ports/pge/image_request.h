// What one image read asks the camera for: the read its mode word selects, the
// datagram size and segment count of the transfer, and the request command with
// its size hint. Pure functions over the port's identity and the settings record
// last written to the camera; the transports wrap them.
#pragma once

#include <cstdint>

#include "ports/common/cam_port_parts.h"
#include "ports/common/cmd_protocol.h"

namespace qvport {

// The settings words an image read looks at, from the record last written.
struct TransferSettings {
    uint32_t roiWidth = 0, roiHeight = 0, imgFormat = 0, binning = 0, pixDepth = 0;
    uint32_t recMode = 0, expMode = 0, irig = 0, prevMode = 0, cmpRatio = 0, pipeFlags = 0;
    uint32_t dgrSize = 0, aeEnable = 0, markerCfg = 0, jpeg = 0;
};
TransferSettings TransferSettingsOf(const SentSettings& sent);

// One read as its mode word asks for it.
struct ImageRead {
    int32_t mode = 0;           // the mode word without its option bits (and, on J, after its table)
    uint16_t requestFlags = 0;  // the memory request's option bits
    bool live = false;          // a live request; otherwise a memory request
    bool merge = false;         // the camera merges an exposure pair: request only
    bool requestOnly = false;   // the request goes out, nothing is received
    bool sizeHint = false;      // J: the requests carry a size hint and the size counts the segments
};

// How a family's transfer goes besides the receiving itself.
struct TransferRules {
    // The camera records in mode 1 for the span of the transfer (camera parameter 5).
    bool recordModeSwitch = false;
    // After a pass with segments missing: what waits on the image socket is
    // dropped; and the camera's pipeline word (parameter 63) becomes
    // lossPipelineWord until the end of the call.
    bool drainOnLoss = false;
    bool pipelineOnLoss = false;
    uint32_t lossPipelineWord = 0;
    // The column checksums are checked after each pass and bad blocks asked again.
    bool checksumPass = false;
    // The request: whether it carries a size hint at all, and for an
    // uncompressed image too; a live read takes the camera's size as it is; a
    // compressed live image of unknown size is sized by the camera's register.
    bool hint = true;
    bool hintWithoutJpeg = false;
    bool liveSizeFromCamera = false;
    bool liveCompressedSizeRegister = false;
};

// Mode-word bits of the memory request's options; the rest, signed, selects the read.
inline constexpr uint32_t kModeOptionA = 1u << 30;  // request flag bit 0
inline constexpr uint32_t kModeOptionB = 1u << 29;  // request flag bit 1
// Takes the option bits off the mode word.
ImageRead SplitModeWord(int mode);
// The merge flag: a read other than a memory read, on a camera that merges
// exposure pairs itself (exposure mode 3), when the 12-bit pipeline is set.
bool MergesPair(const PortIdentity& id, const TransferSettings& s, int32_t mode);

// Datagram size of a P transfer: 1032 on the 10/100 link; on the new
// generation the settings' size; otherwise 1448.
uint32_t PDatagramBytes(const PortIdentity& id, const TransferSettings& s);
// A datagram size the receiver can take: room for data besides its trailer,
// and no more than a UDP datagram holds.
bool DatagramBytesUsable(uint32_t bytes);
// The image size a camera gives in units of 512 bytes, rounded up.
uint32_t RoundUpTo512(uint32_t bytes);
// Segments of an image of `bytes` at datagram size `datagramBytes`, in the
// camera's 32-bit arithmetic.
uint32_t MaxListSizeCalc(uint32_t bytes, uint32_t datagramBytes);

// The size hint of a request for an image of `bytes`: a compressed image is
// about half (colour) or one and a half times (grey) its size; an
// uncompressed one its size when `withoutJpeg`, else none.
uint32_t SizeHint(const PortIdentity& id, const TransferSettings& s, uint32_t bytes, bool withoutJpeg);

// The two requests, as sent (the transport stamps marker, base flag and id).
struct LiveRequest {
    uint16_t port = 0;
    int32_t mode = 0;
    uint32_t hint = 0;
    uint8_t flags = 0;  // header flags
};
CCmdRecord BuildLiveRequest(const LiveRequest& request);

struct MemoryRequest {
    uint16_t port = 0;
    uint16_t requestFlags = 0;
    uint32_t addressLow = 0, addressHigh = 0, flags = 0;
    uint32_t hint = 0;
    uint8_t headerFlags = 0;
    bool withPreRead = false;
    uint32_t preRead[3] = {};
};
CCmdRecord BuildMemoryRequest(const MemoryRequest& request);
// The pre-read words go with a memory request of a camera that merges exposure
// pairs itself, in exposure mode 3 with the 12-bit pipeline.
bool SendsPreRead(const PortIdentity& id, const TransferSettings& s);

// The answer to either request: the image size the camera will send at +8.
inline constexpr int kImageAnswerBytes = 12;
inline constexpr size_t kImageAnswerSize = 8;

// Set Segment, the resend request: up to 640 indexes per command.
inline constexpr uint32_t kResendIndexesPerCommand = 640;
inline constexpr size_t kResendCount = 8, kResendLastFlag = 12, kResendIndexes = 16;

}  // namespace qvport
