// Live buffer, disk and memory capacity, streaming frames and the delivered
// image size.
#include <gtest/gtest.h>

#include "camera/memory_capacity.h"
#include "camera_fixture.h"
#include "fake_port_params.h"

namespace {

using qvtest::CameraFixture;
using qvtest::FakePortParams;

CameraFixture Camera(uint32_t model, uint32_t firmware) {
    CameraFixture c;
    c.id.modelCode = model;
    c.id.firmware = firmware;
    c.id.newGen = 1;
    c.id.interfaceType = 1;
    return c;
}

TEST(LiveBuffer, ByModel) {
    struct Case {
        const char* what;
        uint32_t model, firmware, interfaceType, block, bytes;
    };
    // Full frames: codes 0-8 (dc + maxW) x maxH = 1280 x 1024 = 1310720; code 26
    // 1280 x 1024 bytes at 8 bits. Sensor frames: code 28 1024 x 1024 x 10 bits
    // with 32 dark columns = 1351680, raised to the transfer block; code 37
    // 1280 x 864 with no dark columns = 1382400, raised to 4096 = 1384448.
    constexpr Case kCases[] = {
        {"code 1: 4 frames", 1, 0, 1, 0, 5242880},
        {"code 26: 12 frames", 26, 0, 1, 0, 15728640},
        {"code 0: 2 frames", 0, 0, 1, 0, 2621440},
        {"code 28 below firmware 154: 12 sensor frames", 28, 153, 1, 1000, 16224000},
        {"code 28 from firmware 154: 18, up to 16384", 28, 154, 1, 1000, 24346624},
        {"code 37: 150 sensor frames", 37, 200, 1, 0, 207667200},
        {"code 6: none", 6, 0, 1, 0, 0},
        {"code 47: none", 47, 0, 1, 0, 0},
        {"flash-file player: none", 28, 200, 3, 0, 0},
        {"raw-file player: none", 1, 0, 4, 0, 0},
    };
    for (const Case& k : kCases) {
        CameraFixture c = Camera(k.model, k.firmware);
        c.id.interfaceType = k.interfaceType;
        c.SetFwInfoWord(24, k.block);
        c.file.nMaxWidth = 1280;
        c.file.nMaxHeight = 1024;
        c.file.Settings.nPixDepth = 8;
        EXPECT_EQ(ComputeLiveBufSize(c.View()), k.bytes) << k.what;
    }
    CameraFixture trmh = Camera(43, 200);
    trmh.SetProductCodeTrmh();
    EXPECT_EQ(ComputeLiveBufSize(trmh.View()), 25165824u);
}

// Code 0 with 100000-byte frames: the live buffer is 2 full frames of 1000 x
// 100, and 1000 frames fit after it.
CameraFixture DiskCamera() {
    CameraFixture c = Camera(0, 0);
    c.id.newGen = 0;
    c.file.nMaxWidth = 1000;
    c.file.nMaxHeight = 100;
    c.file.Settings.nRoiWidth = 1000;
    c.file.Settings.nRoiHeight = 100;
    c.file.Settings.nPeriodNs = 1000000;  // 1000 frames per second: 1e8 bytes per second
    c.memSize = 200000 + 1000 * 100000ull;
    c.id.diskSize = 1000000000;
    return c;
}

TEST(DiskFrames, MemoryAbsorbsWhatTheDiskLags) {
    struct Case {
        uint32_t ssdSpeed;
        uint64_t frames;
    };
    // n = 1000, c = 768 - 256 = 512, disk frames 10000.
    constexpr Case kCases[] = {
        {200000000, 10000},                    // the disk keeps up
        {100000000, 10000}, {50000000, 1024},  // 512 x 1e8 / 5e7
        {99999999, 10000},                     // nearly keeps up: more than the disk holds
        {1000, 1000},                          // hardly any disk: the memory's own 1000
    };
    for (const Case& k : kCases) {
        CameraFixture c = DiskCamera();
        c.file.nSsdSpeed = k.ssdSpeed;
        EXPECT_EQ(ComputeMaxDiskFrames(c.View(), c.file.Settings), k.frames) << k.ssdSpeed;
    }
}

TEST(DiskFrames, NothingToDivide) {
    CameraFixture c = DiskCamera();
    c.file.nSsdSpeed = 50000000;
    c.id.diskSize = 0;
    EXPECT_EQ(ComputeMaxDiskFrames(c.View(), c.file.Settings), 0u);
    c = DiskCamera();
    EXPECT_EQ(ComputeMaxDiskFrames(c.View(), c.file.Settings), 0u);  // no disk speed
    c.file.nSsdSpeed = 50000000;
    c.file.Settings.nPeriodNs = 0;
    EXPECT_EQ(ComputeMaxDiskFrames(c.View(), c.file.Settings), 0u);  // no period
    c = DiskCamera();
    c.file.nSsdSpeed = 50000000;
    c.file.Settings.nRoiHeight = 0;
    EXPECT_EQ(ComputeMaxDiskFrames(c.View(), c.file.Settings), 0u);  // no frame size
    c = DiskCamera();
    c.file.nSsdSpeed = 50000000;
    c.memSize = 1000;  // smaller than the live buffer: nothing left, no wrap
    EXPECT_EQ(ComputeMaxDiskFrames(c.View(), c.file.Settings), 0u);
}

TEST(FrameCapacity, FromTheStartAddress) {
    CameraFixture c = DiskCamera();
    c.file.Settings.nStartAddrLo = 200000;
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 1000u);
    for (const uint32_t mode : {2u, 3u, 5u}) {
        c.file.Settings.nProp = mode;  // recording to the disk
        EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 9998u) << mode;
    }
    c.file.Settings.nProp = 4;
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 1000u);
    c.file.Settings.nProp = 2;
    c.id.diskSize = 0;
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 1000u);
    // The start address is 64-bit; beyond the end nothing fits.
    c.file.Settings.nStartAddrHi = 1;
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 0u);
    // No frame size, no division.
    c = DiskCamera();
    c.file.Settings.nRoiHeight = 0;
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 0u);
}

