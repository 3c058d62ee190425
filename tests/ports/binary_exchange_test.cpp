// The command exchange: which answers complete a command, what is tried again,
// and the trace lines of commands, answers and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/short_exchange_waits.h"

namespace {

using qvsim::Fault;
using qvtest::CountStartingWith;

class BinaryExchange : public qvtest::SimPortTest {
protected:
    void SetUp() override { EnableTrace(); }
};

TEST_F(BinaryExchange, AnswerWithCodeIdAndStatusZeroCompletesTheCommand) {
    camera_.stoppedFrames = 77;
    uint32_t frames = 0;
    EXPECT_TRUE(port_.StopGrab(&frames));
    EXPECT_EQ(frames, 77u);
    EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(BinaryExchange, AnswersThatDoNotMatchFailWithoutRetry) {
    struct Case {
        const char* what;
        qvsim::FaultRule rule;
    };
    const Case cases[] = {
        {"error status", {Fault::Status, 0, 5}},
        {"code echo of another command", {Fault::WrongCode}},
        {"answer shorter than its header", {Fault::ShortAnswer, 0, 7}},
        {"empty answer", {Fault::ShortAnswer, 0, 1}},
    };
    for (const auto& c : cases) {
        qvsim::CSimCamera camera;
        qvsim::CSimLinkPort port(camera);
        camera.Script(c.rule);
        camera.stoppedFrames = 5;
        uint32_t frames = 0xAAAA;
        EXPECT_FALSE(port.StopGrab(&frames)) << c.what;
        EXPECT_EQ(frames, 0xAAAAu) << c.what << ": output untouched";
        EXPECT_EQ(port.Channel().Sent().size(), 1u) << c.what << ": not tried again";
        EXPECT_TRUE(port.StopGrab(&frames)) << c.what << ": the next command goes through";
        EXPECT_EQ(frames, 5u);
    }
}

// Commands whose answer carries nothing past its 8-byte header: only the
// header's echo tells a good answer from a bad one.
struct NoDataCommand {
    const char* name;
    uint8_t code;
    bool (*run)(CCamPort& port);
};
const NoDataCommand kNoDataCommands[] = {
    {"Reset", CMD_RESET, [](CCamPort& port) { return port.Reset(); }},
    {"Trigger", CMD_SOFTWARE_TRIGGER, [](CCamPort& port) { return port.Trigger(); }},
    {"WriteCameraInfo", CMD_SET_INFO, [](CCamPort& port) { return port.WriteCameraInfo(30, 1, 2); }},
    {"SetParameter", CMD_SET_PARAMETER, [](CCamPort& port) { return port.SetParameter(4, 5); }},
    {"WriteLongRegister", CMD_SET_REGISTER, [](CCamPort& port) { return port.WriteLongRegister(0x20, 6); }},
};

// An answer cut before the end of its header. What it keeps matches the
// command: status 0 (byte 0), the code echo (byte 3) and, at 7 bytes, the low
// byte of the sequence id (byte 6), whose high byte is 0 here; with id 0 even
// the bytes it lacks would match.
struct CutAnswer {
    uint32_t bytes;
    uint16_t seqId;
};
constexpr CutAnswer kCutAnswers[] = {{7, 0x0042}, {7, 0}, {6, 0}, {4, 0}, {1, 0}};

TEST_F(BinaryExchange, AnswerShorterThanItsHeaderIsNotReceived) {
    for (const CutAnswer& cut : kCutAnswers) {
        qvsim::CSimCamera camera;
        qvsim::CSimLinkPort port(camera);
        port.m_Link.m_nSeqId = cut.seqId;
        camera.Script({Fault::ShortAnswer, CMD_RESET, cut.bytes});
        uint8_t command[8] = {0, 0, 0, CMD_RESET, 8, 0};
        uint8_t answer[16];
        EXPECT_EQ(port.SendCmdAndGetRsp(command, answer, sizeof answer, qvport::kTimeout600ms, 0, 0), 0)
            << cut.bytes << " bytes, id " << cut.seqId;
    }
}

TEST_F(BinaryExchange, AnswerShorterThanItsHeaderNeverCompletesACommand) {
    for (const NoDataCommand& c : kNoDataCommands)
        for (const CutAnswer& cut : kCutAnswers) {
            qvsim::CSimCamera camera;
            qvsim::CSimLinkPort port(camera);
            port.m_Link.m_nSeqId = cut.seqId;
            camera.Script({Fault::ShortAnswer, c.code, cut.bytes});
            EXPECT_FALSE(c.run(port)) << c.name << ": " << cut.bytes << " bytes, id " << cut.seqId;
            EXPECT_TRUE(c.run(port)) << c.name << ": the next command goes through";
        }
}

// A transport that hands over the camera's whole answer but reports only part
// of it as received.
class ShortCountPort : public qvsim::CSimLinkPort {
public:
    ShortCountPort(qvsim::CSimCamera& camera, int reported) : CSimLinkPort(camera), reported_(reported) {}
    int SendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                         int bypass) override {
        const int received = CSimLinkPort::SendCmdAndGetRsp(command, response, responseSize, timeout, noReply, bypass);
        return std::min(received, reported_);
    }

private:
    int reported_;
};

TEST_F(BinaryExchange, TransportReportingLessThanAHeaderCompletesNoCommand) {
    for (const NoDataCommand& c : kNoDataCommands)
        for (int reported = 1; reported < 8; ++reported) {
            qvsim::CSimCamera camera;
            ShortCountPort port(camera, reported);
            EXPECT_FALSE(c.run(port)) << c.name << ": " << reported << " bytes reported";
        }
}

TEST_F(BinaryExchange, ErrorStatusIsNotTracedAsAFailedCommand) {
    camera_.Script({Fault::Status, 0, 5});
    EXPECT_FALSE(port_.Reset());
    const auto lines = Trace();
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd="), 0);
    EXPECT_EQ(CountStartingWith(lines, "RSP: 05 00 00 10 0008 0000 (Invalid parameter)"), 1);
}

TEST_F(BinaryExchange, SilentCameraIsAskedTwiceThenTheFailureIsTraced) {
    constexpr uint32_t kDivisor = 1000;
    const qvtest::ShortExchangeWaits shortWaits(kDivisor);
    camera_.Script({Fault::Silence, 0, 0, 10});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(port_.Reset());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(Sent().size(), 2u);
    const auto receives = port_.Channel().Receives();
    ASSERT_EQ(receives.size(), 2u);
    for (const auto& r : receives) EXPECT_EQ(r.waitUs, 600000u / kDivisor) << "a Reset waits 600 ms, shortened";
    EXPECT_GE(waited, std::chrono::microseconds(2 * 600000 / kDivisor));  // each try waited its (shortened) time
    const auto lines = Trace();
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd Time-Out (Reset)"), 2);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x10 - Err='Command Time out' - Tried 2 time(s)"), 1);
}

