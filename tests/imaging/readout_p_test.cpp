// The old-generation P read-out end to end through the camera object's
// CameraReadData on a fake port serving transfers in packets: plain and
// block-compressed frames come back as the samples laid, the frame index
// reaches the raw-file player's read, undecoded reads get the transfer with
// the header set first, failed and refused reads touch nothing, the P5 and P4
// repairs, the calibration's slots and bounds, the digital gain, plus mode,
// and a context with a recording host for what the camera object hides: the
// rows of the second bank's frames and the rows' dark levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "driver/camera_object/xport_readout.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/p_transfer.h"
#include "imaging/readout/readout_variants.h"
#include "platform/byte_order.h"
#include "tests/imaging/fake_readout_host.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/frame_packers.h"
#include "tests/support/neutral_colour.h"
#include "tests/support/p_block_encoder.h"
#include "tests/support/xrgb_reads.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;

constexpr uint32_t kP3Model = 18, kP4Model = 19, kP5Model = 20;
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;
constexpr uint8_t kPacketTail = 0xCC;    // what a packet carries after its payload
constexpr uint8_t kEarlierFrame = 0xAB;  // what the work buffers hold before a read
constexpr size_t kWorkBytes = size_t{1} << 22;
constexpr int32_t kNoCalibration = -1;

// An old-generation P camera as opened: its image library handle, neutral
// colour, 16-bit grey output of 10-bit samples (the conversion keeps them),
// firmware that sends packets, plain frames.
class PCamera : public qvtest::CameraObjectFixture {
public:
    PCamera(uint32_t model, uint32_t width, uint32_t height, uint32_t firmware = 150)
        : CameraObjectFixture(model, width, height) {
        cam.m_Id.m_nFirmware = firmware;
        Resolve();
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
        qvtest::SetNeutralColour(Settings(), 10);
        Settings().nImgFormat = IMG_FMT_MONO16;
        Settings().nCmpRatio = 100;
        AllocWork(kWorkBytes, kEarlierFrame);
    }
    ~PCamera() {
        if (cam.m_Imaging.m_hImg != nullptr) ImgClose(cam.m_Imaging.m_hImg);
        cam.m_Imaging.m_hImg = nullptr;
    }
    PCamera(const PCamera&) = delete;
    PCamera& operator=(const PCamera&) = delete;

    PTransferPlan Plan(int64_t address = 0) { return PlanPTransfer(cam.View(), File(), address); }
    // The transfer of frame data as the camera sends it: packets of the
    // payload and a tail, or back to back, padded with zeros to the size.
    Bytes Transfer(Bytes data) {
        const PTransferPlan p = Plan();
        EXPECT_LE(data.size(), p.L) << "the frame data exceed the transfer";
        data.resize(p.L, 0);
        if (!p.packets) return data;
        Bytes out;
        for (size_t at = 0; at < data.size(); at += p.payload) {
            out.insert(out.end(), data.begin() + static_cast<ptrdiff_t>(at),
                       data.begin() + static_cast<ptrdiff_t>(at + p.payload));
            out.insert(out.end(), kPPacketBytes - p.payload, kPacketTail);
        }
        return out;
    }
    void ServePlain(const Samples& raster) { fake.QueueImage({.bytes = Transfer(qvtest::PackSamples(raster, 10))}); }
    Bytes CallerBuffer() { return Bytes(CallerImageBytes(Settings()) + kCanaryBytes, kCanary); }
    QV_ERROR ReadFrame(void* buffer, int32_t pairIndex = kNoCalibration, int32_t flags = 0, int64_t address = 0,
                       int32_t frameIndex = 0) {
        return cam.CameraReadData(&File(), address, buffer, pairIndex, 0, 0, flags, 5000, frameIndex);
    }
};

Samples Words(const uint8_t* p, size_t count) {
    Samples w(count);
    for (size_t i = 0; i < count; ++i) w[i] = LoadLE16(p + 2 * i);
    return w;
}

bool CanaryIntact(const Bytes& out, size_t imageBytes) {
    return std::all_of(out.begin() + static_cast<ptrdiff_t>(imageBytes), out.end(),
                       [](uint8_t b) { return b == kCanary; });
}

