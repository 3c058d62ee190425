// Speed of the driver's dot correction and colour adjustment on one thread,
// in Mpixel/s, at 1920 x 1080 with 8- and 16-bit samples, beside OpenCV's
// nearest equivalents on the same input when OpenCV is installed: 3 x 3 erode
// plus dilate for the dot correction (the min and max of a neighbourhood),
// cv::LUT for grey colour adjustment, cv::transform (3 x 3) plus cv::LUT for
// colour. cv::LUT takes bytes only; deep samples are compared with a plain
// look-up loop (Loop_) instead, after cv::transform where there is a matrix.
// The colour adjustment is called with the same settings on every frame, as
// the read-outs call it, so after the first call it reuses its tone table.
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

constexpr int kWidth = 1920, kHeight = 1080;

constexpr uint32_t kOne = 0x10000;
// A warm white balance with a little crosstalk, as MakeWhiteBalanceMatrix gives.
constexpr uint32_t kWhiteBalance[9] = {kOne + 0x4000, 0x0800, 0, 0x0400, kOne, 0x0400, 0, 0x0800, kOne - 0x3000};

struct Look {
    const char* name;
    int32_t gamma, brightness, contrast, saturation;
    bool whiteBalance;
};
// Brightness and contrast only (no power function), and a gamma of 0.45 with
// a brightness lift, both as a read-out would pass them.
constexpr Look kLevels = {"Levels", 0x000A000A, 30, 12, 10, false};
constexpr Look kGamma = {"Gamma", 0x002D002D, 30, 12, 10, false};
constexpr Look kColour = {"Colour", 0x002D002D, 30, 12, 12, true};

// ---- Dot correction -----------------------------------------------------------

template <class T>
void Dots(benchmark::State& state, int bits, int colour) {
    const auto src = Scene<T>(kWidth, kHeight, bits);
    // The correction copies the image into the work buffer itself; a corrected
    // image costs the same to correct again.
    std::vector<T> img = src, work(src.size());
    for (auto _ : state) {
        CorrectImageDots(reinterpret_cast<uint8_t*>(img.data()), reinterpret_cast<uint8_t*>(work.data()), kWidth,
                         kHeight, colour, bits);
        benchmark::DoNotOptimize(img.data());
    }
    SetRate(state, kWidth, kHeight);
}

// ---- Colour adjustment ----------------------------------------------------------

template <class T>
void Adjust(benchmark::State& state, int bits, int channels, const Look& look) {
    const auto src = Scene<T>(kWidth, kHeight, bits, channels);
    // In place: the cost does not depend on the values, so the image is not restored between runs.
    std::vector<T> img = src;
    const int depth = bits * channels;
    for (auto _ : state) {
        GBCHS(reinterpret_cast<uint8_t*>(img.data()), kWidth, kHeight, depth,
              look.whiteBalance ? kWhiteBalance : nullptr, look.gamma, 0, look.brightness, look.contrast, 180,
              look.saturation, 0);
        benchmark::DoNotOptimize(img.data());
    }
    SetRate(state, kWidth, kHeight);
}

// The deep-sample peer: a table as wide as the samples, mapped by a plain loop.
void LoopLut16(benchmark::State& state, int bits) {
    const auto src = Scene<uint16_t>(kWidth, kHeight, bits);
    std::vector<uint16_t> table(size_t{1} << bits), dst(src.size());
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(table.size() - 1 - i);
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); ++i) dst[i] = table[src[i]];
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, kWidth, kHeight);
}

#ifdef QV_BENCH_OPENCV
template <class T>
cv::Mat MatOf(std::vector<T>& v, int channels) {
    return cv::Mat(kHeight, kWidth, CV_MAKETYPE(cv::DataType<T>::depth, channels), v.data());
}

template <class T>
void CvErodeDilate(benchmark::State& state, int bits) {
    cv::setNumThreads(1);
    auto src = Scene<T>(kWidth, kHeight, bits);
    std::vector<T> lo(src.size()), hi(src.size());
    cv::Mat s = MatOf(src, 1), l = MatOf(lo, 1), h = MatOf(hi, 1);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
    for (auto _ : state) {
        cv::erode(s, l, kernel);
        cv::dilate(s, h, kernel);
        benchmark::DoNotOptimize(lo.data());
        benchmark::DoNotOptimize(hi.data());
    }
    SetRate(state, kWidth, kHeight);
}

