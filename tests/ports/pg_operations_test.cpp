// The P transport's camera operations against the in-process camera: the bytes
// each command carries, what each reads from the answers, the limits a caller's
// length meets, the errors that reach the port's error code, and the directed
// broadcast of the address commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/pg_test_port.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/short_exchange_waits.h"

namespace {

using qvsim::Datagram;
using qvsim::Fault;
using qvtest::CTestPGPort;
using qvtest::Word;

// Each test gets a new camera and a port linked to it in process, so the commands a test sends are
// recorded in camera_ and can be read back byte by byte. A test that needs another model or
// another fault per case builds its own camera and port inside its loop instead.
class PTransport : public testing::Test {
protected:
    void SetUp() override {
        qvtest::MakePCamera(camera_);
        // The subnet link leads back to the port's own channel, so a command sent by directed
        // broadcast reaches the same camera_ as a direct one and Last() sees both. Without this
        // function the test port reports GE_RC_SOCKET for an adapter's link and the address
        // commands could not go out.
        port_.subnet = [this](const _NET_AD_DESCR&, int*) {
            return std::unique_ptr<CCommandChannel>(new qvsim::CChannelRef(port_.Channel()));
        };
    }

    // The record carries the MAC 0x001A / 0x2B3C4D5E, which is what the address commands are
    // expected to send at +20 and +16 to name the camera they are meant for.
    _QV_ENUMITEMEX Record(uint32_t model = 19) const { return qvtest::SimCameraRecord(model, 0xB0000); }
    // Returns a copy of the newest command, or an empty datagram when none was sent. Check the
    // size before indexing into it.
    Datagram Last() const {
        const auto commands = camera_.Commands();
        return commands.empty() ? Datagram{} : commands.back();
    }

