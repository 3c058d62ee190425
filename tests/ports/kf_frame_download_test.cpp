// The KF port's frame reads against the in-process simulated camera (which
// logs the texts) with scripted frame sockets (which record the ports they are
// opened at): what is sent for each request, the ports, the attempts with
// their aborts and download rate steps, and what reaches the caller's buffer:
// the border, zeros, 8-bit samples through the border's table, the camera's
// JPEG data passed through with its header or decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Ravelin.h"
#include "imaging/jpeg/jpeg_header.h"
#include "platform/byte_order.h"
#include "tests/ports/kf_frame_datagrams.h"
#include "tests/ports/kf_test_port.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_lines.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::KfData;
using qvtest::KfDatagram;
using qvtest::KfHeader;
using qvtest::KfLength;
using qvtest::KfPayload;
using qvtest::Lines;

// The model decides the last two digits of the size text (12 against 13) and whether 8-bit samples
// are mapped without the border's apply flag (14 against 13).
constexpr uint32_t kModelFull = 12, kModelHalfWidth = 13, kModelQuarter = 14;
constexpr uint8_t kStateLive = 2, kStateRecording = 5, kStateDownloading = 6;
// The base rate, 2500, appears as 09C4 in the rate texts. A failed attempt adds 1000, so the first
// raise gives 3500, which is 0DAC.
constexpr uint32_t kNetPerfBase = 2500;
// Request flags are single bits and can be joined: kRaw8 | kPassJpeg is 5. With no bit set the
// frame is JPEG and is decoded into the buffer.
constexpr uint32_t kRaw8 = 1, kBorder = 2, kPassJpeg = 4;
// Each test buffer is followed by this many bytes of a fixed value, so a write past the requested
// length shows as a changed byte instead of damaging other memory.
constexpr size_t kReadGuardBytes = 4096;
constexpr uint8_t kReadGuard = 0x5C;

// A border block in wire order, each field written big-endian at its place.
struct WireBorder {
    // The block starts as 1024 zeros, so a field that a test does not set reads as 0. The setters
    // return the object, which lets a border be built in one expression, and they do not check the
    // offset.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1024, 0);
    WireBorder& Byte(size_t at, uint8_t v) {
        bytes[at] = v;
        return *this;
    }
    WireBorder& U16(size_t at, uint16_t v) {
        StoreBE16(&bytes[at], v);
        return *this;
    }
    // Colour is 1 and grey is 2 in byte 8. The 16-bit fields lie at odd offsets (289, 291, 299,
    // 301), so they are stored by byte position and not through a struct.
    WireBorder& Frame(uint16_t width, uint16_t height, bool colour, uint16_t restart = 0, uint16_t scale = 100) {
        return Byte(8, colour ? 1 : 2).U16(289, width).U16(291, height).U16(299, restart).U16(301, scale);
    }
    // Entry v of the table is v x 257.
    WireBorder& DefaultTable() {
        // The 256 entries fill bytes 303 to 814. Since v x 257 has v in both of its bytes, the
        // table reads the same in either byte order: a test using it checks the mapping, not the
        // swap.
        for (int v = 0; v < 256; ++v) U16(303 + 2 * v, static_cast<uint16_t>(v * 257));
        return *this;
    }
};

// Reads a field in the byte order of the host, which is how the border is handed to the caller.
// The copy is needed because the offsets used are odd and a direct 16-bit read would be
// misaligned.
uint16_t HostU16(const uint8_t* bytes, size_t at) {
    uint16_t v;
    memcpy(&v, bytes + at, sizeof v);
    return v;
}

// A whole stream: header, the payload in data datagrams of `chunk` bytes, length.
std::vector<KfDatagram> Stream(const std::vector<uint8_t>& payload, const WireBorder& border, size_t chunk = 1000) {
    std::vector<KfDatagram> out = {KfHeader(static_cast<uint32_t>(chunk + 8), border.bytes)};
    uint32_t segment = 0;
    // The second condition lets an empty payload through once, giving a single empty segment
    // marked last. A payload of 3000 in chunks of 1000 gives segments 1 to 3, with the third
    // marked last because 2000 + 1000 reaches the end; no empty fourth one follows.
    for (size_t at = 0; at < payload.size() || segment == 0; at += chunk) {
        const size_t n = std::min(chunk, payload.size() - std::min(at, payload.size()));
        const bool last = at + n >= payload.size();
        out.push_back(KfData(++segment, {payload.begin() + at, payload.begin() + at + n}, last));
        if (last) break;
    }
    out.push_back(KfLength(static_cast<uint32_t>(payload.size())));
    return out;
}

