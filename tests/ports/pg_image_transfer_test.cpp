// The P transport's image transfer with the in-process camera: frames byte for
// byte across sizes, loss, duplicates, disorder and strangers recovered or
// dropped, a camera that stops or keeps losing, the checksum pass, the parameter
// switches around a transfer, the requests and their answers, and the sizes
// that are refused or cut to the caller's buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/pg_test_port.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/short_exchange_waits.h"

namespace {

using qvsim::StreamFault;
using qvsim::StreamRule;
using qvtest::CommandsWithCode;
using qvtest::CTestPGPort;
using qvtest::Word;

// Settings record offsets the transfer reads.
constexpr size_t kRecMode = 428, kExpMode = 464, kIrig = 468, kCmpRatio = 572, kPipeFlags = 724, kDgrSize = 752,
                 kAeEnable = 756, kMarkerCfg = 796, kJpeg = 892;
// Offsets of the requests and of Set Segment.
constexpr size_t kReqFlags = 8, kReqPort = 10, kLiveMode2 = 12, kLiveHint = 16;
// Offsets within the 44-byte memory request. The three pre-read words lie at 32, 36 and 40, inside
// the range from kMemZero to the end that is zero in a request without pre-read.
constexpr size_t kMemLow = 12, kMemHigh = 16, kMemFlags = 20, kMemHint = 24, kMemZero = 28, kMemPreRead = 32;
// After the count and the last flag come 640 slots of 16 bits each, from byte 16 on.
constexpr size_t kResendCount = 8, kResendLast = 12, kResendIndexes = 16;
// Camera parameters: record mode, network performance, pipeline word.
constexpr uint32_t kParamRecMode = 5, kParamNetPerf = 26, kParamPipe = 63;

// Bytes after the caller's buffer that must stay untouched: more than the
// largest datagram's data, so that a segment placed wholly past the buffer
// lands in them.
constexpr size_t kGuard = 9000;
// Marks bytes no one wrote, in the caller's part of the buffer as well as in the guard, so a read
// that fails or receives nothing can be shown to have left the buffer alone.
constexpr uint8_t kUntouched = 0xEE;
// These are the plain modes in the low part of the mode word; the option bits 29 and 30 are set on
// top of them.
constexpr int kMemoryRead = 0, kLiveRead = 1;

// Reads a 16-bit field with its low byte first, whatever the byte order of the machine running the
// test.
uint16_t Half(const qvsim::Datagram& d, size_t offset) {
    return static_cast<uint16_t>(d[offset] | (d[offset + 1] << 8));
}

// The Set Parameter commands of one camera parameter, their values in order.
std::vector<uint32_t> ParameterValues(const qvsim::CSimCamera& camera, uint32_t parameter) {
    // In a Set Parameter command the word at 8 names the parameter and the word at 12 carries its
    // value.
    std::vector<uint32_t> values;
    for (const auto& c : CommandsWithCode(camera, CMD_SET_PARAMETER))
        if (Word(c, 8) == parameter) values.push_back(Word(c, 12));
    return values;
}

// The indexes each Set Segment command carries, as (count, last flag, indexes).
struct Resend {
    uint32_t count, last;
    std::vector<uint16_t> indexes;
};
std::vector<Resend> Resends(const qvsim::CSimCamera& camera) {
    std::vector<Resend> out;
    for (const auto& c : CommandsWithCode(camera, CMD_SET_SEGMENT)) {
        Resend r{Word(c, kResendCount), Word(c, kResendLast), {}};
        // Reads the full 640 slots whatever the count says, because the slots beyond the count are
        // sent too and ResendsGoInCommandsOf640Indexes checks what they hold.
        for (size_t n = 0; n < 640; ++n) r.indexes.push_back(Half(c, kResendIndexes + 2 * n));
        out.push_back(r);
    }
    return out;
}

// Holds one camera model and one port for a test. Open must come before Read, and Set after Open,
// since Open clears the settings record. The camera's command log, the port's counters and the
// trace only grow, so tests that loop over cases note the old length or count first and compare
// the difference.
class ImageTransfer : public testing::Test {
protected:
    void SetUp() override { qvtest::MakePCamera(camera_); }

    // Opens the port on the camera (index 5: ports 1582 and 1583) with a settings
    // record of zeros, as the driver would have written it.
    void Open(uint32_t model = 19) {
        // The record names the camera model, 19 unless the test needs an older one. Tracing starts
        // only after the port is open, so Trace holds lines from then on.
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(model, 0xB0004);
        ASSERT_TRUE(port_.Open(&record));
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
        memset(port_.m_Sent.m_abLastSettings, 0, sizeof port_.m_Sent.m_abLastSettings);
    }
    void Set(size_t offset, uint32_t value) { StoreLE32(port_.m_Sent.m_abLastSettings + offset, value); }
    // The trace is opened as port.log, but its first file carries a running number in its name,
    // and that is the file to read.
    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log")); }

    // One read into a fresh buffer of `size` bytes followed by a guard; the
    // camera sends an image of that size unless the test says otherwise.
    int Read(uint32_t size, int mode = kMemoryRead, uint32_t low = 0x10000, uint32_t high = 0, uint32_t flags = 0) {
        // Tests that want the camera to send another size than the caller asks for set imageBytes
        // themselves and clear cameraSendsTheSize_.
        if (cameraSendsTheSize_) camera_.imageBytes = size;
        buffer_.assign(size + kGuard, kUntouched);
        // A value no test expects, so that the checks for 0 bytes after a failed read show that
        // the port wrote the count.
        bytes_ = 0xDEAD;
        return port_.ReadImage(low, high, flags, buffer_.data(), size, mode, 0, &bytes_);
    }
    // The first `count` bytes of the buffer equal the camera's image, and the guard is whole.
    void ExpectImage(uint32_t count) {
        // Compares with the frame the camera sent last. Differences are counted and reported once
        // with the first position, instead of one failure per byte. Bytes between count and the
        // end of the caller's buffer are not checked.
        const std::vector<uint8_t> image = camera_.FrameBytes(camera_.LastFrame());
        ASSERT_GE(image.size(), count);
        size_t wrong = 0, first = 0;
        for (uint32_t i = 0; i < count; ++i)
            if (buffer_[i] != image[i] && wrong++ == 0) first = i;
        EXPECT_EQ(wrong, 0u) << "first wrong byte at " << first;
        for (size_t i = buffer_.size() - kGuard; i < buffer_.size(); ++i)
            ASSERT_EQ(buffer_[i], kUntouched) << "written past the buffer at " << i;
    }
    std::vector<qvsim::Datagram> Requests(uint8_t code) const { return CommandsWithCode(camera_, code); }
    // For the reads that end in a time-out: their passes' waits are shortened,
    // and so are their requests', which come in the same call. The camera
    // answers the requests and sends what it sends at once, as an in-process
    // camera does; made late, they would miss those waits.
    void AnswersAtOnce() {
        port_.Channel().Pause().Set(std::chrono::milliseconds{0});
        port_.images.Pause().Set(std::chrono::milliseconds{0});
    }

