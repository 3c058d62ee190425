// Round trips real -> output -> real for each sensor family: the two directions
// of a family must agree up to the family's rounding steps. A wrong ratio, origin
// or multiplier in either direction breaks these by far more than a step.
#include <gtest/gtest.h>

#include <cstdlib>

#include "camera/roi_hd.h"
#include "camera/roi_index.h"
#include "camera/roi_j6.h"
#include "camera/roi_ratio.h"
#include "tests/camera/roi_test_support.h"

using qvtest::Rect;

namespace {

// Subtracts as signed values, since a plain uint32_t difference would wrap when b is larger.
// Callers pass the returned value first, so a positive result means the window grew or moved to a
// higher column or row.
int Diff(uint32_t a, uint32_t b) { return static_cast<int>(a) - static_cast<int>(b); }

}  // namespace

TEST(RoundTrip, HdFamiliesAtEveryClassZoomIndexAndPosition) {
    // Real windows of every zoom index, placed at four zoom positions; back from
    // the output the window may move by one 32-column or 4-row step, lose one
    // 32-column step of width, and gain up to 12 rows (the read-out margin).
    struct Family {
        const char* name;
        const hd::Family& f;
    };
    const Family kFamilies[] = {{"J8", hd::kJ8}, {"J7", hd::kJ7}};
    for (const Family& fam : kFamilies)
        for (uint32_t cls = 0; cls < hd::kClasses; ++cls)
            for (uint32_t z = 0; z < hd::kZoomIndexes; ++z)
                for (uint32_t quarter = 0; quarter < 4; ++quarter) {
                    const roi::Size out = fam.f.classSize[cls];
                    Rect real{};
                    // The position is given in output pixels of the class, at 0, 1/4, 1/2 and 3/4
                    // of its size, while the window that comes back is in real sensor pixels.
                    hd::IndexToRealROI(fam.f, cls, z, out.width * quarter / 4, out.height * quarter / 4, real.x, real.y,
                                       real.w, real.h);
                    Rect resized{};
                    // The two zeros leave the output size to be derived from the real window. A
                    // forced size would hide a wrong ratio in this direction.
                    hd::RealToResizedROI(fam.f, cls, real.x, real.y, real.w, real.h, 0, 0, resized.x, resized.y,
                                         resized.w, resized.h);
                    Rect back{};
                    hd::ResizedToRealROI(fam.f, cls, resized.x, resized.y, resized.w, resized.h, back.x, back.y, back.w,
                                         back.h);
                    const std::string where = std::string(fam.name) + " class " + std::to_string(cls) + " zoom " +
                                              std::to_string(z) + " position " + std::to_string(quarter);
                    EXPECT_LE(std::abs(Diff(back.x, real.x)), 32) << where << ": " << real << " -> " << back;
                    EXPECT_LE(std::abs(Diff(back.y, real.y)), 4) << where << ": " << real << " -> " << back;
                    EXPECT_LE(std::abs(Diff(back.w, real.w)), 32) << where << ": " << real << " -> " << back;
                    // The height is checked from both sides because it may grow but not shrink. A
                    // loss of even one row fails here, although the row position may move by 4
                    // either way.
                    EXPECT_GE(Diff(back.h, real.h), 0) << where << ": " << real << " -> " << back;
                    EXPECT_LE(Diff(back.h, real.h), 12) << where << ": " << real << " -> " << back;
                }
}

// The full output of a class must return the real size of zoom index 0 with no tolerance. This
// catches small rounding errors that the limits of the previous test would let through.
TEST(RoundTrip, HdFamiliesFullWindowIsExact) {
    for (const hd::Family* f : {&hd::kJ8, &hd::kJ7})
        for (uint32_t cls = 0; cls < hd::kClasses; ++cls) {
            uint32_t rw = 0, rh = 0;
            hd::ResizedToRealSize(*f, cls, f->classSize[cls].width, f->classSize[cls].height, rw, rh);
            EXPECT_EQ(rw, f->realSize[0].width);
            EXPECT_EQ(rh, f->realSize[0].height);
        }
}

TEST(RoundTrip, RatioFamiliesOnTheSensorGrid) {
    // Windows on the 32-column, 8-row grid inside the real area that the largest
    // output covers come back with the same columns and width, and rows within
    // the family's row rounding.
    struct Family {
        const char* name;
        const ratio::Family& f;
        // Largest allowed difference in rows, for both position and height. At 0 the rows must
        // come back exactly; J3S and TR7 may differ by up to 4.
        int rowSlack;
    };
    const Family kFamilies[] = {{"J3S", ratio::kJ3S, 4}, {"Z5", ratio::kZ5, 0},   {"J10", ratio::kJ10, 0},
                                {"Z7", ratio::kZ7, 0},   {"TR7", ratio::kTR7, 4}, {"Z9", ratio::kZ9, 0}};
    for (const Family& fam : kFamilies) {
        const ratio::Family& f = fam.f;
        // The real area behind the largest output, found by undoing the ratio p / q. For Z9 that
        // is 2560 x 3 / 4 = 1920 columns and 1440 x 3 / 4 = 1080 rows.
        const uint32_t areaW = f.maxOutput.width * f.q / f.p;
        const uint32_t areaH = f.maxOutput.height * f.q / f.p;
        // The steps 32, 40 and 96 keep widths and columns on multiples of 32 and heights on
        // multiples of 8. Sizes off that grid would be rounded by the conversion, and the exact
        // checks on x and w would no longer hold.
        for (uint32_t w = 64; w <= areaW; w += 32)
            for (uint32_t h = 16; h <= areaH; h += 40)
                for (uint32_t x = 0; x + w <= areaW; x += 96) {
                    // The rows are centred and cut to a multiple of 8 before firstRow is added.
                    // The parentheses are needed because + binds tighter than &, so without them
                    // firstRow would change the mask instead of the position.
                    const Rect real{x + f.firstColumn, ((areaH - h) / 2 & ~7u) + f.firstRow, w, h};
                    Rect out{};
                    ratio::RealToResizedROI(f, real.x, real.y, real.w, real.h, 0, 0, out.x, out.y, out.w, out.h);
                    Rect back{};
                    ratio::ResizedToRealROI(f, out.x, out.y, out.w, out.h, back.x, back.y, back.w, back.h);
                    // ASSERT ends the whole test at the first mismatch, so one wrong ratio doesn't
                    // print a failure for thousands of windows.
                    ASSERT_EQ(back.x, real.x) << fam.name << ": " << real << " -> " << out << " -> " << back;
                    ASSERT_EQ(back.w, real.w) << fam.name << ": " << real << " -> " << out << " -> " << back;
                    ASSERT_LE(std::abs(Diff(back.y, real.y)), fam.rowSlack)
                        << fam.name << ": " << real << " -> " << back;
                    ASSERT_LE(std::abs(Diff(back.h, real.h)), fam.rowSlack)
                        << fam.name << ": " << real << " -> " << back;
                }
    }
}

