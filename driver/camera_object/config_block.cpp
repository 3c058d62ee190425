// The configuration block's words as a settings record, and the camera's ROI
// as the user's. The map of plain copies is data; what a camera value needs
// before it can stand in a record (defaults for 0, ranges, halving of pair
// recordings, the ROI conversion) follows it in code, in the order the
// conversion makes it. ConvertConfigStructEx makes the same conversion with
// fewer repairs: its differences are the switches of one rule record.
//
// Legend: b the configuration block's bytes; R the settings record it becomes;
// W, H the size a camera's ROI takes; x, y, w, h the record's ROI (its corner,
// width and height) and b its binning where a number.
#include "driver/camera_object/config_block.h"

#include <cstring>
#include <iterator>

#include "camera/clock_steps.h"
#include "camera/frame_size.h"
#include "camera/models/interface_types.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"
#include "camera/sensor_constants.h"
#include "camera/settings_read_rules.h"
#include "camera/ssd_address.h"
#include "driver/camera_object/parameter_values.h"
#include "driver/settings_attributes.h"
#include "platform/byte_order.h"

namespace config_block {

bool HasMagic(std::span<const uint8_t> bytes) {
    return bytes.size() >= kMagicBytes && std::memcmp(bytes.data(), "GFCJ9010", kMagicBytes) == 0;
}

}  // namespace config_block

