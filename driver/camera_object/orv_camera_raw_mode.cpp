// Raw mode: the camera's image processing switched off for raw frames and on
// again. The processing values are kept in the raw-mode save area while raw
// mode is on, and only taken when it goes on: a second enable (the user's raw
// mode, then a download or a calibration that enables and disables it again)
// leaves the saved values as they are.
#include "camera/acquisition_rules.h"
#include "camera/models/model_table.h"
#include "camera/resizer_choice.h"
#include "camera/settings_read_rules.h"
#include "driver/camera_object/orv_camera.h"

namespace {

using acquisition::IsTextProtocol;

// The text-protocol cameras switch their processing with bits 0-1 of word 416.
constexpr uint32_t kTextProcessingBit0 = 0x1, kTextProcessingBit1 = 0x2;

constexpr uint32_t kColourFormatWide = 7;  // the format whose raw form is 1
constexpr uint32_t kPipeFilterBit2 = 0x4;  // pipeline word bit 2 on the early new generation
constexpr uint32_t kPipeFilterFirmware = 92;
constexpr uint32_t kTrmhRawDepth = 10, kTrmRawDepth = 12;
constexpr uint32_t kFirstLevelOnlyHwVersion = 185, kFirstLevelOnlyFirmware = 182;
constexpr uint32_t kFirstLevelOnlyClockHz = 100'000'000;
constexpr uint32_t kZoomNone = 100;
constexpr uint32_t kNeutralGammaWord = 0x000A000A, kNeutralLevelWord = 0x00400300;
constexpr uint32_t kNeutralBrightness = 25, kNeutralContrast = 10, kNeutralHue = 180, kNeutralSaturation = 10;
constexpr uint32_t kFixedOneMatrix = 0x10000;
constexpr uint32_t kDeepPixels = 8;  // sensor bits above this give raw format 1

// Decides from the model's rawDrop rule whether raw mode takes the resizer out of the pipeline.
// NeutraliseProcessing asks only when the image is not at real size. With nHdRoi 2 both HdRoi
// rules drop it, with 3 only HdRoiAbove1 does.
bool DropsResizer(const CameraView& cam, const _CAMERA_SETTINGS& s, bool keepZoom) {
    const bool super1024 = cam.file.bSuper1024 != 0;
    switch (cam.traits.rawDrop) {
    case RawDrop::Never: return false;
    case RawDrop::Always: return true;
    case RawDrop::HdRoi2: return s.nHdRoi == 2;
    case RawDrop::HdRoiAbove1: return s.nHdRoi > 1;
    case RawDrop::KeepZoomAndSuper1024: return keepZoom && super1024;
    case RawDrop::KeepZoom: return keepZoom;
    case RawDrop::KeepZoomOrNoSuper1024: return keepZoom || !super1024;
    }
    // Reached only by a rawDrop value outside the cases above; the resizer then stays.
    return false;
}

}  // namespace

// Copies the processing values into the save area. It must run before NeutraliseProcessing, which
// overwrites these same fields and reads the saved zoom. Image format and pixel depth are not
// taken here; EnableRawMode saves them itself before it changes them.
void COrvCamera::SaveProcessing() {
    const _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    RAW_MODE_SAVE& v = m_Settings.m_RawModeSave;
    v.nDynamicNr = s.nDynamicNr;
    v.nDynamicNr2 = s.nDynamicNr2;
    v.nSharpen = s.nSharpen;
    v.nGammaWord = GammaWordOf(s);
    v.nGammaLevelWord = GammaLevelWordOf(s);
    v.nBrightness = s.nBrightness;
    v.nContrast = s.nContrast;
    v.nHue = s.nHue;
    v.nSaturation = s.nSaturation;
    // Row by row; RestoreProcessing lists its nine pointers in this same order, so a change here
    // must be made there too.
    const uint32_t matrix[9] = {s.nWb11, s.nWb12, s.nWb13, s.nWb21, s.nWb22, s.nWb23, s.nWb31, s.nWb32, s.nWb33};
    for (int i = 0; i < 9; ++i) v.anColorMatrix[i] = matrix[i];
    v.nImgZoom = s.nImgZoom;
    v.nGaussFlt = s.nGaussFlt;
    v.nCiMode = s.nCiMode;
    v.nCiThr = s.nCiThr;
    v.nJpeg = s.nJpeg;
    v.nLut = s.nLut;
    v.bIrig = s.bIrig;
}

