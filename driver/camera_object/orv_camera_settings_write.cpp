// Writing a settings record to the camera, in the three ways the families
// take it: whole to the text-protocol transports, whole in sensor coordinates
// to the binary protocol followed by single registers, or as a list of
// register words to the oldest cameras; and the reset that writes the current
// settings again.
#include "camera/camera_parameters.h"
#include "camera/models/interface_types.h"
#include "camera/settings_roi.h"
#include "camera/ssd_address.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/os_thread.h"

namespace {

constexpr uint32_t kFlagSyncIn = 0x1;
constexpr uint32_t kClockChoiceSynced = 2;  // the J5's clock choice under external sync
constexpr uint32_t kSyncOutFollowsParameter =
    4;  // the record's sync-out while the camera parameter carries the real one
constexpr uint32_t kPipeDarkColumns = 1u << 15;
constexpr uint32_t kTrMiniSharpenThrScale = 4, kTrMiniSharpenScale = 36;  // the TR-M filters count finer
constexpr uint32_t kSensorRegsRead = 0, kSensorRegsWrite = 1;
constexpr uint32_t kSensorRegsPauseMs = 1;
constexpr uint32_t kPortResetSettleMs = 10;

}  // namespace

QV_ERROR COrvCamera::CameraWriteSettings(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    const CameraTraits& traits = m_Sensor.m_Traits;
    // A write is one transaction of many commands, on every port: another
    // thread's transaction (a status poll, a frame read) must not run inside it.
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    // The text-protocol transports translate the record into commands themselves.
    if (traits.group == ModelGroup::KF || traits.group == ModelGroup::BN)
        return Write(record, sizeof *record) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    file.nDiskWriteTotal = 0;
    const bool realSize = file.bRealSize != 0;

    uint32_t periodSteps = record->nPeriodSteps;
    if (traits.group != ModelGroup::PciX) {
        if (traits.selectableClock && file.nSensorVariant != 0 && (record->nFlags1 & kFlagSyncIn) != 0 && !realSize)
            record->nClockSpeed = kClockChoiceSynced;
        if (!realSize) WriteClockSpeedRegisters(record);
        CameraCheckPeriodAndExposure(record, periodSteps);
        ComputeXEDRRatio(record);
    }

    if (m_Control.m_bWriteDACs != 0) {
        if (const QV_ERROR dacs = WriteDacSetOfGain(*record); dacs != QV_ERR_NONE) return dacs;
    }

    const uint32_t format = record->nImgFormat, depth = record->nPixDepth;
    if (file.Settings.nExpMode > kExpModeDouble) SetXEDRPixelDepth(record->nPixDepth);

    QV_ERROR result = QV_ERR_NONE;
    switch (traits.group) {
    case ModelGroup::PciX:
        InitMatrixTables();
        result = Write(record, sizeof *record) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
        CameraWriteAERegisters();
        break;
    case ModelGroup::J:
    case ModelGroup::P:
    case ModelGroup::Z: result = WriteBinarySettings(*record, periodSteps); break;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord:
    case ModelGroup::KF:
    case ModelGroup::BN:
        // The D cameras' frames are built by the driver with its colour tables.
        if (IsDCamera(traits.registerWords)) InitMatrixTables();
        if (m_Id.m_nInterface == kInterfaceRawPlayer)
            result = Write(record, sizeof *record) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
        else
            result = WriteRegisterWordSettings(*record, periodSteps);
        break;
    }
    record->nImgFormat = format;
    record->nPixDepth = depth;
    return result;
}

