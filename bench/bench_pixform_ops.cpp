// Speed of the image library's build pipeline (ImgBuild mode 0 on one thread
// and on every core, beside a plain copy of its output bytes on as many
// threads; and the 16-bit build on one thread), resizer, rotation, flip,
// Gaussian and sharpen at 1920 x 1080 (the resizer and filters of 16-bit
// samples too), each beside OpenCV's comparable calls on the same input and at
// the same thread count when OpenCV is installed; the summary prints ours /
// OpenCV. The build is driven through the image object, so that its band count
// can be set.
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "Pixform.h"
#include "bench_support.h"
#include "imagelib/band_crew.h"
#include "imagelib/image_build.h"
#include "imagelib/orv_image.h"

#ifdef QV_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using qvbench::Handle;
using qvbench::Scene;
using qvbench::SetRate;
using qvbench::Size;

constexpr Size kFullHd = {1920, 1080};

// The colour matrix of the build: rows in B, G, R order, then offsets in units
// of 255. A mild saturation boost with a small lift.
constexpr double kMatrix[12] = {1.2, -0.1, -0.1, -0.1, 1.2, -0.1, -0.1, -0.1, 1.2, 0.01, 0.01, 0.01};

std::vector<uint16_t> GammaTable() {
    std::vector<uint16_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>(255 - (255 - i) * (255 - i) / 255);
    return t;
}

int Cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

// The scene's samples as the library reads them at bpp: bytes at 8 and 24,
// 16-bit words (all 16 bits used) at 16 and 48.
std::vector<uint8_t> SceneBytes(Size s, int bpp) {
    const int channels = bpp > 16 ? 3 : 1;
    if (bpp == 8 || bpp == 24) return Scene<uint8_t>(s.w, s.h, 8, channels);
    const auto words = Scene<uint16_t>(s.w, s.h, 16, channels);
    std::vector<uint8_t> bytes(words.size() * sizeof(uint16_t));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

size_t ImageBytes(Size s, int bpp) {
    return static_cast<size_t>(s.w) * s.h * (bpp > 16 ? 3 : 1) * (bpp == 8 || bpp == 24 ? 1 : 2);
}

// ImgBuild mode 0: BGGR mosaic, bilinear, with the matrix; 8-bit samples to
// B, G, R bytes through the table, or 12-bit samples to B, G, R words.
void Build(benchmark::State& state, int threads, Size s, bool deep = false) {
    CORVImage image;
    const auto src = deep ? SceneBytes(s, 16) : Scene<uint8_t>(s.w, s.h, 8);
    const auto table = GammaTable();
    const int outputBpp = deep ? 48 : 24;
    std::vector<uint8_t> work(ImageBytes(s, outputBpp)), out(ImageBytes(s, outputBpp));
    pixform::BuildArgs a;
    a.mode = 0;
    a.width = s.w;
    a.height = s.h;
    a.inputBits = deep ? 16 : 8;
    a.input = src.data();
    a.work = work.data();
    a.output = out.data();
    a.colour = 1;
    a.bayer = BAYER_BGGR;
    a.demosaic = DEMOSAIC_BILINEAR;
    a.outputBpp = outputBpp;
    a.table = deep ? nullptr : table.data();
    a.matrix = kMatrix;
    image.ImageBuild(a, threads);  // the first frame sets up the bands
    for (auto _ : state) {
        image.ImageBuild(a, threads);
        benchmark::DoNotOptimize(out.data());
    }
    SetRate(state, s.w, s.h);
}

// The memory the build moves, without its work: a frame's B, G, R bytes copied
// in as many slices as the build has bands, on the same band threads. Where
// this stops scaling, the machine's memory bandwidth is the limit.
void ParallelCopy(benchmark::State& state, int threads, Size s) {
    struct Copy {
        const uint8_t* from;
        uint8_t* to;
        size_t bytes;
        int slices;
    };
    const size_t bytes = static_cast<size_t>(s.w) * s.h * 3;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    const int slices = pixform::BandCount(s.h, threads);
    Copy copy{from.data(), to.data(), bytes, slices};
    pixform::BandCrew crew;
    auto one = [](void* context, int slice) {
        const auto& c = *static_cast<Copy*>(context);
        const size_t first = c.bytes * slice / c.slices, end = c.bytes * (slice + 1) / c.slices;
        std::memcpy(c.to + first, c.from + first, end - first);
        return true;
    };
    for (auto _ : state) {
        crew.Run(slices, threads, one, &copy);
        benchmark::DoNotOptimize(to.data());
    }
    SetRate(state, s.w, s.h);
}

void Resize(benchmark::State& state, int bpp, Size from, Size to) {
    Handle h;
    const auto src = SceneBytes(from, bpp);
    std::vector<uint8_t> dst(ImageBytes(to, bpp));
    for (auto _ : state) {
        ImgResize(h.get(), 0, src.data(), from.w, from.h, dst.data(), to.w, to.h, bpp);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, from.w, from.h);
}

void Rotate(benchmark::State& state, int bpp, int angle, Size s) {
    Handle h;
    const int channels = bpp == 24 ? 3 : 1;
    const auto src = Scene<uint8_t>(s.w, s.h, 8, channels);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        ImgRotate(h.get(), s.w, s.h, bpp, src.data(), dst.data(), angle);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

void Flip(benchmark::State& state, int bpp, int mirror, int flip, Size s) {
    Handle h;
    const int channels = bpp == 24 ? 3 : 1;
    auto img = Scene<uint8_t>(s.w, s.h, 8, channels);
    for (auto _ : state) {
        ImgFlip(h.get(), s.w, s.h, bpp, img.data(), mirror, flip);
        benchmark::DoNotOptimize(img.data());
    }
    SetRate(state, s.w, s.h);
}

void Gaussian(benchmark::State& state, int bpp, Size s) {
    Handle h;
    const auto src = SceneBytes(s, bpp);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        ImgGaussian(h.get(), src.data(), dst.data(), s.w, s.h, bpp, 1);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

void Sharpen(benchmark::State& state, int bpp, Size s) {
    Handle h;
    const auto src = SceneBytes(s, bpp);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        ImgSharpen(h.get(), s.w, s.h, bpp, src.data(), dst.data(), 4, 8);
        benchmark::DoNotOptimize(dst.data());
    }
    SetRate(state, s.w, s.h);
}

#ifdef QV_BENCH_OPENCV
cv::Mat Image(Size s, int channels) {
    return cv::Mat(s.h, s.w, channels == 3 ? CV_8UC3 : CV_8UC1, Scene<uint8_t>(s.w, s.h, 8, channels).data()).clone();
}

// Demosaic, 3 x 4 transform and table: the build's chain.
void CvBuild(benchmark::State& state, int threads, Size s) {
    cv::setNumThreads(threads);
    const cv::Mat src = cv::Mat(s.h, s.w, CV_8UC1, Scene<uint8_t>(s.w, s.h, 8).data()).clone();
    cv::Mat m(3, 4, CV_64F);
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) m.at<double>(k, j) = kMatrix[3 * k + j];
        m.at<double>(k, 3) = kMatrix[9 + k] * 255.0;
    }
    const auto t = GammaTable();
    cv::Mat lut(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) lut.at<uint8_t>(i) = static_cast<uint8_t>(t[i]);
    cv::Mat bgr, mixed, out;
    for (auto _ : state) {
        cv::cvtColor(src, bgr, cv::COLOR_BayerRG2BGR);  // OpenCV names the colour of pixel (1, 1)
        cv::transform(bgr, mixed, m);
        cv::LUT(mixed, lut, out);
        benchmark::DoNotOptimize(out.data);
    }
    SetRate(state, s.w, s.h);
}

