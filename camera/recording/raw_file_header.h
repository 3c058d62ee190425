// The 4096-byte header at the start of a recording's first image file (the
// only header of a segmented recording: later segments hold frames from byte
// 0). Little-endian; every byte not named here is zero. The download to disk
// writes it, the raw-file player reads it, and the player writes its playback
// settings back into it, so every offset is part of the recording format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "QvTypes.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/firmware_info.h"

inline constexpr size_t kRawHeaderBytes = 4096;

inline constexpr size_t kRawHeaderMagic = 0;          // "ORV-RAW" and a NUL byte
inline constexpr size_t kRawHeaderVersion = 8;        // "1.00.07" and a NUL byte
inline constexpr size_t kRawHeaderSize = 16;          // u32 4096
inline constexpr size_t kRawHeaderEnumItem = 20;      // the camera's _QV_ENUMITEM at recording time
inline constexpr size_t kRawHeaderCameraFile = 532;   // its _CAMERA_FILE
inline constexpr size_t kRawHeaderSensorRegs = 2580;  // its sensor register block
inline constexpr size_t kRawHeaderDataStart = 3096;   // u64: offset of frame 0 in this file
inline constexpr size_t kRawHeaderFwInfo = 3104;      // its firmware information block

// Words of the enumeration item inside the header.
inline constexpr size_t kRawHeaderItemModelAt = kRawHeaderEnumItem + offsetof(_QV_ENUMITEM, nModelCode);
inline constexpr size_t kRawHeaderItemSerial = kRawHeaderEnumItem + offsetof(_QV_ENUMITEM, nSerialNo);
inline constexpr size_t kRawHeaderItemSubModelAt = kRawHeaderEnumItem + offsetof(_QV_ENUMITEM, nSubModel);
inline constexpr size_t kRawHeaderItemName = kRawHeaderEnumItem + offsetof(_QV_ENUMITEM, szName);

// The version text "d.dd.dd": its first digit, and the two pairs of digits
// after the points.
inline constexpr size_t kRawVersionMajor = kRawHeaderVersion;
inline constexpr size_t kRawVersionMiddle = kRawHeaderVersion + 2;
inline constexpr size_t kRawVersionLast = kRawHeaderVersion + 5;

static_assert(kRawHeaderItemModelAt == 28);
static_assert(kRawHeaderItemSerial == 40);
static_assert(kRawHeaderItemSubModelAt == 80);
static_assert(kRawHeaderItemName == 172);
static_assert(kRawHeaderEnumItem + sizeof(_QV_ENUMITEM) <= kRawHeaderCameraFile);
static_assert(kRawHeaderCameraFile + sizeof(_CAMERA_FILE) <= kRawHeaderSensorRegs);
static_assert(kRawHeaderSensorRegs + kSensorRegBytes <= kRawHeaderDataStart);
static_assert(kRawHeaderFwInfo + kFwInfoBytes <= kRawHeaderBytes);

// Where a word of the stored camera file lies in the header.
constexpr size_t RawHeaderCameraFileWord(size_t cameraFileOffset) { return kRawHeaderCameraFile + cameraFileOffset; }

// The parts of a camera that its recording's header holds.
struct RawHeaderParts {
    std::span<const uint8_t> enumItem;  // the camera's _QV_ENUMITEM, 356 bytes
    const _CAMERA_FILE& cameraFile;     // as the download stores it
    std::span<const uint8_t, kSensorRegBytes> sensorRegs;
    std::span<const uint8_t, kFwInfoBytes> fwInfo;
};

// Lays out the header of a recording's first image file; every byte not named
// above is zero.
void BuildRawFileHeader(const RawHeaderParts& parts, std::span<uint8_t, kRawHeaderBytes> out);
