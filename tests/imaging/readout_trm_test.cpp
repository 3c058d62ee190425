// The TR-M read-out: its transfer plan over camera views, and reads through
// the camera object's CameraReadData on a fake port that answers with the
// leading block and the samples the test laid: processed images of each
// packing, the frame header, compressed and undecoded frames, the flash-file
// player's packed form with the dark samples and calibration on the way, the
// port lock on failures, and every route's image inside the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Pixform.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_roi.h"
#include "camera/firmware_info.h"
#include "camera/models/interface_types.h"
#include "camera/roi_ratio.h"
#include "imagelib/packed_samples.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/readout_context.h"
#include "imaging/readout/trm_plan.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/frame_packers.h"
#include "tests/support/neutral_colour.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::CameraObjectFixture;
using qvtest::FakePort;

// Model numbers as the fixture takes them. The cases rely on their differences: 37 resizes an
// undecoded read to its real sensor size, 43 sends the region as it is and can carry the TRMH
// firmware.
constexpr uint32_t kTR7M = 37, kTR9M = 42, kTR9MH = 43;
// Fill of the work buffers before each read. It differs from kUntouched, so stale work bytes that
// reach the caller's image show up as a change there.
constexpr uint8_t kEarlierWork = 0xAB;
// Fill of the caller's buffer before a read; whatever still holds it afterwards counts as not
// written.
constexpr uint8_t kUntouched = 0xEE;
// Length of the guard strip laid directly behind the caller's image. CallerImageBytes sets where
// the image ends, so a write one byte too far lands in the strip.
constexpr size_t kCanaryBytes = 64;
constexpr size_t kWorkBytes = 1 << 21;
// Bytes of the leading block in front of the samples. Tests subtract or add it by hand, so it has
// to agree with the plan's leadingBytes.
constexpr uint32_t kLead = 128;
constexpr uint32_t kPipelineBit = 0x80000000u;
// Bit 0 of the read flags, the one bit that asks for an undecoded frame; the mode bits 29 and 30
// do not.
constexpr int32_t kUndecoded = 1;

// The offset counts bytes, not words, and the value is stored little-endian whatever the host's
// order. The tests use offset 4 for the product code and 76 for the compressor bit.
void SetWord(CameraObjectFixture& c, size_t offset, uint32_t value) {
    StoreLE32(&c.cam.m_FwInfo.m_abBlock[offset], value);
}

// A TR-M camera with a w x h region (its maximum too), its firmware sending the
// leading block, the given dark samples a row, hardware 220 (no skipped rows).
struct TrmCamera : CameraObjectFixture {
    // Leaves the camera in a state from which a plain MONO8 read works; tests then change single
    // fields. The colour settings are neutral for 8 bits, so a test that checks values at another
    // depth through the image build has to set them again.
    TrmCamera(uint32_t model, uint32_t w, uint32_t h, uint32_t darkCols = 0) : CameraObjectFixture(model, w, h) {
        // Above 197, the first firmware that sends the leading block, so reads expect 128 bytes in
        // front of the samples unless the TRMH pipeline is on.
        cam.m_Id.m_nFirmware = 200;
        // From 220 on no rows are skipped; tests that need the 4 extra rows go back to 219.
        cam.m_Id.m_nHwVersion = 220;
        cam.m_Sensor.m_nDarkCols = darkCols;
        qvtest::SetNeutralColour(Settings(), 8);
        Settings().nImgFormat = IMG_FMT_MONO8;
        Settings().nPixDepth = 8;
        AllocWork(kWorkBytes, kEarlierWork);
        // EXPECT rather than ASSERT, because the ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
    }
    // Runs before the fixture base is destroyed, so the camera object that holds the handle still
    // exists here.
    ~TrmCamera() { ImgClose(cam.m_Imaging.m_hImg); }
    // Replaces the whole flag word, not just the one bit, and sets format and depth along with it.
    // Call it before giving the settings other values for these three fields.
    void Pipeline(uint32_t format, uint32_t depth) {
        Settings().nPipeFlags = kPipelineBit;
        Settings().nImgFormat = format;
        Settings().nPixDepth = depth;
    }
    // Changes the firmware's product code only; the model stays what the constructor got. The TRMH
    // cases need both, as model 43 without this code still gets a leading block.
    void Trmh() { SetWord(*this, 4, FwProductCode("TRMH")); }
    // Plans from the camera's state at the moment of the call, so all settings have to be in place
    // first. Flags given here must match those of the later read, since they change the transfer
    // size.
    TrmPlan Plan(int32_t flags = 0, uint32_t calibrationMode = 0, int32_t pairIndex = 0) {
        return PlanTrmTransfer(cam.View(), File(),
                               {.flags = flags, .pairIndex = pairIndex, .calibrationMode = calibrationMode});
    }
    // Serves one frame: the leading block (when given) and then `data`.
    void Serve(const Bytes& lead, const Bytes& data, std::optional<uint32_t> reported = {}) {
        // The port sees one run of bytes, so an empty lead means either that the camera sends no
        // block or that the data already begins with it. The reported count matters for compressed
        // frames, whose length is not known from the plan.
        Bytes t = lead;
        t.insert(t.end(), data.begin(), data.end());
        fake.QueueImage({.bytes = t, .reportedBytes = reported});
    }
    // Follows the current format, depth and region; ask for it after the last settings change, or
    // the buffer and its guard strip are laid for another image.
    uint64_t CallerBytes() { return CallerImageBytes(Settings()); }
};

