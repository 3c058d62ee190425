// Frames of the BN transport through its read, against the scripted BN camera:
// the request record, the synthetic live answers, the frame transfer with its
// acknowledgements, the rows rebuilt, the border kept in host order, and what
// a transfer that goes wrong leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "QvPort.h"
#include "platform/byte_order.h"
#include "ports/bn/bn_dlf_transfer.h"
#include "tests/ports/bn_test_camera.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::CBNTestCamera;
using qvtest::CBNTestPort;

// One byte a pixel and 512 a row: 144 x 512 = 73,728 bytes, which is exactly three transfer chunks
// of 24,576.
constexpr size_t kRows144 = 144 * 512;

// A frame whose rows and row order show: byte = row x 3 + column x 7.
qvtest::BNTestFrame Frame(uint32_t rows, uint16_t number) {
    qvtest::BNTestFrame frame;
    frame.rows.resize(size_t{rows} * 512);
    // The frame number goes into each byte too, so a neighbouring frame left over from an earlier
    // read cannot pass for the one asked for. Sums wrap at 256. Row 1, column 0 of frame 5 holds 3
    // + 0 + 5 = 8.
    for (size_t i = 0; i < frame.rows.size(); ++i)
        frame.rows[i] = static_cast<uint8_t>((i / 512) * 3 + (i % 512) * 7 + number);
    // The border as the camera sends it: big-endian fields.
    frame.borderWire[8] = 2;                                         // monochrome
    // Both sizes sit at odd offsets, so they are written through byte pointers rather than as
    // 16-bit words. 512 leaves here as 02 00 and must reach the caller as 00 02, which the tests
    // check with LoadLE16.
    StoreBE16(&frame.borderWire[289], 512);                          // width
    StoreBE16(&frame.borderWire[291], static_cast<uint16_t>(rows));  // height
    StoreBE16(&frame.borderWire[30], number);                        // frame number
    return frame;
}

// Each test scripts camera_, reads through port_ and then checks three things: the buffer, the
// texts the camera received and the trace file. The trace is opened as port.log with id 1 and read
// back as port_0000000001.log.
class BNFrames : public testing::Test {
protected:
    BNFrames() : port_(camera_) {
        port_.Aim(0x01);
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
        // Callers count recorded frames from 0, while the camera counts from its first frame. With
        // 0x20 here, frame 5 is asked for as 32 + 5 = 37, so a missing offset shows in the request
        // text.
        camera_.firstFrame = 0x20;
    }

    // A buffer of `length` bytes with the request at its head, followed by
    // guard bytes the read must never touch.
    static std::vector<uint8_t> Request(uint32_t mode, uint32_t frame, uint32_t flags, size_t length) {
        // The 0xA5 fill covers the payload as well as the guard, so a test can also tell which
        // bytes inside the buffer were never written.
        std::vector<uint8_t> buffer(length + kGuard, 0xA5);
        // The request record takes three 32-bit words, 12 bytes. A shorter buffer stays all 0xA5,
        // so the tests for lengths 0 and 8 do not write past what they hand over.
        if (length >= 12) {
            StoreLE32(&buffer[0], mode);
            StoreLE32(&buffer[4], frame);
            StoreLE32(&buffer[8], flags);
        }
        return buffer;
    }
    // Checks from `length` to the real end of the vector, so `length` must be the value given to
    // Request and to the read.
    static bool GuardKept(const std::vector<uint8_t>& buffer, size_t length) {
        return std::all_of(buffer.begin() + static_cast<long>(length), buffer.end(),
                           [](uint8_t b) { return b == 0xA5; });
    }
    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log")); }
    // Counts whole texts, not prefixes: "#01DLF U", the acknowledgement, does not count a request
    // such as "#01DLF 37 U".
    size_t Count(const std::string& text) {
        const auto texts = camera_.Texts();
        return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
    }

    static constexpr size_t kGuard = 64;
    // The order of these members matters. port_ is built on camera_, so the camera must exist
    // first and be destroyed after it; the directory outlives both because the trace file lies in
    // it.
    qvtest::TempDir tmp_;
    CBNTestCamera camera_;
    CBNTestPort port_;
};

