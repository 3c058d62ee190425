// The P transport's life with the in-process camera: open and close, a failed
// open, the keep-alive's news of a lost, restored or rebooted camera, the
// camera's announcements, and the enumeration record filled from the camera.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "ports/common/keep_alive.h"
#include "tests/ports/pg_test_port.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/process_resources.h"
#include "tests/support/short_exchange_waits.h"

namespace {

using qvsim::Fault;
using qvtest::CommandsWithCode;
using qvtest::CTestPGPort;

// One byte to each part, highest first: 0xC6 = 198, 0x12 = 18, 0x00 = 0, 0x02 = 2. The
// announcement tests pass it as a datagram's sender.
constexpr uint32_t kCamera = 0xC6120002;  // 198.18.0.2

// Base of the fixtures below, built around one simulated camera. A derived SetUp has to call this
// one before it opens a port, because the camera gets its identity here. The keep-alive periods
// are set through a free function and not on a port, so TearDown resets them after every test.
class PTransportLife : public testing::Test {
protected:
    void SetUp() override { qvtest::MakePCamera(camera_); }
    void TearDown() override { qvport::SetKeepAlivePeriodsForTests(0, 0); }
    _QV_ENUMITEMEX Record(uint32_t model = 19) const { return qvtest::SimCameraRecord(model, 0xB0004); }
    // Byte 3 of a recorded command is its code. The list keeps the order in which the camera got
    // them, so a test can check the sequence as well as the presence.
    std::vector<uint8_t> Codes() const {
        std::vector<uint8_t> codes;
        for (const auto& c : camera_.Commands()) codes.push_back(c[3]);
        return codes;
    }

