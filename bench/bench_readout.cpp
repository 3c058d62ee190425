// Speed of the frame read-out's decoders on 1920 x 1080 frames, each beside a
// peer on the same input in the same run: the JPEG reader against bare
// libjpeg-turbo decoding the same file into the same buffer (the tests' own
// reference decode: the library alone, rows straight into the buffer), and the unpacking
// of packed samples, of the Pelinor stream, of the P family's
// block-compressed frames (one and two lanes) and of the QV cameras' two
// 40-in-50 packings against a plain copy of the output they write, and the QV
// frame descrambler against a copy of the bytes it works on. Each benchmark runs ours and its peer in turn on every
// iteration, so that both see the same machine; the summary prints the median
// over the repetitions of ours / peer.
//
// And the J host pipeline on a 1920 x 1080 frame of 10-bit Bayer samples with
// 32 dark columns a row, from the fake port to BGR24 through the camera
// object's read (dark level, background, gain, dots, the build), beside the
// same work made of OpenCV primitives (the same unpack, subtract, multiply,
// 3 x 3 erode and dilate, Bayer to BGR, table), with the time of each stage
// of ours and the allocations a frame makes (none once the first frame has
// sized the scratch). The process runs on one processor (the image library
// bands its builds over the processors it may use; the peer runs single-threaded).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <new>
#include <span>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "Ravelin.h"
#include "bench/bench_support.h"
#include "bench/paired_runs.h"
#include "driver/camera_object/readout_host_binding.h"
#include "imagelib/packed_samples.h"
#include "imaging/decompress/p_block.h"
#include "imaging/decompress/pelinor.h"
#include "imaging/decompress/qv_unpack.h"
#include "imaging/decompress/unscramble.h"
#include "imaging/filters/background_gain.h"
#include "imaging/filters/pixel_gain.h"
#include "imaging/readout/j_calibration_choice.h"
#include "imaging/readout/j_dark_level.h"
#include "imaging/readout/j_host_frame.h"
#include "imaging/readout/j_output_stage.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/work_buffers.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/frame_packers.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/model_codes.h"
#include "tests/support/neutral_colour.h"
#include "tests/support/p_block_encoder.h"

#if QV_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

