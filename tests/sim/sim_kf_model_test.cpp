// The simulated KF camera's model and its in-process channel: replies with
// their fields where the transport reads them, values written and read back,
// the states of a recording with their announcements, what the camera leaves
// unanswered, and each scripted fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/in_process_text_channel.h"
#include "tests/sim/sim_kf_model.h"

namespace {

using qvsim::CSimKFModel;
using qvsim::KFFault;
using qvsim::KFIdentity;
using qvsim::KFRule;

constexpr uint32_t kHost = 0xC6120001;

// The one reply the camera sends to `text`, or "" when it sends none.
std::string Ask(CSimKFModel& model, const std::string& text) {
    // Announcements, delays and the other-address mark are dropped here; tests that need them call
    // Answer themselves.
    const qvsim::KFResponse response = model.Answer(text, kHost);
    EXPECT_LE(response.replies.size(), 1u) << text;
    return response.replies.empty() ? "" : response.replies[0].text;
}

// The field of `digits` hexadecimal digits at `at` of a reply.
uint32_t Field(const std::string& reply, size_t at, size_t digits) {
    EXPECT_LE(at + digits, reply.size()) << reply;
    // EXPECT_LE records a failure but lets the function go on, so this return is what keeps substr
    // from throwing on a reply that is too short.
    if (at + digits > reply.size()) return 0;
    // Cutting the field out first stops strtoul from reading on into the hexadecimal digits of the
    // next field.
    return static_cast<uint32_t>(strtoul(reply.substr(at, digits).c_str(), nullptr, 16));
}

// Type code, camera type, serial and name differ from the KFIdentity defaults, so a reply built
// from defaults would be noticed. The serial is above the signed 32-bit range and would come out
// wrong if it were handled as an int.
KFIdentity CameraAt(uint8_t busAddress) {
    KFIdentity identity;
    identity.busAddress = busAddress;
    identity.typeCode = 11;
    identity.firmware = 0x04030100;
    identity.cameraType = KFIdentity::kColourCamera;
    identity.serial = 3000000123;
    identity.name = "Bench 4";
    return identity;
}

TEST(SimKFModel, RepliesCarryAddressStatusEchoAndEndInCrLf) {
    // An address with a letter digit also checks that it is written in upper case.
    CSimKFModel model(CameraAt(0x3C));
    // The identify text has no address; the reply has it at 1-2 and again at 7.
    const std::string identify = Ask(model, "54\r\n");
    EXPECT_EQ(identify,
              "#3C1154"
              "3C"
              "\r\n");
    const std::string state = Ask(model, "#3C40\r\n");
    // Seven characters cover marker, address, status and echoed code; the state value after them
    // is left to other tests.
    EXPECT_EQ(state.substr(0, 7), "#3C1140");
    EXPECT_TRUE(state.ends_with("\r\n")) << state;
}

TEST(SimKFModel, IdentityQueriesAnswerAtTheirPositions) {
    CSimKFModel model(CameraAt(0x01));
    // A negative value checks the two's complement form: -10 is expected as F6 below.
    model.Change([](qvsim::KFValues& v) { v.temperature = -10; });
    const std::string info = Ask(model, "#0197\r\n");
    EXPECT_EQ(Field(info, 7, 2), 11u);
    // The type takes the two digits at 7, so the firmware starts at 9.
    EXPECT_EQ(Field(info, 9, 8), 0x04030100u);
    EXPECT_EQ(Field(Ask(model, "#0148\r\n"), 7, 2), 1u);
    EXPECT_EQ(Field(Ask(model, "#0191\r\n"), 7, 8), 3000000123u);
    EXPECT_EQ(Ask(model, "#0150\r\n"), "#011150F6\r\n");
    // The name is the text between the last two quotes.
    const std::string name = Ask(model, "#0152\r\n");
    // Searching backwards from the end finds the closing quote first and then the one before it,
    // without depending on where the name starts in the reply.
    const size_t last = name.rfind('"'), before = name.rfind('"', last - 1);
    ASSERT_NE(before, std::string::npos) << name;
    EXPECT_EQ(name.substr(before + 1, last - before - 1), "Bench 4");
}

// One expected number in a reply: its first character, its width in digits and its value.
struct FieldAt {
    size_t at, digits;
    uint32_t value;
};

// A set command, the query that reads it back, and the fields to check in the query's reply.
struct ReadBackCase {
    const char* set;
    const char* query;
    std::vector<FieldAt> fields;
};

TEST(SimKFModel, QueriesReadBackWhatTheSetCommandsStored) {
    // The three rows of code 06 cover the three accepted layouts: a rate of 0x0BB8 = 3000, then an
    // index with eight and with four digits of post-trigger frames. The exposure rows read at 9
    // because the reply repeats the exposure number at 7.
    const ReadBackCase cases[] = {
        {"#010E00000064\r\n", "#010E\r\n", {{7, 8, 100}}},
        {"#010400000031\r\n", "#0104\r\n", {{7, 8, 49}}},
        {"#01060000000BB8000003E8000003E800000031\r\n", "#0106\r\n", {{7, 2, 0}, {9, 8, 3000}}},
        {"#010606060600000031\r\n", "#0106\r\n", {{7, 2, 6}}},
        {"#01060D0D0D0031\r\n", "#0106\r\n", {{7, 2, 13}}},
        {"#0107010123\r\n", "#010701\r\n", {{9, 4, 0x123}}},
        {"#0107020456\r\n", "#010702\r\n", {{9, 4, 0x456}}},
        {"#01120003FFC00001000000020000\r\n", "#0112\r\n", {{7, 8, 0x3FFC0}, {15, 8, 0x10000}, {23, 8, 0x20000}}},
        {"#019005000400\r\n", "#0190\r\n", {{7, 4, 0x500}, {11, 4, 0x400}}},
        {"#01820302\r\n", "#0182\r\n", {{7, 2, 3}, {9, 2, 2}}},
        {"#01840200001388\r\n", "#0184\r\n", {{7, 2, 2}, {9, 8, 5000}}},
        {"#015D0007\r\n", "#015D\r\n", {{7, 4, 7}}},
        {"#019B0010\r\n", "#019B\r\n", {{7, 4, 16}}},
        {"#019E02\r\n", "#019E\r\n", {{7, 2, 2}}},
        {"#014DC6120005\r\n", "#014D\r\n", {{7, 8, 0xC6120005}}},
        {"#014EFFFF0000\r\n", "#014E\r\n", {{7, 8, 0xFFFF0000}}},
    };
    for (const auto& c : cases) {
        // A new model for each row, so a value left by an earlier row cannot make a later one
        // pass.
        CSimKFModel model(CameraAt(0x01));
        // The code sits behind the marker and the two address digits, at characters 3 and 4.
        const std::string code = std::string(c.set).substr(3, 2);
        // A set command's reply must end right after the echoed code, so the whole text is
        // compared, not just its start.
        EXPECT_EQ(Ask(model, c.set), "#0111" + code + "\r\n") << c.set;
        const std::string reply = Ask(model, c.query);
        for (const FieldAt& field : c.fields)
            EXPECT_EQ(Field(reply, field.at, field.digits), field.value)
                << c.set << " then " << c.query << " at " << field.at;
    }
}

TEST(SimKFModel, SettingsWithoutQueryAreStoredForTheTest) {
    CSimKFModel model(CameraAt(0x01));
    EXPECT_EQ(Ask(model, "#01890A000A000100\r\n"), "#011189\r\n");
    // The literals join to one command whose arguments split into 00000000, 0500, 0400 and 01.
    EXPECT_EQ(Ask(model,
                  "#018D00000000050004000"
                  "1\r\n"),
              "#01118D\r\n");
    EXPECT_EQ(Ask(model, "#015201\"New name\"\r\n"), "#011152\r\n");
    const qvsim::KFValues v = model.Values();
    EXPECT_EQ(v.netPerformance[0], 0xA00);
    EXPECT_EQ(v.netPerformance[1], 0xA00);
    EXPECT_EQ(v.liveWidth, 0x500);
    EXPECT_EQ(v.liveHeight, 0x400);
    EXPECT_EQ(v.liveEnding, 1);
    // Read through Identity() because the name belongs to the identity, not to KFValues.
    EXPECT_EQ(model.Identity().name, "New name");
}

TEST(SimKFModel, SensorSizeReplyIsLongOrShort) {
    CSimKFModel model(CameraAt(0x01));
    model.Change([](qvsim::KFValues& v) {
        v.maxWidth = 1280;
        v.maxHeight = 1024;
    });
    const std::string full = Ask(model, "#019F\r\n");
    // The long reply has 19 characters and the short one 11, so a limit of 14 separates them.
    EXPECT_GT(full.size(), 14u);
    EXPECT_EQ(Field(full, 9, 4), 1280u);
    EXPECT_EQ(Field(full, 13, 4), 1024u);
    model.Change([](qvsim::KFValues& v) { v.sensorSizeInReply = false; });
    EXPECT_LE(Ask(model, "#019F\r\n").size(), 14u);
}

// GoogleTest builds a new fixture for each test, so the model and the collected announcements
// start fresh every time.
class SimKFRecording : public testing::Test {
protected:
    void Run(const std::string& text) {
        const qvsim::KFResponse response = model.Answer(text, kHost);
        EXPECT_EQ(response.replies.size(), 1u) << text;
        // Collects the announcements from the response itself, in command order; no announcer has
        // to be set.
        announced.insert(announced.end(), response.announcements.begin(), response.announcements.end());
    }
    // Asks over the protocol instead of reading Values(), so the query is tested along the way. It
    // changes no state and so adds nothing to `announced`.
    uint8_t State() { return static_cast<uint8_t>(Field(Ask(model, "#0140\r\n"), 7, 2)); }