    qvsim::CSimCamera camera_;
};

TEST_F(PTransportLife, OpenAttachesReadsItsCameraAndCloseDetaches) {
    // Open asks for item 25 before it attaches; the pair's first value ends up in
    // m_nSensorVariant.
    camera_.infoItems[25] = {1, 0};
    // Word 18 of the firmware information starts at byte 72 and word 19 at byte 76. Bit 19 of the
    // first sets m_bCamXdr, bit 4 of the second m_bCamExdr.
    StoreLE32(&camera_.fwInfo[18 * 4], 1u << 19);  // the camera merges exposure mode 2 itself
    StoreLE32(&camera_.fwInfo[19 * 4], 1u << 4);   // ... and mode 3
    // Counted before the port exists, so the same number can be expected again once the port is
    // closed.
    const size_t threadsBefore = qvtest::CurrentResources().threads;
    {
        // The port lives in an inner block so that its destructor has run before the last check. A
        // second detach, sent by the destructor after an explicit Close, would be counted there.
        CTestPGPort port(camera_);
        _QV_ENUMITEMEX record = Record();
        ASSERT_TRUE(port.Open(&record));
        EXPECT_EQ(Codes(), (std::vector<uint8_t>{CMD_GET_INFO, CMD_ATTACH, CMD_GET_STATUS, CMD_GET_FIRMWARE_INFO}));
        EXPECT_EQ(qvtest::Word(camera_.Commands()[0], 8), 25u);
        EXPECT_EQ(port.m_Id.m_nSensorVariant, 1u);
        EXPECT_EQ(port.m_Id.m_bCamXdr, 1u);
        EXPECT_EQ(port.m_Id.m_bCamExdr, 1u);
        // The record's id is 0xB0004: plus one is 0xB0005, and the low byte of that is 5.
        EXPECT_EQ(port.ImagePortIndex(), 5) << "(camera id + 1) AND 0xFF";
        EXPECT_EQ(port.m_Log.m_nTraceId, 0xB0004u);
        EXPECT_EQ(qvtest::CurrentResources().threads, threadsBefore + 2)
            << "the keep-alive and the announcement listener";
        EXPECT_EQ(port.Lock(0), OS_RESULT_OK) << "the port lock exists";
        // The second Lock comes from the thread that already holds the lock and still times out,
        // so the lock is not recursive.
        EXPECT_EQ(port.Lock(0), OS_RESULT_TIMEOUT);
        port.Unlock();
        EXPECT_TRUE(port.Close());
        EXPECT_EQ(Codes().back(), CMD_DETACH);
        EXPECT_EQ(qvtest::CountSettlingAt(qvtest::CountThreads, threadsBefore), threadsBefore);
        EXPECT_EQ(port.CommandChannel(), nullptr) << "the command socket is closed";
        EXPECT_EQ(port.Lock(0), OS_RESULT_OK) << "no lock any more";
        // With the lock gone, Lock reports success without holding anything. Two calls in a row
        // show it, since a real lock would time out on the second, as above.
        EXPECT_EQ(port.Lock(0), OS_RESULT_OK);
    }
    EXPECT_EQ(CommandsWithCode(camera_, CMD_DETACH).size(), 1u) << "detached once";
}

TEST_F(PTransportLife, ZGroupCamerasTraceWithTheirOwnPortLabel) {
    CTestPGPort port(camera_);
    _QV_ENUMITEMEX record = Record(31);
    ASSERT_TRUE(port.Open(&record));
    // The record passed in still carries 0xB0004. For model 31 the port replaces the whole value,
    // low digits included.
    EXPECT_EQ(port.m_Log.m_nTraceId, 0xC0000u);
}

TEST_F(PTransportLife, AFailedOpenLeavesTheCameraDetachedAndNothingRunning) {
    const size_t threadsBefore = qvtest::CurrentResources().threads;
    CTestPGPort port(camera_);
    // Makes Open fail late: the camera is already attached when the announcement socket can't be
    // had, so Open has something to undo.
    port.announcementSocket = false;
    _QV_ENUMITEMEX record = Record();
    EXPECT_FALSE(port.Open(&record));
    EXPECT_EQ(CommandsWithCode(camera_, CMD_ATTACH).size(), 1u);
    EXPECT_EQ(CommandsWithCode(camera_, CMD_DETACH).size(), 1u) << "the attachment is undone";
    EXPECT_EQ(port.CommandChannel(), nullptr) << "the command socket is released";
    EXPECT_EQ(qvtest::CountSettlingAt(qvtest::CountThreads, threadsBefore), threadsBefore);
    // The caller learns of this failure from the return value alone; no error code is left behind.
    EXPECT_EQ(port.ErrorCode(), 0u);
}

// Status 9 is a warning: the port opens, keeps the slow-link error for the caller to read, and
// detaches on Close. Status 6 is a refusal: Open fails with error 0, and as nothing was attached,
// no detach may go out.
TEST_F(PTransportLife, AttachDecidesTheOpen) {
    struct Case {
        const char* what;
        uint32_t status;
        bool opens;
        uint32_t error;
        size_t detached;
    };
    const Case cases[] = {
        {"the camera sits on a 10/100 link", 9, true, PO_ERR_GE_SLOW_LINK, 1},
        {"the camera refuses", 6, false, 0, 0},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera);
        camera.Script({Fault::Status, CMD_ATTACH, c.status});
        CTestPGPort port(camera);
        _QV_ENUMITEMEX record = Record();
        EXPECT_EQ(port.Open(&record), c.opens) << c.what;
        EXPECT_EQ(port.ErrorCode(), c.error) << c.what;
        // Called after the refused open too, where it must not send a detach.
        port.Close();
        EXPECT_EQ(CommandsWithCode(camera, CMD_DETACH).size(), c.detached) << c.what;
    }
}

// ---- keep-alive ----

