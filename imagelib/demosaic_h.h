// Gradient-corrected demosaic ("H"). Samples are taken x4 in a frame with five
// zero pixels around the region. Each pixel has a horizontal and a vertical
// candidate: greens from the neighbours along the direction corrected by the
// second difference of the pixel's own colour, other colours from colour
// differences to those greens. Strong gradients choose the flatter direction;
// otherwise the direction whose colour differences agree better with those of
// the four neighbours along it wins.
//
// Names: T the sample type, w and h the region's width and height, r a region
// row, q a sample, estimate or candidate row, c a column, gp the column parity
// of a row's greens, p the row being made; x a pixel's sample x4; u, m, d the
// rows above, at and below (u1, u2, d1, d2 one and two away). gh and gv the
// horizontal and vertical green estimates (ghU, ghM, ghD and gvU, gvM, gvD of
// the rows above, at and below); at a red or blue pixel chH, chV the colour of
// its diagonal neighbours, at a green pixel xh, xv the colour above and below
// and yh, yv the colour left and right, each by the horizontal (h) or vertical
// (v) estimates; rh, oh, rv, ov a pixel's differences of the row's own colour
// and of the other colour to green, horizontal and vertical.
#pragma once

#include <cstdint>

#include "imagelib/bayer.h"
#include "imagelib/interleave.h"
#include "imagelib/isa.h"
#include "imagelib/scratch.h"

namespace pixform::PIXFORM_ISA {

template <class T>
class HRows {
public:
    static constexpr int64_t kPad = 5;          // zero pixels around the region
    static constexpr int kSampleRows = 8;       // ring of x4 sample rows
    static constexpr int kGreenRows = 4;        // ring of green-estimate rows
    static constexpr int kCandidateRows = 8;    // ring of candidate and difference rows
    static constexpr int kCandidatePlanes = 8;  // 4 candidates + 4 colour differences
    // Green estimates are kept three columns (and rows) beyond the region on
    // each side, candidates two: the reach of their later uses.
    static constexpr int64_t kGreenReach = 3;
    static constexpr int64_t kCandidateReach = 2;
    // Samples are taken x4 (two more bits to work with) and brought back at the end.
    static constexpr int32_t kScale = 4;
    static constexpr int kScaleShift = 2;
    // Gradients (x4 samples, any depth) beyond which the flatter direction wins
    // outright, whatever the colour differences say.
    static constexpr int32_t kStrongVertical = 319;
    static constexpr int32_t kStrongHorizontal = 320;

    static size_t ScratchBytes(int64_t w) {
        return kSampleRows * Scratch::Bytes<int32_t>(static_cast<size_t>(w + 2 * kPad)) +
               kGreenRows * 2 * Scratch::Bytes<int32_t>(static_cast<size_t>(w + 2 * kGreenReach)) +
               kCandidateRows * kCandidatePlanes *
                   Scratch::Bytes<int32_t>(static_cast<size_t>(w + 2 * kCandidateReach)) +
               ChannelRows<T>::Bytes(w);
    }

    HRows(const T* src, int64_t stride, int64_t w, int64_t h, int bayer, uint32_t max, Scratch& scratch)
        : src_(src), stride_(stride), w_(w), h_(h), bayer_(bayer), max_(max) {
        for (auto& p : x4_) p = scratch.Take<int32_t>(static_cast<size_t>(w + 2 * kPad)) + kPad;
        for (auto& row : green_)
            for (auto& p : row) p = scratch.Take<int32_t>(static_cast<size_t>(w + 2 * kGreenReach)) + kGreenReach;
        for (auto& row : cand_)
            for (auto& p : row)
                p = scratch.Take<int32_t>(static_cast<size_t>(w + 2 * kCandidateReach)) + kCandidateReach;
        channels_.Take(scratch, w);
    }

