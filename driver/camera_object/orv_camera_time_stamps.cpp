// Time stamps of the frames and of the camera's clock, the IRIG constants and
// registers of the time-code sync-in modes, and PIV timing programs.
#include <algorithm>
#include <array>

#include "camera/clock_steps.h"
#include "camera/irig_registers.h"
#include "camera/models/interface_types.h"
#include "camera/time_stamps.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/os_thread.h"

namespace {

constexpr uint32_t kNsPerUs = 1000;
constexpr uint32_t kClockValidBits = 0x3;  // bit 0 or 1 of the clock's flag word: the clock is set

// Information items of a recording played back: its IRIG constants.
constexpr uint32_t kInfoIrigDeltaT = 201, kInfoStampYear = 202, kInfoIrigPeriod = 203, kInfoIrigWord = 204;
constexpr uint32_t kIrigDeltaTDefaultNs = 20000;

constexpr uint32_t kIrigHoldSettleMs = 1010;  // after the IRIG unit is released

// The PIV timing block of the port's Configure PIV Timing.
constexpr size_t kTimingBlockBytes = 40;
constexpr size_t kTimingModeOffset = 0, kTimingValueOffset = 2, kTimingReservedOffset = 4, kTimingTimesOffset = 8;
constexpr uint16_t kTimingOnBit = 0x8000;
constexpr uint32_t kCapsPivTiming = 0x400;  // capability bit 10

}  // namespace

QV_ERROR COrvCamera::ReadGPSTiming(uint32_t source, _QV_GPSTIMING* out) {
    if (out == nullptr) return QV_ERR_BAD_PARAMETER;
    const CameraView view = View();
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    switch (source) {
    case QV_TIME_FRAME:
    case QV_TIME_FRAME_RAW: {
        const BorderBytes border = m_LastFrame.m_Border.Snapshot();  // whole, even while a read stores the next
        const FrameStamp frame{
            .header = m_LastFrame.m_abFrameHeader, .border = border, .lockFlag = m_LastFrame.m_bFrameTimeValid};
        return DecodeFrameStamp(view, frame, source == QV_TIME_FRAME, *out) ? QV_ERR_NONE : QV_ERR_NOT_SUPPORTED;
    }
    case QV_TIME_CLOCK: {
        uint32_t low = 0, flags = 0, fifth = 0;
        int32_t high = 0, fourth = 0;
        if (m_pPort == nullptr || m_pPort->GetTime(&low, &high, &flags, &fourth, &fifth) != 0)
            return QV_ERR_NOT_SUPPORTED;
        const int64_t ns = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
        *out = _QV_GPSTIMING{};
        ConvertFromTAI(ns, s.nSyncInCfg == kSyncInClock ? 1 : 0, s.nPeriodNs / kNsPerUs, out);
        out->nStatus = 0;
        out->bValid = (flags & kClockValidBits) != 0 ? 1 : 0;
        return QV_ERR_NONE;
    }
    default: return QV_ERR_NONE;
    }
}

void COrvCamera::ConvertFromTAI(int64_t ns, int correct, uint32_t periodUs, _QV_GPSTIMING* out) {
    if (out != nullptr) ::ConvertFromTAI(ns, correct != 0, periodUs, *out);
}

void COrvCamera::InitIRIGDeltaT() {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    const uint32_t deltaT = m_Sensor.m_Traits.irigDeltaTNs;
    if (m_Id.m_nInterface != kInterfaceRawPlayer || m_pPort == nullptr) {
        file.nIrigDeltaT = deltaT;
        return;
    }
    // A recording keeps the constants of the camera it was made with.
    auto item = [&](uint32_t id) {
        uint32_t value = 0, second = 0;
        return m_pPort->ReadInfo(id, &value, &second) == 0 ? value : 0;
    };
    // A recording that names none takes the J6's own delta time, or the common
    // one (the J5's longer delta time is not kept for its recordings).
    const uint32_t recorded = item(kInfoIrigDeltaT);
    file.nIrigDeltaT = recorded != 0 ? recorded : std::min(deltaT, kIrigDeltaTDefaultNs);
    file.nIrigPeriodSteps = item(kInfoIrigPeriod);
    if (const uint32_t year = item(kInfoStampYear); year != 0) file.wStampYear = static_cast<uint16_t>(year);
    if (const uint32_t word = item(kInfoIrigWord); word != 0) file.nIrigWord = word;
}