    qvtest::TempDir tmp_;
    qvsim::CSimCamera camera_;
    // The port is built on camera_, so camera_ has to be declared before it: members are
    // constructed in order of declaration and destroyed in reverse.
    CTestPGPort port_{camera_};
    std::vector<uint8_t> buffer_;
    uint32_t bytes_ = 0;
    bool cameraSendsTheSize_ = true;
};

// ---- frames ----

TEST_F(ImageTransfer, FramesArriveByteForByteAcrossSizes) {
    struct Case {
        const char* what;
        bool newGen;
        uint32_t datagram;  // settings word 752 (new generation only)
        uint32_t size;
        uint32_t segments;
    };
    // A segment carries the datagram size less 8 bytes: 1440 by default, 8640 for datagrams of
    // 8648 and 1 for datagrams of 9. So 100001 bytes need 70 segments (69 * 1440 = 99360), 1000000
    // need 695, and 100000 in jumbo datagrams need 12.
    const Case cases[] = {
        {"one byte", false, 0, 1, 1},
        {"one whole segment", false, 0, 1440, 1},
        {"one byte more", false, 0, 1441, 2},
        {"not a multiple of the payload", false, 0, 100001, 70},
        {"a million bytes", false, 0, 1000000, 695},
        {"jumbo datagrams", true, 8648, 100000, 12},
        {"the smallest datagram", true, 9, 300, 300},
    };
    Open();
    for (const Case& c : cases) {
        port_.m_Id.m_bNewGeneration = c.newGen;
        Set(kDgrSize, c.datagram);
        camera_.parameters[70] = c.newGen ? c.datagram : 1448;  // as the settings writer set it
        // The statistics run on through the cases, so each case counts from its own start.
        const uint64_t received = port_.m_Stats.m_nSegsReceived;
        ASSERT_EQ(Read(c.size), PO_ERR_NONE) << c.what;
        EXPECT_EQ(bytes_, c.size) << c.what;
        EXPECT_EQ(port_.m_Stats.m_nSegsReceived - received, c.segments) << c.what;
        ExpectImage(c.size);
    }
    EXPECT_TRUE(Resends(camera_).empty());
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_NONE));
    EXPECT_FALSE(port_.KeepAlivePaused());
}

// The camera numbers its live frames, 0 and then 1, so a second read that returned the first frame
// again would fail here.
TEST_F(ImageTransfer, LiveImagesAreFreshEachTime) {
    Open();
    camera_.imageBytes = 5000;
    for (int n = 0; n < 2; ++n) {
        ASSERT_EQ(Read(5000, kLiveRead), PO_ERR_NONE);
        EXPECT_EQ(camera_.LastFrame().liveFrame, static_cast<uint32_t>(n));
        ExpectImage(5000);
    }
}

// A read without loss lowers the value by 200, here from 1400 to 1200, but not below its base. The
// second read starts at the base of 1000, so no further command goes out and the list still has
// one entry.
TEST_F(ImageTransfer, AMillionBytesInOrderLowerTheNetworkPerformanceOnce) {
    Open();
    port_.m_Link.m_nNetPerfBase = 1000;
    port_.m_Link.m_nNetPerf = 1400;
    ASSERT_EQ(Read(1000000), PO_ERR_NONE);
    ExpectImage(1000000);
    EXPECT_EQ(ParameterValues(camera_, kParamNetPerf), (std::vector<uint32_t>{1200}));
    EXPECT_TRUE(Resends(camera_).empty());
    // At its base it stays there and nothing is sent.
    port_.m_Link.m_nNetPerf = 1000;
    ASSERT_EQ(Read(1000000), PO_ERR_NONE);
    EXPECT_EQ(ParameterValues(camera_, kParamNetPerf).size(), 1u);
}

TEST_F(ImageTransfer, AMissingSegmentIsAskedForAgain) {
    struct Case {
        const char* what;
        uint32_t netPerf;
        std::vector<uint32_t> sent;  // parameter 26 values
    };
    // A loss raises the value by 200 and the end of the read lowers it again. Near the top both
    // steps meet a limit: 65400 + 200 = 65600 is held at 65534, and 65534 - 200 = 65334 is below
    // the base, so 65400 is sent.
    const Case cases[] = {
        {"on a normal link", 1000, {1200, 1000}},
        {"near the top", 65400, {65534, 65400}},
    };
    Open();
    for (const Case& c : cases) {
        const size_t sentBefore = ParameterValues(camera_, kParamNetPerf).size();
        const size_t resendsBefore = Resends(camera_).size();
        port_.m_Link.m_nNetPerfBase = c.netPerf;
        port_.m_Link.m_nNetPerf = c.netPerf;
        const uint64_t resent = port_.m_Stats.m_nSegsResent;
        // Loses segment 2 of the five, counted from 0. A single Set Segment command with that one
        // index must bring it back.
        camera_.ScriptStream({StreamFault::Lose, 2});
        ASSERT_EQ(Read(5 * 1440), PO_ERR_NONE) << c.what;
        ExpectImage(5 * 1440);
        const auto resends = Resends(camera_);
        ASSERT_EQ(resends.size() - resendsBefore, 1u) << c.what;
        EXPECT_EQ(resends.back().count, 1u);
        EXPECT_EQ(resends.back().last, 1u);
        EXPECT_EQ(resends.back().indexes[0], 2);
        EXPECT_EQ(port_.m_Stats.m_nSegsResent - resent, 1u);
        const auto values = ParameterValues(camera_, kParamNetPerf);
        EXPECT_EQ(std::vector<uint32_t>(values.begin() + static_cast<long>(sentBefore), values.end()), c.sent)
            << c.what;
    }
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: ImageFunction (198.18.0.2) 1 Segs Out Of Order"), 2);
}

// Segments hold 1024 bytes on this link, so 5 * 1024 bytes are five segments. The lost one is
// recovered as usual, but the value stays at 1400: neither the loss raises it nor the end of the
// read lowers it.
TEST_F(ImageTransfer, OnThe10To100LinkTheNetworkPerformanceStaysAlone) {
    Open();
    port_.m_Id.m_bSlowLink = 1;
    // The port and the camera model each have their own flag, and both must agree, or they would
    // cut the image into segments of different sizes.
    camera_.slowLink = true;
    port_.m_Link.m_nNetPerfBase = 1000;
    port_.m_Link.m_nNetPerf = 1400;
    camera_.ScriptStream({StreamFault::Lose, 2});
    ASSERT_EQ(Read(5 * 1024), PO_ERR_NONE);
    ExpectImage(5 * 1024);
    EXPECT_EQ(camera_.ResentSegments(), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(ParameterValues(camera_, kParamNetPerf).empty());
    EXPECT_EQ(port_.m_Link.m_nNetPerf, 1400u);
}

// A failure on the image socket is returned as it is, with the same code in ErrorCode. That
// differs from a failed request, where the read returns PO_ERR_TIMEOUT and only ErrorCode tells
// the reason. The keep-alive pause must be lifted on this path too.
TEST_F(ImageTransfer, AFailedWaitOrReceiveEndsTheReadWithItsCode) {
    struct Case {
        int failure;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {qvport::CImageDatagramSource::kWaitFailed, PO_ERR_GE_SELECT, "ERR: ImageFunction (198.18.0.2) select = 0"},
        {qvport::CImageDatagramSource::kReceiveFailed, PO_ERR_GE_READ, "ERR: ImageFunction (198.18.0.2) recvfrom = 0"},
    };
    Open();
    for (const Case& c : cases) {
        port_.images.FailNextReceive(c.failure);
        EXPECT_EQ(Read(3000), c.result) << c.line;
        EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(c.result)) << c.line;
        EXPECT_EQ(bytes_, 0u);
        EXPECT_EQ(qvtest::CountStartingWith(Trace(), c.line), 1) << c.line;
        EXPECT_FALSE(port_.KeepAlivePaused());
    }
}

