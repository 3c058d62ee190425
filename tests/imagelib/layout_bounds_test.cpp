// Every entry point that takes a pixel layout (a bpp, or the format a
// conversion writes), at each layout it admits, on images of odd and even
// sizes and on one tall enough to be built in bands: it reads and writes no
// more than width x height pixels of the layout's bytes in each buffer. Every
// buffer is exactly that long with a canary behind it, which the sanitizer
// tree poisons, so a read past the end is reported too.
//
// Then the 32-bit pixel: turned and flipped whole, byte 0 with it; every other
// step works on its R, G, B exactly as on the 24-bit image of them and leaves
// byte 0 of the pixels it writes as it was.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"
#include "tests/support/guarded_buffer.h"

namespace {

using qvtest::GuardedBuffer;

// Bytes of a pixel of each layout: those of the image format it is
// (GetImageSizeBytes): MONO8, MONO16, BGR24, XRGB32, BGR48.
struct LayoutBytes {
    int bpp;
    size_t bytes;
    int format;
};
constexpr LayoutBytes kLayouts[] = {
    {8, 1, IMG_FMT_MONO8},  {10, 2, IMG_FMT_MONO16}, {12, 2, IMG_FMT_MONO16}, {16, 2, IMG_FMT_MONO16},
    {24, 3, IMG_FMT_BGR24}, {32, 4, IMG_FMT_XRGB32}, {48, 6, IMG_FMT_BGR48},
};

struct ImageSize {
    int w, h;
};
// Odd and even sides, and enough rows for a build in bands.
constexpr ImageSize kImageSizes[] = {{7, 5}, {8, 6}, {5, 129}};

size_t Pixels(int w, int h) { return static_cast<size_t>(w) * static_cast<size_t>(h); }

// A guarded buffer of `bytes` bytes of patterned content.
std::unique_ptr<GuardedBuffer> Patterned(size_t bytes, uint32_t seed) {
    auto b = std::make_unique<GuardedBuffer>(bytes);
    for (size_t i = 0; i < bytes; ++i) (*b)[i] = static_cast<uint8_t>((i * 37 + seed * 11 + i / 7) & 0xFF);
    return b;
}

// The buffers of one call, checked after it.
class Buffers {
public:
    GuardedBuffer& Add(const std::string& name, size_t bytes) {
        names_.push_back(name);
        buffers_.push_back(Patterned(bytes, static_cast<uint32_t>(buffers_.size())));
        return *buffers_.back();
    }
    void ExpectIntact(const std::string& call) const {
        for (size_t i = 0; i < buffers_.size(); ++i)
            EXPECT_TRUE(buffers_[i]->CanaryIntact()) << call << ": written past the end of " << names_[i];
    }

private:
    std::vector<std::string> names_;
    std::vector<std::unique_ptr<GuardedBuffer>> buffers_;
};

std::string Describe(const char* call, const LayoutBytes& l, const ImageSize& s, const std::string& more = {}) {
    return std::string(call) + " bpp " + std::to_string(l.bpp) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) +
           (more.empty() ? "" : " " + more);
}

// Entries of a build's table: one per code of the output depth.
size_t TableEntries(int bpp) {
    if (bpp == 8 || bpp == 24 || bpp == 32) return 256;
    if (bpp <= 16) return size_t{1} << bpp;
    return size_t{1} << (bpp / 3);
}