    // Writes region row r (0 .. h - 1, in increasing order) as w pixels B, G, R.
    void Row(int64_t r, T* out) {
        while (candDone_ < r + 2) MakeCandidateRow(++candDone_);
        const bool blue = IsBlueRow(bayer_, r);
        Choose(r, channels_.ch[blue ? 0 : 2], channels_.ch[1], channels_.ch[blue ? 2 : 0]);
        channels_.Emit(w_, out);
    }

private:
    enum Green { kGh, kGv };
    // First and second candidate per direction (a red or blue pixel: green and
    // the diagonal colour; a green pixel: the colour of its upper and lower
    // neighbours and that of its left and right neighbours), and per direction
    // the colour differences of the row's own colour and of the other colour.
    enum Candidate { kFirstH, kSecondH, kFirstV, kSecondV, kRowDiffH, kOtherDiffH, kRowDiffV, kOtherDiffV };

    const int32_t* X(int64_t q) {
        while (x4Done_ < q) MakeX4(++x4Done_);
        return x4_[RingSlot(q, kSampleRows)];
    }

    void MakeX4(int64_t q) {
        int32_t* __restrict p = x4_[RingSlot(q, kSampleRows)];
        PIXFORM_IVDEP
        for (int64_t c = -kPad; c < 0; ++c) p[c] = 0;
        PIXFORM_IVDEP
        for (int64_t c = w_; c < w_ + kPad; ++c) p[c] = 0;
        if (q < 0 || q >= h_) {
            PIXFORM_IVDEP
            for (int64_t c = 0; c < w_; ++c) p[c] = 0;
            return;
        }
        const T* __restrict s = src_ + q * stride_;
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w_; ++c) p[c] = kScale * static_cast<int32_t>(s[c]);
    }

    int32_t* GreenOf(int64_t q, Green k) const { return green_[RingSlot(q, kGreenRows)][k]; }
    int32_t* CandOf(int64_t q, Candidate k) const { return cand_[RingSlot(q, kCandidateRows)][k]; }

    // Directional green estimates of row q at columns -kGreenReach .. w + kGreenReach - 1.
    void MakeGreenRow(int64_t q) {
        X(q + 2);
        const int32_t* __restrict u2 = X(q - 2);
        const int32_t* __restrict u1 = X(q - 1);
        const int32_t* __restrict m = X(q);
        const int32_t* __restrict d1 = X(q + 1);
        const int32_t* __restrict d2 = X(q + 2);
        int32_t* __restrict gh = GreenOf(q, kGh);
        int32_t* __restrict gv = GreenOf(q, kGv);
        PIXFORM_IVDEP
        for (int64_t c = -kGreenReach; c < w_ + kGreenReach; ++c) {
            gh[c] = ((m[c - 1] + m[c + 1]) >> 1) + ((m[c] - ((m[c - 2] + m[c + 2]) >> 1)) >> 1);
            gv[c] = ((u1[c] + d1[c]) >> 1) + ((m[c] - ((u2[c] + d2[c]) >> 1)) >> 1);
        }
    }

