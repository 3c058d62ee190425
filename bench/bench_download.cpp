// A download of 1 GiB (1024 frames of 1 MiB) from a camera whose link delivers
// 1 Gb/s, to a file system faster than that link (/dev/shm), against the same
// reads without writing, in one run. The writer overlaps the disk writes with
// the reads, one write per record straight from the ring buffer the frame was
// read into, so the download should keep at least 90 % of the reads' rate.
//
// The camera is the camera object itself with its frame reads served by a
// paced copy (the link); image transfer over the test network is measured
// with the transport's own benchmarks once it exists.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/camera_object/orv_camera.h"
#include "tests/support/model_codes.h"

namespace {

constexpr uint32_t kSide = 1024;  // 1024 x 1024 8-bit frames: 1 MiB stored
constexpr uint32_t kFrameBytes = kSide * kSide;
constexpr uint32_t kFrames = 1024;             // 1 GiB
constexpr double kLinkBytesPerSecond = 125e6;  // 1 Gb/s

struct PacedLink {
    PacedLink() {
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameBytes);
    std::chrono::steady_clock::time_point next = std::chrono::steady_clock::now();

    static QV_ERROR Read(void* context, const FrameReadCall& call) {
        auto& self = *static_cast<PacedLink*>(context);
        const auto transfer = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(kFrameBytes / kLinkBytesPerSecond));
        self.next = std::max(self.next, std::chrono::steady_clock::now()) + transfer;
        std::this_thread::sleep_until(self.next);
        std::memcpy(call.buffer, self.frame.data(), kFrameBytes);
        return QV_ERR_NONE;
    }
    static QV_ERROR Available(void*) { return QV_ERR_NONE; }
};

// A new-generation Z9 in its native size: frames stored as they are read.
void MakeCamera(COrvCamera& cam, PacedLink& link) {
    cam.m_Id.m_nModelCode = qvtest::kZ9ModelCode;
    cam.m_Id.m_bNewGen = 1;
    cam.m_Id.m_nFirmware = 150;
    cam.m_Id.m_nInterface = 1;
    _CAMERA_FILE& f = cam.m_Settings.m_CamFile;
    f.Settings.nSize = sizeof(_CAMERA_SETTINGS);
    f.Settings.nRoiWidth = f.Settings.nRoiHeight = kSide;
    f.Settings.nImgZoom = 100;
    f.Settings.nPixDepth = 8;
    f.nMaxWidth = f.nMaxHeight = kSide;
    f.nMaxPixels = kSide * kSide;
    f.bRealSize = 1;
    cam.ResolveTraits();
    cam.SetFrameReadSeam({.context = &link, .read = PacedLink::Read, .available = PacedLink::Available});
}

double g_readRate = 0;  // bytes per second of the reads alone, this run

void BM_ReadsWithoutWriting(benchmark::State& state) {
    COrvCamera cam;
    PacedLink link;
    MakeCamera(cam, link);
    std::vector<uint8_t> buffer(kFrameBytes);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t f = 0; f < kFrames; ++f)
            cam.ReadRawImage(int64_t{f} * kFrameBytes, buffer.data(), kFrameBytes, 0, 0);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        g_readRate = double{kFrames} * kFrameBytes / spent.count();
    }
    state.SetBytesProcessed(int64_t{kFrames} * kFrameBytes * state.iterations());
}

void BM_DownloadToDisk(benchmark::State& state) {
    const std::string folder = "/dev/shm/qv_bench_download_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string base = folder + "/rec";
    COrvCamera cam;
    PacedLink link;
    MakeCamera(cam, link);
    double rate = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t seq = 0; seq < kFrames; ++seq) {
            if (cam.FlushMemory(base.c_str(), 0, 0, seq, kFrames, seq) != QV_ERR_NONE) {
                state.SkipWithError("the download failed");
                break;
            }
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        rate = double{kFrames} * kFrameBytes / spent.count();
    }
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(int64_t{kFrames} * kFrameBytes * state.iterations());
    if (g_readRate > 0) state.counters["of_reads_rate"] = rate / g_readRate;
}

BENCHMARK(BM_ReadsWithoutWriting)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadToDisk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