// The port as an open port would be, whose frame sockets are scripted: each
// one takes the next stream of the list (none left: silence), or fails to open.
class CFrameTestPort : public qvtest::CInProcessKFPort {
public:
    // Current rate and base rate start equal, so a good first attempt has nothing to relax and
    // sends no rate text. The camera starts live, and the adapter address set here is the one
    // OpenFrameSource should be given.
    explicit CFrameTestPort(qvsim::CSimKFModel& camera) : CInProcessKFPort(camera) {
        Aim(camera.Identity().busAddress);
        m_Link.m_nNetPerfBase = m_Link.m_nNetPerf = kNetPerfBase;
        m_KF.camState = kStateLive;
        m_KF.adapterIp = 0xC6120001;
    }
    void SetModel(uint32_t model) { m_Id.m_nModel = model; }
    void SetState(uint8_t state) { m_KF.camState = state; }
    void SetLiveRequests(uint16_t n) { m_KF.liveRequests = n; }
    uint16_t LiveRequests() const { return m_KF.liveRequests; }
    void SetNetPerf(uint32_t current) { m_Link.m_nNetPerf = current; }
    uint32_t NetPerf() const { return m_Link.m_nNetPerf; }
    KFDownloadCache& Download() { return m_Download; }

    std::deque<std::vector<KfDatagram>> streams;
    uint32_t openFailure = PO_ERR_NONE;  // every frame socket fails so
    // The count of opened sockets is at least 1 when it is compared, so -1 leaves the state alone.
    int stateAfterSources = -1;          // the camera's state once this many sockets were opened...
    uint8_t stateThen = 0;               // ...becomes this
    // How late each stream's first datagrams come.
    std::chrono::milliseconds framePause = qvsim::kFramePause;
    std::vector<uint16_t> ports;
    std::vector<uint32_t> adapters;

protected:
    // Stands in for opening a real socket and is called once per attempt. The port is recorded
    // before the failure is looked at, so ports.size() counts failed openings too.
    std::unique_ptr<qvport::CImageDatagramSource> OpenFrameSource(uint32_t adapterIp, uint16_t port,
                                                                  uint32_t* failure) override {
        ports.push_back(port);
        adapters.push_back(adapterIp);
        // The state changes while the socket is being opened, after the read has passed its first
        // look at the state and before any frame data is received.
        if (static_cast<int>(ports.size()) == stateAfterSources) m_KF.camState = stateThen;
        *failure = openFailure;
        if (openFailure != PO_ERR_NONE) return nullptr;
        std::vector<KfDatagram> stream;
        // A stream is used up only by a socket that opens. With the list empty the script gets no
        // datagrams, and each receive then ends as a time-out, so a test that queues nothing makes
        // every attempt fail.
        if (!streams.empty()) {
            stream = std::move(streams.front());
            streams.pop_front();
        }
        // Up to four datagrams are handed over per receive, so the receiver has to deal with
        // batches that mix header, data and length.
        auto script = std::make_unique<qvtest::CKfDatagramScript>(std::move(stream), 4);
        script->pause.Set(framePause);
        return script;
    }
};

// Joins a simulated camera, a port with scripted frame sockets and a guarded buffer. A test queues
// streams, calls Read, then checks the texts the camera logged, the ports opened, the trace and
// the memory.
class KfDownload : public testing::Test {
protected:
    KfDownload() : port_(camera_) {
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
        // The size shows up in the texts as 0280 (640) and 01E0 (480). The first frame number,
        // 0x10, is added to the frame asked for in recorded requests.
        camera_.Change([](qvsim::KFValues& v) {
            v.width = 640;
            v.height = 480;
            v.firstFrame = 0x10;
        });
        port_.SetModel(kModelHalfWidth);
    }

