// Opening, attaching and closing a camera (the camera side of QvOpenCamera,
// QvAttach and QvCloseCamera), and the camera's share of the trace settings.
//
// Open's steps run in a fixed order: each reads what the ones before it set.
// Apart from the port's open, the calls to the port are made for their effect:
// a read that fails leaves the value that was there (a vendor block of zeros,
// a firmware block as it was), and every rule then takes its value-0 branch.
#include <algorithm>
#include <array>
#include <cstring>

#include "QvDriver.h"
#include "camera/acquisition_rules.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "camera/sensor_defaults.h"
#include "driver/callback_manager.h"
#include "driver/camera_object/default_settings.h"
#include "driver/camera_object/open_rules.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/vendor_info.h"
#include "driver/camera_object/xport_lens.h"
#include "driver/driver_log.h"
#include "driver/text_fields.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"
#include "platform/os_thread.h"
#include "platform/trace.h"

namespace {

constexpr uint16_t kDefaultMemBanks = 4;
constexpr uint32_t kResetSettleMs = 10;  // after the reset pulse

// ADC offsets of the cameras that keep them in their memory.
constexpr uint32_t kAdcOffsetFirmware = 20;  // above it

// Probes of the new families.
constexpr uint32_t kInfoItem22 = 22;
constexpr uint32_t kInfoItem26 = 26;  // PCI-X: the camera has flash
constexpr uint32_t kTrmClocksRegister = 0x8400010C;
constexpr uint32_t kTrmClocksMask = 0x7FF;
constexpr uint32_t kSensorRegsRead = 0;
constexpr uint32_t kFlashQuery = 1;  // flash operation: size word first in the block
constexpr int kFlashProbes = 2;      // a camera whose flash answers 0 is asked once more, no further
// The old families' flash: a block at byte address 0x2000 whose first word is 1.
constexpr uint32_t kOldFlashMarkBlock = 0x2000;
constexpr size_t kOldFlashBlockBytes = 512;
constexpr uint32_t kOldFlashOpened = 1;
constexpr uint32_t kOldFlashMarked = 1;
constexpr uint32_t kOldFlashReadPauseMs = 1;

// One unit of the P family needs its registers 0xE8/0xEC set at every open.
constexpr uint32_t kRepairSerial = 202090318;
constexpr uint32_t kRepairFirmware = 99;
constexpr uint32_t kRepairHwVersion = 127;
constexpr uint32_t kRepairSelectRegister = 0xE8;
constexpr uint32_t kRepairValueRegister = 0xEC;
constexpr uint32_t kRepairSteps = 80;
constexpr uint32_t kRepairFirstBit = 60;  // steps from here select one bit each

// The knee words of a camera (raw parameters 2012-2014), and the player's parameter ids.
constexpr uint32_t kKneeWords[3] = {0x14140000, 0x3C3C2828, 0x64645050};
constexpr uint32_t kKneeParameters[3] = {2012, 2013, 2014};
constexpr uint32_t kRawMinIndexParameter = 2037;

constexpr uint32_t kEnumItemOpen = 1;
constexpr uint32_t kPcxBoardRegister = 126;

}  // namespace

