// Each single-command operation of the port against the simulated camera: what
// it sends, what it reads from the answer, and what a short or refused answer
// does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/short_exchange_waits.h"

namespace {

using qvsim::Fault;
using qvtest::CountStartingWith;
using qvtest::Word;

using PortCommands = qvtest::SimPortTest;

// The checks rest on one layout: byte 3 of a datagram is the command, and the words that follow
// the 8-byte head start at +8. Here the item number is the word at +8 and the two values written
// follow at +12 and +16.
TEST_F(PortCommands, InformationItemsReadAndWritten) {
    camera_.infoItems[25] = {7, 9};
    uint32_t a = 0, b = 0;
    EXPECT_TRUE(port_.ReadCameraInfo(25, &a, &b));
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 9u);
    EXPECT_EQ(Word(LastSent(), 8), 25u);

    EXPECT_TRUE(port_.WriteCameraInfo(30, 0x11, 0x22));
    const auto sent = LastSent();
    EXPECT_EQ(Word(sent, 8), 30u);
    EXPECT_EQ(Word(sent, 12), 0x11u);
    EXPECT_EQ(Word(sent, 16), 0x22u);

    // An answer that stops before the second word: nothing is read.
    camera_.Script({Fault::ShortAnswer, CMD_GET_INFO, 12});
    // Both outputs get a marker first so that a partial store would show. Twelve bytes hold the
    // word at +8 but not the one at +12, and the port must then leave the first output alone too.
    a = b = 0xAA;
    EXPECT_FALSE(port_.ReadCameraInfo(25, &a, &b));
    EXPECT_EQ(a, 0xAAu);
    EXPECT_EQ(b, 0xAAu);
}

// The name travels as information item 50 of the same command that reads the two-word items, but
// as text. The caller must supply 128 bytes, since the port can write that many.
TEST_F(PortCommands, CameraNameIsCutToTheNameFieldAndTerminated) {
    camera_.name = "Front left";
    char name[128];
    memset(name, 'x', sizeof name);
    EXPECT_TRUE(port_.ReadCameraName(name));
    EXPECT_STREQ(name, "Front left");
    EXPECT_EQ(Word(LastSent(), 8), 50u);

    // 256 characters and no terminator: the field gets the first 127 and a NUL.
    camera_.name = std::string(256, 'N');
    // Eight guard bytes follow the 128-byte field. They start as 'x', so a write at index 128
    // would be seen.
    char field[128 + 8];
    memset(field, 'x', sizeof field);
    EXPECT_TRUE(port_.ReadCameraName(field));
    // The field was filled with 'x' beforehand, so a length of 127 also proves that the port
    // itself put the NUL at index 127.
    EXPECT_EQ(strlen(field), 127u);
    EXPECT_EQ(field[128], 'x') << "nothing written past the field";

    // A name answer cut short: the text ends where the answer ends.
    camera_.name = "ABCDEFGHIJ";
    // Twelve answer bytes less the 8-byte head leave four characters, "ABCD". Unlike a short
    // two-word item, a short name counts as a success.
    camera_.Script({Fault::ShortAnswer, CMD_GET_INFO, 12});
    EXPECT_TRUE(port_.ReadCameraName(field));
    EXPECT_STREQ(field, "ABCD");
}

// Attach sends its command, then asks for the camera state and decides from the answer whether the
// caches of what was last sent survive. States 3 and 4 keep them, while 0, 1 and 5 set them back
// to 0xFF bytes and 0xFFFFFFFF words.
TEST_F(PortCommands, AttachResetsTheCachesUnlessTheCameraIsRecording) {
    auto dirty = [&] {
        // The fill values differ from the reset values 0xFF and 0xFFFFFFFF, so a kept cache and a
        // reset one cannot be confused.
        memset(port_.m_Sent.m_abLastSettings, 0x12, sizeof port_.m_Sent.m_abLastSettings);
        std::fill(std::begin(port_.m_Sent.m_anLastCcm), std::end(port_.m_Sent.m_anLastCcm), 5u);
    };
    // The caches are dirtied again for each state, because a reset in one round would otherwise
    // hide what the next round does.
    for (uint16_t state : {0, 1, 3, 4, 5}) {
        dirty();
        camera_.cameraState = state;
        EXPECT_TRUE(port_.Attach()) << state;
        const bool kept = state == 3 || state == 4;
        EXPECT_EQ(port_.m_Sent.m_abLastSettings[100], kept ? 0x12 : 0xFF) << state;
        EXPECT_EQ(port_.m_Sent.m_anLastCcm[8], kept ? 5u : 0xFFFFFFFFu) << state;
    }
    // These are the last two datagrams of the round for state 5. The status request has to come
    // second, since the state it returns decides about the caches.
    const auto sent = Sent();
    EXPECT_EQ(sent[sent.size() - 2][3], CMD_ATTACH);
    EXPECT_EQ(sent.back()[3], CMD_GET_STATUS);
}

