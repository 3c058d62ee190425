// Configuration blocks as settings records, through both conversions, and the
// camera's ROI as the user's; the numbers are the block's offsets and the
// repairs a camera value gets.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "driver/camera_object/config_block.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::CameraObjectFixture;
using Block = std::array<uint8_t, config_block::kBytes>;

// Builds a block from zeros, so a test names only the words it cares about. A word left out reads
// 0, which the conversions may treat as a value to repair: a width of 0 becomes the maximum.
struct BlockBuilder {
    Block bytes{};
    // Copies the eight characters without the terminating null; the words put later must leave
    // these bytes alone.
    BlockBuilder() { std::memcpy(bytes.data(), "GFCJ9010", 8); }
    // The offset counts bytes, not words, and the value is stored little-endian whatever the
    // host's order. Putting the same offset again replaces the earlier value, which the binning
    // test uses to reshape one block.
    BlockBuilder& Put(size_t offset, uint32_t value) {
        StoreLE32(&bytes[offset], value);
        return *this;
    }
};

// A J-group camera (model 9, sub-model 0) of the new generation with a clock
// of 100 MHz in single steps, so that steps read as 10 ns each.
struct Camera : CameraObjectFixture {
    // Resolve runs last, after identity, file and settings are filled in. Tests that change the
    // camera object's own values after construction call it again before converting.
    explicit Camera(uint32_t model = 9, uint32_t width = 1280, uint32_t height = 1024)
        : CameraObjectFixture(model, width, height) {
        cam.m_Id.m_bNewGen = 1;
        cam.m_Id.m_nFirmware = 150;
        File().nClockHz = 100'000'000;
        File().nClockDivider = 1;
        Settings().nMaxWidth = width;
        Settings().nMaxHeight = height;
        // 77 is none of the qualities expected below, so a repair that took the camera's current
        // setting instead of 90 would show.
        Settings().nJpegQual = 77;
        Resolve();
    }
};

// Feeds one block to both conversions. ConvertConfigStruct returns a complete record with
// out-of-range values repaired, while ConvertConfigStructEx writes into the caller's record and
// passes many of the same values through untouched.
TEST(ConfigBlock, BothConversionsSideBySide) {
    Camera c;
    BlockBuilder b;
    b.Put(config_block::kGain, 2).Put(config_block::kExposureSteps, 100).Put(config_block::kPeriodSteps, 1000);
    b.Put(config_block::kRoiWidth, 640).Put(config_block::kRoiHeight, 480);
    // One word carries two values: flip 2 in the high half and rotation 5 in the low half.
    b.Put(config_block::kFrames, 0).Put(config_block::kOrientation, 2u << 16 | 5);
    b.Put(config_block::kJpegQual, 101).Put(config_block::kCiThr, 255).Put(config_block::kLut, 9);
    b.Put(config_block::kDynamicNr2, 40);

    const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
    EXPECT_EQ(r.nSize, 1024u);
    EXPECT_EQ(r.nGain, 2u);
    EXPECT_EQ(r.nExposureSteps, 100u);
    // 100 steps of 10 ns are 1000 ns, and the period's 1000 steps are 10000 ns.
    EXPECT_EQ(r.nExposureNs, 1000u);
    EXPECT_EQ(r.nPeriodNs, 10000u);
    EXPECT_EQ(r.nFrames, 100u) << "frames 0 read 100";
    EXPECT_EQ(r.nRotAngle, 0u) << "rotation 5 reads 0";
    EXPECT_EQ(r.nFlip, 2u);
    EXPECT_EQ(r.nJpegQual, 90u) << "quality 101 reads 90";
    EXPECT_EQ(r.nCiMode, 0u) << "threshold 255: no interpolation";
    // Threshold 255 sets bits 13 and 14 together; the repair test below finds both clear with
    // threshold 64.
    EXPECT_EQ(r.nPipeFlags & 0x6000u, 0x6000u);
    EXPECT_EQ(r.nPipeFlags & 0x80000000u, 0x80000000u);
    EXPECT_EQ(r.nLut, 0u) << "lookup table 9 reads 0";
    EXPECT_EQ(r.nDynamicNr2, 0u) << "no second level without firmware byte 73 bit 0";
    EXPECT_EQ(r.nDgrSize, 1448u);
    EXPECT_EQ(r.bNoiseSens, 1u);
    EXPECT_EQ(r.nValidated, SETTINGS_VALIDATED);

    _CAMERA_SETTINGS ex{};
    // Starts at 33 so that reading 101 afterwards proves the field was overwritten from the block.
    ex.nJpegQual = 33;
    c.cam.ConvertConfigStructEx(b.bytes, &ex);
    EXPECT_EQ(ex.nSize, 0u) << "the caller's record is not pre-filled";
    EXPECT_EQ(ex.nFrames, 0u) << "frames as they are";
    EXPECT_EQ(ex.nRotAngle, 5u) << "rotation not range-checked";
    EXPECT_EQ(ex.nFlip, 2u);
    EXPECT_EQ(ex.nJpegQual, 101u);
    EXPECT_EQ(ex.nLut, 9u);
    EXPECT_EQ(ex.nDynamicNr2, 40u);
    EXPECT_EQ(ex.nCiMode, 0u);
    EXPECT_EQ(ex.nRoiWidth, 640u);
}

