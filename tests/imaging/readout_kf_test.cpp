// The KF and BN read-out through the camera object's CameraReadData on a fake
// port that logs the request record at the head of every data read: the
// requests of each form, the raw-file player's image read, undecoded and
// compressed delivery, the sizing of decoded frames, the checks before and
// after the transfer, the port lock, and the border block for
// QvReadBorderData and the frame's time stamp, also while another thread reads
// frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "imaging/readout/border_block.h"
#include "imaging/readout/kf_reduce.h"
#include "platform/byte_order.h"
#include "ports/common/border_data.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/neutral_colour.h"
#include "tests/support/xrgb_reads.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::CameraObjectFixture;
using qvtest::FakePort;
using Request = FakePort::DataRequest;

// The border fields the read-out reads sit where the transports' record has them.
static_assert(offsetof(BORDER_DATA, sensorType) == kBorderSensorKindOffset);
static_assert(offsetof(BORDER_DATA, bayerLayout) == kBorderPixelLayoutOffset);
static_assert(offsetof(BORDER_DATA, frameWidth) == kBorderFrameWidthOffset);
static_assert(offsetof(BORDER_DATA, frameHeight) == kBorderFrameHeightOffset);

constexpr uint8_t kEarlierWork = 0xAB;  // what the work buffers hold before a read
constexpr uint8_t kUntouched = 0xEE;
constexpr size_t kWorkBytes = 1 << 20;
constexpr int32_t kUndecoded = 1;
constexpr uint32_t kKfModel = 13, kKfLookupModel = 14, kBnModel = 15, kNotTextModel = 18;
constexpr uint8_t kColourSensor = 1, kGreySensor = 2;
constexpr uint32_t kRequestBytes = 12;
constexpr uint32_t kBorderBytes = 1024;

// A border block in host order with the fields the read-out reads, the rest `fill`.
Bytes Border(uint8_t sensor, uint16_t width, uint16_t height, uint8_t layout = 1, uint8_t fill = 0x5A) {
    Bytes b(kBorderBytes, fill);
    b[8] = sensor;
    b[230] = layout;
    std::memcpy(&b[289], &width, 2);
    std::memcpy(&b[291], &height, 2);
    return b;
}