// Status 9 is the one refusal here that Attach turns into an error code of its own. Callers that
// need the reason must look at ErrorCode, as the return value is false for status 5 as well.
TEST_F(PortCommands, AttachOnASlowLinkReportsIt) {
    camera_.Script({Fault::Status, CMD_ATTACH, 9});
    EXPECT_FALSE(port_.Attach());
    EXPECT_EQ(port_.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_SLOW_LINK));

    // The code left by the first refusal is cleared, or the check for 0 below would see the old
    // value.
    port_.SetErrorCode(0);
    camera_.Script({Fault::Status, CMD_ATTACH, 5});
    EXPECT_FALSE(port_.Attach());
    EXPECT_EQ(port_.ErrorCode(), 0u) << "other refusals leave the error code alone";
}

TEST_F(PortCommands, ParametersGoToTheCameraAndBack) {
    EXPECT_TRUE(port_.SetParameter(23, 4000));
    EXPECT_EQ(camera_.parameters[23], 4000u);
    int value = 0;
    EXPECT_TRUE(port_.GetParameter(23, value));
    EXPECT_EQ(value, 4000);

    // Eight bytes are the head alone, with no value word at +8. GetParameter then fails and the
    // caller's -1 stays, whereas a failed ReadLongRegister stores 0.
    camera_.Script({Fault::ShortAnswer, CMD_GET_PARAMETER, 8});
    value = -1;
    EXPECT_FALSE(port_.GetParameter(23, value));
    EXPECT_EQ(value, -1);
}

// SendParameter applies the constraint of register 0x2DC to parameter 63 and that of 0x2D8 to
// parameter 93. The expected values come from setting the bits of the third field and then
// clearing those of the second, so a bit named in both ends up clear.
TEST_F(PortCommands, PipelineParametersPassTheirRegisterConstraints) {
    _QV_REGISTER_CONSTRAINT constraints[] = {{0x2DC, 0x03, 0x0F}, {0x2D8, 0xF0, 0x100}};
    EXPECT_TRUE(port_.SetRegisterConstraints(constraints, 2));
    EXPECT_TRUE(port_.SendParameter(63, 0x30));
    // 0x30 with 0x0F set is 0x3F, and clearing 0x03 leaves 0x3C. The opposite order would give
    // 0x3F.
    EXPECT_EQ(camera_.parameters[63], 0x3Cu);
    EXPECT_EQ(port_.Channel().Receives().back().waitUs, 600000u) << "a parameter waits 600 ms for its answer";
    EXPECT_TRUE(port_.SendParameter(93, 0xFF));
    // 0xFF with 0x100 set is 0x1FF, and clearing 0xF0 leaves 0x10F.
    EXPECT_EQ(camera_.parameters[93], 0x10Fu);
    EXPECT_TRUE(port_.SendParameter(5, 0x30));
    EXPECT_EQ(camera_.parameters[5], 0x30u) << "other parameters are sent unchanged";

    // A null table with count 0 is accepted and drops the earlier constraints, so parameter 63 now
    // arrives as the plain 0x30.
    ASSERT_TRUE(port_.SetRegisterConstraints(nullptr, 0));
    EXPECT_TRUE(port_.SendParameter(63, 0x30));
    EXPECT_EQ(camera_.parameters[63], 0x30u);
}

// A silent camera makes each attempt cost two exchanges, so giving up takes ten datagrams and
// leaves five numbered trace lines. Tracing must be enabled before the call for the lines to be
// there.
TEST_F(PortCommands, SendParameterExTriesFiveTimesAndTracesEachFailure) {
    const qvtest::ShortExchangeWaits shortWaits;
    EnableTrace();
    // The silence is scripted for 100 exchanges, far more than the ten used, so that no late
    // attempt can succeed.
    camera_.Script({Fault::Silence, 0, 0, 100});
    EXPECT_FALSE(port_.SendParameterEx(63, 7));
    const auto lines = Trace();
    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_EQ(CountStartingWith(lines, "ERR: Send Param(63,7) Attempt:" + std::to_string(attempt)), 1) << attempt;
    EXPECT_EQ(Sent().size(), 10u) << "five tries of two exchanges each";
}

