// Speed of the per-frame pixel steps of the extended-dynamic-range merge and
// the driver's pixel utilities on one 1920 x 1080 frame, each beside a plain
// copy of the same raster in the same run: the 10- and 12-bit packers and the
// monochrome merge of 10- and 12-bit exposures against a memcpy of the 16-bit
// raster, the dither of an 8-bit frame against a memcpy of that frame. The
// dither works in place, so it runs on a fresh copy each time: its own time is
// the copy and dither less the copy. The summary prints the times and the
// ratios.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "imagelib/packed_samples.h"
#include "imaging/xdr/dither.h"
#include "imaging/xdr/xdr_merge.h"

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;
constexpr uint32_t kPixels = kWidth * kHeight;

template <typename T>
void CopyRaster(benchmark::State& state) {
    std::vector<T> in(kPixels, 1), out(kPixels);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(T));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void Pack(benchmark::State& state, uint32_t bits) {
    const std::vector<uint16_t> in = qvbench::RandomSamples(kPixels, bits, bits);
    std::vector<uint8_t> out(size_t{kPixels} * bits / 8 + 8);
    for (auto _ : state) {
        if (bits == 10)
            Pack10BitData(out.data(), in.data(), static_cast<int32_t>(kPixels));
        else
            Pack12BitData(out.data(), in.data(), static_cast<int32_t>(kPixels));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// A frame of uniformly random bytes: about one in 26 takes a random number.
void CopyAndDither(benchmark::State& state) {
    std::mt19937 random(7);
    std::vector<uint8_t> frame(kPixels), work(kPixels);
    for (auto& b : frame) b = static_cast<uint8_t>(random());
    DitherRandom dither(11);
    for (auto _ : state) {
        std::memcpy(work.data(), frame.data(), frame.size());
        FillGapWithRandomValues(dither, work.data(), work.size());
        benchmark::DoNotOptimize(work.data());
        benchmark::ClobberMemory();
    }
}

// Exposures of `bits` bits, the short one half the long: half the values lie
// above the knee and are blended. Output at 8 bits, ratio 2. Up to 10 bits
// the values take 16-bit lanes where the processor has AVX-512, above that
// 32-bit ones.
void MonochromeMerge(benchmark::State& state, uint32_t bits) {
    const std::vector<uint16_t> longExposure = qvbench::RandomSamples(kPixels, bits, 3);
    std::vector<uint16_t> shortExposure(kPixels);
    for (uint32_t i = 0; i < kPixels; ++i) shortExposure[i] = static_cast<uint16_t>(longExposure[i] / 2);
    std::vector<uint8_t> out(kPixels);
    for (auto _ : state) {
        MergeXdrImages(out.data(), longExposure.data(), shortExposure.data(), kWidth, kHeight, bits, 2, 8, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void Reg(const std::string& name, std::function<void(benchmark::State&)> fn) {
    // Wall-clock times on one thread: the machine is shared.
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void RegisterAll() {
    Reg("Copy/16bit", [](benchmark::State& s) { CopyRaster<uint16_t>(s); });
    Reg("Copy/8bit", [](benchmark::State& s) { CopyRaster<uint8_t>(s); });
    Reg("Pack10BitData", [](benchmark::State& s) { Pack(s, 10); });
    Reg("Pack12BitData", [](benchmark::State& s) { Pack(s, 12); });
    Reg("CopyAndDither/8bit", CopyAndDither);
    Reg("MonochromeMerge/10bit", [](benchmark::State& s) { MonochromeMerge(s, 10); });
    Reg("MonochromeMerge/12bit", [](benchmark::State& s) { MonochromeMerge(s, 12); });
}

// Each step's time over its copy's.
void PrintRatios(const qvbench::RunTimes& times) {
    const auto time = [&](const char* name) {
        const auto it = times.find(name);
        return it == times.end() ? 0.0 : it->second;
    };
    std::printf("\n%-24s %10s %12s %8s\n", "1920 x 1080, one core", "us", "copy us", "x");
    const auto line = [&](const char* name, double t, double copy) {
        if (t > 0 && copy > 0) std::printf("%-24s %10.1f %12.1f %8.2f\n", name, t, copy, t / copy);
    };
    const double copy16 = time("Copy/16bit"), copy8 = time("Copy/8bit");
    line("Pack10BitData", time("Pack10BitData"), copy16);
    line("Pack12BitData", time("Pack12BitData"), copy16);
    line("MonochromeMerge/10bit", time("MonochromeMerge/10bit"), copy16);
    line("MonochromeMerge/12bit", time("MonochromeMerge/12bit"), copy16);
    line("Dither/8bit", time("CopyAndDither/8bit") - copy8, copy8);
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunWithSummary(argc, argv, RegisterAll, PrintRatios); }