    // A buffer of `length` bytes followed by guard bytes, the request at its head.
    bool Read(uint32_t mode, uint32_t frame, uint32_t flags, uint32_t length) {
        memory_.assign(length + kReadGuardBytes, kReadGuard);
        if (length >= 12) {
            StoreLE32(&memory_[0], mode);
            StoreLE32(&memory_[4], frame);
            StoreLE32(&memory_[8], flags);
        }
        length_ = length;
        return port_.ReadData(memory_.data(), length);
    }
    // Looks only at the bytes after the length of the last Read, so it must be called before the
    // next Read replaces the buffer.
    bool GuardIntact() const {
        for (size_t i = length_; i < memory_.size(); ++i)
            if (memory_[i] != kReadGuard) return false;
        return true;
    }
    std::vector<uint8_t> Head(size_t n) const { return {memory_.begin(), memory_.begin() + n}; }
    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log")); }
    // The whole message must match, numbers and punctuation included.
    bool Traced(const std::string& line) const {
        const auto t = Trace();
        return std::find(t.begin(), t.end(), line) != t.end();
    }
    // The texts sent that start with "#01" and `code`.
    std::vector<std::string> TextsOf(const char* code) const {
        std::vector<std::string> out;
        for (const auto& t : camera_.Texts())
            if (t.compare(3, 2, code) == 0) out.push_back(t);
        return out;
    }
    // Known format and first frame, so that a read sends only its request.
    void Prepared(uint32_t flags) {
        port_.Download().dlWidth = 640;
        port_.Download().dlHeight = 480;
        port_.Download().dlFlags = static_cast<int32_t>(flags);
        port_.Download().firstFrame = 0x10;
    }

    // The order of these members matters: the port holds on to the camera and writes its trace
    // into the directory, so both are built before it and destroyed after it.
    qvtest::TempDir tmp_;
    qvsim::CSimKFModel camera_;
    CFrameTestPort port_;
    std::vector<uint8_t> memory_;
    uint32_t length_ = 0;
};

// 3000 samples are a frame of 60 x 50 at one byte each, which Stream splits into three data
// datagrams.
const std::vector<uint8_t> kSamples = KfPayload(3000, 4);

// ---- requests that send nothing ----

TEST_F(KfDownload, EmptyShortBorderAndStoppedLiveRequestsSendNothing) {
    EXPECT_TRUE(Read(0, 0, 0, 0)) << "length 0";
    EXPECT_FALSE(Read(0, 0, 0, 8)) << "a buffer that cannot hold the request";
    EXPECT_FALSE(Read(0, 0, kBorder, 512)) << "a border request into less than a border";
    EXPECT_TRUE(GuardIntact());
    // A border request is answered from what the port keeps, whatever the mode, even 7, and
    // whatever the frame number.
    for (const uint32_t mode : {0u, 1u, 7u}) {
        EXPECT_TRUE(Read(mode, 3, kBorder, 2048)) << mode;
        EXPECT_EQ(Head(1024), std::vector<uint8_t>(1024, 0)) << "no frame yet: the empty border";
        EXPECT_EQ(memory_[1024], kReadGuard) << "only the border is written";
    }
    // A live request while the camera records or downloads succeeds with a buffer of zeros,
    // because there is no live picture to ask for.
    for (const uint8_t state : {kStateRecording, kStateDownloading}) {
        port_.SetState(state);
        EXPECT_TRUE(Read(1, 0, 0, 5000)) << int{state};
        EXPECT_EQ(Head(5000), std::vector<uint8_t>(5000, 0)) << int{state};
        EXPECT_TRUE(GuardIntact());
    }
    EXPECT_TRUE(camera_.Texts().empty());
    EXPECT_TRUE(port_.ports.empty());
}

// ---- ports and request texts ----

TEST_F(KfDownload, LivePortWrapsAfterTheSumAndIsNamedInTheRequest) {
    qvsim::KFIdentity identity = camera_.Identity();
    identity.busAddress = 0;
    camera_.SetIdentity(identity);
    port_.Aim(0);
    port_.SetLiveRequests(8100);
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
    Read(1, 0, kRaw8 | kPassJpeg, 200000);
    ASSERT_FALSE(port_.ports.empty());
    EXPECT_EQ(port_.ports[0], 578);
    EXPECT_EQ(port_.adapters[0], 0xC6120001u);
    ASSERT_FALSE(camera_.Texts().empty());
    EXPECT_EQ(camera_.Texts()[0], "#008C010242") << "no CR LF";
    EXPECT_EQ(port_.LiveRequests(), 8101);
}