// Byte i is seed + 7i modulo 256, so seed 1 gives 1, 8, 15. As 7 is odd the run repeats only after
// 256 bytes, and a copy that is off by a few bytes or by a row of 16 compares unequal.
Bytes Pattern(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

// A leading block whose bytes are their own index + 1.
Bytes LeadingBlock() { return Pattern(kLead, 1); }

// Equal counts alone would accept an unlock that came before its lock, so unlocks without a hold
// are counted separately. A read refused before it takes the port passes as well, with both counts
// at zero.
void ExpectLockBalanced(const FakePort& port, const std::string& what) {
    EXPECT_FALSE(port.Held()) << what;
    EXPECT_EQ(port.unheldUnlocks, 0) << what;
    EXPECT_EQ(port.locks, port.unlocks) << what;
}

// The samples are 8 bits wide, so narrowing each 16-bit value to a byte loses nothing.
Bytes RandomBytes(size_t n) {
    const std::vector<uint16_t> v = qvtest::RandomSamples(n, 8, 11);
    return Bytes(v.begin(), v.end());
}

// An empty range counts as true, as std::all_of defines it.
bool AllAre(const uint8_t* p, size_t n, uint8_t v) {
    return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

// Takes a count of samples, not bytes, and reads twice that many bytes. The copy avoids reading a
// byte buffer through a uint16_t pointer, and the values come out in the host's byte order.
std::vector<uint16_t> AsSamples(const uint8_t* p, size_t count) {
    std::vector<uint16_t> v(count);
    std::memcpy(v.data(), p, count * 2);
    return v;
}

// ---- The transfer plan.

TEST(TrmPlan, SkippedRowsByHardwareAndCalibrationMode) {
    struct Case {
        bool calibrationMode;
        uint32_t hwVersion, skipRows;
    };
    // 219 and 220 are the two sides of the hardware limit. Calibration mode gives 0 on both, so it
    // overrides the hardware version rather than adding to it.
    const Case cases[] = {{false, 219, 4}, {false, 220, 0}, {true, 219, 0}, {false, 100, 4}, {true, 220, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ComputeTRMSkipRows(c.calibrationMode, c.hwVersion), c.skipRows)
            << "hardware " << c.hwVersion << (c.calibrationMode ? " in calibration mode" : "");
}

TEST(TrmPlan, ProcessedFramesOfEachFormat) {
    // Region 64 x 32 with 4 skipped rows: E = (32 + 4) x 64 = 2304 samples; the
    // camera read asks for b + 4096 with the low 12 bits cleared, plus 2048.
    struct Case {
        const char* what;
        uint32_t format, depth, preview, zoom;
        // Expected bytes of the samples before rounding: 10 bits give 2304 x 5 / 4 = 2880, and
        // zoom 200 gives 2304 x 40804 / 10000 = 9401, the fraction dropped.
        uint64_t b;
        // Expected transfer: 2880 + 4096 = 6976 falls to 4096, and 6912 + 4096 = 11008 falls to
        // 8192. This form of rounding stays above b even when b is a multiple of 4096, so 4096
        // itself would become 8192.
        uint32_t L;
    };
    const Case cases[] = {
        {"MONO8: one byte a pixel", IMG_FMT_MONO8, 8, 0, 100, 2304, 4096},
        {"BGR24: three", IMG_FMT_BGR24, 24, 0, 100, 6912, 8192},
        {"MONO16 at 10 bits: four samples in five bytes", IMG_FMT_MONO16, 10, 0, 100, 2880, 4096},
        {"MONO16 at 12 bits: two in three", IMG_FMT_MONO16, 12, 0, 100, 3456, 4096},
        {"BGR48 at 36 bits: three 12-bit samples a pixel", IMG_FMT_BGR48, 36, 0, 100, 10368, 12288},
        {"BGR48 at 30 bits: three 10-bit samples", IMG_FMT_BGR48, 30, 0, 100, 8640, 12288},
        {"BGR24 preview: chroma-subsampled, half", IMG_FMT_BGR24, 24, 1, 100, 3456, 4096},
        {"MONO8 at zoom 200: (200 + 2)^2 / 10000", IMG_FMT_MONO8, 8, 0, 200, 9401, 12288},
    };
    for (const Case& c : cases) {
        TrmCamera camera(kTR7M, 64, 32);
        // The fixture's 220 would skip no rows and give 32 x 64 = 2048 samples instead of the 2304
        // all cases count on.
        camera.cam.m_Id.m_nHwVersion = 219;
        camera.Pipeline(c.format, c.depth);
        camera.Settings().nPrevMode = c.preview;
        camera.Settings().nImgZoom = c.zoom;
        const TrmPlan p = camera.Plan();
        EXPECT_EQ(p.samples, 2304u) << c.what;
        EXPECT_EQ(p.sampleBytes, c.b) << c.what;
        EXPECT_EQ(p.transferBytes, c.L) << c.what;
        // The extra 2048 bytes belong to the request alone; transferBytes stays at L, and the
        // leading block is not added to either.
        EXPECT_EQ(p.requestBytes, c.L + 2048) << c.what;
        EXPECT_EQ(p.leadingBytes, kLead) << c.what;
        EXPECT_FALSE(p.undecoded) << c.what;
    }
}

TEST(TrmPlan, WholeSensorFramesForUndecodedPlayerAndCalibrationReads) {
    struct Case {
        const char* what;
        uint32_t model, interface, darkCols, calibrationMode;
        int32_t flags;
        // Set to 1, it cuts the raw-file player's request to 4096 bytes while the sample count
        // still describes the whole frame.
        uint32_t rawReadTimestamps;
        uint64_t samples;
        // Reads from a camera carry the extra 2048 bytes, the players' do not. The raw-file
        // player's 128 + 5184 = 5312 bytes become 8192, the camera's 4320 become 8192 + 2048.
        uint32_t request;
    };
    // Region 64 x 32 (model 43 sends it as it is).
    const Case cases[] = {
        // (64 + 39) x 32 = 3296 samples at 10 bits: 4120 bytes.
        {"calibration mode, pipeline off: with the dark samples", kTR9MH, kInterfaceEthernet, 39, 1, 0, 0, 3296,
         8192 + 2048},
        // (64 + 44) x 32 = 3456 at 10 bits: 4320.
        {"undecoded read on a camera", kTR9MH, kInterfaceEthernet, 44, 0, kUndecoded, 0, 3456, 8192 + 2048},
        // 12-bit samples on the raw-file player: 5184 bytes behind the block, raised to 4096.
        {"raw-file player", kTR9MH, kInterfaceRawPlayer, 44, 0, 0, 0, 3456, 8192},
        {"raw-file player, headers only", kTR9MH, kInterfaceRawPlayer, 44, 0, 0, 1, 3456, 4096},
        // 10-bit on the flash-file player: 4320 + 128.
        {"flash-file player", kTR9MH, kInterfaceFlashPlayer, 44, 0, 0, 0, 3456, 8192},
    };
    for (const Case& c : cases) {
        TrmCamera camera(c.model, 64, 32, c.darkCols);
        camera.cam.m_Id.m_nInterface = c.interface;
        // Called directly because the fixture's Plan() has no parameter for rawReadTimestamps.
        const TrmPlan p = PlanTrmTransfer(
            camera.cam.View(), camera.File(),
            {.flags = c.flags, .calibrationMode = c.calibrationMode, .rawReadTimestamps = c.rawReadTimestamps});
        EXPECT_EQ(p.samples, c.samples) << c.what;
        EXPECT_EQ(p.requestBytes, c.request) << c.what;
    }

    // A TR7M camera sends its real sensor size for an undecoded read.
    TrmCamera camera(kTR7M, 64, 32, 39);
    // Filled by reference in the next call. The expected size comes from that function, so the
    // test pins that the plan follows it, not what the real size is.
    uint32_t rw = 0, rh = 0;
    TR7MResizedToRealSize(false, 64, 32, rw, rh);
    const TrmPlan p = camera.Plan(kUndecoded);
    EXPECT_EQ(p.transferW, rw);
    EXPECT_EQ(p.transferH, rh);
    // The dark samples are added to the real width, not to the region's 64, so every transferred
    // row is rw + 39 long.
    EXPECT_EQ(p.samples, uint64_t{rw + 39} * rh);
}

TEST(TrmPlan, ModeBitsGoToThePortAndAskForNoUndecodedFrame) {
    struct Case {
        const char* what;
        int32_t flags;
        // Bit 0 alone decides. A plan that took any nonzero flags for an undecoded read would fail
        // on the first three cases.
        bool undecoded;
        // The base value 3 comes from mode1 = 1 and mode2 = 2. Bit 30 of the flags is passed on
        // top of it, while bits 29 and 0 leave the port's mode unchanged.
        int32_t mode;
    };
    const Case cases[] = {
        {"bit 29 alone", 1 << 29, false, 3},
        {"bit 30 alone", 1 << 30, false, 3 + (1 << 30)},
        {"both", (1 << 29) | (1 << 30), false, 3 + (1 << 30)},
        {"bit 0", 1, true, 3},
        {"bit 29 and bit 0", (1 << 29) | 1, true, 3},
    };
    for (const Case& c : cases) {
        TrmCamera camera(kTR7M, 64, 32);
        // Called directly, since Plan() leaves mode1 and mode2 at their defaults.
        const TrmPlan p = PlanTrmTransfer(camera.cam.View(), camera.File(), {.mode1 = 1, .mode2 = 2, .flags = c.flags});
        EXPECT_EQ(p.undecoded, c.undecoded) << c.what;
        EXPECT_EQ(p.portMode, c.mode) << c.what;
    }
}

TEST(TrmPlan, LeadingBlockByFirmwareNeverFromTheTrmhPipeline) {
    struct Case {
        const char* what;
        uint32_t model;
        bool trmh, pipeline;
        // 196 and 197 are the two sides of the firmware limit. For TRMH the pipeline decides: on
        // means no block, off means the usual 128 bytes at the same firmware 200.
        uint32_t firmware, lead;
    };
    const Case cases[] = {
        {"firmware 197", kTR7M, false, true, 197, 128},
        {"firmware 196", kTR7M, false, true, 196, 0},
        {"TRMH with its pipeline on", kTR9MH, true, true, 200, 0},
        {"TRMH with its pipeline off", kTR9MH, true, false, 200, 128},
        {"model 43 without the TRMH firmware", kTR9MH, false, true, 200, 128},
    };
    for (const Case& c : cases) {
        TrmCamera camera(c.model, 64, 32);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        if (c.trmh) camera.Trmh();
        // With the pipeline left off the fixture's own MONO8 settings stay in force, so the TRMH
        // pair differs in the flag word alone.
        if (c.pipeline) camera.Pipeline(IMG_FMT_MONO8, 8);
        EXPECT_EQ(camera.Plan().leadingBytes, c.lead) << c.what;
    }
}

TEST(TrmPlan, FlashPlayerAsksForTheSecondImageAndDeliversItsPackedForm) {
    TrmCamera camera(kTR9MH, 64, 32, 44);
    camera.cam.m_Id.m_nInterface = kInterfaceFlashPlayer;
    // The pair index reaches the port as the third word of the request on the flash-file player;
    // the same index on a camera interface has to come out as 0.
    EXPECT_EQ(camera.Plan(0, 0, 1).thirdWord, 1u);
    camera.cam.m_Id.m_nInterface = kInterfaceEthernet;
    EXPECT_EQ(camera.Plan(0, 0, 1).thirdWord, 0u);

    // 3456 samples at depth 12 from 10-bit ones: 128 + 5184 bytes in blocks of 4096.
    camera.cam.m_Id.m_nInterface = kInterfaceFlashPlayer;
    // The output follows the frame's depth, not the 10 bits of the stored samples. At depth 12
    // that makes 5312 bytes, two blocks of 4096; at depth 8 it is 128 + 3456 = 3584 bytes, which
    // fit one.
    camera.Settings().nPixDepth = 12;
    EXPECT_EQ(TrmUndecodedBytes(camera.cam.View(), camera.File()), 8192u);
    camera.Settings().nPixDepth = 8;
    EXPECT_EQ(TrmUndecodedBytes(camera.cam.View(), camera.File()), 4096u);
    // On a camera, the transfer: 4320 bytes.
    camera.cam.m_Id.m_nInterface = kInterfaceEthernet;
    // The depth is still 8 here, yet the size is two blocks: on a camera the undecoded form is the
    // 10-bit transfer itself, 4320 + 4096 with the low 12 bits cleared, without the request's
    // extra 2048.
    EXPECT_EQ(TrmUndecodedBytes(camera.cam.View(), camera.File()), 8192u);
}

// ---- Reads: the port and its lock.

TEST(ReadOutTRM, FailedTransfersReleaseTheLock) {
    struct Case {
        int32_t result;
        QV_ERROR expected;
    };
    // Only result 3 turns into a timeout; the other two codes share the general port error.
    const Case cases[] = {{3, QV_ERR_TIMEOUT}, {5, QV_ERR_PORT}, {3005, QV_ERR_PORT}};
    for (const Case& c : cases) {
        TrmCamera camera(kTR7M, 16, 8);
        camera.Pipeline(IMG_FMT_MONO8, 8);
        // Queues a result and no bytes, so the failure is all that the read gets from the port.
        camera.fake.QueueImage({.result = c.result});
        Bytes out(camera.CallerBytes(), kUntouched);
        EXPECT_EQ(camera.Read(out.data()), c.expected) << c.result;
        ExpectLockBalanced(camera.fake, "result " + std::to_string(c.result));
        // A failed transfer must leave the caller's image alone, including whatever the work
        // buffers held from earlier.
        EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched)) << c.result;
    }
}

TEST(ReadOutTRM, ProcessedGreyBytesBehindTheLeadingBlock) {
    struct Case {
        const char* what;
        uint32_t hwVersion;
        // At hardware 219 the camera sends 8 + 4 rows and half of the extra ones lie above the
        // picture, so the image starts at row 2, byte 32 of the samples.
        uint32_t firstRow;  // of the transferred image: the skipped rows' half
    };
    const Case cases[] = {{"hardware 220: no skipped rows", 220, 0}, {"hardware 219: 4 rows, 2 above", 219, 2}};
    for (const Case& c : cases) {
        TrmCamera camera(kTR7M, 16, 8);
        camera.cam.m_Id.m_nHwVersion = c.hwVersion;
        camera.Pipeline(IMG_FMT_MONO8, 8);
        // Twelve rows are laid in both cases. At hardware 220 the last four are surplus and must
        // not appear in the image.
        const Bytes image = Pattern(16 * 12, 3);
        camera.Serve(LeadingBlock(), image);
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        // Address, flags, the two mode words and the timeout are distinct enough to be told apart
        // in the port's record below: 1 and 2 arrive as mode 3, 700 as the timeout.
        ASSERT_EQ(camera.Read(out.data(), 0x1234, 0, 1, 2, 700), QV_ERR_NONE) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 128),
                  Bytes(image.begin() + 16 * c.firstRow, image.begin() + 16 * (c.firstRow + 8)))
            << c.what;
        EXPECT_TRUE(AllAre(out.data() + 128, kCanaryBytes, kUntouched)) << c.what;
        // ASSERT, because the next line indexes the first entry and an empty list would be read
        // out of range.
        ASSERT_EQ(camera.fake.reads.size(), 1u);
        const FakePort::ImageRead& read = camera.fake.reads[0];
        EXPECT_EQ(read.addressLow, 0x1234u) << c.what;
        EXPECT_EQ(read.third, 0u) << c.what;
        // The 8 or 12 rows of 16 bytes both stay below 4096, so the two cases ask for the same
        // size: one block plus the extra 2048.
        EXPECT_EQ(read.size, 4096u + 2048u) << c.what;
        EXPECT_EQ(read.mode, 3) << c.what;
        EXPECT_EQ(read.timeout, 700u) << c.what;
        ExpectLockBalanced(camera.fake, c.what);
    }
}

