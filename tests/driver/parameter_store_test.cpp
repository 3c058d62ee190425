// The camera object's parameter store and read on a fake port: range checks,
// the stores with their side effects, the derived reads, the live set and get
// under the port lock, validation and the refresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Pixform.h"
#include "driver/private_parameters.h"
#include "tests/support/camera_object_fixture.h"

namespace {

// The sensor's full size. Expected regions are worked out from it, so changing it also changes
// numbers written out in the tests, such as the width of 280 left beyond x = 1000.
constexpr uint32_t kWidth = 1280, kHeight = 1024;

// A camera of a model code as Open would leave it: 100 MHz clock, one cycle a
// step, 1000 ns minimum exposure, a record whose maxima are the sensor's.
class ParamCamera : public qvtest::CameraObjectFixture {
public:
    // The identity, clock and defaults are laid first, then Resolve runs, and the record is copied
    // last. A test that changes the sub-model afterwards has to call Resolve again.
    explicit ParamCamera(uint32_t model, uint32_t firmware = 150, uint32_t newGen = 1, uint32_t hwVersion = 130)
        : CameraObjectFixture(model, kWidth, kHeight) {
        cam.m_Id.m_nFirmware = firmware;
        cam.m_Id.m_bNewGen = newGen;
        cam.m_Id.m_nHwVersion = hwVersion;
        _CAMERA_FILE& f = File();
        // 100 MHz with a divider of 1 makes a step 10 ns long. The step counts expected below rest
        // on this: 50'000 ns are 5000 steps.
        f.nClockHz = 100'000'000;
        f.nClockDivider = 1;
        f.nMinExposureNs = 1000;
        f.nMinExposureSteps = 10;
        f.nMaxPeriodSteps = 0x3FFFFFF;
        Settings().nMaxWidth = kWidth;
        Settings().nMaxHeight = kHeight;
        // The defaults a camera's open would give, as far as validation reads them.
        _CAMERA_SETTINGS& d = cam.m_Settings.m_DefSettings;
        d.nExposureNs = 10'000;
        d.nPeriodNs = 1'000'000;
        d.nFrames = 100;
        d.nImgZoom = 100;
        d.nNetPerform = 100;
        d.wGamma = d.wGamma1 = 10;
        d.wGammaLevel = 768;
        d.wGammaLevel1 = 64;
        d.nBrightness = 25;
        d.nContrast = 10;
        d.nHue = 180;
        d.nSaturation = 10;
        Resolve();
        // Starts the caller's record as an exact copy of the camera's settings, which lets a test
        // compare the two byte by byte to show that nothing was stored.
        record = Settings();
    }
    // Stores into the caller's record, not into the camera's current settings. A test that needs
    // both alike copies the record over itself.
    QV_ERROR Set(QV_PARAM id, uint32_t value) { return cam.SetParameter(&record, id, value); }
    uint32_t Get(QV_PARAM id, QV_ERROR expected = QV_ERR_NONE) {
        // A marker that shows whether the read wrote anything. Some reads succeed without giving a
        // value, and the tests then expect this number back, which a start value of 0 would hide.
        uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(cam.GetParameter(&record, id, &value), expected) << "id " << id;
        return value;
    }