Bytes Pattern(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

void ExpectLockBalanced(const FakePort& port, const std::string& what) {
    EXPECT_FALSE(port.Held()) << what;
    EXPECT_EQ(port.unheldUnlocks, 0) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

bool AllAre(const uint8_t* p, size_t n, uint8_t v) {
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

// A text-protocol camera with a w x h region, 8-bit grey output under neutral
// colour settings, work buffers and an image handle.
struct TextCamera : CameraObjectFixture {
    TextCamera(uint32_t model, uint32_t w, uint32_t h) : CameraObjectFixture(model, w, h) {
        qvtest::SetNeutralColour(Settings(), 8);
        Settings().nImgFormat = IMG_FMT_GREY8;
        AllocWork(kWorkBytes, kEarlierWork);
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
    }
    QV_ERROR ReadKf(void* out, int64_t address = 0, int32_t flags = 0, int32_t mode = 0) {
        return Read(out, address, flags, mode);
    }
};

// ---- The requests of each form.

struct FormCase {
    const char* what;
    uint32_t model;
    int32_t mode;
    uint32_t flagWord;  // settings word 416
    uint32_t jpeg;      // QVP_JPEG
    int32_t readFlags;
    std::vector<Request> requests;  // N = 16 x 8 = 128
};

constexpr uint32_t kN = 16 * 8;
constexpr uint32_t kFrame = 5;
constexpr int64_t kAddress = (int64_t{1} << 32) | kFrame;  // the request carries the low 32 bits

const FormCase kForms[] = {
    {"a BN frame is raw whatever the mode", kBnModel, 1, 0, 0, 0, {{1, kFrame, 0, kN}, {1, kFrame, 2, 1024}}},
    {"a BN frame with the JPEG setting is still raw", kBnModel, 0, 0, 2, 0, {{0, kFrame, 0, kN}, {0, kFrame, 2, 1024}}},
    {"a KF raw frame from memory", kKfModel, 0, 1, 0, 0, {{0, kFrame, 1, kN}, {0, kFrame, 3, 1024}}},
    {"a KF decoded frame", kKfModel, 0, 0, 0, 0, {{0, kFrame, 0, 4 * kN}, {0, kFrame, 2, 1024}}},
    {"a live KF frame with the raw bit is decoded from 4 N",
     kKfModel,
     1,
     1,
     0,
     0,
     {{1, kFrame, 1, 4 * kN}, {1, kFrame, 3, 1024}}},
    {"the border and JPEG bits of the setting are the read-out's own",
     kKfModel,
     0,
     6,
     0,
     0,
     {{0, kFrame, 0, 4 * kN}, {0, kFrame, 2, 1024}}},
    {"a compressed frame has no border request", kKfModel, 0, 0, 2, 0, {{0, kFrame, 4, 4 * kN}}},
    {"an undecoded KF frame asks for the raw form",
     kKfModel,
     0,
     0,
     0,
     kUndecoded,
     {{0, kFrame, 1, kN}, {0, kFrame, 3, 1024}}},
    {"an undecoded compressed-setting frame too",
     kKfModel,
     1,
     0,
     2,
     kUndecoded,
     {{1, kFrame, 1, kN}, {1, kFrame, 3, 1024}}},
};

TEST(ReadOutKF, EachFormSendsItsRequestRecords) {
    for (const FormCase& c : kForms) {
        TextCamera camera(c.model, 16, 8);
        camera.Settings().nProcessingOff = c.flagWord;
        camera.Settings().nJpeg = c.jpeg;
        const bool decoded = c.requests[0].length == 4 * kN && c.requests.size() == 2;
        camera.fake.QueueData({.bytes = c.jpeg == 2 && c.requests.size() == 1 ? Bytes{4, 0, 0, 0, 1, 2, 3, 4}
                                                                              : Bytes(c.requests[0].length, 60)});
        camera.fake.QueueData({.bytes = Border(kGreySensor, decoded ? 16 : 0, decoded ? 8 : 0)});
        Bytes out(4096, kUntouched);
        EXPECT_EQ(camera.ReadKf(out.data(), kAddress, c.readFlags, c.mode), QV_ERR_NONE) << c.what;
        EXPECT_EQ(camera.fake.dataRequests, c.requests) << c.what;
        EXPECT_TRUE(camera.fake.reads.empty()) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

// ---- The raw-file player: one image read with the border after the frame.

TEST(ReadOutKF, RawPlayerReadsTheFrameAndBorderInOneAlignedImageRead) {
    struct Case {
        uint32_t memConfig, size;
    };
    // N = 40 x 25 = 1000: 2024 bytes raised to 512 or to 4096.
    for (const Case c : {Case{0, 2048}, Case{1, 4096}}) {
        TextCamera camera(kKfModel, 40, 25);
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = c.memConfig;
        camera.Resolve();
        const Bytes frame = Pattern(1000);
        const Bytes border = Border(kGreySensor, 40, 25);
        Bytes stored = frame;
        stored.insert(stored.end(), border.begin(), border.end());
        camera.fake.QueueImage({.bytes = stored});
        Bytes out(c.size + kBorderBytes + 64, kUntouched);
        ASSERT_EQ(camera.ReadKf(out.data(), kAddress, kUndecoded, 1), QV_ERR_NONE);
        ASSERT_EQ(camera.fake.reads.size(), 1u);
        const FakePort::ImageRead& r = camera.fake.reads[0];
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(r.addressLow, kFrame);
        EXPECT_EQ(r.addressHigh, 1u);
        EXPECT_EQ(r.third, 0u);
        EXPECT_EQ(r.mode, 1);
        EXPECT_EQ(r.timeout, 0u);
        EXPECT_TRUE(camera.fake.dataRequests.empty());
        // The whole aligned transfer (border inside), then the border once more.
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), out.begin()));
        EXPECT_TRUE(std::equal(border.begin(), border.end(), out.begin() + 1000));
        EXPECT_TRUE(std::equal(border.begin(), border.end(), out.begin() + c.size));
        EXPECT_TRUE(AllAre(out.data() + c.size + kBorderBytes, 64, kUntouched));
        Bytes kept(kBorderBytes);
        EXPECT_EQ(camera.cam.ReadBorderData(kept.data(), kBorderBytes), QV_ERR_NONE);
        EXPECT_EQ(kept, border);
    }
}

// ---- Undecoded and compressed delivery.

TEST(ReadOutKF, UndecodedRawDeliversTheFrameBytesThenTheBorderAndCountsThem) {
    TextCamera camera(kKfModel, 16, 8);
    const Bytes frame = Pattern(kN);
    const Bytes border = Border(kColourSensor, 16, 8);
    camera.fake.QueueData({.bytes = frame});
    camera.fake.QueueData({.bytes = border});
    const uint64_t before = camera.cam.m_Stats.nBytes;
    Bytes out(kN + kBorderBytes + 32, kUntouched);
    ASSERT_EQ(camera.ReadKf(out.data(), kFrame, kUndecoded), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), out.begin()));
    EXPECT_TRUE(std::equal(border.begin(), border.end(), out.begin() + kN));
    EXPECT_TRUE(AllAre(out.data() + kN + kBorderBytes, 32, kUntouched));
    EXPECT_EQ(camera.cam.m_Stats.nBytes - before, kN);
}