TEST(ReadOutTRM, ProcessedColourFramesAsLaid) {
    {
        // Three bytes a pixel.
        TrmCamera camera(kTR7M, 16, 8);
        camera.Pipeline(IMG_FMT_BGR24, 24);
        const Bytes image = Pattern(16 * 8 * 3, 11);
        camera.Serve(LeadingBlock(), image);
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE);
        // Compared byte for byte in the order sent, so a swap of the colour channels on the way
        // would fail here.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + image.size()), image);
        EXPECT_TRUE(AllAre(out.data() + image.size(), kCanaryBytes, kUntouched));
    }
    for (uint32_t depth : {30u, 36u}) {
        // Three packed samples a pixel: 10 bits at depth 30, 12 at depth 36.
        const int bits = depth == 36 ? 12 : 10;
        TrmCamera camera(kTR7M, 16, 8);
        camera.Pipeline(IMG_FMT_BGR48, depth);
        // 16 x 8 pixels of three samples, 384 in all; each takes 10 or 12 bits in the transfer and
        // a full 16-bit word in the image.
        const std::vector<uint16_t> samples = qvtest::RandomSamples(16 * 8 * 3, bits, 13);
        camera.Serve(LeadingBlock(), qvtest::PackSamples(samples, bits));
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << depth;
        EXPECT_EQ(AsSamples(out.data(), samples.size()), samples) << depth;
        EXPECT_TRUE(AllAre(out.data() + samples.size() * 2, kCanaryBytes, kUntouched)) << depth;
    }
    for (uint32_t format : {uint32_t{IMG_FMT_XRGB32}, uint32_t{IMG_FMT_XRGB32B}}) {
        // The camera sends no 32-bit pixels: nothing is read, nothing written.
        TrmCamera camera(kTR7M, 16, 8);
        camera.Pipeline(format, 32);
        // A good image is queued all the same, so a read that did go to the port would succeed and
        // be caught by the checks below.
        camera.Serve(LeadingBlock(), Pattern(16 * 8 * 4));
        Bytes out(camera.CallerBytes(), kUntouched);
        EXPECT_EQ(camera.Read(out.data()), QV_ERR_NOT_SUPPORTED) << format;
        EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched)) << format;
        // The format is refused before the port is asked, which leaves the queued frame unread.
        EXPECT_TRUE(camera.fake.reads.empty()) << format;
    }
}