    // Candidates and colour differences of row q at columns -kCandidateReach .. w + kCandidateReach - 1.
    void MakeCandidateRow(int64_t q) {
        while (greenDone_ < q + 1) MakeGreenRow(++greenDone_);
        const int32_t* __restrict u = X(q - 1);
        const int32_t* __restrict m = X(q);
        const int32_t* __restrict d = X(q + 1);
        const int32_t* __restrict ghU = GreenOf(q - 1, kGh);
        const int32_t* __restrict ghM = GreenOf(q, kGh);
        const int32_t* __restrict ghD = GreenOf(q + 1, kGh);
        const int32_t* __restrict gvU = GreenOf(q - 1, kGv);
        const int32_t* __restrict gvM = GreenOf(q, kGv);
        const int32_t* __restrict gvD = GreenOf(q + 1, kGv);
        int32_t* __restrict firstH = CandOf(q, kFirstH);
        int32_t* __restrict secondH = CandOf(q, kSecondH);
        int32_t* __restrict firstV = CandOf(q, kFirstV);
        int32_t* __restrict secondV = CandOf(q, kSecondV);
        int32_t* __restrict rowH = CandOf(q, kRowDiffH);
        int32_t* __restrict otherH = CandOf(q, kOtherDiffH);
        int32_t* __restrict rowV = CandOf(q, kRowDiffV);
        int32_t* __restrict otherV = CandOf(q, kOtherDiffV);
        const int64_t gp = GreenParity(bayer_, q);
        PIXFORM_IVDEP
        for (int64_t c = -kCandidateReach; c < w_ + kCandidateReach; ++c) {
            const int32_t x = m[c];
            // Red or blue pixel: green and the diagonal colour.
            const int32_t chH = ghM[c] + (((u[c - 1] - ghU[c - 1]) + (u[c + 1] - ghU[c + 1]) + (d[c - 1] - ghD[c - 1]) +
                                           (d[c + 1] - ghD[c + 1])) >>
                                          2);
            const int32_t chV = gvM[c] + (((u[c - 1] - gvU[c - 1]) + (u[c + 1] - gvU[c + 1]) + (d[c - 1] - gvD[c - 1]) +
                                           (d[c + 1] - gvD[c + 1])) >>
                                          2);
            // Green pixel: the colour above and below, and the colour left and right.
            const int32_t xh = x + (((u[c] - ghU[c]) + (d[c] - ghD[c])) >> 1);
            const int32_t xv = x + (((u[c] - gvU[c]) + (d[c] - gvD[c])) >> 1);
            const int32_t yh = x + (((m[c - 1] - ghM[c - 1]) + (m[c + 1] - ghM[c + 1])) >> 1);
            const int32_t yv = x + (((m[c - 1] - gvM[c - 1]) + (m[c + 1] - gvM[c + 1])) >> 1);
            const bool isGreen = (c & 1) == gp;
            firstH[c] = Pick(isGreen, xh, ghM[c]);
            secondH[c] = Pick(isGreen, yh, chH);
            firstV[c] = Pick(isGreen, xv, gvM[c]);
            secondV[c] = Pick(isGreen, yv, chV);
            rowH[c] = Pick(isGreen, yh - x, x - ghM[c]);
            otherH[c] = Pick(isGreen, xh - x, chH - ghM[c]);
            rowV[c] = Pick(isGreen, yv - x, x - gvM[c]);
            otherV[c] = Pick(isGreen, xv - x, chV - gvM[c]);
        }
    }

    static PIXFORM_INLINE int32_t Abs(int32_t v) { return v < 0 ? -v : v; }
    PIXFORM_INLINE int32_t Out(int32_t v) const {
        const int32_t s = v >> kScaleShift;
        const int32_t low = s > 0 ? s : 0;
        return low < static_cast<int32_t>(max_) ? low : static_cast<int32_t>(max_);
    }