QV_ERROR COrvCamera::Open(_QV_ENUMITEMEX* record, CXPort* port) {
    if (record == nullptr || port == nullptr || port->Open(record) != 0) return QV_ERR_PORT;
    m_pPort = port;
    m_Id = EnumIdentity::Decode(*record);  // the port's log is named by the record's serial number
    EnableDiagnosticTrace(g_Log.LogPath().c_str(), static_cast<uint32_t>(g_Log.IsLogEnabled()));

    _CAMERA_FILE& file = m_Settings.m_CamFile;
    std::memset(&m_Settings.m_DefSettings, 0, sizeof m_Settings.m_DefSettings);
    std::memset(&file, 0, sizeof file);
    _OS_SYSTEMTIME now{};
    OS_GetLocalTime(&now);
    file.wStampYear = now.wYear;
    file.nBkgGain = kBkgGainOne;
    for (uint16_t& gain : m_Sensor.m_anBkgGain) gain = kBkgGainOne;
    m_Params.m_bDotCorrection = 1;
    m_Params.m_nImageOffset = 0;
    m_Sensor.m_bNoRateTables = 0;
    m_Sensor.m_bDacSetsEqual = 0;
    m_Control.m_bSyncOutOverride = 0;
    m_Params.m_bFixedClockSpeed = 0;
    m_Acq.m_bCurCalAcquire = 0;

    VendorInfo vendor;
    port->GetVendorInfo(reinterpret_cast<_VENDOR_INFO*>(vendor.bytes.data()));
    if (m_Id.m_nInterface == kInterfaceRawPlayer && record->bRawOpenFlag != 0) {
        // A recording played with its own identity: its model code comes from a
        // file and picks every per-model table, so it must name a model.
        if (vendor.Model() >= kModelCount) return OpenFailed(QV_ERR_BAD_STORED_DATA);
        m_Id.m_nSerialNo = vendor.SerialNo();
        m_Id.m_nModelCode = vendor.Model();
        m_Id.m_nSubModel = vendor.SubModel();
    }
    file.nSensorVariant = vendor.SensorVariant();
    m_Sensor.m_bVendorDefaults = vendor.BkgGainValid() ? 1 : 0;
    port->ReadFwInfo(m_FwInfo.m_abBlock.data(), static_cast<uint32_t>(m_FwInfo.m_abBlock.size()));
    ResolveTraits();

    TakeVendorAndFirmware(vendor);
    if ((file.bRealSize != 0 || m_Id.m_nInterface == kInterfaceFlashPlayer) &&
        !m_Cal.m_pXCalBuf.Allocate(size_t{file.nMaxHeight} * kXCalSamplesPerRow))
        return OpenFailed(QV_ERR_NO_RESOURCES);
    // The host pipeline's row levels for the largest frame, so that reads take
    // none; a read of a taller frame from a file grows them.
    m_Imaging.m_DarkLevels.Rows(file.nMaxHeight);

    BuildDefaults(vendor);
    file.Settings = m_Settings.m_DefSettings;
    InitIRIGDeltaT();
    m_Settings.m_DefSettings.nIrigGpsJitter = file.nIrigDeltaT;

    if (!m_Queue.Start(m_QueueService)) return OpenFailed(QV_ERR_NO_RESOURCES);
    if (AllocCameraBuffers() != QV_ERR_NONE) return OpenFailed(QV_ERR_NO_RESOURCES);
    ImgOpen(&m_Imaging.m_hImg);
    file.Settings = m_Settings.m_DefSettings;

    CameraReset();
    OS_ThreadSleep(kResetSettleMs);
    if (m_Sensor.m_Traits.group == ModelGroup::RegisterWord && m_Id.m_nInterface != kInterfaceRawPlayer) {
        m_Control.m_bWriteDACs = 1;
        if (const QV_ERROR written = CameraWriteSettings(&file.Settings); written != QV_ERR_NONE)
            return OpenFailed(written);
    }
    LoadAdcOffsets();

    int64_t memory = static_cast<int64_t>(m_Sensor.m_nMemSize);
    if (CameraMemorySize(memory) == QV_ERR_NONE) m_Sensor.m_nMemSize = static_cast<uint64_t>(memory);
    m_Sensor.m_nCamInfo22 = 0;
    m_Sensor.m_nFlashSize = 0;
    ProbeByFamily();
    RepairUnit(vendor);
    TakeRecordingParameters();

    m_Id.m_bOpen = kEnumItemOpen;
    m_Acq.m_bFirstGrab = 1;
    m_Params.m_nDcMode = 0;
    m_Acq.m_nCamState = m_Acq.m_bRecordEnded.load() != 0 ? QV_STATE_REC_DONE : QV_STATE_IDLE;
    if (m_Sensor.m_Traits.group == ModelGroup::PciX) {
        port->Reset();
        DetectPCXMaxSpeed();
    }
    m_Settings.CopyStatusWords();
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::OpenFailed(QV_ERROR result) {
    ReleaseParts();
    m_pPort->Close();
    m_pPort = nullptr;  // the creator destroys the binding
    return result;
}

// The sensor constants, clock and private parameters, from the model table,
// the vendor information and the firmware block.
void COrvCamera::TakeVendorAndFirmware(const VendorInfo& vendor) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    const SizeModes modes = SizeModesAtOpen(m_Sensor.m_Traits, View().id, m_FwInfo, g_bDisbSuper1024, g_bIsXCalibrate);
    m_Params.m_bXCalibrate = g_bIsXCalibrate != 0 ? 1 : 0;
    file.bSuper1024 = modes.super1024;
    file.bRealSize = modes.realSize;
    SetDefaultParameters(m_Id.m_nModelCode, m_Id.m_nSubModel, m_Id.m_nHwRevision, vendor.SensorVariant(),
                         m_Id.m_nFirmware, static_cast<int>(file.bSuper1024), static_cast<int>(file.bRealSize),
                         file.nMaxWidth, file.nMaxHeight, file.wDacCheckIndex, file.wDacFullScaleMv, file.nClockHz,
                         file.nExtraRows, file.nClocksPerRow, file.nClockDivider, file.nMinExposureSteps,
                         file.nMaxPeriodSteps, file.nReg50Value, file.nReg51Value, file.nReg30Value,
                         file.nBayerPattern);
    file.nMaxPixels = file.nMaxWidth * file.nMaxHeight;

    const CameraIdentity id = View().id;
    const CameraTraits& traits = m_Sensor.m_Traits;
    m_Sensor.m_nCamProcLevel = ProcessingLevel(traits, id);
    m_Params.m_nParam2002 = PrivateParameterDefault(vendor, 0, traits);
    m_Params.m_nDcsOffset = PrivateParameterDefault(vendor, 1, traits);
    m_Params.m_nParam2004 = PrivateParameterDefault(vendor, 2, traits);
    m_Sensor.m_bCalibFmt2 = CalibrationFormat2(traits, id, m_FwInfo);
    file.wMaxMemBanks = vendor.MaxMemBanks() != 0 ? vendor.MaxMemBanks() : kDefaultMemBanks;
    std::memset(file.anPrivateWords, 0, sizeof file.anPrivateWords);

    WriteVendorDacValues(m_Sensor.m_Traits, vendor);
    // Every camera but the first QV3 counts its hardware from revision 1.
    if (!m_Sensor.m_Traits.revisionFrom0 && m_Id.m_nHwRevision == 0) {
        m_Id.m_nHwRevision = 1;
        ResolveTraits();
    }

    ClockAtOpen({.traits = m_Sensor.m_Traits,
                 .id = View().id,
                 .fw = m_FwInfo,
                 .vendor = vendor,
                 .sensorVariant = file.nSensorVariant},
                file.nClockHz, file.nExtraRows);
    if (vendor.ClocksPerRow() != 0) file.nClocksPerRow = vendor.ClocksPerRow();
    // The TR-M cameras keep their own divider and their sensor registers in step.
    if (vendor.ClockDivider() != 0 && !traits.trMini) file.nClockDivider = vendor.ClockDivider();
    m_Control.m_bSensorRegsSynced = traits.trMini ? 1 : 0;
    MinimumExposureAtOpen(traits, vendor, file.nClockHz, file.nClockDivider, file.nMinExposureNs,
                          file.nMinExposureSteps);
    if (vendor.Reg50Value() != 0 || vendor.Reg51And30() != 0) {
        file.nReg50Value = vendor.Reg50Value();
        file.nReg51Value = vendor.Reg51Value();
        file.nReg30Value = vendor.Reg30Value();
    }
    file.wReadOutOption = vendor.ReadOutOption();
    file.nExtPeriodSteps = file.nExtPulseSteps = 0;
    std::memset(m_Sensor.m_anTimingWords, 0, sizeof m_Sensor.m_anTimingWords);
    file.nVendorOption = vendor.VendorOption();
    file.nSyncCount = 0;
    file.bFwPipe12 = m_FwInfo.Has(kFwMergesExposureMode2) ? 1 : 0;
    file.bFwFeature3 = m_FwInfo.Has(kFwSevenSlotLiveBuffer) ? 1 : 0;
    file.bFwXdrMerge = m_FwInfo.Has(kFwMergesExposureMode3) ? 1 : 0;
}

