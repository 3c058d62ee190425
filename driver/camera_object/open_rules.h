// The rules by which a camera's constants are fixed while it opens, as free
// functions of what they read: the identity, the firmware block and the vendor
// information. COrvCamera::Open applies them in its order.
#pragma once

#include <cstdint>

#include "camera/camera_view.h"
#include "camera/models/model_traits.h"
#include "driver/camera_object/orv_camera_fw_info.h"
#include "driver/camera_object/vendor_info.h"

// The 1024-row mode and real-size mode of a camera.
struct SizeModes {
    uint32_t super1024 = 0;
    uint32_t realSize = 0;
};
// disableSuper1024: the application switched the 1024-row mode off before the
// open; calibrationMode: the calibration mode chosen before loading.
SizeModes SizeModesAtOpen(const CameraTraits& traits, const CameraIdentity& id, const FirmwareInfo& fw,
                          int disableSuper1024, int calibrationMode);

// Level of the camera-side dark-column and background processing (0, 1, 2),
// and the same before the sensor types had their say.
uint32_t BaseProcessingLevel(const CameraTraits& traits, uint32_t firmware);
uint32_t ProcessingLevel(const CameraTraits& traits, const CameraIdentity& id);

// The second calibration layout.
uint32_t CalibrationFormat2(const CameraTraits& traits, const CameraIdentity& id, const FirmwareInfo& fw);

// Private parameters 2002-2004 (n = 0..2): the vendor's value when it carries the
// tag, else the model's.
uint32_t PrivateParameterDefault(const VendorInfo& vendor, uint32_t n, const CameraTraits& traits);

// The master clock and extra rows once the vendor and firmware information are
// read. clockHz and extraRows hold the sensor constants' values on entry.
struct ClockInputs {
    const CameraTraits& traits;
    const CameraIdentity& id;
    const FirmwareInfo& fw;
    const VendorInfo& vendor;
    uint32_t sensorVariant = 0;
};
void ClockAtOpen(const ClockInputs& in, uint32_t& clockHz, uint32_t& extraRows);

// The clock of a new-generation camera, by its sensor line, when neither the
// recording nor the firmware gives one; f is the clock so far.
uint32_t NewGenerationClock(const CameraTraits& traits, uint32_t f);

// The shortest exposure: in ns and in steps. minExposureSteps holds the
// model's default on entry.
void MinimumExposureAtOpen(const CameraTraits& traits, const VendorInfo& vendor, uint32_t clockHz,
                           uint32_t clockDivider, uint32_t& minExposureNs, uint32_t& minExposureSteps);

// The PCI-X transfer limit; register126 is the board register when it was read.
uint32_t PcxSpeedLimit(const CameraTraits& traits, uint32_t hwRevision, bool registerRead, uint32_t register126);
