// Speed of the driver's Denoise with radius 2 (what the read-outs apply) on a
// 1920 x 1080 frame, 8-bit and 16-bit grey and 24-bit colour, each beside
// OpenCV's bilateral filter with d = 5 on the same input when OpenCV is
// installed; the summary prints ours / OpenCV. OpenCV filters 8-bit and
// floating-point images only, so its 16-bit twin runs on the same samples as
// floats (converted before the timing).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "QvImageFilters.h"
#include "bench_support.h"

#ifdef QV_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using qvbench::Scene;
using qvbench::SetRate;
using qvbench::Size;

constexpr Size kFrame = {1920, 1080};
constexpr int32_t kRadius = 2;  // the read-outs' radius: a 5 x 5 window
// exp(-d^2 / spread) is OpenCV's exp(-d^2 / (2 sigma^2)) with sigma^2 = spread / 2,
// on the 8-bit scale (deeper differences come down to it before the look-up).
constexpr int32_t kSpread = 200;
constexpr double kSigmaColour = 10.0, kSigmaSpace = 2.0;
constexpr int kDiameter = 2 * kRadius + 1;

template <class Sample>
void DenoiseFrame(benchmark::State& state, int32_t pixelDepth, int channels) {
    const int bits = channels == 3 ? pixelDepth / 3 : pixelDepth;
    const std::vector<Sample> source = Scene<Sample>(kFrame.w, kFrame.h, bits, channels);
    std::vector<Sample> destination(source.size());
    for (auto _ : state) {
        Denoise(reinterpret_cast<const uint8_t*>(source.data()), reinterpret_cast<uint8_t*>(destination.data()),
                kFrame.w, kFrame.h, kRadius, kSpread, pixelDepth);
        benchmark::DoNotOptimize(destination.data());
    }
    SetRate(state, kFrame.w, kFrame.h);
}

#ifdef QV_BENCH_OPENCV
void CvBilateral(benchmark::State& state, int bits, int channels) {
    cv::setNumThreads(1);
    cv::Mat source;
    double sigmaColour = kSigmaColour;
    if (bits == 8) {
        source = cv::Mat(kFrame.h, kFrame.w, CV_8UC(channels), Scene<uint8_t>(kFrame.w, kFrame.h, 8, channels).data())
                     .clone();
    } else {
        cv::Mat(kFrame.h, kFrame.w, CV_16UC(channels), Scene<uint16_t>(kFrame.w, kFrame.h, bits, channels).data())
            .convertTo(source, CV_32FC(channels));
        sigmaColour *= 1 << (bits - 8);
    }
    cv::Mat destination;
    for (auto _ : state) {
        cv::bilateralFilter(source, destination, kDiameter, sigmaColour, kSigmaSpace);
        benchmark::DoNotOptimize(destination.data);
    }
    SetRate(state, kFrame.w, kFrame.h);
}
#endif

void Reg(const std::string& name, const std::function<void(benchmark::State&)>& run) {
    benchmark::RegisterBenchmark(name.c_str(), run)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RegisterAll() {
    Reg("Denoise/Grey8/1920x1080", [](benchmark::State& st) { DenoiseFrame<uint8_t>(st, 8, 1); });
    Reg("Denoise/Grey16/1920x1080", [](benchmark::State& st) { DenoiseFrame<uint16_t>(st, 16, 1); });
    Reg("Denoise/Colour24/1920x1080", [](benchmark::State& st) { DenoiseFrame<uint8_t>(st, 24, 3); });
#ifdef QV_BENCH_OPENCV
    Reg("Denoise/OpenCV_Grey8/1920x1080", [](benchmark::State& st) { CvBilateral(st, 8, 1); });
    Reg("Denoise/OpenCV_Grey16/1920x1080", [](benchmark::State& st) { CvBilateral(st, 16, 1); });
    Reg("Denoise/OpenCV_Colour24/1920x1080", [](benchmark::State& st) { CvBilateral(st, 8, 3); });
#endif
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunWithRatios(argc, argv, &RegisterAll); }
