// The handle's life cycle, null handles and refused codes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

TEST(PixformHandle, OpenThenCloseAndLoadHooks) {
    HIMG h = nullptr;
    ASSERT_EQ(ImgOpen(&h), 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ImgClose(h), 1);
    EXPECT_EQ(ImgOpen(nullptr), 0);
    EXPECT_EQ(ImgLoadDriver(), 1);
    ImgUnloadDriver();
    ImgSelectRender(3);
}

// Every function that takes a handle, called on one with arguments it would
// otherwise accept, writing into dst.
struct HandleCall {
    const char* name;
    std::function<int32_t(HIMG)> run;
};
std::vector<HandleCall> EveryHandleCall(std::vector<uint8_t>& src, std::vector<uint8_t>& dst) {
    static const uint16_t lut[4] = {1, 2, 3, 4};
    return {
        {"ImgLoadLookupTable", [](HIMG h) { return ImgLoadLookupTable(h, lut, 4); }},
        {"ImgConvert8",
         [&](HIMG h) {
             return ImgConvert8(h, IMG_FMT_BGR24, 0, 0, 0, 8, 8, 0, 0, 8, 8, src.data(), dst.data(), 8, 0);
         }},
        {"ImgConvert16",
         [&](HIMG h) {
             return ImgConvert16(h, IMG_FMT_MONO8, 0, 0, 0, 8, 0, 4, 4, 0, 0, 4, 4,
                                 reinterpret_cast<const uint16_t*>(src.data()), dst.data(), 12, 0);
         }},
        {"ImgBinning", [&](HIMG h) { return ImgBinning(h, 8, 8, 8, src.data(), dst.data(), BINNING_2x2); }},
        {"ImgBuild",
         [&](HIMG h) {
             return ImgBuild(h, 0, 8, 8, 8, src.data(), dst.data() + 192, dst.data(), 1, BAYER_GRBG, DEMOSAIC_BILINEAR,
                             IMG_GAIN_1, 0, 24, 0, 0, 0, 0, nullptr, nullptr);
         }},
        {"ImgDNR", [&](HIMG h) { return ImgDNR(h, 8, 8, 8, src.data(), dst.data(), 1, 100); }},
        {"ImgTNK",
         [&](HIMG h) {
             const uint8_t* f = src.data();
             return ImgTNK(h, 8, 8, 8, f, f, f, f, f, f, f, f, f, dst.data(), 4, 100);
         }},
        {"ImgSharpen", [&](HIMG h) { return ImgSharpen(h, 8, 8, 8, src.data(), dst.data(), 4, 0); }},
        {"ImgGaussian", [&](HIMG h) { return ImgGaussian(h, src.data(), dst.data(), 8, 8, 8, 1); }},
        {"ImgRotate", [&](HIMG h) { return ImgRotate(h, 8, 8, 8, src.data(), dst.data(), 90); }},
        {"ImgFlip", [&](HIMG h) { return ImgFlip(h, 8, 8, 8, dst.data(), 1, 1); }},
        {"ImgResize", [&](HIMG h) { return ImgResize(h, 0, src.data(), 8, 8, dst.data(), 4, 4, 8); }},
        {"ImgClose", [](HIMG h) { return ImgClose(h); }},
    };
}

TEST(PixformHandle, NullHandleAnswersZeroAndWritesNothing) {
    std::vector<uint8_t> src(64, 100);
    std::vector<uint8_t> dst(64 * 6, 0x5A);
    for (const HandleCall& call : EveryHandleCall(src, dst)) EXPECT_EQ(call.run(nullptr), 0) << call.name;
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
}

