// Time stamps of frames: the IRIG-B bits of the QV cameras' frame headers, the
// IEEE 1588 and time-code stamps of the binary-protocol cameras' headers, the
// IRIG digits of the text-protocol cameras' per-frame block, and IEEE 1588
// (TAI) time as a calendar date.
//
// A stamp that cannot be decoded leaves every field 0 (year 0).
#pragma once

#include <cstdint>
#include <span>

#include "QvTypes.h"
#include "camera/camera_view.h"

// Sync-in modes that follow a time code, and the one that follows the camera clock.
constexpr uint32_t kSyncInTimeCodeFirst = 5;
constexpr uint32_t kSyncInTimeCodeLast = 7;
constexpr uint32_t kSyncInClock = 8;

// What the last frame read left: its header, its per-frame block (text-protocol
// cameras) and the lock flag the read-out took from header word 4.
struct FrameStamp {
    std::span<const uint8_t> header;
    std::span<const uint8_t> border;
    uint32_t lockFlag = 0;
};

// The stamp of the last frame, corrected (source QV_TIME_FRAME) or as the
// camera gave it. false, with out zeroed, for a camera whose frames carry none.
bool DecodeFrameStamp(const CameraView& cam, const FrameStamp& frame, bool corrected, _QV_GPSTIMING& out);

// TAI time in ns since 1970 as microsecond, second, minute, hour, day of year
// and year. With correct, 2 periods are added and the 36 s between TAI and UTC
// taken off.
void ConvertFromTAI(int64_t ns, bool correct, uint32_t periodUs, _QV_GPSTIMING& out);

// Frames per second of a period, to the nearest integer; at least 1.
uint32_t FramesPerSecond(uint32_t periodNs);
