// The J transport with the in-process camera: the records it fills, the
// identity record it gives the driver, the merge flags without a firmware block,
// its image ports, the reads that send only their request, segment counts from
// the image geometry, and what a loss does.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ports/jge/jg_bit_port.h"
#include "ports/jge/jg_image_rules.h"
#include "tests/ports/pg_test_port.h"
#include "tests/ports/port_test_support.h"

namespace {

using qvsim::StreamFault;
using qvtest::CommandsWithCode;
using qvtest::Word;
using CTestJGPort = qvtest::TTestPort<CJGBitPort>;

// Byte offsets into m_Sent.m_abLastSettings, the port's copy of the last settings record; each
// field is stored as a 32-bit little-endian word. The port takes its geometry and options from
// this copy, so a test changes a setting by writing here instead of sending a settings command.
constexpr size_t kRoiWidth = 24, kRoiHeight = 28, kExpMode = 464, kPipeFlags = 724, kDgrSize = 752, kJpeg = 892;
// Offsets from the first byte of a request datagram. Port and flags are 16-bit fields read with
// Half, the others 32-bit words read with Word. Words 12 and 16 have other meanings in a live
// request than in a memory request, so the kLive and kMem names must not be mixed.
constexpr size_t kReqPort = 10, kReqFlags = 8, kLiveMode2 = 12, kLiveHint = 16;
constexpr size_t kMemLow = 12, kMemHigh = 16, kMemFlags = 20, kMemHint = 24, kMemPreRead = 32;
// Parameter number that a CMD_SET_PARAMETER datagram carries at offset 8 when it changes the
// pipeline; the new value follows at offset 12.
constexpr uint32_t kParamPipe = 63;

// Reads a 16-bit little-endian field. There is no length check, so the datagram must reach at
// least to offset + 1.
uint16_t Half(const qvsim::Datagram& d, size_t offset) {
    return static_cast<uint16_t>(d[offset] | (d[offset + 1] << 8));
}

// Fixture with one simulated camera and one port joined to it. Tests that go through several
// cameras or firmware versions build their own local pair instead, so that command logs, faults
// and port state do not leak from one row to the next.
class JTransport : public testing::Test {
protected:
    // Only the camera is prepared here. Opening is left to the test, which can first choose model
    // and firmware or alter the camera's blocks, as the identity record test does with
    // vendorInfo[20].
    void SetUp() override { qvtest::MakePCamera(camera_); }

    // The port opened on a camera of that model (index 5: image ports 1326 and
    // 1327), its settings zero but for the datagram size and a window of 100 x 30
    // (3000 bytes at 8 bits).
    void Open(uint32_t model, uint32_t firmware = 150) {
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(model, 0xA0004);
        record.nFirmware = firmware;
        // A fatal assertion leaves only this helper, not the calling test, so after a failed open
        // the test still runs on and may report further failures that follow from this one.
        ASSERT_TRUE(port_.Open(&record));
        // A copy that is still all 0xFF counts as never written and its options read as unset.
        // Zeroing it first makes it a written record, in which just the fields set by the test
        // differ from zero.
        memset(port_.m_Sent.m_abLastSettings, 0, sizeof port_.m_Sent.m_abLastSettings);
        Set(kDgrSize, 1448);
        Set(kRoiWidth, 100);
        Set(kRoiHeight, 30);
    }
    void Set(size_t offset, uint32_t value) { StoreLE32(port_.m_Sent.m_abLastSettings + offset, value); }
    // The defaults for low, high and flags are three different values, so a test can tell whether
    // each landed in its own word of the request. Buffer and byte count start with marker values:
    // a byte still 0xEE was not written, and a count other than 0xDEAD was really set by the port.
    int Read(uint32_t size, int mode, uint32_t low = 0x4000, uint32_t high = 7, uint32_t flags = 3) {
        buffer_.assign(size, 0xEE);
        bytes_ = 0xDEAD;
        return port_.ReadImage(low, high, flags, buffer_.data(), size, mode, 0, &bytes_);
    }
    // Compares only the first count bytes with the frame the camera sent last, which allows for
    // reads cut short by the buffer or by the segment count. A frame shorter than count is a
    // failure; buffer_ itself must hold at least count bytes.
    bool ImageArrived(uint32_t count) const {
        const std::vector<uint8_t> image = camera_.FrameBytes(camera_.LastFrame());
        return image.size() >= count && std::equal(buffer_.begin(), buffer_.begin() + count, image.begin());
    }

