// Edge-directed demosaic ("Ex"). Each missing green is taken along the flatter
// direction of a 3 x 3 gradient test; red and blue follow the colour
// differences of their neighbours; greens are first smoothed with their
// diagonal greens when the local range stays within a threshold. The region is
// read as if copied into a zero frame two columns wide on each side, whose two
// rows above and below repeat the region's first and last two rows.
#pragma once

#include <cstdint>

#include "imagelib/bayer.h"
#include "imagelib/interleave.h"
#include "imagelib/isa.h"
#include "imagelib/scratch.h"

namespace pixform::PIXFORM_ISA {

template <class T>
class ExRows {
public:
    static constexpr int64_t kPad = 4;   // zero columns kept on each side of a padded row
    static constexpr int kPaddedRows = 8; // ring of padded rows (power of two)
    static constexpr int kGreenRows = 4;  // ring of green-estimate rows (power of two)
    static constexpr int kVariants = 9;   // estimate at each position around a pixel
    static constexpr int kPlanes = 6;     // combined estimates kept per row

    static size_t ScratchBytes(int64_t w) {
        const size_t padded = static_cast<size_t>(w + 2 * kPad);
        const size_t cols = static_cast<size_t>(w + 2);
        return kPaddedRows * Scratch::Bytes<T>(padded) + kVariants * Scratch::Bytes<int32_t>(cols) +
               kGreenRows * kPlanes * Scratch::Bytes<int32_t>(cols) + ChannelRows<T>::Bytes(w);
    }

    ExRows(const T* src, int64_t stride, int64_t w, int64_t h, int bayer, int threshold, uint32_t max,
           Scratch& scratch)
        : src_(src), stride_(stride), w_(w), h_(h), bayer_(bayer), t_(threshold), max_(max) {
        for (auto& p : padded_)
            p = scratch.Take<T>(static_cast<size_t>(w + 2 * kPad)) + kPad;
        for (auto& v : variant_)
            v = scratch.Take<int32_t>(static_cast<size_t>(w + 2)) + 1;
        for (auto& row : plane_)
            for (auto& p : row)
                p = scratch.Take<int32_t>(static_cast<size_t>(w + 2)) + 1;
        channels_.Take(scratch, w);
    }

    // Writes region row r (0 .. h - 1, in increasing order) as w pixels B, G, R.
    void Row(int64_t r, T* out) {
        while (greenDone_ < r + 1)
            MakeGreenRow(++greenDone_);
        const bool blue = IsBlueRow(bayer_, r);
        Reconstruct(r, channels_.ch[blue ? 0 : 2], channels_.ch[1], channels_.ch[blue ? 2 : 0]);
        channels_.Emit(w_, out);
    }

private:
    enum Plane { kG0, kG15, kG3, kG7, kDiagUp, kDiagDown };

    // Padded row q (-4 .. h + 3): region row q, the rows -2, -1, h, h + 1 repeat
    // rows 0, 1, h - 2, h - 1, and the rows beyond are zero.
    const T* Padded(int64_t q) {
        while (paddedDone_ < q)
            MakePadded(++paddedDone_);
        return padded_[(q + 8) & (kPaddedRows - 1)];
    }

    void MakePadded(int64_t q) {
        T* __restrict p = padded_[(q + 8) & (kPaddedRows - 1)];
        PIXFORM_IVDEP
        for (int64_t c = -kPad; c < 0; ++c)
            p[c] = 0;
        PIXFORM_IVDEP
        for (int64_t c = w_; c < w_ + kPad; ++c)
            p[c] = 0;
        int64_t from = q;
        if (q == -2 || q == -1)
            from = q + 2;
        else if (q == h_ || q == h_ + 1)
            from = q - 2;
        if (from < 0 || from >= h_) {
            PIXFORM_IVDEP
            for (int64_t c = 0; c < w_; ++c)
                p[c] = 0;
            return;
        }
        const T* __restrict s = src_ + from * stride_;
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w_; ++c)
            p[c] = s[c];
    }

    int32_t* PlaneOf(int64_t q, Plane k) const { return plane_[(q + 4) & (kGreenRows - 1)][k]; }

    // The green estimates of row q (-1 .. h) at every column -1 .. w, for each
    // position the estimated pixel can have around the pixel being rebuilt, and
    // their combinations that the rebuilding of rows q - 1, q and q + 1 reads.
    void MakeGreenRow(int64_t q) {
        Padded(q + 2); // made first: the ring then holds rows q - 2 .. q + 2 at once
        const T* __restrict u2 = Padded(q - 2);
        const T* __restrict u1 = Padded(q - 1);
        const T* __restrict m = Padded(q);
        const T* __restrict d1 = Padded(q + 1);
        const T* __restrict d2 = Padded(q + 2);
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
            g1[c] = Pick(hR < vN, gh, gv); // left of the pixel: its far left mirrors its right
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
            pu[c] = g2[c - 1] + g4[c + 1]; // this row above a pixel: its upper diagonals
            pd[c] = g6[c + 1] + g8[c - 1]; // this row below a pixel: its lower diagonals
        }
    }

    static PIXFORM_INLINE int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
    PIXFORM_INLINE int32_t Clamp(int32_t v) const {
        return Min(Max(v, 0), static_cast<int32_t>(max_));
    }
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

    const T* src_;
    int64_t stride_, w_, h_;
    int bayer_;
    int32_t t_;
    uint32_t max_;
    T* padded_[kPaddedRows];
    int32_t* variant_[kVariants];
    int32_t* plane_[kGreenRows][kPlanes];
    ChannelRows<T> channels_;
    int64_t paddedDone_ = -5;
    int64_t greenDone_ = -2;
};

} // namespace pixform::PIXFORM_ISA
