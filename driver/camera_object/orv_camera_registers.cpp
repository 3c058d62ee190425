// The single registers around a settings write of the binary-protocol cameras
// (sync-in, shutter line, clock speed, background gain and DCS offset, filter,
// resizer), the corrections made once at open, and the thin forwarders of the
// camera object to its port.
#include <cmath>
#include <cstring>

#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/resize_registers.h"
#include "camera/shutter_row.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"

namespace {

// Sync-in modes whose edge the polarity mirrors: 1 <-> 2, 3 <-> 4.
constexpr uint32_t kSyncInEdgeFirst = 1, kSyncInEdgeLast = 4;
constexpr uint32_t kSyncInTimeCodeFirst = 5, kSyncInTimeCodeLast = 7;
// The P cameras whose firmware or unit reads the polarity the other way round.
constexpr uint32_t kReversedPolarityFirstFirmware = 120, kReversedPolarityLastFirmware = 128;
constexpr uint32_t kReversedPolaritySerial = 209100481;

// The J5's clock: the PLL's reference and the background gains of choices 0-2.
constexpr double kPllReferenceHz = 200000000.0;
// Choice 3 has no entry here, so selecting it leaves the file's nBkgGain as it was.
constexpr uint32_t kClockChoiceBkgGain[3] = {1077, 1137, 1237};
constexpr uint32_t kClockChoices = 4;

// Background gain and DCS offset.
constexpr uint32_t kRegBkgGainOld = 712, kRegBkgGain = 711;
constexpr uint32_t kBkgGainRegisterFirmware = 166;  // above it register 711
constexpr uint32_t kBkgGainWriteBit = 0x80000000;

// The Gaussian filter.
constexpr uint32_t kRegFilter = 744;
constexpr uint32_t kPipeFilterOn = 1u << 21;
constexpr uint32_t kFilterLevels = 7;

// The sensor register block.
constexpr uint32_t kSensorRegsWrite = 1;
constexpr uint32_t kSensorRegsLoadBit = 1;  // bit 0 of word 0: the camera takes the block
constexpr uint32_t kWord29LastFirmware = 112;
constexpr uint32_t kExtendedDacFirmware = 170;  // above it the extended sets take words 5 and 6 from word 60
constexpr uint32_t kExtWordLow = 5, kExtWordHigh = 6;
constexpr uint32_t kRegGainSetsEqual = 0x1111;

}  // namespace

// Works in place on the record, so the mode must come in unmirrored: a second call with the same
// inversion flag would swap it back. Example: mode 3 with bSyncInInv set becomes 4, and mode 2
// becomes 1. Modes outside 1 to 4 have no edge and stay untouched.
void COrvCamera::SetSyncInPolarity(_CAMERA_SETTINGS& record) {
    const uint32_t mode = record.nSyncInCfg;
    if (mode < kSyncInEdgeFirst || mode > kSyncInEdgeLast) return;
    bool mirror = record.bSyncInInv != 0;
    const bool reversed =
        m_Sensor.m_Traits.group == ModelGroup::P &&
        ((m_Id.m_nFirmware >= kReversedPolarityFirstFirmware && m_Id.m_nFirmware <= kReversedPolarityLastFirmware) ||
         m_Id.m_nSerialNo == kReversedPolaritySerial);
    // The reversed wiring and the user's inversion cancel out: on such a camera mode 3 stays 3
    // with bSyncInInv set and becomes 4 with it clear.
    if (reversed) mirror = !mirror;
    // 1 <-> 2 and 3 <-> 4.
    if (mirror) record.nSyncInCfg = mode % 2 != 0 ? mode + 1 : mode - 1;
}

void COrvCamera::SetSyncInDebounce(_CAMERA_SETTINGS& record) {
    if (record.nSyncInCfg >= kSyncInTimeCodeFirst && record.nSyncInCfg <= kSyncInTimeCodeLast) record.nSyncInDeb = 0;
}

// Makes no port call itself; it only keeps the row that ShutterLineRow works out. A negative count
// is passed on as 0.
void COrvCamera::WriteShutterLineRegister(int rows) {
    m_Control.m_nShutterRow = ShutterLineRow(View(), rows > 0 ? static_cast<uint32_t>(rows) : 0);
}

