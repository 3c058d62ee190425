// The tables of luma_exact.h.
//
// Names: r, g, b the channels, n the sum N of luma_exact.h, i the bit of
// (R, G), t the tables.
#include "imagelib/luma_exact.h"

#include <array>
#include <cstddef>

#include "imagelib/luminance.h"

namespace pixform {

namespace {

LumaBelowTables Build() {
    // b for each residue 114 b mod 1000 (distinct for b in 0 .. 255), -1 for none.
    std::array<int, kLumaScale> blueFor;
    blueFor.fill(-1);
    for (uint32_t b = 0; b < 256; ++b) blueFor[kLumaBlue * b % kLumaScale] = static_cast<int>(b);
    LumaBelowTables t{};
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t g = 0; g < 256; ++g) {
            const uint32_t partial = kLumaRed * r + kLumaGreen * g;
            const int b = blueFor[(kLumaScale - partial % kLumaScale) % kLumaScale];
            if (b < 0) continue;
            const uint32_t n = partial + kLumaBlue * static_cast<uint32_t>(b);
            if (LuminanceOf(static_cast<uint32_t>(b), g, r) != n / kLumaScale) {
                const uint32_t i = r << 8 | g;
                t.rg[i >> 5] |= 1u << (i & 31);
                if (r == g)  // then b = r too: the only b in range
                    t.grey[r >> 3] = static_cast<uint8_t>(t.grey[r >> 3] | 1u << (r & 7));
            }
        }
    return t;
}

}  // namespace

const LumaBelowTables& LumaBelow() {
    static const LumaBelowTables tables = Build();
    return tables;
}

}  // namespace pixform
