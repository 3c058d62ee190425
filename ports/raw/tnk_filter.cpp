// Legend: c a centre sample and x its neighbours (xk one of them); d a
// difference and w[d] its weight; W the weights' sum and S the weighted sum of
// the samples; s the filter's strength.
#include "ports/raw/tnk_filter.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace {

constexpr double kStrengthScale = 10.0;
constexpr int kEightBitDepth = 8;
constexpr size_t kEvenMask = ~size_t{1};

template <typename Sample>
void FilterRun(const TnkSlice& slice) {
    const auto* centre = reinterpret_cast<const Sample*>(slice.centre);
    auto* out = reinterpret_cast<Sample*>(slice.out);
    std::array<const Sample*, kTnkNeighbours> x;
    for (int k = 0; k < kTnkNeighbours; ++k) x[k] = reinterpret_cast<const Sample*>(slice.neighbours[k]);
    const int32_t* w = slice.weights->data() + kTnkMaxDifference;  // w[d] for d = -4095 .. 4095
    for (size_t i = 0; i < slice.count; ++i) {
        const int32_t c = centre[i];
        uint64_t W = kTnkCentreWeight;
        uint64_t S = static_cast<uint64_t>(kTnkCentreWeight) * static_cast<uint32_t>(c);
        for (int k = 0; k < kTnkNeighbours; ++k) {
            const int32_t xk = x[k][i];
            // Samples are 12-bit; a wider difference weighs what the widest does.
            const int32_t d = std::clamp(xk - c, -kTnkMaxDifference, kTnkMaxDifference);
            W += static_cast<uint32_t>(w[d]);
            S += static_cast<uint64_t>(w[d]) * static_cast<uint32_t>(xk);
        }
        out[i] = static_cast<Sample>(S / W);
    }
}

TnkSlice SliceAt(const TnkRun& run, const std::array<const uint8_t*, kTnkNeighbours>& neighbours, const uint8_t* centre,
                 uint8_t* out, int depth, const TnkWeights& weights) {
    const size_t offset = run.first * (depth == kEightBitDepth ? 1 : 2);
    TnkSlice slice{{}, centre + offset, out + offset, run.count, depth, &weights};
    for (int k = 0; k < kTnkNeighbours; ++k) slice.neighbours[k] = neighbours[k] + offset;
    return slice;
}

}  // namespace

void BuildTnkWeights(uint32_t strength, TnkWeights& weights) {
    const double s = strength / kStrengthScale;
    for (int d = -kTnkMaxDifference; d <= kTnkMaxDifference; ++d) {
        const int32_t square = d * d;
        // Without strength only the sample itself counts.
        const double w = s > 0.0 ? kTnkCentreWeight * std::exp(-square / s) : (d == 0 ? kTnkCentreWeight : 0.0);
        weights[d + kTnkMaxDifference] = static_cast<int32_t>(w);
    }
}

int ApplyTNKSlice(const TnkSlice* slice) {
    if (slice->depth == kEightBitDepth)
        FilterRun<uint8_t>(*slice);
    else
        FilterRun<uint16_t>(*slice);
    return 0;
}

std::vector<TnkRun> PlanTnkSlices(size_t samples, int cores) {
    if (samples < kTnkSingleWorkerSamples || cores <= 1) return {{0, samples}};
    const auto workers = static_cast<size_t>(cores);
    const size_t each = (samples / workers) & kEvenMask;
    std::vector<TnkRun> runs;
    for (size_t i = 0; i + 1 < workers; ++i) runs.push_back({i * each, each});
    runs.push_back({(workers - 1) * each, samples - (workers - 1) * each});
    return runs;
}

bool StartTnkWorker(std::thread& worker, const TnkSlice& slice) {
    try {
        worker = std::thread(ApplyTNKSlice, &slice);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool ApplyTNK(size_t samples, const std::array<const uint8_t*, kTnkNeighbours>& neighbours, const uint8_t* centre,
              uint8_t* out, uint32_t strength, int depth, int cores, TnkWorkerStart start) {
    TnkWeights weights;
    BuildTnkWeights(strength, weights);
    const std::vector<TnkRun> runs = PlanTnkSlices(samples, cores);
    std::vector<TnkSlice> slices;
    for (const TnkRun& run : runs) slices.push_back(SliceAt(run, neighbours, centre, out, depth, weights));
    if (slices.size() == 1) return ApplyTNKSlice(&slices[0]) == 0;

    // Every worker that started is joined before the slices and weights go;
    // none is ever abandoned or killed while it writes.
    std::vector<std::thread> workers(slices.size());
    bool started = true;
    for (size_t i = 0; i < slices.size() && started; ++i) started = start(workers[i], slices[i]);
    for (std::thread& worker : workers)
        if (worker.joinable()) worker.join();
    return started;
}