// The second argument is the new value and the third the one it is compared with. Equal values
// return true without any traffic, so a true result does not prove that the camera was reached.
TEST_F(PortCommands, CheckAndSendParameterSendsOnlyChanges) {
    EXPECT_TRUE(port_.CheckAndSendParameter(17, 5, 5));
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(port_.CheckAndSendParameter(17, 6, 5));
    EXPECT_EQ(camera_.parameters[17], 6u);
}

// PreReadImage, which reports success as 0, leaves three values behind in the port. ReadToVideo
// puts them at +20, +24 and +28 only when the cached settings call for them, which is why the
// first call sends 0 at +20.
TEST_F(PortCommands, VideoReadCarriesThePreReadValuesOfAMergedDoubleExposure) {
    ASSERT_EQ(port_.PreReadImage(0xA, 0xB, 0xC), 0);
    EXPECT_TRUE(port_.ReadToVideo(1, 2, 3));
    auto sent = LastSent();
    EXPECT_EQ(Word(sent, 8), 1u);
    EXPECT_EQ(Word(sent, 12), 2u);
    EXPECT_EQ(Word(sent, 16), 3u);
    EXPECT_EQ(Word(sent, 20), 0u);

    // The decision is made from the port's copy of the last settings, not from the camera, so the
    // test edits that cache directly. Both conditions are set together here.
    StoreLE32(&port_.m_Sent.m_abLastSettings[464], 3);            // exposure mode 3
    StoreLE32(&port_.m_Sent.m_abLastSettings[724], 0x80000000u);  // pipeline flag bit 31
    EXPECT_TRUE(port_.ReadToVideo(1, 2, 3));
    sent = LastSent();
    EXPECT_EQ(Word(sent, 20), 0xAu);
    EXPECT_EQ(Word(sent, 24), 0xBu);
    EXPECT_EQ(Word(sent, 28), 0xCu);
}

// On firmware 146, 147 and 148 the fourth argument is sent one higher, so 4 travels as 5. Versions
// 145 and 149 sit just outside the range and pin both of its ends. The other four arguments are
// the same for each version.
TEST_F(PortCommands, StartGrabSavesOwedSettingsFirstAndCountsFromOneOnFirmware146To148) {
    struct Case {
        uint32_t firmware;
        uint32_t fourth;
    };
    for (const Case& c : {Case{145, 4}, Case{146, 5}, Case{147, 5}, Case{148, 5}, Case{149, 4}}) {
        port_.m_Id.m_nFwVersion = c.firmware;
        EXPECT_TRUE(port_.StartGrab(1, 2, 3, 4, 5));
        const auto sent = LastSent();
        EXPECT_EQ(sent[3], CMD_START_GRAB);
        EXPECT_EQ(Word(sent, 8), 1u);
        EXPECT_EQ(Word(sent, 12), 2u);
        EXPECT_EQ(Word(sent, 16), 3u);
        EXPECT_EQ(Word(sent, 20), c.fourth) << c.firmware;
        EXPECT_EQ(Word(sent, 24), 5u);
    }
    // The loop above has already sent grabs, so the two datagrams of this call are found by their
    // position after this count.
    const size_t before = Sent().size();
    port_.m_Sent.m_bSavePending = 1;
    // Status 6 makes the camera refuse the save. StartGrab still succeeds, and it clears the
    // pending flag, so the refused save is not owed again.
    camera_.Script({Fault::Status, CMD_SAVE_CONFIGURATION, 6});
    EXPECT_TRUE(port_.StartGrab(1, 2, 3, 4, 5));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before][3], CMD_SAVE_CONFIGURATION);
    // The save is the 8-byte head and a single word, which is 0.
    EXPECT_EQ(sent[before].size(), 12u);
    EXPECT_EQ(Word(sent[before], 8), 0u);
    EXPECT_EQ(sent[before + 1][3], CMD_START_GRAB) << "the grab goes ahead whatever the save answered";
    EXPECT_EQ(port_.m_Sent.m_bSavePending, 0u);
}