// A closed handle, and one that ImgOpen never gave, answer 0 like a null one:
// nothing behind them is read or written (a pointer into nothing would crash a
// call that read it, the sanitizer tree sees a closed image being read, and a
// buffer keeps its bytes), and a closed image is not released twice.
TEST(PixformHandle, ClosedOrUnknownHandleAnswersZeroWithoutBeingTouched) {
    HIMG closed = nullptr;
    ASSERT_EQ(ImgOpen(&closed), 1);
    ASSERT_EQ(ImgClose(closed), 1);
    std::vector<uint8_t> lookalike(sizeof(uint16_t) * 4096 + 64, 0xA5);
    const HIMG handles[] = {closed, reinterpret_cast<HIMG>(lookalike.data()), reinterpret_cast<HIMG>(uintptr_t{0x10})};

    std::vector<uint8_t> src(64, 100);
    std::vector<uint8_t> dst(64 * 6, 0x5A);
    for (const HIMG handle : handles)
        for (const HandleCall& call : EveryHandleCall(src, dst)) EXPECT_EQ(call.run(handle), 0) << call.name;
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
    EXPECT_EQ(std::count(lookalike.begin(), lookalike.end(), 0xA5), static_cast<std::ptrdiff_t>(lookalike.size()));

    // An open handle still works beside them, and closes once.
    ImageHandle open;
    EXPECT_EQ(ImgBinning(open.get(), 8, 8, 8, src.data(), dst.data(), BINNING_2x2), 1);
}

TEST(PixformHandle, RefusedCodesLeaveTheDestinationUntouched) {
    ImageHandle h;
    std::vector<uint8_t> src(16 * 16, 77);
    std::vector<uint8_t> dst(16 * 16 * 6, 0x5A);
    for (int colour : {0, 1}) {
        EXPECT_EQ(
            ImgConvert8(h.get(), IMG_FMT_MONO16, 0, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, colour), 0);
        EXPECT_EQ(
            ImgConvert8(h.get(), IMG_FMT_GREY16, 0, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, colour), 0);
        // 48-bit output from 8-bit samples, and unknown formats: nothing written, still 1.
        EXPECT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR48, 0, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, colour),
                  1);
        EXPECT_EQ(ImgConvert8(h.get(), 99, 0, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, colour), 1);
    }
    // A demosaic code above 3 is refused on the mosaic path only.
    EXPECT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, 4, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, 0), 0);
    EXPECT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, 0x1FF, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, 0), 0);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
    EXPECT_EQ(ImgConvert8(h.get(), IMG_FMT_MONO8, 4, 0, 0, 16, 16, 0, 0, 16, 16, src.data(), dst.data(), 8, 0), 1);
    EXPECT_EQ(dst[0], 77);
    EXPECT_EQ(dst[255], 77);
    EXPECT_EQ(dst[256], 0x5A);
}