TEST(ConfigBlock, ZeroSizesAndZeroExposure) {
    Camera c;
    BlockBuilder b;  // width, height and exposure 0
    const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
    // The maximum comes from the camera's settings, which the fixture filled with 1280 x 1024.
    EXPECT_EQ(r.nRoiWidth, 1280u) << "width 0 reads the maximum";
    EXPECT_EQ(r.nRoiHeight, 1024u);
    _CAMERA_SETTINGS ex{};
    c.cam.ConvertConfigStructEx(b.bytes, &ex);
    EXPECT_EQ(ex.nRoiWidth, 0u);
    EXPECT_EQ(ex.nExposureNs, 1u) << "an exposure of 0 steps reads 1 ns";
}

// In exposure mode 3 two exposures make one frame, so the first conversion halves the counts and
// lengths of the recording. The odd index 5 gives 2.5 and reads 3: the half goes up. The second
// conversion leaves the counts as stored but still sets the flag.
TEST(ConfigBlock, PairRecordingsCountPairs) {
    Camera c;
    BlockBuilder b;
    b.Put(config_block::kExpMode, 3).Put(config_block::kFrames, 200).Put(config_block::kFirstFrameIdx, 5);
    b.Put(config_block::kPreTrig, 20).Put(config_block::kBrocLen, 8).Put(config_block::kBrocTotLen, 16);
    const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
    EXPECT_EQ(r.nFrames, 100u);
    EXPECT_EQ(r.nFirstFrameIdx, 3u);
    EXPECT_EQ(r.nPreTrig, 10u);
    EXPECT_EQ(r.nBrocLen, 4u);
    EXPECT_EQ(r.nBrocTotLen, 8u);
    EXPECT_EQ(r.nFlags1 & 0x8u, 0x8u) << "exposure mode 3 sets bit 3";
    _CAMERA_SETTINGS ex{};
    c.cam.ConvertConfigStructEx(b.bytes, &ex);
    EXPECT_EQ(ex.nFrames, 200u);
    EXPECT_EQ(ex.nFirstFrameIdx, 5u);
    EXPECT_EQ(ex.nFlags1 & 0x8u, 0x8u) << "the exposure-mode bit is always rebuilt";
}

TEST(ConfigBlock, ThresholdAndJpegQualityRepairs) {
    Camera c;
    struct Case {
        uint32_t quality, expected;
    };
    // Both sides of each limit: 1 and 100 are the outermost qualities kept, 0 and 101 the nearest
    // ones replaced by 90.
    for (const Case k : {Case{0, 90}, Case{101, 90}, Case{1, 1}, Case{100, 100}}) {
        BlockBuilder b;
        b.Put(config_block::kJpegQual, k.quality).Put(config_block::kCiThr, 64);
        const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
        EXPECT_EQ(r.nJpegQual, k.expected) << k.quality;
        EXPECT_EQ(r.nCiMode, 1u) << "any other threshold interpolates";
        EXPECT_EQ(r.nPipeFlags & 0x6000u, 0u);
    }
    BlockBuilder big;
    big.Put(config_block::kCiThr, 256);
    // 256 is one past the value that means no interpolation; it falls back to 64 and is not read
    // as 255.
    EXPECT_EQ(c.cam.ConvertConfigStruct(big.bytes).nCiThr, 64u);
}

TEST(ConfigBlock, TrMiniCamerasDeriveNoInterpolationMode) {
    Camera c(37, 1280, 864);
    c.cam.m_Id.m_nInterface = 3;  // read from a flash file
    // The other tests see only 0 or 1 derived from a threshold, so a 7 in the result can only have
    // been carried over from the camera's settings.
    c.Settings().nCiMode = 7;
    c.Resolve();
    BlockBuilder b;
    b.Put(config_block::kCiThr, 255).Put(config_block::kSharpen, 72).Put(config_block::kSharpenThr, 100);
    const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
    EXPECT_EQ(r.nCiMode, 7u);
    // The block's 72 and 100 come out as 2 and 25, so on this camera the sharpening values are
    // converted and not copied.
    EXPECT_EQ(r.nSharpen, 2u);
    EXPECT_EQ(r.nSharpenThr, 25u);
    EXPECT_EQ(r.nPipeFlags & 0x80000000u, 0u) << "bit 31 cleared again on the flash-file player";
}