    // Must stay declared before port_: members are built in this order and destroyed in reverse,
    // and the port is constructed from the camera and talks to it.
    qvsim::CSimCamera camera_;
    CTestJGPort port_{camera_};
    std::vector<uint8_t> buffer_;
    uint32_t bytes_ = 0;
};

// ---- records ----

_QV_ENUMITEMEX Found() {
    // Starting record for GetEnumInfo. Port 1028 differs from the 2000 the camera reports in the
    // next test, so the result shows which of the two was kept.
    _QV_ENUMITEMEX item = qvtest::DiscoveredRecord(0xA0000);
    item.nCmdPort = 1028;  // as Enumerate puts the plug-in's command port
    return item;
}

TEST_F(JTransport, RecordsAreFilledTheJWay) {
    struct Case {
        const char* what;
        uint16_t modelNumber, subModel, hwVersion;
        uint16_t expMode2Word;
        uint32_t model, subModelAfter;
        uint32_t expMode2, feature80;
    };
    // The stored model number is one below the type in the row's name. For type 10 the sub-model
    // then decides the model code and is itself rewritten: 8 gives model 22 with sub-model 2, 12
    // gives 24 with 3, 5 gives 9 with 1. Hardware version 121 is the only row without bFeature80;
    // 122 and 0x0120 (288) have it.
    const Case cases[] = {
        {"type 10, sub-model 8", 9, 8, 0x0120, 1, 22, 2, 1, 1},
        {"type 10, sub-model 3", 9, 3, 121, 1, 10, 3, 1, 0},
        {"type 10, sub-model 12", 9, 12, 122, 0, 24, 3, 0, 1},
        {"type 10, sub-model 5", 9, 5, 122, 1, 9, 1, 1, 1},
        {"type 26", 25, 0, 122, 1, 26, 0, 1, 1},
        {"type 9", 8, 0, 122, 1, 9, 0, 0, 1},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(
            camera, {.modelNumber = c.modelNumber, .subModel = c.subModel, .firmware = 150, .hwVersion = c.hwVersion});
        // Source of the expected bExpMode2: the rows with 1 here end with 1 and those with 0 end
        // with 0, although the firmware bit set on the next line is the same for all of them.
        StoreLE16(&camera.vendorInfo[316], c.expMode2Word);
        StoreLE32(&camera.fwInfo[18 * 4], 1u << 19);  // it merges exposure mode 2: the word stays
        StoreLE16(&camera.vendorInfo[398], 1);        // would be "cannot compress" on a P camera
        // Item 52 must replace the command port found earlier and item 53 must become nWord128.
        // Item 33 also gets a non-zero value, so the zero expected in nDiskSizeLow cannot come
        // from an empty answer.
        camera.infoItems[52] = {2000, 0};
        camera.infoItems[53] = {0x1234, 0};
        camera.infoItems[33] = {0x30000, 0};
        CTestJGPort port(camera);
        _QV_ENUMITEMEX item = Found();
        ASSERT_TRUE(port.GetEnumInfo(&item)) << c.what;
        EXPECT_EQ(item.nState, 356u) << c.what;
        EXPECT_EQ(item.nModelCode, c.model) << c.what;
        EXPECT_EQ(item.nSubModel, c.subModelAfter) << c.what;
        EXPECT_EQ(item.bExpMode2, c.expMode2) << c.what;
        EXPECT_EQ(item.bFeature80, c.feature80) << c.what;
        EXPECT_EQ(item.bNoCompression, 0u) << c.what;
        EXPECT_EQ(item.nCmdPort, 2000u) << c.what;
        EXPECT_EQ(item.nWord128, 0x1234u) << c.what;
        EXPECT_EQ(item.nIpMask, 0xFFFFFF00u) << c.what;
        EXPECT_EQ(item.nDiskSizeLow, 0u) << c.what << ": no recorder disk";
        EXPECT_STREQ(item.szName, "Cam_0000012345") << c.what;
        EXPECT_TRUE(CommandsWithCode(camera, CMD_GET_HARDWARE_ERROR_CODE).empty()) << c.what;
    }
}

// Losing the info items is not fatal: GetEnumInfo still succeeds. The command port falls back to
// the 1028 already in the record rather than to 0, while nWord128 and the IP mask, which have no
// earlier value to keep, stay 0.
TEST_F(JTransport, ACameraThatCannotTellItsCommandPortKeepsTheOneFound) {
    qvsim::CSimCamera camera;
    qvtest::MakePCamera(camera, {.modelNumber = 9, .subModel = 3});
    camera.Script({qvsim::Fault::Status, CMD_GET_INFO, 4, 1000});
    camera.Rescript({{qvsim::Fault::Status, CMD_GET_INFO, 4, 1000}});
    CTestJGPort port(camera);
    _QV_ENUMITEMEX item = Found();
    ASSERT_TRUE(port.GetEnumInfo(&item));
    EXPECT_EQ(item.nCmdPort, 1028u);
    EXPECT_EQ(item.nWord128, 0u);
    EXPECT_EQ(item.nIpMask, 0u);
}

// Model numbers above 14 are lowered by 6, so 15 becomes 9 and 30 becomes 24, while 14 and below
// stay. The step must be applied once only: a second pass would turn that 24 into 18.
TEST_F(JTransport, TheIdentityRecordCountsModelsFromTheOldFamiliesAbove14) {
    struct Case {
        uint16_t model, adjusted;
    };
    for (const Case& c : {Case{14, 14}, Case{15, 9}, Case{0, 0}, Case{30, 24}}) {
        _VENDOR_INFO info{};
        info.wModel = c.model;
        info.wFirmware = 50;
        info.wNoCompression = 1;
        CJGBitPort::AdjustVendorInfo(&info);
        EXPECT_EQ(info.wModel, c.adjusted) << c.model;
        EXPECT_EQ(info.wNoCompression, 1) << "word 398 is not touched";
    }
    // The same adjustment has to happen on the way through ReadWriteEEPROM: the camera stores 20
    // and the caller reads 14. The byte is changed before the port is opened.
    camera_.vendorInfo[20] = 20;
    Open(22);
    _VENDOR_INFO read{};
    ASSERT_TRUE(port_.ReadWriteEEPROM(0, &read, sizeof read));
    EXPECT_EQ(read.wModel, 14);
}

TEST_F(JTransport, WithoutAFirmwareBlockTheMergeFlagsFollowModelAndFirmware) {
    struct Case {
        uint32_t model, subModel, firmware;
        bool xdr, exdr;
    };
    // Firmware 124 is the lowest shown that merges; 123 gives neither flag for the same model 9.
    // Sub-model 3 of model 9 and model 11 get exdr alone, while models 21 and 26 get nothing even
    // at firmware 200.
    const Case cases[] = {
        {9, 2, 124, true, true},  {9, 3, 124, false, true},  {9, 2, 123, false, false},
        {10, 0, 124, true, true}, {11, 0, 124, false, true}, {21, 0, 200, false, false},
        {22, 0, 124, true, true}, {24, 0, 124, true, true},  {26, 0, 200, false, false},
    };
    for (const Case& c : cases) {
        const qvport::MergeFlags flags = qvport::JMergeFlagsWithoutBlock(c.model, c.subModel, c.firmware);
        EXPECT_EQ(flags.xdr, c.xdr) << c.model << "/" << c.subModel << " fw " << c.firmware;
        EXPECT_EQ(flags.exdr, c.exdr) << c.model << "/" << c.subModel << " fw " << c.firmware;
    }
    // At open: without the block, and with one (whose bits then decide).
    for (const bool withBlock : {false, true}) {
        // Same model, sub-model and firmware as the first row above, so without a block both flags
        // come out 1. With word 0 set to 1 the block counts as present, and since its merge bits
        // are clear both flags must be 0 despite the firmware.
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        StoreLE32(&camera.fwInfo[0], withBlock ? 1 : 0);
        CTestJGPort port(camera);
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(9, 0xA0004);
        record.nFirmware = 124;
        record.nSubModel = 2;
        ASSERT_TRUE(port.Open(&record));
        EXPECT_EQ(port.m_Id.m_bCamXdr, withBlock ? 0u : 1u);
        EXPECT_EQ(port.m_Id.m_bCamExdr, withBlock ? 0u : 1u);
    }
}

// ---- image reads ----

TEST_F(JTransport, ReadsByTheModeTable) {
    struct Case {
        const char* what;
        int mode;
        uint8_t code;  // the request sent
        bool received;
        uint16_t port;
        uint32_t liveMode2;
    };
    const Case cases[] = {
        {"memory read", 0, CMD_READ_MEMORY, true, 1327, 0},
        {"live read", 1, CMD_READ_LIVE_IMAGE, true, 1326, 0},
        {"live read 2", 2, CMD_READ_LIVE_IMAGE, true, 1326, 1},
        {"memory request alone", 3, CMD_READ_MEMORY, false, 1327, 0},
        {"memory request alone from 4", 4, CMD_READ_MEMORY, false, 1327, 0},
        {"live request alone", 5, CMD_READ_LIVE_IMAGE, false, 1326, 0},
        {"live request alone of 2", 6, CMD_READ_LIVE_IMAGE, false, 1326, 1},
    };
    Open(22);
    camera_.imageBytes = 3000;
    for (const Case& c : cases) {
        // Camera and port are shared by all rows, so ports and requests are counted before the
        // read and only the increase is checked.
        const size_t opened = port_.images.OpenedPorts().size();
        const size_t sent = CommandsWithCode(camera_, c.code).size();
        ASSERT_EQ(Read(3000, c.mode), PO_ERR_NONE) << c.what;
        EXPECT_EQ(bytes_, 3000u) << c.what;
        const auto requests = CommandsWithCode(camera_, c.code);
        ASSERT_EQ(requests.size() - sent, 1u) << c.what;
        EXPECT_EQ(Half(requests.back(), kReqPort), c.port) << c.what;
        EXPECT_EQ(port_.images.OpenedPorts().size() - opened, c.received ? 1u : 0u) << c.what;
        if (c.code == CMD_READ_MEMORY) {
            EXPECT_EQ(Word(requests.back(), kMemLow), 0x4000u) << c.what;
            EXPECT_EQ(Word(requests.back(), kMemHigh), 7u) << c.what;
            EXPECT_EQ(Word(requests.back(), kMemFlags), 3u) << c.what;
        } else {
            EXPECT_EQ(Word(requests.back(), kLiveMode2), c.liveMode2) << c.what;
        }
        if (c.received) {
            EXPECT_TRUE(ImageArrived(3000)) << c.what;
        }
    }
}

TEST_F(JTransport, RequestsAloneCarryFlagsAndHintsOnlyWhereTheCameraTakesThem) {
    struct Case {
        const char* what;
        int mode;
        bool newGen;
        uint32_t firmware, jpeg;
        uint8_t flags;
        uint32_t hint;
        uint32_t bytes;
    };
    // A hint goes out only to the new generation from firmware 108 on: uncompressed it is the size
    // itself, and for the grey compressed row 6000 * 3 / 2 = 9000. Compression also sets bit 0 of
    // the flags byte, 0x08 to 0x09. The reported size is then the camera's answer of 5000 rounded
    // up to a multiple of 512, which is 5120.
    const Case cases[] = {
        {"firmware 107", 3, true, 107, 0, 0x08, 0, 6000},
        {"firmware 108", 3, true, 108, 0, 0x08, 6000, 6000},
        {"old generation", 3, false, 200, 0, 0x08, 0, 6000},
        {"compressed, grey", 0x40000003, true, 108, 1, 0x09, 9000, 5120},
        {"compressed, without the hint", 5, false, 200, 1, 0x09, 0, 5120},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        camera.sizeAnswer = 5000;
        CTestJGPort port(camera);
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(22, 0xA0004);
        record.nFirmware = c.firmware;
        ASSERT_TRUE(port.Open(&record));
        memset(port.m_Sent.m_abLastSettings, 0, sizeof port.m_Sent.m_abLastSettings);
        StoreLE32(port.m_Sent.m_abLastSettings + kJpeg, c.jpeg);
        // A camera that merges pairs in mode 3: a request alone still carries no pre-read words.
        StoreLE32(port.m_Sent.m_abLastSettings + kExpMode, 3);
        StoreLE32(port.m_Sent.m_abLastSettings + kPipeFlags, 0x80000000);
        port.m_Id.m_bCamExdr = 1;
        // Leaves 1, 2 and 3 as pre-read words, values that would be visible in the request if they
        // were carried over; the three words are expected to be 0.
        port.PreReadImage(1, 2, 3);
        port.m_Id.m_bNewGeneration = c.newGen;
        uint32_t bytes = 0;
        std::vector<uint8_t> buffer(6000, 0xEE);
        ASSERT_EQ(port.ReadImage(0x4000, 0, 0, buffer.data(), 6000, c.mode, 0, &bytes), PO_ERR_NONE) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
        // The mask removes the option bits in the upper half, so 0x40000003 is judged as mode 3, a
        // memory request.
        const bool live = (c.mode & 0xFFFF) >= 5;
        const auto request = CommandsWithCode(camera, live ? CMD_READ_LIVE_IMAGE : CMD_READ_MEMORY).at(0);
        EXPECT_EQ(request[2], c.flags) << c.what;
        EXPECT_EQ(Word(request, live ? kLiveHint : kMemHint), c.hint) << c.what;
        if (!live) {
            EXPECT_EQ(Half(request, kReqFlags), (c.mode & 0x40000000) ? 1 : 0) << c.what;
            for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Word(request, kMemPreRead + 4 * k), 0u) << c.what;
        }
        EXPECT_TRUE(port.images.OpenedPorts().empty()) << c.what;
        EXPECT_EQ(buffer, std::vector<uint8_t>(6000, 0xEE)) << c.what;
    }
}

