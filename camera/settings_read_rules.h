// The repairs that a settings record read back from a camera gets, whether it
// comes from the parameter cache or from a configuration block: what a camera
// value means in the record, and which bits follow which field. One function
// per rule, so that both readers apply it alike.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"

// Flag word 1: bit 3 double exposure, bits 5-6 recording mode.
inline constexpr uint32_t kFlags1DoubleExposure = 0x8;
inline constexpr uint32_t kFlags1RecordMode = 0x60;
// Flag word 2: bit 0 recording mode, bit 2 trigger input on, bit 3 its edge,
// bit 5 the IRIG time code on.
inline constexpr uint32_t kFlags2RecordMode = 0x1;
inline constexpr uint32_t kFlags2TriggerIn = 0x4;
inline constexpr uint32_t kFlags2TriggerInEdge = 0x8;
inline constexpr uint32_t kFlags2IrigOn = 0x20;

inline constexpr uint32_t kPipeDarkColumnBit = 0x8000;  // pipeline word bit 15: dark-column correction
inline constexpr uint32_t kPipeCiBits = 0x6000;         // pipeline word bits 13-14: no colour interpolation
inline constexpr uint32_t kCiThrOff = 255;              // the threshold that turns colour interpolation off
inline constexpr uint32_t kBinningLargest = 3;          // binning indexes 0..3
inline constexpr uint32_t kTrMiniSharpenDivisor = 36;   // the TR-M filters count finer than the record
inline constexpr uint32_t kTrMiniSharpenThrShift = 2;

// Frames to record as the camera reports them: 0 and 0xFFFFFFFF read 100.
uint32_t FramesRead(uint32_t frames);
// A JPEG quality outside 1..100 reads 90.
uint32_t JpegQualityRead(uint32_t quality);
// A recording of exposure pairs counts pairs: frames, pre-trigger and burst
// lengths halved, the first frame index rounded up to its pair.
void HalvePairRecording(_CAMERA_SETTINGS& record);
// The cameras whose dark-column correction is read from the pipeline word's bit 15.
bool DarkColumnFromPipeline(const CameraView& cam);
// Threshold 255 means no colour interpolation: mode 0 and bits 13-14 of the
// pipeline word set; any other threshold mode 1 with the bits clear.
void ApplyCiThreshold(_CAMERA_SETTINGS& record);

// The gamma word (gamma x 10 of both halves, offset 448) and the gamma-level
// word (offset 940) of a record, each two u16 halves, as one word each.
uint32_t GammaWordOf(const _CAMERA_SETTINGS& record);
uint32_t GammaLevelWordOf(const _CAMERA_SETTINGS& record);
void PutGammaWords(_CAMERA_SETTINGS& record, uint32_t gammaWord, uint32_t levelWord);
