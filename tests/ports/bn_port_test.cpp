// The BN transport against a scripted BN camera in process: its exchange on
// the kept link, open and close, the keep-alive, the small operations, the
// settings record both ways, identity and names.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QvTypes.h"
#include "platform/byte_order.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/keep_alive.h"
#include "tests/ports/bn_test_camera.h"
#include "tests/support/announcement_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::CBNTestCamera;
using qvtest::CBNTestPort;

// The port starts out aimed at address 1, so texts begin with "#01" unless a test has the port
// learn another address. camera_ is declared before port_ because the port is built on it and must
// be destroyed first.
class BNPort : public testing::Test {
protected:
    BNPort() : port_(camera_) {
        port_.Aim(0x01);
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
    }

    std::vector<std::string> Trace() const { return qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log")); }
    // Compares whole trace lines, so the text passed in must be complete, prefix included.
    bool Traced(const std::string& line) const {
        const auto lines = Trace();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    qvtest::TempDir tmp_;
    CBNTestCamera camera_;
    CBNTestPort port_;
};

// A settings record as the driver writes it, little-endian words.
struct Record {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(sizeof(_QV_SETTINGS), 0);
    // Returns the record itself so that several fields can be set in one chain.
    Record& Set(size_t at, uint32_t value) {
        StoreLE32(bytes.data() + at, value);
        return *this;
    }
    uint32_t Get(size_t at) const { return LoadLE32(bytes.data() + at); }
    void* data() { return bytes.data(); }
};
// Lets the tests name a settings field where Set expects a byte offset. It is undefined again at
// the end of the file.
#define AT(field) offsetof(_QV_SETTINGS, field)

// A record the port accepts: 384 rows, a period of 1 ms, an exposure of 0.5 ms and 100 frames
// without pre-trigger. Tests change only the fields they are about.
Record BaseRecord() {
    Record r;
    r.Set(AT(nSize), 1024).Set(AT(nRoiHeight), 384).Set(AT(nBinning), 0).Set(AT(nPeriodSteps), 1000000);
    r.Set(AT(nExposureSteps), 500000).Set(AT(nFrames), 100).Set(AT(nPreTrig), 0).Set(AT(nVideoMode), 0);
    return r;
}

// ---- the exchange on the kept link ----

TEST_F(BNPort, ALateAnswerIsDroppedBeforeTheNextExchangeOfAnyCode) {
    // The exchange is tested twice, since the stale answer may carry another code than the next
    // query or the same one. In the second case the code cannot tell them apart, so the queue has
    // to be emptied before sending.
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    ASSERT_TRUE(port_.Open(&record));
    // The state query is answered only after its wait: the answer lies on the
    // kept link when the next exchange starts.
    camera_.late.insert("40");
    uint32_t status = 0;
    EXPECT_FALSE(port_.StopGrab(&status)) << "the query missed its answer";
    camera_.late.clear();
    camera_.cameraType = 1;
    TextReply reply;
    uint32_t type = 0;
    ASSERT_TRUE(port_.Ask(bntext::kAskCameraType, reply));
    ASSERT_TRUE(reply.Read(bntext::kCameraType, type));
    EXPECT_EQ(type, 1u) << "the query of 48 gets its own answer";

    // A late state then a fresh state query: the fresh one gets the camera's
    // state now, not the old answer.
    camera_.late.insert("40");
    // The late answer says 3 and the fresh one 9, so the value read shows which of them was taken.
    // AskField gives the camera's own 9, not the 6 it is converted to for the driver.
    camera_.state = 3;
    EXPECT_FALSE(port_.StopGrab(&status));
    camera_.late.clear();
    camera_.state = 9;
    uint32_t raw = 0;
    ASSERT_TRUE(port_.AskField(bntext::kAskState, bntext::kCameraState, raw));
    EXPECT_EQ(raw, 9u);
}

TEST_F(BNPort, ALostCameraGivesZeroAtOnceAndSendsNothing) {
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    // Before the open: the keep-alive's first wait is as long as the period it
    // finds when it starts.
    qvport::SetKeepAlivePeriodsForTests(1, 1);
    ASSERT_TRUE(port_.Open(&record));
    camera_.ClearTexts();
    // The change goes through Change because the keep-alive is already polling the camera by now.
    camera_.Change([](CBNTestCamera& c) { c.silent.insert("40"); });
    qvtest::AnnouncementLog news;
    port_.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &news);
    ASSERT_TRUE(news.WaitFor(1));
    qvport::SetKeepAlivePeriodsForTests(0, 0);
    // Drops the polls sent up to the loss, so the texts checked below are those sent once the
    // camera counted as lost.
    camera_.ClearTexts();
    TextReply reply;
    // The result is 0 with the disconnected error, as opposed to the -2 of a command that was sent
    // and got no answer.
    EXPECT_EQ(port_.Command(bntext::kAttach.format, reply, CBNPort::kCommandTimeoutUs), 0);
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    // The keep-alive goes on asking for the state, to see the camera return;
    // the command itself sent nothing.
    for (const std::string& text : camera_.Texts()) EXPECT_EQ(text.substr(3), "40\r\n") << text;
    // Ends the keep-alive before `news` goes out of scope, because the port's callback still
    // points to it.
    port_.Close();
}

// A missing answer is reported by the return value alone. The rfind with position 0 matches only
// at the start of a line, so other trace lines may mention ERR: further on.
TEST_F(BNPort, NoAnswerIsMinusTwoWithoutATraceLine) {
    camera_.silent.insert("01");
    TextReply reply;
    EXPECT_EQ(port_.Command(bntext::kAttach.format, reply, CBNPort::kCommandTimeoutUs), -2);
    for (const std::string& line : Trace()) EXPECT_EQ(line.rfind("ERR:", 0), std::string::npos) << line;
}

// ---- open and close ----

TEST_F(BNPort, OpenGreetsTheCameraInOrder) {
    // The port is aimed at 1, the camera sits at 2. The opening "54" carries no address, and from
    // its answer the port learns the 02 that every later text starts with.
    camera_.address = 0x02;
    camera_.state = 1;  // live: converted 2, stopped first
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    ASSERT_TRUE(port_.Open(&record));
    const std::vector<std::string> texts = camera_.Texts();
    ASSERT_EQ(texts.size(), 11u);
    const std::vector<std::string> first(texts.begin(), texts.begin() + 8);
    // State 1 is live, so Stop (19) goes out and the state is asked again before anything is set
    // up. The texts for 08 and 09 are compared by their code only, and 08 by its length too: 5
    // characters of prefix, 6 of data and the line end make 13.
    EXPECT_EQ(first, (std::vector<std::string>{"54\r\n", "#0248\r\n", "#020102\r\n", "#0240\r\n", "#0219\r\n",
                                               "#0240\r\n", "#025D0000\r\n", "#02536000\r\n"}));
    EXPECT_EQ(texts[8].substr(0, 5), "#0208");
    EXPECT_EQ(texts[8].size(), 13u);
    EXPECT_EQ(texts[9].substr(0, 5), "#0209");
    EXPECT_EQ(texts[10], "#020C00\r\n");
    EXPECT_EQ(port_.CamAddress(), 0x02);
    EXPECT_EQ(port_.CamTypeCode(), 4);
    EXPECT_EQ(port_.CamState(), 2);
    EXPECT_TRUE(port_.KeepAliveRunning());
    EXPECT_TRUE(port_.PortLockExists());
}

// State 4 is kept as it is: opening must not disturb a camera that waits for its trigger. So
// neither the trigger delay (5D) nor a Stop (19) is sent, unlike in the open above.
TEST_F(BNPort, OpenOfAnArmedCameraLeavesTheTriggerDelay) {
    camera_.state = 4;
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    ASSERT_TRUE(port_.Open(&record));
    const std::vector<std::string> texts = camera_.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "#015D0000\r\n"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "#0119\r\n"), 0);
    EXPECT_EQ(port_.CamState(), 4);
}

