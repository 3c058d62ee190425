// Speed of the shutter-line repairs on a 1920 x 1080 frame, each beside a plain
// copy of the same raster in the same run. The 8-bit stage of the QV and D
// read-outs is the W5 repair with its level shift, at its worst: the line near
// the top, so that nearly every row moves. The D5 repairs, the J4 position and
// the 9-bit correction (every sample, 16-bit raster) are measured beside it.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/paired_runs.h"
#include "imaging/filters/nine_bit_correction.h"
#include "imaging/filters/shutter_line_repair.h"
#include "tests/camera/camera_fixture.h"

namespace {

using qvbench::Paired;
using qvbench::Reg;
using qvbench::Work;

constexpr uint32_t kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

template <class Sample>
std::vector<Sample> Noise(uint32_t top) {
    std::mt19937 random(7);
    std::vector<Sample> v(kPixels);
    for (auto& s : v) s = static_cast<Sample>(random() % (top + 1));
    return v;
}

// The line at row 4: (Tp - E) / K2 with no extra rows and divider 1.
qvtest::CameraFixture LineNearTheTop() {
    qvtest::CameraFixture cam;
    cam.file.nWrittenPeriod = 140;
    cam.file.Settings.nPeriodSteps = 140;
    cam.file.Settings.nExposureSteps = 100;
    cam.file.nClocksPerRow = 10;
    cam.file.nClockDivider = 1;
    cam.SetSensorRegWord(4, 10);  // the J4 row-pair time: its line at row 8
    return cam;
}

void RegisterAll() {
    static const qvtest::CameraFixture cam = LineNearTheTop();
    static const CameraView view = cam.View();
    static std::vector<uint8_t> raster = Noise<uint8_t>(255);
    static std::vector<uint8_t> copy8(kPixels);
    const Work copyRaster8 = [] { std::memcpy(copy8.data(), raster.data(), kPixels); };

    // The shift alternates down and up, so that the levels stay as they were.
    Reg("W5ShiftMono_vs_Copy", [copyRaster8](benchmark::State& st) {
        bool darken = false;
        Paired(
            st,
            [&] {
                CameraRemoveW5Row(view, raster.data(), kWidth, kHeight, false, true, darken);
                darken = !darken;
            },
            copyRaster8);
    });
    Reg("W5ShiftColour_vs_Copy", [copyRaster8](benchmark::State& st) {
        bool darken = false;
        Paired(
            st,
            [&] {
                CameraRemoveW5Row(view, raster.data(), kWidth, kHeight, true, true, darken);
                darken = !darken;
            },
            copyRaster8);
    });
    Reg("D5Row_vs_Copy", [copyRaster8](benchmark::State& st) {
        Paired(
            st, [] { CameraRemoveD5Row(view, raster.data(), kWidth, kHeight); }, copyRaster8);
    });
    Reg("D5Row2_vs_Copy", [copyRaster8](benchmark::State& st) {
        Paired(
            st, [] { CameraRemoveD5Row2(view, raster.data(), kWidth, kHeight, true); }, copyRaster8);
    });
    Reg("J4Position_vs_Copy", [copyRaster8](benchmark::State& st) {
        Paired(
            st,
            [] {
                const auto line = FindJ4ShutterLinePos(view, raster.data(), kWidth, kHeight);
                benchmark::DoNotOptimize(line);
            },
            copyRaster8);
    });

    static const std::vector<uint16_t> frame9 = Noise<uint16_t>(511);
    static const std::vector<uint16_t> background = Noise<uint16_t>(300);
    static const std::vector<uint16_t> gains = Noise<uint16_t>(2047);
    static std::vector<uint16_t> samples(kPixels), copy16(kPixels);
    Reg("Correct9Bit_vs_Copy", [](benchmark::State& st) {
        Paired(
            st,
            [] {
                // The frame's samples, then the correction in place: both counted.
                std::memcpy(samples.data(), frame9.data(), kPixels * sizeof(uint16_t));
                Correct9BitImage(samples, background, gains, {.rowWidth = kWidth}, true);
            },
            [] { std::memcpy(copy16.data(), frame9.data(), kPixels * sizeof(uint16_t)); });
    });
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunPaired(argc, argv, RegisterAll, "1920 x 1080"); }