// With exposure mode 3, the exdr flag and bit 31 of the pipeline flags set, a mode 1 read behaves
// like a request alone: it succeeds and sends one request but opens no image port, unlike the
// plain mode 1 read in the mode table.
TEST_F(JTransport, AMergedLiveReadMarksItsRequestOnlyWhenCompressed) {
    Open(22);
    port_.m_Id.m_bCamExdr = 1;
    Set(kExpMode, 3);
    Set(kPipeFlags, 0x80000000);
    for (const uint32_t jpeg : {0u, 1u}) {
        Set(kJpeg, jpeg);
        const size_t before = CommandsWithCode(camera_, CMD_READ_LIVE_IMAGE).size();
        ASSERT_EQ(Read(4000, 1), PO_ERR_NONE);
        const auto requests = CommandsWithCode(camera_, CMD_READ_LIVE_IMAGE);
        ASSERT_EQ(requests.size() - before, 1u);
        EXPECT_EQ(requests.back()[2], jpeg ? 0x09 : 0x08);
    }
    EXPECT_TRUE(port_.images.OpenedPorts().empty());
}

TEST_F(JTransport, SegmentCountsFromTheImageGeometry) {
    struct Case {
        const char* what;
        uint32_t model;
        bool newGen, colour;
        uint32_t firmware;
        uint32_t width, height, format, binning, depth, preview, pipe;
        int32_t mode;
        uint32_t bytes, datagram, segments;
    };
    // Segments are image bytes over the datagram size less 8, rounded up: 1280 * 1024 / 7992 gives
    // 165. The J4 adds 40 columns, so 1320 * 1024 * 10 / 8 gives 212, or 170 at 8 bits with the
    // 12-bit pipeline. The colour preview rounds before doubling: 307200 / 1440 gives 214, then
    // 428, not 427. The 5000000 bytes are far too many to match any geometry, so a count taken
    // from the size by mistake would show.
    const Case cases[] = {
        {"J7, format 0, 8 bits", 22, true, false, 100, 1280, 1024, 0, 0, 0, 0, 0, 0, 5000000, 8000, 165},
        {"J7 taking the size", 22, true, false, 108, 1280, 1024, 0, 0, 0, 0, 0, 0, 1000000, 8000, 126},
        {"J4, 40 dark columns at 10 bits", 10, true, false, 100, 1280, 1024, 0, 0, 0, 0, 0, 0, 5000000, 8000, 212},
        {"J4 with the 12-bit pipeline", 10, true, false, 100, 1280, 1024, 0, 0, 0, 0, 0x80000000, 0, 5000000, 8000,
         170},
        {"J7 colour format 2", 22, true, true, 100, 640, 480, 2, 0, 0, 0, 0, 0, 5000000, 1448, 640},
        {"J7 colour format 3 at 10 bits", 22, true, true, 100, 640, 480, 3, 0, 0, 0, 0, 0, 5000000, 1448, 800},
        {"J6 grey 16 at 12 bits", 21, true, false, 100, 640, 480, 1, 0, 0, 0, 0, 0, 5000000, 1448, 320},
        {"J7 colour preview counts twice", 22, true, true, 100, 640, 480, 2, 0, 0, 1, 0, 1, 5000000, 1448, 428},
        {"J7 colour preview binned", 22, true, true, 100, 640, 480, 2, 1, 0, 1, 0, 1, 5000000, 1448, 640},
        {"old J3 at 10 bits", 9, false, false, 100, 640, 480, 0, 0, 8, 0, 0, 0, 5000000, 1448, 267},
        {"old J6 at 12 bits", 21, false, false, 100, 640, 480, 0, 0, 8, 0, 0, 0, 5000000, 1448, 320},
        {"old J8 at depth 9", 24, false, false, 100, 640, 480, 0, 0, 9, 0, 0, 0, 5000000, 1448, 240},
        {"old J8 at depth 8", 24, false, false, 100, 640, 480, 0, 0, 8, 0, 0, 0, 5000000, 1448, 214},
        {"old J8 preview", 24, false, false, 100, 640, 480, 0, 0, 12, 1, 0, 1, 5000000, 1448, 214},
        {"old J4 takes the size", 10, false, false, 100, 640, 480, 0, 0, 12, 0, 0, 0, 100000, 1448, 70},
    };
    for (const Case& c : cases) {
        PortIdentity id;
        id.m_nModel = c.model;
        id.m_bNewGeneration = c.newGen;
        id.m_bColorSensor = c.colour;
        id.m_nFwVersion = c.firmware;
        qvport::TransferSettings s;
        s.roiWidth = c.width;
        s.roiHeight = c.height;
        s.imgFormat = c.format;
        s.binning = c.binning;
        s.pixDepth = c.depth;
        s.prevMode = c.preview;
        s.pipeFlags = c.pipe;
        EXPECT_EQ(qvport::JSegmentCount(id, s, c.bytes, c.datagram, qvport::JSizeHint(id), c.mode), c.segments)
            << c.what;
    }
}