// A first word of 1 or 2 asks for live data, which the port makes up itself: grey 128 for a frame,
// and a border that is zero except for width and colour. 5000 is no multiple of 512, so the fill
// must follow the length and not whole rows.
TEST_F(BNFrames, LiveRequestsAreAnsweredHereAndSendNothing) {
    auto frame = Request(1, 0, 0, 5000);
    ASSERT_TRUE(port_.ReadData(frame.data(), 5000));
    EXPECT_TRUE(std::all_of(frame.begin(), frame.begin() + 5000, [](uint8_t b) { return b == 128; }));
    EXPECT_TRUE(GuardKept(frame, 5000));

    port_.SetColour(true);
    auto border = Request(2, 0, kTextFrameBorder, 1024);
    ASSERT_TRUE(port_.ReadData(border.data(), 1024));
    // Bytes 00 02 are 512 in little-endian order. Byte 8 follows SetColour: 1 for colour, 0 for
    // monochrome.
    EXPECT_EQ(border[289], 0x00);
    EXPECT_EQ(border[290], 0x02);
    EXPECT_EQ(border[8], 1);
    size_t nonZero = 0;
    // Byte 289 needs no exception here, since it was already checked to be 0 as the low byte of
    // 512.
    for (size_t i = 0; i < 1024; ++i) nonZero += (i != 8 && i != 290 && border[i] != 0) ? 1 : 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_TRUE(GuardKept(border, 1024));

    port_.SetColour(false);
    border = Request(1, 0, kTextFrameBorder, 1024);
    ASSERT_TRUE(port_.ReadData(border.data(), 1024));
    EXPECT_EQ(border[8], 0);
    EXPECT_TRUE(camera_.Texts().empty());
}

// A length of 0 succeeds with nothing to do, while 8 bytes fail before the record is read. That
// the camera heard nothing is checked at this point, before the frame request, whose size depends
// on the camera's split setting.
TEST_F(BNFrames, RequestsThatTheBufferCannotHoldFailUnsent) {
    auto empty = Request(0, 0, 0, 0);
    EXPECT_TRUE(port_.ReadData(empty.data(), 0)) << "length 0";
    auto shortRequest = Request(0, 0, 0, 8);
    EXPECT_FALSE(port_.ReadData(shortRequest.data(), 8)) << "no room for the request record";
    EXPECT_TRUE(camera_.Texts().empty()) << "nothing asked for a request never read";
    auto smallBorder = Request(0, 0, kTextFrameBorder, 512);
    EXPECT_FALSE(port_.ReadData(smallBorder.data(), 512)) << "a border needs 1024 bytes";
    EXPECT_TRUE(GuardKept(smallBorder, 512));
    auto smallLive = Request(1, 0, kTextFrameBorder, 512);
    EXPECT_FALSE(port_.ReadData(smallLive.data(), 512));
    EXPECT_TRUE(GuardKept(smallLive, 512));
    // 144 rows need 73,728 bytes.
    auto small = Request(0, 5, 0, kRows144 - 1);
    // The buffer is one byte short, 73,727 instead of 73,728. The refusal must come before the
    // transfer is requested, so no chunk is left on its way to a later read.
    EXPECT_FALSE(port_.ReadData(small.data(), kRows144 - 1));
    EXPECT_TRUE(GuardKept(small, kRows144 - 1));
    EXPECT_EQ(Count("#01DLF 37 U"), 0u);
    EXPECT_EQ(camera_.TransfersAsked(), 0);
}

