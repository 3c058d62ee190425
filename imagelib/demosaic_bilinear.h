// Bilinear demosaic, one region row at a time. Greens away from the region's
// outer rows and columns are first smoothed with their four diagonal greens,
// (4 G + diagonals) >> 3; two-pixel margins copy the first and last two rows and
// columns (keeping the Bayer phase); then each pixel takes the averages of its
// neighbours of the missing colours.
#pragma once

#include <cstdint>

#include "imagelib/bayer.h"
#include "imagelib/interleave.h"
#include "imagelib/isa.h"
#include "imagelib/scratch.h"

namespace pixform::PIXFORM_ISA {

template <class T>
class BilinearRows {
public:
    // Rows of the smoothed plane kept at once: the row above, the row, the row below.
    static constexpr int kPlaneRows = 3;
    static constexpr int64_t kMargin = 2;

    static size_t ScratchBytes(int64_t w) {
        return kPlaneRows * Scratch::Bytes<T>(static_cast<size_t>(w + 2 * kMargin)) + ChannelRows<T>::Bytes(w);
    }

    // src: the region's first sample; rows stride samples apart; bayer already
    // folded with the region's origin. The region is at least 2 x 2.
    BilinearRows(const T* src, int64_t stride, int64_t w, int64_t h, int bayer, Scratch& scratch)
        : src_(src), stride_(stride), w_(w), h_(h), bayer_(bayer) {
        for (auto& p : plane_)
            p = scratch.Take<T>(static_cast<size_t>(w + 2 * kMargin)) + kMargin;
        channels_.Take(scratch, w);
    }

    // Writes region row r (0 .. h - 1, in increasing order) as w pixels B, G, R.
    void Row(int64_t r, T* out) {
        const int64_t last = r + 1 < h_ ? r + 1 : h_ - 1;
        while (done_ < last)
            MakePlaneRow(++done_);
        const T* up = PlaneRow(r == 0 ? 1 : r - 1);
        const T* mid = PlaneRow(r);
        const T* down = PlaneRow(r == h_ - 1 ? h_ - 2 : r + 1);
        const int gp = GreenParity(bayer_, r);
        const bool blue = IsBlueRow(bayer_, r);
        Interpolate(up, mid, down, gp, channels_.ch[blue ? 0 : 2], channels_.ch[1], channels_.ch[blue ? 2 : 0]);
        channels_.Emit(w_, out);
    }

private:
    const T* PlaneRow(int64_t q) const { return plane_[q % kPlaneRows]; }

    // Plane row q: the samples, smoothed at the greens of inner rows and columns,
    // with the two-pixel margins on both sides.
    void MakePlaneRow(int64_t q) {
        T* __restrict p = plane_[q % kPlaneRows];
        const T* __restrict s = src_ + q * stride_;
        const int64_t w = w_;
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w; ++c)
            p[c] = s[c];
        if (q > 0 && q < h_ - 1) {
            const T* __restrict u = s - stride_;
            const T* __restrict d = s + stride_;
            const int64_t gp = GreenParity(bayer_, q);
            PIXFORM_IVDEP
            for (int64_t c = 1; c < w - 1; ++c) {
                const int32_t sm = (4 * int32_t{s[c]} + u[c - 1] + u[c + 1] + d[c - 1] + d[c + 1]) >> 3;
                p[c] = static_cast<T>(Pick((c & 1) == gp, sm, s[c]));
            }
        }
        p[-2] = p[0];
        p[-1] = p[1];
        p[w] = p[w - 2];
        p[w + 1] = p[w - 1];
    }

    // rowColour: the channel of the row's own non-green colour; other: the
    // colour of the rows above and below.
    void Interpolate(const T* __restrict u, const T* __restrict m, const T* __restrict d, int64_t gp,
                     T* __restrict rowColour, T* __restrict green, T* __restrict other) const {
        const int64_t w = w_;
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w; ++c) {
            const int32_t left = m[c - 1], right = m[c + 1], upper = u[c], lower = d[c];
            const int32_t horiz = (left + right) >> 1;
            const int32_t vert = (upper + lower) >> 1;
            const int32_t cross = (left + right + upper + lower) >> 2;
            const int32_t diag = (int32_t{u[c - 1]} + u[c + 1] + d[c - 1] + d[c + 1]) >> 2;
            const int32_t own = m[c];
            const bool isGreen = (c & 1) == gp;
            rowColour[c] = static_cast<T>(Pick(isGreen, horiz, own));
            green[c] = static_cast<T>(Pick(isGreen, own, cross));
            other[c] = static_cast<T>(Pick(isGreen, vert, diag));
        }
    }

    const T* src_;
    int64_t stride_, w_, h_;
    int bayer_;
    T* plane_[kPlaneRows];
    ChannelRows<T> channels_;
    int64_t done_ = -1;
};

} // namespace pixform::PIXFORM_ISA
