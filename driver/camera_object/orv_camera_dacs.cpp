// DAC and ADC programming: a DAC set sent through the port or clocked into the
// register-word cameras' DAC chips, the re-adjustment of one or two DAC values
// to the frame timing before each recording, the ADC offset tables and the
// background gain per gain level. No lock of their own: their callers (the
// settings write, the recording start, calibration) hold the port lock.
//
// Legend: f the camera's file and s (S where it is given) a settings record;
// r the read-out steps the reference voltage is chosen by.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/period_zone.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "platform/os_thread.h"
#include "platform/trace.h"

namespace {

// The 32-bit wrapping sum of size bytes.
uint32_t Checksum(const uint8_t* data, uint32_t size) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

constexpr uint32_t kFlagDoubleExposure = 0x8;
constexpr uint32_t kVrefUnitJ4 = 1000, kVrefUnitJ4x = 100;
constexpr uint64_t kPeriodScaleJ4 = 10, kPeriodScaleJ4x = 100;
constexpr uint32_t kNewGenVrefLastFirmware = 109;  // from 110 the new generation sets its own reference
constexpr uint32_t kP4VariantOwnVref = 2;          // a sensor variant from 2 keeps word 0
constexpr uint32_t kJ5FirstFirmware = 108, kJ5LastFirmware = 129;
constexpr uint32_t kNsPerUs = 1000;

// Words a re-adjustment replaces (indexes into a DAC set).
constexpr uint32_t kWordVref = 0, kWordJ3 = 2, kWordVabl = 5, kWordQv3 = 6, kWordQv4Low = 7, kWordJ4 = 8;
constexpr uint32_t kWordP5 = 12, kWordQv4High = 13, kWordP5Long = 17, kWordJ5Long = 18;
// The entries of m_anDacCache.
constexpr uint32_t kCacheVref = 0, kCacheWord8 = 1, kCacheWord12 = 2, kCacheWord2 = 3, kCacheWord6or7 = 4,
                   kCacheWord13 = 5;

// ADC tables: states per gain level of the re-adjustments that load them.
constexpr uint32_t kAdcStatesQv4 = 3, kAdcStatesTwo = 2;
constexpr uint32_t kAdcFirmware = 20;  // up to it the cameras keep no ADC offsets
constexpr int kAdcCameraSlot = -1;
constexpr int kAdcAttempts = 3;
constexpr uint32_t kAdcResetSettleMs = 100;

}  // namespace

QV_ERROR COrvCamera::CameraSetDACs(uint32_t* values, int resetAfter) {
    if (values == nullptr) return QV_ERR_BAD_PARAMETER;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    DacSet set{};
    std::copy_n(values, set.size(), set.begin());
    const CameraTraits& traits = m_Sensor.m_Traits;
    if (traits.group == ModelGroup::RegisterWord) {
        const uint32_t fullScale = m_Settings.m_CamFile.wDacFullScaleMv;
        const uint32_t lastChip = LastChipChannels(traits.registerWords);
        RegisterWords all;
        for (uint32_t channel = 0; channel < kDacChannels; ++channel) {
            const RegisterWords frame = DacChannelFrame(set, channel, fullScale, lastChip);
            // The first QV3 takes one frame a write.
            if (traits.earlyQv3) {
                if (WriteWords(frame) != QV_ERR_NONE) return QV_ERR_PORT;
            } else {
                all.insert(all.end(), frame.begin(), frame.end());
            }
        }
        if (!traits.earlyQv3 && WriteWords(all) != QV_ERR_NONE) return QV_ERR_PORT;
    } else if (const uint32_t count = DacWordCount(View(), m_Sensor.m_bDacSetsEqual != 0); count != 0) {
        if (m_pPort->WriteDACs(set.data(), count) != 0) return QV_ERR_PORT;
    }
    if (resetAfter == 0) return QV_ERR_NONE;
    const QV_ERROR reset = CameraReset();
    m_Control.m_nAdcState = kAdcStateNone;
    return reset;
}

