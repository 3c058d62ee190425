// Read-out time, exposure limits and the real period and exposure. Legend: S the
// settings record; P the period and e the exposure (ns or steps as the function
// says); R the read-out time in steps; L the sensor's row time in steps; m the
// row count and p the sensor rows per output row (2 in plus mode); b S's binned
// ROI; dr the dark rows; hd S's HD ROI index; h the steps a frame needs besides
// its exposure; u the exposure grid unit and v the margin it keeps before the
// period; n the period quantum, q its step and o the aligned period; d a step
// that may divide it; r rows of a read-out; x the external period; f the D
// cameras' read-out with its sync and l 99 % of the record's period; t the
// read-out time that goes into h.
#include "camera/exposure_timing.h"

#include <algorithm>
#include <cmath>

#include "camera/clock_steps.h"
#include "camera/double_to_u32.h"
#include "camera/frame_size.h"
#include "camera/info_values.h"
#include "camera/less_or_zero.h"
#include "camera/min_period.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

// Sync-in modes of the settings (nSyncInCfg).
constexpr uint32_t kSyncInExternalFirst = 1, kSyncInExternalLast = 4;  // external sync input
constexpr uint32_t kSyncInExternal2First = 20, kSyncInExternal2Last = 23;
constexpr uint32_t kSyncInLastEdge = 2;                        // modes above it take the exposure from the pulse
constexpr uint32_t kSyncInPulseWidth = 3;                      // the exposure is the pulse, not the gap between pulses
constexpr uint32_t kSyncInIrigFirst = 5, kSyncInIrigLast = 7;  // the IRIG/GPS time base imposes the period
constexpr uint32_t kSyncInIrigCorrectedLast = 8;               // the IRIG sync correction applies up to mode 8

constexpr bool ExternalSyncMode(uint32_t sync) {
    return (sync >= kSyncInExternalFirst && sync <= kSyncInExternalLast) ||
           (sync >= kSyncInExternal2First && sync <= kSyncInExternal2Last);
}

// Firmware above 66 measures the external sync period and pulse width.
constexpr uint32_t kExtSyncWordsLastMissingFirmware = 66;
// Flag word 1 bit 5 (recording mode): the early register-word cameras are not
// externally synced while it is set.
constexpr uint32_t kFlagRecordMode = 0x20;

// Margins of the longest exposure before the end of the period, in ns.
constexpr uint32_t kExposureMarginNs = 3000;
constexpr uint32_t kQv6ExposureMarginNs = 1000;
constexpr uint32_t kIrigExposureMarginNs = 4000;
constexpr uint32_t kKfExposureMarginNs = 2000;
constexpr uint32_t kPciXExposureMarginNs = 3000;
constexpr uint32_t kJ6MarginRows = 5;  // the J6 sensor's margin: five row times
// The QV6 fits an exposure in blocks of 19 steps.
constexpr int64_t kQv6ExposureBlock = 19;
// The D cameras' external-sync period: the read-out plus 16 steps (24 for a
// double exposure) and 0.5 %.
constexpr uint32_t kDSyncSteps = 16, kDDoubleSyncSteps = 24;
// Firmware up to 168 aligns an exposure to the row grid; up to 170 the period
// phase counts halvings of the row time.
constexpr uint32_t kExposureGridLastFirmware = 168;
constexpr uint32_t kHalvingPhaseLastFirmware = 170;
constexpr uint32_t kGridClockSpeedMarginNs = 2500;

// The BN cameras' longest exposure by their frame rate (a multiple of 5 frames
// per second): the first row whose rate the frame rate does not exceed; video
// mode 1 shortens the 60-frame row.
struct BnExposure {
    uint32_t fpsUpTo, ns, videoMode1Ns;
};
constexpr BnExposure kBnExposures[] = {
    {39, 32763000, 32763000}, {79, 16653000, 16649666}, {159, 7983000, 7983000},
    {399, 3983000, 3983000},  {749, 1983000, 1983000},  {1499, 983000, 983000},
};
constexpr uint32_t kBnShortestExposureNs = 483000;
constexpr uint32_t kBnVideoMode1 = 1;

