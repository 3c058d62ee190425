// Three channel rows into one row of B, G, R pixels. The demosaic kernels fill
// channel rows with plain loops (which vectorise) and interleave them here.
//
// Names: T the sample type, b, g, r the channel rows, w the pixels of a row, c a
// column, s the scratch the rows come from.
#pragma once

#include <cstdint>

#include "imagelib/isa.h"
#include "imagelib/scratch.h"

namespace pixform::PIXFORM_ISA {

template <class T>
void InterleaveBgr(const T* __restrict b, const T* __restrict g, const T* __restrict r, int64_t w, T* __restrict out) {
    for (int64_t c = 0; c < w; ++c) {
        out[3 * c] = b[c];
        out[3 * c + 1] = g[c];
        out[3 * c + 2] = r[c];
    }
}

// Channel rows of one region row, carved from the work buffer.
template <class T>
struct ChannelRows {
    T* ch[3];
    static size_t Bytes(int64_t w) { return 3 * Scratch::Bytes<T>(static_cast<size_t>(w)); }
    void Take(Scratch& s, int64_t w) {
        for (auto& p : ch) p = s.Take<T>(static_cast<size_t>(w));
    }
    void Emit(int64_t w, T* out) const { InterleaveBgr(ch[0], ch[1], ch[2], w, out); }
};

}  // namespace pixform::PIXFORM_ISA
