// The simulated KF camera's frame streams, checked against the stream's own
// numbers: the header's receive size, trailer words and big-endian border, data
// numbered from 1 with the last marked, the length datagram; the scripted
// changes; the frame requests the camera takes and the payload form the
// download format selects; the JPEG scan it sends, which the host's own header
// must describe; and the in-process frame sources.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Ravelin.h"
#include "imaging/jpeg/jpeg_header.h"
#include "ports/common/border_data.h"
#include "tests/sim/in_process_frames.h"
#include "tests/sim/in_process_text_channel.h"
#include "tests/sim/sim_kf_model.h"
#include "tests/sim/sim_kf_stream.h"

namespace {

using qvsim::BorderBlock;
using qvsim::KFStreamDatagram;
using qvsim::KFStreamScript;
using qvsim::LoadBE32;

// The request handed to the sink must carry this host unchanged.
constexpr uint32_t kStreamHost = 0xC6120001;

// Counting bytes that wrap after 255: Bytes(100, 0) is 0 to 99 and Bytes(4, 1) is 1, 2, 3, 4. Up
// to 256 bytes no value repeats, so a lost or misplaced piece shows in a comparison.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// Reads the last four bytes, wherever the datagram ends, so a shortened one still yields its
// trailer. The datagram must hold at least four bytes; with fewer the offset would fall before its
// start.
uint32_t Trailer(const std::vector<uint8_t>& datagram) { return LoadBE32(datagram.data() + datagram.size() - 4); }

// A datagram as the host classifies it by its trailer T: "H" (T = 0), "L" and
// the big-endian length at 0 (bits 31-30 = 01), else "D" and the segment (bits
// 25-0) with "*" when bits 31-30 = 10; "!" in front for a stranger's.
std::string Kind(const KFStreamDatagram& datagram) {
    const std::string stranger = datagram.fromStranger ? "!" : "";
    const uint32_t t = Trailer(datagram.bytes);
    if (t == 0) return stranger + "H";
    if (t >> 30 == 1) return stranger + "L" + std::to_string(LoadBE32(datagram.bytes.data()));
    // Trailer 0x80000003 has top bits 10 and segment 3, which prints as "D3*". Bits 29-26 are
    // masked off and do not show.
    return stranger + "D" + std::to_string(t & 0x03FFFFFF) + (t >> 30 == 2 ? "*" : "");
}

// Joins the kinds in stream order with single spaces. An empty stream gives an empty string, which
// the silent script expects.
std::string Kinds(const std::vector<KFStreamDatagram>& stream) {
    std::string all;
    for (const auto& datagram : stream) all += (all.empty() ? "" : " ") + Kind(datagram);
    return all;
}

// The values are set in host form, pass through HostBorder and BuildKFStream, and are read back as
// raw bytes of the first datagram. No conversion of the host is involved, so the wire order is
// pinned by literal bytes.
TEST(SimKFStream, HeaderGivesTheReceiveSizeAndTheBorderBigEndianAtEight) {
    qvsim::BorderFields fields;
    fields.sensorType = qvsim::border::kColour;
    fields.frameNumber = 3;
    fields.width = 1504;
    fields.height = 1128;
    fields.serialNumber = 150443;
    fields.restartInterval = 4;
    fields.qualityScale = 75;
    fields.lookup[5] = 0x0123;
    fields.applyLookup = 1;
    const BorderBlock host = qvsim::HostBorder(fields);
    const auto stream = qvsim::BuildKFStream(Bytes(100, 0), host, 40);
    ASSERT_FALSE(stream.empty());
    const std::vector<uint8_t>& header = stream[0].bytes;
    // 8 leading bytes, 1024 of border and 4 of trailer make 1036.
    ASSERT_EQ(header.size(), 1036u) << "border 8..1031, then the trailer";
    EXPECT_EQ(Trailer(header), 0u);
    // 40 frame bytes and 8 closing bytes make 48. The mask keeps the low 16 bits, so the upper
    // half of the word is not checked here.
    EXPECT_EQ(LoadBE32(header.data()) & 0xFFFF, 48u) << "the size of the datagrams that follow";
    const uint8_t* b = header.data() + 8;
    struct Field {
        size_t offset;
        std::vector<uint8_t> wire;
    };
    // Offsets count from the start of the border, not of the datagram. Width and height stand
    // there twice, at 235 and 237 and again at 289 and 291. The lookup table holds two bytes an
    // entry from 303, so entry 5 is at 313 and entry 255 at 813.
    const Field expected[] = {
        {8, {0x01}},                      // sensor type, a single byte
        {30, {0x00, 0x03}},               // frame number
        {231, {0x00, 0x02, 0x4B, 0xAB}},  // serial number 150443
        {235, {0x05, 0xE0}},              // 1504
        {237, {0x04, 0x68}},              // 1128
        {289, {0x05, 0xE0}},
        {291, {0x04, 0x68}},
        {299, {0x00, 0x04}},            // restart interval
        {301, {0x00, 0x4B}},            // quality scale 75
        {303 + 2 * 5, {0x01, 0x23}},    // lookup entry 5
        {303 + 2 * 255, {0xFF, 0xFF}},  // entry 255 = 255 x 257
        {1019, {0x01}},
    };
    for (const Field& f : expected)
        EXPECT_EQ(std::vector<uint8_t>(b + f.offset, b + f.offset + f.wire.size()), f.wire) << "offset " << f.offset;
}

// The camera's wire form and the host's conversion were both written from the
// record's field list; converting the camera's form back gives the block the
// camera started from (bytes 819-850, which every conversion clears, held 0).
TEST(SimKFStream, HostConversionOfTheWireBorderGivesBackTheCameraBlock) {
    BorderBlock host;
    // The factor 7 is odd, so the pattern repeats only after 256 bytes and neighbouring bytes
    // differ. Bytes left in the wrong order are therefore visible.
    for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<uint8_t>(i * 7 + 3);
    // The conversion clears these 32 bytes; any other value here could not come back and the
    // comparison below would fail.
    for (size_t i = 819; i < 851; ++i) host[i] = 0;
    BorderBlock wire = qvsim::WireBorder(host);
    // Without this check the test would also pass if neither side converted anything.
    EXPECT_NE(wire, host);
    BORDER_DATA record;
    // The block goes through a real record by memcpy, because the conversion takes a BORDER_DATA.
    // Both copies use the record's size, so the block must be at least that large.
    memcpy(&record, wire.data(), sizeof record);
    ChangeBorderEndianess(&record);
    BorderBlock back;
    memcpy(back.data(), &record, sizeof record);
    for (size_t i = 0; i < host.size(); ++i) EXPECT_EQ(back[i], host[i]) << "byte " << i;
}

// 100 bytes at 40 a datagram split into 40, 40 and 20. With the header in front and the length
// behind, that makes five datagrams.
TEST(SimKFStream, DataIsNumberedFromOneTheLastMarkedAndTheLengthFollows) {
    const std::vector<uint8_t> payload = Bytes(100, 0x10);
    const auto stream = qvsim::BuildKFStream(payload, qvsim::HostBorder({}), 40);
    ASSERT_EQ(stream.size(), 5u);
    EXPECT_EQ(Trailer(stream[1].bytes), 1u);
    EXPECT_EQ(Trailer(stream[2].bytes), 2u);
    // Segment 3 with bit 31 set, the mark of the last data datagram.
    EXPECT_EQ(Trailer(stream[3].bytes), 0x80000003u);
    EXPECT_EQ(Trailer(stream[4].bytes), 0x40000000u);
    // The length counts frame bytes alone: 100, without the eight closing bytes of the three data
    // datagrams.
    EXPECT_EQ(LoadBE32(stream[4].bytes.data()), 100u);
    // Frame bytes: everything but the last eight bytes of each data datagram.
    std::vector<uint8_t> joined;
    // Indices 1 to 3 are the data; the header at 0 and the length datagram at 4 carry no frame
    // bytes.
    for (size_t i = 1; i <= 3; ++i) joined.insert(joined.end(), stream[i].bytes.begin(), stream[i].bytes.end() - 8);
    EXPECT_EQ(joined, payload);
    // The last datagram is not padded to the full 48 bytes: it holds the remaining 100 - 80 = 20
    // and the closing eight.
    EXPECT_EQ(stream[3].bytes.size(), 20u + 8u);
}

TEST(SimKFStream, ScriptsChangeOneRequestsStream) {
    struct Case {
        const char* name;
        KFStreamScript script;
        const char* kinds;
    };
    // All cases start from the same three-segment stream. Dropping 2 loses a data datagram, while
    // skipping 2 still sends three and leaves a gap in their numbers. The lying length changes the
    // announced number alone, and the stranger's datagram is an extra one beside the camera's
    // complete sequence.
    const Case cases[] = {
        {"as built", {}, "H D1 D2 D3* L100"},
        {"length first", {.lengthFirst = true}, "H L100 D1 D2 D3*"},
        {"header third", {.headerAt = 2}, "D1 D2 H D3* L100"},
        {"swap", {.swaps = {{2, 3}}}, "H D1 D3* D2 L100"},
        {"drop", {.drop = {2}}, "H D1 D3* L100"},
        {"no length", {.omitLength = true}, "H D1 D2 D3*"},
        {"skipped segment", {.skipSegment = 2}, "H D1 D3 D4* L100"},
        {"lying length", {.lyingLength = 200}, "H D1 D2 D3* L200"},
        {"stranger", {.strangerAt = 2}, "H D1 !D3* D2 D3* L100"},
        {"silent", {.silent = true}, ""},
    };
    // Each case builds its own stream from a fresh payload and border, so no script carries over
    // into the next case.
    for (const Case& c : cases)
        EXPECT_EQ(Kinds(qvsim::BuildKFStream(Bytes(100, 0), qvsim::HostBorder({}), 40, c.script)), c.kinds) << c.name;
}

TEST(SimKFStream, OversizeAndShortDatagramsKeepTheirTrailer) {
    auto stream =
        qvsim::BuildKFStream(Bytes(100, 0), qvsim::HostBorder({}), 40, {.oversizeAt = 1, .oversizeBytes = 70000});
    // 70000 is cut to 65507, which is 65535 less 20 bytes of IP header and 8 of UDP header.
    EXPECT_EQ(stream[1].bytes.size(), 65507u) << "the largest UDP datagram";
    EXPECT_EQ(Trailer(stream[1].bytes), 1u);
    // Index 0 is the header. Cut from 1036 to 600 bytes it still ends in a zero trailer, so it is
    // recognised as a header of the wrong size.
    stream = qvsim::BuildKFStream(Bytes(100, 0), qvsim::HostBorder({}), 40, {.shortAt = 0, .shortBytes = 600});
    EXPECT_EQ(stream[0].bytes.size(), 600u);
    EXPECT_EQ(Trailer(stream[0].bytes), 0u);
    // Five bytes leave one byte in front of the four of the trailer, which still names segment 1.
    stream = qvsim::BuildKFStream(Bytes(100, 0), qvsim::HostBorder({}), 40, {.shortAt = 1, .shortBytes = 5});
    EXPECT_EQ(stream[1].bytes.size(), 5u);
    EXPECT_EQ(Trailer(stream[1].bytes), 1u);
}

// The camera sends the scan alone; the host puts its own header in front, made
// from the border's width, height, components, quality scale and restart
// interval. That must decode as the whole file does.
TEST(SimKFStream, HostHeaderAndTheScanDecodeAsTheWholeFile) {
    struct Case {
        uint16_t width, height;
        int components;
        uint16_t restart, scale;
    };
    // The sizes include some that do not fill whole 8 x 8 blocks, such as 50 x 30. Grey and
    // colour, no restart interval and intervals of 2 and 3, and three quality scales are covered,
    // as these are the values the host's header has to repeat.
    const Case cases[] = {{48, 32, 1, 0, 100}, {50, 30, 3, 0, 100}, {64, 40, 3, 2, 75}, {40, 24, 1, 3, 50}};
    for (const Case& c : cases) {
        const qvsim::KFFrame frame = qvsim::MakeKFFrame(c.width, c.height, c.components, 7, c.restart, c.scale);
        ASSERT_FALSE(frame.jpegScan.empty());
        const uint8_t* b = frame.borderHost.data();
        uint16_t w, h, restart, scale;
        // The block is in host byte order, so the values are copied as they are. The offsets are
        // odd, which is why memcpy is used and not a pointer to uint16_t.
        memcpy(&w, b + 289, 2);
        memcpy(&h, b + 291, 2);
        memcpy(&restart, b + 299, 2);
        memcpy(&scale, b + 301, 2);
        // Byte 8 is the sensor type; 1 is colour, which has three components, and other values
        // count as one.
        const int components = b[8] == 1 ? 3 : 1;
        ASSERT_EQ(components, c.components);
        std::vector<uint8_t> block(8192);
        int headerBytes = 0;
        ASSERT_EQ(CreateHeader(w, h, components, scale, restart, block.data(), &headerBytes), 0);
        // CreateHeader reports how much of the 8192 bytes it used. The block is trimmed to that
        // first, so that the scan follows the header without a gap.
        block.resize(static_cast<size_t>(headerBytes));
        block.insert(block.end(), frame.jpegScan.begin(), frame.jpegScan.end());

        const size_t bytes = static_cast<size_t>(c.width) * c.height * static_cast<size_t>(c.components);
        // The two buffers start with different fills, so a decoder that writes nothing cannot make
        // them equal.
        std::vector<uint8_t> fromScan(bytes, 0), fromFile(bytes, 1);
        // The row size passed is width times components: 50 x 3 = 150 bytes for the 50-pixel
        // colour case.
        ReadJPGFileData(block.data(), static_cast<int>(block.size()), c.width * c.components, c.height,
                        fromScan.data());
        ReadJPGFileData(frame.jpegFile.data(), static_cast<int>(frame.jpegFile.size()), c.width * c.components,
                        c.height, fromFile.data());
        EXPECT_EQ(fromScan, fromFile) << c.width << "x" << c.height << "x" << c.components << " restart " << c.restart;
    }
}

// One call of the stream sink: the request as the model understood it and the datagrams made for
// it.
struct Sunk {
    qvsim::KFStreamRequest request;
    std::vector<KFStreamDatagram> datagrams;
};

class SimKFFrameRequests : public testing::Test {
protected:
    // The recorded frame is grey and the live one has colour, so a stream taken from the wrong one
    // is noticed. The sink keeps what it receives in sunk_, in order of arrival, and tests read it
    // after Answer returns.
    void SetUp() override {
        model_.Frames().SetRecorded(0x25, qvsim::MakeKFFrame(32, 16, 1, 1));
        model_.Frames().SetLive(qvsim::MakeKFFrame(32, 16, 3, 2));
        model_.SetStreamSink([this](const qvsim::KFStreamRequest& request, std::vector<KFStreamDatagram> datagrams) {
            sunk_.push_back({request, std::move(datagrams)});
        });
    }
    // The frame bytes of the last stream, data datagrams in order.
    std::vector<uint8_t> Payload() const {
        // Needs at least one stream in sunk_, since back() on an empty vector is undefined.
        std::vector<uint8_t> bytes;
        for (const auto& d : sunk_.back().datagrams) {
            const uint32_t t = Trailer(d.bytes);
            // Leaves out the header (trailer 0) and the length datagram (top bits 01), and strips
            // the eight closing bytes from the rest.
            if (t != 0 && t >> 30 != 1) bytes.insert(bytes.end(), d.bytes.begin(), d.bytes.end() - 8);
        }
        return bytes;
    }