// Sets the processing fields to values that leave the image alone, then decides whether the
// resizer bits go as well. A field changed here must also be in SaveProcessing and
// RestoreProcessing, or its value is lost when raw mode ends.
void COrvCamera::NeutraliseProcessing(bool keepZoom) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& s = file.Settings;
    const CameraView cam = View();
    // With bFwFeature3 set, nDynamicNr2 stays as the user set it, and nDynamicNr does too unless
    // the check below clears it.
    if (file.bFwFeature3 == 0) {
        s.nDynamicNr = 0;
        s.nDynamicNr2 = 0;
    } else {
        // The P bodies of the P4 line on one hardware build keep only the first level.
        const CameraTraits& traits = m_Sensor.m_Traits;
        const bool p4Body = traits.line == SensorLine::P4 && traits.group == ModelGroup::P;
        const bool firstLevelOnly = m_Id.m_nHwVersion == kFirstLevelOnlyHwVersion &&
                                    m_Id.m_nFirmware < kFirstLevelOnlyFirmware &&
                                    file.nClockHz > kFirstLevelOnlyClockHz && p4Body;
        if (firstLevelOnly) s.nDynamicNr = 0;
    }
    // Switched on here rather than off; the user's own value comes back from the save area when
    // raw mode ends.
    if (m_Sensor.m_Traits.group == ModelGroup::Z && (m_FwInfo.Has(kFwIeee1588) || m_Id.m_bIrigInput != 0)) s.bIrig = 1;
    s.nSharpen = 0;
    PutGammaWords(s, kNeutralGammaWord, kNeutralLevelWord);
    s.nBrightness = kNeutralBrightness;
    s.nContrast = kNeutralContrast;
    s.nHue = kNeutralHue;
    s.nSaturation = kNeutralSaturation;
    s.nGaussFlt = 0;
    s.nCiThr = kCiThrOff;
    s.nCiMode = 0;
    s.nLut = 0;
    s.nJpeg = 0;
    // Ones on the diagonal and zeros elsewhere make the identity matrix, so no colour channel is
    // scaled or mixed with another.
    s.nWb11 = s.nWb22 = s.nWb33 = kFixedOneMatrix;
    s.nWb12 = s.nWb13 = s.nWb21 = s.nWb23 = s.nWb31 = s.nWb32 = 0;
    s.nImgZoom = kZoomNone;

    // Read from the save area because s.nImgZoom was set to 100 just above: with a user zoom of
    // 150 the settings now say 100, and only the saved value still tells that the image was
    // zoomed.
    const bool savedZoomed = m_Settings.m_RawModeSave.nImgZoom != kZoomNone;
    if (m_Sensor.m_Traits.trMini) {
        // These models have resizer bits of their own, cleared only for a caller that asks for
        // keepZoom; the common resizer bit below is not touched for them.
        if (keepZoom && (!cam.RealSize() || savedZoomed)) s.nPipeFlags &= ~kPipeTrMiniResizerBits;
        return;
    }
    if (keepZoom && savedZoomed) s.nPipeFlags &= ~kPipeResizerBit;
    if (!cam.RealSize() && DropsResizer(cam, s, keepZoom)) s.nPipeFlags &= ~kPipeResizerBit;
}

// Puts back what SaveProcessing took, so changes made to these fields during raw mode are lost.
// The resizer bits are not in the save area; they are worked out again at the end from the
// restored settings.
void COrvCamera::RestoreProcessing(bool keepZoom) {
    _CAMERA_SETTINGS& s = m_Settings.m_CamFile.Settings;
    const RAW_MODE_SAVE& v = m_Settings.m_RawModeSave;
    s.nDynamicNr = v.nDynamicNr;
    s.nDynamicNr2 = v.nDynamicNr2;
    s.nSharpen = v.nSharpen;
    PutGammaWords(s, v.nGammaWord, v.nGammaLevelWord);
    s.nBrightness = v.nBrightness;
    s.nContrast = v.nContrast;
    s.nHue = v.nHue;
    s.nSaturation = v.nSaturation;
    uint32_t* matrix[9] = {&s.nWb11, &s.nWb12, &s.nWb13, &s.nWb21, &s.nWb22, &s.nWb23, &s.nWb31, &s.nWb32, &s.nWb33};
    for (int i = 0; i < 9; ++i) *matrix[i] = v.anColorMatrix[i];
    s.nImgZoom = v.nImgZoom;
    s.nGaussFlt = v.nGaussFlt;
    s.nCiMode = v.nCiMode;
    s.nCiThr = v.nCiThr;
    s.nJpeg = v.nJpeg;
    s.nLut = v.nLut;
    s.bIrig = v.bIrig;

    const CameraView cam = View();
    const bool zoomed = v.nImgZoom != kZoomNone;
    if (m_Sensor.m_Traits.trMini) {
        // Not the exact reverse of NeutraliseProcessing: an image that is not at real size gets
        // the bits back whatever keepZoom says.
        if ((keepZoom && zoomed) || !cam.RealSize()) s.nPipeFlags |= kPipeTrMiniResizerBits;
        return;
    }
    if (zoomed) s.nPipeFlags |= kPipeResizerBit;
    // ChooseResizer is asked only after the fields above are restored, so it decides on the user's
    // settings and not on the neutral ones. The bit is only ever set here, never cleared.
    if (!cam.RealSize() && ChooseResizer(cam, s).resizer) s.nPipeFlags |= kPipeResizerBit;
}