namespace {

// The camera's side of building its defaults: its port and its own operations.
class CameraDefaultsPort final : public DefaultsPort {
public:
    CameraDefaultsPort(COrvCamera& camera, CXPort& port) : m_camera(camera), m_port(port) {}
    int32_t GetPortParameter(uint32_t id, uint32_t* value) override { return m_port.GetPortParameter(id, value); }
    int32_t ReadRegister(uint32_t reg, uint32_t* value) override { return m_port.ReadRegister(reg, value); }
    int32_t WriteRegister(uint32_t reg, uint32_t value) override { return m_port.WriteRegister(reg, value); }
    void WriteBkgGainAndDCSOffset(int32_t write) override { m_camera.WriteBkgGainAndDCSOffset(write); }
    uint32_t HasMotorLens() override {
        uint32_t lens = 0, second = 0;
        return m_camera.GetInfo(QVI_HAS_MOTOR_LENS, &lens, &second) == QV_ERR_NONE ? lens : 0;
    }
    void InitLens(bool describedByCamera) override {
        XPortLens lens(&m_port);
        m_camera.m_Lens.InitInfo(lens, describedByCamera, true);
        m_camera.m_Lens.InitParameters(lens);
    }
    uint32_t CalculateSSDSpeed() override { return m_camera.CalculateSSDSpeed(); }

private:
    COrvCamera& m_camera;
    CXPort& m_port;
};

}  // namespace

