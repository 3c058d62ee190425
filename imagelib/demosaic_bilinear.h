// Bilinear demosaic, one region row at a time. Greens away from the region's
// outer rows and columns are first smoothed with their four diagonal greens,
// (4 G + diagonals) >> 3; two-pixel margins copy the first and last two rows and
// columns (keeping the Bayer phase); then each pixel takes the averages of its
// neighbours of the missing colours.
//
// Names: T the sample type, w and h the region's width and height, r a region
// row, q a row of the smoothed plane (one per region row), c a column, gp the
// column parity of a row's greens; s a source row, p the plane row being made,
// u, m, d (up, mid, down) the rows above, at and below. The vector path: P the
// pair helpers, V a vector, c0 the first column of a block, n the columns a block covers, k
// a block of pixels, and u0, u2, m0, m2, mL, d0, d2 the pairs loaded from a row
// at c0, c0 + 2 and c0 - 2.
#pragma once

#include <cstdint>
#include <cstring>

#include "imagelib/bayer.h"
#include "imagelib/interleave.h"
#include "imagelib/isa.h"
#include "imagelib/scratch.h"
#ifdef __AVX2__
#include "imagelib/row_sinks_avx2.h"
#endif

namespace pixform::PIXFORM_ISA {

template <class T>
class BilinearRows {
public:
    // Rows of the smoothed plane kept at once: the row above, the row, the row below.
    static constexpr int kPlaneRows = 3;
    static constexpr int64_t kMargin = 2;
    // Room around a plane row beyond its margins: vector blocks start up to one
    // column before the row and read two columns on either side of the block.
    static constexpr int64_t kLead = 4;
#ifdef __AVX2__
    using P = RowPairs<T>;
    using V = typename P::V;
    static constexpr int64_t kTail = P::kColumns + 16;
#else
    static constexpr int64_t kTail = 48;
#endif

    static size_t ScratchBytes(int64_t w) {
#ifdef __AVX2__
        return kPlaneRows * Scratch::Bytes<T>(PlaneLength(w));
#else
        return kPlaneRows * Scratch::Bytes<T>(PlaneLength(w)) + ChannelRows<T>::Bytes(w);
#endif
    }

    // src: the region's first sample; rows stride samples apart; bayer already
    // folded with the region's origin. The region is at least 2 x 2.
    BilinearRows(const T* src, int64_t stride, int64_t w, int64_t h, int bayer, Scratch& scratch)
        : src_(src), stride_(stride), w_(w), h_(h), bayer_(bayer) {
        for (auto& p : plane_) {
            T* row = scratch.Take<T>(PlaneLength(w));
            // Read by the vector blocks only for pixels they drop: kept defined.
            std::memset(row, 0, static_cast<size_t>(PlaneLength(w)) * sizeof(T));
            p = row + kLead;
        }
#ifndef __AVX2__
        channels_.Take(scratch, w);
#endif
    }

    // Writes region row r (0 .. h - 1, in increasing order) as w pixels B, G, R.
    void Row(int64_t r, T* out) {
#ifdef __AVX2__
        RowTo(r, BgrSink<T>{}, reinterpret_cast<uint8_t*>(out));
#else
        const T* up;
        const T* mid;
        const T* down;
        Neighbours(r, up, mid, down);
        const int gp = GreenParity(bayer_, r);
        const bool blue = IsBlueRow(bayer_, r);
        Interpolate(up, mid, down, gp, channels_.ch[blue ? 0 : 2], channels_.ch[1], channels_.ch[blue ? 2 : 0]);
        channels_.Emit(w_, out);
#endif
    }

#ifdef __AVX2__
    // Region row r (0 .. h - 1, in increasing order) into sink, which writes
    // it to out. Pairs of columns from the row's first green on: greens in the
    // low halves, the row's own colour in the high halves.
    template <class Sink>
    void RowTo(int64_t r, const Sink& sink, uint8_t* out) {
        const T* u;
        const T* m;
        const T* d;
        Neighbours(r, u, m, d);
        const int gp = GreenParity(bayer_, r);
        if (IsBlueRow(bayer_, r))
            Blocks<0>(u, m, d, gp, sink, out);
        else
            Blocks<2>(u, m, d, gp, sink, out);
    }
#endif

private:
#ifdef __AVX2__
    // own: the channel of the row's own colour (0 blue, 2 red).
    template <int own, class Sink>
    void Blocks(const T* u, const T* m, const T* d, int gp, const Sink& sink, uint8_t* out) const {
        typename P::Block k;
        for (int64_t c0 = -gp; c0 < w_; c0 += P::kColumns) {
            const V mL = P::Load(m + c0 - 2), m0 = P::Load(m + c0), m2 = P::Load(m + c0 + 2);
            const V u0 = P::Load(u + c0), u2 = P::Load(u + c0 + 2), d0 = P::Load(d + c0), d2 = P::Load(d + c0 + 2);
            const V upDown = P::Add(P::Lo(u0), P::Lo(d0));
            // Green pixel: the row's colour left and right, the other above and below.
            k.lo[own] = P::template Shr<1>(P::Add(P::Hi(mL), P::Hi(m0)));
            k.lo[1] = P::Lo(m0);
            k.lo[2 - own] = P::template Shr<1>(upDown);
            // The row's colour: green from the four sides, the other from the diagonals.
            k.hi[own] = P::Hi(m0);
            k.hi[1] = P::template Shr<2>(P::Add(P::Add(P::Lo(m0), P::Lo(m2)), P::Add(P::Hi(u0), P::Hi(d0))));
            k.hi[2 - own] = P::template Shr<2>(P::Add(upDown, P::Add(P::Lo(u2), P::Lo(d2))));
            PutBlock<P>(sink, out, c0, w_, k);
        }
    }
#endif

