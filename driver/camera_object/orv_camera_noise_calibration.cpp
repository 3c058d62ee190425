// The camera's noise-reduction calibration operations: the opcode dispatch,
// the save of an acquired background bank, the abort request and the two
// callbacks the operations drive. The acquisitions are free functions of
// calibration/ run over the camera through CalibrationBinding.
#include <optional>

#include "calibration/background_acquisition.h"
#include "calibration/background_bank_file.h"
#include "calibration/calibration_notice.h"
#include "calibration/sensitivity_correction.h"
#include "driver/camera_object/calibration_binding.h"
#include "driver/camera_object/noise_reduction_ops.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/orv_camera_read_seam.h"

namespace {

// An operation the application starts: a fresh abort flag and its progress callback.
void StartOperation(AppCallbacks& callbacks, QvProgressCallback callback, void* context) {
    callbacks.m_bAbortOp.store(0);
    callbacks.m_pfnProgress = callback;
    callbacks.m_pProgressCtx = context;
}

}  // namespace

QV_ERROR COrvCamera::CalibrateNoiseReduction(QvProgressCallback callback, void* context, uint32_t opcode) {
    StartOperation(m_Callbacks, callback, context);
    // A new-generation camera outside calibration mode applies its calibration
    // itself: there is no host bank to fill, so nothing is recorded.
    const bool hostBank = !View().CameraSideCalibration();
    using Op = NoiseReductionOp;
    const std::optional<Op> op = NoiseReductionOpOf(opcode);
    if (!op) return QV_ERR_BAD_PARAMETER;
    switch (*op) {
    case Op::QV_NR_ACQUIRE_NOISE:
        if (!hostBank) return QV_ERR_NOT_SUPPORTED;
        return AcquireNoiseData();
    case Op::QV_NR_ACQUIRE_NOISE_SAVE: {
        if (!hostBank) return QV_ERR_NOT_SUPPORTED;
        const QV_ERROR result = AcquireNoiseData();
        // A failed or aborted acquisition leaves the bank as it was: nothing to save.
        if (result != QV_ERR_NONE) return result;
        CalibrationBinding binding(*this);
        return ::SaveBackgroundBank(binding.Camera());
    }
    case Op::QV_NR_ACQUIRE_CUR_BKG: return AcquireCurrentBkg();
    case Op::QV_NR_ACQUIRE_CUR_PSC: return AcquireCurrentPSC();
    case Op::QV_NR_RESET_CURRENT: return ResetCurrentCal();
    // Loading, the flash copies, the abort and the sensitivity correction have
    // their own members, which the public dispatch calls directly.
    case Op::QV_NR_LOAD_FILE:
    case Op::QV_NR_COPY_FROM_FLASH:
    case Op::QV_NR_ABORT:
    case Op::QV_NR_PSC:
    case Op::QV_NR_COPY_TO_FLASH: break;
    }
    return QV_ERR_BAD_PARAMETER;
}

QV_ERROR COrvCamera::AbortNoiseReductionOperation() {
    m_Callbacks.m_bAbortOp.store(1);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::SetNotificationCallbackEx(QvNotificationCallbackEx callback, void* context) {
    m_Callbacks.m_pfnNotifyEx = callback;
    m_Callbacks.m_pNotifyExCtx = context;
    return QV_ERR_NONE;
}

void COrvCamera::CallbackProgress() {
    AppCallbacks& c = m_Callbacks;
    if (c.m_pfnProgress != nullptr) c.m_pfnProgress(c.m_pProgressCtx, c.m_nProgressCur, c.m_nProgressTotal);
    if (c.m_nProgressCur < c.m_nProgressTotal) ++c.m_nProgressCur;
}

void COrvCamera::CallbackEx(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot) {
    if (m_Callbacks.m_pfnNotifyEx == nullptr) return;
    const CalibrationNoticeValues v = PackCalibrationNotice(m_Settings.m_CamFile, kind, step, flag, frames, slot);
    m_Callbacks.m_pfnNotifyEx(m_Callbacks.m_pNotifyExCtx, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
}

QV_ERROR COrvCamera::AcquireNoiseData() {
    CalibrationBinding binding(*this);
    return ::AcquireNoiseData(binding.Camera(), binding);
}

QV_ERROR COrvCamera::PixelSensitivityCorrection(QvProgressCallback callback, void* context) {
    StartOperation(m_Callbacks, callback, context);
    CalibrationBinding binding(*this);
    return ::PixelSensitivityCorrection(binding.Camera(), binding);
}

QV_ERROR COrvCamera::ReadCalibrationFrame(std::optional<ReadOutVariant> readOut, int64_t address, void* buffer,
                                          int32_t pairIndex, int32_t timeoutMs, int32_t frameIndex) {
    constexpr int32_t kNoMode = 0;
    constexpr int32_t kNoFlags = 0;
    if (m_ReadSeam.read != nullptr)
        return m_ReadSeam.read(m_ReadSeam.context, {&m_Settings.m_CamFile, address, buffer, pairIndex, kNoMode, kNoMode,
                                                    kNoFlags, timeoutMs, frameIndex});
    if (readOut)
        return CameraReadData(*readOut, &m_Settings.m_CamFile, address, buffer, pairIndex, kNoMode, kNoMode, kNoFlags,
                              timeoutMs, frameIndex);
    return CameraReadData(&m_Settings.m_CamFile, address, buffer, pairIndex, kNoMode, kNoMode, kNoFlags, timeoutMs,
                          frameIndex);
}