void COrvCamera::BuildDefaults(const VendorInfo& vendor) {
    CameraDefaultsPort port(*this, *m_pPort);
    const CameraView view = View();
    DefaultsTarget target{.record = m_Settings.m_DefSettings,
                          .file = m_Settings.m_CamFile,
                          .sensor = m_Sensor,
                          .vablAuto = m_Control.m_bVablAuto,
                          .j6PlainFrames = m_Params.m_bJ6PlainFrames,
                          .recordEnded = m_Acq.m_bRecordEnded};
    BuildDefaultSettings({.cam = view,
                          .vendor = vendor,
                          .serialNo = m_Id.m_nSerialNo,
                          .camProcLevel = m_Sensor.m_nCamProcLevel,
                          .vendorDefaults = m_Sensor.m_bVendorDefaults != 0},
                         target, port);
}

// The ADC offsets of the cameras that keep them: writes to the camera's ADC
// memory stay held unless the first table already holds offsets; otherwise the
// other tables start from zero.
void COrvCamera::LoadAdcOffsets() {
    m_Control.m_bAdcWriteHold = 1;
    const AdcTables kept = m_Sensor.m_Traits.adcTables;
    const bool keepsOffsets = m_Id.m_nFirmware > kAdcOffsetFirmware && kept != AdcTables::None;
    if (!keepsOffsets || m_Cal.m_apAdcOffsetBuf[0].Empty()) return;
    const size_t length = AdcTableBytes(kept, m_Settings.m_CamFile.nMaxWidth);
    const auto first = m_Cal.m_apAdcOffsetBuf[0].Span();
    uint32_t sum = 0;
    for (size_t i = 0; i < length && i < first.size(); ++i) sum += first[i];
    if (sum != 0) {
        m_Control.m_bAdcWriteHold = 0;
        return;
    }
    const uint32_t tables = ADCOffsetsCount();
    for (uint32_t t = 1; t < tables && t < kAdcOffsetSlots; ++t) {
        const auto table = m_Cal.m_apAdcOffsetBuf[t].Span();
        std::memset(table.data(), 0, std::min(length, table.size()));
    }
}