TEST_F(KfDownload, FirstRecordedReadSetsFormatAndSizeLearnsTheFirstFrameAndNamesItsPort) {
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
    EXPECT_TRUE(Read(0, 5, kRaw8, 5000));
    // The order is fixed: size query, format, size, first frame query, then the request. The
    // request depends on the answer to the 45 query, since 5 + 0x10 gives 0x15.
    qvtest::TextLines expected = Lines({"#0190", "#018700", "#019C00000000028001E000", "#0145"});
    expected.push_back(
        "#018800000015"
        "0525");  // frame 5 + first frame 0x10, port 1315 + 2
    EXPECT_EQ(camera_.Texts(), expected);
    EXPECT_EQ(port_.ports, std::vector<uint16_t>{1317});
    EXPECT_EQ(Head(kSamples.size()), kSamples);

    // Clearing the log leaves only the second read's texts. Frame 6 becomes 0x16, and the port is
    // 0x0525 (1317) again: for recorded frames it does not move on from one read to the next.
    camera_.ClearLog();
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
    EXPECT_TRUE(Read(0, 6, kRaw8, 5000));
    EXPECT_EQ(camera_.Texts(), qvtest::TextLines{"#018800000016"
                                                 "0525"})
        << "the same flags again: the request alone";
}

// The format is 00 with kRaw8 and 04 without it. The size text ends in 01 only for model 12 with
// no flags; kRaw8, kPassJpeg or model 13 gives 00.
TEST_F(KfDownload, FormatAndSizeTextsFollowTheFlagsAndTheModelsSizeFlag) {
    struct Case {
        uint32_t model, flags;
        const char* format;
        const char* size;
    };
    const Case cases[] = {
        {kModelFull, 0, "#018704\r\n", "#019C00000000028001E001\r\n"},
        {kModelFull, kRaw8, "#018700\r\n", "#019C00000000028001E000\r\n"},
        {kModelFull, kPassJpeg, "#018704\r\n", "#019C00000000028001E000\r\n"},
        {kModelHalfWidth, 0, "#018704\r\n", "#019C00000000028001E000\r\n"},
    };
    for (const Case& c : cases) {
        port_.SetModel(c.model);
        // An empty cache forces the format and size texts out again. Setting the first frame
        // afterwards spares the 45 query, which is not tested here.
        port_.Download() = KFDownloadCache{};
        port_.Download().firstFrame = 0x10;
        camera_.ClearLog();
        Read(0, 0, c.flags, 100);  // no stream: the reception fails, the texts are sent
        EXPECT_EQ(TextsOf("87"), qvtest::TextLines{c.format}) << c.model << " " << c.flags;
        EXPECT_EQ(TextsOf("9C"), qvtest::TextLines{c.size}) << c.model << " " << c.flags;
    }
}

TEST_F(KfDownload, AFailedFormatOrSizeExchangeFailsTheReadBeforeAnyRequest) {
    for (const int code : {0x90, 0x87, 0x9C}) {
        // Without an empty cache the exchange chosen to fail might not take place at all. No frame
        // socket may be opened after the failure, so the ports are cleared for each code.
        port_.Download() = KFDownloadCache{};
        camera_.ClearLog();
        port_.ports.clear();
        camera_.Script({.fault = qvsim::KFFault::Status, .code = code, .text = "12"});
        EXPECT_FALSE(Read(0, 0, 0, 5000)) << code;
        EXPECT_TRUE(port_.ports.empty()) << code;
        EXPECT_TRUE(TextsOf("88").empty()) << code;
    }
}

// Unlike the format and size exchanges, a failed first frame query does not fail the read. The
// frame digits 00989680 are 10000000, so frame 1 was counted from 9999999.
TEST_F(KfDownload, WithoutTheFirstFrameTheRequestCountsFromTheUnknownNumber) {
    camera_.Script({.fault = qvsim::KFFault::Silence, .code = 0x45});
    Prepared(kRaw8);
    // This must come after Prepared, which stores a known first frame and would so suppress the
    // query.
    port_.Download().firstFrame = KFDownloadCache::kNoFirstFrame;
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
    // The unanswered query's 1.2 s become 150 ms; the frame that follows, which
    // comes, still has a second for its first datagram.
    const qvtest::ShortExchangeWaits shortWaits(8);
    EXPECT_TRUE(Read(0, 1, kRaw8, 5000));
    EXPECT_EQ(TextsOf("88"), qvtest::TextLines{"#018800989680"
                                               "0525"});
}

// ---- attempts and the download rate ----

