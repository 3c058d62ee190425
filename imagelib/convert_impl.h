// The conversions' pixel work for one instruction set: grey paths, colour
// sources, demosaiced mosaics and whole-image binning, each row by row through
// the block-summing family.
//
// Names: S the sample type of a job's source rows, D that of its output, f the
// binning factor, w and h the region's width and height in source pixels, y an
// output row, i a row of a block, r a demosaiced row, st an output stage, p a
// row's parameters, k the table of kernels.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Pixform.h"
#include "imagelib/bin_family.h"
#include "imagelib/demosaic_bilinear.h"
#include "imagelib/demosaic_ex.h"
#include "imagelib/demosaic_h.h"
#include "imagelib/isa.h"
#include "imagelib/kernels.h"
#include "imagelib/luma_exact.h"
#include "imagelib/scratch.h"
#include "imagelib/work_buffer.h"

namespace pixform::PIXFORM_ISA {

// Where one output row of a job goes, and which family member makes it.
template <class S>
struct OutputStage {
    BinRowFn<S> fn = nullptr;
    RowParams params;
    int64_t rowBytes = 0;

    void Emit(const ConvertJob& job, int64_t y, const S* const* rows) const {
        fn(rows, job.outWidth, params, static_cast<uint8_t*>(job.destination) + y * rowBytes);
    }
};

// Bits of an 8-bit output sample.
inline constexpr int kBits8 = 8;
// The gain modes give a 9-bit grey output one bit more: its samples are
// shifted one bit less than in IMG_GAIN_1.
inline constexpr int kBrightenedGreyBits = 9;

inline bool IsTableMode(int gainMode) { return gainMode < IMG_GAIN_1 || gainMode > IMG_GAIN_4; }
inline int ExtraShift(int gainMode) { return IsTableMode(gainMode) ? 0 : gainMode; }

// A shift transform for a signed shift: down when positive, up when negative.
template <class S, class D>
BinRowFn<S> PickShift(Layout layout, int f, int shift) {
    if (shift >= 0) return PickBinRow<S, D, ShiftDown>(layout, f);
    return PickBinRow<S, D, ShiftUp>(layout, f);
}

// B, G, R bytes to the output formats (8-bit conversion).
inline OutputStage<uint8_t> ColourStage8(int format, int f, int64_t outW) {
    OutputStage<uint8_t> st;
    Layout layout;
    switch (format) {
    case IMG_FMT_BGR24: layout = Layout::Bgr; break;
    case IMG_FMT_XRGB32:
    case IMG_FMT_XRGB32B: layout = Layout::Xrgb; break;
    case IMG_FMT_GREY8: layout = Layout::Grey; break;
    default: return st;  // nothing written
    }
    st.fn = PickBinRow<uint8_t, uint8_t, Pass>(layout, f);
    st.params.outMax = kMax8;
    st.rowBytes = outW * OutputPixelBytes(format, false);
    return st;
}

// Three 16-bit channels to the output formats (16-bit conversion).
inline OutputStage<uint16_t> ColourStage16(const ConvertJob& job) {
    OutputStage<uint16_t> st;
    const int f = job.factor;
    const bool table = IsTableMode(job.gainMode);
    const int extra = ExtraShift(job.gainMode);
    const int channelBits = job.outputBits / 3;
    switch (job.format) {
    case IMG_FMT_BGR24:
    case IMG_FMT_XRGB32:
    case IMG_FMT_XRGB32B: {
        const Layout layout = job.format == IMG_FMT_BGR24 ? Layout::Bgr : Layout::Xrgb;
        if (table) {
            st.fn = PickBinRow<uint16_t, uint8_t, TableLookup>(layout, f);
            st.params = {job.bits - kLutInputBits, job.table, kMax8};
        } else {
            st.params.shift = job.bits - channelBits - extra;
            st.params.outMax = OutputMax<uint8_t>(channelBits);
            st.fn = PickShift<uint16_t, uint8_t>(layout, f, st.params.shift);
        }
        break;
    }
    case IMG_FMT_GREY8:
        if (table) {
            st.fn = PickBinRow<uint16_t, uint8_t, TableLookup>(Layout::Grey, f);
            st.params = {job.bits - kLutInputBits, job.table, kMax8};
        } else {
            st.params.shift = job.bits - job.outputBits - extra;
            st.params.outMax = OutputMax<uint8_t>(job.outputBits);
            st.fn = PickShift<uint16_t, uint8_t>(Layout::Grey, f, st.params.shift);
        }
        break;
    case IMG_FMT_GREY16:
        st.params.shift = job.bits - job.outputBits - extra;
        st.params.outMax = OutputMax<uint16_t>(job.outputBits);
        st.fn = PickShift<uint16_t, uint16_t>(Layout::Grey, f, st.params.shift);
        break;
    case IMG_FMT_BGR48:
        st.params.shift = job.bits - channelBits - extra;
        st.params.outMax = OutputMax<uint16_t>(channelBits);
        st.fn = PickShift<uint16_t, uint16_t>(Layout::Bgr, f, st.params.shift);
        break;
    default: return st;  // nothing written
    }
    st.rowBytes = job.outWidth * OutputPixelBytes(job.format, true);
    return st;
}

// Rows of a raw grey frame: the block rows of output row y start f x (x0 + y0 x
// width) samples in, the job's source already pointing at the region.
template <class S>
void RunGrey(const ConvertJob& job, const OutputStage<S>& st) {
    if (!st.fn) return;
    const S* src = static_cast<const S*>(job.source);
    const S* rows[kLargestFactor];
    for (int64_t y = 0; y < job.outHeight; ++y) {
        for (int i = 0; i < job.factor; ++i) rows[i] = src + (y * job.factor + i) * job.stride;
        st.Emit(job, y, rows);
    }
}

inline void Grey8(const ConvertJob& job) {
    OutputStage<uint8_t> st;
    st.fn = PickBinRow<uint8_t, uint8_t, Pass>(Layout::Plain, job.factor);
    st.params.outMax = kMax8;
    st.rowBytes = job.outWidth;
    RunGrey(job, st);
}

// Raw 16-bit samples as grey: to bytes (IMG_FMT_MONO8, with the gain or table
// modes) or to words (IMG_FMT_MONO16).
inline void Grey16(const ConvertJob& job) {
    OutputStage<uint16_t> st;
    if (job.format == IMG_FMT_MONO8) {
        if (IsTableMode(job.gainMode)) {
            st.fn = PickBinRow<uint16_t, uint8_t, TableLookup>(Layout::Plain, job.factor);
            st.params = {job.bits - kLutInputBits, job.table, kMax8};
        } else {
            st.params.shift = job.bits - kBits8 - ExtraShift(job.gainMode);
            st.fn = PickShift<uint16_t, uint8_t>(Layout::Plain, job.factor, st.params.shift);
        }
        st.rowBytes = job.outWidth;
    } else {
        const int extra = (job.gainMode != IMG_GAIN_1 && job.outputBits == kBrightenedGreyBits) ? 1 : 0;
        st.params.shift = job.bits - job.outputBits - extra;
        st.params.outMax = OutputMax<uint16_t>(job.outputBits);
        st.fn = PickShift<uint16_t, uint16_t>(Layout::Plain, job.factor, st.params.shift);
        st.rowBytes = job.outWidth * static_cast<int64_t>(sizeof(uint16_t));
    }
    RunGrey(job, st);
}

// A B, G, R image of exactly the region (margin 0): rows of out width x f pixels.
template <class S>
void RunColour(const ConvertJob& job, const OutputStage<S>& st) {
    if (!st.fn) return;
    const S* src = static_cast<const S*>(job.source);
    const int64_t rowSamples = 3 * job.outWidth * job.factor;
    const S* rows[kLargestFactor];
    for (int64_t y = 0; y < job.outHeight; ++y) {
        for (int i = 0; i < job.factor; ++i) rows[i] = src + (y * job.factor + i) * rowSamples;
        st.Emit(job, y, rows);
    }
}

inline void Colour8(const ConvertJob& job) { RunColour(job, ColourStage8(job.format, job.factor, job.outWidth)); }
inline void Colour16(const ConvertJob& job) { RunColour(job, ColourStage16(job)); }

#ifdef __AVX2__
// 1x1 conversions whose output stage a sink reproduces: each demosaiced row goes
// straight into the destination. False for the others.
template <class S, class Rows>
bool RunDirect(const ConvertJob& job, const OutputStage<S>& st, Rows& rows) {
    if (job.factor != 1) return false;
    auto run = [&](const auto& sink) {
        for (int64_t y = 0; y < job.outHeight; ++y)
            rows.RowTo(y, sink, static_cast<uint8_t*>(job.destination) + y * st.rowBytes);
        return true;
    };
    if constexpr (std::is_same_v<S, uint8_t>) {
        if (job.format == IMG_FMT_BGR24) return run(BgrSink<uint8_t>{});
        if (job.format == IMG_FMT_GREY8) return run(GreySink{LumaBelow()});
    } else {
        // As ColourStage16 sets them up: a shift down, limited to the channel maximum.
        if (st.params.shift < 0) return false;
        if (job.format == IMG_FMT_BGR48) return run(ShiftSink<uint16_t>(st.params));
        if (job.format == IMG_FMT_BGR24 && !IsTableMode(job.gainMode)) return run(ShiftSink<uint8_t>(st.params));
    }
    return false;
}
#endif

// Demosaics the region row by row into a ring of f rows, each batch of f rows
// becoming one output row. 1x1 B, G, R bytes go straight into the destination.
template <class S, class Rows>
void RunMosaic(const ConvertJob& job, const OutputStage<S>& st, Rows& rows, S* ring) {
#ifdef __AVX2__
    if constexpr (requires(uint8_t * out) { rows.RowTo(int64_t{0}, BgrSink<S>{}, out); }) {
        if (RunDirect(job, st, rows)) return;
    }
#endif
    const int f = job.factor;
    const int64_t w = job.outWidth * f;
    const bool direct = std::is_same_v<S, uint8_t> && f == 1 && job.format == IMG_FMT_BGR24;
    const S* batch[kLargestFactor];
    for (int64_t y = 0; y < job.outHeight; ++y) {
        if (direct) {
            rows.Row(y, reinterpret_cast<S*>(static_cast<uint8_t*>(job.destination) + y * st.rowBytes));
            continue;
        }
        for (int i = 0; i < f; ++i) {
            S* r = ring + i * 3 * w;
            rows.Row(y * f + i, r);
            batch[i] = r;
        }
        st.Emit(job, y, batch);
    }
}

template <class S>
bool Mosaic(const ConvertJob& job, const OutputStage<S>& st, WorkBuffer& work) {
    if (!st.fn) return true;  // nothing to write for this format
    const int64_t w = job.outWidth * job.factor;
    const int64_t h = job.outHeight * job.factor;
    const uint32_t max = std::is_same_v<S, uint8_t> ? kMax8 : OutputMax<uint16_t>(job.bits);
    const size_t ringBytes = static_cast<size_t>(job.factor) * Scratch::Bytes<S>(static_cast<size_t>(3 * w));
    size_t algoBytes = 0;
    switch (job.algorithm) {
    case DEMOSAIC_EX: algoBytes = ExRows<S>::ScratchBytes(w); break;
    case DEMOSAIC_H: algoBytes = HRows<S>::ScratchBytes(w); break;
    default: algoBytes = BilinearRows<S>::ScratchBytes(w); break;
    }
    uint8_t* base = work.Prepare(job.stride, job.frameHeight, ringBytes + algoBytes);
    if (!base) return false;
    Scratch scratch(base, work.Size());
    S* ring = scratch.Take<S>(static_cast<size_t>(job.factor * 3 * w));
    const S* src = static_cast<const S*>(job.source);
    switch (job.algorithm) {
    case DEMOSAIC_EX: {
        ExRows<S> rows(src, job.stride, w, h, job.bayer, job.threshold, max, scratch);
        RunMosaic(job, st, rows, ring);
        break;
    }
    case DEMOSAIC_H: {
        HRows<S> rows(src, job.stride, w, h, job.bayer, max, scratch);
        RunMosaic(job, st, rows, ring);
        break;
    }
    default: {
        BilinearRows<S> rows(src, job.stride, w, h, job.bayer, scratch);
        RunMosaic(job, st, rows, ring);
        break;
    }
    }
    return true;
}

inline bool Mosaic8(const ConvertJob& job, WorkBuffer& work) {
    return Mosaic(job, ColourStage8(job.format, job.factor, job.outWidth), work);
}
inline bool Mosaic16(const ConvertJob& job, WorkBuffer& work) { return Mosaic(job, ColourStage16(job), work); }

// A whole image binned: 8 grey bytes, up to 16 grey words, 24 B, G, R bytes,
// other depths three words of bpp / 3 bits; no shift.
inline void Binning(const BinJob& job) {
    const int f = job.factor;
    const int64_t outW = job.width / f, outH = job.height / f;
    const int64_t stride = job.width;
    auto run = [&](auto sample, auto fn, int samplesPerPixel, int outBytesPerPixel, uint32_t max) {
        using S = decltype(sample);
        if (!fn) return;
        RowParams p;
        p.outMax = max;
        const S* src = static_cast<const S*>(job.source);
        const S* rows[kLargestFactor];
        for (int64_t y = 0; y < outH; ++y) {
            for (int i = 0; i < f; ++i) rows[i] = src + (y * f + i) * stride * samplesPerPixel;
            fn(rows, outW, p, static_cast<uint8_t*>(job.destination) + y * outW * outBytesPerPixel);
        }
    };
    constexpr int kGreyBytesBpp = 8, kGreyWordsMaxBpp = 16, kBgrBytesBpp = 24, kXrgbBpp = 32;
    constexpr int kXrgbBytes = 4;
    if (job.bpp == kXrgbBpp)
        run(uint8_t{}, PickBinRow<uint8_t, uint8_t, Pass>(Layout::Xrgb, f), 3, kXrgbBytes, kMax8);
    else if (job.bpp == kGreyBytesBpp)
        run(uint8_t{}, PickBinRow<uint8_t, uint8_t, Pass>(Layout::Plain, f), 1, 1, kMax8);
    else if (job.bpp <= kGreyWordsMaxBpp)
        run(uint16_t{}, PickBinRow<uint16_t, uint16_t, Pass>(Layout::Plain, f), 1, 2, OutputMax<uint16_t>(job.bpp));
    else if (job.bpp == kBgrBytesBpp)
        run(uint8_t{}, PickBinRow<uint8_t, uint8_t, Pass>(Layout::Bgr, f), 3, 3, kMax8);
    else
        run(uint16_t{}, PickBinRow<uint16_t, uint16_t, Pass>(Layout::Bgr, f), 3, 6, OutputMax<uint16_t>(job.bpp / 3));
}

inline const Kernels& Table() {
    static const Kernels k = {&Grey8, &Grey16, &Colour8, &Colour16, &Mosaic8, &Mosaic16, &Binning};
    return k;
}

}  // namespace pixform::PIXFORM_ISA
