#include "imaging/readout/j_dark_level.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "calibration/calibration_store.h"
#include "camera/models/j_host_rules.h"
#include "camera/models/sensor_types.h"
#include "camera/sensor_constants.h"
#include "imaging/dark_columns/dark_column_image.h"
#include "imaging/dark_columns/dark_columns_8bit.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/filters/shutter_line_repair.h"
#include "imaging/xdr/dither.h"

namespace {

constexpr uint64_t kImageStart = kDarkSamplesBeforeImage;  // dark samples before a raster row's image
// The calibrated forms lift every sample by this before the background goes,
// so that a sample below its background keeps its difference.
constexpr int32_t kLift = 1024;
constexpr int32_t kTenBitMax = 1023;
constexpr uint32_t kGainOne = 1024;
constexpr int kGainShift = 10;

// The dark-column stage's groups.
constexpr uint32_t kPedestal192 = 192, kPedestal240 = 240, kPedestal255 = 255;
constexpr int kLiveEdgeSkip = 2;               // live frames of the 192 group: the edge columns have no samples
constexpr uint64_t kDroppedDarkRows = 8;       // rows the 192 group drops, whatever the dark-row count
constexpr uint64_t kPlusRepeatedRows = 4;      // ... of which plus mode keeps four, replaced by the next four
constexpr uint64_t kFirstRowDarkSamples = 32;  // the 255 group's first row takes these from row 2
constexpr uint64_t kRowTwo = 2;
constexpr uint64_t kLastRowsSource = 4;  // the last two rows repeat rows H - 4 and H - 3

// Processing level 1.
constexpr uint64_t kShiftedImageColumns = 2;  // sensors that start the image two columns later
constexpr uint32_t kWideLayoutBelowWidth = 1016;
constexpr uint32_t kWideLayoutRowEnd = 992;  // the sensor row after the 32 dark samples, in that layout
constexpr uint32_t kInterpolatedAboveFirmware = 200;

// Processing level 2: the rows around the shutter line.
constexpr int32_t kShutterRowMargin = 5;
constexpr int32_t kSameParityRows[] = {-4, -2, 2, 4};
constexpr int32_t kOtherParityRows[] = {-5, -3, 3, 5};
constexpr int kEightLevelsShift = 3;

QV_ERROR Refusal(const ReadOutContext& ctx) {
    return ctx.cam.RawPlayer() || ctx.cam.FlashPlayer() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
}

std::span<uint16_t> Words(std::span<uint8_t> bytes) {
    return {reinterpret_cast<uint16_t*>(bytes.data()), bytes.size() / sizeof(uint16_t)};
}

DarkColumnCamera DarkCamera(const ReadOutContext& ctx) {
    return {ctx.cam, ctx.options.procLevel, ctx.options.dcsOffset};
}

// Samples from a row's start through its last dark-level sample.
uint64_t DarkLevelsEnd(const CameraTraits& traits) {
    const DarkLevelSamples& at = traits.darkLevels;
    const uint64_t group = at.twelve ? 12 : 6;
    return std::max<uint64_t>(at.first, at.second) + group;
}

// A row of `pitch` samples holds its image of W samples from `start` and the
// samples its dark levels are measured on.
bool RowHolds(const ReadOutContext& ctx, uint64_t pitch, uint64_t start, uint64_t W) {
    return pitch >= start + W && pitch >= DarkLevelsEnd(ctx.cam.traits);
}

// `count` samples fit a work buffer.
bool Fits(std::span<uint8_t> buffer, uint64_t count) { return count <= buffer.size() / sizeof(uint16_t); }

// The first `perRow` samples of each raster row into the X-calibration buffer,
// 32 a row (the rest 0), as many rows as it holds; `value` maps a sample.
template <typename Map>
void StoreDarkSamples(std::span<uint16_t> xcal, const uint16_t* raster, uint64_t pitch, uint64_t rows, uint64_t perRow,
                      Map value) {
    const uint64_t kept = std::min({perRow, uint64_t{kXCalSamplesPerRow}, pitch});
    const uint64_t xrows = std::min<uint64_t>(rows, xcal.size() / kXCalSamplesPerRow);
    for (uint64_t r = 0; r < xrows; ++r) {
        uint16_t* out = xcal.data() + r * kXCalSamplesPerRow;
        const uint16_t* in = raster + r * pitch;
        for (uint64_t j = 0; j < kept; ++j) out[j] = value(in[j]);
        std::fill(out + kept, out + kXCalSamplesPerRow, uint16_t{0});
    }
}
uint16_t AsRead(uint16_t sample) { return sample; }

void CopyRow(uint16_t* raster, uint64_t pitch, uint64_t to, uint64_t from, uint64_t samples) {
    std::memcpy(raster + to * pitch, raster + from * pitch, samples * sizeof(uint16_t));
}

// ---- The dark-column stage.

QV_ERROR EightBitStage(const ReadOutContext& ctx, JHostFrame& f) {
    std::span<uint8_t> work0 = ctx.work[0];
    if (ctx.host == nullptr || f.N > work0.size() || uint64_t{f.W} * f.H > work0.size()) return Refusal(ctx);
    FillGapWithRandomValues(ctx.host->Dither(), work0.data(), f.N);
    if (f.darkCols == 0) return QV_ERR_NONE;
    f.pedestal =
        RemoveDarkColumns8Bit(DarkCamera(ctx), work0, ctx.work[1], {ctx.cal.m_nCalRoiWidth, ctx.cal.m_nCalRoiHeight},
                              static_cast<int>(f.W), static_cast<int>(f.H), f.levels);
    f.N = f.W * f.H;
    return QV_ERR_NONE;
}

// Levels the raster `src` (rows of pitch) into work buffer 0.
void BuildImage(const ReadOutContext& ctx, JHostFrame& f, const uint16_t* src, uint64_t pitch, int skip,
                uint32_t pedestal, bool keep) {
    const DarkColumnRaster raster{Words(ctx.work[0]).data(),  src, static_cast<int>(f.W), static_cast<int>(f.H),
                                  static_cast<size_t>(pitch), skip};
    BuildDCImage(DarkCamera(ctx), raster, pedestal, keep, f.levels, f.N, f.pedestal);
}

QV_ERROR Pedestal192(const ReadOutContext& ctx, const JHostRules& rules, JHostFrame& f, bool keep) {
    if (f.darkCols == 0) return QV_ERR_NONE;
    const uint64_t pitch = uint64_t{f.W} + f.darkCols;
    const uint64_t plus = uint64_t{ctx.cam.file.Settings.bPlus} + 1;
    const int skip = ctx.options.curCalAcquiring != 0 ? 0 : kLiveEdgeSkip;
    const uint64_t dropped = f.darkRows != 0 ? kDroppedDarkRows * pitch / plus : 0;
    const bool plusRows = plus > 1 && f.darkRows != 0;
    const uint64_t copied = f.N > dropped ? f.N - dropped : 0;
    if (!RowHolds(ctx, pitch, kImageStart + skip, f.W) || uint64_t{f.H} * pitch > copied ||
        (plusRows && f.H < 2 * kPlusRepeatedRows) || !Fits(ctx.work[0], f.N) || !Fits(ctx.work[1], copied))
        return Refusal(ctx);

    uint16_t* copy = Words(ctx.work[1]).data();
    std::memcpy(copy, Words(ctx.work[0]).data() + dropped, copied * sizeof(uint16_t));
    if (plusRows) std::memcpy(copy, copy + kPlusRepeatedRows * pitch, kPlusRepeatedRows * pitch * sizeof(uint16_t));
    StoreDarkSamples(ctx.xcal, copy, pitch, f.H, rules.xcalPerRow, AsRead);
    BuildImage(ctx, f, copy, pitch, skip, kPedestal192, keep);
    return QV_ERR_NONE;
}

QV_ERROR Pedestal240(const ReadOutContext& ctx, const JHostRules& rules, JHostFrame& f, bool keep) {
    // Rows without dark samples keep their width: the rows are only moved up.
    const uint64_t pitch = uint64_t{f.W} + f.darkCols;
    const uint64_t plus = uint64_t{ctx.cam.file.Settings.bPlus} + 1;
    const uint64_t dropped = f.darkRows != 0 ? pitch * f.darkRows / plus : 0;
    const bool plusRows = plus > 1 && f.darkRows != 0;
    // The image's rows: a player frame in the sensor's geometry counts the
    // dark rows in H; a frame in the camera's own geometry never does.
    if (f.darkRowsInH != 0 && f.H <= f.darkRowsInH) return Refusal(ctx);
    const uint32_t H = f.H - f.darkRowsInH;
    const uint64_t copied = f.N > dropped ? f.N - dropped : 0;
    const uint64_t start = f.darkCols != 0 ? kImageStart : 0;
    if ((f.darkCols != 0 && !RowHolds(ctx, pitch, start, f.W)) || uint64_t{H} * pitch > copied || (plusRows && H < 2) ||
        !Fits(ctx.work[0], f.N) || !Fits(ctx.work[2], copied))
        return Refusal(ctx);

    uint16_t* copy = Words(ctx.work[2]).data();
    std::memcpy(copy, Words(ctx.work[0]).data() + dropped, copied * sizeof(uint16_t));
    if (plusRows) CopyRow(copy, pitch, 0, 1, pitch);
    f.H = H;
    if (f.darkCols == 0) {
        std::memcpy(Words(ctx.work[0]).data(), copy, uint64_t{f.W} * H * sizeof(uint16_t));
        f.N = f.W * H;
        f.pedestal = 0;
        return QV_ERR_NONE;
    }
    StoreDarkSamples(ctx.xcal, copy, pitch, H, rules.xcalPerRow, AsRead);
    BuildImage(ctx, f, copy, pitch, 0, kPedestal240, keep);
    return QV_ERR_NONE;
}

QV_ERROR Pedestal255(const ReadOutContext& ctx, const JHostRules& rules, JHostFrame& f, bool keep) {
    uint16_t* work0 = Words(ctx.work[0]).data();
    const uint64_t W = f.W, H = f.H;
    // The first row, and the last one, are read unlevelled: rows 2 and H - 3
    // stand in for them.
    if (H <= kRowTwo) return Refusal(ctx);
    if (f.darkCols == 0) {
        if (W * H > f.N || !Fits(ctx.work[0], W * H)) return Refusal(ctx);
        CopyRow(work0, W, 0, kRowTwo, W);
        CopyRow(work0, W, H - 1, H - 1 - kRowTwo, W);
        f.N = f.W * f.H;
        return QV_ERR_NONE;
    }
    const uint64_t pitch = W + f.darkCols;
    if (!RowHolds(ctx, pitch, kImageStart, W) || H * pitch > f.N || !Fits(ctx.work[0], f.N) ||
        !Fits(ctx.work[2], f.N) || (rules.lastRowsRepeated && H < kLastRowsSource))
        return Refusal(ctx);
    const uint64_t frameSamples = f.N;

    uint16_t* copy = Words(ctx.work[2]).data();
    std::memcpy(copy, work0, frameSamples * sizeof(uint16_t));
    CopyRow(copy, pitch, 0, kRowTwo, kFirstRowDarkSamples);
    StoreDarkSamples(ctx.xcal, copy, pitch, H, rules.xcalPerRow, AsRead);
    BuildImage(ctx, f, copy, pitch, 0, kPedestal255, keep);
    if (!rules.lastRowsRepeated) return QV_ERR_NONE;
    // Processed frames kept whole still have their dark columns.
    const bool wholeRows = ctx.options.procLevel != 0 && (keep || ctx.options.bkgAcquiring != 0);
    const uint64_t rowPitch = wholeRows ? pitch : W;
    CopyRow(work0, rowPitch, H - 2, H - kLastRowsSource, rowPitch);
    CopyRow(work0, rowPitch, H - 1, H - kLastRowsSource + 1, rowPitch);
    return QV_ERR_NONE;
}

// ---- The calibrated forms.

// The level of each column of a row: one level, or the line from l0 at
// column 0 towards l1 at column W, rounded half up in double.
struct RowLevel {
    int32_t level = 0;
    bool ramp = false;
    int32_t l0 = 0, l1 = 0;

