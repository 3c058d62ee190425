// The D-family read-out through the camera object's CameraReadData on a fake
// port: the grabber's read words, the D5's dark columns in their three forms,
// the image offset, the calibration banks and formulas, the demosaic code of
// the build, and the region cut out of the full-width image and binned into
// the caller's buffer and nothing past it, without touching the caller's
// settings record.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Pixform.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/neutral_colour.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::CameraObjectFixture;

constexpr uint32_t kD3 = 6, kD5 = 8;
constexpr uint8_t kEarlierWork = 0xAB;
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;
constexpr size_t kWorkBytes = 1 << 20;
// Passed as the flags argument, this returns the transfer as the port sent it, at the full sensor
// width, where flags 0 returns the region's built image.
constexpr int32_t kUndecoded = 1;
// The frame position that ReadD passes. The grabber test finds it in the third read word, the
// raw-file player test in the low address word.
constexpr int64_t kFrameIndex = 5;
constexpr uint32_t kSensorWidth = 32, kSensorHeight = 16;

// Checks that the port is free and that every lock was paired with an unlock. It is called after
// failed reads as well, since an early return must release the port too.
void ExpectLockBalanced(const qvtest::FakePort& port, const std::string& what) {
    EXPECT_FALSE(port.Held()) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

// True if each byte from offset `from` to the end still holds the canary. Offset 0 covers the
// whole buffer, for reads that must write nothing at all.
bool CanaryIntact(const Bytes& out, size_t from) {
    return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(from), out.end(),
                       [](uint8_t b) { return b == kCanary; });
}

// A D camera with a 32-column sensor, neutral colour, work buffers, an image
// handle, an identity tone table and matrix, and the calibration of no bank
// chosen (a long period).
struct DCamera : CameraObjectFixture {
    // The region is given after binning, while the sensor stays at 32 x 16, so a narrow region
    // still needs transfers of 32 picture columns a row. Tests change the settings after
    // construction and before the read. The set-up uses EXPECT because gtest's fatal assertions
    // cannot be used in a constructor.
    DCamera(uint32_t model, uint32_t roiW, uint32_t roiH, bool colour = false, uint32_t darkCols = 0)
        : CameraObjectFixture(model, roiW, roiH) {
        File().nMaxWidth = kSensorWidth;
        File().nMaxHeight = kSensorHeight;
        File().nBkgGain = 1024;
        cam.m_Id.m_bColor = colour ? 1 : 0;
        cam.m_Sensor.m_nDarkCols = darkCols;
        qvtest::SetNeutralColour(Settings(), 8);
        Settings().nImgFormat = IMG_FMT_MONO8;
        Settings().nPeriodSteps = 1'000'000;
        // Entry i holds i, so the table leaves the values as they are and expected bytes can be
        // worked out by hand.
        for (uint32_t i = 0; i < kToneTableEntries; ++i) cam.m_Imaging.m_anToneTable[i] = static_cast<uint16_t>(i);
        const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        std::copy(identity, identity + 12, cam.m_Imaging.m_adColorMatrix);
        EXPECT_TRUE(AllocWork(kWorkBytes, kEarlierWork));
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
    }
    ~DCamera() { ImgClose(cam.m_Imaging.m_hImg); }
    // Reads at position kFrameIndex. A null file means the fixture's own record; another one lets
    // a test pass a copy it controls. Pair index 0 permits calibration and -1 rules it out. Tests
    // that need another position call CameraReadData directly.
    QV_ERROR ReadD(void* out, int32_t flags = 0, int32_t pairIndex = 0, _CAMERA_FILE* file = nullptr) {
        return cam.CameraReadData(file != nullptr ? file : &File(), kFrameIndex, out, pairIndex, 0, 0, flags, 5000, 0);
    }
};

