// The KF text exchange against the in-process simulated camera: which replies
// complete a command, what each failure returns and traces, the reply's bounds,
// the texts of the command rows, and the open, close and watchdog of a port
// whose links are in-process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "ports/common/text_codec.h"
#include "ports/common/text_reply.h"
#include "tests/ports/kf_test_port.h"
#include "tests/support/process_resources.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvsim::KFFault;
using qvsim::KFRule;
using qvtest::CInProcessKFPort;

// Ties a port to an in-process camera model. A test scripts how the camera answers, runs an
// exchange or an operation, and then checks three things: the result, the texts the camera logged
// and the lines the port traced.
class KFExchange : public testing::Test {
protected:
    // The port is aimed at bus address 01, which is why the texts it formats begin with "#01".
    // Tracing starts here, before any exchange, so a test can compare the whole trace from its
    // first line.
    KFExchange() : port_(camera_) {
        port_.Aim(0x01);
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
    }

    // The trace is opened as port.log but read from port_0000000001.log: the trace adds a
    // ten-digit number to the name it was given.
    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log")); }
    // By default one attempt with the normal wait, and no bypass of the lost-camera check. Each
    // call hands over the same reply_, so checks on it concern the latest exchange.
    int Exchange(const char* text, int timeout = CKFPort::kCommandTimeout, int attempts = 1, int bypass = 0) {
        return port_.SendCmdAndGetRsp(text, reply_, qvtest::kKFCameraIpText, timeout, attempts, bypass);
    }

    // The order of these members matters. The directory is destroyed last, after the port that
    // traces into it, and camera_ is built before port_, which is constructed from it, and
    // outlives it.
    qvtest::TempDir tmp_;
    qvsim::CSimKFModel camera_;
    CInProcessKFPort port_;
    KFReply reply_;
};

// ---- results ----

TEST_F(KFExchange, StatusElevenAndStatusOneAcceptOthersAreTheirOwnValue) {
    struct Case {
        const char* status;
        int result;
    };
    // Statuses are read as hexadecimal, so "12" comes back as 0x12, which is 18 and not 12. Both
    // "11" and "01" collapse to 1, so a caller cannot tell those two apart from the result.
    for (const Case& c : {Case{"11", 1}, Case{"01", 1}, Case{"12", 0x12}, Case{"18", 0x18}, Case{"16", 0x16}}) {
        camera_.ClearLog();
        camera_.Script({.fault = KFFault::Status, .code = KFCMD_ATTACH_TO_CAMERA, .text = c.status});
        EXPECT_EQ(Exchange("#010102\r\n"), c.result) << c.status;
        EXPECT_EQ(camera_.Texts().size(), 1u) << c.status << ": sent once";
    }
}

TEST_F(KFExchange, OperationsSucceedOnlyOnAcceptedStatuses) {
    struct Case {
        const char* status;
        bool attach;
        bool erase;
    };
    // Erasing also counts "18" and "16" as done.
    const Case cases[] = {{"11", true, true},  {"01", true, true},  {"12", false, false},
                          {"18", false, true}, {"16", false, true}, {"17", false, false}};
    for (const Case& c : cases) {
        // A rule waits for the command whose code it names, so both can be set up before either
        // operation runs. Each is used up by one reply, which is why every case scripts them
        // afresh.
        camera_.Script({.fault = KFFault::Status, .code = KFCMD_ATTACH_TO_CAMERA, .text = c.status});
        camera_.Script({.fault = KFFault::Status, .code = KFCMD_DELETE_RECORDING, .text = c.status});
        EXPECT_EQ(port_.Attach(), c.attach) << c.status;
        EXPECT_EQ(port_.EraseMemory(), c.erase) << c.status;
    }
}

TEST_F(KFExchange, SilenceTimesOutAfterOneSendPerAttempt) {
    const qvtest::ShortExchangeWaits shortWaits;
    // A rule normally covers one request. kAlways is needed because the three attempts below must
    // all go unanswered; otherwise the second would get a reply and end the exchange with success.
    camera_.Script({.fault = KFFault::Silence, .code = KFCMD_GET_CAMERA_STATE, .times = KFRule::kAlways});
    EXPECT_EQ(Exchange("#0140\r\n"), CKFPort::kNoAnswer);
    EXPECT_EQ(camera_.Texts().size(), 1u);
    camera_.ClearLog();
    // Running out of attempts gives the same -2 as a single time-out. The attempts show only in
    // the camera's log, which holds the text three times.
    EXPECT_EQ(Exchange("#0140\r\n", CKFPort::kCommandTimeout, 3), -2);
    EXPECT_EQ(camera_.Texts(), (std::vector<std::string>{"#0140\r\n", "#0140\r\n", "#0140\r\n"}));
}

