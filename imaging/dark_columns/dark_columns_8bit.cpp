#include "imaging/dark_columns/dark_columns_8bit.h"

#include <cstring>

#include "camera/dark_column_mean.h"
#include "imaging/dark_columns/dark_level_ramp.h"

namespace {

constexpr size_t kLeftGroup[6] = {12, 13, 14, 15, 32, 33};
constexpr size_t kRightGroupBytes = 6;
constexpr size_t kWideImageStart = 34;  // after the left group
constexpr size_t kPlainImageStart = 32;
constexpr uint32_t kPlainBandColumns = 32;  // dark columns of cameras without the wider band
constexpr uint32_t kKeptPedestal = 32;      // added back by the background stage after the kept path
constexpr int32_t kSubtractAddend = 32;     // added to the image before its level is subtracted
constexpr int32_t kByteLimit = 255;
constexpr uint32_t kDroppedDarkRows = 8;  // dark rows dropped before the image (half in plus mode)
constexpr int kEdgeInset = 2;
// The plain path's edges on cameras with dark rows: the raw bytes of the left
// group and the first image byte, and the row's last seven bytes.
constexpr size_t kRawEdgeLeft[7] = {12, 13, 14, 15, 32, 33, 34};
constexpr int kRawEdgeBytes = 7;
// Rows whose left level the plain path subtracts: the first two and the last two.
constexpr int kLevelledEdgeRows = 2;

int TrimmedMean(const uint8_t* b) { return ComputeDarkColumnVal(b[0], b[1], b[2], b[3], b[4], b[5]); }

int LeftLevel(const uint8_t* row) {
    const uint8_t group[6] = {row[kLeftGroup[0]], row[kLeftGroup[1]], row[kLeftGroup[2]],
                              row[kLeftGroup[3]], row[kLeftGroup[4]], row[kLeftGroup[5]]};
    return TrimmedMean(group);
}

int RightLevel(const uint8_t* row, size_t rowBytes) { return TrimmedMean(row + rowBytes - kRightGroupBytes); }

void FillEdges(uint8_t* out, int width) {
    if (width <= kEdgeInset) return;
    out[0] = out[kEdgeInset];
    out[width - 1] = out[width - 1 - kEdgeInset];
}

}  // namespace

uint32_t RemoveDarkColumns8Bit(const DarkColumnCamera& cam, std::span<uint8_t> work0, std::span<uint8_t> work1,
                               CalibrationWindow calibration, int width, int rows, const DarkLevelArrays& levels) {
    if (width <= 0 || rows <= 0) return 0;
    const _CAMERA_SETTINGS& settings = cam.view.file.Settings;
    const uint32_t variant = cam.view.file.nSensorVariant;
    const uint32_t darkCols = cam.view.darkCols;
    const int64_t perRow = int64_t{width} + darkCols;  // bytes of a frame row
    const int64_t plus = int64_t{settings.bPlus} + 1;

    // 1. The frame without its dark rows into work buffer 1.
    const int64_t frameBytes = perRow * (rows + cam.view.darkRows / plus);
    const int64_t dropped = cam.view.darkRows != 0 ? kDroppedDarkRows * perRow / plus : 0;
    const int64_t copied = frameBytes - dropped;
    const int64_t readBytes = int64_t{rows} * perRow;  // what the paths below read of work buffer 1
    const bool wideBand = variant != 0 && darkCols > kPlainBandColumns;
    const int64_t imageEnd = int64_t{rows - 1} * perRow + int64_t(kWideImageStart) + width;
    if (perRow < static_cast<int64_t>(kWideImageStart) || copied < 0 ||
        readBytes > static_cast<int64_t>(work1.size()) || dropped + copied > static_cast<int64_t>(work0.size()) ||
        copied > static_cast<int64_t>(work1.size()) || imageEnd > static_cast<int64_t>(work1.size()) ||
        int64_t{width} * rows > static_cast<int64_t>(work0.size()))
        return 0;
    std::memmove(work1.data(), work0.data() + dropped, static_cast<size_t>(copied));

    const uint8_t* source = work1.data();
    uint8_t* image = work0.data();
    const size_t rowBytes = static_cast<size_t>(perRow);
    auto sourceRow = [&](int row) { return source + static_cast<size_t>(row) * rowBytes; };
    auto imageRow = [&](int row) { return image + static_cast<size_t>(row) * static_cast<size_t>(width); };

    // 2. Kept levels, subtracted levels, or the plain copy.
    const bool calibrationApplies = settings.bNoiseAuto != 0 && static_cast<uint32_t>(width) == calibration.width &&
                                    static_cast<uint32_t>(rows) == calibration.height;
    constexpr uint32_t kLevelledVariant = 1;  // variant words above this carry the wider band with both groups
    if (settings.bNoiseDkCol != 0 && variant > kLevelledVariant) {
        const bool keep = calibrationApplies || settings.bNoiseRed != 0;
        for (int row = 0; row < rows; ++row) {
            const uint8_t* src = sourceRow(row);
            const int left = LeftLevel(src);
            const int right = RightLevel(src, rowBytes);
            uint8_t* out = imageRow(row);
            if (keep) {
                levels.Set(static_cast<size_t>(row), DarkLevels{left, left, right, right});
                std::memcpy(out, src + kWideImageStart, static_cast<size_t>(width));
            } else {
                levels.Set(static_cast<size_t>(row), DarkLevels{});
                dark_ramp::SubtractRow(src + kWideImageStart, out, width, DarkLevels{left, left, right, right},
                                       kSubtractAddend, kByteLimit);
            }
            FillEdges(out, width);
        }
        return keep ? kKeptPedestal : 0;
    }

    const size_t start = wideBand ? kWideImageStart : kPlainImageStart;
    for (int row = 0; row < rows; ++row) {
        const uint8_t* src = sourceRow(row);
        uint8_t* out = imageRow(row);
        levels.Set(static_cast<size_t>(row), DarkLevels{});
        const bool levelled = row < kLevelledEdgeRows || row >= rows - kLevelledEdgeRows;
        const int level = levelled ? (src[kLeftGroup[0]] + src[kLeftGroup[1]]) >> 1 : 0;
        for (int j = 0; j < width; ++j) {
            const int value = src[start + static_cast<size_t>(j)];
            out[j] = static_cast<uint8_t>(value > level ? value - level : 0);
        }
        if (!wideBand) continue;
        if (cam.view.darkRows != 0) {
            if (width < kRawEdgeBytes) continue;
            for (int k = 0; k < kRawEdgeBytes; ++k) {
                out[k] = src[kRawEdgeLeft[k]];
                out[width - 1 - k] = src[rowBytes - 1 - static_cast<size_t>(k)];
            }
        } else {
            FillEdges(out, width);
        }
    }
    return 0;
}
