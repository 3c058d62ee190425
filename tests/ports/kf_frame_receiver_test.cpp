// The KF frame receiver on its own, fed hand-made datagrams one, a few or a
// whole batch per receive: where data lands (in arrival order, a header never
// moving the write position), when a frame is complete, what each failure
// returns and traces, and that lying datagrams never write past the buffer.
#include "ports/kf/kf_frame_receiver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ports/kf_frame_datagrams.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvport::CKFFrameReceiver;
using qvtest::KfData;
using qvtest::KfDatagram;
using qvtest::KfHeader;
using qvtest::KfLength;
using qvtest::KfPayload;

// The download's own waits: the scripted datagrams never make a receive wait,
// but the time a receive takes still counts against the frame's allowance, and
// a loaded machine must not spend that allowance.
constexpr qvport::KfWaits kRecordedWaits{
    .firstUs = 8000000, .nextUs = 1000000, .firstWaitUs = 8000000, .nextWaitUs = 1000000};
constexpr qvport::KfWaits kLiveWaits{
    .firstUs = 500000, .nextUs = 1000000, .firstWaitUs = 500000, .nextWaitUs = 1000000};
constexpr size_t kGuardBytes = 4096;
constexpr uint8_t kGuard = 0x5C;
const int kPerCall[] = {1, 3, CKFFrameReceiver::kBatch};

std::vector<uint8_t> Border() { return KfPayload(1024, 77); }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A receiver, a buffer of `room` bytes followed by guard bytes it must never
// touch, and the trace.
class KfReceiver : public testing::Test {
protected:
    KfReceiver() { log_.m_Trace.EnableTrace(1, tmp_.Path("port.log").c_str(), 1); }

    int Run(std::vector<KfDatagram> datagrams, size_t room, int perCall = 1,
            const qvport::KfWaits& waits = kRecordedWaits) {
        memory_.assign(room + kGuardBytes, kGuard);
        qvtest::CKfDatagramScript source(std::move(datagrams), perCall);
        const int got =
            receiver_.Receive(source, {memory_.data(), room}, qvtest::kKfCameraAddress, waits, result_, log_);
        waits_ = source.waits;
        room_ = room;
        return got;
    }
    std::vector<uint8_t> Placed(size_t count) const { return {memory_.begin(), memory_.begin() + count}; }
    bool GuardIntact() const {
        for (size_t i = room_; i < memory_.size(); ++i)
            if (memory_[i] != kGuard) return false;
        return true;
    }
    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log")); }

    qvtest::TempDir tmp_;
    PortTrace log_;
    CKFFrameReceiver receiver_;
    qvport::KfFrameResult result_;
    std::vector<uint8_t> memory_;
    std::vector<uint64_t> waits_;
    size_t room_ = 0;
};

TEST_F(KfReceiver, DataLandsInArrivalOrderWhicheverComesLastOfLengthAndLastData) {
    const auto d1 = KfPayload(100, 1), d2 = KfPayload(50, 2);
    const auto border = Border();
    struct Case {
        const char* what;
        std::vector<KfDatagram> datagrams;
        uint32_t datagramsCounted;
    };
    KfDatagram stray = KfData(2, KfPayload(70, 9), true);
    stray.sender = qvtest::kKfStrangerAddress;
    const Case cases[] = {
        {"header, data, last, length", {KfHeader(1448, border), KfData(1, d1), KfData(2, d2, true), KfLength(150)}, 4},
        {"length before the last", {KfHeader(1448, border), KfData(1, d1), KfLength(150), KfData(2, d2, true)}, 4},
        {"header in the middle", {KfData(1, d1), KfHeader(1448, border), KfData(2, d2, true), KfLength(150)}, 4},
        {"a stranger's last datagram",
         {KfHeader(1448, border), KfData(1, d1), stray, KfData(2, d2, true), KfLength(150)},
         4},
    };
    for (const Case& c : cases) {
        for (const int perCall : kPerCall) {
            EXPECT_EQ(Run(c.datagrams, 150, perCall), CKFFrameReceiver::kComplete) << c.what << ", " << perCall;
            EXPECT_EQ(Placed(150), Concat({d1, d2})) << c.what << ", " << perCall;
            EXPECT_EQ(result_.announcedLength, 150u) << c.what;
            EXPECT_EQ(result_.bytesPlaced, 150u) << c.what;
            EXPECT_EQ(result_.datagrams, c.datagramsCounted) << c.what;
            EXPECT_TRUE(result_.borderSeen) << c.what;
            EXPECT_TRUE(std::equal(border.begin(), border.end(), result_.borderWire.begin())) << c.what;
            EXPECT_TRUE(GuardIntact()) << c.what << ", " << perCall;
        }
    }
}

