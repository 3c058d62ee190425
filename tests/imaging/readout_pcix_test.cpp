// The PCI-X read-out through the camera object's CameraReadData on a fake
// port: the port read's words, the leading dark bytes of each board, the port
// results it keeps going on and those it ends with, the two calibrations, and
// the image the library builds, binned, turned and delivered into the
// caller's buffer and nothing past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "imaging/colour/degamma_table.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/neutral_colour.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;
using qvtest::CameraObjectFixture;

constexpr uint32_t kW14 = 47;
// The board test uses both as lower bounds of a version range: one below kSecondBoard skips 16
// leading bytes, kSecondBoard itself 32, and kThirdBoard none.
constexpr uint32_t kSecondBoard = 538315010, kThirdBoard = 538378528;
constexpr uint8_t kEarlierWork = 0xAB;  // what the work buffers hold before a read
// Differs from kEarlierWork, so a failing output byte tells its source: 0xEE was never written,
// 0xAB was copied out of a work buffer that the read had not filled.
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;
constexpr size_t kWorkBytes = 1 << 20;
// Passed as the read's flags, it asks for the 16-bit samples instead of a built image, so the
// caller's buffer needs 2 bytes per pixel whatever the image format is.
constexpr int32_t kUndecoded = 1;
// Non-zero on purpose: the tests look for it in one word of the port read and for 0 in the others,
// which an index of 0 could not tell apart.
constexpr int32_t kFrameIndex = 5;
constexpr uint32_t kInfoItem = 205;
// Sensor size in pixels. It sets the row length and height of the calibration planes, so regions
// placed away from the origin test the offset arithmetic.
constexpr uint32_t kMaxWidth = 64, kMaxHeight = 32;

void ExpectLockBalanced(const qvtest::FakePort& port, const std::string& what) {
    EXPECT_FALSE(port.Held()) << what;
    // Equal lock and unlock counts would also hold if an unlock came before its lock, so unlocks
    // without a held lock are counted on their own.
    EXPECT_EQ(port.unheldUnlocks, 0) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

// A PCI-X camera whose sensor is wider and taller than the region, with work
// buffers, an image handle, neutral colour, an identity tone table and matrix.
struct PciXCamera : CameraObjectFixture {
    // The default board is the one that skips no leading bytes, so with no dark columns the queued
    // transfer is exactly the picture, W x R bytes.
    PciXCamera(uint32_t roiW, uint32_t roiH, uint32_t darkCols = 0, uint32_t hw = kThirdBoard, bool colour = false)
        : CameraObjectFixture(kW14, roiW, roiH) {
        // Degamma() and the dark sample test read the same global table for their expected values,
        // so a camera must be constructed before either is used.
        InitDegammaTable();
        File().nMaxWidth = kMaxWidth;
        File().nMaxHeight = kMaxHeight;
        cam.m_Id.m_nHwVersion = hw;
        cam.m_Id.m_bColor = colour ? 1 : 0;
        cam.m_Sensor.m_nDarkCols = darkCols;
        File().nBkgGain = 1024;
        qvtest::SetNeutralColour(Settings(), 8);
        Settings().nImgFormat = IMG_FMT_MONO8;
        // Entry i holds i, so the tone step changes no sample and the expected image depends only
        // on the build, the binning and the orientation.
        for (uint32_t i = 0; i < kToneTableEntries; ++i) cam.m_Imaging.m_anToneTable[i] = static_cast<uint16_t>(i);
        // The ones sit at 0, 4 and 8: a 3 x 3 identity row by row, followed by three zeros. In a 3
        // x 4 layout they would sit at 0, 5 and 10.
        const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        std::copy(identity, identity + 12, cam.m_Imaging.m_adColorMatrix);
        // Filling the buffers with a known non-zero byte makes stale work data visible in the
        // output. The checks here are EXPECT because gtest's ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(AllocWork(kWorkBytes, kEarlierWork));
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
    }
    // Runs before the base fixture is destroyed, so the camera object that holds the handle still
    // exists.
    ~PciXCamera() { ImgClose(cam.m_Imaging.m_hImg); }
    // With the default flags the call delivers the built image in the caller's format; with
    // kUndecoded it delivers 16-bit samples. The pair index matters only to the polynomial test,
    // which passes -1.
    QV_ERROR ReadPciX(void* out, int32_t flags = 0, int32_t pairIndex = 0) {
        return cam.CameraReadData(&File(), kFrameIndex, out, pairIndex, 0, 0, flags, 5000, 0);
    }
};

// Transfer rows of `pitch` bytes with the picture `skip` bytes in: picture
// byte i of the frame is `picture(i)`, dark bytes 9.
template <typename F>
Bytes TransferRows(uint32_t W, uint32_t R, uint32_t pitch, uint32_t skip, F picture) {
    // The whole transfer starts as dark bytes and the picture is laid over it, so a wrong skip or
    // pitch brings 9s into the result. The picture function should therefore not return 9, and
    // skip + W must not exceed the pitch.
    Bytes t(size_t{pitch} * R, 9);
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t c = 0; c < W; ++c) t[size_t{r} * pitch + skip + c] = picture(r * W + c);
    return t;
}

