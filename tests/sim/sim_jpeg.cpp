#include "tests/sim/sim_jpeg.h"

// The JPEG library's header uses size_t and FILE without including them.
#include <cstdio>

#include <jpeglib.h>

#include <cstdlib>
#include <stdexcept>

namespace qvsim {
namespace {

constexpr uint8_t kMarkerEscape = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8, kStartOfScan = 0xDA, kEndOfImage = 0xD9;
constexpr int kGrey = 1, kColour = 3;
// Luminance sampled twice per chrominance sample across a row, once down a column.
constexpr int kLumaHorizontal = 2, kLumaVertical = 1;

// libjpeg reports errors by calling this; the encoder turns it into a failure.
[[noreturn]] void ThrowError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    throw std::runtime_error(message);
}

// The entropy-coded bytes of the (only) scan: after the start-of-scan segment,
// up to the end-of-image marker.
std::vector<uint8_t> ScanOf(const std::vector<uint8_t>& file) {
    if (file.size() < 4 || file[0] != kMarkerEscape || file[1] != kStartOfImage) return {};
    size_t at = 2;
    while (at + 4 <= file.size()) {
        if (file[at] != kMarkerEscape) return {};
        const uint8_t marker = file[at + 1];
        const size_t length = static_cast<size_t>(file[at + 2]) << 8 | file[at + 3];
        const size_t next = at + 2 + length;
        if (marker == kStartOfScan) {
            if (next + 2 > file.size() || file[file.size() - 2] != kMarkerEscape ||
                file[file.size() - 1] != kEndOfImage)
                return {};
            return std::vector<uint8_t>(file.begin() + static_cast<std::ptrdiff_t>(next), file.end() - 2);
        }
        at = next;
    }
    return {};
}

}  // namespace

SimJpeg EncodeJpeg(const uint8_t* pixels, uint16_t width, uint16_t height, int components, int qualityScale,
                   uint16_t restartInterval) {
    if ((components != kGrey && components != kColour) || width == 0 || height == 0) return {};
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = ThrowError;
    unsigned char* out = nullptr;
    unsigned long outBytes = 0;
    SimJpeg result;
    try {
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &out, &outBytes);
        info.image_width = width;
        info.image_height = height;
        info.input_components = components;
        info.in_color_space = components == kColour ? JCS_EXT_BGR : JCS_GRAYSCALE;
        jpeg_set_defaults(&info);
        // The standard tables scaled by the percentage, each entry kept to 1..255.
        jpeg_set_linear_quality(&info, qualityScale, TRUE);
        info.optimize_coding = FALSE;  // the standard Huffman tables
        info.dct_method = JDCT_ISLOW;
        info.restart_interval = restartInterval;
        if (components == kColour) {
            info.comp_info[0].h_samp_factor = kLumaHorizontal;
            info.comp_info[0].v_samp_factor = kLumaVertical;
            for (int c = 1; c < kColour; ++c) {
                info.comp_info[c].h_samp_factor = 1;
                info.comp_info[c].v_samp_factor = 1;
            }
        }
        jpeg_start_compress(&info, TRUE);
        const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(pixels + info.next_scanline * stride);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        result.file.assign(out, out + outBytes);
    } catch (const std::runtime_error&) {
        result = {};
    }
    jpeg_destroy_compress(&info);
    free(out);
    result.scan = ScanOf(result.file);
    if (result.scan.empty()) result.file.clear();
    return result;
}

std::vector<uint8_t> PatternPicture(uint16_t width, uint16_t height, int components, uint32_t seed) {
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * static_cast<size_t>(components));
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Gradients that move with the seed, and a checker of 16-pixel squares.
            const uint32_t checker = ((x / 16 + y / 16 + seed) & 1) * 48;
            for (int c = 0; c < components; ++c)
                picture[at++] =
                    static_cast<uint8_t>(x * 2 + y * 3 + seed * 29 + checker + static_cast<uint32_t>(c) * 70);
        }
    }
    return picture;
}

}  // namespace qvsim