    CSimKFModel model{CameraAt(0x01)};
    std::vector<std::string> announced;
};

TEST_F(SimKFRecording, ReadyRecordTriggerStopWithAnnouncements) {
    // Frames numbered from 100: 151 frames recorded are 100 to 250.
    model.Change([](qvsim::KFValues& v) { v.firstFrame = 100; });
    // 0x97 is 151 frames, which from frame 100 end at 100 + 151 - 1 = 250.
    Run("#010E00000097\r\n");
    Run("#011B\r\n");
    EXPECT_EQ(State(), qvsim::kfstate::kReady);
    Run("#0174\r\n");
    EXPECT_EQ(State(), qvsim::kfstate::kRecording);
    EXPECT_FALSE(model.Values().triggered);
    Run("#0174\r\n");
    EXPECT_TRUE(model.Values().triggered);
    EXPECT_EQ(State(), qvsim::kfstate::kRecording) << "the trigger alone does not end it";
    Run("#0119\r\n");
    EXPECT_EQ(State(), 3);
    const std::string range = Ask(model, "#0145\r\n");
    EXPECT_EQ(Field(range, 7, 8), 100u);
    EXPECT_EQ(Field(range, 15, 8), 250u);
    // Four commands but three announcements: the second Record only sets the triggered flag and
    // leaves the state at 5.
    EXPECT_EQ(announced, (std::vector<std::string>{"#0101A404\r\n", "#0101A405\r\n", "#0101A403\r\n"}));
    Run("#0196\r\n");
    // Both ends of the range are back at zero, eight digits each.
    EXPECT_EQ(Ask(model, "#0145\r\n"), "#011145" + std::string(16, '0') + "\r\n");
}

TEST_F(SimKFRecording, TriggerEndsTheRecordingWhenTheTestSaysSo) {
    model.Change([](qvsim::KFValues& v) { v.stopsAtTrigger = true; });
    // 0x10 is 16 frames, numbered from the default first frame 0, so the last one is 15.
    Run("#010E00000010\r\n");
    Run("#011B\r\n");
    Run("#0174\r\n");
    Run("#0174\r\n");
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(Field(Ask(model, "#0145\r\n"), 15, 8), 15u);
    EXPECT_EQ(announced.back(), "#0101A403\r\n");
}

TEST_F(SimKFRecording, StopOutsideARecordingKeepsTheFrameRange) {
    // Were Stop to end a recording that is not running, the default 1000 frames would turn this 40
    // into 999.
    model.Change([](qvsim::KFValues& v) { v.lastFrame = 40; });
    Run("#0119\r\n");
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(Field(Ask(model, "#0145\r\n"), 15, 8), 40u);
    Run("#0174\r\n");
    EXPECT_EQ(State(), 3) << "Record starts nothing unless the camera is ready";
}

TEST(SimKFModel, TextsItCannotTakeAreLoggedButNotAnswered) {
    CSimKFModel model(CameraAt(0x01));
    const char* texts[] = {
        "#0240\r\n",          // another camera's address
        "#0140",              // no CR LF
        "#01880000000A1F90",  // a frame request is never answered
        "#018C011F90",        // nor a live frame request
        "#010E0064\r\n",      // four digits where eight belong
        "#0140zz\r\n",        // a query with arguments
        "54",                 // the identify text without CR LF
        "40\r\n",             // no marker
    };
    // Each text fails at a different point, in framing, address or arguments, or is a frame
    // request; all of them come out as an empty response.
    for (const char* text : texts) EXPECT_EQ(Ask(model, text), "") << text;
    const std::vector<qvsim::KFLogEntry> log = model.Log();
    // An ASSERT, because the loop below indexes the log by position and would run past its end if
    // an entry were missing.
    ASSERT_EQ(log.size(), std::size(texts));
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].text, texts[i]);
        EXPECT_EQ(log[i].sender, kHost);
    }
    model.ClearLog();
    EXPECT_TRUE(model.Texts().empty());
}

