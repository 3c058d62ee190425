// Information items of an open camera that camera control itself reads: the
// sensor's bits per sample and the period quantum of the row-time alignment.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"

// Bits per sample of the sensor (information item QVI_SENSOR_BITS).
uint32_t SensorBits(const CameraView& cam);

// Fineness of the period alignment to the sensor's row time (information item
// QVI_PERIOD_QUANTUM): 0 for none, else the number of halvings of the row time.
uint32_t PeriodQuantum(const CameraView& cam);
