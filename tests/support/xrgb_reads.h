// A read-out's 32-bit images against its 24-bit ones: the same frame read as
// IMG_FMT_BGR24 and as IMG_FMT_XRGB32 (and IMG_FMT_XRGB32B), unturned, turned
// by 90 and 180 degrees, flipped and mirrored, and turned and mirrored. The
// 32-bit image must be the 24-bit one in bytes 3, 2 and 1 of each pixel, byte 0
// as the caller had it (a pattern of its own), in a buffer of exactly 4 bytes
// a pixel with a canary behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Pixform.h"
#include "QvTypes.h"
#include "tests/support/guarded_buffer.h"

namespace qvtest {

struct XrgbOrientation {
    const char* what;
    uint32_t rotation, flip;  // QVP_ROT_ANGLE index, QVP_FLIP bits
};
inline constexpr XrgbOrientation kXrgbOrientations[] = {
    {"unturned", 0, 0},
    {"turned 90", 1, 0},
    {"turned 180", 2, 0},
    {"flipped and mirrored", 0, 3},
    {"turned 90 and mirrored", 1, 1},
};

// One read of a fresh camera that serves the same frame: the image format and
// pixel depth asked for, the orientation, into `out`.
using XrgbRead = std::function<QV_ERROR(uint32_t format, uint32_t depth, const XrgbOrientation& o, uint8_t* out)>;

// Reads `pixels` pixels both ways for every orientation and compares them.
inline void ExpectXrgbReadsAreTheBgrReads(const std::string& what, size_t pixels, const XrgbRead& read) {
    for (const XrgbOrientation& o : kXrgbOrientations) {
        GuardedBuffer bgr(pixels * 3, 0x5A);
        ASSERT_EQ(read(IMG_FMT_BGR24, 24, o, bgr.data()), QV_ERR_NONE) << what << ", BGR24, " << o.what;
        ASSERT_TRUE(bgr.CanaryIntact()) << what << ", BGR24, " << o.what;
        for (const uint32_t format : {uint32_t{IMG_FMT_XRGB32}, uint32_t{IMG_FMT_XRGB32B}}) {
            const std::string name = what + ", format " + std::to_string(format) + ", " + o.what;
            GuardedBuffer xrgb(pixels * 4);
            for (size_t i = 0; i < xrgb.size(); ++i) xrgb[i] = static_cast<uint8_t>(i * 29 + i / 13 + 7);
            const std::vector<uint8_t> before = xrgb.Bytes();
            ASSERT_EQ(read(format, 32, o, xrgb.data()), QV_ERR_NONE) << name;
            EXPECT_TRUE(xrgb.CanaryIntact()) << name << ": written past the 4 bytes a pixel";
            size_t wrong = 0, first = pixels;
            for (size_t i = 0; i < pixels; ++i) {
                const bool same = xrgb[4 * i] == before[4 * i] && xrgb[4 * i + 1] == bgr[3 * i + 2] &&
                                  xrgb[4 * i + 2] == bgr[3 * i + 1] && xrgb[4 * i + 3] == bgr[3 * i];
                if (!same && wrong++ == 0) first = i;
            }
            EXPECT_EQ(wrong, 0u) << name << ": first at pixel " << first << " of " << pixels;
        }
    }
}

}  // namespace qvtest
