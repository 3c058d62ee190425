// Raw mode switched on and off on the camera object, and the resizer choice of
// a settings record.
#include <gtest/gtest.h>

#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;

// A camera whose settings start away from what raw mode writes, so that a lost or badly restored
// field shows. Brightness, for instance, starts at 30 where raw mode gives 25, and hue at 170
// where it gives 180. The tests then only switch the mode and compare the record.
struct ColourCamera : CameraObjectFixture {
    ColourCamera(uint32_t model = 19) : CameraObjectFixture(model, 1024, 1024) {
        cam.m_Id.m_bColor = 1;
        cam.m_Id.m_bNewGen = 1;
        cam.m_Id.m_nFirmware = 150;
        _CAMERA_SETTINGS& s = Settings();
        s.nPixDepth = 24;
        s.nImgFormat = 2;
        s.nDynamicNr = 24;
        s.nDynamicNr2 = 2;
        s.nSharpen = 3;
        s.wGamma = 22;
        s.wGamma1 = 18;
        s.wGammaLevel = 0x300;
        s.wGammaLevel1 = 0x40;
        s.nBrightness = 30;
        s.nContrast = 12;
        s.nHue = 170;
        s.nSaturation = 14;
        s.nWb11 = 0x12000;
        s.nWb12 = 5;
        s.nWb33 = 0x15000;
        s.nImgZoom = 150;
        s.nGaussFlt = 1;
        s.nCiMode = 1;
        s.nCiThr = 64;
        s.nJpeg = 1;
        s.nLut = 3;
        s.nPipeFlags = 0x80000;
        // Comes after the identity fields above are changed. The firmware test at the end of the
        // file likewise calls it again after each change of m_nFirmware.
        Resolve();
    }
};

TEST(RawMode, AColourCameraGoesRawAndBackWithEveryProcessingValueTwice) {
    ColourCamera c;
    // A copy, not a reference: Settings() returns the live record, which EnableRawMode rewrites in
    // place.
    const _CAMERA_SETTINGS before = c.Settings();
    // The second round shows that leaving raw mode has also reset whatever was saved, so that a
    // new enable saves and restores again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(c.cam.EnableRawMode(1, 0, 0), QV_ERR_NONE);
        const _CAMERA_SETTINGS& raw = c.Settings();
        EXPECT_EQ(raw.nPixDepth, 8u) << round;
        EXPECT_EQ(raw.nImgFormat, 0u);
        EXPECT_EQ(raw.nDynamicNr, 0u);
        EXPECT_EQ(raw.nSharpen, 0u);
        EXPECT_EQ(raw.wGamma, 10u);
        EXPECT_EQ(raw.wGammaLevel, 0x300u);
        EXPECT_EQ(raw.nBrightness, 25u);
        EXPECT_EQ(raw.nContrast, 10u);
        EXPECT_EQ(raw.nHue, 180u);
        EXPECT_EQ(raw.nSaturation, 10u);
        EXPECT_EQ(raw.nWb11, 0x10000u);
        EXPECT_EQ(raw.nWb12, 0u);
        EXPECT_EQ(raw.nImgZoom, 100u);
        EXPECT_EQ(raw.nCiThr, 255u);
        EXPECT_EQ(raw.nLut, 0u);
        EXPECT_EQ(raw.nJpeg, 0u);
        // A second enable, as a download makes while the user's raw mode is on.
        ASSERT_EQ(c.cam.EnableRawMode(1, 0, 0), QV_ERR_NONE);
        // The 24 bits became 8 at the first enable. A second division by three would leave 2, and
        // saving the raw values over the user's would lose them for the disable that follows.
        EXPECT_EQ(c.Settings().nPixDepth, 8u) << "not divided again";
        ASSERT_EQ(c.cam.EnableRawMode(0, 0, 0), QV_ERR_NONE);
        const _CAMERA_SETTINGS& back = c.Settings();
        EXPECT_EQ(back.nPixDepth, 24u) << round;
        EXPECT_EQ(back.nImgFormat, 2u);
        EXPECT_EQ(back.nDynamicNr, before.nDynamicNr);
        EXPECT_EQ(back.nDynamicNr2, before.nDynamicNr2);
        EXPECT_EQ(back.nSharpen, before.nSharpen);
        EXPECT_EQ(back.wGamma, before.wGamma);
        EXPECT_EQ(back.wGamma1, before.wGamma1);
        EXPECT_EQ(back.wGammaLevel, before.wGammaLevel);
        EXPECT_EQ(back.wGammaLevel1, before.wGammaLevel1);
        EXPECT_EQ(back.nBrightness, before.nBrightness);
        EXPECT_EQ(back.nContrast, before.nContrast);
        EXPECT_EQ(back.nHue, before.nHue);
        EXPECT_EQ(back.nSaturation, before.nSaturation);
        EXPECT_EQ(back.nWb11, before.nWb11);
        EXPECT_EQ(back.nWb12, before.nWb12);
        EXPECT_EQ(back.nWb33, before.nWb33);
        EXPECT_EQ(back.nImgZoom, before.nImgZoom);
        EXPECT_EQ(back.nGaussFlt, before.nGaussFlt);
        EXPECT_EQ(back.nCiMode, before.nCiMode);
        EXPECT_EQ(back.nCiThr, before.nCiThr);
        EXPECT_EQ(back.nJpeg, before.nJpeg);
        EXPECT_EQ(back.nLut, before.nLut);
    }
    EXPECT_TRUE(c.fake.dataWrites.empty()) << "nothing written without the write flag";
}

