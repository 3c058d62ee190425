#include "imaging/readout/j_host_frame.h"

#include <algorithm>

#include "imagelib/bayer_mosaic.h"
#include "imaging/readout/j_calibration_choice.h"

QV_ERROR BeginJHostFrame(const ReadOutContext& ctx, const ReadOutArgs& args, const JDecodedFrame& decoded,
                         JHostFrame& out) {
    const JTransferPlan& plan = decoded.plan;
    const QV_ERROR refused = plan.Player() ? QV_ERR_BAD_STORED_DATA : QV_ERR_FAILED;
    // A read that ends early must not leave the previous read's set named.
    ForgetJCalibrationChoice(ctx.lastFrame);
    if (ctx.host == nullptr || args.file == nullptr) return refused;

    out.frame = args.file->Settings;
    out.W = plan.width;
    out.H = plan.height;
    out.N = plan.samples;
    out.B = plan.bits;
    out.darkCols = ctx.cam.darkCols;
    out.darkRows = ctx.cam.darkRows;
    out.darkRowsInH = plan.darkRowsInHeight;
    out.colour = ctx.cam.id.color != 0;
    out.pedestal = 0;
    // The region's first sample in the sensor's mosaic; plus-mode frames hold
    // every other pair of rows.
    out.bayer = BayerCodeAt(ctx.cam.file.nBayerPattern, out.frame.bPlus, out.frame.nRoiX, out.frame.nRoiY);
    ctx.host->WhiteBalance(out.wb);

    // Levels for every raster row, dark rows included, as the dark-column
    // stage reads them before it drops those rows.
    const uint32_t rows = out.H + out.darkRows;
    out.levels = ctx.host->DarkLevelRows(rows);
    if (out.levels.firstEven == nullptr || out.levels.firstOdd == nullptr || out.levels.secondEven == nullptr ||
        out.levels.secondOdd == nullptr)
        return refused;
    for (int* level : {out.levels.firstEven, out.levels.firstOdd, out.levels.secondEven, out.levels.secondOdd})
        std::fill_n(level, rows, 0);
    return QV_ERR_NONE;
}
