// The output stage of the J-family host pipeline on small frames with the real
// image library: plus completion, packed raw output, the players' resizer
// emulation, the standard conversion with its tone and lookup steps, the
// orientation, and the checks that refuse a read before the caller's buffer
// or a work buffer could be overrun.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "camera/models/interface_types.h"
#include "camera/models/sensor_types.h"
#include "imaging/readout/j_orientation.h"
#include "imaging/readout/j_output_stage.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/work_buffers.h"
#include "tests/camera/camera_fixture.h"
#include "tests/imaging/fake_readout_host.h"
#include "tests/support/frame_packers.h"
#include "tests/support/neutral_colour.h"

namespace {

constexpr size_t kCanaryBytes = 64;
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kRoomyWork = 1 << 16;

// One read's output stage: a camera, its host binding with a real image
// handle, three work buffers, the frame's file and the working state.
struct OutputRead {
    qvtest::CameraFixture camera;
    qvtest::FakeReadOutHost host;
    CalibrationStore cal;
    LastFrame lastFrame;
    TRANSFER_STATS stats{};
    std::array<std::vector<uint8_t>, kWorkBuffers> work;
    std::vector<uint16_t> xcal;
    _CAMERA_FILE file{};
    _CAMERA_FILE* fileUsed = &file;  // what the read is given: the file, or a read-only copy
    JTransferPlan plan;
    JHostFrame frame;
    ReadOutOptions options;
    std::vector<uint8_t> out;  // the caller's buffer, with the canary behind its image

    OutputRead() {
        ImgOpen(&host.handle);
        for (auto& w : work) w.assign(kRoomyWork, 0);
        camera.id.modelCode = 11;  // old-generation, monochrome unless a case says otherwise
    }
    ~OutputRead() { ImgClose(host.handle); }
    OutputRead(const OutputRead&) = delete;
    OutputRead& operator=(const OutputRead&) = delete;

    // W x H samples of B bits in work buffer 0.
    void Samples(uint32_t W, uint32_t H, uint32_t B, const std::vector<uint16_t>& samples) {
        frame.W = W;
        frame.H = H;
        frame.N = W * H;
        frame.B = B;
        std::memcpy(work[0].data(), samples.data(), samples.size() * sizeof(uint16_t));
    }
    // The frame's region and format, with colour settings that change nothing.
    void Region(uint32_t width, uint32_t height, uint32_t format, uint32_t depth) {
        _CAMERA_SETTINGS& s = file.Settings;
        qvtest::SetNeutralColour(s, depth);
        s.nRoiWidth = width;
        s.nRoiHeight = height;
        s.nImgFormat = format;
        s.nImgZoom = 100;
    }
    size_t CallerBytes() const { return CallerImageBytes(file.Settings); }

    template <typename F>
    auto WithContext(F&& f) {
        frame.frame = fileUsed->Settings;
        frame.colour = camera.id.color != 0;
        const CameraView view = camera.View();
        const ReadOutContext ctx{.cam = view,
                                 .port = nullptr,
                                 .cal = cal,
                                 .work = {work[0], work[1], work[2]},
                                 .lastFrame = lastFrame,
                                 .stats = stats,
                                 .options = options,
                                 .host = &host,
                                 .xcal = xcal};
        return f(ctx, ReadOutArgs{.file = fileUsed, .buffer = out.data()});
    }
    QV_ERROR Run(size_t callerBytes) {
        out.assign(callerBytes + kCanaryBytes, kCanary);
        return WithContext(
            [&](const ReadOutContext& ctx, const ReadOutArgs& args) { return JOutputStage(ctx, args, plan, frame); });
    }
    JOutput Plan() {
        return WithContext(
            [&](const ReadOutContext& ctx, const ReadOutArgs& args) { return PlanJOutput(ctx, args, plan, frame); });
    }
    QV_ERROR Run() { return Run(CallerBytes()); }