// The query 48 is the second step of the greeting, so the open fails when the link is already in
// use. Everything the open had set up must be gone again: thread, links and both locks.
TEST_F(BNPort, AFailedOpenReleasesTheKeepAliveTheLinkAndTheLocks) {
    camera_.silent.insert("48");
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    EXPECT_FALSE(port_.Open(&record));
    EXPECT_FALSE(port_.KeepAliveRunning());
    EXPECT_FALSE(port_.HasCommandLink());
    EXPECT_EQ(port_.OpenLinks(), 0);
    EXPECT_FALSE(port_.CommandLockExists());
    EXPECT_FALSE(port_.PortLockExists());
}

// The texts are cleared after the open, so the empty list shows that closing sends the camera no
// farewell and only tears down what the port holds.
TEST_F(BNPort, CloseEndsTheKeepAliveAndSendsNothing) {
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    ASSERT_TRUE(port_.Open(&record));
    camera_.ClearTexts();
    EXPECT_TRUE(port_.Close());
    EXPECT_TRUE(camera_.Texts().empty());
    EXPECT_FALSE(port_.KeepAliveRunning());
    EXPECT_EQ(port_.OpenLinks(), 0);
    EXPECT_FALSE(port_.CommandLockExists());
    EXPECT_FALSE(port_.PortLockExists());
}