TEST_F(PortCommands, StatusTriggerAndGrabAnswers) {
    camera_.stoppedFrames = 1234;
    camera_.triggerWords = {11, 22, 33};
    uint32_t frames = 0, a = 0, b = 0, status = 0;
    EXPECT_TRUE(port_.StopGrab(&frames));
    EXPECT_EQ(frames, 1234u);
    // The status word is set to a value other than the camera state to show which of the two
    // GetCameraStatus returns: it gives the state, 4.
    camera_.statusWord = 0x55;
    camera_.cameraState = 4;
    // The camera answers with three words, and the port hands out the first and the third. The
    // middle one, 22, reaches no output.
    EXPECT_TRUE(port_.GetTriggerPos(&a, &b));
    EXPECT_EQ(a, 11u);
    EXPECT_EQ(b, 33u);
    EXPECT_TRUE(port_.GetCameraStatus(status));
    EXPECT_EQ(status, 4u);
    EXPECT_TRUE(port_.Trigger());
    EXPECT_TRUE(port_.Reset());
    EXPECT_TRUE(port_.Detach());

    // Sixteen bytes carry the head and two words. The second output needs the third word, at +16,
    // so the answer is refused as a whole.
    camera_.Script({Fault::ShortAnswer, CMD_GET_TRIGGER_POSITION, 16});
    a = b = 0;
    EXPECT_FALSE(port_.GetTriggerPos(&a, &b));
    EXPECT_EQ(b, 0u);
}

// Register 0x1111 lives in the port: writing it only stores the value in m_nReg1111 and sends
// nothing. Other registers go to the camera, after their constraint if they have one.
TEST_F(PortCommands, LongRegistersWithTheLocalRegisterAndConstraints) {
    EXPECT_TRUE(port_.WriteLongRegister(0x1111, 7));
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(port_.m_Sent.m_nReg1111, 7u);

    _QV_REGISTER_CONSTRAINT constraint{0x2F0, 0x03, 0x0F};
    ASSERT_TRUE(port_.SetRegisterConstraints(&constraint, 1));
    // The rule is the same as for parameters: 0x30 with 0x0F set and 0x03 then cleared is 0x3C,
    // and the read below returns that stored value, not the 0x30 asked for.
    EXPECT_TRUE(port_.WriteLongRegister(0x2F0, 0x30));
    EXPECT_EQ(camera_.registers[0x2F0], 0x3Cu);
    uint32_t value = 0;
    EXPECT_TRUE(port_.ReadLongRegister(0x2F0, &value));
    EXPECT_EQ(value, 0x3Cu);

    camera_.Script({Fault::Status, CMD_GET_REGISTER, 4});
    // The marker shows that the output is overwritten on failure, so a caller cannot keep a
    // default in it.
    value = 99;
    EXPECT_FALSE(port_.ReadLongRegister(0x2F0, &value));
    EXPECT_EQ(value, 0u) << "a failed read gives 0";
}

// The six arguments travel from +8 to +28, and the port derives a seventh word at +32 from the
// last two. A fifth argument of 5 is repeated there. With a fifth argument of 0 the word is 1 if
// the sixth is 0 too, and 0 if the sixth is 6.
TEST_F(PortCommands, PlaybackSendsTheSeventhWordAndReadsItsStatus) {
    EXPECT_TRUE(port_.PlayBackVideo(1, 2, 3, 4, 5, 6));
    auto sent = LastSent();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Word(sent, 8 + 4 * i), static_cast<uint32_t>(i + 1));
    EXPECT_EQ(Word(sent, 32), 5u);
    EXPECT_TRUE(port_.PlayBackVideo(1, 2, 3, 4, 0, 0));
    EXPECT_EQ(Word(LastSent(), 32), 1u);
    EXPECT_TRUE(port_.PlayBackVideo(1, 2, 3, 4, 0, 6));
    EXPECT_EQ(Word(LastSent(), 32), 0u);

    camera_.playbackFrames = 900;
    camera_.playbackBytes = {1, 2};
    uint32_t word = 0;
    uint8_t b1 = 0, b2 = 0;
    EXPECT_TRUE(port_.PlayBackVideoStatus(&word, &b1, &b2));
    EXPECT_EQ(word, 900u);
    EXPECT_EQ(b1, 1);
    EXPECT_EQ(b2, 2);

    EXPECT_TRUE(port_.SetPllPhase(8, 9));
    EXPECT_EQ(Word(LastSent(), 8), 8u);
    EXPECT_EQ(Word(LastSent(), 12), 9u);
}