// Repeats the read's first step, from 8-bit transfer bytes to 10-bit samples, so expected values
// follow the table instead of being typed in.
Samples Degamma(const Bytes& picture) {
    Samples s(picture.size());
    for (size_t i = 0; i < picture.size(); ++i) s[i] = g_anDeG[picture[i]];
    return s;
}

Samples AsSamples(const Bytes& out, size_t n) {
    // The copy avoids reading a byte buffer through a uint16_t pointer. The caller must supply at
    // least 2n bytes.
    Samples s(n);
    std::memcpy(s.data(), out.data(), n * 2);
    return s;
}

// ---- The port read and the board's leading dark bytes.

TEST(ReadOutPciX, GrabberReadsTheFrameByItsIndexInTheThirdWord) {
    PciXCamera camera(16, 4, 32);
    camera.fake.QueueImage({.bytes = Bytes((32 + 16) * 4, 60)});
    Bytes out(2 * 16 * 4);
    ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    const auto& read = camera.fake.reads[0];
    // Both address words stay 0 on the grabber path. The raw file player test expects the reverse,
    // the index in the low address word and 0 in the third.
    EXPECT_EQ(read.addressLow, 0u);
    EXPECT_EQ(read.addressHigh, 0u);
    EXPECT_EQ(read.third, uint32_t{kFrameIndex});
    EXPECT_EQ(read.size, (32u + 16u) * 4u);  // (D + W) R
    ExpectLockBalanced(camera.fake, "grabber read");
}

TEST(ReadOutPciX, EachBoardSkipsItsLeadingDarkBytes) {
    struct Case {
        uint32_t hw, skip;
    };
    const Case cases[] = {{kSecondBoard - 1, 16}, {kSecondBoard, 32}, {kThirdBoard, 0}};
    // D exceeds the largest skip, so dark bytes also follow the picture in each 56-byte row: 24
    // after a skip of 16, 8 after 32 and 40 after 0. This catches code that takes the skip for the
    // whole dark width.
    constexpr uint32_t W = 16, R = 3, D = 40;
    for (const Case& c : cases) {
        PciXCamera camera(W, R, D, c.hw);
        // Gives 50 to 97 over the 48 pixels: all different, and never the dark value 9.
        const auto picture = [](uint32_t i) { return static_cast<uint8_t>(50 + i); };
        camera.fake.QueueImage({.bytes = TransferRows(W, R, D + W, c.skip, picture)});
        Bytes out(2 * W * R);
        ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_NONE) << c.hw;
        Bytes expected(W * R);
        for (uint32_t i = 0; i < W * R; ++i) expected[i] = picture(i);
        EXPECT_EQ(AsSamples(out, W * R), Degamma(expected)) << "hw " << c.hw;
    }
}