TEST_F(JTransport, AJ7FrameOfItsGeometryArrivesWhole) {
    struct Case {
        uint32_t model, segments;
    };
    // 1280 x 1024 at 8000-byte datagrams: 165 segments; the J4 reads 40 dark columns at 10 bits: 212.
    for (const Case& c : {Case{22, 165}, Case{10, 212}}) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        camera.imageDatagramBytes = 8000;
        // The frame has exactly the size its geometry gives, so the last segment is a short one:
        // 164 full segments of 7992 bytes leave 32 bytes for the 165th on model 22, and 211 leave
        // 3288 for the 212th on model 10.
        camera.imageBytes = c.model == 22 ? 1310720 : 1689600;
        CTestJGPort port(camera);
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(c.model, 0xA0004);
        // Below 108 a new-generation camera takes no size hint, which makes the port count
        // segments from the window instead of from the caller's size.
        record.nFirmware = 100;
        ASSERT_TRUE(port.Open(&record));
        memset(port.m_Sent.m_abLastSettings, 0, sizeof port.m_Sent.m_abLastSettings);
        StoreLE32(port.m_Sent.m_abLastSettings + kDgrSize, 8000);
        StoreLE32(port.m_Sent.m_abLastSettings + kRoiWidth, 1280);
        StoreLE32(port.m_Sent.m_abLastSettings + kRoiHeight, 1024);
        port.m_Id.m_bNewGeneration = 1;
        std::vector<uint8_t> buffer(camera.imageBytes);
        uint32_t bytes = 0;
        ASSERT_EQ(port.ReadImage(0, 0, 0, buffer.data(), camera.imageBytes, 0, 0, &bytes), PO_ERR_NONE);
        EXPECT_EQ(bytes, camera.imageBytes);
        EXPECT_EQ(port.m_Stats.m_nSegsReceived, c.segments) << c.model;
        EXPECT_EQ(buffer, camera.FrameBytes(camera.LastFrame())) << c.model;
    }
}

