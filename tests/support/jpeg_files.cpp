/*
 * Makes JPEG files from a computed picture, decodes them through libjpeg for reference pixels, and
 * finds the parts of a file by its markers. Encoding and decoding each set up and destroy their
 * own libjpeg object with the standard error handler, which ends the process on a fatal error. The
 * marker functions read the bytes directly: a shared walk covers the headers up to the first scan,
 * and a separate loop goes on through later scans.
 */
#include "tests/support/jpeg_files.h"

#include <cstdio>  // jpeglib.h names FILE
#include <cstdlib>

#include <jpeglib.h>

namespace qvtest {

namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kFirstRestart = 0xD0, kLastRestart = 0xD7;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStuffedZero = 0x00;  // FF 00 is a data byte FF
constexpr size_t kFirstSegment = 2;     // after SOI

// The length is big-endian and counts its own two bytes but not the marker, hence the steps of 2 +
// length: a field of 00 43 is 67, so the next marker is 69 bytes on.
size_t SegmentLength(std::span<const uint8_t> file, size_t at) {
    return static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
}

// Walks the segments before the scan data; calls visit(offset, code) for each.
template <typename Visit>
void WalkSegments(std::span<const uint8_t> file, Visit visit) {
    size_t at = kFirstSegment;
    // Four bytes must remain because the marker and its length field are both read.
    while (at + 4 <= file.size() && file[at] == kMarkerPrefix) {
        const uint8_t code = file[at + 1];
        visit(at, code);
        // Entropy-coded data follows this header and has no length field, so the walk cannot step
        // over it.
        if (code == kStartOfScan) return;
        at += 2 + SegmentLength(file, at);
    }
}

}  // namespace

std::vector<uint8_t> TestPicture(int width, int height, int components) {
    std::vector<uint8_t> v(static_cast<size_t>(width) * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                const int edge = ((x / 13 + y / 7) & 1) != 0 ? 60 : 0;
                // Two ramps are averaged, with a checkerboard of 13 x 7 cells and an offset per
                // component on top. At x = 13, y = 0, width 130 and c = 1 this is 25 / 2 + 60 + 37
                // = 109. Sums above 255 wrap, which adds more sharp edges.
                const int value = (x * 255 / width + y * 255 / height) / 2 + edge + 37 * c;
                v[(static_cast<size_t>(y) * width + x) * components + c] = static_cast<uint8_t>(value & 0xFF);
            }
    return v;
}

std::vector<uint8_t> EncodeJpeg(const JpegEncoding& e) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory and enlarges it as needed; mem and size are
    // final only after jpeg_finish_compress.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(e.width);
    c.image_height = static_cast<JDIMENSION>(e.height);
    c.input_components = e.components;
    c.in_color_space = e.components == 3 ? JCS_RGB : e.components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    // Needs in_color_space, and resets sampling, restart interval and coding mode, so the choices
    // from the encoding must come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, e.quality, TRUE);
    if (e.components == 3) {
        // Component 0 is luma once RGB has become YCbCr. Chroma keeps its default factors of 1 x
        // 1, so 2 x 2 here gives 4:2:0 and 1 x 1 gives 4:4:4.
        c.comp_info[0].h_samp_factor = e.lumaH;
        c.comp_info[0].v_samp_factor = e.lumaV;
    }
    c.restart_interval = static_cast<unsigned int>(e.restartMcus);
    if (e.progressive) jpeg_simple_progression(&c);
    c.arith_code = e.arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    const std::vector<uint8_t> picture = TestPicture(e.width, e.height, e.components);
    const size_t rowBytes = static_cast<size_t>(e.width) * e.components;
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(picture.data() + c.next_scanline * rowBytes);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> file(mem, mem + size);
    jpeg_destroy_compress(&c);
    // Destroying the compressor does not release the output buffer; it belongs to the caller and
    // came from malloc.
    std::free(mem);
    return file;
}