TEST_F(BNFrames, ARecordedFrameComesInAcknowledgedChunksAndIsRebuilt) {
    camera_.split = 1;
    camera_.frames[5 + 0x20] = Frame(144, 5);
    auto buffer = Request(0, 5, 0, kRows144);
    ASSERT_TRUE(port_.ReadData(buffer.data(), kRows144));
    // The split setting (65) and the first frame (45) are asked first, then frame 37. One "#01DLF
    // U" follows for each of the three chunks; the border that ends the transfer gets none.
    EXPECT_EQ(camera_.Texts(),
              (std::vector<std::string>{"#0165\r\n", "#0145\r\n", "#01DLF 37 U", "#01DLF U", "#01DLF U", "#01DLF U"}));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kRows144, camera_.frames[37].rows.begin()));
    EXPECT_TRUE(GuardKept(buffer, kRows144));
    EXPECT_EQ(port_.DownloadHeight(), 144);

    // The border came with the frame's transfer and was kept, so this second read only hands it
    // out, with its fields turned to host order.
    auto border = Request(0, 5, kTextFrameBorder, 1024);
    ASSERT_TRUE(port_.ReadData(border.data(), 1024));
    EXPECT_EQ(LoadLE16(&border[289]), 512u) << "host order";
    EXPECT_EQ(LoadLE16(&border[291]), 144u);
    EXPECT_EQ(border[8], 2);

    // Known height and first frame: straight to the transfer.
    camera_.ClearTexts();
    camera_.frames[6 + 0x20] = Frame(144, 6);
    // With 100 bytes more than the rows need, the read must stop at the rows' end. The check below
    // runs to the end of the vector, so it covers these 100 bytes and the 64 guard bytes.
    buffer = Request(0, 6, 0, kRows144 + 100);
    ASSERT_TRUE(port_.ReadData(buffer.data(), kRows144 + 100));
    EXPECT_EQ(camera_.Texts().front(), "#01DLF 38 U");
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kRows144, camera_.frames[38].rows.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + kRows144, buffer.end(), [](uint8_t b) { return b == 0xA5; }))
        << "bytes beyond the rows stay untouched";
}

TEST_F(BNFrames, WholeFramesOf384Rows) {
    camera_.split = 0;
    camera_.frames[0x20] = Frame(384, 0);
    auto buffer = Request(0, 0, 0, 384 * 512);
    ASSERT_TRUE(port_.ReadData(buffer.data(), 384 * 512));
    EXPECT_EQ(Count("#01DLF U"), 8u) << "196,608 bytes: eight chunks";
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 384 * 512, camera_.frames[0x20].rows.begin()));
}

// Each case spoils one transfer and leaves the next one intact, so the read as a whole succeeds on
// its second attempt and returns the right rows.
TEST_F(BNFrames, AFaultyTransferIsAFailedAttemptWithStopBeforeTheNext) {
    struct Case {
        const char* what;
        qvtest::BNTransferFaults faults;
    };
    qvtest::BNTransferFaults oversize, extra, shortBorder, longBorder, lost;
    oversize.oversizeChunk = 1;  // 24,577 bytes
    extra.extraChunk = true;
    shortBorder.borderBytes = 1000;
    longBorder.borderBytes = 1100;
    lost.loseChunk = 2;
    const Case cases[] = {{"oversize chunk", oversize},
                          {"extra chunk", extra},
                          {"short border", shortBorder},
                          {"long border", longBorder},
                          {"lost chunk", lost}};
    uint32_t frame = 1;
    for (const Case& c : cases) {
        camera_.faults = c.faults;
        // The limit is compared with the running total of transfers, which is not reset between
        // cases. Adding 1 to the total so far spoils just the next one. It is set after the
        // assignment above, which overwrites the whole struct.
        camera_.faults.faultyTransfers = camera_.TransfersAsked() + 1;
        camera_.frames[frame + 0x20] = Frame(144, static_cast<uint16_t>(frame));
        camera_.ClearTexts();
        auto buffer = Request(0, frame, 0, kRows144);
        ASSERT_TRUE(port_.ReadData(buffer.data(), kRows144)) << c.what;
        const auto texts = camera_.Texts();
        const std::string request = "#01DLF " + std::to_string(frame + 0x20) + " U";
        EXPECT_EQ(std::count(texts.begin(), texts.end(), request), 2) << c.what;
        const auto stop = std::find(texts.begin(), texts.end(), "#0119\r\n");
        ASSERT_NE(stop, texts.end()) << c.what;
        EXPECT_EQ(std::find(stop, texts.end(), request) - stop > 0, true) << c.what << ": Stop before the retry";
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kRows144, camera_.frames[frame + 0x20].rows.begin()))
            << c.what;
        EXPECT_TRUE(GuardKept(buffer, kRows144)) << c.what;
        ++frame;
    }
}