// What each family's camera tells at open: information item 22, the sensor
// registers and the flash.
void COrvCamera::ProbeByFamily() {
    CXPort& port = *m_pPort;
    const CameraTraits& traits = m_Sensor.m_Traits;
    uint32_t value = 0, second = 0;
    switch (traits.group) {
    case ModelGroup::J:
    case ModelGroup::P:
    case ModelGroup::Z: {
        if (port.ReadInfo(kInfoItem22, &value, &second) == 0) m_Sensor.m_nCamInfo22 = value;
        _CAMERA_FILE& file = m_Settings.m_CamFile;
        if (traits.trMini) {
            // The TR-M sensor's row time is a register of its own.
            uint32_t clocks = file.nClocksPerRow;
            port.ReadRegister(kTrmClocksRegister, &clocks);
            std::memset(m_Sensor.m_abSensorRegs, 0, sizeof m_Sensor.m_abSensorRegs);
            file.nExtraRows = 0;
            file.nClocksPerRow = clocks & kTrmClocksMask;
            StoreLE32(&m_Sensor.m_abSensorRegs[SensorRegOffset(SensorReg::RowTime)], file.nClocksPerRow);
        } else {
            port.ReadWriteSensorRegs(kSensorRegsRead, m_Sensor.m_abSensorRegs, sizeof m_Sensor.m_abSensorRegs);
        }
        CorrectCameraRegsAndDACs();
        std::array<uint8_t, PO_FLASH_OPERATION_BYTES> block{};
        for (int probe = 0; probe < kFlashProbes && m_Sensor.m_nFlashSize == 0; ++probe) {
            if (port.FlashOperation(kFlashQuery, block.data()) == 0) m_Sensor.m_nFlashSize = LoadLE32(block.data());
        }
        break;
    }
    case ModelGroup::PciX:
        if (port.ReadInfo(kInfoItem22, &value, &second) == 0) m_Sensor.m_nCamInfo22 = value;
        value = 0;
        if (port.ReadInfo(kInfoItem26, &value, &second) == 0 && value != 0) m_Sensor.m_nFlashSize = 1;
        break;
    case ModelGroup::Other:
    case ModelGroup::RegisterWord: {
        if (m_Id.m_bHasFlash == 0 || OpenFlashMemory() != kOldFlashOpened) break;
        port.ReadFlashMemorySize(&m_Sensor.m_nCamInfo22);
        std::array<uint8_t, kOldFlashBlockBytes> block{};
        port.ReadFlashMemoryBlocks(kOldFlashMarkBlock, 1, block.data());
        OS_ThreadSleep(kOldFlashReadPauseMs);
        port.ReadFlashMemoryBlocks(kOldFlashMarkBlock, 1, block.data());
        if (LoadLE32(block.data()) == kOldFlashMarked) m_Sensor.m_nFlashSize = 1;
        port.CloseFlashMemory();
        break;
    }
    case ModelGroup::KF:
    case ModelGroup::BN: break;
    }
}

void COrvCamera::RepairUnit(const VendorInfo& vendor) {
    if (m_Sensor.m_Traits.group != ModelGroup::P || m_Id.m_nSerialNo != kRepairSerial ||
        m_Id.m_nFirmware != kRepairFirmware || m_Id.m_nHwVersion != kRepairHwVersion)
        return;
    for (uint32_t i = 0; i < kRepairSteps; ++i) {
        m_pPort->WriteRegister(kRepairSelectRegister, i >= kRepairFirstBit ? 1u << (i - kRepairFirstBit) : 0);
        m_pPort->WriteRegister(kRepairValueRegister, vendor.RepairValue());
    }
}