TEST_F(ImageTransfer, LossDuplicatesDisorderAndStrangersEndInTheExactFrame) {
    struct Case {
        const char* what;
        std::vector<StreamRule> rules;
        std::vector<uint32_t> resent;  // every segment asked for again, in order
    };
    // The image has 20 segments, 0 to 19, the last with 1340 bytes. Duplicates and late datagrams
    // cost no resend. A datagram with index 20, too few bytes or a cut header is dropped, so its
    // segment counts as missing and is asked for. The delay of 100 exceeds the number of segments,
    // which puts segment 0 at the very end.
    const Case cases[] = {
        {"two lost", {{StreamFault::Lose, 3}, {StreamFault::Lose, 17}}, {3, 17}},
        {"the last lost", {{StreamFault::Lose, 19}}, {19}},
        {"a duplicate", {{StreamFault::Duplicate, 5}}, {}},
        {"a duplicate of the last", {{StreamFault::Duplicate, 19}}, {}},
        {"one late by three", {{StreamFault::Delay, 10, 3}}, {}},
        {"one late and one lost after it", {{StreamFault::Delay, 1, 2}, {StreamFault::Lose, 3}}, {3}},
        {"the first one last", {{StreamFault::Delay, 0, 100}}, {}},
        {"no last mark", {{StreamFault::NoLastMark}}, {}},
        {"no last mark and the last lost", {{StreamFault::NoLastMark}, {StreamFault::Lose, 19}}, {19}},
        {"a wrong index", {{StreamFault::WrongIndex, 4, 20}}, {4}},
        {"a stranger", {{StreamFault::Stranger, 2}}, {}},
        {"too short for its header", {{StreamFault::Cut, 6, 5}}, {6}},
        {"its segment word alone", {{StreamFault::Tail, 5, 6}}, {5}},
        {"short of data", {{StreamFault::ShortData, 7, 700}}, {7}},
        // The resend brings nothing: the image is asked for again.
        {"lost in the resend too", {{StreamFault::Lose, 9, 0, 2}}, {9}},
    };
    Open();
    for (const Case& c : cases) {
        // Rules left from the case before would otherwise act on this one.
        camera_.ClearStreamScript();
        for (const StreamRule& rule : c.rules) camera_.ScriptStream(rule);
        const size_t resentBefore = camera_.ResentSegments().size();
        ASSERT_EQ(Read(20 * 1440 - 100), PO_ERR_NONE) << c.what;
        EXPECT_EQ(bytes_, 20u * 1440 - 100) << c.what;
        SCOPED_TRACE(c.what);
        ExpectImage(20 * 1440 - 100);
        const auto resent = camera_.ResentSegments();
        // The whole list is compared, in order, so a resend that was not needed fails the case
        // just as a missing one does.
        EXPECT_EQ(std::vector<uint32_t>(resent.begin() + static_cast<long>(resentBefore), resent.end()), c.resent);
    }
    // One line in all: only the "a wrong index" case sends index 20, and a valid index is below
    // the 20 segments.
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: ImageFunction wrong seg idx: 20 - max: 20"), 1);
    EXPECT_GE(port_.ImageStatistics().strangers, 1u);
    EXPECT_GE(port_.ImageStatistics().duplicates, 1u);
}

// ---- cameras that stop, and links that keep losing ----

TEST_F(ImageTransfer, ACameraThatSendsNothingEndsWithATimeOutAfterFourRequests) {
    Open();
    port_.m_Link.m_nNetPerfBase = port_.m_Link.m_nNetPerf = 1000;
    // The rule lets no segment through in each of the camera's next 100 sendings, far more than
    // the read's four requests. The value then goes 1000 + 4 * 200 - 200 = 1600, one rise for each
    // request that brought nothing and one fall at the end.
    camera_.ScriptStream({StreamFault::StopAfter, 0, 0, 100});
    AnswersAtOnce();
    {
        const qvtest::ShortExchangeWaits shortWaits;
        ASSERT_EQ(Read(10000), PO_ERR_TIMEOUT);
    }
    EXPECT_EQ(bytes_, 0u);
    EXPECT_EQ(Requests(CMD_READ_MEMORY).size(), 4u);
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_TIMEOUT));
    EXPECT_EQ(port_.m_Link.m_nNetPerf, 1600u) << "four rises, one fall";
    // The trace shows the wait of 150000 even though the waits are shortened during this read.
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: ImageFunction (198.18.0.2) select Timeout 150000 0 = 0"), 4);
    EXPECT_FALSE(port_.KeepAlivePaused());
    for (size_t i = 0; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], kUntouched) << i;
}

// A camera that stops in the middle of a frame, whatever it does when asked for
// the rest, ends the read with a time-out after four requests: asked again
// once a request when it falls silent or sends nothing new, as often as the
// bound on resends allows when each time brings a little more. The port then
// reads again.
struct StoppedCamera {
    const char* what;
    std::vector<StreamRule> rules;
    size_t resends;  // Set Segment commands of the whole read
};

// Frames of kStopFrameSegments segments, of which the camera sends the first
// kStopSentBefore at the first request.
constexpr uint32_t kStopFrameSegments = 64, kStopSentBefore = 6;
// A repeat count far above the number of sendings in a read, so the rule holds until the script is
// cleared.
constexpr int kEveryLaterSending = 1'000'000;

std::vector<StoppedCamera> StoppedCameras() {
    // Here the rule's third value is the number of segments let through and the fourth the number
    // of sendings it covers: six segments, once. The rules below with a fifth value of 1 leave the
    // first sending alone and act from the second on.
    const StreamRule stop{StreamFault::StopAfter, 0, kStopSentBefore, 1};
    // Asked again, it sends only the last datagram of what it was asked for,
    // which carries the index of a segment it sent already: the pass ends at
    // the last mark with nothing new.
    std::vector<StreamRule> repeats{stop};
    // Segments 6 to 62 are lost, and segment 63, which has the last mark, goes out under index 5.
    for (uint32_t s = kStopSentBefore; s + 1 < kStopFrameSegments; ++s)
        repeats.push_back({StreamFault::Lose, s, 0, kEveryLaterSending, 1});
    repeats.push_back({StreamFault::WrongIndex, kStopFrameSegments - 1, kStopSentBefore - 1, kEveryLaterSending, 1});
    // In the silent case only the first request has a gap to ask for; the three after it bring
    // nothing, so there is one resend in all. In the second case each of the four requests ends
    // after one resend without gain. In the third, segments of one request do not count for the
    // next: if they did, the 38 of the first request and the 32 resends of the second would
    // complete the 64.
    return {
        {"silent from then on", {stop, {StreamFault::StopAfter, 0, 0, kEveryLaterSending, 1}}, 1},
        {"sends only a segment it sent already", repeats, 4},
        // 6 + 32 segments never make the frame: each request gets 32 resends.
        {"sends one more segment each time", {stop, {StreamFault::StopAfter, 0, 1, kEveryLaterSending, 1}}, 4 * 32},
    };
}

