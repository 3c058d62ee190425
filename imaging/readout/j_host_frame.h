// The working state of one read through the J-family host pipeline: the
// geometry and depth of the samples in work buffer 0 as the stages leave them,
// the frame's colour facts, the dark levels of its rows, and the frame's own
// settings as a copy the stages may change (the resizer emulation of the
// players rewrites the binning and region there, never in the caller's file).
//
// Legend: W x H the working geometry (rows halved in plus mode), N the samples
// in work buffer 0, B their bits.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "camera/camera_file.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/readout_context.h"

struct JHostFrame {
    uint32_t W = 0, H = 0;     // working geometry
    uint32_t N = 0;            // samples in work buffer 0
    uint32_t B = 10;           // bits per sample
    uint32_t darkCols = 0;     // dark columns per row (m_nDarkCols) as the frame carries them
    uint32_t darkRows = 0;     // dark rows above the image (m_nDarkRows)
    uint32_t darkRowsInH = 0;  // of those, the rows H counts (a player frame in sensor geometry)
    uint32_t bayer = 0;        // Bayer code of the region's first sample
    uint32_t wb[9] = {};       // white-balance words of the current settings
    DarkLevelArrays levels{};  // per-row dark levels, at least H entries each
    uint32_t pedestal = 0;     // level the dark-column stage leaves black at
    bool colour = false;       // the samples are a Bayer mosaic
    _CAMERA_SETTINGS frame{};  // the frame's settings, copied at the start of the read
};

// Starts a host-pipeline read of a decoded frame: the geometry and depth of the
// transfer plan, the camera's dark columns and rows, the colour facts, the
// white-balance words, the frame's settings copied, and cleared row levels for
// every row of the raster. No calibration set is in use until the choice names
// one. QV_ERR_FAILED (QV_ERR_BAD_STORED_DATA for a player) when the context has
// no camera object bound or the row levels cannot be had; nothing is written
// then but the last-frame record's calibration set.
QV_ERROR BeginJHostFrame(const ReadOutContext& ctx, const ReadOutArgs& args, const JDecodedFrame& decoded,
                         JHostFrame& out);
