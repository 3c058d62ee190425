// The transfer of old-generation P frames over camera views: the raster's
// geometry, the packed and transferred sizes by firmware and packet payload,
// the plus mode's halved rows and address, the full-width variant, the
// packets' payloads put together, and the frame header kept from the transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "camera/models/interface_types.h"
#include "imaging/readout/p_transfer.h"
#include "platform/byte_order.h"
#include "tests/camera/camera_fixture.h"

namespace {

// Checks how a P-family frame is planned and unpacked, by running tables of cases through
// PlanPTransfer, CompactPackets and KeepPFrameHeader. A TransferCamera holds two sets of settings,
// the camera's current ones in its fixture and the frame's own in `frame`, and a plan draws on
// both. The plan tests change fields on that rig and compare the geometry, sizes and address that
// come back. The last two tests need no plan and work on raw transfer bytes.
constexpr uint32_t kP3Model = 18, kP4Model = 19, kP5Model = 20;

// Plan() takes a fresh view of the fixture at each call, so a test may go on changing settings
// after construction. Region, ratio and sensor width belong to the frame, model and firmware to
// the fixture.
struct TransferCamera {
    TransferCamera(uint32_t model, uint32_t firmware, uint32_t roiW, uint32_t roiH, uint32_t ratio) {
        fixture.id.modelCode = model;
        fixture.id.firmware = firmware;
        frame.Settings.nRoiWidth = roiW;
        frame.Settings.nRoiHeight = roiH;
        frame.Settings.nCmpRatio = ratio;
        frame.nMaxWidth = fixture.file.nMaxWidth = 2048;
    }
    PTransferPlan Plan(int64_t address = 0) const { return PlanPTransfer(fixture.View(), frame, address); }
    qvtest::CameraFixture fixture;
    _CAMERA_FILE frame{};
};

// Samples are packed at 10 bits, rounded up to whole bytes, then scaled by the ratio with
// truncation: 1280 x 33 / 100 gives 422. With payloads of 1260 in packets of 1280, a packed size
// of 1280 needs two packets, so 2560 bytes are transferred and 2520 remain without the tails. Back
// to back, the same 1280 bytes fill one packet exactly.
TEST(PTransferPlan, SizesComeInWholePacketsBackToBackOrWithTheirTailsDropped) {
    struct Case {
        const char* what;
        uint32_t model, firmware, roiW, roiH, ratio;
        uint32_t N, C, S, L;
    };
    const Case cases[] = {
        // 1024 samples of 10 bits are 1280 bytes.
        {"P3 at firmware 72: back to back", kP3Model, 72, 128, 8, 100, 1024, 1280, 1280, 1280},
        {"P3 at firmware 73: payloads of 1260", kP3Model, 73, 128, 8, 100, 1024, 1280, 2560, 2520},
        {"P3 at half the size, firmware 72", kP3Model, 72, 128, 8, 50, 1024, 640, 1280, 1280},
        {"P3 at half the size, firmware 73", kP3Model, 73, 128, 8, 50, 1024, 640, 1280, 1260},
        // 1000 samples: 1250 bytes fit one packet of 1260 but not of 1240.
        {"P5 payload 1260", kP5Model, 150, 100, 10, 100, 1000, 1250, 1280, 1260},
        {"P4 payload 1240", kP4Model, 150, 100, 10, 100, 1000, 1250, 2560, 2480},
        {"P4 back to back", kP4Model, 72, 100, 10, 100, 1000, 1250, 1280, 1280},
        // (10 N + 7) / 8 rounds up to whole bytes before the ratio.
        {"three samples", kP3Model, 73, 3, 1, 100, 3, 4, 1280, 1260},
        {"ratio above 100", kP3Model, 73, 128, 8, 200, 1024, 2560, 3840, 3780},
        {"ratio truncates", kP3Model, 73, 128, 8, 33, 1024, 422, 1280, 1260},
    };
    for (const Case& c : cases) {
        const TransferCamera cam(c.model, c.firmware, c.roiW, c.roiH, c.ratio);
        const PTransferPlan p = cam.Plan();
        EXPECT_TRUE(p.Sound()) << c.what;
        EXPECT_EQ(p.N, c.N) << c.what;
        EXPECT_EQ(p.C, c.C) << c.what;
        EXPECT_EQ(p.S, c.S) << c.what;
        EXPECT_EQ(p.L, c.L) << c.what;
        EXPECT_EQ(p.packets, c.firmware > 72) << c.what;
        // A ratio above 100 enlarges the packed size, 1280 to 2560 at 200, and still does not
        // count as compressed.
        EXPECT_EQ(p.compressed, c.ratio < 100) << c.what;
    }
}

// Binning 1 doubles both sides of the region, 64 x 16 to 128 x 32. Dark columns widen only the raw
// rows, giving 72 x 16 = 1152 samples for a picture still 64 wide. The plus mode halves the rows
// and the address together.
TEST(PTransferPlan, GeometryFollowsBinningDarkColumnsAndTheCurrentPlusMode) {
    struct Case {
        const char* what;
        uint32_t binning, darkCols;
        bool currentPlus, framePlus;
        int64_t address;
        uint32_t W, H, rawW, N;
        int64_t planAddress;
    };
    // The address is halved by a division that truncates: -3 gives -1, where an arithmetic right
    // shift would give -2.
    const Case cases[] = {
        {"plain", 0, 0, false, false, 4096, 64, 16, 64, 1024, 4096},
        {"binned", 1, 0, false, false, 4096, 128, 32, 128, 4096, 4096},
        {"dark columns", 0, 8, false, false, 4096, 64, 16, 72, 1152, 4096},
        // The plus mode of the camera's current settings, not the frame's.
        {"current plus mode", 0, 0, true, false, 4096, 64, 8, 64, 512, 2048},
        {"frame's plus mode alone", 0, 0, false, true, 4096, 64, 16, 64, 1024, 4096},
        {"odd address halved", 0, 0, true, false, 4097, 64, 8, 64, 512, 2048},
        {"negative address halved toward zero", 0, 0, true, false, -3, 64, 8, 64, 512, -1},
    };
    for (const Case& c : cases) {
        TransferCamera cam(kP3Model, 150, 64, 16, 100);
        cam.frame.Settings.nBinning = c.binning;
        cam.fixture.darkCols = c.darkCols;
        // The two plus flags are set independently, so a plan that read the frame's flag in place
        // of the camera's would fail both cases that set just one of them at address 4096.
        cam.fixture.file.Settings.bPlus = c.currentPlus ? 1 : 0;
        cam.frame.Settings.bPlus = c.framePlus ? 1 : 0;
        const PTransferPlan p = cam.Plan(c.address);
        EXPECT_EQ(p.W, c.W) << c.what;
        EXPECT_EQ(p.H, c.H) << c.what;
        EXPECT_EQ(p.rawW, c.rawW) << c.what;
        EXPECT_EQ(p.N, c.N) << c.what;
        EXPECT_EQ(p.address, c.planAddress) << c.what;
        EXPECT_FALSE(p.fullWidth) << c.what;
    }
}

// The P4 sends the sensor's dark rows ahead of the region (half of them in
// plus mode), in its full-width variant and out of it: its frame in camera
// memory holds (H + dark rows) rows, and its read-out drops them.
TEST(PTransferPlan, TheP4SendsItsDarkRowsAndItsFullWidthVariantTheSensorWidth) {
    // Dark rows count among the rows transferred but not among the picture's. Variant 2 in plus
    // mode gives 10 / 2 + 8 / 2 = 9 rows of 200 + 40 samples, 2160 in all. The P5 is given the
    // same 8 dark rows and still plans 10.
    struct Case {
        const char* what;
        uint32_t model, variant;
        bool plus;
        bool fullWidth;
        uint32_t W, H, rawRows, N;
    };
    // Region 50 x 10 of a 200-wide sensor, 40 dark columns, 8 dark rows.
    const Case cases[] = {
        {"P4 variant 2", kP4Model, 2, false, true, 200, 10, 18, 18 * 240},
        {"P4 variant 2 in plus mode: half the rows and dark rows", kP4Model, 2, true, true, 200, 5, 9, 9 * 240},
        {"P4 variant 1", kP4Model, 1, false, false, 50, 10, 18, 18 * 90},
        {"P4 variant 1 in plus mode", kP4Model, 1, true, false, 50, 5, 9, 9 * 90},
        {"P5 variant 2: no such variant", kP5Model, 2, false, false, 50, 10, 10, 10 * 90},
    };
    for (const Case& c : cases) {
        TransferCamera cam(c.model, 150, 50, 10, 100);
        cam.fixture.darkCols = 40;
        cam.fixture.darkRows = 8;
        cam.frame.nMaxWidth = 200;
        cam.frame.nSensorVariant = c.variant;
        cam.fixture.file.Settings.bPlus = c.plus ? 1 : 0;
        const PTransferPlan p = cam.Plan();
        EXPECT_EQ(p.fullWidth, c.fullWidth) << c.what;
        EXPECT_EQ(p.W, c.W) << c.what;
        EXPECT_EQ(p.H, c.H) << c.what;
        EXPECT_EQ(p.rawW, c.W + 40) << c.what;
        EXPECT_EQ(p.rawRows, c.rawRows) << c.what;
        EXPECT_EQ(p.N, c.N) << c.what;
    }
}

// Plan() returns normally for these inputs, so a caller has to ask Sound() before using the sizes.
// A region of 0x10000 x 0x10000 holds 2^32 samples, one more than the largest 32-bit count.
TEST(PTransferPlan, FramesOfNoSizeOrBeyondThirtyTwoBitsAreUnsound) {
    struct Case {
        const char* what;
        uint32_t model, roiW, roiH, ratio;
    };
    const Case cases[] = {
        {"no rows", kP3Model, 64, 0, 100},   {"no columns", kP3Model, 0, 16, 100},
        {"ratio 0", kP3Model, 64, 16, 0},    {"beyond 32 bits", kP3Model, 0x10000, 0x10000, 100},
        {"not a P camera", 11, 64, 16, 100},
    };
    for (const Case& c : cases) {
        const TransferCamera cam(c.model, 150, c.roiW, c.roiH, c.ratio);
        EXPECT_FALSE(cam.Plan().Sound()) << c.what;
    }
}

TEST(PTransferPlan, TheRawFilePlayerIsNamed) {
    TransferCamera cam(kP3Model, 150, 64, 16, 100);
    EXPECT_FALSE(cam.Plan().player);
    cam.fixture.id.interfaceType = kInterfaceRawPlayer;
    EXPECT_TRUE(cam.Plan().player);
}

// The payloads are closed up within the same buffer and the new length is returned, 3 x 1260 =
// 3780 for the first case. Each packet moves back by the tails before it: packet 1 by only 20
// bytes, so its old and new places overlap and the copy must allow for that.
TEST(PPackets, ThePayloadsFollowEachOtherAndTheTailsAreGone) {
    struct Case {
        uint32_t payload, packets;
    };
    for (const Case c : {Case{1260, 3}, Case{1240, 3}, Case{1260, 1}, Case{1240, 40}}) {
        std::vector<uint8_t> data(size_t{c.packets} * kPPacketBytes);
        // The pattern starts 7 higher in each packet, so a payload copied from the wrong packet
        // shows, and a kept 0xCC tail breaks the rising sequence.
        for (uint32_t i = 0; i < c.packets; ++i)
            for (uint32_t b = 0; b < kPPacketBytes; ++b)
                data[size_t{i} * kPPacketBytes + b] = b < c.payload ? static_cast<uint8_t>(i * 7 + b) : 0xCC;
        const uint32_t L = CompactPackets(data.data(), c.packets * kPPacketBytes, c.payload);
        ASSERT_EQ(L, c.packets * c.payload);
        for (uint32_t i = 0; i < c.packets; ++i)
            for (uint32_t b = 0; b < c.payload; ++b)
                ASSERT_EQ(data[size_t{i} * c.payload + b], static_cast<uint8_t>(i * 7 + b))
                    << "packet " << i << " byte " << b << " of payload " << c.payload;
    }
}

// The header is copied when an IRIG input is present with IRIG on, or for the raw-file player, and
// zeroed otherwise. Word 4 is read from the transfer even when the header is cleared: 0x80000123
// gives 0x123 steps and, from its top bit, the marker. The marker also depends on its setting and
// on the hardware version, 128 passing and 127 not.
TEST(PFrameHeader, KeptWhenStampedElseClearedAndWordFourReadEitherWay) {
    struct Case {
        const char* what;
        bool irigInput, irigOn, player, markerCfg;
        uint32_t hwVersion;
        bool kept;
        uint32_t marker;
    };
    const Case cases[] = {
        {"IRIG input with IRIG on", true, true, false, true, 128, true, 1},
        {"IRIG on without an input", false, true, false, true, 128, false, 1},
        {"IRIG input with IRIG off", true, false, false, true, 128, false, 1},
        {"the raw-file player", false, false, true, false, 128, true, 0},
        {"marker on an older body", true, true, false, true, 127, true, 0},
    };
    for (const Case& c : cases) {
        qvtest::CameraFixture fixture;
        fixture.id.modelCode = kP3Model;
        fixture.id.irigInput = c.irigInput ? 1 : 0;
        fixture.id.hwVersion = c.hwVersion;
        fixture.id.interfaceType = c.player ? kInterfaceRawPlayer : 0;
        fixture.file.Settings.bIrig = c.irigOn ? 1 : 0;
        fixture.file.Settings.nMarkerCfg = c.markerCfg ? 1 : 0;
        std::vector<uint8_t> transfer(256);
        for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = static_cast<uint8_t>(i + 1);
        StoreLE32(&transfer[16], 0x80000123);
        LastFrame last;
        // The 7 is a value the call must not touch, and the 0x55 fill below proves that the zeros
        // of a cleared header were written by the call.
        last.m_bFrameTimeValid = 7;
        std::fill(std::begin(last.m_abFrameHeader), std::end(last.m_abFrameHeader), 0x55);
        KeepPFrameHeader(fixture.View(), transfer.data(), last);
        for (size_t i = 0; i < kFrameHeaderBytes; ++i)
            ASSERT_EQ(last.m_abFrameHeader[i], c.kept ? transfer[i] : 0) << c.what << " byte " << i;
        EXPECT_EQ(last.m_nFrameAeSteps, 0x123u) << c.what;
        EXPECT_EQ(last.m_nFrameMarker, c.marker) << c.what;
        EXPECT_EQ(last.m_bFrameTimeValid, 7u) << c.what << ": the time block's validity is left";
    }
}

}  // namespace
