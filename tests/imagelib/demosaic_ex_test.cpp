// The edge-directed demosaic against a slow reference that follows the
// algorithm's description step by step: padded copy, green estimates by
// position with the far samples mirrored, colour differences, green smoothing.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "image_fixture.h"

namespace {

// Computes the expected B, G, R of one pixel at a time in plain integer arithmetic, so that
// library output can be compared exactly. The constructor builds a padded copy of the mosaic that
// nothing changes afterwards; Pixel reads it through At and has Green estimate the pixel and its
// neighbours afresh on each call. The tests give the library and this class the same samples,
// phase and threshold.
class ExReference {
public:
    ExReference(const std::vector<int>& region, int w, int h, int bayer, int threshold, int max)
        : w_(w), h_(h), bayer_(bayer), t_(threshold), max_(max), pad_((w + 4) * (h + 8), 0) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) pad_[(r + 4) * (w + 4) + c + 2] = region[r * w + c];
        // Rows are copied two apart to keep their Bayer colours: row -2 repeats row 0, row -1
        // repeats row 1, and rows h and h + 1 repeat h - 2 and h - 1. The two columns on each side
        // stay zero.
        CopyPaddedRow(4, 2);
        CopyPaddedRow(5, 3);
        CopyPaddedRow(h + 2, h + 4);
        CopyPaddedRow(h + 3, h + 5);
    }

    // B, G, R of region pixel (r, c).
    std::vector<int> Pixel(int r, int c) const {
        // Bit 0 of the phase swaps the row kinds and bit 1 shifts the columns: with bayer 0, row 0
        // runs G R and row 1 runs B G; with bayer 2, row 0 runs R G.
        const bool blueRow = (bayer_ & 1) != (r & 1);
        const bool odd = (((bayer_ >> 1) + c) & 1) != 0;
        const bool green = blueRow ? odd : !odd;
        const int C = At(r, c), L = At(r, c - 1), R = At(r, c + 1), U = At(r - 1, c), D = At(r + 1, c);
        const int UL = At(r - 1, c - 1), UR = At(r - 1, c + 1), DL = At(r + 1, c - 1), DR = At(r + 1, c + 1);
        int b, g, red;
        if (!green) {
            g = Green(r, c, 0);
            const int est =
                Green(r - 1, c - 1, 2) + Green(r - 1, c + 1, 4) + Green(r + 1, c + 1, 6) + Green(r + 1, c - 1, 8);
            // The diagonals of a red or blue pixel hold the opposite colour, so their mean
            // difference from green is added to g. With g 100, a diagonal sum of 400 and est 440,
            // other is 100 + (-40 >> 2) = 90.
            const int other = g + (((UL + UR + DL + DR) - est) >> 2);
            b = blueRow ? C : Clamp(other);
            red = blueRow ? Clamp(other) : C;
            g = Clamp(g);
        } else {
            g = C;
            const int lo = std::min({C, UL, UR, DL, DR}), hi = std::max({C, UL, UR, DL, DR});
            const int range = hi - lo;
            const int s = ((UL + UR) >> 1) + 2 * C + ((DL + DR) >> 1);
            // s is about four times the smoothed green, half of it from the centre. The closer the
            // five greens, the larger its share: a quarter, a half, three quarters, then all. With
            // t 40, C 100 and diagonals of 116, range is 16 and s 432, so g = 25 + 54 + 27 = 106.
            // A range above t keeps C.
            if (t_ >= range) {
                if (range > ((3 * t_) >> 2))
                    g = (C >> 1) + (C >> 2) + (s >> 4);
                else if (range > (t_ >> 1))
                    g = (C >> 1) + (s >> 3);
                else if (range > (t_ >> 2))
                    g = (C >> 2) + (s >> 3) + (s >> 4);
                else
                    g = s >> 2;
            }
            // A green pixel has its row's colour left and right and the other colour above and
            // below. Both differences are added to the smoothed g, before it is limited.
            const int horiz = g + (((L + R) - (Green(r, c - 1, 1) + Green(r, c + 1, 5))) >> 1);
            const int vert = g + (((U + D) - (Green(r - 1, c, 3) + Green(r + 1, c, 7))) >> 1);
            b = Clamp(blueRow ? horiz : vert);
            red = Clamp(blueRow ? vert : horiz);
            g = Clamp(g);
        }
        return {b, g, red};
    }

