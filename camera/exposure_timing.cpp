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

// The register-word models 1-5 of hardware revision up to 3 (their sync-in
// works differently).
bool IsEarlyRegisterWordModel(const CameraView& cam) {
    return cam.id.modelCode >= 1 && cam.id.modelCode <= 5 && cam.id.hwRevision <= 3;
}

// The row count of the second image of a double exposure.
uint32_t SecondExposureRows(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, hd = S.nHdRoi;
    const uint32_t m = RowCount(cam, S), p = PlusRows(S), dr = cam.darkRows;
    const Size b = Binned(S);
    const bool rs = cam.RealSize();
    if (cam.traits.roiFamily == RoiFamily::J4) return m / 2;
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5:
        if (!rs && hd > 1) return P5Index(hd, b).height;
        return m;
    case RoiFamily::Z5:
        if (!rs) return ((hd > 1 ? Z5Index(hd, b) : Z5Real(b)).height + dr) / p;
        return m;
    default: break;
    }
    if (J3IndexRule(cam, S)) return rs ? m : J3Index(hd, b).height;
    if (IsJ3SOrHd(cam)) return rs ? m : ((J3SHdReal(cam, S, b).height + dr) / p) / 2;
    switch (model) {
    case 27:
    case 42:
    case 45: return (rs ? b.height : Z9Real(b).height) / 2;
    case 38:
    case 39:
    case 43: return b.height / 2;
    case 31:
    case 34:
    case 35:
    case 37:
    case 41:
    case 44: {
        const Size r = rs ? b : model == 31 ? Z7Real(b) : cam.traits.trMini ? TR7MReal(cam, b) : TR7Real(b);
        return r.height / (2 * p);
    }
    case 30:
    case 36:
        if (!rs && hd > 1) return (J10Index(hd, b).height + dr) / p;
        if (!rs && model == 30 && sub <= 4) return (J10Real(b).height + dr) / p;
        return m;
    default: return m;
    }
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
    const bool halvings = cam.id.sensorType == 7 || cam.id.firmware <= 170;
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
        switch (cam.id.sensorType) {
        case 8:
        case 9:
        case 12:
        case 13: return steps(int64_t{extraRows} + rows / 2, L);
        case 10: return steps(int64_t{extraRows} + rows / 4, L + width / 8 - 188);
        default: return steps(int64_t{rows} + extraRows, L);
        }
    }
    if (cam.traits.group == ModelGroup::PciX)
        return NS2Steps(cam.file.nClockHz, divider, ComputeSecondExposure(cam, cam.file.Settings));
    return steps(int64_t{rows} + extraRows, cam.file.nClocksPerRow);
}

