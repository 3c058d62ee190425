// The steps of a background (dark-frame) acquisition as data: what each step
// changes in the settings, what it records, which frames it reads and how, and
// where their average goes. BuildBackgroundPlan is a pure function of the
// camera (its traits, identity, banks and current settings), so the plan of
// every line can be checked without a camera; the one executor
// (background_acquisition.cpp) runs any plan.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "calibration/calibration_services.h"
#include "camera/j5_periods.h"
#include "camera/models/background_plan_rules.h"

// A settings change a step makes before writing the settings.
enum class BkgSetting : uint8_t {
    Gain,             // the gain level (QVP_GAIN)
    PixelGain,        // QVP_PIX_GAIN
    ExposureModeBit,  // bit 3 of flag word 1: two exposures a frame
    DarkColumns,      // the camera's dark-column correction (QVP_NOISE_DKCOL)
    RoiX,
    RoiY,
    RoiWidth,
    RoiHeight,
    PeriodUs,  // the period and exposure steps, from microseconds,
    ExposureUs,
    PeriodNs,     // from nanoseconds,
    PeriodSteps,  // or in steps
    ExposureSteps,
    ParamPeriod,      // set as the application's parameter calls set it (ns)
    ParamExposure,    // (ns)
    ParamClockSpeed,  // the sensor clock speed index
};

struct BkgChange {
    BkgSetting what;
    uint32_t value;
    friend bool operator==(const BkgChange&, const BkgChange&) = default;
};

// Changes, then the settings written, then a pause for the camera to settle.
struct BkgWrite {
    std::vector<BkgChange> changes;
    uint32_t pauseMs = 60;
};

// What the application is told before a step's recording.
struct BkgNotice {
    uint32_t step = 0;
    uint32_t flag = 0;
    uint32_t frames = 0;
    uint32_t slot = 0;
    friend bool operator==(const BkgNotice&, const BkgNotice&) = default;
};

// The frames of a recording a step reads: count frames from `first`, every
// `stride`-th.
struct BkgFrames {
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t stride = 1;
};

// How the read samples are summed and the sum stored.
enum class BkgSamples : uint8_t {
    Words,        // 16-bit samples
    Bytes,        // 8-bit samples
    BytesTimes4,  // 8-bit samples summed as 10-bit values
};

enum class BkgBank : uint8_t {
    Selected,  // the second bank when the camera's calibration targets it, else the first
    First,     // the first bank whatever the camera targets
};

struct BkgStep {
    bool rewriteDacs = false;  // the gain level changes: the write sends its DAC set
    std::vector<BkgWrite> writes;
    std::optional<BkgNotice> notice;
    bool rewriteDacsBeforeRecord = false;
    uint32_t grabFrames = 0;    // a grab opened for this many frames around the recording; 0 none
    uint32_t recordings = 1;    // recordings of recordFrames, each read before the next starts
    uint32_t recordFrames = 0;  // 0: one single frame
    uint32_t pauseAfterRecordMs = 0;
    uint32_t waitMs = 0;
    uint32_t pauseAfterWaitMs = 60;
    bool readAfterFailedWait = false;
    uint32_t addressListFrames = 0;  // the recording's address list of this many frames
    BkgFrames frames;                // per recording
    uint32_t pauseAfterReadMs = 0;
    CalibrationReadOut readOut = CalibrationReadOut::Dispatch;
    BkgFrameAddress address = BkgFrameAddress::FrameBytes;
    BkgSamples samples = BkgSamples::Words;
    uint32_t shift = 0;  // the sum is divided by 2^shift
    // Where the average goes: `count` samples from sample `offset` of the
    // slot, both of the first bank's frame; the second bank's are half.
    BkgBank bank = BkgBank::Selected;
    uint32_t slot = 0;
    uint32_t offset = 0;
    uint32_t count = 0;
    bool backgroundGain = false;  // the gain of the current level from the stored average
    bool clearBank = false;       // every background slot cleared once the gain is taken
};

// How the acquisition's result follows the waits.
enum class BkgResult : uint8_t {
    FirstFailure,  // the first failed step's result
    LastWait,      // the last wait's result (the frames are read whatever the wait gave)
    Zero,          // always 0
};

struct BackgroundPlanSteps {
    BackgroundPlan plan = BackgroundPlan::None;
    uint32_t depth = 8;  // bits per sample the calibration records at
    uint32_t progressTotal = 0;
    std::vector<BkgChange> initial;           // after the calibration settings, before the first step
    bool zeroSlotsFirst = false;              // every slot of the bank zeroed before the first step
    std::optional<J5PeriodTables> j5Periods;  // the camera's J5 tables as the plan rewrites them
    std::vector<BkgStep> steps;
    bool rewriteDacsAtEnd = false;
    bool restoreClockSpeed = false;  // the saved settings' clock-speed registers written at the end
    bool byteSlots = false;          // the bank holds 8-bit samples
    BkgResult result = BkgResult::FirstFailure;
};

// The plan of `cam` as it stands (its traits, identity, banks and current
// settings); an empty plan (BackgroundPlan::None) when it has nothing to measure.
BackgroundPlanSteps BuildBackgroundPlan(const CalibrationCamera& cam);