TEST(SimKFModel, ScriptedFaultsChangeTheReply) {
    struct Case {
        KFRule rule;
        std::string expected;  // the reply to "#0140\r\n" with state 2
    };
    // The unchanged reply is "#01114002\r\n", with 02 for the default live state. WrongCode
    // without a text turns 40 into 41. Truncating to 7 removes the data and CR LF. Filling to 16
    // puts five zeros between the nine leading characters and CR LF.
    const Case cases[] = {
        {{.fault = KFFault::Silence}, ""},
        {{.fault = KFFault::Status, .text = "01"}, "#01014002\r\n"},
        {{.fault = KFFault::Status, .text = "12"}, "#01124002\r\n"},
        {{.fault = KFFault::Data, .text = "F6"}, "#011140F6\r\n"},
        {{.fault = KFFault::WrongCode}, "#01114102\r\n"},
        {{.fault = KFFault::WrongCode, .text = "97"}, "#01119702\r\n"},
        {{.fault = KFFault::Truncate, .length = 7}, "#011140"},
        {{.fault = KFFault::Fill, .length = 16},
         "#01114002"
         "00000"
         "\r\n"},  // 16 characters
    };
    for (const auto& c : cases) {
        CSimKFModel model(CameraAt(0x01));
        model.Script(c.rule);
        EXPECT_EQ(Ask(model, "#0140\r\n"), c.expected) << static_cast<int>(c.rule.fault);
        EXPECT_EQ(Ask(model, "#0140\r\n"), "#01114002\r\n") << "a rule applies once by default";
    }
    CSimKFModel model(CameraAt(0x01));
    model.Script({.fault = KFFault::Late, .delayMs = 300});
    // Two rules with different faults both apply to the same command, so the one reply below has
    // to carry the delay and the other-address mark together.
    model.Script({.fault = KFFault::OtherAddress});
    const qvsim::KFResponse response = model.Answer("#0140\r\n", kHost);
    ASSERT_EQ(response.replies.size(), 1u);
    EXPECT_EQ(response.replies[0].delayMs, 300u);
    EXPECT_TRUE(response.replies[0].otherAddress);
}