void ExpectLockBalanced(const qvtest::FakePort& port, const char* what) {
    EXPECT_FALSE(port.Held()) << what;
    EXPECT_EQ(port.unheldUnlocks, 0) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

// A raster of W x H distinct 10-bit samples.
Samples Numbered(uint32_t W, uint32_t H) {
    Samples s(size_t{W} * H);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>((i * 37 + 11) % 1024);
    return s;
}

// ---- Plain frames.

TEST(ReadOutP, PlainFramesComeBackAsTheSamplesLaid) {
    struct Case {
        const char* what;
        uint32_t model, firmware, W, H;
    };
    const Case cases[] = {
        {"P3, packets of 1260", kP3Model, 150, 64, 40},
        {"P3 back to back", kP3Model, 72, 64, 40},
        {"plain model, packets of 1260", 23, 73, 32, 24},
        {"P4, packets of 1240", kP4Model, 150, 64, 40},
    };
    for (const Case& c : cases) {
        PCamera camera(c.model, c.W, c.H, c.firmware);
        const Samples raster = Numbered(c.W, c.H);
        camera.ServePlain(raster);
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE) << c.what;
        EXPECT_EQ(Words(out.data(), raster.size()), raster) << c.what;
        EXPECT_TRUE(CanaryIntact(out, raster.size() * 2)) << c.what;
        ASSERT_EQ(camera.fake.reads.size(), 1u) << c.what;
        EXPECT_EQ(camera.fake.reads[0].size, camera.Plan().S) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

TEST(ReadOutP, RowsSentWithDarkColumnsGiveTheImageThatFollowsThem) {
    // The cameras read behind a resizer send 32 dark samples before each
    // row's image; the image comes back alone, with its rows in place.
    struct Case {
        const char* what;
        uint32_t model, subModel;
    };
    const Case cases[] = {{"P3 body of the P4 sensor", kP3Model, 3}, {"P7", 23, 0}, {"P8", 25, 0}};
    constexpr uint32_t W = 32, H = 8, kDark = 32;
    for (const Case& c : cases) {
        PCamera camera(c.model, W, H);
        camera.cam.m_Id.m_nSubModel = c.subModel;
        camera.Resolve();
        camera.cam.m_Sensor.m_nDarkCols = kDark;
        Samples sent(size_t{kDark + W} * H);
        for (uint32_t r = 0; r < H; ++r)
            for (uint32_t s = 0; s < kDark + W; ++s)
                sent[size_t{r} * (kDark + W) + s] = static_cast<uint16_t>(s < kDark ? 1000 - s : r * 64 + s - kDark);
        camera.ServePlain(sent);
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE) << c.what;
        const Samples image = Words(out.data(), size_t{W} * H);
        for (uint32_t r = 0; r < H; ++r)
            for (uint32_t x = 0; x < W; ++x)
                EXPECT_EQ(image[r * W + x], r * 64 + x) << c.what << ": " << r << ", " << x;
        EXPECT_TRUE(CanaryIntact(out, size_t{W} * H * 2)) << c.what;
    }
}

TEST(ReadOutP, PlainSamplesAreTenBitsLeastSignificantFirst) {
    // Four samples in five bytes: sample 0 is byte 0 with the low two bits of
    // byte 1 above it, sample 1 the rest of byte 1 and the low four of byte 2.
    PCamera camera(kP3Model, 4, 4);
    Bytes data(20, 0);
    const uint8_t group[5] = {0x23, 0x95, 0x5C, 0x0F, 0xF0};
    std::copy(std::begin(group), std::end(group), data.begin());
    camera.fake.QueueImage({.bytes = camera.Transfer(data)});
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE);
    // 0x123; 0x25 | 0xC << 6 = 0x325; 0x5 | 0x0F << 4 = 0x0F5; 0xF0 << 2 = 0x3C0.
    EXPECT_EQ(Words(out.data(), 4), (Samples{0x123, 0x325, 0x0F5, 0x3C0}));
}

// ---- Compressed frames.

