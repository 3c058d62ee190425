// The calibration of a P-family frame: which background and gain slots fit
// the frame's gain level and timing, where the frame's region lies in the
// chosen planes and how they are walked beside its rows, and the corrections
// themselves. The choice is pure over the numbers and the store it is given,
// so a test fills it by hand.
//
// Legend: g the frame's gain level, P the period, E the exposure and RO the
// read-out time in clock steps, W x H the raster, maxW the samples of a
// calibration row (the sensor's maximum width), O the pedestal the rows'
// dark-level correction adds, z the zone of the period against the read-out.
#pragma once

#include <cstdint>
#include <span>

#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/models/p_readout_rules.h"
#include "imaging/dark_columns/dark_levels.h"
#include "imaging/filters/background_gain.h"
#include "imaging/readout/p_transfer.h"

struct PCalIndices {
    uint32_t background = 0, gain = 0;
    uint32_t zone = 0;  // the multi-point set
    friend constexpr bool operator==(const PCalIndices&, const PCalIndices&) = default;
};

// The indices of the rule for a frame of gain level g. doubledSteps: bit 3 of
// the current settings' flags word (two exposures, RO doubled). On the
// raw-file player the background and gain slots are 0. Pure.
PCalIndices ChoosePCalIndices(PIndexRule rule, uint32_t g, int32_t pairIndex, uint32_t P, uint32_t E, uint32_t RO,
                              bool doubledSteps, bool newGen, bool player);

// RO of a raster of H rows under the frame's sensor constants: of H / 2 rows
// with halfRows, doubled with doubledSteps.
uint32_t PReadOutSteps(const _CAMERA_FILE& frame, uint32_t H, bool halfRows, bool doubledSteps);

// Everything the choice of planes reads.
struct PCalInputs {
    const CalibrationStore& store;
    const _CAMERA_FILE& frame;  // region, binning, noise options, maximum width, multi-point word
    const PTransferPlan& plan;  // W x H, full width, the current plus mode
    PCalIndices indices;
    int32_t pairIndex = 0;  // the current-conditions background's slot on a match
    bool match = false;     // the current-conditions calibration fits the frame
    bool colour = false;
    bool pairedPlusRows = false;  // plus mode steps over row pairs although grey
};

// The planes chosen. A walk whose p is null is absent: no slot, or a slot
// shorter than what its walk reads (every extent is checked against the
// store). A missing background counts as zeros; a missing gain skips the
// single-point gain.
struct PCalPlanes {
    calcorr::CalWalk background;
    calcorr::CalWalk gain;
    bool gainOn = false;  // QVP_NOISE_SENS or QVP_NOISE_APSC: the gain step is enabled
    bool multi = false;   // the three-segment gain applies, all its planes present
    calcorr::CalWalk refs[2];
    const float* slopes[3] = {};
    uint16_t targets[3][4] = {};
    // The planes named in the last-frame record: their slots' starts.
    const uint16_t* selBkg = nullptr;
    const uint16_t* selGain = nullptr;
    uint32_t zone = 0;
};

PCalPlanes ChoosePCalPlanes(const PCalInputs& in);

// The background subtraction and gain of a W x H raster: with the rows' dark
// levels (dkcol: a ramp from firstEven to secondEven of each row, the
// pedestal O added to the samples), or scaled back to the full range without
// them; then the three-segment or the single-point gain.
void CorrectP(std::span<uint16_t> raster, uint32_t W, const PCalPlanes& planes, const DarkLevelArrays& levels,
              uint32_t O, bool dkcol, uint32_t bayer, bool colour);