TEST(SimKFModel, RulesMatchTheirCodeOrTheNextCommands) {
    CSimKFModel model(CameraAt(0x01));
    // The rule names a code, so the 0x40 command sent first neither triggers it nor uses up one of
    // its two times. The third 0x96 gets the normal status 11 again.
    model.Script({.fault = KFFault::Status, .code = 0x96, .times = 2, .text = "18"});
    model.Script({.fault = KFFault::Silence, .code = 0x54, .times = KFRule::kAlways});
    EXPECT_EQ(Ask(model, "#0140\r\n"), "#01114002\r\n");
    EXPECT_EQ(Ask(model, "#0196\r\n"), "#011896\r\n");
    EXPECT_EQ(Ask(model, "#0196\r\n"), "#011896\r\n");
    EXPECT_EQ(Ask(model, "#0196\r\n"), "#011196\r\n");
    // Repeated to show that a kAlways rule is not used up; only ClearScript below ends it.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ask(model, "54\r\n"), "");
    model.ClearScript();
    EXPECT_EQ(Ask(model, "54\r\n"), "#01115401\r\n");

    // The next two commands, whatever their codes.
    model.Script({.fault = KFFault::Silence, .times = 2});
    EXPECT_EQ(Ask(model, "#0148\r\n"), "");
    EXPECT_EQ(Ask(model, "#0140\r\n"), "");
    EXPECT_EQ(Ask(model, "#0148\r\n"), "#01114801\r\n");

    // A lost reply does not undo the command.
    model.Script({.fault = KFFault::Silence, .code = 0x1B});
    // The state query on the next line reports 4, which shows that Ready was carried out although
    // its reply was dropped.
    EXPECT_EQ(Ask(model, "#011B\r\n"), "");
    EXPECT_EQ(Ask(model, "#0140\r\n"), "#01114004\r\n");
}

