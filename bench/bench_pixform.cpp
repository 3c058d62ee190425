// Speed of the image library's demosaic, conversion and binning, in Mpixel/s
// of source pixels on one thread, each beside OpenCV's comparable call on the
// same input when OpenCV is installed; the summary prints ours / OpenCV.
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Pixform.h"
#include "bench_support.h"

#ifdef QV_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using qvbench::Handle;
using qvbench::Scene;
using qvbench::SetRate;
using qvbench::Size;

// Each benchmark below runs at all three sizes: 307,200, 2,073,600 and 8,847,360 pixels.
constexpr Size kSizes[] = {{640, 480}, {1920, 1080}, {4096, 2160}};

// The handle and both buffers are made before the loop, so only the conversion is timed. The
// source has one byte a pixel and the output three, 6,220,800 bytes at 1920 x 1080, and the region
// passed is the whole frame from (0, 0).
void Bayer8(benchmark::State& state, int demosaic, Size s) {
    Handle h;
    const auto src = Scene<uint8_t>(s.w, s.h, 8);
    std::vector<uint8_t> dst(static_cast<size_t>(s.w) * s.h * 3);
    for (auto _ : state) {
        ImgConvert8(h.get(), IMG_FMT_BGR24, demosaic, BAYER_BGGR, BINNING_1x1, s.w, s.h, 0, 0, s.w, s.h, src.data(),
                    dst.data(), 8, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

// The same run on 12-bit samples held in 16-bit words; the output is counted in words too, so it
// takes six bytes a pixel.
void Bayer16(benchmark::State& state, int demosaic, Size s) {
    Handle h;
    const auto src = Scene<uint16_t>(s.w, s.h, 12);
    std::vector<uint16_t> dst(static_cast<size_t>(s.w) * s.h * 3);
    for (auto _ : state) {
        ImgConvert16(h.get(), IMG_FMT_BGR48, demosaic, BAYER_BGGR, BINNING_1x1, 36, IMG_GAIN_1, s.w, s.h, 0, 0, s.w,
                     s.h, src.data(), dst.data(), 12, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

// Differs from Bayer8 in the output format alone, which cuts the output to one byte a pixel.
void BayerToGrey8(benchmark::State& state, int demosaic, Size s) {
    Handle h;
    const auto src = Scene<uint8_t>(s.w, s.h, 8);
    std::vector<uint8_t> dst(static_cast<size_t>(s.w) * s.h);
    for (auto _ : state) {
        ImgConvert8(h.get(), IMG_FMT_GREY8, demosaic, BAYER_BGGR, BINNING_1x1, s.w, s.h, 0, 0, s.w, s.h, src.data(),
                    dst.data(), 8, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

void BgrToGrey(benchmark::State& state, Size s) {
    Handle h;
    const auto src = Scene<uint8_t>(s.w, s.h, 8, 3);
    std::vector<uint8_t> dst(static_cast<size_t>(s.w) * s.h);
    for (auto _ : state) {
        // The source already has three channels, so the demosaic and pattern arguments are 0, and
        // the last argument is 1 where the Bayer sources pass 0.
        ImgConvert8(h.get(), IMG_FMT_GREY8, 0, 0, BINNING_1x1, s.w, s.h, 0, 0, s.w, s.h, src.data(), dst.data(), 8, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

// Narrows 12-bit samples to bytes with no demosaic; the output buffer holds bytes although the
// source holds words.
void SixteenTo8(benchmark::State& state, Size s) {
    Handle h;
    const auto src = Scene<uint16_t>(s.w, s.h, 12);
    std::vector<uint8_t> dst(static_cast<size_t>(s.w) * s.h);
    for (auto _ : state) {
        ImgConvert16(h.get(), IMG_FMT_MONO8, 0, 0, BINNING_1x1, 8, IMG_GAIN_1, s.w, s.h, 0, 0, s.w, s.h, src.data(),
                     dst.data(), 12, 0);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

// Whole images of 8-bit grey (channels 1) or B, G, R bytes (channels 3).
void Binning8(benchmark::State& state, int channels, int binning, Size s) {
    Handle h;
    const auto src = Scene<uint8_t>(s.w, s.h, 8, channels);
    // Sized for the unbinned image, so one buffer size serves every binning factor.
    std::vector<uint8_t> dst(static_cast<size_t>(s.w) * s.h * channels);
    for (auto _ : state) {
        // The depth argument is bits a pixel over all channels: 8 for grey, 24 for B, G, R.
        ImgBinning(h.get(), s.w, s.h, 8 * channels, src.data(), dst.data(), binning);
        benchmark::DoNotOptimize(dst.data());
    }
    // The rate counts source pixels, not the fewer binned ones, as CvArea also does.
    SetRate(state, s.w, s.h);
}

#ifdef QV_BENCH_OPENCV
// A depth of 8 takes byte samples; any other value takes 12-bit samples in 16-bit words, the same
// input as Bayer16.
void CvBayer(benchmark::State& state, int code, int depth, Size s) {
    // Holds OpenCV to one thread to match the library's side. The setting is global to the
    // process, so it stays in force after this benchmark.
    cv::setNumThreads(1);
    // The Mat only wraps the temporary vector's memory, which is freed at the end of this
    // statement. The clone takes its own copy before that; without it the loop would read freed
    // memory.
    const cv::Mat src = depth == 8 ? cv::Mat(s.h, s.w, CV_8UC1, Scene<uint8_t>(s.w, s.h, 8).data()).clone()
                                   : cv::Mat(s.h, s.w, CV_16UC1, Scene<uint16_t>(s.w, s.h, 12).data()).clone();
    // Left empty: OpenCV allocates it on the first run and reuses it afterwards, since size and
    // type stay the same.
    cv::Mat dst;
    for (auto _ : state) {
        cv::cvtColor(src, dst, code);
        benchmark::DoNotOptimize(dst.data);
    }
    SetRate(state, s.w, s.h);
}

void CvBgrToGrey(benchmark::State& state, Size s) {
    cv::setNumThreads(1);
    const cv::Mat src = cv::Mat(s.h, s.w, CV_8UC3, Scene<uint8_t>(s.w, s.h, 8, 3).data()).clone();
    cv::Mat dst;
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(dst.data);
    }
    SetRate(state, s.w, s.h);
}

void CvSixteenTo8(benchmark::State& state, Size s) {
    cv::setNumThreads(1);
    const cv::Mat src = cv::Mat(s.h, s.w, CV_16UC1, Scene<uint16_t>(s.w, s.h, 12).data()).clone();
    cv::Mat dst;
    for (auto _ : state) {
        // Dividing by 16 brings 12 bits down to 8: 1600 becomes 100, and 4095 gives 255.94, which
        // rounds to 256 and is clamped to 255.
        src.convertTo(dst, CV_8U, 1.0 / 16);
        benchmark::DoNotOptimize(dst.data);
    }
    SetRate(state, s.w, s.h);
}

void CvArea(benchmark::State& state, int channels, int factor, Size s) {
    cv::setNumThreads(1);
    const cv::Mat src = cv::Mat(s.h, s.w, CV_8UC(channels), Scene<uint8_t>(s.w, s.h, 8, channels).data()).clone();
    cv::Mat dst;
    for (auto _ : state) {
        // INTER_AREA averages the source pixels under each output pixel, four of them at factor 2.
        // The integer division drops a remainder, so 640 / 3 gives a width of 213.
        cv::resize(src, dst, cv::Size(s.w / factor, s.h / factor), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(dst.data);
    }
    SetRate(state, s.w, s.h);
}
#endif

// Gives the last part of each benchmark name, such as 640x480, shared by both sides of a pair.
std::string SizeName(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Takes the callable by value. Registering only stores it and the run comes later, so the lambdas
// must capture by copy; a reference to a loop variable would dangle by then.
template <class F>
void Reg(const char* name, F fn) {
    // Wall-clock rates: the machine is shared, and both sides run on one thread.
    benchmark::RegisterBenchmark(name, fn)->UseRealTime();
}

// Names follow group/variant/size, and a peer has the same name with OpenCV_ before the variant:
// Bayer8/Ex/640x480 goes with Bayer8/OpenCV_Ex/640x480. Keep both names in step when one changes.
void RegisterAll() {
    struct Algo {
        const char* name;
        int code;
    };
    // The Ex code carries a second value, 40, above its low byte: 40 << 8 adds 10,240 to the
    // algorithm code.
    const Algo algos[] = {{"Bilinear", DEMOSAIC_BILINEAR}, {"Ex", DEMOSAIC_EX | (40 << 8)}, {"H", DEMOSAIC_H}};
    for (const Size s : kSizes) {
        const std::string sz = SizeName(s);
        for (const auto& a : algos) {
            Reg(("Bayer8/" + std::string(a.name) + "/" + sz).c_str(),
                [=](benchmark::State& st) { Bayer8(st, a.code, s); });
            Reg(("Bayer12in16/" + std::string(a.name) + "/" + sz).c_str(),
                [=](benchmark::State& st) { Bayer16(st, a.code, s); });
        }
        Reg(("BgrToGrey8/Ours/" + sz).c_str(), [=](benchmark::State& st) { BgrToGrey(st, s); });
        Reg(("BayerToGrey8/Bilinear/" + sz).c_str(),
            [=](benchmark::State& st) { BayerToGrey8(st, DEMOSAIC_BILINEAR, s); });
        Reg(("12in16To8/Ours/" + sz).c_str(), [=](benchmark::State& st) { SixteenTo8(st, s); });
        // The loop needs the binning constants to be consecutive and each one less than its
        // factor, because b + 1 makes the name: 1 gives 2x2/.
        for (int b = BINNING_2x2; b <= BINNING_4x4; ++b) {
            const std::string factor = std::to_string(b + 1) + "x" + std::to_string(b + 1) + "/";
            Reg(("Binning8/" + factor + sz).c_str(), [=](benchmark::State& st) { Binning8(st, 1, b, s); });
            Reg(("Binning24/" + factor + sz).c_str(), [=](benchmark::State& st) { Binning8(st, 3, b, s); });
        }
#ifdef QV_BENCH_OPENCV
        // The "2BGR" codes of OpenCV name the colour of pixel (1, 1); BGGR here.
        const Algo cv8[] = {
            {"Bilinear", cv::COLOR_BayerRG2BGR}, {"Ex", cv::COLOR_BayerRG2BGR_EA}, {"H", cv::COLOR_BayerRG2BGR_VNG}};
        // Uses the same variant names as algos, which pairs Ex with the edge-aware demosaic and H
        // with VNG.
        for (const auto& a : cv8)
            Reg(("Bayer8/OpenCV_" + std::string(a.name) + "/" + sz).c_str(),
                [=](benchmark::State& st) { CvBayer(st, a.code, 8, s); });
        // There is no H peer at this depth because OpenCV's VNG demosaic takes 8-bit input only,
        // so Bayer12in16/H runs without a partner.
        const Algo cv16[] = {{"Bilinear", cv::COLOR_BayerRG2BGR}, {"Ex", cv::COLOR_BayerRG2BGR_EA}};
        for (const auto& a : cv16)
            Reg(("Bayer12in16/OpenCV_" + std::string(a.name) + "/" + sz).c_str(),
                [=](benchmark::State& st) { CvBayer(st, a.code, 16, s); });
        Reg(("BgrToGrey8/OpenCV_Ours/" + sz).c_str(), [=](benchmark::State& st) { CvBgrToGrey(st, s); });
        // Goes straight from Bayer to grey in one call, as BayerToGrey8 does, with the RG code for
        // the same BGGR layout.
        Reg(("BayerToGrey8/OpenCV_Bilinear/" + sz).c_str(),
            [=](benchmark::State& st) { CvBayer(st, cv::COLOR_BayerRG2GRAY, 8, s); });
        Reg(("12in16To8/OpenCV_Ours/" + sz).c_str(), [=](benchmark::State& st) { CvSixteenTo8(st, s); });
        // Here f is the factor itself, not a binning constant, yet it has to build the same 2x2/
        // to 4x4/ text as the loop above for the names to pair.
        for (int f = 2; f <= 4; ++f) {
            const std::string factor = std::to_string(f) + "x" + std::to_string(f) + "/";
            Reg(("Binning8/OpenCV_" + factor + sz).c_str(), [=](benchmark::State& st) { CvArea(st, 1, f, s); });
            Reg(("Binning24/OpenCV_" + factor + sz).c_str(), [=](benchmark::State& st) { CvArea(st, 3, f, s); });
        }
#endif
    }
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunWithRatios(argc, argv, &RegisterAll); }