    void Choose(int64_t r, T* __restrict rowOut, T* __restrict greenOut, T* __restrict otherOut) {
        const int32_t* __restrict u2 = X(r - 2);
        const int32_t* __restrict u1 = X(r - 1);
        const int32_t* __restrict m = X(r);
        const int32_t* __restrict d1 = X(r + 1);
        const int32_t* __restrict d2 = X(r + 2);
        const int32_t* __restrict firstH = CandOf(r, kFirstH);
        const int32_t* __restrict secondH = CandOf(r, kSecondH);
        const int32_t* __restrict firstV = CandOf(r, kFirstV);
        const int32_t* __restrict secondV = CandOf(r, kSecondV);
        const int32_t* __restrict rowH = CandOf(r, kRowDiffH);
        const int32_t* __restrict otherH = CandOf(r, kOtherDiffH);
        const int32_t* __restrict rowV = CandOf(r, kRowDiffV);
        const int32_t* __restrict otherV = CandOf(r, kOtherDiffV);
        // Rows one away have the other colour: their row difference is this
        // row's other difference.
        const int32_t* __restrict rowVu1 = CandOf(r - 1, kOtherDiffV);
        const int32_t* __restrict otherVu1 = CandOf(r - 1, kRowDiffV);
        const int32_t* __restrict rowVd1 = CandOf(r + 1, kOtherDiffV);
        const int32_t* __restrict otherVd1 = CandOf(r + 1, kRowDiffV);
        const int32_t* __restrict rowVu2 = CandOf(r - 2, kRowDiffV);
        const int32_t* __restrict otherVu2 = CandOf(r - 2, kOtherDiffV);
        const int32_t* __restrict rowVd2 = CandOf(r + 2, kRowDiffV);
        const int32_t* __restrict otherVd2 = CandOf(r + 2, kOtherDiffV);
        const int64_t gp = GreenParity(bayer_, r);
        PIXFORM_IVDEP
        for (int64_t c = 0; c < w_; ++c) {
            const int32_t x = m[c];
            const int32_t gradH = Abs(d1[c - 1] - d1[c + 1]) + Abs(u1[c - 1] - u1[c + 1]) + Abs(m[c - 1] - m[c + 1]) +
                                  Abs(x - m[c - 2]) + Abs(x - m[c + 2]);
            const int32_t gradV = Abs(u1[c + 1] - d1[c + 1]) + Abs(u1[c - 1] - d1[c - 1]) + Abs(u1[c] - d1[c]) +
                                  Abs(x - u2[c]) + Abs(x - d2[c]);
            const int32_t rh = rowH[c], oh = otherH[c];
            const int32_t scoreH = Abs(rh - rowH[c - 1]) + Abs(oh - otherH[c - 1]) + Abs(rh - rowH[c + 1]) +
                                   Abs(oh - otherH[c + 1]) + Abs(rh - rowH[c - 2]) + Abs(oh - otherH[c - 2]) +
                                   Abs(rh - rowH[c + 2]) + Abs(oh - otherH[c + 2]);
            const int32_t rv = rowV[c], ov = otherV[c];
            const int32_t scoreV = Abs(rv - rowVu1[c]) + Abs(ov - otherVu1[c]) + Abs(rv - rowVd1[c]) +
                                   Abs(ov - otherVd1[c]) + Abs(rv - rowVu2[c]) + Abs(ov - otherVu2[c]) +
                                   Abs(rv - rowVd2[c]) + Abs(ov - otherVd2[c]);
            // Strong gradients decide by themselves; otherwise the agreement of
            // the colour differences along each direction does.
            const bool strong = gradV > kStrongVertical || gradH > kStrongHorizontal;
            const bool horizontal = Pick(strong, gradH < gradV, scoreH < scoreV) != 0;
            const int32_t first = Out(Pick(horizontal, firstH[c], firstV[c]));
            const int32_t second = Out(Pick(horizontal, secondH[c], secondV[c]));
            const int32_t own = x >> kScaleShift;
            // Green: the other colour sits above and below, the row's colour left and right.
            const bool isGreen = (c & 1) == gp;
            rowOut[c] = static_cast<T>(Pick(isGreen, second, own));
            greenOut[c] = static_cast<T>(Pick(isGreen, own, first));
            otherOut[c] = static_cast<T>(Pick(isGreen, first, second));
        }
    }

    const T* src_;
    int64_t stride_, w_, h_;
    int bayer_;
    uint32_t max_;
    int32_t* x4_[kSampleRows];
    int32_t* green_[kGreenRows][2];
    int32_t* cand_[kCandidateRows][kCandidatePlanes];
    ChannelRows<T> channels_;
    // Rows are made from as far above the region as they reach across it.
    int64_t x4Done_ = -kPad - 1;
    int64_t greenDone_ = -kGreenReach - 1;
    int64_t candDone_ = -kCandidateReach - 1;
};

}  // namespace pixform::PIXFORM_ISA
