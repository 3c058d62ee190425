// Defective-pixel correction: the clamp of a sample strictly outside all its
// same-colour neighbours, ties left alone, the Bayer neighbourhood two pixels
// away, the borders that are never processed, and the 5 x 5 rank test.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "QvImageFilters.h"
#include "tests/support/isa_levels.h"

namespace {

// A packed image of bytes or 16-bit words.
template <class T>
struct DotImage {
    int w, h;
    std::vector<T> px;
    DotImage(int width, int height, T fill) : w(width), h(height), px(static_cast<size_t>(width) * height, fill) {}
    T& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(px.data()); }
};

template <class T>
T CorrectedCentreOf3x3(int bits, T field, T centre, T neighbour) {
    DotImage<T> img(3, 3, field);
    img.at(2, 0) = neighbour;
    img.at(1, 1) = centre;
    const std::vector<T> before = img.px;
    DotImage<T> work(3, 3, 0);
    CorrectImageDots(img.bytes(), work.bytes(), 3, 3, 0, bits);
    EXPECT_EQ(work.px, before) << "the work buffer holds the image as it came in";
    return img.at(1, 1);
}

struct ClampCase {
    int field, centre, neighbour, expected;
};

TEST(CorrectImageDots, SampleOutsideAllNeighboursTakesTheNearestOfThemTiesStay) {
    const ClampCase cases[] = {
        {100, 200, 100, 100},  // a hot pixel in a flat field becomes the field
        {100, 3, 100, 100},    // a dead one likewise
        {100, 150, 150, 150},  // equal to one neighbour, above the others: left alone
        {100, 40, 40, 40},     // the same below
        {100, 150, 160, 150},  // one neighbour is brighter: not a dot
        {100, 200, 130, 130},  // above all: the brightest neighbour
        {100, 20, 60, 60},     // below all: the darkest neighbour
        {100, 97, 95, 97},     // between the neighbours: left alone
    };
    for (const ClampCase& c : cases) {
        EXPECT_EQ(CorrectedCentreOf3x3<uint8_t>(8, c.field, c.centre, c.neighbour), c.expected)
            << "8-bit field " << c.field << ", centre " << c.centre << ", neighbour " << c.neighbour;
        // The same picture at 10 bits in 16-bit words, values four times as large.
        EXPECT_EQ(CorrectedCentreOf3x3<uint16_t>(10, c.field * 4 + 3, c.centre * 4 + 3, c.neighbour * 4 + 3),
                  c.expected * 4 + 3)
            << "10-bit field " << c.field << ", centre " << c.centre << ", neighbour " << c.neighbour;
    }
}

// A flat picture with one outlier, moved over every position: only samples
// of the processed area change (grey: one from every border; Bayer: two).
TEST(CorrectImageDots, BordersAreNeverChanged) {
    struct SizeCase {
        int w, h, colour, margin;
    };
    const SizeCase sizes[] = {{6, 5, 0, 1},  {3, 3, 0, 1}, {2, 5, 0, 1}, {5, 2, 0, 1},
                              {10, 9, 1, 2}, {5, 5, 1, 2}, {4, 9, 1, 2}, {9, 4, 1, 2}};
    for (const SizeCase& s : sizes)
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                DotImage<uint8_t> img(s.w, s.h, 100), work(s.w, s.h, 0);
                img.at(x, y) = 255;
                const std::vector<uint8_t> before = img.px;
                CorrectImageDots(img.bytes(), work.bytes(), s.w, s.h, s.colour, 8);
                EXPECT_EQ(work.px, before) << s.w << " x " << s.h << ": the work buffer holds the image as it came in";
                const bool inside = x >= s.margin && x < s.w - s.margin && y >= s.margin && y < s.h - s.margin;
                EXPECT_EQ(img.at(x, y), inside ? 100 : 255)
                    << s.w << " x " << s.h << (s.colour ? " Bayer" : " grey") << ", outlier at " << x << ", " << y;
            }
}