// A port of the test's making under the keep-alive: each poll takes the next
// scripted answer (then answers), and every poll and piece of news is noted.
class ScriptedTarget : public qvport::CKeepAliveTarget {
public:
    explicit ScriptedTarget(std::vector<int> answers) : m_answers(std::move(answers)) {}
    // Runs on the keep-alive's thread while the test reads from its own, hence the mutex. The poll
    // is counted before its answer is returned, so a test that has seen poll n can't assume that
    // the news from poll n has been noted yet.
    int CheckStatus(int tries) override {
        std::lock_guard lock(m_mutex);
        m_tries.push_back(tries);
        m_polled.notify_all();
        // Once the script is used up the camera counts as answering, so extra polls before Stop
        // cause no further news.
        return m_next < m_answers.size() ? m_answers[m_next++] : qvport::kCameraAnswered;
    }
    void CameraLost() override { Note("lost"); }
    void CameraBack(bool rebooted) override { Note(rebooted ? "rebooted" : "restored"); }

    bool WaitForPolls(size_t n) {
        std::unique_lock lock(m_mutex);
        // The limit turns a keep-alive that never polls into a failed test instead of a hang.
        return m_polled.wait_for(lock, std::chrono::seconds(20), [&] { return m_tries.size() >= n; });
    }
    std::vector<int> Tries() {
        std::lock_guard lock(m_mutex);
        return m_tries;
    }
    std::vector<std::string> News() {
        std::lock_guard lock(m_mutex);
        return m_news;
    }

private:
    void Note(const char* news) {
        std::lock_guard lock(m_mutex);
        m_news.push_back(news);
    }
    std::mutex m_mutex;
    std::condition_variable m_polled;
    std::vector<int> m_answers;
    size_t m_next = 0;
    std::vector<int> m_tries;
    std::vector<std::string> m_news;
};

// Trace of the script: answered (2 tries), silent (2, lost), silent (1), silent (1), answered (1,
// restored), answered (2), silent (2, lost), rebooted (1). The number of tries depends on the
// state before the poll, so the poll that finds the camera again still has one try.
TEST(KeepAliveLoop, TwoTriesWhileConnectedOneWhileLostAndNewsOnlyWhenTheStateChanges) {
    using namespace qvport;
    SetKeepAlivePeriodsForTests(1, 1);
    ScriptedTarget target({kCameraAnswered, kCameraSilent, kCameraSilent, kCameraSilent, kCameraAnswered,
                           kCameraAnswered, kCameraSilent, kCameraRebooted});
    CKeepAlive keepAlive;
    ASSERT_TRUE(keepAlive.Start(target));
    ASSERT_TRUE(target.WaitForPolls(8));
    // Stop has to come before News is read: the eighth poll is counted before its "rebooted" is
    // noted, and only joining the thread makes sure that it has been.
    keepAlive.Stop();
    const std::vector<int> tries = target.Tries();
    ASSERT_GE(tries.size(), 8u);
    // The loop may poll more than eight times before Stop takes effect, so only the first eight
    // are compared.
    EXPECT_EQ(std::vector<int>(tries.begin(), tries.begin() + 8), (std::vector<int>{2, 2, 1, 1, 1, 2, 2, 1}));
    EXPECT_EQ(target.News(), (std::vector<std::string>{"lost", "restored", "lost", "rebooted"}));
    const size_t polled = target.Tries().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(target.Tries().size(), polled) << "stopped and joined: no poll after Stop";
    // Plain TESTs have no fixture whose TearDown would reset the periods.
    SetKeepAlivePeriodsForTests(0, 0);
}

TEST(KeepAliveLoop, PausedItPollsNothing) {
    using namespace qvport;
    SetKeepAlivePeriodsForTests(1, 1);
    ScriptedTarget target({});
    CKeepAlive keepAlive;
    // Paused before Start; the other way round a first poll could slip in before the pause.
    keepAlive.SetPaused(true);
    ASSERT_TRUE(keepAlive.Start(target));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(target.Tries().empty());
    keepAlive.SetPaused(false);
    // Taking the pause off is enough: the running loop goes on by itself, without another Start.
    EXPECT_TRUE(target.WaitForPolls(1));
    keepAlive.Stop();
    SetKeepAlivePeriodsForTests(0, 0);
}