// Read-out steps of the current window: rows of the binned height, halved for
// the J4 and P4 read-outs, divided by the plus rows unless the QV3 and QV4 read
// every row.
uint32_t COrvCamera::CheckReadOutSteps(bool halfRows, bool plusRows) const {
    const _CAMERA_FILE& f = m_Settings.m_CamFile;
    const _CAMERA_SETTINGS& s = f.Settings;
    const uint32_t plus = s.bPlus != 0 ? 2 : 1;
    uint32_t rows = (s.nBinning + 1) * s.nRoiHeight;
    if (halfRows)
        rows /= 2 * plus;
    else if (plusRows)
        rows /= plus;
    return ComputeReadOutSteps(f.nExtraRows + rows, f.nClocksPerRow, f.nClockDivider);
}

// The exposure and its read-out (two with double exposures) end within the period.
bool COrvCamera::ShortPeriod(uint32_t readOutSteps) const {
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    const uint64_t readOut = (s.nFlags1 & kFlagDoubleExposure) != 0 ? 2 * uint64_t{readOutSteps} : readOutSteps;
    return readOut + s.nExposureSteps < s.nPeriodSteps;
}

QV_ERROR COrvCamera::SendAdjustedSet(const DacSet& set) {
    DacSet copy = set;
    return CameraSetDACs(copy.data(), 0);
}

