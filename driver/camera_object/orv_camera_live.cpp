// A settings record made whole (validation) and applied (refresh), and the few
// parameters changed or read in the camera itself, under the port lock.
//
// Legend: r the settings record made whole and d the defaults it takes from;
// g a protocol group.
#include <algorithm>
#include <cstring>

#include "Pixform.h"
#include "camera/camera_parameters.h"
#include "camera/clock_steps.h"
#include "camera/info_values.h"
#include "camera/models/model_table.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/parameter_values.h"
#include "driver/port_lock.h"
#include "driver/xport.h"

namespace {

// A settings record is repaired in place by ValidateSettings; RefreshSettings then copies it over
// the camera file's current record and writes that to the camera. SetParameterToCamera and
// GetParameterFromCamera avoid the full write and handle one value through the port. The
// validation steps depend on their order: the binning comes before the ROI, the ROI before the
// windows inside it, the modes before the period, and the period before the exposure limit.
constexpr uint32_t kSharpenRegister = 752;
constexpr uint32_t kLiveTriggerA = 2015, kLiveTriggerB = 2016;  // camera parameters 133 and 134
constexpr uint32_t kCamParamTriggerA = 133, kCamParamTriggerB = 134;
constexpr int kLiveReadTries = 3;
constexpr uint32_t kPhaseOffsetLastFirmware = 168;  // the camera adds the phase offset itself above it

// Values validation puts back when they lie outside what the camera takes.
constexpr uint32_t kLevelMax = 7;  // Gaussian and sharpening levels
constexpr uint32_t kBrightnessMax = 50, kBrightnessNeutral = 25;
constexpr uint32_t kContrastMax = 20, kContrastNeutral = 10;
constexpr uint32_t kHueMax = 360, kHueNeutral = 180;
constexpr uint32_t kSaturationMax = 20, kSaturationNeutral = 10;
constexpr uint32_t kNetPerformMin = 100;
constexpr uint32_t kCiBits = (1u << 13) | (1u << 14);
constexpr uint32_t kAutoCalFirmware = 130;  // the camera calibrates by itself from here
constexpr uint32_t kColourDepth = 24, kGreyDepth = 8, kDeepGrey = 16;

bool NewFamily(ModelGroup g) { return g == ModelGroup::J || g == ModelGroup::P || g == ModelGroup::Z; }

// The low half comes first: wGamma 0x0064 and wGamma1 0x0001 give 0x00010064. Widening before the
// shift keeps a set top bit out of signed arithmetic.
uint32_t GammaWord(const _CAMERA_SETTINGS& r) { return r.wGamma | (uint32_t{r.wGamma1} << 16); }
uint32_t LevelWord(const _CAMERA_SETTINGS& r) { return r.wGammaLevel | (uint32_t{r.wGammaLevel1} << 16); }
void SetGammaWords(_CAMERA_SETTINGS& r, uint32_t gamma, uint32_t level) {
    r.wGamma = static_cast<uint16_t>(gamma);
    r.wGamma1 = static_cast<uint16_t>(gamma >> 16);
    r.wGammaLevel = static_cast<uint16_t>(level);
    r.wGammaLevel1 = static_cast<uint16_t>(level >> 16);
}

// The record's processing values back where the camera's defaults have them.
void TakeDefaults(_CAMERA_SETTINGS& r, const _CAMERA_SETTINGS& d) {
    // Binning, ROI, exposure mode, period, exposure and pixel depth are not in this list: an
    // unmarked record keeps the caller's values for them, and the later steps of ValidateSettings
    // work on those.
    std::memcpy(r.anDacSets, d.anDacSets, sizeof r.anDacSets);
    std::memcpy(r.anDacExSets, d.anDacExSets, sizeof r.anDacExSets);
    r.nWb11 = d.nWb11, r.nWb22 = d.nWb22, r.nWb33 = d.nWb33;
    r.nWb12 = d.nWb12, r.nWb13 = d.nWb13, r.nWb21 = d.nWb21, r.nWb23 = d.nWb23, r.nWb31 = d.nWb31, r.nWb32 = d.nWb32;
    r.nPipeFlags = d.nPipeFlags;
    r.nPipeFlags2 = d.nPipeFlags2;
    r.nFrames = d.nFrames;
    r.nImgZoom = d.nImgZoom;
    r.nCiMode = d.nCiMode;
    r.nCiThr = d.nCiThr;
    r.nNetPerform = d.nNetPerform;
    r.nLutChnMask = d.nLutChnMask;
    r.nDynamicNr = d.nDynamicNr;
    r.nDynamicNr2 = d.nDynamicNr2;
    r.nGaussFlt = d.nGaussFlt;
    r.nSharpenThr = d.nSharpenThr;
    SetGammaWords(r, GammaWord(d), LevelWord(d));
    r.nSharpen = d.nSharpen;
    r.nBrightness = d.nBrightness;
    r.nContrast = d.nContrast;
    r.nHue = d.nHue;
    r.nSaturation = d.nSaturation;
    // Step 4 of ValidateSettings picks the window by these three, so an unmarked record is
    // measured by the default's index and zoom, not by those it came with.
    r.nHdRoi = d.nHdRoi;
    r.nHdZoom = d.nHdZoom;
    r.nHdZoom2R = d.nHdZoom2R;
}

// A value that had to change counts as a correction.
struct Corrections {
    bool any = false;
    // Writing the value a field already holds leaves `any` alone, so callers can set a field
    // unconditionally, as the J6 centring does, without reporting a false correction.
    void Set(uint32_t& field, uint32_t value) {
        if (field != value) any = true;
        field = value;
    }
};

}  // namespace