TEST(ReadOutP, BlockCompressedFramesComeBackAsTheSamplesEncoded) {
    struct Case {
        const char* what;
        uint32_t model, W, H;
        uint32_t lanes;
    };
    const Case cases[] = {
        {"P3, one lane", kP3Model, 64, 32, 1},
        {"P5, one lane", kP5Model, 64, 32, 1},
        {"P4, two lanes", kP4Model, 64, 32, 2},
    };
    for (const Case& c : cases) {
        PCamera camera(c.model, c.W, c.H);
        camera.Settings().nCmpRatio = 60;
        // Flat patches with a few busy blocks: it fits the ratio's transfer.
        Samples raster(size_t{c.W} * c.H);
        for (uint32_t r = 0; r < c.H; ++r)
            for (uint32_t x = 0; x < c.W; ++x) raster[size_t{r} * c.W + x] = static_cast<uint16_t>(100 + 40 * (x / 8));
        const Samples noise = qvtest::RandomSamples(64, 10, 7);
        for (uint32_t i = 0; i < 64; ++i) raster[size_t{8 + i / 16} * c.W + 16 + i % 16] = noise[i];
        // The P5 repairs its first and last rows from their neighbours: lay them alike.
        if (c.model == kP5Model) {
            std::copy_n(raster.begin() + 2 * c.W, c.W, raster.begin());
            std::copy_n(raster.begin() + (c.H - 3) * c.W, c.W, raster.begin() + (c.H - 1) * c.W);
        }
        // The stream is always laid out as a Bayer raster.
        const Bytes stream = qvtest::EncodePBlocks(raster, {.W = c.W, .bayer = true, .lanes = c.lanes});
        camera.fake.QueueImage({.bytes = camera.Transfer(stream)});
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE) << c.what;
        EXPECT_EQ(Words(out.data(), raster.size()), raster) << c.what;
        EXPECT_TRUE(CanaryIntact(out, raster.size() * 2)) << c.what;
    }
}

// ---- The transfer.

TEST(ReadOutP, TheFrameIndexIsTheRawFilePlayersThirdWordAlone) {
    struct Case {
        const char* what;
        uint32_t interface;
        uint32_t third;
    };
    for (const Case& c : {Case{"the raw-file player", kInterfaceRawPlayer, 7}, Case{"a camera", 0, 0}}) {
        PCamera camera(kP3Model, 64, 40);
        camera.cam.m_Id.m_nInterface = c.interface;
        const uint32_t S = camera.Plan().S;
        camera.ServePlain(Numbered(64, 40));
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.ReadFrame(out.data(), kNoCalibration, 0, 0, 7), QV_ERR_NONE) << c.what;
        ASSERT_EQ(camera.fake.reads.size(), 1u) << c.what;
        EXPECT_EQ(camera.fake.reads[0].third, c.third) << c.what;
        EXPECT_EQ(camera.fake.reads[0].size, S) << c.what << ": the index never sizes the transfer";
    }
}

TEST(ReadOutP, ThePlusModeHalvesTheAddress) {
    PCamera camera(kP3Model, 64, 40);
    camera.Settings().bPlus = 1;
    camera.cam.m_Params.m_bPlusDuplicate = 1;
    camera.ServePlain(Numbered(64, 20));
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data(), kNoCalibration, 0, 0x300000002), QV_ERR_NONE);
    ASSERT_EQ(camera.fake.reads.size(), 1u);
    EXPECT_EQ(camera.fake.reads[0].addressLow, 0x80000001u);
    EXPECT_EQ(camera.fake.reads[0].addressHigh, 1u);
    // The duplicate of the half frame follows it.
    const Samples half = Numbered(64, 20);
    Samples expected = half;
    expected.insert(expected.end(), half.begin(), half.end());
    EXPECT_EQ(Words(out.data(), expected.size()), expected);
}

TEST(ReadOutP, AnUndecodedReadGetsTheTransferWithTheHeaderSetFirst) {
    for (const int32_t flags : {1, 1 | (1 << 29), 2}) {
        PCamera camera(kP3Model, 64, 40);
        camera.cam.m_Id.m_bIrigInput = 1;
        camera.cam.m_Id.m_nHwVersion = 128;
        camera.Settings().bIrig = 1;
        camera.Settings().nMarkerCfg = 1;
        const uint32_t S = camera.Plan().S;
        Bytes transfer(S);
        for (size_t i = 0; i < S; ++i) transfer[i] = static_cast<uint8_t>(i * 13 + 1);
        StoreLE32(&transfer[16], 0x80000123);
        camera.fake.QueueImage({.bytes = transfer});
        Bytes out(S + kCanaryBytes, kCanary);
        ASSERT_EQ(camera.ReadFrame(out.data(), kNoCalibration, flags), QV_ERR_NONE) << flags;
        EXPECT_TRUE(std::equal(transfer.begin(), transfer.end(), out.begin())) << flags;
        EXPECT_TRUE(CanaryIntact(out, S)) << flags;
        const LastFrame& last = camera.cam.m_LastFrame;
        EXPECT_TRUE(std::equal(transfer.begin(), transfer.begin() + kFrameHeaderBytes, last.m_abFrameHeader)) << flags;
        EXPECT_EQ(last.m_nFrameAeSteps, 0x123u) << flags;
        EXPECT_EQ(last.m_nFrameMarker, 1u) << flags;
        EXPECT_EQ(camera.cam.m_Stats.nBytes, S) << flags;
    }
}

