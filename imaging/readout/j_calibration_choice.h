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

#include <array>
#include <cstddef>
#include <cstdint>

#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "imaging/readout/frame_records.h"
#include "imaging/readout/j_transfer_plan.h"
#include "platform/buffer_slot.h"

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
    uint32_t calRoiWidth = 0;       // size of the current-conditions calibration (m_nCalRoiWidth)
    uint32_t calRoiHeight = 0;      // (m_nCalRoiHeight)
    // The camera file the frame was taken under (the read's file argument):
    // its maximum width is the calibration row width, its sensor-variant word
    // and background gain are the frame's. Null: the camera's current file.
    const _CAMERA_FILE* frameFile = nullptr;
    uint32_t curCalAcquiring = 0;  // m_bCurCalAcquire: a current-conditions calibration reads this frame
};

struct JCalIndices {
    int32_t background = -1;        // b: slot of the background bank; -1 none
    int32_t gain = -1;              // p: slot of the single-point gains; -1 none
    int32_t multi = -1;             // g: multi-point set; -1 none
    bool skip = false;              // no background, gain, dot or row correction
    bool current = false;           // the current-conditions calibration matches the frame
    bool noHostCorrection = false;  // not even the digital gain: the camera corrected the stored frame
};

// Whether the frame is corrected at all, and with which slots. Pure.
JCalIndices ChooseJCalibrationIndices(const JCalInputs& in);

// The multi-point forms.
enum class JMultiPoint : uint8_t {
    None,
    J6,            // three background frames as reference levels with their targets
    Polynomial,    // four float planes per pixel
    ThreeSegment,  // two reference frames and three slope planes
};

// The frames chosen, each pointing at the region's first sample inside its
// slot; null where the kind is absent (no slot, or a slot too short for what
// its walk reads: every extent is checked against the store).
//
// How each kind is walked: W samples of an image row, then the kind's row
// step; with plus stepping also Sp more after every Lp image samples. The
// background walks with rowStep (plusStepping), the gain with gainRowStep
// from gain + gainStart (gainPlusStepping), the reference levels and planes
// with multiRowStep from their pointers + multiStart (plusStepping). The
// starts skip the dark columns of frames kept with them. The background of a
// processing level other than 0 is whole rows of the calibration's row pitch
// from the region's first row, walked by the dark-level stage.
struct JCalFrames {
    const uint16_t* background = nullptr;
    const uint16_t* gain = nullptr;
    const uint16_t* refs[3] = {};       // reference levels (two for the three-segment form, three for J6)
    const float* planes[4] = {};        // slope or polynomial planes
    const uint16_t* bkgPlanes[3] = {};  // J6 polynomial background: constant, linear, square planes
    uint32_t regionX0 = 0;    // the region's first column on the calibration rows (native on the flash player)
    uint32_t rowStep = 0;     // samples skipped after each row of W
    uint32_t plusLength = 0;  // Lp; 0: no plus stepping
    uint32_t plusSkip = 0;    // Sp
    bool plusStepping = false;
    bool polynomialBkg = false;             // J6 background from bkgPlanes at the board temperature
    bool gainOn = false;                    // the gain step runs (a null gain then counts 1.0)
    JMultiPoint multi = JMultiPoint::None;  // the gain step's form; None: single point
    uint16_t targets[3][4] = {};            // target levels of the multi-point references, one per Bayer phase
    uint32_t temperature = 0;               // board temperature read for the polynomial background
    uint32_t j6Gain = 0;                    // J6 gain word G and centre gain Gc of the read
    uint32_t j6CentreGain = 0;
    uint32_t gainStart = 0;  // samples past `gain` where its walk begins
    uint32_t gainRowStep = 0;
    bool gainPlusStepping = false;  // the current-conditions gain is never stepped
    uint32_t multiStart = 0;        // samples past refs and planes where their walks begin
    uint32_t multiRowStep = 0;
    uint32_t multiIndex = 0;  // g of the multi-point frames in use; 0 when none
};