// QV_ERR_BAD_RECORD_SIZE here means that the record was corrected, not refused: it is complete and
// marked on both results. Replaced processing values and a filled-in pixel depth of 0 are not
// counted as corrections.
QV_ERROR COrvCamera::ValidateSettings(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    _CAMERA_SETTINGS& r = *record;
    const _CAMERA_SETTINGS& d = m_Settings.m_DefSettings;
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    const CameraTraits& traits = m_Sensor.m_Traits;
    const bool marked = r.nValidated == SETTINGS_VALIDATED;
    Corrections fix;

    // 1-2. The processing values: repaired where a validated record went astray,
    // else taken from the defaults.
    if (marked) {
        if (r.nFrames == 0) r.nFrames = d.nFrames;
        if (r.nImgZoom == 0) r.nImgZoom = d.nImgZoom;
        if (r.nNetPerform < kNetPerformMin) r.nNetPerform = d.nNetPerform;
        // An out-of-range value goes to off or neutral, not to the nearest limit: brightness 50
        // stays, 51 becomes 25, and a sharpening level of 8 becomes 0.
        if (r.nGaussFlt > kLevelMax) r.nGaussFlt = 0;
        if (r.nSharpen > kLevelMax) r.nSharpen = 0;
        if (r.nBrightness > kBrightnessMax) r.nBrightness = kBrightnessNeutral;
        if (r.nContrast > kContrastMax) r.nContrast = kContrastNeutral;
        if (r.nHue > kHueMax) r.nHue = kHueNeutral;
        if (r.nSaturation > kSaturationMax) r.nSaturation = kSaturationNeutral;
        uint32_t gamma = GammaWord(r), level = LevelWord(r);
        FixGammaValues(gamma, level);
        SetGammaWords(r, gamma, level);
    } else {
        TakeDefaults(r, d);
        // This must follow TakeDefaults, which overwrites the whole flag word. A default nCiMode
        // of 0 sets both bits, any other mode clears both: flags 0x0001 become 0x6001 or stay
        // 0x0001.
        if (!traits.trMini) r.nPipeFlags = d.nCiMode == 0 ? r.nPipeFlags | kCiBits : r.nPipeFlags & ~kCiBits;
    }

    // 3. The binning again, for its maxima.
    SetParameter(&r, QVP_BINNING, r.nBinning);

    // 4. The ROI.
    const RoiFamily family = traits.roiFamily;
    const bool j7 = family == RoiFamily::J7, j8 = family == RoiFamily::J8;
    const bool hdResized = traits.hdResizer && r.nHdZoom2R == 0 && (j7 || j8);
    // The J3 HD body picks its window by every index; the others take window 2.
    const bool j3Index = family == RoiFamily::J3 && !traits.j3ByHdRoi && r.nHdRoi == 2;
    const bool p5Index = family == RoiFamily::P5 && r.nHdRoi > 1;
    const bool z5Index = family == RoiFamily::Z5 && r.nHdRoi > 1;
    const bool j10Index = family == RoiFamily::J10 && r.nHdRoi > 1;
    const bool j6Index = family == RoiFamily::J6 && m_Id.m_bNewGen != 0 && r.nHdRoi > 1;
    if (hdResized) {
        uint32_t marginX = 0, marginY = 0, width = r.nRoiWidth, height = r.nRoiHeight;
        if (j7)
            J7IndexToResizedSizeMax(r.nHdRoi, r.nHdZoom, marginX, marginY, width, height);
        else
            J8IndexToResizedSizeMax(r.nHdRoi, r.nHdZoom, marginX, marginY, width, height);
        r.nRoiWidth = width;
        r.nRoiHeight = height;
        // The offset may only use what the margin leaves: width 1000 and margin 400 cap it at 600.
        // A margin wider than the window gives 0, where the unsigned subtraction would wrap to a
        // huge limit.
        r.nHdZoomX = std::min(r.nHdZoomX, width > marginX ? width - marginX : 0);
        r.nHdZoomY = std::min(r.nHdZoomY, height > marginY ? height - marginY : 0);
        // In this branch the position is carried by nHdZoomX and nHdZoomY; the other branches do
        // the reverse and zero those two.
        r.nRoiX = r.nRoiY = 0;
    } else if (j3Index || p5Index || z5Index || j10Index || j6Index) {
        if (j3Index)
            J3IndexToResizedROI(2, r.nRoiX, r.nRoiY, r.nRoiWidth, r.nRoiHeight);
        else if (p5Index)
            P5IndexToResizedROI(r.nHdRoi, r.nRoiX, r.nRoiY, r.nRoiWidth, r.nRoiHeight);
        else if (z5Index)
            Z5IndexToResizedROI(r.nHdRoi, r.nRoiX, r.nRoiY, r.nRoiWidth, r.nRoiHeight);
        else if (j10Index)
            J10IndexToResizedROI(r.nHdRoi, r.nRoiX, r.nRoiY, r.nRoiWidth, r.nRoiHeight);
        else
            J6HdIndexWindow(r.nHdRoi, r.nRoiX, r.nRoiY, r.nRoiWidth, r.nRoiHeight);
        r.nHdZoomX = r.nHdZoomY = 0;
    } else {
        if (r.nRoiWidth == 0 || r.nRoiWidth > r.nMaxWidth) fix.Set(r.nRoiWidth, r.nMaxWidth);
        if (r.nRoiHeight == 0 || r.nRoiHeight > r.nMaxHeight) fix.Set(r.nRoiHeight, r.nMaxHeight);
        if (family == RoiFamily::J6) {  // the J6's windows are centred
            // With a maximum of 1920 and a width of 1280 the window starts at 320, whatever
            // position was asked for.
            fix.Set(r.nRoiX, (r.nMaxWidth - r.nRoiWidth) / 2);
            fix.Set(r.nRoiY, (r.nMaxHeight - r.nRoiHeight) / 2);
        } else {
            // The sizes were brought within the maxima above, so this subtraction can't wrap. With
            // a maximum of 1920 and a width of 1280, a start of 700 is pulled back to 640.
            if (r.nRoiX > r.nMaxWidth - r.nRoiWidth) fix.Set(r.nRoiX, r.nMaxWidth - r.nRoiWidth);
            if (r.nRoiY > r.nMaxHeight - r.nRoiHeight) fix.Set(r.nRoiY, r.nMaxHeight - r.nRoiHeight);
        }
        r.nHdZoomX = r.nHdZoomY = 0;
    }

    // 5. The windows inside the ROI.
    r.nRoiPixels = r.nRoiWidth * r.nRoiHeight;
    CheckAEParameters(&r);
    CheckMTParameters(&r);
    r.nAeMinExp = std::min(r.nAeMinExp, r.nAeMaxExp);
    r.nAeExpStep = std::min(r.nAeExpStep, r.nAeMaxExp);

    // 6. Modes the camera lacks.
    uint32_t hasPlus = 0, second = 0;
    GetInfo(QVI_HAS_PLUS, &hasPlus, &second);
    // hasPlus starts at 0, so a query that leaves it unwritten counts as a camera without the
    // mode.
    if (r.bPlus != 0 && hasPlus == 0) fix.Set(r.bPlus, 0);
    if (r.nExpMode == kExpModeXdr && m_Id.m_bExpMode2 == 0) fix.Set(r.nExpMode, kExpModeSingle);

    // 7-8. Period and exposure within the camera's limits.
    if (const uint32_t minPeriod = ComputeMinPeriod(&r, 0); r.nPeriodNs < minPeriod) {
        fix.any = true;
        // SetParameter is used instead of an assignment because the record also holds the period
        // in clock steps, which have to follow the nanoseconds.
        SetParameter(&r, QVP_PERIOD, minPeriod);
    }
    // The limit is worked out from the record after any raised period is in it; taken earlier, it
    // would belong to the old period.
    const uint32_t maxExposure = ComputeMaxExposure(&r);
    if (r.nExposureNs > maxExposure) {
        fix.any = true;
        SetParameter(&r, QVP_EXPOSURE, maxExposure);
    } else if (r.nExposureNs < file.nMinExposureNs) {
        fix.any = true;
        // An exposure of 0 counts as unset and takes the default, capped at the maximum. A real
        // but short one is raised: 400 with a minimum of 1000 becomes 1000.
        const uint32_t exposure = r.nExposureNs == 0 ? std::min(d.nExposureNs, maxExposure) : file.nMinExposureNs;
        SetParameter(&r, QVP_EXPOSURE, exposure);
    }

    // 9. Pixel depth within what the sensor delivers.
    if (r.nPixDepth == 0) {
        const bool colour = m_Id.m_bColor != 0;
        r.nPixDepth = colour ? kColourDepth : kGreyDepth;
        r.nImgFormat = colour ? IMG_FMT_BGR24 : IMG_FMT_MONO8;
    } else {
        uint32_t bits = 0;
        GetInfo(QVI_SENSOR_BITS, &bits, &second);
        if (r.nExpMode >= kExpModeExdr) bits += 2;
        // Depths up to 16 are held against one channel, deeper ones against three. With 12 bits,
        // depth 16 drops to 12 as MONO16 and depth 48 to 36 as BGR48; a depth that fits keeps its
        // format.
        if (r.nPixDepth <= kDeepGrey && r.nPixDepth > bits) {
            fix.Set(r.nPixDepth, bits);
            r.nImgFormat = bits == kGreyDepth ? IMG_FMT_MONO8 : IMG_FMT_MONO16;
        } else if (r.nPixDepth > kDeepGrey && r.nPixDepth > 3 * bits) {
            fix.Set(r.nPixDepth, 3 * bits);
            r.nImgFormat = 3 * bits == kColourDepth ? IMG_FMT_BGR24 : IMG_FMT_BGR48;
        }
    }

    // 10. The noise-reduction choices.
    if (!marked) {
        r.bNoiseSens = 1;
        r.bNoiseRed = 1;
        r.bNoiseApsc = 0;
        r.bNoiseAuto = 0;
        r.bNoiseDkCol = d.bNoiseDkCol;
    } else {
        if (r.bNoiseRed != 0) r.bNoiseAuto = 0;
        if (r.bNoiseSens != 0) r.bNoiseApsc = 0;
    }
    if (m_Id.m_bNewGen != 0 && m_Id.m_nFirmware < kAutoCalFirmware) {
        // This has to come after the exclusions above. There bNoiseAuto survives only with
        // bNoiseRed off; here the older firmware gets both switched on. In the opposite order
        // bNoiseAuto would be cleared again.
        if (r.bNoiseAuto != 0) r.bNoiseRed = 1;
        if (r.bNoiseApsc != 0) r.bNoiseSens = 1;
    }

    // 11-13. The flag words, the resizer, the marker.
    const bool text = traits.group == ModelGroup::KF || traits.group == ModelGroup::BN;
    StoreRecModeFlags(r, text, r.nRecMode);
    StoreTrigInFlags(r, text, r.nTrigInCfg);
    StoreExpModeFlags(r, r.nExpMode);
    if (NewFamily(traits.group) && m_Id.m_bNewGen != 0 && !marked) SetResizerFlag(&r);
    // From now on validation repairs this record instead of loading defaults over it, so
    // processing values changed later survive the next call.
    r.nValidated = SETTINGS_VALIDATED;
    return fix.any ? QV_ERR_BAD_RECORD_SIZE : QV_ERR_NONE;
}