TEST_F(KFExchange, TraceLinesOfACommandItsReplyAndATimeOut) {
    EXPECT_EQ(Exchange("#010102\r\n"), 1);
    camera_.Script({.fault = KFFault::Silence, .code = KFCMD_GET_CAMERA_STATE});
    {
        // Only the silent exchange runs with shortened waits. The block ends before the next
        // commands, so those that expect a reply keep their full time and a slow machine does not
        // turn them into time-outs.
        const qvtest::ShortExchangeWaits shortWaits;
        EXPECT_EQ(Exchange("#0140\r\n"), -2);
    }
    // A send-only command returns 1 as soon as the text is out. The trace marks it "No required
    // rsp" and has no RSP line for it.
    EXPECT_EQ(Exchange("#0174\r\n", CKFPort::kSendOnly), 1);
    // Identify goes out without "#" and a bus address. In its reply "#01115401" the address is 01,
    // the status 11, the echoed command 54, and the last 01 is data.
    EXPECT_EQ(Exchange("54\r\n"), 1);
    // CR and LF show as blanks, so that each line stays one line.
    const std::vector<std::string> expected = {
        "CMD: #010102  (Attach to Camera)",
        "RSP: #011101  ",
        "CMD: #0140  (Get Camera State)",
        "ERR: time-out = 0",
        "CMD: #0174  (Record) - No required rsp",
        "CMD: 54  (Identify)",
        "RSP: #01115401  ",
    };
    EXPECT_EQ(Trace(), expected);
}

TEST_F(KFExchange, SendOnlyReadsNothing) {
    EXPECT_EQ(Exchange("#0174\r\n", CKFPort::kSendOnly), 1);
    EXPECT_EQ(camera_.Texts(), (std::vector<std::string>{"#0174\r\n"}));
    EXPECT_EQ(reply_.length, 0u);
}

TEST_F(KFExchange, LinkFailuresAndTheirTraceLines) {
    struct Case {
        const char* what;
        // Zero leaves that side of the link working; any other value is the result the failing
        // call hands back to the exchange.
        int sendFailure, receiveFailure;
        int timeout;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {"short send", GE_RC_SENDTO, 0, CKFPort::kCommandTimeout, -4, "ERR: sento = 0"},
        {"short send, no reply wanted", GE_RC_SENDTO, 0, CKFPort::kSendOnly, -4, "ERR: sendto = 0"},
        {"wait failed", 0, GE_RC_SELECT, CKFPort::kCommandTimeout, -1, "ERR: select = 0"},
        {"receive failed", 0, GE_RC_RECVFROM, CKFPort::kCommandTimeout, -1, "ERR: recvfrom = 0"},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(port_.Faults().mutex);
            // One failing call is enough because each case makes a single attempt. Setting both
            // counts every time, zero included, keeps one case's fault from reaching the next.
            port_.Faults().failSends = c.sendFailure ? 1 : 0;
            port_.Faults().sendResult = c.sendFailure;
            port_.Faults().failReceives = c.receiveFailure ? 1 : 0;
            port_.Faults().receiveResult = c.receiveFailure;
        }
        EXPECT_EQ(Exchange("#0140\r\n", c.timeout), c.result) << c.what;
        EXPECT_EQ(Trace().back(), c.line) << c.what;
    }
    // With no channel to send on, the exchange returns -1, the same value as a failed wait or
    // receive; only the trace line tells them apart.
    port_.noChannel = true;
    EXPECT_EQ(Exchange("#0140\r\n"), -1);
    EXPECT_EQ(Trace().back(), "ERR: Socket = 0");
}

TEST_F(KFExchange, ALostCameraFailsAtOnceUnlessBypassed) {
    // The check for a lost camera comes before a channel is made, so a failing command costs no
    // wait. ChannelsMade() staying at 0 below proves that order.
    port_.SetLost(true);
    EXPECT_EQ(Exchange("#0140\r\n"), -1);
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    EXPECT_TRUE(camera_.Texts().empty()) << "nothing is sent";
    EXPECT_EQ(port_.ChannelsMade(), 0);
    EXPECT_FALSE(port_.Attach());
    EXPECT_TRUE(camera_.Texts().empty());
    // The last argument is the bypass. Without it the lost state could not end, because the poll
    // that discovers the camera's return would itself be refused.
    EXPECT_EQ(Exchange("#0140\r\n", CKFPort::kCommandTimeout, 1, 1), 1) << "the watchdog's poll goes through";
}

TEST_F(KFExchange, EveryExchangeHasALinkOfItsOwn) {
    EXPECT_TRUE(port_.Attach());
    EXPECT_TRUE(port_.Trigger());
    EXPECT_EQ(port_.ChannelsMade(), 2);
}

