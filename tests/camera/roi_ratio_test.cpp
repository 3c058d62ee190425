// Conversions of the fixed-ratio resizer families and their TR7M, TR9M and Z5
// variants.
#include <gtest/gtest.h>

#include "camera/roi_ratio.h"
#include "tests/camera/roi_test_support.h"

using qvtest::Delta;
using qvtest::Rect;

TEST(RatioFamilies, DarkColumns) {
    EXPECT_EQ(J3SDarkCols(), 42u);
    EXPECT_EQ(Z5DarkCols(), 57u);
    EXPECT_EQ(J10DarkCols(), 50u);
    EXPECT_EQ(Z7DarkCols(), 50u);
    EXPECT_EQ(TR7DarkCols(), 39u);
    EXPECT_EQ(Z9DarkCols(), 44u);
}

// J3S scales by 5/4 and then holds the width between 16 and 1280. The lower limit matters for
// narrow windows, which would otherwise round to a width of 0.
TEST(RatioFamilies, RealToResizedWidthLimits) {
    Rect r{};
    J3SRealToResizedROI(0, 0, 2000, 500, 0, 0, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r.w, 1280u);  // (2528) above the largest output
    J3SRealToResizedROI(0, 0, 10, 500, 0, 0, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r.w, 16u);  // (12 + 1) & ~31 is 0
}

// Positions are taken from the first image column and row before scaling. Z5 rows start at 240, so
// row 309 is 69 rows in and gives 69 x 40 / 23 = 120. TR7 columns start at 32: column 70 gives 38
// x 32 / 27 = 45, cut to 44, and column 16 gives 0 instead of wrapping.
TEST(RatioFamilies, RealToResizedROI) {
    struct Case {
        const char* family;
        void (*fn)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t&, uint32_t&, uint32_t&,
                   uint32_t&);
        // With ow and oh at 0 the output size is derived from rw and rh. Nonzero values replace
        // it, as in the Z9 case, where a 100 x 100 window yields 640 x 360.
        uint32_t rx, ry, rw, rh, ow, oh;
        Rect expected;
    };
    const Case kCases[] = {
        {"J3S", J3SRealToResizedROI, 101, 201, 505, 404, 0, 0, {128, 128, 640, 512}},
        {"J3S rows above the image", J3SRealToResizedROI, 0, 50, 1024, 2000, 0, 0, {0, 0, 1280, 1024}},
        {"Z5", Z5RealToResizedROI, 69, 309, 2208, 1248, 0, 0, {120, 120, 3840, 2160}},
        {"TR7 columns before the image", TR7RealToResizedROI, 16, 38, 864, 648, 0, 0, {0, 44, 1024, 768}},
        {"TR7", TR7RealToResizedROI, 70, 0, 864, 648, 0, 0, {44, 0, 1024, 768}},
        {"Z9 forced size", Z9RealToResizedROI, 3, 3, 100, 100, 640, 360, {4, 4, 640, 360}},
    };
    for (const Case& c : kCases) {
        Rect r{};
        c.fn(c.rx, c.ry, c.rw, c.rh, c.ow, c.oh, r.x, r.y, r.w, r.h);
        EXPECT_EQ(r, c.expected) << c.family;
    }
}