    std::vector<uint16_t> Words(size_t n) const {
        std::vector<uint16_t> v(n);
        std::memcpy(v.data(), out.data(), n * sizeof(uint16_t));
        return v;
    }
    bool CanaryIntact(size_t callerBytes) const {
        for (size_t i = callerBytes; i < out.size(); ++i)
            if (out[i] != kCanary) return false;
        return true;
    }
    bool Untouched() const { return CanaryIntact(0); }
};

std::vector<uint16_t> Counting(size_t n, uint16_t first = 1) {
    std::vector<uint16_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(JOutputStage, BytesPerPixelAndTheCamerasOwnKindOfOutput) {
    // A 32-bit image is made as the 24-bit one (3 bytes a pixel) and delivered
    // in 4; a depth of 32 in another format is three 10-bit words.
    struct Case {
        uint32_t colour, d, format, p, delivered;
        bool matching;
    };
    const Case cases[] = {
        {0, 8, IMG_FMT_MONO8, 1, 1, true},    {0, 10, IMG_FMT_MONO16, 2, 2, true},
        {0, 16, IMG_FMT_MONO16, 2, 2, true},  {0, 24, IMG_FMT_BGR24, 3, 3, false},
        {0, 36, IMG_FMT_BGR48, 6, 6, false},  {1, 10, IMG_FMT_MONO16, 2, 2, false},
        {1, 16, IMG_FMT_MONO16, 2, 2, false}, {1, 17, IMG_FMT_BGR24, 3, 3, true},
        {1, 24, IMG_FMT_BGR24, 3, 3, true},   {1, 32, IMG_FMT_XRGB32, 3, 4, true},
        {1, 32, IMG_FMT_XRGB32B, 3, 4, true}, {0, 32, IMG_FMT_XRGB32, 3, 4, false},
        {1, 32, IMG_FMT_BGR48, 6, 6, true},   {1, 30, IMG_FMT_BGR48, 6, 6, true},
        {1, 48, IMG_FMT_BGR48, 6, 6, true},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.camera.id.color = c.colour;
        read.Region(4, 2, c.format, c.d);
        read.Samples(4, 2, 10, Counting(8));
        const JOutput o = read.Plan();
        const std::string what = "colour " + std::to_string(c.colour) + " depth " + std::to_string(c.d) + " format " +
                                 std::to_string(c.format);
        EXPECT_EQ(o.p, c.p) << what;
        EXPECT_EQ(o.pixels.DeliveredBytes(), c.delivered) << what;
        EXPECT_EQ(o.bytes, 4u * 2 * c.delivered) << what;
        EXPECT_EQ(o.matching, c.matching) << what;
        EXPECT_EQ(JOutputPixelBytes(o.d), c.p) << what;
    }
}

TEST(JOutputStage, PixelGainAndDemosaicOfTheImageLibrary) {
    struct Case {
        const char* what;
        uint32_t model, newGen, hwVersion;
        bool rawPlayer, native;
        uint32_t expMode, depth, pixelGain, ciMode, ciThreshold;
        int32_t gainMode, demosaic;
    };
    const Case cases[] = {
        {"single exposure: the frame's pixel gain", 11, 0, 0, false, false, 0, 10, 3, 1, 7, 3, 7 * 256 + 1},
        {"double exposure too", 11, 0, 0, false, false, 1, 10, 2, 0, 0, 2, 0},
        {"merged exposures: none", 11, 0, 0, false, false, 2, 10, 2, 0, 0, 0, 0},
        {"camera merge: none", 11, 0, 0, false, false, 3, 10, 2, 0, 0, 0, 0},
        {"raw player, sensor geometry, depth 9", 27, 1, 0, true, true, 0, 9, 3, 0, 0, 1, 0},
        {"raw player, sensor geometry, depth 27", 27, 1, 0, true, true, 0, 27, 2, 0, 0, 1, 0},
        {"raw player, sensor geometry, depth 10", 27, 1, 0, true, true, 0, 10, 3, 0, 0, 0, 0},
        {"raw player, sensor geometry, no pixel gain", 27, 1, 0, true, true, 0, 9, 0, 0, 0, 0, 0},
        {"raw player without the sensor geometry", 27, 1, 0, true, false, 0, 10, 3, 0, 0, 3, 0},
        {"horizontal demosaic from hardware 185", 27, 1, 185, false, false, 0, 10, 0, 1, 5, 0, DEMOSAIC_H},
        {"hardware 184: the frame's own", 27, 1, 184, false, false, 0, 10, 0, 1, 5, 0, 5 * 256 + 1},
        {"sensor geometry passes another mode", 27, 1, 185, false, true, 0, 10, 0, 2, 5, 0, 2},
        {"sensor geometry with mode 1: horizontal", 27, 1, 185, false, true, 0, 10, 0, 1, 5, 0, DEMOSAIC_H},
        {"lines without it: the frame's own", 11, 1, 200, false, false, 0, 10, 0, 1, 5, 0, 5 * 256 + 1},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.camera.id.modelCode = c.model;
        read.camera.id.newGen = c.newGen;
        read.camera.id.hwVersion = c.hwVersion;
        read.plan.rawPlayer = c.rawPlayer;
        read.plan.native = c.native;
        read.Region(4, 2, IMG_FMT_MONO16, c.depth);
        read.file.Settings.nExpMode = c.expMode;
        read.file.Settings.nPixGain = c.pixelGain;
        read.file.Settings.nCiMode = c.ciMode;
        read.file.Settings.nCiThr = c.ciThreshold;
        read.Samples(4, 2, 10, Counting(8));
        const JOutput o = read.Plan();
        EXPECT_EQ(o.pixelGain, c.gainMode) << c.what;
        EXPECT_EQ(o.demosaic, c.demosaic) << c.what;
    }
}

TEST(JOutputStage, PlusDuplicateDeliversTheHalfImageTwice) {
    OutputRead read;
    read.camera.file.Settings.bPlus = 1;
    read.options.plusDuplicate = 1;
    read.Region(4, 4, IMG_FMT_MONO16, 10);
    read.Samples(4, 2, 10, Counting(8));
    // The X-calibration's first half (two rows) is repeated for the second:
    // 24 dark samples a row on this line, the rest of the 32 left alone.
    read.xcal.assign(4 * 32, 0);
    for (size_t i = 0; i < 64; ++i) read.xcal[i] = static_cast<uint16_t>(1000 + i);

    ASSERT_EQ(read.Run(), QV_ERR_NONE);
    const std::vector<uint16_t> half = Counting(8);
    std::vector<uint16_t> twice = half;
    twice.insert(twice.end(), half.begin(), half.end());
    EXPECT_EQ(read.Words(16), twice);
    EXPECT_TRUE(read.CanaryIntact(32));
    for (size_t r = 2; r < 4; ++r)
        for (size_t c = 0; c < 32; ++c)
            EXPECT_EQ(read.xcal[r * 32 + c], c < 24 ? read.xcal[(r - 2) * 32 + c] : 0) << r << ", " << c;
}

TEST(JOutputStage, ToneAndTableOnlyForTheCamerasOwnKindOfOutput) {
    struct Case {
        const char* what;
        uint32_t colour;
        bool adjusted;
    };
    const Case cases[] = {
        {"colour camera asked for grey: converted only", 1, false},
        {"monochrome camera asked for grey: brightness and table", 0, true},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.camera.id.color = c.colour;
        read.Region(4, 2, IMG_FMT_MONO16, 10);
        read.file.Settings.nBrightness = 30;
        read.file.Settings.nLut = 1;
        read.Samples(4, 2, 10, std::vector<uint16_t>(8, 400));
        ASSERT_EQ(read.Run(), QV_ERR_NONE) << c.what;
        const std::vector<uint16_t> words = read.Words(8);
        for (uint16_t w : words) EXPECT_EQ(w != 400, c.adjusted) << c.what << ": " << w;
        EXPECT_EQ(read.host.lutCalls, c.adjusted ? 1 : 0) << c.what;
        if (c.adjusted) {
            EXPECT_EQ(read.host.lutWidth, 4) << c.what;
            EXPECT_EQ(read.host.lutHeight, 2) << c.what;
            EXPECT_EQ(read.host.lutBits, 10) << c.what;
        }
        EXPECT_TRUE(read.CanaryIntact(16)) << c.what;
    }
}

TEST(JOutputStage, RotationThenFlipOfTheTurnedImage) {
    // 4 x 2:  1 2 3 4 / 5 6 7 8
    struct Case {
        const char* what;
        uint32_t rotation, flip;
        std::vector<uint16_t> image;
    };
    const Case cases[] = {
        // A quarter turn clockwise gives 2 x 4 (5 1 / 6 2 / 7 3 / 8 4), then
        // the columns of that 2-wide image are mirrored.
        {"quarter turn, then mirrored 2 wide and 4 high", 1, 1, {1, 5, 2, 6, 3, 7, 4, 8}},
        {"half turn", 2, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"rows flipped", 0, 2, {5, 6, 7, 8, 1, 2, 3, 4}},
        // An index beyond the table (from a recording) turns nothing; the
        // mirror is of the unturned 4 x 2 image.
        {"index 7: not turned, mirrored 4 wide", 7, 1, {4, 3, 2, 1, 8, 7, 6, 5}},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.camera.id.sensorType = kSensorZ9;
        read.camera.id.firmware = 196;  // from here the camera turns its frames itself
        read.Region(4, 2, IMG_FMT_MONO16, 10);
        read.file.Settings.nRotAngle = c.rotation;
        read.file.Settings.nFlip = c.flip;
        read.Samples(4, 2, 10, Counting(8));
        ASSERT_EQ(read.Run(), QV_ERR_NONE) << c.what;
        EXPECT_EQ(read.Words(8), c.image) << c.what;
        EXPECT_TRUE(read.CanaryIntact(16)) << c.what;
    }
    EXPECT_EQ(std::vector<int32_t>(g_anRotDeg, g_anRotDeg + 5), (std::vector<int32_t>{0, 90, 180, 270, 360}));
}

TEST(JOutputStage, AnUpsideDownSensorIsTurnedHalfMore) {
    struct Case {
        uint32_t firmware, rotation;
        std::vector<uint16_t> image;
    };
    const Case cases[] = {
        {195, 0, {8, 7, 6, 5, 4, 3, 2, 1}},  // half a turn
        {195, 2, {1, 2, 3, 4, 5, 6, 7, 8}},  // a full turn
        {196, 0, {1, 2, 3, 4, 5, 6, 7, 8}},  // the camera turned it
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.camera.id.sensorType = kSensorZ9;
        read.camera.id.firmware = c.firmware;
        read.Region(4, 2, IMG_FMT_MONO16, 10);
        read.file.Settings.nRotAngle = c.rotation;
        read.Samples(4, 2, 10, Counting(8));
        ASSERT_EQ(read.Run(), QV_ERR_NONE) << c.firmware;
        EXPECT_EQ(read.Words(8), c.image) << "firmware " << c.firmware << " rotation " << c.rotation;
    }
}

TEST(JOutputStage, PackedRawOutputOfTheFlashPlayer) {
    const std::vector<uint16_t> tenBit = {0x3FF, 0x001, 0x155, 0x2AA, 0x100, 0x0F0, 0x00F, 0x200};
    const std::vector<uint16_t> twelveBit = {0xFFF, 0x001, 0x555, 0xAAA, 0x800, 0x0F0};
    std::vector<uint16_t> widened;  // ten-bit samples brought to twelve
    for (uint16_t s : tenBit) widened.push_back(static_cast<uint16_t>(s << 2));
    std::vector<uint8_t> topBytes;  // twelve-bit samples as their top eight bits
    for (uint16_t s : twelveBit) topBytes.push_back(static_cast<uint8_t>(s >> 4));
    struct Case {
        const char* what;
        uint32_t B, d;
        const std::vector<uint16_t>& samples;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"12 bits: 3 bytes per 2 samples", 12, 12, twelveBit, qvtest::PackSamples(twelveBit, 12)},
        {"10 bits: 5 bytes per 4 samples", 10, 10, tenBit, qvtest::PackSamples(tenBit, 10)},
        {"10-bit samples at depth 12", 10, 12, tenBit, qvtest::PackSamples(widened, 12)},
        {"depth 8: a byte a sample", 12, 8, twelveBit, topBytes},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.plan.flashPlayer = true;
        read.plan.undecoded = true;
        const auto n = static_cast<uint32_t>(c.samples.size());
        read.Region(n, 1, IMG_FMT_MONO16, c.d);
        read.file.Settings.nRotAngle = 1;  // no orientation for packed output
        read.Samples(n, 1, c.B, c.samples);
        read.plan.alignedBytes = static_cast<uint32_t>(c.bytes.size());
        ASSERT_EQ(read.Run(c.bytes.size()), QV_ERR_NONE) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(read.out.begin(), read.out.begin() + c.bytes.size()), c.bytes) << c.what;
        EXPECT_TRUE(read.CanaryIntact(c.bytes.size())) << c.what;
    }
    // A transfer too short for the packed samples is refused untouched.
    OutputRead read;
    read.plan.flashPlayer = true;
    read.plan.undecoded = true;
    read.Region(6, 1, IMG_FMT_MONO16, 12);
    read.Samples(6, 1, 12, twelveBit);
    read.plan.alignedBytes = 8;
    EXPECT_EQ(read.Run(8), QV_ERR_BAD_STORED_DATA);
    EXPECT_TRUE(read.Untouched());
}