// ---- keep-alive ----

TEST_F(BNPort, TheFirstSilentPollLosesTheCameraAndItsAnswerBringsItBackConverted) {
    camera_.address = 0x02;
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    qvport::SetKeepAlivePeriodsForTests(1, 1);  // before the open, as above
    ASSERT_TRUE(port_.Open(&record));
    qvtest::AnnouncementLog news;
    // The callback is set after the open, so the first announcement counted is the loss provoked
    // next. One unanswered poll is enough for it, and the state becomes 17.
    port_.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &news);
    camera_.Change([](CBNTestCamera& c) { c.silent.insert("40"); });
    ASSERT_TRUE(news.WaitFor(1));
    EXPECT_EQ(news.Texts()[0], std::string("#0201A411_[") + qvtest::kBNCameraIpText + "]");
    EXPECT_EQ(port_.CamState(), 17);
    EXPECT_TRUE(port_.IsDisconnected());
    // The state is changed before the silence ends, so the first poll that is answered already
    // brings the 9.
    camera_.Change([](CBNTestCamera& c) {
        c.state = 9;  // the camera's code for a download
        c.silent.clear();
    });
    ASSERT_TRUE(news.WaitFor(2));
    // The port is closed before the second text and the state are checked, so no further poll can
    // change them. Closing leaves the last state readable.
    qvport::SetKeepAlivePeriodsForTests(0, 0);
    port_.Close();
    EXPECT_EQ(news.Texts()[1], std::string("#0201A800_[") + qvtest::kBNCameraIpText + "]");
    EXPECT_EQ(port_.CamState(), 6) << "the driver's number for the camera's 9";
    EXPECT_FALSE(port_.IsDisconnected());
}

// ---- operations ----

TEST_F(BNPort, StatusWordFromAPlainAnswerElseBusyWithTheLastState) {
    uint32_t word = 0;
    // The upper half of the word is the converted state and bit 0 means busy. State 4 gives
    // 0x00040001; the camera's 0 is converted to 1, which is not busy, and gives 0x00010000.
    camera_.state = 4;  // converted 4: busy
    ASSERT_TRUE(port_.GetStatus2(&word));
    EXPECT_EQ(word, 0x00040001u);
    camera_.state = 0;  // converted 1
    ASSERT_TRUE(port_.GetStatus2(&word));
    EXPECT_EQ(word, 0x00010000u);
    camera_.state = 3;  // converted 3: busy
    camera_.status["40"] = "01";
    ASSERT_TRUE(port_.GetStatus2(&word));
    EXPECT_EQ(word, 0x00030001u) << "#01014003";
    // With status 11 the state in the answer is ignored, although it says 0. The word keeps the 3
    // from the exchange before, marked busy, and the call still succeeds. Only a missing answer
    // makes it fail.
    camera_.status["40"] = "11";
    camera_.state = 0;
    ASSERT_TRUE(port_.GetStatus2(&word));
    EXPECT_EQ(word, 0x00030001u) << "#01114000: the last state, busy";
    EXPECT_TRUE(Traced("ERR: Camera is busy"));
    EXPECT_EQ(port_.CamState(), 3);
    camera_.silent.insert("40");
    EXPECT_FALSE(port_.GetStatus2(&word));
}

// The index is last minus first, modulo 65,536, so it stays right when the camera's counter wraps:
// from 0xFFF0 to 0x0010 is 32. The pair 0x7FF0 and 0x8010 crosses the sign bit and must not come
// out negative.
TEST_F(BNPort, LatestFrameIndexIsTheSixteenBitDistance) {
    struct Case {
        uint16_t first, last;
        uint32_t index;
    };
    for (const Case& c : {Case{0x7FF0, 0x8010, 32}, Case{0, 0, 0}, Case{5, 105, 100}, Case{0xFFF0, 0x0010, 32}}) {
        camera_.firstFrame = c.first;
        camera_.lastFrame = c.last;
        uint32_t index = 77;
        ASSERT_TRUE(port_.GetLatestFrameIndex(&index));
        EXPECT_EQ(index, c.index) << c.first << ".." << c.last;
    }
    camera_.silent.insert("45");
    uint32_t index = 77;
    EXPECT_FALSE(port_.GetLatestFrameIndex(&index));
    // On failure the output is set to 0 and does not keep the caller's 77.
    EXPECT_EQ(index, 0u);
}