TEST_F(JTransport, AGeometryLargerThanTheBufferStopsAtItsEnd) {
    Open(22, 100);
    port_.m_Id.m_bNewGeneration = 1;
    Set(kRoiWidth, 640);
    Set(kRoiHeight, 480);  // 307 200 bytes: 214 segments
    camera_.imageBytes = 307200;
    // The 64 extra bytes are a guard area behind the 100000 the port is told about. Sixty-nine
    // segments of 1440 fill 99360 bytes, so the 70th may place only 640 of its bytes and the
    // remaining segments none. ReadImage is called directly because Read would size the buffer
    // without a guard.
    buffer_.assign(100000 + 64, 0xEE);
    ASSERT_EQ(port_.ReadImage(0, 0, 0, buffer_.data(), 100000, 0, 0, &bytes_), PO_ERR_NONE);
    EXPECT_EQ(bytes_, 100000u);
    EXPECT_TRUE(ImageArrived(100000));
    for (size_t i = 100000; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], 0xEE) << i;
}

TEST_F(JTransport, AGeometrySmallerThanTheBufferDeliversWhatItsSegmentsHold) {
    Open(22);
    Set(kRoiHeight, 20);  // 100 x 20: 2000 bytes, two segments of 1440
    camera_.imageBytes = 5000;
    buffer_.assign(5000, 0xEE);
    ASSERT_EQ(port_.ReadImage(0, 0, 0, buffer_.data(), 5000, 0, 0, &bytes_), PO_ERR_NONE);
    EXPECT_EQ(bytes_, 2880u) << "what two segments hold, not the caller's size";
    EXPECT_TRUE(ImageArrived(2880));
    for (size_t i = 2880; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], 0xEE) << i;
    EXPECT_EQ(port_.m_Stats.m_nSegsReceived, 2u);
}