TEST_F(PortCommands, ClockAndTemperatureNeedStatusZero) {
    // The second and fourth words are handed out as signed numbers, so 0xFFFFFFFE reads as -2 and
    // 0xFFFFFFFF as -1. The other three stay unsigned.
    camera_.clockWords = {1, 0xFFFFFFFE, 3, 0xFFFFFFFF, 5};
    uint32_t a = 0, c = 0, e = 0;
    int b = 0, d = 0;
    EXPECT_TRUE(port_.GetTime(&a, &b, &c, &d, &e));
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(e, 5u);

    // Each temperature is two bytes: a signed whole part times 100 plus the second byte. 0xFF and
    // 0x05 give -1 * 100 + 5 = -95, and 0x28 and 0x03 give 40 * 100 + 3 = 4003. The outputs are
    // unsigned, so callers must cast to see the sign.
    camera_.temperatureBytes = {0xFF, 0x05, 0x28, 0x03};
    uint32_t t1 = 0, t2 = 0;
    EXPECT_TRUE(port_.ReadTemperature(&t1, &t2));
    EXPECT_EQ(static_cast<int32_t>(t1), -95);
    EXPECT_EQ(static_cast<int32_t>(t2), 4003);
    EXPECT_TRUE(port_.ReadTemperature(nullptr, &t2)) << "a null output is skipped";

    // A status other than 0 makes both reads fail, whatever data the answer carries.
    camera_.Script({Fault::Status, CMD_READ_TEMPERATURE, 7});
    EXPECT_FALSE(port_.ReadTemperature(&t1, &t2));
    camera_.Script({Fault::Status, CMD_GET_REAL_TIME_CLOCK, 1});
    EXPECT_FALSE(port_.GetTime(&a, &b, &c, &d, &e));
}

// GetPortBrocParameter translates the driver's number into the camera's table item before asking,
// so 43 asks for item 44. The 1024 bytes of a table arrive as 256 little-endian words.
TEST_F(PortCommands, BurstSectionTablesByDriverParameter) {
    std::array<uint8_t, 1024> table{};
    // The bytes count up and wrap at 256. Bytes 4 to 7 therefore form 0x07060504, and bytes 1020
    // to 1023, which are 0xFC to 0xFF, form 0xFFFEFDFC.
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    for (uint32_t item : {42u, 44u, 45u, 106u}) camera_.brocTables[item] = table;
    struct Case {
        QV_PARAM id;
        uint32_t item;
    };
    for (const Case& c : {Case{42, 42}, Case{43, 44}, Case{44, 45}, Case{1055, 106}}) {
        std::array<uint32_t, 256> words{};
        EXPECT_TRUE(port_.GetPortBrocParameter(c.id, words.data())) << c.id;
        EXPECT_EQ(Word(LastSent(), 8), c.item) << c.id;
        EXPECT_EQ(words[1], 0x07060504u);
        EXPECT_EQ(words[255], 0xFFFEFDFCu);
    }
    std::array<uint32_t, 256> words{};
    // An unsuitable number must be turned down before anything is sent, so the datagram count may
    // not move.
    const size_t before = Sent().size();
    // Not in the map, and in the map but not per section.
    for (QV_PARAM id : {41u, 0u, 1046u}) EXPECT_FALSE(port_.GetPortBrocParameter(id, words.data())) << id;
    EXPECT_EQ(Sent().size(), before);

    // A whole table needs 1024 bytes after the head. With 1000 in the entire answer nothing is
    // copied, not even the words that did arrive.
    camera_.Script({Fault::ShortAnswer, CMD_GET_BROC_CONFIGURATION, 1000});
    words.fill(0xABCD);
    EXPECT_FALSE(port_.GetBrocParameter(42, words.data()));
    EXPECT_EQ(words[0], 0xABCDu);
}