TEST(PixformHandle, RegionOutsideTheFrameIsRefused) {
    ImageHandle h;
    std::vector<uint16_t> src(16 * 16, 50);
    std::vector<uint8_t> dst(16 * 16 * 3, 0x5A);
    struct Case {
        int fmt, binning, x0, y0, w, ht;
    };
    constexpr Case kCases[] = {
        {IMG_FMT_BGR24, BINNING_1x1, 1, 0, 16, 16},  // one column too far
        {IMG_FMT_BGR24, BINNING_2x2, 0, 1, 8, 8},    // one block row too far
        {IMG_FMT_BGR24, BINNING_1x1, -2, 0, 4, 4},   // negative origin
        {IMG_FMT_MONO8, BINNING_4x4, 2, 2, 3, 1},    // grey path as well
        {IMG_FMT_BGR24, BINNING_1x1, 0, 0, -4, 4},   // negative size
        {IMG_FMT_BGR24, BINNING_1x1, 0, 0, 1, 8},    // narrower than a Bayer cell
        // The region's end, (origin + size) x binning factor, would wrap in 32
        // bits to a number inside this 16 x 16 frame.
        {IMG_FMT_BGR24, BINNING_4x4, 0x40000000, 0, 1, 1},  // columns: 0x40000001 x 4 = 2^32 + 4
        {IMG_FMT_BGR24, BINNING_4x4, 0, 0x40000000, 1, 1},  // rows: the same
        {IMG_FMT_BGR24, BINNING_3x3, 0x55555555, 0, 1, 1},  // 0x55555556 x 3 = 2^32 + 2
        {IMG_FMT_BGR24, BINNING_2x2, 0, 0, 0x40000001, 1},  // 0x40000001 x 2 = 2^31 + 2, negative in 32 bits
        {IMG_FMT_MONO8, BINNING_1x1, 0x7FFFFFFF, 0, 1, 1},  // 0x7FFFFFFF + 1 = 2^31, negative in 32 bits
        {IMG_FMT_MONO8, BINNING_1x1, 0, 0x7FFFFFFF, 1, 1},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ImgConvert8(h.get(), c.fmt, DEMOSAIC_BILINEAR, 0, c.binning, 16, 16, c.x0, c.y0, c.w, c.ht,
                              reinterpret_cast<const uint8_t*>(src.data()), dst.data(), 8, 0),
                  0)
            << "8-bit " << c.x0 << "," << c.y0 << " " << c.w << "x" << c.ht << " binning " << c.binning;
        EXPECT_EQ(ImgConvert16(h.get(), c.fmt, DEMOSAIC_BILINEAR, 0, c.binning, 8, IMG_GAIN_1, 16, 16, c.x0, c.y0, c.w,
                               c.ht, src.data(), dst.data(), 10, 0),
                  0)
            << "16-bit " << c.x0 << "," << c.y0 << " " << c.w << "x" << c.ht << " binning " << c.binning;
    }
    // A width x height product past 32 bits is measured in 64 bits, not wrapped.
    EXPECT_EQ(ImgConvert8(h.get(), IMG_FMT_BGR24, 0, 0, BINNING_4x4, 0x40000000, 16, 0x10000000, 0, 1, 1,
                          reinterpret_cast<const uint8_t*>(src.data()), dst.data(), 8, 0),
              0);
    for (uint8_t b : dst) ASSERT_EQ(b, 0x5A);
}

TEST(PixformHandle, NewTableIsZeroAndLoadReplacesOnlyItsCount) {
    ImageHandle h;
    std::vector<uint16_t> src(4, 1023);  // 10-bit samples read entries 0 .. 1023
    src[0] = 0;
    src[1] = 500;
    src[2] = 1000;
    std::vector<uint8_t> dst(4, 0x5A);
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_MONO8, 0, 0, 0, 8, IMG_GAIN_USER_LUT, 4, 1, 0, 0, 4, 1, src.data(),
                           dst.data(), 10, 0),
              1);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 0, 0, 0}));  // all black before any load

    std::vector<uint16_t> lut(4096);
    for (size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint16_t>(i / 4);
    ASSERT_EQ(ImgLoadLookupTable(h.get(), lut.data(), 1000), 1);
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_MONO8, 0, 0, 0, 8, IMG_GAIN_USER_LUT, 4, 1, 0, 0, 4, 1, src.data(),
                           dst.data(), 10, 0),
              1);
    EXPECT_EQ(dst, (std::vector<uint8_t>{0, 125, 0, 0}));  // entries from 1000 on are still zero

    // Counts above the table's size copy the whole table and no more.
    std::vector<uint16_t> big(8192, 300);
    ASSERT_EQ(ImgLoadLookupTable(h.get(), big.data(), 8192), 1);
    ASSERT_EQ(ImgConvert16(h.get(), IMG_FMT_MONO8, 0, 0, 0, 8, IMG_GAIN_USER_LUT, 4, 1, 0, 0, 4, 1, src.data(),
                           dst.data(), 10, 0),
              1);
    EXPECT_EQ(dst, (std::vector<uint8_t>{44, 44, 44, 44}));  // 300 keeps its low byte
    EXPECT_EQ(ImgLoadLookupTable(h.get(), big.data(), -5), 1);
}