// Every allocation of the process, counted: a frame read must make none. The
// replacements stay out of line: inlined into the library's containers, the
// compiler would take their malloc and free for a mismatch with new and delete.
namespace {
std::atomic<uint64_t> g_allocations{0};
}
[[gnu::noinline]] void* operator new(size_t bytes) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(bytes != 0 ? bytes : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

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

// A Bayer raster of 10-bit noise in which two sub-blocks in five are of one
// value (flat data), encoded by the tests' encoder with its plain choices (as
// a camera would: each sub-block flat or raw, or the cell raw).
std::vector<uint8_t> PBlockStream(uint32_t lanes) {
    std::vector<uint16_t> raster(kPixels);
    uint32_t x = 777;
    const auto next = [&] {
        x = x * 1103515245u + 12345u;
        return x >> 16;
    };
    for (auto& v : raster) v = static_cast<uint16_t>(next() % 1024);
    for (uint32_t y = 0; y < kHeight; y += 4)
        for (uint32_t c = 0; c < kWidth; c += 4)
            for (uint32_t phase = 0; phase < 4; ++phase) {
                if (next() % 5 >= 2) continue;
                const uint16_t v = static_cast<uint16_t>(next() % 1024);
                const uint32_t dy = phase / 2, dx = phase % 2;
                for (uint32_t i = 0; i < 4; ++i)
                    raster[size_t{y + dy + 2 * (i / 2)} * kWidth + c + dx + 2 * (i % 2)] = v;
            }
    return qvtest::EncodePBlocks(raster, {kWidth, true, lanes});
}

// ---- The J host pipeline.

// A Z9 in its sensor's geometry: colour, 1920 x 1080 samples of 10 bits, 32
// dark samples before each row's image; noise reduction with a background and
// a gain frame, dark-column levelling, dot correction; BGR24 out with neutral
// colour settings (the tone table still maps every sample).
constexpr uint32_t kDarkCols = 32, kPitch = kWidth + kDarkCols;
constexpr uint16_t kDarkLevel = 64;
constexpr int kSampleBits = 10;

struct JHostCamera {
    qvtest::CameraObjectFixture camera{qvtest::kZ9ModelCode, kWidth, kHeight};
    std::vector<uint8_t> transfer;  // the packed frame the fake port serves
    std::vector<uint8_t> out;       // the caller's BGR24 image
    JTransferPlan plan;

    JHostCamera() {
        COrvCamera& c = camera.cam;
        c.m_Id.m_bColor = 1;
        c.m_Id.m_bNewGen = 1;
        c.m_Sensor.m_nDarkCols = kDarkCols;
        camera.File().bRealSize = 1;
        camera.File().nBayerPattern = BAYER_RGGB;
        camera.File().nBkgGain = 1024;
        camera.Resolve();
        _CAMERA_SETTINGS& s = camera.Settings();
        qvtest::SetNeutralColour(s, 24);
        s.nImgFormat = IMG_FMT_BGR24;
        s.bNoiseRed = s.bNoiseSens = s.bNoiseDkCol = 1;
        c.m_Params.m_bDotCorrection = 1;
        ImgOpen(&c.m_Imaging.m_hImg);
        camera.AllocWork(WorkBufferBytes(c.View()));
        plan = PlanJTransfer(c.View(), camera.File(), 0, {});
        // Background and gain frames of the whole sensor, slot 0 of each bank
        // (the gain level of the frame is 0).
        const std::vector<uint16_t> bkg = qvbench::RandomSamples(kPixels, 5, 7);
        const std::vector<uint16_t> gainNoise = qvbench::RandomSamples(kPixels, 6, 8);
        camera.FillBank(c.m_Cal.m_apBkgBuf, 0, kPixels, 0);
        camera.FillBank(c.m_Cal.m_apPscBuf, 0, kPixels, 0);
        for (size_t i = 0; i < kPixels; ++i) {
            c.m_Cal.m_apBkgBuf[0].Span()[i] = bkg[i];
            c.m_Cal.m_apPscBuf[0].Span()[i] = static_cast<uint16_t>(992 + gainNoise[i]);
        }
        // The frame: the dark samples at their level, the image a scene, a few hot pixels.
        const std::vector<uint16_t> scene = qvbench::Scene<uint16_t>(kWidth, kHeight, kSampleBits);
        std::vector<uint16_t> raster(size_t{kPitch} * kHeight);
        for (size_t r = 0; r < kHeight; ++r)
            for (size_t col = 0; col < kPitch; ++col)
                raster[r * kPitch + col] =
                    col < kDarkCols ? kDarkLevel : static_cast<uint16_t>(scene[r * kWidth + col - kDarkCols]);
        for (size_t r = 17; r < kHeight; r += 97) raster[r * kPitch + kDarkCols + r] = 1023;
        transfer = qvtest::PackSamples(raster, kSampleBits);
        transfer.resize(plan.alignedBytes);
        out.resize(CallerImageBytes(s));
        // The fake port logs every call: room for the runs' logs up front.
        camera.fake.calls.reserve(1 << 16);
        camera.fake.reads.reserve(1 << 16);
    }
    ~JHostCamera() {
        ImgClose(camera.cam.m_Imaging.m_hImg);
        camera.cam.m_Imaging.m_hImg = nullptr;
    }
    void Queue() { camera.fake.QueueImage({.bytes = transfer}); }
    QV_ERROR Read() { return camera.Read(out.data()); }
};

// The stages of ours one by one, in the pipeline's order, on the frame
// decoded into work buffer 0: seconds each.
struct StageTimes {
    double choice = 0, dark = 0, background = 0, gain = 0, dots = 0, build = 0;
};

void TimeStages(JHostCamera& j, StageTimes& t) {
    using Clock = std::chrono::steady_clock;
    COrvCamera& c = j.camera.cam;
    std::array<std::span<uint8_t>, kWorkBuffers> work;
    for (uint32_t i = 0; i < kWorkBuffers; ++i) work[i] = c.m_Cal.m_apWorkBuf[i].Span();
    ReadOutHostBinding host(c);
    const ReadOutContext ctx{.cam = c.View(),
                             .port = nullptr,
                             .cal = c.m_Cal,
                             .work = work,
                             .lastFrame = c.m_LastFrame,
                             .stats = c.m_Stats,
                             .options = {.dotCorrection = 1, .bkgGain = 1024},
                             .host = &host,
                             .xcal = c.m_Cal.m_pXCalBuf.Span()};
    const ReadOutArgs args{.file = &j.camera.File(), .buffer = j.out.data()};
    JDecodedFrame decoded{.plan = j.plan};
    packed::UnpackGroups10(j.transfer.data(), j.transfer.size() / packed::kGroup10.bytes, work[0].data());
    JHostFrame f;
    if (BeginJHostFrame(ctx, args, decoded, f) != QV_ERR_NONE) return;

    const auto t0 = Clock::now();
    const JCalibrationTiming timing = ComputeJCalibrationTiming(ctx.cam, f.W, f.H, f.frame.bPlus);
    const JCalInputs in{.cam = ctx.cam,
                        .frame = f.frame,
                        .plan = j.plan,
                        .periodSteps = timing.P,
                        .exposureSteps = timing.E,
                        .readOutSteps = static_cast<uint32_t>(timing.R),
                        .frameFile = args.file};
    const JCalIndices indices = ChooseJCalibrationIndices(in);
    const JCalFrames cal = ChooseJCalibrationFrames(in, indices, ctx.cal, f.W, f.H);
    RecordJCalibrationChoice(ctx.lastFrame, cal);
    const auto t1 = Clock::now();
    JDarkColumnStage(ctx, f, true);
    const auto t2 = Clock::now();
    const std::span<uint16_t> raster(reinterpret_cast<uint16_t*>(work[0].data()), f.N);
    calcorr::SubtractBackgroundRamp(raster, {.p = cal.background, .W = f.W, .rowStep = cal.rowStep}, f.levels,
                                    f.pedestal, 0, 1024, 1023);
    const auto t3 = Clock::now();
    if (cal.gain != nullptr)
        calcorr::SinglePointGain(raster, {.p = cal.gain + cal.gainStart, .W = f.W, .rowStep = cal.gainRowStep}, 1023);
    const auto t4 = Clock::now();
    CorrectImageDots(work[0].data(), work[1].data(), static_cast<int32_t>(f.W), static_cast<int32_t>(f.H), 1,
                     kSampleBits);
    const auto t5 = Clock::now();
    JOutputStage(ctx, args, j.plan, f);
    const auto t6 = Clock::now();
    const auto s = [](auto a, auto b) { return std::chrono::duration<double>(b - a).count(); };
    t.choice += s(t0, t1);
    t.dark += s(t1, t2);
    t.background += s(t2, t3);
    t.gain += s(t3, t4);
    t.dots += s(t4, t5);
    t.build += s(t5, t6);
}

#if QV_BENCH_OPENCV
// The same work from OpenCV's primitives: the unpack, the dark columns cut
// off, background subtracted, gain multiplied, each sample kept between the
// 3 x 3 erosion and dilation, Bayer to BGR and a table to 8 bits.
struct OpenCvPeer {
    cv::Mat raw = cv::Mat(static_cast<int>(kHeight), static_cast<int>(kPitch), CV_16U);
    cv::Mat table = cv::Mat(1, 256, CV_8U);
    cv::Mat bkg, gain, subtracted, gained, eroded, dilated, bgr16, bgr8, out;
    cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});

    explicit OpenCvPeer(const COrvCamera& c) {
        bkg = cv::Mat(kHeight, kWidth, CV_16U, const_cast<uint16_t*>(c.m_Cal.m_apBkgBuf[0].Data())).clone();
        gain = cv::Mat(kHeight, kWidth, CV_16U, const_cast<uint16_t*>(c.m_Cal.m_apPscBuf[0].Data())).clone();
        for (int i = 0; i < 256; ++i) table.at<uint8_t>(i) = static_cast<uint8_t>(i);
    }
    void Run(const std::vector<uint8_t>& transfer) {
        packed::UnpackGroups10(transfer.data(), raw.total() / packed::kGroup10.samples, raw.data);
        const cv::Mat image = raw(cv::Rect(static_cast<int>(kDarkCols), 0, kWidth, kHeight));
        cv::subtract(image, bkg, subtracted);
        cv::multiply(subtracted, gain, gained, 1.0 / 1024);
        cv::erode(gained, eroded, kernel);
        cv::dilate(gained, dilated, kernel);
        cv::max(gained, eroded, gained);
        cv::min(gained, dilated, gained);
        cv::cvtColor(gained, bgr16, cv::COLOR_BayerRG2BGR);
        bgr16.convertTo(bgr8, CV_8U, 1.0 / 4);
        cv::LUT(bgr8, table, out);
    }
};
#endif