// What the image library makes of a W x R raster of bytes, called directly:
// the build, the region's columns cut out by hand, the binning.
Bytes LibraryImage(const Bytes& raster, uint32_t W, uint32_t R, bool colour, uint32_t depth, uint32_t x0,
                   uint32_t regionWidth, uint32_t binning, int32_t demosaic = 3) {
    HIMG h = nullptr;
    EXPECT_EQ(ImgOpen(&h), 1);
    // Bytes per pixel of the built image: 1 at depth 8, 3 at 24, 6 at other depths above 16, else
    // 2. Depth 24 has to be tested before the "above 16" case, or it would count as 6 bytes.
    const size_t p = depth == 8 ? 1 : depth == 24 ? 3 : depth > 16 ? 6 : 2;
    // The work buffer takes 6 bytes a pixel, the largest pixel size above, whatever the depth.
    Bytes built(size_t{W} * R * p), work(size_t{W} * R * 6);
    std::vector<uint16_t> table(65536);
    for (uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i);
    const double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The build gets a copy, so the caller's raster stays unchanged and can be compared or reused
    // afterwards.
    Bytes input = raster;
    ImgBuild(h, 0, static_cast<int32_t>(W), static_cast<int32_t>(R), 8, input.data(), work.data(), built.data(),
             colour ? 1 : 0, 0, demosaic, 0, 0, static_cast<int32_t>(depth), 0, 0, 0, 0, table.data(),
             depth > 16 ? matrix : nullptr);
    Bytes region(size_t{regionWidth} * R * p);
    // The build covers the full width, so each row's region is copied from its own offset. With W
    // 32, x0 4 and 3 bytes a pixel, row 1 starts at byte (32 + 4) x 3 = 108.
    for (uint32_t r = 0; r < R; ++r)
        std::memcpy(&region[size_t{r} * regionWidth * p], &built[(size_t{r} * W + x0) * p], regionWidth * p);
    if (binning == 0) {
        ImgClose(h);
        return region;
    }
    // Binning n merges n + 1 pixels each way: a region 12 wide and 12 high at binning 2 becomes 4
    // x 4.
    const uint32_t w = regionWidth / (binning + 1), hh = R / (binning + 1);
    Bytes binned(size_t{w} * hh * p);
    ImgBinning(h, static_cast<int32_t>(regionWidth), static_cast<int32_t>(R), static_cast<int32_t>(depth),
               region.data(), binned.data(), static_cast<int32_t>(binning));
    ImgClose(h);
    return binned;
}

// Gives values from 30 to 229, so no picture byte can be mistaken for the canary 0xEE (238).
// Neighbours differ, which exposes a shifted or wrongly cut image: index 5 gives 30 + 186 = 216,
// index 6 gives 30 + 223 % 200 = 53.
uint8_t PatternByte(uint32_t i) { return static_cast<uint8_t>(30 + (i * 37 + i / 5) % 200); }

// ---- The port read.