// The register-word cameras of the early hardware revisions (their sync-in
// works differently).
bool IsEarlyRegisterWordModel(const CameraView& cam) { return cam.traits.revision != RegisterRevision::Later; }

// The row count of the second image of a double exposure.
uint32_t SecondExposureRows(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t hd = S.nHdRoi;
    const uint32_t m = RowCount(cam, S), p = PlusRows(S), dr = cam.darkRows;
    const Size b = Binned(S);
    const bool rs = cam.RealSize();
    const auto window = [&] { return rs ? b : SensorWindow(cam, S, b); };
    switch (cam.traits.frame) {
    case FrameFamily::J4: return m / 2;
    case FrameFamily::P5: return !rs && hd > 1 ? P5Index(hd, b).height : m;
    case FrameFamily::Z5: return rs ? m : ((hd > 1 ? Z5Index(hd, b) : SensorWindow(cam, S, b)).height + dr) / p;
    case FrameFamily::J3: return J3IndexRule(cam, S) && !rs ? J3Index(hd, b).height : m;
    case FrameFamily::J3SOrHd: return rs ? m : ((SensorWindow(cam, S, b).height + dr) / p) / 2;
    case FrameFamily::Z9:
    case FrameFamily::Z16: return window().height / 2;
    case FrameFamily::Z7: return window().height / (2 * p);
    case FrameFamily::Z10:
    case FrameFamily::Z10Fixed: return rs ? m : ((hd > 1 ? J10Index(hd, b) : SensorWindow(cam, S, b)).height + dr) / p;
    case FrameFamily::J6:
    case FrameFamily::Other: break;
    }
    return m;
}

// Moves e by whole units u to the multiple of u nearest to it plus offset, then
// lowers it by whole units until it is at most limit, never below 0.
uint64_t AlignExposure(uint64_t e, uint64_t u, uint64_t offset, uint64_t limit) {
    e = u * ((e + u / 2) / u) + offset;
    if (e > limit) {
        const uint64_t units = std::min((e - limit + u - 1) / u, e / u);
        e -= units * u;
    }
    return e;
}

// Phase of the period P within the row time L for a period quantum n, from the
// quantum multiple o nearest to P that a frame of h steps can use.
uint32_t PeriodPhase(const CameraView& cam, uint32_t n, uint64_t P, uint64_t h) {
    const uint64_t L = cam.RowTime();
    const bool halvings =
        SensorTypeRowOf(cam.id.sensorType).phaseByHalving || cam.id.firmware <= kHalvingPhaseLastFirmware;
    const uint64_t q = halvings ? L >> n : L / (n + 1);
    if (q == 0) return 0;  // a row time shorter than the quantum has no phase
    uint64_t o = q * ((q / 2 + P) / q);
    if (o < h) o += (h - o + q - 1) / q * q;
    if (!halvings) return static_cast<uint32_t>((o / q) % (n + 1));
    const auto divides = [o](uint64_t d) { return d != 0 && o % d == 0; };
    if (divides(L)) return 0;
    if (divides(L / 2)) return 1;
    if (divides(L / 4)) return 2;
    return 3;
}

}  // namespace

uint32_t CalculateCameraReadOut(const CameraView& cam, int rows, int extraRows, int width) {
    const uint32_t divider = cam.file.nClockDivider;
    const auto steps = [divider](int64_t r, int64_t clocks) {
        return ComputeReadOutSteps(static_cast<uint32_t>(r), static_cast<uint32_t>(clocks), divider);
    };
    if (IsNewFamily(cam)) {
        const int64_t L = cam.RowTime();
        switch (SensorTypeRowOf(cam.id.sensorType).readOut) {
        case RowReadOut::RowPairs: return steps(int64_t{extraRows} + rows / 2, L);
        case RowReadOut::RowQuads: return steps(int64_t{extraRows} + rows / 4, RowQuadsRowTime(L, width));
        case RowReadOut::EveryRow: break;
        }
        return steps(int64_t{rows} + extraRows, L);
    }
    if (cam.traits.group == ModelGroup::PciX)
        return NS2Steps(cam.file.nClockHz, divider, ComputeSecondExposure(cam, cam.file.Settings));
    return steps(int64_t{rows} + extraRows, cam.file.nClocksPerRow);
}

