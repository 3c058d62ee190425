// The temporal noise filter of played-back TR-mini frames: every sample is
// replaced by the weighted mean of itself and the same sample in the four
// frames before and the four after it, a neighbour's weight falling off with
// its difference from the sample (an edge-preserving temporal mean).
//
// Names: N the sample count, c the centre sample, x a neighbour's sample,
// d = x - c, w(d) the weight of a difference, W the sum of weights and S the
// weighted sum of one output sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

inline constexpr int kTnkNeighbours = 8;        // frames F-4 .. F-1 and F+1 .. F+4
inline constexpr int kTnkMaxDifference = 4095;  // samples are 12-bit
inline constexpr int kTnkWeightEntries = 2 * kTnkMaxDifference + 1;
inline constexpr int32_t kTnkCentreWeight = 10000;  // w(0): the current frame's own weight
inline constexpr uint32_t kTnkStrengthPerLevel = 400;
// Frames below this many samples are filtered by the calling thread alone.
inline constexpr size_t kTnkSingleWorkerSamples = 100000;

using TnkWeights = std::array<int32_t, kTnkWeightEntries>;

// w(d) = 10000 x exp(-d^2 / s) truncated, s = strength / 10, at index d + 4095.
void BuildTnkWeights(uint32_t strength, TnkWeights& weights);

// The work of one worker: one run of consecutive samples of every frame.
struct TnkSlice {
    std::array<const uint8_t*, kTnkNeighbours> neighbours;  // first sample of the run, F-4 .. F-1, F+1 .. F+4
    const uint8_t* centre;
    uint8_t* out;  // may be the centre
    size_t count;
    int depth;  // 8: 8-bit samples; any other: 16-bit samples
    const TnkWeights* weights;
};

// Filters the slice's samples; 0.
int ApplyTNKSlice(const TnkSlice* slice);

// First sample and sample count of each slice of N samples over `cores`
// workers: one slice below kTnkSingleWorkerSamples or with one core (or an
// unknown count, below 1); else one per core, each of the first holding N /
// cores samples with the lowest bit cleared and the last the rest.
struct TnkRun {
    size_t first, count;
    friend bool operator==(const TnkRun&, const TnkRun&) = default;
};
std::vector<TnkRun> PlanTnkSlices(size_t samples, int cores);

// Starts a worker thread on a slice; false when it cannot be started. The
// filter's tests put one in that fails.
using TnkWorkerStart = bool (*)(std::thread& worker, const TnkSlice& slice);
bool StartTnkWorker(std::thread& worker, const TnkSlice& slice);

// Filters N samples of the centre frame into out (which may be the centre)
// from its eight neighbours, in list order. The workers are always joined;
// when one cannot be started the result is false and out is incomplete.
bool ApplyTNK(size_t samples, const std::array<const uint8_t*, kTnkNeighbours>& neighbours, const uint8_t* centre,
              uint8_t* out, uint32_t strength, int depth, int cores, TnkWorkerStart start = StartTnkWorker);