// StopGrab asks for the state first and sends Stop because it is 2. Reset sends Stop without
// asking. Both read the state afterwards, and what the port keeps is the converted number: 2 stays
// 2, 9 becomes 6.
TEST_F(BNPort, StopResetAndEraseKeepTheConvertedState) {
    uint32_t frames = 9;
    camera_.state = 2;  // converted 2: stopped first
    ASSERT_TRUE(port_.StopGrab(&frames));
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(camera_.Texts(), (std::vector<std::string>{"#0140\r\n", "#0119\r\n", "#0140\r\n"}));
    EXPECT_EQ(port_.CamState(), 2);
    camera_.ClearTexts();
    camera_.state = 9;
    ASSERT_TRUE(port_.Reset());
    EXPECT_EQ(camera_.Texts(), (std::vector<std::string>{"#0119\r\n", "#0140\r\n"}));
    EXPECT_EQ(port_.CamState(), 6);
    camera_.ClearTexts();
    // An erase that reads back converted state 1 asks a second time, hence two state queries after
    // the 5F.
    camera_.state = 0;  // converted 1: asked once more
    ASSERT_TRUE(port_.EraseMemory());
    EXPECT_EQ(camera_.Texts(), (std::vector<std::string>{"#015F\r\n", "#0140\r\n", "#0140\r\n"}));
    EXPECT_EQ(port_.CamState(), 1);
}

TEST_F(BNPort, PortParametersAndMemoryPixels) {
    uint32_t value = 0;
    // The shortest period is the highest rate turned round and cut to whole nanoseconds:
    // 1,000,000,000 / 3000 = 333333. A rate of 0 yields 0 instead of a division by zero.
    camera_.highestRate = 3000;
    ASSERT_TRUE(port_.GetPortParameter(QVP_PERIOD_MIN, &value));
    EXPECT_EQ(value, 333333u);
    camera_.highestRate = 0;
    ASSERT_TRUE(port_.GetPortParameter(QVP_PERIOD_MIN, &value));
    EXPECT_EQ(value, 0u);
    camera_.capacity = 1234;
    ASSERT_TRUE(port_.GetPortParameter(QVP_FRAME_CAP, &value));
    EXPECT_EQ(value, 1234u);
    EXPECT_FALSE(port_.GetPortParameter(QVP_BOARD_TEMP, &value));

    struct Case {
        uint8_t typeCode;
        uint8_t split;
        uint32_t low;
        const char* capacityQuery;
    };
    // Pixels are capacity x 512 x rows: 100 x 73,728 = 7,372,800 with a split frame and 100 x
    // 196,608 = 19,660,800 with a whole one. Type 6 is asked for its capacity with 0E instead of
    // 51.
    camera_.capacity = 100;
    for (const Case& c :
         {Case{4, 1, 7372800, "#0151\r\n"}, Case{4, 0, 19660800, "#0151\r\n"}, Case{6, 1, 7372800, "#010E\r\n"}}) {
        port_.SetTypeCode(c.typeCode);
        camera_.split = c.split;
        camera_.ClearTexts();
        // `high` starts at 9, so the 0 expected below proves that it was written.
        uint32_t low = 0, high = 9;
        ASSERT_TRUE(port_.ReadCameraInfo(1, &low, &high));
        EXPECT_EQ(low, c.low) << int{c.typeCode} << "/" << int{c.split};
        EXPECT_EQ(high, 0u);
        EXPECT_EQ(camera_.Texts().front(), c.capacityQuery);
    }
    // The largest capacity overflows 32 bits: 65,535 x 196,608 = 0x2FFFD0000, so `high` must be 2
    // and `low` 0xFFFD0000. The product has to be formed in 64 bits.
    camera_.capacity = 0xFFFF;
    camera_.split = 0;
    port_.SetTypeCode(4);
    uint32_t low = 0, high = 0;
    ASSERT_TRUE(port_.ReadCameraInfo(1, &low, &high));
    const uint64_t pixels = uint64_t{0xFFFF} * 196608;
    EXPECT_EQ(low, static_cast<uint32_t>(pixels));
    EXPECT_EQ(high, static_cast<uint32_t>(pixels >> 32));
}