QV_ERROR COrvCamera::SendDacWordIfChanged(DacSet set, uint32_t word, uint32_t value, uint32_t& cached) {
    if (value == cached) return QV_ERR_NONE;
    set[word] = value;
    if (const QV_ERROR sent = SendAdjustedSet(set); sent != QV_ERR_NONE) return sent;
    cached = value;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraCheckDACsJ4() {
    const bool newGen = m_Id.m_bNewGen != 0;
    if (newGen && m_Id.m_nFirmware > kNewGenVrefLastFirmware) return QV_ERR_NONE;
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    const uint32_t r = CheckReadOutSteps(true, true);
    const DacSet set = DacSetOf(s, 0);
    if (newGen) {
        const uint32_t vref = ScaleVref(
            set[kWordVref], g_anTblVrfJ4x[VrefZone(s.nPeriodSteps, r, g_anTblPerJ4x, kPeriodScaleJ4x)], kVrefUnitJ4x);
        return SendVrefIfChanged(set, vref, false);
    }
    const uint32_t vref =
        ScaleVref(set[kWordVref], g_anTblVrfJ4[VrefZone(s.nPeriodSteps, r, g_anTblPerJ4, kPeriodScaleJ4)], kVrefUnitJ4);
    return SendVrefIfChanged(set, vref, true);
}

// Sends set with the reference voltage vref unless vref (and word 8, when
// asked) is what the camera already holds.
QV_ERROR COrvCamera::SendVrefIfChanged(DacSet set, uint32_t vref, bool compareWord8) {
    uint32_t* cache = m_Control.m_anDacCache;
    if (vref == cache[kCacheVref] && (!compareWord8 || set[kWordJ4] == cache[kCacheWord8])) return QV_ERR_NONE;
    set[kWordVref] = vref;
    if (const QV_ERROR sent = SendAdjustedSet(set); sent != QV_ERR_NONE) return sent;
    cache[kCacheVref] = vref;
    cache[kCacheWord8] = set[kWordJ4];
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraCheckDACsP4() {
    const _CAMERA_FILE& f = m_Settings.m_CamFile;
    const uint32_t r = CheckReadOutSteps(true, true);
    const DacSet set = DacSetOf(f.Settings, 0);
    uint32_t vref = set[kWordVref];
    if (f.nSensorVariant < kP4VariantOwnVref) {
        const int zone =
            P4ZoneIndex(static_cast<int>(f.Settings.nPeriodSteps), static_cast<int>(r), m_Id.m_bNewGen != 0 ? 1 : 0);
        vref = ScaleVref(set[kWordVref], g_anVrefP4[zone], kVrefUnitJ4);
    }
    return SendVrefIfChanged(set, vref, true);
}

QV_ERROR COrvCamera::CameraCheckDACsP5() {
    const DacSet set = DacSetOf(m_Settings.m_CamFile.Settings, 0);
    const uint32_t value = ShortPeriod(CheckReadOutSteps(false, true)) ? set[kWordP5] : set[kWordP5Long];
    return SendDacWordIfChanged(set, kWordP5, value, m_Control.m_anDacCache[kCacheWord12]);
}

QV_ERROR COrvCamera::CameraCheckDACsJ5() {
    if (m_Id.m_nFirmware < kJ5FirstFirmware || m_Id.m_nFirmware > kJ5LastFirmware) return QV_ERR_NONE;
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    // The set follows the clock choice: choices 1 and 2 have their own.
    const DacSet set = DacSetOf(s, s.nClockSpeed == 1 || s.nClockSpeed == 2 ? s.nClockSpeed : 0);
    const uint32_t value = ShortPeriod(CheckReadOutSteps(false, true)) ? set[kWordP5] : set[kWordJ5Long];
    return SendDacWordIfChanged(set, kWordP5, value, m_Control.m_anDacCache[kCacheWord12]);
}

QV_ERROR COrvCamera::CameraCheckDACs10() {
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    DacSet set = DacSetOf(s, s.nGain);
    const uint32_t value = VablValue(set[kWordVabl], s.nExposureNs / kNsPerUs, m_Control.m_bVablAuto != 0);
    if (value == m_Control.m_nDacCheck10State) return QV_ERR_NONE;
    CXTrace::OutDebug("Set Vabl gain %d: %d", static_cast<int>(s.nGain), static_cast<int>(value));
    set[kWordVabl] = value;
    if (const QV_ERROR sent = SendAdjustedSet(set); sent != QV_ERR_NONE) return sent;
    m_Control.m_nDacCheck10State = value;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::CameraCheckDACsQV3(int openEnded) {
    const _CAMERA_FILE& f = m_Settings.m_CamFile;
    const DacSet set = DacSetOf(f.Settings, f.Settings.nGain);
    const bool shortPeriod = openEnded != 0 || ShortPeriod(CheckReadOutSteps(false, false));
    const uint32_t index = f.wDacCheckIndex;
    const uint32_t value = shortPeriod ? set[kWordQv3] : (index < set.size() ? set[index] : 0);
    return SendDacWordIfChanged(set, kWordQv3, value, m_Control.m_anDacCache[kCacheWord6or7]);
}

// Word 2 of the gain set for a short (or open-ended) period, else the word at
// the DAC index; then the ADC table of the state that goes with it.
QV_ERROR COrvCamera::CheckDacWord2(bool shortOrOpen) {
    const _CAMERA_FILE& f = m_Settings.m_CamFile;
    const DacSet set = DacSetOf(f.Settings, f.Settings.nGain);
    const uint32_t index = f.wDacCheckIndex;
    const uint32_t value = shortOrOpen ? set[kWordJ3] : (index < set.size() ? set[index] : 0);
    if (const QV_ERROR sent = SendDacWordIfChanged(set, kWordJ3, value, m_Control.m_anDacCache[kCacheWord2]);
        sent != QV_ERR_NONE)
        return sent;
    return LoadAdcState(shortOrOpen ? 0 : 1, kAdcStatesTwo, AdcTableBytes(m_Sensor.m_Traits.adcTables, f.nMaxWidth));
}

QV_ERROR COrvCamera::CameraCheckDACsJ3() { return CheckDacWord2(ShortPeriod(CheckReadOutSteps(false, true))); }

QV_ERROR COrvCamera::CameraCheckDACsQV57(int openEnded) {
    return CheckDacWord2(openEnded != 0 || ShortPeriod(CheckReadOutSteps(false, true)));
}

QV_ERROR COrvCamera::CameraCheckDACsQV4(int openEnded) {
    const _CAMERA_FILE& f = m_Settings.m_CamFile;
    const _CAMERA_SETTINGS& s = f.Settings;
    DacSet set = DacSetOf(s, s.nGain);
    const bool shortPeriod = ShortPeriod(CheckReadOutSteps(false, false));
    const Qv4Dacs dacs = Qv4Adjust(set, f.wDacCheckIndex, DacSetIndex(s.nGain), m_Id.m_nFirmware,
                                   Steps2US(f.nClockHz, f.nClockDivider, s.nExposureSteps),
                                   Steps2US(f.nClockHz, f.nClockDivider, s.nPeriodSteps), openEnded != 0, shortPeriod);
    uint32_t* cache = m_Control.m_anDacCache;
    if (dacs.word7 != cache[kCacheWord6or7] || dacs.word13 != cache[kCacheWord13]) {
        set[kWordQv4Low] = dacs.word7;
        set[kWordQv4High] = dacs.word13;
        if (const QV_ERROR sent = SendAdjustedSet(set); sent != QV_ERR_NONE) return sent;
        cache[kCacheWord6or7] = dacs.word7;
        cache[kCacheWord13] = dacs.word13;
    }
    return LoadAdcState(dacs.adcState, kAdcStatesQv4, AdcTableBytes(m_Sensor.m_Traits.adcTables, f.nMaxWidth));
}

// Sends the ADC table of the gain level's state when the camera holds another.
QV_ERROR COrvCamera::LoadAdcState(int32_t state, uint32_t statesPerGain, uint32_t tableBytes) {
    if (state == m_Control.m_nAdcState) return QV_ERR_NONE;
    const uint32_t slot =
        statesPerGain * DacSetIndex(m_Settings.m_CamFile.Settings.nGain) + static_cast<uint32_t>(state);
    // Without a table kept for the state there is nothing to load.
    if (slot >= kAdcOffsetSlots || m_Cal.m_apAdcOffsetBuf[slot].Bytes() < tableBytes) return QV_ERR_NONE;
    const QV_ERROR written = ReadWriteADCMemory(1, m_Cal.m_apAdcOffsetBuf[slot].Data(), tableBytes, kAdcCameraSlot);
    if (written != QV_ERR_NONE) return written;
    m_Control.m_nAdcState = state;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::ReadWriteADCMemory(int write, void* data, uint32_t size, int slot) {
    const CameraTraits& traits = m_Sensor.m_Traits;
    if (traits.group == ModelGroup::KF || traits.group == ModelGroup::BN) return QV_ERR_NOT_SUPPORTED;
    if (data == nullptr) return QV_ERR_BAD_PARAMETER;
    const auto bytes = std::span(static_cast<uint8_t*>(data), size);
    // A slot names one of the tables kept (as many as ADCOffsetsCount, allocated
    // at open); it and the size come from the application.
    BufferSlot<uint8_t>* table = nullptr;
    if (slot != kAdcCameraSlot) {
        if (slot < 0 || static_cast<uint32_t>(slot) >= kAdcOffsetSlots) return QV_ERR_BAD_PARAMETER;
        table = &m_Cal.m_apAdcOffsetBuf[static_cast<uint32_t>(slot)];
        if (table->Empty() || size > table->Bytes()) return QV_ERR_BAD_PARAMETER;
    } else {
        if (m_Control.m_bAdcWriteHold != 0) return QV_ERR_NONE;
        if (write != 0 && Checksum(static_cast<const uint8_t*>(data), size) == 0) return QV_ERR_NONE;
    }
    if (m_pPort == nullptr) return QV_ERR_PORT;

    // The J6 camera takes its table as it is.
    if (write != 0 && traits.roiFamily == RoiFamily::J6)
        return m_pPort->WriteADCMemory(data, size) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
    const bool newGenOwnCal = m_Id.m_bNewGen != 0 && !View().OwnCalibration();
    if (newGenOwnCal || m_Id.m_nFirmware <= kAdcFirmware || traits.adcTables == AdcTables::None) return QV_ERR_NONE;
    const bool ethernet = m_Id.m_nInterface == kInterfaceEthernet || m_Id.m_nInterface == kInterfaceSlowEthernet;
    if (write == 0 && ethernet && traits.group != ModelGroup::P && traits.group != ModelGroup::Z) return QV_ERR_NONE;

    if (write != 0) {
        WriteExposureRegister(1);
        if (table != nullptr) std::copy(bytes.begin(), bytes.end(), table->Data());
        int32_t last = m_pPort->WriteADCMemory(data, size);
        bool verified = true;
        if (m_Id.m_nInterface == kInterfaceUsb) {
            // USB transfers are read back: a table that differs is written again.
            // One that still differs after the last read-back did not reach the
            // camera, and the write fails, so the next check sends it again.
            std::vector<uint8_t> back(size);
            verified = false;
            for (int attempt = 1; attempt <= kAdcAttempts; ++attempt) {
                last = m_pPort->ReadADCMemory(back.data(), size);
                CXTrace::OutDebug("ERR: WriteADCMemory (Attempt %d) = %d", attempt, static_cast<int>(last));
                if (last == 0 && std::equal(bytes.begin(), bytes.end(), back.begin())) {
                    verified = true;
                    break;
                }
                if (attempt < kAdcAttempts) last = m_pPort->WriteADCMemory(data, size);
            }
        }
        WriteExposureRegister(0);
        return last == 0 && verified ? QV_ERR_NONE : QV_ERR_PORT;
    }
    if (table != nullptr) {
        std::copy_n(table->Data(), size, bytes.begin());
        return QV_ERR_NONE;
    }
    // Reads repeat until two in a row agree, at most three after the first.
    WriteExposureRegister(1);
    std::vector<uint8_t> previous(size);
    int32_t last = m_pPort->ReadADCMemory(previous.data(), size);
    for (int attempt = 1; attempt <= kAdcAttempts; ++attempt) {
        last = m_pPort->ReadADCMemory(data, size);
        CXTrace::OutDebug("ERR: ReadADCMemory (Attempt %d) = %d", attempt, static_cast<int>(last));
        if (std::equal(bytes.begin(), bytes.end(), previous.begin())) break;
        std::copy(bytes.begin(), bytes.end(), previous.begin());
    }
    WriteExposureRegister(0);
    return last == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

QV_ERROR COrvCamera::ResetADCMemory(void* out, uint32_t size) {
    const CameraTraits& traits = m_Sensor.m_Traits;
    if (m_Id.m_nFirmware <= kAdcFirmware || traits.adcTables == AdcTables::None) return QV_ERR_NOT_SUPPORTED;
    const uint32_t bytes = AdcTableBytes(traits.adcTables, m_Settings.m_CamFile.nMaxWidth);
    const uint32_t tables = std::min(ADCOffsetsCount(), kAdcOffsetSlots);
    Reset();
    OS_ThreadSleep(kAdcResetSettleMs);
    std::vector<uint8_t> table(bytes);
    ReadWriteADCMemory(0, table.data(), bytes, kAdcCameraSlot);
    for (uint32_t t = 0; t < tables; ++t) {
        BufferSlot<uint8_t>& kept = m_Cal.m_apAdcOffsetBuf[t];
        if (!kept.Empty()) std::memcpy(kept.Data(), table.data(), std::min<size_t>(bytes, kept.Bytes()));
    }
    if (out != nullptr && bytes != 0) std::memcpy(out, table.data(), std::min(bytes, size));
    return QV_ERR_NONE;
}

uint32_t COrvCamera::BackgroundGainValue(const _CAMERA_SETTINGS* S) const {
    const uint32_t level = S != nullptr ? S->nGain : m_Settings.m_CamFile.Settings.nGain;
    if (level >= 1 && level <= m_Sensor.m_Traits.bkgGainLevels) return m_Sensor.m_anBkgGain[level - 1];
    return m_Settings.m_CamFile.nBkgGain;
}

void COrvCamera::SetBackgroundGainValue(uint32_t gain) {
    const uint32_t level = m_Settings.m_CamFile.Settings.nGain;
    if (level >= 1 && level <= m_Sensor.m_Traits.bkgGainLevels)
        m_Sensor.m_anBkgGain[level - 1] = static_cast<uint16_t>(gain);
    else
        m_Settings.m_CamFile.nBkgGain = gain;
}