struct CompressedCase {
    const char* what;
    uint32_t format;
    uint32_t length;  // the answer's byte count
    QV_ERROR result;
};

// 16 x 8 region: S = 4 N = 512; a GREY8 image holds 128 bytes, a BGR48 one 768.
const CompressedCase kCompressed[] = {
    {"a file within the image", IMG_FMT_GREY8, 100, QV_ERR_NONE},
    {"a file filling the image", IMG_FMT_GREY8, 124, QV_ERR_NONE},
    {"a file one byte beyond the image", IMG_FMT_GREY8, 125, QV_ERR_PORT},
    {"a file filling the transfer", IMG_FMT_BGR48, 508, QV_ERR_NONE},
    {"a count beyond the transfer", IMG_FMT_BGR48, 509, QV_ERR_PORT},
    {"a count of nonsense", IMG_FMT_BGR48, 0xFFFFFFFF, QV_ERR_PORT},
};

TEST(ReadOutKF, CompressedFramesGoToTheCallerAsTheirCountSays) {
    for (const CompressedCase& c : kCompressed) {
        TextCamera camera(kKfModel, 16, 8);
        camera.Settings().nJpeg = 2;
        camera.Settings().nImgFormat = c.format;
        Bytes answer(4 * kN);
        StoreLE32(answer.data(), c.length);
        for (size_t i = 4; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(i);
        camera.fake.QueueData({.bytes = answer});
        Bytes out(1024, kUntouched);
        EXPECT_EQ(camera.ReadKf(out.data()), c.result) << c.what;
        EXPECT_EQ(camera.fake.dataRequests.size(), 1u) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
        if (c.result == QV_ERR_NONE) {
            EXPECT_TRUE(std::equal(answer.begin(), answer.begin() + 4 + c.length, out.begin())) << c.what;
            EXPECT_TRUE(AllAre(out.data() + 4 + c.length, out.size() - 4 - c.length, kUntouched)) << c.what;
        } else {
            EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched)) << c.what;
        }
    }
}

// ---- The sizing of decoded frames, on the image as the transport delivers it.

struct ReduceCase {
    const char* what;
    DecodedShape shape;
    Bytes delivered;
    Bytes expected;  // the first w x h x c bytes after the reduction
};

Bytes Filled(size_t n, uint8_t v) { return Bytes(n, v); }

// A 3 x 3 block summing to `sum` (eight 85s and one 85 - (765 - sum)).
Bytes Block3(uint32_t sum) {
    Bytes b(9, 85);
    b[8] = static_cast<uint8_t>(85 - (765 - sum));
    return b;
}
// A 4 x 4 block summing to `sum`: 64s and 63s.
Bytes Block4(uint32_t sum) {
    Bytes b(16, 64);
    for (uint32_t i = 0; i < 1024 - sum; ++i) b[i] = 63;
    return b;
}

const ReduceCase kReduce[] = {
    {"half, binning 0, colour: column midpoints, the last doubled, row averages, row 0 = row 1",
     {.W = 4, .H = 4, .c = 3, .half = true, .binning = 0},
     // delivered rows (grey-valued colour pixels): 10 20 / 30 50
     {10, 10, 10, 20, 20, 20, 30, 30, 30, 50, 50, 50},
     [] {
         const uint8_t rows[4][4] = {{10, 15, 20, 20}, {10, 15, 20, 20}, {20, 27, 35, 35}, {30, 40, 50, 50}};
         Bytes e;
         for (auto& r : rows)
             for (uint8_t v : r) e.insert(e.end(), 3, v);
         return e;
     }()},
    {"full grey, binning 1: block of 100s", {.W = 2, .H = 2, .c = 1, .binning = 1}, Filled(4, 100), {200}},
    {"full grey, binning 1: block of 200s", {.W = 2, .H = 2, .c = 1, .binning = 1}, Filled(4, 200), {255}},
    {"full grey, binning 1: sum 509", {.W = 2, .H = 2, .c = 1, .binning = 1}, {127, 127, 127, 128}, {254}},
    {"full grey, binning 1: sum 510", {.W = 2, .H = 2, .c = 1, .binning = 1}, {127, 127, 128, 128}, {255}},
    {"full grey, binning 2: sum 764", {.W = 3, .H = 3, .c = 1, .binning = 2}, Block3(764), {254}},
    {"full grey, binning 2: sum 765", {.W = 3, .H = 3, .c = 1, .binning = 2}, Block3(765), {255}},
    {"full grey, binning 3: sum 1019", {.W = 4, .H = 4, .c = 1, .binning = 3}, Block4(1019), {254}},
    {"full grey, binning 3: sum 1020", {.W = 4, .H = 4, .c = 1, .binning = 3}, Block4(1020), {255}},
    {"half, binning 1: each value doubled",
     {.W = 4, .H = 4, .c = 1, .half = true, .binning = 1},
     {100, 130, 0, 127},
     {200, 255, 0, 254}},
    {"half, binning 3: a 2 x 2 block of 60s",
     {.W = 4, .H = 4, .c = 1, .half = true, .binning = 3},
     Filled(4, 60),
     {240}},
    // Doubled to 6 x 6, the first 3 x 3 block holds d00 four times, d01 and
    // d10 twice, d11 once: (40 + 40 + 60 + 40) / 3 = 60; the next ones
    // (2 d01 + d11) / 3 = 26, (2 d10 + d11) / 3 = 33, d11 / 3 = 13.
    {"half, binning 2: pixel doubling, then 3 x 3",
     {.W = 6, .H = 6, .c = 1, .half = true, .binning = 2},
     {10, 20, 0, 30, 40, 0, 0, 0, 0},
     {60, 26, 33, 13}},
    {"full colour, binning 1: per channel",
     {.W = 2, .H = 2, .c = 3, .binning = 1},
     {10, 100, 200, 10, 100, 200, 10, 100, 200, 10, 100, 200},
     {20, 200, 255}},
};

