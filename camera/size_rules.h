// Building blocks of the frame-size and timing rules: the binned window of a
// settings record and the per-family sensor sizes of a window. Each size
// function starts from the size it is given, so a window index outside a
// family's table leaves the size as it was.
//
// Legend: s the settings record, or a size; r the real size a conversion
// gives; i an HD ROI index; g the protocol group; RoundUp(v, a) v raised to a
// multiple of a; Ceil10(n) the bytes of n 10-bit samples.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/frame_header.h"
#include "camera/p_group_blocks.h"
#include "camera/roi_geometry.h"
#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_ratio.h"

namespace sizes {

using roi::Size;

// The 1016-wide window of the 1024 x 1024 sensors, sent 1024 wide in the
// 1024-row (super-1024) mode.
inline constexpr uint32_t kSensor1016Width = 1016, kSuper1024Width = 1024;

// Binning factor k = binning index + 1.
inline uint32_t Binning(const _CAMERA_SETTINGS& s) { return s.nBinning + 1; }
// The binned window W' x H'.
inline Size Binned(const _CAMERA_SETTINGS& s) { return {Binning(s) * s.nRoiWidth, Binning(s) * s.nRoiHeight}; }
// Sensor rows per output row: 2 in plus mode, else 1.
inline uint32_t PlusRows(const _CAMERA_SETTINGS& s) { return s.bPlus != 0 ? 2 : 1; }
// The row count m = (H' + dark rows) / (plus + 1).
inline uint32_t RowCount(const CameraView& cam, const _CAMERA_SETTINGS& s) {
    return (Binned(s).height + cam.darkRows) / PlusRows(s);
}
// Exposure and timing flags of the settings.
inline bool DoubleExposure(const _CAMERA_SETTINGS& s) { return (s.nFlags1 & 0x8u) != 0; }
inline bool SyncIn(const _CAMERA_SETTINGS& s) { return (s.nFlags1 & 0x1u) != 0; }

// The new families: the J, P and Z groups.
inline bool IsNewFamily(const CameraView& cam) {
    const ModelGroup g = cam.traits.group;
    return g == ModelGroup::J || g == ModelGroup::P || g == ModelGroup::Z;
}

// The transfer block of the frame sizes: the camera's, else 2048 on the J group
// and 1280 on the others.
inline uint32_t TransferBlock(const CameraView& cam) {
    const uint32_t block = cam.Fw().Get(kFwTransferBlock);
    if (block != 0) return block;
    return cam.traits.group == ModelGroup::J ? 2048 : 1280;
}

// v raised to the next multiple of a (a non-zero), in 32 bits.
inline uint32_t RoundUp(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }
// Bytes of n samples of 10 bits: (10 n + 7) / 8, in 32 bits.
inline uint32_t Ceil10(uint32_t n) { return (10 * n + 7) / 8; }
// Pixel depths (bits per pixel, three times a sample's bits in colour) whose
// samples the camera packs: 10-bit samples take 5/4 bytes, 12-bit ones 3/2.
constexpr uint32_t kTenBitDepths[] = {9, 10, 27, 30};
constexpr uint32_t kTwelveBitDepths[] = {11, 12, 33, 36};
// Bytes of packed samples by pixel depth; one byte a sample at other depths.
inline uint32_t PackByDepth(uint32_t samples, uint32_t depth) {
    for (const uint32_t d : kTenBitDepths)
        if (d == depth) return samples * 5 >> 2;
    for (const uint32_t d : kTwelveBitDepths)
        if (d == depth) return samples * 3 >> 1;
    return samples;
}
// The PCI-X cameras played from a recording: two bytes a pixel, 4 KiB aligned.
constexpr uint32_t kPciXRecordedAlign = 4096;
// Memory alignment of a frame: 4096 bytes with a memory configuration, else 512.
inline uint32_t MemoryAlign(const CameraView& cam) { return cam.id.memConfig != 0 ? 4096 : 512; }
// Memory configurations above this one store a resizer's output as it is.
constexpr uint32_t kLastNarrowMemoryConfig = 5;

// Frames of the P group before the new generation: firmware up to 72 raises a
// frame of n bytes to a multiple of align; later firmware fills each block with
// perBlock bytes of the frame.
inline uint32_t PGroupBlocks(uint32_t firmware, uint32_t n, uint32_t perBlock, uint32_t align) {
    if (firmware <= kPGroupAlignedLastFirmware) return RoundUp(n, align);
    return (n + perBlock - 1) / perBlock * kPGroupBlockBytes;
}

// Index families: the sensor size of a window index.
// clang-format off
inline Size J3Index(uint32_t i, Size s) { J3IndexToRealSize(i, s.width, s.height); return s; }
inline Size P5Index(uint32_t i, Size s) { P5IndexToRealSize(i, s.width, s.height); return s; }
inline Size Z5Index(uint32_t i, Size s) { Z5IndexToRealSize(i, s.width, s.height); return s; }
inline Size J10Index(uint32_t i, Size s) { J10IndexToRealSize(i, s.width, s.height); return s; }

// Ratio families: the sensor size of an output size.
inline Size J3SReal(Size s) { Size r = s; J3SResizedToRealSize(s.width, s.height, r.width, r.height); return r; }
inline Size Z5Real(Size s) { Size r = s; Z5ResizedToRealSize(s.width, s.height, r.width, r.height); return r; }
inline Size J10Real(Size s) { Size r = s; J10ResizedToRealSize(s.width, s.height, r.width, r.height); return r; }
inline Size Z7Real(Size s) { Size r = s; Z7ResizedToRealSize(s.width, s.height, r.width, r.height); return r; }
inline Size TR7Real(Size s) { Size r = s; TR7ResizedToRealSize(s.width, s.height, r.width, r.height); return r; }
inline Size Z9Real(Size s) { Size r = s; Z9ResizedToRealSize(s.width, s.height, r.width, r.height); return r; }
// clang-format on
inline Size TR7MReal(const CameraView& cam, Size s) {
    Size r = s;
    TR7MResizedToRealSize(cam.TrMiniWindow(), s.width, s.height, r.width, r.height);
    return r;
}

// The J7 and J8 rules: with the 2R option the resized form of the HD ROI class,
// else the real window of the class and HD zoom index.
inline Size J7Rule(const _CAMERA_SETTINGS& st, Size s) {
    Size r = s;
    if (st.nHdZoom2R != 0)
        J7ResizedToRealSize(st.nHdRoi, s.width, s.height, r.width, r.height);
    else
        J7IndexToRealSize(st.nHdRoi, st.nHdZoom, r.width, r.height);
    return r;
}
inline Size J8Rule(const _CAMERA_SETTINGS& st, Size s) {
    Size r = s;
    if (st.nHdZoom2R != 0)
        J8ResizedToRealSize(st.nHdRoi, s.width, s.height, r.width, r.height);
    else
        J8IndexToRealSize(st.nHdRoi, st.nHdZoom, r.width, r.height);
    return r;
}

// The sensor window behind an output size s in the camera's ROI family: the
// resizer's conversion (the J7 and J8 rules by st's HD settings). Families that
// choose windows by index, or never resize, keep s.
inline Size SensorWindow(const CameraView& cam, const _CAMERA_SETTINGS& st, Size s) {
    switch (cam.traits.roiFamily) {
    case RoiFamily::J3S: return J3SReal(s);
    case RoiFamily::J7: return J7Rule(st, s);
    case RoiFamily::J8: return J8Rule(st, s);
    case RoiFamily::Z5: return Z5Real(s);
    case RoiFamily::J10: return J10Real(s);
    case RoiFamily::Z7: return Z7Real(s);
    case RoiFamily::TR7: return TR7Real(s);
    case RoiFamily::TR7M: return TR7MReal(cam, s);
    case RoiFamily::Z9:
    case RoiFamily::TR9M: return Z9Real(s);
    case RoiFamily::None:
    case RoiFamily::J6:
    case RoiFamily::J3:
    case RoiFamily::P5:
    case RoiFamily::J4: break;
    }
    return s;
}

// The bytes a TR-M camera keeps of a recorded frame of the output size s: its
// sensor window behind the dark columns as 10-bit samples, led by the frame's
// header from the firmware that stores one.
inline uint32_t TrMiniFrameBytes(const CameraView& cam, const _CAMERA_SETTINGS& st, Size s) {
    const Size r = SensorWindow(cam, st, s);
    const uint32_t bytes = 5 * r.height * (r.width + cam.darkCols) / 4;
    return cam.id.firmware >= kTrMiniFrameHeaderFirmware ? bytes + kFrameHeaderBytes : bytes;
}

// The J3 index rule: the J3 window of st's HD ROI replaces the size, at every
// index on the HD variant, else at index 2 only. False when it does not apply.
inline bool J3IndexRule(const CameraView& cam, const _CAMERA_SETTINGS& st) {
    return cam.traits.roiFamily == RoiFamily::J3 && (cam.traits.j3ByHdRoi || st.nHdRoi == 2);
}

}  // namespace sizes
