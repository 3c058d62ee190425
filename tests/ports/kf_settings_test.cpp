// The KF settings translation against the simulated KF camera behind the
// port's command exchange, in process: settings records to the exact command
// texts the camera receives, the start request, and the record rebuilt from
// the camera's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QvTypes.h"
#include "ports/common/cmd_protocol.h"
#include "ports/kf/kf_port.h"
#include "tests/ports/kf_test_port.h"
#include "tests/sim/sim_kf_model.h"
#include "tests/support/text_lines.h"

namespace {

using qvtest::Lines;
using Texts = qvtest::TextLines;

// One above kFwIndexWide (0x040300FF + 1), so the two values pin the change from a rate index to a
// free rate from both sides.
constexpr uint32_t kFwFree = 0x04030100;         // takes the rate itself
constexpr uint32_t kFwIndexWide = 0x040300FF;    // the last with a rate index and an 8-digit count
constexpr uint32_t kFwIndexNarrow = 0x03060501;  // the last with a 4-digit count
// The model decides the ending of the live size text on a write, and on a read the sensor size
// assumed when the camera's reply leaves it out.
constexpr uint32_t kModelFull = 12, kModelHalfWidth = 13, kModelQuarter = 14;
// A write in state 5 or 6 stops after the white balance. In state 2 or 3 it runs through all its
// steps.
constexpr uint8_t kStateLive = 2, kStateStopped = 3, kStateRecording = 5, kStateDownloading = 6;

// The in-process KF port, set up as an open port would be: the identity words
// the settings depend on, without the announcement thread.
class CSettingsTestPort : public qvtest::CInProcessKFPort {
public:
    // The port keeps a reference to the camera model, so the model must outlive it.
    explicit CSettingsTestPort(qvsim::CSimKFModel& camera) : CInProcessKFPort(camera), m_camera(camera) {}

    // Sets the port's own idea of the camera without asking the simulated one. The two can
    // therefore differ: a case may tell the port model 14 while the simulated camera keeps its own
    // identity. Only the bus address is taken from the simulated camera, because the texts must
    // carry it.
    void Know(uint32_t model, uint32_t firmware, bool colour, uint8_t state) {
        Aim(m_camera.Identity().busAddress);
        m_Id.m_nModel = model;
        m_Id.m_nFwVersion = firmware;
        m_KF.colourCam = colour ? 1 : 0;
        m_KF.camState = state;
    }
    // Changes the state alone and leaves model, firmware and colour as Know() set them.
    void SetState(uint8_t state) { m_KF.camState = state; }
    const KFDownloadCache& Download() const { return m_Download; }
    // Lets a case seed the cache with values that a write must reset, since a fresh cache could
    // not show the reset.
    void SetDownload(const KFDownloadCache& cache) { m_Download = cache; }

private:
    qvsim::CSimKFModel& m_camera;
};

// A settings record whose every sent field has a value of its own.
_QV_SETTINGS Record() {
    // Zeroing the whole record first gives the fields not set below a known value, which the
    // byte-for-byte comparison with the kept settings relies on.
    _QV_SETTINGS r{};
    r.nSize = sizeof r;
    r.nExposureSteps = 500'000;  // ns on a KF camera
    r.nPeriodSteps = 1'000'000;
    // The write takes exposure and period from the two step fields above. These two are filled but
    // cause no text, as the case "fields no step reads" shows.
    r.nExposureNs = 500'000;
    r.nPeriodNs = 1'000'000;
    r.nRoiWidth = 640;
    r.nRoiHeight = 480;
    r.nNetPerform = 2500;
    r.nNetSpeed = 1;
    r.nWb11 = r.nWb22 = r.nWb33 = 0x10000;
    r.nFrames = 1000;
    r.nPreTrig = 100;
    r.nBrocLen = 5;
    return r;
}

// The texts of the first write of Record() to a colour model-12 camera whose
// firmware takes the rate itself.
Texts FirstWrite() {
    // Each text is '#', two hex digits of bus address, two of command code, then the arguments in
    // hex: 0x9C4 is 2500, 0x383 is 899. Other cases pick texts from this list by position (2 white
    // balance, 3 size, 4 live size, 7 rate, 8 and 9 exposure), so a step added or moved here
    // shifts their indexes. The burst length is missing because recording mode 0 does not send it.
    return Lines({
        "#018909C409C40100",                        // network performance 2500 twice
        "#019E01",                                  // network speed
        "#0112000100000001000000010000",            // white balance
        "#0190028001E0",                            // 640 x 480
        "#018D00000000028001E001",                  // live size, model 12's ending
        "#010E000003E8",                            // 1000 frames
        "#010400000383",                            // 1000 - 1 - 100 post-trigger frames
        "#010600000003E8000003E8000003E800000383",  // rate 1000 three times and the post-trigger frames
        "#01070101F4",                              // 500 us
        "#01070201F4",
        "#01820000",        // recording mode 0 without the input
        "#01840000000000",  // trigger input off, no debounce
        "#015D0000",        // no trigger delay
    });
}

// Joins a simulated camera to an in-process port that has written nothing yet, so the first write
// of a case sends its full sequence.
class KfSettings : public testing::Test {
protected:
    // The starting point is the one FirstWrite() describes. Cases for another model, firmware or
    // colour call Know() again.
    void SetUp() override { port_.Know(kModelFull, kFwFree, true, kStateLive); }