TEST_F(BNPort, CameraNameIsRefusedWhenTheTextCannotCarryIt) {
    EXPECT_TRUE(port_.WriteCameraName("cam a"));
    EXPECT_EQ(camera_.Texts().back(),
              "#0152"
              "01"
              "\"cam a\"\r\n");
    camera_.ClearTexts();
    // The name travels between quotes in a text ended by a line break. A quote inside would end
    // the name early, and a line break would end the text and turn the rest, "#0119", into a Stop
    // command. Both are refused before sending.
    EXPECT_FALSE(port_.WriteCameraName("a\"b"));
    EXPECT_FALSE(port_.WriteCameraName("a\r\n#0119"));
    EXPECT_TRUE(camera_.Texts().empty());
}

TEST_F(BNPort, AddressChangeGoesToTheRecordsCamera) {
    _QV_ENUMITEMEX record = qvtest::BNRecord();
    // The port is aimed at 1, but the texts must go to 03, the address found by asking the
    // record's camera. The mask (4E) is sent before the new address (4D).
    camera_.address = 0x03;
    ASSERT_TRUE(port_.SetIpAddress(&record, 0xC6120005, 0xFFFFFF00));
    EXPECT_EQ(camera_.Texts(),
              (std::vector<std::string>{"54\r\n", "#030102\r\n", "#034EFFFFFF00\r\n", "#034DC6120005\r\n"}));
    camera_.ClearTexts();
    ASSERT_TRUE(port_.SetIpAddress(&record, 0, 0xFFFFFF00));
    EXPECT_EQ(camera_.Texts()[2], "#034E00000000\r\n") << "no address, no mask";
}

// ---- settings ----

TEST_F(BNPort, SettingsWriteSendsRateAndExposureForTheFrameTime) {
    Record r = BaseRecord();
    // The period of 1 ms selects rate 06. The exposure of 999 microseconds does not fit into it
    // and is cut to 0x03D4 = 980.
    r.Set(AT(nPeriodSteps), 1000000).Set(AT(nExposureSteps), 999000);
    ASSERT_TRUE(port_.WriteData2(r.data(), 1024));
    const std::vector<std::string> texts = camera_.Texts();
    const std::vector<std::string> expected = {"#010606\r\n", "#01070203D4\r\n", "#01070103D4\r\n"};
    EXPECT_NE(std::search(texts.begin(), texts.end(), expected.begin(), expected.end()), texts.end());
    // The whole record is kept as the last one sent; the next write is compared with it and sends
    // only what changed.
    EXPECT_EQ(0, memcmp(port_.m_Sent.m_abLastSettings, r.bytes.data(), 1024));

    // Unchanged: only the HDMI query goes out.
    camera_.ClearTexts();
    ASSERT_TRUE(port_.WriteData2(r.data(), 1024));
    EXPECT_EQ(camera_.Texts(), std::vector<std::string>{"#016E\r\n"});

    camera_.ClearTexts();
    // 10 microseconds is below the shortest exposure and is raised to 0x17 = 23. The period is
    // unchanged, so the rate (06) is not sent again.
    r.Set(AT(nExposureSteps), 10000);
    ASSERT_TRUE(port_.WriteData2(r.data(), 1024));
    EXPECT_EQ(camera_.Texts(), (std::vector<std::string>{"#0107020017\r\n", "#0107010017\r\n", "#016E\r\n"}));
}

TEST_F(BNPort, SettingsRatesOfBothVideoModes) {
    struct Case {
        uint32_t periodNs, exposureNs, videoMode;
        std::vector<std::string> texts;
    };
    // A period of 20 ms gets rate 02, which the settings read gives back as 16,666,666 ns. The 18
    // ms exposure then depends on the video mode: mode 0 sends 0x4650 = 18,000 in one of the two
    // texts, mode 1 sends 0x4105 = 16,645 in both.
    const Case cases[] = {
        {33333333, 1000000000, 1, {"#010601\r\n", "#0107027FFB\r\n", "#010701410D\r\n"}},
        {20000000, 18000000, 1, {"#010602\r\n", "#0107024105\r\n", "#0107014105\r\n"}},
        {20000000, 18000000, 0, {"#010602\r\n", "#0107024650\r\n", "#010701410D\r\n"}},
        {500000, 100000, 0, {"#010607\r\n", "#0107020064\r\n", "#0107010064\r\n"}},
    };
    for (const Case& c : cases) {
        // Makes each field differ from the last record. Otherwise a case with the same period as
        // the one before would not send its rate at all.
        std::memset(port_.m_Sent.m_abLastSettings, 0xFF, 1024);
        Record r = BaseRecord();
        r.Set(AT(nPeriodSteps), c.periodNs).Set(AT(nExposureSteps), c.exposureNs).Set(AT(nVideoMode), c.videoMode);
        camera_.ClearTexts();
        ASSERT_TRUE(port_.WriteData2(r.data(), 1024)) << c.periodNs;
        const std::vector<std::string> texts = camera_.Texts();
        EXPECT_NE(std::search(texts.begin(), texts.end(), c.texts.begin(), c.texts.end()), texts.end())
            << c.periodNs << " video " << c.videoMode;
    }
}