TEST(ReadOutP, TheMemoryBlockFlagAloneIsADecodedRead) {
    PCamera camera(kP3Model, 64, 40);
    const Samples raster = Numbered(64, 40);
    camera.ServePlain(raster);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data(), kNoCalibration, 1 << 29), QV_ERR_NONE);
    EXPECT_EQ(Words(out.data(), raster.size()), raster);
    EXPECT_EQ(camera.cam.m_Stats.nBytes, 0u);
}

TEST(ReadOutP, AFailedOrRefusedReadTouchesNeitherTheCallerNorTheHeader) {
    struct Case {
        const char* what;
        std::function<void(PCamera&)> setup;
        QV_ERROR result;
        size_t portReads;
    };
    const Case cases[] = {
        {"the port times out", [](PCamera& c) { c.fake.QueueImage({.result = 3}); }, QV_ERR_TIMEOUT, 1},
        {"the port fails", [](PCamera& c) { c.fake.QueueImage({.result = 5}); }, QV_ERR_PORT, 1},
        // The transfer is checked against the buffer it goes into.
        {"a transfer beyond the first work buffer",
         [](PCamera& c) { ASSERT_TRUE(c.cam.m_Cal.m_apWorkBuf[0].Allocate(c.Plan().S - 1)); }, QV_ERR_FAILED, 0},
        {"a stored frame beyond the first work buffer",
         [](PCamera& c) {
             c.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
             ASSERT_TRUE(c.cam.m_Cal.m_apWorkBuf[0].Allocate(c.Plan().S - 1));
         },
         QV_ERR_BAD_STORED_DATA, 0},
        {"samples beyond the second work buffer",
         [](PCamera& c) { ASSERT_TRUE(c.cam.m_Cal.m_apWorkBuf[1].Allocate(64 * 40 * 2 - 1)); }, QV_ERR_FAILED, 0},
        {"a frame of no rows", [](PCamera& c) { c.Settings().nRoiHeight = 0; }, QV_ERR_FAILED, 0},
        {"a P5 frame of two rows",
         [](PCamera& c) {
             c.cam.m_Id.m_nModelCode = kP5Model;
             c.Resolve();
             c.Settings().nRoiHeight = 2;
         },
         QV_ERR_FAILED, 0},
        {"P4 rows too short for their dark samples",
         [](PCamera& c) {
             c.cam.m_Id.m_nModelCode = kP4Model;
             c.Resolve();
             c.cam.m_Sensor.m_nDarkCols = 33;
             c.Settings().bNoiseDkCol = 1;
         },
         QV_ERR_FAILED, 0},
        {"an image beyond the caller's (zoomed)", [](PCamera& c) { c.Settings().nImgZoom = 50; },
         QV_ERR_BUFFER_TOO_SMALL, 0},
    };
    for (const Case& c : cases) {
        PCamera camera(kP3Model, 64, 40);
        std::fill(std::begin(camera.cam.m_LastFrame.m_abFrameHeader), std::end(camera.cam.m_LastFrame.m_abFrameHeader),
                  0x5A);
        c.setup(camera);
        Bytes out(64 * 40 * 2 + kCanaryBytes, kCanary);
        EXPECT_EQ(camera.ReadFrame(out.data()), c.result) << c.what;
        EXPECT_EQ(camera.fake.reads.size(), c.portReads) << c.what;
        EXPECT_TRUE(CanaryIntact(out, 0)) << c.what << ": the caller's buffer was written";
        for (uint8_t b : camera.cam.m_LastFrame.m_abFrameHeader) ASSERT_EQ(b, 0x5A) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

// ---- Repairs.

TEST(ReadOutP, TheP5TakesItsEdgeRowsFromTheRowsTwoIn) {
    PCamera camera(kP5Model, 16, 8);
    const Samples raster = Numbered(16, 8);
    camera.ServePlain(raster);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE);
    const Samples image = Words(out.data(), raster.size());
    for (uint32_t x = 0; x < 16; ++x) {
        EXPECT_EQ(image[x], raster[2 * 16 + x]) << x;
        EXPECT_EQ(image[7 * 16 + x], raster[5 * 16 + x]) << x;
        EXPECT_EQ(image[4 * 16 + x], raster[4 * 16 + x]) << x;
    }
}

// A P4 with 40 dark columns: rows of 40 + W samples, dark at 12-15 and
// 32-33, the image from sample 34, six dark samples at the end.
struct P4Camera : PCamera {
    static constexpr uint32_t kDarkCols = 40;
    P4Camera(uint32_t W, uint32_t H) : PCamera(kP4Model, W, H), W(W), H(H) { cam.m_Sensor.m_nDarkCols = kDarkCols; }
    uint32_t R() const { return W + kDarkCols; }
    Samples Rows(const std::function<uint16_t(uint32_t r, uint32_t s)>& sample) const {
        Samples raster(size_t{R()} * H);
        for (uint32_t r = 0; r < H; ++r)
            for (uint32_t s = 0; s < R(); ++s) raster[size_t{r} * R() + s] = sample(r, s);
        return raster;
    }
    uint32_t W, H;
};

TEST(ReadOutP, TheP4RowsAfterTheirRepair) {
    P4Camera camera(16, 8);
    const Samples raster = camera.Rows([](uint32_t r, uint32_t s) { return static_cast<uint16_t>(r * 64 + s); });
    camera.ServePlain(raster);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE);
    const Samples image = Words(out.data(), 16 * 8);
    for (uint32_t r = 0; r < 8; ++r) {
        // Without dark rows rows 0 and 1 repeat rows 2 and 3; without the
        // dark-column correction too the image follows the 34 dark samples.
        const uint32_t from = r < 2 ? r + 2 : r;
        for (uint32_t x = 1; x < 15; ++x) EXPECT_EQ(image[r * 16 + x], from * 64 + 34 + x) << r << "," << x;
        EXPECT_EQ(image[r * 16], image[r * 16 + 2]) << r;
        EXPECT_EQ(image[r * 16 + 15], image[r * 16 + 13]) << r;
    }
}