    _CAMERA_SETTINGS record{};
};

// Three kinds of refusal are told apart: a value out of range, a read-only id, and an id this
// camera does not have. The exposure of 999 is one below the 1000 ns minimum set by the
// constructor.
TEST(ParameterStore, RefusalsComeFromTheAttributes) {
    ParamCamera c(20);
    EXPECT_EQ(c.Set(QVP_BINNING, 5), QV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(c.Set(QVP_MAX_WIDTH, 8), QV_ERR_READ_ONLY);
    EXPECT_EQ(c.Set(QVP_MARKER_VAL, 1), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.Set(29, 0), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.Set(1051, 0), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.Set(QVP_ROIWIDTH, 15), QV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(c.Set(QVP_EXPOSURE, 999), QV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(std::memcmp(&c.record, &c.Settings(), sizeof c.record), 0) << "refusals store nothing";
}

// What is read back need not be what was set. Model 20 replaces a ratio of 50 by 100, and an
// exposure of 1'234'567 ns reads as 1'235'000 because the read rounds to the nearest 1000 while
// the record keeps the exact number.
TEST(ParameterStore, StoresReadBackAsTheCameraKeepsThem) {
    struct Case {
        const char* what;
        uint32_t model;
        QV_PARAM id;
        uint32_t value, readBack;
    };
    const Case cases[] = {
        {"compression ratio replaced on a model-20 camera", 20, QVP_CMP_RATIO, 50, 100},
        {"exposure rounded to 1000 ns", 20, QVP_EXPOSURE, 1'234'567, 1'235'000},
        {"plain field", 20, QVP_SATURATION, 17, 17},
        {"gamma low half", 20, QVP_GAMMA, 22, 22},
        {"second gamma high half", 20, QVP_GAMMA1, 33, 33},
        {"paint word", 20, 145, 300, 300},
        {"private word", 20, 1070, 2048, 2048},
        {"kept dot correction", 20, QVP_DOT_CORRECTION, 0, 0},
        {"signed image offset", 20, QVP_IMAGE_OFFSET, 0xFFFFFFF0, 0xFFFFFFF0},
        {"period", 20, QVP_PERIOD, 2'000'000, 2'000'000},
    };
    for (const Case& c : cases) {
        // A new camera for each case, so that the side effects of one store cannot change what the
        // next one reads.
        ParamCamera cam(c.model);
        EXPECT_EQ(cam.Set(c.id, c.value), QV_ERR_NONE) << c.what;
        EXPECT_EQ(cam.Get(c.id), c.readBack) << c.what;
    }
}

TEST(ParameterStore, FieldsTheStoresKeepInStep) {
    ParamCamera c(20);
    // In exposure mode 3 the frame count is stored doubled, so 100 becomes 200, and the read
    // returns the stored number.
    c.record.nExpMode = 3;
    ASSERT_EQ(c.Set(QVP_FRAMES, 100), QV_ERR_NONE);
    EXPECT_EQ(c.record.nFrames, 200u);
    EXPECT_EQ(c.Get(QVP_FRAMES), 200u) << "the read does not halve";

    // x has to be set before the width, because the width is cut against the x already in the
    // record: 1280 - 1000 leaves 280 of the 600 asked for.
    ASSERT_EQ(c.Set(QVP_ROIX, 1000), QV_ERR_NONE);
    ASSERT_EQ(c.Set(QVP_ROIWIDTH, 600), QV_ERR_NONE);
    EXPECT_EQ(c.record.nRoiWidth, 280u) << "cut to what is left beyond x";
    ASSERT_EQ(c.Set(QVP_ROIHEIGHT, 100), QV_ERR_NONE);
    // The pixel count follows the cut width, not the requested one: 280 * 100.
    EXPECT_EQ(c.record.nRoiPixels, 28000u);

    ASSERT_EQ(c.Set(QVP_EXPOSURE, 1'234'567), QV_ERR_NONE);
    EXPECT_EQ(c.record.nExposureNs, 1'234'567u);
    EXPECT_EQ(c.record.nExposureSteps, 123'457u);  // 10 ns steps, nearest

    // Both shock values share one word: the threshold in bits 0-7, the time in bits 8-15, and
    // 0x5555 in the high half. Storing the time must leave the threshold in place.
    ASSERT_EQ(c.Set(QVP_SHOCK_THR, 0x7F), QV_ERR_NONE);
    ASSERT_EQ(c.Set(QVP_SHOCK_TIME, 0xA5), QV_ERR_NONE);
    EXPECT_EQ(c.record.nShock, 0x5555A57Fu);
    EXPECT_EQ(c.Get(QVP_SHOCK_THR), 0x7Fu);
    EXPECT_EQ(c.Get(QVP_SHOCK_TIME), 0xA5u);

    // The depth is kept twice and also moves the image format to 1, so one store has to change all
    // three fields together.
    ASSERT_EQ(c.Set(QVP_PIX_DEPTH, 16), QV_ERR_NONE);
    EXPECT_EQ(c.record.nPixDepth, 16u);
    EXPECT_EQ(c.record.nPixDepthCopy, 16u);
    EXPECT_EQ(c.record.nImgFormat, 1u);

    ASSERT_EQ(c.Set(QVP_PROP_ABORT, 1), QV_ERR_NONE);
    EXPECT_EQ(c.record.nPropWrBlk, 1u);
    // This id can be set but not read: the store above reached nPropWrBlk, yet the read is
    // refused.
    c.Get(QVP_PROP_ABORT, QV_ERR_NOT_SUPPORTED);
}

// The caller works with an index while the record holds the size in bytes: index 3 is stored as
// 5768, and the read looks the index up again. A size without an index still reads with success
// but leaves the caller's value untouched.
TEST(ParameterStore, DatagramSizeByItsIndex) {
    ParamCamera c(20, 150, 1, 122);
    ASSERT_EQ(c.Set(QVP_DGR_SIZE, 3), QV_ERR_NONE);
    EXPECT_EQ(c.record.nDgrSize, 5768u);
    EXPECT_EQ(c.Get(QVP_DGR_SIZE), 3u);
    c.record.nDgrSize = 1500;  // not a size of the table: the value stays as it was
    EXPECT_EQ(c.Get(QVP_DGR_SIZE), 0xDEADBEEFu);
}

// The id gives the place within a set and nGain picks the set. 1015 is word 5 counted from 1010,
// and 1031 is word 1 of the second group, counted from 1030.
TEST(ParameterStore, TheDacWordsOfTheCurrentGainLevel) {
    ParamCamera c(20);
    c.record.nGain = 2;
    ASSERT_EQ(c.Set(1015, 777), QV_ERR_NONE);
    ASSERT_EQ(c.Set(1031, 888), QV_ERR_NONE);
    EXPECT_EQ(c.record.anDacSets[2][5], 777u);
    EXPECT_EQ(c.record.anDacExSets[2][1], 888u);
    // The store also raises this flag in the control state, besides changing the record.
    EXPECT_EQ(c.cam.m_Control.m_bWriteDACs, 1u);
    EXPECT_EQ(c.Get(1015), 777u);
    c.record.nGain = 9;  // outside 0-3: level 0
    ASSERT_EQ(c.Set(1010, 5), QV_ERR_NONE);
    EXPECT_EQ(c.record.anDacSets[0][0], 5u);
}

TEST(ParameterStore, SideEffectsReachTheCamera) {
    ParamCamera c(20);
    c.record.nMtCfg = 2;
    ASSERT_EQ(c.Set(QVP_MT_CFG, 0), QV_ERR_NONE);
    ASSERT_EQ(c.Set(QVP_CAMERA_PARAM_127, 9), QV_ERR_NONE);
    ASSERT_EQ(c.Set(2005, 0x04030201), QV_ERR_NONE);
    ASSERT_EQ(c.Set(2036, 1), QV_ERR_NONE);
    ASSERT_EQ(c.Set(2000, 1), QV_ERR_NONE);
    EXPECT_EQ(c.fake.registerWrites, (std::vector<qvtest::FakePort::RegisterWrite>{{0x3A0, 0}}));
    // Exact lists are compared, so an extra write or another order fails as well. Id 127 keeps its
    // number, 2005 goes out as 128 and 2036 as 140, while 2000 shows up as a flash operation
    // instead.
    EXPECT_EQ(c.fake.portParameterWrites,
              (std::vector<std::pair<uint32_t, uint32_t>>{{127, 9}, {128, 0x04030201}, {140, 1}}));
    EXPECT_EQ(c.fake.flashOperations, (std::vector<std::pair<uint32_t, uint8_t>>{{7, 1}}));
    EXPECT_EQ(c.Get(2005), 0x04030201u);
    // The word given to 2005 is split into bytes, lowest first: 0x04030201 puts 1 into the first
    // phase offset and 4 into the fourth.
    EXPECT_EQ(c.cam.m_Sensor.m_anExpPhaseOfs[0], 1u);
    EXPECT_EQ(c.cam.m_Sensor.m_anExpPhaseOfs[3], 4u);
}

// Ids that only pass their value on reach the camera parameter each stands for:
// 2036 and 2039 always, 2012 to 2014 on the raw-file player (2014 told first).
TEST(ParameterStore, IdsPassedOnReachTheirCameraParameters) {
    ParamCamera c(20);
    ASSERT_EQ(c.Set(2036, 1), QV_ERR_NONE);
    ASSERT_EQ(c.Set(2039, 1), QV_ERR_NONE);
    ASSERT_EQ(c.Set(2012, 11), QV_ERR_NONE);
    EXPECT_EQ(c.fake.portParameterWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{140, 1}, {506, 1}}))
        << "a camera keeps 2012 to itself";

    ParamCamera player(20);
    // The interface is changed after the constructor's Resolve and none follows, so the stores
    // must go by the identity as it stands at the call.
    player.cam.m_Id.m_nInterface = 4;  // the raw-file player
    ASSERT_EQ(player.Set(2012, 11), QV_ERR_NONE);
    ASSERT_EQ(player.Set(2013, 12), QV_ERR_NONE);
    ASSERT_EQ(player.Set(2014, 13), QV_ERR_NONE);
    EXPECT_EQ(player.fake.portParameterWrites,
              (std::vector<std::pair<uint32_t, uint32_t>>{{501, 11}, {502, 12}, {503, 13}}));
}

TEST(ParameterStore, TheJ6FrameWordAndItsRegister) {
    ParamCamera c(21);
    // The register starts with other bits set to show that the store changes bit 1 alone: 0x11
    // becomes 0x13 and then 0x11 again.
    c.fake.registers[0x400] = 0x11;
    ASSERT_EQ(c.Set(QVP_J6_FRAMES, 1), QV_ERR_NONE);
    EXPECT_EQ(c.cam.m_Params.m_bJ6PlainFrames, 1u) << "1: plain 12-bit frames";
    EXPECT_EQ(c.fake.registers[0x400], 0x13u);
    ASSERT_EQ(c.Set(QVP_J6_FRAMES, 0), QV_ERR_NONE);
    EXPECT_EQ(c.fake.registers[0x400], 0x11u);
    EXPECT_EQ(c.Get(QVP_J6_FRAMES), 0u);
}

TEST(ParameterStore, ACompressionRatioOfZeroGivesTheLargestValue) {
    // The ratio comes with the caller's record, never checked: 0 or a tiny one
    // would make e^(256 / ratio) too large for the word.
    for (const uint32_t ratio : {0u, 1u, 5u}) {
        ParamCamera c(20);
        c.record.nCmpRatio = ratio;
        // Setting the gain recomputes nCmpValue from the ratio in the record, so a bad ratio
        // reaches the formula without passing the range check of its own id. Even a ratio of 5
        // gives e^51.2, far beyond 32 bits, and the result is held at the largest word.
        ASSERT_EQ(c.Set(QVP_GAIN, 1), QV_ERR_NONE);
        EXPECT_EQ(c.record.nCmpValue, 0xFFFFFFFFu) << ratio;
    }
    ParamCamera c(18, 150, 0);  // keeps its own ratio
    c.cam.m_Id.m_nSubModel = 1;
    // The sub-model was changed after the constructor resolved the camera, so it must be resolved
    // again before the ratio is set.
    c.Resolve();
    ASSERT_EQ(c.Set(QVP_CMP_RATIO, 100), QV_ERR_NONE);
    // e^2.56 is about 12.94, and the sum of 72.94 is cut to 72, not rounded.
    EXPECT_EQ(c.record.nCmpValue, 72u);  // e^2.56 + 60
}

TEST(ParameterStore, AnRoiCornerPastTheMaximumLeavesNoSize) {
    ParamCamera c(20);
    // x is 1300 on a sensor 1280 wide. An unsigned 1280 - 1300 would wrap to a huge remainder and
    // let the width of 100 through; the store must succeed with a width of 0 instead. The y case
    // below sits exactly on the edge, where nothing is left either.
    c.record.nRoiX = kWidth + 20;  // from a record of another binning
    ASSERT_EQ(c.Set(QVP_ROIWIDTH, 100), QV_ERR_NONE);
    EXPECT_EQ(c.record.nRoiWidth, 0u);
    c.record.nRoiY = kHeight;
    ASSERT_EQ(c.Set(QVP_ROIHEIGHT, 100), QV_ERR_NONE);
    EXPECT_EQ(c.record.nRoiHeight, 0u);
}

TEST(ParameterRead, BoardTemperatureOfTheJ6Thermistor) {
    struct Case {
        uint32_t camera, hundredths;
    };
    // The camera's words are counts times 16, the last with its low four bits set as well. Results
    // are in hundredths of a degree, and a higher count means a colder board: 2521 gives 23.00 and
    // 2226 gives 60.00.
    const Case cases[] = {{2521 * 16, 2300}, {2226 * 16, 6000}, {2510 * 16 + 15, 2380}};
    for (const Case& t : cases) {
        ParamCamera c(21, 82, 0);
        c.fake.parameters[QVP_TEMPERATURE2] = t.camera;
        EXPECT_EQ(c.Get(QVP_BOARD_TEMP), t.hundredths) << t.camera;
    }
    // Firmware 81 is refused where 82 is read. The refusal also writes 0 over the caller's value,
    // so the marker does not survive here.
    ParamCamera early(21, 81, 0);
    EXPECT_EQ(early.Get(QVP_BOARD_TEMP, QV_ERR_NOT_SUPPORTED), 0u);
}

TEST(ParameterRead, ThePolynomialPointStaysInsideItsBuffers) {
    ParamCamera c(21);
    c.cam.m_Sensor.m_bCalibFmt2 = 1;
    auto& buffers = c.cam.m_Cal.m_apMultiPscBuf;
    // A gain level owns four buffers in a row starting at four times the level, so level 1 has 4
    // to 7. Each gets three points, and the last one, index 2, is given a known value.
    for (uint32_t b = 4; b < 8; ++b) {  // gain level 1
        ASSERT_TRUE(buffers[b].Allocate(3));
        buffers[b].Data()[2] = 0.25f * static_cast<float>(b);
    }
    // The read takes the gain level from the camera's current settings; the caller's record is not
    // changed here.
    c.File().Settings.nGain = 1;
    ASSERT_EQ(c.Set(2025, 2), QV_ERR_NONE);
    // Two coefficients are packed into one word as fixed point with 1024 for 1.0: the second
    // buffer of the pair in the high half, the first in the low half.
    EXPECT_EQ(c.Get(2026), (uint32_t{1280} << 16) | 1024u);  // buffers 4 and 5: 1.0 and 1.25
    EXPECT_EQ(c.Get(2027), (uint32_t{1792} << 16) | 1536u);  // buffers 6 and 7: 1.5 and 1.75
    ASSERT_EQ(c.Set(2025, 3), QV_ERR_NONE);                  // past the points held
    EXPECT_EQ(c.Get(2026), 0xDEADBEEFu);
    // The store accepts any index, so the bound has to be checked by the read, even for the
    // largest 32-bit number.
    ASSERT_EQ(c.Set(2025, 0xFFFFFFFF), QV_ERR_NONE);
    EXPECT_EQ(c.Get(2027), 0xDEADBEEFu);
    // Index 0 is a valid point again, so the reads that follow can fail on the gain level alone.
    ASSERT_EQ(c.Set(2025, 0), QV_ERR_NONE);
    // Buffers 60-63 lie past the slots, where the reference frames are kept.
    for (uint32_t r = 0; r < 4; ++r) ASSERT_TRUE(c.FillBank(c.cam.m_Cal.m_apRefBuf, r, 4, 0x3F80));
    c.File().Settings.nGain = 15;
    EXPECT_EQ(c.Get(2026), 0xDEADBEEFu);
    EXPECT_EQ(c.Get(2027), 0xDEADBEEFu);
    c.File().Settings.nGain = 2;  // slots without buffers
    EXPECT_EQ(c.Get(2027), 0xDEADBEEFu);
}

// With 7 and 3 in the two registers and 10 frames the position is 6, which equals 3 - 7 + 10. A
// frame count of 0 must give 0 with the same registers, without dividing by it.
TEST(ParameterRead, TheRingPositionWithoutFramesIsZero) {
    ParamCamera c(30);
    c.fake.registers[0x84030050] = 7;
    c.fake.registers[0x8403004C] = 3;
    c.File().Settings.nFrames = 10;
    EXPECT_EQ(c.Get(2035), 6u);
    c.File().Settings.nFrames = 0;
    EXPECT_EQ(c.Get(2035), 0u);
}

TEST(ParameterRead, ReadsOfTheObjectAndThePort) {
    ParamCamera c(20);
    c.cam.m_LastFrame.m_nFrameMarker = 0x2000123;
    EXPECT_EQ(c.Get(QVP_MARKER_VAL), 0x2000123u) << "the marker of the last frame read";
    // Having no latest frame is not an error: the read succeeds with 0.
    c.fake.latestFrameIndex.reset();
    EXPECT_EQ(c.Get(QVP_LATEST_FRM_IDX), 0u);
    c.fake.latestFrameIndex = 41;
    EXPECT_EQ(c.Get(2032), 41u);
    EXPECT_EQ(c.Get(2033), 0u);
    c.Get(2015, QV_ERR_NOT_SUPPORTED);
    c.Get(1500, QV_ERR_NOT_SUPPORTED);
    c.Get(2043, QV_ERR_NOT_SUPPORTED);
    c.Get(QVP_BATTERY_STATUS, QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(c.Get(2038), 200u);
    EXPECT_EQ(c.Get(2040), 0u) << "no lens";
    EXPECT_EQ(c.Get(2042), 0u) << "the word after the lens state's last is none of its own";
    EXPECT_EQ(c.Get(2021), 1000u);
    c.Get(QVP_EXT_PERIOD);
    ParamCamera old(20, 66);
    EXPECT_EQ(old.Get(QVP_EXT_PERIOD, QV_ERR_NOT_SUPPORTED), 0u);
}

// The image size is counted wide: a region and format within the camera's
// maxima whose image passes 2^32 - 1 bytes has no size, rather than its count
// wrapped to 32 bits (40000 x 20000 in BGR48, 4 800 000 000 bytes, wraps to
// 505 032 704).
TEST(ParameterRead, AnImageSizeBeyond32BitsIsNone) {
    struct Case {
        uint32_t width, height, format, bytes;
    };
    constexpr Case kCases[] = {
        {40000, 20000, IMG_FMT_BGR48, 0},
        {40000, 20000, IMG_FMT_MONO16, 1'600'000'000},
        {32768, 32767, IMG_FMT_XRGB32, 4'294'836'224},  // 2^32 - 2^17
        {32768, 32768, IMG_FMT_XRGB32, 0},              // 2^32
        {65536, 65535, IMG_FMT_MONO8, 4'294'901'760},   // 2^32 - 2^16
    };
    for (const Case& k : kCases) {
        ParamCamera c(20);
        // A sensor that large: the region and format are what a settings write takes.
        c.File().nMaxWidth = c.record.nMaxWidth = k.width;
        c.File().nMaxHeight = c.record.nMaxHeight = k.height;
        ASSERT_EQ(c.Set(QVP_ROIWIDTH, k.width), QV_ERR_NONE);
        ASSERT_EQ(c.Set(QVP_ROIHEIGHT, k.height), QV_ERR_NONE);
        ASSERT_EQ(c.Set(QVP_IMG_FORMAT, k.format), QV_ERR_NONE);
        // Makes the camera's current settings equal to the record, so the size is counted from the
        // same region and format in both.
        c.Settings() = c.record;
        EXPECT_EQ(c.Get(QVP_FRAME_SIZE_IMG), k.bytes) << k.width << " x " << k.height << ", format " << k.format;
    }
}

// ---- the live set and get ----

TEST(ParameterLive, ListedIdsOnlyOnTheBinaryCameras) {
    ParamCamera p(20);
    EXPECT_EQ(p.cam.SetParameterToCamera(2015, 7), QV_ERR_NONE);
    // The image format is refused before the port is touched: one lock and one unlock are counted
    // for the two calls, and both belong to 2015.
    EXPECT_EQ(p.cam.SetParameterToCamera(QVP_IMG_FORMAT, 1), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(p.fake.portParameterWrites, (std::vector<std::pair<uint32_t, uint32_t>>{{133, 7}}));
    EXPECT_EQ(p.fake.locks, 1);
    EXPECT_EQ(p.fake.unlocks, 1);

    ASSERT_EQ(p.cam.SetParameterToCamera(QVP_EXPOSURE, 50'000), QV_ERR_NONE);
    EXPECT_EQ(p.File().Settings.nExposureNs, 50'000u) << "stored in the current settings";
    // The camera is sent steps while the settings keep nanoseconds: 50'000 ns go out as 5000.
    EXPECT_EQ(p.fake.portParameterWrites.back(), (std::pair<uint32_t, uint32_t>{1, 5000}));

    // Model 12 refuses even 2015, which model 20 passes on, and writes nothing to the port.
    ParamCamera kf(12);
    EXPECT_EQ(kf.cam.SetParameterToCamera(2015, 7), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(kf.fake.portParameterWrites.empty());
}

TEST(ParameterLive, ThreeFailedReadsFail) {
    ParamCamera c(20);
    uint32_t value = 0;
    // The fake holds no gain, so the read fails. It is tried three times within a single lock,
    // which must be released although the call fails.
    EXPECT_EQ(c.cam.GetParameterFromCamera(QVP_GAIN, &value), QV_ERR_FAILED);
    EXPECT_EQ(std::count(c.fake.calls.begin(), c.fake.calls.end(), "PoGetPortParameter"), 3);
    EXPECT_EQ(c.fake.unlocks, 1);
    EXPECT_FALSE(c.fake.Held());

    c.fake.parameters[QVP_PERIOD] = 200'000;  // steps
    ASSERT_EQ(c.cam.GetParameterFromCamera(QVP_PERIOD, &value), QV_ERR_NONE);
    EXPECT_EQ(value, 2'000'000u);
    // The camera's exposure includes the phase offset: 5100 - 100 = 5000 steps, or 50'000 ns.
    c.cam.m_Sensor.m_anExpPhaseOfs[0] = 100;
    c.fake.parameters[QVP_EXPOSURE] = 5100;  // firmware 150: the phase offset is the driver's to take off
    ASSERT_EQ(c.cam.GetParameterFromCamera(QVP_EXPOSURE, &value), QV_ERR_NONE);
    EXPECT_EQ(value, 50'000u);
}

// A timeout and a failure of the lock end alike, with a port error. No unlock may follow, because
// releasing a lock that was not obtained could end somebody else's hold.
TEST(ParameterLive, ALockNeverObtainedSendsAndReleasesNothing) {
    for (const auto script : {qvtest::FakePort::LockScript::TimeOut, qvtest::FakePort::LockScript::Fail}) {
        ParamCamera c(20);
        c.fake.lockScript = script;
        EXPECT_EQ(c.cam.SetParameterToCamera(2016, 1), QV_ERR_PORT);
        EXPECT_EQ(c.cam.SetParameterToCamera(QVP_EXPOSURE, 50'000), QV_ERR_PORT);
        uint32_t value = 0;
        EXPECT_EQ(c.cam.GetParameterFromCamera(QVP_GAIN, &value), QV_ERR_PORT);
        EXPECT_TRUE(c.fake.portParameterWrites.empty());
        EXPECT_EQ(std::count(c.fake.calls.begin(), c.fake.calls.end(), "PoGetPortParameter"), 0);
        EXPECT_EQ(c.fake.unheldUnlocks, 0);
        EXPECT_EQ(c.fake.unlocks, 0);
        // The exposure must not reach the current settings either, so they may change only once
        // the lock is held.
        EXPECT_NE(c.File().Settings.nExposureNs, 50'000u);
    }
}

// For this camera the live read is answered from the current settings, without locking the port.
TEST(ParameterLive, OtherCamerasReadTheCurrentSettings) {
    ParamCamera c(2, 150, 0);
    c.File().Settings.nSaturation = 12;
    uint32_t value = 0;
    EXPECT_EQ(c.cam.GetParameterFromCamera(QVP_SATURATION, &value), QV_ERR_NONE);
    EXPECT_EQ(value, 12u);
    EXPECT_EQ(c.fake.locks, 0);
}

// ---- validation and refresh ----

TEST(ParameterValidate, AValidatedRecordIsRepairedWithoutCorrections) {
    ParamCamera c(20);
    // The first pass marks the record as validated. Later passes then repair single fields instead
    // of taking the default processing.
    c.cam.ValidateSettings(&c.record);
    ASSERT_EQ(c.record.nValidated, SETTINGS_VALIDATED);
    c.record.nBrightness = 60;
    c.record.nHue = 361;
    // Brightness and hue out of range are put back to their defaults silently, with success
    // returned. A region width of 0 below is repaired too, but reported as an error, and a second
    // call with the repaired record succeeds.
    EXPECT_EQ(c.cam.ValidateSettings(&c.record), QV_ERR_NONE);
    EXPECT_EQ(c.record.nBrightness, 25u);
    EXPECT_EQ(c.record.nHue, 180u);

    c.record.nRoiWidth = 0;
    EXPECT_EQ(c.cam.ValidateSettings(&c.record), QV_ERR_BAD_RECORD_SIZE);
    EXPECT_EQ(c.record.nRoiWidth, c.record.nMaxWidth);
    EXPECT_NE(c.record.nRoiWidth, 0u);
    EXPECT_EQ(c.cam.ValidateSettings(&c.record), QV_ERR_NONE) << "the corrected record passes";
}

TEST(ParameterValidate, AnUnvalidatedRecordTakesTheDefaultProcessing) {
    ParamCamera c(20);
    c.cam.m_Settings.m_DefSettings.nBrightness = 30;
    c.cam.m_Settings.m_DefSettings.nCiMode = 0;
    // 3 would be a possible brightness, but the record was not validated yet, so the default of 30
    // replaces it.
    c.record.nBrightness = 3;
    c.record.bNoiseApsc = 1;
    c.cam.ValidateSettings(&c.record);
    EXPECT_EQ(c.record.nBrightness, 30u);
    EXPECT_EQ(c.record.nPipeFlags & 0x6000u, 0x6000u);
    EXPECT_EQ(c.record.bNoiseApsc, 0u);
    EXPECT_EQ(c.record.bNoiseSens, 1u);
    EXPECT_EQ(c.record.nValidated, SETTINGS_VALIDATED);
}

// A repaired field stays repaired in the record, so the error of each later call comes from the
// one fault set just before it.
TEST(ParameterValidate, CorrectionsOfModesAndDepths) {
    ParamCamera c(20);
    c.cam.ValidateSettings(&c.record);
    c.record.bPlus = 1;  // the camera has no plus mode
    EXPECT_EQ(c.cam.ValidateSettings(&c.record), QV_ERR_BAD_RECORD_SIZE);
    EXPECT_EQ(c.record.bPlus, 0u);
    c.record.nPixDepth = 14;  // above the sensor's 10 bits
    EXPECT_EQ(c.cam.ValidateSettings(&c.record), QV_ERR_BAD_RECORD_SIZE);
    EXPECT_EQ(c.record.nPixDepth, 10u);
    EXPECT_EQ(c.record.nImgFormat, 1u);
    c.record.nExposureNs = 10;
    EXPECT_EQ(c.cam.ValidateSettings(&c.record), QV_ERR_BAD_RECORD_SIZE);
    EXPECT_EQ(c.record.nExposureNs, 1000u);
}

TEST(ParameterValidate, TheRoiOfTheJ6) {
    ParamCamera old(21, 150, 0);
    old.cam.ValidateSettings(&old.record);
    old.record.nRoiWidth = 640;
    old.record.nRoiHeight = 480;
    // This camera's region is centred, so a corner of 0, 0 counts as wrong: with a maximum of 1280
    // x 1024, a region of 640 x 480 belongs at 320, 272. The second call succeeds because a
    // centred region is left as it is.
    old.record.nRoiX = old.record.nRoiY = 0;
    EXPECT_EQ(old.cam.ValidateSettings(&old.record), QV_ERR_BAD_RECORD_SIZE) << "centred: a correction";
    EXPECT_EQ(old.record.nRoiX, (old.record.nMaxWidth - 640) / 2);
    EXPECT_EQ(old.record.nRoiY, (old.record.nMaxHeight - 480) / 2);
    EXPECT_EQ(old.cam.ValidateSettings(&old.record), QV_ERR_NONE);

    // The size comes from the HD setting itself, 1600 x 1200 at the origin, even though the
    // fixture was built with 1280 x 1024.
    ParamCamera hd(21);
    hd.cam.m_Settings.m_DefSettings.nHdRoi = 2;  // an unvalidated record takes the default HD ROI
    hd.cam.ValidateSettings(&hd.record);
    EXPECT_EQ(hd.record.nRoiWidth, 1600u);
    EXPECT_EQ(hd.record.nRoiHeight, 1200u);
    EXPECT_EQ(hd.record.nRoiX, 0u);
    EXPECT_EQ(hd.record.nRoiY, 0u);
}

TEST(ParameterStore, PeriodCorrectionsOfTheDCamerasAndModel34) {
    struct Case {
        uint32_t model, hwVersion, sensorVariant, less;
    };
    // The correction depends on the model and, for model 7, on the hardware version: 22 steps at
    // version 10 and 70 at 11. Models 6 and 20 lose nothing.
    const Case cases[] = {{6, 10, 0, 0}, {7, 10, 0, 22}, {7, 11, 0, 70}, {8, 10, 1, 25}, {20, 10, 0, 0}};
    for (const Case& t : cases) {
        ParamCamera c(t.model, 150, 0, t.hwVersion);
        c.File().nSensorVariant = t.sensorVariant;
        uint32_t steps = 1000;
        c.cam.AdjustMPeriod(steps);
        EXPECT_EQ(steps, 1000 - t.less) << "model " << t.model;
    }
    ParamCamera shortest(7, 150, 0, 11);
    // 30 steps less 70 would wrap to a huge unsigned period, so the result stops at 0.
    uint32_t steps = 30;
    shortest.cam.AdjustMPeriod(steps);
    EXPECT_EQ(steps, 0u) << "a period shorter than the correction does not wrap";
    ParamCamera z(34);
    // The period goes first because the exposure correction looks at both. With 1'000'000 ns, an
    // exposure of 247'000 ns is 24'700 steps and gets 40 more, while 248'000 ns stays at its plain
    // 24'800.
    ASSERT_EQ(z.Set(QVP_PERIOD, 1'000'000), QV_ERR_NONE);
    ASSERT_EQ(z.Set(QVP_EXPOSURE, 247'000), QV_ERR_NONE);
    EXPECT_EQ(z.record.nExposureSteps, 24'740u) << "40 steps more at this pair";
    ASSERT_EQ(z.Set(QVP_EXPOSURE, 248'000), QV_ERR_NONE);
    EXPECT_EQ(z.record.nExposureSteps, 24'800u);
}

TEST(ParameterRefresh, ABusyCameraStillTakesTheRecord) {
    ParamCamera c(20);
    c.fake.HoldLockElsewhere();  // a recording holds the port
    c.record.nSaturation = 13;
    // The record is validated and made current although the port is busy, so a caller who sees
    // this error must not assume that the old settings still stand.
    EXPECT_EQ(c.cam.RefreshSettings(&c.record), QV_ERR_BUSY);
    EXPECT_EQ(c.record.nValidated, SETTINGS_VALIDATED);
    EXPECT_EQ(std::memcmp(&c.File().Settings, &c.record, sizeof c.record), 0) << "the refused record is current";
    EXPECT_TRUE(c.fake.portParameterWrites.empty()) << "nothing written";
    c.fake.ReleaseLockElsewhere();
}

}  // namespace