// Switches the clock first, then brings all that depends on it into line: the clock in identity
// and file, the background gain, and the step counts. The step counts are derived again from the
// nanosecond values, so exposure and period keep their length in time while their number of steps
// changes.
void COrvCamera::WriteClockSpeedRegisters(_CAMERA_SETTINGS* record) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    if (record == nullptr || m_pPort == nullptr) return;
    if (!m_Sensor.m_Traits.selectableClock || file.nSensorVariant == 0) return;
    const uint32_t choice = record->nClockSpeed;
    // A choice already loaded is skipped unless a DAC write is pending. The initial index of 100
    // matches no valid choice, so the first call gets past this test.
    if ((choice == m_Control.m_nClockSpeedIdx && m_Control.m_bWriteDACs == 0) ||
        m_Id.m_nInterface == kInterfaceRawPlayer)
        return;
    if (choice >= kClockChoices) return;
    const uint32_t mul = m_Sensor.m_anClockMul[choice], div = m_Sensor.m_anClockDiv[choice];
    uint32_t reported = 0;
    // Leaves before any state changes when the divider is 0 or the port fails. m_nClockSpeedIdx
    // then keeps its old value, and the next call with this choice tries again.
    if (div == 0 || m_pPort->WriteClockSpeed(mul, div, &reported) != 0) return;
    // The product is formed in double, so it can't overflow 32 bits before the division. Example:
    // multiplier 3 and divider 8 give 75,000,000 Hz.
    const uint32_t clock = static_cast<uint32_t>(std::llround(mul * kPllReferenceHz / div));
    m_Id.m_nItemClockHz = clock;
    file.nClockHz = clock;
    if (m_Sensor.m_bVendorDefaults == 0 && choice < std::size(kClockChoiceBkgGain))
        file.nBkgGain = kClockChoiceBkgGain[choice];
    file.nMinExposureSteps = NS2StepsOptimal(clock, file.nClockDivider, file.nMinExposureNs);
    record->nExposureSteps = NS2StepsOptimal(clock, file.nClockDivider, record->nExposureNs);
    record->nPeriodSteps = NS2StepsOptimal(clock, file.nClockDivider, record->nPeriodNs);
    // Flag 0 lets the write go out on either side of the firmware limit; it comes after nBkgGain
    // has taken the new choice's value.
    WriteBkgGainAndDCSOffset(0);
    // Makes the next settings write program the DAC set. While it stays set, the test above
    // doesn't skip a repeated choice either.
    m_Control.m_bWriteDACs = 1;
    m_Control.m_nClockSpeedIdx = choice;
}

// Packs gain and offset into one register word. A non-zero flag limits the call to cameras that
// use the older register 712; with firmware above 166 it then does nothing.
void COrvCamera::WriteBkgGainAndDCSOffset(int flag) {
    if (m_pPort == nullptr || m_Id.m_bNewGen == 0 || m_Sensor.m_Traits.trMini) return;
    const SensorTypeRow& sensor = SensorTypeRowOf(m_Id.m_nSensorType);
    uint32_t offset = 0;
    // With camera-side processing on, the offset is the kept parameter m_nDcsOffset; otherwise it
    // comes from the sensor type's row, and a type without one gets no write at all, so its gain
    // isn't sent from here either.
    if (m_Sensor.m_nCamProcLevel != 0) {
        offset = m_Params.m_nDcsOffset;
    } else {
        if (sensor.dcsOffset == kNoDcsOffset) return;
        offset = static_cast<uint32_t>(sensor.dcsOffset);
    }
    if (offset == 0xFFFFFFFF) return;  // no offset to write
    const bool newRegister = m_Id.m_nFirmware > kBkgGainRegisterFirmware;
    if (flag != 0 && newRegister) return;
    const uint32_t gain = BackgroundGainValue(&m_Settings.m_CamFile.Settings);
    // The offset fills the bits below the shifted gain and must fit there, or it carries into the
    // gain. Example: gain 1077, a shift of 16 and offset 20 give 0x04350014, sent as 0x84350014
    // with the write bit.
    const uint32_t value = ((gain << sensor.bkgGainShift) + offset) | kBkgGainWriteBit;
    m_pPort->WriteRegister(newRegister ? kRegBkgGain : kRegBkgGainOld, value);
}