    qvtest::FakeInterfaces interfaces_{{qvtest::Interface("eth0", 0xC6120001, 0xFFFFFF00, 1)}};
    qvsim::CSimCamera camera_;
    CTestPGPort port_{camera_};
};

// A payload word at its offset.
struct At {
    // Counted from the start of the datagram, header included, so the first payload word is at 8.
    size_t offset;
    uint32_t value;
};

// One operation and the datagram it must produce. The length is that of the whole datagram: it is
// compared both with the length field in the header and with the number of bytes sent. An
// operation without a payload therefore has length 8.
struct PayloadCase {
    const char* operation;
    std::function<bool(CTestPGPort&, _QV_ENUMITEMEX&)> run;
    uint8_t code;
    uint16_t length;
    std::vector<At> words;
    std::vector<std::pair<size_t, std::string>> bytes;  // bytes at an offset
};

// Runs the operations one after another on the same port and takes the last command apart after
// each. An operation that sends more than one command is judged by its final one.
TEST_F(PTransport, EveryOperationSendsItsPayload) {
    // These buffers are static so that the lambdas of the table, which capture nothing, can name
    // them. They keep their contents from case to case: size, for one, is both the length sent and
    // the place for the answer, so it holds 4096 only until OpenFlashMemory has run.
    static uint32_t size = 4096;
    static uint8_t page[2048], block[1280], scan[771], params[60];
    static uint32_t dacs[3] = {1111, 2222, 3333};
    static uint8_t join[65] = {'Y'};
    static uint32_t value = 0;
    static _VENDOR_INFO identity{};
    identity.nSerialNo = 0x01020304;
    // Some operations share a code and differ in their words: OpenGrab and CloseGrab both send
    // 0x09 with 4 or 8 at +8, and the name and comment writes both send 0x03 with 50 or 200 there.
    // OpenFlashMemory splits its first argument, so 0x00020001 goes out as 0x0001 at +8 and 0x0002
    // at +16. Writes have a fixed size whatever the caller gives: three flash bytes still make 16
    // + 2048 = 2064. Expected texts are built with an explicit length so that the zeros after them
    // are compared too.
    const std::vector<PayloadCase> cases = {
        {"GetStatus2", [](CTestPGPort& p, auto&) { return p.GetStatus2(&value); }, 0x0E, 8, {}, {}},
        {"GetLatestFrameIndex", [](CTestPGPort& p, auto&) { return p.GetLatestFrameIndex(&value); }, 0x0D, 8, {}, {}},
        {"OpenFlashMemory",
         [](CTestPGPort& p, auto&) { return p.OpenFlashMemory(0x00020001, &size, 0xFFFFFFFF, 0); },
         0x13,
         24,
         {{8, 0x0001}, {12, 4096}, {16, 0x0002}, {20, 0xFFFFFFFF}},
         {}},
        {"CloseFlashMemory", [](CTestPGPort& p, auto&) { return p.CloseFlashMemory(); }, 0x16, 8, {}, {}},
        {"ReadFlashMemoryBlocks",
         [](CTestPGPort& p, auto&) { return p.ReadFlashMemoryBlocks(7, 2048, page) == 1; },
         0x15,
         16,
         {{8, 2048}, {12, 7}},
         {}},
        {"WriteFlashMemoryBlocks",
         [](CTestPGPort& p, auto&) { return p.WriteFlashMemoryBlocks(9, 3, const_cast<char*>("abc")); },
         0x14,
         2064,
         {{8, 3}, {12, 9}},
         {{16, std::string("abc\0\0", 5)}}},
        {"FlushSensor", [](CTestPGPort& p, auto&) { return p.FlushSensor(); }, 0xCB, 8, {}, {}},
        {"OpenGrab",
         [](CTestPGPort& p, auto&) { return p.OpenGrab(5, 0, 0); },
         0x09,
         20,
         {{8, 4}, {12, 0}, {16, 5}},
         {}},
        {"CloseGrab", [](CTestPGPort& p, auto&) { return p.CloseGrab(0); }, 0x09, 20, {{8, 8}, {12, 0}, {16, 0}}, {}},
        {"ReadADCMemory", [](CTestPGPort& p, auto&) { return p.ReadADCMemory(block, 1280); }, 0xC3, 8, {}, {}},
        {"WriteADCMemory",
         [](CTestPGPort& p, auto&) { return p.WriteADCMemory(const_cast<char*>("ADCDATA"), 7); },
         0xC4,
         1292,
         {{8, 7}},
         {{12, std::string("ADCDATA\0", 8)}}},
        {"WriteDACs",
         [](CTestPGPort& p, auto&) { return p.WriteDACs(dacs, 3); },
         0xC2,
         272,
         {{8, 3}, {12, 3300}, {16, 1111}, {20, 2222}, {24, 3333}, {28, 0}},
         {}},
        {"ReadWriteSensorRegs read",
         [](CTestPGPort& p, auto&) { return p.ReadWriteSensorRegs(0, block, 256); },
         0xC5,
         8,
         {},
         {}},
        {"ReadWriteSensorRegs write",
         [](CTestPGPort& p, auto&) { return p.ReadWriteSensorRegs(1, const_cast<char*>("REGS"), 4); },
         0xC6,
         268,
         {{8, 4}},
         {{12, std::string("REGS\0", 5)}}},
        {"ReadWriteEEPROM write",
         [](CTestPGPort& p, auto&) { return p.ReadWriteEEPROM(1, &identity, sizeof identity); },
         0xC1,
         2056,
         {{16, 0x01020304}, {8 + 512, 0}},
         {}},
        {"ReadWriteCameraComment read",
         [](CTestPGPort& p, auto&) { return p.ReadWriteCameraComment(0, page); },
         0x02,
         12,
         {{8, 200}},
         {}},
        {"ReadWriteCameraComment write",
         [](CTestPGPort& p, auto&) { return p.ReadWriteCameraComment(1, const_cast<char*>("bay 4")); },
         0x03,
         268,
         {{8, 200}},
         {{12, std::string("bay 4\0", 6)}}},
        {"WriteCameraName",
         [](CTestPGPort& p, auto&) { return p.WriteCameraName("left"); },
         0x03,
         268,
         {{8, 50}},
         {{12, std::string("left\0", 5)}}},
        {"SetIpAddress",
         [](CTestPGPort& p, _QV_ENUMITEMEX& r) { return p.SetIpAddress(&r, 0xC6120063, 0xFFFF0000); },
         0x17,
         24,
         {{8, 0xC6120063}, {12, 0xFFFF0000}, {16, 0x2B3C4D5E}, {20, 0x001A}},
         {}},
        {"SetDefaultGw",
         [](CTestPGPort& p, _QV_ENUMITEMEX& r) { return p.SetDefaultGw(&r, 0xC61200FE); },
         0x1F,
         24,
         {{8, 0xC61200FE}, {12, 0}, {16, 0x2B3C4D5E}, {20, 0x001A}},
         {}},
        {"WiFiEnumAccessPoints",
         [](CTestPGPort& p, _QV_ENUMITEMEX& r) { return p.WiFiEnumAccessPoints(&r, scan); },
         0x24,
         8,
         {},
         {}},
        {"WiFiSendCommand join",
         [](CTestPGPort& p, _QV_ENUMITEMEX& r) { return p.WiFiSendCommand(&r, 0, join); },
         0x25,
         74,
         {},
         {{8, "Y"}}},
        {"WiFiSendCommand disconnect",
         [](CTestPGPort& p, _QV_ENUMITEMEX& r) { return p.WiFiSendCommand(&r, 1, params); },
         0x26,
         8,
         {},
         {}},
        {"WiFiSendCommand query",
         [](CTestPGPort& p, _QV_ENUMITEMEX& r) { return p.WiFiSendCommand(&r, 2, params); },
         0x28,
         8,
         {},
         {}},
        {"GetErrorCode", [](CTestPGPort& p, auto&) { return p.GetErrorCode() == 0; }, 0x18, 8, {}, {}},
        {"GetVendorInfo", [](CTestPGPort& p, auto&) { return p.GetVendorInfo(&identity); }, 0xC0, 8, {}, {}},
        {"ReadLongRegister",
         [](CTestPGPort& p, auto&) { return p.ReadLongRegister(1012, &value); },
         0xCC,
         12,
         {{8, 1012}},
         {}},
        {"WriteLongRegister",
         [](CTestPGPort& p, auto&) { return p.WriteLongRegister(960, 77); },
         0xCD,
         16,
         {{8, 960}, {12, 77}},
         {}},
        {"GetTotRecFrames", [](CTestPGPort& p, auto&) { return p.GetTotRecFrames(&value); }, 0xCC, 12, {{8, 224}}, {}},
    };
    // Taken before the first case, so that the cases following the ReadWriteEEPROM write still
    // meet the camera's original identity and not the nearly empty one written from this test.
    const auto identityRecord = camera_.vendorInfo;
    for (const PayloadCase& c : cases) {
        camera_.vendorInfo = identityRecord;  // an identity write replaces it
        _QV_ENUMITEMEX record = Record();
        EXPECT_TRUE(c.run(port_, record)) << c.operation;
        const Datagram sent = Last();
        // This stops the test where the checks below would index past the end: an operation that
        // sent nothing leaves Last() empty.
        ASSERT_GE(sent.size(), 8u) << c.operation;
        // The header checked here has the marker at 0, the flags at 2, the code at 3 and the
        // little-endian length at 4. The sequence id at 6 is left out because it changes from
        // command to command.
        EXPECT_EQ(sent[0], 1) << c.operation << ": marker";
        EXPECT_EQ(sent[2], CMDF_BASE) << c.operation << ": flags";
        EXPECT_EQ(sent[3], c.code) << c.operation;
        EXPECT_EQ(LoadLE16(&sent[4]), c.length) << c.operation << ": length field";
        EXPECT_EQ(sent.size(), c.length) << c.operation << ": bytes sent";
        for (const At& at : c.words) EXPECT_EQ(Word(sent, at.offset), at.value) << c.operation << " +" << at.offset;
        for (const auto& [offset, text] : c.bytes)
            EXPECT_EQ(std::string(sent.begin() + offset, sent.begin() + offset + text.size()), text)
                << c.operation << " +" << offset;
    }
}

// The port translates some register numbers by model before sending them, and the caller keeps
// using the common numbers. A new register or model belongs in this table together with a case
// that must stay untranslated.
TEST_F(PTransport, TrMiniCamerasKeepTheirRegistersElsewhere) {
    struct Case {
        uint32_t model;
        bool write;
        uint32_t reg, sent;
    };
    // The translation depends on model, register and direction. On model 44 a write to 960 goes to
    // 0x840000BC, but a read of 960 is sent unchanged, while a read of 1012 becomes 0x8400012C. A
    // write to 972 passes through on the same model, and model 27 keeps both 960 and 1012 as they
    // are.
    const Case cases[] = {
        {44, true, 960, 0x840000BC}, {27, true, 960, 960},        {37, true, 928, 0x840000B0},
        {41, true, 932, 0x840000B4}, {42, true, 936, 0x840000B8}, {43, true, 964, 0x840000C0},
        {45, true, 968, 0x840000C4}, {44, true, 976, 0x840000D0}, {44, true, 980, 0x840000C8},
        {44, true, 984, 0x840000CC}, {44, true, 972, 972},        {44, false, 1012, 0x8400012C},
        {27, false, 1012, 1012},     {44, false, 960, 960},
    };
    for (const Case& c : cases) {
        qvsim::CSimCamera camera;
        CTestPGPort port(camera);
        port.m_Id.m_nModel = c.model;
        uint32_t value = 0;
        EXPECT_TRUE(c.write ? port.WriteLongRegister(c.reg, 5) : port.ReadLongRegister(c.reg, &value));
        EXPECT_EQ(Word(camera.Commands().back(), 8), c.sent) << "model " << c.model << " register " << c.reg;
    }
    // Recorded frames are counted in another register on the TR-M cameras.
    for (uint32_t model : {37u, 41u, 42u, 43u, 44u, 45u}) {
        qvsim::CSimCamera camera;
        CTestPGPort port(camera);
        port.m_Id.m_nModel = model;
        // Only this register is given a count, so 321 can come back only if the port asks here and
        // not at 224, the register that the payload test expects from GetTotRecFrames.
        camera.registers[0x840000A8] = 321;
        uint32_t frames = 0;
        EXPECT_TRUE(port.GetTotRecFrames(&frames));
        EXPECT_EQ(frames, 321u) << model;
    }
}

// Each answer is filled with distinct values first, so a field read from the wrong offset gives a
// wrong number and not a lucky match.
TEST_F(PTransport, OperationsReadTheirAnswersWhereTheCameraPutsThem) {
    camera_.statusWord = 0x0102;
    camera_.cameraState = 3;
    uint32_t status = 0;
    ASSERT_TRUE(port_.GetStatus2(&status));
    // The result joins two values of the answer: the camera state 3 in the upper half and the
    // status word 0x0102 in the lower, 3 << 16 | 0x0102.
    EXPECT_EQ(status, 0x00030102u);

    camera_.triggerWords = {11, 22, 33};  // +8, +12, +16
    uint32_t index = 0;
    ASSERT_TRUE(port_.GetLatestFrameIndex(&index));
    // Of the three words 11, 22 and 33, the index is the one at +12. Reading a word too early or
    // too late would give 11 or 33.
    EXPECT_EQ(index, 22u);

    camera_.flashAreaSize = 0x8000;
    uint32_t size = 0;
    ASSERT_TRUE(port_.OpenFlashMemory(1, &size, 0xFFFFFFFF, 0));
    EXPECT_EQ(size, 0x8000u);

    auto& page = camera_.flashPages[3];
    // Multiplying by 7 gives 256 different byte values before the pattern repeats, so a page
    // copied with a shift of a few bytes, such as one that includes part of the header, does not
    // compare equal.
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 7);
    uint8_t read[2048] = {};
    ASSERT_EQ(port_.ReadFlashMemoryBlocks(3, 2048, read), 1);
    EXPECT_EQ(memcmp(read, page.data(), 2048), 0);