QV_ERROR COrvCamera::RefreshSettings(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    QV_ERROR busy = QV_ERR_NONE;
    if (m_Acq.m_bLive == 0 && m_Sensor.m_Traits.group != ModelGroup::Z) {
        uint32_t status = 0;
        if (CameraAvailable(&status) == QV_ERR_BUSY) busy = QV_ERR_BUSY;
    }
    // The result is dropped, so the caller learns of corrections only from the record, which is
    // changed in place.
    if (record->nValidated != SETTINGS_VALIDATED) ValidateSettings(record);
    _CAMERA_SETTINGS& current = m_Settings.m_CamFile.Settings;
    std::memcpy(&current, record, sizeof current);
    // The current record already holds the new settings although the camera has not received them,
    // and m_bPlusChanged stays set, so a later call still does the reset.
    if (busy != QV_ERR_NONE) return busy;

    // A player's multi-point planes are the recording's own: a reset would
    // replace them with the host's file or neutral values.
    const CameraView view = View();
    const bool recordingPlanes = (view.RawPlayer() || view.FlashPlayer()) && !m_Cal.m_apMultiPscBuf[0].Empty();
    if (m_Control.m_bPlusChanged != 0 && m_Settings.m_CamFile.bCalibLoaded != 0 && !recordingPlanes) {
        const bool secondBank = current.bPlus != 0 && !m_Cal.m_apBkgBuf2[0].Empty();
        // A failure leaves no multi-point calibration in use: there is nothing
        // else to do about it here, the settings are written all the same.
        AllocAndResetMultiPSCBuffers(m_Cal.m_apMultiPscBuf[0].Empty() ? 1 : 0, secondBank ? 1 : 0, 0);
    }
    m_Control.m_bPlusChanged = 0;
    const QV_ERROR result = CameraWriteSettings(&current);
    // A chosen clock speed may have moved the steps.
    if (m_Sensor.m_Traits.selectableClock && m_Settings.m_CamFile.nSensorVariant != 0) {
        // CameraWriteSettings worked on the current record, not on the caller's, whose step counts
        // would otherwise be stale.
        record->nExposureSteps = current.nExposureSteps;
        record->nPeriodSteps = current.nPeriodSteps;
    }
    return result;
}