TEST(LayoutBounds, EveryEntryPointStaysInsideImagesOfItsLayout) {
    ImageHandle handle;
    HIMG h = handle.get();
    for (const LayoutBytes& l : kLayouts)
        for (const ImageSize& s : kImageSizes) {
            const size_t n = Pixels(s.w, s.h), B = l.bytes;
            for (int angle : {90, 180, 270, -90}) {
                Buffers b;
                GuardedBuffer& src = b.Add("source", n * B);
                GuardedBuffer& dst = b.Add("destination", n * B);
                EXPECT_EQ(ImgRotate(h, s.w, s.h, l.bpp, src.data(), dst.data(), angle), 1);
                b.ExpectIntact(Describe("ImgRotate", l, s, std::to_string(angle)));
            }
            for (int mirror : {0, 1})
                for (int flip : {0, 1}) {
                    Buffers b;
                    GuardedBuffer& data = b.Add("image", n * B);
                    EXPECT_EQ(ImgFlip(h, s.w, s.h, l.bpp, data.data(), mirror, flip), 1);
                    b.ExpectIntact(Describe("ImgFlip", l, s));
                }
            for (int binning = BINNING_1x1; binning <= BINNING_4x4; ++binning) {
                const int f = binning + 1;
                Buffers b;
                GuardedBuffer& src = b.Add("source", n * B);
                GuardedBuffer& dst = b.Add("destination", Pixels(s.w / f, s.h / f) * B);
                EXPECT_EQ(ImgBinning(h, s.w, s.h, l.bpp, src.data(), dst.data(), binning), 1);
                b.ExpectIntact(Describe("ImgBinning", l, s, std::to_string(binning)));
            }
            for (const ImageSize& to : {ImageSize{s.w + 3, s.h / 2 + 1}, ImageSize{s.w / 2 + 1, s.h * 2}}) {
                Buffers b;
                GuardedBuffer& src = b.Add("source", n * B);
                GuardedBuffer& dst = b.Add("destination", Pixels(to.w, to.h) * B);
                EXPECT_EQ(ImgResize(h, 0, src.data(), s.w, s.h, dst.data(), to.w, to.h, l.bpp), 1);
                b.ExpectIntact(Describe("ImgResize", l, s, "to " + std::to_string(to.w) + "x" + std::to_string(to.h)));
            }
            {
                Buffers b;
                GuardedBuffer& src = b.Add("source", n * B);
                GuardedBuffer& dst = b.Add("destination", n * B);
                EXPECT_EQ(ImgGaussian(h, src.data(), dst.data(), s.w, s.h, l.bpp, 3), 1);
                b.ExpectIntact(Describe("ImgGaussian", l, s));
            }
            {
                Buffers b;
                GuardedBuffer& src = b.Add("source", n * B);
                GuardedBuffer& dst = b.Add("destination", n * B);
                EXPECT_EQ(ImgSharpen(h, s.w, s.h, l.bpp, src.data(), dst.data(), 5, 10), 1);
                b.ExpectIntact(Describe("ImgSharpen", l, s));
            }
            for (int radius : {0, 1, 4}) {
                Buffers b;
                std::vector<GuardedBuffer*> frames;
                for (int f = 0; f < 9; ++f) frames.push_back(&b.Add("frame " + std::to_string(f + 1), n * B));
                GuardedBuffer& dst = b.Add("destination", n * B);
                EXPECT_EQ(ImgTNK(h, s.w, s.h, l.bpp, frames[0]->data(), frames[1]->data(), frames[2]->data(),
                                 frames[3]->data(), frames[4]->data(), frames[5]->data(), frames[6]->data(),
                                 frames[7]->data(), frames[8]->data(), dst.data(), radius, 40),
                          1);
                b.ExpectIntact(Describe("ImgTNK", l, s, "radius " + std::to_string(radius)));
            }
            for (int mosaic : {0, 1}) {
                Buffers b;
                GuardedBuffer& src = b.Add("source", n * B);
                GuardedBuffer& dst = b.Add("destination", n * B);
                EXPECT_EQ(ImgDNR(h, s.w, s.h, l.bpp, src.data(), dst.data(), mosaic, 40), 1);
                b.ExpectIntact(Describe("ImgDNR", l, s));
            }
        }
}

TEST(LayoutBounds, BuildsStayInsideTheirInputWorkOutputAndTable) {
    ImageHandle handle;
    HIMG h = handle.get();
    constexpr double kMatrix[12] = {0.9, 0.1, 0.0, 0.05, 0.9, 0.05, 0.0, 0.1, 0.9, 0.01, 0.0, 0.02};
    struct BuildCase {
        const char* what;
        int mode, inputBits, colour;
    };
    constexpr BuildCase kBuilds[] = {
        {"12-bit colour, denoised and filtered", 0, 12, 1},
        {"8-bit grey, denoised and filtered", 0, 8, 0},
        {"grey view of the mosaic", 1, 12, 1},
        {"coloured view of the mosaic", 2, 8, 1},
        {"copy", 3, 12, 0},
    };
    for (const LayoutBytes& l : kLayouts)
        for (const ImageSize& s : kImageSizes)
            for (const BuildCase& c : kBuilds) {
                const size_t n = Pixels(s.w, s.h), m = l.bytes;
                // Input samples: a copy takes output pixels, the others raw samples.
                const size_t in = c.mode == 3 ? m : (c.inputBits <= 8 ? 1 : 2);
                Buffers b;
                GuardedBuffer& input = b.Add("input", n * in);
                GuardedBuffer& work = b.Add("work", n * (m != 1 ? m : in));
                GuardedBuffer& output = b.Add("output", n * m);
                GuardedBuffer& table = b.Add("table", TableEntries(l.bpp) * sizeof(uint16_t));
                for (size_t i = 0; i + 1 < table.size(); i += 2) table[i + 1] = 0;  // codes within the depth
                EXPECT_EQ(ImgBuild(h, c.mode, s.w, s.h, c.inputBits, input.data(), work.data(), output.data(), c.colour,
                                   BAYER_GRBG, DEMOSAIC_H, IMG_GAIN_1, 0, l.bpp, 30, 3, 4, 10,
                                   reinterpret_cast<const uint16_t*>(table.data()), l.bpp > 16 ? kMatrix : nullptr),
                          1);
                b.ExpectIntact(Describe("ImgBuild", l, s, c.what));
            }
}