TEST(ReadOutD, GrabberReadsTheFrameByItsIndexWithAddressZero) {
    // The region is 8 columns wide, yet 32 x 4 = 128 bytes are expected, because the undecoded
    // read returns the grabber's whole rows. The output buffer is sized for that.
    DCamera camera(kD3, 8, 4);
    Bytes transfer(kSensorWidth * 4);
    for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = static_cast<uint8_t>(i);
    camera.fake.QueueImage({.bytes = transfer});
    Bytes out(transfer.size());
    ASSERT_EQ(camera.ReadD(out.data(), kUndecoded), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    const auto& read = camera.fake.reads[0];
    EXPECT_EQ(read.addressLow, 0u);
    EXPECT_EQ(read.addressHigh, 0u);
    EXPECT_EQ(read.third, uint32_t{kFrameIndex});
    EXPECT_EQ(read.size, kSensorWidth * 4);  // full width, W x R
    EXPECT_EQ(out, transfer);
    ExpectLockBalanced(camera.fake, "grabber read");

    // Port result 3 comes back as a timeout and 9 as a port error. Both reads must still leave the
    // lock balanced, which the last check covers for the two together.
    camera.fake.QueueImage({.bytes = {}, .result = 3});
    EXPECT_EQ(camera.ReadD(out.data()), QV_ERR_TIMEOUT);
    camera.fake.QueueImage({.bytes = {}, .result = 9});
    EXPECT_EQ(camera.ReadD(out.data()), QV_ERR_PORT);
    ExpectLockBalanced(camera.fake, "failed reads");
}

TEST(ReadOutD, RawFilePlayerReadsTheAddressInItsBlocks) {
    constexpr uint32_t kRawPlayer = 4;
    DCamera camera(kD3, kSensorWidth, 4);
    camera.cam.m_Id.m_nInterface = kRawPlayer;
    Bytes raster(kSensorWidth * 4);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = PatternByte(static_cast<uint32_t>(i));
    camera.fake.QueueImage({.bytes = raster});
    Bytes out(raster.size() + kCanaryBytes, kCanary);
    ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    // The words are the other way round from the grabber's: the position travels as the address
    // and the third word is 0.
    EXPECT_EQ(camera.fake.reads[0].addressLow, uint32_t{kFrameIndex});
    EXPECT_EQ(camera.fake.reads[0].third, 0u);
    EXPECT_EQ(camera.fake.reads[0].size, 512u);  // 128 bytes raised to the player's block
    EXPECT_EQ(Bytes(out.begin(), out.begin() + raster.size()), raster);
    // The port is asked for 512 bytes while the image has 128, so the surplus of the block must
    // not reach the caller's buffer.
    EXPECT_TRUE(CanaryIntact(out, raster.size()));
}

// A recording keeps a plus-mode frame of half its rows in a record of its own
// and the player's addresses step by two records: the read asks for the record
// at half the address.
TEST(ReadOutD, RawFilePlayerReadsAPlusModeFrameAtHalfItsAddress) {
    constexpr uint32_t kRawPlayer = 4;
    constexpr uint64_t kPlayerAddress = 3 * 8192;  // frame 3 of records of 4096 bytes
    DCamera camera(kD3, kSensorWidth, 4);
    camera.cam.m_Id.m_nInterface = kRawPlayer;
    camera.Settings().bPlus = 1;
    // Two of the four rows are queued, 64 bytes, as a plus-mode record holds half the frame. The
    // caller's buffer is still sized for all four rows.
    camera.fake.QueueImage({.bytes = Bytes(kSensorWidth * 2, 0x40)});
    Bytes out(kSensorWidth * 4 + kCanaryBytes, kCanary);
    // Called directly because ReadD would pass kFrameIndex. The address 24576 has to arrive at the
    // port halved, as 12288.
    ASSERT_EQ(camera.cam.CameraReadData(&camera.File(), kPlayerAddress, out.data(), 0, 0, 0, 0, 5000, 0), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    EXPECT_EQ(camera.fake.reads[0].addressLow, uint32_t{3 * 4096});
}

// ---- The D5's dark columns.

// D5 rows of 24 dark bytes then the picture.
Bytes D5Transfer(uint32_t R, const uint8_t (&dark)[24], uint8_t picture) {
    // Each row is 24 + 32 = 56 bytes, so four rows make a transfer of 224 bytes.
    Bytes t;
    for (uint32_t r = 0; r < R; ++r) {
        t.insert(t.end(), dark, dark + 24);
        t.insert(t.end(), kSensorWidth, picture);
    }
    return t;
}

TEST(ReadOutD, D5WithoutDarkColumnCorrectionShowsTheDarkBytesInTheEdgeColumns) {
    constexpr uint32_t R = 4;
    DCamera camera(kD5, kSensorWidth, R, false, 24);
    uint8_t dark[24];
    // The dark bytes run from 1 to 24, all different, so that a swapped side or a shifted column
    // shows in the comparison.
    for (uint8_t i = 0; i < 24; ++i) dark[i] = static_cast<uint8_t>(1 + i);
    camera.fake.QueueImage({.bytes = D5Transfer(R, dark, 100)});
    Bytes out(kSensorWidth * R + kCanaryBytes, kCanary);
    ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
    EXPECT_EQ(camera.fake.reads.at(0).size, (24 + kSensorWidth) * R);
    Bytes raster(kSensorWidth * R, 100);
    // The first 12 dark bytes replace columns 0 to 11 and the last 12 replace columns 20 to 31;
    // picture bytes remain in columns 12 to 19. For example, dark[12], value 13, lands in column
    // 20.
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t i = 0; i < 12; ++i) {
            raster[r * kSensorWidth + i] = dark[i];
            raster[r * kSensorWidth + kSensorWidth - 12 + i] = dark[12 + i];
        }
    EXPECT_EQ(Bytes(out.begin(), out.begin() + kSensorWidth * R), raster);
    EXPECT_TRUE(CanaryIntact(out, kSensorWidth * R));
}

TEST(ReadOutD, D5LevelsItsRowsOnTheHostWithoutCalibration) {
    constexpr uint32_t R = 2;
    DCamera camera(kD5, kSensorWidth, R, false, 24);
    camera.Settings().bNoiseDkCol = 1;
    uint8_t dark[24];
    // All references are equal, so the level is 40 in every column and the expected image is flat.
    std::fill(dark, dark + 24, uint8_t{40});
    camera.fake.QueueImage({.bytes = D5Transfer(R, dark, 100)});
    Bytes out(kSensorWidth * R);
    ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
    EXPECT_EQ(out, Bytes(kSensorWidth * R, 108));  // 100 + 48 - 40
}

// The left and right references differ here, so the level depends on the column and a wrong column
// origin changes the result. Offset 8 and width 16 keep the calibrated column between 16 and 31,
// inside the 32-column sensor.
TEST(ReadOutD, D5CalibratedDarkLevelFollowsTheAbsoluteColumn) {
    constexpr uint32_t R = 2, roiX = 8, roiW = 16;
    DCamera camera(kD5, roiW, R, false, 24);
    camera.Settings().bNoiseDkCol = 1;
    camera.Settings().bNoiseRed = 1;
    camera.Settings().nRoiX = roiX;
    // Left references at 40, right at 72: the level climbs one per column of the 33-column line.
    uint8_t dark[24];
    std::fill(dark, dark + 12, uint8_t{40});
    std::fill(dark + 12, dark + 24, uint8_t{72});
    camera.fake.QueueImage({.bytes = D5Transfer(R, dark, 100)});
    Bytes out(roiW * R + kCanaryBytes, kCanary);
    ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
    for (uint32_t r = 0; r < R; ++r)
        for (uint32_t c = 0; c < roiW; ++c) {
            // Raster column roiX + c, calibrated at column roiX + (roiX + c); s = 100 + 48.
            const int C = static_cast<int>(roiX + roiX + c);
            // Integer division rounds down. At c = 0, C is 16 and 16 x 32 / 31 gives 16, so the
            // level is 56 and the output 148 - 56 = 92. At c = 15, C is 31, the level reaches 72
            // and the output is 76.
            const int level = 40 + C * 32 / 31;
            EXPECT_EQ(out[r * roiW + c], std::clamp(148 - level, 0, 255)) << r << " " << c;
        }
    EXPECT_TRUE(CanaryIntact(out, roiW * R));
}

// ---- Offset and calibration.

TEST(ReadOutD, ImageOffsetIsLimitedToTheByte) {
    DCamera camera(kD3, kSensorWidth, 1);
    camera.cam.m_Params.m_nImageOffset = -10;
    Bytes transfer(kSensorWidth, 128);
    // With offset -10, the value 5 would fall to -5 and must stop at 0 instead of wrapping to 251;
    // 10 reaches 0 exactly, and 250 and 128 are simply lowered.
    transfer[3] = 5;
    transfer[4] = 10;
    transfer[5] = 250;
    camera.fake.QueueImage({.bytes = transfer});
    Bytes out(kSensorWidth);
    ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 240);
    EXPECT_EQ(out[0], 118);
}