TEST(SimKFModel, SilentCameraAnswersAndAnnouncesNothingButStillLogs) {
    CSimKFModel model(CameraAt(0x01));
    std::vector<std::string> announced;
    model.SetAnnouncer([&](const std::string& text) { announced.push_back(text); });
    // Sent while the camera still speaks, so this one must reach the announcer.
    model.Announce(5);
    model.GoSilent();
    // Ready is only logged here. Had it been carried out, the state would be 4 and the response
    // would list an announcement.
    const qvsim::KFResponse response = model.Answer("#011B\r\n", kHost);
    EXPECT_TRUE(response.replies.empty());
    EXPECT_TRUE(response.announcements.empty());
    // The state becomes 3 although nothing is announced, because Announce stores it before the
    // silence is checked.
    model.Announce(3);
    model.AnnounceCode(0xA8, 0);
    EXPECT_EQ(model.Texts(), std::vector<std::string>{"#011B\r\n"});
    model.Speak();
    EXPECT_EQ(Ask(model, "#0140\r\n"), "#01114003\r\n") << "a silent camera's state is what the test set";
    model.AnnounceCode(0xA8, 0);
    // One text from before the silence and one from after it; the two in between are dropped, not
    // kept for later.
    EXPECT_EQ(announced, (std::vector<std::string>{"#0101A405\r\n", "#0101A800\r\n"}));
}

// ---- the in-process channel ----

