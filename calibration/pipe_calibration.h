// The packed calibration file the cameras of the J family and later load
// from flash: the CamCfg file's header and sections, in which each bank's
// per-pixel calibration is interleaved into one bit stream per frame (packed
// sections 14 to 17, 23 and 24), followed by the CRCs of every packed frame
// (section 21) and, for multi-point banks, a small reference table (section
// 18). The packer turns an unpacked CamCfg file into that form before it goes
// to flash; the unpacker turns what flash sent back into an unpacked file.
//
// Packed file: the input's 16-byte header; 16 zero bytes for the 64-bit
// layout; every section that is not a bank section, CRC section or reference
// table, in input order, whole; bank A's packed section, then bank B's; the
// CRC section; the reference table when a bank is of the multi-point kind.
#pragma once

#include <cstdint>

#include "calibration/cal_file_replace.h"
#include "calibration/ddr_cal_crc.h"

// Packs input into output with backgrounds and references at packWidth bits
// (the flash transfer uses 10) and CRCs of the camera's word layout format.
// 1 when the packed file was written, else 0 (and no output is left).
int PackPipeCalibration(const char* input, const char* output, uint32_t packWidth, _DDR_CAL_FMT format);

// Unpacks a packed file, skipping extraBytes after its header (the 16 zero
// bytes of the 64-bit layout). width plays no part: the stream widths follow
// from each packed section's bits per pixel. 1 when the unpacked file was
// written, else 0 (and no output is left).
int UnpackPipeCalibration(const char* input, const char* output, uint32_t width, uint32_t extraBytes);

// 1 when the file, after its header and extraBytes more, begins with the magic
// exactly and one of its first 32 sections is a packed one (ids 14-17, 19, 23
// and 24); else 0.
int IsCombinedCalibFormat(const char* path, uint32_t extraBytes);

// Writes {id, bytes x count, count, bytes, bits, 0, 0, 0} and count buffers of
// bytes from data in one piece. 1 on success.
int Write1Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t count, uint32_t bits,
                const uint8_t* data);

// Write {id, N x bytes x frames, N x frames, bytes, bits, 0, 0, 0}, then for
// each frame i buffer i of each of the N series in argument order (each series
// holds its frames one after another). 1 on success.
int Write2Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                const uint8_t* series0, const uint8_t* series1);
int Write3Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                const uint8_t* series0, const uint8_t* series1, const uint8_t* series2);
int Write4Sects(CalFileOut& out, uint32_t id, uint32_t bytesPerBuffer, uint32_t frames, uint32_t bits,
                const uint8_t* series0, const uint8_t* series1, const uint8_t* series2, const uint8_t* series3);