// The frames of the chosen indices in the store, for a region of W x H.
JCalFrames ChooseJCalibrationFrames(const JCalInputs& in, const JCalIndices& indices, const CalibrationStore& store,
                                    uint32_t W, uint32_t H);

// What the last-frame record keeps of the choice: the background and gain
// frames in use and the multi-point set. A read forgets the previous choice
// when it starts, so that a read that ends early or corrects nothing names
// no frame; it records the new one once the frames are chosen.
void ForgetJCalibrationChoice(LastFrame& last);
void RecordJCalibrationChoice(LastFrame& last, const JCalFrames& frames);

// The pieces of the choice, each a pure function of the numbers it is given.
//
// Further legend: Q = 10 P; t the exposure in microseconds; b, p, g the
// background, gain and multi-point indices.

// The timing the choice reads, of the current settings and a frame of W x H.
struct JCalibrationTiming {
    uint32_t P = 0, E = 0;
    uint64_t R = 0;                 // doubled in the exposure mode that takes two
    uint32_t t = 0;                 // E in microseconds
    bool exposureModeFlag = false;  // two exposures a frame: R was doubled
    bool continuous = false;        // P <= R + E: the sensor never idles
};
// framePlus is the frame's plus word: a plus-mode frame reads half the dark rows.
JCalibrationTiming ComputeJCalibrationTiming(const CameraView& cam, uint32_t W, uint32_t H, uint32_t framePlus);

// The current-conditions calibration fits a frame of W x H taken with
// automatic noise reduction: its width counts the dark columns when the camera
// processes frames (procLevel non-zero).
struct JCurrentConditions {
    bool frameNoiseAuto = false;
    uint32_t calRoiWidth = 0, calRoiHeight = 0;
    uint32_t darkCols = 0, procLevel = 0;
};
bool CurrentConditionsMatch(const JCurrentConditions& in, uint32_t W, uint32_t H);

// No background, gain, dot or row correction: no pair calibrated, or neither
// the frame's noise reduction nor a current-conditions match.
bool SkipsCalibration(int32_t pairIndex, bool frameNoiseRed, bool currentMatch);

// The frame-rate class of a frame: which background of the ratio-class banks
// fits the period against the read-out. top and bottom are the current
// region's first row and the row after it (the newest firmware picks by band).
int32_t RatioClass(bool newGen, uint32_t firmware, uint64_t Q, uint64_t R, uint32_t top, uint32_t bottom);

// The exposure class of t: 0, 2, 4, 6, 8, or 0 to 4 with fiveSteps.
int32_t ExposureClass(uint32_t t, bool fiveSteps);

// Background index of the cameras whose banks follow the exposure: before the
// exposure classes only dark-column correction on or off chose the frame.
int32_t ExposureRuleIndex(uint32_t firmware, uint32_t t, bool darkColumnsOn, uint32_t procLevel);

// Inputs of the rule of the four-gain sensor with a pair of backgrounds per
// gain (even: long periods; odd: short ones, or the second of a pair).
struct P5IndexInputs {
    uint32_t variantWord = 0;  // camera file word 1112
    uint32_t firmware = 0;
    bool newGen = false;
    int32_t pairIndex = 0;
    uint32_t gain = 0, clockSpeed = 0;
    bool framePlus = false;
    bool exposureModeFlag = false;  // R was doubled
    uint64_t P = 0, R = 0;
    bool continuous = false;  // P <= R + E
};
struct JBankIndices {
    int32_t background = 0, gain = 0, multi = 0;  // -1: no frame (that correction is left out)
};
JBankIndices P5Indices(const P5IndexInputs& in);

// The rule of the first J3 bodies: gain level and continuity, the pair index
// and plus mode for the gain frames.
JBankIndices J3Indices(uint32_t firmware, uint32_t gain, bool continuous, int32_t pairIndex, bool framePlus);

// The rule of the Z4-sensor bodies: exposure class in five steps and the band
// of the current rows (top, and the row after the last).
int32_t Z4Index(uint32_t firmware, uint32_t t, uint32_t top, uint32_t bottom);

