// The D-family read-out's pure parts: the undecoded size, the D5 dark levels
// of a row, the calibration banks of a frame, the calibration of one sample
// and the demosaic code of the build.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/models/d_read_rules.h"

// Bytes an undecoded read of the frame delivers (the download slot's size).
uint32_t DUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame);

struct DRowLevels {
    int leftEven, leftOdd, rightEven, rightOdd;
};
DRowLevels D5RowLevels(const uint8_t* dark24);
int32_t D5DarkLevel(const DRowLevels& levels, uint32_t column, uint32_t W);

struct DIndices {
    int32_t bank, gain, current;
};
DIndices DCalibrationIndices(DReadRow row, uint32_t gain, uint32_t pixGain, bool odd, int32_t pairIndex,
                             bool rawPlayer);
uint8_t DCalibrateSample(uint8_t v, uint16_t b, uint16_t G, int32_t dark, uint32_t O, uint32_t K, bool dkcol,
                         bool gainOn);
uint32_t DDemosaicCode(uint32_t ciMode);
