// Legend: R the samples of a transferred row, W the image samples of a row, H
// the image rows, O the pedestal of the immediate levelling.
#include "imaging/filters/p_repairs.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "camera/dark_column_mean.h"
#include "imaging/filters/background_gain.h"
#include "imaging/filters/shutter_line_repair.h"

namespace {

constexpr uint32_t kMax10 = 1023;
constexpr uint32_t kRepeatedEdge = 2;  // rows and columns 2 in from the edge stand in for the edge
constexpr uint32_t kP4MinRows = 4;     // rows 0 and 1 come from rows 2 and 3
constexpr uint32_t kP4MinWidth = 3;    // columns 0 and W - 1 from columns 2 and W - 3
constexpr uint32_t kLeftDark[] = {12, 13, 14, 15, 32, 33};
constexpr uint32_t kRightDarkSamples = 6;  // the last six samples of a row

void CopyRow(uint16_t* raster, size_t rowSamples, size_t from, size_t to) {
    std::memcpy(raster + to * rowSamples, raster + from * rowSamples, rowSamples * sizeof(uint16_t));
}

uint64_t SkippedSamples(const P4Layout& l) { return l.darkRows ? uint64_t{kP4DarkRows} * l.R / (l.plus ? 2 : 1) : 0; }

}  // namespace

void RepairP5EdgeRows(uint16_t* raster, uint32_t W, uint32_t H) {
    if (H < kRepeatedEdge + 1 || W == 0) return;
    CopyRow(raster, W, kRepeatedEdge, 0);
    CopyRow(raster, W, H - 1 - kRepeatedEdge, H - 1);
}

uint64_t P4SourceSamples(const P4Layout& l) { return SkippedSamples(l) + uint64_t{l.H} * l.R; }

bool P4LayoutFits(const P4Layout& l) {
    if (l.H < kP4MinRows || l.W < kP4MinWidth) return false;
    // The image lies within the row, after the dark samples.
    return uint64_t{kP4ImageAfterDarkColumns} + l.W <= l.R;
}

P4Repair RepairP4Columns(const CameraView& cam, uint16_t* raster, uint16_t* scratch, const P4Layout& l,
                         const DarkLevelArrays& levels) {
    const size_t R = l.R, W = l.W, H = l.H;
    std::memcpy(scratch, raster + SkippedSamples(l), H * R * sizeof(uint16_t));
    if (!l.darkRows) {
        CopyRow(scratch, R, 2, 0);
        CopyRow(scratch, R, 3, 1);
    } else if (l.plus) {
        CopyRow(scratch, R, H - 4, H - 2);
        CopyRow(scratch, R, H - 3, H - 1);
    }

    P4Repair out;
    out.shutterLine = ComputeP4ShutterLinePosition(cam, scratch, l.R, l.H);

    for (size_t r = 0; r < H; ++r) {
        const uint16_t* row = scratch + r * R;
        if (l.darkColumns) {
            const uint16_t* right = row + R - kRightDarkSamples;
            const int left = ComputeDarkColumnVal(row[kLeftDark[0]], row[kLeftDark[1]], row[kLeftDark[2]],
                                                  row[kLeftDark[3]], row[kLeftDark[4]], row[kLeftDark[5]]);
            const int rightLevel = ComputeDarkColumnVal(right[0], right[1], right[2], right[3], right[4], right[5]);
            levels.Set(r, {left, left, rightLevel, rightLevel});
        }
        std::memcpy(raster + r * W, row + kP4ImageAfterDarkColumns, W * sizeof(uint16_t));
    }
    if (l.darkColumns) {
        out.pedestal = kP4DeferredPedestal;
        // Levelled now when the calibration will not: from the pedestal, as
        // the calibration would, with no background.
        if (!l.deferred) {
            calcorr::SubtractDarkRamp({raster, W * H}, l.W, levels, kP4DeferredPedestal, kMax10);
            out.pedestal = 0;
        }
    }
    for (size_t r = 0; r < H; ++r) {
        uint16_t* row = raster + r * W;
        row[0] = row[kRepeatedEdge];
        row[W - 1] = row[W - 1 - kRepeatedEdge];
    }
    return out;
}