TEST_F(KfDownload, AFailedAttemptRaisesTheRateAbortsAndTheGoodFrameRelaxesIt) {
    Prepared(kRaw8);
    port_.streams.push_back({});  // silence
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
    EXPECT_TRUE(Read(0, 0, kRaw8, 5000));
    // The order after a failure is rate, abort, new request. The second request names port 0x0527
    // (1319), two above the first, so late datagrams of the failed attempt cannot land in the new
    // socket. The closing rate text is sent only once the frame is whole.
    qvtest::TextLines expected;
    expected.push_back(
        "#018800000010"
        "0525");
    for (const auto& line : Lines({"#01890DAC0DAC0100", "#0186"})) expected.push_back(line);
    expected.push_back(
        "#018800000010"
        "0527");
    expected.push_back("#018909C409C40100\r\n");
    EXPECT_EQ(camera_.Texts(), expected);
    EXPECT_EQ(port_.ports, (std::vector<uint16_t>{1317, 1319}));
    EXPECT_TRUE(Traced("ERR: ReadData retrying 1... (NetPerf increased to 3500)"));
    EXPECT_TRUE(Traced("ERR: ReadData Reducing NetPerf to 2500"));
    EXPECT_EQ(port_.NetPerf(), kNetPerfBase);
}

TEST_F(KfDownload, RateStepsStopAtTheirLimits) {
    struct Case {
        const char* what;
        uint32_t current, flags;
        bool succeeds;  // on the first attempt
        std::vector<std::string> rateTexts;
        uint32_t after;
    };
    // A raise adds 1000 up to 0xFFFE (65534), so 65000 ends there and not at 66000. A good frame
    // takes 1000 off but stops at the base: 2900 would become 1900 and is set to 2500. A rate that
    // does not change sends no text.
    const Case cases[] = {
        {"raised to the cap", 65000, kRaw8, false, {"#0189FFFEFFFE0100\r\n"}, 0xFFFE},
        {"at the cap", 0xFFFE, kRaw8, false, {}, 0xFFFE},
        {"passed through: not raised", kNetPerfBase, kPassJpeg, false, {}, kNetPerfBase},
        {"less than a step above the base: back to the base",
         2900,
         kRaw8,
         true,
         {"#018909C409C40100\r\n"},
         kNetPerfBase},
    };
    for (const Case& c : cases) {
        Prepared(c.flags);
        port_.SetNetPerf(c.current);
        port_.streams.clear();
        if (c.succeeds) port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
        camera_.ClearLog();
        Read(0, 0, c.flags, 5000);  // every attempt fails in every case but the last
        if (c.succeeds) {
            EXPECT_EQ(TextsOf("89"), c.rateTexts) << c.what;
        } else {
            // Only the first texts are compared in the failing cases. With none expected that
            // comparison holds for any list, hence the separate check that nothing was sent.
            const auto sent = TextsOf("89");
            ASSERT_GE(sent.size(), c.rateTexts.size()) << c.what;
            EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + c.rateTexts.size()), c.rateTexts) << c.what;
            if (c.rateTexts.empty()) {
                EXPECT_TRUE(sent.empty()) << c.what;
            }
        }
        EXPECT_EQ(port_.NetPerf(), c.after) << c.what;
    }
}

// An abort goes out between attempts and not after the last one, so six requests go with five
// aborts. Five raises of 1000 take the rate from 2500 to 7500.
TEST_F(KfDownload, SixFailedAttemptsOnSixPortsWithFiveAborts) {
    Prepared(kRaw8);
    EXPECT_FALSE(Read(0, 0, kRaw8, 5000));
    EXPECT_EQ(port_.ports, (std::vector<uint16_t>{1317, 1319, 1321, 1323, 1325, 1327}));
    EXPECT_EQ(TextsOf("86").size(), 5u);
    EXPECT_EQ(TextsOf("88").size(), 6u);
    EXPECT_EQ(Trace().back(), "ERR: ReaData Cannot receive image...");
    EXPECT_TRUE(Traced("ERR: ReadData retrying 5... (NetPerf increased to 7500)"));
}