// The frame's file on a page the process may only read: any write to the
// caller's record faults.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const _CAMERA_FILE& file) {
        bytes_ = (sizeof(_CAMERA_FILE) + getpagesize() - 1) / getpagesize() * getpagesize();
        void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        std::memcpy(p, &file, sizeof file);
        mprotect(p, bytes_, PROT_READ);
        page_ = static_cast<_CAMERA_FILE*>(p);
    }
    ~ReadOnlyFile() {
        if (page_ != nullptr) munmap(page_, bytes_);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    _CAMERA_FILE* Get() const { return page_; }

private:
    _CAMERA_FILE* page_ = nullptr;
    size_t bytes_ = 0;
};

TEST(JOutputStage, RawPlayerBinningBuildsFullSizeAndLeavesTheRecordAsPassed) {
    OutputRead read;
    // A line whose players always emulate the camera, and whose region is cut
    // from the built image without resizing (the dark columns removed).
    read.camera.id.modelCode = 36;
    read.camera.id.interfaceType = kInterfaceRawPlayer;
    read.plan.rawPlayer = true;
    // The frame at sensor size: 16 x 8, uniform.
    read.Samples(16, 8, 10, std::vector<uint16_t>(16 * 8, 300));
    read.Region(8, 4, IMG_FMT_MONO16, 10);
    read.file.Settings.nBinning = 1;
    read.file.Settings.bNoiseDkCol = 1;
    const ReadOnlyFile readOnly(read.file);
    ASSERT_NE(readOnly.Get(), nullptr);
    read.fileUsed = readOnly.Get();
    ASSERT_EQ(read.Plan().kind, JOutputKind::ResizerEmulation);

    ASSERT_EQ(read.Run(), QV_ERR_NONE);
    // Built 16 x 8, binned 2 x 2 to the region: a block is the sum of its four
    // samples >> 1.
    EXPECT_EQ(read.Words(8 * 4), std::vector<uint16_t>(8 * 4, 600));
    EXPECT_TRUE(read.CanaryIntact(8 * 4 * 2));
    EXPECT_EQ(std::memcmp(readOnly.Get(), &read.file, sizeof read.file), 0);
    // The working copy is back as it was, too.
    EXPECT_EQ(read.frame.frame.nBinning, 1u);
    EXPECT_EQ(read.frame.frame.nRoiWidth, 8u);
    EXPECT_EQ(read.frame.frame.nRoiHeight, 4u);
}