int SendText(CCommandChannel& channel, const std::string& text) {
    return channel.Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Returns "" both for a wait that ends with nothing and for an error; a test that needs the error
// code calls Receive itself. A small `capacity` shows what happens to a reply longer than the
// buffer.
std::string ReceiveText(CCommandChannel& channel, uint64_t waitUs, size_t capacity = 512) {
    std::vector<uint8_t> buffer(capacity);
    const int n = channel.Receive(buffer.data(), buffer.size(), waitUs);
    return n > 0 ? std::string(buffer.begin(), buffer.begin() + n) : "";
}

TEST(InProcessTextChannel, ReplyWaitsInItsOwnChannel) {
    CSimKFModel model(CameraAt(0x01));
    // Both channels talk to the same camera, so only the channels themselves can keep their
    // replies apart.
    qvsim::CInProcessTextChannel first(model), second(model);
    EXPECT_EQ(SendText(first, "#0140\r\n"), 0);
    // The other channel is read first, while the reply is still waiting in its own.
    EXPECT_EQ(ReceiveText(second, 1000), "");
    EXPECT_EQ(ReceiveText(first, 1000), "#01114002\r\n");
    // The reply was taken by the receive before, so a second one finds nothing.
    EXPECT_EQ(ReceiveText(first, 1000), "");
    EXPECT_EQ(model.Log().at(0).sender, qvsim::CInProcessTextChannel::kHostAddress);
    // A receive takes what fits, as a datagram socket does.
    EXPECT_EQ(SendText(first, "#0140\r\n"), 0);
    // Five of the reply's eleven characters fit, and the receive returns just those.
    EXPECT_EQ(ReceiveText(first, 1000, 5), "#0111");
}

TEST(InProcessTextChannel, LateReplyComesOnlyAfterTheWaitItMissed) {
    CSimKFModel model(CameraAt(0x01));
    model.Script({.fault = KFFault::Late});
    qvsim::CInProcessTextChannel channel(model);
    EXPECT_EQ(SendText(channel, "#0140\r\n"), 0);
    // The first wait ends empty although the reply exists; the second one delivers it, as when a
    // host has already given up on the exchange.
    EXPECT_EQ(ReceiveText(channel, 1000), "");
    EXPECT_EQ(ReceiveText(channel, 1000), "#01114002\r\n");
}

TEST(InProcessTextChannel, ReplyFromAnotherAddressNeverArrives) {
    CSimKFModel model(CameraAt(0x01));
    model.Script({.fault = KFFault::OtherAddress});
    qvsim::CInProcessTextChannel channel(model);
    EXPECT_EQ(SendText(channel, "#0140\r\n"), 0);
    EXPECT_EQ(ReceiveText(channel, 1000), "");
    // A second wait tells this fault from a late reply, which would arrive here.
    EXPECT_EQ(ReceiveText(channel, 1000), "");
}

TEST(InProcessTextChannel, StateChangesReachTheAnnouncementFeedFromTheCamera) {
    constexpr uint32_t kCamera = 0xC6120002;
    CSimKFModel model(CameraAt(0x01));
    auto feed = std::make_shared<qvsim::CScriptedSource::Feed>();
    qvsim::AnnounceTo(model, feed, kCamera);
    qvsim::CInProcessTextChannel channel(model);
    // The channel has to pass on the announcement listed in the response, while Announce on the
    // next line goes through the model's announcer. Both must end up in the same feed, in this
    // order.
    EXPECT_EQ(SendText(channel, "#011B\r\n"), 0);
    model.Announce(6);
    qvsim::CScriptedSource source(feed);
    uint8_t buffer[64];
    uint32_t sender = 0;
    for (const char* expected : {"#0101A404\r\n", "#0101A406\r\n"}) {
        const int n = source.Receive(buffer, sizeof buffer, 1000, &sender);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n)), expected);
        // The feed reports the camera's address as sender, not the host address used by the
        // channel.
        EXPECT_EQ(sender, kCamera);
    }
}

TEST(InProcessTextChannel, ScriptedChannelFailures) {
    CSimKFModel model(CameraAt(0x01));
    auto faults = std::make_shared<qvsim::TextChannelFaults>();
    faults->failSends = 1;
    // Different results for send and receive show that each failure returns its own configured
    // value.
    faults->sendResult = -7;
    faults->failReceives = 1;
    faults->receiveResult = -9;
    qvsim::CInProcessTextChannel channel(model, qvsim::CInProcessTextChannel::kHostAddress, faults);
    EXPECT_EQ(SendText(channel, "#0140\r\n"), -7);
    EXPECT_TRUE(model.Log().empty()) << "a failed send reaches no camera";
    // Only one send was set to fail, so the same command now goes through and leaves a reply
    // waiting.
    EXPECT_EQ(SendText(channel, "#0140\r\n"), 0);
    uint8_t buffer[32];
    // The failed receive must not use up the waiting reply; the next receive still gets it.
    EXPECT_EQ(channel.Receive(buffer, sizeof buffer, 1000), -9);
    EXPECT_EQ(ReceiveText(channel, 1000), "#01114002\r\n");
}

}  // namespace