// Results land on the sensor's steps, so they can differ from the plain ratio. For Z7 at 2/3,
// column 200 drops to 192, row 100 becomes 104 and 426 rows become 432. In the clamped TR7 case
// the 352-column window is moved back to 1280 - 352 = 928.
TEST(RatioFamilies, ResizedToRealROI) {
    struct Case {
        const char* family;
        void (*fn)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t&, uint32_t&, uint32_t&, uint32_t&);
        uint32_t x, y, w, h;
        Rect expected;
    };
    const Case kCases[] = {
        {"Z9 full output", Z9ResizedToRealROI, 0, 0, 2560, 1440, {0, 0, 1920, 1080}},
        {"Z5 full output", Z5ResizedToRealROI, 0, 0, 3840, 2160, {0, 240, 2208, 1248}},
        {"J10 full output", J10ResizedToRealROI, 0, 0, 3840, 2400, {0, 0, 2560, 1600}},
        {"J3S", J3SResizedToRealROI, 640, 512, 640, 512, {512, 508, 512, 404}},
        {"TR7 clamped", TR7ResizedToRealROI, 1400, 0, 400, 300, {928, 0, 352, 256}},
        {"Z7", Z7ResizedToRealROI, 300, 150, 960, 640, {192, 104, 640, 432}},
    };
    for (const Case& c : kCases) {
        Rect r{};
        c.fn(c.x, c.y, c.w, c.h, r.x, r.y, r.w, r.h);
        EXPECT_EQ(r, c.expected) << c.family;
    }
}

TEST(RatioFamilies, ClampNeverWrapsForAWindowLargerThanTheSensor) {
    // 2400 x 1400 output gives a 1600 x 936 real window on a 1280 x 864 sensor:
    // it starts at 0, 0 instead of at 1280 - 1600, 864 - 936.
    Rect r{};
    Z7ResizedToRealROI(0, 0, 2400, 1400, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{0, 0, 1600, 936}));
    TR7MResizedToRealROI(false, 0, 0, 2000, 1200, r.x, r.y, r.w, r.h);
    // Just the origin is compared here: 2000 x 27 / 32 is already 1687 columns, more than the
    // sensor's 1280, so no start position could make the window fit.
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 0u);
}

// With dkcol 0 the column margin also makes room for dark columns, which raises J3S from 28 to 68
// and Z9 from 0 to 42. The row margin is the same either way.
TEST(RatioFamilies, ResizedToResizedDelta) {
    struct Case {
        const char* family;
        void (*fn)(uint32_t, uint32_t, int, uint32_t&, uint32_t&);
        uint32_t w, h;
        int dkcol;
        uint32_t dx, dy;
    };
    const Case kCases[] = {
        {"J3S", J3SResizedToResizedDelta, 1280, 1024, 1, 28, 18},
        {"J3S without dark-column correction", J3SResizedToResizedDelta, 1280, 1024, 0, 68, 18},
        {"Z9", Z9ResizedToResizedDelta, 1280, 720, 1, 0, 6},
        {"Z9 without dark-column correction", Z9ResizedToResizedDelta, 1280, 720, 0, 42, 6},
        {"J10", J10ResizedToResizedDelta, 1920, 1080, 1, 0, 14},
    };
    for (const Case& c : kCases) {
        // Preset to a value that no case expects, so an output left unwritten fails the check.
        uint32_t dx = 99, dy = 99;
        c.fn(c.w, c.h, c.dkcol, dx, dy);
        EXPECT_EQ(dx, c.dx) << c.family;
        EXPECT_EQ(dy, c.dy) << c.family;
    }
}

