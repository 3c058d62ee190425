// What the benchmarks of the image library share: synthetic scenes and random
// samples, the Mpixel/s counter, an image handle, and a reporter that prints
// ours beside OpenCV's for every benchmark that has an "OpenCV_" twin (or a
// "Loop_" twin: a plain loop, where OpenCV has no equivalent). Also a reporter
// that keeps each benchmark's time for a summary of its own, for the
// benchmarks that compare a step with a plain copy run on its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Pixform.h"

namespace qvbench {

struct Size {
    int w, h;
};

// A synthetic scene: smooth gradients, an edge pattern and a little noise.
template <class T>
std::vector<T> Scene(int w, int h, int bits, int channels = 1) {
    std::mt19937 gen(42);
    std::uniform_int_distribution<int> noise(-3, 3);
    const int max = (1 << bits) - 1;
    std::vector<T> v(static_cast<size_t>(w) * h * channels);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < channels; ++k) {
                int s = (x * max / w + y * max / h) / 2 + (((x / 37 + y / 23) & 1) ? max / 8 : 0) +
                        noise(gen) * (max / 255 + 1) + k * max / 7;
                s = s < 0 ? 0 : (s > max ? max : s);
                v[(static_cast<size_t>(y) * w + x) * channels + k] = static_cast<T>(s);
            }
    return v;
}

// `count` samples of `bits` random bits, the same for the same seed.
inline std::vector<uint16_t> RandomSamples(size_t count, uint32_t bits, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint16_t> samples(count);
    for (auto& s : samples) s = static_cast<uint16_t>(random() & ((1u << bits) - 1));
    return samples;
}

inline void SetRate(benchmark::State& state, int w, int h) {
    state.counters["Mpix/s"] = benchmark::Counter(
        static_cast<double>(w) * h * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

class Handle {
public:
    Handle() { ImgOpen(&h_); }
    ~Handle() { ImgClose(h_); }
    HIMG get() const { return h_; }

private:
    HIMG h_ = nullptr;
};

// Prints every run as usual, then ours beside OpenCV's on the same input.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            auto it = r.counters.find("Mpix/s");
            if (it != r.counters.end()) rates_[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %12s %12s %8s\n", "benchmark", "ours Mpix/s", "OpenCV", "ratio");
        for (const auto& [name, rate] : rates_) {
            if (IsPeer(name)) continue;
            const size_t slash = name.find('/');
            auto p = rates_.end();
            for (const char* prefix : kPeerPrefixes)
                if (p == rates_.end()) p = rates_.find(name.substr(0, slash + 1) + prefix + name.substr(slash + 1));
            if (p == rates_.end())
                std::printf("%-34s %12.0f %12s %8s\n", name.c_str(), rate, "-", "-");
            else
                std::printf("%-34s %12.0f %12.0f %8.2f\n", name.c_str(), rate, p->second, rate / p->second);
        }
    }

private:
    // OpenCV's call, or where OpenCV has none (deep-sample look-ups), a plain loop doing the same.
    static constexpr const char* kPeerPrefixes[] = {"OpenCV_", "Loop_"};
    static bool IsPeer(const std::string& name) {
        for (const char* prefix : kPeerPrefixes)
            if (name.find(prefix) != std::string::npos) return true;
        return false;
    }
    std::map<std::string, double> rates_;
};

// Registers the benchmarks, runs those the command line selects and prints
// the ratios after them.
inline int RunWithRatios(int argc, char** argv, void (*registerAll)()) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// Each benchmark's time by its name (without aggregate suffixes), in the
// benchmark's own unit.
using RunTimes = std::map<std::string, double>;

// Prints every run as usual, keeping the time of single runs, or the median of
// repeated ones, then prints the summary made from those times.
class RunTimesReporter : public benchmark::ConsoleReporter {
public:
    using Summary = void (*)(const RunTimes&);
    explicit RunTimesReporter(Summary summary) : summary_(summary) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        summary_(times_);
    }

private:
    Summary summary_;
    RunTimes times_;
};

// Registers the benchmarks, runs those the command line selects and prints the
// summary of their times after them.
inline int RunWithSummary(int argc, char** argv, void (*registerAll)(), RunTimesReporter::Summary summary) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    RunTimesReporter reporter(summary);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qvbench