TEST(KfReduce, DecodedFramesComeToTheRegionPerTheBinningTable) {
    for (const ReduceCase& c : kReduce) {
        Bytes image(size_t{c.shape.W} * c.shape.H * c.shape.c, 0xCC);
        std::copy(c.delivered.begin(), c.delivered.end(), image.begin());
        ReduceDecodedFrame(image.data(), c.shape);
        EXPECT_EQ(Bytes(image.begin(), image.begin() + c.expected.size()), c.expected) << c.what;
    }
}

TEST(KfReduce, ColourBecomesGreyWithBlueFirst) {
    Bytes bgr = {0, 0, 255, 255, 0, 0, 0, 255, 0};
    BgrToGrey(bgr.data(), 3);
    EXPECT_EQ(Bytes(bgr.begin(), bgr.begin() + 3), (Bytes{76, 29, 149}));
}

// ---- Decoded frames end to end.

TEST(ReadOutKF, NeutralSettingsDeliverTheDecodedFrameUnchanged) {
    struct Case {
        const char* what;
        uint8_t sensor;
        uint32_t format, depth, c;
    };
    for (const Case c : {Case{"colour as BGR24", kColourSensor, IMG_FMT_BGR24, 24, 3},
                         Case{"grey as GREY8", kGreySensor, IMG_FMT_GREY8, 8, 1},
                         Case{"grey as MONO8", kGreySensor, IMG_FMT_MONO8, 8, 1}}) {
        TextCamera camera(kKfModel, 16, 8);
        qvtest::SetNeutralColour(camera.Settings(), c.depth);
        camera.Settings().nImgFormat = c.format;
        const Bytes frame = Pattern(kN * c.c, 3);
        camera.fake.QueueData({.bytes = frame});
        camera.fake.QueueData({.bytes = Border(c.sensor, 16, 8)});
        Bytes out(kN * c.c + 16, kUntouched);
        ASSERT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE) << c.what;
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), out.begin())) << c.what;
        EXPECT_TRUE(AllAre(out.data() + frame.size(), 16, kUntouched)) << c.what;
    }
}

TEST(ReadOutKF, HalfSizeColourFrameIsEnlargedAndMadeGreyForAGreyFormat) {
    TextCamera camera(kKfModel, 4, 2);  // W x H = 4 x 2, delivered 2 x 1
    // One delivered row: pure red 10, then pure red 20 (B, G, R).
    camera.fake.QueueData({.bytes = {0, 0, 10, 0, 0, 20}});
    camera.fake.QueueData({.bytes = Border(kColourSensor, 2, 1)});
    Bytes out(8 + 8, kUntouched);
    ASSERT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE);
    // Red 10, 15, 20, 20 in both rows, each as (int)(0.299 R).
    const Bytes row = {2, 4, 5, 5};
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), row);
    EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 8), row);
    EXPECT_TRUE(AllAre(out.data() + 8, 8, kUntouched));
}

TEST(ReadOutKF, PureRedAsGrey8Gives76) {
    TextCamera camera(kKfModel, 4, 1);
    Bytes red;
    for (int i = 0; i < 4; ++i) red.insert(red.end(), {0, 0, 255});
    camera.fake.QueueData({.bytes = red});
    camera.fake.QueueData({.bytes = Border(kColourSensor, 4, 1)});
    Bytes out(4, kUntouched);
    ASSERT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE);
    EXPECT_EQ(out, Bytes(4, 76));
}