TEST(ConfigBlock, Model21NewGenerationCentresTheCameraWindowWithoutBinning) {
    Camera c(21, 1504, 1128);
    BlockBuilder b;
    b.Put(config_block::kCamRoiWidth, 1280).Put(config_block::kCamRoiHeight, 720);
    const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
    // The positions below follow from these maxima, so the test stops here if they differ.
    // Centring gives (1504 - 1280) / 2 = 112 and (1128 - 720) / 2 = 204.
    ASSERT_EQ(r.nMaxWidth, 1504u);
    ASSERT_EQ(r.nMaxHeight, 1128u);
    EXPECT_EQ(r.nRoiX, 112u);
    EXPECT_EQ(r.nRoiY, 204u);
    EXPECT_EQ(r.nRoiWidth, 1280u);
    EXPECT_EQ(r.nRoiHeight, 720u);
    // The same block through the second conversion.
    _CAMERA_SETTINGS ex{};
    c.cam.ConvertConfigStructEx(b.bytes, &ex);
    EXPECT_EQ(ex.nRoiX, 112u);
    EXPECT_EQ(ex.nRoiWidth, 1280u);
    // Binned, the camera's window is taken as it is, not divided again.
    b.Put(config_block::kBinning, 1).Put(config_block::kCamRoiWidth, 640).Put(config_block::kCamRoiHeight, 480);
    const _CAMERA_SETTINGS binned = c.cam.ConvertConfigStruct(b.bytes);
    EXPECT_EQ(binned.nRoiWidth, 640u);
    EXPECT_EQ(binned.nRoiHeight, 480u);
    // Uses the converted record's own maximum, so the check is that the window is centred,
    // whatever the maximum is with binning.
    EXPECT_EQ(binned.nRoiX, (binned.nMaxWidth - 640) / 2);
}

TEST(ConfigBlock, WindowsThatWouldWrapReadZero) {
    Camera c(21, 1504, 1128);
    _CAMERA_SETTINGS r = c.Settings();
    r.nBinning = 0;
    // In 32-bit unsigned arithmetic (1504 - 2000) / 2 would be 2147483400, a start far outside the
    // sensor; the window must start at 0.
    c.cam.FixCameraResolutionAndRecordMode(&r, 2000, 1500);  // larger than the maximum
    EXPECT_EQ(r.nRoiX, 0u);
    EXPECT_EQ(r.nRoiY, 0u);

    Camera j3s(40, 1280, 1024);  // real size: the clamp takes 32 columns and the dark rows
    j3s.File().bRealSize = 1;
    j3s.cam.m_Sensor.m_nDarkRows = 8;
    j3s.Resolve();
    _CAMERA_SETTINGS s = j3s.Settings();
    s.nRoiWidth = 16;
    s.nRoiHeight = 4;
    // 16 - 32 columns and 4 - 8 rows would both go below zero, so each size stops at 0.
    j3s.cam.FixCameraResolutionAndRecordMode(&s, 0, 0);
    EXPECT_EQ(s.nRoiWidth, 0u);
    EXPECT_EQ(s.nRoiHeight, 0u);
    // The call edits the record in place, so the sizes are set again. This time the clamp has
    // room: 640 - 32 = 608 and 488 - 8 = 480.
    s.nRoiWidth = 640;
    s.nRoiHeight = 488;
    j3s.cam.FixCameraResolutionAndRecordMode(&s, 0, 0);
    EXPECT_EQ(s.nRoiWidth, 608u);
    EXPECT_EQ(s.nRoiHeight, 480u);
}

TEST(ConfigBlock, ABinningBeyondTheSensorReadsNone) {
    Camera c;
    BlockBuilder b;
    b.Put(config_block::kBinning, 0xFFFFFFFF).Put(config_block::kRoiWidth, 640).Put(config_block::kRoiHeight, 480);
    b.Put(config_block::kRoiX, 64);
    const _CAMERA_SETTINGS r = c.cam.ConvertConfigStruct(b.bytes);
    // The oversized binning is dropped before it can scale anything, so size and position keep the
    // block's values.
    EXPECT_EQ(r.nBinning, 0u);
    EXPECT_EQ(r.nRoiWidth, 640u) << "not divided";
    EXPECT_EQ(r.nRoiX, 64u);
}

TEST(ConfigBlock, TheRawFilePlayerKeepsTheRoi) {
    Camera c(40, 1280, 1024);
    c.cam.m_Id.m_nInterface = 4;
    c.cam.m_Sensor.m_nDarkRows = 8;
    c.Resolve();
    _CAMERA_SETTINGS r = c.Settings();
    r.nRoiWidth = 640;
    r.nRoiHeight = 488;
    r.nRecMode = 1;
    r.nTrigInCfg = 2;
    // The 800 x 600 passed in must not replace the window, and the 8 dark rows must not be taken
    // off its 488 rows.
    c.cam.FixCameraResolutionAndRecordMode(&r, 800, 600);
    EXPECT_EQ(r.nRoiWidth, 640u);
    EXPECT_EQ(r.nRoiHeight, 488u);
    EXPECT_EQ(r.nFlags1 & 0x60u, 0x60u) << "flags still follow the modes";
    // The mask leaves bit 1 out of the check: bits 0 and 2 must be set and bit 3 clear.
    EXPECT_EQ(r.nFlags2 & 0xDu, 0x5u);
}

}  // namespace