namespace {

using namespace config_block;

// Words copied as they stand into the record's field of that offset, in the
// block's order.
struct PlainCopy {
    uint16_t block;
    uint16_t field;  // byte offset in the settings record
};
// clang-format off
constexpr PlainCopy kPlainCopies[] = {
    {kGain, 392},       {kImgFormat, 32},    {kPixDepth, 44},     {kPixDepth, 876},    {kPixGain, 56},
    {kRecMode, 428},    {kExpMode, 464},     {kSyncInCfg, 472},   {kSyncInDeb, 496},   {kSyncInDel, 500},
    {kTrigInCfg, 460},  {kTrigInDeb, 480},   {kTrigInDel, 484},   {kSyncOutCfg, 476},  {kSyncOutWid, 488},
    {kSyncOutDel, 492}, {kHdmiMode, 504},    {kRoiX, 16},         {kRoiY, 20},         {kIrig, 468},
    {kNetPerform, 424}, {kPlus, 412},        {kPreTrig, 456},     {kBrocLen, 432},     {kPrevMode, 508},
    {kColourMatrix + 0, 436},  {kColourMatrix + 4, 512},  {kColourMatrix + 8, 516},
    {kColourMatrix + 12, 520}, {kColourMatrix + 16, 440}, {kColourMatrix + 20, 524},
    {kColourMatrix + 24, 528}, {kColourMatrix + 28, 532}, {kColourMatrix + 32, 444},
    {kVideoMode, 408},  {kFirstFrameIdx, 536}, {kBinning, 36},    {kStartAddrLo, 540}, {kStartAddrHi, 544},
    {kBrocTotLen, 548}, {kGammaWord, 448},   {kDynamicNr, 720},   {kSharpen, 716},     {kBrightness, 556},
    {kContrast, 560},   {kHue, 564},         {kSaturation, 568},
    {kMotionTrigger + 0, 728},  {kMotionTrigger + 4, 732},  {kMotionTrigger + 8, 736},
    {kMotionTrigger + 12, 740}, {kMotionTrigger + 16, 744}, {kMotionTrigger + 20, 748},
    {kProp, 784},       {kAeWindow + 0, 760}, {kAeWindow + 4, 764}, {kAeWindow + 8, 768}, {kAeWindow + 12, 772},
    {kAeReference, 776}, {kSyncOutAlign, 792}, {kHdRoi, 808},     {kGaussFlt, 812},    {kSharpenThr, 816},
    {kJpeg, 892},       {kCiThr, 800},       {kLut, 836},         {kGammaLevelWord, 940}, {kFrames, 452},
    {kDynamicNr2, 888}, {kJpegQual, 936},    {kSyncInJitter, 956}, {kSyncInDiv, 960},
};
// clang-format on

// What tells the two conversions apart; ConvertConfigStructEx leaves out what
// its switch clears.
struct ConversionRules {
    bool fromCurrent;           // the record starts as the current settings
    bool roiMaxForZero;         // a width or height of 0 reads as the maximum
    bool orientationChecked;    // rotation and flip above 3 read as 0
    bool hdZoomOnHdModelsOnly;  // HD zoom words only on the HD-resizer models, 2R as a flag
    bool roiNeedsCameraSize;    // the ROI conversion runs only with both camera sizes
    bool darkColumnBit;         // the dark-column correction from the pipeline word
    bool frameRepairs;          // frames 0 read 100, pair recordings halved
    bool valueChecks;           // JPEG quality, second level, threshold and LUT ranges, gamma repair
    bool zeroExposureOneNs;     // an exposure of 0 steps reads as 1 ns
    bool modeFlags;             // the flag words follow the modes at the end
};
constexpr ConversionRules kRecordingRules{.fromCurrent = true,
                                          .roiMaxForZero = true,
                                          .orientationChecked = true,
                                          .hdZoomOnHdModelsOnly = true,
                                          .roiNeedsCameraSize = false,
                                          .darkColumnBit = true,
                                          .frameRepairs = true,
                                          .valueChecks = true,
                                          .zeroExposureOneNs = false,
                                          .modeFlags = true};
constexpr ConversionRules kDiskDirectoryRules{.fromCurrent = false,
                                              .roiMaxForZero = false,
                                              .orientationChecked = false,
                                              .hdZoomOnHdModelsOnly = false,
                                              .roiNeedsCameraSize = true,
                                              .darkColumnBit = false,
                                              .frameRepairs = false,
                                              .valueChecks = false,
                                              .zeroExposureOneNs = true,
                                              .modeFlags = false};

constexpr uint32_t kOrientationLimit = 3;
constexpr uint32_t kSecondNrLimit = 30;
constexpr uint32_t kSecondNrDefault = 2;
constexpr uint32_t kCiThrLimit = 256;
constexpr uint32_t kCiThrDefault = 64;
constexpr uint32_t kLutLimit = 7;
constexpr uint32_t kPipe2RIsSet = 1;

uint32_t Word(std::span<const uint8_t, kBytes> b, size_t offset) { return LoadLE32(&b[offset]); }

void ConvertBlock(const CameraView& cam, std::span<const uint8_t, kBytes> b, _CAMERA_SETTINGS& R,
                  const ConversionRules& rules) {
    const _CAMERA_FILE& file = cam.file;
    if (rules.fromCurrent) {
        R = file.Settings;
        R.nSize = sizeof(_CAMERA_SETTINGS);
    }
    auto* bytes = reinterpret_cast<uint8_t*>(&R);
    for (const PlainCopy& c : kPlainCopies) StoreLE32(bytes + c.field, Word(b, c.block));

    R.nExposureSteps = Word(b, kExposureSteps);
    R.nExposureNs = Steps2NS(file.nClockHz, file.nClockDivider, R.nExposureSteps);
    if (rules.zeroExposureOneNs && R.nExposureSteps == 0) R.nExposureNs = 1;
    R.nRoiWidth = Word(b, kRoiWidth);
    R.nRoiHeight = Word(b, kRoiHeight);
    if (rules.roiMaxForZero) {
        if (R.nRoiWidth == 0) R.nRoiWidth = R.nMaxWidth;
        if (R.nRoiHeight == 0) R.nRoiHeight = R.nMaxHeight;
    }
    const uint32_t orientation = Word(b, kOrientation);
    R.nRotAngle = orientation & 0xFFFF;
    R.nFlip = orientation >> 16;
    if (rules.orientationChecked) {
        if (R.nRotAngle > kOrientationLimit) R.nRotAngle = 0;
        if (R.nFlip > kOrientationLimit) R.nFlip = 0;
    }
    if (!rules.hdZoomOnHdModelsOnly || cam.traits.hdResizer) {
        R.nHdZoom = Word(b, kHdZoom);
        R.nHdZoomX = Word(b, kHdZoomX);
        R.nHdZoomY = Word(b, kHdZoomY);
        R.nHdZoom2R = rules.hdZoomOnHdModelsOnly ? (Word(b, kHdZoom2R) == kPipe2RIsSet ? 1 : 0) : Word(b, kHdZoom2R);
    } else {
        R.nHdZoom = R.nHdZoomX = R.nHdZoomY = R.nHdZoom2R = 0;
    }
    if (rules.darkColumnBit && DarkColumnFromPipeline(cam))
        R.bNoiseDkCol = (Word(b, kPipeFlags) & kPipeDarkColumnBit) != 0 ? 1 : 0;

    const uint32_t camWidth = Word(b, kCamRoiWidth), camHeight = Word(b, kCamRoiHeight);
    if (!rules.roiNeedsCameraSize || (camWidth != 0 && camHeight != 0)) {
        FixCameraResolutionAndRecordMode(cam, R, camWidth, camHeight);
    } else {
        ApplyExposureModeFlag(R);
    }
    R.nRoiPixels = R.nRoiWidth * R.nRoiHeight;

    R.nPeriodSteps = Word(b, kPeriodSteps);
    R.nPeriodNs = Steps2NS(file.nClockHz, file.nClockDivider, R.nPeriodSteps);
    if (rules.frameRepairs) {
        R.nFrames = FramesRead(R.nFrames);
        if (R.nExpMode == kExpModeExdr) HalvePairRecording(R);
    }
    if (rules.valueChecks) {
        uint32_t gamma = GammaWordOf(R), level = GammaLevelWordOf(R);
        FixGammaValues(gamma, level);
        PutGammaWords(R, gamma, level);
        R.nJpegQual = JpegQualityRead(R.nJpegQual);
        if (!cam.Fw().Has(kFwSecondNoiseReduction))
            R.nDynamicNr2 = 0;
        else if (R.nDynamicNr2 < 1 || R.nDynamicNr2 > kSecondNrLimit)
            R.nDynamicNr2 = kSecondNrDefault;
    }
    if (cam.traits.trMini) {
        R.nSharpen /= kTrMiniSharpenDivisor;
        R.nSharpenThr >>= kTrMiniSharpenThrShift;
    }
    R.nDgrSize = kDatagramBaseBytes;
    if (AddressesRecorderDisk(R.nProp)) ConvertSSDAddress(R.nStartAddrLo, R.nStartAddrHi, 0);
    if (rules.valueChecks) {
        if (R.nCiThr >= kCiThrLimit) R.nCiThr = kCiThrDefault;
        if (R.nLut >= kLutLimit) R.nLut = 0;
    }
    R.bNoiseSens = 1;
    R.bNoiseRed = 1;
    R.bNoiseApsc = 0;
    R.bNoiseAuto = 0;
    if ((cam.id.capabilities & kCapsPipelineInCamera) == 0) {
        R.nPipeFlags = Word(b, kPipeFlags) | kPipe12BitFlag;
        R.nPipeFlags2 = Word(b, kPipeFlags2);
    } else {
        R.nPipeFlags = 0;
        R.nPipeFlags2 = 0;
    }
    if (cam.traits.trMini) {
        if (cam.FlashPlayer()) R.nPipeFlags &= ~kPipe12BitFlag;
    } else {
        ApplyCiThreshold(R);
    }
    if (rules.modeFlags) ApplyModeFlags(R);
    R.nFrameSize = ComputeFrameSize(cam, R, 0);
    R.nValidated = SETTINGS_VALIDATED;
}

// How the camera's ROI becomes the user's, by the sensor's conversions.
enum class CamRoi : uint8_t {
    None,
    J6,
    P5Index,
    Z5,
    J3Index,
    J3S,
    J4,
    Hd,
    J10,
    DarkRows,
    Z7,
    Z9,
    TR7,
};

CamRoi CamRoiOf(const CameraView& cam) {
    switch (cam.traits.roiFamily) {
    case RoiFamily::J6: return CamRoi::J6;
    case RoiFamily::P5: return CamRoi::P5Index;
    case RoiFamily::Z5: return CamRoi::Z5;
    case RoiFamily::J3: return CamRoi::J3Index;
    case RoiFamily::J3S: return CamRoi::J3S;
    case RoiFamily::J4: return CamRoi::J4;
    case RoiFamily::J7:
    case RoiFamily::J8: return CamRoi::Hd;
    case RoiFamily::J10: return CamRoi::J10;
    case RoiFamily::Z7: return CamRoi::Z7;
    case RoiFamily::Z9:
    case RoiFamily::TR9M: return CamRoi::Z9;
    case RoiFamily::TR7:
    case RoiFamily::TR7M: return CamRoi::TR7;
    case RoiFamily::None: break;
    }
    // The fixed-window J10 and its sibling without a resizer still lose their dark rows.
    return cam.traits.zoomAdjust == ZoomAdjust::DarkRowsCols ? CamRoi::DarkRows : CamRoi::None;
}

uint32_t LessOrZero(uint32_t value, uint32_t less) { return value > less ? value - less : 0; }

constexpr uint32_t kRealDarkColumns = 32;  // what a real-size width carries besides the image
constexpr uint32_t kHdZoomLimit = 14;

// Real-size widths lose their dark columns, heights their dark rows.
void Clamp(const CameraView& cam, _CAMERA_SETTINGS& R) {
    R.nRoiWidth = R.nRoiWidth > R.nMaxWidth ? R.nMaxWidth : LessOrZero(R.nRoiWidth, kRealDarkColumns);
    R.nRoiHeight = LessOrZero(R.nRoiHeight, cam.darkRows);
}

void DarkRows(const CameraView& cam, _CAMERA_SETTINGS& R) { R.nRoiHeight = LessOrZero(R.nRoiHeight, cam.darkRows); }

}  // namespace