TEST(LayoutBounds, ConversionsStayInsideTheFormatsTheyWrite) {
    ImageHandle handle;
    HIMG h = handle.get();
    for (const LayoutBytes& l : kLayouts)
        for (const ImageSize& s : kImageSizes)
            for (int binning = BINNING_1x1; binning <= BINNING_2x2; ++binning)
                for (int sourceIsColour : {0, 1}) {
                    const int f = binning + 1;
                    const int ow = s.w / f, oh = s.h / f;
                    const size_t samples = Pixels(s.w, s.h) * (sourceIsColour ? 3 : 1);
                    const std::string more =
                        "binning " + std::to_string(binning) + (sourceIsColour ? ", colour source" : ", raw source");
                    if (l.bytes != 2) {  // the 8-bit conversion writes no 16-bit grey
                        Buffers b;
                        GuardedBuffer& src = b.Add("source", sourceIsColour ? Pixels(ow * f, oh * f) * 3 : samples);
                        GuardedBuffer& dst = b.Add("destination", Pixels(ow, oh) * l.bytes);
                        ImgConvert8(h, l.format, DEMOSAIC_EX, BAYER_RGGB, binning, s.w, s.h, 0, 0, ow, oh, src.data(),
                                    dst.data(), 8, sourceIsColour);
                        b.ExpectIntact(Describe("ImgConvert8", l, s, more));
                    }
                    Buffers b;
                    GuardedBuffer& src =
                        b.Add("source", (sourceIsColour ? Pixels(ow * f, oh * f) * 3 : samples) * sizeof(uint16_t));
                    GuardedBuffer& dst = b.Add("destination", Pixels(ow, oh) * l.bytes);
                    const int outputBits = l.format == IMG_FMT_XRGB32 ? 24 : l.bpp;
                    ImgConvert16(h, l.format, DEMOSAIC_H, BAYER_GBRG, binning, outputBits, IMG_GAIN_2, s.w, s.h, 0, 0,
                                 ow, oh, reinterpret_cast<const uint16_t*>(src.data()), dst.data(), 12, sourceIsColour);
                    b.ExpectIntact(Describe("ImgConvert16", l, s, more));
                }
}

// ---- The 32-bit pixel -------------------------------------------------------

constexpr int kXw = 9, kXh = 7;  // odd both ways

// An XRGB image whose byte 0 carries a pattern of its own, and its R, G, B as
// B, G, R bytes.
struct XrgbImage {
    std::vector<uint8_t> xrgb, bgr;
};
XrgbImage MakeXrgb(size_t pixels, uint32_t seed) {
    XrgbImage img;
    img.xrgb = RandomSamples<uint8_t>(pixels * 4, 255, seed);
    img.bgr.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        img.bgr[3 * i] = img.xrgb[4 * i + 3];
        img.bgr[3 * i + 1] = img.xrgb[4 * i + 2];
        img.bgr[3 * i + 2] = img.xrgb[4 * i + 1];
    }
    return img;
}

// The destination's pixels hold the 24-bit result in bytes 3, 2, 1 and their
// own byte 0.
void ExpectXrgbOf(const std::vector<uint8_t>& xrgb, const std::vector<uint8_t>& before, const std::vector<uint8_t>& bgr,
                  const std::string& what) {
    ASSERT_EQ(xrgb.size() / 4, bgr.size() / 3) << what;
    for (size_t i = 0; i < bgr.size() / 3; ++i) {
        ASSERT_EQ(xrgb[4 * i], before[4 * i]) << what << ": byte 0 of pixel " << i;
        ASSERT_EQ(xrgb[4 * i + 1], bgr[3 * i + 2]) << what << ": R of pixel " << i;
        ASSERT_EQ(xrgb[4 * i + 2], bgr[3 * i + 1]) << what << ": G of pixel " << i;
        ASSERT_EQ(xrgb[4 * i + 3], bgr[3 * i]) << what << ": B of pixel " << i;
    }
}

