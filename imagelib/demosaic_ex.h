// Edge-directed demosaic ("Ex"). Each missing green is taken along the flatter
// direction of a 3 x 3 gradient test; red and blue follow the colour
// differences of their neighbours; greens are first smoothed with their
// diagonal greens when the local range stays within a threshold. The region is
// read as if copied into a zero frame two columns wide on each side, whose two
// rows above and below repeat the region's first and last two rows.
//
// Names: T the sample type, w and h the region's width and height, t the
// threshold, r a region row, q a padded or estimate row, c a column, gp the
// column parity of a row's greens and p (ngp) that of its red and blue pixels.
// Around a pixel: C its sample, L, R, U, D its neighbours left, right, up and
// down, UL, UR, DL, DR (ul, ur, dl, dr) its diagonal neighbours, LL, RR, UU, DD
// the samples two away; u, m, d the padded rows above, at and below (u1, u2, d1,
// d2 one and two away). g0 .. g8 the green estimates g(p) at the positions p
// around the pixel rebuilt: 0 itself, 1 left, 2 upper left, 3 up, 4 upper
// right, 5 right, 6 lower right, 7 down, 8 lower left. hN and vN the
// horizontal and vertical gradients; hR, hL, vD, vU the same with RR standing
// in for LL, LL for RR, DD for UU and UU for DD; hb, vb their common part; aLL
// .. aDD the differences to the far samples. g a green sample and s its
// smoothing sum (g2, g4, s8, s16: g / 2, g / 4, s / 8, s / 16). The vector
// path: P the pair helpers, V a vector, c0 the first column of a block and j
// its index in an estimate row, k a block of pixels.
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
class ExRows {
#ifdef __AVX2__
    using P = RowPairs<T>;
    using V = typename P::V;
    using Wide = typename P::Wide;
    static constexpr int64_t kBlock = P::kColumns;
#endif

public:
    // Zero columns kept before and after a padded row: the estimates reach two
    // columns beyond the pixel they are made for, which lies up to one column
    // outside the region; vector blocks read further on the right, for pixels
    // they drop.
    static constexpr int64_t kPadLeft = 4;
#ifdef __AVX2__
    static constexpr int64_t kPadRight = 2 * kBlock + 8;
#else
    static constexpr int64_t kPadRight = 72;
#endif
    static constexpr int kPaddedRows = 8;      // ring of padded rows (power of two)
    static constexpr int64_t kPadRows = 4;     // padded rows above and below the region
    static constexpr int kGreenRows = 4;       // ring of green-estimate rows (power of two)
    static constexpr int kVariants = 9;        // estimate at each position around a pixel
    static constexpr int kPlanes = 6;          // combined estimates kept per row
    static constexpr int64_t kFetchAhead = 4;  // rows: see MakeEstimateRow

    static size_t ScratchBytes(int64_t w) {
        const size_t padded = static_cast<size_t>(kPadLeft + w + kPadRight);
#ifdef __AVX2__
        return kPaddedRows * Scratch::Bytes<T>(padded) +
               kGreenRows * kVariants * Scratch::Bytes<Wide>(VariantLength(w));
#else
        const size_t cols = static_cast<size_t>(w + 2);
        return kPaddedRows * Scratch::Bytes<T>(padded) + kVariants * Scratch::Bytes<int32_t>(cols) +
               kGreenRows * kPlanes * Scratch::Bytes<int32_t>(cols) + ChannelRows<T>::Bytes(w);
#endif
    }

    ExRows(const T* src, int64_t stride, int64_t w, int64_t h, int bayer, int threshold, uint32_t max, Scratch& scratch)
        : src_(src), stride_(stride), w_(w), h_(h), bayer_(bayer), t_(threshold), max_(max) {
        for (auto& p : padded_) p = scratch.Take<T>(static_cast<size_t>(kPadLeft + w + kPadRight)) + kPadLeft;
#ifdef __AVX2__
        for (auto& row : estimates_)
            for (auto& p : row) p = scratch.Take<Wide>(VariantLength(w));
#else
        for (auto& v : variant_) v = scratch.Take<int32_t>(static_cast<size_t>(w + 2)) + 1;
        for (auto& row : plane_)
            for (auto& p : row) p = scratch.Take<int32_t>(static_cast<size_t>(w + 2)) + 1;
        channels_.Take(scratch, w);
#endif
    }