// One OpenCV call on a frame of s with `channels` channels, on one thread.
template <class Op>
void CvOneThread(benchmark::State& state, Size s, int channels, Op op) {
    cv::setNumThreads(1);
    const cv::Mat src = Image(s, channels);
    cv::Mat dst;
    for (auto _ : state) {
        op(src, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    SetRate(state, s.w, s.h);
}

void CvResize(benchmark::State& state, int channels, Size from, Size to, int interpolation) {
    CvOneThread(state, from, channels, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::resize(src, dst, cv::Size(to.w, to.h), 0, 0, interpolation);
    });
}

void CvRotate(benchmark::State& state, int channels, int code, Size s) {
    CvOneThread(state, s, channels, [&](const cv::Mat& src, cv::Mat& dst) { cv::rotate(src, dst, code); });
}

void CvFlip(benchmark::State& state, int channels, int code, Size s) {
    CvOneThread(state, s, channels, [&](const cv::Mat& src, cv::Mat& dst) { cv::flip(src, dst, code); });
}

void CvFilter(benchmark::State& state, int channels, const cv::Mat& kernel, Size s) {
    CvOneThread(state, s, channels, [&](const cv::Mat& src, cv::Mat& dst) { cv::filter2D(src, dst, -1, kernel); });
}
#endif

// 1, 2, 4, ... up to every core, and every core: how the build scales.
std::vector<int> ThreadCounts(int cores) {
    std::vector<int> counts;
    for (int n = 1; n < cores; n *= 2) counts.push_back(n);
    counts.push_back(cores);
    return counts;
}

std::string SizeName(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

template <class F>
void Reg(const std::string& name, F fn) {
    // Wall-clock rates: the build runs threads, and the machine is shared.
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime();
}

void RegisterAll() {
    const Size s = kFullHd;
    const std::string sz = SizeName(s);
    const Size up = {2 * s.w, 2 * s.h}, down = {s.w / 2, s.h / 2}, third = {s.w * 2 / 3, s.h * 2 / 3};
    const int cores = Cores();
    for (int threads : ThreadCounts(cores))
        Reg("ImgBuild8Bgr/threads:" + std::to_string(threads) + "/" + sz,
            [=](benchmark::State& st) { Build(st, threads, s); });
    Reg("ImgBuild16Bgr48/threads:1/" + sz, [=](benchmark::State& st) { Build(st, 1, s, true); });
    for (int threads : ThreadCounts(cores))
        Reg("CopyBgr/threads:" + std::to_string(threads) + "/" + sz,
            [=](benchmark::State& st) { ParallelCopy(st, threads, s); });
    struct Geometry {
        const char* name;
        Size to;
    };
    const Geometry resizes[] = {{"Up2x", up}, {"Down2x", down}, {"Down1.5x", third}};
    for (int bpp : {8, 24, 16, 48})
        for (const Geometry& g : resizes) {
            const std::string group = "Resize" + std::string(g.name) + "_" + std::to_string(bpp);
            Reg(group + "/Cubic/" + sz, [=](benchmark::State& st) { Resize(st, bpp, s, g.to); });
            if (g.to.w < s.w) Reg(group + "/Area/" + sz, [=](benchmark::State& st) { Resize(st, bpp, s, g.to); });
        }
    for (int bpp : {8, 24}) {
        const std::string b = std::to_string(bpp);
        for (int angle : {90, 180, 270})
            Reg("Rotate" + std::to_string(angle) + "_" + b + "/Ours/" + sz,
                [=](benchmark::State& st) { Rotate(st, bpp, angle, s); });
        Reg("Flip_" + b + "/Ours/" + sz, [=](benchmark::State& st) { Flip(st, bpp, 0, 1, s); });
        Reg("Mirror_" + b + "/Ours/" + sz, [=](benchmark::State& st) { Flip(st, bpp, 1, 0, s); });
        Reg("Gaussian_" + b + "/Ours/" + sz, [=](benchmark::State& st) { Gaussian(st, bpp, s); });
        Reg("Sharpen_" + b + "/Ours/" + sz, [=](benchmark::State& st) { Sharpen(st, bpp, s); });
    }
    // 16-bit words: the filters' word loops (OpenCV's filters take no 16-bit grey here).
    for (int bpp : {16, 48}) {
        const std::string b = std::to_string(bpp);
        Reg("Gaussian_" + b + "/Ours/" + sz, [=](benchmark::State& st) { Gaussian(st, bpp, s); });
        Reg("Sharpen_" + b + "/Ours/" + sz, [=](benchmark::State& st) { Sharpen(st, bpp, s); });
    }
#ifdef QV_BENCH_OPENCV
    for (int threads : ThreadCounts(cores))
        Reg("ImgBuild8Bgr/OpenCV_threads:" + std::to_string(threads) + "/" + sz,
            [=](benchmark::State& st) { CvBuild(st, threads, s); });
    for (int bpp : {8, 24})
        for (const Geometry& g : resizes) {
            const int ch = bpp == 24 ? 3 : 1;
            const std::string group = "Resize" + std::string(g.name) + "_" + std::to_string(bpp);
            Reg(group + "/OpenCV_Cubic/" + sz,
                [=](benchmark::State& st) { CvResize(st, ch, s, g.to, cv::INTER_CUBIC); });
            if (g.to.w < s.w)
                Reg(group + "/OpenCV_Area/" + sz,
                    [=](benchmark::State& st) { CvResize(st, ch, s, g.to, cv::INTER_AREA); });
        }
    const cv::Mat gauss = (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, 4, 1, 1, 1, 1) / 12.0f;
    const cv::Mat sharp = (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 12, -1, -1, -1, -1) / 4.0f;
    for (int bpp : {8, 24}) {
        const int ch = bpp == 24 ? 3 : 1;
        const std::string b = std::to_string(bpp);
        const int codes[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
        const int angles[] = {90, 180, 270};
        for (int i = 0; i < 3; ++i)
            Reg("Rotate" + std::to_string(angles[i]) + "_" + b + "/OpenCV_Ours/" + sz,
                [=, code = codes[i]](benchmark::State& st) { CvRotate(st, ch, code, s); });
        Reg("Flip_" + b + "/OpenCV_Ours/" + sz, [=](benchmark::State& st) { CvFlip(st, ch, 0, s); });
        Reg("Mirror_" + b + "/OpenCV_Ours/" + sz, [=](benchmark::State& st) { CvFlip(st, ch, 1, s); });
        Reg("Gaussian_" + b + "/OpenCV_Ours/" + sz, [=](benchmark::State& st) { CvFilter(st, ch, gauss, s); });
        Reg("Sharpen_" + b + "/OpenCV_Ours/" + sz, [=](benchmark::State& st) { CvFilter(st, ch, sharp, s); });
    }
#endif
}

}  // namespace

int main(int argc, char** argv) { return qvbench::RunWithRatios(argc, argv, &RegisterAll); }