TEST(ReadOutTRM, ProcessedImagesTurnAndFlip) {
    struct Case {
        const char* what;
        uint32_t rotation, flip;
        // The turn comes before the flip. In the last case the turned rows 5 1 / 6 2 / 7 3 / 8 4
        // are flipped to 8 4 / 7 3 / 6 2 / 5 1; flipping first would give 1 5 / 2 6 / 3 7 / 4 8.
        Bytes expected;  // of the 4 x 2 image 1 2 3 4 / 5 6 7 8
    };
    const Case cases[] = {
        {"half a turn", 2, 0, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"mirror", 0, 1, {4, 3, 2, 1, 8, 7, 6, 5}},
        {"flip", 0, 2, {5, 6, 7, 8, 1, 2, 3, 4}},
        {"a quarter turn clockwise", 1, 0, {5, 1, 6, 2, 7, 3, 8, 4}},
        {"a quarter turn, then the 2 x 4 image flipped", 1, 2, {8, 4, 7, 3, 6, 2, 5, 1}},
    };
    for (const Case& c : cases) {
        // Width and height differ so that a quarter turn that keeps the old row length gives a
        // wrong order. The image stays 8 bytes either way.
        TrmCamera camera(kTR7M, 4, 2);
        camera.Pipeline(IMG_FMT_MONO8, 8);
        camera.Settings().nRotAngle = c.rotation;
        camera.Settings().nFlip = c.flip;
        camera.Serve(LeadingBlock(), {1, 2, 3, 4, 5, 6, 7, 8});
        Bytes out(8, kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(ReadOutTRM, TrmhPipelineSendsNoLeadingBlock) {
    TrmCamera camera(kTR9MH, 16, 8);
    camera.Trmh();
    camera.Pipeline(IMG_FMT_MONO8, 8);
    const Bytes image = Pattern(128, 9);
    // The port's first byte is already the first pixel. A read that still skipped 128 bytes would
    // step over this whole image.
    camera.Serve({}, image);
    Bytes out(camera.CallerBytes(), kUntouched);
    ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    EXPECT_EQ(out, image);
}

TEST(ReadOutTRM, EarlyTrmhHardwareKeepsItsByteShiftInsideTheCallersImage) {
    struct Case {
        uint32_t hwVersion;
        // Shifted means that picture byte i ends up at image byte i + 1: the first byte is not
        // written and the picture's last byte is dropped.
        bool shifted;
    };
    // 218 and 219 are the two sides of the shift. 219 still has the skipped rows, so the two
    // hardware limits are not the same and have to be kept apart.
    const Case cases[] = {{218, true}, {200, true}, {219, false}};
    for (const Case& c : cases) {
        TrmCamera camera(kTR9MH, 16, 8);
        camera.cam.m_Id.m_nHwVersion = c.hwVersion;
        camera.Trmh();
        camera.Pipeline(IMG_FMT_MONO8, 8);
        // 4 rows above the picture at hardware 219 and before, 2 of them skipped.
        const uint32_t rowsAbove = c.hwVersion <= 219 ? 2 : 0;
        const Bytes image = Pattern(16 * 12, 5);
        camera.Serve({}, image);
        const size_t n = camera.CallerBytes();
        Bytes out(n + kCanaryBytes, kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.hwVersion;
        // Starts at byte 32 of the transfer, as all three versions skip two rows above; n is 16 x
        // 8 = 128.
        const Bytes picture(image.begin() + 16 * rowsAbove, image.begin() + 16 * rowsAbove + n);
        if (c.shifted) {
            // Byte 0 keeps the fill, so callers see their own old value there, not a zero or a
            // leftover of the work buffer.
            EXPECT_EQ(out[0], kUntouched) << c.hwVersion;
            // Compares 127 bytes. The 128th picture byte would fall on the first guard byte, which
            // is why the shifted copy has to be one shorter.
            EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + n), Bytes(picture.begin(), picture.end() - 1))
                << c.hwVersion;
        } else {
            EXPECT_EQ(Bytes(out.begin(), out.begin() + n), picture) << c.hwVersion;
        }
        EXPECT_TRUE(AllAre(out.data() + n, kCanaryBytes, kUntouched)) << c.hwVersion << ": canary";
    }
}

// A recording of the TRMH firmware holds its raw samples as the camera sends
// them, 10 bits packed four in five bytes, each row led by its dark samples,
// behind the leading block unless the camera's pipeline runs; played back
// through neutral settings the image is those samples at the image's depth.
TEST(ReadOutTRM, TrmhRecordingPlaysAtItsSamplesDepth) {
    constexpr uint32_t W = 32, H = 8, D = 8;
    struct Case {
        // At depth 8 the 10-bit samples lose their two low bits, so a recorded 100 is expected as
        // 25; at depth 10 it stays 100.
        uint32_t format, depth, shift;  // the image's samples: the recorded ones >> shift
        bool pipeline;
    };
    const Case cases[] = {{IMG_FMT_MONO8, 8, 2, false}, {IMG_FMT_MONO16, 10, 0, false}, {IMG_FMT_MONO8, 8, 2, true}};
    for (const Case& c : cases) {
        TrmCamera camera(kTR9MH, W, H, D);
        camera.Trmh();
        // Sets the flag alone. Here it says that the recording has no leading block; the samples
        // behind it are laid in the same raw form.
        if (c.pipeline) camera.Settings().nPipeFlags = kPipelineBit;
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = 7;  // the player's: the raw format version
        camera.Settings().nImgFormat = c.format;
        camera.Settings().nPixDepth = c.depth;
        // Repeats the fixture's neutral setting at the depth of this case, as the 8-bit one from
        // the constructor would not suit the 10-bit image.
        qvtest::SetNeutralColour(camera.Settings(), c.depth);
        // The dark samples stay 0 and only the picture part of each 40-sample row is filled, so a
        // read that started D samples too early would show zeros.
        std::vector<uint16_t> samples(size_t{W + D} * H, 0);
        // The values differ along both axes and are cut to 10 bits: 100 at the origin, 1020 at x
        // 31, y 3, then 1027 wrapped to 3 one row below.
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                samples[y * (W + D) + D + x] = static_cast<uint16_t>((100 + 29 * x + 7 * y) & 0x3FF);
        const uint32_t lead = c.pipeline ? 0 : kLead;
        Bytes data = qvtest::PackSamples(samples, 10);
        // Block and samples together must fill the planned request exactly. The 320 samples pack
        // into 400 bytes and the rest is zero padding.
        data.resize(camera.Plan().requestBytes - lead, 0);
        camera.Serve(c.pipeline ? Bytes{} : LeadingBlock(), data);
        Bytes out(camera.CallerBytes(), kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.depth;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const size_t i = size_t{y} * W + x;
                // Images deeper than 8 bits hold each sample in two little-endian bytes, so the
                // index is doubled there.
                const uint32_t got = c.depth > 8 ? LoadLE16(&out[2 * i]) : out[i];
                ASSERT_EQ(got, samples[y * (W + D) + D + x] >> c.shift) << c.depth << " bits at " << x << ", " << y;
            }
    }
}

// A TR9M frame keeps 64 dark samples a row, packed at 12 bits behind the
// leading block, in a record of twice the region's pixels: 64 x 24 needs 128 +
// 128 x 24 x 3 / 2 = 4736 bytes of a 4096-byte record, the rest of the frame
// is not in the recording. 256 x 24 needs 11648 bytes of 12288.
TEST(ReadOutTRM, PlayerRefusesAFrameLongerThanItsRecord) {
    struct Case {
        uint32_t width;
        QV_ERROR result;
    };
    const Case cases[] = {{64, QV_ERR_BAD_STORED_DATA}, {256, QV_ERR_NONE}};
    for (const Case& c : cases) {
        TrmCamera camera(kTR9M, c.width, 24, 64);
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = 7;  // the player's: the raw format version
        const TrmPlan p = camera.Plan();
        // The random bytes cover the entire request, leading block included, which is why the lead
        // is empty. The test judges the result code, not the picture.
        camera.Serve({}, RandomBytes(p.requestBytes));
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        EXPECT_EQ(camera.Read(out.data()), c.result) << c.width;
        if (c.result != QV_ERR_NONE) {
            // The length is checked before the port is asked, so a refused frame costs no transfer
            // and leaves the image as it was.
            EXPECT_TRUE(camera.fake.reads.empty()) << c.width;
            EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched)) << c.width;
        }
        ExpectLockBalanced(camera.fake, std::to_string(c.width));
    }
}

