// Which calibration frames a J-family frame is corrected with: the background,
// the single-point gain and the multi-point frames of the camera's banks, and
// where the frame's region starts in each. The choice reads the camera's view,
// the frame's own settings and the read's timing, so it is two pure functions
// a test fills by hand: the indices first, then the frames in the store.
//
// Legend: W x H the working geometry, P the period, E the exposure and R the
// read-out time in clock steps (R already doubled for the exposure-mode flag),
// Wf the calibration row width, (x0, y0) the region's origin on the sensor,
// Lp, Sp the plus-mode stepping (after Lp samples skip Sp more).
#pragma once

#include <cstdint>

#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "imaging/readout/j_transfer_plan.h"

// Everything the choice reads.
struct JCalInputs {
    const CameraView& cam;          // current settings, identity, traits, dark columns and rows
    const _CAMERA_SETTINGS& frame;  // the frame's own settings
    const JTransferPlan& plan;      // geometry and player kind of the frame
    int32_t pairIndex = 0;          // -1: no noise-reduction calibration
    uint32_t procLevel = 0;         // m_nCamProcLevel
    uint32_t calibFmt2 = 0;         // m_bCalibFmt2
    uint32_t multiPointFile = 0;    // camera file word +1104: multi-point frames were acquired
    uint32_t periodSteps = 0;       // P
    uint32_t exposureSteps = 0;     // E
    uint32_t readOutSteps = 0;      // R
};

struct JCalIndices {
    int32_t background = -1;  // b: slot of the background bank; -1 none
    int32_t gain = -1;        // p: slot of the single-point gains; -1 none
    int32_t multi = -1;       // g: multi-point set; -1 none
    bool skip = false;        // no background, gain, dot or row correction
    bool current = false;     // the current-conditions calibration matches the frame
};

// Whether the frame is corrected at all, and with which slots. Pure.
JCalIndices ChooseJCalibrationIndices(const JCalInputs& in);

// The multi-point forms.
enum class JMultiPoint : uint8_t {
    None,
    J6,            // model 21: three background frames as reference levels with their targets
    Polynomial,    // four float planes per pixel
    ThreeSegment,  // two reference frames and three slope planes
};

// The frames chosen, each pointing at the region's first sample inside its
// slot; null where the kind is absent (no slot, or a slot too short for the
// region: every extent is checked against the store's BytesFrom).
struct JCalFrames {
    const uint16_t* background = nullptr;
    const uint16_t* gain = nullptr;
    const uint16_t* refs[3] = {};   // reference levels (two for the three-segment form, three for J6)
    const float* planes[4] = {};    // slope or polynomial planes
    const uint16_t* bkgPlanes[3] = {};  // J6 polynomial background: constant, linear, square planes
    uint32_t rowStep = 0;           // samples skipped after each row of W
    uint32_t plusLength = 0;        // Lp; 0: no plus stepping
    uint32_t plusSkip = 0;          // Sp
    bool plusStepping = false;
    bool polynomialBkg = false;     // J6 background from bkgPlanes at the board temperature
    bool gainOn = false;            // the gain step runs
    JMultiPoint multi = JMultiPoint::None;
    uint16_t targets[3][4] = {};    // target levels of the multi-point references, one per Bayer phase
    uint32_t temperature = 0;       // board temperature read for the polynomial background
    uint32_t j6Gain = 0;            // J6 gain word G and centre gain Gc of the read
    uint32_t j6CentreGain = 0;
};

// The frames of the chosen indices in the store, for a region of W x H.
JCalFrames ChooseJCalibrationFrames(const JCalInputs& in, const JCalIndices& indices, const CalibrationStore& store,
                                    uint32_t W, uint32_t H);