TEST(JOutputStage, BackgroundAcquisitionAdjustsTheWholeWidenedImage) {
    // A background acquisition of processed frames delivers the dark columns
    // too: the image is the region plus them, and the tone step covers all of
    // it, row for row.
    OutputRead read;
    read.options.bkgAcquiring = 1;
    read.options.procLevel = 1;
    read.camera.darkCols = 4;
    read.frame.darkCols = 4;
    read.Region(8, 4, IMG_FMT_MONO8, 8);
    read.file.Settings.nBrightness = 30;
    read.Samples(8, 4, 10, std::vector<uint16_t>(12 * 4, 400));
    const size_t bytes = 12 * 4;
    ASSERT_EQ(read.Run(bytes), QV_ERR_NONE);
    const uint8_t first = read.out[0];
    EXPECT_NE(first, 400 >> 2) << "the brightness was applied";
    for (size_t i = 0; i < bytes; ++i) EXPECT_EQ(read.out[i], first) << "pixel " << i;
    EXPECT_TRUE(read.CanaryIntact(bytes));
}

TEST(JOutputStage, RefusedBeforeWritingWhenABufferIsShort) {
    struct Case {
        const char* what;
        void (*set)(OutputRead&);
        QV_ERROR result;
    };
    const Case cases[] = {
        {"plus rebuild with work buffers for the half frame",
         [](OutputRead& r) {
             r.camera.file.Settings.bPlus = 1;
             for (auto& w : r.work) w.resize(16 * 4 * 2);
         },
         QV_ERR_FAILED},
        {"plus repeat with work buffer 0 for the half frame",
         [](OutputRead& r) {
             r.camera.file.Settings.bPlus = 1;
             r.options.plusDuplicate = 1;
             r.work[0].resize(16 * 4 * 2);
         },
         QV_ERR_FAILED},
        {"Gaussian with work buffer 2 for the samples only",
         [](OutputRead& r) {
             r.file.Settings.nGaussFlt = 1;
             r.work[2].resize(16);
         },
         QV_ERR_FAILED},
        {"conversion with work buffer 1 for the samples only", [](OutputRead& r) { r.work[1].resize(16 * 4); },
         QV_ERR_FAILED},
        {"resizer emulation with work buffers for the transfer",
         [](OutputRead& r) {
             r.camera.id.modelCode = 42;
             r.camera.id.interfaceType = kInterfaceRawPlayer;
             r.plan.rawPlayer = true;
             for (auto& w : r.work) w.resize(16 * 4 * 2);
         },
         QV_ERR_BAD_STORED_DATA},
        {"an image deeper than the format holds", [](OutputRead& r) { r.file.Settings.nImgFormat = IMG_FMT_MONO8; },
         QV_ERR_FAILED},
        {"a zoomed region smaller than the image", [](OutputRead& r) { r.file.Settings.nImgZoom = 50; },
         QV_ERR_BUFFER_TOO_SMALL},
        {"a region outside the frame", [](OutputRead& r) { r.file.Settings.nRoiWidth = 32; }, QV_ERR_FAILED},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.Region(16, 4, IMG_FMT_MONO16, 10);
        read.Samples(16, 4, 10, std::vector<uint16_t>(16 * 4, 300));
        c.set(read);
        EXPECT_EQ(read.Run(read.CallerBytes()), c.result) << c.what;
        EXPECT_TRUE(read.Untouched()) << c.what;
    }
}

