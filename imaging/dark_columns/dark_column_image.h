// The 16-bit dark-column stage: the raster the read-out unpacked (each row the
// image samples beside the dark samples) becomes the image alone, with the
// dark level of each row subtracted, kept aside for a later stage, or left to
// the camera that subtracted it already.
//
// A raster row: 32 dark samples, then (after a skip of 0 or 2 samples) the
// width image samples, then more dark samples up to the row pitch. A skip of 2
// leaves the two edge columns without their own samples: they repeat the
// columns two inside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/dark_columns/dark_levels.h"

inline constexpr size_t kDarkSamplesBeforeImage = 32;
inline constexpr uint32_t kTenBitLimit = 1023;  // the subtracted image is 10-bit

// Copies the image samples of `rows` rows into dst, width per row; the source
// rows are width + extra samples long.
void SkipDarkColumns(uint16_t* dst, const uint16_t* src, int width, int rows, int extra, int skipIndex);

// The raster the stage reads and the image it writes.
struct DarkColumnRaster {
    uint16_t* dst;
    const uint16_t* src;
    int width;  // image samples per row
    int rows;
    size_t pitch;   // samples per source row
    int skipIndex;  // 0 or 2
};

// What the stage does, by dark-column correction on (the current settings),
// camera-side processing (cam.procLevel) and keep:
//   on,  processed, keep:  the raster copied whole (rows x pitch samples); pedestal = cam.dcsOffset
//   on,  processed:        the dark columns skipped; pedestal = cam.dcsOffset
//   on,  raw,       keep:  the levels of every row into `levels`, the image copied; pedestal = `pedestal`
//   on,  raw:              the interpolated level subtracted from pedestal + sample, limited to
//                          10 bits; `levels` zeroed; pedestalOut left as it was
//   off, processed, keep:  the raster copied whole; pedestal = cam.dcsOffset
//   off, otherwise:        the dark columns skipped; pedestal = 0
// pixelCount is the number of samples written. The keep path of models that
// take it (the darkLevelsLastRowAbove column) gives the last row the levels of
// the row two above it.
void BuildDCImage(const DarkColumnCamera& cam, const DarkColumnRaster& raster, uint32_t pedestal, bool keep,
                  const DarkLevelArrays& levels, uint32_t& pixelCount, uint32_t& pedestalOut);
