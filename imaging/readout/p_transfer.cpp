// Legend: W x H the raster, N the samples sent, C the packed bytes at the
// frame's ratio, S the bytes transferred, L the frame data after compaction.
#include "imaging/readout/p_transfer.h"

#include <cstring>

#include "camera/models/p_readout_rules.h"
#include "imaging/readout/readout_contract.h"
#include "platform/byte_order.h"

namespace {

constexpr uint64_t kPercent = 100;
constexpr uint64_t kSampleBits = 10, kByteBits = 8;
constexpr uint32_t kMarkerHwVersion = 128;

uint64_t RoundUp(uint64_t n, uint64_t unit) { return (n + unit - 1) / unit * unit; }

bool Fits32(uint64_t n) { return n <= UINT32_MAX; }

}  // namespace

PTransferPlan PlanPTransfer(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address) {
    const PReadOutRules& rules = PReadOutRulesOf(cam.traits.pReadOut);
    const _CAMERA_SETTINGS& fs = frame.Settings;
    PTransferPlan p;
    p.plus = cam.file.Settings.bPlus != 0;
    p.player = cam.RawPlayer();
    const uint64_t halves = p.plus ? 2 : 1;
    const uint64_t binned = uint64_t{fs.nBinning} + 1;
    uint64_t W = fs.nRoiWidth * binned;
    const uint64_t H = fs.nRoiHeight * binned / halves;
    uint64_t rows = H;
    p.fullWidth = rules.fullWidthVariant && frame.nSensorVariant > kPFullWidthVariantAbove;
    if (p.fullWidth) W = frame.nMaxWidth;
    // The P4 sends its dark rows before the image in either variant: its
    // repair drops them, and the rows of the image follow in full.
    if (rules.repair == PRepair::P4Columns) rows += cam.darkRows / halves;
    const uint64_t rawW = cam.darkCols + W;
    const uint64_t N = rawW * rows;
    const uint64_t C = (N * kSampleBits + kByteBits - 1) / kByteBits * fs.nCmpRatio / kPercent;
    if (rules.row == PReadOutRow::None) return p;  // not a camera of the family
    p.payload = rules.payload;
    p.packets = cam.id.firmware > kPLastUnpacketedFirmware;
    const uint64_t S = p.packets ? (C + p.payload - 1) / p.payload * kPPacketBytes : RoundUp(C, kPPacketBytes);
    const uint64_t L = p.packets ? S / kPPacketBytes * p.payload : S;
    // A size beyond 32 bits is no frame of this camera: the plan stays unsound.
    if (!Fits32(W) || !Fits32(rows) || !Fits32(rawW) || !Fits32(N) || !Fits32(S)) return p;
    p.W = static_cast<uint32_t>(W);
    p.H = static_cast<uint32_t>(H);
    p.rawW = static_cast<uint32_t>(rawW);
    p.rawRows = static_cast<uint32_t>(rows);
    p.N = static_cast<uint32_t>(N);
    p.C = static_cast<uint32_t>(C);
    p.S = static_cast<uint32_t>(S);
    p.L = static_cast<uint32_t>(L);
    p.compressed = fs.nCmpRatio < kPUncompressedRatio;
    p.address = address / static_cast<int64_t>(halves);
    return p;
}

uint32_t CompactPackets(uint8_t* data, uint32_t S, uint32_t payload) {
    const uint32_t n = S / kPPacketBytes;
    // Packet 0's payload is in place already; each later one moves down over
    // the tails before it, never over a payload still to move.
    for (uint32_t i = 1; i < n; ++i)
        std::memmove(data + size_t{i} * payload, data + size_t{i} * kPPacketBytes, payload);
    return n * payload;
}

void KeepPFrameHeader(const CameraView& cam, const uint8_t* transfer, LastFrame& last) {
    const _CAMERA_SETTINGS& cur = cam.file.Settings;
    const bool stamped = (cam.id.irigInput != 0 && cur.bIrig != 0) || cam.RawPlayer();
    if (stamped)
        std::memcpy(last.m_abFrameHeader, transfer, kFrameHeaderBytes);
    else
        std::memset(last.m_abFrameHeader, 0, kFrameHeaderBytes);
    const uint32_t w4 = LoadLE32(transfer + kFrameHeaderWord4Offset);
    last.m_nFrameMarker = cur.nMarkerCfg != 0 && cam.id.hwVersion >= kMarkerHwVersion ? w4 >> kHeaderMarkerBit : 0;
    last.m_nFrameAeSteps = w4 & kHeaderAeStepsMask;
}