// An attempt is a request and its transfer. Six are made, with a Stop between each two, hence six
// requests for frame 1 + 32 = 33 but five Stops.
TEST_F(BNFrames, SixFailedAttemptsFailTheReadAndKeepTheLastGoodFrame) {
    camera_.frames[0x20] = Frame(144, 1);
    auto good = Request(0, 0, 0, kRows144);
    ASSERT_TRUE(port_.ReadData(good.data(), kRows144));

    camera_.faults.loseChunk = 1;
    // Far more than the six attempts, so no retry gets through. The second chunk is the lost one,
    // so the wait that runs out is the 0.1 s for a further datagram, traced as 100000
    // microseconds.
    camera_.faults.faultyTransfers = 100;
    camera_.frames[0x21] = Frame(144, 2);
    camera_.ClearTexts();
    auto buffer = Request(0, 1, 0, kRows144);
    const std::vector<uint8_t> before = buffer;
    EXPECT_FALSE(port_.ReadData(buffer.data(), kRows144));
    EXPECT_EQ(Count("#01DLF 33 U"), 6u);
    EXPECT_EQ(Count("#0119\r\n"), 5u);
    const auto lines = Trace();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERR: ReadData Cannot receive image..."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERR: ImageFunction select timeout 100000"), lines.end());
    EXPECT_EQ(buffer, before) << "a failed transfer leaves the caller's buffer as it was";

    // The border asked for is frame 1's, but what comes back belongs to the last frame received
    // whole. Its number field tells them apart: 1 was stored in the good frame, 2 in the one that
    // failed.
    auto border = Request(0, 1, kTextFrameBorder, 1024);
    ASSERT_TRUE(port_.ReadData(border.data(), 1024));
    EXPECT_EQ(LoadLE16(&border[289]), 512u) << "the good frame's border, host order";
    EXPECT_EQ(LoadLE16(&border[30]), 1u);
}

// Nothing at all arrives at the start of the transfer, so the longer first wait of 5 s runs out,
// traced as 5000000. The retry then delivers the frame.
TEST_F(BNFrames, TheFirstChunkMissingTimesOutAfterTheFirstWait) {
    camera_.frames[0x20] = Frame(144, 1);
    camera_.faults.loseChunk = 0;
    auto buffer = Request(0, 0, 0, kRows144);
    ASSERT_TRUE(port_.ReadData(buffer.data(), kRows144));
    const auto lines = Trace();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ERR: ImageFunction select timeout 5000000"), lines.end());
}

// The most a transfer's datagrams are waited for in all: 5 s for the first
// chunk, then 0.1 s for each further datagram of the frame in whole chunks of
// 24,576 bytes (the chunks, the border).
TEST(DlfAllowance, TheFirstWaitAndTheNextWaitForEachFurtherDatagramOfAWholeFrame) {
    struct Case {
        uint32_t expected;
        uint64_t allowanceUs;
    };
    // The border counts as one datagram, and the first datagram is covered by the 5 s. Three
    // chunks and a border give 5 + 3 x 0.1 = 5.3 s. 24,577 bytes are rounded up to two chunks,
    // which gives 5.2 s.
    constexpr Case kCases[] = {
        {144 * 512, 5300000},  // three chunks
        {384 * 512, 5800000},  // eight chunks
        {24577, 5200000},
        {0, 5000000},  // the border alone
    };
    for (const Case& c : kCases) EXPECT_EQ(DlfAllowanceUs(DlfWaits{}, c.expected), c.allowanceUs) << c.expected;
}

// Without the answer to 65 the number of rows is unknown, so neither the buffer nor the transfer
// can be sized, and the read gives up before any request.
TEST_F(BNFrames, HeightQueryFailureFailsTheReadUnsent) {
    camera_.silent.insert("65");
    auto buffer = Request(0, 0, 0, kRows144);
    EXPECT_FALSE(port_.ReadData(buffer.data(), kRows144));
    EXPECT_EQ(camera_.TransfersAsked(), 0);
}

// Unlike the height, a missing first frame does not stop the read. It counts as 9999999, and the
// caller's number is still added: 9999999 + 3 = 10000002.
TEST_F(BNFrames, UnknownFirstFrameIsAddedAsItStands) {
    camera_.silent.insert("45");
    camera_.frames[9999999 + 3] = Frame(144, 3);
    auto buffer = Request(0, 3, 0, kRows144);
    ASSERT_TRUE(port_.ReadData(buffer.data(), kRows144));
    EXPECT_EQ(Count("#01DLF 10000002 U"), 1u);
}

}  // namespace
