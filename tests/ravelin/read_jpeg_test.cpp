// The JPEG reader against the system library's own encoder and decoder.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstring>
#include <vector>

#include "Ravelin.h"

namespace {

std::vector<unsigned char> Encode(int width, int height, int components) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<size_t>(width) * components);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < width * components; ++x)
            row[x] = static_cast<unsigned char>((x * 5 + c.next_scanline * 9) & 0xFF);
        JSAMPROW p = row.data();
        EXPECT_EQ(jpeg_write_scanlines(&c, &p, 1), 1u);
    }
    jpeg_finish_compress(&c);
    std::vector<unsigned char> file(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return file;
}

// The reference: the system decoder's own output, BGR for colour.
std::vector<unsigned char> Reference(const std::vector<unsigned char>& file, int* width, int* height, int* comps) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    EXPECT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    d.out_color_space = d.num_components == 3 ? JCS_EXT_BGR : JCS_GRAYSCALE;
    EXPECT_TRUE(jpeg_start_decompress(&d));
    *width = d.output_width;
    *height = d.output_height;
    *comps = d.output_components;
    std::vector<unsigned char> out(static_cast<size_t>(*width) * *height * *comps);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = out.data() + static_cast<size_t>(d.output_scanline) * *width * *comps;
        EXPECT_EQ(jpeg_read_scanlines(&d, &p, 1), 1u);
    }
    EXPECT_TRUE(jpeg_finish_decompress(&d));
    jpeg_destroy_decompress(&d);
    return out;
}

TEST(ReadJPGFileData, DecodesColourAsBgrAndGreyAsOneBytePerPixel) {
    for (int comps : {3, 1}) {
        const auto file = Encode(40, 24, comps);
        int w, h, c;
        const auto expected = Reference(file, &w, &h, &c);
        std::vector<unsigned char> out(expected.size(), 0xEE);
        EXPECT_EQ(ReadJPGFileData(file.data(), static_cast<int>(file.size()), w * c, h, out.data()), 0);
        EXPECT_EQ(out, expected) << comps << " components";
    }
}

TEST(ReadJPGFileData, NeverWritesOutsideRowsTimesStride) {
    const auto file = Encode(40, 24, 3);
    int w, h, c;
    const auto full = Reference(file, &w, &h, &c);
    // Narrower and shorter than the image: cropped, and the guard stays.
    const int stride = 20 * 3, rows = 10;
    std::vector<unsigned char> out(stride * rows + 64, 0xEE);
    EXPECT_EQ(ReadJPGFileData(file.data(), static_cast<int>(file.size()), stride, rows, out.data()), 0);
    for (int y = 0; y < rows; ++y) EXPECT_EQ(memcmp(&out[y * stride], &full[y * w * 3], stride), 0) << "row " << y;
    for (size_t i = stride * rows; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);

    // More rows than the image has: the rest are zero.
    std::vector<unsigned char> tall(w * 3 * (h + 4), 0xEE);
    EXPECT_EQ(ReadJPGFileData(file.data(), static_cast<int>(file.size()), w * 3, h + 4, tall.data()), 0);
    for (size_t i = static_cast<size_t>(w) * 3 * h; i < tall.size(); ++i) ASSERT_EQ(tall[i], 0);
}

TEST(ReadJPGFileData, DamagedInputFailsWithoutCrashing) {
    const auto file = Encode(64, 48, 3);
    std::vector<unsigned char> out(64 * 3 * 48);
    std::vector<unsigned char> garbage(500, 0x5A);
    EXPECT_NE(ReadJPGFileData(garbage.data(), static_cast<int>(garbage.size()), 64 * 3, 48, out.data()), 0);
    // Cut inside the header: not decodable.
    EXPECT_NE(ReadJPGFileData(file.data(), 40, 64 * 3, 48, out.data()), 0);
    // Cut inside the scan, and scrambled scan data: the decoder only warns
    // about those, and the frame is decoded as far as it goes.
    EXPECT_EQ(ReadJPGFileData(file.data(), static_cast<int>(file.size() / 2), 64 * 3, 48, out.data()), 0);
    auto scrambled = file;
    for (size_t i = file.size() / 2; i < file.size(); i += 3) scrambled[i] ^= 0xA5;
    EXPECT_EQ(ReadJPGFileData(scrambled.data(), static_cast<int>(scrambled.size()), 64 * 3, 48, out.data()), 0);
    EXPECT_NE(ReadJPGFileData(nullptr, 10, 3, 1, out.data()), 0);
    EXPECT_NE(ReadJPGFileData(file.data(), static_cast<int>(file.size()), 0, 1, out.data()), 0);
}

}  // namespace