TEST_F(BinaryExchange, AnswerAfterOneTimeOutCompletesTheSecondTry) {
    // The first try's wait runs out at its full length: the second try, which
    // the camera answers, waits as long.
    camera_.Script({Fault::Silence, 0x0C});
    camera_.stoppedFrames = 9;
    uint32_t frames = 0;
    EXPECT_TRUE(port_.StopGrab(&frames));
    EXPECT_EQ(frames, 9u);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(LoadLE16(&sent[0][6]), LoadLE16(&sent[1][6])) << "each try carries a new sequence id";
}

TEST_F(BinaryExchange, SlowLinkTriesFiveTimesAndDebugOnce) {
    const qvtest::ShortExchangeWaits shortWaits;
    camera_.Script({Fault::Silence, 0, 0, 100});
    port_.m_Id.m_bSlowLink = 1;
    EXPECT_FALSE(port_.Trigger());
    EXPECT_EQ(Sent().size(), 5u);
    uint8_t data[4] = {};
    EXPECT_FALSE(port_.Debug(0x200, sizeof data, data));
    EXPECT_EQ(Sent().size(), 6u);
    const auto lines = Trace();
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x0F - Err='Command Time out' - Tried 5 time(s)"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0xCA - Err='Command Time out' - Tried 1 time(s)"), 1);
}

TEST_F(BinaryExchange, LateAnswerIsOutOfSyncAndTheQueueIsDrained) {
    // The first try's answer comes late, in front of the second try's answer.
    // (Ids are compared only when both are non-zero.)
    port_.m_Link.m_nSeqId = 0x100;
    camera_.Script({Fault::Late, 0x0F});
    // The first try's wait, and the drain after the stale answer, run out. The
    // second try's answers come at once, as an in-process camera's do: they
    // share that shortened wait, which an answer made late would miss.
    port_.Channel().Pause().Set(std::chrono::milliseconds{0});
    {
        const qvtest::ShortExchangeWaits shortWaits;
        EXPECT_FALSE(port_.Trigger());
    }
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(port_.Channel().Queued(), 0u) << "the second answer was discarded with the late one";
    const auto sent = Sent();
    const auto lines = Trace();
    char expected[80];
    snprintf(expected, sizeof expected, "ERR: Cmd out of Sync (Cmd: 0F 0F - ID: %04X %04X)", LoadLE16(&sent[0][6]),
             LoadLE16(&sent[1][6]));
    EXPECT_EQ(CountStartingWith(lines, expected), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: EmptyRcvBuffer Skip 8 bytes"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x0F - Err='No Sync' - Tried 2 time(s)"), 1);
    // Nothing stale is left to shift the next exchange.
    EXPECT_TRUE(port_.Trigger());
}

TEST_F(BinaryExchange, StaleAnswerToCommandZeroIsNotMatched) {
    // Sequence id 0 cannot be told out of sync: the stale answer is simply not accepted.
    camera_.Script({Fault::WrongSequence, 0x10, 3});
    EXPECT_FALSE(port_.Reset());
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(CountStartingWith(Trace(), "ERR: Cmd out of Sync"), 0);
}