    for (size_t i = 0; i < camera_.adc.size(); ++i) camera_.adc[i] = static_cast<uint8_t>(i + 1);
    uint8_t adc[1280] = {};
    ASSERT_TRUE(port_.ReadADCMemory(adc, 1280));
    EXPECT_EQ(memcmp(adc, camera_.adc.data(), 1280), 0);

    camera_.sensorRegisters.fill(0x5A);
    uint8_t regs[256] = {};
    ASSERT_TRUE(port_.ReadWriteSensorRegs(0, regs, 256));
    EXPECT_EQ(regs[0], 0x5A);
    EXPECT_EQ(regs[255], 0x5A);

    camera_.comment = "north gate";
    char comment[256];
    // The buffer is filled with a non-zero byte so that the string comparison succeeds only if the
    // port writes the terminator itself.
    memset(comment, 'x', sizeof comment);
    ASSERT_TRUE(port_.ReadWriteCameraComment(0, comment));
    EXPECT_STREQ(comment, "north gate");

    // A list longer than one command can ask for is fetched in parts of at most 512 entries: 1200
    // becomes 512 from 0, 512 from 512 and 176 from 1024. Each command carries its first index at
    // +8 and its count at +12, and the parts must land one behind the other in the caller's list.
    for (uint32_t i = 0; i < 1200; ++i) camera_.frameAddresses.push_back(0x10000 + i);
    std::vector<uint32_t> list(1200);
    ASSERT_TRUE(port_.GetAddressList(0, 1200, list.data()));
    EXPECT_EQ(list[0], 0x10000u);
    EXPECT_EQ(list[1199], 0x10000u + 1199);
    const auto asked = qvtest::CommandsWithCode(camera_, CMD_GET_ADDRESS_LIST);
    ASSERT_EQ(asked.size(), 3u);
    const uint32_t firsts[] = {0, 512, 1024}, counts[] = {512, 512, 176};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Word(asked[i], 8), firsts[i]);
        EXPECT_EQ(Word(asked[i], 12), counts[i]);
    }

    _QV_ENUMITEMEX record = Record();
    for (size_t i = 0; i < camera_.wifiScan.size(); ++i) camera_.wifiScan[i] = static_cast<uint8_t>(i);
    uint8_t scan[771] = {};
    ASSERT_TRUE(port_.WiFiEnumAccessPoints(&record, scan));
    EXPECT_EQ(memcmp(scan, camera_.wifiScan.data(), 771), 0);

    for (size_t i = 0; i < camera_.wifiParameters.size(); ++i)
        camera_.wifiParameters[i] = static_cast<uint8_t>(100 + i);
    uint8_t params[60] = {};
    // Command 7 takes the query's path, as command 2 does: it fills params with the camera's
    // connection parameters. The caller's buffer must hold 60 bytes.
    ASSERT_TRUE(port_.WiFiSendCommand(&record, 7, params));
    EXPECT_EQ(memcmp(params, camera_.wifiParameters.data(), 60), 0) << "56 bytes from +8, then the word at +64";

    // The join block is exactly 65 bytes and reaches the camera unchanged. The descending values
    // make a shifted or shortened copy show up in the comparison.
    uint8_t join[65];
    for (size_t i = 0; i < sizeof join; ++i) join[i] = static_cast<uint8_t>(200 - i);
    ASSERT_TRUE(port_.WiFiSendCommand(&record, 0, join));
    EXPECT_EQ(memcmp(camera_.wifiJoin.data(), join, 65), 0);
    EXPECT_TRUE(camera_.wifiConnected);
    // Disconnecting sends a bare header, so no parameter block is needed and null is accepted. It
    // has to follow the join, or the flag would be false from the start.
    ASSERT_TRUE(port_.WiFiSendCommand(&record, 1, nullptr));
    EXPECT_FALSE(camera_.wifiConnected);

    uint32_t dacs[2] = {500, 600};
    ASSERT_TRUE(port_.WriteDACs(dacs, 2));
    EXPECT_EQ(camera_.dacs, (std::vector<uint32_t>{500, 600}));
}

