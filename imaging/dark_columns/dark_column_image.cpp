/*
 * Turns a raster whose rows carry dark samples around the image into output rows stored back to
 * back. BuildDCImage first tests for a camera-processed raster that is to be kept, which it copies
 * whole; the remaining cases keep each row's levels, subtract them, or just drop the dark samples.
 * Those three routes share ImageStart for the first image sample and FillEdges for the borders,
 * and copy with memcpy or a restrict loop, so source and destination must not overlap.
 */
#include "imaging/dark_columns/dark_column_image.h"

#include <cstring>

#include "imaging/dark_columns/dark_level_ramp.h"

namespace {

constexpr int kEdgeInset = 2;  // an edge column repeats the column this far inside

// The edge columns of an image row whose own samples were skipped.
void FillEdges(uint16_t* row, int width, int skipIndex) {
    // At width 640, column 0 takes column 2 and column 639 takes 637; with two columns or fewer
    // these indices would leave the row.
    if (skipIndex == 0 || width <= kEdgeInset) return;
    row[0] = row[kEdgeInset];
    row[width - 1] = row[width - 1 - kEdgeInset];
}

// The image begins at sample 32, or 34 with a skip of 2, so a source row needs at least 32 +
// skipIndex + width samples.
const uint16_t* ImageStart(const uint16_t* row, int skipIndex) {
    return row + kDarkSamplesBeforeImage + static_cast<size_t>(skipIndex);
}

void KeepLevels(const DarkColumnCamera& cam, const DarkColumnRaster& raster, const DarkLevelArrays& levels) {
    for (int row = 0; row < raster.rows; ++row) {
        const uint16_t* src = raster.src + static_cast<size_t>(row) * raster.pitch;
        uint16_t* dst = raster.dst + static_cast<size_t>(row) * raster.width;
        levels.Set(static_cast<size_t>(row), ComputeDarkColumnsValues(cam, src));
        std::memcpy(dst, ImageStart(src, raster.skipIndex), static_cast<size_t>(raster.width) * sizeof(uint16_t));
        FillEdges(dst, raster.width, raster.skipIndex);
    }
    // These sensors read their last row with a level of its own; the row two
    // above stands for it.
    constexpr int kStandInRowsAbove = 2;
    if (cam.view.traits.darkLevelsLastRowAbove && raster.rows > kStandInRowsAbove) {
        const size_t last = static_cast<size_t>(raster.rows) - 1;
        levels.Set(last, levels.Get(last - kStandInRowsAbove));
    }
}

void SubtractLevels(const DarkColumnCamera& cam, const DarkColumnRaster& raster, uint32_t pedestal,
                    const DarkLevelArrays& levels) {
    for (int row = 0; row < raster.rows; ++row) {
        const uint16_t* src = raster.src + static_cast<size_t>(row) * raster.pitch;
        uint16_t* dst = raster.dst + static_cast<size_t>(row) * raster.width;
        levels.Set(static_cast<size_t>(row), DarkLevels{});
        // With pedestal 32, a sample of 100 and a level of 40 give 92; results are held to 0 ..
        // 1023.
        dark_ramp::SubtractRow(ImageStart(src, raster.skipIndex), dst, raster.width, ComputeDarkColumnsValues(cam, src),
                               static_cast<int32_t>(pedestal), static_cast<int32_t>(kTenBitLimit));
        FillEdges(dst, raster.width, raster.skipIndex);
    }
}

}  // namespace

void SkipDarkColumns(uint16_t* dst, const uint16_t* src, int width, int rows, int extra, int skipIndex) {
    if (width <= 0 || rows <= 0) return;
    // Source rows are stepped by width + extra; raster.pitch plays no part on this route.
    const size_t sourceRow = static_cast<size_t>(width) + static_cast<size_t>(extra);
    for (int row = 0; row < rows; ++row) {
        uint16_t* out = dst + static_cast<size_t>(row) * width;
        std::memcpy(out, ImageStart(src + static_cast<size_t>(row) * sourceRow, skipIndex),
                    static_cast<size_t>(width) * sizeof(uint16_t));
        FillEdges(out, width, skipIndex);
    }
}

void BuildDCImage(const DarkColumnCamera& cam, const DarkColumnRaster& raster, uint32_t pedestal, bool keep,
                  const DarkLevelArrays& levels, uint32_t& pixelCount, uint32_t& pedestalOut) {
    const bool correct = cam.view.file.Settings.bNoiseDkCol != 0;
    const bool processed = cam.procLevel != 0;
    const uint32_t imageSamples = raster.width > 0 && raster.rows > 0
                                      ? static_cast<uint32_t>(raster.width) * static_cast<uint32_t>(raster.rows)
                                      : 0;
    // The count includes dark samples here, so dst must hold rows x pitch: 480 rows of pitch 708
    // make 339840.
    if (processed && keep) {
        const size_t whole = raster.rows > 0 ? static_cast<size_t>(raster.rows) * raster.pitch : 0;
        std::memcpy(raster.dst, raster.src, whole * sizeof(uint16_t));
        pixelCount = static_cast<uint32_t>(whole);
        pedestalOut = cam.dcsOffset;
        return;
    }
    pixelCount = imageSamples;
    if (correct && !processed) {
        if (keep) {
            KeepLevels(cam, raster, levels);
            pedestalOut = pedestal;
        } else {
            SubtractLevels(cam, raster, pedestal, levels);
        }
        return;
    }
    // This route leaves `levels` unwritten, so earlier values stay in it.
    SkipDarkColumns(raster.dst, raster.src, raster.width, raster.rows, static_cast<int>(cam.view.darkCols),
                    raster.skipIndex);
    pedestalOut = correct && processed ? cam.dcsOffset : 0;
}