void ApplyExposureModeFlag(_CAMERA_SETTINGS& R) {
    if (R.nExpMode == kExpModeSingle || R.nExpMode == kExpModeXdr)
        R.nFlags1 &= ~kFlags1DoubleExposure;
    else
        R.nFlags1 |= kFlags1DoubleExposure;
}

void ApplyModeFlags(_CAMERA_SETTINGS& R) {
    if (R.nRecMode == 0) {
        R.nFlags1 &= ~kFlags1RecordMode;
        R.nFlags2 &= ~kFlags2RecordMode;
    } else {
        R.nFlags1 |= kFlags1RecordMode;
        R.nFlags2 |= kFlags2RecordMode;
    }
    if (R.nTrigInCfg == 0) {
        R.nFlags2 &= ~(kFlags2TriggerIn | kFlags2TriggerInEdge);
    } else if (R.nTrigInCfg == 1 || R.nTrigInCfg == 2) {
        R.nFlags2 = (R.nFlags2 | kFlags2TriggerIn) & ~kFlags2TriggerInEdge;
    }
    ApplyExposureModeFlag(R);
}

void FixCameraResolutionAndRecordMode(const CameraView& cam, _CAMERA_SETTINGS& R, uint32_t W, uint32_t H) {
    ApplyModeFlags(R);
    const auto& id = cam.id;
    const bool realSize = cam.RealSize();
    // A binning the sensor does not have reads as none.
    if (R.nBinning > kBinningLargest) R.nBinning = 0;
    uint32_t b = R.nBinning;
    if (cam.traits.j3ByHdRoi && !realSize) {
        b = 0;
        R.nMaxWidth = cam.file.nMaxWidth;
        R.nMaxHeight = cam.file.nMaxHeight;
    } else {
        const int super1024 = static_cast<int>(cam.file.bSuper1024);
        R.nMaxWidth = Binning2WidHgt(id.modelCode, id.subModel, cam.file.nSensorVariant, super1024, b, 1);
        R.nMaxHeight = Binning2WidHgt(id.modelCode, id.subModel, cam.file.nSensorVariant, super1024, b, 0);
    }
    if (cam.RawPlayer()) return;

    uint32_t &x = R.nRoiX, &y = R.nRoiY, &w = R.nRoiWidth, &h = R.nRoiHeight;
    const uint32_t hdRoi = R.nHdRoi;
    switch (CamRoiOf(cam)) {
    case CamRoi::J6:
        if (id.newGen != 0) {
            w = W;
            h = H;
            x = LessOrZero(R.nMaxWidth, W) / 2;
            y = LessOrZero(R.nMaxHeight, H) / 2;
            return;  // the camera's window is not binned again
        }
        J6RealToResizedROI(w, h, x, y, w, h);
        break;
    case CamRoi::P5Index:
        if (hdRoi > 1 && !realSize) P5IndexToResizedROI(hdRoi, x, y, w, h);
        break;
    case CamRoi::Z5:
        if (realSize) break;
        if (hdRoi <= 1)
            Z5RealToResizedROI(x, y, w, h, W, H, x, y, w, h);
        else
            Z5IndexToResizedROI(hdRoi, x, y, w, h);
        break;
    case CamRoi::J3Index:
        if (!realSize && (cam.traits.j3ByHdRoi || hdRoi == 2)) J3IndexToResizedROI(hdRoi, x, y, w, h);
        break;
    case CamRoi::J3S:
        if (realSize) {
            Clamp(cam, R);
        } else {
            DarkRows(cam, R);
            J3SRealToResizedROI(x, y, w, h, W, H, x, y, w, h);
        }
        break;
    case CamRoi::J4:
        if (cam.file.bSuper1024 != 0) {
            if (w == R.nMaxWidth) w = (W != 0 ? W : R.nMaxWidth) * (b + 1);
        } else if (id.newGen != 0 || (cam.traits.group == ModelGroup::J && cam.file.nSensorVariant == 1)) {
            Clamp(cam, R);
        } else {
            DarkRows(cam, R);
        }
        break;
    case CamRoi::Hd:
        if (realSize) {
            Clamp(cam, R);
            break;
        }
        if (R.nHdZoom > kHdZoomLimit) R.nHdZoom = 0;
        if (R.nHdZoom == 0) R.nHdZoomX = R.nHdZoomY = 0;
        if (cam.traits.roiFamily == RoiFamily::J7) {
            if (R.nHdZoom2R != 0)
                J7RealToResizedROI(hdRoi, x, y, w, h, W, H, x, y, w, h);
            else
                J7IndexToResizedROI(hdRoi, x, y, w, h);
        } else {
            if (R.nHdZoom2R != 0)
                J8RealToResizedROI(hdRoi, x, y, w, h, W, H, x, y, w, h);
            else
                J8IndexToResizedROI(hdRoi, x, y, w, h);
        }
        break;
    case CamRoi::J10:
        DarkRows(cam, R);
        if (realSize) break;
        if (hdRoi <= 1)
            J10RealToResizedROI(x, y, w, h, W, H, x, y, w, h);
        else
            J10IndexToResizedROI(hdRoi, x, y, w, h);
        break;
    case CamRoi::DarkRows: DarkRows(cam, R); break;
    case CamRoi::Z7:
        if (!realSize) Z7RealToResizedROI(x, y, w, h, W, H, x, y, w, h);
        break;
    case CamRoi::Z9:
        if (!realSize) Z9RealToResizedROI(x, y, w, h, W, H, x, y, w, h);
        break;
    case CamRoi::TR7: TR7RealToResizedROI(x, y, w, h, W, H, x, y, w, h); break;
    case CamRoi::None: break;
    }
    if (b != 0) {
        x /= b + 1;
        y /= b + 1;
        w /= b + 1;
        h /= b + 1;
    }
}

_CAMERA_SETTINGS ConvertConfigStruct(const CameraView& cam, std::span<const uint8_t, kBytes> block) {
    _CAMERA_SETTINGS record{};
    ConvertBlock(cam, block, record, kRecordingRules);
    return record;
}

void ConvertConfigStructEx(const CameraView& cam, std::span<const uint8_t, kBytes> block, _CAMERA_SETTINGS& record) {
    ConvertBlock(cam, block, record, kDiskDirectoryRules);
}