    // Writes region row r (0 .. h - 1, in increasing order) as w pixels B, G, R.
    void Row(int64_t r, T* out) {
#ifdef __AVX2__
        RowTo(r, BgrSink<T>{}, reinterpret_cast<uint8_t*>(out));
#else
        while (greenDone_ < r + 1) MakeGreenRow(++greenDone_);
        const bool blue = IsBlueRow(bayer_, r);
        Reconstruct(r, channels_.ch[blue ? 0 : 2], channels_.ch[1], channels_.ch[blue ? 2 : 0]);
        channels_.Emit(w_, out);
#endif
    }

#ifdef __AVX2__
    // Region row r (0 .. h - 1, in increasing order) into sink, which writes
    // it to out.
    template <class Sink>
    void RowTo(int64_t r, const Sink& sink, uint8_t* out) {
        while (greenDone_ < r + 1) MakeEstimateRow(++greenDone_);
        if (IsBlueRow(bayer_, r))
            Blocks<0>(r, sink, out);
        else
            Blocks<2>(r, sink, out);
    }
#endif

private:
    // Padded row q (-kPadRows .. h + kPadRows - 1): region row q, the rows -2, -1, h, h + 1 repeat
    // rows 0, 1, h - 2, h - 1, and the rows beyond are zero.
    const T* Padded(int64_t q) {
        while (paddedDone_ < q) MakePadded(++paddedDone_);
        return padded_[RingSlot(q, kPaddedRows)];
    }

    // Padded rows q - 2 .. q + 2, the reach of the estimates of row q.
    struct Window {
        const T* up2;
        const T* up1;
        const T* mid;
        const T* down1;
        const T* down2;
    };
    Window WindowAt(int64_t q) {
        Padded(q + 2);  // made first: the ring then holds rows q - 2 .. q + 2 at once
        return {Padded(q - 2), Padded(q - 1), Padded(q), Padded(q + 1), Padded(q + 2)};
    }

    void MakePadded(int64_t q) {
        T* p = padded_[RingSlot(q, kPaddedRows)];
        std::memset(p - kPadLeft, 0, static_cast<size_t>(kPadLeft) * sizeof(T));
        std::memset(p + w_, 0, static_cast<size_t>(kPadRight) * sizeof(T));
        int64_t from = q;
        if (q == -2 || q == -1)
            from = q + 2;
        else if (q == h_ || q == h_ + 1)
            from = q - 2;
        if (from < 0 || from >= h_)
            std::memset(p, 0, static_cast<size_t>(w_) * sizeof(T));
        else
            std::memcpy(p, src_ + from * stride_, static_cast<size_t>(w_) * sizeof(T));
    }

#ifndef __AVX2__
    // The plain path, column by column.
    enum Plane { kG0, kG15, kG3, kG7, kDiagUp, kDiagDown };

    int32_t* PlaneOf(int64_t q, Plane k) const { return plane_[RingSlot(q, kGreenRows)][k]; }