TEST(FrameCapacity, KfAndBnAskThePort) {
    FakePortParams port;
    port.values = {{kPortParamFrameCapacity, 5000}};
    CameraFixture c = Camera(12, 0);
    c.port = port.Bind();
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 5000u);
    EXPECT_EQ(port.reads, std::vector<uint32_t>{kPortParamFrameCapacity});
    port.values.clear();  // a port that does not answer
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 0u);
    c.port = CameraPortParams{};  // no port
    EXPECT_EQ(ComputeFrameCapacity(c.View(), c.file.Settings), 0u);
}

// Code 0, 100 x 100 frames of 8 bits (10000 bytes), live buffer 20000 bytes and
// 1e7 bytes after it: 1000 frames.
CameraFixture StreamingCamera(uint32_t frames, uint32_t recMode) {
    CameraFixture c = Camera(0, 0);
    c.id.newGen = 0;
    c.file.nMaxWidth = 100;
    c.file.nMaxHeight = 100;
    c.file.Settings.nRoiWidth = 100;
    c.file.Settings.nRoiHeight = 100;
    c.file.Settings.nPixDepth = 8;
    c.file.Settings.nFrames = frames;
    c.file.Settings.nRecMode = recMode;
    c.memSize = 20000 + 10000000;
    return c;
}

TEST(StreamingFrames, ByMemoryLeft) {
    struct Case {
        uint32_t frames, recMode, kept;
    };
    constexpr Case kCases[] = {
        {999, 0, 1000},                   // all fit: d + 1
        {1000, 0, 1001}, {5000, 1, 768},  // 1000 frames, low 8 bits cleared
        {5000, 0, 768},                   // q = 3, r = 768; (5 + 1) x 768 is not above 5001
        {1500, 0, 512},                   // (1 + 1) x 768 = 1536 > 1501: 256 x (q - 1)
    };
    for (const Case& k : kCases) {
        const CameraFixture c = StreamingCamera(k.frames, k.recMode);
        EXPECT_EQ(ComputeStreamingDDRFrames(c.View(), c.file.Settings), k.kept)
            << k.frames << " frames, record mode " << k.recMode;
    }
}

TEST(StreamingFrames, NoMemoryLeftDividesNothing) {
    CameraFixture c = StreamingCamera(10, 0);
    c.memSize = 20000;  // all of it live buffer
    EXPECT_EQ(ComputeStreamingDDRFrames(c.View(), c.file.Settings), 0u);
    c.memSize = 100;  // less than the live buffer
    EXPECT_EQ(ComputeStreamingDDRFrames(c.View(), c.file.Settings), 0u);
    c.file.Settings.nFrames = 0;
    EXPECT_EQ(ComputeStreamingDDRFrames(c.View(), c.file.Settings), 1u);
}

TEST(ImageSize, OutputWindowZoomAndFormat) {
    struct Case {
        const char* what;
        uint32_t model, subModel, newGen, realSize, width, height, hdRoi, zoom2R, format, zoom, bytes;
    };
    constexpr Case kCases[] = {
        {"BGR24", 0, 0, 0, 0, 640, 480, 0, 0, 2, 100, 921600},
        {"zoom 50", 0, 0, 0, 0, 640, 480, 0, 0, 2, 50, 230400},
        {"P5 HD window 3: 2560 x 1440", 11, 0, 1, 0, 640, 480, 3, 0, 0, 100, 3686400},
        {"real-size mode keeps the ROI", 11, 0, 1, 1, 640, 480, 3, 0, 0, 100, 307200},
        {"J6 new generation, HD window 2", 21, 0, 1, 0, 640, 480, 2, 0, 0, 100, 1920000},
        {"J6 new generation, HD window 3", 21, 0, 1, 0, 640, 480, 3, 0, 0, 100, 2073600},
        {"J7 class 1 without 2R: 1280 x 720", 22, 0, 1, 0, 640, 480, 1, 0, 1, 100, 1843200},
        {"J7 with 2R: the ROI", 22, 0, 1, 0, 640, 480, 1, 1, 1, 100, 614400},
    };
    for (const Case& k : kCases) {
        CameraFixture c = Camera(k.model, 0);
        c.id.subModel = k.subModel;
        c.id.newGen = k.newGen;
        c.file.bRealSize = k.realSize;
        _CAMERA_SETTINGS& S = c.file.Settings;
        S.nRoiWidth = k.width;
        S.nRoiHeight = k.height;
        S.nHdRoi = k.hdRoi;
        S.nHdZoom2R = k.zoom2R;
        S.nImgFormat = k.format;
        S.nImgZoom = k.zoom;
        EXPECT_EQ(ComputeImageSizeInBytes(c.View()), k.bytes) << k.what;
    }
}

}  // namespace