TEST(ReadOutP, P4DarkLevelsServeEveryRowOfATallFrame) {
    // 2100 rows, each with its own left level and a right level of 300: a
    // sample of 400 in column k comes out at 400 + 256 - the ramp.
    constexpr uint32_t W = 8, H = 2100;
    P4Camera camera(W, H);
    camera.Settings().bNoiseDkCol = 1;
    const auto left = [](uint32_t r) { return static_cast<uint16_t>(100 + r % 7); };
    const Samples raster = camera.Rows([&](uint32_t r, uint32_t s) -> uint16_t {
        if ((s >= 12 && s <= 15) || s == 32 || s == 33) return left(r);
        if (s >= camera.R() - 6) return 300;
        return 400;
    });
    camera.ServePlain(raster);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE);
    const Samples image = Words(out.data(), size_t{W} * H);
    EXPECT_TRUE(CanaryIntact(out, image.size() * 2));
    for (uint32_t r = 0; r < H; ++r) {
        const int A = left(r < 2 ? r + 2 : r);
        for (uint32_t x = 2; x + 2 < W; ++x) {
            const int dark = A + (300 - A) * static_cast<int>(x) / static_cast<int>(W - 1);
            ASSERT_EQ(image[size_t{r} * W + x], 400 + 256 - dark) << "row " << r << " column " << x;
        }
    }
}