    // The green estimates of row q (-1 .. h) at every column -1 .. w, for each
    // position the estimated pixel can have around the pixel being rebuilt, and
    // their combinations that the rebuilding of rows q - 1, q and q + 1 reads.
    void MakeGreenRow(int64_t q) {
        const Window rows = WindowAt(q);
        const T* __restrict u2 = rows.up2;
        const T* __restrict u1 = rows.up1;
        const T* __restrict m = rows.mid;
        const T* __restrict d1 = rows.down1;
        const T* __restrict d2 = rows.down2;
        int32_t* __restrict g0 = variant_[0];
        int32_t* __restrict g1 = variant_[1];
        int32_t* __restrict g2 = variant_[2];
        int32_t* __restrict g3 = variant_[3];
        int32_t* __restrict g4 = variant_[4];
        int32_t* __restrict g5 = variant_[5];
        int32_t* __restrict g6 = variant_[6];
        int32_t* __restrict g7 = variant_[7];
        int32_t* __restrict g8 = variant_[8];
        PIXFORM_IVDEP
        for (int64_t c = -1; c <= w_; ++c) {
            const int32_t C = m[c], L = m[c - 1], R = m[c + 1], U = u1[c], D = d1[c];
            const int32_t UL = u1[c - 1], UR = u1[c + 1], DL = d1[c - 1], DR = d1[c + 1];
            const int32_t LL = m[c - 2], RR = m[c + 2], UU = u2[c], DD = d2[c];
            const int32_t hb = Abs(UL - UR) + Abs(DL - DR) + Abs(L - R);
            const int32_t vb = Abs(UL - DL) + Abs(UR - DR) + Abs(U - D);
            const int32_t aLL = Abs(C - LL), aRR = Abs(C - RR), aUU = Abs(C - UU), aDD = Abs(C - DD);
            const int32_t hN = hb + aLL + aRR, hR = hb + 2 * aRR, hL = hb + 2 * aLL;
            const int32_t vN = vb + aUU + aDD, vD = vb + 2 * aDD, vU = vb + 2 * aUU;
            const int32_t gh = (L + R) >> 1, gv = (U + D) >> 1;
            g0[c] = Pick(hN < vN, gh, gv);
            g1[c] = Pick(hR < vN, gh, gv);  // left of the pixel: its far left mirrors its right
            g5[c] = Pick(hL < vN, gh, gv);
            g3[c] = Pick(hN < vD, gh, gv);
            g7[c] = Pick(hN < vU, gh, gv);
            g2[c] = Pick(hR < vD, gh, gv);
            g4[c] = Pick(hL < vD, gh, gv);
            g6[c] = Pick(hL < vU, gh, gv);
            g8[c] = Pick(hR < vU, gh, gv);
        }
        int32_t* __restrict p0 = PlaneOf(q, kG0);
        int32_t* __restrict p15 = PlaneOf(q, kG15);
        int32_t* __restrict p3 = PlaneOf(q, kG3);
        int32_t* __restrict p7 = PlaneOf(q, kG7);
        int32_t* __restrict pu = PlaneOf(q, kDiagUp);
        int32_t* __restrict pd = PlaneOf(q, kDiagDown);
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w_; ++c) {
            p0[c] = g0[c];
            p15[c] = g1[c - 1] + g5[c + 1];
            p3[c] = g3[c];
            p7[c] = g7[c];
            pu[c] = g2[c - 1] + g4[c + 1];  // this row above a pixel: its upper diagonals
            pd[c] = g6[c + 1] + g8[c - 1];  // this row below a pixel: its lower diagonals
        }
    }

    static PIXFORM_INLINE int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
    PIXFORM_INLINE int32_t Clamp(int32_t v) const { return Min(Max(v, 0), static_cast<int32_t>(max_)); }
    static PIXFORM_INLINE int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
    static PIXFORM_INLINE int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

    // Green smoothed with its four diagonal greens by how far they spread.
    PIXFORM_INLINE int32_t SmoothGreen(int32_t g, int32_t ul, int32_t ur, int32_t dl, int32_t dr) const {
        const int32_t range = Max(Max(Max(g, ul), Max(ur, dl)), dr) - Min(Min(Min(g, ul), Min(ur, dl)), dr);
        const int32_t s = ((ul + ur) >> 1) + 2 * g + ((dl + dr) >> 1);
        const int32_t t = t_;
        // All four blends, then one choice: no branch in the pixel loop.
        const int32_t strong = (g >> 1) + (g >> 2) + (s >> 4);
        const int32_t half = (g >> 1) + (s >> 3);
        const int32_t light = (g >> 2) + (s >> 3) + (s >> 4);
        const int32_t full = s >> 2;
        const int32_t blended =
            Pick(range > ((3 * t) >> 2), strong, Pick(range > (t >> 1), half, Pick(range > (t >> 2), light, full)));
        return Pick(t < range, g, blended);
    }

    void Reconstruct(int64_t r, T* __restrict rowOut, T* __restrict greenOut, T* __restrict otherOut) {
        const T* __restrict u = Padded(r - 1);
        const T* __restrict m = Padded(r);
        const T* __restrict d = Padded(r + 1);
        const int32_t* __restrict g0 = PlaneOf(r, kG0);
        const int32_t* __restrict g15 = PlaneOf(r, kG15);
        const int32_t* __restrict g3 = PlaneOf(r - 1, kG3);
        const int32_t* __restrict g7 = PlaneOf(r + 1, kG7);
        const int32_t* __restrict du = PlaneOf(r - 1, kDiagUp);
        const int32_t* __restrict dd = PlaneOf(r + 1, kDiagDown);
        const int64_t gp = GreenParity(bayer_, r);
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w_; ++c) {
            const int32_t own = m[c];
            const int32_t ul = u[c - 1], ur = u[c + 1], dl = d[c - 1], dr = d[c + 1];
            // Both reconstructions, then the one of this pixel's kind.
            const int32_t gs = SmoothGreen(own, ul, ur, dl, dr);
            const int32_t gsRow = gs + (((m[c - 1] + m[c + 1]) - g15[c]) >> 1);
            const int32_t gsOther = gs + (((u[c] + d[c]) - (g3[c] + g7[c])) >> 1);
            const int32_t g0c = g0[c];
            const int32_t diagOther = g0c + (((ul + ur + dl + dr) - (du[c] + dd[c])) >> 2);
            const bool isGreen = (c & 1) == gp;
            const int32_t green = Clamp(Pick(isGreen, gs, g0c));
            const int32_t rowColour = Pick(isGreen, Clamp(gsRow), own);
            const int32_t other = Clamp(Pick(isGreen, gsOther, diagOther));
            rowOut[c] = static_cast<T>(rowColour);
            greenOut[c] = static_cast<T>(green);
            otherOut[c] = static_cast<T>(other);
        }
    }
