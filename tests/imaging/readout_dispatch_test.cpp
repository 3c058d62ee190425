// The frame read-out dispatch: which read-out each model code reaches, and which
// of the read's nine arguments that read-out receives, with the memory-block
// flag bit cleared or kept. The cameras are plain views resolved through the
// model table, as an opened camera's are; the read-outs are recording stand-ins.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "calibration/calibration_store.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/readout_dispatch.h"
#include "imaging/readout/readout_variants.h"
#include "tests/camera/camera_fixture.h"
#include "tests/imaging/recording_read_outs.h"

namespace {

using RO = ReadOutVariant;
using qvtest::g_readOutCalls;
using qvtest::ReadOutName;

// The parts a read-out writes, and the rest of its context.
struct ReadOutParts {
    CalibrationStore cal;
    LastFrame lastFrame;
    TRANSFER_STATS stats;
};

// Dispatches one read for a camera of that model code, hardware revision and
// generation, and returns the single call the read-outs saw.
qvtest::ReadOutCall Dispatch(uint32_t model, uint32_t hwRevision, uint32_t newGen, const ReadOutArgs& args,
                             QV_ERROR* result = nullptr) {
    qvtest::CameraFixture fixture;
    fixture.id.modelCode = model;
    fixture.id.hwRevision = hwRevision;
    fixture.id.newGen = newGen;
    ReadOutParts parts;
    const ReadOutContext ctx{.cam = fixture.View(),
                             .port = nullptr,
                             .cal = parts.cal,
                             .work = {},
                             .lastFrame = parts.lastFrame,
                             .stats = parts.stats};
    g_readOutCalls.clear();
    const QV_ERROR r = DispatchReadOut(qvtest::RecordingReadOuts(), ctx, args);
    if (result != nullptr) *result = r;
    EXPECT_EQ(g_readOutCalls.size(), 1u) << "model " << model;
    return g_readOutCalls.empty() ? qvtest::ReadOutCall{} : g_readOutCalls.front();
}

const ReadOutArgs kPlainRead{.flags = 0};

// Model codes per read-out, beside model 1 (which goes by hardware revision);
// every code in none of them is served by the Others read-out.
struct CodesOfReadOut {
    RO variant;
    std::vector<uint32_t> codes;
};
const CodesOfReadOut kCodesOfReadOut[] = {
    {RO::D, {6, 7, 8}},
    {RO::J, {9, 10, 11, 21, 22, 24, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40}},
    {RO::KF, {12, 13, 14, 15, 16, 17}},
    {RO::P, {18, 19, 20, 23, 25}},
    {RO::TRM, {37, 41, 42, 43, 44, 45}},
    {RO::PciX, {46, 47}},
};

RO ExpectedReadOut(uint32_t model) {
    for (const auto& row : kCodesOfReadOut)
        for (uint32_t code : row.codes)
            if (code == model) return row.variant;
    return RO::Others;
}

TEST(ReadOutDispatch, EveryModelCodeReachesTheReadOutOfItsFamily) {
    std::vector<uint32_t> models;
    for (uint32_t m = 0; m <= 60; ++m)
        if (m != 1) models.push_back(m);
    models.push_back(1000);  // unknown codes too
    models.push_back(0xFFFFFFFF);
    for (uint32_t model : models) {
        const RO expected = ExpectedReadOut(model);
        EXPECT_EQ(ReadOutName(Dispatch(model, 0, 0, kPlainRead).variant), ReadOutName(expected)) << "model " << model;
    }
}

TEST(ReadOutDispatch, ModelOneGoesByHardwareRevision) {
    struct Case {
        uint32_t hwRevision;
        RO variant;
    };
    const Case cases[] = {{0, RO::Qv3}, {1, RO::Qv3}, {2, RO::Qv3C}, {3, RO::Qv3C}, {9, RO::Qv3C}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadOutName(Dispatch(1, c.hwRevision, 0, kPlainRead).variant), ReadOutName(c.variant))
            << "revision " << c.hwRevision;
}

TEST(ReadOutDispatch, NewGenerationPCamerasAreServedByTheJReadOut) {
    for (uint32_t model : {18u, 19u, 20u, 23u, 25u}) {
        EXPECT_EQ(ReadOutName(Dispatch(model, 0, 0, kPlainRead).variant), ReadOutName(RO::P)) << model;
        EXPECT_EQ(ReadOutName(Dispatch(model, 0, 1, kPlainRead).variant), ReadOutName(RO::J)) << model;
    }
    // The generation changes nothing for the other families.
    for (uint32_t model : {9u, 12u, 37u, 46u, 0u})
        EXPECT_EQ(ReadOutName(Dispatch(model, 0, 1, kPlainRead).variant), ReadOutName(ExpectedReadOut(model))) << model;
}

TEST(ReadOutDispatch, KfReadOutGetsTheMemoryBlockBitCleared) {
    const qvtest::ReadOutCall call = Dispatch(12, 0, 0, {.flags = 0x2000'0000});
    EXPECT_EQ(ReadOutName(call.variant), ReadOutName(RO::KF));
    EXPECT_EQ(call.args.flags, 0);
}

// Nine distinct argument values, so that a dropped, swapped or truncated one
// shows; the address needs more than 32 bits.
_CAMERA_FILE g_file{};
uint8_t g_buffer[16];
constexpr int64_t kAddress = 0x1'2345'6780;
constexpr int32_t kPairIndex = 1;
constexpr int32_t kMode1 = 3;
constexpr int32_t kMode2 = 4;
constexpr int32_t kFlags = 0x6000'0001;              // undecoded, memory block, second raw mode
constexpr int32_t kFlagsWithoutBlock = 0x4000'0001;  // the same with bit 29 cleared
constexpr int32_t kTimeoutMs = 5000;
constexpr int32_t kFrameIndex = 4096;

const ReadOutArgs kAllNine{.file = &g_file,
                           .address = kAddress,
                           .buffer = g_buffer,
                           .pairIndex = kPairIndex,
                           .mode1 = kMode1,
                           .mode2 = kMode2,
                           .flags = kFlags,
                           .timeoutMs = kTimeoutMs,
                           .frameIndex = kFrameIndex};

TEST(ReadOutDispatch, EachReadOutReceivesItsArgumentsAndFlags) {
    // Every read-out receives the file, address, buffer and mode1; what it does
    // not receive of the others reads 0.
    struct Case {
        uint32_t model, hwRevision, newGen;
        RO variant;
        bool pairIndex, mode2, timeoutMs, frameIndex;
        int32_t flags;
    };
    // clang-format off
    const Case cases[] = {
        // model rev gen read-out   pair   mode2  timeout size   flags
        {1,      1,  0,  RO::Qv3,    true,  false, false,  false, kFlagsWithoutBlock},
        {1,      2,  0,  RO::Qv3C,   true,  true,  false,  false, kFlagsWithoutBlock},
        {7,      0,  0,  RO::D,      true,  true,  true,   false, kFlagsWithoutBlock},
        {30,     0,  0,  RO::J,      true,  true,  true,   false, kFlags},
        {15,     0,  0,  RO::KF,     false, false, false,  false, kFlagsWithoutBlock},
        {20,     0,  0,  RO::P,      true,  true,  true,   true,  kFlags},
        {20,     0,  1,  RO::J,      true,  true,  true,   false, kFlags},  // new generation: J gets the first eight
        {43,     0,  0,  RO::TRM,    true,  true,  true,   false, kFlags},
        {46,     0,  0,  RO::PciX,   true,  true,  true,   true,  kFlags},
        {3,      0,  0,  RO::Others, true,  true,  false,  false, kFlagsWithoutBlock},
    };
    // clang-format on
    for (const Case& c : cases) {
        const qvtest::ReadOutCall call = Dispatch(c.model, c.hwRevision, c.newGen, kAllNine);
        const ReadOutArgs& got = call.args;
        SCOPED_TRACE(testing::Message() << "model " << c.model << ", read-out " << ReadOutName(c.variant));
        EXPECT_EQ(ReadOutName(call.variant), ReadOutName(c.variant));
        EXPECT_EQ(got.file, &g_file);
        EXPECT_EQ(got.address, kAddress);
        EXPECT_EQ(got.buffer, g_buffer);
        EXPECT_EQ(got.pairIndex, c.pairIndex ? kPairIndex : 0);
        EXPECT_EQ(got.mode1, kMode1);
        EXPECT_EQ(got.mode2, c.mode2 ? kMode2 : 0);
        EXPECT_EQ(got.flags, c.flags);
        EXPECT_EQ(got.timeoutMs, c.timeoutMs ? kTimeoutMs : 0);
        EXPECT_EQ(got.frameIndex, c.frameIndex ? kFrameIndex : 0);
    }
}

TEST(ReadOutDispatch, TheReadOutsResultComesBackUnchanged) {
    for (QV_ERROR result : {QV_ERR_NONE, QV_ERR_TIMEOUT, QV_ERR_PORT, QV_ERR_DMA_OVERRUN, QV_ERR_NOT_SUPPORTED}) {
        qvtest::g_readOutResult = result;
        for (uint32_t model : {1u, 8u, 9u, 12u, 18u, 41u, 47u, 48u}) {
            QV_ERROR got = QV_ERR_FAILED;
            Dispatch(model, 0, 0, kAllNine, &got);
            EXPECT_EQ(got, result) << "model " << model;
        }
    }
    qvtest::g_readOutResult = QV_ERR_NONE;
}

// Walks every value of the read-out column: some model (by its code and
// hardware revision) reads through it, a camera of that model (of the old
// generation) is dispatched to it, the driver's table holds a function for it,
// and an undecoded read of it has a size.
TEST(ReadOutDispatch, EveryReadOutIsReachedAndSized) {
    for (size_t i = 0; i < kReadOutVariantCount; ++i) {
        const auto variant = static_cast<RO>(i);
        std::optional<CameraTraitsKey> key;
        for (uint32_t model = 0; model < kModelCount && !key; ++model)
            for (uint32_t hwRevision = 0; hwRevision <= 2 && !key; ++hwRevision)
                if (ResolveCameraTraits({.model = model, .hwRevision = hwRevision}).readOut == variant)
                    key = CameraTraitsKey{.model = model, .hwRevision = hwRevision};
        ASSERT_TRUE(key.has_value()) << "no model reads through " << ReadOutName(variant);
        qvtest::CameraFixture fixture;
        fixture.id.modelCode = key->model;
        fixture.id.hwRevision = key->hwRevision;
        fixture.id.firmware = 150;
        fixture.file.nMaxWidth = 1024;
        fixture.file.nMaxHeight = 1024;
        fixture.file.Settings.nRoiWidth = 128;
        fixture.file.Settings.nRoiHeight = 8;
        fixture.file.Settings.nCmpRatio = 100;
        const qvtest::ReadOutCall call = Dispatch(key->model, key->hwRevision, 0, kPlainRead);
        EXPECT_EQ(call.variant, variant) << ReadOutName(variant);
        EXPECT_NE(kReadOutVariants[variant], nullptr) << ReadOutName(variant);
        EXPECT_NE(UndecodedTransferBytes(fixture.View(), fixture.file, 0), 0u) << ReadOutName(variant);
    }
}

TEST(ReadOutDispatch, TheDriversTableHoldsTheReadOutOfEachName) {
    struct Case {
        RO variant;
        ReadOutFn fn;
    };
    const Case cases[] = {
        {RO::Others, CameraReadDataOthers}, {RO::Qv3, CameraReadDataQV3}, {RO::Qv3C, CameraReadDataQV3C},
        {RO::D, CameraReadDataD},           {RO::J, CameraReadDataJ},     {RO::KF, CameraReadDataKF},
        {RO::P, CameraReadDataP},           {RO::TRM, CameraReadDataTRM}, {RO::PciX, CameraReadDataPCIX},
    };
    for (const Case& c : cases) EXPECT_EQ(kReadOutVariants[c.variant], c.fn) << ReadOutName(c.variant);
}

}  // namespace

namespace {

// What a download slot holds of an undecoded read, per read-out: the old P
// cameras' whole packets (1260 frame bytes each, 1240 on the P4; back to back
// up to firmware 72), the 40-in-50 packing of the 10-bit QV cameras in 512-byte
// units, a byte a sample on the 8-bit ones (half the rows in plus mode), the
// raw-file player's 4096-byte units with the memory configuration set; the new
// generation of P cameras and every J-plan read-out keep the J plan's size.
TEST(UndecodedTransferBytes, EachReadOutsOwnSize) {
    struct Case {
        const char* what;
        uint32_t model, hwRevision, newGen, firmware, interfaceType, memConfig;
        uint32_t maxW, roiW, roiH, ratio, plus;
        uint32_t bytes;  // 0: the J plan's aligned size
    };
    constexpr uint32_t kUsb = 0, kPlayer = 4;
    // clang-format off
    const Case cases[] = {
        // 128 x 8 samples of 10 bits are 1280 bytes.
        {"P3, firmware 72: back to back", 18, 0, 0, 72, kUsb, 0, 1024, 128, 8, 100, 0, 1280},
        {"P3, firmware 73: one packet carries 1260", 18, 0, 0, 73, kUsb, 0, 1024, 128, 8, 100, 0, 2560},
        {"P3 at ratio 50: 640 bytes", 18, 0, 0, 73, kUsb, 0, 1024, 128, 8, 50, 0, 1280},
        // 128 x 78 samples are 12480 bytes: 10 packets of 1260, 11 of 1240.
        {"P3, 12480 bytes", 18, 0, 0, 150, kUsb, 0, 1024, 128, 78, 100, 0, 12800},
        {"P4, 12480 bytes", 19, 0, 0, 150, kUsb, 0, 1024, 128, 78, 100, 0, 14080},
        {"P5 on the raw-file player", 20, 0, 0, 150, kPlayer, 0, 1024, 128, 78, 100, 0, 12800},
        {"P5, new generation", 20, 0, 1, 150, kUsb, 0, 1024, 128, 78, 100, 0, 0},
        // 1024 x 1 samples: 25 groups of 50 bytes are 1250.
        {"QV3", 1, 0, 0, 10, kUsb, 0, 1024, 64, 1, 100, 0, 1536},
        {"QV3C", 1, 2, 0, 10, kUsb, 0, 1024, 64, 1, 100, 0, 1536},
        {"QV3C on the player", 1, 2, 0, 10, kPlayer, 0, 1024, 64, 1, 100, 0, 1536},
        {"QV3C on the player, memory configuration", 1, 2, 0, 10, kPlayer, 1, 1024, 64, 1, 100, 0, 4096},
        // 1000 x 5 bytes; 2 rows in plus mode.
        {"QV4", 2, 0, 0, 10, kUsb, 0, 1000, 64, 5, 100, 0, 5000},
        {"QV4, plus mode", 2, 0, 0, 10, kUsb, 0, 1000, 64, 5, 100, 1, 2000},
        {"QV4 on the player", 2, 0, 0, 10, kPlayer, 0, 1000, 64, 5, 100, 0, 5120},
        {"QV6 on the player, memory configuration", 4, 0, 0, 10, kPlayer, 1, 1000, 64, 5, 100, 0, 8192},
        {"an unknown code", 1000, 0, 0, 10, kUsb, 0, 1000, 64, 5, 100, 0, 5000},
        {"J5", 11, 0, 0, 150, kUsb, 0, 1024, 128, 78, 100, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        qvtest::CameraFixture fixture;
        fixture.id.modelCode = c.model;
        fixture.id.hwRevision = c.hwRevision;
        fixture.id.newGen = c.newGen;
        fixture.id.firmware = c.firmware;
        fixture.id.interfaceType = c.interfaceType;
        fixture.id.memConfig = c.memConfig;
        fixture.file.nMaxWidth = c.maxW;
        fixture.file.Settings.nRoiWidth = c.roiW;
        fixture.file.Settings.nRoiHeight = c.roiH;
        fixture.file.Settings.nCmpRatio = c.ratio;
        fixture.file.Settings.bPlus = c.plus;
        const CameraView cam = fixture.View();
        const uint32_t want =
            c.bytes != 0 ? c.bytes : PlanJTransfer(cam, fixture.file, 0, {.flags = kReadOutUndecoded}).alignedBytes;
        EXPECT_EQ(UndecodedTransferBytes(cam, fixture.file, 0), want) << c.what;
        if (c.bytes == 0) {
            EXPECT_NE(want, 0u) << c.what;
        }
    }
}

}  // namespace