// A reply without a status is no reply; one that echoes another command is
// not this one's: it is passed over and the exchange waits on.
TEST_F(KFExchange, RepliesWithoutStatusOrWithAnotherCodeDoNotCount) {
    // Four characters leave "#011", which is the address and only the first of the two status
    // digits. The exchange treats that as a failed receive and returns -1 instead of waiting on
    // for a better reply.
    camera_.Script({.fault = KFFault::Truncate, .code = KFCMD_GET_CAMERA_STATE, .length = 4});
    EXPECT_EQ(Exchange("#0140\r\n"), -1);
    EXPECT_EQ(Trace().back(), "ERR: recvfrom = 0");

    {
        // The exchanges wait on past the replies that do not count, until their
        // shortened waits run out: those replies come at once, so as to come
        // within them.
        port_.Faults().pause.Set(std::chrono::milliseconds{0});
        const qvtest::ShortExchangeWaits shortWaits;
        // The camera answers command 40 with a reply that claims to be for 45. The result is -2, a
        // time-out, and not -1: the reply was passed over, not counted as an error.
        camera_.Script({.fault = KFFault::WrongCode, .code = KFCMD_GET_CAMERA_STATE, .text = "45"});
        EXPECT_EQ(Exchange("#0140\r\n"), -2);
        EXPECT_EQ(Trace().back(), "ERR: time-out = 0");
        // A marker value: a GetStatus2 that fails must leave the caller's variable as it was. The
        // rule is scripted again on the next line because the exchange above used up the first
        // one.
        uint32_t status = 0xAAAA;
        camera_.Script({.fault = KFFault::WrongCode, .code = KFCMD_GET_CAMERA_STATE, .text = "45"});
        EXPECT_FALSE(port_.GetStatus2(&status));
        EXPECT_EQ(status, 0xAAAAu);
    }
    // The identify reply echoes 54.
    EXPECT_EQ(Exchange("54\r\n"), 1);
}

// ---- the reply's bounds ----

TEST_F(KFExchange, AFieldWhoseDigitsAreNotAllThereFailsTheOperation) {
    camera_.Change([](qvsim::KFValues& v) {
        v.firstFrame = 100;
        v.lastFrame = 250;
        v.capacity = 0x1234;
        v.state = qvsim::kfstate::kStopped;
    });
    struct Case {
        const char* what;
        int code;
        size_t length;  // characters of the reply kept
        std::function<bool(CKFPort&)> run;
    };
    uint32_t value = 0;
    // The lengths follow from the reply's layout: "#", two digits each for address, status and
    // command make 7 characters, then the data. The frame range adds 8 + 8 digits, 23 in all, so
    // 22 drops the last one. The state adds 2, so 8 keeps one digit, and 7 leaves the temperature
    // none.
    const Case cases[] = {
        {"frame range without the last digit", KFCMD_GET_FRAME_NUMBER_RANGE, 22,
         [&](CKFPort& p) { return p.GetLatestFrameIndex(&value); }},
        {"state with one digit", KFCMD_GET_CAMERA_STATE, 8, [&](CKFPort& p) { return p.GetStatus2(&value); }},
        {"capacity cut", KFCMD_SESSION_LENGTH, 20,
         [&](CKFPort& p) { return p.GetPortParameter(QVP_FRAME_CAP, &value); }},
        {"temperature absent", KFCMD_GET_TEMPERATURE, 7,
         [&](CKFPort& p) { return p.GetPortParameter(QVP_BOARD_TEMP, &value); }},
    };
    for (const Case& c : cases) {
        // The cut applies to one reply only. The same operation is run twice, so its second run
        // gets the whole reply and shows that the cut alone made the first one fail.
        camera_.Script({.fault = KFFault::Truncate, .code = c.code, .length = c.length});
        EXPECT_FALSE(c.run(port_)) << c.what;
        EXPECT_TRUE(c.run(port_)) << c.what << ": whole, it is read";
    }
    EXPECT_TRUE(port_.GetLatestFrameIndex(&value));
    // The index counts from the first recorded frame, not from zero: 250 - 100 = 150.
    EXPECT_EQ(value, 150u);
}

TEST_F(KFExchange, AReplyThatFillsTheBufferStaysTerminated) {
    camera_.Change([](qvsim::KFValues& v) { v.lastFrame = 7; });
    // The overlong reply is still a valid one for command 45, with its fields at the front. It is
    // cut to kCapacity characters, the exchange succeeds and the last frame can be read.
    camera_.Script({.fault = KFFault::Fill, .code = KFCMD_GET_FRAME_NUMBER_RANGE, .length = 700});
    EXPECT_EQ(Exchange("#0145\r\n"), 1);
    EXPECT_EQ(reply_.length, KFReply::kCapacity);
    // The terminator sits at index kCapacity, so the text array must have room for one byte more
    // than the longest reply it keeps.
    EXPECT_EQ(reply_.text[KFReply::kCapacity], '\0');
    uint32_t last = 0;
    EXPECT_TRUE(reply_.Read(kftext::kLastFrame, last));
    EXPECT_EQ(last, 7u);
}

TEST(KFReplyFields, ReadOnlyWhatArrivedAndOnlyFromItsCommand) {
    KFReply reply;
    // Address 01, status 11, command 45, then 00000064, which is 100, as the first frame. Only 4
    // of the 8 digits of the last frame follow.
    const std::string text = "#011145000000640000";
    reply.Assign(text.data(), text.size());
    uint32_t value = 0;
    EXPECT_TRUE(reply.Read(kftext::kFirstFrame, value));
    EXPECT_EQ(value, 100u);
    EXPECT_FALSE(reply.Read(kftext::kLastFrame, value)) << "4 of 8 digits";
    // Enough digits stand where a camera state would be, so a check of length alone would accept
    // them. Read also compares the reply's command with the field's own.
    EXPECT_FALSE(reply.Read(kftext::kCameraState, value)) << "the reply of 45, not of 40";
    EXPECT_EQ(reply.Status(), 0x11);

    reply.Assign("#01", 3);
    // Three characters hold no status digit at all. Status reports -1, which no pair of
    // hexadecimal digits can be mistaken for.
    EXPECT_EQ(reply.Status(), -1);

    // Non-hexadecimal digits keep the codec's own value.
    reply.Assign("#011150G0", 9);
    // The value -16 is the byte 0xF0 with its sign extended to 32 bits. The invalid G therefore
    // counts as F in the high digit and 0 remains in the low one.
    EXPECT_TRUE(reply.Read(kftext::kTemperature, value));
    EXPECT_EQ(static_cast<int32_t>(value), -16);
}

