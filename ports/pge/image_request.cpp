// Legend: r the bytes of the record last written and s the transfer settings
// read from them.
#include "ports/pge/image_request.h"

#include <cstddef>

#include "camera/camera_file.h"
#include "platform/byte_order.h"

namespace qvport {

namespace {

#define QV_WORD(field) offsetof(_QV_SETTINGS, field)

// Datagram sizes of the P transfers.
constexpr uint32_t kImageDatagramBytes = 1448;
constexpr uint32_t kSlowLinkImageDatagramBytes = 1032;
// The trailer of an image datagram, and the largest UDP datagram over IPv4.
constexpr uint32_t kTrailerBytes = 8;
constexpr uint32_t kLargestUdpDatagram = 65507;

constexpr uint32_t kCompressedSizeRounding = 512;

// Request payloads (byte offsets of the datagram, header included).
constexpr size_t kRequestFlags = 8;  // live request: 0
constexpr size_t kRequestPort = 10;
constexpr size_t kLiveSecondMode = 12;  // 1 for a live mode of 2 or more
constexpr size_t kLiveHint = 16;
constexpr size_t kMemoryAddressLow = 12, kMemoryAddressHigh = 16, kMemoryFlags = 20, kMemoryHint = 24;
constexpr size_t kMemoryPreRead = 32;
constexpr int32_t kSecondLiveMode = 2;
// Every word of a settings record that was never written.
constexpr uint32_t kUnwrittenWord = 0xFFFFFFFFu;

}  // namespace

TransferSettings TransferSettingsOf(const SentSettings& sent) {
    const uint8_t* r = sent.m_abLastSettings;
    TransferSettings s;
    // No record written since the port opened (all of it 0xFF): none of the
    // settings' options applies to the transfer, rather than every one of them.
    if (LoadLE32(r + QV_WORD(nSize)) == kUnwrittenWord) return s;
    s.roiWidth = LoadLE32(r + QV_WORD(nRoiWidth));
    s.roiHeight = LoadLE32(r + QV_WORD(nRoiHeight));
    s.imgFormat = LoadLE32(r + QV_WORD(nImgFormat));
    s.binning = LoadLE32(r + QV_WORD(nBinning));
    s.pixDepth = LoadLE32(r + QV_WORD(nPixDepth));
    s.recMode = LoadLE32(r + QV_WORD(nRecMode));
    s.expMode = LoadLE32(r + QV_WORD(nExpMode));
    s.irig = LoadLE32(r + QV_WORD(bIrig));
    s.prevMode = LoadLE32(r + QV_WORD(nPrevMode));
    s.cmpRatio = LoadLE32(r + QV_WORD(nCmpRatio));
    s.pipeFlags = LoadLE32(r + QV_WORD(nPipeFlags));
    s.dgrSize = LoadLE32(r + QV_WORD(nDgrSize));
    s.aeEnable = LoadLE32(r + QV_WORD(nAeEnable));
    s.markerCfg = LoadLE32(r + QV_WORD(nMarkerCfg));
    s.jpeg = LoadLE32(r + QV_WORD(nJpeg));
    return s;
}

ImageRead SplitModeWord(int mode) {
    uint32_t word = static_cast<uint32_t>(mode);
    ImageRead read;
    if (word & kModeOptionA) read.requestFlags |= 0x1;
    if (word & kModeOptionB) read.requestFlags |= 0x2;
    word &= ~(kModeOptionA | kModeOptionB);
    read.mode = static_cast<int32_t>(word);
    read.live = read.mode != 0;
    return read;
}

bool MergesPair(const PortIdentity& id, const TransferSettings& s, int32_t mode) {
    return mode != 0 && SendsPreRead(id, s);
}

bool SendsPreRead(const PortIdentity& id, const TransferSettings& s) {
    return id.m_bCamExdr != 0 && s.expMode == kExpModeExdr && (s.pipeFlags & kPipe12BitFlag) != 0;
}

uint32_t PDatagramBytes(const PortIdentity& id, const TransferSettings& s) {
    if (id.m_bSlowLink) return kSlowLinkImageDatagramBytes;
    return id.m_bNewGeneration ? s.dgrSize : kImageDatagramBytes;
}

bool DatagramBytesUsable(uint32_t bytes) { return bytes > kTrailerBytes && bytes <= kLargestUdpDatagram; }

uint32_t RoundUpTo512(uint32_t bytes) { return (bytes + kCompressedSizeRounding - 1) & ~(kCompressedSizeRounding - 1); }

uint32_t MaxListSizeCalc(uint32_t bytes, uint32_t datagramBytes) {
    return (bytes + datagramBytes - (kTrailerBytes + 1)) / (datagramBytes - kTrailerBytes);
}

uint32_t SizeHint(const PortIdentity& id, const TransferSettings& s, uint32_t bytes, bool withoutJpeg) {
    if (s.jpeg != 0) return id.m_bColorSensor ? bytes / 2 : (bytes * 3) / 2;
    return withoutJpeg ? bytes : 0;
}

CCmdRecord BuildLiveRequest(const LiveRequest& request) {
    CCmdRecord command(CMD_READ_LIVE_IMAGE, request.flags);
    uint8_t* bytes = command.Bytes();
    StoreLE16(bytes + kRequestFlags, 0);
    StoreLE16(bytes + kRequestPort, request.port);
    command.Put32(kLiveSecondMode, request.mode >= kSecondLiveMode ? 1 : 0);
    command.Put32(kLiveHint, request.hint);
    return command;
}

CCmdRecord BuildMemoryRequest(const MemoryRequest& request) {
    CCmdRecord command(CMD_READ_MEMORY, request.headerFlags);
    uint8_t* bytes = command.Bytes();
    StoreLE16(bytes + kRequestFlags, request.requestFlags);
    StoreLE16(bytes + kRequestPort, request.port);
    command.Put32(kMemoryAddressLow, request.addressLow);
    command.Put32(kMemoryAddressHigh, request.addressHigh);
    command.Put32(kMemoryFlags, request.flags);
    command.Put32(kMemoryHint, request.hint);
    if (request.withPreRead)
        for (size_t i = 0; i < std::size(request.preRead); ++i)
            command.Put32(kMemoryPreRead + kWordBytes * i, request.preRead[i]);
    return command;
}

}  // namespace qvport
