// The pixel-sensitivity correction: flat-field frames averaged at one or two
// levels per gain level, turned into per-pixel gains (1024 = 1.0) in the
// single-point slots and saved to the calibration file. The averagers and the
// coefficient computation serve the current-conditions gains too.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "calibration/calibration_services.h"

// Gains are unsigned 16-bit fixed point: 1024 is 1.0, 65535 the largest gain.
inline constexpr uint16_t kNeutralGain = 1024;
inline constexpr uint32_t kLargestGain = 65535;

// Runs the family's plan over the sensitivity bank of `cam` and saves it.
// QV_ERR_NONE; QV_ERR_NO_RESOURCES when the average cannot be had; a level
// whose recording or read fails ends the run with that error, the slots and
// the file unchanged. The settings record is restored on every path.
QV_ERROR PixelSensitivityCorrection(CalibrationCamera& cam, CalibrationServices& services);

// pairIndex of the sensitivity levels' reads: the read-out takes the
// background of the frame's settings off the frames measured.
inline constexpr int32_t kSensitivityReadPair = 0;

// Averages 2^shift frames of `samples` samples of `depth` bits into `average`
// (which holds `samples`): AcquireAndAverage1 from single-frame recordings
// read with kSensitivityReadPair, AcquireAndAverage2 from one recording read
// with `pairIndex` (kSensitivityReadPair, or kNoCalibrationPair for frames as
// the sensor gave them). Each frame is read into a buffer of the transfer's size
// (ReadBufferBytes) that the averager holds itself, so frameBuffer, whose
// size the callers cannot vouch for, is not written. The first failure of a
// recording or a read, else QV_ERR_NONE; QV_ERR_NO_RESOURCES without memory
// for the sums.
QV_ERROR AcquireAndAverage1(CalibrationCamera& cam, CalibrationServices& services, void* frameBuffer, uint16_t* average,
                            uint32_t shift, uint32_t samples, uint32_t depth);
QV_ERROR AcquireAndAverage2(CalibrationCamera& cam, CalibrationServices& services, void* frameBuffer, uint16_t* average,
                            uint32_t shift, uint32_t samples, uint32_t depth, int32_t pairIndex);

// Gains of a width x height average that bring every pixel to its colour
// site's level: 1 when computed, 0 when the frame gave no level (every gain 1024).
int ComputeCoefficients(const CalibrationCamera& cam, const uint16_t* average, uint16_t* gains, uint32_t width,
                        uint32_t height, int colour, int equalise);
