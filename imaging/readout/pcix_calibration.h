// The PCI-X read-out's pure parts: the dark bytes leading a transfer row, the
// undecoded size, the current-background and polynomial calibrations of 10-bit
// samples, and the board's built-in turn.
#pragma once

#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/models/pcix_rules.h"
#include "imaging/filters/background_gain.h"

// Dark bytes that lead a transfer row on a board of this hardware version.
uint32_t PciXLeadingSkip(const PciXRules& rules, uint32_t hwVersion);

// Bytes an undecoded read of the frame delivers (the download slot's size).
uint32_t PciXUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame);

void PciXCurrentCalibration(std::span<uint16_t> v, calcorr::CalWalk bg, calcorr::CalWalk gain, uint32_t dcsOffset,
                            uint32_t K, bool apsc);
void PciXPolynomial(std::span<uint16_t> v, const float* const (&planes)[4], const calcorr::CalWalk& stepping);

// The rotation index the image library turns by for a frame's rotation angle.
uint32_t PciXRotationIndex(uint32_t rotAngle);
