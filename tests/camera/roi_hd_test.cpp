// J8 and J7 conversions: output classes, zoom indexes and the resizer margins.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/roi_hd.h"
#include "tests/camera/roi_test_support.h"

using qvtest::Delta;
using qvtest::Rect;

TEST(HdFamilies, MultiplierByClass) {
    EXPECT_EQ(FindJ8Mul(0), 1600u);
    EXPECT_EQ(FindJ8Mul(1), 1280u);
    EXPECT_EQ(FindJ8Mul(2), 640u);
    EXPECT_EQ(FindJ8Mul(7), 640u);
    EXPECT_EQ(FindJ7Mul(0), 1920u);
    EXPECT_EQ(FindJ7Mul(1), 1280u);
    EXPECT_EQ(FindJ7Mul(3), 640u);
}

TEST(HdFamilies, StoredScalesAreTheRoundedZoomRatios) {
    // S = round(M x P[z] x 10 / 1008), in thousandths of an output pixel per real pixel.
    for (const hd::Family* f : {&hd::kJ8, &hd::kJ7})
        for (uint32_t cls = 0; cls < hd::kClasses; ++cls)
            for (uint32_t z = 0; z < hd::kZoomIndexes; ++z) {
                const double exact = f->mul[cls] * double(hd::kZoomPercent[z]) * 10 / 1008;
                // The tables hold whole thousandths, so a new multiplier or percentage needs its
                // scale worked out again. At 100 percent a multiplier of 1280 gives 1280000 / 1008
                // = 1269.8, stored as 1270.
                EXPECT_EQ(f->scale[cls][z], static_cast<uint32_t>(std::lround(exact)))
                    << "M " << f->mul[cls] << " zoom index " << z;
            }
}

TEST(HdFamilies, IndexToRealROI) {
    struct Case {
        bool j7;
        uint32_t cls, z, zx, zy;
        Rect expected;
    };
    // Positions arrive in output pixels and are first brought to the sensor by 1024 / M. Columns
    // then go to the nearest multiple of 32 and rows to the nearest multiple of 4: the added 130
    // is the 128 rows above the J8 area plus 2 for rounding, and 226 is 224 plus 2 for J7.
    const Case kCases[] = {
        {false, 0, 0, 500, 500, {0, 128, 1024, 768}},  // zoom 0 ignores the position
        {false, 0, 3, 1600, 0, {480, 128, 544, 408}},  // 1024 clamped so the window ends at column 1024
        {false, 1, 14, 640, 480, {512, 512, 64, 48}},  // 640 x 1024 / 1280 = 512; (384 + 130) & ~3
        {true, 0, 0, 0, 0, {0, 224, 1024, 576}},
        {true, 0, 5, 1000, 500, {544, 492, 288, 164}},  // 533 -> 544; (266 + 226) & ~3
    };
    for (const Case& c : kCases) {
        Rect r{};
        if (c.j7)
            J7IndexToRealROI(c.cls, c.z, c.zx, c.zy, r.x, r.y, r.w, r.h);
        else
            J8IndexToRealROI(c.cls, c.z, c.zx, c.zy, r.x, r.y, r.w, r.h);
        EXPECT_EQ(r, c.expected) << (c.j7 ? "J7" : "J8") << " class " << c.cls << " zoom " << c.z;
    }
}

TEST(HdFamilies, ResizedToRealSize) {
    struct Case {
        bool j7;
        uint32_t cls, w, h, rw, rh;
    };
    // Sizes are divided by the stored scale and rounded up, columns to 32 and rows to 4, then 8
    // rows are added: 800 / 1.587 = 504 gives 512, and 600 / 1.587 = 378 gives 380 + 8 = 388. The
    // full class size needs its own answer, since 1200 rows would come out as 756 + 8 = 764
    // instead of 768.
    constexpr Case kCases[] = {
        {false, 0, 1600, 1200, 1024, 768},  // the class size itself: the zoom-0 window
        {false, 0, 800, 600, 512, 388},    {false, 1, 640, 480, 512, 388},
        {true, 0, 1920, 1080, 1024, 576},  {true, 0, 960, 540, 512, 292},  // ((283 + 3) & ~3) + 8
    };
    for (const Case& c : kCases) {
        uint32_t rw = 0, rh = 0;
        if (c.j7)
            J7ResizedToRealSize(c.cls, c.w, c.h, rw, rh);
        else
            J8ResizedToRealSize(c.cls, c.w, c.h, rw, rh);
        EXPECT_EQ(rw, c.rw) << c.w << " x " << c.h;
        EXPECT_EQ(rh, c.rh) << c.w << " x " << c.h;
    }
}

TEST(HdFamilies, ResizedToRealROI) {
    Rect r{};
    // The column goes down to a multiple of 32 here, not to the nearest one: 800 / 1.587 = 504
    // becomes 480. The row is 400 / 1.587 = 252 plus the 128 rows above the area.
    J8ResizedToRealROI(0, 800, 400, 800, 600, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{480, 380, 512, 388}));
    J7ResizedToRealROI(0, 960, 540, 960, 540, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{480, 508, 512, 292}));  // rows from 224: (283 + 2) & ~3 + 224
}