// Sets or clears the filter bit in the record's nPipeFlags and writes the matching register, so
// the two agree. A colour camera in image format 0 or 1 is treated as if the level were 0.
void COrvCamera::WriteFilteringRegisters(_CAMERA_SETTINGS& record) {
    if (m_pPort == nullptr || m_Id.m_bNewGen == 0 || m_Sensor.m_Traits.trMini) return;
    const uint32_t level = record.nGaussFlt;
    const bool colourRaw = m_Id.m_bColor != 0 && (record.nImgFormat == 0 || record.nImgFormat == 1);
    if (level == 0 || colourRaw) {
        record.nPipeFlags &= ~kPipeFilterOn;
        // The register also carries nCiThr, so it is written even with the filter off.
        m_pPort->WriteRegister(kRegFilter, record.nCiThr);
        return;
    }
    record.nPipeFlags |= kPipeFilterOn;
    // The field counts down as the level rises: level 1 gives 6 << 16, level 7 gives 0. Levels
    // above 7 also give 0, which keeps the unsigned subtraction from wrapping. Example: level 2
    // with nCiThr 255 writes 0x500FF.
    const uint32_t strength = level > kFilterLevels ? 0 : (kFilterLevels - level) << 16;
    m_pPort->WriteRegister(kRegFilter, strength + record.nCiThr);
}

// A size for which ResizeRegistersOf has no values writes nothing, so the four registers keep
// their previous contents together.
void COrvCamera::SendResizeRegisters(uint32_t width, uint32_t height) {
    if (m_pPort == nullptr || m_Sensor.m_Traits.trMini) return;
    const auto values = ResizeRegistersOf(width, height);
    if (!values) return;
    m_pPort->WriteRegister(kRegResizeWidth, values->width);
    m_pPort->WriteRegister(kRegResizeLastRow, values->lastRow);
    m_pPort->WriteRegister(kRegResizeColumnStep, values->columnStep);
    m_pPort->WriteRegister(kRegResizeRowStep, values->rowStep);
}

void COrvCamera::WriteResizeRegisters() {
    if (const auto input = ResizerInput(View())) SendResizeRegisters(input->width, input->height);
}

// Sends the whole block twice, with the load bit set and then clear, and leaves it clear in
// m_abSensorRegs. Changes to the block must be stored before the call. The port pointer must not
// be null; CorrectCameraRegsAndDACs checks it first.
void COrvCamera::PulseSensorRegisters() {
    uint8_t* block = m_Sensor.m_abSensorRegs;
    StoreLE32(block, LoadLE32(block) | kSensorRegsLoadBit);
    m_pPort->ReadWriteSensorRegs(kSensorRegsWrite, block, kSensorRegBytes);
    StoreLE32(block, LoadLE32(block) & ~kSensorRegsLoadBit);
    m_pPort->ReadWriteSensorRegs(kSensorRegsWrite, block, kSensorRegBytes);
}

