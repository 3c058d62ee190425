#include "camera/min_period.h"

#include <algorithm>
#include <cmath>

#include "camera/double_to_u32.h"
#include "camera/exposure_timing.h"
#include "camera/frame_size.h"
#include "camera/rate_lookup.h"
#include "camera/roi_j6.h"
#include "camera/sensor_constants.h"
#include "camera/size_rules.h"

using roi::Size;
using namespace sizes;

namespace {

constexpr uint32_t MHz(uint32_t n) { return n * 1000000u; }
constexpr double kNsPerSecond = 1e9;

using Table = std::span<const _FRQ_DESCR>;

// nearest(x) = x + 0.5 truncated.
double Nearest(double x) { return std::trunc(x + 0.5); }

// Period in ns of a frame rate: halved rate in double exposure; 1 ns for a
// rate of 0.
uint32_t PeriodOfRate(const _CAMERA_SETTINGS& S, int64_t rate) {
    if (DoubleExposure(S)) rate /= 2;
    if (rate <= 0) return 1;
    return SaturateToU32(Nearest(kNsPerSecond / static_cast<double>(rate)));
}

uint32_t KfBnMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t model = cam.id.modelCode;
    const Size b = Binned(S);
    const int32_t w = static_cast<int32_t>(b.width), h = static_cast<int32_t>(b.height);
    const int32_t groups = model == 13 ? w / 4 : w / 8;
    const int32_t rows = model <= 13 ? h / 4 : h / 2;
    const int32_t rate = FindMaxRatesKF(groups, rows);
    if (rate <= 0) return 10;
    return SaturateToU32(Nearest(kNsPerSecond / rate));
}

uint32_t PciXMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t m = RowCount(cam, S);
    const double K = cam.id.modelCode == 46 ? 944640.0 : 3732480.0;
    // Rates rounded down to a multiple of 5 frames per second.
    const auto fives = [](double fps) { return 5 * static_cast<int64_t>(Nearest(fps) / 5); };
    const int64_t a = fives(kNsPerSecond / (16.0 * (41.0 * (m + 2.0) + 160.0)));
    const int32_t area = static_cast<int32_t>((Binned(S).width + 32) * m);  // the camera's signed product
    const int64_t b = area > 0 ? fives(cam.pcxSpeedLimit * K / area) : 0;
    int64_t rate = std::min(a - 5, b);
    if (S.nExpMode == 1) rate /= 2;
    if (rate <= 0) return 1;
    return SaturateToU32(std::trunc(kNsPerSecond / static_cast<double>(rate)));
}

// The J6 sensor: a predefined window has its own period; any other window
// combines a row rate with a column factor.
uint32_t J6MinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S, Table rows) {
    const int newGen = cam.id.newGen != 0;
    const uint32_t m = RowCount(cam, S);
    Size r{Binned(S).width, m};
    J6ResizedToRealSize(newGen, static_cast<int>(cam.file.bRealSize), r.width, m, r.width, r.height);
    const int index = J6ROIIndex(newGen, r.width, r.height);
    if (index >= 0) {
        // A predefined window whose entry is 0 (a class the table does not
        // fill) takes the rate tables like any other window.
        const size_t slot = 3 * static_cast<size_t>(index) + (newGen ? 8 : 2);
        const std::span<const int32_t> periods = cam.traits.j6Periods;
        if (slot < periods.size() && periods[slot] > 0) return static_cast<uint32_t>(periods[slot]);
    }
    const Table columns = newGen ? Table(g_afdJ6_Ey) : Table(g_afdJ6_Ex);
    const int64_t k = FindMaxRate(rows, static_cast<int32_t>(r.height));
    const int64_t x = FindMaxRate(columns, static_cast<int32_t>(r.width));
    return PeriodOfRate(S, x * k / 10000);
}