TEST(XrgbPixels, TurnedAndFlippedWholeWithTheirByteZero) {
    ImageHandle h;
    const size_t n = Pixels(kXw, kXh);
    const XrgbImage img = MakeXrgb(n, 1);
    // Pixel k of the source as one 32-bit value, whatever its bytes.
    auto pixel = [](const std::vector<uint8_t>& v, size_t k) {
        return uint32_t{v[4 * k]} | uint32_t{v[4 * k + 1]} << 8 | uint32_t{v[4 * k + 2]} << 16 |
               uint32_t{v[4 * k + 3]} << 24;
    };
    std::vector<uint8_t> cw(img.xrgb.size()), half(img.xrgb.size());
    ImgRotate(h.get(), kXw, kXh, 32, img.xrgb.data(), cw.data(), 90);
    ImgRotate(h.get(), kXw, kXh, 32, img.xrgb.data(), half.data(), 180);
    std::vector<uint8_t> flipped = img.xrgb;
    ImgFlip(h.get(), kXw, kXh, 32, flipped.data(), 1, 1);
    for (int i = 0; i < kXh; ++i)
        for (int j = 0; j < kXw; ++j) {
            const uint32_t v = pixel(img.xrgb, static_cast<size_t>(i) * kXw + j);
            ASSERT_EQ(pixel(cw, static_cast<size_t>(j) * kXh + (kXh - 1 - i)), v) << "90: " << i << "," << j;
            ASSERT_EQ(pixel(half, n - 1 - (static_cast<size_t>(i) * kXw + j)), v) << "180: " << i << "," << j;
            // Mirror and flip together: a half turn.
            ASSERT_EQ(pixel(flipped, n - 1 - (static_cast<size_t>(i) * kXw + j)), v) << "flip: " << i << "," << j;
        }
}

TEST(XrgbPixels, EveryOtherStepWorksTheirRgbAsTheTwentyFourBitImage) {
    ImageHandle h;
    HIMG H = h.get();
    const size_t n = Pixels(kXw, kXh);
    const XrgbImage src = MakeXrgb(n, 2);
    // A destination whose byte 0 (and, for the steps that leave pixels, R, G, B)
    // holds values of its own: the 24-bit call starts from the same R, G, B.
    auto run = [&](const char* what, size_t outPixels, auto call) {
        const XrgbImage dst = MakeXrgb(outPixels, 3);
        std::vector<uint8_t> out32 = dst.xrgb, out24 = dst.bgr;
        call(32, src.xrgb.data(), out32.data());
        call(24, src.bgr.data(), out24.data());
        ExpectXrgbOf(out32, dst.xrgb, out24, what);
    };
    for (int binning = BINNING_1x1; binning <= BINNING_4x4; ++binning) {
        const int f = binning + 1;
        run("binning", Pixels(kXw / f, kXh / f),
            [&](int bpp, const uint8_t* s, uint8_t* d) { ImgBinning(H, kXw, kXh, bpp, s, d, binning); });
    }
    run("resize", Pixels(13, 4),
        [&](int bpp, const uint8_t* s, uint8_t* d) { ImgResize(H, 0, s, kXw, kXh, d, 13, 4, bpp); });
    run("Gaussian", n, [&](int bpp, const uint8_t* s, uint8_t* d) { ImgGaussian(H, s, d, kXw, kXh, bpp, 2); });
    run("sharpen", n, [&](int bpp, const uint8_t* s, uint8_t* d) { ImgSharpen(H, kXw, kXh, bpp, s, d, 6, 4); });
    for (int radius : {0, 2, 4}) {
        std::vector<XrgbImage> frames;
        for (uint32_t f = 0; f < 9; ++f) frames.push_back(MakeXrgb(n, 10 + f));
        run("temporal denoise", n, [&](int bpp, const uint8_t*, uint8_t* d) {
            auto at = [&](int f) -> const void* { return bpp == 32 ? frames[f].xrgb.data() : frames[f].bgr.data(); };
            ImgTNK(H, kXw, kXh, bpp, at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), d, radius, 30);
        });
    }
    // A build: demosaiced, filtered, through a matrix and a table of 256 entries,
    // in one band and in several; and a copy, which takes the input's pixels.
    std::vector<uint16_t> table(256);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(255 - i / 2);
    const double matrix[12] = {0.8, 0.2, 0.0, 0.1, 0.8, 0.1, 0.0, 0.3, 0.7, 0.0, 0.01, 0.0};
    for (int rows : {kXh, 131}) {
        const std::vector<uint16_t> raw = RandomSamples<uint16_t>(Pixels(kXw, rows), 4095, 5);
        run("build", Pixels(kXw, rows), [&](int bpp, const uint8_t*, uint8_t* d) {
            std::vector<uint8_t> work(Pixels(kXw, rows) * 4);
            ImgBuild(H, 0, kXw, rows, 12, raw.data(), work.data(), d, 1, BAYER_BGGR, DEMOSAIC_EX | 20 << 8, IMG_GAIN_2,
                     0, bpp, 20, 2, 3, 8, table.data(), matrix);
        });
    }
    run("copy build", n, [&](int bpp, const uint8_t* s, uint8_t* d) {
        std::vector<uint8_t> work(n * 4);
        ImgBuild(H, 3, kXw, kXh, 8, s, work.data(), d, 0, BAYER_BGGR, DEMOSAIC_H, IMG_GAIN_1, 0, bpp, 0, 0, 0, 0,
                 table.data(), nullptr);
    });
}

}  // namespace