private:
    void CopyPaddedRow(int from, int to) {
        for (int c = 0; c < w_ + 4; ++c) pad_[to * (w_ + 4) + c] = pad_[from * (w_ + 4) + c];
    }
    int At(int r, int c) const { return pad_.at((r + 4) * (w_ + 4) + c + 2); }
    int Clamp(int v) const { return v < 0 ? 0 : (v > max_ ? max_ : v); }

    // The green estimate at (r, c), which lies at `position` around the pixel
    // being rebuilt (0 centre, 1 left, 2 upper left, then clockwise to 8 lower
    // left); far samples outside that pixel's 5 x 5 window take the opposite one.
    int Green(int r, int c, int position) const {
        const int C = At(r, c), L = At(r, c - 1), R = At(r, c + 1), U = At(r - 1, c), D = At(r + 1, c);
        const int UL = At(r - 1, c - 1), UR = At(r - 1, c + 1), DL = At(r + 1, c - 1), DR = At(r + 1, c + 1);
        const bool llOut = position == 1 || position == 2 || position == 8;
        const bool rrOut = position == 4 || position == 5 || position == 6;
        const bool uuOut = position == 2 || position == 3 || position == 4;
        const bool ddOut = position == 6 || position == 7 || position == 8;
        // For a neighbour in column -1, LL would be column -3, beyond the padding, where At would
        // land in another row. No position is out on two opposite sides, so the sample taken
        // instead is one that was read.
        const int RR0 = rrOut ? 0 : At(r, c + 2), LL0 = llOut ? 0 : At(r, c - 2);
        const int DD0 = ddOut ? 0 : At(r + 2, c), UU0 = uuOut ? 0 : At(r - 2, c);
        const int LL = llOut ? RR0 : LL0, RR = rrOut ? LL0 : RR0;
        const int UU = uuOut ? DD0 : UU0, DD = ddOut ? UU0 : DD0;
        const int hgrad = std::abs(UL - UR) + std::abs(DL - DR) + std::abs(L - R) + std::abs(C - LL) + std::abs(C - RR);
        const int vgrad = std::abs(UL - DL) + std::abs(UR - DR) + std::abs(U - D) + std::abs(C - UU) + std::abs(C - DD);
        // A tie takes the vertical pair, as on a flat area where both sums are 0.
        return hgrad < vgrad ? (L + R) >> 1 : (U + D) >> 1;
    }

    int w_, h_, bayer_, t_, max_;
    std::vector<int> pad_;
};

template <class T>
void ExpectMatchesReference(const std::vector<T>& out, const std::vector<T>& src, int w, int h, int bayer, int t,
                            int max) {
    const ExReference ref(std::vector<int>(src.begin(), src.end()), w, h, bayer, t, max);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            const auto p = PixelAt(out, w, r, c);
            ASSERT_EQ((std::vector<int>{p.b, p.g, p.r}), ref.Pixel(r, c))
                << w << "x" << h << " bayer " << bayer << " t " << t << " pixel " << r << "," << c;
        }
}

}  // namespace

TEST(ExDemosaic, EightBitMatchesTheReference) {
    ImageHandle h;
    uint32_t seed = 1;
    // Threshold 0 leaves green as sampled, since only five equal greens pass it; 255 smooths at
    // any 8-bit range, and 40 lets the range decide.
    for (int w : {8, 9, 12, 16})
        for (int ht : {8, 11, 16})
            for (int bayer = 0; bayer < 4; ++bayer)
                for (int t : {0, 40, 255}) {
                    // Smooth areas and edges: random values around a few plateaus.
                    auto src = RandomSamples<uint8_t>(static_cast<size_t>(w) * ht, 255, ++seed);
                    for (size_t i = 0; i < src.size(); i += 3) src[i] = static_cast<uint8_t>(100 + (src[i] & 7));
                    const auto out = Demosaic8(h.get(), DEMOSAIC_EX | (t << 8), bayer, w, ht, src);
                    ExpectMatchesReference(out, src, w, ht, bayer, t, 255);
                }
}

TEST(ExDemosaic, TwelveBitMatchesTheReference) {
    ImageHandle h;
    uint32_t seed = 100;
    for (int w : {8, 13})
        for (int ht : {10, 16})
            for (int bayer = 0; bayer < 4; ++bayer)
                for (int t : {0, 200}) {
                    auto src = RandomSamples<uint16_t>(static_cast<size_t>(w) * ht, 4095, ++seed);
                    // Even indices fall to 2000..2127. At width 13 they form a checkerboard, which
                    // holds all the greens for bayer 0 and 3 and all the reds and blues for 1 and
                    // 2; at width 8 they form columns.
                    for (size_t i = 0; i < src.size(); i += 2) src[i] = static_cast<uint16_t>(2000 + (src[i] & 127));
                    const auto out = Demosaic16(h.get(), DEMOSAIC_EX | (t << 8), bayer, w, ht, 12, src);
                    ExpectMatchesReference(out, src, w, ht, bayer, t, 4095);
                }
}

TEST(ExDemosaic, UniformMosaicIsGreyAwayFromTheTwoOuterColumnsEachSide) {
    ImageHandle h;
    const int w = 12, ht = 9;
    const std::vector<uint8_t> m(w * ht, 90);
    const auto out = Demosaic8(h.get(), DEMOSAIC_EX | (30 << 8), BAYER_RGGB, w, ht, m);
    // All rows are checked because the padding repeats rows of the mosaic above and below, whereas
    // a window centred in the two outer columns reaches zero padding.
    for (int r = 0; r < ht; ++r)
        for (int c = 2; c < w - 2; ++c) ASSERT_EQ(PixelAt(out, w, r, c), (Bgr<uint8_t>{90, 90, 90})) << r << "," << c;
}