// An open port with a fast keep-alive, a trace file and a log of the announcement texts. The
// periods, the trace and the callback are set before Open, which starts the keep-alive. tmp_ is
// declared before port_, so it is destroyed after the port that writes its trace there.
class KeepAlive : public PTransportLife {
protected:
    void SetUp() override {
        PTransportLife::SetUp();
        qvport::SetKeepAlivePeriodsForTests(5, 5);
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
        port_.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &texts_);
        record_ = Record();
        ASSERT_TRUE(port_.Open(&record_));
    }
    size_t StatusPolls() const { return CommandsWithCode(camera_, CMD_GET_STATUS).size(); }

    qvtest::TempDir tmp_;
    CTestPGPort port_{camera_};
    _QV_ENUMITEMEX record_;
    qvtest::AnnouncementLog texts_;
};

TEST_F(KeepAlive, SilentCameraIsReportedLostAfterTwoTriesThenRestored) {
    {
        // Short waits are kept to this block, which only has to bring about the loss. The commands
        // after it run with the normal waits.
        const qvtest::ShortExchangeWaits shortWaits;
        camera_.Script({Fault::Silence, 0, 0, 1'000'000});
        ASSERT_TRUE(texts_.WaitFor(1));
    }
    EXPECT_EQ(texts_.Texts()[0], "DISCONNE_[198.18.0.2]");
    // Lost: every command fails at once, with the disconnected error.
    EXPECT_FALSE(port_.FlushSensor());
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    // The camera records commands even while it leaves them unanswered, so zero here means that
    // the port refused the flush itself and sent nothing.
    EXPECT_EQ(CommandsWithCode(camera_, CMD_FLUSH_SENSOR_DATA).size(), 0u);

    camera_.ClearScript();
    ASSERT_TRUE(texts_.WaitFor(2));
    EXPECT_EQ(texts_.Texts()[1], "RESTORED_[198.18.0.2]");
    EXPECT_TRUE(port_.FlushSensor()) << "commands go out again";
    const auto lines = qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log"));
    // The camera stayed silent over further polls, yet the loss is traced once, because it is
    // reported when the state changes and not for each failed poll.
    EXPECT_EQ(qvtest::CountStartingWith(lines, "ERR: Detected camera disconnection!!!"), 1);
}

TEST_F(KeepAlive, ACameraThatRebootedIsAnnouncedSo) {
    {
        const qvtest::ShortExchangeWaits shortWaits;
        camera_.Script({Fault::Silence, 0, 0, 1'000'000});
        ASSERT_TRUE(texts_.WaitFor(1));
    }
    // Silence and the reboot answer are swapped in one call. Clearing the script first would leave
    // a gap in which a poll could get a normal answer and announce the camera as restored.
    camera_.Rescript({{Fault::Rebooted, CMD_GET_STATUS, 0, 1}});
    ASSERT_TRUE(texts_.WaitFor(2));
    EXPECT_EQ(texts_.Texts(), (std::vector<std::string>{"DISCONNE_[198.18.0.2]", "REBOOTED_[198.18.0.2]"}));
}

TEST_F(KeepAlive, APausedKeepAliveSendsNothing) {
    port_.SetKeepAlivePause(true);
    // Let a poll that was under way end, then look for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const size_t before = StatusPolls();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(StatusPolls(), before);
    port_.SetKeepAlivePause(false);
    const qvtest::ShortExchangeWaits shortWaits;
    camera_.Script({Fault::Silence, 0, 0, 1'000'000});
    // Only a poll can find out that the camera has gone silent, so this news proves that the loop
    // resumed.
    ASSERT_TRUE(texts_.WaitFor(1)) << "polling again";
}

TEST_F(KeepAlive, CloseEndsTheKeepAliveEvenWhileTheCameraIsLost) {
    const qvtest::ShortExchangeWaits shortWaits;
    camera_.Script({Fault::Silence, 0, 0, 1'000'000});
    ASSERT_TRUE(texts_.WaitFor(1));
    EXPECT_TRUE(port_.Close());
    const size_t after = StatusPolls();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(StatusPolls(), after) << "nothing polls after close";
}