DecodedJpeg DecodeJpegInto(std::span<const uint8_t> file, uint8_t* dest, size_t stride) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Must be set between reading the header, which fills in a default, and starting
    // decompression. The BGR order is a libjpeg-turbo extension.
    d.out_color_space = d.num_components == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    DecodedJpeg geometry;
    geometry.width = static_cast<int>(d.output_width);
    geometry.height = static_cast<int>(d.output_height);
    geometry.components = d.output_components;
    while (d.output_scanline < d.output_height) {
        // Rows start stride bytes apart, so dest may have padded rows; it must have room for all
        // output rows.
        JSAMPROW row = dest + d.output_scanline * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return geometry;
}

DecodedJpeg DecodeJpegReference(std::span<const uint8_t> file) {
    // The geometry first, from the header alone.
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    // Rows are packed without padding, and the channel count matches the output format chosen by
    // DecodeJpegInto. A 640 x 480 colour file needs 1920 bytes a row.
    const size_t rowBytes = static_cast<size_t>(d.image_width) * (d.num_components == 3 ? 3 : 1);
    const size_t rows = d.image_height;
    jpeg_destroy_decompress(&d);
    std::vector<uint8_t> pixels(rowBytes * rows);
    DecodedJpeg out = DecodeJpegInto(file, pixels.data(), rowBytes);
    out.pixels = std::move(pixels);
    return out;
}

ScanSpan FindScan(std::span<const uint8_t> file) {
    ScanSpan scan;
    WalkSegments(file, [&](size_t at, uint8_t code) {
        if (code == kStartOfScan) scan.begin = at + 2 + SegmentLength(file, at);
    });
    // In a file with several scans this span also covers the later scans and the headers between
    // them; Scans separates them.
    scan.end = file.size() >= 2 ? file.size() - 2 : 0;  // the file ends with FF D9
    return scan;
}

std::vector<ScanSpan> Scans(std::span<const uint8_t> file) {
    std::vector<ScanSpan> scans;
    size_t at = kFirstSegment;
    // The end marker has no length field, so it is tested before SegmentLength is used, which
    // matters when bytes follow it.
    while (at + 4 <= file.size() && file[at] == kMarkerPrefix && file[at + 1] != kEndOfImage) {
        const uint8_t code = file[at + 1];
        at += 2 + SegmentLength(file, at);
        if (code != kStartOfScan) continue;
        ScanSpan scan{.begin = at, .end = at};
        // FF 00 and FF D0 to FF D7 belong to the scan; FF before another code ends it. FF C4, for
        // example, stops the loop with scan.end on its FF, where the outer loop resumes.
        while (scan.end + 1 < file.size() &&
               !(file[scan.end] == kMarkerPrefix && file[scan.end + 1] != kStuffedZero &&
                 (file[scan.end + 1] < kFirstRestart || file[scan.end + 1] > kLastRestart)))
            ++scan.end;
        scans.push_back(scan);
        at = scan.end;
    }
    return scans;
}

std::vector<size_t> RestartMarkers(std::span<const uint8_t> file) {
    const ScanSpan scan = FindScan(file);
    std::vector<size_t> at;
    // Gives the offset of each marker's FF. A data byte FF is followed by 00 in the scan, so it
    // does not match.
    for (size_t i = scan.begin; i + 1 < scan.end; ++i)
        if (file[i] == kMarkerPrefix && file[i + 1] >= kFirstRestart && file[i + 1] <= kLastRestart) at.push_back(i);
    return at;
}

std::vector<std::vector<uint8_t>> Segments(std::span<const uint8_t> file, uint8_t marker) {
    std::vector<std::vector<uint8_t>> found;
    WalkSegments(file, [&](size_t at, uint8_t code) {
        // The copy includes the marker and length bytes. For a start of scan it holds the header
        // without the coded data.
        if (code == marker) found.emplace_back(file.begin() + at, file.begin() + at + 2 + SegmentLength(file, at));
    });
    return found;
}

std::vector<uint8_t> Segment(std::span<const uint8_t> file, uint8_t marker) {
    auto all = Segments(file, marker);
    // With several matches, such as separate table segments, the first in the file is returned.
    return all.empty() ? std::vector<uint8_t>{} : all.front();
}

}  // namespace qvtest
