// The dark-column subtraction of every J and TR frame beside a plain copy of
// the same raster, 1920 x 1080: the 16-bit stage's subtract path (the level
// interpolated along each row) and the 8-bit stage's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "imaging/dark_columns/dark_column_image.h"
#include "imaging/dark_columns/dark_columns_8bit.h"
#include "tests/camera/camera_fixture.h"
#include "tests/support/model_codes.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr uint32_t kDarkCols = 40;
// A raster row is 1920 + 40 = 1960 samples long, while an output row is 1920, so the two need
// different row offsets.
constexpr size_t kPitch = kWidth + kDarkCols;

// Each benchmark builds its own set of buffers, so no run sees levels or pixels left by another
// benchmark.
struct DarkBench {
    DarkBench() {
        // The camera settings are complete before a benchmark asks the fixture for its View().
        fixture.id.modelCode = qvtest::kZ9ModelCode;
        fixture.file.Settings.bNoiseDkCol = 1;
        fixture.file.nSensorVariant = 2;
        fixture.darkCols = kDarkCols;
        const std::vector<uint16_t> scene = qvbench::Scene<uint16_t>(static_cast<int>(kPitch), kHeight, 10);
        raster = scene;
        // The output has no room for dark columns: 2,073,600 samples against the raster's
        // 2,116,800.
        image.assign(static_cast<size_t>(kWidth) * kHeight, 0);
        // Four level arrays with one entry per row, 1080 each.
        for (auto* a : {&levelA, &levelB, &levelC, &levelD}) a->assign(kHeight, 0);
        bytes = qvbench::Scene<uint8_t>(static_cast<int>(kPitch), kHeight, 8);
        // Both work buffers take the full raster including its dark columns, since the 8-bit stage
        // starts from a whole frame in work0.
        work0.assign(bytes.size(), 0);
        work1.assign(bytes.size(), 0);
    }
    // Hands out bare pointers into the vectors, valid only while this object lives and the arrays
    // are not resized.
    DarkLevelArrays Levels() { return {levelA.data(), levelB.data(), levelC.data(), levelD.data()}; }

    qvtest::CameraFixture fixture;
    std::vector<uint16_t> raster, image;
    std::vector<int> levelA, levelB, levelC, levelD;
    std::vector<uint8_t> bytes, work0, work1;
};

void BM_BuildDCImageSubtract(benchmark::State& state) {
    DarkBench b;
    const CameraView view = b.fixture.View();
    const DarkColumnCamera cam{view, 0, 0};
    // Declared once outside the loop and not reset between runs.
    uint32_t count = 0, pedestal = 0;
    for (auto _ : state) {
        BuildDCImage(cam, {b.image.data(), b.raster.data(), kWidth, kHeight, kPitch, 2}, 192, false, b.Levels(), count,
                     pedestal);
        benchmark::DoNotOptimize(b.image.data());
        benchmark::ClobberMemory();
    }
    // The rate counts the 1920 x 1080 image pixels, not the 1960-sample rows, so each stage and
    // its copy compare directly.
    qvbench::SetRate(state, kWidth, kHeight);
}

void BM_BuildDCImageSubtract_vs_Copy(benchmark::State& state) {
    DarkBench b;
    for (auto _ : state) {
        // The pitches differ, so the copy goes row by row. It starts 34 samples in and ends at 34
        // + 1920 = 1954, leaving the last 6 of the 1960; row 1 reads from sample 1994 and writes
        // at 1920.
        for (int r = 0; r < kHeight; ++r)
            std::memcpy(b.image.data() + static_cast<size_t>(r) * kWidth, b.raster.data() + r * kPitch + 34,
                        kWidth * sizeof(uint16_t));
        benchmark::DoNotOptimize(b.image.data());
        benchmark::ClobberMemory();
    }
    qvbench::SetRate(state, kWidth, kHeight);
}

void BM_EightBitStageSubtract(benchmark::State& state) {
    DarkBench b;
    const CameraView view = b.fixture.View();
    const DarkColumnCamera cam{view, 0, 0};
    for (auto _ : state) {
        std::memcpy(b.work0.data(), b.bytes.data(), b.bytes.size());  // the stage works in place: a fresh frame
        // The stage's result goes through DoNotOptimize so that the call is kept. The refill above
        // is timed too, and the copy benchmark pays for the same refill.
        benchmark::DoNotOptimize(RemoveDarkColumns8Bit(cam, b.work0, b.work1, {}, kWidth, kHeight, b.Levels()));
        benchmark::ClobberMemory();
    }
    qvbench::SetRate(state, kWidth, kHeight);
}

// The same fresh frame, then a plain copy of its raster to the other buffer and back.
void BM_EightBitStageSubtract_vs_Copy(benchmark::State& state) {
    DarkBench b;
    for (auto _ : state) {
        std::memcpy(b.work0.data(), b.bytes.data(), b.bytes.size());
        // The rows come back from this second buffer because memcpy must not overlap: within
        // work0, row 1 would be written at 1920 to 3839 while being read from 1994 to 3913.
        std::memcpy(b.work1.data(), b.work0.data(), b.bytes.size());
        for (int r = 0; r < kHeight; ++r)
            std::memcpy(b.work0.data() + static_cast<size_t>(r) * kWidth, b.work1.data() + r * kPitch + 34, kWidth);
        benchmark::DoNotOptimize(b.work0.data());
        benchmark::ClobberMemory();
    }
    qvbench::SetRate(state, kWidth, kHeight);
}

// Each stage is registered right before its copy, so the two times of a pair stand together in the
// output.
BENCHMARK(BM_BuildDCImageSubtract)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildDCImageSubtract_vs_Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightBitStageSubtract)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EightBitStageSubtract_vs_Copy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