TEST(ReadOutP, P4DarkLevelsLeftToTheCalibrationComeOffWithTheBackground) {
    // Noise reduction on: the rows keep their samples and the calibration
    // takes off the ramp and the background from the pedestal 256; without a
    // pair index nothing is taken off at all.
    struct Case {
        const char* what;
        int32_t pairIndex;
        bool background;
        int offset;  // what comes off besides the ramp
    };
    const Case cases[] = {
        {"calibrated with a background of 10", 0, true, 10},
        {"calibrated without a background", 0, false, 0},
    };
    constexpr uint32_t W = 16, H = 8;
    for (const Case& c : cases) {
        P4Camera camera(W, H);
        camera.Settings().bNoiseDkCol = 1;
        camera.Settings().bNoiseRed = 1;
        // Every slot the P4's zone rule can name.
        for (uint32_t zone = 0; zone < 5 && c.background; ++zone)
            ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apBkgBuf, zone, size_t{W} * H, 10));
        camera.ServePlain(camera.Rows([&](uint32_t, uint32_t s) -> uint16_t {
            if ((s >= 12 && s <= 15) || s == 32 || s == 33) return 100;
            if (s >= camera.R() - 6) return 250;
            return 400;
        }));
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.ReadFrame(out.data(), c.pairIndex), QV_ERR_NONE) << c.what;
        const Samples image = Words(out.data(), size_t{W} * H);
        for (uint32_t x = 2; x + 2 < W; ++x) {
            const int dark = 100 + 150 * static_cast<int>(x) / static_cast<int>(W - 1);
            EXPECT_EQ(image[3 * W + x], 400 + 256 - dark - c.offset) << c.what << " column " << x;
        }
    }
    // No pair index: the samples as the rows held them.
    P4Camera camera(W, H);
    camera.Settings().bNoiseDkCol = 1;
    camera.Settings().bNoiseRed = 1;
    camera.ServePlain(Samples(size_t{camera.R()} * H, 400));
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data(), kNoCalibration), QV_ERR_NONE);
    EXPECT_EQ(Words(out.data(), size_t{W} * H), Samples(size_t{W} * H, 400));
}

// ---- Calibration.

// A P3 frame of 600 everywhere, noise reduction on, backgrounds of 500 in
// every slot the frame's gain level and pair can name.
struct CalibratedP3 : PCamera {
    CalibratedP3() : PCamera(kP3Model, 16, 8) {
        Settings().bNoiseRed = 1;
        for (uint32_t slot : {0u, 1u, 8u, 9u}) EXPECT_TRUE(FillBank(cam.m_Cal.m_apBkgBuf, slot, 16 * 8, 500));
        ServePlain(Samples(16 * 8, 600));
    }
};

TEST(ReadOutP, CalibrationRunsForAPairIndexAndWithinTheBanksOnly) {
    struct Case {
        const char* what;
        int32_t pairIndex;
        uint32_t gain;
        uint16_t expected;
        bool named;
    };
    const Case cases[] = {
        // (600 - 500) x 1024 / 524 = 195.
        {"pair 0", 0, 0, 195, true},
        {"second of a pair", 1, 0, 195, true},
        {"no calibration", kNoCalibration, 0, 600, false},
        // Gain level 64 names slots 128 and 129: beyond the bank, no frame.
        {"gain level beyond the bank", 0, 64, 600, false},
    };
    for (const Case& c : cases) {
        CalibratedP3 camera;
        camera.Settings().nGain = c.gain;
        camera.cam.m_LastFrame.m_pActiveBkgBuf = reinterpret_cast<const uint16_t*>(&camera);  // an earlier read's
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.ReadFrame(out.data(), c.pairIndex), QV_ERR_NONE) << c.what;
        const Samples image = Words(out.data(), 16 * 8);
        EXPECT_EQ(image[5 * 16 + 5], c.expected) << c.what;
        EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf != nullptr, c.named) << c.what;
    }
}

TEST(ReadOutP, TheP4DigitalGainAppliesUncalibrated) {
    PCamera camera(kP4Model, 16, 8);
    camera.Settings().nGain = 3;
    camera.ServePlain(Samples(16 * 8, 100));
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadFrame(out.data()), QV_ERR_NONE);
    // 100 x 2896 / 1024.
    EXPECT_EQ(Words(out.data(), 16 * 8), Samples(16 * 8, 282));
}

// ---- A context over the camera object with a recording host.