TEST_F(PTransport, TheIdentityRecordReadForTheDriverIsAdjusted) {
    // The words are changed in the camera's stored record, and the checks look at what the caller
    // receives: model 18 and no-compression 0, neither of them a value stored here. The serial
    // number, which this test leaves alone, must come through as it is.
    StoreLE16(&camera_.vendorInfo[20], 24);
    StoreLE16(&camera_.vendorInfo[212], 80);
    StoreLE16(&camera_.vendorInfo[398], 1);
    _VENDOR_INFO info{};
    ASSERT_TRUE(port_.ReadWriteEEPROM(0, &info, sizeof info));
    EXPECT_EQ(info.wModel, 18);
    EXPECT_EQ(info.wNoCompression, 0);
    EXPECT_EQ(info.nSerialNo, 12345u);
}

// ---- limits of a caller's lengths ----

TEST_F(PTransport, CallerLengthsStopAtTheDatagramsOfTheirCommands) {
    // Longer than the data part of any command below, and used as source for the writes and as
    // destination for the flash read.
    std::vector<uint8_t> big(5000, 0xEE);
    struct Case {
        const char* operation;
        std::function<bool()> run;
        uint8_t code;
        size_t lengthAt;
        uint32_t sentLength;
        uint16_t datagram;
    };
    static uint32_t manyDacs[100];
    for (uint32_t i = 0; i < 100; ++i) manyDacs[i] = i;
    // The length word must hold the shortened length, not the caller's, and the datagram must stay
    // at its fixed size: 16 + 2048 = 2064 for flash, 12 + 1280 = 1292 for the ADC, 12 + 256 = 268
    // for the sensor registers and 16 + 64 * 4 = 272 for the DACs. The flash read sends 16 bytes
    // because its length is only a request. It stays last in the table, since the check after the
    // loop looks at it through Last().
    const Case cases[] = {
        {"WriteFlashMemoryBlocks", [&] { return port_.WriteFlashMemoryBlocks(0, 5000, big.data()); }, 0x14, 8, 2048,
         2064},
        {"WriteADCMemory", [&] { return port_.WriteADCMemory(big.data(), 5000); }, 0xC4, 8, 1280, 1292},
        {"ReadWriteSensorRegs", [&] { return port_.ReadWriteSensorRegs(1, big.data(), 5000); }, 0xC6, 8, 256, 268},
        {"WriteDACs", [&] { return port_.WriteDACs(manyDacs, 100); }, 0xC2, 8, 64, 272},
        {"ReadFlashMemoryBlocks", [&] { return port_.ReadFlashMemoryBlocks(0, 5000, big.data()) == 1; }, 0x15, 8, 2048,
         16},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.run()) << c.operation;
        const Datagram sent = Last();
        EXPECT_EQ(sent[3], c.code) << c.operation;
        EXPECT_EQ(Word(sent, c.lengthAt), c.sentLength) << c.operation;
        EXPECT_EQ(sent.size(), c.datagram) << c.operation;
    }
    EXPECT_EQ(Word(Last(), 8), 2048u);
    EXPECT_EQ(camera_.dacs.size(), 64u);
    // Each value equals its index, so 63 at the end shows that the first 64 of the 100 entries
    // were kept, in order.
    EXPECT_EQ(camera_.dacs[63], 63u);
}

