// Calibration for the conditions of the moment: a current background (dark
// frames averaged at the current exposure) and current gains (a flat field
// averaged at the current illumination), measured in a neutral recording
// set-up, kept in the camera's current buffers and its CurCfg file and, on
// cameras that correct with them themselves, sent to the camera. Every
// procedure restores the camera's settings, dark geometry and maximum size
// before it returns.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "calibration/calibration_services.h"

// The current background. QV_ERR_NOT_SUPPORTED on a new-generation camera that
// keeps no current calibration; QV_ERR_NO_RESOURCES without memory (nothing
// changed); QV_ERR_ABORTED when an abort was asked for; a failed wait or frame
// read ends it with that result. On any of these the current buffers and the
// CurCfg file stay as they were. QV_ERR_FAILED when the file cannot be written
// or the camera refuses the upload.
QV_ERROR AcquireCurrentBkg(CalibrationCamera& cam, CalibrationServices& services);

// The current gains, with the same results.
QV_ERROR AcquireCurrentPSC(CalibrationCamera& cam, CalibrationServices& services);

// Deletes the CurCfg file of the camera and makes the current buffers neutral:
// backgrounds 0, gains 1.0. Always QV_ERR_NONE.
QV_ERROR ResetCurrentCal(CalibrationCamera& cam);

// Sends the section (DIR_CUR_BKG or DIR_CUR_GAIN) of the camera's CurCfg file,
// of width x height pixels as the host keeps them, to the camera block by
// block. QV_ERR_NONE when every block was taken; QV_ERR_ABORTED when an abort
// stopped it; QV_ERR_FAILED when the file or the section is missing or not of
// that window, or the camera refused a block.
QV_ERROR UploadCurrCalibFile(CalibrationCamera& cam, CalibrationServices& services, uint32_t serial, uint32_t section,
                             uint32_t width, uint32_t height);
