// Helpers for the image-library tests: an open handle and small images.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"

class ImageHandle {
public:
    ImageHandle() { EXPECT_EQ(ImgOpen(&h_), 1); }
    ~ImageHandle() { EXPECT_EQ(ImgClose(h_), 1); }
    ImageHandle(const ImageHandle&) = delete;
    ImageHandle& operator=(const ImageHandle&) = delete;
    HIMG get() const { return h_; }

private:
    HIMG h_ = nullptr;
};

template <class T>
std::vector<T> RandomSamples(size_t n, uint32_t max, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<uint32_t> dist(0, max);
    std::vector<T> v(n);
    for (auto& s : v) s = static_cast<T>(dist(gen));
    return v;
}

// B, G, R of pixel (r, c) of a packed image w pixels wide.
template <class T>
struct Bgr {
    T b, g, r;
    bool operator==(const Bgr&) const = default;
};
template <class T>
Bgr<T> PixelAt(const std::vector<T>& img, int w, int r, int c) {
    const size_t i = 3 * (static_cast<size_t>(r) * w + c);
    return {img[i], img[i + 1], img[i + 2]};
}
template <class T>
std::ostream& operator<<(std::ostream& os, const Bgr<T>& p) {
    return os << "(" << +p.b << ", " << +p.g << ", " << +p.r << ")";
}

// Whole-frame 1x1 demosaic of an 8-bit mosaic into B, G, R bytes.
inline std::vector<uint8_t> Demosaic8(HIMG h, int demosaic, int bayer, int w, int ht, const std::vector<uint8_t>& src) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * ht * 3, 0xEE);
    EXPECT_EQ(
        ImgConvert8(h, IMG_FMT_BGR24, demosaic, bayer, BINNING_1x1, w, ht, 0, 0, w, ht, src.data(), out.data(), 8, 0),
        1);
    return out;
}

// Whole-frame 1x1 demosaic of a 16-bit mosaic of `bits` bits into B, G, R words.
inline std::vector<uint16_t> Demosaic16(HIMG h, int demosaic, int bayer, int w, int ht, int bits,
                                        const std::vector<uint16_t>& src) {
    std::vector<uint16_t> out(static_cast<size_t>(w) * ht * 3, 0xEEEE);
    EXPECT_EQ(ImgConvert16(h, IMG_FMT_BGR48, demosaic, bayer, BINNING_1x1, 3 * bits, IMG_GAIN_1, w, ht, 0, 0, w, ht,
                           src.data(), out.data(), bits, 0),
              1);
    return out;
}