// A period of 0 is refused before the first text. The stored record must stay the good one,
// because it stands for what the camera has; storing the refused one would make later comparisons
// skip needed changes.
TEST_F(BNPort, SettingsWithoutAPeriodFailBeforeAnythingIsSent) {
    Record good = BaseRecord();
    ASSERT_TRUE(port_.WriteData2(good.data(), 1024));
    camera_.ClearTexts();
    Record r = BaseRecord();
    r.Set(AT(nPeriodSteps), 0).Set(AT(nExposureSteps), 1234000);
    EXPECT_FALSE(port_.WriteData2(r.data(), 1024));
    EXPECT_TRUE(camera_.Texts().empty());
    EXPECT_EQ(0, memcmp(port_.m_Sent.m_abLastSettings, good.bytes.data(), 1024)) << "the last record stays";
}

// 150 rows are reduced to 144 and the frame is split (6501); 384 rows switch the split off (6500).
// The height kept for downloads follows, and the frame reads use it to size their buffer.
TEST_F(BNPort, SettingsRowsBelow384SplitTheFrame) {
    Record r = BaseRecord();
    r.Set(AT(nBinning), 1).Set(AT(nRoiHeight), 150);
    ASSERT_TRUE(port_.WriteData2(r.data(), 1024));
    EXPECT_EQ(camera_.Texts().front(), "#016501\r\n");
    EXPECT_EQ(port_.DownloadHeight(), 144);
    camera_.ClearTexts();
    r.Set(AT(nBinning), 0).Set(AT(nRoiHeight), 384);
    ASSERT_TRUE(port_.WriteData2(r.data(), 1024));
    EXPECT_EQ(camera_.Texts().front(), "#016500\r\n");
    EXPECT_EQ(port_.DownloadHeight(), 384);
}

// The states are converted numbers here, 6 being the camera's 9 for a download. The write reports
// success without sending, so a driver that writes settings during a download sees no error.
TEST_F(BNPort, SettingsWhileDownloadingDoNothing) {
    for (uint8_t state : {uint8_t{5}, uint8_t{6}}) {
        port_.SetState(state);
        Record r = BaseRecord();
        EXPECT_TRUE(port_.WriteData2(r.data(), 1024));
    }
    EXPECT_TRUE(camera_.Texts().empty());
}

TEST_F(BNPort, SettingsFramesVideoAndHdmi) {
    port_.SetTypeCode(6);
    Record r = BaseRecord();
    // A frame count of 0 is sent as 1 to a camera of type 6. HDMI is queried first (6E) and then
    // switched on (6E01).
    r.Set(AT(nFrames), 0).Set(AT(nPreTrig), 0).Set(AT(nHdmiMode), 1).Set(AT(nVideoMode), 1);
    ASSERT_TRUE(port_.WriteData2(r.data(), 1024));
    const std::vector<std::string> texts = camera_.Texts();
    const std::vector<std::string> tail = {"#010E0001\r\n", "#0104020000\r\n", "#016E\r\n",
                                           "#016E01\r\n",   "#011A02\r\n",     "#016800\r\n"};
    // Stops the test if too few texts were sent, since the iterator below would otherwise point
    // before the start of the list.
    ASSERT_GE(texts.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(texts.end() - tail.size(), texts.end()), tail);
}