// The player builds images from raw samples only; the camera's
// chroma-subsampled preview frames (its pipeline on, preview mode 1) in a
// recording are none: the read says it cannot make an image of them.
TEST(ReadOutTRM, PlayerMakesNoImageOfChromaSubsampledFrames) {
    // Mode 0 is the counter-check: with the same camera and pipeline setting the player does build
    // an image, so the refusal comes from the preview mode alone.
    for (const uint32_t previewMode : {1u, 0u}) {
        TrmCamera camera(kTR7M, 64, 24, 16);
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = 7;  // the player's: the raw format version
        // The pipeline flag has to be on in both rounds, since the subsampled form comes from the
        // camera's pipeline together with the preview mode.
        camera.Pipeline(IMG_FMT_MONO8, 8);
        camera.Settings().nPrevMode = previewMode;
        const TrmPlan p = camera.Plan();
        camera.Serve({}, RandomBytes(p.requestBytes));
        Bytes out(camera.CallerBytes(), kUntouched);
        if (previewMode == 1) {
            EXPECT_EQ(camera.Read(out.data()), QV_ERR_NOT_SUPPORTED);
            EXPECT_TRUE(camera.fake.reads.empty());
            EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched));
        } else {
            EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
        }
        ExpectLockBalanced(camera.fake, "preview mode " + std::to_string(previewMode));
    }
}

