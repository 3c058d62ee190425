#include "imagelib/luma_exact.h"

#include <array>
#include <cstddef>

#include "imagelib/luminance.h"

namespace pixform {

namespace {

LumaBelowTables Build() {
    // b for each residue 114 b mod 1000 (distinct for b in 0 .. 255), -1 for none.
    std::array<int, 1000> blueFor;
    blueFor.fill(-1);
    for (int b = 0; b < 256; ++b) blueFor[static_cast<std::size_t>(114 * b % 1000)] = b;
    LumaBelowTables t{};
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t g = 0; g < 256; ++g) {
            const uint32_t partial = 299 * r + 587 * g;
            const int b = blueFor[(1000 - partial % 1000) % 1000];
            if (b < 0) continue;
            const uint32_t n = partial + 114 * static_cast<uint32_t>(b);
            if (LuminanceOf(static_cast<uint32_t>(b), g, r) != n / 1000) {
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