uint32_t ComputeSecondExposure(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    if (cam.traits.group == ModelGroup::PciX) {
        _CAMERA_SETTINGS single = S;
        single.nExpMode = kExpModeSingle;
        return ComputeMinPeriod(cam, single, 0);
    }
    const uint32_t clock = cam.file.nClockHz;
    if (clock == 0) return 0;
    const uint32_t rowClocks = IsNewFamily(cam) ? cam.RowTime() : cam.file.nClocksPerRow;
    const uint32_t rows = SecondExposureRows(cam, S) + cam.file.nExtraRows;
    const uint32_t rowNs = rowClocks * 1000u;  // 32-bit, as the camera counts
    return SaturateToU32(static_cast<double>(rows) * rowNs / (clock / 1e6));
}

int IsOverlapMode(const CameraView& cam) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    Size window;
    if (IsNewFamily(cam))
        window = ComputeRealDimensions(cam, S);
    else
        window = {Binned(S).width, Binning(S) * S.nRoiHeight / PlusRows(S)};
    const uint32_t R = CalculateCameraReadOut(cam, static_cast<int>(window.height),
                                              static_cast<int>(cam.file.nExtraRows), static_cast<int>(window.width));
    return R + S.nExposureSteps > S.nPeriodSteps ? 1 : 0;
}

uint32_t ComputeMaxExposure(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t clock = cam.file.nClockHz, divider = cam.file.nClockDivider;
    const double P = S.nPeriodNs != 0 ? S.nPeriodNs : Steps2NS(clock, divider, S.nPeriodSteps);
    const double mhz = clock / 1e6, t8 = clock != 0 ? 8e9 / clock : 0.0;
    const bool dbl = DoubleExposure(S);
    const auto ns = [](double v) { return SaturateToU32(v); };  // negative margins give 0
    const ModelGroup group = cam.traits.group;

    if (cam.traits.revision == RegisterRevision::First) {
        if (clock == 0) return 0;
        const uint32_t rows = Binning(S) * S.nRoiHeight / PlusRows(S) + cam.file.nExtraRows;
        return ns(P - (dbl ? 3 : 2) * t8 - static_cast<double>(cam.file.nClocksPerRow) * 1000 * rows / mhz);
    }
    if (IsNewFamily(cam)) {
        if (clock == 0) return 0;
        double period = P, margin = kExposureMarginNs;
        const bool irigSync = cam.traits.irigSyncOffset && S.nSyncInCfg >= kSyncInIrigFirst &&
                              S.nSyncInCfg <= kSyncInIrigCorrectedLast && cam.id.irigInput != 0;
        if (const uint32_t sensorMargin = SensorTypeRowOf(cam.id.sensorType).marginNs; sensorMargin != 0) {
            margin = sensorMargin;
        } else if (irigSync) {
            period = Steps2NS(clock, divider, LessOrZero(S.nPeriodSteps, cam.file.nIrigSyncOffset));
            margin = kIrigExposureMarginNs;
        } else if (cam.traits.timing == TimingRule::J6) {
            margin = 1000 * std::trunc(double{kJ6MarginRows} * cam.RowTime() / mhz);
        }
        double v = period - margin;
        if (dbl) {
            const double overhead =
                (static_cast<double>(cam.SensorRegWord(SensorReg::SyncDelay)) +
                 cam.SensorRegWord(SensorReg::ReadOutDelay) + cam.SensorRegWord(SensorReg::SecondExposure)) *
                1000 / mhz;
            v -= overhead + ComputeSecondExposure(cam, S);
        }
        return ns(v);
    }
    if (group == ModelGroup::KF) return ns(P - kKfExposureMarginNs);
    if (group == ModelGroup::BN) {
        if (P <= 0) return 0;
        const uint32_t fps = 5 * (SaturateToU32(std::trunc(1e9 / P + 0.5)) / 5);
        for (const BnExposure& row : kBnExposures)
            if (fps <= row.fpsUpTo) return S.nVideoMode == kBnVideoMode1 ? row.videoMode1Ns : row.ns;
        return kBnShortestExposureNs;
    }
    if (group == ModelGroup::PciX)
        return ns(P - kPciXExposureMarginNs -
                  (S.nExpMode == kExpModeDouble ? static_cast<double>(ComputeSecondExposure(cam, S)) : 0.0));
    double v = P - (cam.traits.timing == TimingRule::Qv6 ? kQv6ExposureMarginNs : kExposureMarginNs);
    if (dbl) v -= t8 + ComputeSecondExposure(cam, S);
    return ns(v);
}

