// The text protocol shared by the KF and BN transports: which reply echoes
// which command, the fields read at a position, the exchange's two transport
// rules (draining a kept link, tracing a missing answer), the list discovery
// fills, and the keep-alive's tries taken from the transport's timing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/trace.h"
#include "ports/common/keep_alive.h"
#include "ports/common/text_enumeration.h"
#include "ports/common/text_exchange.h"
#include "tests/ports/scripted_text_channel.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::CScriptedTextChannel;

TEST(TextReplyEcho, TheReplyEchoesTheCodeCharactersItsCommandCarries) {
    struct Case {
        const char* reply;
        const char* command;
        bool echoes;
    };
    // The code sits at different places in the two texts: after five characters in a reply
    // ("#0111" then "40") and after three in a framed command ("#01" then "40"). The bare "54" has
    // no frame, so its code starts at the first character. In "#01DLF 37 U" only "DL" is compared,
    // not the arguments behind it.
    const Case cases[] = {
        {"#01114003\r\n", "#0140\r\n", true}, {"#01114503\r\n", "#0140\r\n", false},
        {"#011154\r\n", "54\r\n", true},      // the bare identify text
        {"#0111WB0000", "#01WBL\r\n", true},  // no numeric code: the two characters
        {"#0111wb0000", "#01WBL\r\n", true},  // either case
        {"#0111DL0000", "#01WBL\r\n", false}, {"#01116e01\r\n", "#016E\r\n", true},
        {"#0111DL", "#01DLF 37 U", true},     {"#0111", "#0140\r\n", false},  // no echo at all
        {"#01114003\r\n", "#0", false},                                       // a text too short to carry a code
    };
    for (const Case& c : cases) {
        TextReply reply;
        reply.Assign(c.reply, strlen(c.reply));
        EXPECT_EQ(reply.EchoesCommand(c.command), c.echoes) << c.reply << " / " << c.command;
    }
}

// Positions count from the '#': "#0111WB" fills 0 to 6, so the four-digit fields start at 7, 11
// and 15. The text is 19 characters long, which leaves only four digits from 15 on and makes the
// eight-digit read fail. Digits are hex, so "0020" reads as 0x20.
TEST(TextReplyEcho, ReadAtTakesTheDigitsWhateverTheEchoAndOnlyWhenAllArrived) {
    TextReply reply;
    const char text[] = "#0111WB000100200300";
    reply.Assign(text, strlen(text));
    uint32_t value = 0;
    ASSERT_TRUE(reply.ReadAt(7, 4, value));
    EXPECT_EQ(value, 0x0001u);
    ASSERT_TRUE(reply.ReadAt(11, 4, value));
    EXPECT_EQ(value, 0x0020u);
    EXPECT_FALSE(reply.ReadAt(15, 8, value)) << "four of eight digits";
    ASSERT_TRUE(reply.ReadAt(17, 2, value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(reply.ReadAt(7, 3, value)) << "no such width";
}

// Gives the exchange tests a real trace log that they can read back. The folder is declared before
// the trace and so is destroyed after it, which keeps the log's path valid for as long as the
// trace exists.
class TextExchangeRulesTest : public testing::Test {
protected:
    TextExchangeRulesTest() { trace_.EnableTrace(1, tmp_.Path("text.log").c_str(), 1); }
    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("text_0000000001.log")); }

    qvtest::TempDir tmp_;
    CXTrace trace_;
    TextReply reply_;
};

// Both replies carry code 40, so the echo check cannot tell the late one from the new one. With
// draining, the waiting 03 is discarded before the send and the state read is 0B; without it, the
// 03 is taken as the answer. The command goes out once either way.
TEST_F(TextExchangeRulesTest, DrainingDropsALateReplyOfTheSameCodeSoTheAnswerIsTheNewOne) {
    const auto answerState = [](const std::string&) { return std::vector<std::string>{"#0111400B\r\n"}; };
    for (const bool drain : {true, false}) {
        CScriptedTextChannel channel(answerState);
        channel.waiting.push_back("#01114003\r\n");  // the answer to an earlier query that came late
        const qvport::TextExchangeRules rules{.traceNoAnswer = false, .drainFirst = drain};
        ASSERT_EQ(qvport::TextExchange(channel, "#0140\r\n", reply_, 1000, 1, trace_, 1, rules), 1);
        uint32_t state = 0;
        ASSERT_TRUE(reply_.ReadAt(7, 2, state));
        EXPECT_EQ(state, drain ? 0x0Bu : 0x03u) << "drain " << drain;
        EXPECT_EQ(channel.sent, std::vector<std::string>{"#0140\r\n"});
    }
}