TEST(RoundTrip, TR7MThroughTR7) {
    // Models 37, 41 and 44 convert real to output with TR7 and back with TR7M
    // (42 and 45 use Z9 both ways, covered above).
    for (bool mini : {false, true})
        for (uint32_t w = 64; w <= 1216; w += 64)
            for (uint32_t h = 16; h <= 864; h += 24) {
                // Columns start at 32, the first image column of TR7, and 32 + 1216 is the right
                // edge of the widest window. Rows are centred and cut to a multiple of 8: a height
                // of 40 gives (864 - 40) / 2 = 412, cut to 408.
                const Rect real{32 + ((1216 - w) / 2 & ~31u), (864 - h) / 2 & ~7u, w, h};
                Rect out{};
                TR7RealToResizedROI(real.x, real.y, real.w, real.h, 0, 0, out.x, out.y, out.w, out.h);
                Rect back{};
                TR7MResizedToRealROI(mini, out.x, out.y, out.w, out.h, back.x, back.y, back.w, back.h);
                ASSERT_EQ(back.x, real.x) << real << " -> " << back;
                ASSERT_EQ(back.w, real.w) << real << " -> " << back;
                // The rows get more room than the 4 allowed for TR7 both ways, because TR7M in
                // mini mode rounds heights to multiples of 16 and can so be off by half a step.
                ASSERT_LE(std::abs(Diff(back.y, real.y)), 8) << real << " -> " << back;
                ASSERT_LE(std::abs(Diff(back.h, real.h)), 8) << real << " -> " << back << (mini ? " mini" : "");
            }
}

TEST(RoundTrip, IndexFamiliesOutputWindowScalesToTheRealWindow) {
    struct Family {
        const char* name;
        const indexed::Family& f;
    };
    const Family kFamilies[] = {
        {"J3", indexed::kJ3}, {"P5", indexed::kP5}, {"Z5", indexed::kZ5}, {"J10", indexed::kJ10}};
    for (const Family& fam : kFamilies)
        for (uint32_t i = 0; i < fam.f.count; ++i) {
            Rect real{}, out{};
            indexed::IndexToRealROI(fam.f, i, real.x, real.y, real.w, real.h);
            indexed::IndexToResizedROI(fam.f, i, out.x, out.y, out.w, out.h);
            // Covers the whole output frame of the index. Scaled to real pixels it must therefore
            // come out as the whole real window, which ties the real and output tables of a family
            // together.
            Rect win{0, 0, out.w, out.h};
            uint32_t rw = 0, rh = 0;
            indexed::IndexToRealAutoROI(fam.f, i, rw, rh, win.x, win.y, win.w, win.h);
            EXPECT_EQ(win.w, real.w) << fam.name << " index " << i;
            EXPECT_EQ(win.h, real.h) << fam.name << " index " << i;
            EXPECT_EQ(rw, real.w) << fam.name << " index " << i;
            // Both windows lie inside their frames.
            EXPECT_LE(real.x + real.w, fam.f.sensor.width) << fam.name << " index " << i;
            EXPECT_LE(real.y + real.h, fam.f.sensor.height) << fam.name << " index " << i;
        }
}

// Goes through the old-generation windows 0 to 10. Index 1 has 1440 real columns, loses 32 dark
// columns to give the 1408 that J6SelectROI reports, and gets them back on return. Index 0 is the
// full sensor and stays at 1504 throughout.
TEST(RoundTrip, J6WindowsThroughTheirDarkColumns) {
    for (uint32_t i = 0; i <= 10; ++i) {
        uint32_t rw = 0, rh = 0;
        J6OldIndexToRealSize(i, rw, rh);
        Rect out{};
        J6RealToResizedROI(rw, rh, out.x, out.y, out.w, out.h);
        Rect selected{};
        J6SelectROI(0, i, selected.x, selected.y, selected.w, selected.h);
        EXPECT_EQ(out.w, selected.w) << "index " << i;
        EXPECT_EQ(out.h, selected.h) << "index " << i;
        Rect back{};
        // Uses generation 0 without real size, the mode in which the dark columns are added back.
        // Just the sizes are compared, since J6OldIndexToRealSize gives no position.
        J6ResizedToRealROI(0, 0, out.w, out.h, back.x, back.y, back.w, back.h);
        EXPECT_EQ(back.w, rw) << "index " << i;
        EXPECT_EQ(back.h, rh) << "index " << i;
    }
}