QV_ERROR COrvCamera::SetParameterToCamera(QV_PARAM id, uint32_t value) {
    const ModelGroup group = m_Sensor.m_Traits.group;
    if ((!NewFamily(group) && group != ModelGroup::PciX) || View().RawPlayer()) return QV_ERR_NOT_SUPPORTED;
    // The lens positions have no port write of their own below; they go through SetParameter
    // alone, with the lock held.
    const bool lens = id == QVP_LENS_POSITION || id == QVP_IRIS_POSITION || id == QVP_ZOOM_POSITION;
    const bool listed = id == QVP_EXPOSURE || id == QVP_PERIOD || id == QVP_SHARPEN || lens || id == kLiveTriggerA ||
                        id == kLiveTriggerB;
    if (!listed) return QV_ERR_NOT_SUPPORTED;

    // Held until the return, so the current record and the camera change together; without the
    // lock neither is touched.
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    _CAMERA_SETTINGS& current = m_Settings.m_CamFile.Settings;
    if (id == kLiveTriggerA || id == kLiveTriggerB) {
        // The value goes out as given, under the camera's own number (2015 becomes 133), and is
        // not kept in the current record.
        m_pPort->SetPortParameter(id == kLiveTriggerA ? kCamParamTriggerA : kCamParamTriggerB, value);
        return QV_ERR_NONE;
    }
    const QV_ERROR result = SetParameter(&current, id, value);
    if (id == QVP_EXPOSURE) {
        // The camera takes clock steps, so the count that SetParameter left in the record is sent,
        // not the caller's value.
        m_pPort->SetPortParameter(CameraParameter<QVP_EXPOSURE>(), current.nExposureSteps);
    } else if (id == QVP_PERIOD) {
        m_pPort->SetPortParameter(CameraParameter<QVP_PERIOD>(), current.nPeriodSteps);
    } else if (id == QVP_SHARPEN) {
        m_pPort->SetPortParameter(CameraParameter<QVP_SHARPEN>(), value);
        if (!m_Sensor.m_Traits.trMini) m_pPort->WriteRegister(kSharpenRegister, value);
    }
    return result;
}