TEST(ReadOutTRM, PackedProcessedSamplesAtTheFramesDepth) {
    struct Case {
        const char* what;
        uint32_t depth, pixGain;
        // Width of the packed samples in the transfer, not of the image: depth 9 travels as 10-bit
        // samples and depth 11 as 12-bit ones.
        int bits;                 // of the laid samples
        // Halving drops the fraction, 1001 to 500 and 4095 to 2047. With pixel gain the value is
        // capped instead, so 1001 becomes 511 but 300 passes unchanged.
        uint16_t laid, expected;  // one sample value laid and read
    };
    const Case cases[] = {
        {"10 bits", 10, 0, 10, 777, 777},
        {"12 bits", 12, 0, 12, 3000, 3000},
        {"11 bits: 12-bit samples halved", 11, 0, 12, 4095, 2047},
        {"9 bits without pixel gain: halved", 9, 0, 10, 1001, 500},
        {"9 bits with pixel gain: limited to 511", 9, 1, 10, 1001, 511},
        {"9 bits with pixel gain below the limit", 9, 1, 10, 300, 300},
    };
    for (const Case& c : cases) {
        TrmCamera camera(kTR7M, 16, 8);
        camera.Pipeline(IMG_FMT_MONO16, c.depth);
        camera.Settings().nPixGain = c.pixGain;
        std::vector<uint16_t> samples = qvtest::RandomSamples(128, c.bits, 7);
        // One known value among random ones gives a fixed expectation, while the rest shows that
        // neighbours in the packed groups are not disturbed.
        samples[5] = c.laid;
        camera.Serve(LeadingBlock(), qvtest::PackSamples(samples, c.bits));
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        const std::vector<uint16_t> got = AsSamples(out.data(), 128);
        EXPECT_EQ(got[5], c.expected) << c.what;
        // Without a fix-up every sample is read as laid.
        if (c.depth == 10 || c.depth == 12) {
            EXPECT_EQ(got, samples) << c.what;
        }
        EXPECT_TRUE(AllAre(out.data() + 256, kCanaryBytes, kUntouched)) << c.what;
    }
}

TEST(ReadOutTRM, HeaderFromTheTransferAndItsWord) {
    struct Case {
        const char* what;
        uint32_t irig, interface;
        bool copied;
    };
    const Case cases[] = {{"time codes on", 1, kInterfaceEthernet, true},
                          {"time codes off", 0, kInterfaceEthernet, false}};
    for (const Case& c : cases) {
        TrmCamera camera(kTR7M, 16, 8);
        camera.Pipeline(IMG_FMT_MONO8, 8);
        // Decides about the header copy alone; the word at byte 20 is decoded with time codes off
        // as well.
        camera.Settings().bIrig = c.irig;
        // Changed below at bytes 20 to 23, which lie in the first half. The header is copied from
        // the second half, so the word reaches it only through the bytes patched in afterwards.
        Bytes lead = LeadingBlock();
        // Word at byte 20: AE steps 12345, time block valid (bit 30 clear), marker set.
        StoreLE32(&lead[20], 12345u | (1u << 31));
        // Byte 21 of the transfer is the word's second byte: 12345 = 0x3039, bit 0 clear.
        Bytes samples = Pattern(128, 40);
        // The header runs 64 bytes into the samples, so these bytes serve as picture and as header
        // end at once.
        camera.Serve(lead, samples);
        Bytes out(camera.CallerBytes(), kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        const LastFrame& last = camera.cam.m_LastFrame;
        Bytes header(last.m_abFrameHeader, last.m_abFrameHeader + 128);
        if (c.copied) {
            // Bytes 64 to 191 of the transfer: the block's second half and the first 64 samples.
            Bytes expected(lead.begin() + 64, lead.end());
            expected.insert(expected.end(), samples.begin(), samples.begin() + 64);
            // The copy of the transfer is then patched at bytes 5 to 14: this one holds the
            // inverted low bit of transfer byte 21, here 0x30, hence 1.
            expected[5] = 1;  // 1 - (0x30 & 1)
            // Eight bytes from the first half follow at 6 to 13 and one more at 14. The source
            // starts at byte 22, so it takes in the upper half of the word set above, 0x00 and
            // 0x80.
            std::copy(lead.begin() + 22, lead.begin() + 30, expected.begin() + 6);
            expected[14] = lead[30];
            EXPECT_EQ(header, expected) << c.what;
        } else {
            // With time codes off the stored header is all zero.
            EXPECT_EQ(header, Bytes(128, 0)) << c.what;
        }
        // The steps come out without the flag in bit 31, and all three fields hold the same values
        // whether the header was copied or not.
        EXPECT_EQ(last.m_nFrameAeSteps, 12345u) << c.what;
        EXPECT_EQ(last.m_bFrameTimeValid, 1u) << c.what;
        EXPECT_EQ(last.m_nFrameMarker, 1u) << c.what;
    }
}

TEST(ReadOutTRM, CompressedFrames) {
    // Compressed frames: the pipeline on and the camera's compressor.
    auto compressing = [](TrmCamera& camera, uint32_t jpeg) {
        camera.Pipeline(IMG_FMT_BGR24, 24);
        camera.Settings().nJpeg = jpeg;
        // The pipeline and the jpeg setting are not all a compressed frame takes; the firmware
        // block has to show the compressor, bit 11 of the word at byte 76.
        SetWord(camera, 76, 1u << 11);
    };
    {
        // No decoder for any form but the one handed over: nothing written,
        // whatever the work buffers held.
        TrmCamera camera(kTR7M, 16, 8);
        compressing(camera, 1);
        // The reported 428 bytes are the block's 128 plus 300 of compressed data. The count from
        // the port is what tells how long such a frame is.
        camera.Serve(LeadingBlock(), Pattern(300, 2), 428);
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        EXPECT_EQ(camera.Read(out.data()), QV_ERR_NOT_SUPPORTED);
        EXPECT_TRUE(AllAre(out.data(), out.size(), kUntouched));
        // 38400 / 428 gives 89 in whole numbers. The divisor counts the leading block too, and the
        // ratio is stored although the read itself is refused.
        EXPECT_EQ(camera.cam.m_LastFrame.m_nLastCmpRatio, 16u * 8 * 300 / 428);
        ExpectLockBalanced(camera.fake, "compressed 1");
    }
    {
        TrmCamera camera(kTR7M, 16, 8);
        // The one form that is handed over as it came, with no decoding: a 4-byte little-endian
        // length, then the data.
        compressing(camera, 2);
        const Bytes data = Pattern(300, 2);
        camera.Serve(LeadingBlock(), data, 428);
        Bytes out(camera.CallerBytes() + kCanaryBytes, kUntouched);
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE);
        // The length is the reported count less the leading block, 428 - 128, so the caller gets
        // no trace of the block.
        EXPECT_EQ(LoadLE32(out.data()), 300u);
        EXPECT_EQ(Bytes(out.begin() + 4, out.begin() + 304), data);
        EXPECT_TRUE(AllAre(out.data() + 304, out.size() - 304, kUntouched));
    }
}

