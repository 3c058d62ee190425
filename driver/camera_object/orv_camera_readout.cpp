// The camera object's frame read-out: the context its read-outs work in and the
// dispatch to the read-out of its family.
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/readout_host_binding.h"
#include "driver/camera_object/xport_readout.h"
#include "imaging/readout/readout_dispatch.h"

QV_ERROR COrvCamera::CameraReadData(_CAMERA_FILE* file, int64_t address, void* buffer, int32_t pairIndex, int32_t mode1,
                                    int32_t mode2, int32_t flags, int32_t timeoutMs, int32_t frameIndex) {
    return CameraReadData(kReadOutVariants, file, address, buffer, pairIndex, mode1, mode2, flags, timeoutMs,
                          frameIndex);
}

QV_ERROR COrvCamera::CameraReadData(const ReadOutVariants& variants, _CAMERA_FILE* file, int64_t address, void* buffer,
                                    int32_t pairIndex, int32_t mode1, int32_t mode2, int32_t flags, int32_t timeoutMs,
                                    int32_t frameIndex) {
    const ReadOutArgs args{file, address, buffer, pairIndex, mode1, mode2, flags, timeoutMs, frameIndex};
    return WithReadOutContext([&](const ReadOutContext& ctx) { return DispatchReadOut(variants, ctx, args); });
}

QV_ERROR COrvCamera::CameraReadData(ReadOutVariant readOut, _CAMERA_FILE* file, int64_t address, void* buffer,
                                    int32_t pairIndex, int32_t mode1, int32_t mode2, int32_t flags, int32_t timeoutMs,
                                    int32_t frameIndex) {
    const ReadOutArgs args{file, address, buffer, pairIndex, mode1, mode2, flags, timeoutMs, frameIndex};
    return WithReadOutContext([&](const ReadOutContext& ctx) { return kReadOutVariants[readOut](ctx, args); });
}

QV_ERROR COrvCamera::WithReadOutContext(const std::function<QV_ERROR(const ReadOutContext&)>& read) {
    std::array<std::span<uint8_t>, kWorkBuffers> work;
    for (uint32_t i = 0; i < kWorkBuffers; ++i) work[i] = m_Cal.m_apWorkBuf[i].Span();
    XPortReadOut port(m_pPort);
    ReadOutHostBinding host(*this);
    const ReadOutContext ctx{.cam = View(),
                             .port = &port,
                             .cal = m_Cal,
                             .work = work,
                             .lastFrame = m_LastFrame,
                             .stats = m_Stats,
                             .options = {.j6PlainFrames = m_Params.m_bJ6PlainFrames,
                                         .rawReadTimestamps = m_Params.m_bRawReadTimestamps,
                                         .shutterRow = m_Control.m_nShutterRow,
                                         .procLevel = m_Sensor.m_nCamProcLevel,
                                         .calibFmt2 = m_Sensor.m_bCalibFmt2,
                                         .imageOffset = m_Params.m_nImageOffset,
                                         .dotCorrection = m_Params.m_bDotCorrection,
                                         .dcsOffset = m_Params.m_nDcsOffset,
                                         .dcMode = m_Params.m_nDcMode,
                                         .calBank2 = m_Params.m_bCalBank2,
                                         .plusDuplicate = m_Params.m_bPlusDuplicate,
                                         .calAcquiring = m_Params.m_bCalAcquiring,
                                         .bkgAcquiring = m_Acq.m_bDarkAcquire,
                                         .curCalAcquiring = m_Acq.m_bCurCalAcquire,
                                         .skipOrientation = m_Params.m_bSkipOrientation,
                                         .bkgGain = BackgroundGainValue(nullptr),
                                         .calibrationMode = m_Params.m_bXCalibrate},
                             .host = &host,
                             .xcal = m_Cal.m_pXCalBuf.Span()};
    return read(ctx);
}
