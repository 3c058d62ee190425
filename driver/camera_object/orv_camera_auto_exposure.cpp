// The auto-exposure and motion-trigger units of the binary-protocol and PCI-X
// cameras: their windows clamped and converted to the sensor, the AE unit
// programmed after a settings write, the motion trigger started for a
// recording, and the AE results read back.
//
// Legend: x, y, w, h a window's column, row, width and height; S the settings
// record of the camera's file.
#include <algorithm>

#include "camera/ae_mt_windows.h"
#include "camera/clock_steps.h"
#include "camera/dac_programming.h"
#include "camera/less_or_zero.h"
#include "camera/models/model_table.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/os_thread.h"

using aemt::Unit;
using aemt::Window;

namespace {

// Registers of the AE unit.
constexpr uint32_t kAeControl = 960, kAeWindowStart = 964, kAeWindowEnd = 968, kAeWindowArea = 972, kAeReference = 976,
                   kAeMinExposure = 980, kAeMaxExposure = 984, kAeJ3ReadOut = 988, kAeJ3DacWord2 = 992,
                   kAeJ3DacCheck = 996, kAeJ3Limit = 1000, kAeLuma = 1012, kAeExposureStep = 1016;
// The area register takes the window's pixels divided by this, remainder dropped: 640 x 480 =
// 307200 pixels goes out as 19200.
constexpr uint32_t kAeAreaUnit = 16;
constexpr uint32_t kAeJ3LimitValue = 8;
constexpr uint32_t kDacWord2 = 2;

constexpr uint32_t kAeHwVersion = 123;         // above it the new generation has the AE unit
constexpr uint32_t kMeasureHwVersion = 118;    // above it the luminance can be measured
constexpr uint32_t kExtendedAeFirmware = 199;  // the extended AE from above these
constexpr uint32_t kExtendedAeHwVersion = 221;
constexpr uint32_t kMarginStandard = 4, kMarginExtended = 8;
constexpr uint32_t kMinAeNs16 = 3000, kMinAeNs12 = 2000;  // the shortest AE exposure of each window form

// The motion-trigger and luminance unit.
constexpr uint32_t kUnitRegister = 928, kOldUnitRegister = 768, kNewUnitFirmware = 97;
constexpr uint32_t kUnitStart = 1, kUnitRun = 2;
constexpr uint32_t kMeasureStart = 0x8000, kMeasureRun = 0x8001;
constexpr uint32_t kMtArmPauseMs = 20, kMtStepPauseMs = 10, kMeasureSetPauseMs = 100;
constexpr uint32_t kLumaFirmware = 133;       // above it the camera reports the luminance itself
constexpr uint32_t kLumaShiftFirmware = 103;  // below it the measured sum is in units of 64
constexpr uint32_t kLumaShift = 6, kLumaScale = 16;

// Exposure read-back.
constexpr uint32_t kRoundToUsAboveNs = 500;

}  // namespace

// Reads the AE window out of the record, clamps it to the ROI and stores it back in the same
// record, so the caller's settings change. CameraWriteAERegisters relies on this before it
// converts the window for the sensor.
void COrvCamera::CheckAEParameters(_CAMERA_SETTINGS* settings) {
    if (settings == nullptr) return;
    aemt::StoreWindow(*settings, Unit::AutoExposure,
                      aemt::ClampToRoi(*settings, WindowOf(*settings, Unit::AutoExposure)));
}

void COrvCamera::CheckMTParameters(_CAMERA_SETTINGS* settings) {
    if (settings == nullptr) return;
    aemt::StoreWindow(*settings, Unit::MotionTrigger,
                      aemt::ClampToRoi(*settings, WindowOf(*settings, Unit::MotionTrigger)));
}

// Corrects the window in place against the camera's own settings; mt picks the motion trigger's
// rules when nonzero and the AE unit's when 0.
void COrvCamera::CorrectMTAEWindow(int mt, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    const Window corrected = aemt::CorrectWindow(View(), m_Settings.m_CamFile.Settings,
                                                 mt != 0 ? Unit::MotionTrigger : Unit::AutoExposure, {x, y, w, h});
    x = corrected.x, y = corrected.y, w = corrected.w, h = corrected.h;
}