    static size_t PlaneLength(int64_t w) { return static_cast<size_t>(kLead + w + kTail); }

    const T* PlaneRow(int64_t q) const { return plane_[q % kPlaneRows]; }

    // The plane rows above, at and below region row r, the margins repeating
    // rows 1 and h - 2.
    void Neighbours(int64_t r, const T*& up, const T*& mid, const T*& down) {
        const int64_t last = r + 1 < h_ ? r + 1 : h_ - 1;
        while (done_ < last) MakePlaneRow(++done_);
        up = PlaneRow(r == 0 ? 1 : r - 1);
        mid = PlaneRow(r);
        down = PlaneRow(r == h_ - 1 ? h_ - 2 : r + 1);
    }

    // The green at column c of a source row smoothed with its diagonal greens.
    static PIXFORM_INLINE int32_t Smoothed(const T* u, const T* s, const T* d, int64_t c) {
        return (4 * int32_t{s[c]} + u[c - 1] + u[c + 1] + d[c - 1] + d[c + 1]) >> 3;
    }

    // Plane row q: the samples, smoothed at the greens of inner rows and columns,
    // with the two-pixel margins on both sides.
    void MakePlaneRow(int64_t q) {
        T* __restrict p = plane_[q % kPlaneRows];
        const T* __restrict s = src_ + q * stride_;
        const int64_t w = w_;
        if (q == 0 || q == h_ - 1) {
            std::memcpy(p, s, static_cast<size_t>(w) * sizeof(T));
        } else {
            const int64_t gp = GreenParity(bayer_, q);
#ifdef __AVX2__
            SmoothVector(gp, p, s);
#else
            SmoothPlain(gp, p, s, 0, w);
#endif
        }
        p[-2] = p[0];
        p[-1] = p[1];
        p[w] = p[w - 2];
        p[w + 1] = p[w - 1];
    }

    // Columns from .. to - 1 of an inner plane row.
    void SmoothPlain(int64_t gp, T* __restrict p, const T* __restrict s, int64_t from, int64_t to) const {
        const T* __restrict u = s - stride_;
        const T* __restrict d = s + stride_;
        PIXFORM_IVDEP
        for (int64_t c = from; c < to; ++c) p[c] = s[c];
        const int64_t lo = from > 1 ? from : 1;
        const int64_t hi = to < w_ - 1 ? to : w_ - 1;
        PIXFORM_IVDEP
        for (int64_t c = lo; c < hi; ++c) p[c] = static_cast<T>(Pick((c & 1) == gp, Smoothed(u, s, d, c), s[c]));
    }

#ifdef __AVX2__
    // An inner plane row in blocks of pairs starting at greens, each block
    // reading the source from two columns before it to its last column; the
    // columns outside whole blocks by the plain code.
    void SmoothVector(int64_t gp, T* __restrict p, const T* __restrict s) const {
        constexpr int64_t n = P::kColumns;
        const int64_t first = 2 + gp;
        const int64_t last = w_ - n - ((w_ - n - gp) & 1);
        if (last < first) {
            SmoothPlain(gp, p, s, 0, w_);
            return;
        }
        const T* __restrict u = s - stride_;
        const T* __restrict d = s + stride_;
        auto block = [&](int64_t c0) {
            const V s0 = P::Load(s + c0);
            const V diag = P::Add(P::Add(P::Hi(P::Load(u + c0 - 2)), P::Hi(P::Load(u + c0))),
                                  P::Add(P::Hi(P::Load(d + c0 - 2)), P::Hi(P::Load(d + c0))));
            const V green = P::template Shr<3>(P::Add(P::template Shl<2>(P::Lo(s0)), diag));
            P::Store(p + c0, P::Or(green, P::HiInPlace(s0)));
        };
        SmoothPlain(gp, p, s, 0, first);
        for (int64_t c0 = first; c0 < last; c0 += n) block(c0);
        block(last);  // the last whole block, overlapping the one before
        SmoothPlain(gp, p, s, last + n, w_);
    }
#endif

#ifndef __AVX2__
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
#endif

    const T* src_;
    int64_t stride_, w_, h_;
    int bayer_;
    T* plane_[kPlaneRows];
#ifndef __AVX2__
    ChannelRows<T> channels_;
#endif
    int64_t done_ = -1;
};

}  // namespace pixform::PIXFORM_ISA