TEST_F(ImageTransfer, ACameraThatStopsMidFrameEndsWithATimeOutAndThePortStaysUsable) {
    constexpr uint32_t kBytes = kStopFrameSegments * 1440;
    Open();
    AnswersAtOnce();
    for (const StoppedCamera& c : StoppedCameras()) {
        SCOPED_TRACE(c.what);
        camera_.ClearStreamScript();
        for (const StreamRule& rule : c.rules) camera_.ScriptStream(rule);
        // The logs run on over the cases, so the requests, resends and trace lines from before are
        // subtracted below.
        const size_t requests = Requests(CMD_READ_MEMORY).size(), resends = Resends(camera_).size();
        const int stops = qvtest::CountStartingWith(
            Trace(), "ERR: ImageFunction (198.18.0.2) select Timeout, but missed packets from 6 to 64");
        ASSERT_EQ(port_.Lock(10000), OS_RESULT_OK);  // as the driver holds it around a read
        {
            const qvtest::ShortExchangeWaits shortWaits;
            EXPECT_EQ(Read(kBytes), PO_ERR_TIMEOUT);
        }
        port_.Unlock();
        EXPECT_EQ(bytes_, 0u);
        EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_TIMEOUT));
        EXPECT_EQ(Requests(CMD_READ_MEMORY).size() - requests, 4u);
        EXPECT_EQ(Resends(camera_).size() - resends, c.resends);
        EXPECT_EQ(qvtest::CountStartingWith(
                      Trace(), "ERR: ImageFunction (198.18.0.2) select Timeout, but missed packets from 6 to 64") -
                      stops,
                  1)
            << "the first request stopped after six segments";
        EXPECT_FALSE(port_.KeepAlivePaused());
        EXPECT_EQ(port_.Lock(0), OS_RESULT_OK) << "the lock is free";
        port_.Unlock();
    }
    // The port stays 1583 in the three reads: a read that ends by time-out still lifts the
    // keep-alive pause, so the next one does not move on to other ports.
    EXPECT_EQ(port_.images.OpenedPorts(), (std::vector<uint16_t>{1583, 1583, 1583}))
        << "one socket a read, closed again";
    // After three failed reads the same port object reads a whole frame, so no lasting state
    // blocks it.
    camera_.ClearStreamScript();
    ASSERT_EQ(Read(kBytes), PO_ERR_NONE);
    ExpectImage(kBytes);
}

TEST_F(ImageTransfer, ALinkThatKeepsLosingEndsWithATimeOut) {
    struct Case {
        const char* what;
        std::vector<StreamRule> rules;
        size_t resends;
    };
    // In the first two cases a resend brings nothing new, so each of the four requests is given up
    // after one. In the third each resend adds one segment, and after 32 of them a request holds
    // 33 of 64: 4 * 32 = 128 resends in all.
    const Case cases[] = {
        {"one segment never comes", {{StreamFault::Lose, 7, 0, 1'000'000}}, 4},
        {"the resends bring a segment already there", {{StreamFault::WrongIndex, 7, 3, 1'000'000}}, 4},
        // One segment more in every pass: the frame would take 64 passes; each
        // request gets 32 resends.
        {"one segment at a time", {{StreamFault::StopAfter, 0, 1, 1'000'000}}, 4 * 32},
    };
    Open();
    AnswersAtOnce();
    for (const Case& c : cases) {
        camera_.ClearStreamScript();
        for (const StreamRule& rule : c.rules) camera_.ScriptStream(rule);
        const size_t requests = Requests(CMD_READ_MEMORY).size();
        const size_t resends = Resends(camera_).size();
        // The read runs with the lock already held by its caller. After the caller's Unlock a Lock
        // without waiting must succeed, on the time-out path as well.
        ASSERT_EQ(port_.Lock(10000), OS_RESULT_OK);  // as the driver holds it around a read
        {
            const qvtest::ShortExchangeWaits shortWaits;
            EXPECT_EQ(Read(64 * 1440), PO_ERR_TIMEOUT) << c.what;
        }
        port_.Unlock();
        EXPECT_EQ(Requests(CMD_READ_MEMORY).size() - requests, 4u) << c.what;
        EXPECT_EQ(Resends(camera_).size() - resends, c.resends) << c.what;
        EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_TIMEOUT)) << c.what;
        EXPECT_EQ(bytes_, 0u);
        EXPECT_FALSE(port_.KeepAlivePaused());
        EXPECT_EQ(port_.Lock(0), OS_RESULT_OK) << c.what;
        port_.Unlock();
    }
}

TEST_F(ImageTransfer, ResendsGoInCommandsOf640Indexes) {
    struct Case {
        uint32_t segments, arrive;
        std::vector<uint32_t> counts, lasts;
    };
    // The missing segments are split into commands of at most 640: 1100 - 300 = 800 gives 640 +
    // 160, and 1600 - 100 = 1500 gives 640 + 640 + 220. Only the final command of a resend has the
    // last flag set.
    const Case cases[] = {
        {1100, 300, {640, 160}, {0, 1}},
        {1600, 100, {640, 640, 220}, {0, 0, 1}},
    };
    Open();
    for (const Case& c : cases) {
        camera_.ClearStreamScript();
        camera_.ScriptStream({StreamFault::StopAfter, 0, c.arrive, 1});
        const size_t before = Resends(camera_).size();
        ASSERT_EQ(Read(c.segments * 1440), PO_ERR_NONE);
        ExpectImage(c.segments * 1440);
        const auto all = Resends(camera_);
        const std::vector<Resend> resends(all.begin() + static_cast<long>(before), all.end());
        ASSERT_EQ(resends.size(), c.counts.size());
        for (size_t k = 0; k < resends.size(); ++k) {
            EXPECT_EQ(resends[k].count, c.counts[k]) << k;
            EXPECT_EQ(resends[k].last, c.lasts[k]) << k;
            // Each command goes on where the one before ended: 300 and 940 in the first case, 100,
            // 740 and 1380 in the second.
            EXPECT_EQ(resends[k].indexes[0], c.arrive + 640 * k) << k;
        }
        // The counter is not reset between reads, so it stands at 800 after the first case and at
        // 800 + 1500 = 2300 after the second.
        EXPECT_EQ(port_.m_Stats.m_nSegsResent, 0u + (1100 - 300) + (c.segments == 1600 ? 1500 : 0));
    }
    // The second command of the first resend: 160 new indexes, then what is left
    // of the first command from its 161st entry on.
    const Resend second = Resends(camera_)[1];
    // The first command held 300 to 939. The second overwrites slots 0 to 159 with 940 to 1099, so
    // slot 160 still has 300 + 160 = 460 and slot 639 still has 939.
    EXPECT_EQ(second.indexes[0], 940);
    EXPECT_EQ(second.indexes[159], 1099);
    EXPECT_EQ(second.indexes[160], 460);
    EXPECT_EQ(second.indexes[639], 939);
}

// ---- the column checksums of the older cameras ----