TEST_F(KfDownload, ALiveFailureEndsWellWhenTheCameraHasStartedRecording) {
    // The read starts in the live state and so is not answered with zeros at once. The state
    // becomes 5 when the first socket is opened, and the port finds it there after the silent
    // reception: it gives zeros and success, with no abort and no second attempt.
    port_.stateAfterSources = 1;
    port_.stateThen = kStateRecording;
    port_.streams.push_back({});
    EXPECT_TRUE(Read(1, 0, 0, 5000));
    EXPECT_EQ(Head(5000), std::vector<uint8_t>(5000, 0));
    EXPECT_TRUE(GuardIntact());
    EXPECT_EQ(TextsOf("99"), qvtest::TextLines{"#0199\r\n"});
    EXPECT_TRUE(TextsOf("86").empty());
    EXPECT_EQ(port_.ports.size(), 1u);
    EXPECT_TRUE(Traced("ERR: Status changed to 5"));
    // The failure raised the rate; the success relaxes it again.
    EXPECT_TRUE(Traced("ERR: ReadData Reducing NetPerf to 2500"));
}

TEST_F(KfDownload, SetUpFailuresEndTheReadAtOnce) {
    struct Case {
        uint32_t failure;
        const char* line;
        int result;
    };
    // Each way of failing has its own trace line and result number. None is tried again, and since
    // the socket is opened before the request is sent, the camera hears nothing.
    const Case cases[] = {{PO_ERR_GE_SOCKET_OPEN, "ERR: ReadData Listen Socket = 0", -1},
                          {PO_ERR_GE_SOCKET_OPTIONS, "ERR: ReadData setsockopt = 0", -8},
                          {PO_ERR_GE_BIND, "ERR: ReadData bind = 0", -3}};
    for (const Case& c : cases) {
        Prepared(kRaw8);
        port_.ports.clear();
        camera_.ClearLog();
        port_.openFailure = c.failure;
        EXPECT_FALSE(Read(0, 0, kRaw8, 5000)) << c.line;
        EXPECT_EQ(port_.ports.size(), 1u) << c.line;
        EXPECT_TRUE(camera_.Texts().empty()) << c.line;
        // The specific line comes first and the result line closes the trace, so the last two
        // messages are checked. The size check keeps the index from running below zero.
        const auto trace = Trace();
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[trace.size() - 2], c.line);
        EXPECT_EQ(trace.back(), "ERR: ReadData = " + std::to_string(c.result));
    }
}

TEST_F(KfDownload, RequestsThatCannotBeSentEndTheReadAtOnce) {
    struct Case {
        uint32_t mode;
        const char* line;
        int result;
    };
    for (const Case& c : {Case{0, "ERR: ReadData Download frame request = 0", -7},
                          Case{1, "ERR: ReadData live frame request = 0", -6}}) {
        // With format, size and first frame known, the frame request is the first text sent, so
        // the single failing send hits it and not an earlier exchange.
        Prepared(kRaw8);
        port_.ports.clear();
        {
            // The block releases the lock before Read, whose sends go through the same faults.
            std::lock_guard lock(port_.Faults().mutex);
            port_.Faults().failSends = 1;
            port_.Faults().sendResult = GE_RC_SENDTO;
        }
        EXPECT_FALSE(Read(c.mode, 0, kRaw8, 5000)) << c.line;
        EXPECT_EQ(port_.ports.size(), 1u) << c.line;
        const auto trace = Trace();
        ASSERT_GE(trace.size(), 2u);
        EXPECT_EQ(trace[trace.size() - 2], c.line);
        EXPECT_EQ(trace.back(), "ERR: ReadData = " + std::to_string(c.result));
    }
}

TEST_F(KfDownload, AFrameThatDoesNotFitIsAFailedReceptionAndAskedForAgain) {
    Prepared(kRaw8);
    // 6000 bytes cannot go into a buffer of 5000. The attempt counts as failed, like a lost
    // datagram, and the second stream is taken by the next socket.
    port_.streams.push_back(Stream(KfPayload(6000, 1), WireBorder().Frame(60, 50, false)));
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(60, 50, false)));
    EXPECT_TRUE(Read(0, 0, kRaw8, 5000));
    EXPECT_EQ(port_.ports.size(), 2u);
    EXPECT_EQ(Head(kSamples.size()), kSamples);
    EXPECT_TRUE(GuardIntact());
}

// ---- the border ----