TEST_F(JTransport, TheDatagramSizeIsTheSettingsAloneAndMustLeaveRoomForData) {
    Open(22);
    Set(kRoiHeight, 50);  // 5000 bytes
    // On a slow link PDatagramBytes would choose 1032. The J port must ignore the flag and keep
    // 2888, whose 2880 data bytes carry the 5000 in two segments.
    port_.m_Id.m_bSlowLink = 1;
    camera_.imageBytes = 5000;
    camera_.imageDatagramBytes = 2888;
    Set(kDgrSize, 2888);
    ASSERT_EQ(Read(5000, 0), PO_ERR_NONE) << "no 1032 on the 10/100 link";
    EXPECT_EQ(port_.m_Stats.m_nSegsReceived, 2u);
    EXPECT_TRUE(ImageArrived(5000));
    // Each datagram spends 8 bytes on its header, so sizes 0 and 8 leave no room for data. The
    // read has to fail before anything is sent, which the unchanged command count shows.
    for (const uint32_t datagram : {0u, 8u}) {
        Set(kDgrSize, datagram);
        const size_t commands = camera_.Commands().size();
        EXPECT_EQ(Read(5000, 0), PO_ERR_GENERIC) << datagram;
        EXPECT_EQ(camera_.Commands().size(), commands) << datagram;
    }
}

