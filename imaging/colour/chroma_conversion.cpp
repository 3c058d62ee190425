// Legend of the conversion formula:
//   y  luma x 1024
//   c  the chroma centre, 128 x scale
//   u  Cb - c,  v  Cr - c
//   k  the right shift of the fixed-point sums, 10 - shift
//   R = (y + 1436 v) >> k,  G = (y - 352 u - 731 v) >> k,  B = (y + 1815 u) >> k
//
// The chroma of a pixel comes from the chroma the even rows carry on their even
// pixels (one Cb, Cr per pair of pixels, every other row); "group g" of a row is
// that chroma at pixel 2 g. Conversion runs row by row: the row's luma and
// filled chroma are laid out flat, then turned into pixels, so the expansion and
// the conversion need no pass over a whole intermediate image.
#include "imaging/colour/chroma_conversion.h"

#include <algorithm>
#include <vector>

#include "platform/isa_level.h"

namespace {

constexpr uint32_t kGroupValues = 4;  // L0 Cb Cr L1 (or Cr L0 Cb L1)
constexpr uint32_t kMaxShift = 10;    // the fixed point's fraction bits
constexpr int32_t kLumaOne = 1024;
constexpr int32_t kCrToR = 1436, kCbToG = 352, kCrToG = 731, kCbToB = 1815;

uint32_t Groups(uint32_t width) { return (width + 1) / 2; }
uint64_t EvenRowValues(uint32_t width) { return uint64_t{kGroupValues} * Groups(width); }

struct GroupOffsets {
    uint32_t l0, cb, cr;  // L1 is always the group's last value
};
constexpr GroupOffsets kOrders[2] = {{.l0 = 0, .cb = 1, .cr = 2}, {.l0 = 1, .cb = 2, .cr = 0}};

// One row of luma and filled chroma, two pixels per group (with an odd width
// the last group's second pixel is past the row and unused).
struct RowPlanes {
    std::vector<int32_t> luma, cb, cr;
    explicit RowPlanes(uint32_t width) : luma(2 * Groups(width)), cb(luma.size()), cr(luma.size()) {}
};

// The chroma an even row carries, per group, and once more past the last
// group: a copy of it, so that a pixel without a right neighbour takes the
// mean of its left neighbour with itself, which is that neighbour's value.
struct GroupChroma {
    std::vector<int32_t> cb, cr;
    explicit GroupChroma(uint32_t width) : cb(Groups(width) + 1), cr(Groups(width) + 1) {}
};

template <class T, uint32_t Order>
QV_ISA_BODY inline void ReadGroupsOf(const T* __restrict s, size_t groups, int32_t* __restrict cb,
                                     int32_t* __restrict cr) {
    constexpr GroupOffsets at = kOrders[Order];
    for (size_t i = 0; i < groups; ++i) {
        cb[i] = s[kGroupValues * i + at.cb];
        cr[i] = s[kGroupValues * i + at.cr];
    }
    cb[groups] = cb[groups - 1];
    cr[groups] = cr[groups - 1];
}

template <class T, uint32_t Order>
QV_ISA_BODY inline void EvenLumaOf(const T* __restrict s, size_t groups, int32_t* __restrict luma) {
    constexpr uint32_t l0 = kOrders[Order].l0;
    for (size_t i = 0; i < groups; ++i) {
        luma[2 * i] = s[kGroupValues * i + l0];
        luma[2 * i + 1] = s[kGroupValues * i + kGroupValues - 1];
    }
}

template <class T>
QV_ISA_BODY inline void OddLumaOf(const T* __restrict s, uint32_t width, int32_t* __restrict luma) {
    for (size_t x = 0; x < width; ++x) luma[x] = s[x];
}

template <class T>
class ChromaSubSource {
public:
    ChromaSubSource(const T* src, uint32_t width, uint32_t order)
        : src_(src), width_(width), pairRows_(EvenRowValues(width) + width), order_(order & 1) {}

    QV_ISA_BODY const T* EvenRow(uint32_t row) const { return src_ + pairRows_ * (row / 2); }
    QV_ISA_BODY const T* OddRow(uint32_t row) const { return EvenRow(row) + EvenRowValues(width_); }

