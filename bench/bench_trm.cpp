// The TR-M read-out's unpacks of a 1920 x 1080 frame (10-bit samples four in
// five bytes, 12-bit ones two in three), read from behind the transfer's
// 128-byte leading block as the read-out reads them, beside a plain copy of
// the 16-bit output they write, both in the same run.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/paired_runs.h"
#include "imagelib/packed_samples.h"
#include "imaging/readout/trm_plan.h"

namespace {

constexpr size_t kWidth = 1920, kHeight = 1080, kPixels = kWidth * kHeight;

std::vector<uint8_t> Noise(size_t bytes) {
    const std::vector<uint16_t> samples = qvbench::RandomSamples(bytes, 8, 5);
    return {samples.begin(), samples.end()};
}

struct UnpackCase {
    const char* name;
    packed::SampleGroup group;
    void (*unpack)(const uint8_t*, size_t, uint16_t*);
};
const UnpackCase kCases[] = {
    {"TrmUnpack10_vs_CopyOutput", packed::kGroup10,
     [](const uint8_t* in, size_t groups, uint16_t* out) { packed::UnpackGroups10(in, groups, out); }},
    {"TrmUnpack12_vs_CopyOutput", packed::kGroup12,
     [](const uint8_t* in, size_t groups, uint16_t* out) { packed::UnpackGroups12(in, groups, out); }},
};

void RegisterAll() {
    static std::vector<uint16_t> out(kPixels);
    static const std::vector<uint8_t> copyIn = Noise(kPixels * sizeof(uint16_t));
    for (const UnpackCase& c : kCases) {
        qvbench::Reg(c.name, [&c](benchmark::State& st) {
            const size_t groups = kPixels / c.group.samples;
            // The transfer: the leading block, then the packed samples.
            const std::vector<uint8_t> transfer = Noise(kTrmLeadingBlockBytes + groups * c.group.bytes);
            qvbench::Paired(
                st, [&] { c.unpack(transfer.data() + kTrmLeadingBlockBytes, groups, out.data()); },
                [] { std::memcpy(out.data(), copyIn.data(), out.size() * sizeof(uint16_t)); });
        });
    }
}

}  // namespace

// Run it on one processor (taskset -c N), as scripts/bench.sh does.
int main(int argc, char** argv) { return qvbench::RunPaired(argc, argv, RegisterAll, "1920 x 1080"); }
