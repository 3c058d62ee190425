// Legend: E the exposure and T the real period in steps; Tp the period last
// written to the camera; K1 the rows the read-out adds, K2 the clocks per row,
// K3 the clock divider; S(n) the steps that read n rows; R16 the row-pair time,
// R72 the read-out delay, R108 the exposure delay, R112 the second exposure's
// time and R116 the sync delay (sensor register bytes 16 to 116); the mode bit:
// two exposures per frame. e the row of the QV and D repairs; L a line row;
// q the row pairs (rows, row quads) from the exposure's end to the line.
#include "imaging/filters/shutter_line_repair.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "camera/clock_steps.h"
#include "camera/dark_column_mean.h"
#include "camera/exposure_timing.h"
#include "camera/models/sensor_types.h"
#include "camera/roi_j6.h"
#include "camera/size_rules.h"
#include "camera/time_stamps.h"

namespace {

// ---- Rasters

// Row access into a packed raster of `width` samples per row.
template <class Sample>
struct Raster {
    Sample* data;
    uint32_t width;
    Sample* Row(int64_t r) const { return data + static_cast<size_t>(r) * width; }
};

constexpr int64_t kMax8 = 255;
constexpr int64_t kMax10 = 1023;
constexpr int64_t kMax12 = 4095;

template <class Sample>
Sample Clamp(int64_t v, int64_t top) {
    return static_cast<Sample>(std::clamp<int64_t>(v, 0, top));
}

// Every sample of row r becomes the mean of the samples `reach` rows above and
// below, limited to top.
template <class Sample>
void MeanOfRowsAround(const Raster<Sample>& img, int64_t r, int64_t reach, int64_t top) {
    Sample* out = img.Row(r);
    const Sample* above = img.Row(r - reach);
    const Sample* below = img.Row(r + reach);
    for (uint32_t x = 0; x < img.width; ++x)
        out[x] = static_cast<Sample>(std::min<int64_t>((int64_t{above[x]} + below[x]) >> 1, top));
}

// Every sample of rows r and r + 1 moves by delta, limited to 0..top.
template <class Sample>
void ShiftRowPair(const Raster<Sample>& img, int64_t r, int64_t delta, int64_t top) {
    Sample* s = img.Row(r);
    for (size_t i = 0; i < size_t{2} * img.width; ++i) s[i] = Clamp<Sample>(s[i] + delta, top);
}

// ---- Timing

// Sync-in modes of the settings (QVP_SYNCIN_CFG) the repairs tell apart: the
// external sync input, whose line rows are rebuilt rather than levelled, and
// the time code (camera/time_stamps.h), whose J5/P5 line comes a row later.
constexpr uint32_t kSyncInExternalFirst = 1, kSyncInExternalLast = 4;

bool ExternalSync(const _CAMERA_SETTINGS& s) {
    return s.nSyncInCfg >= kSyncInExternalFirst && s.nSyncInCfg <= kSyncInExternalLast;
}
bool TimeCodeSync(const _CAMERA_SETTINGS& s) {
    return s.nSyncInCfg >= kSyncInTimeCodeFirst && s.nSyncInCfg <= kSyncInTimeCodeLast;
}

// What the predictions read of the camera, widened to signed 64 bits.
struct LineTiming {
    int64_t E, T;
    int64_t K1;
    uint32_t K2, K3;
    int64_t R16, R72, R108, R112, R116;
    bool doubleExposure;
};

LineTiming TimingOf(const CameraView& cam) {
    const PeriodAndExposure real = CameraGetRealPeriodAndExposure(cam);
    return {.E = real.exposureSteps,
            .T = real.periodSteps,
            .K1 = cam.file.nExtraRows,
            .K2 = cam.file.nClocksPerRow,
            .K3 = cam.file.nClockDivider,
            .R16 = cam.RowTime(),
            .R72 = cam.SensorRegWord(SensorReg::ReadOutDelay),
            .R108 = cam.SensorRegWord(SensorReg::ExposureDelay),
            .R112 = cam.SensorRegWord(SensorReg::SecondExposure),
            .R116 = cam.SensorRegWord(SensorReg::SyncDelay),
            .doubleExposure = sizes::DoubleExposure(cam.file.Settings)};
}

// S(n) with `clocks` clocks per row; 0 for a row count the camera's 32-bit
// count cannot hold.
int64_t ReadOutSteps(int64_t n, int64_t clocks, uint32_t divider) {
    if (n < 0 || n > int64_t{UINT32_MAX} || clocks < 0 || clocks > int64_t{UINT32_MAX}) return 0;
    return ComputeReadOutSteps(static_cast<uint32_t>(n), static_cast<uint32_t>(clocks), divider);
}

// The row pairs from the exposure's end to the line of the P4 and J4 sensors:
// (T - R72 - E - R108, less R112 with two exposures) / R16. None for a negative
// time or a row-pair time of 0.
std::optional<int64_t> RowPairsToLine(const LineTiming& t, int64_t T) {
    int64_t left = T - t.R72 - t.E - t.R108;
    if (t.doubleExposure) left -= t.R112;
    if (t.R16 == 0 || left < 0) return std::nullopt;
    return left / t.R16;
}

// The period left to the P4 and J4 frames: T, less the read-out of half the
// rows with two exposures; none when the read-out ends before the next exposure.
std::optional<int64_t> HalfFramePeriod(const LineTiming& t, uint32_t rows) {
    const int64_t S2 = ReadOutSteps(rows / 2 + t.K1, t.K2, t.K3);
    const int64_t T = t.doubleExposure ? t.T - S2 : t.T;
    if (S2 + t.E < T) return std::nullopt;
    return T;
}

// ---- P4

// Sample values the P4 sensor gives for a sample it could not measure.
constexpr uint16_t kP4Empty = 0, kP4Full = 1023;
bool ValidP4(uint16_t s) { return s != kP4Empty && s != kP4Full; }
// The dark samples of a P4 row: its last six.
constexpr uint32_t kP4DarkSamples = 6;
// The line row in the row pairs from the exposure's end: 2q - 6, or 2q - 4 in plus mode.
constexpr int64_t kP4LineOffset = 6, kP4PlusLineOffset = 4;

// The mean dark level of a row pair's samples (rows r and r + 1, over 2 x width).
int64_t PairLevel(const uint16_t* row, uint32_t pitch, int64_t r) {
    const auto dark = [&](int64_t rr) {
        const uint16_t* s = row + static_cast<size_t>(rr) * pitch + (pitch - kP4DarkSamples);
        return int64_t{ComputeDarkColumnVal(s[0], s[1], s[2], s[3], s[4], s[5])};
    };
    return (dark(r) + dark(r + 1)) >> 1;
}

// ---- J6

// Steps of the J6 line prediction by the window index the region fits in
// (J6ROIIndexFit): the new generation's, then the old one's by firmware.
constexpr size_t kJ6WindowIndices = 12;
constexpr std::array<int64_t, kJ6WindowIndices> kJ6NewGenOffsets = {120, 120, 120, 120, 120, 120,
                                                                    200, 200, 200, 230, 230, 230};
constexpr std::array<int64_t, kJ6WindowIndices> kJ6LaterFirmwareOffsets = {120, 140, 120, 150, 165, 150,
                                                                           200, 220, 230, 240, 250, 0};
constexpr std::array<int64_t, kJ6WindowIndices> kJ6EarlyFirmwareOffsets = {50,  150, 120, 150, 165, 150,
                                                                           190, 210, 240, 240, 250, 0};
constexpr uint32_t kJ6EarlyFirmwareLast = 100;
// The row time the prediction takes at least, in steps.
constexpr int64_t kJ6ShortestRowTime = 28;

int64_t J6LineOffset(const CameraView& cam) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t k = sizes::Binning(s);
    const int index = J6ROIIndexFit(static_cast<int>(cam.id.newGen), s.nRoiWidth * k, s.nRoiHeight * k);
    if (index < 0 || static_cast<size_t>(index) >= kJ6WindowIndices) return 0;
    if (cam.id.newGen != 0) return kJ6NewGenOffsets[static_cast<size_t>(index)];
    if (cam.id.firmware > kJ6EarlyFirmwareLast) return kJ6LaterFirmwareOffsets[static_cast<size_t>(index)];
    return kJ6EarlyFirmwareOffsets[static_cast<size_t>(index)];
}