TEST(JOutputStage, WhereTheRegionStartsInTheFrame) {
    struct Case {
        const char* what;
        uint32_t model, variant, roiX, first;
    };
    const Case cases[] = {
        {"J6: the region centred in the frame", 21, 0, 0, 2},
        {"J4 with wide rows: at the region's column", 10, 2, 1, 1},
        {"J4 without: the frame's own first column", 10, 1, 1, 0},
        {"other lines: the frame's first column", 11, 2, 1, 0},
    };
    for (const Case& c : cases) {
        OutputRead read;
        read.camera.id.modelCode = c.model;
        read.Region(4, 4, IMG_FMT_MONO16, 10);
        read.file.nSensorVariant = c.variant;
        read.file.Settings.nRoiX = c.roiX;
        read.Samples(8, 4, 10, Counting(32, 0));
        ASSERT_EQ(read.Run(), QV_ERR_NONE) << c.what;
        std::vector<uint16_t> expected;
        for (uint16_t r = 0; r < 4; ++r)
            for (uint16_t col = 0; col < 4; ++col) expected.push_back(static_cast<uint16_t>(r * 8 + c.first + col));
        EXPECT_EQ(read.Words(16), expected) << c.what;
        EXPECT_TRUE(read.CanaryIntact(32)) << c.what;
    }
}