void CvLut8(benchmark::State& state) {
    cv::setNumThreads(1);
    auto src = Scene<uint8_t>(kWidth, kHeight, 8);
    std::vector<uint8_t> dst(src.size()), table(256);
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    cv::Mat s = MatOf(src, 1), d = MatOf(dst, 1), t(1, 256, CV_8U, table.data());
    for (auto _ : state) {
        cv::LUT(s, t, d);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, kWidth, kHeight);
}

// cv::transform with a 3 x 3 matrix, then the table: cv::LUT on bytes, the
// plain loop on words.
template <class T>
void CvTransformLut(benchmark::State& state, int bits) {
    cv::setNumThreads(1);
    auto src = Scene<T>(kWidth, kHeight, bits, 3);
    std::vector<T> mid(src.size()), dst(src.size());
    cv::Mat s = MatOf(src, 3), m = MatOf(mid, 3), d = MatOf(dst, 3);
    const cv::Matx33f matrix(1.1f, 0.05f, -0.02f, 0.03f, 0.95f, 0.02f, -0.01f, 0.04f, 0.9f);
    std::vector<T> table(size_t{1} << bits);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<T>(table.size() - 1 - i);
    const cv::Mat lut(1, 256, CV_8U, table.data());
    for (auto _ : state) {
        cv::transform(s, m, matrix);
        if constexpr (sizeof(T) == 1)
            cv::LUT(m, lut, d);
        else
            for (size_t i = 0; i < mid.size(); ++i) dst[i] = table[mid[i] < table.size() ? mid[i] : table.size() - 1];
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, kWidth, kHeight);
}
#endif

void Reg(const std::string& name, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime();
}

// Each of ours is registered right before its peer, so that both meet the
// same load on a shared machine.
void RegisterAll() {
    using St = benchmark::State;
    Reg("Dots/Grey8", [](St& st) { Dots<uint8_t>(st, 8, 0); });
#ifdef QV_BENCH_OPENCV
    Reg("Dots/OpenCV_Grey8", [](St& st) { CvErodeDilate<uint8_t>(st, 8); });
#endif
    Reg("Dots/Grey12in16", [](St& st) { Dots<uint16_t>(st, 12, 0); });
#ifdef QV_BENCH_OPENCV
    Reg("Dots/OpenCV_Grey12in16", [](St& st) { CvErodeDilate<uint16_t>(st, 12); });
#endif
    Reg("Dots/Bayer8", [](St& st) { Dots<uint8_t>(st, 8, 1); });
    Reg("Dots/Bayer12in16", [](St& st) { Dots<uint16_t>(st, 12, 1); });
    for (const Look* look : {&kLevels, &kGamma}) {
        const std::string n = look->name;
        Reg("AdjustGrey/" + n + "8", [=](St& st) { Adjust<uint8_t>(st, 8, 1, *look); });
#ifdef QV_BENCH_OPENCV
        Reg("AdjustGrey/OpenCV_" + n + "8", [](St& st) { CvLut8(st); });
#endif
        Reg("AdjustGrey/" + n + "12in16", [=](St& st) { Adjust<uint16_t>(st, 12, 1, *look); });
        Reg("AdjustGrey/Loop_" + n + "12in16", [](St& st) { LoopLut16(st, 12); });
        Reg("AdjustGrey/" + n + "16", [=](St& st) { Adjust<uint16_t>(st, 16, 1, *look); });
        Reg("AdjustGrey/Loop_" + n + "16", [](St& st) { LoopLut16(st, 16); });
    }
    Reg("AdjustColour/Colour8", [](St& st) { Adjust<uint8_t>(st, 8, 3, kColour); });
#ifdef QV_BENCH_OPENCV
    Reg("AdjustColour/OpenCV_Colour8", [](St& st) { CvTransformLut<uint8_t>(st, 8); });
#endif
    Reg("AdjustColour/Colour12in16", [](St& st) { Adjust<uint16_t>(st, 12, 3, kColour); });
#ifdef QV_BENCH_OPENCV
    Reg("AdjustColour/OpenCV_Colour12in16", [](St& st) { CvTransformLut<uint16_t>(st, 12); });
#endif
    Reg("AdjustColour/Colour16", [](St& st) { Adjust<uint16_t>(st, 16, 3, kColour); });
#ifdef QV_BENCH_OPENCV
    Reg("AdjustColour/OpenCV_Colour16", [](St& st) { CvTransformLut<uint16_t>(st, 16); });
#endif
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunWithRatios(argc, argv, &RegisterAll); }