TEST(ReadOutPciX, DarkSamplesAreKeptForTheCalibrationProcedures) {
    constexpr uint32_t W = 16, R = 2, D = 32;
    PciXCamera camera(W, R, D, kSecondBoard);  // both groups in the leading bytes: 0..13 and 18..31
    // Sized for the full sensor height although only two rows are read.
    ASSERT_TRUE(camera.cam.m_Cal.m_pXCalBuf.Allocate(kXCalSamplesPerRow * kMaxHeight));
    Bytes transfer((D + W) * R);
    // The transfer is 96 bytes, so each byte equals its own position and a misplaced sample shows
    // where it came from.
    for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = static_cast<uint8_t>(i);
    camera.fake.QueueImage({.bytes = transfer});
    Bytes out(2 * W * R);
    ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_NONE);
    const uint16_t* xcal = camera.cam.m_Cal.m_pXCalBuf.Data();
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t j = 0; j < 14; ++j) {
            // The kept rows are 32 samples apart while transfer rows are 48 bytes apart. For r =
            // 1, j = 0 transfer byte 48 lands in sample 32, and byte 66 of the second group in
            // sample 46. The groups are packed together, so 28 of the 32 samples in a row are
            // checked.
            EXPECT_EQ(xcal[r * 32 + j], g_anDeG[transfer[r * (D + W) + j]]) << r << " " << j;
            EXPECT_EQ(xcal[r * 32 + 14 + j], g_anDeG[transfer[r * (D + W) + 18 + j]]) << r << " " << j;
        }
}

// ---- Port results.

TEST(ReadOutPciX, DmaOverrunEndsTheReadAndReleasesTheLockOnce) {
    PciXCamera camera(16, 4);
    camera.fake.QueueImage({.bytes = {}, .result = 3005});
    // Filled with the canary to show that a failed read leaves the caller's buffer untouched.
    Bytes out(2 * 16 * 4, kCanary);
    EXPECT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_DMA_OVERRUN);
    EXPECT_EQ(camera.fake.locks, 1);
    ExpectLockBalanced(camera.fake, "3005");
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; }));

    // The same camera reads again, which also shows that the overrun left it usable. A result that
    // is neither the overrun nor the time-out maps to the general port error.
    camera.fake.QueueImage({.bytes = {}, .result = 7});
    EXPECT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_PORT);
    ExpectLockBalanced(camera.fake, "other failure");
}

TEST(ReadOutPciX, TimeOutKeepsWhatArrivedAndClearsTheRest) {
    constexpr uint32_t W = 16, R = 4;
    // The fixture fills the work buffers with 0xAB, so the zeros expected in the second half can
    // only come from the read clearing what did not arrive.
    PciXCamera camera(W, R);
    // Half the rows arrive before the time-out; the work buffers hold an earlier frame.
    camera.fake.QueueImage({.bytes = Bytes(W * R / 2, 128), .result = 3});
    Bytes out(2 * W * R);
    ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_NONE);
    const Samples s = AsSamples(out, W * R);
    // 296 is the degamma value of 128. Of the 64 bytes 32 arrived, so samples 0 to 31 read 296 and
    // 32 to 63 read 0.
    for (uint32_t i = 0; i < W * R; ++i) EXPECT_EQ(s[i], i < W * R / 2 ? 296 : 0) << i;
    ExpectLockBalanced(camera.fake, "time-out");
}

// ---- Calibration.

TEST(ReadOutPciX, CurrentConditionsCorrectTheSamples) {
    struct Case {
        const char* what;
        uint8_t byte;
        uint16_t expected;
    };
    // Degamma 128 -> 296: u = 304, (304 - 100) x 2048 / 1024; 254 -> 1016: u 1024 saturates.
    const Case cases[] = {{"scaled and gained", 128, 408}, {"saturated", 254, 1023}};
    constexpr uint32_t W = 16, R = 4;
    for (const Case& c : cases) {
        PciXCamera camera(W, R);
        camera.Settings().bNoiseAuto = 1;
        camera.Settings().bNoiseApsc = 1;
        camera.cam.m_Cal.m_nCalRoiHeight = R;
        // The offset is added before the background comes off: 296 + 8 = 304 and (304 - 100) x 2 =
        // 408. For byte 254 it lifts 1016 to 1024, just past the 10-bit maximum, and the result is
        // held at 1023.
        camera.cam.m_Params.m_nDcsOffset = 8;
        ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apCurBkgBuf, 0, W * R, 100));
        ASSERT_TRUE(camera.cam.m_Cal.m_pCurGainBuf.Allocate(W * R));
        for (auto& g : camera.cam.m_Cal.m_pCurGainBuf.Span()) g = 2048;
        camera.fake.QueueImage({.bytes = Bytes(W * R, c.byte)});
        Bytes out(2 * W * R);
        ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_NONE) << c.what;
        EXPECT_EQ(AsSamples(out, W * R), Samples(W * R, c.expected)) << c.what;
        // The last frame must point at the bank that was applied, bank 0 itself and not a copy of
        // it.
        EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, camera.cam.m_Cal.m_apCurBkgBuf[0].Data()) << c.what;
    }
}

