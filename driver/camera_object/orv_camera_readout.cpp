// The camera object's frame read-out: the context its read-outs work in and the
// dispatch to the read-out of its family.
#include <iterator>

#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/readout_host_binding.h"
#include "driver/camera_object/xport_readout.h"
#include "imaging/readout/finishing_pipeline.h"
#include "imaging/readout/readout_dispatch.h"

namespace {

// The parameters of a recording's settings that make the image a frame is
// read into: its region, binning, form, depth and exposure mode, the HD
// window and the steps that turn, flip and look it up.
constexpr QV_PARAM kImageParameters[] = {
    QVP_ROIX,      QVP_ROIY,       QVP_ROIWIDTH, QVP_ROIHEIGHT, QVP_IMG_FORMAT, QVP_PIX_DEPTH,
    QVP_BINNING,   QVP_EXP_MODE,   QVP_PLUS,     QVP_HD_ROI,    QVP_HD_ZOOM,    QVP_HD_ZOOM_X,
    QVP_HD_ZOOM_Y, QVP_HD_ZOOM_2R, QVP_JPEG,     QVP_ROT_ANGLE, QVP_FLIP,       QVP_LUT,
};

}  // namespace

QV_ERROR COrvCamera::RefuseUnreadableSettings() const {
    const CameraView view = View();
    if (!view.RawPlayer() && !view.FlashPlayer()) return QV_ERR_NONE;
    // A played recording's settings are what a file held: an image is read
    // with them only as a settings write would take them, and only when the
    // image they describe fits the size the camera reports for it.
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    if (!WithinAttributes(s, kImageParameters) || !DeliveredPixelsFitFormat(s.nImgFormat, s.nPixDepth))
        return QV_ERR_BAD_STORED_DATA;
    return QV_ERR_NONE;
}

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
