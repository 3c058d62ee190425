// Legend: R the settings record; c the choice being made (its window x, y,
// width, height); x, y a window's corner.
#include "camera/resizer_choice.h"

#include "camera/models/model_table.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/size_rules.h"

namespace {

constexpr uint32_t kZoomNone = 100;
constexpr uint32_t kZoomResizerFirmware = 107;  // from the next firmware on a zoom runs through the resizer

}  // namespace

// Index 2 is the one special case; any other value, 0 and 1 included, gives 1920 x 1080, so the
// caller tests for an index above 1 first.
void J6HdIndexWindow(uint32_t hdRoi, uint32_t& x, uint32_t& y, uint32_t& width, uint32_t& height) {
    x = y = 0;
    if (hdRoi == 2) {
        width = 1600;
        height = 1200;
    } else {
        width = 1920;
        height = 1080;
    }
}

// The window starts as the record's own, so whatever a conversion leaves untouched keeps the
// record's value.
ResizerChoice ChooseResizer(const CameraView& cam, const _CAMERA_SETTINGS& R) {
    ResizerChoice c{.x = R.nRoiX, .y = R.nRoiY, .width = R.nRoiWidth, .height = R.nRoiHeight};
    const uint32_t hdRoi = R.nHdRoi;
    switch (cam.traits.roiFamily) {
    case RoiFamily::J3:
        // With j3ByHdRoi each index replaces the ROI but index 0 alone turns the resizer on;
        // without it index 2 does both and other indexes do neither.
        if (cam.traits.j3ByHdRoi) {
            c.derivesRoi = true;
            J3IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
            c.resizer = hdRoi == 0;
        } else if (hdRoi == 2) {
            c.derivesRoi = true;
            J3IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
            c.resizer = true;
        }
        break;
    case RoiFamily::J3S:
    case RoiFamily::Z7:
    case RoiFamily::TR7:
    case RoiFamily::Z9: c.resizer = true; break;
    case RoiFamily::J4: c.resizer = cam.file.bSuper1024 != 0; break;
    case RoiFamily::J7:
    case RoiFamily::J8:
        c.resizer = true;
        // A nonzero nHdZoom2R keeps the record's own window; the resizer is on either way.
        if (R.nHdZoom2R == 0) {
            c.derivesRoi = true;
            if (cam.traits.roiFamily == RoiFamily::J7)
                J7IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
            else
                J8IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
        }
        break;
    case RoiFamily::J6:
        if (hdRoi > 1) {
            c.derivesRoi = true;
            J6HdIndexWindow(hdRoi, c.x, c.y, c.width, c.height);
            c.resizer = true;
        }
        break;
    case RoiFamily::P5:
        if (hdRoi > 1) {
            c.derivesRoi = true;
            P5IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
            c.resizer = true;
        }
        break;
    case RoiFamily::Z5:
        // The resizer is on at any index here; the index decides only whether the window is
        // replaced.
        c.resizer = true;
        if (hdRoi > 1) {
            c.derivesRoi = true;
            Z5IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
        }
        break;
    case RoiFamily::J10:
        c.resizer = true;
        if (hdRoi > 1) {
            c.derivesRoi = true;
            J10IndexToResizedROI(hdRoi, c.x, c.y, c.width, c.height);
        }
        break;
    case RoiFamily::TR7M:
    case RoiFamily::TR9M:
    case RoiFamily::None: break;
    }
    return c;
}

void SetResizerFlag(const CameraView& cam, _CAMERA_SETTINGS& R) {
    // TR-M cameras return early, so their ROI and bit 19 stay as they were. Their bits are off
    // only in real-size mode at zoom 100.
    if (cam.traits.trMini) {
        R.nPipeFlags &= ~kPipeTrMiniResizerBits;
        if (!(cam.RealSize() && R.nImgZoom == kZoomNone)) R.nPipeFlags |= kPipeTrMiniResizerBits;
        return;
    }
    // Cleared first, so a bit left from earlier settings does not survive when no rule below sets
    // it again.
    R.nPipeFlags &= ~kPipeResizerBit;
    if (!cam.RealSize()) {
        const ResizerChoice c = ChooseResizer(cam, R);
        if (c.derivesRoi) {
            R.nRoiX = c.x;
            R.nRoiY = c.y;
            R.nRoiWidth = c.width;
            R.nRoiHeight = c.height;
        }
        if (c.resizer) R.nPipeFlags |= kPipeResizerBit;
    }
    // This stands outside the real-size test, so a zoom turns the resizer on in real-size mode
    // too: at zoom 150, firmware 108 sets the bit and 107 does not.
    if (sizes::IsNewFamily(cam) && cam.id.firmware > kZoomResizerFirmware && R.nImgZoom != kZoomNone)
        R.nPipeFlags |= kPipeResizerBit;
}
