// The JPEG headers we put in front of the bare entropy-coded data that some
// cameras send: a compact baseline header (CreateHeader, 4:2:2, optional
// restart interval; the KF plug-in binds it back from the driver) and a JFIF
// header (JCreateHeader, 4:2:0; the J-family read-out). Both name the standard
// tables of jpeg_tables.h, scaled by a quantisation scale in percent (100 keeps
// them as they are). Neither writes an end-of-image marker.
//
// The writers check no buffer size: the caller gives CreateHeader at least
// JPEGMaxHeaderLength() bytes and JCreateHeader at least kJfifMaxHeaderBytes.
// They keep no state, so any number of threads may write headers at once.
#pragma once

#include <cstdint>

#include "QvExport.h"

// Header sizes: one or three components; a DRI segment adds 6 bytes.
constexpr int kGreyHeaderBytes = 306;
constexpr int kColourHeaderBytes = 589;
constexpr int kRestartSegmentBytes = 6;
constexpr int kJfifGreyHeaderBytes = 328;
constexpr int kJfifColourHeaderBytes = 623;
constexpr int kJfifMaxHeaderBytes = kJfifColourHeaderBytes;

QV_BEGIN_C

// Writes the header of a baseline JPEG stream (no APP0, no EOI) for a frame of
// width x height with 1 or 3 components into out and its byte count into
// *length; 0 on success, 1 for another component count. The KF plug-in calls
// it without linking it: the dynamic loader binds the name to the driver,
// which exports it and is always loaded before the plug-in (the plug-in links
// without -z defs for this).
QV_EXPORT int CreateHeader(int width, int height, int components, int qualityScale, int restartInterval, uint8_t* out,
                           int* length);

// Writes the JFIF header (APP0, one DQT and one DHT segment per table, 4:2:0
// colour sampling, no DRI) for a frame of width x height with 1 or 3 components
// into out and its byte count into *length; 0 on success. Another component
// count returns 1 after SOI, APP0 and the first two bytes of the DQT marker,
// with *length unwritten.
QV_EXPORT int JCreateHeader(int width, int height, int components, int scale, uint8_t* out, int* length);

QV_END_C

// The writers' output cursor: bytes go to data[count], and count grows.
struct BUFF {
    uint8_t* data;
    int32_t count;
};

void bputc(uint8_t byte, BUFF* buff);
void OutByte(uint8_t byte, BUFF* buff);
// A 16-bit value, high byte first.
void OutInt16(uint16_t value, BUFF* buff);

// Scales one 64-entry table: 0 stays 0; otherwise (q x scale + 50) / 100 in
// unsigned 32-bit arithmetic, limited to 1..255.
void scale_quant_table(const uint8_t* table, uint32_t scale, uint8_t* out);
// One table's part of a DQT segment: id AND 0x0F (8-bit entries), then the 64
// entries in zigzag order.
void write_quant_table(const uint8_t* table, uint8_t id, BUFF* buff);

// The quantisation scale of a quality of 1 to 100 (50 gives 100, the tables as
// they are); 0 for any other quality.
int JpegQualityToScaleFactor(int quality);
// The largest header CreateHeader writes: three components with DRI.
int JPEGMaxHeaderLength();
// Bytes of the header CreateHeader would write; 0 (plus the DRI segment when
// restartInterval is not 0) for a component count other than 1 or 3.
int JpegSize(int width, int height, int components, int scale, int restartInterval);