// ---- J4

// The J4 row's dark samples: bytes 12 and 13.
constexpr uint32_t kJ4DarkByte = 12;
constexpr uint32_t kJ4DarkBytes = 2;
// The prediction reads rows L - 4 to L + 7.
constexpr int64_t kJ4RowsBefore = 4, kJ4RowsAfter = 7;
constexpr size_t kJ4Rows = kJ4RowsBefore + kJ4RowsAfter + 1;
// Samples of up to this many bits are bytes.
constexpr uint32_t kJ4ByteBits = 8;

template <class Sample>
void RemoveJ4Line(const Raster<Sample>& img, const J4ShutterLine& line, bool keepSecond, int64_t top) {
    const int64_t L = line.row;
    std::array<int64_t, kJ4Rows> mean{};
    for (size_t k = 0; k < kJ4Rows; ++k) {
        const Sample* s = img.Row(L - kJ4RowsBefore + static_cast<int64_t>(k));
        uint64_t sum = 0;
        for (uint32_t x = 0; x < img.width; ++x) sum += s[x];
        mean[k] = static_cast<int64_t>(sum / img.width);
    }
    const auto lower = [&](int64_t r, int64_t by) {
        Sample* s = img.Row(r);
        for (uint32_t x = 0; x < img.width; ++x) s[x] = Clamp<Sample>(s[x] - by, top);
    };
    const int32_t darker = line.corrections[0];
    for (size_t k = 0; k < 2; ++k) {
        const int64_t f = mean[4 + k], h = (mean[k] + mean[8 + k]) >> 1;
        if ((darker < 0 && f < h) || (darker == 0 && f > h)) lower(L + static_cast<int64_t>(k), f - h);
    }
    if (keepSecond) return;
    for (size_t k = 0; k < 2; ++k) {
        const int64_t o = mean[6 + k], j = (mean[2 + k] + mean[10 + k]) >> 1;
        if (o > j) lower(L + 2 + static_cast<int64_t>(k), o - j);
    }
}

}  // namespace