TEST_F(JTransport, ALossDropsWhatWaitsAndOnTheNewGenerationSwitchesThePipeline) {
    struct Case {
        bool newGen;
        std::vector<uint32_t> pipeline;
    };
    // On the new generation two pipeline values are expected in this order; the second is the
    // settings' own 0x80000123 without bit 31. The old generation recovers the same loss without
    // touching the pipeline.
    for (const Case& c : {Case{true, {0x05100000, 0x00000123}}, Case{false, {}}}) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        camera.imageBytes = 66 * 1440;
        // The last one overtakes two and comes 64th: they wait when the pass ends at its mark.
        camera.ScriptStream({StreamFault::Delay, 63, 2});
        camera.ScriptStream({StreamFault::Delay, 64, 2});
        CTestJGPort port(camera);
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(22, 0xA0004);
        ASSERT_TRUE(port.Open(&record));
        memset(port.m_Sent.m_abLastSettings, 0, sizeof port.m_Sent.m_abLastSettings);
        StoreLE32(port.m_Sent.m_abLastSettings + kDgrSize, 1448);
        StoreLE32(port.m_Sent.m_abLastSettings + kPipeFlags, 0x80000123);
        // A row of 1440 bytes fills one segment exactly, so 66 rows make the 66 segments the
        // camera sends and the count from the geometry fits the frame.
        StoreLE32(port.m_Sent.m_abLastSettings + kRoiWidth, 1440);
        StoreLE32(port.m_Sent.m_abLastSettings + kRoiHeight, 66);
        port.m_Id.m_bNewGeneration = c.newGen;
        port.m_Id.m_nHwVer = 90;  // no checksums on J, whatever the hardware
        qvtest::TempDir tmp;
        port.EnableTrace(1, tmp.Path("port.log").c_str(), 1);
        std::vector<uint8_t> buffer(66 * 1440);
        ASSERT_EQ(port.ReadImage(0, 0, 0, buffer.data(), 66 * 1440, 0, 0, nullptr), PO_ERR_NONE);
        EXPECT_EQ(buffer, camera.FrameBytes(camera.LastFrame()));
        EXPECT_EQ(camera.ResentSegments(), (std::vector<uint32_t>{63, 64})) << "the two were dropped";
        std::vector<uint32_t> pipeline;
        for (const auto& command : CommandsWithCode(camera, CMD_SET_PARAMETER))
            if (Word(command, 8) == kParamPipe) pipeline.push_back(Word(command, 12));
        EXPECT_EQ(pipeline, c.pipeline);
        EXPECT_EQ(port.m_Stats.m_nSegsResent, 2u);
        // Both waiting datagrams are thrown away at their full size, 2 * 1448 = 2896 bytes, in one
        // sweep and therefore one message. The trace is read from a numbered file derived from the
        // name given to EnableTrace.
        EXPECT_EQ(qvtest::CountStartingWith(qvtest::ReadTraceMessages(tmp.Path("port_0000000001.log")),
                                            "ERR: EmptyRcvBuffer Skip 2896 bytes"),
                  1);
    }
}

