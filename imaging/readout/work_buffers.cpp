// Legend: W, H the camera's maximum width and height; "scaled" a size with the
// resizer's 2 % margin, (W x 102 + 3264) / 100 by (H x 102) / 100; w, h a
// width and height to scale, v one of them with its margin; f the camera's file.
#include "imaging/readout/work_buffers.h"

#include "imaging/readout/j_transfer_plan.h"

namespace {

constexpr uint64_t kPercent = 100, kMarginPercent = 102;
constexpr uint64_t kMarginColumns = 3264;  // 32.64 columns of margin, in hundredths
constexpr uint64_t kMarginRows = 816;      // 8.16 rows, in hundredths
// Fixed largest frames: the P5 sensor with its variant window, the Z5 sensor,
// the J3 class from firmware 108, and the new-generation J6.
constexpr uint64_t kP5VariantSamples = 4935680;
constexpr uint64_t kZ5Samples = 8394496;
constexpr uint64_t kJ3Samples = 1696512;
constexpr uint32_t kLastSmallJ3Firmware = 107;
constexpr uint64_t kJ6NewSamples = 2073600;
// The J4 sensors without the 1024-row mode: 40 columns and 8 rows of margin;
// the HD resizers 1024 of each; the sensors without a resizer 32 dark columns.
constexpr uint64_t kJ4MarginColumns = 40, kJ4MarginRows = 8;
constexpr uint64_t kHdMargin = 1024;
constexpr uint64_t kDarkColumns = 32;
constexpr uint64_t kCalibrationModeFactor = 4;
constexpr uint64_t kBytesPerSample = 6;
constexpr uint64_t kPage = 4096;

uint64_t WithMargin(uint64_t v, uint64_t margin) { return (v * kMarginPercent + margin) / kPercent; }
uint64_t Scaled(uint64_t w, uint64_t h) { return WithMargin(w, kMarginColumns) * WithMargin(h, 0); }

}  // namespace

uint64_t LargestFrameSamples(const CameraView& cam) {
    using R = JTransferRule;
    const _CAMERA_FILE& f = cam.file;
    const uint64_t w = f.nMaxWidth, h = f.nMaxHeight, pixels = f.nMaxPixels;
    const R rule = JTransferRuleOf(cam.traits);
    uint64_t samples = pixels;
    bool calibrationScaled = true;
    if (cam.traits.group == ModelGroup::PciX) {
        samples = (w + kDarkColumns) * h;
    } else {
        switch (rule) {
        case R::J4: samples = f.bSuper1024 != 0 ? Scaled(w, h) : (w + kJ4MarginColumns) * (h + kJ4MarginRows); break;
        case R::P5: samples = f.nSensorVariant != 0 ? kP5VariantSamples : pixels; break;
        case R::Z5Index:
        case R::Z5: samples = kZ5Samples; break;
        case R::Hd: samples = (h + kHdMargin) * (w + kHdMargin); break;
        case R::J3S: samples = WithMargin(h, kMarginColumns) * WithMargin(w, kMarginColumns); break;
        case R::J3:
            // The HD variant of the J3 class keeps the camera's own size.
            if (!cam.traits.j3ByHdRoi && cam.id.firmware > kLastSmallJ3Firmware) samples = kJ3Samples;
            break;
        case R::J6:
            if (cam.id.newGen != 0) samples = kJ6NewSamples;
            break;
        case R::J10:
        case R::Z10Fixed: samples = WithMargin(h, kMarginRows) * WithMargin(w, kMarginColumns); break;
        case R::Z7:
        case R::Z9:
        case R::Z9Fixed: samples = Scaled(w, h); break;
        case R::Z16:
            samples = (w + kDarkColumns) * h;
            calibrationScaled = false;
            break;
        case R::Depth: break;
        }
    }
    if (f.bRealSize != 0 && calibrationScaled) samples *= kCalibrationModeFactor;
    return samples;
}

uint64_t WorkBufferBytes(const CameraView& cam) {
    return kBytesPerSample * ((LargestFrameSamples(cam) + kPage - 1) / kPage * kPage);
}
