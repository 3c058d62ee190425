// The simulated BN camera: its replies with the fields where the BN transport
// reads them (BN widths, decimal set texts, the code-less white balance), the
// states of a recording, the frame transfer (chunks of at most 24,576 bytes,
// each after the previous one's acknowledgement, then the big-endian border;
// row pairs interleaved by groups of four bytes), each transfer fault, and the
// in-process channel's late replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/sim/in_process_bn_channel.h"
#include "tests/sim/sim_bn_model.h"

namespace {

using qvsim::BNIdentity;
using qvsim::CSimBNModel;
using qvsim::DlfFault;
using qvsim::TextFault;

// Both ports are used with this same host address, so it is the port alone that tells one asking
// socket from another.
constexpr uint32_t kBnHost = 0xC6120001;
constexpr uint16_t kTransferPort = 50001, kOtherPort = 50002;

// The one reply the camera sends to `text`, or "" when it sends none.
std::string Reply(CSimBNModel& model, const std::string& text, uint16_t port = kTransferPort) {
    // More than one reply is reported as a failure, yet the first text is still returned. The
    // delay and the other-address flag are dropped here, so tests that need them call Answer
    // themselves.
    const qvsim::BNResponse response = model.Answer(text, kBnHost, port);
    EXPECT_LE(response.replies.size(), 1u) << text;
    return response.replies.empty() ? "" : response.replies[0].text;
}

// Bus address 1 is why the command texts start with "#01". Firmware 12 has to come back as the
// decimal digits "12", not as hex 0C.
BNIdentity BnCamera(uint8_t typeCode, uint8_t cameraType) {
    BNIdentity identity;
    identity.busAddress = 0x01;
    identity.typeCode = typeCode;
    identity.firmware = 12;
    identity.cameraType = cameraType;
    return identity;
}

TEST(SimBNModel, RepliesCarryTheirFieldsWhereTheTransportReadsThem) {
    CSimBNModel model(BnCamera(6, BNIdentity::kColourCamera));
    // The values differ from field to field, so a reply built from the wrong one shows. Some also
    // have a high bit or a leading zero to carry: 0x7FF0 and 0x8010 lie on both sides of the
    // 16-bit sign bit, and 0x0111 must keep its zero.
    model.Change([](qvsim::BNValues& v) {
        v.state = 9;
        v.firstFrame = 0x7FF0;
        v.lastFrame = 0x8010;
        v.sessionFrames = 100;
        v.capacity = 1000;
        v.postTrigger = 0x63;
        v.exposureUs = {0x0123, 0x03D4};
        v.highestRate = 2000;
        v.rateIndex = 6;
        v.split = 1;
        v.videoOutput = 2;
        v.hdmi = 1;
        v.whiteBalance = {0x0111, 0x0222, 0x0333};
    });
    struct Case {
        const char* text;
        const char* reply;
    };
    // "#", address, status 01, the echoed code, then the data from 7.
    const Case cases[] = {
        {"54\r\n", "#01015401\r\n"},      // address at 7
        {"0102\r\n", "#0101010612\r\n"},  // type at 7, firmware digits at 9-10
        {"#010102\r\n", "#0101010612\r\n"},
        {"#0140\r\n", "#01014009\r\n"},            // "0140" at 3-6, the raw state at 7
        {"#0145\r\n", "#0101457FF08010\r\n"},      // first at 7, last at 11
        {"#010E\r\n", "#01010E0064000003E8\r\n"},  // frames at 7, capacity at 15
        {"#0151\r\n", "#01015103E8\r\n"},          // capacity at 7
        {"#010402\r\n", "#010104020063\r\n"},      // post-trigger at 9
        {"#010702\r\n", "#0101070203D4\r\n"},      // exposure at 9
        {"#0105\r\n", "#01010500000007D0\r\n"},    // highest rate at 9, eight digits
        {"#0106\r\n", "#01010606\r\n"},
        {"#0165\r\n", "#01016501\r\n"},
        {"#0168\r\n", "#01016802\r\n"},
        {"#016E\r\n", "#01016E01\r\n"},
        {"#0148\r\n", "#01014801\r\n"},
        {"#01WBL\r\n", "#0101WBL0011102220333\r\n"},  // echo "WB", gains at 9, 13, 17
    };
    // The cases share one model, so a query has to leave the stored values as they are or it could
    // upset a later case.
    for (const Case& c : cases) EXPECT_EQ(Reply(model, c.text), c.reply) << c.text;
}

TEST(SimBNModel, SetTextsStoreTheirValuesDecimalWhereTheTextIsDecimal) {
    CSimBNModel model;
    struct Case {
        const char* text;
        // A lambda without captures converts to this plain function pointer. Each one spells out
        // its uint32_t return type, because fields of other widths would otherwise give it a
        // different signature.
        uint32_t (*read)(const qvsim::BNValues&);
        uint32_t value;
    };
    // The base depends on the code. Rate index "12" is stored as 12 and not 0x12 (18), and video
    // output "10" as 10 and not 16, while exposure "03D4" is hex for 980. In the exposure texts
    // the two digits after the code pick the entry: 01 is exposureUs[0], 02 is exposureUs[1].
    const Case cases[] = {
        {"#010612\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.rateIndex; }, 12},
        {"#016500\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.split; }, 0},
        {"#016810\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.videoOutput; }, 10},
        {"#016E1A\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.hdmi; }, 0x1A},
        {"#01070203D4\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.exposureUs[1]; }, 980},
        {"#0107010017\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.exposureUs[0]; }, 23},
        {"#0104020059\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.postTrigger; }, 0x59},
        {"#010E0064\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.sessionFrames; }, 100},
        {"#015D0000\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.triggerDelay; }, 0},
        {"#01536000\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.datagramSize; }, 0x6000},
        {"#014DC6120002\r\n", [](const qvsim::BNValues& v) -> uint32_t { return v.ipAddress; }, 0xC6120002},
    };
    for (const Case& c : cases) {
        // Only the head of the reply is compared: "#", address, status and echoed code. The code
        // is cut from the sent text after "#01", so "#010612" gives "06" and the reply must begin
        // "#010106". With no reply at all the left side is "" and the check fails.
        EXPECT_EQ(Reply(model, c.text).substr(0, 7), std::string("#0101") + std::string(c.text).substr(3, 2)) << c.text;
        EXPECT_EQ(c.read(model.Values()), c.value) << c.text;
    }
}

// The camera's codes as the transport reads them: 0 idle, 1 live, 3 armed for a
// recording (waiting for the trigger), 4 triggered, 5 recording done. Stop ends
// live and an unfinished recording; what it leaves depends on recorded frames.
TEST(SimBNModel, RecordingStatesFromReadyThroughTriggerToStop) {
    struct Step {
        const char* text;
        // The state the model must hold once this text has been handled.
        uint8_t state;
    };
    struct Case {
        const char* name;
        uint8_t startState;
        bool framesGiven;  // FillFrames before the steps
        // With this set the trigger leads from 3 straight to 5, without passing through 4.
        bool stopsAtTrigger;
        std::vector<Step> steps;
    };
    // The first case shows how held frames decide what stop leaves. After the recording, live then
    // stop gives 5 because the frames are still there. After the reset "#015F" the same two texts
    // give 0.
    const Case cases[] = {
        {"recording, stopped while triggered, then live, stopped, reset",
         1,
         false,
         false,
         {{"#011B01\r\n", 3},
          {"#011BFF\r\n", 4},
          {"#0119\r\n", 5},
          {"#011A02\r\n", 1},
          {"#0119\r\n", 5},
          {"#015F\r\n", 0},
          {"#011A02\r\n", 1},
          {"#0119\r\n", 0}}},
        {"armed, stopped before the trigger with nothing recorded",
         1,
         false,
         false,
         {{"#011B01\r\n", 3}, {"#0119\r\n", 0}}},
        {"armed, stopped before the trigger with frames held", 1, true, false, {{"#011B01\r\n", 3}, {"#0119\r\n", 5}}},
        {"live with frames held, stopped", 1, true, false, {{"#0119\r\n", 5}}},
        {"live with nothing recorded, stopped", 1, false, false, {{"#0119\r\n", 0}}},
        {"the trigger ends the recording at once", 1, false, true, {{"#011B01\r\n", 3}, {"#011BFF\r\n", 5}}},
        {"a trigger when not armed changes nothing", 1, false, false, {{"#011BFF\r\n", 1}}},
        {"stop when idle changes nothing", 0, false, false, {{"#0119\r\n", 0}}},
        {"stop during a download changes nothing", 9, true, false, {{"#0119\r\n", 9}}},
        {"stop when the recording is done changes nothing", 5, true, false, {{"#0119\r\n", 5}}},
    };
    for (const Case& c : cases) {
        CSimBNModel model;
        // The frames go in before the state is set, so the case starts in its own state whatever
        // the fill does to it.
        if (c.framesGiven) model.FillFrames(0, 2);
        model.Change([&](qvsim::BNValues& v) {
            v.state = c.startState;
            v.stopsAtTrigger = c.stopsAtTrigger;
        });
        for (const Step& step : c.steps) {
            // The reply is not compared here; what counts is the state afterwards, read directly
            // and then through the query.
            Reply(model, step.text);
            EXPECT_EQ(model.Values().state, step.state) << c.name << ": " << step.text;
            // The state query answers with the same code.
            char expected[16];
            // The text needs 12 bytes with its terminator, and a uint8_t prints as exactly two hex
            // digits, so 16 bytes are enough.
            std::snprintf(expected, sizeof expected, "#010140%02X\r\n", step.state);
            EXPECT_EQ(Reply(model, "#0140\r\n"), expected) << c.name << ": " << step.text;
        }
    }
}

TEST(SimBNModel, AFinishedRecordingSpansTheFramesToRecordAndResetForgetsIt) {
    CSimBNModel model;
    model.Change([](qvsim::BNValues& v) {
        v.firstFrame = 0x20;
        v.sessionFrames = 50;
    });
    // Arm, trigger and stop must come in this order: a trigger is ignored unless the camera is
    // armed, and a new model starts live (state 1), from which arming works.
    for (const char* text : {"#011B01\r\n", "#011BFF\r\n", "#0119\r\n"}) Reply(model, text);
    // The last frame is inclusive, hence 49 and not 50: frames 0x20 (32) to 81 are 50 frames.
    EXPECT_EQ(model.Values().lastFrame, 0x20 + 49) << "the frames to record, from the first frame";
    EXPECT_TRUE(model.Values().holdsRecording);
    Reply(model, "#015F\r\n");
    EXPECT_EQ(model.Values().lastFrame, 0) << "reset forgets the recording";
    EXPECT_FALSE(model.Values().holdsRecording);
}

TEST(SimBNModel, ScriptedRepliesAndUnansweredTexts) {
    CSimBNModel model;
    // The scripted text takes the place of the two status digits, so "01" becomes "11", while the
    // echoed code and the data stay as usual. The rule is used up by one matching reply.
    model.Script({.fault = TextFault::Status, .code = 0x40, .text = "11"});
    EXPECT_EQ(Reply(model, "#0140\r\n"), "#01114001\r\n");
    EXPECT_EQ(Reply(model, "#0140\r\n"), "#01014001\r\n") << "once";
    // White balance has no numeric code in its text, so the rule names it by a constant of its
    // own. The scripted "WC" replaces the echo at 5-6.
    model.Script({.fault = TextFault::WrongCode, .code = qvsim::kBnWhiteBalanceCode, .text = "WC"});
    EXPECT_EQ(Reply(model, "#01WBL\r\n").substr(5, 2), "WC");
    // The model does not wait: it hands the reply over at once with the delay noted on it, and
    // leaves the waiting to whoever carries the reply.
    model.Script({.fault = TextFault::Late, .code = 0x48, .delayMs = 300});
    EXPECT_EQ(model.Answer("#0148\r\n", kBnHost, kTransferPort).replies.at(0).delayMs, 300u);
    // Another camera's address, a missing line end, and a bare "40". Leaving out "#01" works for
    // "54" and "0102" but not for this query.
    for (const char* text : {"#0240\r\n", "#0140", "40\r\n"}) EXPECT_EQ(Reply(model, text), "") << text;
    model.GoSilent();
    EXPECT_EQ(Reply(model, "#0140\r\n"), "");
    // Texts that got no reply are recorded too: two status queries, the white balance, the late
    // one, the three unanswered and the one after GoSilent make 8.
    EXPECT_EQ(model.Texts().size(), 8u);
}

// Rows 2j and 2j + 1 travel as groups of four: bytes 4k and 4k + 1 are columns
// 2k and 2k + 1 of row 2j, bytes 4k + 2 and 4k + 3 those of row 2j + 1.
TEST(SimBNTransfer, RowPairsAreInterleavedByGroupsOfFour) {
    std::vector<uint8_t> rows(4 * 512);
    // The row adds a multiple of 64 and the column at most 60, so the largest value is 3 * 64 + 60
    // = 252. It fits a byte and no two rows share a value, so a byte taken from the wrong row
    // shows.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i / 512) * 64 + (i % 512) % 61);
    const std::vector<uint8_t> wire = qvsim::InterleaveRowPairs(rows);
    ASSERT_EQ(wire.size(), rows.size());
    for (size_t j = 0; j < 2; ++j) {
        for (size_t k = 0; k < 256; ++k) {
            // A row pair fills 1024 bytes on the wire. For j = 1 and k = 3 the group is bytes 1036
            // to 1039, holding columns 6 and 7 of row 2, then columns 6 and 7 of row 3.
            const uint8_t* group = wire.data() + 1024 * j + 4 * k;
            const uint8_t* first = rows.data() + 512 * (2 * j);
            const uint8_t* second = rows.data() + 512 * (2 * j + 1);
            ASSERT_EQ(group[0], first[2 * k]) << j << " " << k;
            ASSERT_EQ(group[1], first[2 * k + 1]) << j << " " << k;
            ASSERT_EQ(group[2], second[2 * k]) << j << " " << k;
            ASSERT_EQ(group[3], second[2 * k + 1]) << j << " " << k;
        }
    }
}

class SimBNTransferTest : public testing::Test {
protected:
    void SetUp() override {
        // 144 rows of 512 bytes are 73,728 bytes, exactly three full chunks, so there is no
        // shorter last chunk to allow for.
        frame_ = qvsim::MakeBNFrame(144, 5, false, 5);
        // The frame is requested as 37 while its border carries frame number 5, so the two numbers
        // cannot be mistaken for each other.
        model_.SetFrame(37, frame_);
    }
    // Sizes of what the camera sends for a request of frame 37 and then for
    // each acknowledgement, until it sends nothing: "!" for a datagram from its
    // other address, "~" for a late one.
    std::string Run() {
        std::string sizes;
        qvsim::BNResponse response = model_.Answer("#01DLF 37 U", kBnHost, kTransferPort);
        // The bound stops a model that never falls silent. The longest transfer used here has
        // eight chunks and a border, nine answers, so 12 rounds do not cut it short.
        for (int i = 0; i < 12 && !response.replies.empty(); ++i) {
            for (const auto& reply : response.replies) {
                sizes += sizes.empty() ? "" : " ";
                sizes += (reply.otherAddress ? "!" : "") + std::string(reply.delayMs > 0 ? "~" : "") +
                         std::to_string(reply.text.size());
            }
            response = model_.Answer("#01DLF U", kBnHost, kTransferPort);
        }
        return sizes;
    }

    CSimBNModel model_;
    qvsim::BNFrame frame_;
};

TEST_F(SimBNTransferTest, ChunksComeOneForEachAcknowledgementThenTheBorderBigEndian) {
    const std::vector<uint8_t> wire = qvsim::InterleaveRowPairs(frame_.rows);
    ASSERT_EQ(wire.size(), 144u * 512u);
    std::vector<uint8_t> received;
    std::string chunk = Reply(model_, "#01DLF 37 U");
    ASSERT_EQ(chunk.size(), 24576u);
    received.insert(received.end(), chunk.begin(), chunk.end());
    // Same host, other port: this must neither bring a chunk nor advance the transfer, or the
    // comparison with the wire bytes below would miss one.
    EXPECT_EQ(Reply(model_, "#01DLF U", kOtherPort), "") << "another socket's acknowledgement";
    for (int i = 0; i < 2; ++i) {
        chunk = Reply(model_, "#01DLF U");
        ASSERT_EQ(chunk.size(), 24576u);
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(received, wire);
    const std::string border = Reply(model_, "#01DLF U");
    ASSERT_EQ(border.size(), 1024u);
    // The length is given because the literal holds zero bytes, at which a plain conversion to
    // std::string would stop. 0x0200 is 512 and 0x0090 is 144.
    EXPECT_EQ(border.substr(289, 4), std::string("\x02\x00\x00\x90", 4)) << "width 512, height 144, big-endian";
    EXPECT_EQ(border.substr(30, 2), std::string("\x00\x05", 2)) << "frame number";
    EXPECT_EQ(Reply(model_, "#01DLF U"), "") << "the border ends the transfer";
    EXPECT_EQ(model_.TransfersStarted(), 1u);
    EXPECT_EQ(model_.TransfersFinished(), 1u);
    EXPECT_EQ(Reply(model_, "#01DLF 36 U"), "") << "a frame the camera does not hold";
}

TEST_F(SimBNTransferTest, WholeFramesOfBothSplitsAndEachFault) {
    // 384 rows are 196,608 bytes, which makes eight full chunks before the border.
    model_.SetFrame(37, qvsim::MakeBNFrame(384, 5));
    EXPECT_EQ(Run(), "24576 24576 24576 24576 24576 24576 24576 24576 1024");
    model_.SetFrame(37, frame_);
    struct Case {
        qvsim::DlfRule rule;
        const char* sizes;
    };
    // Chunks count from 0, so in a three-chunk transfer index 3 means the border, as the second
    // Delay case shows. A lost chunk ends Run at once, since an empty answer leaves nothing to
    // acknowledge.
    const Case cases[] = {
        {{.fault = DlfFault::LoseChunk, .chunk = 1}, "24576"},
        {{.fault = DlfFault::OversizeChunk, .chunk = 0, .bytes = 24577}, "24577 24576 24576 1024"},
        {{.fault = DlfFault::ExtraChunk, .bytes = 100}, "24576 24576 24576 100 1024"},
        {{.fault = DlfFault::ShortBorder, .bytes = 1000}, "24576 24576 24576 1000"},
        {{.fault = DlfFault::NoBorder}, "24576 24576 24576"},
        {{.fault = DlfFault::Delay, .chunk = 2, .delayMs = 50}, "24576 24576 ~24576 1024"},
        {{.fault = DlfFault::Delay, .chunk = 3, .delayMs = 50}, "24576 24576 24576 ~1024"},
        {{.fault = DlfFault::FromStranger, .chunk = 0}, "!24576 24576 24576 1024"},
        {{.fault = DlfFault::NoFrame}, ""},
    };
    for (const Case& c : cases) {
        model_.ScriptTransfer(c.rule);
        EXPECT_EQ(Run(), c.sizes) << static_cast<int>(c.rule.fault);
        // The second run also shows that a new request starts again from the first chunk, even
        // when the fault left the previous transfer unfinished.
        EXPECT_EQ(Run(), "24576 24576 24576 1024") << "once: " << static_cast<int>(c.rule.fault);
    }
}

TEST(SimBNChannel, LateReplyWaitsForTheNextExchangeOnTheSameChannel) {
    CSimBNModel model;
    qvsim::CInProcessBNChannel channel(model);
    model.Script({.fault = TextFault::Late, .code = 0x40, .delayMs = 300});
    auto send = [&](const std::string& text) {
        return channel.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    // The wait is in microseconds, so 1000 is 1 ms, far below the scripted 300 ms. A timeout and
    // an error both come back as "".
    auto receive = [&](uint64_t waitUs) {
        char buffer[64];
        const int n = channel.Receive(reinterpret_cast<uint8_t*>(buffer), sizeof buffer, waitUs);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    };
    ASSERT_EQ(send("#0140\r\n"), 0);
    EXPECT_EQ(receive(1000), "") << "not within the exchange's wait";
    ASSERT_EQ(send("#0148\r\n"), 0);
    EXPECT_EQ(receive(1000), "#01014001\r\n") << "the stale answer comes first";
    EXPECT_EQ(receive(1000), "#01014802\r\n");

    model.Script({.fault = TextFault::OtherAddress, .code = 0x40});
    ASSERT_EQ(send("#0140\r\n"), 0);
    EXPECT_EQ(receive(1000), "") << "the channel takes its camera's datagrams only";
    // The channel records what was sent whether or not a reply could be received.
    EXPECT_EQ(channel.Sent(), (std::vector<std::string>{"#0140\r\n", "#0148\r\n", "#0140\r\n"}));
}

TEST(SimBNChannel, TransferBelongsToTheChannelThatAskedAndReceivesAreBoundedByCapacity) {
    CSimBNModel model;
    model.SetFrame(3, qvsim::MakeBNFrame(144, 1));
    // Both channels talk to one model, which can tell them apart by their different ports.
    qvsim::CInProcessBNChannel command(model), transfer(model);
    EXPECT_NE(command.Port(), transfer.Port());
    const std::string request = "#01DLF 3 U", ack = "#01DLF U";
    ASSERT_EQ(transfer.Send(reinterpret_cast<const uint8_t*>(request.data()), request.size()), 0);
    // One byte more than a full chunk, so an oversized datagram would be seen as 24,577 bytes
    // instead of being cut to a size that looks right.
    std::vector<uint8_t> buffer(24576 + 1);
    EXPECT_EQ(transfer.Receive(buffer.data(), 1000, 1000), 1000) << "a datagram is cut to the receive's capacity";
    ASSERT_EQ(command.Send(reinterpret_cast<const uint8_t*>(ack.data()), ack.size()), 0);
    EXPECT_EQ(command.Receive(buffer.data(), buffer.size(), 1000), 0);
    ASSERT_EQ(transfer.Send(reinterpret_cast<const uint8_t*>(ack.data()), ack.size()), 0);
    // A full chunk, not the 23,576 bytes left over from the first: what a short receive cuts off
    // is lost, as with a real datagram socket.
    EXPECT_EQ(transfer.Receive(buffer.data(), buffer.size(), 1000), 24576);
    EXPECT_EQ(transfer.ReceiveCapacities(), (std::vector<size_t>{1000, buffer.size()}));
}

}  // namespace