void COrvCamera::SetIRIGSyncParameters() {
    if (m_pPort == nullptr || m_Sensor.m_Traits.trMini) return;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    const _CAMERA_SETTINGS& s = file.Settings;
    const bool timeCode = s.nSyncInCfg >= kSyncInTimeCodeFirst && s.nSyncInCfg <= kSyncInTimeCodeLast;
    if (!timeCode || m_Id.m_nInterface == kInterfaceRawPlayer) {
        m_pPort->WriteRegister(kRegIrigWindow, ClockCycles(file.nClockHz, kPlainWindowNs));
        return;
    }
    if (s.nPeriodSteps == m_Control.m_nIrigSyncPeriod) return;
    // The IRIG unit is held while its registers change.
    uint32_t control = 0;
    m_pPort->ReadRegister(kRegIrigControl, &control);
    const bool held = (control & kIrigHoldBit) != 0;
    if (held) m_pPort->WriteRegister(kRegIrigControl, control & ~kIrigHoldBit);
    const IrigSyncValues v = IrigSync(s.nPeriodSteps, s.nPeriodNs, s.nIrigGpsJitter, m_Sensor.m_Traits.irigMarginPct);
    file.nIrigPeriodSteps = v.periodSteps;
    file.nIrigSyncOffset = v.syncOffset;
    m_pPort->WriteRegister(kRegIrigPeriodFraction, static_cast<uint32_t>(v.periodFraction));
    m_pPort->WriteRegister(kRegIrigPeriodFraction, static_cast<uint32_t>(v.periodFraction >> 32));
    m_pPort->WriteRegister(kRegIrigFramesPerSecond, v.framesPerSecond - 1);
    m_pPort->WriteRegister(kRegIrigWindow, ClockCycles(file.nClockHz, kIrigWindowNs));
    if (held) {
        m_pPort->WriteRegister(kRegIrigControl, control);
        OS_ThreadSleep(kIrigHoldSettleMs);
    }
    m_Control.m_nIrigSyncPeriod = s.nPeriodSteps;
}

void COrvCamera::CorrectIRIGSyncRegisters() {
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    if (m_pPort == nullptr || m_Sensor.m_Traits.trMini) return;
    if (s.nSyncInCfg < kSyncInTimeCodeFirst || s.nSyncInCfg > kSyncInTimeCodeLast) return;
    const IrigEnds ends = IrigEndsOf(View());
    m_pPort->WriteRegister(kRegIrigSyncEnd, ends.syncEnd);
    m_pPort->WriteRegister(kRegIrigExposureEnd, ends.exposureEnd);
}

QV_ERROR COrvCamera::SendTiming(const _TIMING* timing) {
    if ((m_Id.m_nCapabilities & kCapsPivTiming) == 0) return QV_ERR_NOT_SUPPORTED;
    if (timing == nullptr) return QV_ERR_BAD_PARAMETER;
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    std::array<uint8_t, kTimingBlockBytes> block{};
    StoreLE16(&block[kTimingModeOffset], timing->wMode != 0 ? static_cast<uint16_t>(timing->wMode | kTimingOnBit) : 0);
    StoreLE16(&block[kTimingValueOffset], timing->wValue);
    StoreLE32(&block[kTimingReservedOffset], 0);
    for (size_t i = 0; i < std::size(timing->anTimeNs); ++i)
        StoreLE32(&block[kTimingTimesOffset + 4 * i],
                  NS2StepsOptimal(file.nClockHz, file.nClockDivider, timing->anTimeNs[i]));
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    return m_pPort->SendTiming(block.data()) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}
