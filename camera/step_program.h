// Acquisition-step programs in the two forms the camera takes: the block of
// 80-byte steps, and the old block of 44-byte steps that firmware up to 150
// understands. The host form (_ACQSTEP_CFG) is public (QvTypes.h). Here: the
// layouts, the conversions between the camera's two forms, the default
// programs, and the encoding of a host step for the camera and the decoding of
// the camera's block into the host form, as free functions over the camera
// view. COrvCamera::ConfigureAcquisitionSteps and the recorder operations use
// them.
//
// A pair word holds two 16-bit values: the first in bits 16-31, the second in
// bits 0-15, each cut to 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvTypes.h"
#include "camera/camera_view.h"

// Steps a program holds in every form.
inline constexpr uint32_t kMaxProgramSteps = 60;

// Block magic words: the high half marks a step block, the low byte its form.
inline constexpr uint32_t kStepsMagic = 0x12340002;    // 80-byte steps
inline constexpr uint32_t kStepsMagicV1 = 0x12340001;  // 44-byte steps
inline constexpr uint32_t kStepsMagicMask = 0xFFFF0000;
inline constexpr uint32_t kStepsMagicV1Form = 0x01;  // low byte of the old form's magic

// Block flag word: bits 0-7 the first step of a chunk on the wire (0 in a
// whole block), bits 8-15 the step count, bits 16-23 requests, bit 24 reset.
inline constexpr uint32_t kStepsCountShift = 8;
inline constexpr uint32_t kStepsCountMask = 0xFF00;
inline constexpr uint32_t kStepsReadBack = 0x10000;     // the camera answers with its program
inline constexpr uint32_t kStepsSendSteps = 0x20000;    // the block carries the steps
inline constexpr uint32_t kStepsStatusRequest = kStepsReadBack;  // the recorder's status request
inline constexpr uint32_t kStepsReset = 0x1800000;      // the recorder's program reset

// One step as the camera takes it (little-endian words).
struct _PROGSTEPS_STEP {
    uint32_t nFlags;          //  0 step flags: bits 1, 2 flags; 8-15, 16-23, 24-26 values
    uint32_t nDiskAddrLo;     //  4 disk address, device form
    uint32_t nDiskAddrHi;     //  8
    uint32_t nPeriodSteps;    // 12 frame period in clock steps
    uint32_t nExposureSteps;  // 16 exposure in clock steps
    uint32_t nRoiXY;          // 20 pair: sensor ROI x, y
    uint32_t nRoiWH;          // 24 pair: sensor ROI width, height
    uint32_t nFrames;         // 28 frame count
    uint32_t nAeXY;           // 32 pair: AE window x, y, sensor coordinates
    uint32_t nAeWH;           // 36 pair: AE window width, height
    uint32_t nCameraWord;     // 40 0 when sent; the camera's answer may carry a word
    uint32_t nAppRoiXY;       // 44 pair: application ROI x, y
    uint32_t nAppRoiWH;       // 48 pair: application ROI width, height
    uint32_t nResIndex;       // 52 resolution index; J8: index | selector << 8 | ROI-given << 16
    uint32_t nPositions;      // 56 J8: pair of the two position values
    uint32_t nAppAeXY;        // 60 pair: application AE window x, y
    uint32_t nAppAeWH;        // 64 pair: application AE window width, height
    uint32_t anReserved[3];   // 68-79 0
};
static_assert(sizeof(_PROGSTEPS_STEP) == 80);
static_assert(offsetof(_PROGSTEPS_STEP, nFrames) == 28);
static_assert(offsetof(_PROGSTEPS_STEP, nCameraWord) == 40);
static_assert(offsetof(_PROGSTEPS_STEP, nAppRoiXY) == 44);
static_assert(offsetof(_PROGSTEPS_STEP, nAppAeWH) == 64);

// The old form's step: the first 44 bytes (offsets 0-43) of a step.
inline constexpr size_t kOldStepBytes = 44;

// The camera form: 4808 bytes.
struct _PROGSTEPS_DATA {
    uint32_t nMagic;  // kStepsMagic
    uint32_t nFlags;  // block flag word
    _PROGSTEPS_STEP aSteps[kMaxProgramSteps];
};
static_assert(sizeof(_PROGSTEPS_DATA) == 4808);
static_assert(offsetof(_PROGSTEPS_DATA, aSteps) == 8);

// The old camera form: 60 steps of 44 bytes (2648 bytes of content) in a
// buffer of the camera form's size, since the port sends from the same size.
struct _PROGSTEPS_DATA_V1 {
    uint32_t nMagic;  // kStepsMagicV1
    uint32_t nFlags;  // block flag word
    uint8_t aSteps[kMaxProgramSteps][kOldStepBytes];
    uint8_t abUnused[sizeof(_PROGSTEPS_DATA) - 8 - kMaxProgramSteps * kOldStepBytes];
};
static_assert(sizeof(_PROGSTEPS_DATA_V1) == sizeof(_PROGSTEPS_DATA));
static_assert(offsetof(_PROGSTEPS_DATA_V1, aSteps) == 8);
static_assert(offsetof(_PROGSTEPS_DATA_V1, abUnused) == 2648);

// A pair word of two 16-bit values, and its halves.
constexpr uint32_t StepPair(uint32_t first, uint32_t second) { return (first & 0xFFFF) << 16 | (second & 0xFFFF); }
constexpr uint32_t PairFirst(uint32_t pair) { return pair >> 16; }
constexpr uint32_t PairSecond(uint32_t pair) { return pair & 0xFFFF; }

// The step count of a block flag word, at most kMaxProgramSteps (a camera or a
// disk may answer more than a program holds).
constexpr uint32_t StepCountOf(uint32_t blockFlags) {
    const uint32_t count = (blockFlags & kStepsCountMask) >> kStepsCountShift;
    return count < kMaxProgramSteps ? count : kMaxProgramSteps;
}

// The old form of `in`: magic 0x12340001, the same flag word, the first 44
// bytes of every step. `out` is cleared whole first.
void NewStepsToOldSteps(_PROGSTEPS_DATA_V1* out, const _PROGSTEPS_DATA* in);
// The camera form of `in`: magic 0x12340002, the same flag word, every step's
// first 44 bytes, the rest 0. `out` is cleared whole first.
void OldStepsToNewSteps(_PROGSTEPS_DATA* out, const _PROGSTEPS_DATA_V1* in);

// The block flag word's request bits for the flags of ConfigureAcquisitionSteps.
uint32_t StepRequestBits(uint32_t flags);
// The flags of ConfigureAcquisitionSteps that send the program's steps.
inline constexpr uint32_t kStepFlagsConvert = 0x66;
// The flag of ConfigureAcquisitionSteps that asks for the camera's program back.
inline constexpr uint32_t kStepFlagReadBack = 0x1;

// The default program of a camera (five steps with capability bit 9, else one
// step over the camera's maximum width and height).
_ACQSTEP_CFG DefaultStepProgram(const CameraView& cam);

// Host step into camera step. The camera's current settings (cam.file) are
// read, never changed. False, with `out` unspecified, when the step's period
// is 0 (no frame count can be derived).
bool EncodeStep(const CameraView& cam, const _ACQSTEP& host, _PROGSTEPS_STEP& out);

// The camera's block into the host program: the count (at most 60) and every
// step below it. A block of the old form must be converted first.
void DecodeSteps(const CameraView& cam, const _PROGSTEPS_DATA& block, _ACQSTEP_CFG& program);
