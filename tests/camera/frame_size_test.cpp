// Real dimensions, magnification, frame size and frame source size per family,
// against sizes worked by hand from the conversions.
#include <gtest/gtest.h>

#include "camera/exposure_timing.h"
#include "camera/frame_size.h"
#include "camera/min_period.h"
#include "camera_fixture.h"

namespace {

using qvtest::CameraFixture;

// One camera and settings record; unlisted fields are 0.
struct CameraSetup {
    uint32_t model = 0, subModel = 0, newGen = 1, firmware = 0;
    uint32_t width = 0, height = 0, binning = 0, plus = 0, hdRoi = 0, depth = 8;
    uint32_t darkCols = 0, darkRows = 0, realSize = 0;
    uint32_t interfaceType = 1, memConfig = 0, capabilities = 0;
    uint32_t maxWidth = 0, maxHeight = 0, sensorVariant = 0, super1024 = 0, expMode = 0;
    uint32_t pipeFlags = 0;
};

CameraFixture Make(const CameraSetup& s) {
    CameraFixture c;
    c.id.modelCode = s.model;
    c.id.subModel = s.subModel;
    c.id.newGen = s.newGen;
    c.id.firmware = s.firmware;
    c.id.interfaceType = s.interfaceType;
    c.id.memConfig = s.memConfig;
    c.id.capabilities = s.capabilities;
    c.darkCols = s.darkCols;
    c.darkRows = s.darkRows;
    c.file.bRealSize = s.realSize;
    c.file.nMaxWidth = s.maxWidth;
    c.file.nMaxHeight = s.maxHeight;
    c.file.nSensorVariant = s.sensorVariant;
    c.file.bSuper1024 = s.super1024;
    _CAMERA_SETTINGS& S = c.file.Settings;
    S.nRoiWidth = s.width;
    S.nRoiHeight = s.height;
    S.nBinning = s.binning;
    S.bPlus = s.plus;
    S.nHdRoi = s.hdRoi;
    S.nPixDepth = s.depth;
    S.nExpMode = s.expMode;
    S.nPipeFlags = s.pipeFlags;
    return c;
}

TEST(RealDimensions, ByFamily) {
    struct Case {
        const char* what;
        CameraSetup s;
        uint32_t width, height;
    };
    const Case kCases[] = {
        {"J4: dark columns and rows, plus halves",
         {.model = 28, .width = 1024, .height = 1024, .plus = 1, .darkCols = 32, .darkRows = 8},
         1056,
         516},
        {"binning doubles the window", {.model = 28, .width = 512, .height = 512, .binning = 1}, 1024, 1024},
        {"J6 old generation: 32 dark columns", {.model = 21, .newGen = 0, .width = 700, .height = 500}, 732, 500},
        {"J3S window", {.model = 40, .width = 1280, .height = 1024, .darkCols = 42, .darkRows = 4}, 1066, 812},
        {"J3S real size",
         {.model = 40, .width = 1280, .height = 1024, .darkCols = 42, .darkRows = 4, .realSize = 1},
         1280,
         1024},
        {"J7 class 0, zoom index 0", {.model = 22, .width = 1920, .height = 1080}, 1024, 576},
        {"P5 HD window 3", {.model = 11, .width = 2560, .height = 1440, .hdRoi = 3, .darkCols = 16}, 2320, 1296},
        {"P5 without HD window", {.model = 11, .width = 2336, .height = 1728, .plus = 1, .darkCols = 16}, 2352, 864},
        {"Z5 resized", {.model = 29, .subModel = 1, .width = 3840, .height = 2160}, 2208, 1248},
        {"J10 resized", {.model = 30, .width = 3840, .height = 2400, .darkCols = 50, .darkRows = 8}, 2610, 1608},
        {"Z7 resized", {.model = 31, .width = 1920, .height = 1280, .darkCols = 32}, 1312, 856},
        {"TR7M resized", {.model = 37, .width = 1280, .height = 864}, 1088, 728},
        {"Z9 resized", {.model = 27, .width = 2560, .height = 1440, .plus = 1, .darkCols = 32}, 1952, 540},
        {"38 is never resized", {.model = 38, .width = 1920, .height = 1080, .darkCols = 32}, 1952, 1080},
        {"J3 index of the HD ROI",
         {.model = 9, .subModel = 3, .width = 1920, .height = 1080, .darkCols = 8},
         1280,
         720},
        {"J3 index 2", {.model = 9, .subModel = 0, .width = 1504, .height = 1128, .hdRoi = 2}, 1280, 960},
        {"J3 other HD ROI",
         {.model = 9, .subModel = 0, .width = 1280, .height = 1024, .plus = 1, .hdRoi = 1},
         1280,
         512},
        {"no conversion", {.model = 26, .width = 1280, .height = 1024, .darkCols = 8}, 1280, 1024},
    };
    for (const Case& k : kCases) {
        const CameraFixture c = Make(k.s);
        const roi::Size r = ComputeRealDimensions(c.View(), c.file.Settings);
        EXPECT_EQ(r.width, k.width) << k.what;
        EXPECT_EQ(r.height, k.height) << k.what;
    }
}

TEST(Magnification, OutputPerSensorWidth) {
    struct Case {
        const char* what;
        CameraSetup s;
        uint32_t factor;
    };
    const Case kCases[] = {
        {"Z7: 1920 over 1280", {.model = 31, .width = 1920, .height = 1280}, 15000},
        {"J3S: 1280 over 1024", {.model = 40, .width = 1280, .height = 1024}, 12500},
        {"P5 HD window 3: 2560 over 2304", {.model = 11, .width = 2560, .height = 1440, .hdRoi = 3}, 11111},
        {"P5 without HD window", {.model = 11, .width = 2560, .height = 1440}, 10000},
        {"real-size mode", {.model = 31, .width = 1920, .height = 1280, .realSize = 1}, 10000},
        {"no resizer", {.model = 26, .width = 1920, .height = 1280}, 10000},
        {"the unbinned ROI counts", {.model = 31, .width = 1920, .height = 1280, .binning = 1}, 15000},
        {"a sensor width of 0 divides nothing", {.model = 31, .width = 0, .height = 0}, 10000},
    };
    for (const Case& k : kCases) {
        const CameraFixture c = Make(k.s);
        EXPECT_EQ(ComputeMagnificationFactor(c.View(), c.file.Settings), k.factor) << k.what;
    }
}

struct SizeCase {
    const char* what;
    CameraSetup s;
    uint32_t bytes;
};

void ExpectFrameSizes(std::span<const SizeCase> cases, int fullSize = 0) {
    for (const SizeCase& k : cases) {
        const CameraFixture c = Make(k.s);
        EXPECT_EQ(ComputeFrameSize(c.View(), c.file.Settings, fullSize), k.bytes) << k.what;
    }
}

TEST(FrameSize, DocumentedExample) {
    // Code 28, new generation, 1024 x 1024, no dark pixels, transfer block 0:
    // ceil10(1024 x 1024) = 1310720, already a multiple of 1280.
    const SizeCase kCases[] = {
        {"code 28", {.model = 28, .width = 1024, .height = 1024}, 1310720},
        {"exposure mode 3 doubles", {.model = 28, .width = 1024, .height = 1024, .expMode = 3}, 2621440},
    };
    ExpectFrameSizes(kCases);
}

TEST(FrameSize, ByFamily) {
    const SizeCase kCases[] = {
        {"KF: W x H", {.model = 12, .newGen = 0, .width = 1504, .height = 1128}, 1696512},
        {"KF, exposure mode 3", {.model = 12, .newGen = 0, .width = 1504, .height = 1128, .expMode = 3}, 3393024},
        {"BN", {.model = 15, .newGen = 0, .width = 512, .height = 384}, 196608},
        {"PCI-X player: 2 W H up to 4096",
         {.model = 46, .newGen = 0, .width = 1280, .height = 721, .interfaceType = 4},
         1847296},
        {"PCI-X", {.model = 46, .newGen = 0, .width = 1280, .height = 720, .darkCols = 16}, 933120},
        {"oldest families: full width",
         {.model = 0, .newGen = 0, .width = 640, .height = 1024, .maxWidth = 1280},
         1310720},
        {"19, firmware 72: up to the block",
         {.model = 19, .newGen = 0, .firmware = 72, .width = 512, .height = 100, .maxWidth = 1024},
         128000},
        {"19, firmware 73: 1240 of 1280 bytes",
         {.model = 19, .newGen = 0, .firmware = 73, .width = 512, .height = 100, .maxWidth = 1024},
         133120},
        {"27-45 old generation: full width",
         {.model = 28, .newGen = 0, .width = 256, .height = 512, .maxWidth = 1024},
         524288},
        {"P5 HD window 3: 2304 x 1296 packed, up to 2048",
         {.model = 11, .width = 2560, .height = 1440, .hdRoi = 3},
         3733504},
        {"J6 old generation", {.model = 21, .newGen = 0, .width = 1504, .height = 1128}, 2545664},
        // The binned size is multiplied by k x k once more.
        {"J6 with binning", {.model = 21, .newGen = 0, .width = 752, .height = 564, .binning = 1}, 10180608},
        {"9, firmware 66, 24 bits", {.model = 9, .firmware = 66, .width = 1280, .height = 1024, .depth = 24}, 1310720},
        {"9, firmware 66, 10 bits", {.model = 9, .firmware = 66, .width = 1280, .height = 1024, .depth = 10}, 1638400},
        {"10, old generation", {.model = 10, .newGen = 0, .width = 1024, .height = 1024}, 1048576},
        {"J7 class 0 zoom 0: 1024 x 576", {.model = 22, .width = 1920, .height = 1080}, 737280},
        {"Z7: 856 x 1312 packed", {.model = 31, .width = 1920, .height = 1280, .darkCols = 32}, 1404160},
        {"TR7: 864 x 1216", {.model = 34, .firmware = 180, .width = 1440, .height = 1024}, 1313280},
        {"J4 with capability bit 9, full width",
         {.model = 28, .width = 1024, .height = 1024, .capabilities = 1u << 9, .maxWidth = 1024},
         1361920},
        {"J4 with capability bit 9",
         {.model = 28, .width = 512, .height = 1024, .capabilities = 1u << 9, .maxWidth = 1024},
         737280},
        {"J4 super-1024: 1016 reads 1024", {.model = 28, .width = 1016, .height = 1016, .super1024 = 1}, 1300480},
    };
    ExpectFrameSizes(kCases);
}

TEST(FrameSize, OlderPFamilyFirmwarePacksCompressedFrames) {
    // 18 old generation at 50 %: ceil10(100 x 1024) x 50 / 100 = 64000.
    CameraFixture c = Make({.model = 18, .newGen = 0, .firmware = 72, .width = 1024, .height = 100});
    c.file.Settings.nCmpRatio = 50;
    EXPECT_EQ(ComputeFrameSize(c.View(), c.file.Settings, 0), 64000u);
    c.id.firmware = 73;  // 51 blocks of 1260 bytes, 1280 each
    EXPECT_EQ(ComputeFrameSize(c.View(), c.file.Settings, 0), 65280u);
}

TEST(FrameSize, Tr7KeepsTheWindowInRecordMode2OfOlderFirmware) {
    CameraFixture c = Make({.model = 34, .firmware = 179, .width = 1440, .height = 1024});
    c.file.Settings.nRecMode = 2;
    EXPECT_EQ(ComputeFrameSize(c.View(), c.file.Settings, 0), 1843200u);  // ceil10(1024 x 1440)
}

TEST(FrameSize, FullSizeTakesTheMaximum) {
    const CameraFixture c = Make({.model = 28, .width = 640, .height = 480, .maxWidth = 1024, .maxHeight = 1024});
    EXPECT_EQ(ComputeFrameSize(c.View(), c.file.Settings, 1), 1310720u);
}

TEST(FrameSize, NewGenerationPlayedFromARecording) {
    const SizeCase kCases[] = {
        // (1024 + 16) x (100 + 2) x 5 / 4 = 132600, up to 512.
        {"code 11, 10 bits",
         {.model = 11, .width = 1024, .height = 100, .depth = 10, .darkCols = 16, .darkRows = 2, .interfaceType = 4},
         132608},
        {"code 37: dark columns, no dark rows",
         {.model = 37, .width = 1280, .height = 864, .darkRows = 8, .interfaceType = 4},
         1105920},
        {"memory configuration: up to 4096",
         {.model = 37, .width = 1280, .height = 865, .interfaceType = 4, .memConfig = 1},
         1110016},
    };
    ExpectFrameSizes(kCases);
}

void ExpectSourceSizes(std::span<const SizeCase> cases) {
    for (const SizeCase& k : cases) {
        const CameraFixture c = Make(k.s);
        EXPECT_EQ(ComputeFrameSourceSize(c.View(), c.file.Settings), k.bytes) << k.what;
    }
}

TEST(FrameSourceSize, ByFamily) {
    const SizeCase kCases[] = {
        {"KF: E0", {.model = 12, .newGen = 0, .width = 1504, .height = 1128}, 1696512},
        // The unbinned J6 window 784 x 564, 12 bits, times k x k.
        {"J6 with binning", {.model = 21, .newGen = 0, .width = 752, .height = 564, .binning = 1}, 2653056},
        {"P5 HD window 3", {.model = 11, .width = 2560, .height = 1440, .hdRoi = 3, .darkCols = 16}, 3758400},
        {"P5 with a sensor variant",
         {.model = 11, .width = 1024, .height = 100, .darkCols = 16, .sensorVariant = 1},
         130000},
        {"P5 without", {.model = 11, .width = 1024, .height = 100, .darkCols = 16}, 128000},
        {"J4 super-1024", {.model = 28, .width = 1016, .height = 1016, .super1024 = 1}, 1300480},
        {"J4", {.model = 28, .width = 1024, .height = 1024, .darkCols = 32, .darkRows = 8}, 1362240},
        {"19 old generation, firmware 72",
         {.model = 19, .newGen = 0, .firmware = 72, .width = 512, .height = 100, .maxWidth = 1024, .sensorVariant = 2},
         128000},
        {"19 old generation, firmware 73",
         {.model = 19, .newGen = 0, .firmware = 73, .width = 512, .height = 100, .maxWidth = 1024, .sensorVariant = 2},
         133120},
        {"10 old generation", {.model = 10, .newGen = 0, .width = 1024, .height = 100}, 102400},
        {"18 old generation, firmware 73",
         {.model = 18, .newGen = 0, .firmware = 73, .width = 1024, .height = 100},
         130560},
        {"9, firmware 67, HD ROI 2", {.model = 9, .firmware = 67, .width = 1504, .height = 1128, .hdRoi = 2}, 1536000},
        {"J3S", {.model = 40, .width = 1280, .height = 1024, .darkCols = 42, .darkRows = 4}, 1081990},
        {"Z7", {.model = 31, .width = 1920, .height = 1280, .darkCols = 32}, 1403840},
        {"TR7M, firmware 197: 128 more", {.model = 37, .firmware = 197, .width = 1280, .height = 864}, 990208},
        {"TR7M, firmware 196", {.model = 37, .firmware = 196, .width = 1280, .height = 864}, 990080},
        {"TR9M: 128 more", {.model = 42, .width = 2560, .height = 1440}, 2592128},
        {"38", {.model = 38, .width = 1920, .height = 1080}, 2592000},
        {"PCI-X", {.model = 46, .newGen = 0, .width = 1280, .height = 720, .darkCols = 16}, 933120},
    };
    ExpectSourceSizes(kCases);
}

TEST(FrameSourceSize, ByPixelDepth) {
    struct Case {
        uint32_t depth, bytes;
    };
    constexpr Case kCases[] = {{8, 100000}, {12, 150000}, {24, 100000}, {30, 125000}, {36, 150000}};
    for (const Case& k : kCases) {
        const CameraFixture c = Make({.model = 0, .newGen = 0, .width = 1000, .height = 100, .depth = k.depth});
        EXPECT_EQ(ComputeFrameSourceSize(c.View(), c.file.Settings), k.bytes) << k.depth << " bits";
    }
}

TEST(FrameSourceSize, RawPlayerPlusModeAlignsEachHalf) {
    // 25 x 40 = 1000 bytes: halves of 500, each raised to 512.
    const CameraFixture c = Make({.model = 0, .newGen = 0, .width = 25, .height = 40, .plus = 1, .interfaceType = 4});
    EXPECT_EQ(ComputeFrameSourceSize(c.View(), c.file.Settings), 1024u);
}

// The download stores every frame of an old-generation camera in a record
// raised to its alignment, in plus mode or not; the player steps by records.
TEST(FrameSourceSize, RawPlayerStepsByWholeRecords) {
    // 25 x 40 = 1000 bytes, one record of 1024; a camera steps by 1000.
    const CameraFixture played = Make({.model = 0, .newGen = 0, .width = 25, .height = 40, .interfaceType = 4});
    EXPECT_EQ(ComputeFrameSourceSize(played.View(), played.file.Settings), 1024u);
    const CameraFixture live = Make({.model = 0, .newGen = 0, .width = 25, .height = 40, .interfaceType = 1});
    EXPECT_EQ(ComputeFrameSourceSize(live.View(), live.file.Settings), 1000u);
}

TEST(FrameSourceSize, NewGenerationPlayedFromARecording) {
    const SizeCase kCases[] = {
        {"TR mini: two samples per pixel, unpacked",
         {.model = 37, .width = 1280, .height = 864, .depth = 10, .interfaceType = 4},
         2211840},
        // The TRMH body at firmware 197: 64 x 32 behind 64 dark columns is a
        // frame of 5 x 32 x 128 / 4 + 128 = 5248 bytes, more than two bytes a
        // pixel (4096): the download's record holds it whole, 8192 bytes.
        {"TR mini whose dark columns make the frame longer",
         {.model = 43,
          .firmware = 197,
          .width = 64,
          .height = 32,
          .depth = 10,
          .darkCols = 64,
          .interfaceType = 4,
          .memConfig = 7},
         8192},
        {"TR mini without dark columns",
         {.model = 43, .firmware = 197, .width = 64, .height = 32, .depth = 10, .interfaceType = 4, .memConfig = 7},
         4096},
        {"J6, 12 bits", {.model = 21, .width = 1504, .height = 1128, .depth = 12, .interfaceType = 4}, 2545152},
        {"calibration kept in the camera: 10 bits",
         {.model = 0, .width = 1000, .height = 100, .interfaceType = 4, .capabilities = 0x200},
         125440},
        // J8 class 0, zoom 0: resizer margins of 26 x 18 (memory configuration 2).
        {"J8 with resizer margins",
         {.model = 24, .width = 1600, .height = 1200, .interfaceType = 4, .memConfig = 2},
         1982464},
        {"J8, memory configuration 6",
         {.model = 24, .width = 1600, .height = 1200, .interfaceType = 4, .memConfig = 6},
         1921024},
        {"J7, memory configuration 1: the real window",
         {.model = 22, .width = 1920, .height = 1080, .interfaceType = 4, .memConfig = 1},
         589824},
    };
    ExpectSourceSizes(kCases);
}

// A TR-M frame is downloaded into a record of twice its pixels raised to 4096
// bytes, whatever its generation and whatever calibration the camera keeps:
// 256 x 24 is 12288 bytes, a whole number of pages (packed by 5/4 it would be
// 15360, raised to 16384; the camera's own memory holds 10-bit rows with 16
// or 64 dark samples and, from firmware 197, a 128-byte block).
TEST(FrameSourceSize, TrMiniPlayedStepsByItsRecord) {
    for (const uint32_t newGen : {0u, 1u})
        for (const uint32_t capabilities : {0u, 0x200u, 0x4000u, 0x4200u})
            for (const uint32_t model : {37u, 41u, 42u, 43u, 44u, 45u}) {
                const CameraFixture c = Make({.model = model,
                                              .newGen = newGen,
                                              .firmware = 200,
                                              .width = 256,
                                              .height = 24,
                                              .depth = 12,
                                              .darkCols = model == 41 ? 16u : 64u,
                                              .interfaceType = 4,
                                              .memConfig = 7,
                                              .capabilities = capabilities});
                EXPECT_EQ(ComputeFrameSourceSize(c.View(), c.file.Settings), 12288u)
                    << "model " << model << ", generation " << newGen << ", capabilities " << capabilities;
            }
}

// A recording of the download's own raw format (version 7) keeps each frame in
// a record of the size the download stored it in; the player steps by those
// records. In the camera's own geometry (calibration kept in the camera) the
// window is the region itself: the J3 HD body's 256 x 64 in 10-bit samples,
// 20480 bytes, where its window by index would be 1280 x 720; the J6's samples
// are 12 bits at any depth, 256 x 64 x 3 / 2 = 24576 bytes. A plus-mode frame
// is addressed as two records of half the frame: 10240 bytes, raised to 12288.
TEST(FrameSourceSize, RecordingsOfTheDownloadsFormatStepByItsRecords) {
    // clang-format off
    const SizeCase kCases[] = {
        {"J3 HD body in its own geometry",
         {.model = 9, .subModel = 3, .width = 256, .height = 64, .depth = 10, .realSize = 1, .interfaceType = 4,
          .memConfig = 7, .capabilities = 0x4000},
         20480},
        {"the same in plus mode",
         {.model = 9, .subModel = 3, .width = 256, .height = 64, .plus = 1, .depth = 10, .realSize = 1,
          .interfaceType = 4, .memConfig = 7, .capabilities = 0x4000},
         24576},
        {"J6 in its own geometry, 8 bits",
         {.model = 21, .width = 256, .height = 64, .depth = 8, .realSize = 1, .interfaceType = 4, .memConfig = 7,
          .capabilities = 0x4000},
         24576},
        // A frame the camera processed itself is read at its record's own
        // address on the player, plus mode or not: the stride is one record.
        {"processed by the camera, in plus mode",
         {.model = 9, .subModel = 3, .width = 256, .height = 64, .plus = 1, .depth = 10, .realSize = 1,
          .interfaceType = 4, .memConfig = 7, .capabilities = 0x4000, .pipeFlags = 0x80000000},
         12288},
    };
    // clang-format on
    ExpectSourceSizes(kCases);
}

// The sensor window behind a 1024 x 768 output of the 1280 x 864 TR sensors:
// the TR7 window is 864 x 648 (width (1024 x 38 / 45 + 31) & ~31, height
// (768 x 38 / 45 + 3) & ~3); the TR7M window with the mini rule (firmware
// variant byte 9) is 864 x 656, without it 864 x 648. Every rule that reads the
// window takes the camera's own; the frame in memory is sized by the TR7 window
// on every TR7-sensor camera.
TEST(SensorWindow, TheCamerasOwnFamilyInEveryRule) {
    struct Case {
        uint32_t model;
        uint8_t variantByte;
        uint32_t windowHeight;
    };
    constexpr Case kCases[] = {{34, 0, 648}, {35, 9, 648}, {37, 0, 648}, {37, 9, 656}, {44, 9, 656}};
    for (const Case& k : kCases) {
        CameraFixture c = Make({.model = k.model, .width = 1024, .height = 768});
        c.fwInfo[9] = k.variantByte;
        c.file.nClockHz = 1000000;  // 1 MHz, a row time of 1 step: 1000 ns a row
        c.SetSensorRegWord(4, 1);
        const CameraView cam = c.View();
        const _CAMERA_SETTINGS& S = c.file.Settings;
        const roi::Size real = ComputeRealDimensions(cam, S);
        EXPECT_EQ(real.width, 864u) << k.model;
        EXPECT_EQ(real.height, k.windowHeight) << k.model;
        EXPECT_EQ(RateLookupSize(cam, S), k.windowHeight) << k.model;
        EXPECT_EQ(ComputeSecondExposure(cam, S), k.windowHeight / 2 * 1000) << k.model;  // half the rows
        EXPECT_EQ(ComputeFrameSourceSize(cam, S), (k.windowHeight * 864 * 10 + 7) / 8) << k.model;
        // ceil10(648 x 864) = 699840, raised to 547 blocks of 1280.
        EXPECT_EQ(ComputeFrameSize(cam, S, 0), 700160u) << k.model;
        EXPECT_EQ(ComputeMagnificationFactor(cam, S), 11851u) << k.model;  // 1024 x 10000 / 864
    }
}

}  // namespace
