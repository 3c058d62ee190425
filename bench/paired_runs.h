// Benchmarks that run ours and a peer (a library doing the same work, or a
// plain copy of the same raster) in turn on every iteration, so that both see
// the same machine, and print the median over the repetitions of ours / peer.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace qvbench {

using Work = std::function<void()>;

// Runs ours and the peer in turn and reports the time of each per iteration
// and the ratio of the two.
inline void Paired(benchmark::State& state, const Work& ours, const Work& peer) {
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        peer();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["peer_us"] = benchmark::Counter(peerSeconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
}

inline void Reg(const std::string& name, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime()
        ->MinTime(0.5)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);
}

// Prints the runs as usual, then the medians of each pair; `frame` names the
// input in the title.
class PairedReporter : public benchmark::ConsoleReporter {
public:
    explicit PairedReporter(std::string frame) : frame_(std::move(frame)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") rows_.push_back(r);
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string title = "ours vs peer (" + frame_ + ", medians)";
        std::printf("\n%-44s %10s %10s %7s\n", title.c_str(), "ours us", "peer us", "ratio");
        for (const Run& r : rows_) {
            const auto counter = [&](const char* name) {
                const auto it = r.counters.find(name);
                return it == r.counters.end() ? 0.0 : it->second.value;
            };
            std::printf("%-44s %10.0f %10.0f %7.2f\n", r.run_name.function_name.c_str(), counter("ours_us"),
                        counter("peer_us"), counter("ratio"));
        }
    }

private:
    std::string frame_;
    std::vector<Run> rows_;
};

// Registers the benchmarks, runs those the command line selects and prints the
// pairs' medians after them.
inline int RunPaired(int argc, char** argv, void (*registerAll)(), std::string frame) {
    benchmark::Initialize(&argc, argv);
    registerAll();
    PairedReporter reporter(std::move(frame));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qvbench