// Only one attempt is allowed, so the exchange has to read both datagrams after a single send: the
// reply with code 45 must not use up the attempt or end the wait for code 48.
TEST_F(TextExchangeRulesTest, AReplyOfAnotherCodeIsPassedOverAndTheWaitGoesOn) {
    CScriptedTextChannel channel([](const std::string&) {
        return std::vector<std::string>{"#01114503E8\r\n", "#0111480001\r\n"};
    });
    const qvport::TextExchangeRules rules{.traceNoAnswer = false, .drainFirst = false};
    ASSERT_EQ(qvport::TextExchange(channel, "#0148\r\n", reply_, 1000, 1, trace_, 1, rules), 1);
    EXPECT_STREQ(reply_.text, "#0111480001\r\n");
}

// Both runs write to the same log, so the single time-out line counted at the end belongs to the
// run with tracing on. That run sends twice, which shows that the line is written once for the
// whole exchange and not once per attempt.
TEST_F(TextExchangeRulesTest, NoAnswerIsMinusTwoTracedOnlyWhenTheTransportSaysSo) {
    for (const bool traced : {true, false}) {
        CScriptedTextChannel channel;
        const qvport::TextExchangeRules rules{.traceNoAnswer = traced, .drainFirst = true};
        EXPECT_EQ(qvport::TextExchange(channel, "#0140\r\n", reply_, 10, 2, trace_, 1, rules), -2);
        EXPECT_EQ(channel.sent.size(), 2u) << "one send per attempt";
    }
    const std::vector<std::string> lines = Trace();
    ASSERT_FALSE(lines.empty());
    size_t timeOuts = 0;
    for (const std::string& line : lines) timeOuts += line == "ERR: time-out = 0" ? 1 : 0;
    EXPECT_EQ(timeOuts, 1u);
}

// The scripted reply is on the link as soon as the command is sent. It must still be there
// afterwards, with no Receive call made, and the exchange reports success without an answer.
TEST_F(TextExchangeRulesTest, SendOnlyReadsNothing) {
    CScriptedTextChannel channel([](const std::string&) { return std::vector<std::string>{"#0111DL\r\n"}; });
    const qvport::TextExchangeRules rules{.traceNoAnswer = false, .drainFirst = false};
    EXPECT_EQ(qvport::TextExchange(channel, "#01DLF U", reply_, qvport::kTextSendOnly, 1, trace_, 1, rules), 1);
    EXPECT_EQ(channel.receives, 0);
    EXPECT_EQ(channel.waiting.size(), 1u);
}

// The number and the text must name the same address, high byte first: 0xC6120002 is 198.18.0.2.
// Fields not set here stay zero, so the ID, port and model code checked later can only come from
// the fill or its callback.
_QV_ENUMITEMEX Found(uint32_t ip, const char* text, uint8_t address) {
    _QV_ENUMITEMEX record{};
    record.nIpAddress = ip;
    strcpy(record.szIpText, text);
    strcpy(record.szAdapterIpText, "198.18.0.1");
    strcpy(record.szAdapterMaskText, "255.255.255.0");
    record.nCamAddress = address;
    return record;
}