    int32_t At(uint32_t c, uint32_t W) const {
        if (!ramp) return level;
        return static_cast<int32_t>(static_cast<double>(l1 - l0) * c / W + l0 + 0.5);
    }
};

// The W image samples of a row lowered by their level into out: 0 at or
// below it, above it the difference, scaled by G2 above 1.0, at most 1023.
void LevelRow(const uint16_t* image, uint16_t* out, uint32_t W, int32_t imageOffset, const RowLevel& level,
              uint32_t G2) {
    for (uint32_t c = 0; c < W; ++c) {
        const int64_t d = int64_t{image[c]} + imageOffset - level.At(c, W);
        int64_t v = d <= 0 ? 0 : d;
        if (G2 > kGainOne) v = (v * G2) >> kGainShift;
        out[c] = static_cast<uint16_t>(std::min<int64_t>(v, kTenBitMax));
    }
}

// The dark samples of each row into the X-calibration buffer, relative to
// the frame's mean dark level.
void StoreLevelledDarkSamples(const ReadOutContext& ctx, const uint16_t* raster, uint64_t pitch, uint32_t H,
                              int32_t a) {
    const int32_t shift = static_cast<int32_t>(ctx.options.dcsOffset) - kLift - a;
    const auto perRow = static_cast<uint64_t>(std::max(DarkColsNumber(static_cast<int>(ctx.cam.id.sensorType)), 0));
    StoreDarkSamples(ctx.xcal, raster, pitch, H, perRow, [shift](uint16_t s) {
        return static_cast<uint16_t>(std::clamp<int32_t>(s + shift, 0, kTenBitMax));
    });
}

// The raster of the calibrated forms: rows of W + darkCols samples with the
// dark columns still in them, image from `start`.
bool RasterHolds(const ReadOutContext& ctx, const JHostFrame& f, uint64_t start) {
    const uint64_t pitch = uint64_t{f.W} + f.darkCols;
    return f.W != 0 && f.H != 0 && RowHolds(ctx, pitch, start, f.W) && uint64_t{f.H} * pitch <= f.N &&
           Fits(ctx.work[0], f.N) && Fits(ctx.work[1], f.N);
}

bool ShutterBandSensor(uint32_t sensorType) { return sensorType == kSensorZ10 || sensorType == kSensorZ7; }

}  // namespace

