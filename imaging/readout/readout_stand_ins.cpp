// The read-outs that are not built yet: those of the old-generation P cameras,
// the QV3 (both hardware revisions) and the other QV cameras. Each serves the
// undecoded path as every read-out does: the frame's bytes as the camera sends
// them, read from its memory through the port's image read, as many as the J
// transfer plan gives for the frame (aligned as the J read-out aligns them),
// into the caller's buffer. Any other read is refused and touches nothing. A
// read-out that gets built moves out of this file into its own.
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/readout_contract.h"
#include "imaging/readout/readout_variants.h"
#include "platform/os_clock.h"

namespace {

QV_ERROR ReadUndecodedFrame(const ReadOutContext& ctx, const ReadOutArgs& args) {
    const JTransferPlan p = PlanJTransfer(ctx.cam, *args.file, args.address,
                                          {.mode1 = args.mode1,
                                           .mode2 = args.mode2,
                                           .flags = args.flags,
                                           .rawReadTimestamps = ctx.options.rawReadTimestamps});
    if (!p.undecoded) return QV_ERR_NOT_SUPPORTED;
    // The frame's region must be one the camera has; its settings may come from a file.
    const _CAMERA_FILE& camera = ctx.cam.file;
    if (p.regionWidth == 0 || p.regionHeight == 0 || p.regionWidth > camera.nMaxWidth ||
        p.regionHeight > camera.nMaxHeight || p.alignedBytes == 0)
        return p.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;

    const ReadOutPortLock lock(ctx.port);
    if (!lock.Held()) return lock.Result();
    const uint32_t start = OS_GetTickCount();
    uint32_t delivered = 0;
    const QV_ERROR read = ReadTransfer(ctx.port, p.address, static_cast<uint8_t*>(args.buffer), p.alignedBytes,
                                       p.portFlags, args.timeoutMs, delivered);
    if (read != QV_ERR_NONE) return read;
    AddUndecodedRead(ctx.stats, start, p.alignedBytes);
    return QV_ERR_NONE;
}

}  // namespace

QV_ERROR CameraReadDataP(const ReadOutContext& ctx, const ReadOutArgs& args) { return ReadUndecodedFrame(ctx, args); }
QV_ERROR CameraReadDataQV3(const ReadOutContext& ctx, const ReadOutArgs& args) { return ReadUndecodedFrame(ctx, args); }
QV_ERROR CameraReadDataQV3C(const ReadOutContext& ctx, const ReadOutArgs& args) {
    return ReadUndecodedFrame(ctx, args);
}
QV_ERROR CameraReadDataOthers(const ReadOutContext& ctx, const ReadOutArgs& args) {
    return ReadUndecodedFrame(ctx, args);
}
