#include "imaging/readout/readout_dispatch.h"

#include <cstdint>
#include <iterator>

#include "imaging/readout/d_calibration.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/p_transfer.h"
#include "imaging/readout/pcix_calibration.h"
#include "imaging/readout/qv_protocol.h"
#include "imaging/readout/readout_variants.h"
#include "imaging/readout/trm_plan.h"

namespace {

using RO = ReadOutVariant;

// The arguments of ReadOutArgs, one bit each, to say which a read-out receives.
constexpr uint16_t kFile = 1 << 0;
constexpr uint16_t kAddress = 1 << 1;
constexpr uint16_t kBuffer = 1 << 2;
constexpr uint16_t kPairIndex = 1 << 3;
constexpr uint16_t kMode1 = 1 << 4;
constexpr uint16_t kMode2 = 1 << 5;
constexpr uint16_t kFlags = 1 << 6;
constexpr uint16_t kTimeout = 1 << 7;
constexpr uint16_t kFrameIndex = 1 << 8;
// The argument lists most read-outs take: a leading part of the full list.
constexpr uint16_t kUpToFlags = kFile | kAddress | kBuffer | kPairIndex | kMode1 | kMode2 | kFlags;
constexpr uint16_t kUpToTimeout = kUpToFlags | kTimeout;
constexpr uint16_t kAll = kUpToTimeout | kFrameIndex;

// How the dispatch calls one read-out.
struct ReadOutRoute {
    RO variant;
    uint16_t args;                  // the bits above of what it receives
    bool clearsMemoryBlock;         // it receives flags without kReadOutMemoryBlock
    bool newGenerationToJ = false;  // a new-generation camera is served by the J read-out instead
};

// One row per read-out, in the order of ReadOutVariant.
// clang-format off
constexpr ReadOutRoute kRoutes[] = {
    {.variant = RO::Others, .args = kUpToFlags,                                     .clearsMemoryBlock = true},
    {.variant = RO::Qv3,    .args = kFile | kAddress | kBuffer | kPairIndex | kMode1 | kFlags,
                                                                                    .clearsMemoryBlock = true},
    {.variant = RO::Qv3C,   .args = kUpToFlags,                                     .clearsMemoryBlock = true},
    {.variant = RO::D,      .args = kUpToTimeout,                                   .clearsMemoryBlock = true},
    {.variant = RO::J,      .args = kUpToTimeout,                                   .clearsMemoryBlock = false},
    // No pairIndex: the KF read-out's mode1 stands in its place.
    {.variant = RO::KF,     .args = kFile | kAddress | kBuffer | kMode1 | kFlags,   .clearsMemoryBlock = true},
    // The J read-out serves the new generation with the P read-out's first eight
    // arguments: its own route.
    {.variant = RO::P,      .args = kAll,                                           .clearsMemoryBlock = false,
                                                                                    .newGenerationToJ = true},
    {.variant = RO::TRM,    .args = kUpToTimeout,                                   .clearsMemoryBlock = false},
    {.variant = RO::PciX,   .args = kAll,                                           .clearsMemoryBlock = false},
};
// clang-format on
static_assert(std::size(kRoutes) == kReadOutVariantCount);
static_assert([] {
    for (size_t i = 0; i < std::size(kRoutes); ++i)
        if (static_cast<size_t>(kRoutes[i].variant) != i) return false;
    return true;
}());

constexpr const ReadOutRoute& RouteOf(RO variant) { return kRoutes[static_cast<size_t>(variant)]; }

// What `route`'s read-out is handed of the caller's arguments.
ReadOutArgs Forwarded(const ReadOutRoute& route, const ReadOutArgs& args) {
    const auto given = [&](uint16_t arg) { return (route.args & arg) != 0; };
    ReadOutArgs out;
    if (given(kFile)) out.file = args.file;
    if (given(kAddress)) out.address = args.address;
    if (given(kBuffer)) out.buffer = args.buffer;
    if (given(kPairIndex)) out.pairIndex = args.pairIndex;
    if (given(kMode1)) out.mode1 = args.mode1;
    if (given(kMode2)) out.mode2 = args.mode2;
    if (given(kFlags)) out.flags = route.clearsMemoryBlock ? args.flags & ~kReadOutMemoryBlock : args.flags;
    if (given(kTimeout)) out.timeoutMs = args.timeoutMs;
    if (given(kFrameIndex)) out.frameIndex = args.frameIndex;
    return out;
}

}  // namespace