TEST_F(KfReceiver, ASkippedSegmentKeepsArrivalOrderAndFailsOnceTheFrameIsComplete) {
    const auto d1 = KfPayload(100, 1), d3 = KfPayload(50, 3);
    const std::vector<KfDatagram> datagrams = {KfHeader(1448, Border()), KfData(1, d1), KfData(3, d3, true),
                                               KfLength(150)};
    for (const int perCall : kPerCall) {
        EXPECT_EQ(Run(datagrams, 200, perCall), CKFFrameReceiver::kOutOfOrder) << perCall;
        EXPECT_EQ(Placed(150), Concat({d1, d3})) << perCall;
    }
    // Four datagrams of 1036, 108, 58 and 8 bytes.
    const auto trace = Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), "ERR: ImageFunction Out Of Order 4 4 1210");
}

TEST_F(KfReceiver, SilenceEndsTheFrameWithTheWaitOfThatMomentInTheTrace) {
    struct Case {
        const char* what;
        std::vector<KfDatagram> datagrams;
        qvport::KfWaits waits;
        const char* line;
    };
    const Case cases[] = {
        {"no length after the last data",
         {KfHeader(1448, Border()), KfData(1, KfPayload(100, 1)), KfData(2, KfPayload(50, 2), true)},
         kRecordedWaits,
         "ERR: ImageFunction Select Timeout (1000000) = 0 after 3 segments"},
        {"nothing, recorded", {}, kRecordedWaits, "ERR: ImageFunction Select Timeout (8000000) = 0 after 0 segments"},
        {"nothing, live", {}, kLiveWaits, "ERR: ImageFunction Select Timeout (500000) = 0 after 0 segments"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.datagrams, 4096, 1, c.waits), CKFFrameReceiver::kTimedOut) << c.what;
        EXPECT_EQ(Trace().back(), c.line) << c.what;
        // The first receive waits the first wait, every later one the next wait.
        ASSERT_FALSE(waits_.empty());
        EXPECT_EQ(waits_.front(), c.waits.firstWaitUs) << c.what;
        for (size_t i = 1; i < waits_.size(); ++i) EXPECT_EQ(waits_[i], c.waits.nextWaitUs) << c.what;
    }
}

// The most a frame's datagrams are waited for in all: the first wait, then the
// next wait for each further datagram of a frame filling the buffer in whole
// 32,768-byte datagrams (a header, the data of 32,760 bytes each, the length).
TEST(KfFrameAllowance, TheFirstWaitAndTheNextWaitForEachFurtherDatagramOfAWholeFrame) {
    struct Case {
        uint64_t firstUs, roomBytes, allowanceUs;
    };
    constexpr Case kCases[] = {
        {8000000, 31300, 10000000},  // a header, one data datagram, the length
        {8000000, 32760, 10000000},    {8000000, 32761, 11000000},
        {8000000, 0, 10000000},        {500000, 31300, 2500000},  // live
        {8000000, 6786048, 217000000},                            // 208 data datagrams
    };
    for (const Case& c : kCases)
        EXPECT_EQ(qvport::KfFrameAllowanceUs(c.firstUs, 1000000, c.roomBytes), c.allowanceUs)
            << c.roomBytes << " bytes";
}

TEST_F(KfReceiver, SourceFailuresEndTheFrame) {
    struct Case {
        int failure;
        const char* line;
    };
    for (const Case& c : {Case{qvport::CImageDatagramSource::kWaitFailed, "ERR: ImageFunction socket = 0"},
                          Case{qvport::CImageDatagramSource::kReceiveFailed, "ERR: ImageFunction recvfrom = 0"}}) {
        memory_.assign(100, 0);
        qvtest::CKfDatagramScript source({KfHeader(1448, Border())});
        source.failWith = c.failure;
        EXPECT_EQ(receiver_.Receive(source, {memory_.data(), memory_.size()}, qvtest::kKfCameraAddress, kRecordedWaits,
                                    result_, log_),
                  CKFFrameReceiver::kSocket)
            << c.line;
        EXPECT_EQ(Trace().back(), c.line);
    }
}