// Rows far wider than the correction takes at a time: hot and dead samples
// on every same-colour column of the middle row in turn (with flat samples
// between them, so that each one's neighbours are the field) are all
// corrected, up to the last column inside the border, whatever the width.
template <class T>
void ExpectEveryColumnCorrected(int bits, T field, T hot) {
    for (int w : {2100, 2049, 1031})
        for (int colour : {0, 1}) {
            const int step = colour ? 2 : 1, period = 2 * step, h = 2 * step + 1;
            for (int phase = 0; phase < period; ++phase) {
                DotImage<T> img(w, h, field), work(w, h, 0);
                for (int x = phase, k = 0; x < w; x += period, ++k) img.at(x, step) = k % 2 ? hot : T{0};
                const std::vector<T> before = img.px;
                CorrectImageDots(img.bytes(), work.bytes(), w, h, colour, bits);
                for (int x = 0; x < w; ++x) {
                    const bool inside = x >= step && x < w - step;
                    ASSERT_EQ(img.at(x, step), inside ? field : before[static_cast<size_t>(step) * w + x])
                        << bits << "-bit, width " << w << (colour ? " Bayer" : " grey") << ", column " << x;
                }
            }
        }
}

TEST(CorrectImageDots, WideRowsAreCorrectedToTheLastColumn) {
    ExpectEveryColumnCorrected<uint8_t>(8, 100, 255);
    ExpectEveryColumnCorrected<uint16_t>(12, 1000, 4095);
}

// A Bayer picture whose centre colour is 100 around the centre sample and
// whose other colours (its direct neighbours) are `others`.
DotImage<uint8_t> MosaicAround(uint8_t centre, uint8_t others) {
    DotImage<uint8_t> img(10, 10, others);
    for (int y = 1; y < 10; y += 2)
        for (int x = 1; x < 10; x += 2) img.at(x, y) = 100;
    img.at(5, 5) = centre;
    return img;
}

TEST(CorrectImageDots, BayerComparesOnlySamplesOfTheSameColour) {
    struct MosaicCase {
        uint8_t centre, others, bayerResult, greyResult;
    };
    const MosaicCase cases[] = {
        // Hot against its colour; as grey data, dark against the brighter colours beside it.
        {200, 250, 100, 250},
        // Dead against its colour; as grey data, bright against the darker colours beside it.
        {50, 0, 100, 0},
        // Level with its colour: left alone however the others lie.
        {100, 0, 100, 0},
    };
    for (const MosaicCase& c : cases) {
        DotImage<uint8_t> bayer = MosaicAround(c.centre, c.others), grey = bayer, work(10, 10, 0);
        CorrectImageDots(bayer.bytes(), work.bytes(), 10, 10, 1, 8);
        CorrectImageDots(grey.bytes(), work.bytes(), 10, 10, 0, 8);
        EXPECT_EQ(bayer.at(5, 5), c.bayerResult) << "centre " << int{c.centre} << ", others " << int{c.others};
        // As grey data the same sample is judged by its direct neighbours.
        EXPECT_EQ(grey.at(5, 5), c.greyResult) << "centre " << int{c.centre} << ", others " << int{c.others};
    }
}

TEST(CorrectImageDots, NullBuffersAndEmptySizesDoNothing) {
    DotImage<uint8_t> img(4, 4, 7), work(4, 4, 0);
    img.at(1, 1) = 200;
    const std::vector<uint8_t> before = img.px;
    CorrectImageDots(nullptr, work.bytes(), 4, 4, 0, 8);
    CorrectImageDots(img.bytes(), nullptr, 4, 4, 0, 8);
    CorrectImageDots(img.bytes(), work.bytes(), 0, 4, 0, 8);
    CorrectImageDots(img.bytes(), work.bytes(), 4, -4, 0, 8);
    CorrectImageDots2(nullptr, work.bytes(), 4, 4, 0, 8);
    CorrectImageDots2(img.bytes(), work.bytes(), -1, 4, 0, 8);
    EXPECT_EQ(img.px, before);
}

// The 5 x 5 rank test: the centre and 24 others, of which `count` hold
// `special` and the rest `field`.
struct RankCase {
    int centre, field, special, count, expected;
};

template <class T>
T RankedCentre(const RankCase& c, int bits, bool bayer) {
    const int step = bayer ? 2 : 1, size = bayer ? 9 : 5, mid = size / 2;
    // Samples of other colours sit between the window's; they must not count.
    DotImage<T> img(size, size, static_cast<T>(bayer ? 0 : c.field)), work(size, size, 0);
    int placed = 0;
    for (int y = mid % step; y < size; y += step)
        for (int x = mid % step; x < size; x += step)
            img.at(x, y) = static_cast<T>(placed++ < c.count ? c.special : c.field);
    img.at(mid, mid) = static_cast<T>(c.centre);
    CorrectImageDots2(img.bytes(), work.bytes(), size, size, bayer ? 1 : 0, bits);
    return img.at(mid, mid);
}