// A grey sensor's decoded frame asked for in a colour format: each sample in
// all three channels, as bytes in BGR24 and the 32-bit formats, as words of
// the depth's channels in BGR48 (an 8-bit sample moved up to the channel's
// top: 30 bits give 10-bit channels, x 4; 48 bits 16-bit ones, x 256). A
// colour frame in BGR48 keeps its channels, moved up the same way.
TEST(ReadOutKF, DecodedFramesInTheColourFormatsOfEitherSensor) {
    struct Case {
        const char* what;
        uint8_t sensor;
        uint32_t format, depth, pixelBytes;
    };
    const Case cases[] = {
        {"grey as BGR24", kGreySensor, IMG_FMT_BGR24, 24, 3},
        {"grey as XRGB32", kGreySensor, IMG_FMT_XRGB32, 32, 4},
        {"grey as XRGB32B", kGreySensor, IMG_FMT_XRGB32B, 32, 4},
        {"grey as BGR48 of 10-bit channels", kGreySensor, IMG_FMT_BGR48, 30, 6},
        {"grey as BGR48 of 16-bit channels", kGreySensor, IMG_FMT_BGR48, 48, 6},
        {"colour as XRGB32", kColourSensor, IMG_FMT_XRGB32, 32, 4},
        {"colour as BGR48 of 12-bit channels", kColourSensor, IMG_FMT_BGR48, 36, 6},
    };
    for (const Case& c : cases) {
        TextCamera camera(kKfModel, 16, 8);
        qvtest::SetNeutralColour(camera.Settings(), c.depth);
        camera.Settings().nImgFormat = c.format;
        const uint32_t samples = c.sensor == kColourSensor ? 3 : 1;
        const Bytes frame = Pattern(kN * samples, 5);
        camera.fake.QueueData({.bytes = frame});
        camera.fake.QueueData({.bytes = Border(c.sensor, 16, 8)});
        qvtest::GuardedBuffer out(kN * c.pixelBytes, kUntouched);
        ASSERT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE) << c.what;
        EXPECT_TRUE(out.CanaryIntact()) << c.what;
        for (uint32_t i = 0; i < kN; ++i) {
            // Channel k (B, G, R) of pixel i as the frame has it.
            auto sample = [&](uint32_t k) { return frame[i * samples + (samples == 3 ? k : 0)]; };
            const uint8_t* px = out.data() + size_t{i} * c.pixelBytes;
            if (c.pixelBytes == 6) {
                const uint32_t shift = c.depth / 3 - 8;
                for (uint32_t k = 0; k < 3; ++k) {
                    uint16_t word = 0;
                    std::memcpy(&word, px + 2 * k, 2);
                    ASSERT_EQ(word, sample(k) << shift) << c.what << ": pixel " << i << " channel " << k;
                }
            } else if (c.pixelBytes == 4) {
                ASSERT_EQ(px[0], kUntouched) << c.what << ": byte 0 of pixel " << i;
                for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(px[3 - k], sample(k)) << c.what << ": pixel " << i;
            } else {
                for (uint32_t k = 0; k < 3; ++k) ASSERT_EQ(px[k], sample(k)) << c.what << ": pixel " << i;
            }
        }
    }
}

TEST(ReadOutKF, AFrameTooSmallForTheRequestRecordIsNotAsked) {
    TextCamera camera(kKfModel, 2, 1);  // 8 bytes decoded: the 12-byte record does not fit
    Bytes out(8, kUntouched);
    EXPECT_EQ(camera.ReadKf(out.data()), QV_ERR_FAILED);
    EXPECT_TRUE(camera.fake.dataRequests.empty());
    EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched));
}

// ---- What ends a read, before or after the transfer.

struct EndCase {
    const char* what;
    std::function<void(TextCamera&)> setup;
    QV_ERROR result;
    size_t requests;  // data reads made
};