// The window is 1280 wide and the hardware version 90, but the image has no column sums: a
// checksum pass would find bad blocks and ask for their segments with CMD_SET_SEGMENT. Record mode
// 2 is set as well, and parameter 5 must still not be sent.
TEST_F(JTransport, NoRecordModeSwitchAndNoChecksumPass) {
    Open(22);
    Set(kRoiWidth, 1280);
    port_.m_Id.m_nHwVer = 90;
    StoreLE32(port_.m_Sent.m_abLastSettings + 428, 2);  // record mode 2
    camera_.imageBytes = 30 * 1280;                     // without column sums
    ASSERT_EQ(Read(30 * 1280, 1), PO_ERR_NONE);
    EXPECT_TRUE(ImageArrived(30 * 1280));
    EXPECT_TRUE(CommandsWithCode(camera_, CMD_SET_SEGMENT).empty());
    for (const auto& command : CommandsWithCode(camera_, CMD_SET_PARAMETER)) EXPECT_NE(Word(command, 8), 5u);
}

// The caller gets a plain time-out while ErrorCode keeps the more exact cause, the failed send.
// The keep-alive must be running again after this early exit too.
TEST_F(JTransport, AFailedRequestEndsWithATimeOut) {
    Open(22);
    camera_.Rescript({{qvsim::Fault::Status, CMD_READ_MEMORY, RSP_INVALID_STATE, 1}});
    EXPECT_EQ(Read(3000, 0), PO_ERR_TIMEOUT);
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_SEND_COMMAND));
    EXPECT_FALSE(port_.KeepAlivePaused());
}

}  // namespace