QV_ERROR JDarkColumnStage(const ReadOutContext& ctx, JHostFrame& frame, bool keep) {
    if (frame.W == 0 || frame.H == 0) return Refusal(ctx);
    if (frame.B == 8) return EightBitStage(ctx, frame);
    const JHostRules& rules = JHostRulesOf(ctx.cam.traits.jHost);
    switch (rules.dcGroup) {
    case JDarkGroup::Ped192: return Pedestal192(ctx, rules, frame, keep);
    case JDarkGroup::Ped240: return Pedestal240(ctx, rules, frame, keep);
    case JDarkGroup::Ped255: return Pedestal255(ctx, rules, frame, keep);
    case JDarkGroup::None: break;
    }
    return QV_ERR_NONE;
}

QV_ERROR JCurrentConditionsLevel(const ReadOutContext& ctx, JHostFrame& f, const uint16_t* bkg) {
    if (f.B == 8) return QV_ERR_NONE;
    if (!RasterHolds(ctx, f, kImageStart)) return Refusal(ctx);
    const uint64_t pitch = uint64_t{f.W} + f.darkCols;
    const ReadOutOptions& o = ctx.options;
    const DarkColumnCamera cam = DarkCamera(ctx);
    const int rows = static_cast<int>(f.H);
    const int32_t offset = o.imageOffset;
    const int32_t dcs = static_cast<int32_t>(o.dcsOffset);

    // The background goes first, on a copy.
    const uint16_t* in = Words(ctx.work[0]).data();
    uint16_t* copy = Words(ctx.work[1]).data();
    for (uint64_t i = 0; i < f.N; ++i) {
        const int32_t v = int32_t{in[i]} + kLift - (bkg != nullptr ? int32_t{bkg[i]} : 0);
        copy[i] = static_cast<uint16_t>(std::max(v, 0));
    }

    constexpr uint32_t kLastMeanMode = 3;
    constexpr uint32_t kSplitMode = 4;
    const bool measured = f.frame.bNoiseDkCol != 0;
    int32_t a = 0, e = 0;
    if (o.dcMode <= kLastMeanMode) {
        a = ComputeDCAverage(cam, copy, pitch, rows, offset) - kLift;
    } else if (measured) {
        const UpperLowerAverages ud = ComputeDCAveragesUpDn(cam, copy, pitch, rows, o.shutterRow, offset);
        e = (ud.upper - ud.lower) / 2;
    }

    uint16_t* out = Words(ctx.work[0]).data();
    for (uint32_t r = 0; r < f.H; ++r) {
        const uint16_t* row = copy + r * pitch;
        RowLevel level{.level = offset + a + kLift};
        if (measured) {
            const DarkLevels lv = ComputeDarkColumnsValues(cam, row);
            int32_t l0 = lv.firstEven, l1 = lv.secondEven;
            if (o.dcMode <= 1) {
                l0 -= dcs;
                l1 -= dcs;
            }
            const bool inBand = IsInShutterLineRange(ctx.cam, o.shutterRow, r, f.H);
            if (inBand || o.dcMode == 2 || o.dcMode >= kSplitMode) level.level = (l0 + l1) >> 1;
            if (o.dcMode >= kSplitMode) level.level += static_cast<int32_t>(r) < o.shutterRow ? e : -e;
            level.ramp = o.dcMode == 0 || (o.dcMode == 1 && inBand);
            level.l0 = l0;
            level.l1 = l1;
        }
        level.level -= dcs;
        LevelRow(row + kImageStart, out + uint64_t{r} * f.W, f.W, offset, level, o.bkgGain);
    }
    StoreLevelledDarkSamples(ctx, copy, pitch, f.H, a);
    f.N = f.W * f.H;
    return QV_ERR_NONE;
}