const EndCase kEnds[] = {
    {"a decoded frame asked for in GREY16", [](TextCamera& c) { c.Settings().nImgFormat = IMG_FMT_GREY16; },
     QV_ERR_NOT_SUPPORTED, 0},
    {"a transfer beyond work buffer 0", [](TextCamera& c) { c.cam.m_Cal.m_apWorkBuf[0].Allocate(4 * kN - 1); },
     QV_ERR_FAILED, 0},
    {"a raw transfer beyond work buffer 0",
     [](TextCamera& c) {
         c.Settings().nProcessingOff = 1;
         c.cam.m_Cal.m_apWorkBuf[0].Allocate(kN - 1);
     },
     QV_ERR_FAILED, 0},
    {"a region of no rows", [](TextCamera& c) { c.Settings().nRoiHeight = 0; }, QV_ERR_FAILED, 0},
    {"a decoded frame asked for in 16-bit words of 8 bits (BGR48 at depth 24)",
     [](TextCamera& c) {
         c.Settings().nImgFormat = IMG_FMT_BGR48;
         c.Settings().nPixDepth = 24;
     },
     QV_ERR_NOT_SUPPORTED, 0},
    {"a delivered width that is neither the area nor half of it",
     [](TextCamera& c) {
         c.fake.QueueData({.bytes = Bytes(4 * kN, 1)});
         c.fake.QueueData({.bytes = Border(kGreySensor, 17, 8)});
     },
     QV_ERR_PORT, 2},
    {"half the width at the full height",
     [](TextCamera& c) {
         c.fake.QueueData({.bytes = Bytes(4 * kN, 1)});
         c.fake.QueueData({.bytes = Border(kGreySensor, 8, 8)});
     },
     QV_ERR_PORT, 2},
    {"the frame read fails", [](TextCamera& c) { c.fake.QueueData({.result = 1}); }, QV_ERR_PORT, 1},
    {"the border read fails",
     [](TextCamera& c) {
         c.fake.QueueData({.bytes = Bytes(4 * kN, 1)});
         c.fake.QueueData({.result = 2});
     },
     QV_ERR_PORT, 2},
    {"the raw border read fails",
     [](TextCamera& c) {
         c.Settings().nProcessingOff = 1;
         c.fake.QueueData({.bytes = Bytes(kN, 1)});
         c.fake.QueueData({.result = 1});
     },
     QV_ERR_PORT, 2},
};

TEST(ReadOutKF, ReadsThatEndEarlyLeaveTheCallerUntouchedAndReleaseTheLock) {
    for (const EndCase& c : kEnds) {
        TextCamera camera(kKfModel, 16, 8);
        c.setup(camera);
        Bytes out(4 * kN, kUntouched);
        EXPECT_EQ(camera.ReadKf(out.data()), c.result) << c.what;
        EXPECT_EQ(camera.fake.dataRequests.size(), c.requests) << c.what;
        EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched)) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

TEST(ReadOutKF, RawPlayerImageReadFailureIsAPortFailure) {
    TextCamera camera(kKfModel, 40, 25);
    camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
    camera.Resolve();
    camera.fake.QueueImage({.result = 3});
    Bytes out(4096, kUntouched);
    EXPECT_EQ(camera.ReadKf(out.data()), QV_ERR_PORT);
    EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched));
    ExpectLockBalanced(camera.fake, "player");
}

TEST(ReadOutKF, ALockThatIsNotHadEndsTheReadBeforeAnyRequest) {
    TextCamera camera(kKfModel, 16, 8);
    camera.fake.lockScript = FakePort::LockScript::TimeOut;
    Bytes out(4 * kN, kUntouched);
    EXPECT_EQ(camera.ReadKf(out.data()), QV_ERR_TIMEOUT);
    EXPECT_TRUE(camera.fake.dataRequests.empty());
    EXPECT_EQ(camera.fake.unlocks + camera.fake.unheldUnlocks, 0);
}

// ---- The raw form's conversion: the Bayer code from the border, 0 for BN.

TEST(ReadOutKF, RawFramesAreConvertedWithTheBorderBayerCodeOrZeroForBn) {
    // A 4 x 4 colour mosaic of one bright sample: the colours it gives depend
    // on the Bayer code the conversion gets.
    auto redOf = [](uint32_t model, uint8_t layout) {
        TextCamera camera(model, 4, 4);
        camera.Settings().nProcessingOff = 1;
        camera.Settings().nImgFormat = IMG_FMT_BGR24;
        camera.Settings().nPixDepth = 24;
        Bytes mosaic(16, 0);
        mosaic[5] = 200;
        camera.fake.QueueData({.bytes = mosaic});
        camera.fake.QueueData({.bytes = Border(kColourSensor, 4, 4, layout)});
        Bytes out(48, kUntouched);
        EXPECT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE);
        return out;
    };
    // Layouts 1 and 2 give Bayer codes 0 and 1; BN is always code 0.
    const Bytes code0 = redOf(kKfModel, 1);
    EXPECT_NE(code0, redOf(kKfModel, 2));
    EXPECT_EQ(code0, redOf(kBnModel, 2));
}