TEST_F(KfReceiver, LyingDatagramsFailTheFrameAndNeverWritePastTheBuffer) {
    struct Case {
        const char* what;
        std::vector<KfDatagram> datagrams;
        size_t room;
    };
    KfDatagram shortLength = KfLength(150);
    shortLength.bytes.erase(shortLength.bytes.begin(), shortLength.bytes.begin() + 3);  // 5 bytes, T intact
    const Case cases[] = {
        {"a length beyond the bytes received",
         {KfHeader(1448, Border()), KfData(1, KfPayload(100, 1)), KfData(2, KfPayload(50, 2), true), KfLength(200)},
         1000},
        {"data beyond the room left",
         {KfHeader(1448, Border()), KfData(1, KfPayload(600, 1)), KfData(2, KfPayload(600, 2), true), KfLength(1200)},
         1000},
        {"the largest datagram into a small buffer", {KfData(1, KfPayload(65499, 1), true), KfLength(65499)}, 1000},
        {"a header too short for its border", {KfHeader(1448, Border(), 600), KfData(1, KfPayload(10, 1), true)}, 1000},
        {"a data datagram of 5 bytes", {KfHeader(1448, Border()), KfDatagram{{0, 0, 0, 0, 0x80}}}, 1000},
        {"a length datagram of 5 bytes", {KfHeader(1448, Border()), shortLength}, 1000},
    };
    for (const Case& c : cases) {
        for (const int perCall : kPerCall) {
            EXPECT_EQ(Run(c.datagrams, c.room, perCall), CKFFrameReceiver::kMalformed) << c.what << ", " << perCall;
            EXPECT_TRUE(GuardIntact()) << c.what << ", " << perCall;
            EXPECT_LE(result_.bytesPlaced, c.room) << c.what;
        }
    }
}

// Many datagrams of the size the header names, with some of other sizes among
// them (shorter, longer, a header and a stranger in the middle), so that places
// planned for a whole batch are taken by datagrams that belong elsewhere.
TEST_F(KfReceiver, ALongFrameOfMixedDatagramSizesArrivesExactWhateverTheBatches) {
    constexpr uint32_t kSize = 1448;
    std::vector<KfDatagram> datagrams = {KfHeader(0x00070000 | kSize, Border())};
    std::vector<uint8_t> expected;
    const size_t sizes[] = {kSize - 8, kSize - 8, 300, kSize - 8, 5000, kSize - 8, 0, 9000, kSize - 8, 1};
    uint32_t segment = 0;
    for (int round = 0; round < 40; ++round) {
        for (const size_t payload : sizes) {
            const auto bytes = KfPayload(payload, ++segment);
            datagrams.push_back(KfData(segment, bytes));
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        if (round == 17) datagrams.push_back(KfHeader(kSize, Border()));
        if (round == 23) {
            KfDatagram stray = KfData(segment + 1, KfPayload(kSize - 8, 999));
            stray.sender = qvtest::kKfStrangerAddress;
            datagrams.push_back(stray);
        }
    }
    const auto tail = KfPayload(777, ++segment);
    datagrams.push_back(KfData(segment, tail, true));
    expected.insert(expected.end(), tail.begin(), tail.end());
    datagrams.push_back(KfLength(static_cast<uint32_t>(expected.size())));

    for (const int perCall : {1, 2, 7, CKFFrameReceiver::kBatch}) {
        for (const size_t spare : {size_t{0}, size_t{1}, size_t{20000}}) {
            EXPECT_EQ(Run(datagrams, expected.size() + spare, perCall), CKFFrameReceiver::kComplete)
                << perCall << " per receive, " << spare << " spare";
            EXPECT_EQ(Placed(expected.size()), expected) << perCall << " per receive, " << spare << " spare";
            EXPECT_EQ(result_.bytesPlaced, expected.size());
            EXPECT_TRUE(GuardIntact()) << perCall << " per receive, " << spare << " spare";
        }
    }
}

}  // namespace