TEST_F(PTransport, ReadsFillNoMoreOfTheCallersBufferThanTheAnswerCarries) {
    struct Case {
        const char* operation;
        std::function<bool(uint8_t*)> run;
        size_t filled;
    };
    camera_.adc.fill(0x11);
    camera_.sensorRegisters.fill(0x22);
    camera_.flashPages[0].fill(0x33);
    const Case cases[] = {
        {"ReadADCMemory", [&](uint8_t* b) { return port_.ReadADCMemory(b, 3000); }, 1280},
        {"ReadWriteSensorRegs", [&](uint8_t* b) { return port_.ReadWriteSensorRegs(0, b, 3000); }, 256},
        {"ReadFlashMemoryBlocks", [&](uint8_t* b) { return port_.ReadFlashMemoryBlocks(0, 3000, b) == 1; }, 2048},
    };
    for (const Case& c : cases) {
        // 0xEE marks bytes nobody has written, which is why the camera's data is filled with other
        // values. The byte at filled - 1 must have changed and the one at filled must not: for the
        // ADC these are 1279 and 1280, although the caller allowed 3000.
        std::vector<uint8_t> buffer(3000, 0xEE);
        EXPECT_TRUE(c.run(buffer.data())) << c.operation;
        EXPECT_NE(buffer[c.filled - 1], 0xEE) << c.operation;
        EXPECT_EQ(buffer[c.filled], 0xEE) << c.operation << ": written past what the command carries";
    }
}