// A colour camera's frame read as 32-bit pixels, raw (converted by the image
// library) and decoded (B, G, R from the transport), and a grey camera's
// decoded frame: the 24-bit image in the caller's 4-byte pixels, byte 0 as the
// caller had it, turned, flipped, filtered and coloured as the 24-bit one.
TEST(ReadOutKF, ThirtyTwoBitImagesAreTheTwentyFourBitOnesInTheCallersPixels) {
    struct Case {
        const char* what;
        uint8_t sensor;
        bool raw, finished;
    };
    const Case cases[] = {
        {"raw colour frame", kColourSensor, true, false},
        {"raw colour frame, filtered and coloured", kColourSensor, true, true},
        {"decoded colour frame", kColourSensor, false, false},
        {"decoded colour frame, filtered and coloured", kColourSensor, false, true},
        {"decoded grey frame", kGreySensor, false, true},
    };
    constexpr uint32_t w = 12, h = 6;
    for (const Case& c : cases) {
        const uint32_t samples = c.raw ? 1 : (c.sensor == kColourSensor ? 3 : 1);
        const Bytes frame = Pattern(w * h * samples, 9);
        qvtest::ExpectXrgbReadsAreTheBgrReads(
            c.what, size_t{w} * h,
            [&](uint32_t format, uint32_t depth, const qvtest::XrgbOrientation& o, uint8_t* out) {
                TextCamera camera(kKfModel, w, h);
                camera.cam.m_Id.m_bColor = c.sensor == kColourSensor ? 1 : 0;
                _CAMERA_SETTINGS& s = camera.Settings();
                qvtest::SetNeutralColour(s, depth);
                s.nImgFormat = format;
                s.nProcessingOff = c.raw ? 1 : 0;
                s.nRotAngle = o.rotation;
                s.nFlip = o.flip;
                if (c.finished) {
                    s.nDynamicNr = 3;
                    s.nSharpen = 3;
                    s.nBrightness = 40;
                    s.nContrast = 14;
                    s.nSaturation = 12;
                }
                camera.fake.QueueData({.bytes = frame});
                camera.fake.QueueData({.bytes = Border(c.sensor, c.raw ? 0 : w, c.raw ? 0 : h, 1)});
                const QV_ERROR r = camera.ReadKf(out);
                ExpectLockBalanced(camera.fake, c.what);
                return r;
            });
    }
}

// ---- The border block for QvReadBorderData.

TEST(ReadOutKF, BorderDataIsTheLastFramesBlock) {
    TextCamera camera(kKfLookupModel, 16, 8);
    const Bytes border = Border(kGreySensor, 16, 8, 1, 0x33);
    camera.fake.QueueData({.bytes = Bytes(4 * kN, 9)});
    camera.fake.QueueData({.bytes = border});
    Bytes out(4 * kN, kUntouched);
    ASSERT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE);

    Bytes big(4096, kUntouched);
    EXPECT_EQ(camera.cam.ReadBorderData(big.data(), 4096), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(border.begin(), border.end(), big.begin()));
    EXPECT_TRUE(AllAre(big.data() + kBorderBytes, 4096 - kBorderBytes, kUntouched));
    Bytes small(16, kUntouched);
    EXPECT_EQ(camera.cam.ReadBorderData(small.data(), 10), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(border.begin(), border.begin() + 10, small.begin()));
    EXPECT_TRUE(AllAre(small.data() + 10, 6, kUntouched));
    EXPECT_EQ(camera.cam.ReadBorderData(nullptr, 64), QV_ERR_BAD_PARAMETER);

    // A failed read leaves the last whole block.
    camera.fake.QueueData({.bytes = Bytes(4 * kN, 9)});
    camera.fake.QueueData({.result = 1});
    EXPECT_EQ(camera.ReadKf(out.data()), QV_ERR_PORT);
    EXPECT_EQ(camera.cam.ReadBorderData(big.data(), 4096), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(border.begin(), border.end(), big.begin()));
}

TEST(ReadOutKF, BorderDataOfOtherFamiliesIsNotSupported) {
    for (uint32_t model : {kNotTextModel, 11u, 0u}) {
        CameraObjectFixture camera(model, 16, 8);
        Bytes out(kBorderBytes, kUntouched);
        EXPECT_EQ(camera.cam.ReadBorderData(out.data(), kBorderBytes), QV_ERR_NOT_SUPPORTED) << model;
        EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched)) << model;
    }
    for (uint32_t model : {12u, 13u, 14u, 15u, 16u, 17u}) {
        CameraObjectFixture camera(model, 16, 8);
        Bytes out(kBorderBytes, kUntouched);
        EXPECT_EQ(camera.cam.ReadBorderData(out.data(), kBorderBytes), QV_ERR_NONE) << model;
    }
}