PeriodAndExposure CameraGetRealPeriodAndExposure(const CameraView& cam) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    PeriodAndExposure r{S.nPeriodSteps, S.nExposureSteps};
    const uint32_t sync = S.nSyncInCfg;
    const uint32_t extPeriod = cam.file.nExtPeriodSteps, extPulse = cam.file.nExtPulseSteps;
    if (sync >= kSyncInIrigFirst && sync <= kSyncInIrigLast) {
        r.periodSteps = cam.file.nIrigPeriodSteps;
    } else if (ExternalSyncMode(sync) && cam.id.firmware > kExtSyncWordsLastMissingFirmware) {
        if (extPeriod != 0) r.periodSteps = extPeriod;
        if (sync > kSyncInLastEdge && extPulse != 0)
            r.exposureSteps = sync == kSyncInPulseWidth ? extPulse : LessOrZero(extPeriod, extPulse);
    }
    return r;
}

PeriodCheck CameraCheckPeriodAndExposure(const CameraView& cam, _CAMERA_SETTINGS& S) {
    const uint32_t clock = cam.file.nClockHz, divider = cam.file.nClockDivider;
    const int extraRows = static_cast<int>(cam.file.nExtraRows);
    const bool newFamily = IsNewFamily(cam);
    const Size real =
        newFamily ? ComputeRealDimensions(cam, S) : Size{Binned(S).width, Binning(S) * S.nRoiHeight / PlusRows(S)};
    const uint64_t R =
        CalculateCameraReadOut(cam, static_cast<int>(real.height), extraRows, static_cast<int>(real.width));
    const uint64_t L = cam.RowTime();
    uint64_t P = S.nPeriodSteps, e = S.nExposureSteps;
    const bool dbl = DoubleExposure(S);
    const bool external = SyncIn(S) && !(IsEarlyRegisterWordModel(cam) && (S.nFlags1 & kFlagRecordMode) != 0);
    PeriodCheck out;

    if (external) {
        uint32_t extPeriod = cam.file.nExtPeriodSteps;
        if (!IsEarlyRegisterWordModel(cam)) {
            out.externalRead = true;
            if (cam.id.firmware > kExtSyncWordsLastMissingFirmware) {
                cam.port.Read(kPortParamExtPeriod, out.extPeriodSteps);
                cam.port.Read(kPortParamExtPulse, out.extPulseSteps);
            }
            extPeriod = out.extPeriodSteps;
        }
        if (newFamily) {
            const uint32_t sensorMargin = SensorTypeRowOf(cam.id.sensorType).marginNs;
            const uint64_t h = sensorMargin != 0                     ? NS2Steps(clock, divider, sensorMargin)
                               : cam.traits.timing == TimingRule::J6 ? kJ6MarginRows * L
                                                                     : NS2Steps(clock, divider, kExposureMarginNs);
            const uint32_t minimum = ComputeMinPeriod(cam, cam.file.Settings, 0);
            const uint64_t mp = NS2Steps(clock, divider, LessOrZero(minimum, 500u));
            if (mp > e) {
                P = mp;
            } else {
                P = h + e;
                const uint64_t x = extPeriod, margin = NS2Steps(clock, divider, 200);
                if (x != 0 && mp <= x && x <= h + e) P = x >= margin && x - margin >= mp ? x - margin : mp;
                e = LessOrZero(P, h);
            }
        } else {
            if (cam.traits.timing == TimingRule::D) {
                const uint32_t f =
                    static_cast<uint32_t>(dbl ? 2 * R + kDDoubleSyncSteps : R + kDSyncSteps) * 1005u / 1000u;
                P = f < e ? US2Steps(clock, divider, 3) + e : f;
            } else {
                const uint64_t l = static_cast<uint32_t>(S.nPeriodSteps * 99u) / 100u;
                if (dbl)
                    P = R >= e ? 2 * R + 1 : std::min(e + R + 3, l);
                else
                    P = R >= e ? R + 1 : std::min(e + 3, l);
            }
            if (S.nPeriodSteps <= P) P = LessOrZero(S.nPeriodSteps, 2u);
        }
    } else {
        const uint32_t n = PeriodQuantum(cam);
        if (n != 0 && !cam.traits.trMini) {
            const uint64_t t =
                CalculateCameraReadOut(cam, static_cast<int>(cam.file.Settings.nRoiHeight), extraRows, 0);
            const uint64_t h =
                uint64_t{cam.SensorRegWord(SensorReg::SyncDelay)} + t + cam.SensorRegWord(SensorReg::ReadOutDelay);
            out.periodPhase = PeriodPhase(cam, n, P, h);
        }
    }

    // The exposure that fits the period.
    if (cam.traits.timing == TimingRule::Qv6 && P > kQv6ExposureBlock && R + e > P) {
        const int64_t steps = static_cast<int64_t>(P) - static_cast<int64_t>(e) + 10;
        const int64_t blocks =
            steps >= 0 ? steps / kQv6ExposureBlock : -((-steps + kQv6ExposureBlock - 1) / kQv6ExposureBlock);  // floor
        e = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(P) - 2 - kQv6ExposureBlock * blocks, 0));
    }
    if (newFamily && !external) {
        if (cam.id.firmware <= kExposureGridLastFirmware && R + e > P) {
            // The exposure starts on the sensor's row grid.
            uint64_t u = 0, offset = 0, v = 0;
            switch (SensorTypeRowOf(cam.id.sensorType).grid) {
            case ExposureGrid::Row:
                u = v = L;
                offset = cam.expPhaseOfs[out.periodPhase];
                break;
            case ExposureGrid::RowByClock:
                u = L;
                offset = S.nClockSpeed < cam.expPhaseOfs.size() ? cam.expPhaseOfs[S.nClockSpeed] : 0;
                v = NS2Steps(clock, divider, kGridClockSpeedMarginNs);
                break;
            case ExposureGrid::RowPair:
                u = v = 2 * L;
                offset = cam.expPhaseOfs[0];
                break;
            case ExposureGrid::RowWithColumns: {
                const int64_t unit = RowQuadsRowTime(static_cast<int64_t>(L), real.width);
                u = unit > 0 ? static_cast<uint64_t>(unit) : 0;
                v = 2 * u;
                break;
            }
            case ExposureGrid::None: break;
            }
            if (u != 0 && u < e) e = AlignExposure(e, u, offset, LessOrZero(P, v));
        }
    } else {
        e = std::min(e, LessOrZero<uint64_t>(P, 5));
    }

    S.nExposureSteps = static_cast<uint32_t>(std::min<uint64_t>(e, 0xFFFFFFFFu));
    out.periodSteps = static_cast<uint32_t>(std::min<uint64_t>(P, 0xFFFFFFFFu));
    return out;
}