TEST_F(BinaryExchange, WrongSequenceIdIsOutOfSyncNotRetried) {
    port_.m_Link.m_nSeqId = 0x100;
    camera_.Script({Fault::WrongSequence, 0x10, 3});
    EXPECT_FALSE(port_.Reset());
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(CountStartingWith(Trace(), "ERR: Cmd=0x10 - Err='No Sync' - Tried 1 time(s)"), 1);
}

TEST_F(BinaryExchange, DuplicatedAnswerIsDrainedByTheNextCommand) {
    port_.m_Link.m_nSeqId = 0x200;
    camera_.Script({Fault::Duplicate, CMD_RESET});
    EXPECT_TRUE(port_.Reset());
    EXPECT_EQ(port_.Channel().Queued(), 1u) << "the copy waits";
    // The next command meets the stale copy first: out of sync, everything queued is dropped.
    EXPECT_FALSE(port_.Trigger());
    EXPECT_EQ(port_.Channel().Queued(), 0u);
    EXPECT_TRUE(port_.Trigger());
}

TEST_F(BinaryExchange, RebootFlagComesBackInTheAnswer) {
    camera_.Script({Fault::Rebooted, CMD_GET_STATUS});
    uint8_t command[8] = {0, 0, 0, CMD_GET_STATUS, 8, 0};
    uint8_t answer[16];
    EXPECT_EQ(port_.SendCmdAndGetRsp(command, answer, sizeof answer, qvport::kTimeout1s, 0, 1), 16);
    EXPECT_EQ(answer[1] & RSPF_REBOOTED, RSPF_REBOOTED);
}

TEST_F(BinaryExchange, DisconnectedCameraFailsAtOnceWithItsPortError) {
    port_.SetDisconnected(true);
    EXPECT_FALSE(port_.Reset());
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(port_.GetErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    // The keep-alive's own polls still go out.
    uint8_t command[8] = {0, 0, 0, CMD_GET_STATUS, 8, 0};
    uint8_t answer[16];
    int received = 0;
    EXPECT_EQ(port_.SingleSendCmdAndGetRsp(command, answer, sizeof answer, qvport::kTimeout1s, 0, 1, &received),
              GE_RC_OK);
    EXPECT_EQ(received, 16);
}

TEST_F(BinaryExchange, NoReplyCommandsSucceedWithoutWaiting) {
    camera_.Script({Fault::Silence});
    uint8_t command[8] = {0, 0, 0, CMD_SOFTWARE_TRIGGER, 8, 0};
    uint8_t answer[8];
    EXPECT_EQ(port_.SendCmdAndGetRsp(command, answer, sizeof answer, qvport::kTimeout600ms, 1, 0), 8);
    EXPECT_TRUE(port_.Channel().Receives().empty());
    EXPECT_EQ(answer[3], CMD_SOFTWARE_TRIGGER);
    EXPECT_EQ(LoadLE16(&answer[6]), LoadLE16(&command[6]));
}

TEST_F(BinaryExchange, LinkFailuresStopTheTriesAndAreTraced) {
    port_.Channel().FailSends(1, GE_RC_SENDTO);
    EXPECT_FALSE(port_.Reset());
    port_.Channel().FailReceives(1, GE_RC_SELECT);
    EXPECT_FALSE(port_.Reset());
    port_.Channel().FailReceives(1, GE_RC_RECVFROM);
    EXPECT_FALSE(port_.Reset());
    const auto lines = Trace();
    EXPECT_EQ(CountStartingWith(lines, "ERR: sendto = -1"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x10 - Err='Socket Send to' - Tried 1 time(s)"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: select = -1"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x10 - Err='Socket Select' - Tried 1 time(s)"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: recvfrom = -1"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x10 - Err='Socket Receive from' - Tried 1 time(s)"), 1);
}

TEST_F(BinaryExchange, PortWithoutLinkFailsWithSocketError) {
    qvsim::CSimLinkPort port(camera_);
    port.SetCommandChannel(nullptr);
    port.SetTemporaryLinks(false);
    port.EnableTrace(2, tmp_.Path("nolink.log").c_str(), 1);
    EXPECT_FALSE(port.Reset());
    const auto lines = qvtest::ReadTraceMessages(tmp_.Path("nolink_0000000002.log"));
    EXPECT_EQ(CountStartingWith(lines, "ERR: Socket = -1"), 1);
    EXPECT_EQ(CountStartingWith(lines, "ERR: Cmd=0x10 - Err='Socket Generation' - Tried 1 time(s)"), 1);
}

TEST_F(BinaryExchange, CommandsAndAnswersAreTracedAsHexWithTheirNames) {
    port_.m_Link.m_nSeqId = 0x0102;
    camera_.parameters[3] = 0x11223344;
    int value = 0;
    EXPECT_TRUE(port_.GetParameter(3, value));
    const auto lines = Trace();
    EXPECT_EQ(CountStartingWith(lines, "CMD: 01 00 08 06 000C 0102 03000000 (Get Parameter)"), 1);
    EXPECT_EQ(CountStartingWith(lines, "RSP: 00 00 00 06 000C 0102 44332211"), 1);
}

}  // namespace
