// Output window words of the settings record (896, 900, 904, 908, 972).
#include <gtest/gtest.h>

#include <array>

#include "camera/output_window.h"
#include "camera_fixture.h"

namespace {

using qvtest::CameraFixture;

constexpr uint32_t kUntouched = 0xA5A5A5A5u;
constexpr uint32_t kPipeResizer = 0x40;  // pipeline bit 6: the TR-mini resizer is in use

struct Window {
    uint32_t left, top, width, height, margins;
    bool operator==(const Window&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Window& w) {
    return os << w.left << ", " << w.top << ", " << w.width << " x " << w.height << ", margins 0x" << std::hex
              << w.margins << std::dec;
}

CameraFixture Camera(uint32_t model) {
    CameraFixture c;
    c.id.modelCode = model;
    c.id.newGen = 1;
    _CAMERA_SETTINGS& S = c.file.Settings;
    S.nImgZoom = 100;
    S.anOutWindow[0] = S.anOutWindow[1] = S.anOutWindow[2] = S.anOutWindow[3] = kUntouched;
    S.nOutMargins = kUntouched;
    return c;
}

Window Compute(CameraFixture& c, uint32_t W, uint32_t H) {
    _CAMERA_SETTINGS& S = c.file.Settings;
    ComputeJpegSize(c.View(), S, W, H);
    return {S.anOutWindow[0], S.anOutWindow[1], S.anOutWindow[2], S.anOutWindow[3], S.nOutMargins};
}

TEST(OutputWindow, J6OutsideThePredefinedWindows) {
    CameraFixture c = Camera(21);
    c.file.Settings.nJpeg = 1;
    // 32 extra columns, half of them on the left.
    EXPECT_EQ(Compute(c, 700, 500), (Window{16, 0, 700, 500, kUntouched}));
    EXPECT_EQ(Compute(c, 800, 600), (Window{0, 0, 800, 600, kUntouched}));  // predefined
}

TEST(OutputWindow, JpegOffLeavesTheRecord) {
    for (const uint32_t model : {21u, 11u, 28u, 31u, 0u}) {
        CameraFixture c = Camera(model);
        EXPECT_EQ(Compute(c, 700, 500), (Window{kUntouched, kUntouched, kUntouched, kUntouched, kUntouched})) << model;
    }
}

TEST(OutputWindow, JpegOffsetsByFamily) {
    struct Case {
        const char* what;
        uint32_t model, subModel, realSize, hdRoi, dkcol, super1024, W, H;
        Window window;
    };
    constexpr Case kCases[] = {
        {"P5 HD window", 11, 0, 0, 2, 0, 0, 1280, 720, {0, 4, 1280, 720, kUntouched}},
        {"P5", 11, 0, 0, 0, 0, 0, 1280, 720, {0, 0, 1280, 720, kUntouched}},
        {"Z5", 29, 1, 0, 0, 0, 0, 1280, 720, {0, 4, 1280, 720, kUntouched}},
        {"Z5 real size", 29, 1, 1, 0, 0, 0, 1280, 720, {0, 0, 1280, 720, kUntouched}},
        {"J3S real size 1016: 1024 wide", 40, 0, 1, 0, 0, 0, 1016, 1016, {0, 8, 1024, 1016, kUntouched}},
        {"J3S real size with dark-column correction", 40, 0, 1, 0, 1, 0, 1280, 1024, {2, 8, 1280, 1024, kUntouched}},
        {"J8 real size without it", 24, 0, 1, 0, 0, 0, 1280, 1024, {34, 8, 1280, 1024, kUntouched}},
        // J7 class 0, zoom index 0: offsets 14, 8 of the resizer margins.
        {"J7", 22, 0, 0, 0, 0, 0, 1920, 1080, {14, 8, 1920, 1080, kUntouched}},
        {"J3", 9, 0, 0, 0, 0, 0, 1280, 1024, {0, 0, 1280, 1024, kUntouched}},
        {"J10 fixed: dark rows 6, 32 dark columns", 30, 5, 0, 0, 0, 0, 2560, 1600, {32, 6, 2560, 1600, kUntouched}},
        {"J4 without super-1024", 28, 0, 0, 0, 0, 0, 1024, 1024, {0, 0, 1024, 1024, kUntouched}},
        {"J4 super-1024 real size 1016", 28, 0, 1, 0, 1, 1, 1016, 1016, {0, 8, 1024, 1016, kUntouched}},
        {"J4 super-1024 real size", 28, 0, 1, 0, 1, 1, 1024, 1024, {2, 8, 1024, 1024, kUntouched}},
    };
    for (const Case& k : kCases) {
        CameraFixture c = Camera(k.model);
        c.id.subModel = k.subModel;
        c.darkRows = 6;
        c.file.bRealSize = k.realSize;
        c.file.bSuper1024 = k.super1024;
        c.file.Settings.nJpeg = 1;
        c.file.Settings.nHdRoi = k.hdRoi;
        c.file.Settings.bNoiseDkCol = k.dkcol;
        EXPECT_EQ(Compute(c, k.W, k.H), k.window) << k.what;
    }
}

TEST(OutputWindow, TrMiniRealSize) {
    // Code 37, no dark columns: left E = 4, right 1288 - 1280 = 8, so 896 = 4
    // and 900 = 4; without hardware 220 the margins word is 0.
    CameraFixture c = Camera(37);
    c.file.bRealSize = 1;
    EXPECT_EQ(Compute(c, 1280, 864), (Window{4, 4, 1280, 864, 0}));
    // Hardware 220: 8 more rows below, top margin 4: (872 - 864 - 4) << 16 | 4.
    c.id.hwVersion = 220;
    EXPECT_EQ(Compute(c, 1280, 864), (Window{4, 4, 1280, 864, 0x00040004}));
    // Zoom 50: 904 = 640, 908 = 432; L = (4 x 50 / 100 + 1) & ~1 = 2; D = 644 - 640.
    c = Camera(37);
    c.file.bRealSize = 1;
    c.file.Settings.nImgZoom = 50;
    EXPECT_EQ(Compute(c, 1280, 864), (Window{2, 2, 640, 432, 0}));
}

TEST(OutputWindow, TrMiniResizerInUse) {
    // Code 37: the TR7M resizer adds 32 columns (1088 + 24 real columns give
    // 1312); E = (32 / 6 x 5 + 1) & ~1 = 26; 4 extra rows without hardware 220.
    CameraFixture c = Camera(37);
    c.file.Settings.nPipeFlags = kPipeResizer;
    EXPECT_EQ(Compute(c, 1280, 864), (Window{26, 6, 1280, 868, 0}));
    // Code 43: 8 columns right of the window, 4 on the left.
    c = Camera(43);
    c.file.Settings.nPipeFlags = kPipeResizer;
    EXPECT_EQ(Compute(c, 1920, 1080), (Window{4, 4, 1920, 1084, 0}));
    // With hardware 220: no extra rows, top margin 6, 12 rows below at least.
    c.id.hwVersion = 220;
    EXPECT_EQ(Compute(c, 1920, 1080), (Window{4, 4, 1920, 1080, (12u - 6u) << 16 | 6u}));
}

TEST(OutputWindow, TrMiniResizerNotInUse) {
    // Code 42: the sensor window of 2560 x 1440 is 1920 x 1080.
    CameraFixture c = Camera(42);
    c.darkCols = 32;
    EXPECT_EQ(Compute(c, 2560, 1440), (Window{4, 4, 1952, 1080, kUntouched}));
    c.id.hwVersion = 220;
    EXPECT_EQ(Compute(c, 2560, 1440), (Window{4, 4, 1952, 1080, 0x00040004}));
    // Code 43 with the product code TRMH: no margins at all.
    c = Camera(43);
    c.SetProductCodeTrmh();
    EXPECT_EQ(Compute(c, 1920, 1080), (Window{0, 0, 1920, 1080, 0}));
}

}  // namespace