TEST(RatioFamilies, AutoExposureWindowScaledToTheRealWindow) {
    uint32_t rw = 0, rh = 0;
    Rect win{640, 360, 1280, 720};
    // The window is both input and output: it arrives in output pixels and leaves in real pixels,
    // scaled by real size over output size, such as 640 x 1920 / 2560 = 480.
    Z9ResizedToRealAutoROI(2560, 1440, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(rw, 1920u);
    EXPECT_EQ(rh, 1080u);
    EXPECT_EQ(win, (Rect{480, 270, 960, 540}));
    // An empty output leaves the window as it was.
    win = {1, 2, 3, 4};
    Z9ResizedToRealAutoROI(0, 0, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(win, (Rect{1, 2, 3, 4}));
}

// The mini flag changes the height and leaves the width alone. Mini heights are multiples of 16:
// 768 x 27 / 32 = 648 goes up to 656, and 405 goes down to 400. Without the flag 405 becomes 408,
// a multiple of 8.
TEST(TR7M, MiniHeightRule) {
    struct Case {
        bool mini;
        uint32_t w, h, rw, rh;
    };
    constexpr Case kCases[] = {
        {false, 1024, 768, 864, 648},
        {true, 1024, 768, 864, 656},
        {false, 640, 480, 544, 408},
        {true, 640, 480, 544, 400},
    };
    for (const Case& c : kCases) {
        uint32_t rw = 0, rh = 0;
        TR7MResizedToRealSize(c.mini, c.w, c.h, rw, rh);
        EXPECT_EQ(rw, c.rw) << c.w << " x " << c.h << (c.mini ? " mini" : "");
        EXPECT_EQ(rh, c.rh) << c.w << " x " << c.h << (c.mini ? " mini" : "");
    }
}

TEST(TR7M, ResizedToRealROIClampsToTheSensor) {
    Rect r{};
    // Scaled, the requested start lies beyond the last position that fits, so both origins are
    // clamped: 1280 - 864 = 416 and 864 - 656 = 208.
    TR7MResizedToRealROI(true, 1000, 500, 1024, 768, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{416, 208, 864, 656}));
    uint32_t rw = 0, rh = 0;
    Rect win{512, 384, 512, 384};
    TR7MResizedToRealAutoROI(false, 1024, 768, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(win, (Rect{432, 324, 432, 324}));
}

TEST(TR7M, ResizerMargins) {
    struct Case {
        bool mini;
        uint32_t w, h;
        int wide, tall;
        uint32_t dx, dy;
    };
    constexpr Case kCases[] = {
        {false, 1024, 768, 1, 1, 32, 8},
        {false, 1024, 768, 0, 0, 0, 0},
    };
    for (const Case& c : kCases) {
        uint32_t dx = 99, dy = 99;
        TR7MResizedToResizedDelta(c.mini, c.w, c.h, dx, dy, c.wide, c.tall);
        EXPECT_EQ(dx, c.dx) << "wide " << c.wide;
        EXPECT_EQ(dy, c.dy) << "tall " << c.tall;
    }
}

// Switching both margins off can still leave dy above 0. The 1080 output rows need 810 real rows,
// which are rounded up to 816, and scaled back those give 8 rows more than the output. The 1440
// real columns scale back to exactly 1920, so dx is 0.
TEST(TR9M, ResizerMargins) {
    uint32_t dx = 0, dy = 0;
    TR9MResizedToResizedDelta(1920, 1080, dx, dy, 1, 1);
    EXPECT_EQ(dx, 96u);  // (1440 + 72) x 4 / 3 = 2016
    EXPECT_EQ(dy, 18u);  // (816 + 8) x 4 / 3 = 1098
    TR9MResizedToResizedDelta(1920, 1080, dx, dy, 0, 0);
    EXPECT_EQ(dx, 0u);
    EXPECT_EQ(dy, 8u);  // 816 x 4 / 3 + 1 = 1089 -> 1088
}

// Rows are counted from the image start here, so row 69 gives 120, while Z5RealToResizedROI needs
// row 309 for the same result. The width 690 x 40 / 23 = 1200 is cut to 1184, a multiple of 32,
// then limited by maxw. An empty window is raised to 16 x 4.
TEST(Z5, AutoExposureWindowOfStepPrograms) {
    struct Case {
        uint32_t rx, ry, rw, rh, maxw, maxh;
        Rect expected;
    };
    constexpr Case kCases[] = {
        {69, 69, 690, 345, 3840, 2160, {120, 120, 1184, 600}},
        {69, 69, 690, 345, 1000, 500, {120, 120, 1000, 500}},
        {0, 0, 0, 0, 3840, 2160, {0, 0, 16, 4}},
    };
    for (const Case& c : kCases) {
        Rect r{};
        Z5RealToResizedAutoROI(c.rx, c.ry, c.rw, c.rh, c.maxw, c.maxh, r.x, r.y, r.w, r.h);
        EXPECT_EQ(r, c.expected) << c.rw << " x " << c.rh;
    }
}