TEST(KFReplyFields, QuotedTextIsBetweenTheLastTwoQuotesAndCut) {
    struct Case {
        const char* reply;
        size_t room;
        bool found;
        const char* text;
    };
    // The second case has four quotes and yields the last pair's "b". In the third, room for 5
    // means four characters and the terminator, hence "long". A single quote is no pair and leaves
    // the output untouched, while an empty pair is found and clears it.
    const Case cases[] = {
        {"#01115201\"name\"\r\n", 32, true, "name"},
        {"#011152\"a\"\"b\"\r\n", 32, true, "b"},
        {"#01115201\"longer name\"\r\n", 5, true, "long"},
        {"#01115201\"open\r\n", 32, false, "kept"},
        {"#01115201\"\"\r\n", 32, true, ""},
    };
    for (const Case& c : cases) {
        KFReply reply;
        reply.Assign(c.reply, strlen(c.reply));
        char out[32] = "kept";
        EXPECT_EQ(reply.QuotedText(out, c.room), c.found) << c.reply;
        EXPECT_STREQ(out, c.text) << c.reply;
    }
}

// ---- the command rows ----

TEST(KFCommandRows, TextsAsTheyGoOut) {
    struct Case {
        std::string out;
        std::string expected;
    };
    // The bus address is fixed at 0A for all rows. It appears after "#" in two digits, except in
    // identify, which carries none.
    auto format = [](const KFText& text, auto... args) {
        char out[CKFPort::kCommandBytes];
        CKFPort::FormatCommand(out, 0x0A, text, args...);
        return std::string(out);
    };
    // Numbers go out as fixed-width hexadecimal: frame 100 becomes 00000064 and 2500 becomes 09C4.
    // The two frame requests end without CR and LF, unlike the other rows.
    const Case cases[] = {
        {format(kftext::kIdentify), "54\r\n"},
        {format(kftext::kAttach), "#0A0102\r\n"},
        {format(kftext::kSetCameraName, 0x0Au, "cam"), "#0A520A\"cam\"\r\n"},
        {format(kftext::kRequestFrame, 100u, 0x1234u), "#0A88000000641234"},
        {format(kftext::kRequestLiveFrame, 0x1234u), "#0A8C011234"},
        {format(kftext::kSetTime, 9, 5, 7), "#0A08090507\r\n"},
        {format(kftext::kSetIpAddress, 0xC6120002u), "#0A4DC6120002\r\n"},
        {format(kftext::kSetDownloadRate, 2500u, 2500u), "#0A8909C409C40100\r\n"},
        {format(kftext::kSetAncillaryData),
         "#0A0F302E302C312E302C312E302C312E302C30000000000000000000000000000000\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, c.expected);
}

// ---- open, close and the watchdog, in process ----

class KFOpen : public KFExchange {
protected:
    // The short periods let a test see several watchdog polls within a fraction of a second. They
    // are set through a free function and not on the port, so they also hold for ports a test
    // creates itself.
    void SetUp() override {
        KFExchange::SetUp();
        qvport::SetKFWatchdogPeriodsForTests(kSilenceMs, kWaitMs);
    }
    // The port must be closed here and not left to its destructor. The members of this class that
    // Collect writes to are destroyed before the base class's port_, and a watchdog still running
    // could call into them.
    void TearDown() override {
        port_.Close();
        qvport::SetKFWatchdogPeriodsForTests(0, 0);
        KFExchange::TearDown();
    }

    // Each text, and how many state polls the camera had received when it came.
    static void Collect(void* context, char* text) {
        auto* self = static_cast<KFOpen*>(context);
        // The polls are counted before anything else, so that the number belongs to the moment the
        // text came.
        const size_t polls = self->Polls();
        std::lock_guard lock(self->announcedLock_);
        // The three lists grow together under one lock, so equal positions in them describe the
        // same announcement.
        self->announced_.emplace_back(text);
        self->pollsAt_.push_back(polls);
        self->lostAt_.push_back(self->port_.IsDisconnected());
    }
    size_t Polls() const {
        size_t n = 0;
        // The open and GetStatus2 send this very text too. A test that wants to count watchdog
        // polls alone has to clear the camera's log after the open.
        for (const auto& text : camera_.Texts()) n += text == "#0140\r\n" ? 1 : 0;
        return n;
    }
    std::vector<size_t> PollsAt() {
        std::lock_guard lock(announcedLock_);
        return pollsAt_;
    }
    std::vector<std::string> Announced() {
        std::lock_guard lock(announcedLock_);
        return announced_;
    }
    template <typename Condition>
    static bool Eventually(Condition condition, int ms = 3000) {
        // With the default of 3000 ms this makes 600 checks, 5 ms apart, and one more after the
        // last sleep. Sleeps may run longer, so the time is a lower bound.
        for (int i = 0; i < ms / 5; ++i) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return condition();
    }

    static constexpr uint32_t kSilenceMs = 30, kWaitMs = 5;
    std::mutex announcedLock_;
    std::vector<std::string> announced_;
    std::vector<size_t> pollsAt_;
    std::vector<bool> lostAt_;  // whether the port's commands counted the camera lost
};

// Time and date go by the local clock: matched by their shape.
void ExpectTexts(const std::vector<std::string>& sent, const std::vector<std::string>& expected) {
    // The size must match before the loop indexes both lists. The assertion leaves only this
    // helper; the calling test carries on.
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_TRUE(std::regex_match(sent[i], std::regex(expected[i]))) << i << ": " << sent[i];
}

TEST_F(KFOpen, OpenSendsItsSequenceByStateAndColour) {
    struct Case {
        uint8_t state;
        uint8_t cameraType;
        std::vector<std::string> texts;
    };
    const std::string t = "#0108[0-9]{6}\r\n", d = "#0109[0-9]{6}\r\n";
    const std::string ancillary = "#010F302E302C312E302C312E302C312E302C30000000000000000000000000000000\r\n";
    // The first four texts are the same in each case, as they read the camera type and state that
    // decide the rest. State 2 adds the texts of 98 and 83, states 5 and 6 add the ancillary data,
    // and camera type 1 adds 71.
    const Case cases[] = {
        {2,
         2,
         {"54\r\n", "#0148\r\n", "#010102\r\n", "#0140\r\n", "#019802\r\n", "#0183010000\r\n", "#01538000\r\n",
          "#01538000SLOW\r\n", "#018F1E\r\n", "#018700\r\n", t, d, "#010D0200000000\r\n", "#010C00\"0\"\r\n",
          "#014700000000000000\r\n", "#010A0000\r\n"}},
        {3,
         1,
         {"54\r\n", "#0148\r\n", "#010102\r\n", "#0140\r\n", "#01538000\r\n", "#01538000SLOW\r\n", "#018F1E\r\n",
          "#018700\r\n", t, d, "#010D0200000000\r\n", "#010C00\"0\"\r\n", "#017103\r\n", "#014700000000000000\r\n",
          "#010A0000\r\n"}},
        {5,
         2,
         {"54\r\n", "#0148\r\n", "#010102\r\n", "#0140\r\n", "#01538000\r\n", "#01538000SLOW\r\n", "#018F1E\r\n",
          "#018700\r\n", t, d, "#010D0200000000\r\n", ancillary, "#010C00\"0\"\r\n", "#014700000000000000\r\n",
          "#010A0000\r\n"}},
        {6,
         1,
         {"54\r\n", "#0148\r\n", "#010102\r\n", "#0140\r\n", "#01538000\r\n", "#01538000SLOW\r\n", "#018F1E\r\n",
          "#018700\r\n", t, d, "#010D0200000000\r\n", ancillary, "#010C00\"0\"\r\n", "#017103\r\n",
          "#014700000000000000\r\n", "#010A0000\r\n"}},
    };
    // The watchdog's usual silence: its short test period would slip a state
    // poll into the sequence whenever an open runs slowly.
    qvport::SetKFWatchdogPeriodsForTests(0, 0);
    for (const Case& c : cases) {
        // Each case has its own camera and port instead of the fixture's, so no state, log or bus
        // address carries over. Type and state are set before Open, which reads them.
        qvsim::CSimKFModel camera;
        auto identity = camera.Identity();
        identity.cameraType = c.cameraType;
        camera.SetIdentity(identity);
        camera.Change([&](qvsim::KFValues& v) { v.state = c.state; });
        CInProcessKFPort port(camera);
        _QV_ENUMITEMEX item = qvtest::KFRecord();
        ASSERT_TRUE(port.Open(&item)) << int{c.state};
        ExpectTexts(camera.Texts(), c.texts);
        EXPECT_EQ(port.CamState(), c.state);
        EXPECT_EQ(port.m_Link.m_nNetPerfBase, 2500u);
        EXPECT_EQ(port.m_Link.m_nNetPerf, 2500u);
        camera.ClearLog();
        EXPECT_TRUE(port.Close());
        // A download may run in states 5 and 6: Close aborts it.
        const bool aborts = c.state == 5 || c.state == 6;
        EXPECT_EQ(camera.Texts(), aborts ? std::vector<std::string>{"#0186\r\n"} : std::vector<std::string>{});
    }
}

TEST_F(KFOpen, OpenTakesTheBusAddressFromTheIdentifyReply) {
    // The watchdog's usual silence, as above: the open's second text is read by
    // its place, which a state poll slipped in would take.
    qvport::SetKFWatchdogPeriodsForTests(0, 0);
    qvsim::CSimKFModel camera;
    auto identity = camera.Identity();
    // An address other than the default 01 shows that Open takes it from the reply. Identify needs
    // no address, so it can go first; the next text already carries 2C.
    identity.busAddress = 0x2C;
    camera.SetIdentity(identity);
    CInProcessKFPort port(camera);
    _QV_ENUMITEMEX item = qvtest::KFRecord();
    ASSERT_TRUE(port.Open(&item));
    EXPECT_EQ(port.CamAddress(), 0x2C);
    EXPECT_EQ(camera.Texts().at(1), "#2C48\r\n");
    port.Close();
}

size_t Threads() { return qvtest::CurrentResources().threads; }

TEST_F(KFOpen, AFailedOpenLeavesNoThreadAndNoLock) {
    const size_t before = Threads();
    const size_t semaphoresBefore = qvtest::MappedSemaphores();
    // Every step of the sequence in turn goes unanswered.
    const int codes[] = {KFCMD_IDENTIFY,
                         KFCMD_GET_CAMERA_TYPE,
                         KFCMD_ATTACH_TO_CAMERA,
                         KFCMD_GET_CAMERA_STATE,
                         KFCMD_EXPOSURE_SELECT,
                         KFCMD_CONFIGURE_STROBE_OUTPUT,
                         KFCMD_DATAGRAM_SIZE,
                         KFCMD_LIVE_FRAME_LIMIT,
                         KFCMD_DOWNLOAD_FRAME_FORMAT,
                         KFCMD_TIME,
                         KFCMD_DATE,
                         KFCMD_TIMESTAMP_REFERENCE,
                         KFCMD_SESSION_ID,
                         KFCMD_IRIG_TIME,
                         KFCMD_CAMERA_ORIENTATION};
    for (int code : codes) {
        qvsim::CSimKFModel camera;
        // The camera starts in state 2, which the list of codes relies on: exposure select and
        // strobe output are sent in that state only.
        camera.Script({.fault = KFFault::Silence, .code = code});
        auto port = std::make_unique<CInProcessKFPort>(camera);
        _QV_ENUMITEMEX item = qvtest::KFRecord();
        {
            // The steps before the silent one share its shortened wait: the
            // camera answers them at once, so that each open gets as far as
            // its silent step.
            port->Faults().pause.Set(std::chrono::milliseconds{0});
            const qvtest::ShortExchangeWaits shortWaits;
            EXPECT_FALSE(port->Open(&item)) << std::hex << code;
        }
        const std::vector<std::string> sent = camera.Texts();
        ASSERT_FALSE(sent.empty()) << std::hex << code;
        // The last text sent belongs to the silent command. This shows both that Open got that far
        // and that it sent nothing more after the failure.
        EXPECT_EQ(hex2c(TextCommandCode(sent.back().c_str())), code)
            << std::hex << code << ": failed at its silent step";
        // Threads and semaphores are counted while the port still exists, so the failed Open has
        // to clean up by itself and cannot leave it to the destructor.
        EXPECT_EQ(qvtest::CountSettlingAt(Threads, before), before) << std::hex << code << ": the thread ended";
        EXPECT_EQ(qvtest::MappedSemaphores(), semaphoresBefore) << std::hex << code << ": no lock is left";
        // Deleting it after the failure, as the entry point does, is safe.
        port.reset();
    }
    // Without its announcement socket nothing starts and nothing is sent.
    qvsim::CSimKFModel camera;
    CInProcessKFPort port(camera);
    port.noAnnouncements = true;
    _QV_ENUMITEMEX item = qvtest::KFRecord();
    EXPECT_FALSE(port.Open(&item));
    EXPECT_TRUE(camera.Texts().empty());
}

TEST_F(KFOpen, CloseReleasesEverythingWhenAbortIsUnanswered) {
    const size_t before = Threads();
    // Close sends the abort only in states 5 and 6. Without this state the silence scripted for
    // the abort would never come into play.
    camera_.Change([](qvsim::KFValues& v) { v.state = qvsim::kfstate::kRecording; });
    camera_.Script({.fault = KFFault::Silence, .code = KFCMD_ABORT_DOWNLOAD});
    _QV_ENUMITEMEX item = qvtest::KFRecord();
    ASSERT_TRUE(port_.Open(&item));
    // Proves that Open started a thread; otherwise the equal counts at the end would say nothing
    // about Close.
    EXPECT_GT(Threads(), before);
    {
        // The close's other commands share the unanswered abort's shortened
        // wait: the camera answers them at once.
        port_.Faults().pause.Set(std::chrono::milliseconds{0});
        const qvtest::ShortExchangeWaits shortWaits;
        EXPECT_TRUE(port_.Close());
    }
    EXPECT_EQ(qvtest::CountSettlingAt(Threads, before), before);
}

TEST_F(KFOpen, AnnouncementsOfItsCameraSetTheStateAndReachTheCallbackOnce) {
    _QV_ENUMITEMEX item = qvtest::KFRecord();
    ASSERT_TRUE(port_.Open(&item));
    port_.SetAnnouncementCallback(Collect, this);
    camera_.Announce(qvsim::kfstate::kRecording);
    ASSERT_TRUE(Eventually([&] { return !Announced().empty(); }));
    // The camera's text is "#0101A405" with 05 as the new state. The callback gets it without line
    // end and with the sender's address appended.
    EXPECT_EQ(Announced(), (std::vector<std::string>{"#0101A405_[198.18.0.2]"}));
    EXPECT_EQ(port_.CamState(), 5);

    // Another camera's announcement is not this port's news.
    const std::string other = "#0701A402\r\n";
    // This text comes from another address and bus number and names state 2. Had the port taken
    // it, the state would no longer be 5.
    port_.Feed().Push(qvsim::Datagram(other.begin(), other.end()), 0xC6120003);
    // The camera's own announcement follows as a marker: once it has come through, a count of two
    // with this text last shows that the foreign one was dropped.
    camera_.AnnounceCode(0xB0, 0x07);
    ASSERT_TRUE(Eventually([&] { return Announced().size() == 2; }));
    EXPECT_EQ(Announced().back(), "#0101B007_[198.18.0.2]");
    EXPECT_EQ(port_.CamState(), 5);
}

TEST_F(KFOpen, TheFourthUnansweredPollLosesTheCameraAndOneAnswerBringsItBack) {
    _QV_ENUMITEMEX item = qvtest::KFRecord();
    ASSERT_TRUE(port_.Open(&item));
    port_.SetAnnouncementCallback(Collect, this);
    // Removes the state query that Open itself sent, so that the count of polls starts at zero.
    camera_.ClearLog();
    uint32_t status = 0;
    {
        // The polls of the silent camera wait a thousandth of their time; the
        // open's exchanges and the poll that brings the camera back, their own.
        const qvtest::ShortExchangeWaits shortWaits;
        camera_.Script({.fault = KFFault::Silence, .code = KFCMD_GET_CAMERA_STATE, .times = KFRule::kAlways});
        ASSERT_TRUE(Eventually([&] { return !Announced().empty(); }));
        EXPECT_EQ(Announced(), (std::vector<std::string>{"#0101A411_[198.18.0.2]"}));
        // Collect noted four polls when the loss was announced, so three unanswered ones in a row
        // are still tolerated.
        EXPECT_EQ(PollsAt(), (std::vector<size_t>{4})) << "lost at the fourth unanswered poll, not the third";
        EXPECT_EQ(port_.CamState(), CKFPort::kStateLost);
        EXPECT_TRUE(port_.IsDisconnected());
        EXPECT_FALSE(port_.GetStatus2(&status)) << "commands fail while lost";
        EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    }

    // The next poll is answered.
    camera_.ClearScript();
    // The camera stays lost until the watchdog's next poll gets its answer; no command from the
    // application is needed, and none would be sent.
    ASSERT_TRUE(Eventually([&] { return Announced().size() == 2; }));
    EXPECT_EQ(Announced().back(), "#0101A800_[198.18.0.2]");
    EXPECT_FALSE(port_.IsDisconnected());
    EXPECT_EQ(port_.CamState(), 2) << "the state the poll read";
    EXPECT_TRUE(port_.GetStatus2(&status));
    EXPECT_EQ(status, 0x20000u);
    // When the application hears the news, the port's commands already follow it.
    std::lock_guard lock(announcedLock_);
    EXPECT_EQ(lostAt_, (std::vector<bool>{true, false}));
}

TEST_F(KFOpen, AnnouncementsDoNotEndTheLostState) {
    _QV_ENUMITEMEX item = qvtest::KFRecord();
    ASSERT_TRUE(port_.Open(&item));
    port_.SetAnnouncementCallback(Collect, this);
    {
        const qvtest::ShortExchangeWaits shortWaits;
        camera_.Script({.fault = KFFault::Silence, .code = KFCMD_GET_CAMERA_STATE, .times = KFRule::kAlways});
        ASSERT_TRUE(Eventually([&] { return port_.IsDisconnected(); }));
        // The camera announces: its state changes, but it stays lost until a poll is answered.
        camera_.Announce(qvsim::kfstate::kStopped);
        // The reported state and the lost flag are separate: the announcement moves the state to 3
        // while commands are still refused.
        ASSERT_TRUE(Eventually([&] { return port_.CamState() == 3; }));
        EXPECT_TRUE(port_.IsDisconnected());
    }
    camera_.ClearScript();
    ASSERT_TRUE(Eventually([&] { return !port_.IsDisconnected(); }));
}

// ---- the operations' texts and results ----

TEST_F(KFExchange, OperationsSendTheirTextsAndReadTheirFields) {
    // The expected values below derive from these: a rate of 3 gives a period of 1,000,000,000 / 3
    // = 333333333, cut to a whole number, and 3000 frames of 640 x 480 are 921,600,000 pixels,
    // which fit in 32 bits.
    camera_.Change([](qvsim::KFValues& v) {
        v.state = qvsim::kfstate::kStopped;
        v.temperature = -10;
        v.firstFrame = 100;
        v.lastFrame = 250;
        v.capacity = 3000;
        v.width = 640;
        v.height = 480;
        v.highestRate = 3;
    });
    struct Case {
        const char* what;
        std::function<bool()> run;
        std::vector<std::string> texts;
    };
    // The operations share these outputs. Each case compares them only after its call has
    // succeeded, so a value left by an earlier case is not examined when a call fails.
    uint32_t a = 0, b = 0;
    const Case cases[] = {
        {"Attach", [&] { return port_.Attach(); }, {"#010102\r\n"}},
        {"Trigger", [&] { return port_.Trigger(); }, {"#0174\r\n"}},
        {"WriteCameraName", [&] { return port_.WriteCameraName("east"); }, {"#015201\"east\"\r\n"}},
        {"GetStatus2", [&] { return port_.GetStatus2(&a) && a == 0x30001; }, {"#0140\r\n"}},
        {"StopGrab in state 3",
         [&] { return port_.StopGrab(&a) && a == 0; },
         {"#0140\r\n", "#0199\r\n", "#0119\r\n", "#0140\r\n"}},
        {"Reset", [&] { return port_.Reset(); }, {"#015FFF\r\n", "#0199\r\n", "#0186\r\n", "#0119\r\n", "#0140\r\n"}},
        {"GetLatestFrameIndex", [&] { return port_.GetLatestFrameIndex(&a) && a == 150; }, {"#0145\r\n"}},
        {"EraseMemory", [&] { return port_.EraseMemory(); }, {"#0196\r\n"}},
        {"minimum period", [&] { return port_.GetPortParameter(QVP_PERIOD_MIN, &a) && a == 333333333; }, {"#0105\r\n"}},
        {"frame capacity", [&] { return port_.GetPortParameter(QVP_FRAME_CAP, &a) && a == 3000; }, {"#010E\r\n"}},
        {"temperature",
         [&] { return port_.GetPortParameter(QVP_BOARD_TEMP, &a) && static_cast<int32_t>(a) == -10; },
         {"#0150\r\n"}},
        {"memory in pixels",
         [&] { return port_.ReadCameraInfo(1, &a, &b) && a == 3000u * 640 * 480 && b == 0; },
         {"#010E\r\n", "#0190\r\n"}},
    };
    for (const Case& c : cases) {
        camera_.ClearLog();
        EXPECT_TRUE(c.run()) << c.what;
        EXPECT_EQ(camera_.Texts(), c.texts) << c.what;
    }
    // No text, no camera.
    camera_.ClearLog();
    // Starts at 9 so that the 0 expected below shows the read really wrote to it.
    uint8_t value = 9;
    EXPECT_TRUE(port_.ReadRegister(3, &value));
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(port_.WriteRegister(3, 4));
    EXPECT_FALSE(port_.ReadWriteCameraComment(0, nullptr));
    EXPECT_FALSE(port_.GetPortParameter(QVP_GAIN, &a));
    EXPECT_TRUE(camera_.Texts().empty());
}

TEST_F(KFExchange, StatusWordByState) {
    struct Case {
        uint8_t state;
        uint32_t word;
    };
    // The state goes in the upper 16 bits and the lowest bit is set for states 3 and 4 only. State
    // 0x11 is the exception, reported as 7 in the word while CamState() keeps 0x11.
    for (const Case& c :
         {Case{2, 0x20000}, Case{3, 0x30001}, Case{4, 0x40001}, Case{5, 0x50000}, Case{0x11, 0x70000}}) {
        camera_.Change([&](qvsim::KFValues& v) { v.state = c.state; });
        uint32_t word = 0;
        EXPECT_TRUE(port_.GetStatus2(&word));
        EXPECT_EQ(word, c.word) << int{c.state};
        EXPECT_EQ(port_.CamState(), c.state);
    }
}

TEST_F(KFExchange, StopGrabStopsOnlyALiveOrStoppedCamera) {
    for (uint8_t state : {2, 3, 4, 5}) {
        camera_.Change([&](qvsim::KFValues& v) { v.state = state; });
        camera_.ClearLog();
        EXPECT_TRUE(port_.StopGrab(nullptr));
        // Four texts are the state query, the two stop commands and a second query. In states 4
        // and 5 the first query is all that is sent, and the call still succeeds.
        EXPECT_EQ(camera_.Texts().size(), (state == 2 || state == 3) ? 4u : 1u) << int{state};
    }
}

TEST_F(KFExchange, NamesTheCommandCannotCarryAreRefusedUnsent) {
    // The limit is 127 characters. Quotes enclose the name in the command and CR and LF end it, so
    // a name with one of these would cut its own text short.
    const std::string longest(127, 'n'), tooLong(128, 'n');
    for (const char* name : {"a\"b", "a\rb", "a\nb", tooLong.c_str()}) {
        EXPECT_FALSE(port_.WriteCameraName(name)) << name;
    }
    EXPECT_FALSE(port_.WriteCameraName(nullptr));
    EXPECT_TRUE(camera_.Texts().empty());
    EXPECT_TRUE(port_.WriteCameraName(longest.c_str()));
    EXPECT_EQ(camera_.Identity().name, longest);
}

TEST_F(KFExchange, MinimumPeriodOfARateOfZeroIsZero) {
    // The period is a division by the rate, so zero needs its own path: the read succeeds and
    // gives 0. Starting from 7 shows that the 0 was written.
    camera_.Change([](qvsim::KFValues& v) { v.highestRate = 0; });
    uint32_t period = 7;
    EXPECT_TRUE(port_.GetPortParameter(QVP_PERIOD_MIN, &period));
    EXPECT_EQ(period, 0u);
}

}  // namespace