bool IsInShutterLineRange(const CameraView& cam, int32_t shutterRow, int64_t row, int64_t rows) {
    if (!SensorTypeRowOf(cam.id.sensorType).shutterBand) return true;
    if (shutterRow < 0) return false;
    const int64_t c = shutterRow;
    const int64_t first = std::max<int64_t>(c - 2, 0);
    const int64_t end = c + 3 < rows ? c + 4 : rows;
    return first <= row && row < end;
}

bool IsInShutterLineRangeEx(int32_t shutterRow, int64_t row, int64_t rows) {
    if (shutterRow < 0) return false;
    const int64_t c = shutterRow;
    const int64_t first = c == 0 ? 0 : c - 1;
    const int64_t last = c < rows ? c + 1 : rows;
    return first <= row && row <= last;
}

std::optional<int64_t> NextExposureRow(const CameraView& cam, uint32_t rows) {
    // The period and exposure as written to the camera: the QV and D cameras
    // run with them.
    const int64_t E = cam.file.Settings.nExposureSteps;
    const int64_t Tp = cam.file.nWrittenPeriod;
    const int64_t K1 = cam.file.nExtraRows;
    const int64_t n = int64_t{rows} + K1;
    const int64_t S = ReadOutSteps(n, cam.file.nClocksPerRow, cam.file.nClockDivider);
    if (S == 0 || E + S < Tp) return std::nullopt;
    const int64_t idle = Tp - E;
    if (idle < 0) return std::nullopt;
    return idle * n / S - K1;
}

