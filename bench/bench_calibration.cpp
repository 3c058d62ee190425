// Speed of the calibration sample packers on one full 2560 x 1600 frame, each
// beside a memcpy of its unpacked 16-bit input in the same run; the summary
// prints how many times that memcpy each one takes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_support.h"
#include "calibration/frame_packing.h"
#include "calibration/sample_groups.h"

namespace {

constexpr uint32_t kWidth = 2560;
constexpr uint32_t kHeight = 1600;
// 2560 x 1600 gives 4,096,000 pixels. The buffer and byte sizes below widen this to size_t before
// they multiply it by a bit or component count.
constexpr uint32_t kPixels = kWidth * kHeight;

// The rate counts the unpacked 16-bit bytes whichever way the data goes, so packers and memcpy
// share one scale: Pack10 counts 8,192,000 bytes a run, although its stream holds 5,120,000. Call
// it after the timing loop, when iterations() is the number of runs made.
void Bytes(benchmark::State& state, size_t inputBytes) {
    state.SetBytesProcessed(static_cast<int64_t>(inputBytes) * state.iterations());
}

// The baseline: the unpacked 16-bit input of count components copied once.
void Memcpy(benchmark::State& state, uint32_t components) {
    std::vector<uint16_t> in(size_t{kPixels} * components, 1);
    // Both vectors are written when they are built, so the first touch of their memory falls
    // outside the timed loop.
    std::vector<uint16_t> out(in.size());
    for (auto _ : state) {
        memcpy(out.data(), in.data(), in.size() * sizeof(uint16_t));
        // The two calls make the compiler treat the output as read after each run; without them it
        // could drop a copy whose result nothing uses.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Bytes(state, in.size() * sizeof(uint16_t));
}

void Pack(benchmark::State& state, uint32_t bits) {
    const std::vector<uint16_t> in = qvbench::RandomSamples(kPixels, bits, bits);
    // The packed size is exact at both widths used, 5,120,000 bytes for 10 bits and 6,144,000 for
    // 12, and 8 spare bytes follow it.
    std::vector<uint8_t> out(size_t{kPixels} * bits / 8 + 8);
    for (auto _ : state) {
        CompressShortParamBuff(in.data(), out.data(), kPixels, bits);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Bytes(state, in.size() * sizeof(uint16_t));
}

void Unpack(benchmark::State& state, uint32_t bits) {
    const std::vector<uint16_t> samples = qvbench::RandomSamples(kPixels, bits, bits);
    std::vector<uint8_t> packed(size_t{kPixels} * bits / 8 + 8);
    // The stream is packed once before the timing, with the same bit width the loop unpacks, so
    // only the unpacking is measured.
    CompressShortParamBuff(samples.data(), packed.data(), kPixels, bits);
    std::vector<uint16_t> out(kPixels);
    for (auto _ : state) {
        DecompressShortParamBuff(packed.data(), out.data(), kPixels, bits);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Bytes(state, out.size() * sizeof(uint16_t));
}

// A frame of background and one gain (26 bits a pixel), or of background, two
// references and three parameters (78 bits a pixel), from 16-bit sources.
struct FrameSet {
    // The planes live here and pointers refers to their storage, so a set must outlive its use,
    // and a copy of one would still point into the first set's planes.
    std::vector<std::vector<uint16_t>> sources;
    CAL_FRM_PTRS pointers{};
    // These widths add up to the two layouts: 10 + 16 = 26 bits for a background and a gain, and
    // 10 + 2 x 10 + 3 x 16 = 78 for the full set.
    CAL_BIT_WIDTH streamWidths{10, 10, 16};
    CAL_BIT_WIDTH sourceWidths{16, 16, 16};
    // Counts the planes filled, 2 or 6, which must agree with the Memcpy/2x16bit and
    // Memcpy/6x16bit baselines.
    uint32_t components = 0;

    // Any value other than 26 selects the 78-bit layout, so a third layout needs its own presence
    // table.
    explicit FrameSet(uint32_t bitsPerPixel) {
        // The slot order is background, two references, four parameters. The presence tables and
        // the k < 3 test below both depend on it.
        uint8_t** slots[7] = {&pointers.pBkg,     &pointers.apRef[0], &pointers.apRef[1], &pointers.apPar[0],
                              &pointers.apPar[1], &pointers.apPar[2], &pointers.apPar[3]};
        const bool present26[7] = {true, false, false, true, false, false, false};
        const bool present78[7] = {true, true, true, true, true, true, false};
        const bool* present = bitsPerPixel == 26 ? present26 : present78;
        sources.resize(7);
        for (int k = 0; k < 7; ++k) {
            // An absent plane keeps an empty vector, and its slot keeps the value pointers{} gave
            // it.
            if (!present[k]) continue;
            sources[k] = qvbench::RandomSamples(kPixels, k < 3 ? 10 : 16, 100 + k);
            *slots[k] = reinterpret_cast<uint8_t*>(sources[k].data());
            ++components;
        }
    }
};

void Frame(benchmark::State& state, uint32_t bitsPerPixel, bool unpack) {
    FrameSet set(bitsPerPixel);
    std::vector<uint8_t> stream(size_t{kPixels} * bitsPerPixel / 8 + 8);
    // Needed for the unpack runs, which would otherwise read a stream of zeros; for the pack runs
    // it is one extra untimed call.
    PackFrame(stream.data(), &set.pointers, kPixels, &set.streamWidths, &set.sourceWidths);
    for (auto _ : state) {
        // The branch is taken once per 4,096,000-pixel frame, too seldom to show in the times.
        if (unpack)
            UnpackFrame(stream.data(), &set.pointers, kPixels, &set.streamWidths, &set.streamWidths, 0);
        else
            PackFrame(stream.data(), &set.pointers, kPixels, &set.streamWidths, &set.sourceWidths);
        benchmark::DoNotOptimize(stream.data());
        benchmark::ClobberMemory();
    }
    // Two planes count 16,384,000 bytes and six count 49,152,000, the same as their memcpy
    // baselines.
    Bytes(state, size_t{kPixels} * set.components * sizeof(uint16_t));
}

// PrintRatios looks results up by name, so a name given here must match its entry in kBaseline
// letter for letter.
void Reg(const std::string& name, std::function<void(benchmark::State&)> fn) {
    // Wall-clock times on one thread: the machine is shared.
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Each benchmark and the memcpy it is compared with.
const std::map<std::string, std::string> kBaseline = {
    {"Pack10", "Memcpy/1x16bit"},          {"Unpack10", "Memcpy/1x16bit"},
    {"Pack12", "Memcpy/1x16bit"},          {"Unpack12", "Memcpy/1x16bit"},
    {"PackFrame/26bit", "Memcpy/2x16bit"}, {"UnpackFrame/26bit", "Memcpy/2x16bit"},
    {"PackFrame/78bit", "Memcpy/6x16bit"}, {"UnpackFrame/78bit", "Memcpy/6x16bit"},
};

// A packer added here also needs a line in kBaseline, or the summary leaves it out without a
// message.
void RegisterAll() {
    Reg("Memcpy/1x16bit", [](benchmark::State& s) { Memcpy(s, 1); });
    Reg("Memcpy/2x16bit", [](benchmark::State& s) { Memcpy(s, 2); });
    Reg("Memcpy/6x16bit", [](benchmark::State& s) { Memcpy(s, 6); });
    Reg("Pack10", [](benchmark::State& s) { Pack(s, 10); });
    Reg("Unpack10", [](benchmark::State& s) { Unpack(s, 10); });
    Reg("Pack12", [](benchmark::State& s) { Pack(s, 12); });
    Reg("Unpack12", [](benchmark::State& s) { Unpack(s, 12); });
    Reg("PackFrame/26bit", [](benchmark::State& s) { Frame(s, 26, false); });
    Reg("UnpackFrame/26bit", [](benchmark::State& s) { Frame(s, 26, true); });
    Reg("PackFrame/78bit", [](benchmark::State& s) { Frame(s, 78, false); });
    Reg("UnpackFrame/78bit", [](benchmark::State& s) { Frame(s, 78, true); });
}

// Each packer's time over its memcpy's.
void PrintRatios(const qvbench::RunTimes& times) {
    std::printf("\n%-22s %10s %16s %10s %8s\n", "2560 x 1600, one core", "ms", "baseline", "memcpy ms", "x");
    // The map is sorted by name, so the rows come out as Pack10, Pack12, PackFrame and then the
    // Unpack ones, not in the order of registration.
    for (const auto& [name, baseline] : kBaseline) {
        const auto t = times.find(name);
        const auto b = times.find(baseline);
        // A pair is skipped unless both its times exist, as when only some of the benchmarks were
        // run.
        if (t == times.end() || b == times.end()) continue;
        std::printf("%-22s %10.2f %16s %10.2f %8.1f\n", name.c_str(), t->second, baseline.c_str(), b->second,
                    t->second / b->second);
    }
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunWithSummary(argc, argv, RegisterAll, PrintRatios); }