void JHost1080p10Bayer(benchmark::State& st) {
    using Clock = std::chrono::steady_clock;
    JHostCamera j;
#if QV_BENCH_OPENCV
    cv::setNumThreads(1);
    OpenCvPeer peer(j.camera.cam);
#endif
    // The first frame sizes the camera's scratch; later ones allocate nothing.
    j.Queue();
    if (j.Read() != QV_ERR_NONE) {
        st.SkipWithError("the read failed");
        return;
    }
    double oursSeconds = 0, peerSeconds = 0;
    uint64_t allocations = 0;
    StageTimes stages;
    for (auto _ : st) {
        j.Queue();
        const uint64_t before = g_allocations.load();
        const auto t0 = Clock::now();
        const QV_ERROR r = j.Read();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        allocations += g_allocations.load() - before;
#if QV_BENCH_OPENCV
        peer.Run(j.transfer);
        benchmark::ClobberMemory();
#endif
        const auto t2 = Clock::now();
        if (r != QV_ERR_NONE) st.SkipWithError("the read failed");
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        st.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
        TimeStages(j, stages);
    }
    using C = benchmark::Counter;
    st.counters["ours_us"] = C(oursSeconds * 1e6, C::kAvgIterations);
    st.counters["peer_us"] = C(peerSeconds * 1e6, C::kAvgIterations);
    st.counters["ratio"] = peerSeconds > 0 ? oursSeconds / peerSeconds : 0;
    st.counters["choice_us"] = C(stages.choice * 1e6, C::kAvgIterations);
    st.counters["dark_us"] = C(stages.dark * 1e6, C::kAvgIterations);
    st.counters["background_us"] = C(stages.background * 1e6, C::kAvgIterations);
    st.counters["gain_us"] = C(stages.gain * 1e6, C::kAvgIterations);
    st.counters["dots_us"] = C(stages.dots * 1e6, C::kAvgIterations);
    st.counters["build_us"] = C(stages.build * 1e6, C::kAvgIterations);
    st.counters["allocs_per_frame"] = C(static_cast<double>(allocations), C::kAvgIterations);
}