TEST(ReadOutD, BackgroundGainOfExactlyOneStretchesAndAboveScales) {
    struct Case {
        uint32_t K;
        uint8_t expected;
    };
    // Frame 100 less background 56 leaves 44. At gain 1024 this is stretched to 56.32, cut to 56,
    // the divisor 200 being 256 - 56; at 1025 it is scaled to 44.04, cut to 44.
    const Case cases[] = {{1024, 56}, {1025, 44}};  // 44 x 256 / 200; 44 x 1025 / 1024
    constexpr uint32_t R = 2;
    for (const Case& c : cases) {
        DCamera camera(kD3, kSensorWidth, R);
        camera.File().nBkgGain = c.K;
        camera.Settings().bNoiseRed = 1;
        // The bank covers the whole sensor, 32 x 16 bytes, not just the rows read. It has to be
        // filled before the read, which takes it and records it as the active background.
        ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apBkgBuf, 0, kSensorWidth * kSensorHeight, 56));
        camera.fake.QueueImage({.bytes = Bytes(kSensorWidth * R, 100)});
        Bytes out(kSensorWidth * R);
        ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE) << c.K;
        EXPECT_EQ(out, Bytes(kSensorWidth * R, c.expected)) << "K " << c.K;
        EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, camera.cam.m_Cal.m_apBkgBuf[0].Data());

        // Without a pair index the frame is not calibrated.
        camera.fake.QueueImage({.bytes = Bytes(kSensorWidth * R, 100)});
        // Noise reduction is still on and the bank still filled, so the unchanged 100 comes from
        // the pair index -1 alone.
        ASSERT_EQ(camera.ReadD(out.data(), 0, -1), QV_ERR_NONE);
        EXPECT_EQ(out, Bytes(kSensorWidth * R, 100));
    }
}