// Programs the AE unit from the current settings: window first, then reference and exposure limits
// when AE is on, and the control word last. A camera without the unit, or with no pending change,
// returns success with nothing written.
QV_ERROR COrvCamera::CameraWriteAERegisters() {
    const ModelGroup group = m_Sensor.m_Traits.group;
    const bool binaryAe = (group == ModelGroup::J || group == ModelGroup::P || group == ModelGroup::Z) &&
                          m_Id.m_bNewGen != 0 && m_Id.m_nHwVersion > kAeHwVersion;
    // With no port the change flag stays set, so a later call still writes the registers.
    if (!(binaryAe || group == ModelGroup::PciX) || m_Control.m_bAeChanged == 0 || m_pPort == nullptr)
        return QV_ERR_NONE;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& S = file.Settings;
    const CameraView cam = View();
    const bool sixteenBit = aemt::SixteenBitWindows(cam);
    // The Z cameras but the TR-M ones have the extended AE on later firmware and hardware.
    const bool extended = group == ModelGroup::Z && !m_Sensor.m_Traits.trMini &&
                          (m_Id.m_nFirmware > kExtendedAeFirmware || m_Id.m_nHwVersion > kExtendedAeHwVersion);
    const bool on = S.nAeEnable != 0;
    if (on) CheckAEParameters(&S);
    // The sensor-corrected window stays local: the settings record keeps the window as the user
    // set it, clamped to the ROI only.
    const Window win = aemt::CorrectWindow(cam, S, Unit::AutoExposure, aemt::WindowOf(S, Unit::AutoExposure));
    const aemt::WindowWords words = aemt::AeWindowWords(cam, win);
    m_pPort->WriteRegister(kAeWindowStart, words.start);
    m_pPort->WriteRegister(kAeWindowEnd, words.end);
    if (!sixteenBit) m_pPort->WriteRegister(kAeWindowArea, win.w * win.h / kAeAreaUnit);
    // With AE off the window is still written, but the limits are skipped and this off word goes
    // to the control register.
    uint32_t control = aemt::kAeControlOff;
    if (on) {
        // The wider margin needs both the extended unit and an nAeEnable above 1; an nAeEnable of
        // 1 keeps the standard margin even on an extended camera.
        const uint32_t margin = extended && S.nAeEnable > 1 ? kMarginExtended : kMarginStandard;
        m_pPort->WriteRegister(kAeReference, aemt::AeReferenceWord(S.nAeReference, margin, sixteenBit));
        const uint32_t shortest = sixteenBit ? kMinAeNs16 : kMinAeNs12;
        const uint32_t minNs = S.nAeMinExp;
        uint32_t maxNs = S.nAeMaxExp;
        // An empty or reversed range, including both limits at 0, takes the computed maximum for
        // the current settings instead.
        if (minNs >= maxNs) maxNs = ComputeMaxExposure(&S);
        const uint32_t clock = file.nClockHz, divider = file.nClockDivider;
        // The minimum is raised before the conversion to clock steps: an nAeMinExp of 500 becomes
        // 3000 with sixteen-bit windows and 2000 with the others.
        const uint32_t minSteps = NS2Steps(clock, divider, std::max(shortest, minNs));
        m_pPort->WriteRegister(kAeMinExposure, minSteps);
        uint32_t period = 0, exposure = 0;
        CameraGetRealPeriodAndExposure(period, exposure);
        const uint32_t maxSteps = aemt::AeMaxExposureSteps(NS2Steps(clock, divider, maxNs), period, minSteps);
        m_pPort->WriteRegister(kAeMaxExposure, maxSteps);
        // The step is bounded twice, in nanoseconds by maxNs and then in clock steps by the
        // maximum just written, so one AE step never exceeds the longest exposure allowed.
        if (extended)
            m_pPort->WriteRegister(kAeExposureStep,
                                   std::min(maxSteps, NS2Steps(clock, divider, std::min(S.nAeExpStep, maxNs))));
        // The J3 sensor limits the AE exposure by its read-out.
        const bool j3Limits = m_Sensor.m_Traits.roiFamily == RoiFamily::J3;
        if (j3Limits) {
            // Rows of the frame in sensor terms: with nExtraRows 10, nBinning 1 and an ROI height
            // of 1000 this gives 2010, or 1010 when bPlus is 1.
            const uint32_t rows = file.nExtraRows + (S.nBinning + 1) * S.nRoiHeight / (S.bPlus + 1);
            const uint32_t readOut = ComputeReadOutSteps(rows, file.nClocksPerRow, file.nClockDivider);
            m_pPort->WriteRegister(kAeJ3ReadOut, std::max(LessOrZero(period, readOut), file.nMinExposureSteps));
            const uint32_t* set = S.anDacSets[DacSetIndex(S.nGain)];
            m_pPort->WriteRegister(kAeJ3DacWord2, set[kDacWord2]);
            // The index comes from the camera file, so it is capped at 19 before it reaches into
            // the DAC set.
            m_pPort->WriteRegister(kAeJ3DacCheck, set[std::min<uint32_t>(file.wDacCheckIndex, 19)]);
            m_pPort->WriteRegister(kAeJ3Limit, kAeJ3LimitValue);
        }
        control = aemt::AeControlWord(S.nAeSpeed, S.nAeEnable, sixteenBit, extended);
    }
    m_pPort->WriteRegister(kAeControl, control);
    // Cleared only after the control word is written, so the next call returns early until
    // something sets the flag again.
    m_Control.m_bAeChanged = 0;
    return QV_ERR_NONE;
}

