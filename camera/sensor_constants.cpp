// Legend: b the binning index (0 beyond 3); c the clocks per row in
// thousandths, as the camera's 32-bit word holds them.
#include "camera/sensor_constants.h"

#include <cmath>
#include <iterator>

#include "Pixform.h"
#include "camera/double_to_u32.h"
#include "camera/models/model_traits.h"

namespace {

// Bits per pixel of each image format, by its code; 8 for any other code.
constexpr uint32_t kDepthOfFormat[] = {
    /* IMG_FMT_MONO8 */ 8,    /* IMG_FMT_MONO16 */ 10,
    /* IMG_FMT_BGR24 */ 24,   /* IMG_FMT_XRGB32 */ 32,
    /* IMG_FMT_XRGB32B */ 32, /* IMG_FMT_GREY8 */ 8,
    /* IMG_FMT_GREY16 */ 10,  /* IMG_FMT_BGR48 */ 30,
};
static_assert(std::size(kDepthOfFormat) == IMG_FMT_BGR48 + 1);
constexpr uint32_t kOtherFormatDepth = 8;

}  // namespace

uint32_t ImgFmt2PixDepth(uint32_t format) {
    return format < std::size(kDepthOfFormat) ? kDepthOfFormat[format] : kOtherFormatDepth;
}

uint32_t PixDepth2ImgFmt(uint32_t depth) {
    if (depth <= 8) return IMG_FMT_MONO8;
    if (depth <= 16) return IMG_FMT_MONO16;
    if (depth <= 24) return IMG_FMT_BGR24;
    return IMG_FMT_BGR48;
}

namespace {

// Maximum sizes after binning index 0..3. Widths differ when the sensor variant
// word is 0 (V0) on a few rows.
struct BinningRowData {
    uint16_t widthV0[4];
    uint16_t widthVariant[4];
    uint16_t height[4];
};

// One row per BinningRow, in that order.
constexpr BinningRowData kBinning[] = {
    /* Qv4 */ {{512, 256, 168, 128}, {512, 256, 168, 128}, {512, 256, 168, 128}},
    /* P5 */ {{2352, 1168, 784, 576}, {2336, 1168, 768, 576}, {1728, 864, 576, 432}},
    /* D5 */ {{2320, 1160, 768, 580}, {2288, 1144, 760, 572}, {1728, 864, 576, 432}},
    /* J3 */ {{1280, 640, 416, 320}, {1280, 640, 416, 320}, {1024, 512, 340, 256}},
    /* J4 */ {{1024, 512, 320, 256}, {1024, 512, 320, 256}, {1024, 512, 320, 256}},
    /* P4 */ {{1016, 496, 320, 240}, {1016, 496, 320, 240}, {1016, 496, 320, 240}},
    /* KF12 */ {{1504, 736, 480, 352}, {1504, 736, 480, 352}, {1128, 560, 368, 280}},
    /* KF13 */ {{752, 368, 240, 176}, {752, 368, 240, 176}, {1128, 560, 368, 280}},
    /* KF14 */ {{752, 368, 240, 184}, {752, 368, 240, 184}, {564, 280, 180, 140}},
    /* BN */ {{512, 256, 168, 128}, {512, 256, 168, 128}, {384, 192, 128, 96}},
    /* J7 */ {{1920, 960, 640, 480}, {1920, 960, 640, 480}, {1080, 540, 360, 270}},
    /* Z9 */ {{2560, 1280, 832, 640}, {2560, 1280, 832, 640}, {1440, 720, 480, 360}},
    /* Z5 */ {{3840, 1920, 1280, 960}, {3840, 1920, 1280, 960}, {2160, 1080, 720, 540}},
    /* J10 */ {{3840, 1920, 1280, 960}, {3840, 1920, 1280, 960}, {2400, 1200, 800, 600}},
    /* J10Fixed */ {{2560, 1280, 832, 640}, {2560, 1280, 832, 640}, {1600, 800, 512, 400}},
    /* Z7 */ {{1920, 960, 640, 480}, {1920, 960, 640, 480}, {1280, 640, 420, 320}},
    /* Z8 */ {{1600, 800, 512, 384}, {1600, 800, 512, 384}, {1200, 600, 400, 300}},
    /* TR7 */ {{1440, 720, 480, 360}, {1440, 720, 480, 360}, {1024, 512, 340, 256}},
    /* Z9Fixed */ {{1920, 960, 640, 480}, {1920, 960, 640, 480}, {1080, 540, 360, 268}},
    /* Z16 */ {{4704, 2352, 1568, 1176}, {4704, 2352, 1568, 1176}, {3456, 1728, 1152, 864}},
    /* W7 */ {{1280, 640, 416, 320}, {1280, 640, 416, 320}, {720, 360, 240, 180}},
    /* Other */ {{1280, 640, 424, 320}, {1280, 640, 424, 320}, {1024, 512, 340, 256}},
};
static_assert(std::size(kBinning) == static_cast<size_t>(BinningRow::Count));

}  // namespace

uint32_t Binning2WidHgt(uint32_t model, uint32_t subModel, uint32_t sensorVariant, int super1024, uint32_t binning,
                        int wantWidth) {
    const CameraTraits traits =
        ResolveCameraTraits({.model = model, .subModel = subModel, .sensorVariant = sensorVariant});
    const uint32_t b = binning <= 3 ? binning : 0;
    const BinningRow row = wantWidth ? traits.binWidth : traits.binHeight;
    // The 1016-wide sensors show their full 1024 x 1024 in super-1024 mode.
    if (row == BinningRow::P4 && b == 0 && super1024) return 1024;
    const BinningRowData& data = kBinning[static_cast<size_t>(row)];
    if (!wantWidth) return data.height[b];
    return sensorVariant == 0 ? data.widthV0[b] : data.widthVariant[b];
}

uint32_t ROIParameters(uint32_t model, uint32_t* xStep, uint32_t* yStep, uint32_t* widthStep, uint32_t* heightStep) {
    const RoiSteps steps = RoiStepsOf(model);
    if (xStep) *xStep = steps.x;
    if (yStep) *yStep = steps.y;
    if (widthStep) *widthStep = steps.width;
    if (heightStep) *heightStep = steps.height;
    return steps.height;
}

int DarkColsNumber(int sensorType) { return SensorTypeRowOf(static_cast<uint32_t>(sensorType)).darkColumns; }

int DarkColsSkipNumber(int sensorType) { return SensorTypeRowOf(static_cast<uint32_t>(sensorType)).darkSkip; }

double OldFamilyReadOutNs(uint32_t clockHz, uint32_t rows, uint32_t clocksPerRow, bool doubleExposure) {
    const uint32_t c = clocksPerRow * 1000u;  // wraps like the camera's own 32-bit word
    const double mhz = clockHz / 1000000.0;
    const double t8 = 8000000000.0 / clockHz;  // eight clock periods in ns
    return doubleExposure ? 2.0 * c * rows / mhz + 3.0 * t8 : 1.0 * c * rows / mhz + 2.0 * t8;
}

uint32_t MinimumPeriodNS(uint32_t clockHz, uint32_t rows, uint32_t clocksPerRow, uint32_t doubleExposure) {
    if (clockHz == 0) return 0;
    return SaturateToU32(OldFamilyReadOutNs(clockHz, rows, clocksPerRow, doubleExposure != 0) + 0.1);
}