TEST(ReadOutPciX, PolynomialCorrectsEvenWithoutAPairIndexAndAsksTheBoardOnce) {
    // A plane row holds 32 dark samples and then the 64 sensor columns, 96 in all, whatever the
    // region's width.
    constexpr uint32_t W = 16, R = 4, rowLength = kMaxWidth + 32;
    PciXCamera camera(W, R);
    camera.Settings().bNoiseRed = 1;
    camera.Settings().nRoiX = 8;
    camera.Settings().nRoiY = 2;
    // Planes over the sensor with 32 dark samples a row; the region reads 300.5,
    // anything else 10.5.
    for (uint32_t i = 0; i < 4; ++i) {
        // The first three planes are 0, so the result depends on the last one alone and not on the
        // sample, which would otherwise read 296. Plane values are fractions of 1023. The added
        // half keeps float error away from a whole number: 300.5 comes out as 300, while an exact
        // 300 might fall to 299.
        ASSERT_TRUE(camera.cam.m_Cal.m_apMultiPscBuf[i].Allocate(rowLength * kMaxHeight));
        for (auto& p : camera.cam.m_Cal.m_apMultiPscBuf[i].Span()) p = i == 3 ? 10.5f / 1023 : 0.0f;
    }
    float* c3 = camera.cam.m_Cal.m_apMultiPscBuf[3].Data();
    // The region starts at row 2, column 8, so its first plane entry is 2 x 96 + 8 + 32 = 232.
    // Leaving out either offset or the 32 dark samples would pick up 10.5 somewhere in the region.
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t c = 0; c < W; ++c) c3[(2 + r) * rowLength + 8 + 32 + c] = 300.5f / 1023;
    camera.fake.QueueImage({.bytes = Bytes(W * R, 128)});
    Bytes out(2 * W * R);
    ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded, -1), QV_ERR_NONE);
    EXPECT_EQ(AsSamples(out, W * R), Samples(W * R, 300));
    // Comparing the whole list shows that the item was read once for the frame, not once per row,
    // and that no other item was asked for.
    EXPECT_EQ(camera.fake.infoReads, (std::vector<uint32_t>{kInfoItem}));
}

TEST(ReadOutPciX, PlanesTooSmallForTheRegionAreNotUsed) {
    constexpr uint32_t W = 16, R = 4;
    PciXCamera camera(W, R);
    camera.Settings().bNoiseRed = 1;
    camera.Settings().nRoiY = 30;  // the region's last row lies past the planes
    for (uint32_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(camera.cam.m_Cal.m_apMultiPscBuf[i].Allocate((kMaxWidth + 32) * kMaxHeight));
        // Planes of zeros would turn every sample to 0 if they were applied. Rows 30 to 33 do not
        // fit a 32-row plane, so the samples must come out uncorrected at 296.
        for (auto& p : camera.cam.m_Cal.m_apMultiPscBuf[i].Span()) p = 0.0f;
    }
    camera.fake.QueueImage({.bytes = Bytes(W * R, 128)});
    Bytes out(2 * W * R);
    ASSERT_EQ(camera.ReadPciX(out.data(), kUndecoded), QV_ERR_NONE);
    EXPECT_EQ(AsSamples(out, W * R), Samples(W * R, 296));
}

// ---- The built image.

