// Windows chosen by index: J3, P5, Z5 and J10.
#include <gtest/gtest.h>

#include "camera/roi_index.h"
#include "tests/camera/roi_test_support.h"

using qvtest::Rect;

namespace {

using RoiFn = void (*)(uint32_t, uint32_t&, uint32_t&, uint32_t&, uint32_t&);

// One index of one family, with the two functions that turn it into a window. The real window is
// counted in sensor pixels and the output window in pixels of the resized picture, so their
// origins cannot be compared directly.
struct IndexCase {
    const char* family;
    RoiFn real;
    RoiFn resized;
    uint32_t index;
    Rect realRoi, outputRoi;
};

// An origin is half of the space the window leaves free: J3's 720 rows of 1024 start at (1024 -
// 720) / 2 = 152. Z5's output windows are centred in 3840 x 2160, so 1920 x 1080 starts at 960,
// 540. P5's 974 rows of 1728 would start at 377, which is taken down to 376.
const IndexCase kCases[] = {
    {"J3", J3IndexToRealROI, J3IndexToResizedROI, 0, {0, 152, 1280, 720}, {0, 0, 1920, 1080}},
    {"J3", J3IndexToRealROI, J3IndexToResizedROI, 1, {0, 152, 1280, 720}, {0, 0, 1280, 720}},
    {"J3", J3IndexToRealROI, J3IndexToResizedROI, 2, {0, 32, 1280, 960}, {0, 0, 1504, 1128}},
    {"P5", P5IndexToRealROI, P5IndexToResizedROI, 0, {0, 0, 2336, 1728}, {0, 0, 2560, 1920}},
    {"P5", P5IndexToRealROI, P5IndexToResizedROI, 2, {16, 0, 2304, 1728}, {0, 0, 2560, 1920}},
    {"P5", P5IndexToRealROI, P5IndexToResizedROI, 3, {16, 216, 2304, 1296}, {0, 240, 2560, 1440}},
    {"P5", P5IndexToRealROI, P5IndexToResizedROI, 4, {16, 376, 2304, 974}, {0, 420, 2560, 1080}},
    {"Z5", Z5IndexToRealROI, Z5IndexToResizedROI, 0, {64, 240, 2208, 1248}, {640, 360, 2560, 1440}},
    {"Z5", Z5IndexToRealROI, Z5IndexToResizedROI, 3, {64, 240, 2208, 1248}, {960, 540, 1920, 1080}},
    {"Z5", Z5IndexToRealROI, Z5IndexToResizedROI, 4, {64, 240, 2208, 1248}, {1280, 720, 1280, 720}},
    {"J10", J10IndexToRealROI, J10IndexToResizedROI, 1, {0, 0, 2560, 1600}, {640, 400, 2560, 1600}},
    {"J10", J10IndexToRealROI, J10IndexToResizedROI, 3, {0, 80, 2560, 1440}, {640, 480, 2560, 1440}},
    {"J10", J10IndexToRealROI, J10IndexToResizedROI, 5, {0, 80, 2560, 1440}, {1280, 840, 1280, 720}},
};

}  // namespace

TEST(IndexFamilies, RealAndOutputWindowsAreCentred) {
    for (const IndexCase& c : kCases) {
        Rect real{}, out{};
        c.real(c.index, real.x, real.y, real.w, real.h);
        c.resized(c.index, out.x, out.y, out.w, out.h);
        EXPECT_EQ(real, c.realRoi) << c.family << " index " << c.index;
        EXPECT_EQ(out, c.outputRoi) << c.family << " index " << c.index;
    }
}

TEST(IndexFamilies, RealSizeOnly) {
    uint32_t w = 0, h = 0;
    P5IndexToRealSize(1, w, h);
    EXPECT_EQ(w, 2336u);
    EXPECT_EQ(h, 1728u);
    J10IndexToRealSize(4, w, h);
    EXPECT_EQ(w, 2560u);
    EXPECT_EQ(h, 1440u);
}

TEST(IndexFamilies, IndexBeyondTheTableKeepsTheSizeAndCentresIt) {
    uint32_t w = 1234, h = 567;
    J3IndexToRealSize(3, w, h);
    EXPECT_EQ(w, 1234u);
    EXPECT_EQ(h, 567u);
    // With an index past the table the size becomes an input: the caller's 640 x 480 is centred in
    // 1280 x 1024, which gives 320 and 272.
    Rect r{0, 0, 640, 480};
    J3IndexToRealROI(7, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{320, 272, 640, 480}));
    r = {0, 0, 1000, 1000};
    P5IndexToResizedROI(9, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r, (Rect{780, 460, 1000, 1000}));
}

TEST(IndexFamilies, CentringNeverWrapsForAWindowLargerThanTheSensor) {
    // Both sides exceed the 1280 x 1024 sensor, so a plain unsigned subtraction would give a huge
    // origin; 0 is the lowest start.
    Rect r{0, 0, 2000, 1100};
    J3IndexToRealROI(7, r.x, r.y, r.w, r.h);
    EXPECT_EQ(r.x, 0u);
    EXPECT_EQ(r.y, 0u);
}

TEST(IndexFamilies, AutoExposureWindowsScaleFromOutputToReal) {
    uint32_t rw = 0, rh = 0;
    Rect win{256, 192, 1280, 960};
    // The result is relative to the real window: 256 x 2304 / 2560 = 230.4 gives 230, without
    // adding the window's own start at column 16.
    P5IndexToRealAutoROI(2, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(rw, 2304u);
    EXPECT_EQ(rh, 1728u);
    EXPECT_EQ(win, (Rect{230, 172, 1152, 864}));

    win = {192, 108, 960, 540};
    J3IndexToRealAutoROI(0, win.x, win.y, win.w, win.h);
    EXPECT_EQ(win, (Rect{128, 72, 640, 360}));

    win = {10, 20, 30, 40};
    J10IndexToRealAutoROI(5, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(win, (Rect{20, 40, 60, 80}));

    win = {10, 20, 30, 40};
    // The column ratio is 2208 / 1920 = 1.15, and fractions are dropped from sizes as well as
    // positions: 10 gives 11.5, kept as 11, and 30 gives 34.5, kept as 34.
    Z5IndexToRealAutoROI(3, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(rw, 2208u);
    EXPECT_EQ(win, (Rect{11, 23, 34, 46}));

    // Beyond the table nothing changes.
    rw = rh = 5;
    win = {10, 20, 30, 40};
    Z5IndexToRealAutoROI(5, rw, rh, win.x, win.y, win.w, win.h);
    EXPECT_EQ(win, (Rect{10, 20, 30, 40}));
    EXPECT_EQ(rw, 5u);
}