TEST_F(ImageTransfer, TheChecksumPassAsksAgainForTheSegmentsOfABadBlock) {
    struct Case {
        const char* what;
        bool slowLink;
        uint32_t cmpRatio;
        uint32_t size;
        std::vector<StreamRule> corrupt;
        std::vector<uint32_t> resent;
        bool exact;
    };
    // Block 9 starts at byte 11 520, block 11 at 14 080: segment 8 holds byte
    // 11 525 at 5, segment 9 byte 14 085 at 1 125; on the 10/100 link the
    // segments hold 1024 bytes and byte 11 525 is byte 261 of segment 11.
    const Case cases[] = {
        {"block 9", false, 0, 30 * 1280, {{StreamFault::Corrupt, 8, 5}}, {8, 9}, true},
        {"blocks 9 and 11",
         false,
         0,
         30 * 1280,
         {{StreamFault::Corrupt, 8, 5}, {StreamFault::Corrupt, 9, 1125}},
         {8, 9, 10},
         true},
        {"uncompressed", false, 100, 30 * 1280, {{StreamFault::Corrupt, 8, 5}}, {}, false},
        {"the last block of the image", false, 0, 10 * 1280, {{StreamFault::Corrupt, 8, 5}}, {8}, true},
        {"on the 10/100 link", true, 0, 30 * 1280, {{StreamFault::Corrupt, 11, 261}}, {11, 12}, true},
        {"a tail without sums", false, 0, 30 * 1280 + 700, {}, {}, true},
    };
    Open(18);
    // The checksum pass needs model 18, this hardware version and a camera that is not of the new
    // generation; OnlyTheOlderCamerasHaveTheChecksumPass changes these one at a time.
    port_.m_Id.m_nHwVer = 83;
    camera_.columnChecksums = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_.m_Id.m_bSlowLink = c.slowLink;
        // Changed together with the port's flag above, as both sides must count segments of the
        // same size.
        camera_.slowLink = c.slowLink;
        Set(kCmpRatio, c.cmpRatio);
        camera_.ClearStreamScript();
        for (const StreamRule& rule : c.corrupt) camera_.ScriptStream(rule);
        const size_t before = camera_.ResentSegments().size();
        ASSERT_EQ(Read(c.size), PO_ERR_NONE);
        const auto resent = camera_.ResentSegments();
        EXPECT_EQ(std::vector<uint32_t>(resent.begin() + static_cast<long>(before), resent.end()), c.resent);
        const std::vector<uint8_t> image = camera_.FrameBytes(camera_.LastFrame());
        // The "uncompressed" row expects a difference: without the check the changed byte reaches
        // the caller and the read still reports success.
        EXPECT_EQ(std::equal(image.begin(), image.end(), buffer_.begin()), c.exact);
    }
    EXPECT_EQ(port_.m_Stats.m_nSegsResent, 0u) << "checksum resends are not counted as losses";
}

TEST_F(ImageTransfer, ABlockThatStaysBadIsAskedFor25TimesThenTheFrameIsTaken) {
    Open(18);
    port_.m_Id.m_nHwVer = 83;
    camera_.columnChecksums = true;
    // The byte is changed in up to 1000 sendings, well beyond the limit on tries, so no resend can
    // repair the block.
    camera_.ScriptStream({StreamFault::Corrupt, 8, 5, 1000});
    // Success is returned although the block is still bad: the result code alone does not tell a
    // caller that the sums matched in the end.
    ASSERT_EQ(Read(30 * 1280), PO_ERR_NONE);
    EXPECT_EQ(Resends(camera_).size(), 25u);
    EXPECT_EQ(camera_.ResentSegments().size(), 50u) << "segments 8 and 9 each time";
}

TEST_F(ImageTransfer, OnlyTheOlderCamerasHaveTheChecksumPass) {
    struct Case {
        const char* what;
        uint32_t model, hwVersion;
        bool newGen;
        bool checked;
    };
    // The first row meets the conditions and each further row breaks one. The camera corrupts the
    // same byte in each of them, so whether a resend was asked for shows whether the sums were
    // checked.
    const Case cases[] = {
        {"hardware 83, model 18", 18, 83, false, true},
        {"hardware 82", 18, 82, false, false},
        {"model 19", 19, 83, false, false},
        {"new generation", 18, 83, true, false},
    };
    for (const Case& c : cases) {
        // Each case has its own camera and port, so ResentSegments starts empty and needs no
        // baseline.
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        camera.columnChecksums = true;
        camera.imageBytes = 30 * 1280;
        camera.ScriptStream({StreamFault::Corrupt, 8, 5});
        CTestPGPort port(camera);
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(c.model, 0xB0004);
        ASSERT_TRUE(port.Open(&record));
        memset(port.m_Sent.m_abLastSettings, 0, sizeof port.m_Sent.m_abLastSettings);
        // Only the new-generation row uses this word. Left at 0 it would have the read refused
        // before a request is sent; 1448 gives the usual 1440 bytes of data.
        StoreLE32(port.m_Sent.m_abLastSettings + kDgrSize, 1448);
        port.m_Id.m_nHwVer = c.hwVersion;
        port.m_Id.m_bNewGeneration = c.newGen;
        std::vector<uint8_t> buffer(30 * 1280);
        // The last argument is null here, so a caller that does not want the byte count may leave
        // it out.
        ASSERT_EQ(port.ReadImage(0, 0, 0, buffer.data(), 30 * 1280, 0, 0, nullptr), PO_ERR_NONE) << c.what;
        EXPECT_EQ(!camera.ResentSegments().empty(), c.checked) << c.what;
    }
}

// ---- the parameters a transfer changes for its span ----