uint32_t FormulaMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t model = cam.id.modelCode, clock = cam.file.nClockHz;
    const uint32_t m = RowCount(cam, S);
    if (cam.traits.trMini) {
        const double base = model == 44 || model == 45 ? 60 : 24;  // frames per second
        uint32_t rows = m;
        if (!cam.RealSize()) {
            const Size window{Binned(S).width, m};
            if (cam.traits.roiFamily == RoiFamily::TR7M)
                rows = TR7MReal(cam, window).height;
            else if (model != 43)
                rows = Z9Real(window).height;
        }
        const uint32_t clocks = (cam.darkCols + cam.file.nMaxWidth) * 10 * rows;  // 32-bit, as the camera counts
        return SaturateToU32(std::trunc(clocks / base) * 100.1 / 100);
    }
    if (clock == 0) return 0;
    const double mhz = clock / 1e6;
    if (IsNewFamily(cam)) {
        const uint32_t R = CalculateCameraReadOut(cam, static_cast<int>(m), static_cast<int>(cam.file.nExtraRows),
                                                  static_cast<int>(Binned(S).width));
        const double t = R / mhz * 1000;
        const uint32_t w18 = cam.SensorRegWord(18), w28 = cam.SensorRegWord(28), w29 = cam.SensorRegWord(29);
        const double ns = DoubleExposure(S) ? 2 * t + (static_cast<double>(w29) + w18 + w28) / mhz * 1000
                                            : t + (static_cast<double>(w29) + w18) / mhz * 1000;
        return SaturateToU32(cam.id.sensorType == 5 ? ns * 101 / 100 : ns * 100.2 / 100);
    }
    const double ns = OldFamilyReadOutNs(clock, m + cam.file.nExtraRows, cam.file.nClocksPerRow, DoubleExposure(S));
    return SaturateToU32(model >= 6 && model <= 8 ? ns * 100.5 / 100 : ns * 101 / 100);
}

// Tables by clock: the first whose threshold the clock exceeds, else the last.
struct ClockStep {
    uint32_t above;
    Table table;
};
Table ByClock(uint32_t clock, std::initializer_list<ClockStep> steps, Table otherwise) {
    for (const ClockStep& s : steps)
        if (clock > s.above) return s.table;
    return otherwise;
}

}  // namespace