// What the image library makes of the 10-bit samples under the frame's
// settings, called directly: the build, the binning and the half turn.
Bytes LibraryImage(const Samples& samples, uint32_t W, uint32_t R, bool colour, uint32_t depth, uint32_t binning,
                   int32_t angle, int32_t demosaic = 3) {
    HIMG h = nullptr;
    EXPECT_EQ(ImgOpen(&h), 1);
    // Bytes per pixel of the library's image. A depth of 32 would fall into the 6-byte case, so
    // callers that want a 32-bit image ask for 24 and widen it with AsXrgb.
    const size_t p = depth == 8 ? 1 : depth == 24 ? 3 : depth > 16 ? 6 : 2;
    Bytes built(size_t{W} * R * p), work(size_t{W} * R * 6);
    std::vector<uint16_t> table(65536);
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
    const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // A copy, so the caller's samples stay as they are whatever the library does with its input.
    Samples input = samples;
    ImgBuild(h, 0, static_cast<int32_t>(W), static_cast<int32_t>(R), 10, input.data(), work.data(), built.data(),
             colour ? 1 : 0, 0, demosaic, 0, 0, static_cast<int32_t>(depth), 0, 0, 0, 0,
             depth > 16 ? table.data() : nullptr, depth > 16 ? matrix : nullptr);
    // The binning setting is one less than the factor: 1 averages or sums down to half of each
    // side, 2 to a third. A setting of 0 skips the library call.
    const uint32_t w = W / (binning + 1), hh = R / (binning + 1);
    Bytes binned(size_t{w} * hh * p);
    if (binning != 0)
        ImgBinning(h, static_cast<int32_t>(W), static_cast<int32_t>(R), static_cast<int32_t>(depth), built.data(),
                   binned.data(), static_cast<int32_t>(binning));
    else
        binned = built;
    // A quarter turn swaps width and height but keeps the byte count, so the binned size also fits
    // the turned image.
    Bytes out = binned;
    if (angle != 0)
        ImgRotate(h, static_cast<int32_t>(w), static_cast<int32_t>(hh), static_cast<int32_t>(depth), binned.data(),
                  out.data(), angle);
    ImgClose(h);
    return out;
}

// A 32-bit image is the 24-bit one in the caller's 4 bytes: byte 0 untouched,
// then R, G, B.
Bytes AsXrgb(const Bytes& bgr, size_t pixels, uint8_t byte0) {
    Bytes x(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Byte 0 is a parameter because the read leaves it alone: the expected value is whatever
        // the caller's buffer held. With 0xEE, the B, G, R bytes 1, 2, 3 become EE 03 02 01.
        x[i * 4] = byte0;
        x[i * 4 + 1] = bgr[i * 3 + 2];
        x[i * 4 + 2] = bgr[i * 3 + 1];
        x[i * 4 + 3] = bgr[i * 3];
    }
    return x;
}

// The i / 7 term keeps the pattern from repeating after 256 pixels, which the largest picture
// here, 24 x 12 = 288, exceeds: pixel 0 gives 0 and pixel 256 gives 36.
uint8_t PatternByte(uint32_t i) { return static_cast<uint8_t>((i * 37 + i / 7) & 0xFF); }