TEST_F(KfDownload, TheBorderOfTheLastWholeFrameIsKeptInHostOrder) {
    Prepared(kRaw8);
    // The two bytes of every value differ, so a field left in wire order would show: 0x0102 would
    // read as 0x0201 on a little-endian host.
    port_.streams.push_back(Stream(kSamples, WireBorder().Frame(0x0102, 0x0304, true, 0x0506, 0x0708)));
    ASSERT_TRUE(Read(0, 0, kRaw8, 5000));
    ASSERT_TRUE(Read(0, 0, kBorder, 1024));
    const auto good = Head(1024);
    EXPECT_EQ(good[8], 1);
    EXPECT_EQ(HostU16(good.data(), 289), 0x0102);
    EXPECT_EQ(HostU16(good.data(), 291), 0x0304);
    EXPECT_EQ(HostU16(good.data(), 299), 0x0506);
    EXPECT_EQ(HostU16(good.data(), 301), 0x0708);

    // A failed read whose header came, with another border: the good one stays.
    auto cut = Stream(kSamples, WireBorder().Frame(0x0A0B, 0x0C0D, false));
    cut.pop_back();  // no length
    // Six copies are needed, one per attempt, so that each attempt receives the new header and all
    // the data and still fails for want of the length. The border may be replaced only when a
    // frame is whole.
    for (int i = 0; i < 6; ++i) port_.streams.push_back(cut);
    ASSERT_FALSE(Read(0, 0, kRaw8, 5000));
    ASSERT_TRUE(Read(0, 0, kBorder, 1024));
    EXPECT_EQ(Head(1024), good);
}

// ---- 8-bit samples ----

TEST_F(KfDownload, EightBitSamplesGoThroughTheBordersTableByModelAndFlags) {
    const std::vector<uint8_t> samples = {1, 2, 4, 255};
    // These values match the table entry shifted right by two and cut to its low byte: 1 gives 257
    // >> 2 = 64, 2 gives 514 >> 2 = 128, 4 gives 1028 >> 2 = 257, cut to 1, and 255 gives 16383,
    // cut to 255.
    const std::vector<uint8_t> mapped = {64, 128, 1, 255};
    struct Case {
        const char* what;
        uint32_t model;
        uint8_t applied, apply;
        bool maps;
    };
    const Case cases[] = {
        {"model 14, table not applied", kModelQuarter, 0, 0, true},
        {"model 14, table applied by the camera", kModelQuarter, 1, 1, false},
        {"model 13 without the apply flag", kModelHalfWidth, 0, 0, false},
        {"model 13 with the apply flag", kModelHalfWidth, 0, 1, true},
        {"model 13, flag set but applied", kModelHalfWidth, 1, 1, false},
    };
    for (const Case& c : cases) {
        port_.SetModel(c.model);
        Prepared(kRaw8);
        WireBorder border;
        // Byte 297 says that the camera has already applied the table, and then the samples are
        // left alone. Byte 1019 asks for it to be applied: model 13 needs it set, model 14 maps
        // without it.
        border.Frame(2, 2, false).DefaultTable().Byte(297, c.applied).Byte(1019, c.apply);
        port_.streams.push_back(Stream(samples, border));
        EXPECT_TRUE(Read(0, 0, kRaw8, 64)) << c.what;
        EXPECT_EQ(Head(4), c.maps ? mapped : samples) << c.what;
        EXPECT_TRUE(GuardIntact()) << c.what;
    }
}

// ---- JPEG ----

struct JpegFrame {
    std::vector<uint8_t> file, scan;
    qvtest::DecodedJpeg reference;
};

// A picture encoded as the camera does (standard tables at scale 100, 4:2:2
// for colour), the scan it sends, and the library's own decode of the file.
JpegFrame MakeJpeg(int width, int height, int components, int restart) {
    // Quality 50 leaves the standard tables unscaled, which is scale 100 in the border. JPEG loses
    // detail, so the expected pixels come from decoding the file and not from the source picture.
    JpegFrame f;
    f.file = qvtest::EncodeJpeg({.width = width,
                                 .height = height,
                                 .components = components,
                                 .quality = 50,
                                 .lumaH = 2,
                                 .lumaV = 1,
                                 .restartMcus = restart});
    const qvtest::ScanSpan span = qvtest::FindScan(f.file);
    f.scan.assign(f.file.begin() + span.begin, f.file.begin() + span.end);
    f.reference = qvtest::DecodeJpegReference(f.file);
    return f;
}