TEST_F(ImageTransfer, ALiveReadOfAnOlderCameraRecordsInMode1ForItsSpan) {
    struct Case {
        const char* what;
        int mode;
        uint32_t recMode, hwVersion;
        uint8_t status;  // of the request's answer
        int result;
        bool switched;
    };
    // The switch needs live mode 1, a record mode other than 1 and hardware newer than 82; rows
    // three to six each lack one of these. The refused row shows that the camera is set back to
    // mode 2 even when the request fails, so it does not stay in mode 1.
    const Case cases[] = {
        {"answered", kLiveRead, 2, 90, 0, PO_ERR_NONE, true},
        {"refused", kLiveRead, 2, 90, RSP_INVALID_STATE, PO_ERR_TIMEOUT, true},
        {"record mode 1", kLiveRead, 1, 90, 0, PO_ERR_NONE, false},
        {"a memory read", kMemoryRead, 2, 90, 0, PO_ERR_NONE, false},
        {"live mode 2", 2, 2, 90, 0, PO_ERR_NONE, false},
        {"hardware 82", kLiveRead, 2, 82, 0, PO_ERR_NONE, false},
    };
    Open(18);
    camera_.columnChecksums = true;  // as the older cameras send them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_.m_Id.m_nHwVer = c.hwVersion;
        Set(kRecMode, c.recMode);
        // With a status of 0 the rule gets a count of 0 and does not act, so the request is
        // answered normally.
        camera_.Rescript({{qvsim::Fault::Status, c.mode == kMemoryRead ? CMD_READ_MEMORY : CMD_READ_LIVE_IMAGE,
                           c.status, c.status != 0 ? 1 : 0}});
        const size_t before = camera_.Commands().size();
        EXPECT_EQ(Read(3000, c.mode), c.result);
        std::vector<std::pair<uint8_t, uint32_t>> seen;  // code, and parameter id for Set Parameter
        // Set Parameter commands for other parameters, such as the network performance, are left
        // out; the order of the record mode changes around the request is what counts.
        const auto all = camera_.Commands();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i][3] != CMD_SET_PARAMETER || Word(all[i], 8) == kParamRecMode)
                seen.push_back({all[i][3], all[i][3] == CMD_SET_PARAMETER ? Word(all[i], 12) : 0});
        const uint8_t request = c.mode == kMemoryRead ? CMD_READ_MEMORY : CMD_READ_LIVE_IMAGE;
        std::vector<std::pair<uint8_t, uint32_t>> expected;
        if (c.switched) expected.push_back({CMD_SET_PARAMETER, 1});
        expected.push_back({request, 0});
        if (c.switched) expected.push_back({CMD_SET_PARAMETER, 2});
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(ImageTransfer, AfterALossTheNewGenerationRunsThePipelineWordOfTheResend) {
    struct Case {
        const char* what;
        uint32_t model, subModel;
        uint32_t marker;
        std::vector<uint32_t> words;  // parameter 63 values sent
    };
    // The first word goes out for the resend and the second puts the setting back: 0x80ABCDEF
    // without its top bit is 0x00ABCDEF. The two resend words differ in bit 30, which is set for
    // model 19, and for model 18 of sub-model 3, as long as no markers are configured. Model 27
    // recovers its lost segment without any pipeline word.
    const Case cases[] = {
        {"P4 with nothing overlaid", 19, 0, 0, {0x45100000, 0x00ABCDEF}},
        {"P4 with markers", 19, 0, 1, {0x05100000, 0x00ABCDEF}},
        {"P3 of sub-model 3", 18, 3, 0, {0x45100000, 0x00ABCDEF}},
        {"P3 of sub-model 2", 18, 2, 0, {0x05100000, 0x00ABCDEF}},
        {"P5", 20, 0, 0, {0x05100000, 0x00ABCDEF}},
        {"Z8", 32, 0, 0, {0x05100000, 0x00ABCDEF}},
        {"Z9", 27, 0, 0, {}},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        // One lost segment is what sets off the change of the pipeline word.
        camera.ScriptStream({StreamFault::Lose, 1});
        CTestPGPort port(camera);
        _QV_ENUMITEMEX record = qvtest::SimCameraRecord(c.model, 0xB0004);
        ASSERT_TRUE(port.Open(&record));
        memset(port.m_Sent.m_abLastSettings, 0, sizeof port.m_Sent.m_abLastSettings);
        StoreLE32(port.m_Sent.m_abLastSettings + kDgrSize, 1448);
        StoreLE32(port.m_Sent.m_abLastSettings + kPipeFlags, 0x80ABCDEF);
        StoreLE32(port.m_Sent.m_abLastSettings + kMarkerCfg, c.marker);
        port.m_Id.m_bNewGeneration = 1;
        port.m_Id.m_nSubModelCode = c.subModel;
        std::vector<uint8_t> buffer(4 * 1440);
        ASSERT_EQ(port.ReadImage(0, 0, 0, buffer.data(), 4 * 1440, 0, 0, nullptr), PO_ERR_NONE) << c.what;
        EXPECT_EQ(ParameterValues(camera, kParamPipe), c.words) << c.what;
    }
}

TEST_F(ImageTransfer, WhatWaitsAfterALossIsDroppedBeforeTheResend) {
    Open();
    // Set as for a new-generation camera, whose segment size comes from the settings word below:
    // 1448 - 8 = 1440.
    port_.m_Id.m_bNewGeneration = 1;
    Set(kDgrSize, 1448);
    // The last datagram overtakes the two before it and comes 64th: the pass ends
    // at its mark, and the two still waiting are dropped, then asked for again.
    camera_.ScriptStream({StreamFault::Delay, 63, 2});
    camera_.ScriptStream({StreamFault::Delay, 64, 2});
    ASSERT_EQ(Read(66 * 1440), PO_ERR_NONE);
    ExpectImage(66 * 1440);
    // Both segments had reached the host, yet they are asked for again, because dropping what
    // waits cannot tell useful datagrams from old ones.
    EXPECT_EQ(camera_.ResentSegments(), (std::vector<uint32_t>{63, 64}));
    // Whole datagrams are counted, header included: 2 * 1448 = 2896.
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: EmptyRcvBuffer Skip 2896 bytes"), 1);
}

// ---- the requests ----

TEST_F(ImageTransfer, RequestsCarryTheirPortAddressAndSizeHint) {
    struct Case {
        const char* what;
        int mode;
        bool newGen, colour;
        uint32_t jpeg;
        uint8_t flags;  // header byte 2
        uint32_t hint;
    };
    // The hint depends on the caller's 9000 bytes. Uncompressed it is 0 for older cameras and 9000
    // for the new generation. Compressed, the generation does not matter: colour gives half, 4500,
    // and grey one and a half times, 13500. Compression also sets bit 0 of header byte 2, turning
    // 0x08 into 0x09, and any non-zero setting counts as compressed.
    const Case cases[] = {
        {"memory, older camera", kMemoryRead, false, true, 0, 0x08, 0},
        {"memory, new generation", kMemoryRead, true, true, 0, 0x08, 9000},
        {"memory, compressed colour", kMemoryRead, false, true, 1, 0x09, 4500},
        {"memory, compressed grey", kMemoryRead, true, false, 1, 0x09, 13500},
        {"live, older camera", kLiveRead, false, true, 0, 0x08, 0},
        {"live, new generation", kLiveRead, true, true, 0, 0x08, 9000},
        {"live mode 2, compressed grey", 2, false, false, 2, 0x09, 13500},
    };
    Open();
    camera_.imageBytes = 9000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_.m_Id.m_bNewGeneration = c.newGen;
        port_.m_Id.m_bColorSensor = c.colour;
        Set(kDgrSize, 1448);
        Set(kJpeg, c.jpeg);
        ASSERT_EQ(Read(9000, c.mode, 0x12345678, 0x9A, 0x55AA), PO_ERR_NONE);
        const bool memory = c.mode == kMemoryRead;
        const auto request = Requests(memory ? CMD_READ_MEMORY : CMD_READ_LIVE_IMAGE).back();
        ASSERT_EQ(request.size(), memory ? 44u : 20u);
        EXPECT_EQ(request[2], c.flags);
        // With index 5 the memory request names 1583 and the live request 1582, the port on which
        // the image is to arrive.
        EXPECT_EQ(Half(request, kReqPort), memory ? 1583 : 1582);
        if (memory) {
            EXPECT_EQ(Half(request, kReqFlags), 0);
            EXPECT_EQ(Word(request, kMemLow), 0x12345678u);
            EXPECT_EQ(Word(request, kMemHigh), 0x9Au);
            EXPECT_EQ(Word(request, kMemFlags), 0x55AAu);
            EXPECT_EQ(Word(request, kMemHint), c.hint);
            // No pre-read was prepared, so its three words are zero along with the word before
            // them.
            for (size_t at = kMemZero; at < 44; at += 4) EXPECT_EQ(Word(request, at), 0u) << at;
        } else {
            EXPECT_EQ(Half(request, kReqFlags), 0);
            // Modes from 2 up use the same live command as mode 1 and are told apart by this word
            // alone.
            EXPECT_EQ(Word(request, kLiveMode2), c.mode >= 2 ? 1u : 0u);
            EXPECT_EQ(Word(request, kLiveHint), c.hint);
        }
    }
}