namespace {
// The driver's read-out of each value, one row per value in its order (the
// build checks it), so a new read-out fails the build until it has its function.
struct ReadOutFunction {
    RO variant;
    ReadOutFn fn;
};
constexpr ReadOutFunction kFunctions[] = {
    {RO::Others, CameraReadDataOthers}, {RO::Qv3, CameraReadDataQV3}, {RO::Qv3C, CameraReadDataQV3C},
    {RO::D, CameraReadDataD},           {RO::J, CameraReadDataJ},     {RO::KF, CameraReadDataKF},
    {RO::P, CameraReadDataP},           {RO::TRM, CameraReadDataTRM}, {RO::PciX, CameraReadDataPCIX},
};
constexpr bool FunctionsInOrder() {
    for (size_t i = 0; i < std::size(kFunctions); ++i)
        if (static_cast<size_t>(kFunctions[i].variant) != i) return false;
    return std::size(kFunctions) == kReadOutVariantCount;
}
static_assert(FunctionsInOrder(), "one read-out function per value, in the order of ReadOutVariant");
}  // namespace

constexpr ReadOutVariants kReadOutVariants = [] {
    ReadOutVariants table;
    for (const ReadOutFunction& row : kFunctions) table[row.variant] = row.fn;
    return table;
}();

QV_ERROR DispatchReadOut(const ReadOutVariants& variants, const ReadOutContext& ctx, const ReadOutArgs& args) {
    const ReadOutRoute* route = &RouteOf(ctx.cam.traits.readOut);
    if (route->newGenerationToJ && ctx.cam.id.newGen != 0) route = &RouteOf(RO::J);
    return variants[route->variant](ctx, Forwarded(*route, args));
}

namespace {
// A size no 32-bit transfer can carry is none (0).
uint32_t Bytes32(uint64_t bytes) { return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes); }
}  // namespace

uint32_t UndecodedTransferBytes(const CameraView& cam, const _CAMERA_FILE& frame, int64_t address) {
    switch (cam.traits.readOut) {
    case RO::TRM: return TrmUndecodedBytes(cam, frame);
    case RO::PciX: return PciXUndecodedBytes(cam, frame);
    case RO::D: return DUndecodedBytes(cam, frame);
    // The new generation reads as J frames (the dispatch's route).
    case RO::P:
        if (cam.id.newGen == 0) return PlanPTransfer(cam, frame, address).S;
        break;
    // The 10-bit packing's whole groups in 512-byte units; the raw-file player
    // reads them in its own units (the first hardware has no player path).
    case RO::Qv3: return Bytes32(QvPackedBytes(QvFrameSamples(frame, cam.file.Settings.bPlus != 0, false)));
    case RO::Qv3C: {
        const uint64_t packed = QvPackedBytes(QvFrameSamples(frame, cam.file.Settings.bPlus != 0, false));
        return Bytes32(cam.RawPlayer() ? QvPlayerBytes(packed, cam.id.memConfig) : packed);
    }
    // A byte a sample, half the rows in plus mode.
    case RO::Others: {
        const uint32_t N = QvFrameSamples(frame, cam.file.Settings.bPlus != 0, true);
        return Bytes32(cam.RawPlayer() ? QvPlayerBytes(N, cam.id.memConfig) : N);
    }
    // The J read-out's own plan; the KF read-out's slots take the same size.
    case RO::J:
    case RO::KF: break;
    }
    return PlanJTransfer(cam, frame, address, {.flags = kReadOutUndecoded}).alignedBytes;
}