TEST(ReadOutTRM, UndecodedFrameOnACameraIsTheTransfer) {
    TrmCamera camera(kTR9MH, 16, 8, 8);
    // Planned with the same flag as the read below; without it the plan would describe another
    // transfer.
    const TrmPlan p = camera.Plan(kUndecoded);
    const Bytes t = Pattern(p.transferBytes, 4);
    // The pattern stands for the whole transfer, so its first 128 bytes are the leading block and
    // have to come out in front of the samples.
    camera.Serve({}, t);
    // Sized by the transfer, not by CallerBytes(): an undecoded frame with its dark samples and
    // rounding is larger than the 16 x 8 image.
    Bytes out(p.transferBytes + kCanaryBytes, kUntouched);
    ASSERT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + p.transferBytes), t);
    EXPECT_TRUE(AllAre(out.data() + p.transferBytes, kCanaryBytes, kUntouched));
    // The statistics count the transfer, without the 2048 bytes the request adds.
    EXPECT_EQ(camera.cam.m_Stats.nBytes, p.transferBytes);
}

// ---- The flash-file player's undecoded form: the raw path's corrections
// without the build, packed as the frame's depth asks.

struct FlashCamera : TrmCamera {
    FlashCamera(uint32_t w, uint32_t h, uint32_t darkCols) : TrmCamera(kTR9MH, w, h, darkCols) {
        cam.m_Id.m_nInterface = kInterfaceFlashPlayer;
        // The stored samples have 10 bits too, so at this depth the packed output can be compared
        // without scaling.
        Settings().nPixDepth = 10;
        cam.m_Params.m_bDotCorrection = 0;  // the samples as laid
    }
    // Samples of one polynomial plane: the flash file's planes are the native
    // sensor's, the region at its native origin.
    size_t PlaneSamples() {
        const CameraView view = cam.View();
        // A row of a plane is as wide as the native sensor plus its dark samples, not as wide as
        // the region.
        const uint64_t pitch = NativeSensorWidth({.view = view}) + cam.m_Sensor.m_nDarkCols;
        const RoiOrigin origin = NativeRoiOrigin(view, Settings()).value_or(RoiOrigin{});
        // Reaches from the plane's start to one full row beyond the origin of the region's last
        // row, so the last sample read lies inside even when the region is set off to the right.
        // It depends on the region's height at the time of the call.
        return pitch * (origin.y + Settings().nRoiHeight) + origin.x;
    }
};

TEST(ReadOutTRM, FlashPlayerUndecodedFramePackedAtTheFramesDepth) {
    for (uint32_t depth : {8u, 10u, 12u}) {
        FlashCamera camera(16, 4, 8);
        camera.Settings().nPixDepth = depth;
        // Four rows of 8 dark and 16 picture samples, 96 in all. That divides evenly into the
        // groups of four (120 bytes) and of two (144 bytes) used below.
        const std::vector<uint16_t> samples = qvtest::RandomSamples(24 * 4, 10, 3);
        const Bytes lead = LeadingBlock();
        camera.Serve(lead, qvtest::PackSamples(samples, 10));
        Bytes out(TrmUndecodedBytes(camera.cam.View(), camera.File()) + kCanaryBytes, kUntouched);
        ASSERT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE) << depth;
        Bytes expected = lead;
        if (depth == 8) {
            // The output keeps the upper 8 of 10 bits: 777 becomes 194.
            for (uint16_t s : samples) expected.push_back(static_cast<uint8_t>(s >> 2));
        } else if (depth == 10) {
            Bytes packed(samples.size() * 5 / 4);
            Pack10BitData(packed.data(), samples.data(), static_cast<int32_t>(samples.size()));
            expected.insert(expected.end(), packed.begin(), packed.end());
        } else {
            std::vector<uint16_t> twelve(samples);
            // Scaled up before packing, so 777 becomes 3108 and the two low bits are zero.
            for (uint16_t& s : twelve) s = static_cast<uint16_t>(s << 2);
            Bytes packed(samples.size() * 3 / 2);
            Pack12BitData(packed.data(), twelve.data(), static_cast<int32_t>(twelve.size()));
            expected.insert(expected.end(), packed.begin(), packed.end());
        }
        EXPECT_EQ(Bytes(out.begin(), out.begin() + expected.size()), expected) << depth;
        // The request follows the stored 10-bit form, 128 + 120 bytes in one block, and is the
        // same for all three output depths.
        EXPECT_EQ(camera.fake.reads.at(0).size, 4096u) << depth;
    }
}

TEST(ReadOutTRM, DarkSamplesForTheApplicationThirtyTwoARow) {
    struct Case {
        uint32_t darkCols;
        // The smaller of the camera's dark samples and 32: with 40 the last eight are dropped,
        // with 24 the remaining places are zero.
        uint32_t kept;  // leading samples of each row kept
    };
    const Case cases[] = {{40, 32}, {32, 32}, {24, 24}};
    for (const Case& c : cases) {
        FlashCamera camera(8, 6, c.darkCols);
        // Room for 4 rows of the 6 (the buffer's own height), and a canary.
        ASSERT_TRUE(camera.cam.m_Cal.m_pXCalBuf.Allocate(4 * 32));
        const uint32_t row = 8 + c.darkCols;
        std::vector<uint16_t> samples(row * 6);
        // Below 1000 each value fits 10 bits, and as the frame has at most 48 x 6 = 288 samples
        // each value is its own index, which shows exactly where a wrong sample came from.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i % 1000);
        camera.Serve(LeadingBlock(), qvtest::PackSamples(samples, 10));
        Bytes out(TrmUndecodedBytes(camera.cam.View(), camera.File()), kUntouched);
        ASSERT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE) << c.darkCols;
        const auto xcal = camera.cam.m_Cal.m_pXCalBuf.Span();
        // Rows of the buffer are 32 apart whatever the camera's count. With 24 dark samples the
        // frame's rows are 32 long as well, so row 1 holds 32 to 55 and then eight zeros. Rows 4
        // and 5 of the frame do not fit the buffer and are left out.
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t i = 0; i < 32; ++i)
                ASSERT_EQ(xcal[r * 32 + i], i < c.kept ? samples[r * row + i] : 0)
                    << c.darkCols << " dark samples, row " << r << " sample " << i;
    }
}