// A recording's own parameters, or the knee words of a camera; the newer Z
// cameras are reset once more.
void COrvCamera::TakeRecordingParameters() {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    CXPort& port = *m_pPort;
    if (m_Id.m_nInterface == kInterfaceRawPlayer) {
        auto read = [&](uint32_t id, uint32_t& word) {
            uint32_t value = word;
            if (port.GetPortParameter(id, &value) == 0) word = value;
        };
        read(QVP_SYNC_COUNT, file.nSyncCount);
        read(QVP_BROC_SECT_TIME, file.nBrocSectSteps);
        for (int i = 0; i < 3; ++i) {
            uint32_t knee = LoadLE32(&file.abRawParams[4 * i]);
            read(kKneeParameters[i], knee);
            StoreLE32(&file.abRawParams[4 * i], knee);
        }
        read(kRawMinIndexParameter, file.nRawMinIndex);
        // A recording's frames lie where its own settings put them and read
        // only at its own geometry, depth and format; the model's defaults would
        // misplace every frame and size images unlike those an application
        // sizes by the settings it reads back. So a recording plays as it was
        // recorded from the start. Its frames are stored at its compression
        // ratio too, which the settings from a camera leave to the host: a
        // camera that compresses takes the recording's first, as an
        // application would set it (a ratio the camera could not have recorded
        // at leaves the default), so that the frame size follows it. When it
        // recorded, the camera had its settings written, which also set what
        // the read-outs take besides the record: the dark columns and the
        // shutter line of the sensor's window. Those are taken from the
        // recording's settings too, so that frames read right after the open,
        // as an application reads them, have the geometry they were stored
        // in. The recording itself is not written to: its playback settings
        // would change on close.
        uint32_t ratio = 0;
        if (port.GetPortParameter(QVP_CMP_RATIO, &ratio) == 0) SetParameter(&file.Settings, QVP_CMP_RATIO, ratio);
        GetSettingsFromCamera(&file.Settings);
        if (acquisition::IsBinaryProtocol(m_Sensor.m_Traits.group)) {
            _CAMERA_SETTINGS window = file.Settings;
            TakeSensorWindow(window);
        }
        return;
    }
    for (int i = 0; i < 3; ++i) StoreLE32(&file.abRawParams[4 * i], kKneeWords[i]);
    if (m_Sensor.m_Traits.resetAtOpen) port.Reset();
}

void COrvCamera::DetectPCXMaxSpeed() {
    uint32_t value = 0;
    const bool read = m_Id.m_nInterface != kInterfaceRawPlayer && m_pPort != nullptr &&
                      m_pPort->ReadRegister(kPcxBoardRegister, &value) == 0;
    m_Sensor.m_nPcxSpeedLimit = PcxSpeedLimit(m_Sensor.m_Traits, m_Id.m_nHwRevision, read, value);
}

QV_ERROR COrvCamera::Attach() {
    const ModelGroup group = m_Sensor.m_Traits.group;
    const bool attaches = group == ModelGroup::J || group == ModelGroup::P || group == ModelGroup::Z ||
                          group == ModelGroup::KF || group == ModelGroup::BN;
    if (!attaches) return QV_ERR_NOT_SUPPORTED;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    m_pPort->Unlock();  // whatever held the lock: the camera is taken over anew
    if (m_pPort->Attach() != 0) return QV_ERR_PORT;
    _CAMERA_SETTINGS& current = m_Settings.m_CamFile.Settings;
    return group == ModelGroup::KF || group == ModelGroup::BN ? ReadSettingsFromFlash(&current)
                                                              : GetSettingsFromCamera(&current);
}

void COrvCamera::ReleaseParts() {
    m_Queue.Stop();
    m_Cal.ReleaseAll();
    m_LastFrame.m_pActiveBkgBuf = nullptr;  // they pointed into the store
    m_LastFrame.m_pActiveGainBuf = nullptr;
    m_Imaging.CloseImage();
}

QV_ERROR COrvCamera::Close() {
    m_Queue.Stop();
    // A download left unfinished ends here, its folder saying what it holds.
    EndDownload();
    if (m_Id.m_nInterface == kInterfaceEthernet) g_CBMgr.RemoveItem(m_Id.m_nIpAddress);
    ReleaseParts();
    // An enumeration on another thread reads the flag of each camera it lists
    // as open, and may hold the driver's lock for its whole reply wait: the
    // close does not wait for it here.
    m_Id.ClearOpenFlag();
    if (m_pPort != nullptr) m_pPort->Close();
    QuitH264Decoder();
    m_Acq.m_nCamState = QV_STATE_NONE;
    return QV_ERR_NONE;
}

void COrvCamera::EnableDiagnosticTrace(const char* path, uint32_t mode) {
    if (m_pPort == nullptr) return;
    // The plug-in takes a writable text; it gets a copy, and a missing path
    // reaches it as an empty one. Cut like the driver's own log path.
    char text[CXTrace::kPathBytes];
    CopyTextField(text, path ? path : "", sizeof text - 1);
    m_pPort->EnablePortLog(m_Id.m_nSerialNo, text, static_cast<int32_t>(mode));
}