Table ChooseRateTable(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, clock = cam.file.nClockHz;
    const bool newGen = cam.id.newGen != 0, rs = cam.RealSize();
    const bool capability13 = (cam.id.capabilities & (1u << 13)) != 0;
    switch (model) {
    case 1:
        if (cam.id.hwRevision <= 1) return g_afdQV3B;
        if (cam.id.hwRevision == 2) return g_afdQV3C;
        if (clock == 90000000) return g_afdQV3D90;
        if (clock == 85000000) return g_afdQV3D85;
        return {};
    case 2: return clock == 90000000 ? Table(g_afdQV4) : Table();
    case 3: return clock == 90000000 ? Table(g_afdQV5) : Table();
    case 4: return clock == 50000000 ? Table(g_afdQV6) : Table();
    case 5: return clock == 77500000 ? Table(g_afdQV7) : Table();
    case 6: return g_afdD3;
    case 8: return g_afdD5;
    case 9:
        if (sub == 1 || sub == 2) return ByClock(clock, {{MHz(150), g_afdJ3_S2}, {MHz(115), g_afdJ4_S1}}, g_afdJ3_S1);
        return g_afdJ3_CL;
    case 10:
    case 22:
    case 24:
    case 33:
        if (!newGen) return g_afdJ4;
        return ByClock(clock,
                       {{MHz(230), g_afdJ4_S5}, {MHz(200), g_afdJ4_S4}, {MHz(175), g_afdJ4_S3}, {MHz(135), g_afdJ4_S2}},
                       g_afdJ4_S1);
    case 11: {
        if (cam.file.nSensorVariant == 0) return cam.id.hwVersion > 123 ? Table(g_afdJ5O1) : Table();
        const bool h = sub == 1;  // the H tables of sub-model 1
        if (useClockSpeed == 0 && !rs) return h ? Table(g_afdJ5_H3) : Table(g_afdJ5_S3);
        if (S.nClockSpeed == 2) return h ? Table(g_afdJ5_H3) : Table(g_afdJ5_S3);
        if (S.nClockSpeed == 1) return h ? Table(g_afdJ5_H2) : Table(g_afdJ5_S2);
        return g_afdJ5_S1;
    }
    case 18:
        if (!newGen) return cam.id.noCompression != 0 ? Table(g_afdP3L) : Table();
        if (sub <= 2) return clock < MHz(65) ? Table(g_afdP3L) : Table(g_afdJ3_CL);
        return ByClock(clock, {{MHz(100), g_afdP4_S3}, {MHz(65), g_afdP4_S2}}, g_afdP4_S1);
    case 19:
        if (!newGen) return cam.id.noCompression != 0 ? Table(g_afdP4_S2) : Table(g_afdP4_S3);
        return ByClock(clock, {{MHz(150), g_afdP4_S4}, {MHz(100), g_afdP4_S3}, {MHz(65), g_afdP4_S2}}, g_afdP4_S1);
    case 20:
    case 29:
        if (!newGen) return {};
        if (capability13 && !rs) return g_afdP5_HD;
        return ByClock(clock, {{MHz(180), g_afdP5_S2}, {MHz(100), g_afdJ5_H3}}, g_afdP5_S1);
    case 21:
        if (newGen) return g_afdJ6_3;
        return cam.id.firmware > 100 ? Table(g_afdJ6_2) : Table(g_afdJ6_1);
    case 23:
    case 25:
        if (rs) return ByClock(clock, {{MHz(100), g_afdP4_S3}, {MHz(65), g_afdP4_S2}}, g_afdP4_S1);
        if (model == 23) return ByClock(clock, {{MHz(100), g_afdP7_3}, {MHz(65), g_afdP7_2}}, g_afdP7_1);
        if (capability13) {
            switch (sub) {
            case 4: return g_afdP8_3;
            case 3: return g_afdiP8_S3;
            case 2: return g_afdiP8_S2;
            default: return g_afdiP8_S1;
            }
        }
        return ByClock(clock, {{MHz(100), g_afdP8_3}, {MHz(65), g_afdP8_2}}, g_afdP8_1);
    case 27:
    case 38:
        if (clock >= MHz(150)) return clock < MHz(190) ? Table(g_afdZ9_S2) : Table(g_afdZ9_S3);
        return g_afdZ9_S1;
    case 28:
    case 40:
        return ByClock(clock,
                       {{MHz(216), g_afdJ4_S4},
                        {MHz(200), g_afdZ3_S3},
                        {MHz(165), g_afdJ4_S2},
                        {MHz(135), g_afdZ3_S2},
                        {MHz(110), g_afdJ4_S1},
                        {MHz(60), g_afdZ3_S1}},
                       g_afdZ4_S1A);
    case 30:
    case 36: return g_afdZ10_S1;
    case 31:
    case 34:
    case 35: {
        const Table at65 = rs || sub != 1 ? Table(g_afdZ7_TR20) : Table(g_afdZ7_S1);
        return ByClock(clock,
                       {{MHz(165), g_afdZ7_S5},
                        {MHz(155), g_afdZ7_S4},
                        {MHz(147), g_afdZ7_TR40},
                        {MHz(120), g_afdZ7_S3},
                        {MHz(101), g_afdZ7_S2},
                        {MHz(65), at65},
                        {MHz(45), g_afdZ7_S1}},
                       g_afdZ7_TR10);
    }
    case 32:
        if (clock > MHz(135)) return ByClock(clock, {{MHz(200), g_afdJ4_S4}, {MHz(175), g_afdJ4_S3}}, g_afdJ4_S2);
        if (clock <= MHz(60)) return rs ? Table(g_afdZ4_S1A) : Table(g_afdZ8_S1A);
        return sub == 2 || rs ? Table(g_afdJ4_S1) : Table(g_afdZ8_S1);
    case 37: return (cam.fwInfo[77] & 0x20) != 0 ? Table(g_afdZ7_TRM11) : Table(g_afdZ7_TR10);
    case 41: return g_afdZ7_TR20;
    case 42:
    case 43: return model == 43 && cam.IsTrmh() ? Table(g_afdZ9_TR10pov) : Table(g_afdZ9_TR10);
    case 44: return g_afdZ7_TRM40;
    case 45: return g_afdZ9_TRM25;
    default: return {};  // 0, 7, 26, 39, the KF, BN and PCI-X families and unknown codes
    }
}

