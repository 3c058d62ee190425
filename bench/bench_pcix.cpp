// The PCI-X read-out's degamma (gamma-coded bytes to 10-bit linear samples
// through the driver's table) beside OpenCV's table lookup of 8-bit samples
// into 16-bit ones, on the same 1920 x 1080 frame, one core. Ours runs row by
// row behind the dark bytes it skips (none here), as the read-out calls it.
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "QvImageFilters.h"
#include "bench/paired_runs.h"
#include "imaging/colour/degamma_table.h"
#include "imaging/readout/pcix_calibration.h"

#if QV_BENCH_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> Frame() {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> f(size_t{kWidth} * kHeight);
    for (auto& b : f) b = static_cast<uint8_t>(byte(gen));
    return f;
}

void RegisterAll() {
    InitDegammaTable();
#if QV_BENCH_OPENCV
    cv::setNumThreads(1);
    qvbench::Reg("BM_PciXDegamma_1080p_vs_cvLUT", [](benchmark::State& state) {
        const std::vector<uint8_t> frame = Frame();
        std::vector<uint16_t> ours(frame.size());
        const cv::Mat src(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(frame.data()));
        cv::Mat table(1, 256, CV_16UC1);
        for (int i = 0; i < 256; ++i) table.at<uint16_t>(0, i) = g_anDeG[i];
        cv::Mat peer(kHeight, kWidth, CV_16UC1);
        qvbench::Paired(
            state, [&] { PciXDegammaRows(frame.data(), kWidth, 0, ours.data(), kWidth, kHeight); },
            [&] { cv::LUT(src, table, peer); });
    });
#else
    qvbench::Reg("BM_PciXDegamma_1080p_vs_loop", [](benchmark::State& state) {
        const std::vector<uint8_t> frame = Frame();
        std::vector<uint16_t> ours(frame.size()), peer(frame.size());
        qvbench::Paired(
            state, [&] { PciXDegammaRows(frame.data(), kWidth, 0, ours.data(), kWidth, kHeight); },
            [&] {
                for (size_t i = 0; i < frame.size(); ++i) peer[i] = g_anDeG[frame[i]];
            });
    });
#endif
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunPaired(argc, argv, RegisterAll, "1920 x 1080, one core"); }
