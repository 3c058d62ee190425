// Two cameras open at once: what one camera's parameter calls keep belongs to
// that camera, whatever the other one does, on one thread or on two. The thread
// sanitizer tree builds and runs this executable alone (label "tsan"), so that a
// state two camera objects share without a guard is reported there.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/camera_object_fixture.h"

namespace {

constexpr QV_PARAM kPolyPoint = 2025;      // selects the point of the polynomial calibration
constexpr QV_PARAM kPolyFirstPair = 2026;  // that point of the gain level's first pair of buffers
constexpr uint32_t kPoints = 3;

// A camera with a polynomial calibration of gain level 0 whose points differ
// from camera to camera: buffer b, point p holds (camera + 1) + p x 0.125 +
// b x 0.0625, so a word read at a point names the camera and the point.
class PolyCamera : public qvtest::CameraObjectFixture {
public:
    explicit PolyCamera(uint32_t camera) : CameraObjectFixture(21, 64, 64), m_camera(camera) {
        cam.m_Sensor.m_bCalibFmt2 = 1;
        auto& buffers = cam.m_Cal.m_apMultiPscBuf;
        for (uint32_t b = 0; b < 2; ++b) {
            EXPECT_TRUE(buffers[b].Allocate(kPoints));
            for (uint32_t p = 0; p < kPoints; ++p) buffers[b].Data()[p] = Value(b, p);
        }
        Settings().nGain = 0;
        record = Settings();
    }

    // The word 2026 answers at point p: (int)(second x 1024) << 16 | (int)(first x 1024).
    uint32_t Expected(uint32_t p) const {
        const auto fixed = [](float v) { return static_cast<uint32_t>(static_cast<int>(v * 1024.0f)) & 0xFFFFu; };
        return fixed(Value(1, p)) << 16 | fixed(Value(0, p));
    }
    QV_ERROR SelectPoint(uint32_t p) { return cam.SetParameter(&record, kPolyPoint, p); }
    uint32_t ReadFirstPair() {
        uint32_t value = 0xDEADBEEF;
        cam.GetParameter(&record, kPolyFirstPair, &value);
        return value;
    }

    _CAMERA_SETTINGS record{};

private:
    float Value(uint32_t b, uint32_t p) const {
        return static_cast<float>(m_camera + 1) + 0.125f * static_cast<float>(p) + 0.0625f * static_cast<float>(b);
    }
    uint32_t m_camera;
};

TEST(TwoCameras, EachReadsThePolynomialPointItSelected) {
    PolyCamera a(0), b(1);
    ASSERT_NE(a.Expected(1), b.Expected(2));
    ASSERT_NE(a.Expected(1), a.Expected(2));
    ASSERT_EQ(a.SelectPoint(1), QV_ERR_NONE);
    ASSERT_EQ(b.SelectPoint(2), QV_ERR_NONE);
    EXPECT_EQ(a.ReadFirstPair(), a.Expected(1)) << "camera A reads its own point, not the one B selected";
    EXPECT_EQ(b.ReadFirstPair(), b.Expected(2));
    // A point past what one camera holds leaves the other's reads alone.
    ASSERT_EQ(b.SelectPoint(kPoints), QV_ERR_NONE);
    EXPECT_EQ(b.ReadFirstPair(), 0xDEADBEEFu);
    EXPECT_EQ(a.ReadFirstPair(), a.Expected(1));
}

TEST(TwoCameras, OnTwoThreadsEachSelectsAndReadsItsOwnPoint) {
    constexpr int kRounds = 20000;
    PolyCamera cameras[2] = {PolyCamera(0), PolyCamera(1)};
    std::array<std::atomic<int>, 2> wrong{};
    std::array<std::atomic<int>, 2> refused{};
    std::atomic<int> ready{0};
    const auto work = [&](int c) {
        PolyCamera& cam = cameras[c];
        // Both start together, so that their calls overlap.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        for (int i = 0; i < kRounds; ++i) {
            // The two threads walk the points in opposite directions.
            const uint32_t p = static_cast<uint32_t>(c == 0 ? i % kPoints : kPoints - 1 - i % kPoints);
            if (cam.SelectPoint(p) != QV_ERR_NONE) ++refused[c];
            if (cam.ReadFirstPair() != cam.Expected(p)) ++wrong[c];
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(refused[c].load(), 0) << "camera " << c;
        EXPECT_EQ(wrong[c].load(), 0) << "camera " << c << " read another camera's point";
    }
}

}  // namespace