void CameraRemoveW5Row(const CameraView& cam, uint8_t* raster, uint32_t width, uint32_t rows, bool colour, bool shift,
                       bool darken) {
    const std::optional<int64_t> row = NextExposureRow(cam, rows);
    if (!row || *row < 2 || *row > int64_t{rows} - 3) return;
    const int64_t e = *row;
    const Raster<uint8_t> img{raster, width};
    if (shift) {
        // The rows read after the new exposure started sit 4 levels off.
        constexpr uint8_t kStep = 4;
        uint8_t* s = img.Row(e + 1);
        const size_t count = static_cast<size_t>(rows - 1 - e) * width;
        if (darken) {
            for (size_t i = 0; i < count; ++i) s[i] = s[i] <= kStep ? 0 : static_cast<uint8_t>(s[i] - kStep);
        } else {
            for (size_t i = 0; i < count; ++i) s[i] = s[i] > 255 - kStep ? 255 : static_cast<uint8_t>(s[i] + kStep);
        }
    }
    if (colour) {
        MeanOfRowsAround(img, e, 2, kMax8);
        return;
    }
    uint8_t* out = img.Row(e);
    const uint8_t *up2 = img.Row(e - 2), *up1 = img.Row(e - 1), *down1 = img.Row(e + 1), *down2 = img.Row(e + 2);
    for (uint32_t x = 0; x < width; ++x) {
        const int v = (2 * (up1[x] + down1[x]) - up2[x] - down2[x]) / 2;
        out[x] = Clamp<uint8_t>(v, kMax8);
    }
}

void CameraRemoveD5Row(const CameraView& cam, uint8_t* raster, uint32_t width, uint32_t rows) {
    const std::optional<int64_t> row = NextExposureRow(cam, rows);
    // The measure reads row e + 4.
    if (!row || *row < 1 || *row > int64_t{rows} - 5 || width == 0) return;
    const int64_t e = *row;
    const Raster<uint8_t> img{raster, width};
    const auto sum = [&](int64_t r) {
        uint64_t total = 0;
        const uint8_t* s = img.Row(r);
        for (uint32_t x = 0; x < width; ++x) total += s[x];
        return total;
    };
    const uint64_t around = sum(e) + sum(e + 4), inside = sum(e + 1) + sum(e + 2);
    const uint64_t positions = uint64_t{2} * width;
    const int64_t delta = static_cast<int64_t>(around / positions) - static_cast<int64_t>(inside / positions);
    ShiftRowPair(img, e + 1, delta, kMax8);
}

void CameraRemoveD5Row2(const CameraView& cam, uint8_t* raster, uint32_t width, uint32_t rows, bool wide) {
    const std::optional<int64_t> row = NextExposureRow(cam, rows);
    if (!row) return;
    const int64_t e = *row, reach = wide ? 2 : 1;
    if (e < reach || e > int64_t{rows} - 1 - reach) return;
    MeanOfRowsAround(Raster<uint8_t>{raster, width}, e, reach, kMax8);
}

int32_t ComputeP4ShutterLinePosition(const CameraView& cam, const uint16_t* raster, uint32_t pitch, uint32_t rows) {
    const LineTiming t = TimingOf(cam);
    const std::optional<int64_t> T = HalfFramePeriod(t, rows);
    if (!T) return 0;
    const std::optional<int64_t> q = RowPairsToLine(t, *T);
    if (!q) return 0;
    const int64_t L = 2 * *q - (cam.file.Settings.bPlus != 0 ? kP4PlusLineOffset : kP4LineOffset);
    if (L <= 1 || L > int64_t{rows} - 6 || pitch < kP4DarkSamples) return 0;
    // Levels of the pairs L - 2, L, L + 2 and L + 4.
    const int64_t C = PairLevel(raster, pitch, L - 2), A = PairLevel(raster, pitch, L);
    const int64_t B = PairLevel(raster, pitch, L + 2), D = PairLevel(raster, pitch, L + 4);
    if (A < B && A < C) return static_cast<int32_t>(L);
    if (B < D && B < A) return static_cast<int32_t>(L + 2);
    return 0;
}