// The pixel zoom of 150 is what needs the resizer bit 0x80000. Entering raw mode with the zoom
// kept must clear the bit, and leaving must set it again in all four cases.
TEST(RawMode, ResizerBitWithAndWithoutKeepZoom) {
    // Model 19 without the 1024-row mode: only a kept zoom drops the resizer.
    struct Case {
        int keepZoom;
        uint32_t super1024;
        bool resizerWhileRaw;
    };
    // A new camera for each case, so that values saved by one enable can't reach the next case.
    for (const Case k : {Case{0, 0, true}, Case{1, 0, false}, Case{0, 1, true}, Case{1, 1, false}}) {
        ColourCamera c;
        c.File().bSuper1024 = k.super1024;
        c.cam.EnableRawMode(1, 0, k.keepZoom);
        EXPECT_EQ((c.Settings().nPipeFlags & 0x80000u) != 0, k.resizerWhileRaw) << k.keepZoom << k.super1024;
        c.cam.EnableRawMode(0, 0, k.keepZoom);
        EXPECT_NE(c.Settings().nPipeFlags & 0x80000u, 0u) << "a zoom of 150 uses the resizer again";
    }
}

// The mode argument is more than on and off here. Mode 6 turns 1 into 2, so it replaces the
// earlier value; merely adding a bit would give 3.
TEST(RawMode, TextProtocolCamerasUseTheProcessingBits) {
    CameraObjectFixture c(12, 640, 480);
    struct Case {
        int mode;
        uint32_t before, after;
    };
    for (const Case k : {Case{3, 0, 1}, Case{6, 1, 2}, Case{5, 0, 3}, Case{4, 3, 0}}) {
        c.Settings().nProcessingOff = k.before;
        c.cam.EnableRawMode(k.mode, 0, 0);
        EXPECT_EQ(c.Settings().nProcessingOff, k.after) << k.mode;
    }
}

// SetResizerFlag changes the record it is given, here a copy, but takes bRealSize from the
// camera's own File(). The same record goes through all four calls, so each call must also undo
// what the one before left.
TEST(ResizerFlag, Model21WithHdRoi2TakesThe1600By1200Window) {
    CameraObjectFixture c(21, 1504, 1128);
    _CAMERA_SETTINGS s = c.Settings();
    s.nHdRoi = 2;
    s.nRoiX = 16;
    s.nRoiY = 8;
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nRoiX, 0u);
    EXPECT_EQ(s.nRoiY, 0u);
    EXPECT_EQ(s.nRoiWidth, 1600u);
    EXPECT_EQ(s.nRoiHeight, 1200u);
    EXPECT_NE(s.nPipeFlags & 0x80000u, 0u);
    s.nHdRoi = 3;
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nRoiWidth, 1920u);
    EXPECT_EQ(s.nRoiHeight, 1080u);
    // With nHdRoi 1 and a zoom of 100 nothing needs the resizer, so the bit that the two calls
    // above set must be cleared.
    s.nHdRoi = 1;
    s.nImgZoom = 100;
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nPipeFlags & 0x80000u, 0u);
    c.File().bRealSize = 1;
    s.nHdRoi = 2;
    // Any width other than 1600 would do: it shows whether the window for nHdRoi 2 was written
    // over it.
    s.nRoiWidth = 800;
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nRoiWidth, 800u) << "real-size mode keeps the ROI";
}

// Both bits, 0x40 and 0x80, are set even at a zoom of 100, and real-size mode must clear them both
// from the same record.
TEST(ResizerFlag, TrMiniCamerasUseBits6And7) {
    CameraObjectFixture c(41, 1280, 864);
    _CAMERA_SETTINGS s = c.Settings();
    s.nImgZoom = 100;
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nPipeFlags & 0xC0u, 0xC0u);
    c.File().bRealSize = 1;
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nPipeFlags & 0xC0u, 0u);
}

// The limit is checked from both sides, 108 and then 107. The second call gets the record with the
// bit still set, so it has to clear it.
TEST(ResizerFlag, AZoomRunsThroughTheResizerFromFirmware108) {
    CameraObjectFixture c(10, 1024, 1024);
    c.cam.m_Id.m_nFirmware = 108;
    c.Resolve();
    _CAMERA_SETTINGS s = c.Settings();
    s.nImgZoom = 200;
    c.cam.SetResizerFlag(&s);
    EXPECT_NE(s.nPipeFlags & 0x80000u, 0u);
    c.cam.m_Id.m_nFirmware = 107;
    c.Resolve();
    c.cam.SetResizerFlag(&s);
    EXPECT_EQ(s.nPipeFlags & 0x80000u, 0u);
}

}  // namespace