// Arms the trigger by writing the bare configuration, then the same word with the start and run
// bits, pausing after each step but the last. It blocks the calling thread for 30 ms, or up to 50
// ms when the start is repeated.
void COrvCamera::SetMTConfigurationAndStart(_CAMERA_SETTINGS* settings) {
    if (settings == nullptr || m_pPort == nullptr) return;
    const bool sixteenBit = aemt::SixteenBitWindows(View());
    const uint32_t value = aemt::MtConfigurationWord(settings->nMtCfg, settings->nMtThreshold, sixteenBit);
    // A zero word is still written for nMtCfg 1 to 4; only a zero word with a configuration
    // outside that range leaves the unit untouched.
    if (value == 0 && (settings->nMtCfg < 1 || settings->nMtCfg > 4)) return;
    // These cameras take run before start and have no status check; the others below take start
    // first and run last.
    if (sixteenBit) {
        m_pPort->WriteRegister(kUnitRegister, value);
        OS_ThreadSleep(kMtArmPauseMs);
        m_pPort->WriteRegister(kUnitRegister, value | kUnitRun);
        OS_ThreadSleep(kMtStepPauseMs);
        m_pPort->WriteRegister(kUnitRegister, value | kUnitStart);
        return;
    }
    const uint32_t base = m_Id.m_nFirmware < kNewUnitFirmware ? kOldUnitRegister : kUnitRegister;
    m_pPort->WriteRegister(base, value);
    OS_ThreadSleep(kMtArmPauseMs);
    m_pPort->WriteRegister(base, value | kUnitStart);
    OS_ThreadSleep(kMtStepPauseMs);
    uint32_t status = 0;
    m_pPort->ReadRegister(base + 12, &status);
    // A status of 0 after the start is answered with one more configure and start; the run bit
    // follows whatever the outcome, as the status is not read again.
    if (status == 0) {
        m_pPort->WriteRegister(base, value);
        OS_ThreadSleep(kMtStepPauseMs);
        m_pPort->WriteRegister(base, value | kUnitStart);
        OS_ThreadSleep(kMtStepPauseMs);
    }
    m_pPort->WriteRegister(base, value | kUnitRun);
}