uint32_t ComputeSecondExposure(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    if (cam.traits.group == ModelGroup::PciX) {
        _CAMERA_SETTINGS single = S;
        single.nExpMode = 0;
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
    const uint32_t model = cam.id.modelCode, clock = cam.file.nClockHz, divider = cam.file.nClockDivider;
    const double P = S.nPeriodNs != 0 ? S.nPeriodNs : Steps2NS(clock, divider, S.nPeriodSteps);
    const double mhz = clock / 1e6, t8 = clock != 0 ? 8e9 / clock : 0.0;
    const bool dbl = DoubleExposure(S);
    const auto ns = [](double v) { return SaturateToU32(v); };  // negative margins give 0
    const ModelGroup group = cam.traits.group;

    if (model >= 1 && model <= 5 && cam.id.hwRevision == 0) {
        if (clock == 0) return 0;
        const uint32_t rows = Binning(S) * S.nRoiHeight / PlusRows(S) + cam.file.nExtraRows;
        return ns(P - (dbl ? 3 : 2) * t8 - static_cast<double>(cam.file.nClocksPerRow) * 1000 * rows / mhz);
    }
    if (IsNewFamily(cam)) {
        if (clock == 0) return 0;
        double period = P, margin = 3000;
        const bool irigSync = (model == 11 || model == 20 || model == 29) && S.nSyncInCfg >= 5 && S.nSyncInCfg <= 8 &&
                              cam.id.irigInput != 0;
        if (cam.id.sensorType == 8 || cam.id.sensorType == 9) {
            margin = 2000;
        } else if (irigSync) {
            period = Steps2NS(clock, divider, LessOrZero(S.nPeriodSteps, cam.file.nIrigSyncOffset));
            margin = 4000;
        } else if (model == 21) {
            margin = 1000 * std::trunc(5.0 * cam.RowTime() / mhz);
        }
        double v = period - margin;
        if (dbl) {
            const double overhead =
                (static_cast<double>(cam.SensorRegWord(29)) + cam.SensorRegWord(18) + cam.SensorRegWord(28)) * 1000 /
                mhz;
            v -= overhead + ComputeSecondExposure(cam, S);
        }
        return ns(v);
    }
    if (group == ModelGroup::KF) return ns(P - 2000);
    if (group == ModelGroup::BN) {
        if (P <= 0) return 0;
        const uint32_t fps = 5 * (SaturateToU32(std::trunc(1e9 / P + 0.5)) / 5);
        if (fps <= 39) return 32763000;
        if (fps <= 79) return S.nVideoMode == 1 ? 16649666 : 16653000;
        if (fps <= 159) return 7983000;
        if (fps <= 399) return 3983000;
        if (fps <= 749) return 1983000;
        if (fps <= 1499) return 983000;
        return 483000;
    }
    if (group == ModelGroup::PciX)
        return ns(P - 3000 - (S.nExpMode == 1 ? static_cast<double>(ComputeSecondExposure(cam, S)) : 0.0));
    double v = P - (model == 4 ? 1000 : 3000);
    if (dbl) v -= t8 + ComputeSecondExposure(cam, S);
    return ns(v);
}

PeriodAndExposure CameraGetRealPeriodAndExposure(const CameraView& cam) {
    const _CAMERA_SETTINGS& S = cam.file.Settings;
    PeriodAndExposure r{S.nPeriodSteps, S.nExposureSteps};
    const uint32_t sync = S.nSyncInCfg;
    const uint32_t extPeriod = cam.file.nExtPeriodSteps, extPulse = cam.file.nExtPulseSteps;
    if (sync >= 5 && sync <= 7) {
        r.periodSteps = cam.file.nIrigPeriodSteps;
    } else if (((sync >= 1 && sync <= 4) || (sync >= 20 && sync <= 23)) && cam.id.firmware > 66) {
        if (extPeriod != 0) r.periodSteps = extPeriod;
        if (sync > 2 && extPulse != 0) r.exposureSteps = sync == 3 ? extPulse : LessOrZero(extPeriod, extPulse);
    }
    return r;
}

PeriodCheck CameraCheckPeriodAndExposure(const CameraView& cam, _CAMERA_SETTINGS& S) {
    const uint32_t model = cam.id.modelCode, clock = cam.file.nClockHz, divider = cam.file.nClockDivider;
    const int extraRows = static_cast<int>(cam.file.nExtraRows);
    const bool newFamily = IsNewFamily(cam);
    const Size real =
        newFamily ? ComputeRealDimensions(cam, S) : Size{Binned(S).width, Binning(S) * S.nRoiHeight / PlusRows(S)};
    const uint64_t R =
        CalculateCameraReadOut(cam, static_cast<int>(real.height), extraRows, static_cast<int>(real.width));
    const uint64_t L = cam.RowTime();
    uint64_t P = S.nPeriodSteps, e = S.nExposureSteps;
    const bool dbl = DoubleExposure(S);
    const bool external = SyncIn(S) && !(IsEarlyRegisterWordModel(cam) && (S.nFlags1 & 0x20u) != 0);
    PeriodCheck out;

    if (external) {
        uint32_t extPeriod = cam.file.nExtPeriodSteps;
        if (!IsEarlyRegisterWordModel(cam)) {
            out.externalRead = true;
            if (cam.id.firmware > 66) {
                cam.port.Read(kPortParamExtPeriod, out.extPeriodSteps);
                cam.port.Read(kPortParamExtPulse, out.extPulseSteps);
            }
            extPeriod = out.extPeriodSteps;
        }
        if (newFamily) {
            const uint64_t h = cam.id.sensorType == 8 || cam.id.sensorType == 9 ? NS2Steps(clock, divider, 2000)
                               : model == 21                                    ? 5 * L
                                                                                : NS2Steps(clock, divider, 3000);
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
            if (model >= 6 && model <= 8) {
                const uint32_t f = static_cast<uint32_t>(dbl ? 2 * R + 24 : R + 16) * 1005u / 1000u;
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
            const uint64_t h = uint64_t{cam.SensorRegWord(29)} + t + cam.SensorRegWord(18);
            out.periodPhase = PeriodPhase(cam, n, P, h);
        }
    }

    // The exposure that fits the period.
    if (model == 4 && P > 19 && R + e > P) {
        const int64_t steps = static_cast<int64_t>(P) - static_cast<int64_t>(e) + 10;
        const int64_t blocks = steps >= 0 ? steps / 19 : -((-steps + 18) / 19);  // floor
        e = static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(P) - 2 - 19 * blocks, 0));
    }
    if (newFamily && !external) {
        if (cam.id.firmware <= 168 && R + e > P) {
            // The exposure starts on the sensor's row grid.
            uint64_t u = 0, offset = 0, v = 0;
            switch (cam.id.sensorType) {
            case 5:
            case 11:
            case 12:
            case 13:
                u = v = L;
                offset = cam.expPhaseOfs[out.periodPhase];
                break;
            case 6:
            case 7:
                u = L;
                offset = S.nClockSpeed < cam.expPhaseOfs.size() ? cam.expPhaseOfs[S.nClockSpeed] : 0;
                v = NS2Steps(clock, divider, 2500);
                break;
            case 8:
            case 9:
                u = v = 2 * L;
                offset = cam.expPhaseOfs[0];
                break;
            case 10: {
                const int64_t unit = static_cast<int64_t>(L) + real.width / 8 - 188;
                u = unit > 0 ? static_cast<uint64_t>(unit) : 0;
                v = 2 * u;
                break;
            }
            default: break;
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
