// The registers of the register-word cameras (QV and D) outside the settings
// list: the reset pulse, the memory counters of a recording, the exposure
// register around ADC transfers, and the timing and sensor-module registers a
// reset restores. None takes the port lock: their callers hold it.
//
// Legend: a, b the start and stop byte addresses of the memory counters (b -1:
// no stop).
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "platform/os_thread.h"

namespace {

constexpr uint32_t kPulsePauseMs = 1;
constexpr uint32_t kCounterPauseMs = 1;
constexpr uint32_t kLongExposureStartMs = 10;
constexpr uint32_t kD3RowOffsetFirmware = 17;  // above it the D3 has the row offset register
constexpr uint16_t kGZ58ClearBits = 0x000C;    // bits 2 and 3 of the sensor-module word
constexpr int64_t kNoAddress = -1;
constexpr int kNoPostTrigger = -1;

}  // namespace

QV_ERROR COrvCamera::WriteWords(const RegisterWords& words) {
    return Write(words.data(), static_cast<uint32_t>(words.size() * sizeof(uint16_t))) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

QV_ERROR COrvCamera::CameraReset() {
    if (m_Sensor.m_Traits.group != ModelGroup::RegisterWord) return QV_ERR_NONE;
    if (WriteWords({kResetPulseOn}) != QV_ERR_NONE) return QV_ERR_PORT;
    OS_ThreadSleep(kPulsePauseMs);
    if (WriteWords({kResetPulseOff}) != QV_ERR_NONE) return QV_ERR_PORT;
    OS_ThreadSleep(kPulsePauseMs);
    CameraSetTimingRegs();
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraSetMemoryCounters(int start, int64_t a, int64_t b, int postTrigger) {
    switch (m_Sensor.m_Traits.group) {
    case ModelGroup::J:
    case ModelGroup::P:
    case ModelGroup::Z:
    case ModelGroup::KF:
    case ModelGroup::BN: return QV_ERR_NONE;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord:
    case ModelGroup::PciX: break;
    }
    const auto words = MemoryCounterWords(View(), m_Settings.m_CamFile.Settings, start != 0, a, b, postTrigger);
    if (!words) return QV_ERR_BAD_PARAMETER;
    if (WriteWords(*words) != QV_ERR_NONE) return QV_ERR_PORT;
    OS_ThreadSleep(kCounterPauseMs);
    return QV_ERR_NONE;
}

uint32_t COrvCamera::WriteExposureRegister(int longExposure) {
    switch (m_Sensor.m_Traits.registerWords) {
    case RegisterWordModel::Qv3:
    case RegisterWordModel::Qv5:
    case RegisterWordModel::Qv6:
    case RegisterWordModel::Qv7: break;
    case RegisterWordModel::None:
    case RegisterWordModel::Qv4:
    case RegisterWordModel::D3:
    case RegisterWordModel::D:
    case RegisterWordModel::D5: return m_Id.m_nModelCode;
    }
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    const uint32_t value = ExposureRegisterValue(file.nWrittenPeriod, file.Settings.nExposureSteps, longExposure != 0);
    if (WriteWords(ExposureRegisterWords(value)) != QV_ERR_NONE) return QV_ERR_PORT;
    if (longExposure != 0) {
        // The long exposure runs as an open-ended recording.
        CameraSetMemoryCounters(1, 0, kNoAddress, kNoPostTrigger);
        if (WriteWords({kRecordFlagsWord}) != QV_ERR_NONE || WriteWords({kRecordStartWord}) != QV_ERR_NONE)
            return QV_ERR_PORT;
        OS_ThreadSleep(kLongExposureStartMs);
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraSetTimingRegs() {
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    switch (m_Sensor.m_Traits.registerWords) {
    case RegisterWordModel::Qv6:
    case RegisterWordModel::D5:
        WriteWords(TimingWords(m_Sensor.m_anTimingWords));
        CameraSetSensorReg();
        if (m_Sensor.m_Traits.registerWords == RegisterWordModel::D5 && file.nSensorVariant != 0)
            CameraSetD5Registers();
        break;
    case RegisterWordModel::D3:
        if (m_Id.m_nFirmware > kD3RowOffsetFirmware) WriteWords(D3RowOffsetWords(file.nClocksPerRow));
        break;
    case RegisterWordModel::None:
    case RegisterWordModel::Qv3:
    case RegisterWordModel::Qv4:
    case RegisterWordModel::Qv5:
    case RegisterWordModel::Qv7:
    case RegisterWordModel::D: break;
    }
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraSetD5Registers() {
    WriteWords(D5Words());
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraSetSensorReg() {
    const RegisterWordModel model = m_Sensor.m_Traits.registerWords;
    if (model != RegisterWordModel::Qv6 && model != RegisterWordModel::D5) return QV_ERR_NONE;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    file.wGZ58Reg = static_cast<uint16_t>(file.wGZ58Reg & ~kGZ58ClearBits);
    if (m_pPort == nullptr || m_pPort->WriteGZ58Register(file.wGZ58Reg) != 0) return QV_ERR_PORT;
    return QV_ERR_NONE;
}