QV_ERROR JProcLevel1(const ReadOutContext& ctx, JHostFrame& f, const JCalFrames& cal) {
    if (f.B == 8) return QV_ERR_NONE;
    const ReadOutOptions& o = ctx.options;
    const uint32_t sensorType = ctx.cam.id.sensorType;
    const bool shifted = (sensorType == kSensorJ4 || sensorType == kSensorJ4Variant) && o.curCalAcquiring == 0;
    const uint64_t imageStart = kImageStart + (shifted ? kShiftedImageColumns : 0);
    if (!RasterHolds(ctx, f, imageStart)) return Refusal(ctx);
    const uint64_t pitch = uint64_t{f.W} + f.darkCols;
    const DarkColumnCamera cam = DarkCamera(ctx);
    const int32_t offset = o.imageOffset;
    const int32_t dcs = static_cast<int32_t>(o.dcsOffset);

    // The background rows are whole sensor rows: the 32 dark samples, then the
    // region from x0, then the rest of the row. A region that runs past the
    // row has no background.
    const uint64_t x0 = f.frame.nRoiX;
    const uint64_t rowEnd = shifted && f.W < kWideLayoutBelowWidth ? kWideLayoutRowEnd : ctx.cam.file.nMaxWidth;
    const uint16_t* bkg = x0 + f.W <= rowEnd ? cal.background : nullptr;
    const uint64_t endJump = bkg != nullptr ? rowEnd - x0 - f.W : 0;

    const uint16_t* in = Words(ctx.work[0]).data();
    uint16_t* copy = Words(ctx.work[1]).data();
    uint64_t at = 0;  // the background sample of the next sample
    for (uint64_t r = 0; r < f.H; ++r) {
        for (uint64_t i = 0; i < pitch; ++i) {
            if (i == kImageStart) at += x0;
            const int32_t b = bkg != nullptr ? bkg[at] : 0;
            ++at;
            copy[r * pitch + i] = static_cast<uint16_t>(std::max(int32_t{in[r * pitch + i]} + kLift - b, 0));
        }
        at += endJump;
    }

    const int32_t a = ComputeDCAverage(cam, copy, pitch, static_cast<int>(f.H), offset) - kLift;
    const bool ramp = sensorType == kSensorZ7 && ctx.cam.id.firmware > kInterpolatedAboveFirmware;
    uint16_t* out = Words(ctx.work[0]).data();
    for (uint32_t r = 0; r < f.H; ++r) {
        const uint16_t* row = copy + r * pitch;
        const DarkLevels lv = ComputeDarkColumnsValues(cam, row);
        const int32_t l0 = lv.firstEven - dcs, l1 = lv.secondEven - dcs;
        const bool inBand = IsInShutterLineRange(ctx.cam, o.shutterRow, r, f.H);
        RowLevel level{.level = (inBand ? (l0 + l1) >> 1 : offset + a + kLift) - dcs, .ramp = ramp, .l0 = l0, .l1 = l1};
        uint16_t* outRow = out + uint64_t{r} * f.W;
        LevelRow(row + imageStart, outRow, f.W, offset, level, o.bkgGain);
        // The shifted image has no samples of its own at its edges.
        if (shifted && f.W > kShiftedImageColumns) {
            outRow[0] = outRow[kShiftedImageColumns];
            outRow[f.W - 1] = outRow[f.W - 1 - kShiftedImageColumns];
        }
    }
    StoreLevelledDarkSamples(ctx, copy, pitch, f.H, a);
    f.N = f.W * f.H;
    return QV_ERR_NONE;
}

