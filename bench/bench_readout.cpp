// Speed of the frame read-out's decoders on 1920 x 1080 frames, each beside a
// peer on the same input in the same run: the JPEG reader against bare
// libjpeg-turbo decoding the same file into the same buffer, and the unpacking
// of packed samples and of the Pelinor stream against a plain copy of the
// output they write. The summary prints the median time of ours over the peer's.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>  // after <cstdio>, which it needs

#include <benchmark/benchmark.h>

#include "Ravelin.h"
#include "imaging/decompress/packed_samples.h"
#include "imaging/decompress/pelinor.h"
#include "tests/support/jpeg_files.h"

namespace {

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

// The same decode with the library alone: its error handler, rows straight
// into the destination.
void BareDecode(const std::vector<uint8_t>& file, uint8_t* dest) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&d);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = dest + static_cast<size_t>(d.output_scanline) * kWidth * 3;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_abort_decompress(&d);
    jpeg_destroy_decompress(&d);
}

void DecodeOurs(benchmark::State& state, const std::vector<uint8_t>& file, std::vector<uint8_t>& dest) {
    for (auto _ : state) {
        const int rc = ReadJPGFileData(file.data(), static_cast<int>(file.size()), kWidth * 3, kHeight, dest.data());
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
}

void DecodeBare(benchmark::State& state, const std::vector<uint8_t>& file, std::vector<uint8_t>& dest) {
    for (auto _ : state) {
        BareDecode(file, dest.data());
        benchmark::ClobberMemory();
    }
}

// Packed samples of a 1920 x 1080 frame and the 16-bit samples they unpack to.
struct UnpackCase {
    const char* name;
    size_t groupBytes, groupSamples;
    void (*unpack)(const uint8_t*, size_t, uint8_t*);
};
const UnpackCase kUnpackCases[] = {
    {"Unpack9", packed::kGroupBytes9, packed::kGroupSamples9, UnpackGroups9},
    {"Unpack10", packed::kGroupBytes10, packed::kGroupSamples10, UnpackGroups10},
    {"Unpack12", packed::kGroupBytes12, packed::kGroupSamples12, UnpackGroups12},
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

void Unpack(benchmark::State& state, const UnpackCase& c) {
    const size_t groups = kPixels / c.groupSamples;
    const std::vector<uint8_t> in = Noise(groups * c.groupBytes);
    std::vector<uint8_t> out(kPixels * 2);
    for (auto _ : state) {
        c.unpack(in.data(), groups, out.data());
        benchmark::ClobberMemory();
    }
}

void Pelinor(benchmark::State& state, int bits) {
    const std::vector<uint8_t> in = Noise(kPixels * static_cast<size_t>(bits) / 8);
    std::vector<uint8_t> out(kPixels * (bits > 8 ? 2 : 1));
    for (auto _ : state) {
        PelinorDecompress(out.data(), in.data(), static_cast<int>(in.size()), kWidth, kHeight, bits);
        benchmark::ClobberMemory();
    }
}

// The peer of an unpack: copying as many bytes as it writes.
void CopyOutput(benchmark::State& state, size_t bytes) {
    const std::vector<uint8_t> in = Noise(bytes);
    std::vector<uint8_t> out(bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), bytes);
        benchmark::ClobberMemory();
    }
}

std::map<std::string, std::vector<uint8_t>>& Files() {
    static std::map<std::string, std::vector<uint8_t>> files;
    return files;
}

void Reg(const std::string& name, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// Each pair: ours and its peer, registered one after the other.
struct Pair {
    std::string ours, peer;
};
std::vector<Pair> g_pairs;

void RegisterAll() {
    static std::vector<uint8_t> dest(kPixels * 3);
    for (const JpegCase& c : kJpegCases) {
        Files()[c.name] = qvtest::EncodeJpeg(c.encoding);
        const std::vector<uint8_t>& file = Files()[c.name];
        const std::string ours = std::string("ReadJPGFileData/") + c.name, peer = std::string("BareLibjpeg/") + c.name;
        Reg(ours, [&file](benchmark::State& st) { DecodeOurs(st, file, dest); });
        Reg(peer, [&file](benchmark::State& st) { DecodeBare(st, file, dest); });
        g_pairs.push_back({ours, peer});
    }
    Reg("CopyOutput/16bit", [](benchmark::State& st) { CopyOutput(st, kPixels * 2); });
    for (const UnpackCase& c : kUnpackCases) {
        Reg(c.name, [&c](benchmark::State& st) { Unpack(st, c); });
        g_pairs.push_back({c.name, "CopyOutput/16bit"});
    }
    for (int bits : {10, 12}) {
        const std::string name = "Pelinor" + std::to_string(bits);
        Reg(name, [bits](benchmark::State& st) { Pelinor(st, bits); });
        g_pairs.push_back({name, "CopyOutput/16bit"});
    }
}

// Prints the runs as usual, then each of ours against its peer.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-34s %-22s %10s %10s %7s\n", "ours (1920 x 1080)", "peer", "ours us", "peer us", "ratio");
        for (const Pair& p : g_pairs) {
            const auto o = medians_.find(p.ours), q = medians_.find(p.peer);
            if (o == medians_.end() || q == medians_.end()) continue;
            std::printf("%-34s %-22s %10.0f %10.0f %7.2f\n", p.ours.c_str(), p.peer.c_str(), o->second, q->second,
                        o->second / q->second);
        }
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
