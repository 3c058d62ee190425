// Speed of the frame read-out's decoders on 1920 x 1080 frames, each beside a
// peer on the same input in the same run: the JPEG reader against bare
// libjpeg-turbo decoding the same file into the same buffer (the tests' own
// reference decode: the library alone, rows straight into the buffer), and the unpacking
// of packed samples and of the Pelinor stream against a plain copy of the
// output they write. Each benchmark runs ours and its peer in turn on every
// iteration, so that both see the same machine; the summary prints the median
// over the repetitions of ours / peer.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Ravelin.h"
#include "bench/paired_runs.h"
#include "imagelib/packed_samples.h"
#include "imaging/decompress/pelinor.h"
#include "tests/support/jpeg_files.h"

namespace {

using qvbench::Paired;
using qvbench::Reg;
using qvbench::Work;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr size_t kPixels = size_t{kWidth} * kHeight;

struct JpegCase {
    const char* name;
    qvtest::JpegEncoding encoding;
};
const JpegCase kJpegCases[] = {
    {"q90_420", {.width = kWidth, .height = kHeight, .components = 3, .quality = 90, .lumaH = 2, .lumaV = 2}},
    {"q90_422_restarts",
     {.width = kWidth, .height = kHeight, .components = 3, .quality = 90, .lumaH = 2, .lumaV = 1, .restartMcus = 16}},
};

// Packed samples of a 1920 x 1080 frame and the 16-bit samples they unpack to.
struct UnpackCase {
    const char* name;
    size_t groupBytes, groupSamples;
    void (*unpack)(const uint8_t*, size_t, uint8_t*);
};
const UnpackCase kUnpackCases[] = {
    {"Unpack9", packed::kGroup9.bytes, packed::kGroup9.samples, packed::UnpackGroups9},
    {"Unpack10", packed::kGroup10.bytes, packed::kGroup10.samples, packed::UnpackGroups10},
    {"Unpack12", packed::kGroup12.bytes, packed::kGroup12.samples, packed::UnpackGroups12},
};

std::vector<uint8_t> Noise(size_t bytes) {
    std::vector<uint8_t> v(bytes);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

void RegisterAll() {
    static std::vector<uint8_t> dest(kPixels * 3);
    static std::vector<std::vector<uint8_t>> files;
    files.reserve(std::size(kJpegCases));
    for (const JpegCase& c : kJpegCases) {
        const std::vector<uint8_t>& file = files.emplace_back(qvtest::EncodeJpeg(c.encoding));
        Reg(std::string("ReadJPGFileData_vs_BareLibjpeg/") + c.name, [&file](benchmark::State& st) {
            Paired(
                st,
                [&] {
                    const int rc =
                        ReadJPGFileData(file.data(), static_cast<int>(file.size()), kWidth * 3, kHeight, dest.data());
                    benchmark::DoNotOptimize(rc);
                },
                [&] { qvtest::DecodeJpegInto(file, dest.data(), size_t{kWidth} * 3); });
        });
    }
    // The peer of an unpack: copying as many bytes as it writes.
    static const std::vector<uint8_t> copyIn = Noise(kPixels * 2);
    static std::vector<uint8_t> out(kPixels * 2);
    const Work copy = [] { std::memcpy(out.data(), copyIn.data(), out.size()); };
    for (const UnpackCase& c : kUnpackCases) {
        Reg(std::string(c.name) + "_vs_CopyOutput", [&c, copy](benchmark::State& st) {
            const size_t groups = kPixels / c.groupSamples;
            const std::vector<uint8_t> in = Noise(groups * c.groupBytes);
            Paired(
                st, [&] { c.unpack(in.data(), groups, out.data()); }, copy);
        });
    }
    for (int bits : {10, 12}) {
        Reg("Pelinor" + std::to_string(bits) + "_vs_CopyOutput", [bits, copy](benchmark::State& st) {
            const std::vector<uint8_t> in = Noise(kPixels * static_cast<size_t>(bits) / 8);
            Paired(
                st,
                [&] { PelinorDecompress(out.data(), in.data(), static_cast<int>(in.size()), kWidth, kHeight, bits); },
                copy);
        });
    }
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunPaired(argc, argv, RegisterAll, "1920 x 1080"); }