struct HostedRead {
    explicit HostedRead(PCamera& camera) : camera(camera), port(&camera.fake.Port()) {
        host.handle = camera.cam.m_Imaging.m_hImg;
    }
    QV_ERROR Read(void* buffer, ReadOutOptions options = {}) {
        std::array<std::span<uint8_t>, kWorkBuffers> work;
        for (uint32_t i = 0; i < kWorkBuffers; ++i) work[i] = camera.cam.m_Cal.m_apWorkBuf[i].Span();
        const ReadOutContext ctx{.cam = camera.cam.View(),
                                 .port = &port,
                                 .cal = camera.cam.m_Cal,
                                 .work = work,
                                 .lastFrame = camera.cam.m_LastFrame,
                                 .stats = camera.cam.m_Stats,
                                 .options = options,
                                 .host = &host};
        return CameraReadDataP(
            ctx, {.file = &camera.File(), .buffer = buffer, .pairIndex = kNoCalibration, .timeoutMs = 5000});
    }
    PCamera& camera;
    XPortReadOut port;
    qvtest::FakeReadOutHost host;
};

TEST(ReadOutP, WithTheSecondBankEveryStageAfterTheConversionKeepsToTheRowsDelivered) {
    PCamera camera(kP3Model, 16, 64);
    camera.Settings().nRotAngle = 1;
    camera.Settings().nLut = 1;
    camera.Settings().nSharpen = 2;
    const Samples raster = Numbered(16, 64);
    camera.ServePlain(raster);
    // The caller's buffer holds the delivered half (16 x 32) and a canary.
    Bytes out(16 * 32 * 2 + kCanaryBytes, kCanary);
    HostedRead read(camera);
    ASSERT_EQ(read.Read(out.data(), {.calBank2 = 1}), QV_ERR_NONE);
    EXPECT_TRUE(CanaryIntact(out, 16 * 32 * 2));
    // The lookup table was given the turned image of the rows delivered.
    EXPECT_EQ(read.host.lutCalls, 1);
    EXPECT_EQ(read.host.lutWidth * read.host.lutHeight, 16 * 32);
    EXPECT_EQ(read.host.lutBits, 10);
}

TEST(ReadOutP, RowDarkLevelsThatCannotBeHadRefuseTheReadBeforeThePort) {
    PCamera camera(kP3Model, 16, 8);
    camera.Settings().bNoiseDkCol = 1;
    Bytes out = camera.CallerBuffer();
    std::fill(out.begin(), out.end(), kCanary);
    HostedRead read(camera);
    read.host.refuseLevels = true;
    EXPECT_EQ(read.Read(out.data()), QV_ERR_FAILED);
    EXPECT_TRUE(camera.fake.reads.empty());
    EXPECT_TRUE(CanaryIntact(out, 0));
    ExpectLockBalanced(camera.fake, "refused levels");
}

TEST(ReadOutP, TheRowDarkLevelsAreAskedForTheFramesRows) {
    PCamera camera(kP3Model, 16, 3000);
    camera.Settings().bNoiseDkCol = 1;
    camera.ServePlain(Samples(16 * 3000, 5));
    Bytes out = camera.CallerBuffer();
    HostedRead read(camera);
    ASSERT_EQ(read.Read(out.data()), QV_ERR_NONE);
    EXPECT_GE(read.host.levels.RowsHeld(), 3000u);
}

// ---- 32-bit images.

// A colour P3's frame read as 32-bit pixels is its 24-bit image in the
// caller's 4-byte pixels, byte 0 as the caller had it, turned, flipped,
// filtered and coloured as the 24-bit image is.
TEST(ReadOutP, ThirtyTwoBitImagesAreTheTwentyFourBitOnesInTheCallersPixels) {
    constexpr uint32_t w = 24, h = 10;
    Samples raster(w * h);
    for (uint32_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<uint16_t>((i * 37 + i / 7) % 1024);
    for (const bool finished : {false, true}) {
        qvtest::ExpectXrgbReadsAreTheBgrReads(
            finished ? "P3, filtered and coloured" : "P3", size_t{w} * h,
            [&](uint32_t format, uint32_t depth, const qvtest::XrgbOrientation& o, uint8_t* out) {
                PCamera camera(kP3Model, w, h);
                camera.cam.m_Id.m_bColor = 1;
                _CAMERA_SETTINGS& s = camera.Settings();
                qvtest::SetNeutralColour(s, depth);
                s.nImgFormat = format;
                s.nRotAngle = o.rotation;
                s.nFlip = o.flip;
                if (finished) {
                    s.nGaussFlt = 2;
                    s.nSharpen = 3;
                    s.nBrightness = 40;
                    s.nContrast = 14;
                    s.nSaturation = 12;
                }
                camera.ServePlain(raster);
                return camera.ReadFrame(out);
            });
    }
}

}  // namespace