    QV_ISA_BODY void ReadGroups(uint32_t row, GroupChroma& g) const {
        if (order_ == 0)
            ReadGroupsOf<T, 0>(EvenRow(row), Groups(width_), g.cb.data(), g.cr.data());
        else
            ReadGroupsOf<T, 1>(EvenRow(row), Groups(width_), g.cb.data(), g.cr.data());
    }
    QV_ISA_BODY void EvenLuma(uint32_t row, RowPlanes& p) const {
        if (order_ == 0)
            EvenLumaOf<T, 0>(EvenRow(row), Groups(width_), p.luma.data());
        else
            EvenLumaOf<T, 1>(EvenRow(row), Groups(width_), p.luma.data());
    }
    QV_ISA_BODY void OddLuma(uint32_t row, RowPlanes& p) const { OddLumaOf(OddRow(row), width_, p.luma.data()); }

private:
    const T* src_;
    uint32_t width_;
    uint64_t pairRows_;
    uint32_t order_;
};

// An even row (and the last row of an even height, which copies the even row
// above): even pixels keep their group's chroma, odd pixels take the mean of
// their neighbours' or, at the end of the row, their left neighbour's.
QV_ISA_BODY inline void FillPlane(const int32_t* __restrict g, size_t groups, int32_t* __restrict plane) {
    for (size_t i = 0; i < groups; ++i) {
        plane[2 * i] = g[i];
        plane[2 * i + 1] = (g[i] + g[i + 1]) >> 1;
    }
}
QV_ISA_BODY inline void FillFromOneRow(const GroupChroma& g, uint32_t width, RowPlanes& p) {
    FillPlane(g.cb.data(), Groups(width), p.cb.data());
    FillPlane(g.cr.data(), Groups(width), p.cr.data());
}

// An odd row between two even rows: even pixels take the mean of the pixels
// above and below, odd pixels that of their four diagonal neighbours. The last
// pixel copies the one above (odd width) or takes the mean of the pixels above
// and below on its left (even width: the sentinel group makes the four-pixel
// mean that one).
QV_ISA_BODY inline void FillPlaneBetween(const int32_t* __restrict a, const int32_t* __restrict b, size_t groups,
                                         int32_t* __restrict plane) {
    for (size_t i = 0; i < groups; ++i) {
        plane[2 * i] = (a[i] + b[i]) >> 1;
        plane[2 * i + 1] = (a[i] + a[i + 1] + b[i] + b[i + 1]) >> 2;
    }
}
QV_ISA_BODY inline void FillBetweenRows(const GroupChroma& above, const GroupChroma& below, uint32_t width,
                                        RowPlanes& p) {
    const uint32_t groups = Groups(width);
    FillPlaneBetween(above.cb.data(), below.cb.data(), groups, p.cb.data());
    FillPlaneBetween(above.cr.data(), below.cr.data(), groups, p.cr.data());
    if (width % 2 == 1) {
        p.cb[width - 1] = above.cb[groups - 1];
        p.cr[width - 1] = above.cr[groups - 1];
    }
}

// Walks the rows, handing each row's luma and filled chroma to emit(row,
// planes), a lambda marked QV_ISA_BODY: the walk with the steps of a row and
// emit inlined runs in the build of the process's instruction-set level.
template <class T, class Emit>
void ExpandRows(const T* src, uint32_t width, uint32_t height, uint32_t order, Emit&& emit) {
    if (width == 0 || height == 0) return;
    const ChromaSubSource<T> source(src, width, order);
    RowPlanes planes(width);
    GroupChroma above(width), below(width);
    RunIsaBuild([&]() QV_ISA_BODY {
        source.ReadGroups(0, above);
        for (uint32_t row = 0; row < height; ++row) {
            if (row % 2 == 0) {
                source.EvenLuma(row, planes);
                FillFromOneRow(above, width, planes);
            } else {
                source.OddLuma(row, planes);
                if (row + 1 < height) {
                    source.ReadGroups(row + 1, below);
                    FillBetweenRows(above, below, width, planes);
                } else {
                    FillFromOneRow(above, width, planes);
                }
            }
            emit(row, planes);
            if (row % 2 == 1) std::swap(above, below);
        }
    });
}

struct Conversion {
    int32_t maximum, centre;
    uint32_t k;
};

Conversion MakeConversion(uint32_t maximum, uint32_t shift, uint32_t scale) {
    return {.maximum = static_cast<int32_t>(maximum),
            .centre = static_cast<int32_t>(128 * scale),
            .k = kMaxShift - std::min(shift, kMaxShift)};
}

QV_ISA_BODY inline int32_t Limit(int32_t value, int32_t maximum) { return std::min(std::max(value, 0), maximum); }

// Writes B, G, R of one pixel from its luma and chroma.
template <class T>
QV_ISA_BODY inline void StoreBgr(T* out, int32_t luma, int32_t cb, int32_t cr, const Conversion& c) {
    const int32_t y = luma * kLumaOne, u = cb - c.centre, v = cr - c.centre;
    out[0] = static_cast<T>(Limit((y + kCbToB * u) >> c.k, c.maximum));
    out[1] = static_cast<T>(Limit((y - kCbToG * u - kCrToG * v) >> c.k, c.maximum));
    out[2] = static_cast<T>(Limit((y + kCrToR * v) >> c.k, c.maximum));
}

template <class Out>
QV_ISA_BODY inline void ConvertRow(const int32_t* __restrict luma, const int32_t* __restrict cb,
                                   const int32_t* __restrict cr, size_t width, Conversion c, Out* __restrict out) {
    for (size_t x = 0; x < width; ++x) StoreBgr(out + 3 * x, luma[x], cb[x], cr[x], c);
}

template <class In, class Out>
void ConvertRows(const In* src, Out* dst, uint32_t width, uint32_t height, uint32_t order, const Conversion& c) {
    ExpandRows(src, width, height, order, [&](uint32_t row, const RowPlanes& p) QV_ISA_BODY {
        ConvertRow(p.luma.data(), p.cb.data(), p.cr.data(), width, c, dst + uint64_t{3} * width * row);
    });
}

template <class T>
void ExpandToYuv(const T* src, T* dst, uint32_t width, uint32_t height, uint32_t order) {
    ExpandRows(src, width, height, order, [&](uint32_t row, const RowPlanes& p) QV_ISA_BODY {
        T* out = dst + uint64_t{3} * width * row;
        for (uint32_t x = 0; x < width; ++x) {
            out[3 * x] = static_cast<T>(p.luma[x]);
            out[3 * x + 1] = static_cast<T>(p.cb[x]);
            out[3 * x + 2] = static_cast<T>(p.cr[x]);
        }
    });
}

template <class T>
void ConvertInPlace(T* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale) {
    const Conversion c = MakeConversion(maximum, shift, scale);
    for (size_t i = 0; i < count; ++i, pixels += 3) StoreBgr(pixels, pixels[0], pixels[1], pixels[2], c);
}

// A colour depth counts per channel.
uint32_t ChannelDepth(uint32_t depth) { return depth > 16 ? depth / 3 : depth; }
uint32_t MaximumOf(uint32_t bits) { return bits >= 32 ? UINT32_MAX : (1u << bits) - 1; }

constexpr uint32_t kOrderTrMini = 1, kOrderPreview = 0;

}  // namespace