// Mode 0 ends raw mode and other values turn it on, except modes 3 to 6 on text-protocol cameras,
// which change only nProcessingOff and return. The stored settings are changed first and sent to
// the camera only when write is set.
QV_ERROR COrvCamera::EnableRawMode(uint32_t mode, int write, int keepZoom) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& s = file.Settings;
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (IsTextProtocol(group)) {
        // Modes 4, 3, 6 and 5 set the two bits to 00, 01, 10 and 11 and return; modes 0 and 1 set
        // 00 and 11 and go on to the common path. Other bits are kept: mode 3 turns 0x6 into 0x5.
        switch (mode) {
        case 0:
        case 4:
            s.nProcessingOff &= ~(kTextProcessingBit0 | kTextProcessingBit1);
            if (mode == 4) return QV_ERR_NONE;
            break;
        case 3: s.nProcessingOff = (s.nProcessingOff | kTextProcessingBit0) & ~kTextProcessingBit1; return QV_ERR_NONE;
        case 6: s.nProcessingOff = (s.nProcessingOff | kTextProcessingBit1) & ~kTextProcessingBit0; return QV_ERR_NONE;
        case 1:
        case 5:
            s.nProcessingOff |= kTextProcessingBit0 | kTextProcessingBit1;
            if (mode == 5) return QV_ERR_NONE;
            break;
        default: break;
        }
    }
    RAW_MODE_SAVE& saved = m_Settings.m_RawModeSave;
    const bool on = mode != 0;
    const bool keep = keepZoom != 0;
    const bool earlyPipeline = m_Id.m_bNewGen != 0 && m_Id.m_nFirmware < kPipeFilterFirmware;
    // Saving again here would store the neutral values over the user's, and the later disable
    // would restore those. The write further down still takes place.
    if (on && m_Settings.m_bRawModeOn != 0) {
        // Already raw: the save area keeps the values from before raw mode.
    } else if (s.nExpMode < kExpModeXdr) {
        // Below kExpModeXdr only colour cameras change format and depth; the others keep theirs.
        if (m_Id.m_bColor != 0) {
            if (on) {
                saved.nImgFormat = s.nImgFormat;
                saved.nPixDepth = s.nPixDepth;
                if (m_Sensor.m_Traits.trMini && keep) {
                    const bool trmh = View().TrmhFirmware();
                    s.nPixDepth = trmh ? kTrmhRawDepth : kTrmRawDepth;
                    s.nImgFormat = 1;
                } else {
                    // A colour pixel's depth counts three channels and a raw pixel has one, so 24
                    // becomes 8.
                    s.nPixDepth /= 3;
                    s.nImgFormat = s.nImgFormat == kColourFormatWide ? 1 : 0;
                    if (earlyPipeline) s.nPipeFlags &= ~kPipeFilterBit2;
                }
            } else {
                s.nImgFormat = saved.nImgFormat;
                s.nPixDepth = saved.nPixDepth;
                if (earlyPipeline) s.nPipeFlags |= kPipeFilterBit2;
            }
        }
        if (on) {
            SaveProcessing();
            NeutraliseProcessing(keep);
        } else {
            RestoreProcessing(keep);
        }
    } else if (on) {
        // Starts from the model table's sensor bits, which GetInfo may replace. From kExpModeXdr
        // up, colour or not, the raw depth is the sensor's own: 12 bits give depth 12 and format
        // 1, 8 bits give depth 8 and format 0.
        uint32_t bits = m_Sensor.m_Traits.sensorBits, unused = 0;
        GetInfo(QVI_SENSOR_BITS, &bits, &unused);
        s.bRawFormatReplaced = 1;
        saved.nImgFormat = s.nImgFormat;
        saved.nPixDepth = s.nPixDepth;
        s.nPixDepth = bits;
        s.nImgFormat = bits > kDeepPixels ? 1 : 0;
        SaveProcessing();
        NeutraliseProcessing(keep);
    } else {
        s.bRawFormatReplaced = 0;
        // Format and depth go back before RestoreProcessing, which hands the settings to
        // ChooseResizer.
        s.nImgFormat = saved.nImgFormat;
        s.nPixDepth = saved.nPixDepth;
        RestoreProcessing(keep);
    }
    m_Settings.m_bRawModeOn = on ? 1 : 0;

    if (write != 0) {
        if (m_Id.m_bNewGen != 0) {
            // The settings written are the stored ones themselves, so the double exposure mode is
            // lent to them for this write only and the user's mode is put back afterwards.
            const uint32_t expMode = s.nExpMode;
            if (on && file.bFwXdrMerge != 0 && expMode == kExpModeExdr) s.nExpMode = kExpModeDouble;
            CameraWriteSettings(&s);
            s.nExpMode = expMode;
        } else if (group == ModelGroup::KF) {
            CameraWriteSettings(&s);
        }
    }
    return QV_ERR_NONE;
}