TEST(HdFamilies, RealToResizedROI) {
    struct Case {
        bool j7;
        uint32_t cls, rx, ry, rw, rh, ow, oh;
        Rect expected;
    };
    constexpr Case kCases[] = {
        {false, 0, 0, 128, 1024, 768, 0, 0, {0, 0, 1600, 1200}},   // the height 1216 is clamped
        {false, 0, 100, 100, 0, 0, 0, 0, {160, 0, 16, 4}},         // rows above 128 start at 0; empty sizes
        {false, 0, 100, 100, 0, 0, 700, 500, {160, 0, 700, 500}},  // forced output size
        {true, 0, 0, 300, 512, 288, 0, 0, {0, 144, 960, 544}},
    };
    for (const Case& c : kCases) {
        Rect r{};
        if (c.j7)
            J7RealToResizedROI(c.cls, c.rx, c.ry, c.rw, c.rh, c.ow, c.oh, r.x, r.y, r.w, r.h);
        else
            J8RealToResizedROI(c.cls, c.rx, c.ry, c.rw, c.rh, c.ow, c.oh, r.x, r.y, r.w, r.h);
        EXPECT_EQ(r, c.expected) << c.rx << ", " << c.ry << ", " << c.rw << " x " << c.rh;
    }
}

TEST(HdFamilies, VisibleSizeAtAZoomIndex) {
    uint32_t vw = 0, vh = 0, w = 0, h = 0;
    // The first pair is the part of the picture that stays visible, the second the full class
    // size: 1600 / 1280 is a zoom of 1.25, and 1280 / 80 below is one of 16.
    J8IndexToResizedSizeMax(0, 1, vw, vh, w, h);
    EXPECT_EQ((Rect{vw, vh, w, h}), (Rect{1280, 960, 1600, 1200}));
    J8IndexToResizedSizeMax(1, 14, vw, vh, w, h);
    EXPECT_EQ((Rect{vw, vh, w, h}), (Rect{80, 60, 1280, 960}));
    Rect r{9, 9, 9, 9};
    J7IndexToResizedROI(2, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{0, 0, 640, 360}));
}

TEST(HdFamilies, ResizerDeltas) {
    // A delta is the scaled real window less the output size, and its offset is half of that taken
    // down to an even number: 1626 - 1600 = 26, half 13, offset 12; 1218 - 1200 = 18, half 9,
    // offset 8.
    Delta d{};
    J8IndexToResizedDelta(0, 0, d.dx, d.dy, d.ox, d.oy);
    EXPECT_EQ(d, (Delta{26, 18, 12, 8}));  // bw 1626, bh 1218
    J7IndexToResizedDelta(0, 0, d.dx, d.dy, d.ox, d.oy);
    EXPECT_EQ(d, (Delta{30, 18, 14, 8}));  // bw 1950, bh 1098
    J8ResizedToResizedDelta(1, 640, 480, d.dx, d.dy, d.ox, d.oy);
    EXPECT_EQ(d, (Delta{12, 12, 6, 6}));  // 650 rounded up to 652
    J8ResizedToResizedDeltaX(1, 640, 480, d.dx, d.dy, d.ox, d.oy);
    EXPECT_EQ(d, (Delta{10, 12, 4, 6}));  // 650 kept even
}

TEST(HdFamilies, AutoExposureWindowsScaleToTheRealWindow) {
    uint32_t rw = 0, rh = 0;
    Rect win{160, 120, 800, 600};
    // Windows scale by real size over class size with fractions dropped: 160 x 544 / 1600 = 54.4
    // gives 54, and 120 x 408 / 1200 = 40.8 gives 40.
    J8ResizedToRealAutoROI(0, 3, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(rw, 544u);
    EXPECT_EQ(rh, 408u);
    EXPECT_EQ(win, (Rect{54, 40, 272, 204}));

    win = {80, 60, 400, 300};
    // This variant takes an output size in place of a zoom index, so the ratio is 512 / 800 and
    // column 80 becomes 51.2, kept as 51.
    J8ResizedToRealAutoROIx(0, 800, 600, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(rw, 512u);
    EXPECT_EQ(rh, 388u);
    EXPECT_EQ(win, (Rect{51, 38, 256, 194}));
}

TEST(HdFamilies, ArgumentsBeyondTheTablesLeaveOutputsUntouched) {
    uint32_t w = 7, h = 7;
    // Zoom index 15 and class 3 are the first values past the tables; the preset 7s show whether
    // anything was written.
    J8IndexToRealSize(0, 15, w, h);
    EXPECT_EQ(w, 7u);
    J8IndexToResizedSize(3, w, h);
    EXPECT_EQ(h, 7u);
    Delta d{1, 2, 3, 4};
    J8IndexToResizedDelta(3, 0, d.dx, d.dy, d.ox, d.oy);
    EXPECT_EQ(d, (Delta{1, 2, 3, 4}));
    J7IndexToResizedDelta(0, 15, d.dx, d.dy, d.ox, d.oy);
    EXPECT_EQ(d, (Delta{1, 2, 3, 4}));
    // A class above 2 keeps the position the caller gave.
    Rect r{64, 200, 0, 0};
    J8IndexToRealROI(5, 2, 9999, 9999, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{64, 328, 704, 528}));  // (64 + 16) & ~31, (200 + 130) & ~3
}

TEST(HdFamilies, ClampNeverWrapsForAWindowWiderThanTheSensor) {
    // A zoom index beyond the table keeps the caller's width; wider than the
    // sensor, the window starts at column 0 rather than at 1024 - width.
    Rect r{0, 0, 2000, 100};
    // Column 800 maps to 512, so the clamp has work to do; in unsigned arithmetic 1024 - 2000
    // would be 4294966320.
    J8IndexToRealROI(0, 20, 800, 0, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.w, 2000u);
}