    qvsim::CSimKFModel model_;
    std::vector<Sunk> sunk_;
};

TEST_F(SimKFFrameRequests, RequestsNameTheFrameAndThePortAndAreNotAnswered) {
    struct Case {
        const char* text;
        bool streamed = false, live = false;
        uint32_t frame = 0;
        uint16_t port = 0;
    };
    // The last four digits are the port in hexadecimal: 0525 is 1317 and 0242 is 578. In the 88
    // requests the eight digits before it are the frame number. The two refused requests expect
    // neither a reply nor a stream.
    const Case cases[] = {
        {"#018800000025"
         "0525",
         true, false, 0x25, 1317},
        {"#018C01"
         "0242",
         true, true, 0, 578},
        {"#028800000025"
         "0525",
         false},  // another camera's address
        {"#018800000026"
         "0525",
         false},  // a frame the camera does not hold
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size checked below counts this request's streams
        // alone.
        sunk_.clear();
        EXPECT_TRUE(model_.Answer(c.text, kStreamHost).replies.empty()) << c.text;
        ASSERT_EQ(sunk_.size(), c.streamed ? 1u : 0u) << c.text;
        // A refused request leaves sunk_ empty, so the element checks below have nothing to read.
        if (!c.streamed) continue;
        EXPECT_EQ(sunk_[0].request.live, c.live) << c.text;
        EXPECT_EQ(sunk_[0].request.frame, c.frame) << c.text;
        EXPECT_EQ(sunk_[0].request.port, c.port) << c.text;
        EXPECT_EQ(sunk_[0].request.host, kStreamHost) << c.text;
    }
}

// The format persists between requests, so the order of the steps matters: default, 00 for raw
// bytes, a live request while 00 is still set, then 04 to return to the scan.
TEST_F(SimKFFrameRequests, DownloadFormatSelectsScanOrEightBitBytesLiveIsAlwaysTheScan) {
    const qvsim::KFFrame recorded = *model_.Frames().Recorded(0x25);
    model_.Answer(
        "#018800000025"
        "0525",
        kStreamHost);
    EXPECT_EQ(Payload(), recorded.jpegScan) << "JPEG until a format is set";
    // The reply is taken with at(0), which throws and fails the test if the camera gives none.
    EXPECT_EQ(model_.Answer("#018700\r\n", kStreamHost).replies.at(0).text, "#011187\r\n");
    model_.Answer(
        "#018800000025"
        "0525",
        kStreamHost);
    EXPECT_EQ(Payload(), recorded.raw8);
    // Format 00 is still in force here, yet the live stream carries the scan.
    model_.Answer(
        "#018C01"
        "0242",
        kStreamHost);
    EXPECT_EQ(Payload(), model_.Frames().Live()->jpegScan);
    model_.Answer("#018704\r\n", kStreamHost);
    model_.Answer(
        "#018800000025"
        "0525",
        kStreamHost);
    EXPECT_EQ(Payload(), recorded.jpegScan);
}

// The digits after the first eight are width 0500 (1280), height 03C0 (960) and ending 01. Those
// first eight are not checked.
TEST_F(SimKFFrameRequests, DownloadSizeIsStored) {
    model_.Answer(
        "#019C00000000"
        "0500"
        "03C0"
        "01\r\n",
        kStreamHost);
    EXPECT_EQ(model_.Values().downloadWidth, 0x500);
    EXPECT_EQ(model_.Values().downloadHeight, 0x3C0);
    EXPECT_EQ(model_.Values().downloadEnding, 1);
}

TEST(SimKFFrameSources, DatagramsFillTheGivenPartsAsRecvmmsgDoes) {
    const std::vector<uint8_t> datagram = Bytes(10, 1);
    struct Case {
        int partCount;
        size_t secondBytes;
        uint32_t length;
        bool cut;
    };
    // The first part has room for 4 of the 10 bytes. A second part of 20 or of exactly 6 takes the
    // rest; one of 4 stops at 8 bytes, and with no second part 4 are placed. The last two count as
    // cut, and length is what was placed, not what was sent.
    const Case cases[] = {{2, 20, 10, false}, {2, 6, 10, false}, {2, 4, 8, true}, {1, 0, 4, true}};
    for (const Case& c : cases) {
        // The second buffer has 20 bytes whatever size the part declares, so a write past the
        // declared end lands in memory that the test can inspect.
        std::vector<uint8_t> first(4, 0), second(20, 0);
        qvport::ImageDatagram into;
        into.parts[0] = {first.data(), first.size()};
        into.parts[1] = {second.data(), c.secondBytes};
        into.partCount = c.partCount;
        qvsim::PlaceDatagram(datagram, 0xC6120002, into);
        EXPECT_EQ(into.length, c.length) << c.partCount << " parts, " << c.secondBytes;
        EXPECT_EQ(into.cut, c.cut) << c.partCount << " parts, " << c.secondBytes;
        EXPECT_EQ(into.sender, 0xC6120002u);
        EXPECT_EQ(first, Bytes(4, 1));
        // The bytes after the first four continue at 5. For length 8 that is 5, 6, 7, 8 and then
        // 16 zeros; for length 4 it is zeros throughout.
        std::vector<uint8_t> rest = Bytes(c.length - 4, 5);
        rest.resize(second.size(), 0);
        EXPECT_EQ(second, rest) << "nothing beyond the bytes placed";
    }
}

TEST(SimKFFrameSources, StreamGoesToTheSourceOpenAtItsPortAndIsLostElsewhere) {
    qvsim::CSimKFModel model;
    model.Frames().SetRecorded(0x10, qvsim::MakeKFFrame(32, 16, 1, 1));
    model.Frames().SetPayloadPerDatagram(100);
    model.Frames().Script({.strangerAt = 1});
    qvsim::CInProcessFrames frames(model);
    qvsim::CInProcessTextChannel channel(model);
    auto source = frames.Open(1317);
    ASSERT_TRUE(source);
    EXPECT_FALSE(frames.Open(1317)) << "one source per port";
    const std::string request =
        "#018800000010"
        "0525";
    ASSERT_EQ(channel.Send(reinterpret_cast<const uint8_t*>(request.data()), request.size()), 0);
    // The data datagrams are the scan size divided by 100, rounded up: 250 bytes would make 2 + 1
    // = 3. The other terms are the header and the length, then the stranger's datagram. The sum
    // holds while the scan is not an exact multiple of 100 bytes.
    const size_t expected = model.Frames().Recorded(0x10)->jpegScan.size() / 100 + 1 + 2 + 1;
    EXPECT_EQ(frames.Waiting(1317), expected);

    std::vector<uint8_t> scratch(65536);
    std::vector<qvport::ImageDatagram> batch(64);
    for (auto& d : batch) {
        // All entries share one scratch buffer and overwrite each other, which does no harm
        // because only senders and counts are checked.
        d.parts[0] = {scratch.data(), scratch.size()};
        d.partCount = 1;
    }
    // The span of two limits the batch: the camera's header comes first, then the stranger's
    // datagram put at position 1.
    ASSERT_EQ(source->ReceiveBatch(std::span(batch).first(2), 0), 2);
    EXPECT_EQ(batch[0].sender, qvsim::CInProcessFrames::kCameraAddress);
    EXPECT_EQ(batch[1].sender, qvsim::CInProcessFrames::kStrangerAddress);
    EXPECT_EQ(frames.Waiting(1317), expected - 2);

    frames.FailNextReceive(qvport::CImageDatagramSource::kReceiveFailed);
    EXPECT_EQ(source->ReceiveBatch(batch, 0), qvport::CImageDatagramSource::kReceiveFailed);
    // Closing the source frees the port, so the same request now finds no receiver.
    source.reset();
    ASSERT_EQ(channel.Send(reinterpret_cast<const uint8_t*>(request.data()), request.size()), 0);
    // The stranger's datagram is not in this count. Nor are the datagrams that were still waiting
    // when the source closed.
    EXPECT_EQ(frames.LostAtClosedPorts(), model.Frames().Recorded(0x10)->jpegScan.size() / 100 + 1 + 2);

    frames.FailNextOpen(-3);
    int failure = 0;
    EXPECT_FALSE(frames.Open(1319, &failure));
    EXPECT_EQ(failure, -3);
    // The list holds the refused opens too: 1317 appears for the second attempt and 1319 for the
    // injected failure.
    EXPECT_EQ(frames.OpenedPorts(), (std::vector<uint16_t>{1317, 1317, 1319}));
}

// Ten bytes fit in one data datagram, so the stream has three: header, data and length. With at
// most two a batch, the calls return 2, 1 and 0.
TEST(SimKFFrameSources, ScriptedSourceRunsOutAtOnceAndKeepsTheWaits) {
    qvsim::CScriptedImageSource source(
        qvsim::CScriptedImageSource::FromStream(qvsim::BuildKFStream(Bytes(10, 0), qvsim::HostBorder({}), 40)));
    source.SetBatchMost(2);
    std::vector<uint8_t> scratch(2048);
    std::vector<qvport::ImageDatagram> batch(8);
    for (auto& d : batch) {
        d.parts[0] = {scratch.data(), scratch.size()};
        d.partCount = 1;
    }
    EXPECT_EQ(source.ReceiveBatch(batch, 8'000'000), 2);
    EXPECT_EQ(source.ReceiveBatch(batch, 1'000'000), 1);
    EXPECT_EQ(source.ReceiveBatch(batch, 1'000'000), 0);
    // The wait of the call that found nothing is recorded as well.
    EXPECT_EQ(source.Waits(), (std::vector<uint64_t>{8'000'000, 1'000'000, 1'000'000}));
    EXPECT_EQ(source.Taken(), 3u);
}

}  // namespace