void COrvCamera::CorrectCameraRegsAndDACs() {
    if (m_pPort == nullptr) return;
    const CameraTraits& traits = m_Sensor.m_Traits;
    const uint32_t firmware = m_Id.m_nFirmware;
    // 1. The early new generation's sensor register word 29.
    if (m_Id.m_bNewGen != 0 && firmware <= kWord29LastFirmware && traits.sensorWord29 != 0) {
        // This value ends the whole correction, including the extended DAC sets below.
        if (traits.sensorWord29 == kSensorWord29Stop) return;
        StoreLE32(&m_Sensor.m_abSensorRegs[SensorRegOffset(SensorReg::SyncDelay)], traits.sensorWord29);
        PulseSensorRegisters();
    }

    // 2. The Z cameras' extended sets: words 5 and 6 from sensor register word
    // 60 where the defaults leave them 0; gain sets all equal are sent once.
    if (traits.dacWords != DacWords::Words25Or27 || firmware <= kExtendedDacFirmware) return;
    // Word 60 holds two 16-bit values: 0x00120034 gives 0x34 for word 5 and 0x12 for word 6.
    const uint32_t word60 = LoadLE32(&m_Sensor.m_abSensorRegs[SensorRegOffset(SensorReg::DacExWords)]);
    _CAMERA_SETTINGS& defaults = m_Settings.m_DefSettings;
    _CAMERA_SETTINGS& current = m_Settings.m_CamFile.Settings;
    for (uint32_t set = 0; set < 3; ++set) {
        // The default record alone decides: if either word is non-zero there, the set is left as
        // it is in both records; otherwise both records get the same two values.
        if (defaults.anDacExSets[set][kExtWordLow] != 0 || defaults.anDacExSets[set][kExtWordHigh] != 0) continue;
        for (_CAMERA_SETTINGS* s : {&defaults, &current}) {
            s->anDacExSets[set][kExtWordLow] = word60 & 0xFFFF;
            s->anDacExSets[set][kExtWordHigh] = word60 >> 16;
        }
    }
    if (m_Settings.m_CamFile.bRealSize != 0) return;
    // Compares after the fill above, since that may change words 5 and 6. One difference in either
    // the plain or the extended words leaves m_bDacSetsEqual as it was and skips the writes below.
    for (uint32_t set = 1; set < 4; ++set) {
        if (std::memcmp(defaults.anDacSets[set], defaults.anDacSets[0], sizeof defaults.anDacSets[0]) != 0 ||
            std::memcmp(defaults.anDacExSets[set], defaults.anDacExSets[0], sizeof defaults.anDacExSets[0]) != 0)
            return;
    }
    m_Sensor.m_bDacSetsEqual = 1;
    // Puts word 60 together again from set 0, the reverse of the split above, so that the pulse
    // sends the values that now stand for all four sets.
    StoreLE32(&m_Sensor.m_abSensorRegs[SensorRegOffset(SensorReg::DacExWords)],
              defaults.anDacExSets[0][kExtWordHigh] << 16 | defaults.anDacExSets[0][kExtWordLow]);
    PulseSensorRegisters();
    m_pPort->WriteRegister(kRegGainSetsEqual, 1);
}

// ---- Forwarders

uint32_t COrvCamera::SetPllPhase(uint32_t value1, uint32_t value2) {
    return m_pPort != nullptr && m_pPort->SetPllPhase(value1, value2) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}

uint32_t COrvCamera::GetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t* count) {
    return m_pPort != nullptr && m_pPort->GetRegisterConstraints(list, count) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}

uint32_t COrvCamera::SetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t count) {
    return m_pPort != nullptr && m_pPort->SetRegisterConstraints(list, count) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}

uint32_t COrvCamera::WriteMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data,
                                 uint32_t size) {
    return m_pPort != nullptr && m_pPort->WriteMemory(type, addressLow, addressHigh, data, size) == 0 ? QV_ERR_NONE
                                                                                                      : QV_ERR_FAILED;
}

uint32_t COrvCamera::Debug(uint32_t code, uint32_t size, void* data) {
    return m_pPort != nullptr && m_pPort->Debug(code, size, data) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}

// The value is the source on a write and the destination on a read, so it is required either way.
uint32_t COrvCamera::ReadWriteSensorRegister(int write, uint32_t reg, uint32_t* value) {
    if (m_pPort == nullptr || value == nullptr) return QV_ERR_FAILED;
    const int32_t result = write != 0 ? m_pPort->WriteRegister(reg, *value) : m_pPort->ReadRegister(reg, value);
    return result == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
}

// Returns 1 for success and 0 for failure, the reverse of the error codes around it; WriteWords
// turns this into a QV_ERROR.
uint32_t COrvCamera::Write(const void* data, uint32_t count) {
    if (m_pPort == nullptr) return 0;
    // The first QV3 hardware has a writer of its own (which 1).
    const int32_t writer = m_Sensor.m_Traits.earlyQv3 ? 1 : 0;
    return m_pPort->WriteData(writer, const_cast<void*>(data), count) == 0 ? 1 : 0;
}

// Takes the port lock itself, whereas PulseSensorRegisters calls the port directly. Any non-zero
// write flag is passed on as 1.
QV_ERROR COrvCamera::ReadWriteSensorRegs(int write, void* data, uint32_t size) {
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    return m_pPort->ReadWriteSensorRegs(write != 0 ? 1 : 0, data, size) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

QV_ERROR COrvCamera::ReadWriteEEPROM(int write, void* data, uint32_t size) {
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    return m_pPort->ReadWriteEEPROM(write != 0 ? 1 : 0, data, size) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}