uint64_t ChromaSubValues(uint32_t width, uint32_t height) {
    return (EvenRowValues(width) + width) * (height / 2) + (height % 2 == 1 ? EvenRowValues(width) : 0);
}

void ChromaSubToYUV(const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t height, uint32_t order) {
    ExpandToYuv(src, dst, width, height, order);
}
void ChromaSubToYUV(const uint16_t* src, uint16_t* dst, uint32_t width, uint32_t height, uint32_t order) {
    ExpandToYuv(src, dst, width, height, order);
}

void YUVToRGB(uint8_t* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale) {
    ConvertInPlace(pixels, count, maximum, shift, scale);
}
void YUVToRGB(uint16_t* pixels, size_t count, uint32_t maximum, uint32_t shift, uint32_t scale) {
    ConvertInPlace(pixels, count, maximum, shift, scale);
}

void ChromaSubToRGB(const void* src, void* dst, uint32_t width, uint32_t height, uint32_t depth) {
    const uint32_t d = ChannelDepth(depth);
    if (d == 8) {
        ConvertRows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), width, height, kOrderTrMini,
                    MakeConversion(255, 0, 1));
        return;
    }
    // Deeper samples centre their chroma at 128 raised to their own depth.
    const uint32_t scale = d > 8 ? 1u << std::min(d - 8, 16u) : 1;
    ConvertRows(static_cast<const uint16_t*>(src), static_cast<uint16_t*>(dst), width, height, kOrderTrMini,
                MakeConversion(std::min(MaximumOf(d), uint32_t{UINT16_MAX}), 0, scale));
}

void ChromaSubToRGB(const void* src, void* dst, uint32_t width, uint32_t height, uint32_t depth, uint32_t shift) {
    const uint32_t d = ChannelDepth(depth);
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (d % 8 == 0) {
        ConvertRows(bytes, static_cast<uint8_t*>(dst), width, height, kOrderPreview, MakeConversion(255, 0, 1));
        return;
    }
    // Byte samples raised to the frame's depth (and its pixel gain) as u16.
    ConvertRows(bytes, static_cast<uint16_t*>(dst), width, height, kOrderPreview,
                MakeConversion(std::min(MaximumOf(d), uint32_t{UINT16_MAX}), shift + d % 8, 1));
}

uint64_t ChromaSubToRGBBytes(uint32_t width, uint32_t height, uint32_t depth) {
    return uint64_t{3} * width * height * (ChannelDepth(depth) == 8 ? 1 : 2);
}

uint64_t PreviewChromaSubToRGBBytes(uint32_t width, uint32_t height, uint32_t depth) {
    return uint64_t{3} * width * height * (ChannelDepth(depth) % 8 == 0 ? 1 : 2);
}