TEST_F(PTransport, TextsAreCutToTheirFieldAndAlwaysTerminated) {
    const std::string longText(300, 'n');
    ASSERT_TRUE(port_.WriteCameraName(longText.c_str()));
    // The field is 256 bytes, so 300 characters are cut to 255 and a terminator. The datagram is
    // 12 + 256 = 268 bytes, the same as for a short name.
    EXPECT_EQ(camera_.name, std::string(255, 'n')) << "the field keeps its terminator";
    EXPECT_EQ(Last().size(), 268u);
    ASSERT_TRUE(port_.ReadWriteCameraComment(1, const_cast<char*>(longText.c_str())));
    EXPECT_EQ(camera_.comment, std::string(255, 'n'));

    camera_.comment = std::string(256, 'c');  // fills the camera's field without a terminator
    // Larger than the 256 bytes a comment read may fill, so that a write beyond them lands inside
    // the array and can be seen. The terminator takes the place of the last character, at index
    // 255, hence a length of 255.
    char text[300];
    memset(text, 'x', sizeof text);
    ASSERT_TRUE(port_.ReadWriteCameraComment(0, text));
    EXPECT_EQ(strlen(text), 255u);
    EXPECT_EQ(text[256], 'x') << "written past the comment's 256 bytes";
}

TEST_F(PTransport, AFailedAdcWriteIsTraced) {
    qvtest::TempDir tmp;
    port_.EnableTrace(1, tmp.Path("port.log").c_str(), 1);
    uint8_t adc[16] = {};
    // This write succeeds and must leave no error line, so the single line counted at the end
    // belongs to the failed one.
    EXPECT_TRUE(port_.WriteADCMemory(adc, sizeof adc));
    camera_.Script({Fault::Status, CMD_SET_ADC, 5});
    EXPECT_FALSE(port_.WriteADCMemory(adc, sizeof adc));
    // The trace is written under a numbered name: port.log given to EnableTrace becomes
    // port_0000000001.log.
    const auto lines = qvtest::ReadTraceMessages(tmp.Path("port_0000000001.log"));
    EXPECT_EQ(qvtest::CountStartingWith(lines, "ERR: Write ADC Memory"), 1);
}

// ---- the 10/100 link ----

TEST_F(PTransport, SlowLinkSplitsFlashPagesAndAsksForShortAnswers) {
    // Port and camera each have a flag for the slow link, and both are set so that the commands
    // and the simulated answers follow the same rules.
    port_.m_Id.m_bSlowLink = 1;
    camera_.slowLink = true;
    auto& page = camera_.flashPages[4];
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i ^ 0x5A);
    std::vector<uint8_t> read(2048, 0);
    ASSERT_EQ(port_.ReadFlashMemoryBlocks(4, 2048, read.data()), 1);
    EXPECT_EQ(memcmp(read.data(), page.data(), 2048), 0) << "1440 bytes, then 608 at offset 1440";
    auto reads = qvtest::CommandsWithCode(camera_, CMD_READ_FLASH_MEMORY);
    ASSERT_EQ(reads.size(), 2u);
    // The halves of a page are told apart only by a flag added to CMDF_BASE. On the normal link
    // the flags are CMDF_BASE alone, as the payload test checks.
    EXPECT_EQ(reads[0][2], CMDF_BASE | CMDF_SPLIT_FIRST);
    EXPECT_EQ(reads[1][2], CMDF_BASE | CMDF_SPLIT_SECOND);

    std::vector<uint8_t> data(2048);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 3);
    ASSERT_TRUE(port_.WriteFlashMemoryBlocks(6, 2048, data.data()));
    EXPECT_EQ(memcmp(camera_.flashPages[6].data(), data.data(), 2048), 0);
    auto writes = qvtest::CommandsWithCode(camera_, CMD_WRITE_FLASH_MEMORY);
    ASSERT_EQ(writes.size(), 2u);
    // A written page is halved evenly, unlike a read one: 16 bytes before the data plus 1024 of
    // data. The length word of the second half still gives the whole page, 2048, not the size of
    // the half.
    EXPECT_EQ(writes[0].size(), 1040u);
    EXPECT_EQ(writes[0][2], CMDF_BASE | CMDF_SPLIT_FIRST);
    EXPECT_EQ(writes[1][2], CMDF_BASE | CMDF_SPLIT_SECOND);
    EXPECT_EQ(Word(writes[1], 8), 2048u);

    _VENDOR_INFO info{};
    ASSERT_TRUE(port_.GetVendorInfo(&info));
    // Last() is the final command of the call, so the identity record is asked for with the
    // first-part flag and no second part follows.
    EXPECT_EQ(Last()[2], CMDF_BASE | CMDF_SPLIT_FIRST);
}

// The result of a flash read is not a plain yes or no: 1 means delivered, 129 and 130 mean
// delivered with that status, and 0 means nothing came. A caller that accepts only 1 throws away
// pages that did arrive.
TEST_F(PTransport, FlashPagesDeliveredWithAWarningOrAnErrorCountWithTheirStatus) {
    camera_.flashPages[2].fill(0x77);
    struct Case {
        uint32_t status;
        int result;
    };
    const Case cases[] = {{129, 129}, {130, 130}};
    for (const Case& c : cases) {
        camera_.Script({Fault::Status, CMD_READ_FLASH_MEMORY, c.status});
        std::vector<uint8_t> read(2048, 0);
        EXPECT_EQ(port_.ReadFlashMemoryBlocks(2, 2048, read.data()), c.result) << c.status;
        EXPECT_EQ(read[0], 0x77) << "the page is delivered all the same";
        EXPECT_EQ(read[2047], 0x77);
    }
    // Two silences use up both tries of the normal link. With one, the second try would be
    // answered and the read would succeed.
    camera_.Script({Fault::Silence, CMD_READ_FLASH_MEMORY, 0, 2});
    std::vector<uint8_t> read(2048, 0);
    const qvtest::ShortExchangeWaits shortWaits;
    EXPECT_EQ(port_.ReadFlashMemoryBlocks(2, 2048, read.data()), 0) << "no answer";
}