QV_ERROR JProcLevel2(const ReadOutContext& ctx, JHostFrame& f) {
    if (f.B == 8) return QV_ERR_NONE;
    if (!RasterHolds(ctx, f, kImageStart)) return Refusal(ctx);
    const uint64_t pitch = uint64_t{f.W} + f.darkCols;
    const ReadOutOptions& o = ctx.options;
    const DarkColumnCamera cam = DarkCamera(ctx);
    const int32_t offset = o.imageOffset;
    const int32_t H = static_cast<int32_t>(f.H);

    uint16_t* copy = Words(ctx.work[1]).data();
    std::memcpy(copy, Words(ctx.work[0]).data(), uint64_t{f.H} * pitch * sizeof(uint16_t));

    const bool measured = f.frame.bNoiseDkCol != 0;
    const bool band = ShutterBandSensor(ctx.cam.id.sensorType);
    int32_t e = 0;
    if (measured && !band) {
        const EvenOddAverages means = ComputeDCAveragesEvOd(cam, copy, pitch, H, offset);
        e = (means.even - means.odd) / 2;
    }
    auto parity = [e](int32_t r) { return r % 2 == 0 ? e : -e; };
    auto levels = [&](int32_t r) { return ComputeDarkColumnsValues(cam, copy + static_cast<uint64_t>(r) * pitch); };
    // Eight levels of four rows around the shutter line, each less its row's parity correction.
    auto around = [&](const int32_t(&rows)[4]) {
        int32_t sum = 0;
        for (int32_t d : rows) {
            const int32_t r = o.shutterRow + d;
            const DarkLevels lv = levels(r);
            sum += lv.firstEven + lv.secondEven - 2 * parity(r);
        }
        return sum >> kEightLevelsShift;
    };
    const bool shutterLine =
        measured && band && o.shutterRow >= kShutterRowMargin && o.shutterRow <= H - 1 - kShutterRowMargin;
    const int32_t P = shutterLine ? around(kSameParityRows) : 0;
    const int32_t Q = shutterLine ? around(kOtherParityRows) : 0;

    uint16_t* out = Words(ctx.work[0]).data();
    const int32_t lift = offset + static_cast<int32_t>(o.dcsOffset);
    for (int32_t r = 0; r < H; ++r) {
        int32_t correction = parity(r);
        if (shutterLine && IsInShutterLineRangeEx(o.shutterRow, r, H)) {
            const DarkLevels lv = levels(r);
            correction = ((lv.firstEven + lv.secondEven) >> 1) - (r == o.shutterRow ? P : Q);
        }
        const uint16_t* image = copy + static_cast<uint64_t>(r) * pitch + kImageStart;
        uint16_t* outRow = out + static_cast<uint64_t>(r) * f.W;
        for (uint32_t c = 0; c < f.W; ++c)
            outRow[c] = static_cast<uint16_t>(std::clamp<int32_t>(image[c] + lift - correction, 0, kTenBitMax));
    }
    f.N = f.W * f.H;
    return QV_ERR_NONE;
}
