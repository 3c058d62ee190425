// The bodies of the camera operations of the public interface that do more
// than call one method of the camera object.
#include <cstring>
#include <optional>

#include "QvDriver.h"
#include "driver/camera_object/noise_reduction_ops.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_log.h"
#include "driver/qv_bodies.h"
#include "platform/trace.h"

namespace api {

namespace {

constexpr int32_t kAdcResetOperation = 100;  // the ADC-memory operation that reads the tables back after a reset

}  // namespace

QV_ERROR ReadCameraSettingsArray(COrvCamera& camera, uint32_t source, _QV_SETTINGS* array, _QV_BROC* sections,
                                 uint32_t* count) {
    if (source == 0) return camera.GetSettingsArrayFromCamera(array, count);
    return camera.GetSettingsArrayFromDisk(array, sections, count);
}

uint32_t HardwareError(COrvCamera& camera, char* text, uint32_t wantText, uint32_t traceId) {
    const uint32_t code = camera.GetHardwareErrorCode();
    if (wantText == 0 || text == nullptr) return code;
    // The description is made in a buffer of the trace log's size and handed
    // out within the size the public header names; a code without one leaves
    // the caller's text as it was.
    char described[CXTrace::kDescrBytes] = {};
    CXTrace::GetHardwareErrorString(static_cast<int>(code), described);
    if (described[0] != '\0') {
        const size_t length = strnlen(described, QV_HARDWARE_ERROR_TEXT_BYTES - 1);
        std::memcpy(text, described, length);
        text[length] = '\0';
    }
    g_Log.Trace(traceId, 0, "API: QvGetHardwareError = %d (%s)", static_cast<int>(code), described);
    return code;
}

QV_ERROR ReadStatistics(COrvCamera& camera, _QV_STATISTICS* record) {
    camera.ReadStatistics(record);
    return QV_ERR_NONE;
}

QV_ERROR ReadFwInfo(COrvCamera& camera, void* block) {
    std::memcpy(block, camera.m_FwInfo.m_abBlock.data(), camera.m_FwInfo.m_abBlock.size());
    return QV_ERR_NONE;
}

QV_ERROR ReadGPSTimingEx(COrvCamera& camera, _QV_GPSTIMING* raw, _QV_GPSTIMING* corrected, void* block) {
    camera.ReadGPSTiming(QV_TIME_FRAME_RAW, raw);
    const QV_ERROR result = camera.ReadGPSTiming(QV_TIME_FRAME, corrected);
    std::memcpy(block, camera.m_LastFrame.m_abFrameHeader, sizeof camera.m_LastFrame.m_abFrameHeader);
    return result;
}

QV_ERROR CalibrateNoiseReduction(COrvCamera& camera, uint32_t opcode, QvProgressCallback callback, void* context) {
    using Op = NoiseReductionOp;
    const std::optional<Op> op = NoiseReductionOpOf(opcode);
    // The abort comes from another thread while an operation runs, and must
    // not wait for the settings that operation holds.
    if (op == Op::QV_NR_ABORT) return camera.AbortNoiseReductionOperation();
    // The procedures change the settings and the calibration store as they go.
    const SettingsHold hold = camera.HoldSettings(SettingsHold::Mode::Exclusive);
    if (!hold.Granted()) return QV_ERR_BUSY;
    // A code outside the list goes to the camera's own dispatch, which refuses it.
    if (!op) return camera.CalibrateNoiseReduction(callback, context, opcode);
    switch (*op) {
    case Op::QV_NR_LOAD_FILE: return camera.LoadCalibrationFile();
    case Op::QV_NR_COPY_FROM_FLASH: return camera.CopyFileFromFlash(callback, context);
    case Op::QV_NR_ABORT: return camera.AbortNoiseReductionOperation();
    case Op::QV_NR_PSC: return camera.PixelSensitivityCorrection(callback, context);
    case Op::QV_NR_COPY_TO_FLASH: return camera.CopyFileToFlash(callback, context);
    // The background and current-conditions acquisitions: the camera's own dispatch.
    case Op::QV_NR_ACQUIRE_NOISE:
    case Op::QV_NR_ACQUIRE_NOISE_SAVE:
    case Op::QV_NR_ACQUIRE_CUR_BKG:
    case Op::QV_NR_ACQUIRE_CUR_PSC:
    case Op::QV_NR_RESET_CURRENT: break;
    }
    return camera.CalibrateNoiseReduction(callback, context, opcode);
}

QV_ERROR ReadWriteADCMemory(COrvCamera& camera, int32_t direction, void* buffer, uint32_t size, int32_t operation) {
    camera.m_Control.m_bAdcWriteHold = 0;
    if (operation == kAdcResetOperation) return camera.ResetADCMemory(buffer, size);
    return camera.ReadWriteADCMemory(direction, buffer, size, operation);
}

}  // namespace api