TEST(ReadOutPciX, RawFilePlayerBuildsFromTheStoredSamples) {
    constexpr uint32_t W = 8, R = 4;
    constexpr uint32_t kRawPlayer = 4;
    // The 32 dark columns are set to show that the player path ignores them: the file holds only
    // the picture, as 16-bit samples.
    PciXCamera camera(W, R, 32);
    camera.cam.m_Id.m_nInterface = kRawPlayer;
    // Setting 2 leaves the image unturned, so the library image is built with angle 0.
    camera.Settings().nRotAngle = 2;
    Samples stored(W * R);
    // The values run from 0 to 961, within 10 bits and all different. They skip the degamma step,
    // since stored samples are already in the form the build takes.
    for (uint32_t i = 0; i < W * R; ++i) stored[i] = static_cast<uint16_t>(i * 31 % 1024);
    Bytes bytes(stored.size() * 2);
    std::memcpy(bytes.data(), stored.data(), bytes.size());
    camera.fake.QueueImage({.bytes = bytes});
    Bytes out(W * R + kCanaryBytes, kCanary);
    ASSERT_EQ(camera.ReadPciX(out.data()), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    EXPECT_EQ(camera.fake.reads[0].addressLow, uint32_t{kFrameIndex});
    EXPECT_EQ(camera.fake.reads[0].third, 0u);
    EXPECT_EQ(camera.fake.reads[0].size, 4096u);  // 2 W R raised to the player's block
    EXPECT_EQ(Bytes(out.begin(), out.begin() + W * R), LibraryImage(stored, W, R, false, 8, 0, 0));
    EXPECT_TRUE(std::all_of(out.begin() + W * R, out.end(), [](uint8_t b) { return b == kCanary; }));

    // Undecoded, the stored samples as they are.
    camera.fake.QueueImage({.bytes = bytes});
    Bytes raw(2 * W * R);
    ASSERT_EQ(camera.ReadPciX(raw.data(), kUndecoded), QV_ERR_NONE);
    EXPECT_EQ(AsSamples(raw, W * R), stored);
}

TEST(ReadOutPciX, RotationZeroTurnsHalfARoundAndTwoLeavesTheImage) {
    constexpr uint32_t W = 4, R = 2;
    struct Case {
        uint32_t rot;
        int32_t angle;
    };
    // The angles do not follow the setting in order: 0 gives a half turn, 1 gives 270, 2 none and
    // 3 gives 90.
    const Case cases[] = {{0, 180}, {2, 0}, {1, 270}, {3, 90}};
    for (const Case& c : cases) {
        PciXCamera camera(W, R);
        camera.Settings().nRotAngle = c.rot;
        Bytes picture(W * R);
        // Values 10 to 150 in steps of 20 are all different, so no two orientations of the picture
        // can look alike.
        for (uint32_t i = 0; i < W * R; ++i) picture[i] = static_cast<uint8_t>(20 * i + 10);
        camera.fake.QueueImage({.bytes = picture});
        Bytes out(W * R + kCanaryBytes, kCanary);
        ASSERT_EQ(camera.ReadPciX(out.data()), QV_ERR_NONE) << c.rot;
        const Bytes expected = LibraryImage(Degamma(picture), W, R, false, 8, 0, c.angle);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + W * R), expected) << "rotation " << c.rot;
        EXPECT_TRUE(std::all_of(out.begin() + W * R, out.end(), [](uint8_t b) { return b == kCanary; }));
    }
    // The orientation is skipped while the camera object asks for it.
    PciXCamera camera(W, R);
    // The rotation setting is left as the fixture has it, which in the binning test yields a half
    // turn. Here the skip flag must bring that to no turn at all.
    camera.cam.m_Params.m_bSkipOrientation = 1;
    Bytes picture(W * R);
    for (uint32_t i = 0; i < W * R; ++i) picture[i] = static_cast<uint8_t>(20 * i + 10);
    camera.fake.QueueImage({.bytes = picture});
    Bytes out(W * R);
    ASSERT_EQ(camera.ReadPciX(out.data()), QV_ERR_NONE);
    EXPECT_EQ(out, LibraryImage(Degamma(picture), W, R, false, 8, 0, 0));
}

TEST(ReadOutPciX, FlipWorksOnTheTurnedImageAndIsNotSkippedWithTheTurn) {
    constexpr uint32_t W = 4, R = 2;
    struct Case {
        const char* what;
        uint32_t rot, flip, skip;
        int32_t angle;  // what the image is turned by before the flip
    };
    const Case cases[] = {
        {"setting 1 turns 270 and mirrors the 2 x 4 image", 1, 1, 0, 270},
        {"setting 2 with flip only flips", 2, 2, 0, 0},
        {"skipped orientation still flips the unturned image", 0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        PciXCamera camera(W, R);
        camera.Settings().nRotAngle = c.rot;
        camera.Settings().nFlip = c.flip;
        camera.cam.m_Params.m_bSkipOrientation = c.skip;
        Bytes picture(W * R);
        for (uint32_t i = 0; i < W * R; ++i) picture[i] = static_cast<uint8_t>(20 * i + 10);
        camera.fake.QueueImage({.bytes = picture});
        Bytes out(W * R + kCanaryBytes, kCanary);
        ASSERT_EQ(camera.ReadPciX(out.data()), QV_ERR_NONE) << c.what;
        Bytes expected = LibraryImage(Degamma(picture), W, R, false, 8, 0, c.angle);
        HIMG h = nullptr;
        ASSERT_EQ(ImgOpen(&h), 1);
        const bool sideways = c.angle == 90 || c.angle == 270;
        // The flip takes the size after the turn, so a quarter turn makes the 4 x 2 picture 2 x 4.
        // Bit 0 and bit 1 of the setting drive the two flip switches separately, and 3 sets both.
        ImgFlip(h, sideways ? R : W, sideways ? W : R, 8, expected.data(), (c.flip & 1) != 0, (c.flip & 2) != 0);
        ImgClose(h);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + W * R), expected) << c.what;
        EXPECT_TRUE(std::all_of(out.begin() + W * R, out.end(), [](uint8_t b) { return b == kCanary; })) << c.what;
    }
}