// The process on the first processor it may run on, so that the image
// library's bands and OpenCV see one.
void PinToOneProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) {
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) == 0) std::printf("Running on processor %d alone\n", cpu);
            return;
        }
}

void RegisterAll() {
    Reg("BM_JHost_1080p10Bayer", JHost1080p10Bayer);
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
    for (uint32_t lanes : {1u, 2u}) {
        const std::string name = lanes == 1 ? "DecompressFrame_1Lane" : "DecompressFrame_2Lanes";
        Reg(name + "_vs_CopyOutput", [lanes, copy](benchmark::State& st) {
            const std::vector<uint8_t> in = PBlockStream(lanes);
            auto* raster = reinterpret_cast<uint16_t*>(out.data());
            uint64_t allocations = 0;
            Paired(
                st,
                [&] {
                    const uint64_t before = g_allocations.load(std::memory_order_relaxed);
                    DecompressFrame(raster, static_cast<uint32_t>(out.size()), in.data(),
                                    static_cast<uint32_t>(in.size()), kWidth, nullptr, 1, lanes);
                    allocations += g_allocations.load(std::memory_order_relaxed) - before;
                },
                copy);
            using C = benchmark::Counter;
            st.counters["allocs_per_call"] = C(static_cast<double>(allocations), C::kAvgIterations);
            st.counters["stream_bytes"] = static_cast<double>(in.size());
        });
    }
    struct QvUnpackCase {
        const char* name;
        void (*unpack)(const uint8_t*, size_t, uint16_t*);
    };
    static const QvUnpackCase kQvUnpacks[] = {{"UnpackQv3", UnpackQv3Groups}, {"UnpackQv3C", UnpackQv3CGroups}};
    for (const QvUnpackCase& c : kQvUnpacks) {
        Reg(std::string(c.name) + "_vs_CopyOutput", [&c, copy](benchmark::State& st) {
            const size_t groups = kPixels / kQvGroupSamples;
            const std::vector<uint8_t> in = Noise(groups * kQvGroupBytes);
            auto* raster = reinterpret_cast<uint16_t*>(out.data());
            Paired(
                st, [&] { c.unpack(in.data(), groups, raster); }, copy);
        });
    }
    // The descrambler works in place on a frame of bytes; its peer copies
    // as many.
    Reg("UnscrambleData_vs_Copy", [](benchmark::State& st) {
        static std::vector<uint8_t> frame = Noise(kPixels);
        static const std::vector<uint8_t> source = Noise(kPixels);
        static std::vector<uint8_t> copied(kPixels);
        Paired(
            st, [&] { UnscrambleData(frame.data(), static_cast<uint32_t>(frame.size()), 0); },
            [&] { std::memcpy(copied.data(), source.data(), copied.size()); });
    });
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

int main(int argc, char** argv) {
    PinToOneProcessor();
    return qvbench::RunPaired(argc, argv, RegisterAll, "1920 x 1080");
}