TEST_F(BNPort, StartRequests) {
    struct Start {
        uint32_t frames, preTrigger, flags1, recMode, processing;
    };
    struct Case {
        Start start;
        uint8_t typeCode;
        uint8_t convertedState;
        std::vector<std::string> texts;
    };
    // A length of 1 marks a start request. Post-trigger frames are frames - pre-trigger - 1: 100 -
    // 10 - 1 = 89 = 0x59, and 0 when all 100 are pre-trigger. Type 6 gets the frame count first.
    // With recMode 4 nothing is started: state 2 is stopped and asked again, state 1 needs no
    // text.
    const Case cases[] = {
        {{100, 10, 0, 0, 0}, 4, 1, {"#0104020059\r\n", "#011B01\r\n", "#011BFF\r\n"}},
        {{100, 100, 0, 0, 0}, 4, 1, {"#0104020000\r\n", "#011B01\r\n", "#011BFF\r\n"}},
        {{100, 10, 0x40, 0, 0}, 6, 1, {"#010E0064\r\n", "#0104020059\r\n", "#011B01\r\n"}},
        {{100, 10, 0, 4, 0}, 4, 2, {"#0119\r\n", "#0140\r\n"}},
        {{100, 10, 0, 4, 0}, 4, 1, {}},
    };
    for (const Case& c : cases) {
        port_.SetTypeCode(c.typeCode);
        port_.SetState(c.convertedState);
        camera_.ClearTexts();
        Start start = c.start;
        ASSERT_TRUE(port_.WriteData2(&start, 1)) << c.start.frames;
        EXPECT_EQ(camera_.Texts(), c.texts) << c.start.preTrigger << " type " << int{c.typeCode};
    }
}

TEST_F(BNPort, SettingsReadRebuildsTheRecord) {
    camera_.split = 1;
    camera_.cameraType = 1;
    port_.SetColour(true);
    camera_.exposureUs = 980;
    camera_.rateIndex = 0;
    camera_.state = 9;
    camera_.capacity = 500;
    camera_.postTrigger = 399;
    camera_.hdmi = 1;
    camera_.videoOutput = 2;
    Record r;
    // The record is rebuilt from the camera's single answers. The function returns a block count
    // on success and 0 on failure.
    ASSERT_EQ(port_.ReadFlashMemoryBlocks(0, 0, r.data()), qvport::kFlashBlocksRead);
    EXPECT_EQ(r.Get(0), 1024u);
    EXPECT_EQ(r.Get(24), 512u);
    EXPECT_EQ(r.Get(28), 144u);
    // Image size in bytes follows from the split: 512 x 144 = 73,728. The largest height stays 384
    // whatever the split.
    EXPECT_EQ(r.Get(40), 73728u);
    EXPECT_EQ(r.Get(48), 512u);
    EXPECT_EQ(r.Get(52), 384u);
    EXPECT_EQ(r.Get(32), 2u);
    EXPECT_EQ(r.Get(44), 24u);
    // The camera counts exposure in microseconds and the record in nanoseconds, so 980 becomes
    // 980,000. It is stored in two places, as is the period.
    EXPECT_EQ(r.Get(4), 980000u);
    EXPECT_EQ(r.Get(820), 980000u);
    EXPECT_EQ(r.Get(388), 33333333u);
    EXPECT_EQ(r.Get(824), 33333333u);
    EXPECT_EQ(r.Get(420), 6u);
    EXPECT_EQ(r.Get(452), 500u);
    // The reverse of the start request: a capacity of 500 with 399 frames after the trigger leaves
    // 500 - 399 - 1 = 100 before it.
    EXPECT_EQ(r.Get(456), 100u);
    EXPECT_EQ(r.Get(428), 1u);
    EXPECT_EQ(r.Get(8), 0x61u);
    EXPECT_EQ(r.Get(12), 0x5u);
    EXPECT_EQ(r.Get(432), 1u);
    EXPECT_EQ(r.Get(436), 0x12000u);
    EXPECT_EQ(r.Get(440), 0x10000u);
    EXPECT_EQ(r.Get(444), 0xE000u);
    EXPECT_EQ(r.Get(504), 1u);
    EXPECT_EQ(r.Get(408), 0u);
    struct Fixed {
        size_t at;
        uint32_t value;
    };
    // These values come out the same without any camera setting of this test behind them.
    for (const Fixed& f : {Fixed{888, 0}, Fixed{720, 0}, Fixed{812, 0}, Fixed{716, 1}, Fixed{816, 25}, Fixed{384, 1},
                           Fixed{800, 64}, Fixed{556, 25}, Fixed{560, 10}, Fixed{564, 180}, Fixed{568, 10}})
        EXPECT_EQ(r.Get(f.at), f.value) << f.at;
    EXPECT_EQ(LoadLE16(r.bytes.data() + 448), 10u);
    const std::vector<std::string> texts = camera_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "#01WBL\r\n"), texts.end());
}