TEST_F(PTransportLife, CloseWaitsForAPollUnderWayInsteadOfCuttingItOff) {
    // Real waits: a poll of a silent camera lasts two tries of one second,
    // longer than any limit a close might put on it.
    qvport::SetKeepAlivePeriodsForTests(1, 1);
    qvtest::TempDir tmp;
    // Compared again after Close: an equal count means that the polling thread has ended, not
    // merely been told to.
    const size_t threadsBefore = qvtest::CurrentResources().threads;
    CTestPGPort port(camera_);
    port.EnableTrace(1, tmp.Path("port.log").c_str(), 1);
    _QV_ENUMITEMEX record = Record();
    ASSERT_TRUE(port.Open(&record));
    camera_.Script({Fault::Silence, 0, 0, 1'000'000});
    // Each try reaches the camera as a command of its own, so one more than this count means that
    // a try is out and unanswered.
    const size_t polled = CommandsWithCode(camera_, CMD_GET_STATUS).size();
    // Close as soon as the poll's first try is out: two seconds of tries to go.
    for (int i = 0; i < 5000 && CommandsWithCode(camera_, CMD_GET_STATUS).size() < polled + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(port.Close());
    EXPECT_EQ(qvtest::CountSettlingAt(qvtest::CountThreads, threadsBefore), threadsBefore);
    // The poll ran to its end: both its tries timed out and were traced, and
    // the camera it found silent was reported lost.
    const auto lines = qvtest::ReadTraceMessages(tmp.Path("port_0000000001.log"));
    // A poll cut off by Close would leave fewer than two of these lines; another poll begun after
    // it would add more.
    EXPECT_EQ(qvtest::CountStartingWith(lines, "ERR: Cmd Time-Out (Get Status)"), 2);
    EXPECT_TRUE(port.IsDisconnected());
}

// ---- announcements ----

class CameraAnnouncements : public PTransportLife {
protected:
    void SetUp() override {
        PTransportLife::SetUp();
        port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1);
        port_.SetAnnouncementCallback(qvtest::AnnouncementLog::Callback, &texts_);
        record_ = Record();
        ASSERT_TRUE(port_.Open(&record_));
    }
    // Only the characters go into the datagram, with no terminating zero, so the receiver has to
    // go by the length.
    static qvsim::Datagram Text(const std::string& s) { return qvsim::Datagram(s.begin(), s.end()); }

    qvtest::TempDir tmp_;
    CTestPGPort port_{camera_};
    _QV_ENUMITEMEX record_;
    qvtest::AnnouncementLog texts_;
};

// ACQ_STARTED has eleven characters and is cut to ACQ_STAR; IDLE is shorter than eight and passes
// unpadded. The port appends the sender's address in brackets. The trace shows the cut text as
// well.
TEST_F(CameraAnnouncements, TheCamerasTextCutToEightCharactersReachesTheCallback) {
    port_.feed->Push(Text("ACQ_STARTED"), kCamera);
    ASSERT_TRUE(texts_.WaitFor(1));
    EXPECT_EQ(texts_.Texts()[0], "ACQ_STAR_[198.18.0.2]");
    port_.feed->Push(Text("IDLE"), kCamera);
    ASSERT_TRUE(texts_.WaitFor(2));
    EXPECT_EQ(texts_.Texts()[1], "IDLE_[198.18.0.2]");
    port_.Close();
    const auto lines = qvtest::ReadTraceMessages(tmp_.Path("port_0000000001.log"));
    EXPECT_EQ(qvtest::CountStartingWith(lines, "ANN: Received 'ACQ_STAR' from 198.18.0.2 on socket 7"), 1);
}

