// The byte-order repairs of the 8-bit QV cameras' frames, each a pure
// transform of a frame of one byte per sample (W bytes a row, R rows): the
// rows that some firmware sends in interleaved pairs, the time-code bits some
// cameras write over the first bytes of a frame, the 8-byte blocks of the QV6's
// rows, the dither of the mid-grey value, and the rotations of the cameras on
// Ethernet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/xdr/dither.h"

// Rows sent two at a time with their bytes alternating: rows 2k and 2k + 1 are
// rebuilt from the even and the odd bytes of their 2W-byte span. An odd last
// row stays as it is. `scratch` holds 2W bytes.
void DeinterleaveRowPairs(uint8_t* frame, uint32_t W, uint32_t R, uint8_t* scratch);

// Bytes of the time code: bits 0-49 from the 7 bytes at low, low + 2, ...,
// low + 12 and bits 50-99 from those at high, high + 2, ..., high + 12, least
// significant bit of each byte first (the top 6 bits of each set's last byte
// unused).
inline constexpr uint32_t kIrigBits = 100;
inline constexpr uint32_t kIrigSetBits = 50;
inline constexpr uint32_t kIrigSetSpan = 13;  // bytes from a set's first to past its last
// Stores bit i of the time code as one byte (0 or 1) at bits[i]. A frame of
// `bytes` bytes that does not hold both sets gives 100 zeros and false.
bool ReadIrigBits(const uint8_t* frame, size_t bytes, uint32_t high, uint32_t low, uint8_t (&bits)[kIrigBits]);

// A row of W bytes as 8-byte blocks 0, 1, 2, ... reordered: the even blocks
// followed by the odd ones; with `oldFirmware`, the odd blocks from block 3 on
// (block 1 is dropped) and then 8 zero bytes. Bytes after the last whole block
// stay where they are. `scratch` holds W bytes.
void ReorderBlocks8(uint8_t* row, uint32_t W, bool oldFirmware, uint8_t* scratch);

// Every byte of the mid-grey value 128 becomes 128 - r, r the next number of
// the camera's generator modulo 6.
inline constexpr uint8_t kMidGrey = 128;
inline constexpr uint32_t kMidGreySpread = 6;
void DitherMidGrey(uint8_t* frame, size_t bytes, DitherRandom& random);

// Each row's first byte moved to its end.
void RotateRowsLeft1(uint8_t* frame, uint32_t W, uint32_t R);
// Each row's last byte moved to its start.
void RotateRowsRight1(uint8_t* frame, uint32_t W, uint32_t R);
// The frame's last two bytes moved to its start, in their order.
void RotateFrameRight2(uint8_t* frame, size_t bytes);
// Rows 0 and 1 become copies of rows 2 and 3 (a frame of at least 4 rows).
void CopyRows01From23(uint8_t* frame, uint32_t W, uint32_t R);
// Row `from` copied after the R rows, as row R (room for R + 1 rows).
void AppendRowCopy(uint8_t* frame, size_t rowBytes, uint32_t R, uint32_t from);