// ---- errors ----

TEST_F(PTransport, TheCamerasHardwareErrorBecomesThePortError) {
    struct Case {
        uint32_t cameraCode;
        uint32_t portError;
    };
    // The port has its own numbering and it is not one to one: 10004 and 10005 both become 8.
    // 10002 stands right after a case that gave 9 and must yield 0, so an earlier camera error is
    // not carried over into the next call.
    const Case cases[] = {{10000, 4}, {10001, 5}, {10003, 7}, {10004, 8}, {10005, 8}, {10006, 9}, {10002, 0}};
    for (const Case& c : cases) {
        camera_.hardwareError = c.cameraCode;
        EXPECT_EQ(port_.GetErrorCode(), c.portError) << c.cameraCode;
    }
    // A camera without an error, or one that does not answer, leaves the port's own code.
    camera_.hardwareError = 0;
    port_.SetErrorCode(PO_ERR_GE_SLOW_LINK);
    EXPECT_EQ(port_.GetErrorCode(), static_cast<uint32_t>(PO_ERR_GE_SLOW_LINK));
    camera_.Script({Fault::Silence, CMD_GET_HARDWARE_ERROR_CODE, 0, 2});
    const qvtest::ShortExchangeWaits shortWaits;
    EXPECT_EQ(port_.GetErrorCode(), static_cast<uint32_t>(PO_ERR_GE_SLOW_LINK));
}

// Only silence makes the port send again. Any answer ends the exchange, even one with an error
// status or a wrong sequence id, so the command is sent once in those cases.
TEST_F(PTransport, RetriesAndStatusesOfTheCommandExchange) {
    struct Case {
        const char* what;
        qvsim::FaultRule rule;
        bool slow;
        bool done;
        size_t sent;
        uint32_t waitDivisor;  // only where no try is answered: a try the camera answers waits its whole wait
    };
    // The last number of a rule is how often the fault strikes. Nine is more than the two tries of
    // the normal link and the five of the slow one, so the camera stays silent to the end, whereas
    // one lets the second try through.
    const Case cases[] = {
        {"status 5: no retry", {Fault::Status, CMD_FLUSH_SENSOR_DATA, 5, 1}, false, false, 1, 1},
        {"status 9: no retry", {Fault::Status, CMD_FLUSH_SENSOR_DATA, 9, 1}, false, false, 1, 1},
        {"silent once: the second try answers", {Fault::Silence, CMD_FLUSH_SENSOR_DATA, 0, 1}, false, true, 2, 1},
        {"silent: two tries", {Fault::Silence, CMD_FLUSH_SENSOR_DATA, 0, 9}, false, false, 2, 1000},
        {"silent on the 10/100 link: five tries", {Fault::Silence, CMD_FLUSH_SENSOR_DATA, 0, 9}, true, false, 5, 1000},
        {"wrong sequence id: no retry", {Fault::WrongSequence, CMD_FLUSH_SENSOR_DATA, 3, 1}, false, false, 1, 1},
    };
    for (const Case& c : cases) {
        const qvtest::ShortExchangeWaits waits(c.waitDivisor);
        qvsim::CSimCamera camera;
        CTestPGPort port(camera);
        port.m_Id.m_bSlowLink = c.slow ? 1 : 0;
        camera.Script(c.rule);
        EXPECT_EQ(port.FlushSensor(), c.done) << c.what;
        EXPECT_EQ(qvtest::CommandsWithCode(camera, CMD_FLUSH_SENSOR_DATA).size(), c.sent) << c.what;
        // ErrorCode() is asked here and not GetErrorCode(), which sends the camera a command of
        // its own and lets the camera's hardware error take precedence.
        EXPECT_EQ(port.ErrorCode(), 0u) << c.what << ": only a lost camera sets the port error";
    }
}

TEST_F(PTransport, ALostCameraFailsEveryCommandAtOnceWithTheDisconnectedError) {
    // From here on commands fail before anything is sent. The check for an empty command list has
    // to come before CheckStatus, which is exempt and does reach the camera. GetErrorCode cannot
    // ask the camera either, so it returns the port's own code.
    port_.SetDisconnected(true);
    EXPECT_FALSE(port_.FlushSensor());
    EXPECT_TRUE(camera_.Commands().empty());
    EXPECT_EQ(port_.GetErrorCode(), static_cast<uint32_t>(PO_ERR_GE_DISCONNECTED));
    EXPECT_EQ(port_.CheckStatus(1), qvport::kCameraAnswered) << "the status poll still goes out";
}