// Period and exposure are equal, the boundary of the odd-bank condition. Slot 15 is the one slot
// filled, so the calibrated value 56 shows that gain 3, pair index 1 and the odd offset 8 together
// chose it.
TEST(ReadOutD, ExposureIntoTheNextReadOutTakesTheOddBank) {
    constexpr uint32_t R = 2;
    DCamera camera(kD3, kSensorWidth, R);
    camera.Settings().bNoiseRed = 1;
    camera.Settings().nGain = 3;
    camera.Settings().nPeriodSteps = 10;
    camera.Settings().nExposureSteps = 10;  // P <= E, mode1 0: odd
    ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apBkgBuf, 15, kSensorWidth * kSensorHeight, 56));
    camera.fake.QueueImage({.bytes = Bytes(kSensorWidth * R, 100)});
    Bytes out(kSensorWidth * R);
    ASSERT_EQ(camera.cam.CameraReadData(&camera.File(), kFrameIndex, out.data(), 1, 0, 0, 0, 5000, 0), QV_ERR_NONE);
    EXPECT_EQ(out, Bytes(kSensorWidth * R, 56));  // bank 2 x 3 + 1 + 8
}

TEST(ReadOutD, BankBeyondTheSlotsLeavesTheFrameUncalibrated) {
    constexpr uint32_t R = 2;
    DCamera camera(kD5, kSensorWidth, R, false, 24);
    camera.Settings().bNoiseRed = 1;
    camera.Settings().nGain = 64;
    camera.Settings().nPixGain = 16;  // bank 64 + 4 x 16 = 128: one past the last
    // What an unchecked bank 128 would read: the second bank's first frame.
    ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apBkgBuf2, 0, kSensorWidth * kSensorHeight, 50));
    uint8_t dark[24];
    // The dark bytes equal the picture. Dark-column correction is off, so they appear in the edge
    // columns, and this keeps the expected image flat at 100.
    std::fill(dark, dark + 24, uint8_t{100});
    camera.fake.QueueImage({.bytes = D5Transfer(R, dark, 100)});
    Bytes out(kSensorWidth * R);
    ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
    EXPECT_EQ(out, Bytes(kSensorWidth * R, 100));
    // A frame without calibration leaves no active background, so the pointer must be null and not
    // name a bank that was never applied.
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, nullptr);
}

// ---- The build.

TEST(ReadOutD, CiModeOneBuildsWithTheDefaultDemosaic) {
    struct Case {
        uint32_t ciMode;
        int32_t demosaic;
    };
    // Mode 1 maps to demosaic code 3, while 2 and 0 pass through unchanged.
    const Case cases[] = {{1, 3}, {2, 2}, {0, 0}};
    constexpr uint32_t R = 4;
    for (const Case& c : cases) {
        DCamera camera(kD3, kSensorWidth, R, true);
        camera.Settings().nCiMode = c.ciMode;
        camera.Settings().nPixDepth = 24;
        camera.Settings().nImgFormat = IMG_FMT_BGR24;
        Bytes raster(kSensorWidth * R);
        // The raster must vary: over a flat one, different demosaic methods would interpolate the
        // same colours and the three cases could not be told apart.
        for (uint32_t i = 0; i < raster.size(); ++i) raster[i] = PatternByte(i);
        camera.fake.QueueImage({.bytes = raster});
        Bytes out(kSensorWidth * R * 3);
        ASSERT_EQ(camera.ReadD(out.data()), QV_ERR_NONE);
        EXPECT_EQ(out, LibraryImage(raster, kSensorWidth, R, true, 24, 0, kSensorWidth, 0, c.demosaic))
            << "CI mode " << c.ciMode;
    }
}