// The DAC set of the record's gain level (the clock choice on the J5 with a
// sensor variant), then the camera reset it needs.
QV_ERROR COrvCamera::WriteDacSetOfGain(const _CAMERA_SETTINGS& record) {
    const CameraTraits& traits = m_Sensor.m_Traits;
    const bool byClock = traits.selectableClock && m_Settings.m_CamFile.nSensorVariant != 0;
    DacSet set = DacSetOf(record, byClock ? record.nClockSpeed : record.nGain);
    if (const QV_ERROR written = CameraSetDACs(set.data(), 1); written != QV_ERR_NONE) return written;
    m_Control.m_bWriteDACs = 0;
    // The re-adjustment starts again from the values just programmed.
    uint32_t* cache = m_Control.m_anDacCache;
    cache[1] = set[8];
    cache[2] = set[12];
    cache[3] = set[2];
    cache[4] = traits.registerWords == RegisterWordModel::Qv3 ? set[6] : set[7];
    cache[5] = traits.registerWords == RegisterWordModel::Qv4 ? set[13] : 0;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::WriteBinarySettings(_CAMERA_SETTINGS& record, uint32_t periodSteps) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    const CameraTraits& traits = m_Sensor.m_Traits;
    record.nPeriodSteps = periodSteps;
    file.nWrittenPeriod = periodSteps;
    // The caller's record as it must read again after the write.
    const _CAMERA_SETTINGS saved = record;

    InitMatrixTables();
    SetSyncInPolarity(record);
    SetSyncInDebounce(record);
    WriteFilteringRegisters(record);
    if (m_Control.m_bSyncOutOverride != 0) record.nSyncOutCfg = kSyncOutFollowsParameter;
    if (traits.trMini && m_Id.m_nInterface != kInterfaceRawPlayer) {
        record.nSharpenThr *= kTrMiniSharpenThrScale;
        record.nSharpen *= kTrMiniSharpenScale;
    } else if (record.bNoiseDkCol != 0) {
        record.nPipeFlags |= kPipeDarkColumns;
    } else {
        record.nPipeFlags &= ~kPipeDarkColumns;
    }
    record.nCamRoiWidth = record.nRoiWidth;
    record.nCamRoiHeight = record.nRoiHeight;
    // Pairs of exposures fill twice the frames.
    if (record.nExpMode == kExpModeExdr) {
        record.nBrocLen *= 2;
        record.nBrocTotLen *= 2;
    }
    TakeSensorWindow(record);
    if (AddressesRecorderDisk(record.nProp)) ConvertSSDAddress(record.nStartAddrLo, record.nStartAddrHi, 1);
    ComputeJpegSize(&record, static_cast<int>(saved.nRoiWidth * (saved.nBinning + 1)),
                    static_cast<int>(saved.nRoiHeight * (saved.nBinning + 1)));

    const bool written = Write(&record, sizeof record) != 0;
    record.nPeriodSteps = saved.nPeriodSteps;
    record.nSyncInDeb = saved.nSyncInDeb;
    record.nSyncInCfg = saved.nSyncInCfg;
    record.nSyncOutCfg = saved.nSyncOutCfg;
    record.nSharpen = saved.nSharpen;
    record.nSharpenThr = saved.nSharpenThr;
    record.nRoiX = saved.nRoiX;
    record.nRoiY = saved.nRoiY;
    record.nRoiWidth = saved.nRoiWidth;
    record.nRoiHeight = saved.nRoiHeight;
    record.nBinning = saved.nBinning;
    record.nBrocLen = saved.nBrocLen;
    record.nBrocTotLen = saved.nBrocTotLen;
    record.nStartAddrLo = saved.nStartAddrLo;
    record.nStartAddrHi = saved.nStartAddrHi;

    if (m_Control.m_bSyncOutOverride != 0) {
        m_pPort->SetPortParameter(CameraParameter<QVP_SYNCOUT_CFG>(), saved.nSyncOutCfg);
        m_Control.m_bSyncOutOverride = 0;
    }
    if (m_Control.m_bSensorRegsSynced == 0) {
        // Once after open the camera gets its own sensor registers back.
        m_pPort->ReadWriteSensorRegs(kSensorRegsRead, m_Sensor.m_abSensorRegs, sizeof m_Sensor.m_abSensorRegs);
        OS_ThreadSleep(kSensorRegsPauseMs);
        m_pPort->ReadWriteSensorRegs(kSensorRegsWrite, m_Sensor.m_abSensorRegs, sizeof m_Sensor.m_abSensorRegs);
        m_Control.m_bSensorRegsSynced = 1;
    }
    SetIRIGSyncParameters();
    CameraWriteAERegisters();
    CorrectIRIGSyncRegisters();
    WriteResizeRegisters();
    return written ? QV_ERR_NONE : QV_ERR_PORT;
}

void COrvCamera::TakeSensorWindow(_CAMERA_SETTINGS& record) {
    const SensorWindowChange window = ToSensorWindow(View(), record);
    if (window.darkCols) m_Sensor.m_nDarkCols = *window.darkCols;
    if (window.shutterLine) WriteShutterLineRegister(static_cast<int>(record.nRoiHeight));
}

QV_ERROR COrvCamera::WriteRegisterWordSettings(_CAMERA_SETTINGS& record, uint32_t periodSteps) {
    const SettingsWordList list = BuildSettingsWords(View(), record, periodSteps);
    m_Settings.m_CamFile.nWrittenPeriod = list.writtenPeriod;
    const QV_ERROR written = WriteWords(list.words);
    m_pPort->SetFrameSize(m_Sensor.m_nDarkCols + m_Settings.m_CamFile.nMaxWidth, list.rows);
    return written;
}

QV_ERROR COrvCamera::Reset() {
    QV_ERROR result = QV_ERR_PORT;
    // A lock another thread holds stays its own: the settings write below waits
    // for it, and gives up after its wait.
    if (m_pPort != nullptr) {
        m_pPort->Reset();
        OS_ThreadSleep(kPortResetSettleMs);
        result = CameraReset();
        if (result == QV_ERR_NONE) {
            if (m_Sensor.m_Traits.selectableClock && m_Settings.m_CamFile.nSensorVariant != 0)
                m_Control.m_nClockSpeedIdx = kClockSpeedNone;
            m_Control.m_bWriteDACs = 1;
            result = CameraWriteSettings(&m_Settings.m_CamFile.Settings);
            m_Control.m_nAdcState = kAdcStateNone;
        }
    }
    m_Acq.m_nCamState = QV_STATE_IDLE;
    return result;
}
