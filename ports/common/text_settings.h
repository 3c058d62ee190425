// What the settings translations of the text-protocol cameras (KF, BN) share:
// the recording length as the cameras count it, and the processing words a
// record rebuilt from the camera holds although the camera does not tell them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "QvTypes.h"
#include "platform/byte_order.h"

namespace textsettings {

// The start request a settings write of length 1 carries: five words.
struct StartRequest {
    uint32_t frames;      // post-trigger plus pre-trigger frames
    uint32_t preTrigger;  // pre-trigger frames
    uint32_t flags1;      // the settings' flag word 1
    uint32_t recMode;     // the settings' recording mode
    uint32_t processing;  // not used by these cameras
};
inline constexpr uint32_t kStartRequestLength = 1;    // a write of this length is a start request
inline constexpr uint32_t kNoRecording = 4;           // a recording mode that arms nothing
inline constexpr uint32_t kStartNoRecordFlag = 0x40;  // flag word 1: Ready without Record

// Post-trigger frames: frames - 1 - pre-trigger, 0 when that is negative.
inline uint32_t PostTrigger(uint32_t frames, uint32_t preTrigger) {
    const int64_t post = int64_t{frames} - 1 - int64_t{preTrigger};
    return post > 0 ? static_cast<uint32_t>(post) : 0;
}

// The frames to record as the cameras take them: 0 is sent as 1.
inline uint32_t FramesToRecord(uint32_t frames) { return std::max<uint32_t>(frames, 1); }

// Writes the processing words these cameras do not tell into a rebuilt record.
inline void SetUntoldProcessingWords(uint8_t* record) {
    struct FixedWord {
        size_t word;
        uint32_t value;
    };
    constexpr FixedWord kFixedWords[] = {
        {offsetof(_QV_SETTINGS, nDynamicNr2), 0},  {offsetof(_QV_SETTINGS, nDynamicNr), 0},
        {offsetof(_QV_SETTINGS, nGaussFlt), 0},    {offsetof(_QV_SETTINGS, nSharpen), 1},
        {offsetof(_QV_SETTINGS, nSharpenThr), 25}, {offsetof(_QV_SETTINGS, nCiMode), 1},
        {offsetof(_QV_SETTINGS, nCiThr), 64},      {offsetof(_QV_SETTINGS, nBrightness), 25},
        {offsetof(_QV_SETTINGS, nContrast), 10},   {offsetof(_QV_SETTINGS, nHue), 180},
        {offsetof(_QV_SETTINGS, nSaturation), 10},
    };
    constexpr uint16_t kFixedGamma = 10;  // gamma x 10
    for (const FixedWord& fixed : kFixedWords) StoreLE32(record + fixed.word, fixed.value);
    StoreLE16(record + offsetof(_QV_SETTINGS, wGamma), kFixedGamma);
}

}  // namespace textsettings