TEST_F(PortCommands, TimingAndCalibrationBlocksTravelAsGiven) {
    std::array<uint8_t, 40> timing{};
    for (size_t i = 0; i < timing.size(); ++i) timing[i] = static_cast<uint8_t>(0x80 + i);
    EXPECT_TRUE(port_.SendTiming(timing.data()));
    EXPECT_TRUE(std::equal(timing.begin(), timing.end(), LastSent().begin() + 8));

    std::array<uint8_t, 1536> data{};
    data.front() = 0x5A;
    data.back() = 0xA5;
    // The wire order differs from the argument order. The block number 3 is at +8, the 7 at +12
    // and the 1 at +16; the 1536 data bytes fill +20 to +1555, and the second argument, 12, comes
    // last at +1556.
    EXPECT_TRUE(port_.WriteCurrCalib(3, 12, 7, 1, data.data()));
    const auto sent = LastSent();
    EXPECT_EQ(Word(sent, 8), 3u);
    EXPECT_EQ(Word(sent, 12), 7u);
    EXPECT_EQ(Word(sent, 16), 1u);
    EXPECT_EQ(sent[20], 0x5A);
    EXPECT_EQ(sent[1555], 0xA5);
    EXPECT_EQ(Word(sent, 1556), 12u);
    // The simulated camera keeps what it took.
    const auto blocks = camera_.CurrentCalibrationBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].block, 3u);
    EXPECT_EQ(blocks[0].blocks, 12u);
    EXPECT_EQ(blocks[0].units, 7u);
    EXPECT_EQ(blocks[0].gainFlag, 1u);
    EXPECT_EQ(blocks[0].data, data);
}

// WriteClockSpeed is three exchanges: parameter 84, parameter 85, then a read of information item
// 5, whose first word is the resulting clock. If a parameter is refused the call fails.
TEST_F(PortCommands, ClockSpeedSetsMultiplierAndDividerThenReadsTheClock) {
    camera_.infoItems[5] = {90000000, 0};
    uint32_t clock = 0;
    EXPECT_TRUE(port_.WriteClockSpeed(6, 2, &clock));
    EXPECT_EQ(camera_.parameters[84], 6u);
    EXPECT_EQ(camera_.parameters[85], 2u);
    EXPECT_EQ(clock, 90000000u);

    camera_.Script({Fault::Status, CMD_SET_PARAMETER, 5});
    EXPECT_FALSE(port_.WriteClockSpeed(6, 2, &clock));
}

TEST_F(PortCommands, DebugCopiesBackWhatWasSent) {
    // The buffer really has 1025 bytes, so the length alone is the reason for the refusal.
    std::array<uint8_t, 1025> data{};
    EXPECT_FALSE(port_.Debug(0x123, 1025, data.data()));
    EXPECT_TRUE(Sent().empty()) << "more than 1024 bytes never leave";

    // Neighbouring bytes differ by 3, so an answer copied from a place 8 bytes off would not
    // match.
    for (size_t i = 0; i < 1024; ++i) data[i] = static_cast<uint8_t>(i * 3);
    const auto original = data;
    EXPECT_TRUE(port_.Debug(0x600, 1024, data.data()));
    // The datagram is a 20-byte head and 1024 data bytes. The head holds the first argument at +8
    // and zeros at +12 and +16.
    EXPECT_EQ(LastSent().size(), 1044u);
    EXPECT_EQ(Word(LastSent(), 8), 0x600u);
    EXPECT_EQ(Word(LastSent(), 12), 0u);
    EXPECT_EQ(Word(LastSent(), 16), 0u);
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 1024, data.begin()));  // echoed from +8

    EXPECT_TRUE(port_.Debug(0x200, 1024, data.data()));  // echoed from +16
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 1024, data.begin()));

    // An answer that holds less than the data asked for: refused, data untouched.
    camera_.Script({Fault::ShortAnswer, CMD_DEBUG, 100});
    data.fill(0x77);
    EXPECT_FALSE(port_.Debug(0x200, 1024, data.data()));
    EXPECT_EQ(data[0], 0x77);
}

TEST_F(PortCommands, FlashOperationReplacesTheBlockWithTheAnswer) {
    std::array<uint8_t, 2048> block{};
    block.fill(0x31);
    // The camera answers with its own block instead of the one sent. A 0x42 in the buffer can then
    // only have come from the answer, and the caller's 0x31 is lost.
    camera_.echoFlashBlock = false;
    camera_.flashAnswer.fill(0x42);
    EXPECT_TRUE(port_.FlashOperation(11, block.data()));
    EXPECT_EQ(Word(LastSent(), 8), 0x4001u) << "operation 11 travels as 0x4001";
    EXPECT_EQ(LastSent()[12], 0x31);
    EXPECT_EQ(block[0], 0x42);
    EXPECT_EQ(block[2047], 0x42);
    EXPECT_TRUE(port_.FlashOperation(7, block.data()));
    EXPECT_EQ(Word(LastSent(), 8), 7u);

    // Operation 101 carries no block, so null is allowed. It is sent as the save command and
    // settles a pending save just as StartGrab does.
    port_.m_Sent.m_bSavePending = 1;
    EXPECT_TRUE(port_.FlashOperation(101, nullptr));
    EXPECT_EQ(LastSent()[3], CMD_SAVE_CONFIGURATION);
    EXPECT_EQ(port_.m_Sent.m_bSavePending, 0u);
}

