// Where a recorded frame lies and how it is stored, per family, and when a
// recording is split into segments: computed without a port from the camera's
// view.
#include <gtest/gtest.h>

#include <array>

#include "camera/models/model_traits.h"
#include "camera/recording/download_geometry.h"

namespace {

struct Camera {
    uint32_t model, firmware, newGen;
    uint32_t width = 64, height = 48;
    uint32_t interface = 1;
    uint32_t expMode = 0;
    uint32_t cmpRatio = 50;
    uint32_t darkCols = 0;
    uint32_t subModel = 0;
    uint32_t capabilities = 0;
    _CAMERA_FILE file{};
    std::array<uint8_t, 128> fwInfo{};
    std::array<uint8_t, 256> regs{};

    CameraView View() {
        file.Settings.nRoiWidth = width;
        file.Settings.nRoiHeight = height;
        file.Settings.nPixDepth = 8;
        file.Settings.nExpMode = expMode;
        file.Settings.nCmpRatio = cmpRatio;
        file.nMaxWidth = width;
        file.nMaxHeight = height;
        file.bRealSize = 1;
        const CameraTraits traits = ResolveCameraTraits({.model = model,
                                                         .subModel = subModel,
                                                         .sensorVariant = 0,
                                                         .hwRevision = 0,
                                                         .firmware = firmware,
                                                         .newGen = newGen != 0});
        return CameraView{.id = {.modelCode = model,
                                 .subModel = subModel,
                                 .firmware = firmware,
                                 .interfaceType = interface,
                                 .capabilities = capabilities,
                                 .newGen = newGen},
                          .traits = traits,
                          .file = file,
                          .fwInfo = std::span<const uint8_t, 128>(fwInfo),
                          .sensorRegs = std::span<const uint8_t, 256>(regs),
                          .darkCols = darkCols};
    }
};

struct GeometryCase {
    const char* what;
    uint32_t model, firmware, newGen, expMode;
    uint64_t start;
    uint32_t frame;
    DownloadFamily family;
    int64_t address;
    uint32_t frameSize, depth;
    bool pipelined, synchronous;
};

// 64 x 48 regions, binning 1, no dark columns or rows, native size.
// clang-format off
constexpr GeometryCase kCases[] = {
    // KF: frame number t; R4K(64 x 48 + 1024) = 4096; 8 bits.
    {"KF",          12, 80,  0, 0, 0x9000, 5, DownloadFamily::Text,           5,                4096, 8,  false, true},
    // PCI-X: frame number t; R4K(2 x 64 x 48) = 8192; 10 bits.
    {"PCI-X",       46, 80,  0, 0, 0x9000, 5, DownloadFamily::PciX,           5,                8192, 10, false, true},
    // TR9M (TRMH model, no conversion), firmware 197: stride 5 x 48 x 64 / 4 + 128 = 3968, pipelined.
    {"TR-M",        43, 197, 1, 0, 0x9000, 5, DownloadFamily::TrMini,         0x9000 + 5 * 3968, 8192, 12, true,  false},
    {"TR-M 196",    43, 196, 1, 0, 0,      1, DownloadFamily::TrMini,         3840,             8192, 12, false, false},
    // Old P3, frame 0: an estimate from pack10(64 x 48) = 3840 bytes at ratio 50 %: 1920 bytes in 1260-byte
    // packets of 1280 bytes: 2 x 1280 = 2560. S is the frame's own address.
    {"P estimate",  18, 80,  0, 0, 0x9000, 0, DownloadFamily::LengthPrefixed, 0x9000,           2560, 10, false, true},
    {"P given",     18, 80,  0, 0, 0x9000, 5000, DownloadFamily::LengthPrefixed, 0x9000,        5000, 10, false, true},
    // Firmware up to 72 fills whole packets: 1920 -> 2 x 1280.
    {"P fw 72",     18, 72,  0, 0, 0,      0, DownloadFamily::LengthPrefixed, 0,                2560, 10, false, true},
    // QV5: S + t x (L x 48) = 3072 bytes apart, R4K(3072) = 4096.
    {"QV5",          3, 80,  0, 0, 0x9000, 5, DownloadFamily::Oldest,         0x9000 + 5 * 3072, 4096, 8, false, false},
    // QV3: R4K(3072 / 4 x 5) = 4096.
    {"QV3",          1, 80,  0, 0, 0,      2, DownloadFamily::Oldest,         2 * 3072,         4096, 8,  false, false},
    // D: frame number t, and 2t for pairs.
    {"D",            7, 80,  0, 0, 0x9000, 5, DownloadFamily::Oldest,         5,                4096, 8,  false, false},
    {"D pairs",      7, 80,  0, 3, 0x9000, 5, DownloadFamily::Oldest,         10,               4096, 8,  false, false},
    // Z9 before the new generation: as the oldest, 2t for pairs.
    {"Z9 old pairs",27, 80,  0, 3, 0,      5, DownloadFamily::Oldest,         10 * 3072,        4096, 8,  false, false},
    // Z9, new generation: c = 64 x 48 x 5/4 = 3840 apart, R4K(64 x 48) = 4096 at 8 bits; pipelined above 153.
    {"Z9",          27, 150, 1, 0, 0x9000, 5, DownloadFamily::JGroup,         0x9000 + 5 * 3840, 4096, 8, false, false},
    {"Z9 154",      27, 154, 1, 0, 0,      1, DownloadFamily::JGroup,         3840,             4096, 8,  true,  false},
    // Pairs: 2t, R4K(64 x 48 x 5/4) = 4096 at 10 bits, never pipelined.
    {"Z9 pairs",    27, 154, 1, 3, 0,      1, DownloadFamily::JGroup,         2 * 3840,         4096, 10, false, false},
    // J5: pipelined above 123.
    {"J5 124",      11, 124, 1, 0, 0,      1, DownloadFamily::JGroup,         3840,             4096, 8,  true,  false},
    {"J5 123",      11, 123, 1, 0, 0,      1, DownloadFamily::JGroup,         3840,             4096, 8,  false, false},
};
// clang-format on

TEST(DownloadGeometry, PerFamilyAddressFrameSizeAndDepth) {
    for (const GeometryCase& c : kCases) {
        Camera cam{.model = c.model, .firmware = c.firmware, .newGen = c.newGen, .expMode = c.expMode};
        const DownloadGeometry g = ComputeDownloadGeometry(cam.View(), c.start, c.frame);
        EXPECT_EQ(g.family, c.family) << c.what;
        EXPECT_EQ(g.address, c.address) << c.what;
        EXPECT_EQ(g.frameSize, c.frameSize) << c.what;
        EXPECT_EQ(g.pixelDepth, c.depth) << c.what;
        EXPECT_EQ(g.pipelined, c.pipelined) << c.what;
        EXPECT_EQ(g.synchronous, c.synchronous) << c.what;
        EXPECT_GE(g.readBytes, g.frameSize) << c.what;
    }
}

// A TR-M record holds the whole frame the camera keeps: two bytes a pixel of
// the region, or more where the dark columns make the frame longer. The TRMH
// body's 64 x 32 region behind 64 dark columns at firmware 197 is a frame of
// 5 x 32 x 128 / 4 + 128 = 5248 bytes: records of 8192, where two bytes a
// pixel (4096) would cut the frame's last 1152 bytes.
TEST(DownloadGeometry, ATrMiniRecordHoldsTheWholeFrame) {
    struct Case {
        uint32_t width, height, darkCols;
        int64_t address;
        uint32_t frameSize;
    };
    constexpr Case kTrMiniCases[] = {
        {64, 32, 64, 5248, 8192},
        // 64 x 48 without dark columns: 3968 bytes apart, two bytes a pixel are 6144.
        {64, 48, 0, 3968, 8192},
        // 256 x 16 behind 64 dark columns: 6528 bytes apart, two bytes a pixel are 8192.
        {256, 16, 64, 6528, 8192},
    };
    for (const Case& c : kTrMiniCases) {
        Camera cam{
            .model = 43, .firmware = 197, .newGen = 1, .width = c.width, .height = c.height, .darkCols = c.darkCols};
        const DownloadGeometry g = ComputeDownloadGeometry(cam.View(), 0, 1);
        EXPECT_EQ(g.address, c.address) << c.width << " x " << c.height;
        EXPECT_EQ(g.frameSize, c.frameSize) << c.width << " x " << c.height;
        EXPECT_GE(g.readBytes, g.frameSize) << c.width << " x " << c.height;
    }
}

// The J3 body with the J4 sensor (sub-models 1 and 2) sends 10-bit samples in
// either generation: a 256 x 64 region without dark columns or rows is 16384
// samples, 20480 bytes apart and in records of 20480 bytes, 10 bits deep.
TEST(DownloadGeometry, J3BodyWithTheJ4SensorStoresTenBitSamples) {
    for (const uint32_t newGen : {0u, 1u})
        for (const uint32_t subModel : {1u, 2u}) {
            Camera cam{.model = 9,
                       .firmware = 150,
                       .newGen = newGen,
                       .width = 256,
                       .height = 64,
                       .subModel = subModel,
                       .capabilities = 0x4000};
            const DownloadGeometry g = ComputeDownloadGeometry(cam.View(), 0, 1);
            EXPECT_EQ(g.address, 20480) << "sub-model " << subModel << " generation " << newGen;
            EXPECT_EQ(g.frameSize, 20480u) << "sub-model " << subModel << " generation " << newGen;
            EXPECT_EQ(g.pixelDepth, 10u) << "sub-model " << subModel << " generation " << newGen;
        }
}

TEST(DownloadGeometry, FlashFilePlayerNeverPipelines) {
    Camera cam{.model = 27, .firmware = 200, .newGen = 1, .interface = 3};
    EXPECT_FALSE(ComputeDownloadGeometry(cam.View(), 0, 0).pipelined);
}

TEST(DownloadGeometry, OldPFamilyRingHoldsTwiceTheSamples) {
    // 2 x (64 x 48) bytes, halved in plus mode.
    Camera cam{.model = 18, .firmware = 80, .newGen = 0};
    EXPECT_EQ(ComputeDownloadGeometry(cam.View(), 0, 0).readBytes, 6144u);
    cam.file.Settings.bPlus = 1;
    EXPECT_EQ(ComputeDownloadGeometry(cam.View(), 0, 0).readBytes, 3072u) << "2 x 3072 / 2, above the estimate of 2560";
}

TEST(DownloadGeometry, SegmentedExactlyWhenASegmentHoldsFewerFramesThanTheTotal) {
    struct Case {
        uint64_t size;
        uint32_t total;
        bool pipelined;
        uint32_t perSegment;
        bool segmented;
    };
    // clang-format off
    constexpr Case kLayouts[] = {
        {3, 0x5555555, false, 0x5555555, false},   // exactly 0x0FFFFFFF bytes: one file
        {1 << 20, 256, false, 256, false},          // exactly 256 MiB: one file, as the player sees it
        {1 << 20, 257, false, 256, true},
        {4096, 65537, false, 65536, true},
        {4096, 65537, true, 65535, true},           // pipelined: the last segment would hold one frame
        {4096, 65536, true, 65536, false},
        {0x20000000, 3, false, 1, true},            // a frame larger than a segment: one per file
        {0x20000000, 1, false, 1, false},
    };
    // clang-format on
    for (const Case& c : kLayouts) {
        const DownloadLayout layout = ComputeDownloadLayout(c.size, c.total, c.pipelined);
        EXPECT_EQ(layout.framesPerSegment, c.perSegment) << c.size << " x " << c.total;
        EXPECT_EQ(layout.segmented, c.segmented) << c.size << " x " << c.total;
    }
}

}  // namespace
