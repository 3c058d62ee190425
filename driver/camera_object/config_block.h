// The camera configuration block: the settings a recording was made with, as
// the camera keeps them beside every recording in its memory or on its disk,
// and the conversion of such a block, or of the camera's parameter cache, into
// a settings record. The camera's view differs from the record's: ROI in
// sensor pixels, times in clock steps, several words packed otherwise.
//
// Every function here is a computation over the camera's view and a record:
// nothing reaches the port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

namespace config_block {

// Word offsets of the block, from its magic. Only the words named here are
// read; the others carry the camera's own state.
inline constexpr size_t kMagic = 0;  // "GFCJ9010"
inline constexpr size_t kMagicBytes = 8;
inline constexpr size_t kGain = 8;
inline constexpr size_t kExposureSteps = 12;
inline constexpr size_t kImgFormat = 16;
inline constexpr size_t kPixDepth = 20;
inline constexpr size_t kPixGain = 24;
inline constexpr size_t kRecMode = 28;
inline constexpr size_t kExpMode = 32;
inline constexpr size_t kSyncInCfg = 36;
inline constexpr size_t kSyncInDeb = 40;
inline constexpr size_t kSyncInDel = 44;
inline constexpr size_t kTrigInCfg = 48;
inline constexpr size_t kTrigInDeb = 52;
inline constexpr size_t kTrigInDel = 56;
inline constexpr size_t kSyncOutCfg = 60;
inline constexpr size_t kSyncOutWid = 64;
inline constexpr size_t kSyncOutDel = 68;
inline constexpr size_t kHdmiMode = 72;
inline constexpr size_t kRoiX = 84;
inline constexpr size_t kRoiY = 88;
inline constexpr size_t kRoiWidth = 92;
inline constexpr size_t kRoiHeight = 96;
inline constexpr size_t kPeriodSteps = 100;
inline constexpr size_t kIrig = 104;
inline constexpr size_t kNetPerform = 108;
inline constexpr size_t kPlus = 112;
inline constexpr size_t kFrames = 116;
inline constexpr size_t kPreTrig = 120;
inline constexpr size_t kBrocLen = 124;
inline constexpr size_t kPrevMode = 128;
inline constexpr size_t kColourMatrix = 132;  // nine words: 11, 12, 13, 21, 22, 23, 31, 32, 33
inline constexpr size_t kVideoMode = 168;
inline constexpr size_t kFirstFrameIdx = 172;
inline constexpr size_t kBinning = 176;
inline constexpr size_t kStartAddrLo = 180;
inline constexpr size_t kStartAddrHi = 184;
inline constexpr size_t kBrocTotLen = 188;
inline constexpr size_t kGammaWord = 208;
inline constexpr size_t kDynamicNr = 212;
inline constexpr size_t kSharpen = 216;
inline constexpr size_t kBrightness = 220;
inline constexpr size_t kContrast = 224;
inline constexpr size_t kHue = 228;
inline constexpr size_t kSaturation = 232;
inline constexpr size_t kPipeFlags = 236;
inline constexpr size_t kMotionTrigger = 248;  // mode, threshold, x, y, width, height
inline constexpr size_t kProp = 276;
inline constexpr size_t kAeWindow = 284;  // x, y, width, height
inline constexpr size_t kAeReference = 300;
inline constexpr size_t kSyncOutAlign = 312;
inline constexpr size_t kHdRoi = 328;
inline constexpr size_t kCamRoiWidth = 336;
inline constexpr size_t kCamRoiHeight = 340;
inline constexpr size_t kHdZoom = 344;
inline constexpr size_t kHdZoomX = 348;
inline constexpr size_t kHdZoomY = 352;
inline constexpr size_t kPipeFlags2 = 356;
inline constexpr size_t kGaussFlt = 364;
inline constexpr size_t kSharpenThr = 368;
inline constexpr size_t kDynamicNr2 = 384;
inline constexpr size_t kJpeg = 388;
inline constexpr size_t kHdZoom2R = 400;
inline constexpr size_t kCiThr = 404;
inline constexpr size_t kOrientation = 412;  // rotation in the low half, flip in the high half
inline constexpr size_t kLut = 416;
inline constexpr size_t kGammaLevelWord = 420;
inline constexpr size_t kJpegQual = 468;
inline constexpr size_t kSyncInJitter = 520;
inline constexpr size_t kSyncInDiv = 524;
// The block reaches the last word it names.
inline constexpr size_t kBytes = 528;

// True when `bytes` begins with the magic.
bool HasMagic(std::span<const uint8_t> bytes);

}  // namespace config_block

// A block as a settings record, filled over the camera's current settings
// (ConvertConfigStruct). `block` must hold config_block::kBytes.
_CAMERA_SETTINGS ConvertConfigStruct(const CameraView& cam, std::span<const uint8_t, config_block::kBytes> block);
// The same fields written over the caller's record with fewer repairs: the
// conversion of the recorder disk's newer directory (ConvertConfigStructEx).
void ConvertConfigStructEx(const CameraView& cam, std::span<const uint8_t, config_block::kBytes> block,
                           _CAMERA_SETTINGS& record);
// Rebuilds the mode flag words and the maximum sizes of record and turns the
// camera's ROI (sensor pixels, with the camera-side output size W x H) into
// the user's ROI.
void FixCameraResolutionAndRecordMode(const CameraView& cam, _CAMERA_SETTINGS& record, uint32_t camWidth,
                                      uint32_t camHeight);
// The flag-word bits that follow the recording, trigger-in and exposure modes.
void ApplyModeFlags(_CAMERA_SETTINGS& record);
// The flag-word bit that follows the exposure mode alone.
void ApplyExposureModeFlag(_CAMERA_SETTINGS& record);