TEST_F(ImageTransfer, OptionBitsOfTheModeWordAndThePreReadWords) {
    Open();
    camera_.imageBytes = 2000;
    port_.m_Id.m_bCamExdr = 1;
    // Called once before the loop. The values last through two reads that do not send them and
    // appear in the third.
    port_.PreReadImage(11, 22, 33);
    struct Case {
        uint32_t mode;
        uint32_t expMode, pipe;
        uint16_t flags;
        bool preRead;
    };
    // Bit 30 of the mode word becomes bit 0 of the request's flags and bit 29 becomes bit 1, so
    // both together give 3. The pre-read words 11, 22 and 33 go out only with exposure mode 3 and
    // the top bit of the pipeline word both set; the last row has the mode without the bit and
    // sends zeros.
    const Case cases[] = {
        {0x40000000, 0, 0, 1, false},
        {0x20000000, 0, 0, 2, false},
        {0x60000000, 3, 0x80000000, 3, true},
        {0, 3, 0, 0, false},
    };
    for (const Case& c : cases) {
        Set(kExpMode, c.expMode);
        Set(kPipeFlags, c.pipe);
        ASSERT_EQ(Read(2000, static_cast<int>(c.mode)), PO_ERR_NONE) << std::hex << c.mode;
        const auto request = Requests(CMD_READ_MEMORY).back();
        EXPECT_EQ(Half(request, kReqFlags), c.flags) << std::hex << c.mode;
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(Word(request, kMemPreRead + 4 * k), c.preRead ? 11u * (k + 1) : 0u) << std::hex << c.mode;
    }
}

TEST_F(ImageTransfer, AFailedRequestEndsWithATimeOutAndKeepsItsReason) {
    struct Case {
        const char* what;
        int mode;
        qvsim::FaultRule fault;
        uint32_t reason;
        uint32_t waitDivisor;  // only where nothing is answered: a refusal is an answer, waited for whole
    };
    // The read returns PO_ERR_TIMEOUT in each row, so a caller must look at ErrorCode for the
    // cause. A time-out status from the camera is kept as such for a live request, but is recorded
    // as PO_ERR_GE_SEND_COMMAND for a memory request.
    const Case cases[] = {
        {"live, camera timed out",
         kLiveRead,
         {qvsim::Fault::Status, CMD_READ_LIVE_IMAGE, RSP_TIMEOUT, 1},
         PO_ERR_TIMEOUT,
         1},
        {"live, other status",
         kLiveRead,
         {qvsim::Fault::Status, CMD_READ_LIVE_IMAGE, RSP_INVALID_STATE, 1},
         PO_ERR_GE_SEND_COMMAND,
         1},
        {"memory, camera timed out",
         kMemoryRead,
         {qvsim::Fault::Status, CMD_READ_MEMORY, RSP_TIMEOUT, 1},
         PO_ERR_GE_SEND_COMMAND,
         1},
        {"no answer", kMemoryRead, {qvsim::Fault::Silence, CMD_READ_MEMORY, 0, 2}, PO_ERR_GE_SEND_COMMAND, 1000},
    };
    Open();
    for (const Case& c : cases) {
        camera_.Rescript({c.fault});
        const qvtest::ShortExchangeWaits waits(c.waitDivisor);
        EXPECT_EQ(Read(3000, c.mode), PO_ERR_TIMEOUT) << c.what;
        EXPECT_EQ(port_.ErrorCode(), c.reason) << c.what;
        EXPECT_EQ(bytes_, 0u) << c.what;
        EXPECT_FALSE(port_.KeepAlivePaused()) << c.what;
    }
    EXPECT_EQ(port_.images.OpenedPorts().size(), 4u) << "each call had its socket, and closed it";
}

TEST_F(ImageTransfer, ACompressedImageIsSizedByTheCameraInUnitsOf512) {
    struct Case {
        const char* what;
        int mode;
        uint32_t sends, answer, reg1120;
        uint32_t size, bytes, segments;
    };
    // The camera's answer is rounded up to units of 512: 1000 to 1024, 5000 to 5120, 3000 to 3072.
    // The segments follow from the rounded size, so 5120 bytes are four of 1440. Without an answer
    // a live read takes the size from register 1120, while a memory read ignores the register and
    // keeps the caller's 2000.
    const Case cases[] = {
        {"answered", kMemoryRead, 1000, 1000, 0, 100000, 1024, 1},
        {"live, answered", kLiveRead, 5000, 5000, 0, 100000, 5120, 4},
        {"live, sized by the register", kLiveRead, 3000, 0, 3000, 100000, 3072, 3},
        {"memory, unsized", kMemoryRead, 2000, 0, 3000, 2000, 2000, 2},
    };
    Open();
    Set(kJpeg, 1);
    cameraSendsTheSize_ = false;
    for (const Case& c : cases) {
        camera_.imageBytes = c.sends;
        camera_.sizeAnswer = c.answer;
        camera_.registers[1120] = c.reg1120;
        const uint64_t received = port_.m_Stats.m_nSegsReceived;
        ASSERT_EQ(Read(c.size, c.mode), PO_ERR_NONE) << c.what;
        EXPECT_EQ(bytes_, c.bytes) << c.what;
        EXPECT_EQ(port_.m_Stats.m_nSegsReceived - received, c.segments) << c.what;
        // The bytes added by the rounding are not part of the camera's image, so only what it
        // really sent is compared: 1000 of the 1024 in the first row.
        ExpectImage(std::min(c.bytes, c.sends));
    }
}

TEST_F(ImageTransfer, AMergedReadSendsOneRequestAndReceivesNothing) {
    Open();
    // The camera capability, exposure mode 3 and the top bit of the pipeline word together make a
    // live read a merged one; the same settings let a memory request carry the pre-read words.
    port_.m_Id.m_bCamExdr = 1;
    Set(kExpMode, 3);
    Set(kPipeFlags, 0x80000000);
    struct Case {
        uint32_t answer, bytes;
    };
    cameraSendsTheSize_ = false;
    camera_.imageBytes = 6000;
    // An answer of 0 leaves the caller's 6000, and 7000 is rounded up to 14 * 512 = 7168. The
    // count may thus exceed the size passed in; no byte is written to the buffer, so it serves as
    // information only.
    for (const Case& c : {Case{0, 6000}, Case{7000, 7168}}) {
        camera_.sizeAnswer = c.answer;
        const size_t requests = Requests(CMD_READ_LIVE_IMAGE).size();
        ASSERT_EQ(Read(6000, kLiveRead), PO_ERR_NONE);
        EXPECT_EQ(bytes_, c.bytes);
        const auto sent = Requests(CMD_READ_LIVE_IMAGE);
        ASSERT_EQ(sent.size() - requests, 1u);
        EXPECT_EQ(sent.back()[2], 0x09) << "the option flag, always";
        EXPECT_EQ(Word(sent.back(), kLiveHint), 6000u);
        for (size_t i = 0; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], kUntouched) << i;
    }
    EXPECT_TRUE(port_.images.OpenedPorts().empty()) << "no image socket";
}

