// The pure steps of the PCI-X read-out: the dark bytes each transfer row
// leads with, the gamma-coded bytes brought to 10-bit linear samples, the dark
// samples kept for the calibration procedures, the two calibration forms, the
// size of the undecoded frame, and the rotation and demosaic codes the build
// takes. Each is a function of what it reads, so the tests need no port.
//
// Legend: W the samples of a row (region width x (binning + 1)), R the rows,
// D the dark bytes of a transfer row (a row is D + W bytes), S the leading dark
// bytes skipped, N the dark samples kept from each end of a row, T where the
// second group starts, v a 10-bit sample, u = v + the pedestal, b its background
// sample, g its gain sample and K the background gain (both 1024 = 1.0),
// x = v / 1023, c0 to c3 the polynomial planes (c0 the highest power), y the
// polynomial's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/models/pcix_rules.h"
#include "imaging/filters/background_gain.h"

// The largest 10-bit sample.
inline constexpr uint16_t kPciXSampleMax = 1023;

// The leading dark bytes skipped in every transfer row: the board's date code
// (hwVersion) picks the old, the middle or no skip.
uint32_t PciXLeadingSkip(const PciXRules& rules, uint32_t hwVersion);
// Where the second group of dark bytes starts in a transfer row: behind the
// image on the old boards, within the leading bytes from the second board on.
uint32_t PciXSecondDarkGroup(const PciXRules& rules, uint32_t hwVersion, uint32_t W);

// The region of a frame in sensor samples: W x R.
struct PciXGeometry {
    uint32_t W = 0, R = 0;
};
PciXGeometry PciXGeometryOf(const _CAMERA_SETTINGS& frame);
// Bytes of the undecoded frame: the W x R 10-bit samples, two bytes each, as
// the raw-file player stores them and as an undecoded read delivers them.
uint32_t PciXUndecodedBytes(const CameraView& cam, const _CAMERA_FILE& frame);

// Rows of `pitch` transfer bytes to rows of W samples: sample c of row r is
// the linear value (g_anDeG) of byte skip + c of transfer row r.
void PciXDegammaRows(const uint8_t* transfer, uint32_t pitch, uint32_t skip, uint16_t* samples, uint32_t W, uint32_t R);

// The dark samples of R transfer rows of `pitch` bytes kept for the
// calibration procedures, kXCalSamplesPerRow a row: the linear values of the
// row's first N bytes, then of N bytes from T; the rest of the row 0, and so is
// a byte that lies beyond the transfer row. Only the rows the buffer holds.
void PciXKeepDarkSamples(const uint8_t* transfer, uint32_t pitch, uint32_t R, uint32_t N, uint32_t T,
                         std::span<uint16_t> xcal);

// The calibration of the current conditions: u = v + pedestal; 0 when u <= b,
// 1023 when u > 1022, else x = (u - b) K / 1024, with `apsc` x g / 1024, at
// most 1023. A walk without a frame (null) counts as backgrounds of 0, or as
// no gain correction.
void PciXCurrentCalibration(std::span<uint16_t> v, calcorr::CalWalk background, calcorr::CalWalk gain,
                            uint32_t pedestal, uint32_t K, bool apsc);

// The per-pixel response: y = 1023 (((c0 x + c1) x + c2) x + c3) in double
// precision; a sample above 800 keeps max(v, y); y below 0 gives 0, above 1023
// gives 1023, else y truncated. The planes step as `stepping` steps (its
// pointer is not read); nothing happens unless all four planes are there.
void PciXPolynomial(std::span<uint16_t> v, const float* const (&planes)[4], const calcorr::CalWalk& stepping);

// The rotation index of QVP_ROT_ANGLE: the sensor is mounted upside down, so
// half a turn more; an angle outside the rotation table counts as 0.
uint32_t PciXRotationIndex(uint32_t rotAngle);
// The demosaic code of the build: 3 unless the camera reports real sizes and
// QVP_CI_MODE is other than 1, then QVP_CI_MODE.
int32_t PciXDemosaicCode(uint32_t realSize, uint32_t ciMode);