TEST_F(KfDownload, JpegFramesAreDecodedIntoTheBuffer) {
    struct Case {
        const char* what;
        int components, restart;
        uint32_t mode;
    };
    for (const Case& c : {Case{"colour", 3, 0, 0}, Case{"grey", 1, 0, 0}, Case{"colour with restarts", 3, 4, 0},
                          Case{"live colour", 3, 0, 1}}) {
        const JpegFrame jpeg = MakeJpeg(64, 48, c.components, c.restart);
        Prepared(0);
        WireBorder border;
        // The scan alone tells neither its size, its components nor its restart interval, so the
        // border has to state the values used for encoding or the decode would go wrong.
        border.Frame(64, 48, c.components == 3, static_cast<uint16_t>(c.restart), 100);
        port_.streams.push_back(Stream(jpeg.scan, border, 700));
        // The buffer is exactly the picture, 64 x 48 x 3 = 9216 bytes in colour and 3072 in grey,
        // so a single byte too many reaches the guard.
        const uint32_t bytes = 64 * 48 * static_cast<uint32_t>(c.components);
        ASSERT_TRUE(Read(c.mode, 0, 0, bytes)) << c.what;
        EXPECT_EQ(Head(bytes), jpeg.reference.pixels) << c.what;
        EXPECT_TRUE(GuardIntact()) << c.what;
    }
}

TEST_F(KfDownload, PassedThroughFramesCarryTheirLengthTheHeaderAndTheScan) {
    const JpegFrame jpeg = MakeJpeg(64, 48, 3, 2);
    Prepared(kPassJpeg);
    WireBorder border;
    border.Frame(64, 48, true, 2, 100);
    port_.streams.push_back(Stream(jpeg.scan, border, 700));
    ASSERT_TRUE(Read(0, 0, kPassJpeg, 20000));
    // The buffer begins with a little-endian length that covers header and scan but not its own
    // four bytes. The file therefore starts at offset 4, and the scan follows the header directly.
    const uint32_t length = LoadLE32(memory_.data());
    uint8_t header[8192];
    int headerBytes = 0;
    ASSERT_EQ(CreateHeader(64, 48, 3, 100, 2, header, &headerBytes), 0);
    EXPECT_EQ(length, headerBytes + jpeg.scan.size());
    EXPECT_EQ(std::vector<uint8_t>(memory_.begin() + 4, memory_.begin() + 4 + headerBytes),
              std::vector<uint8_t>(header, header + headerBytes));
    EXPECT_EQ(std::vector<uint8_t>(memory_.begin() + 4 + headerBytes, memory_.begin() + 4 + length), jpeg.scan);
    // The file passed through decodes as the camera's picture.
    std::vector<uint8_t> decoded(64 * 48 * 3);
    ReadJPGFileData(memory_.data() + 4, static_cast<int>(length), 64 * 3, 48, decoded.data());
    EXPECT_EQ(decoded, jpeg.reference.pixels);
    EXPECT_TRUE(GuardIntact());
}

TEST_F(KfDownload, DeliveriesBeyondTheBufferFailWithoutWritingPastIt) {
    const JpegFrame jpeg = MakeJpeg(64, 48, 3, 0);
    WireBorder border;
    border.Frame(64, 48, true);
    struct Case {
        const char* what;
        uint32_t flags, length;
        WireBorder border;
    };
    int headerBytes = 0;
    uint8_t header[8192];
    CreateHeader(64, 48, 3, 100, 0, header, &headerBytes);
    // This is the exact space a passed through frame needs: the length word, the header and the
    // scan. The first case offers one byte less.
    const uint32_t passed = 4 + static_cast<uint32_t>(headerBytes + jpeg.scan.size());
    WireBorder wide = border;
    // The decode would need 576000 bytes while the buffer has 9216, so the size must be checked
    // from the border before any pixel is written.
    wide.U16(289, 4000);  // a decode of 4000 x 3 x 48 bytes
    const Case cases[] = {
        {"passed through, one byte short", kPassJpeg, passed - 1, border},
        {"decoded beyond the buffer", 0, 64 * 48 * 3 - 1, border},
        {"a border width beyond the buffer", 0, 64 * 48 * 3, wide},
        {"a border without a size", 0, 64 * 48 * 3, WireBorder()},
    };
    for (const Case& c : cases) {
        Prepared(c.flags);
        port_.ports.clear();
        // The scan itself fits each buffer, so reception succeeds and the failure comes at
        // delivery. Asking again would bring the same result, unlike a frame that fails while it
        // is being received.
        port_.streams.push_back(Stream(jpeg.scan, c.border, 700));
        EXPECT_FALSE(Read(0, 0, c.flags, c.length)) << c.what;
        EXPECT_TRUE(GuardIntact()) << c.what;
        EXPECT_EQ(port_.ports.size(), 1u) << c.what << ": the frame came whole, no new attempt";
    }
}

}  // namespace
