// Speed of the chroma conversion of 8-bit preview frames at 1920 x 1080 on one
// thread, beside OpenCV's NV12 to BGR conversion of the same pixel count (when
// installed): both expand 12 bits of luma and chroma a pixel to B, G, R bytes.
// The layouts differ (ours interleaves the chroma into every other row), the
// work is the same. Ours runs both forms: the TR-mini's (order 1) and the J
// preview's (order 0). The summary prints the medians and ours / OpenCV.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/colour/chroma_conversion.h"
#include "paired_runs.h"

#ifdef QV_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr uint32_t kWidth = 1920, kHeight = 1080;

// A scene with some structure: gradients in luma and chroma.
std::vector<uint8_t> Values(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t state = 2463534242u;
    for (size_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v[i] = static_cast<uint8_t>((i * 7 / 64) + (state & 15));
    }
    return v;
}

void RegisterAll() {
    const std::vector<uint8_t> src = Values(ChromaSubValues(kWidth, kHeight));
    for (uint32_t depth : {8u, 24u}) {
        const bool preview = depth == 24;
        const std::string name = preview ? "ChromaSubToRGB_1080p8_Preview" : "ChromaSubToRGB_1080p8";
        qvbench::Reg(name, [src, depth, preview](benchmark::State& state) {
            std::vector<uint8_t> out(3 * kWidth * kHeight);
            const auto ours = [&] {
                if (preview)
                    ChromaSubToRGB(src.data(), out.data(), kWidth, kHeight, depth, 0);
                else
                    ChromaSubToRGB(src.data(), out.data(), kWidth, kHeight, depth);
                benchmark::DoNotOptimize(out.data());
            };
#ifdef QV_BENCH_OPENCV
            cv::setNumThreads(1);
            const std::vector<uint8_t> nv12 = Values(kWidth * kHeight * 3 / 2);
            const cv::Mat in(static_cast<int>(kHeight * 3 / 2), static_cast<int>(kWidth), CV_8UC1,
                             const_cast<uint8_t*>(nv12.data()));
            cv::Mat bgr(static_cast<int>(kHeight), static_cast<int>(kWidth), CV_8UC3);
            const auto peer = [&] {
                cv::cvtColor(in, bgr, cv::COLOR_YUV2BGR_NV12);
                benchmark::DoNotOptimize(bgr.data);
            };
#else
            std::vector<uint8_t> copy(out.size());
            const auto peer = [&] {
                std::memcpy(copy.data(), out.data(), copy.size());
                benchmark::DoNotOptimize(copy.data());
            };
#endif
            qvbench::Paired(state, ours, peer);
        });
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QV_BENCH_OPENCV
    const char* frame = "1920 x 1080, peer OpenCV NV12 to BGR";
#else
    const char* frame = "1920 x 1080, peer memcpy (OpenCV not installed)";
#endif
    return qvbench::RunPaired(argc, argv, RegisterAll, frame);
}
