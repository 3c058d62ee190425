// The calibration a player port keeps beside what it plays, read into the
// banks the camera object allocated for the player (the raw-file player's one
// background frame, gain frame and multi-point planes; the flash-file
// player's banks at the native sensor size). The port fills every plane it is
// handed with as many bytes as the call says, so a plane is handed over only
// when its slot holds them; one that would not fit goes as null, and so does
// every plane the port would read after it from the same file, whose offset
// would be wrong.
//
// The raw-file player reads the file a download wrote beside the recording
// (calibration/recording_calibration.h). When it has none and the camera keeps
// its own calibration, the host calibration file of the recorded camera's
// serial number stands in, and without that a flat background.
#pragma once

#include <cstdint>

#include "calibration/calibration_layout.h"
#include "calibration/calibration_store.h"
#include "driver/xport.h"

// What the read needs of the camera beyond its calibration rules.
struct PlayerCalibrationCamera {
    CalibrationView cal;
    uint32_t serial = 0;     // the recorded camera's serial number: its host calibration file
    bool calibFmt2 = false;  // polynomial multi-point layout
};

// Fills the player's banks in `store` through the port's calibration read.
// Nothing on other interfaces, or when the camera applies its calibration
// itself on the raw-file player.
void ReadPlayerCalibration(CXPort& port, const PlayerCalibrationCamera& cam, CalibrationStore& store);