TEST_F(BNPort, SettingsReadOfRateIndexesAndMissingAnswers) {
    struct Case {
        uint8_t index;
        uint32_t periodNs;
    };
    // An index outside the table, such as 9, falls back to 33,333,333 ns, the same as index 1. Bit
    // 0 at offset 8 stays clear for all of these, while the test above has it set with index 0.
    for (const Case& c : {Case{2, 16666666}, Case{3, 8000000}, Case{4, 4000000}, Case{5, 2000000}, Case{6, 1000000},
                          Case{7, 500000}, Case{1, 33333333}, Case{9, 33333333}}) {
        camera_.rateIndex = c.index;
        Record r;
        ASSERT_EQ(port_.ReadFlashMemoryBlocks(0, 0, r.data()), qvport::kFlashBlocksRead);
        EXPECT_EQ(r.Get(388), c.periodNs) << int{c.index};
        EXPECT_EQ(r.Get(8) & 1u, 0u) << int{c.index};
    }
    // Without answers for rate and exposure the read still succeeds and leaves their fields 0. The
    // split setting (65) is different: the frame size depends on it, so its silence fails the
    // whole read.
    camera_.silent = {"06", "07"};
    Record r;
    ASSERT_EQ(port_.ReadFlashMemoryBlocks(0, 0, r.data()), qvport::kFlashBlocksRead) << "both skipped";
    EXPECT_EQ(r.Get(388), 0u);
    EXPECT_EQ(r.Get(4), 0u);
    camera_.silent = {"65"};
    EXPECT_EQ(port_.ReadFlashMemoryBlocks(0, 0, r.data()), 0);
}

// ---- identity ----

TEST_F(BNPort, NamesAndModelsFromTheTypeCode) {
    struct Case {
        uint8_t typeCode;
        uint32_t model;
        const char* name;
    };
    camera_.address = 2;
    port_.Aim(2);
    // The serial number is the address times 101, so address 2 gives 202, padded to six digits in
    // the name. Types 4, 5 and 6 have a model and a tag of their own; type 9 is unknown and gets
    // model 0 and zeros for the tag, but no error.
    for (const Case& c : {Case{9, 0, "Cam_0000000202"}, Case{4, 15, "Cam_KF2K000202"}, Case{5, 16, "Cam_MV2K000202"},
                          Case{6, 17, "Cam_LC2K000202"}}) {
        camera_.typeCode = c.typeCode;
        _QV_ENUMITEMEX item = qvtest::BNRecord();
        ASSERT_TRUE(port_.GetEnumInfo(&item)) << int{c.typeCode};
        EXPECT_EQ(item.nModelCode, c.model);
        EXPECT_STREQ(item.szName, c.name);
        EXPECT_EQ(item.nSerialNo, 202u);
        EXPECT_EQ(item.nMinTimeNs, 23000u);
        EXPECT_EQ(item.nSensorType, 3u);
        EXPECT_EQ(item.nCapabilities, 0u);
        EXPECT_EQ(item.nFirmware, 12u);
    }
    const std::vector<std::string> texts = camera_.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "#0252\r\n"), 0) << "the camera is not asked for a name";
}

TEST_F(BNPort, VendorRecord) {
    camera_.cameraType = 2;
    _VENDOR_INFO info;
    // The 0xAB fill makes sure that the zeros checked below were written by the call and were not
    // there before.
    memset(&info, 0xAB, sizeof info);
    ASSERT_TRUE(port_.GetVendorInfo(&info));
    const auto* b = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(LoadLE16(b + 0), 512u);
    EXPECT_EQ(0, memcmp(b + 2, "VINF", 4));
    EXPECT_EQ(LoadLE32(b + 8), 101u);
    EXPECT_EQ(b[12], 0u) << "type 2 is stored as 0";
    EXPECT_EQ(LoadLE16(b + 18), 4u);
    EXPECT_EQ(LoadLE16(b + 20), 15u);
    EXPECT_EQ(LoadLE16(b + 196), 230u);
    EXPECT_EQ(b[204], 0u);
    EXPECT_EQ(b[205], 1u);
    // The four text fields are empty, which their first byte shows.
    for (size_t at : {24u, 64u, 104u, 144u}) EXPECT_EQ(b[at], 0u) << at;
    for (size_t at : {14u, 16u, 22u, 184u, 186u, 188u, 190u, 192u, 198u, 200u, 202u, 206u, 208u})
        EXPECT_EQ(LoadLE16(b + at), 0u) << at;
}

}  // namespace

#undef AT