TEST(TextEnumerationList, NewCamerasAfterTheCallersOwnNumberedByPositionUpToTheCapacity) {
    const _QV_ENUMITEMEX found[] = {Found(0xC6120002, "198.18.0.2", 1), Found(0xC6120003, "198.18.0.3", 2),
                                    Found(0xC6120004, "198.18.0.4", 3)};
    struct Case {
        uint32_t capacity;
        std::vector<uint32_t> listedIps;  // the caller's own records
        std::vector<uint32_t> newIps;
    };
    const Case cases[] = {
        {8, {}, {0xC6120002, 0xC6120003, 0xC6120004}},
        {8, {0xC6120003}, {0xC6120002, 0xC6120004}},
        {2, {0xC6120009}, {0xC6120002}},
        {1, {0xC6120009}, {}},
    };
    for (const Case& c : cases) {
        std::vector<_QV_ENUMITEMEX> list(8);
        for (size_t i = 0; i < c.listedIps.size(); ++i) list[i].nIpAddress = c.listedIps[i];
        // Goes in as the capacity, the caller's own records included, and comes back as the number
        // of records in the list.
        uint32_t total = c.capacity;
        std::vector<uint8_t> asked;
        qvport::FillTextEnumeration(list.data(), &total, static_cast<uint32_t>(c.listedIps.size()), found, 3,
                                    {.idBase = 0x40000, .cmdPort = 1025},
                                    [&](const _QV_ENUMITEMEX& camera, _QV_ENUMITEMEX& record) {
                                        // The callback must run only for cameras that get a place,
                                        // not for duplicates or those beyond the capacity. The
                                        // record already holds the camera's address when it is
                                        // called.
                                        asked.push_back(camera.nCamAddress);
                                        EXPECT_EQ(record.nIpAddress, camera.nIpAddress);
                                        record.nModelCode = 15;
                                    });
        ASSERT_EQ(total, c.listedIps.size() + c.newIps.size()) << c.capacity;
        EXPECT_EQ(asked.size(), c.newIps.size());
        for (size_t k = 0; k < c.newIps.size(); ++k) {
            const _QV_ENUMITEMEX& record = list[c.listedIps.size() + k];
            EXPECT_EQ(record.nIpAddress, c.newIps[k]);
            EXPECT_EQ(record.nCameraId, 0x40000 + c.listedIps.size() + k);
            EXPECT_EQ(record.nCmdPort, 1025u);
            EXPECT_EQ(record.nModelCode, 15u) << "what the transport's identity wrote stays";
            EXPECT_EQ(record.nAdapterIp, 0xC6120001u);
            EXPECT_EQ(record.nAdapterMask, 0xFFFFFF00u);
            EXPECT_EQ(record.nState, sizeof(_QV_ENUMITEM));
        }
    }
}

// A keep-alive target that counts the tries it is asked for.
class CountingTarget : public qvport::CKeepAliveTarget {
public:
    // Odd calls answer silent and even ones answered, so the keep-alive switches between connected
    // and lost after every poll. The lock guards the list, which the polling and the waiting test
    // both use.
    int CheckStatus(int tries) override {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tries.push_back(tries);
        m_polled.notify_all();
        return m_tries.size() % 2 == 1 ? qvport::kCameraSilent : qvport::kCameraAnswered;
    }
    void CameraLost() override {}
    void CameraBack(bool) override {}
    // Returns a copy, which is shorter than asked for if ten seconds pass first, so the caller has
    // to check its size.
    std::vector<int> WaitForTries(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_polled.wait_for(lock, std::chrono::seconds(10), [&] { return m_tries.size() >= count; });
        return m_tries;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_polled;
    std::vector<int> m_tries;
};

TEST(KeepAliveTimingTries, TheTransportsTimingGivesTheTriesConnectedAndLost) {
    // Replaces the 5000 ms periods given to Start, so that four polls come quickly. The setting
    // outlives this test's objects, hence the return to 0 before the assertion that may leave the
    // test early.
    qvport::SetKeepAlivePeriodsForTests(1, 1);
    // Declared before the keep-alive that polls it, so it is destroyed after it.
    CountingTarget target;
    qvport::CKeepAlive keepAlive;
    ASSERT_TRUE(keepAlive.Start(target, {.connectedMs = 5000, .lostMs = 5000, .connectedTries = 3, .lostTries = 4}));
    const std::vector<int> tries = target.WaitForTries(4);
    keepAlive.Stop();
    qvport::SetKeepAlivePeriodsForTests(0, 0);
    ASSERT_GE(tries.size(), 4u);
    // More polls may arrive before Stop, so only the first four count: 3 tries while connected, 4
    // once the silent answer has made the camera lost, then the same again.
    EXPECT_EQ(std::vector<int>(tries.begin(), tries.begin() + 4), (std::vector<int>{3, 4, 3, 4}));
}

}  // namespace