// On the slow link request and answer are both limited to 1448 bytes. The call still returns true,
// so a caller must not take the tail of the block for camera data.
TEST_F(PortCommands, FlashOperationOnTheSlowLinkCopiesOnlyWhatTheAnswerHolds) {
    port_.m_Id.m_bSlowLink = 1;
    camera_.slowLink = true;
    camera_.echoFlashBlock = false;
    camera_.flashAnswer.fill(0x42);
    std::array<uint8_t, 2048> block{};
    block.fill(0x31);
    EXPECT_TRUE(port_.FlashOperation(3, block.data()));
    EXPECT_EQ(LastSent().size(), 1448u);
    // The short datagram holds 1436 bytes of block after the 12-byte head.
    EXPECT_EQ(block[1435], 0x42);
    EXPECT_EQ(block[1436], 0x31) << "bytes the answer did not carry stay as they were";
}

TEST_F(PortCommands, FirmwareBlockIsReadOrCleared) {
    for (size_t i = 0; i < 128; ++i) camera_.fwInfo[i] = static_cast<uint8_t>(i + 1);
    EXPECT_TRUE(port_.ReadFwInfoStruct());
    EXPECT_EQ(port_.m_Id.m_abFwInfoBlock[0], 1);
    EXPECT_EQ(port_.m_Id.m_abFwInfoBlock[127], 128);
    // The buffer is larger than the block, so a length of 200 shows that the copy is capped: index
    // 127 holds the last byte and 128 keeps its 0.
    std::array<uint8_t, 200> copy{};
    EXPECT_TRUE(port_.ReadFwInfo(copy.data(), 200));
    EXPECT_EQ(copy[127], 128);
    EXPECT_EQ(copy[128], 0) << "at most 128 bytes";

    camera_.Script({Fault::ShortAnswer, CMD_GET_FIRMWARE_INFO, 100});
    EXPECT_FALSE(port_.ReadFwInfoStruct());
    EXPECT_EQ(port_.m_Id.m_abFwInfoBlock[0], 0);
    // The block is filled again first, or the clearing after the silent exchanges could not be
    // told from the one just checked.
    EXPECT_TRUE(port_.ReadFwInfoStruct());
    camera_.Script({Fault::Silence, 0, 0, 2});
    {
        const qvtest::ShortExchangeWaits shortWaits;
        EXPECT_FALSE(port_.ReadFwInfoStruct());
    }
    EXPECT_EQ(port_.m_Id.m_abFwInfoBlock[127], 0) << "a failed read clears the block";
}

// Driver parameter -> camera parameter of Get Parameter.
struct MapRow {
    QV_PARAM driverId;
    uint32_t cameraParameter;
};
// The driver number is the key. Camera parameters may repeat: 95 and 96 both lead to 111, and 139
// and 140 both to 141. A number with no row, such as 18, is not necessarily refused, because the
// port answers some itself, such as 2028.
constexpr MapRow kParameterMap[] = {
    {0, 0},      {1, 1},      {2, 2},      {3, 3},      {4, 4},      {5, 7},      {6, 5},      {7, 6},      {8, 43},
    {10, 10},    {11, 17},    {12, 18},    {13, 19},    {14, 20},    {15, 21},    {16, 22},    {17, 23},    {19, 25},
    {20, 13},    {21, 11},    {22, 12},    {23, 14},    {24, 15},    {25, 8},     {26, 9},     {27, 16},    {28, 31},
    {33, 100},   {34, 41},    {35, 26},    {36, 27},    {37, 56},    {38, 28},    {39, 29},    {40, 30},    {42, 42},
    {43, 44},    {44, 45},    {45, 101},   {46, 49},    {47, 50},    {52, 54},    {54, 57},    {55, 58},    {56, 59},
    {57, 60},    {58, 61},    {59, 62},    {60, 32},    {61, 33},    {62, 34},    {63, 35},    {64, 36},    {65, 37},
    {66, 38},    {67, 39},    {68, 40},    {69, 55},    {70, 64},    {71, 65},    {72, 66},    {73, 67},    {74, 68},
    {75, 69},    {76, 70},    {77, 72},    {78, 73},    {79, 74},    {80, 75},    {81, 76},    {82, 77},    {83, 81},
    {85, 71},    {86, 78},    {88, 82},    {89, 83},    {91, 109},   {93, 86},    {94, 97},    {95, 111},   {96, 111},
    {97, 112},   {99, 87},    {101, 90},   {102, 91},   {103, 92},   {104, 98},   {106, 102},  {107, 103},  {112, 46},
    {113, 105},  {114, 108},  {116, 500},  {117, 114},  {118, 115},  {119, 124},  {120, 126},  {123, 113},  {133, 135},
    {134, 136},  {135, 116},  {136, 137},  {137, 138},  {139, 141},  {140, 141},  {142, 142},  {1046, 93},  {1047, 88},
    {1048, 89},  {1052, 52},  {1053, 53},  {1055, 106}, {1060, 63},  {1061, 84},  {1062, 85},  {1063, 79},  {1064, 80},
    {2000, 125}, {2012, 501}, {2013, 502}, {2014, 503}, {2018, 132}, {2020, 129}, {2023, 117}, {2036, 140}, {2037, 504},
    {2039, 506},
};