    // Clears the log first, so Sent() afterwards holds the texts of this one write. The record is
    // not const because the write limits the white balance gains in the caller's copy.
    bool Write(_QV_SETTINGS& record, uint32_t length = sizeof(_QV_SETTINGS)) {
        camera_.ClearLog();
        return port_.WriteData2(&record, length);
    }
    // Writes Record() once, so that only what a case changes is sent next.
    void WriteFirst() {
        // A failed ASSERT leaves this helper but not the test that called it. The failure is still
        // reported, and the case goes on from an incomplete base.
        _QV_SETTINGS first = Record();
        ASSERT_TRUE(Write(first));
    }
    Texts Sent() const { return camera_.Texts(); }

    // Must stay declared before port_: members are built in this order and destroyed in reverse,
    // and the port refers to the camera.
    qvsim::CSimKFModel camera_;
    CSettingsTestPort port_{camera_};
};

TEST_F(KfSettings, FirstWriteSendsEveryStepInOrder) {
    _QV_SETTINGS record = Record();
    ASSERT_TRUE(Write(record));
    EXPECT_EQ(Sent(), FirstWrite());
    // A complete write keeps a copy of the record, and the next write is compared with it to find
    // the steps that changed.
    EXPECT_EQ(std::memcmp(port_.m_Sent.m_abLastSettings, &record, sizeof record), 0);
    EXPECT_EQ(port_.m_Link.m_nNetPerfBase, 2500u);
    EXPECT_EQ(port_.m_Link.m_nNetPerf, 2500u);
}

TEST_F(KfSettings, AWriteForgetsTheDownloadFormatAndTakesTheBinnedSize) {
    // Values unlike those expected below, so that each assertion proves a change made by the
    // write.
    port_.SetDownload({.dlFlags = 1, .dlWidth = 8, .dlHeight = 8, .firstFrame = 0});
    _QV_SETTINGS record = Record();
    record.nRoiWidth = 320;
    record.nRoiHeight = 240;
    // Binning 1 doubles both sides: 320 x 240 becomes 640 x 480 in the download cache and in the
    // text.
    record.nBinning = 1;
    ASSERT_TRUE(Write(record));
    EXPECT_EQ(port_.Download().dlFlags, -1);
    EXPECT_EQ(port_.Download().dlWidth, 640);
    EXPECT_EQ(port_.Download().dlHeight, 480);
    // The camera is given the binned size.
    EXPECT_EQ(Sent()[3], "#0190028001E0\r\n");
}

// Each case changes some fields of a record already written: only the steps
// whose fields changed are sent, in their order.
TEST_F(KfSettings, OnlyTheStepsWhoseFieldsChangedAreSent) {
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* what;
        void (*change)(_QV_SETTINGS&);
        Texts sent;
    };
    // A changed exposure sends the rate again before it. A period of 200,000 ns is a rate of 5000
    // (0x1388) and leaves 200 - 3 = 197 us (0xC5) of the 500 us exposure. With 50 frames and 100
    // pre-trigger frames, 50 - 1 - 100 is below zero and goes out as 0. The rate text carries that
    // count too, so a new frame count also repeats the rate and the exposure.
    const Case kCases[] = {
        {"nothing", [](_QV_SETTINGS&) {}, {}},
        {"exposure", [](_QV_SETTINGS& r) { r.nExposureSteps = 250'000; },
         Lines({"#010600000003E8000003E8000003E800000383", "#01070100FA", "#01070200FA"})},
        {"period: exposure cut to the period less 3 us", [](_QV_SETTINGS& r) { r.nPeriodSteps = 200'000; },
         Lines({"#01060000001388000013880000138800000383", "#01070100C5", "#01070200C5"})},
        {"frames", [](_QV_SETTINGS& r) { r.nFrames = 50; },
         Lines({"#010E00000032", "#010400000000", "#010600000003E8000003E8000003E800000000", "#01070101F4",
                "#01070201F4"})},
        {"no frames: 0 is sent as 1",
         [](_QV_SETTINGS& r) {
             // The frame count is raised to 1 before the post-trigger count is worked out: 1 - 1 -
             // 0 gives 0, not a wrapped value.
             r.nFrames = 0;
             r.nPreTrig = 0;
         },
         Lines({"#010E00000001", "#010400000000", "#010600000003E8000003E8000003E800000000", "#01070101F4",
                "#01070201F4"})},
        {"binning", [](_QV_SETTINGS& r) { r.nBinning = 1; }, Lines({"#0190050003C0", "#018D00000000050003C001"})},
        {"network performance below the least", [](_QV_SETTINGS& r) { r.nNetPerform = 50; },
         Lines({"#0189006400640100"})},
        {"network performance above the most", [](_QV_SETTINGS& r) { r.nNetPerform = 70000; },
         Lines({"#0189FFFFFFFF0100"})},
        {"network speed", [](_QV_SETTINGS& r) { r.nNetSpeed = 0; }, Lines({"#019E00"})},
        {"recording mode 1 with the input",
         [](_QV_SETTINGS& r) {
             // The first argument byte is the camera's mode and the second the kind of input. Bit
             // 0x1 alone gives kind 1, and with bit 0x4 it becomes kind 2, as in the next case.
             r.nRecMode = 1;
             r.nFlags1 = 0x1;
         },
         Lines({"#01820101"})},
        {"recording mode 0 with the input as sync-in", [](_QV_SETTINGS& r) { r.nFlags1 = 0x5; }, Lines({"#01820102"})},
        {"recording mode 2 is the camera's 3",
         [](_QV_SETTINGS& r) {
             // In this mode bit 0x4 is enough for kind 2, without bit 0x1.
             r.nRecMode = 2;
             r.nFlags1 = 0x4;
         },
         Lines({"#01820302"})},
        {"recording mode 2 with another burst length",
         [](_QV_SETTINGS& r) {
             // With no flag set the input is still sent as kind 1 in this mode, unlike mode 0. The
             // burst length follows the mode text.
             r.nRecMode = 2;
             r.nBrocLen = 9;
         },
         Lines({"#01820301", "#019B0009"})},
        {"recording mode 3 is the camera's 2", [](_QV_SETTINGS& r) { r.nRecMode = 3; }, Lines({"#01820201"})},
        {"recording mode 5 has code 0", [](_QV_SETTINGS& r) { r.nRecMode = 5; }, Lines({"#01820001"})},
        {"burst length outside mode 2", [](_QV_SETTINGS& r) { r.nBrocLen = 9; }, {}},
        {"trigger input on, second kind, debounce kept at 500 ms",
         [](_QV_SETTINGS& r) {
             // The record holds 2 s in ns. The limit is 500 ms, sent in microseconds as 500,000
             // (0x7A120). Bit 0x4 beside bit 0x1 selects the second kind.
             r.nFlags2 = 0x5;
             r.nTrigInDeb = 2'000'000'000;
         },
         Lines({"#0184020007A120"})},
        {"trigger input on",
         [](_QV_SETTINGS& r) {
             // 20,000 ns become 20 us (0x14). The two literals below join into a single text.
             r.nFlags2 = 0x1;
             r.nTrigInDeb = 20'000;
         },
         Lines({"#018401"
                "00000014"})},
        {"trigger debounce alone", [](_QV_SETTINGS& r) { r.nTrigInDeb = 3'000; }, Lines({"#01840000000003"})},
        {"trigger delay in ms", [](_QV_SETTINGS& r) { r.nTrigInDel = 3'000'000'000u; }, Lines({"#015D0BB8"})},
        {"fields no step reads",
         [](_QV_SETTINGS& r) {
             // These fields differ from the last record but belong to no step, so the write
             // succeeds without sending anything.
             r.nGain = 3;
             r.nPeriodNs = 5;
             r.nExposureNs = 5;
         },
         {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Without this, the previous case's change would still be the last record sent. Forgetting
        // it makes WriteFirst() send the full sequence and gives each case the same base.
        port_.m_Sent.Forget();
        WriteFirst();
        _QV_SETTINGS record = Record();
        c.change(record);
        ASSERT_TRUE(Write(record));
        EXPECT_EQ(Sent(), c.sent);
    }
}

// The same period is sent as a rate, as an index with an eight-digit count, or as an index with a
// four-digit count, depending on the firmware.
TEST_F(KfSettings, RateTextFollowsTheFirmware) {
    struct Case {
        uint32_t firmware, periodNs;
        const char* rateText;
    };
    // The periods 13,334 and 13,333 ns are one apart and lie on either side of the step from index
    // 13 to 14.
    const Case kCases[] = {
        {kFwFree, 1'000'000, "#010600000003E8000003E8000003E800000383"},
        {kFwIndexWide, 1'000'000, "#010606060600000383"},   // R 1000: index 6
        {kFwIndexNarrow, 1'000'000, "#01060606060383"},     // four digits of post-trigger frames
        {kFwIndexWide, 13'334, "#01060D0D0D00000383"},      // R 74,995: index 13
        {kFwIndexWide, 13'333, "#01060E0E0E00000383"},      // R 75,000: index 14
        {kFwIndexWide, 40'000'000, "#010601010100000383"},  // R 25: index 1
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.rateText);
        port_.Know(kModelFull, c.firmware, true, kStateLive);
        port_.m_Sent.Forget();
        _QV_SETTINGS record = Record();
        record.nPeriodSteps = c.periodNs;
        // 5 us stays below even the shortest period here less 3 us, so the exposure needs no cut
        // and the rate is the one thing that varies.
        record.nExposureSteps = 5'000;
        ASSERT_TRUE(Write(record));
        const Texts sent = Sent();
        // Stops the test on a short sequence, so that index 7 below is in range and still means
        // the rate.
        ASSERT_EQ(sent.size(), FirstWrite().size());
        EXPECT_EQ(sent[7], std::string(c.rateText) + "\r\n");
    }
}

TEST_F(KfSettings, ExposureLongerThanThePeriodIsCutToThePeriodLessThreeMicroseconds) {
    _QV_SETTINGS record = Record();
    // 999 us is shorter than the 1000 us period yet still above the limit of 1000 - 3 = 997 us
    // (0x3E5), so it is cut.
    record.nExposureSteps = 999'000;
    ASSERT_TRUE(Write(record));
    EXPECT_EQ(Sent()[8], "#01070103E5\r\n");  // 997 us
    EXPECT_EQ(Sent()[9], "#01070203E5\r\n");
}

TEST_F(KfSettings, PeriodZeroFailsBeforeTheRateAndKeepsTheLastSettings) {
    _QV_SETTINGS record = Record();
    // The rate is derived from the period, and zero gives none. The steps before the rate have
    // already gone out when the write fails.
    record.nPeriodSteps = 0;
    EXPECT_FALSE(Write(record));
    const Texts all = FirstWrite();
    EXPECT_EQ(Sent(), Texts(all.begin(), all.begin() + 7));  // up to the post-trigger frames
    // The kept settings still hold their forgotten state, 0xFF in each byte, so the next write
    // repeats the steps that did reach the camera.
    for (uint8_t byte : port_.m_Sent.m_abLastSettings) ASSERT_EQ(byte, 0xFF);
}

TEST_F(KfSettings, WhiteBalanceIsLimitedInTheCallersRecordTooAndAGainOfZeroSendsNone) {
    _QV_SETTINGS record = Record();
    record.nWb11 = 0x50000;
    ASSERT_TRUE(Write(record));
    EXPECT_EQ(Sent()[2], "#01120003FFC00001000000010000\r\n");
    // The caller sees the value the camera was given. A gain within the limit, as on the next
    // line, stays as it was.
    EXPECT_EQ(record.nWb11, 0x3FFC0u);
    EXPECT_EQ(record.nWb22, 0x10000u);

    port_.m_Sent.Forget();
    // Starts from a fresh record because the write above changed nWb11 in the old one.
    record = Record();
    // One zero gain drops the whole white balance text, not just its own part, and the write still
    // succeeds.
    record.nWb22 = 0;
    ASSERT_TRUE(Write(record));
    // Characters 3 and 4 are the command code, after '#' and the two address digits.
    for (const std::string& text : Sent()) EXPECT_NE(text.substr(3, 2), "12") << text;
    EXPECT_EQ(Sent().size(), FirstWrite().size() - 1);
}

TEST_F(KfSettings, MonochromeCameraGetsNoWhiteBalance) {
    // The port decides by its own colour word, so the gains in the record are passed over although
    // they are valid.
    port_.Know(kModelFull, kFwFree, false, kStateLive);
    _QV_SETTINGS record = Record();
    ASSERT_TRUE(Write(record));
    Texts expected = FirstWrite();
    // Position 2 is the white balance. The remaining steps keep their order.
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(Sent(), expected);
}

TEST_F(KfSettings, LiveSizeEndingFollowsTheModel) {
    // Models 13 and 14 end the text in 00, where model 12 ends it in 01.
    for (uint32_t model : {kModelHalfWidth, kModelQuarter}) {
        port_.Know(model, kFwFree, true, kStateLive);
        port_.m_Sent.Forget();
        _QV_SETTINGS record = Record();
        ASSERT_TRUE(Write(record));
        EXPECT_EQ(Sent()[4], "#018D00000000028001E000\r\n") << "model " << model;
    }
}

TEST_F(KfSettings, WhileTheCameraDownloadsOnlyTheNetworkAndWhiteBalanceGoAndTheRestFollowsLater) {
    for (uint8_t state : {kStateRecording, kStateDownloading}) {
        SCOPED_TRACE(int{state});
        port_.m_Sent.Forget();
        port_.SetState(state);
        _QV_SETTINGS record = Record();
        // The write reports success although it stops after three texts. The caller cannot tell
        // from the result that steps were held back.
        ASSERT_TRUE(Write(record));
        const Texts all = FirstWrite();
        EXPECT_EQ(Sent(), Texts(all.begin(), all.begin() + 3));
        // A partial write is not kept as the last settings. That is what makes the write after the
        // state change send the full sequence, including the three texts the camera already has.
        for (uint8_t byte : port_.m_Sent.m_abLastSettings) ASSERT_EQ(byte, 0xFF);

        port_.SetState(kStateStopped);
        ASSERT_TRUE(Write(record));
        EXPECT_EQ(Sent(), all);
    }
}

TEST_F(KfSettings, AFailedStepEndsTheWriteAndTheNextWriteSendsItAgain) {
    // Leaves one exposure text unanswered. The write ends at the first of the two, so nine texts
    // are logged and the second exposure text is not tried. The repeated write below gets its
    // answers again.
    camera_.Script({.fault = qvsim::KFFault::Silence, .code = 0x07, .text = {}});
    _QV_SETTINGS record = Record();
    EXPECT_FALSE(Write(record));
    const Texts all = FirstWrite();
    EXPECT_EQ(Sent(), Texts(all.begin(), all.begin() + 9));
    ASSERT_TRUE(Write(record));
    EXPECT_EQ(Sent(), all);

    // Here the camera does answer, but with an error status, which fails the step just as silence
    // does.
    camera_.Script({.fault = qvsim::KFFault::Status, .code = 0x5D, .text = "12"});
    record.nTrigInDel = 2'000'000;
    EXPECT_FALSE(Write(record));
    EXPECT_EQ(Sent(), Lines({"#015D0002"}));
    // 2,000,000 is 0x1E8480, whose low byte is 0x80. A zero in the field's first byte therefore
    // shows that the failed value was not kept, and the next write will send it again.
    EXPECT_EQ(port_.m_Sent.m_abLastSettings[offsetof(_QV_SETTINGS, nTrigInDel)], 0);
}

// A length must be 0 or cover the whole record. Length 1 is missing from the refusals because it
// marks a start request.
TEST_F(KfSettings, ShortRecordIsRefusedAndAnEmptyWriteSendsNothing) {
    _QV_SETTINGS record = Record();
    EXPECT_FALSE(port_.WriteData2(&record, sizeof record - 1));
    EXPECT_FALSE(port_.WriteData2(&record, 2));
    EXPECT_TRUE(port_.WriteData2(&record, 0));
    EXPECT_FALSE(port_.WriteData2(nullptr, sizeof record));
    EXPECT_TRUE(Sent().empty());
}

// ---- the start request ----

struct StartWords {
    // The port reads these words by position, so their order is part of the request. The length of
    // 1 passed with them is a marker, not their size in bytes.
    uint32_t frames, preTrigger, flags1, recMode, processing;
};

// A start request sends its counts each time without comparing them with earlier ones: the second
// case repeats the counts of the first and they go out again.
TEST_F(KfSettings, StartRequestArmsTheCameraAndRecords) {
    struct Case {
        const char* what;
        StartWords request;
        Texts sent;
    };
    // Flag 0x40 leaves out the final record command 0x74, so the camera is armed but not started.
    // In the last case 0 frames become 1, and 1 - 1 - 5 is held at 0 post-trigger frames.
    const Case kCases[] = {
        {"record", {1000, 100, 0, 0, 3}, Lines({"#010E000003E8", "#010400000383", "#011B", "#0174"})},
        {"the caller records itself", {1000, 100, 0x40, 0, 0}, Lines({"#010E000003E8", "#010400000383", "#011B"})},
        {"no frames, more pre-trigger than frames",
         {0, 5, 0, 1, 0},
         Lines({"#010E00000001", "#010400000000", "#011B", "#0174"})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        port_.SetState(kStateStopped);
        // A leftover first frame from an earlier recording, which the request must clear.
        port_.SetDownload({.firstFrame = 17});
        StartWords request = c.request;
        // These cases call the port directly and not through Write(), so the log must be cleared
        // by hand.
        camera_.ClearLog();
        ASSERT_TRUE(port_.WriteData2(&request, 1));
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(port_.Download().firstFrame, KFDownloadCache::kNoFirstFrame);
    }
}

TEST_F(KfSettings, StartRequestSetsTheArmedStateAfterItsCounts) {
    StartWords request{10, 0, 0x40, 0, 0};
    // Silence on the arming command 0x1B is tolerated: the request succeeds and the state becomes
    // 4.
    camera_.Script({.fault = qvsim::KFFault::Silence, .code = 0x1B, .text = {}});
    ASSERT_TRUE(port_.WriteData2(&request, 1));  // Ready's answer does not count
    EXPECT_EQ(port_.CamState(), 4);

    port_.SetState(kStateStopped);
    // A refused post-trigger count does fail the request. It ends before the arming command, and
    // the state stays as it was.
    camera_.Script({.fault = qvsim::KFFault::Status, .code = 0x04, .text = "12"});
    camera_.ClearLog();
    EXPECT_FALSE(port_.WriteData2(&request, 1));
    EXPECT_EQ(Sent(), Lines({"#010E0000000A", "#010400000009"}));
    EXPECT_EQ(port_.CamState(), kStateStopped);
}

TEST_F(KfSettings, StartRequestInModeFourSendsNothingButForgetsTheFirstFrame) {
    port_.SetDownload({.firstFrame = 17});
    // Recording mode 4 succeeds without a command, but the first frame is reset before that is
    // decided or regardless of it.
    StartWords request{1000, 100, 0, 4, 0};
    camera_.ClearLog();
    ASSERT_TRUE(port_.WriteData2(&request, 1));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(port_.Download().firstFrame, KFDownloadCache::kNoFirstFrame);
}

// ---- the read ----

class KfSettingsRead : public KfSettings {
protected:
    // Reads the record; the port's status.
    int Read(_QV_SETTINGS& record) {
        // The record is filled with 0xA5 before the read, so a field the read leaves untouched
        // shows up as garbage instead of passing for zero.
        camera_.ClearLog();
        std::memset(&record, 0xA5, sizeof record);
        return port_.ReadFlashMemoryBlocks(0, 1, &record);
    }
};

TEST_F(KfSettingsRead, RecordIsBuiltFromTheQueriesInOrder) {
    // Mostly distinct values, so that a reply stored in the wrong field is noticed.
    camera_.Change([](qvsim::KFValues& v) {
        v.width = 1024;
        v.height = 512;
        v.maxWidth = 1500;
        v.maxHeight = 1100;
        // Two exposures are held, and the read asks for the second (0702), so 700 us is the one
        // expected back.
        v.exposureUs = {100, 700};
        v.rateIndex = 6;
        v.state = 3;
        // The pre-trigger count is not queried but worked out from the two counts: 2000 - 1 - 1500
        // = 499.
        v.sessionFrames = 2000;
        v.postTrigger = 1500;
        v.burstLength = 7;
        v.inputMode = 1;
        v.inputKind = 2;
        v.triggerInputMode = 2;
        v.debounceUs = 40;
        v.triggerDelayMs = 12;
        v.whiteBalance = {0x11111, 0x22222, 0x33333};
        v.netSpeed = 2;
    });
    // SetUp() has already told the port that the camera is colour. This makes the simulated camera
    // agree.
    camera_.SetIdentity({.cameraType = qvsim::KFIdentity::kColourCamera});
    _QV_SETTINGS r;
    ASSERT_EQ(Read(r), qvport::kFlashBlocksRead);
    EXPECT_EQ(camera_.Texts(), Lines({"#0190", "#019F", "#0148", "#010702", "#0106", "#0140", "#010E", "#0104", "#019B",
                                      "#0182", "#0184", "#015D", "#0112", "#019E"}));
    EXPECT_EQ(r.nSize, 1024u);
    EXPECT_EQ(r.nRoiWidth, 1024u);
    EXPECT_EQ(r.nRoiHeight, 512u);
    EXPECT_EQ(r.nRoiPixels, 1024u * 512u);
    EXPECT_EQ(r.nMaxWidth, 1500u);
    EXPECT_EQ(r.nMaxHeight, 1100u);
    EXPECT_EQ(r.nImgFormat, 2u);  // BGR24
    EXPECT_EQ(r.nPixDepth, 24u);
    EXPECT_EQ(r.nExposureNs, 700'000u);
    EXPECT_EQ(r.nExposureSteps, 700'000u);
    EXPECT_EQ(r.nPeriodSteps, 1'000'000u);
    EXPECT_EQ(r.nPeriodNs, 1'000'000u);
    EXPECT_EQ(r.nUnused420, 3u);
    EXPECT_EQ(r.nFrames, 2000u);
    EXPECT_EQ(r.nPreTrig, 499u);
    EXPECT_EQ(r.nBrocLen, 7u);
    EXPECT_EQ(r.nRecMode, 1u);
    // Mode 1 with input kind 2 gives bits 0x1 and 0x4, and the 499 pre-trigger frames add 0x60.
    EXPECT_EQ(r.nFlags1, 0x1u | 0x4u | 0x60u);
    EXPECT_EQ(r.nFlags2, 0x5u);
    EXPECT_EQ(r.nTrigInDeb, 40'000u);
    EXPECT_EQ(r.nTrigInDel, 12'000'000u);
    EXPECT_EQ(r.nWb11, 0x11111u);
    EXPECT_EQ(r.nWb22, 0x22222u);
    EXPECT_EQ(r.nWb33, 0x33333u);
    EXPECT_EQ(r.nNetSpeed, 2u);
    // What the camera does not tell.
    EXPECT_EQ(r.nDynamicNr2, 0u);
    EXPECT_EQ(r.nDynamicNr, 0u);
    EXPECT_EQ(r.nGaussFlt, 0u);
    EXPECT_EQ(r.nSharpen, 1u);
    EXPECT_EQ(r.nSharpenThr, 25u);
    EXPECT_EQ(r.nCiMode, 1u);
    EXPECT_EQ(r.nCiThr, 64u);
    EXPECT_EQ(r.wGamma, 10u);
    EXPECT_EQ(r.nBrightness, 25u);
    EXPECT_EQ(r.nContrast, 10u);
    EXPECT_EQ(r.nHue, 180u);
    EXPECT_EQ(r.nSaturation, 10u);
    // Everything else is zero.
    EXPECT_EQ(r.nGain, 0u);
    EXPECT_EQ(r.nRoiX, 0u);
    EXPECT_EQ(r.nValidated, 0u);
    // Zero here means the read cleared the reserved bytes, since Read() had filled them with 0xA5.
    EXPECT_EQ(r.abReserved988[35], 0u);
}

TEST_F(KfSettingsRead, MonochromeCameraIsNotAskedForItsWhiteBalance) {
    // The colour word also picks the image format: 8-bit mono here, 24-bit BGR for a colour
    // camera.
    port_.Know(kModelFull, kFwFree, false, kStateLive);
    _QV_SETTINGS r;
    ASSERT_EQ(Read(r), qvport::kFlashBlocksRead);
    EXPECT_EQ(r.nImgFormat, 0u);  // MONO8
    EXPECT_EQ(r.nPixDepth, 8u);
    EXPECT_EQ(r.nWb11, 0u);
    for (const std::string& text : camera_.Texts()) EXPECT_NE(text, "#0112\r\n");
}

TEST_F(KfSettingsRead, ValuesTheCameraGivesInOtherForms) {
    struct Case {
        const char* what;
        uint32_t model;
        void (*values)(qvsim::KFValues&);
        bool (*check)(const _QV_SETTINGS&);
    };
    // When the reply lacks the sensor size, the port falls back on the model: 1504 x 1128 for
    // model 12, half the width for 13, half of both for 14.
    const Case kCases[] = {
        {"short sensor size on model 14", kModelQuarter, [](qvsim::KFValues& v) { v.sensorSizeInReply = false; },
         [](const _QV_SETTINGS& r) { return r.nMaxWidth == 752 && r.nMaxHeight == 564; }},
        {"short sensor size on model 13", kModelHalfWidth, [](qvsim::KFValues& v) { v.sensorSizeInReply = false; },
         [](const _QV_SETTINGS& r) { return r.nMaxWidth == 752 && r.nMaxHeight == 1128; }},
        {"short sensor size on model 12", kModelFull, [](qvsim::KFValues& v) { v.sensorSizeInReply = false; },
         [](const _QV_SETTINGS& r) { return r.nMaxWidth == 1504 && r.nMaxHeight == 1128; }},
        {"camera code 3 is mode 2", kModelFull,
         [](qvsim::KFValues& v) {
             // Outside mode 1, input kind 1 sets no flag, so nFlags1 stays 0.
             v.inputMode = 3;
             v.inputKind = 1;
         },
         [](const _QV_SETTINGS& r) { return r.nRecMode == 2 && r.nFlags1 == 0; }},
        {"camera code 2 is mode 3", kModelFull, [](qvsim::KFValues& v) { v.inputMode = 2; },
         [](const _QV_SETTINGS& r) { return r.nRecMode == 3; }},
        {"a free rate of 0 reads as 30 frames per second", kModelFull,
         [](qvsim::KFValues& v) {
             // A rate index of 0 means that the free rate counts. If that is 0 too, 30 is assumed,
             // which avoids a division by zero: 1,000,000,000 / 30 = 33,333,333 ns.
             v.rateIndex = 0;
             v.rate = 0;
         },
         [](const _QV_SETTINGS& r) { return r.nPeriodSteps == 33'333'333 && r.nPeriodNs == 33'333'333; }},
        {"a free rate", kModelFull,
         [](qvsim::KFValues& v) {
             v.rateIndex = 0;
             v.rate = 3000;
         },
         [](const _QV_SETTINGS& r) { return r.nPeriodNs == 333'333; }},
        {"rate index 14", kModelFull, [](qvsim::KFValues& v) { v.rateIndex = 14; },
         [](const _QV_SETTINGS& r) { return r.nPeriodNs == 10'000; }},
        {"burst length 0 is one", kModelFull, [](qvsim::KFValues& v) { v.burstLength = 0; },
         [](const _QV_SETTINGS& r) { return r.nBrocLen == 1; }},
        {"one pre-trigger frame sets no pre-trigger bits", kModelFull,
         [](qvsim::KFValues& v) {
             // 10 - 1 - 8 leaves one frame. Bits 0x60 are set for the larger counts in the other
             // cases but not for one.
             v.sessionFrames = 10;
             v.postTrigger = 8;
         },
         [](const _QV_SETTINGS& r) { return r.nPreTrig == 1 && r.nFlags1 == 0; }},
        {"more post-trigger frames than frames: no pre-trigger frame", kModelFull,
         [](qvsim::KFValues& v) {
             // 10 - 1 - 20 would wrap in unsigned arithmetic, so the result is held at 0. The
             // delay case at the end is held in a similar way: 5000 ms are 5,000,000,000 ns, more
             // than 32 bits can hold.
             v.sessionFrames = 10;
             v.postTrigger = 20;
         },
         [](const _QV_SETTINGS& r) { return r.nPreTrig == 0 && r.nFlags1 == 0; }},
        {"trigger input on", kModelFull, [](qvsim::KFValues& v) { v.triggerInputMode = 1; },
         [](const _QV_SETTINGS& r) { return r.nFlags2 == 0x1; }},
        {"trigger delay beyond 32 bits of ns is kept at the longest", kModelFull,
         [](qvsim::KFValues& v) { v.triggerDelayMs = 5000; },
         [](const _QV_SETTINGS& r) { return r.nTrigInDel == 0xFFFFFFFFu; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Back to the defaults first, so that a value set by one case does not reach the next.
        camera_.Change([](qvsim::KFValues& v) { v = qvsim::KFValues{}; });
        camera_.Change(c.values);
        port_.Know(c.model, kFwFree, false, kStateLive);
        _QV_SETTINGS r;
        ASSERT_EQ(Read(r), qvport::kFlashBlocksRead);
        EXPECT_TRUE(c.check(r));
    }
}

TEST_F(KfSettingsRead, AnUnansweredQueryFailsTheReadButTheNetworkSpeedMayBeMissing) {
    struct Case {
        int code;
        qvsim::KFFault fault;
        int result;
    };
    // The network speed is the last query and the one that may fail. A failure in the others
    // listed here makes the read return 0.
    const Case kCases[] = {
        {0x90, qvsim::KFFault::Silence, 0},  {0x9F, qvsim::KFFault::Status, 0},
        {0x06, qvsim::KFFault::Truncate, 0},  // the index's digits cut off
        {0x82, qvsim::KFFault::Silence, 0},  {0x5D, qvsim::KFFault::Silence, 0},
        {0x12, qvsim::KFFault::Silence, 0},  {0x9E, qvsim::KFFault::Silence, qvport::kFlashBlocksRead},
    };
    // The white balance query can fail only if it is sent, so the port must take the camera for a
    // colour one.
    port_.Know(kModelFull, kFwFree, true, kStateLive);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.code);
        camera_.ClearScript();
        // A speed other than 0, so that the 0 expected below cannot have come from the camera.
        camera_.Change([](qvsim::KFValues& v) { v.netSpeed = 3; });
        camera_.Script({.fault = c.fault, .code = c.code, .text = "12", .length = 8});
        _QV_SETTINGS r;
        EXPECT_EQ(Read(r), c.result);
        if (c.result == qvport::kFlashBlocksRead) {
            EXPECT_EQ(r.nNetSpeed, 0u);
        }
    }
}

TEST_F(KfSettingsRead, SensorSizeReplyLongerThanFourteenCharactersMustHoldBothValues) {
    // The length marks this as the form that carries the sensor size, but it is too short for both
    // values. The read fails instead of falling back on the model's size as it does for the short
    // form.
    camera_.Script({.fault = qvsim::KFFault::Data, .code = 0x9F, .text = "0005F0"});  // 15 characters with CR LF
    _QV_SETTINGS r;
    EXPECT_EQ(Read(r), 0);
}

// Calls the port directly because Read() would write its fill bytes through the null pointer.
TEST_F(KfSettingsRead, NoRecordNoRead) { EXPECT_EQ(port_.ReadFlashMemoryBlocks(0, 1, nullptr), 0); }

}  // namespace