// ---- the directed broadcast ----

TEST_F(PTransport, AddressCommandsGoToEveryAdaptersSubnetUntilOneCameraAnswers) {
    qvtest::FakeInterfaces interfaces({qvtest::Interface("eth0", 0x0A010005, 0xFFFFFF00, 1),
                                       qvtest::Interface("eth1", 0xC6120001, 0xFFFFFF00, 2),
                                       qvtest::Interface("eth2", 0xC0A80001, 0xFFFFFF00, 3)});
    qvsim::CSimCamera elsewhere;  // a camera of another MAC on the first subnet: keeps quiet
    qvsim::CInProcessChannel quiet(elsewhere);
    // Records the adapters in the order their links are opened. The third, 0xC0A80001, must be
    // missing because the second one's camera has already answered.
    std::vector<uint32_t> asked;
    port_.subnet = [&](const _NET_AD_DESCR& adapter, int*) -> std::unique_ptr<CCommandChannel> {
        asked.push_back(adapter.ip);
        return std::make_unique<qvsim::CChannelRef>(adapter.ip == 0x0A010005 ? static_cast<CCommandChannel&>(quiet)
                                                                             : port_.Channel());
    };
    _QV_ENUMITEMEX record = Record();
    ASSERT_TRUE(port_.SetIpAddress(&record, 0xC6120063, 0xFFFFFF00));
    EXPECT_EQ(asked, (std::vector<uint32_t>{0x0A010005, 0xC6120001})) << "the answer ends the round";
    EXPECT_EQ(camera_.newAddress, 0xC6120063u);
    const auto first = elsewhere.Commands(), second = camera_.Commands();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(LoadLE16(&first[0][6]), LoadLE16(&second[0][6])) << "each adapter's command has an id of its own";
    // The first adapter had the whole wait: its receive was given the command's
    // time-out of 1 s (which also keeps the second adapter's answered wait whole).
    const auto receives = quiet.Receives();
    ASSERT_EQ(receives.size(), 1u);
    EXPECT_EQ(receives[0].waitUs, 1000000u);
}

TEST_F(PTransport, WithoutACameraAddressEveryCommandGoesByBroadcast) {
    _QV_ENUMITEMEX record = Record();
    // The zero address is what sends a command that normally has a destination to the directed
    // broadcast. The subnet function is replaced by one that counts, and one opening is expected
    // because the fixture lists one adapter.
    strcpy(record.szIpText, "0.0.0.0");
    int subnets = 0;
    port_.subnet = [&](const _NET_AD_DESCR&, int*) -> std::unique_ptr<CCommandChannel> {
        ++subnets;
        return std::make_unique<qvsim::CChannelRef>(port_.Channel());
    };
    uint8_t scan[771];
    ASSERT_TRUE(port_.WiFiEnumAccessPoints(&record, scan));
    EXPECT_EQ(subnets, 1);
}

TEST_F(PTransport, BroadcastFailuresEndTheRound) {
    struct Case {
        const char* what;
        std::vector<qvport::InterfaceFacts> interfaces;
        int linkFailure;
        int result;
    };
    // The first two cases never open a link, since an adapter with address 0 is passed over, so
    // their linkFailure plays no part. In the others the code that the link reports through its
    // failure argument must come back unchanged as the result.
    const Case cases[] = {
        {"no adapter", {}, GE_RC_OK, GE_RC_NO_ADAPTER},
        {"only adapters without an address", {qvtest::Interface("eth0", 0, 0, 1)}, GE_RC_OK, GE_RC_NO_ADAPTER},
        {"no socket", {qvtest::Interface("eth0", 0x0A010005, 0xFFFFFF00, 1)}, GE_RC_SOCKET, GE_RC_SOCKET},
        {"no bind", {qvtest::Interface("eth0", 0x0A010005, 0xFFFFFF00, 1)}, GE_RC_BIND, GE_RC_BIND},
        {"no broadcast", {qvtest::Interface("eth0", 0x0A010005, 0xFFFFFF00, 1)}, GE_RC_SETSOCKOPT, GE_RC_SETSOCKOPT},
    };
    for (const Case& c : cases) {
        // This list replaces the fixture's for one round. Its destructor clears the query and does
        // not bring the fixture's list back, so code after the loop must not count on the eth0 of
        // the fixture.
        qvtest::FakeInterfaces interfaces(c.interfaces);
        port_.subnet = [&](const _NET_AD_DESCR&, int* failure) -> std::unique_ptr<CCommandChannel> {
            *failure = c.linkFailure;
            return nullptr;
        };
        qvport::CCmdRecord command(CMD_SET_IP_ADDRESS);
        qvport::CRspRecord answer(8);
        // The broadcast is called directly because operations such as SetIpAddress return only
        // success or failure, which would hide the GE_RC code that tells these cases apart.
        EXPECT_EQ(
            port_.SingleSendCmdAndGetRspBroadcast(command.Bytes(), answer.Bytes(), 8, qvport::kTimeout1s, 0, nullptr),
            c.result)
            << c.what;
    }
}

}  // namespace