TEST(ReadOutTRM, PolynomialPlanesOfTheGainStepOnlyWhenTheyExist) {
    struct Case {
        const char* what;
        // Each gain step has four planes starting at 4 x gain, so gain 14 uses the last ones and
        // gain 15 would index past them.
        uint32_t gain;
        bool corrected;
    };
    const Case cases[] = {{"gain 0: planes 0 to 3", 0, true},
                          {"gain 14: planes 56 to 59", 14, true},
                          {"gain 15: no planes 60 to 63", 15, false}};
    for (const Case& c : cases) {
        FlashCamera camera(16, 4, 8);
        camera.Settings().bNoiseRed = 1;
        camera.Settings().nGain = c.gain;
        // All slots are filled, so at gain 15 the missing planes are the reason for no correction,
        // not an empty buffer.
        for (uint32_t slot = 0; slot < kMultiPointSlots; ++slot) {
            ASSERT_TRUE(camera.cam.m_Cal.m_apMultiPscBuf[slot].Allocate(camera.PlaneSamples()));
            // In each group of four the first three planes are zero and the last holds 0.5, so the
            // result is the same wherever a sample lies.
            for (float& f : camera.cam.m_Cal.m_apMultiPscBuf[slot].Span()) f = slot % 4 == 3 ? 0.5f : 0.0f;
        }
        std::vector<uint16_t> samples(24 * 4, 100);
        // Index 7 is the last dark sample of the first row. It is expected back as 900 with and
        // without the correction.
        samples[7] = 900;
        camera.Serve(LeadingBlock(), qvtest::PackSamples(samples, 10));
        Bytes out(TrmUndecodedBytes(camera.cam.View(), camera.File()), kUntouched);
        ASSERT_EQ(camera.Read(out.data(), 0, kUndecoded), QV_ERR_NONE) << c.what;
        std::vector<uint16_t> expected = samples;
        if (c.corrected) {
            // The fill covers the dark samples as well as the picture: all the 100s turn into 511.
            std::fill(expected.begin(), expected.end(), 511);
            expected[7] = 900;
        }
        std::vector<uint16_t> got(samples.size());
        // The count is in groups of four samples, 96 / 4 = 24, and the leading block in front is
        // stepped over.
        packed::UnpackGroups10(out.data() + kLead, got.size() / 4, got.data());
        EXPECT_EQ(got, expected) << c.what;
    }
}

// ---- Every route inside the caller's image: regions narrower than the
// sensor, binning 0 to 2, each depth, a canary behind the caller's image.

struct CanaryCase {
    const char* what;
    uint32_t interface;
    // Switches the pipeline on for the camera's processed formats. The raw and player routes leave
    // it off and build the image from raw samples.
    bool pipeline;
    uint32_t format, depth;
};

TEST(ReadOutTRM, EveryRouteStaysInsideTheCallersImage) {
    const CanaryCase cases[] = {
        {"processed MONO8", kInterfaceEthernet, true, IMG_FMT_MONO8, 8},
        {"processed BGR24", kInterfaceEthernet, true, IMG_FMT_BGR24, 24},
        {"processed MONO16", kInterfaceEthernet, true, IMG_FMT_MONO16, 10},
        {"processed BGR48", kInterfaceEthernet, true, IMG_FMT_BGR48, 36},
        {"raw MONO8", kInterfaceEthernet, false, IMG_FMT_MONO8, 8},
        {"raw MONO16", kInterfaceEthernet, false, IMG_FMT_MONO16, 16},
        {"raw BGR24", kInterfaceEthernet, false, IMG_FMT_BGR24, 24},
        {"raw XRGB32", kInterfaceEthernet, false, IMG_FMT_XRGB32, 32},
        {"raw-file player MONO8", kInterfaceRawPlayer, false, IMG_FMT_MONO8, 8},
        {"raw-file player BGR24", kInterfaceRawPlayer, false, IMG_FMT_BGR24, 24},
        {"flash-file player MONO16", kInterfaceFlashPlayer, false, IMG_FMT_MONO16, 16},
        {"flash-file player XRGB32", kInterfaceFlashPlayer, false, IMG_FMT_XRGB32, 32},
    };
    for (const CanaryCase& c : cases) {
        for (uint32_t model : {kTR7M, kTR9M, kTR9MH}) {
            for (uint32_t binning : {0u, 1u, 2u}) {
                const std::string what =
                    std::string(c.what) + ", model " + std::to_string(model) + ", binning " + std::to_string(binning);
                TrmCamera camera(model, 96, 48, 8);
                // Depths 24, 32 and 36 are taken as colour images and get a colour camera; 8, 10
                // and 16 stay monochrome.
                camera.cam.m_Id.m_bColor = c.depth > 16 ? 1 : 0;
                camera.cam.m_Id.m_nInterface = c.interface;
                camera.File().nMaxWidth = 192;  // the sensor is wider than the region
                camera.File().nMaxHeight = 96;
                // The region is given in binned pixels: 96 x 48, 48 x 24 and 32 x 16 for binning
                // 0, 1 and 2.
                camera.Settings().nRoiWidth = 96 / (binning + 1);
                camera.Settings().nRoiHeight = 48 / (binning + 1);
                // A start off the left edge, so that rows are cut out of the wider sensor and the
                // offset enters the address arithmetic.
                camera.Settings().nRoiX = 6;
                camera.Settings().nBinning = binning;
                if (c.pipeline) camera.Pipeline(c.format, c.depth);
                // Set again for the routes that skipped Pipeline(); for the processed ones this
                // repeats the same values.
                camera.Settings().nImgFormat = c.format;
                camera.Settings().nPixDepth = c.depth;
                // Has to follow the last change of the settings, as the size of the served data is
                // taken from it.
                const TrmPlan p = camera.Plan();
                // Random bytes stand in for the block and the samples alike, so neither picture
                // nor header has a known content here; the test asks for success, an intact guard
                // strip and a released port.
                camera.Serve({}, RandomBytes(p.requestBytes));
                const size_t n = camera.CallerBytes();
                Bytes out(n + kCanaryBytes, kUntouched);
                EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE) << what;
                EXPECT_TRUE(AllAre(out.data() + n, kCanaryBytes, kUntouched)) << what << ": canary";
                ExpectLockBalanced(camera.fake, what);
            }
        }
    }
}

}  // namespace