TEST(ReadOutPciX, BinnedDeepAndNarrowRegionsLandInTheCallersImageAndNoFurther) {
    struct Case {
        uint32_t depth, format;
        bool colour;
    };
    const Case depths[] = {
        {8, IMG_FMT_MONO8, false}, {16, IMG_FMT_MONO16, false}, {24, IMG_FMT_BGR24, true}, {32, IMG_FMT_XRGB32, true}};
    constexpr uint32_t roiW = 8, roiH = 4;  // narrower and lower than the 64 x 32 sensor
    for (const Case& c : depths)
        for (uint32_t binning = 0; binning <= 2; ++binning) {
            const std::string what = "depth " + std::to_string(c.depth) + " binning " + std::to_string(binning);
            PciXCamera camera(roiW, roiH, 0, kThirdBoard, c.colour);
            camera.Settings().nPixDepth = c.depth;
            camera.Settings().nImgFormat = c.format;
            camera.Settings().nBinning = binning;
            camera.Settings().nRoiX = 8;
            // The region is given in binned pixels, so the transfer is larger by the factor on
            // each side: 24 x 12 for binning 2, still inside the 64 x 32 sensor.
            const uint32_t W = roiW * (binning + 1), R = roiH * (binning + 1);
            Bytes picture(W * R);
            for (uint32_t i = 0; i < W * R; ++i) picture[i] = PatternByte(i);
            camera.fake.QueueImage({.bytes = picture});
            // Counted from the binned region, so it does not grow with binning: 32 bytes at depth
            // 8 and 128 at depth 32. The canary bytes behind it catch a write of the unbinned
            // size.
            const size_t bytes = size_t{roiW} * roiH * (c.depth == 32 ? 4 : c.depth / 8);
            Bytes out(bytes + kCanaryBytes, kCanary);
            ASSERT_EQ(camera.ReadPciX(out.data()), QV_ERR_NONE) << what;
            const bool xrgb = c.depth == 32;
            Bytes expected = LibraryImage(Degamma(picture), W, R, c.colour, xrgb ? 24 : c.depth, binning, 180);
            // The buffer was filled with the canary, so byte 0 of each 32-bit pixel must still
            // hold it.
            if (xrgb) expected = AsXrgb(expected, roiW * roiH, kCanary);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + bytes), expected) << what;
            EXPECT_TRUE(std::all_of(out.begin() + bytes, out.end(), [](uint8_t b) { return b == kCanary; })) << what;
        }
}

TEST(ReadOutPciX, CallersImageTooSmallForTheDepthIsRefusedBeforeTheRead) {
    PciXCamera camera(8, 4);
    camera.Settings().nPixDepth = 16;
    camera.Settings().nImgFormat = IMG_FMT_MONO8;
    // Big enough for the 8-bit format, 32 bytes, but depth 16 would need 64. No image is queued,
    // because the refusal must come before the port is used.
    Bytes out(8 * 4, kCanary);
    EXPECT_EQ(camera.ReadPciX(out.data()), QV_ERR_BUFFER_TOO_SMALL);
    EXPECT_TRUE(camera.fake.reads.empty());
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; }));
}

TEST(ReadOutPciX, CiModeChoosesTheDemosaicOnlyWithRealSizes) {
    constexpr uint32_t W = 8, R = 4;
    struct Case {
        uint32_t realSize, ciMode;
        int32_t demosaic;
    };
    // Only mode 2 together with real sizes moves the demosaic from 3 to 2. The first case has the
    // mode without real sizes, the second real sizes with another mode.
    const Case cases[] = {{0, 2, 3}, {1, 1, 3}, {1, 2, 2}};
    for (const Case& c : cases) {
        PciXCamera camera(W, R, 0, kThirdBoard, true);
        camera.File().bRealSize = c.realSize;
        camera.Settings().nCiMode = c.ciMode;
        camera.Settings().nPixDepth = 24;
        camera.Settings().nImgFormat = IMG_FMT_BGR24;
        camera.Settings().nRotAngle = 2;
        Bytes picture(W * R);
        for (uint32_t i = 0; i < W * R; ++i) picture[i] = PatternByte(i);
        camera.fake.QueueImage({.bytes = picture});
        Bytes out(W * R * 3);
        ASSERT_EQ(camera.ReadPciX(out.data()), QV_ERR_NONE);
        EXPECT_EQ(out, LibraryImage(Degamma(picture), W, R, true, 24, 0, 0, c.demosaic))
            << c.realSize << " " << c.ciMode;
    }
}

}  // namespace