// The rule of the bodies that choose by the frame's gain level alone.
int32_t GainLevelIndex(uint32_t firmware, uint32_t frameGain);

// The rule of the J5-sensor pairs: continuity at processing level 0.
JBankIndices J5PairIndices(uint32_t procLevel, bool continuous, bool framePlus);

// The gain and multi-point indices that go with a J6 background slot (-1 for
// all three when there is none).
JBankIndices J6Indices(bool newGen, int32_t background);

// Where the background of a frame comes from.
enum class JBackgroundSource : uint8_t {
    CurrentConditions,  // the frame taken under the frame's own conditions, whole
    BankOne,            // bank 1 at the region's offset
    BankOneStepped,     // bank 1 for a plus-mode frame: stepped over the rows the frame lacks
    PlayerPlus,         // a player's plus calibration in slot 0 of bank 1
    BankTwo,            // bank 2, taken in plus mode (half height)
};
struct JBackgroundSourceInputs {
    bool currentMatch = false;
    bool currentPlus = false;  // the current settings' plus mode
    bool player = false;
    bool playerPlusCalibration = false;
    bool bankTwoPresent = false;  // slot 0 of bank 2 holds a frame
};
JBackgroundSource ChooseBackgroundSource(const JBackgroundSourceInputs& in);

// Where a frame's region starts in the calibration frames of the lines that
// keep whole-sensor frames (all but the J6's windows).
struct JRegionOrigin {
    uint32_t x0 = 0, y0 = 0;  // the region's corner on the sensor
    uint32_t Wf = 0;          // samples of a calibration row
    uint32_t binning = 0;     // the frame's binning word: columns count binning + 1 sensor columns
    uint32_t procLevel = 0;
    uint32_t sensorType = 0;
    uint32_t darkCols = 0;
    bool wideRows = false;  // rows widened by the sensor variant: no column part
};
// Samples of a calibration row of the frames kept with their dark columns.
uint64_t CalibrationRowPitch(const JRegionOrigin& at);
uint64_t BankOneOffset(const JRegionOrigin& at);
// Bank 2 was taken in plus mode: half as many rows.
uint64_t BankTwoOffset(const JRegionOrigin& at);
// halveRows: a plus-mode frame reads a full-height frame without stepping.
uint64_t GainOffset(const JRegionOrigin& at, bool halveRows);
uint64_t PolynomialMultiPointOffset(const JRegionOrigin& at);
uint64_t ThreeSegmentMultiPointOffset(const JRegionOrigin& at, bool halveRows);

// Plus stepping over bank-1 frames: after every Lp image samples the
// calibration pointer moves Sp samples further.
struct JPlusStepping {
    uint32_t Lp = 0, Sp = 0;
};
// doubleRows: a camera whose plus-mode rows come in pairs although monochrome.
JPlusStepping PlusStepping(bool colour, bool doubleRows, uint32_t W, uint32_t Wf);

// Calibration samples a region of rows x W reads from its first sample, with
// rowStep skipped after each row and the plus stepping (Lp 0: none).
uint64_t RegionSamples(uint32_t W, uint32_t rows, uint32_t rowStep, JPlusStepping stepping);

// The region's first sample inside slot `index` of a bank, or null when the
// index lies outside the bank, the slot is empty or holds fewer than offset +
// samples elements: a frame that cannot be read whole is no frame.
// The slot's count is what the store's BytesFrom reports from its first
// element, so the region ends within the store's frame.
template <typename T>
const T* SlotRegion(const BufferSlot<T>& slot, uint64_t offset, uint64_t samples) {
    if (slot.Empty() || offset > slot.Count() || samples > slot.Count() - offset) return nullptr;
    return slot.Data() + offset;
}
template <typename T, size_t N>
const T* BankRegion(const std::array<BufferSlot<T>, N>& bank, int64_t index, uint64_t offset, uint64_t samples) {
    if (index < 0 || static_cast<uint64_t>(index) >= N) return nullptr;
    return SlotRegion(bank[static_cast<size_t>(index)], offset, samples);
}