// Gets the luminance of the AE window from the camera where it reports one, else measures it with
// the motion-trigger unit. 0 also stands for an unsupported camera, an empty window or a port that
// could not be locked.
uint32_t COrvCamera::CalculateAECurrentLuma() {
    if (m_Id.m_nHwVersion <= kMeasureHwVersion || m_Id.m_bNewGen == 0) return 0;
    const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    uint32_t x = S.nAeRoiX, y = S.nAeRoiY, w = S.nAeRoiWidth, h = S.nAeRoiHeight;
    CorrectMTAEWindow(0, x, y, w, h);
    // Tested after the correction, since the division at the end uses the corrected size.
    if (w == 0 || h == 0) return 0;
    // Held until the return, so the multi-step measurement, with its 120 to 140 ms of pauses, runs
    // under one lock.
    const PortLock lock(m_pPort);
    if (!lock.Held()) return 0;
    uint32_t value = 0;
    if (m_Sensor.m_Traits.trMini) {
        m_pPort->ReadRegister(kAeLuma, &value);
        return value & 0xFF;
    }
    if (m_Id.m_nFirmware > kLumaFirmware) {
        m_pPort->ReadRegister(kAeLuma, &value);
        return value;
    }
    const uint32_t base = m_Id.m_nFirmware < kNewUnitFirmware ? kOldUnitRegister : kUnitRegister;
    // The measurement borrows the motion trigger's registers, so it overwrites the trigger's
    // configuration and window.
    m_pPort->WriteRegister(base, 0);
    OS_ThreadSleep(kMeasureSetPauseMs);
    const aemt::WindowWords words = aemt::MtWindowWords(m_Id.m_nFirmware, {x, y, w, h});
    m_pPort->WriteRegister(base + 4, words.start);
    m_pPort->WriteRegister(base + 8, words.end);
    uint32_t sum = 0;
    // A sum of 0 is measured once more; a window that is really black costs both attempts and
    // gives 0.
    for (int attempt = 0; attempt < 2 && sum == 0; ++attempt) {
        m_pPort->WriteRegister(base, kMeasureStart);
        OS_ThreadSleep(kMtStepPauseMs);
        m_pPort->WriteRegister(base, kMeasureRun);
        OS_ThreadSleep(kMtStepPauseMs);
        m_pPort->ReadRegister(base + 12, &sum);
    }
    // The shift and the scale together multiply by 1024, which would overflow 32 bits from a sum
    // of 4194304, hence the 64-bit value.
    const uint64_t scaled = m_Id.m_nFirmware < kLumaShiftFirmware ? uint64_t{sum} << kLumaShift : sum;
    // Sixteen times the mean per pixel: a sum of 5000 on early firmware becomes 320000, and over a
    // 100 x 80 window gives 640.
    return static_cast<uint32_t>(scaled * kLumaScale / (uint64_t{w} * h));
}

// Returns the AE's chosen exposure in nanoseconds, or 0 when AE is off, unsupported or absent from
// the last frame. PCI-X cameras get 0 too, although their AE unit is programmed above.
uint32_t COrvCamera::ReadAECurrentExposure() {
    const ModelGroup group = m_Sensor.m_Traits.group;
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    if (!(group == ModelGroup::J || group == ModelGroup::P || group == ModelGroup::Z) || m_Id.m_bNewGen == 0 ||
        m_Id.m_nHwVersion <= kAeHwVersion || file.Settings.nAeEnable == 0)
        return 0;
    // The exposure the camera's AE chose, as the read-out took it from the frame header.
    const uint32_t steps = m_LastFrame.m_nFrameAeSteps;
    if (steps == 0) return 0;
    uint32_t ns = Steps2NS(file.nClockHz, file.nClockDivider, steps);
    // Rounds to the nearest microsecond, 12499 to 12000 and 12500 to 13000, unless the camera's
    // minimum is 500 ns or less, where that would be too coarse. Rounding down can fall below the
    // minimum, so the floor is applied afterwards.
    if (file.nMinExposureNs > kRoundToUsAboveNs) ns = (ns + 500) / 1000 * 1000;
    return std::max(ns, file.nMinExposureNs);
}
