// The decoding steps of the J-family read-out, each over the buffers it is
// given: the JPEG file built around a JPEG frame's scan data, the narrowing and
// widening of decoded JPEG pixels, the corrections after an unpack, and the
// repairs of frames the raw-file player delivers. Buffer sizes are the caller's
// to check; each step says what it touches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// JPEG frames: the quantisation scale the camera encoded with, by its firmware
// and the quality setting (a fixed 20 before firmware 150).
int JpegFrameScale(uint32_t firmware, uint32_t quality);

// The file of a JPEG frame: a JFIF header for width x height x 3 components,
// the scan data, and the end-of-image marker. The file's bytes, or 0 when it
// does not fit in `file`.
size_t BuildJpegFrameFile(std::span<uint8_t> file, int width, int height, int scale, std::span<const uint8_t> scanData);
// Bytes a JPEG frame's file takes at most around `scanBytes` of scan data.
size_t JpegFrameFileBytes(size_t scanBytes);

// Keeps the first byte of each three-byte pixel, in place: pixels bytes remain.
void KeepFirstOfThree(uint8_t* pixels, size_t count);
// Widens count bytes to 16-bit samples shifted left by shift, in place, from the
// last backwards: 2 x count bytes are written.
void WidenBytes(uint8_t* buffer, size_t count, int shift);

// Shifts count 16-bit samples right by shift and limits them to max.
void ShiftAndLimitSamples(uint8_t* samples, size_t count, int shift, uint16_t max);
// 10-bit samples of a 9-bit frame: halved when the frame has no pixel gain,
// otherwise limited to 9 bits.
void FitNineBitSamples(uint8_t* samples, size_t count, bool halve);

// Raw-file player frames: copies row `from` over row `to` (rowBytes each).
void CopyRow(uint8_t* frame, size_t rowBytes, uint32_t from, uint32_t to);
// Hides the header the camera wrote into the first row: its first `bytes`
// bytes take the bytes one row (rowBytes) further on.
void HideHeaderInFirstRow(uint8_t* frame, size_t rowBytes, size_t bytes);