// ---- The border block while another thread reads frames.

constexpr int kTornRounds = 400;
constexpr int kLeastLooks = 1000;

// Frames are read on one thread, their borders alternately a and b; `look`
// runs on another thread meanwhile and says whether what it saw was one whole
// block (the first frame's is stored before it starts).
void ReadWhileLooking(TextCamera& camera, const Bytes& a, const Bytes& b, const std::function<bool()>& look) {
    for (int i = 0; i <= kTornRounds; ++i) {
        camera.fake.QueueData({.bytes = Bytes(4 * kN, 1)});
        camera.fake.QueueData({.bytes = i % 2 ? b : a});
    }
    Bytes out(4 * kN);
    ASSERT_EQ(camera.ReadKf(out.data()), QV_ERR_NONE);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, looks{0};
    std::thread looker([&] {
        while (!done.load()) {
            if (!look()) ++torn;
            ++looks;
        }
    });
    for (int i = 0; i < kTornRounds; ++i) camera.ReadKf(out.data());
    while (looks.load() < kLeastLooks) std::this_thread::yield();
    done = true;
    looker.join();
    EXPECT_EQ(torn.load(), 0) << "of " << looks.load() << " looks";
}

TEST(ReadOutKF, BorderDataIsNeverSeenHalfWritten) {
    TextCamera camera(kKfModel, 16, 8);
    ReadWhileLooking(camera, Border(kGreySensor, 16, 8, 1, 0x11), Border(kGreySensor, 16, 8, 1, 0x22), [&] {
        uint8_t copy[kBorderBytes];
        camera.cam.ReadBorderData(copy, sizeof copy);
        // Past the read-out's fields every byte is one block's fill.
        const uint8_t v = copy[kBorderBytes - 1];
        return std::all_of(copy + 300, copy + kBorderBytes, [v](uint8_t x) { return x == v; });
    });
}

// The block itself, with a writer storing whole blocks as fast as it can and
// a reader copying them out as fast as it can: every copy is one whole block.
TEST(BorderBlock, ReadersGetWholeBlocksWhileAWriterStores) {
    struct Reader {
        const char* what;
        std::function<BorderBytes(const CBorderBlock&)> copy;
    };
    const Reader readers[] = {
        {"CopyTo",
         [](const CBorderBlock& b) {
             BorderBytes out;
             b.CopyTo(out.data(), out.size());
             return out;
         }},
        {"Snapshot", [](const CBorderBlock& b) { return b.Snapshot(); }},
    };
    constexpr int kStores = 200000;
    for (const Reader& r : readers) {
        CBorderBlock block;
        BorderBytes a, b;
        a.fill(0x11);
        b.fill(0x22);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; i < kStores; ++i) block.Store((i % 2 ? b : a).data());
            done = true;
        });
        int torn = 0, looks = 0;
        while (!done.load()) {
            const BorderBytes seen = r.copy(block);
            const uint8_t v = seen[0];
            if (!std::all_of(seen.begin(), seen.end(), [v](uint8_t x) { return x == v; })) ++torn;
            ++looks;
        }
        writer.join();
        EXPECT_EQ(torn, 0) << r.what << ": torn copies of " << looks;
    }
}

// The border's time stamp: IRIG present (byte 17), day as three digits (39),
// hours, minutes, seconds as two each (42, 44, 46), microseconds (48).
Bytes StampedBorder(uint8_t fill, uint8_t digit, uint32_t microseconds) {
    Bytes b = Border(kGreySensor, 16, 8, 1, fill);
    b[17] = 1;
    for (size_t i = 39; i < 48; ++i) b[i] = i == 40 || i == 41 ? 0 : digit;  // day d00, hh = mm = ss = dd
    StoreLE32(&b[48], microseconds);
    return b;
}

TEST(ReadOutKF, FrameTimeStampIsNeverTakenFromAHalfWrittenBorder) {
    TextCamera camera(kKfModel, 16, 8);
    camera.File().wStampYear = 2024;
    ReadWhileLooking(camera, StampedBorder(0x11, 1, 111111), StampedBorder(0x22, 2, 222222), [&] {
        _QV_GPSTIMING t{};
        if (camera.cam.ReadGPSTiming(QV_TIME_FRAME, &t) != QV_ERR_NONE) return false;
        const bool a =
            t.nDayOfYear == 100 && t.nHour == 11 && t.nMinute == 11 && t.nSecond == 11 && t.nMicrosecond == 111111;
        const bool b =
            t.nDayOfYear == 200 && t.nHour == 22 && t.nMinute == 22 && t.nSecond == 22 && t.nMicrosecond == 222222;
        return a || b;
    });
}

}  // namespace
