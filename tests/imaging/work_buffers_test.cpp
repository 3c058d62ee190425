// The read-outs' work buffers: six bytes per sample of the camera's largest
// frame (raised to 4096 samples), by model, with the numbers worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "imaging/readout/work_buffers.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/camera_object_fixture.h"

namespace {

struct WorkBufferCase {
    const char* what;
    uint32_t model, subModel, firmware, newGen;
    uint32_t maxWidth, maxHeight;
    uint32_t variant, super1024, calibrationMode;
    uint64_t bytes;
};

// clang-format off
const WorkBufferCase kWorkBufferCases[] = {
    // 4935680 samples = 1205 pages.
    {"P5 sensor with its variant window", 11, 0, 0, 0, 2560, 1920, 1, 0, 0, 6ull * 1205 * 4096},
    {"P5 sensor without it: width x height", 11, 0, 0, 0, 2560, 1920, 0, 0, 0, 6ull * 1200 * 4096},
    // 8394496 samples: 2050 pages; four times as many in calibration mode:
    // 33577984, 8198 pages.
    {"Z5", 29, 1, 0, 0, 2336, 1728, 0, 0, 0, 6ull * 2050 * 4096},
    {"Z5 with P5 windows", 29, 0, 0, 0, 2336, 1728, 0, 0, 0, 6ull * 2050 * 4096},
    {"Z5 in calibration mode", 29, 1, 0, 0, 2336, 1728, 0, 0, 1, 6ull * 8198 * 4096},
    // 2073600 samples: 507 pages.
    {"J6 of the new generation", 21, 0, 0, 1, 1504, 1128, 0, 0, 0, 6ull * 507 * 4096},
    // 1504 x 1128 = 1696512 samples: 415 pages (the J3 class's fixed size is the same number).
    {"J6 of the old generation: width x height", 21, 0, 0, 0, 1504, 1128, 0, 0, 0, 6ull * 415 * 4096},
    // 1696512 from firmware 108; before it 1280 x 1024 = 320 pages.
    {"J3 class from firmware 108", 9, 0, 108, 0, 1280, 1024, 0, 0, 0, 6ull * 415 * 4096},
    {"J3 class before firmware 108", 9, 0, 107, 0, 1280, 1024, 0, 0, 0, 6ull * 320 * 4096},
    {"J3 HD variant", 9, 3, 200, 0, 1280, 1024, 0, 0, 0, 6ull * 320 * 4096},
    // (1024 x 102 + 3264) / 100 = 1077 by 1024 x 102 / 100 = 1044: 1124388, 275 pages;
    // without the 1024-row mode (1024 + 40) x (1024 + 8) = 1098048, 269 pages.
    {"J4 in 1024-row mode", 10, 0, 0, 1, 1024, 1024, 0, 1, 0, 6ull * 275 * 4096},
    {"J4", 19, 0, 0, 0, 1024, 1024, 0, 0, 0, 6ull * 269 * 4096},
    // (1080 + 1024) x (1920 + 1024) = 6194176: 1513 pages.
    {"J7 resizer", 22, 0, 0, 0, 1920, 1080, 0, 0, 0, 6ull * 1513 * 4096},
    // (1024 x 102 + 3264) / 100 = 1077 by (1280 x 102 + 3264) / 100 = 1338: 1441026, 352 pages.
    {"J3S resizer", 40, 0, 0, 0, 1280, 1024, 0, 0, 0, 6ull * 352 * 4096},
    // (1600 x 102 + 816) / 100 = 1640 by (2560 x 102 + 3264) / 100 = 2643: 4334520, 1059 pages.
    {"J10 resizer", 30, 0, 0, 0, 2560, 1600, 0, 0, 0, 6ull * 1059 * 4096},
    {"Z10 without resizer", 36, 0, 0, 0, 2560, 1600, 0, 0, 0, 6ull * 1059 * 4096},
    // 1338 by 864 x 102 / 100 = 881: 1178778, 288 pages.
    {"Z7", 31, 0, 0, 0, 1280, 864, 0, 0, 0, 6ull * 288 * 4096},
    {"TR7M", 37, 0, 0, 0, 1280, 864, 0, 0, 0, 6ull * 288 * 4096},
    // (4704 + 32) x 3456 = 16367616: 3996 pages, in calibration mode too.
    {"Z16", 39, 0, 0, 0, 4704, 3456, 0, 0, 0, 6ull * 3996 * 4096},
    {"Z16 in calibration mode", 39, 0, 0, 0, 4704, 3456, 0, 0, 1, 6ull * 3996 * 4096},
    // (1280 + 32) x 1024 = 1343488: 328 pages; 1312 in calibration mode.
    {"PCI-X", 46, 0, 0, 0, 1280, 1024, 0, 0, 0, 6ull * 328 * 4096},
    {"PCI-X in calibration mode", 46, 0, 0, 0, 1280, 1024, 0, 0, 1, 6ull * 1312 * 4096},
    // 640 x 480 = 307200: 75 pages.
    {"a QV camera: width x height", 2, 0, 0, 0, 640, 480, 0, 0, 0, 6ull * 75 * 4096},
};
// clang-format on

TEST(WorkBuffers, SixBytesPerSampleOfTheLargestFrame) {
    for (const WorkBufferCase& c : kWorkBufferCases) {
        qvtest::CameraFixture fixture;
        fixture.id.modelCode = c.model;
        fixture.id.subModel = c.subModel;
        fixture.id.firmware = c.firmware;
        fixture.id.newGen = c.newGen;
        fixture.file.nMaxWidth = c.maxWidth;
        fixture.file.nMaxHeight = c.maxHeight;
        fixture.file.nMaxPixels = c.maxWidth * c.maxHeight;
        fixture.file.nSensorVariant = c.variant;
        fixture.file.bSuper1024 = c.super1024;
        fixture.file.bRealSize = c.calibrationMode;
        EXPECT_EQ(WorkBufferBytes(fixture.View()), c.bytes) << c.what;
    }
}

TEST(WorkBuffers, TheCameraObjectAllocatesThreeZeroedBuffers) {
    qvtest::CameraObjectFixture camera(2, 640, 480);
    ASSERT_EQ(camera.cam.AllocCameraBuffers(), QV_ERR_NONE);
    for (const auto& buffer : camera.cam.m_Cal.m_apWorkBuf) {
        ASSERT_EQ(buffer.Bytes(), 6u * 75 * 4096);
        for (uint8_t b : buffer.Span()) ASSERT_EQ(b, 0);
    }
}

}  // namespace