uint32_t RateLookupSize(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    const uint32_t model = cam.id.modelCode, sub = cam.id.subModel, hd = S.nHdRoi;
    const uint32_t m = RowCount(cam, S), p = PlusRows(S), dr = cam.darkRows;
    const Size b = Binned(S);
    if (model == 10 && cam.id.newGen != 0) {
        if (cam.file.bSuper1024 != 0) return m;
        return (b.height + (S.nRoiHeight == cam.file.nMaxHeight ? 8 : 16)) / p;
    }
    if (cam.RealSize()) return m;
    if (IsJ3SOrHd(cam)) return (J3SHdReal(cam, S, b).height + dr) / p;
    if (J3IndexRule(cam, S)) return J3Index(hd, b).height;
    switch (cam.traits.roiFamily) {
    case RoiFamily::P5: return hd > 1 ? P5Index(hd, b).height : m;
    case RoiFamily::Z5: return ((hd > 1 ? Z5Index(hd, b) : Z5Real(b)).height + dr) / p;
    default: break;
    }
    switch (model) {
    case 30:
    case 36:
        if (hd > 1) return (J10Index(hd, b).height + dr) / p;
        if (model == 30 && sub <= 4) return (J10Real(b).height + dr) / p;
        return m;
    case 31: return Z7Real(b).height / p;
    case 34:
    case 35: return TR7Real(b).height / p;
    case 37:
    case 41:
    case 44: return TR7MReal(cam, b).height / p;
    case 27:
    case 42:
    case 45: return Z9Real(b).height;
    case 38:
    case 39:
    case 43: return b.height;
    default: return m;
    }
}

uint32_t ComputeMinPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S, int useClockSpeed) {
    const ModelGroup group = cam.traits.group;
    if (group == ModelGroup::KF || group == ModelGroup::BN) return KfBnMinPeriod(cam, S);
    if (group == ModelGroup::PciX) return PciXMinPeriod(cam, S);
    const Table table = cam.noRateTables != 0 ? Table() : ChooseRateTable(cam, S, useClockSpeed);
    if (table.empty()) return FormulaMinPeriod(cam, S);
    if (cam.traits.roiFamily == RoiFamily::J6) return J6MinPeriod(cam, S, table);
    return PeriodOfRate(S, FindMaxRate(table, static_cast<int32_t>(RateLookupSize(cam, S))));
}

void ComputeClockSpeed(const CameraView& cam, uint32_t requestedPeriodNs, _CAMERA_SETTINGS& S) {
    if (cam.id.modelCode != 11 || cam.file.nSensorVariant == 0) {
        S.nClockSpeed = 0;
        return;
    }
    _CAMERA_SETTINGS trial = S;
    trial.nClockSpeed = 1;
    const uint32_t b = ComputeMinPeriod(cam, trial, 1);
    trial.nClockSpeed = 0;
    const uint32_t c = ComputeMinPeriod(cam, trial, 1);
    if (cam.id.firmware <= 129 && c <= requestedPeriodNs)
        S.nClockSpeed = 0;
    else
        S.nClockSpeed = requestedPeriodNs < b ? 2 : 1;
}

uint32_t ComputeStreamToDiskPeriod(const CameraView& cam, const _CAMERA_SETTINGS& S) {
    constexpr uint32_t kNoDisk = 100000000;
    const uint32_t model = cam.id.modelCode, ssd = cam.file.nSsdSpeed;
    if (model < 27 || model > 45 || ssd == 0) return kNoDisk;
    const uint32_t frame = ComputeFrameSize(cam, S, 0);
    const uint32_t fps = frame != 0 ? ssd / frame : 0;
    uint32_t p = kNoDisk;
    if (fps != 0) {
        p = 1000 * (SaturateToU32(Nearest(kNsPerSecond / fps)) / 1000);
        if (S.nExpMode == 1 || S.nExpMode == 3) p *= 2;  // two exposures per frame
    }
    const uint32_t minimum = ComputeMinPeriod(cam, S, 0);
    return p > minimum ? p : minimum;
}