// Each image is compared with one made by direct library calls, so what is under test is the
// cutting, binning and placing around the build. The pattern and the narrow region expose a wrong
// row stride.
TEST(ReadOutD, RegionsOfEveryDepthAndBinningLandInTheCallersImageAndNoFurther) {
    struct Case {
        uint32_t depth, format;
        bool colour;
        QV_ERROR result;  // the library builds bytes into grey or B, G, R bytes only
    };
    // A 32-bit image is the 24-bit one in 4-byte pixels, byte 0 untouched.
    const Case depths[] = {{8, IMG_FMT_MONO8, false, QV_ERR_NONE},
                           {16, IMG_FMT_MONO16, false, QV_ERR_NOT_SUPPORTED},
                           {24, IMG_FMT_BGR24, true, QV_ERR_NONE},
                           {32, IMG_FMT_XRGB32, true, QV_ERR_NONE}};
    constexpr uint32_t roiW = 4, roiH = 4, roiX = 2;  // narrower than the 32-column sensor
    for (const Case& c : depths)
        for (uint32_t binning = 0; binning <= 2; ++binning) {
            const std::string what = "depth " + std::to_string(c.depth) + " binning " + std::to_string(binning);
            DCamera camera(kD3, roiW, roiH, c.colour);
            camera.Settings().nPixDepth = c.depth;
            camera.Settings().nImgFormat = c.format;
            camera.Settings().nBinning = binning;
            camera.Settings().nRoiX = roiX;
            camera.Settings().nCiMode = 1;
            // The region height counts binned rows, so the port has to send 4, 8 or 12 rows, all
            // within the sensor's 16.
            const uint32_t R = roiH * (binning + 1);
            Bytes raster(kSensorWidth * R);
            for (uint32_t i = 0; i < raster.size(); ++i) raster[i] = PatternByte(i);
            camera.fake.QueueImage({.bytes = raster});
            const size_t bytes = size_t{roiW} * roiH * (c.depth == 32 ? 4 : c.depth / 8);
            Bytes out(bytes + kCanaryBytes, kCanary);
            ASSERT_EQ(camera.ReadD(out.data()), c.result) << what;
            // A refusal must come before the port is used: no read is recorded and the whole
            // buffer, image included, keeps its canary.
            if (c.result != QV_ERR_NONE) {
                EXPECT_TRUE(CanaryIntact(out, 0)) << what;
                EXPECT_TRUE(camera.fake.reads.empty()) << what;
                continue;
            }
            const bool xrgb = c.depth == 32;
            // The region's offset and width count binned pixels and are scaled back to sensor
            // columns: binning 2 cuts 12 columns starting at column 6. The 32-bit case is built at
            // 24 bits and widened below.
            Bytes expected = LibraryImage(raster, kSensorWidth, R, c.colour, xrgb ? 24 : c.depth, roiX * (binning + 1),
                                          roiW * (binning + 1), binning);
            if (xrgb) {
                // Starting from canary bytes leaves byte 0 of each pixel as the caller had it. The
                // loop stores the three colour bytes in reverse order: pixel 1 takes bytes 3, 4
                // and 5 into 7, 6 and 5, and byte 4 stays untouched.
                Bytes x(size_t{roiW} * roiH * 4, kCanary);
                for (size_t i = 0; i < size_t{roiW} * roiH; ++i)
                    for (size_t k = 0; k < 3; ++k) x[4 * i + 3 - k] = expected[3 * i + k];
                expected = x;
            }
            EXPECT_EQ(Bytes(out.begin(), out.begin() + bytes), expected) << what;
            EXPECT_TRUE(CanaryIntact(out, bytes)) << what;
        }
}

// The record is placed in a page that is made read-only, so even a write that is undone before the
// read returns would fault. Binning is on because that build works at a size other than the one in
// the settings.
TEST(ReadOutD, BinnedBuildReadsTheCallersSettingsWithoutWritingThem) {
    constexpr uint32_t roiW = 8, roiH = 2;
    DCamera camera(kD3, roiW, roiH);
    camera.Settings().nBinning = 1;
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_GE(static_cast<size_t>(page), sizeof(_CAMERA_FILE));
    // Page protection applies to whole pages, so the record gets a mapping of its own and nothing
    // else becomes read-only with it.
    void* mem = mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* file = static_cast<_CAMERA_FILE*>(mem);
    // The copy has to follow the last change to the settings and precede mprotect, after which the
    // page can no longer be written.
    std::memcpy(file, &camera.File(), sizeof(_CAMERA_FILE));
    ASSERT_EQ(mprotect(mem, static_cast<size_t>(page), PROT_READ), 0);
    Bytes raster(kSensorWidth * roiH * 2);
    for (uint32_t i = 0; i < raster.size(); ++i) raster[i] = PatternByte(i);
    camera.fake.QueueImage({.bytes = raster});
    Bytes out(roiW * roiH + kCanaryBytes, kCanary);
    // EXPECT and not ASSERT from here on, so that a failure still reaches the munmap at the end.
    EXPECT_EQ(camera.ReadD(out.data(), 0, 0, file), QV_ERR_NONE);
    EXPECT_EQ(std::memcmp(file, &camera.File(), sizeof(_CAMERA_FILE)), 0);
    // The 8 x 2 image comes from 16 x 4 sensor pixels, cut from the 32-column raster at column 0.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + roiW * roiH),
              LibraryImage(raster, kSensorWidth, roiH * 2, false, 8, 0, roiW * 2, 1));
    EXPECT_TRUE(CanaryIntact(out, roiW * roiH));
    munmap(mem, static_cast<size_t>(page));
}

}  // namespace