QV_ERROR COrvCamera::GetParameterFromCamera(QV_PARAM id, uint32_t* value) {
    if (value == nullptr) return QV_ERR_BAD_PARAMETER;
    if (!NewFamily(m_Sensor.m_Traits.group) || View().RawPlayer())
        return GetParameter(&m_Settings.m_CamFile.Settings, id, value);

    uint32_t camera = 0;
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        bool read = false;
        // The first successful read ends the loop; after three failures the caller's value is left
        // untouched.
        for (int attempt = 0; attempt < kLiveReadTries && !read; ++attempt)
            read = m_pPort->GetPortParameter(id, &camera) == 0;
        if (!read) return QV_ERR_FAILED;
    }
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    if (id == QVP_EXPOSURE) {
        // The offset is in steps and must come off before the conversion: a reading of 1050 with
        // an offset of 50 is 1000 steps. Firmware 168 still needs this, 169 does not.
        if (m_Id.m_nFirmware <= kPhaseOffsetLastFirmware) camera -= m_Sensor.m_anExpPhaseOfs[0];
        camera = Steps2NS(file.nClockHz, file.nClockDivider, camera);
    } else if (id == QVP_PERIOD) {
        camera = Steps2NS(file.nClockHz, file.nClockDivider, camera);
    }
    *value = camera;
    return QV_ERR_NONE;
}