// A read the checks let through with the least work buffers they accept must
// stay inside them: each buffer is brought to the smallest size the stage
// takes (the others roomy), then the read runs with all three at those sizes,
// each its own allocation, so that the sanitizers see any overrun.
struct ShortCase {
    const char* what;
    void (*set)(OutputRead&);
};

void Emulating(OutputRead& r, uint32_t model) {
    r.camera.id.modelCode = model;
    r.camera.id.interfaceType = kInterfaceRawPlayer;
    r.plan.rawPlayer = true;
}

const ShortCase kShortCases[] = {
    {"plus rebuild, monochrome with dropped rows",
     [](OutputRead& r) {
         r.camera.id.modelCode = 10;
         r.camera.file.Settings.bPlus = 1;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.Samples(16, 4, 10, Counting(64));
     }},
    {"plus rebuild, colour",
     [](OutputRead& r) {
         r.camera.id.color = 1;
         r.camera.file.Settings.bPlus = 1;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.Samples(16, 4, 10, Counting(64));
     }},
    {"Gaussian, sharpening and a quarter turn",
     [](OutputRead& r) {
         r.Region(16, 4, IMG_FMT_MONO16, 10);
         r.file.Settings.nGaussFlt = 1;
         r.file.Settings.nSharpen = 2;
         r.file.Settings.nRotAngle = 1;
         r.Samples(16, 4, 10, Counting(64));
     }},
    {"colour camera to B, G, R",
     [](OutputRead& r) {
         r.camera.id.color = 1;
         r.Region(16, 4, IMG_FMT_BGR24, 24);
         r.file.Settings.nGaussFlt = 1;
         r.Samples(16, 4, 10, Counting(64));
     }},
    {"emulation: cut from the built image, binned",
     [](OutputRead& r) {
         Emulating(r, 36);
         r.Region(8, 4, IMG_FMT_MONO16, 10);
         r.file.Settings.nBinning = 1;
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation of a plus frame: built at full height, in colour words",
     [](OutputRead& r) {
         Emulating(r, 36);
         r.camera.id.color = 1;
         r.camera.file.Settings.bPlus = 1;
         r.options.plusDuplicate = 1;
         r.Region(8, 8, IMG_FMT_BGR48, 30);
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation: a colour mosaic resized to the region",
     [](OutputRead& r) {
         Emulating(r, 42);
         r.camera.id.color = 1;
         r.Region(12, 6, IMG_FMT_MONO16, 10);
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation on the flash player: samples widened to 12 bits",
     [](OutputRead& r) {
         Emulating(r, 42);
         r.camera.id.interfaceType = kInterfaceFlashPlayer;
         r.plan.rawPlayer = false;
         r.plan.flashPlayer = true;
         r.Region(12, 6, IMG_FMT_MONO16, 12);
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation: J3S margins",
     [](OutputRead& r) {
         Emulating(r, 9);
         r.camera.id.subModel = 1;
         r.plan.dx = 4;
         r.plan.dy = 2;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.file.Settings.nRoiX = 8;
         r.Samples(24, 12, 10, Counting(288));
     }},
    {"emulation: P5 rows around the region",
     [](OutputRead& r) {
         Emulating(r, 11);
         r.camera.id.newGen = 1;
         r.camera.file.Settings.nHdRoi = 2;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.Samples(16, 16, 10, Counting(256));
     }},
    {"emulation: J4 layout",
     [](OutputRead& r) {
         Emulating(r, 10);
         r.camera.id.newGen = 1;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation: J4 enlarged layout",
     [](OutputRead& r) {
         Emulating(r, 10);
         r.camera.id.newGen = 1;
         r.camera.file.bSuper1024 = 1;
         r.plan.dx = 8;
         r.plan.dy = 8;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation: Z7 rows around the region",
     [](OutputRead& r) {
         Emulating(r, 31);
         r.plan.dx = 4;
         r.plan.dy = 2;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.file.Settings.bNoiseDkCol = 1;
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"emulation: Z7 dark columns wider than the margin",
     [](OutputRead& r) {
         Emulating(r, 31);
         r.plan.dx = 4;
         r.plan.dy = 2;
         r.Region(16, 8, IMG_FMT_MONO16, 10);
         r.Samples(16, 8, 10, Counting(128));
     }},
    {"background acquisition with the dark columns",
     [](OutputRead& r) {
         r.options.bkgAcquiring = 1;
         r.options.procLevel = 1;
         r.frame.darkCols = 4;
         r.Region(12, 4, IMG_FMT_MONO16, 10);
         r.Samples(12, 4, 10, Counting(64));
     }},
};

QV_ERROR RunWith(const ShortCase& c, const std::array<size_t, kWorkBuffers>& sizes, bool* canary = nullptr) {
    OutputRead read;
    c.set(read);
    for (uint32_t i = 0; i < kWorkBuffers; ++i) {
        if (sizes[i] == kRoomyWork) continue;
        std::vector<uint8_t> exact(sizes[i]);
        std::copy_n(read.work[i].begin(), std::min(sizes[i], read.work[i].size()), exact.begin());
        read.work[i].swap(exact);
    }
    const size_t bytes = read.options.bkgAcquiring != 0 ? 16 * 4 * 2 : read.CallerBytes();
    const QV_ERROR r = read.Run(bytes);
    if (canary != nullptr) *canary = read.CanaryIntact(bytes);
    return r;
}

// The players' emulation of the J4 class cuts the region 34 columns into rows
// of the region's width and 64 more, below the sensor's 8 dark rows; a sensor
// without dark rows (sensor variant 0 or 1) stores none, and its region
// starts at the first row. The outermost columns repeat those two in.
TEST(JOutputStage, TheJ4LayoutStartsBelowTheDarkRowsTheSensorHas) {
    for (const uint32_t darkRows : {0u, 8u}) {
        OutputRead read;
        Emulating(read, 10);
        read.camera.id.newGen = 1;
        read.camera.darkRows = darkRows;
        read.frame.darkRows = darkRows;
        read.Region(4, 2, IMG_FMT_MONO16, 10);
        constexpr uint16_t kStride = 4 + 64;
        read.Samples(kStride, 2 + darkRows, 10, Counting(size_t{kStride} * (2 + darkRows), 0));
        ASSERT_EQ(read.Run(), QV_ERR_NONE) << darkRows << " dark rows";
        std::vector<uint16_t> expected;
        for (uint16_t r = 0; r < 2; ++r) {
            const auto at = static_cast<uint16_t>((r + darkRows) * kStride + 34);
            for (const uint16_t c : {2, 1, 2, 1}) expected.push_back(static_cast<uint16_t>(at + c));
        }
        EXPECT_EQ(read.Words(8), expected) << darkRows << " dark rows";
        EXPECT_TRUE(read.CanaryIntact(16)) << darkRows << " dark rows";
    }
}

// The emulation resizes the sensor's window to the region and the margins the
// camera's resizer sends, then skips the line's dark columns of that output:
// 44 on the Z9, but never more than the margin, or the region's rows would
// run into the next ones. A window the size of the resize's target is only
// filtered down its columns; the region is cut from the library's own resize
// of it, 4 columns in.
TEST(JOutputStage, TheRegionIsCutWithinTheResizersMargin) {
    OutputRead read;
    Emulating(read, 27);
    read.plan.dx = 4;
    read.Region(8, 4, IMG_FMT_MONO16, 10);
    const std::vector<uint16_t> built = Counting(12 * 4, 100);
    read.Samples(12, 4, 10, built);
    ASSERT_EQ(read.Run(), QV_ERR_NONE);
    std::vector<uint16_t> resized(12 * 4);
    ImgResize(read.host.handle, 0, built.data(), 12, 4, resized.data(), 12, 4, 10);
    std::vector<uint16_t> expected;
    for (size_t r = 0; r < 4; ++r)
        for (size_t c = 0; c < 8; ++c) expected.push_back(resized[r * 12 + 4 + c]);
    EXPECT_EQ(read.Words(32), expected);
    EXPECT_TRUE(read.CanaryIntact(64));
}

// The whole J3S sensor on the raw-file player, without the camera's own
// calibration: the window, its resize to the region and margins and the J3S
// layout's cut all fit the work buffers the camera object allocates for it.
TEST(JOutputStage, AWholeSensorRegionFitsTheWorkBuffersOfItsCamera) {
    OutputRead read;
    Emulating(read, 40);
    read.camera.id.newGen = 1;
    read.camera.darkCols = 32;
    read.camera.darkRows = 8;
    read.camera.file.nMaxWidth = 1280;
    read.camera.file.nMaxHeight = 1024;
    read.camera.file.nMaxPixels = 1280 * 1024;
    read.Region(1280, 1024, IMG_FMT_MONO16, 10);
    read.camera.file.Settings = read.file.Settings;
    read.plan = PlanJTransfer(read.camera.View(), read.file, 0, {});
    ASSERT_GT(read.plan.dx, 0u);
    read.frame.W = read.plan.width;
    read.frame.H = read.plan.height;
    read.frame.N = read.plan.samples;
    read.frame.B = read.plan.bits;
    read.frame.darkCols = 32;
    read.frame.darkRows = 8;
    const uint64_t bytes = WorkBufferBytes(read.camera.View());
    for (auto& w : read.work) w.assign(bytes, 0);
    read.out.assign(read.CallerBytes(), 0);
    const QV_ERROR checked = read.WithContext([&](const ReadOutContext& ctx, const ReadOutArgs& args) {
        return CheckJOutput(ctx, args, read.plan, read.frame, PlanJOutput(ctx, args, read.plan, read.frame));
    });
    EXPECT_EQ(checked, QV_ERR_NONE);
}

TEST(JOutputStage, TheLeastWorkBuffersItTakesAreEnough) {
    for (const ShortCase& c : kShortCases) {
        std::array<size_t, kWorkBuffers> roomy;
        roomy.fill(kRoomyWork);
        bool canary = false;
        ASSERT_EQ(RunWith(c, roomy, &canary), QV_ERR_NONE) << c.what;
        EXPECT_TRUE(canary) << c.what;
        std::array<size_t, kWorkBuffers> least = roomy;
        for (uint32_t i = 0; i < kWorkBuffers; ++i) {
            size_t lo = 0, hi = kRoomyWork;  // hi is taken
            while (lo < hi) {
                std::array<size_t, kWorkBuffers> sizes = roomy;
                sizes[i] = (lo + hi) / 2;
                if (RunWith(c, sizes) == QV_ERR_NONE)
                    hi = sizes[i];
                else
                    lo = sizes[i] + 1;
            }
            least[i] = hi;
        }
        EXPECT_EQ(RunWith(c, least, &canary), QV_ERR_NONE) << c.what;
        EXPECT_TRUE(canary) << c.what;
    }
}

TEST(JOutputStage, J6CalibrationDeliversTheWholeFrame) {
    OutputRead read;
    read.camera.id.modelCode = 21;
    read.options.calAcquiring = 1;
    read.Region(4, 2, IMG_FMT_MONO16, 10);
    read.Samples(8, 4, 10, Counting(32));
    ASSERT_EQ(read.Run(8 * 4 * 2), QV_ERR_NONE);
    EXPECT_EQ(read.Words(32), Counting(32));
    EXPECT_TRUE(read.CanaryIntact(64));
}

}  // namespace