#endif

#ifdef __AVX2__
    // The vector path: pairs of columns, with the pixels whose estimates are
    // made (red and blue) in the low halves. Estimate row q holds, for each
    // position p of the estimated pixel around the one rebuilt, g(p) at the
    // columns ngp - 2 + 2 j, j = 0, 1, ... (ngp: the column parity of the row's
    // red or blue pixels), in blocks up to one block beyond the row.

    static size_t VariantLength(int64_t w) { return static_cast<size_t>(w / 2 + kBlock + 4); }

    const Wide* Estimates(int64_t q, int position) const { return estimates_[RingSlot(q, kGreenRows)][position]; }

    void MakeEstimateRow(int64_t q) {
        const Window rows = WindowAt(q);
        Wide* const* g = estimates_[RingSlot(q, kGreenRows)];
        Wide* __restrict g0 = g[0];
        Wide* __restrict g1 = g[1];
        Wide* __restrict g2 = g[2];
        Wide* __restrict g3 = g[3];
        Wide* __restrict g4 = g[4];
        Wide* __restrict g5 = g[5];
        Wide* __restrict g6 = g[6];
        Wide* __restrict g7 = g[7];
        Wide* __restrict g8 = g[8];
        const int64_t ngp = 1 - GreenParity(bayer_, q);
        const int64_t last = w_ + kBlock;
        // The region row two estimate rows on is fetched into the cache while
        // this one is made, ahead of its copy into the padded ring.
        const int64_t ahead = q + kFetchAhead;
        const T* fetch = ahead >= 0 && ahead < h_ ? src_ + ahead * stride_ : nullptr;
        int64_t j = 0;
        for (int64_t c0 = ngp - 2; c0 <= last; c0 += kBlock, j += kBlock / 2) {
            if (fetch && c0 >= 0 && c0 < w_) __builtin_prefetch(fetch + c0);
            const V mL = P::Load(rows.mid + c0 - 2), m0 = P::Load(rows.mid + c0);
            const V u1L = P::Load(rows.up1 + c0 - 2), u10 = P::Load(rows.up1 + c0);
            const V d1L = P::Load(rows.down1 + c0 - 2), d10 = P::Load(rows.down1 + c0);
            const V C = P::Lo(m0), L = P::Hi(mL), R = P::Hi(m0), LL = P::Lo(mL), RR = P::Lo(P::Load(rows.mid + c0 + 2));
            const V U = P::Lo(u10), D = P::Lo(d10), UU = P::Lo(P::Load(rows.up2 + c0)),
                    DD = P::Lo(P::Load(rows.down2 + c0));
            const V UL = P::Hi(u1L), UR = P::Hi(u10), DL = P::Hi(d1L), DR = P::Hi(d10);
            auto diff = [](V a, V b) { return P::Abs(P::Sub(a, b)); };
            const V hb = P::Add(P::Add(diff(UL, UR), diff(DL, DR)), diff(L, R));
            const V vb = P::Add(P::Add(diff(UL, DL), diff(UR, DR)), diff(U, D));
            const V aLL = diff(C, LL), aRR = diff(C, RR), aUU = diff(C, UU), aDD = diff(C, DD);
            // The gradients less hb, the horizontal ones' common part: every
            // comparison between them stays the same, with fewer sums.
            const V hN = P::Add(aLL, aRR), hR = P::Add(aRR, aRR), hL = P::Add(aLL, aLL);
            const V e = P::Sub(vb, hb);
            const V vN = P::Add(e, P::Add(aUU, aDD)), vD = P::Add(e, P::Add(aDD, aDD)),
                    vU = P::Add(e, P::Add(aUU, aUU));
            const V gv = P::template Shr<1>(P::Add(U, D));
            const V toH = P::Sub(P::template Shr<1>(P::Add(L, R)), gv);
            // (L + R) >> 1 where the horizontal gradient is the smaller, else (U + D) >> 1.
            auto pick = [&](V h, V v) { return P::AddWhereGreater(gv, v, h, toH); };
            // Far samples beyond the 5 x 5 window take their opposite's value:
            // left of the pixel rebuilt (1) its LL mirrors RR, and so on around.
            P::Store(g0 + j, pick(hN, vN));
            P::Store(g1 + j, pick(hR, vN));
            P::Store(g2 + j, pick(hR, vD));
            P::Store(g3 + j, pick(hN, vD));
            P::Store(g4 + j, pick(hL, vD));
            P::Store(g5 + j, pick(hL, vN));
            P::Store(g6 + j, pick(hL, vU));
            P::Store(g7 + j, pick(hN, vU));
            P::Store(g8 + j, pick(hR, vU));
        }
    }

    // Green smoothed with its four diagonal greens by how far they spread.
    PIXFORM_INLINE V SmoothGreen(V g, V ul, V ur, V dl, V dr, const V* limits) const {
        const V range = P::Sub(P::Max(P::Max(P::Max(g, ul), P::Max(ur, dl)), dr),
                               P::Min(P::Min(P::Min(g, ul), P::Min(ur, dl)), dr));
        const V s =
            P::Add(P::Add(P::template Shr<1>(P::Add(ul, ur)), P::Add(g, g)), P::template Shr<1>(P::Add(dl, dr)));
        const V g2 = P::template Shr<1>(g), g4 = P::template Shr<2>(g);
        const V s8 = P::template Shr<3>(s), s16 = P::template Shr<4>(s);
        V x = P::SelectGreater(range, limits[3], P::Add(g4, P::Add(s8, s16)), P::template Shr<2>(s));
        x = P::SelectGreater(range, limits[2], P::Add(g2, s8), x);
        x = P::SelectGreater(range, limits[1], P::Add(g2, P::Add(g4, s16)), x);
        return P::SelectGreater(range, limits[0], g, x);
    }

    // own: the channel of the row's own colour (0 blue, 2 red). Blocks start at
    // the row's first red or blue column (at -1 when that is column 1).
    template <int own, class Sink>
    void Blocks(int64_t r, const Sink& sink, uint8_t* out) {
        const T* __restrict u = Padded(r - 1);
        const T* __restrict m = Padded(r);
        const T* __restrict d = Padded(r + 1);
        const int64_t p = 1 - GreenParity(bayer_, r);
        // This row's estimates start at column p - 2, those of the rows above
        // and below at -1 - p: index j of a block at c0 = -p + 2 j.
        const Wide* __restrict g0 = Estimates(r, 0) + (1 - p);
        const Wide* __restrict g1 = Estimates(r, 1) + (1 - p);
        const Wide* __restrict g5 = Estimates(r, 5) + (2 - p);
        const Wide* __restrict g2 = Estimates(r - 1, 2);
        const Wide* __restrict g4 = Estimates(r - 1, 4) + 1;
        const Wide* __restrict g3 = Estimates(r - 1, 3) + 1;
        const Wide* __restrict g6 = Estimates(r + 1, 6) + 1;
        const Wide* __restrict g8 = Estimates(r + 1, 8);
        const Wide* __restrict g7 = Estimates(r + 1, 7) + 1;
        const V zero = P::Zero(), max = P::Splat(static_cast<int32_t>(max_));
        auto clamp = [&](V v) {
            if constexpr (Sink::kSaturates)
                return v;  // 8-bit samples: limited to 0 .. 255 by the sink
            else
                return P::Min(P::Max(v, zero), max);
        };
        const V limits[4] = {P::Splat(t_), P::Splat((3 * t_) >> 2), P::Splat(t_ >> 1), P::Splat(t_ >> 2)};
        typename P::Block k;
        int64_t j = 0;
        for (int64_t c0 = -p; c0 < w_; c0 += kBlock, j += kBlock / 2) {
            const V m0 = P::Load(m + c0), m2 = P::Load(m + c0 + 2);
            const V uL = P::Load(u + c0 - 2), u0 = P::Load(u + c0), u2 = P::Load(u + c0 + 2);
            const V dL = P::Load(d + c0 - 2), d0 = P::Load(d + c0), d2 = P::Load(d + c0 + 2);
            // Red or blue pixel: green estimated at it, the other colour from
            // the diagonal samples against their estimated greens.
            const V est = P::Load(g0 + j);
            const V diag = P::Add(P::Add(P::Hi(uL), P::Hi(u0)), P::Add(P::Hi(dL), P::Hi(d0)));
            const V diagEst =
                P::Add(P::Add(P::Load(g2 + j), P::Load(g4 + j)), P::Add(P::Load(g6 + j), P::Load(g8 + j)));
            k.lo[own] = P::Lo(m0);
            k.lo[1] = clamp(est);
            k.lo[2 - own] = clamp(P::Add(est, P::template Sar<2>(P::Sub(diag, diagEst))));
            // Green pixel: smoothed, then the row's colour from left and right,
            // the other from above and below.
            const V ul = P::Lo(u0), ur = P::Lo(u2), dl = P::Lo(d0), dr = P::Lo(d2);
            const V gs = SmoothGreen(P::Hi(m0), ul, ur, dl, dr, limits);
            const V sideEst = P::Add(P::Load(g1 + j), P::Load(g5 + j));
            const V vertEst = P::Add(P::Load(g3 + j), P::Load(g7 + j));
            k.hi[own] = clamp(P::Add(gs, P::template Sar<1>(P::Sub(P::Add(P::Lo(m0), P::Lo(m2)), sideEst))));
            k.hi[1] = clamp(gs);
            k.hi[2 - own] = clamp(P::Add(gs, P::template Sar<1>(P::Sub(P::Add(P::Hi(u0), P::Hi(d0)), vertEst))));
            PutBlock<P>(sink, out, c0, w_, k);
        }
    }

    Wide* estimates_[kGreenRows][kVariants];
#else
    int32_t* variant_[kVariants];
    int32_t* plane_[kGreenRows][kPlanes];
    ChannelRows<T> channels_;
#endif

    const T* src_;
    int64_t stride_, w_, h_;
    int bayer_;
    int32_t t_;
    uint32_t max_;
    T* padded_[kPaddedRows];
    int64_t paddedDone_ = -kPadRows - 1;
    int64_t greenDone_ = -2;
};

}  // namespace pixform::PIXFORM_ISA