TEST_F(PortCommands, PortParametersMapToCameraParameters) {
    port_.m_Id.m_nModel = 20;  // temperatures too go through Get Parameter on this model
    for (const auto& row : kParameterMap) {
        // Each camera parameter gets a value of its own, for example 431 for parameter 43, so a
        // wrong translation shows in the value as well as in the request.
        camera_.parameters[row.cameraParameter] = row.cameraParameter * 10 + 1;
        uint32_t value = 0;
        EXPECT_TRUE(port_.GetPortParameter(row.driverId, &value)) << row.driverId;
        EXPECT_EQ(Word(LastSent(), 8), row.cameraParameter) << row.driverId;
        EXPECT_EQ(value, row.cameraParameter * 10 + 1) << row.driverId;
    }
}

TEST_F(PortCommands, PortParametersAnsweredWithoutGetParameter) {
    uint32_t value = 0x5555;
    EXPECT_FALSE(port_.GetPortParameter(18, &value)) << "not in the map";
    EXPECT_EQ(value, 0x5555u);

    // Each 64-bit counter is read as two parameters, low half first. 2028 and 2029 give 9 and 7
    // for the segments received, and 2030 and 2031 give 4 and 3 for those resent.
    port_.m_Stats.m_nSegsReceived = 0x0000000700000009ull;
    port_.m_Stats.m_nSegsResent = 0x0000000300000004ull;
    const uint32_t expected[] = {9, 7, 4, 3};
    for (uint32_t id = 2028; id <= 2031; ++id) {
        EXPECT_TRUE(port_.GetPortParameter(id, &value));
        EXPECT_EQ(value, expected[id - 2028]) << id;
    }
    EXPECT_TRUE(Sent().empty());

    // Temperatures of models 27 to 45 come from Read Temperature.
    camera_.temperatureBytes = {0x01, 0x02, 0x03, 0x04};
    // The model number selects the command. Bytes 1 and 2 make 102, which serves both the board
    // temperature and the first temperature, and bytes 3 and 4 make 304.
    port_.m_Id.m_nModel = 30;
    EXPECT_TRUE(port_.GetPortParameter(QVP_BOARD_TEMP, &value));
    EXPECT_EQ(value, 102u);
    EXPECT_TRUE(port_.GetPortParameter(QVP_TEMPERATURE1, &value));
    EXPECT_EQ(value, 102u);
    EXPECT_TRUE(port_.GetPortParameter(QVP_TEMPERATURE2, &value));
    EXPECT_EQ(value, 304u);
    EXPECT_EQ(LastSent()[3], CMD_READ_TEMPERATURE);

    // A failed Get Parameter still stores 0.
    camera_.Script({Fault::Status, CMD_GET_PARAMETER, 2});
    // The marker separates two kinds of failure: an unknown number leaves the output as it was,
    // while a refused Get Parameter overwrites it with 0.
    value = 0x5555;
    EXPECT_FALSE(port_.GetPortParameter(QVP_GAIN, &value));
    EXPECT_EQ(value, 0u);
}

}  // namespace