void RemoveP4ShutterLine(const CameraView& cam, uint16_t* raster, uint32_t width, uint32_t rows, int32_t line) {
    const int64_t L = line;
    if (L < 2 || L + 5 > int64_t{rows} - 1 || width == 0) return;
    const Raster<uint16_t> img{raster, width};
    const size_t positions = size_t{2} * width;

    // Rows L + 2 and L + 3 to the level of the two rows below them.
    {
        const uint16_t* upper = img.Row(L + 2);
        const uint16_t* lower = img.Row(L + 4);
        int64_t upperSum = 0, lowerSum = 0, n = 0;
        for (size_t i = 0; i < positions; ++i)
            if (ValidP4(upper[i]) && ValidP4(lower[i])) {
                upperSum += upper[i];
                lowerSum += lower[i];
                ++n;
            }
        ShiftRowPair(img, L + 2, n == 0 ? 0 : lowerSum / n - upperSum / n, kMax10);
    }

    if (ExternalSync(cam.file.Settings)) {
        MeanOfRowsAround(img, L, 2, kMax10);
        MeanOfRowsAround(img, L + 1, 2, kMax10);
        return;
    }
    // Rows L and L + 1 to the mean level of the pairs above and below them.
    const uint16_t* above = img.Row(L - 2);
    const uint16_t* inLine = img.Row(L);
    const uint16_t* below = img.Row(L + 2);
    int64_t aboveSum = 0, lineSum = 0, belowSum = 0, n = 0;
    for (size_t i = 0; i < positions; ++i)
        if (ValidP4(above[i]) && ValidP4(inLine[i]) && ValidP4(below[i])) {
            aboveSum += above[i];
            lineSum += inLine[i];
            belowSum += below[i];
            ++n;
        }
    const int64_t delta = n == 0 ? 0 : ((aboveSum / n + belowSum / n) >> 1) - lineSum / n;
    ShiftRowPair(img, L, delta, kMax10);
}

void CameraRemoveJP5Row(const CameraView& cam, uint16_t* raster, uint32_t width, uint32_t rows) {
    const LineTiming t = TimingOf(cam);
    const int64_t n = int64_t{rows} + t.K1;
    // The read-out of these sensors takes K2 steps a row.
    if (t.R108 + t.E + n * t.K2 < t.T) return;
    const int64_t left = t.T - t.R72 - t.E - t.R108;
    if (t.R16 == 0 || left < 0) return;
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const int64_t c = left / t.R16 + (TimeCodeSync(s) ? 1 : 0);
    const int64_t m = rows;
    const Raster<uint16_t> img{raster, width};
    // Rows c - 1 and c from the rows two above and two below each.
    const auto rebuildPair = [&](int64_t r) {
        if (r <= 2 || r >= m - 2) return;
        MeanOfRowsAround(img, r - 1, 2, kMax10);
        MeanOfRowsAround(img, r, 2, kMax10);
    };
    if (ExternalSync(s)) {
        if (c > 2 && c < m - 2) {
            MeanOfRowsAround(img, c, 2, kMax10);
            for (const int64_t r : {c - 1, c + 1})
                if (r > 3 && r < m - 4) MeanOfRowsAround(img, r, 4, kMax10);
        }
    } else {
        rebuildPair(c);
    }
    // The same line in the rows of the region, which starts y sensor rows down.
    const int64_t y = s.nRoiY / (int64_t{s.bPlus} + 1);
    if (y > 0 && y < c) rebuildPair(c - y);
}