TEST_F(ImageTransfer, ADisconnectedCameraIsNotAsked) {
    Open();
    // Cleared first, so the check below shows that this refusal is returned without being stored
    // in ErrorCode. The byte count is still set to 0.
    port_.SetErrorCode(PO_ERR_NONE);
    port_.SetDisconnected(true);
    const size_t commands = camera_.Commands().size();
    EXPECT_EQ(Read(3000), PO_ERR_GE_DISCONNECTED);
    EXPECT_EQ(camera_.Commands().size(), commands);
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_NONE));
    EXPECT_EQ(bytes_, 0u);
}

TEST_F(ImageTransfer, ImagePortsFollowTheIndexAndMoveOnAfterATransferThatDidNotEnd) {
    Open();
    camera_.imageBytes = 1000;
    struct Case {
        bool paused;
        int mode;
        uint16_t port;
    };
    // The ports come in pairs, the live one even: index 5 uses 1582 and 1583. A read that finds
    // the keep-alive pause still set takes it as a transfer that did not end and moves the index
    // on by 32, to 37, which gives 1582 + 2 * 32 = 1646. The read after it finds no pause and
    // stays at 37, on 1647.
    const Case cases[] = {
        {false, kLiveRead, 1582}, {false, kMemoryRead, 1583}, {true, kLiveRead, 1646}, {false, kMemoryRead, 1647}};
    for (const Case& c : cases) {
        if (c.paused) port_.SetKeepAlivePause(true);
        ASSERT_EQ(Read(1000, c.mode), PO_ERR_NONE);
        EXPECT_EQ(port_.images.OpenedPorts().back(), c.port);
    }
    EXPECT_EQ(port_.ImagePortIndex(), 37);
}

// ---- what is refused, and what is cut to the caller's buffer ----

TEST_F(ImageTransfer, DatagramSizesWithoutRoomForDataAreRefusedBeforeAnythingIsSent) {
    Open();
    port_.m_Id.m_bNewGeneration = 1;
    // Eight bytes of each datagram are not image data, so sizes up to 8 leave no room and could
    // not yield a segment count. The largest 32-bit value is turned down as well.
    for (const uint32_t datagram : {0u, 1u, 8u, 0xFFFFFFFFu}) {
        Set(kDgrSize, datagram);
        const size_t commands = camera_.Commands().size();
        EXPECT_EQ(Read(3000), PO_ERR_GENERIC) << datagram;
        EXPECT_EQ(camera_.Commands().size(), commands) << datagram;
        EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GENERIC));
        for (size_t i = 0; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], kUntouched) << i;
    }
    EXPECT_TRUE(port_.images.OpenedPorts().empty());
    EXPECT_EQ(port_.ReadImage(0, 0, 0, nullptr, 100, 0, 0, &bytes_), PO_ERR_GENERIC) << "no buffer";
}

TEST_F(ImageTransfer, AFrameOfMoreSegmentsThanTheListsHoldIsRefused) {
    Open();
    port_.m_Id.m_bNewGeneration = 1;
    // The number of segments is what is limited, not the bytes: with one byte in each, 29001 bytes
    // are one segment too many, and 29000 just fit.
    Set(kDgrSize, 9);  // one byte per segment
    camera_.parameters[70] = 9;
    EXPECT_EQ(Read(29001), PO_ERR_GENERIC);
    EXPECT_EQ(bytes_, 0u);
    for (size_t i = 0; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], kUntouched) << i;
    ASSERT_EQ(Read(29000), PO_ERR_NONE) << "the lists hold 29000";
    ExpectImage(29000);
}

TEST_F(ImageTransfer, AnImageLargerThanTheBufferStopsAtItsEnd) {
    struct Case {
        const char* what;
        int mode;
        uint32_t hwVersion, jpeg;
        uint32_t camera, size, bytes;
    };
    // In the first row the camera sends three segments for a buffer of two. In the second, 1000 is
    // rounded up to 1024 and cut back to 1000, and in the third 5120 is cut to 3000. The last row
    // shows the other direction: a smaller image reports its own 2000 bytes, not the 2880 offered.
    const Case cases[] = {
        // An older camera's live image comes in the size it gives: more segments
        // than the caller's size counts.
        {"live image of an older camera", kLiveRead, 90, 0, 4320, 2880, 2880},
        {"compressed image rounded up", kMemoryRead, 0, 1, 1000, 1000, 1000},
        {"compressed image larger", kMemoryRead, 0, 1, 5000, 3000, 3000},
        {"live image of an older camera, smaller", kLiveRead, 90, 0, 2000, 2880, 2000},
    };
    Open(18);
    cameraSendsTheSize_ = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        port_.m_Id.m_nHwVer = c.hwVersion;
        Set(kJpeg, c.jpeg);
        camera_.imageBytes = c.camera;
        ASSERT_EQ(Read(c.size, c.mode), PO_ERR_NONE);
        EXPECT_EQ(bytes_, c.bytes);
        ExpectImage(c.bytes);
    }
    // Comes from the first row: 2880 bytes are two segments, so the valid indexes are 0 and 1 and
    // the third segment, index 2, is dropped.
    EXPECT_EQ(qvtest::CountStartingWith(Trace(), "ERR: ImageFunction wrong seg idx: 2 - max: 2"), 1);
}

}  // namespace

namespace {

// A single read (mode option bit 30, the memory request's flag bit 0) of a
// camera that pipelines its reads brings the frame the single read before it
// asked for, the first one its own; a plain memory read in between neither
// shifts nor is shifted.
TEST_F(ImageTransfer, ASingleMemoryReadBringsThePreviousSingleReadsFrame) {
    constexpr int kSingle = 1 << 30;
    constexpr uint32_t kBytes = 4096;
    struct Step {
        int mode;
        uint32_t asked, sent;
    };
    // The first single read has no predecessor and gets its own frame, the second gets 0x10000.
    // The plain read gets what it asked for and leaves 0x20000 pending, which the last single read
    // then receives.
    const Step steps[] = {
        {kSingle, 0x10000, 0x10000},
        {kSingle, 0x20000, 0x10000},
        {kMemoryRead, 0x30000, 0x30000},
        {kSingle, 0x40000, 0x20000},
    };
    Open();
    for (const Step& s : steps) {
        ASSERT_EQ(Read(kBytes, s.mode, s.asked), PO_ERR_NONE) << std::hex << s.asked;
        EXPECT_EQ(camera_.LastFrame().address, s.sent) << std::hex << s.asked;
        // The pattern depends on the address, so nine samples, at 0, 511 and on to 4088, are
        // enough to show that the data in the buffer belongs to the expected frame.
        for (uint32_t i = 0; i < kBytes; i += 511)
            ASSERT_EQ(buffer_[i], qvsim::CSimCamera::PatternByte(qvsim::CSimCamera::kImageMemory, s.sent + i))
                << std::hex << s.asked << " byte " << std::dec << i;
    }
}

}  // namespace
