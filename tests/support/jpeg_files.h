// JPEG files made with the system's own libjpeg-turbo, for the tests of the
// JPEG reader and header writers and for the benchmarks: a synthetic picture,
// its encoding with the standard tables, the library's own decode of it, and
// the parts of a file (its scan data, its markers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qvtest {

struct JpegEncoding {
    int width = 64;
    int height = 48;
    int components = 3;  // 3: YCbCr from RGB, 1: grey, 4: CMYK
    int quality = 50;    // 50: the standard tables as they are (scale 100)
    int lumaH = 2;       // luminance sampling: 2 x 2 is 4:2:0, 2 x 1 is 4:2:2
    int lumaV = 2;
    int restartMcus = 0;       // restart interval in MCUs, 0 for none
    bool progressive = false;  // the library's progression of scans instead of one baseline scan
    bool arithmetic = false;   // arithmetic coding instead of Huffman
};

// A picture of smooth gradients and edges: rows of width x components bytes
// (R, G, B for colour).
std::vector<uint8_t> TestPicture(int width, int height, int components);

// The picture encoded as a baseline file with the standard Huffman tables, or
// as the encoding asks: progressive, arithmetic-coded.
std::vector<uint8_t> EncodeJpeg(const JpegEncoding& encoding);

// The library's own decode of a whole file: B, G, R for colour.
struct DecodedJpeg {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
    size_t RowBytes() const { return static_cast<size_t>(width) * components; }
};
DecodedJpeg DecodeJpegReference(std::span<const uint8_t> file);
// The same decode straight into rows of dest, stride apart, with nothing but
// the library (its own error handler); the image's geometry, pixels left empty.
DecodedJpeg DecodeJpegInto(std::span<const uint8_t> file, uint8_t* dest, size_t stride);

// Where the entropy-coded data of a file begins (after the SOS segment) and
// where it ends (at the final end-of-image marker).
struct ScanSpan {
    size_t begin = 0, end = 0;
};
ScanSpan FindScan(std::span<const uint8_t> file);
// The entropy-coded data of every scan of a file, in file order: each from the
// end of its SOS segment to the marker that ends it (the next segment, or the
// end-of-image marker), restart markers inside.
std::vector<ScanSpan> Scans(std::span<const uint8_t> file);
// Offsets of the restart markers (FF D0 .. FF D7) in the scan data.
std::vector<size_t> RestartMarkers(std::span<const uint8_t> file);
// The bytes of the first segment with that marker code (from the FF on), or
// empty when the file has none.
std::vector<uint8_t> Segment(std::span<const uint8_t> file, uint8_t marker);
// Every segment with that marker code, in file order.
std::vector<std::vector<uint8_t>> Segments(std::span<const uint8_t> file, uint8_t marker);

}  // namespace qvtest