std::optional<J6ShutterLines> FindJ6ShutterLinePos(const CameraView& cam, uint32_t width, uint32_t rows) {
    const LineTiming t = TimingOf(cam);
    if (t.R16 == 0) return std::nullopt;
    const int64_t rowTime = std::max(RowQuadsRowTime(t.R16, width), kJ6ShortestRowTime);
    const int64_t S4 = ReadOutSteps(rows / 4 + t.K1, rowTime, t.K3);
    if (S4 + t.E < t.T) return std::nullopt;
    const int64_t left = t.R72 + t.T + t.R116 - t.E - t.R108 - J6LineOffset(cam);
    if (left < 0) return std::nullopt;
    const int64_t q = left / rowTime;
    const int64_t middle = rows / 2, down = cam.id.newGen != 0 ? 1 : 0;
    const int64_t first = middle - 2 * q + down, second = middle + 2 * q - 2 + down;
    if (first < INT32_MIN || second > INT32_MAX) return std::nullopt;
    return J6ShutterLines{static_cast<int32_t>(first), static_cast<int32_t>(second)};
}

void CameraRemoveJ67Row(const CameraView& cam, uint16_t* raster, uint32_t width, uint32_t rows, bool enable) {
    if (!enable) return;
    const std::optional<J6ShutterLines> lines = FindJ6ShutterLinePos(cam, width, rows);
    if (!lines) return;
    // Rows d and d + 1 read rows d - 2 to d + 3.
    const int64_t lowest = 2, highest = int64_t{rows} - 4;
    for (const int64_t d : {lines->first, lines->second})
        if (d < lowest || d > highest) return;
    const Raster<uint16_t> img{raster, width};
    for (const int64_t d : {lines->first, lines->second}) {
        MeanOfRowsAround(img, d, 2, kMax12);
        MeanOfRowsAround(img, d + 1, 2, kMax12);
    }
}

std::optional<J4ShutterLine> FindJ4ShutterLinePos(const CameraView& cam, const uint8_t* raster, uint32_t pitch,
                                                  uint32_t rows) {
    const LineTiming t = TimingOf(cam);
    const std::optional<int64_t> T = HalfFramePeriod(t, rows);
    if (!T) return std::nullopt;
    const std::optional<int64_t> q = RowPairsToLine(t, *T);
    if (!q) return std::nullopt;
    const int64_t L = 2 * *q;
    if (L <= 3 || L > int64_t{rows} - 9 || pitch < kJ4DarkByte + kJ4DarkBytes) return std::nullopt;
    std::array<int64_t, kJ4Rows> v{};
    for (size_t k = 0; k < kJ4Rows; ++k) {
        const uint8_t* dark = raster + static_cast<size_t>(L - kJ4RowsBefore + static_cast<int64_t>(k)) * pitch;
        v[k] = (dark[kJ4DarkByte] + dark[kJ4DarkByte + 1]) >> 1;
    }
    J4ShutterLine line{.row = static_cast<int32_t>(L)};
    // The line rows against the pairs two rows above and below them, and the
    // two rows after the line against theirs.
    const int64_t a = (v[0] + v[1] + v[8] + v[9]) >> 2, b = (v[4] + v[5]) >> 1;
    if (a > b) line.corrections[0] = static_cast<int32_t>(b - a);
    const int64_t c = (v[2] + v[3] + v[10] + v[11]) >> 2, d = (v[6] + v[7]) >> 1;
    if (c < d) line.corrections[1] = static_cast<int32_t>(d - c);
    return line;
}

void RemoveJ4ShutterLine(void* raster, uint32_t width, uint32_t rows, uint32_t bits, const J4ShutterLine& line,
                         bool keepSecond) {
    const int64_t L = line.row;
    // The row means read rows L - 4 to L + 7.
    if ((keepSecond && line.corrections[0] < 0) || L <= 3 || L > int64_t{rows} - 8 || width == 0) return;
    if (bits <= kJ4ByteBits)
        RemoveJ4Line(Raster<uint8_t>{static_cast<uint8_t*>(raster), width}, line, keepSecond, kMax8);
    else
        RemoveJ4Line(Raster<uint16_t>{static_cast<uint16_t*>(raster), width}, line, keepSecond, kMax10);
}