TEST(CorrectImageDots2, TwoLowestBecomeTheThirdTwoHighestTheThirdHighest) {
    const RankCase cases[] = {
        {0, 100, 100, 0, 100},    // 24 values of 100 and a centre of 0: the third value, 100
        {255, 100, 100, 0, 100},  // the same at the top
        {10, 50, 10, 1, 50},      // 10, 10, 50, ...: the centre is among the two lowest
        {10, 50, 10, 2, 10},      // 10, 10, 10, ...: the third value is 10 too
        {90, 50, 90, 1, 50},      // ..., 50, 90, 90: among the two highest
        {60, 50, 70, 1, 50},      // ..., 50, 60, 70: the 24th value becomes the 23rd
        {60, 50, 70, 2, 60},      // ..., 60, 70, 70: the 23rd value stays
        {40, 50, 30, 2, 40},      // 30, 30, 40, ...: the third value stays
    };
    for (const RankCase& c : cases) {
        for (bool bayer : {false, true}) {
            EXPECT_EQ(RankedCentre<uint8_t>(c, 8, bayer), c.expected)
                << (bayer ? "Bayer" : "grey") << " centre " << c.centre << ", " << c.count << " of " << c.special
                << " among " << c.field;
            RankCase deep = c;
            deep.centre *= 16, deep.field *= 16, deep.special *= 16;
            EXPECT_EQ(RankedCentre<uint16_t>(deep, 12, bayer), c.expected * 16)
                << (bayer ? "Bayer" : "grey") << " 12-bit centre " << deep.centre;
        }
    }
}

TEST(CorrectImageDots2, OnlyTheRankAreaIsProcessed) {
    struct SizeCase {
        int w, h, colour, margin;
    };
    const SizeCase sizes[] = {{7, 6, 0, 2}, {4, 9, 0, 2}, {12, 11, 1, 4}, {8, 12, 1, 4}, {12, 8, 1, 4}};
    for (const SizeCase& s : sizes)
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                DotImage<uint8_t> img(s.w, s.h, 100), work(s.w, s.h, 0);
                img.at(x, y) = 0;
                CorrectImageDots2(img.bytes(), work.bytes(), s.w, s.h, s.colour, 8);
                const bool inside = x >= s.margin && x < s.w - s.margin && y >= s.margin && y < s.h - s.margin;
                EXPECT_EQ(img.at(x, y), inside ? 100 : 0)
                    << s.w << " x " << s.h << (s.colour ? " Bayer" : " grey") << ", outlier at " << x << ", " << y;
            }
}

// The clamp under each build the process may run, on grey data and Bayer
// mosaics of bytes and words over their whole range: each build leaves the
// image and the work buffer as the plain build does, for every width up to
// past 64 samples (every tail of the vectors), widths around the block of
// 1024 corrected samples, and heights from too few rows to several.
template <class T>
void DotBuildsAgree(int bits, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<int> widths;
    for (int w = 1; w <= 80; ++w) widths.push_back(w);
    for (const int w : {1023, 1024, 1025, 1026, 1027, 1028, 1029, 2053}) widths.push_back(w);
    for (const int colour : {0, 1})
        for (const int width : widths)
            for (const int height : {1, 3, 6}) {
                DotImage<T> image(width, height, 0);
                for (T& v : image.px) v = static_cast<T>(random());
                const auto results = qvtest::ResultsPerIsaLevel([&] {
                    DotImage<T> out = image, work(width, height, 0);
                    CorrectImageDots(out.bytes(), work.bytes(), width, height, colour, bits);
                    return std::pair{out.px, work.px};
                });
                for (size_t level = 1; level < results.size(); ++level)
                    ASSERT_EQ(results[level], results[0])
                        << qvtest::IsaLevelName(qvtest::RunnableIsaLevels()[level]) << ": " << bits << " bits"
                        << (colour ? " Bayer " : " grey ") << width << " x " << height;
            }
}

TEST(CorrectImageDots, EveryBuildGivesThePlainBuildsSamples) {
    DotBuildsAgree<uint8_t>(8, 1);
    DotBuildsAgree<uint16_t>(16, 2);
}

}  // namespace