TEST_F(CameraAnnouncements, OnlyTheCamerasOwnAnnouncementsArePassedOn) {
    port_.feed->Push(Text("TRIGGERD"), 0xC6120003);  // another camera: its own port passes it on
    port_.feed->Push(Text("FORGED"), 0x0A000005);
    // Sent last on purpose: when this text arrives, the listener has already dealt with the two
    // before it, so their absence can be checked without a sleep.
    port_.feed->Push(Text("REC_DONE"), kCamera);
    ASSERT_TRUE(texts_.WaitFor(1));
    port_.Close();
    EXPECT_EQ(texts_.Texts(), (std::vector<std::string>{"REC_DONE_[198.18.0.2]"}));
}

// A datagram of length zero is valid, unlike a zero-length read on a stream, which means the end.
// It yields no text either: the first one logged is REC_DONE.
TEST_F(CameraAnnouncements, AnEmptyDatagramDoesNotEndTheListening) {
    port_.feed->Push({}, kCamera);
    port_.feed->Push(Text("REC_DONE"), kCamera);
    ASSERT_TRUE(texts_.WaitFor(1));
    EXPECT_EQ(texts_.Texts()[0], "REC_DONE_[198.18.0.2]");
}

TEST_F(CameraAnnouncements, ASocketFailureEndsTheListening) {
    port_.feed->Fail();
    // The listener stops asking once the receive failed.
    for (int i = 0; i < 2000 && port_.feed->Receives() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Once the failure has been seen, the number of receives must stand still. A loop that retried
    // on error would keep raising it.
    const size_t asked = port_.feed->Receives();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(port_.feed->Receives(), asked);
    EXPECT_TRUE(port_.Close());
}

TEST_F(CameraAnnouncements, WithoutACallbackNothingIsCalled) {
    // The callback was set before Open, so this also shows that it can be removed while the port
    // is listening.
    port_.SetAnnouncementCallback(nullptr, nullptr);
    port_.feed->Push(Text("IDLE"), kCamera);
    // The second receive means that the listener has come back for more and is done with the IDLE
    // datagram. Without this wait the empty log could just mean that the datagram had not been
    // read yet.
    for (int i = 0; i < 2000 && port_.feed->Receives() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    port_.Close();
    EXPECT_TRUE(texts_.Texts().empty());
}

// ---- the enumeration record from the camera ----

class EnumInfo : public PTransportLife {
protected:
    // These tests call GetEnumInfo on a port that was never opened, with a record as discovery
    // leaves it.
    _QV_ENUMITEMEX Found() const { return qvtest::DiscoveredRecord(0xB0000); }
};

TEST_F(EnumInfo, RecordIsFilledFromTheIdentityAndTheInformationItems) {
    // Replaces the identity given in SetUp. The serial number is above 2147483647, so it would
    // turn negative in a signed 32-bit field.
    qvtest::MakePCamera(camera_, {.modelNumber = 18, .subModel = 4, .serial = 3000000001u, .firmware = 150});
    StoreLE16(&camera_.vendorInfo[22], 0);   // memory configuration: 2 is taken
    StoreLE16(&camera_.vendorInfo[398], 1);  // cannot compress
    camera_.vendorInfo[205] = 1;             // user flash
    camera_.vendorInfo[210] = 1;             // plus mode
    // The second value of item 51 is the camera's own mask. It differs from the adapter's
    // 0xFFFFFF00, so a mix-up of the two fields would show.
    camera_.infoItems[51] = {0, 0xFFFF0000};
    camera_.name = "door";
    CTestPGPort port(camera_);
    _QV_ENUMITEMEX item = Found();
    ASSERT_TRUE(port.GetEnumInfo(&item));
    EXPECT_EQ(item.nState, 356u);
    EXPECT_EQ(item.nModelCode, 18u) << "model number 18 is model code 19; type 19 with sub-model 4 is 18";
    EXPECT_EQ(item.nSubModel, 3u);
    EXPECT_EQ(item.nSerialNo, 3000000001u);
    EXPECT_EQ(item.bLongSerial, 1u);
    EXPECT_EQ(item.nMemConfig, 2u);
    EXPECT_EQ(item.nFirmware, 150u);
    EXPECT_EQ(item.nClockHz, 90'000'000u);
    EXPECT_EQ(item.nMinTimeNs, 2000u);
    EXPECT_EQ(item.bNoCompression, 1u);
    EXPECT_EQ(item.bPlus, 1u);
    EXPECT_EQ(item.bHasFlash, 1u);
    // A MAC address is split in two: the upper 16 bits in the High field, the lower 32 in the Low
    // one.
    EXPECT_EQ(item.nMacLow, 0x2B3C4D5Eu);
    EXPECT_EQ(item.nMacHigh, 0x001Au);
    EXPECT_EQ(item.nIpMask, 0xFFFF0000u);
    EXPECT_EQ(item.nAdapterIp, 0xC6120001u);
    EXPECT_EQ(item.nAdapterMask, 0xFFFFFF00u);
    EXPECT_EQ(item.nAdapterMacHigh, 0x0200u);
    EXPECT_EQ(item.nAdapterMacLow, 0x00000001u);
    EXPECT_STREQ(item.szName, "door");
    EXPECT_EQ(port.m_Id.m_nFwVersion, 150u);
}

TEST_F(EnumInfo, TheExtendedFeatureSetComesFromItemFifteen) {
    // 6000 times 10 kHz is 60 MHz, below the 65 MHz that matter for the sub-model expected at the
    // end.
    qvtest::MakePCamera(camera_, {.modelNumber = 17, .clock10kHz = 6000, .newGen = true});
    StoreLE16(&camera_.vendorInfo[398], 1);
    CTestPGPort port(camera_);
    _QV_ENUMITEMEX item = Found();
    ASSERT_TRUE(port.GetEnumInfo(&item));
    EXPECT_EQ(item.bNewGen, 1u);
    EXPECT_EQ(item.bFeature80, 1u);
    EXPECT_EQ(item.bNoCompression, 0u) << "not with the extended feature set";
    EXPECT_EQ(item.nModelCode, 18u);
    EXPECT_EQ(item.nSubModel, 1u) << "type 18, sub-model 0, a clock below 65 MHz";
}

// The tag is compared without regard to case. A wrong one is read a second time before GetEnumInfo
// gives up, and the record's state stays 0. The sub-model counts from firmware 106 on; at 105 it
// is reported as 0 although the camera holds 2.
TEST_F(EnumInfo, IdentityTagAndFirmwareRules) {
    struct Case {
        const char* what;
        const char* tag;
        uint16_t firmware;
        bool filled;
        uint32_t subModel;
        size_t identityReads;
    };
    const Case cases[] = {
        {"tag in small letters", "vinf", 150, true, 2, 1},
        {"wrong tag", "VINX", 150, false, 0, 2},
        {"firmware 105: no sub-model", "VINF", 105, true, 0, 1},
        {"firmware 106", "VINF", 106, true, 2, 1},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera, {.modelNumber = 19, .subModel = 2, .firmware = c.firmware});
        // Exactly the four characters of the tag, without the string's terminating zero, which
        // would overwrite the byte after them.
        memcpy(&camera.vendorInfo[2], c.tag, 4);
        CTestPGPort port(camera);
        _QV_ENUMITEMEX item = Found();
        EXPECT_EQ(port.GetEnumInfo(&item), c.filled) << c.what;
        EXPECT_EQ(item.nState, c.filled ? 356u : 0u) << c.what;
        EXPECT_EQ(item.nSubModel, c.subModel) << c.what;
        EXPECT_EQ(CommandsWithCode(camera, CMD_GET_INFO_STRUCTURE).size(), c.identityReads) << c.what;
    }
}

// The disk size depends on model and variant as well as on the block count. In the first two rows,
// 0x30000 is 0x8000 blocks above 0x28000 and gives 0x1000000, or 0x200 for each; 0x28000 itself
// gives none. The P4 has as many blocks as the TR7M and still reports no disk.
TEST_F(EnumInfo, ZGroupCamerasReportTheirDiskAndTrMiniCamerasTheirCalibration) {
    struct Case {
        const char* what;
        uint16_t modelNumber, subModel, firmware;
        uint32_t blocks;
        int8_t variant;
        uint64_t disk;
        // The result of masking with 0x10, so it is 0 or 0x10 and not 0 or 1.
        uint32_t capsBit10;
    };
    const Case cases[] = {
        {"Z9", 26, 0, 150, 0x30000, 0, 0x1000000, 0},
        {"Z9, a small disk", 26, 0, 150, 0x28000, 0, 0, 0},
        {"Z9 of variant 7", 26, 0, 150, 0x300000, 7, 0x1AC00000, 0},
        {"TR7M", 30, 7, 150, 0x300000, 0, 0x3AC00000, 0},
        {"TR7M, firmware 197", 30, 7, 197, 0x30000, 0, 0x1000000, 0x10},
        {"P4: no disk", 18, 0, 150, 0x300000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        qvtest::MakePCamera(camera, {.modelNumber = c.modelNumber, .subModel = c.subModel, .firmware = c.firmware});
        camera.infoItems[33] = {c.blocks, 0};
        // Word 2 covers bytes 8 to 11, lowest first, so byte 9 holds its bits 8 to 15.
        camera.fwInfo[9] = static_cast<uint8_t>(c.variant);  // word 2, bits 8-15
        CTestPGPort port(camera);
        _QV_ENUMITEMEX item = Found();
        ASSERT_TRUE(port.GetEnumInfo(&item)) << c.what;
        // Widened before the shift: shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ((uint64_t{item.nDiskSizeHigh} << 32) | item.nDiskSizeLow, c.disk) << c.what;
        EXPECT_EQ(item.nCapabilities & 0x10, c.capsBit10) << c.what;
    }

    // A TR-M camera whose memory calibration failed answers but cannot record.
    qvsim::CSimCamera camera;
    qvtest::MakePCamera(camera, {.modelNumber = 30, .subModel = 7});
    camera.hardwareError = 10006;
    camera.registers[0x84080008] = 0xBAD0;
    CTestPGPort port(camera);
    _QV_ENUMITEMEX item = Found();
    EXPECT_FALSE(port.GetEnumInfo(&item));
    EXPECT_EQ(item.nModelCode, 37u);
    // The call returns false, but the record is partly filled. State 1 sets this camera apart from
    // one whose identity could not be read, which stays at 0; the register value is handed on for
    // diagnosis.
    EXPECT_EQ(item.nState, 1u);
    EXPECT_EQ(item.nDdrRegister, 0xBAD0u);
    // Other models are not asked.
    qvsim::CSimCamera plain;
    // The same hardware error on a model outside the TR-M group: the record is filled as usual
    // because the question is never sent.
    qvtest::MakePCamera(plain, {.modelNumber = 26});
    plain.hardwareError = 10006;
    CTestPGPort plainPort(plain);
    _QV_ENUMITEMEX plainItem = Found();
    EXPECT_TRUE(plainPort.GetEnumInfo(&plainItem));
    EXPECT_EQ(CommandsWithCode(plain, CMD_GET_HARDWARE_ERROR_CODE).size(), 0u);
}

TEST_F(EnumInfo, ACameraWithoutAStoredNameIsNamedAfterItsSerialNumber) {
    qvtest::MakePCamera(camera_, {.serial = 12345});
    CTestPGPort port(camera_);
    _QV_ENUMITEMEX item = Found();
    ASSERT_TRUE(port.GetEnumInfo(&item));
    // The serial number is padded with zeros to ten digits: 12345 becomes 0000012345.
    EXPECT_STREQ(item.szName, "Cam_0000012345");
    // A name that fills the camera's field is cut to the record's.
    camera_.name = std::string(256, 'q');
    ASSERT_TRUE(port.GetEnumInfo(&item));
    // 127 characters and the terminating zero. Building a string from szName relies on that zero
    // being there even when the name was cut.
    EXPECT_EQ(std::string(item.szName), std::string(127, 'q'));
}

}  // namespace
