// The datagram every camera operation sends: header bytes (marker, flags, code,
// length, sequence id), the answer buffer it offers and the time it waits, one
// row per command.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/port_test_support.h"

namespace {

using qvsim::CSimLinkPort;

// One camera operation and what its first datagram must look like. length is the whole datagram,
// header included; answerBytes and waitUs describe the first receive only, not later ones.
struct HeaderRow {
    const char* operation;
    std::function<bool(CSimLinkPort&)> run;
    bool slowLink;
    uint8_t code;
    uint16_t length;
    // 0x08 on ordinary rows; the two 10/100 rows carry 0x10 as well.
    uint8_t flags;    // as sent: CMDF_BASE added by the exchange
    int answerBytes;  // the answer buffer offered
    uint64_t waitUs;  // the time-out in microseconds
};

// Buffers the rows pass in. Some match the data part of a datagram: g_block's 2048 bytes and 12
// more make the 2060 of FlashOperation, g_calib's 1536 and 24 more the 1560 of WriteCurrCalib. All
// rows share them and nothing clears them in between, so a row must not count on finding zeros.
std::array<uint8_t, 4808> g_program{};
std::array<uint8_t, 2048> g_block{};
std::array<uint8_t, 1536> g_calib{};
std::array<uint8_t, 40> g_timing{};
std::array<uint8_t, 5000> g_memory{};
std::array<uint32_t, 256> g_table{};

bool Steps(CSimLinkPort& p) {
    // Stores 0x20500 as a little-endian word at offset 4. The buffer starts as zeros, so the count
    // has to be written before ConfigureSteps gets it.
    StoreLE32(&g_program[4], 0x20000 | (5 << 8));  // a valid count of 5 steps
    return p.ConfigureSteps(g_program.data());
}

// Built once, on the first call. A length is the 8-byte header plus the arguments: Attach sends 8,
// SetParameter with two words sends 16. Some operations have several rows because their argument
// changes the exchange: SendParameter waits 6 s for 0, 22, 100 and 101 but 0.6 s for 5, and
// FlashOperation sends code 0xCF instead of 0xC7 for 101. The ReadRecordedSegmentCount row returns
// true by itself, so it checks the datagram and the receive, not the outcome.
const std::vector<HeaderRow>& Rows() {
    // clang-format off
    static const std::vector<HeaderRow> rows = {
        {"ReadCameraInfo", [](auto& p) { uint32_t a, b; return p.ReadCameraInfo(7, &a, &b); }, false, 0x02, 12, 0x08, 16, 600000},
        {"WriteCameraInfo", [](auto& p) { return p.WriteCameraInfo(7, 1, 2); }, false, 0x03, 20, 0x08, 8, 1000000},
        {"ReadCameraName", [](auto& p) { char n[128]; return p.ReadCameraName(n); }, false, 0x02, 12, 0x08, 264, 600000},
        {"Attach", [](auto& p) { return p.Attach(); }, false, 0x04, 8, 0x08, 8, 600000},
        {"Detach", [](auto& p) { return p.Detach(); }, false, 0x05, 8, 0x08, 8, 1600000},
        {"GetParameter", [](auto& p) { int v; return p.GetParameter(3, v); }, false, 0x06, 12, 0x08, 12, 600000},
        {"SetParameter", [](auto& p) { return p.SetParameter(3, 4); }, false, 0x07, 16, 0x08, 8, 600000},
        {"SendParameter 0", [](auto& p) { return p.SendParameter(0, 1); }, false, 0x07, 16, 0x08, 8, 6000000},
        {"SendParameter 22", [](auto& p) { return p.SendParameter(22, 1); }, false, 0x07, 16, 0x08, 8, 6000000},
        {"SendParameter 100", [](auto& p) { return p.SendParameter(100, 1); }, false, 0x07, 16, 0x08, 8, 6000000},
        {"SendParameter 101", [](auto& p) { return p.SendParameter(101, 1); }, false, 0x07, 16, 0x08, 8, 6000000},
        {"SendParameter 5", [](auto& p) { return p.SendParameter(5, 1); }, false, 0x07, 16, 0x08, 8, 600000},
        {"ReadToVideo", [](auto& p) { return p.ReadToVideo(1, 2, 3); }, false, 0x1E, 32, 0x08, 8, 600000},
        {"StartGrab", [](auto& p) { return p.StartGrab(1, 2, 3, 4, 5); }, false, 0x0B, 28, 0x08, 8, 600000},
        {"StopGrab", [](auto& p) { uint32_t f; return p.StopGrab(&f); }, false, 0x0C, 8, 0x08, 12, 600000},
        {"GetTriggerPos", [](auto& p) { uint32_t a, b; return p.GetTriggerPos(&a, &b); }, false, 0x0D, 8, 0x08, 20, 600000},
        {"GetCameraStatus", [](auto& p) { uint32_t s; return p.GetCameraStatus(s); }, false, 0x0E, 8, 0x08, 16, 600000},
        {"Trigger", [](auto& p) { return p.Trigger(); }, false, 0x0F, 8, 0x08, 8, 600000},
        {"Reset", [](auto& p) { return p.Reset(); }, false, 0x10, 8, 0x08, 8, 600000},
        {"ReadLongRegister", [](auto& p) { uint32_t v; return p.ReadLongRegister(9, &v); }, false, 0xCC, 12, 0x08, 12, 600000},
        {"WriteLongRegister", [](auto& p) { return p.WriteLongRegister(9, 1); }, false, 0xCD, 16, 0x08, 8, 600000},
        {"PlayBackVideo", [](auto& p) { return p.PlayBackVideo(1, 2, 3, 4, 5, 6); }, false, 0x20, 36, 0x08, 8, 600000},
        {"PlayBackVideoStatus", [](auto& p) { uint32_t w; uint8_t a, b; return p.PlayBackVideoStatus(&w, &a, &b); }, false, 0x21, 8, 0x08, 40, 600000},
        {"SetPllPhase", [](auto& p) { return p.SetPllPhase(1, 2); }, false, 0xD7, 16, 0x08, 8, 600000},
        {"GetTime", [](auto& p) { uint32_t a, c, e; int b, d; return p.GetTime(&a, &b, &c, &d, &e); }, false, 0x23, 8, 0x08, 28, 600000},
        {"ReadTemperature", [](auto& p) { uint32_t a, b; return p.ReadTemperature(&a, &b); }, false, 0x27, 8, 0x08, 12, 600000},
        {"GetBrocParameter", [](auto& p) { return p.GetBrocParameter(42, g_table.data()); }, false, 0x22, 12, 0x08, 1032, 600000},
        {"SendTiming", [](auto& p) { return p.SendTiming(g_timing.data()); }, false, 0xD3, 48, 0x08, 8, 600000},
        {"WriteCurrCalib", [](auto& p) { return p.WriteCurrCalib(1, 2, 3, 4, g_calib.data()); }, false, 0xD4, 1560, 0x08, 8, 600000},
        {"ReadFwInfoStruct", [](auto& p) { return p.ReadFwInfoStruct(); }, false, 0xD2, 8, 0x08, 2056, 600000},
        {"ReadFwInfoStruct 10/100", [](auto& p) { return p.ReadFwInfoStruct(); }, true, 0xD2, 8, 0x18, 1448, 600000},
        {"Debug 0x100", [](auto& p) { uint8_t d[4] = {}; return p.Debug(0x100, 4, d); }, false, 0xCA, 1044, 0x08, 1040, 4000000},
        {"Debug 0x700", [](auto& p) { uint8_t d[4] = {}; return p.Debug(0x700, 4, d); }, false, 0xCA, 1044, 0x08, 1040, 1200000},
        {"FlashOperation", [](auto& p) { return p.FlashOperation(3, g_block.data()); }, false, 0xC7, 2060, 0x08, 2060, 2400000},
        {"FlashOperation 10/100", [](auto& p) { return p.FlashOperation(3, g_block.data()); }, true, 0xC7, 1448, 0x18, 1448, 600000},
        {"FlashOperation 101", [](auto& p) { return p.FlashOperation(101, g_block.data()); }, false, 0xCF, 12, 0x08, 8, 600000},
        {"ReadMemory", [](auto& p) { return p.ReadMemory(2, 0, 0, g_memory.data(), 100); }, false, 0xD5, 24, 0x08, 2056, 600000},
        {"WriteMemory", [](auto& p) { return p.WriteMemory(2, 0, 0, g_memory.data(), 100); }, false, 0xD6, 2072, 0x08, 8, 600000},
        {"ReadRecordedSegmentCount", [](auto& p) { uint32_t n; p.ReadRecordedSegmentCount(&n); return true; }, false, 0xD0, 16, 0x08, 1036, 600000},
        {"ConfigureSteps", Steps, false, 0xD8, 1616, 0x08, 1616, 1600000},
    };
    // clang-format on
    return rows;
}

TEST(CommandHeaders, EveryOperationSendsItsCodeLengthFlagsAndSequenceId) {
    for (const auto& row : Rows()) {
        // A new camera and port for each row, so the sequence id and the recorded datagrams of one
        // operation cannot reach the next.
        qvsim::CSimCamera camera;
        camera.slowLink = row.slowLink;
        CSimLinkPort port(camera);
        // Has to agree with the camera's setting above, so that both ends work at the same link
        // speed.
        port.m_Id.m_bSlowLink = row.slowLink;
        port.m_Id.m_nFwVersion = 170;
        // Two different bytes, 0x12 and 0x33, so a swapped byte order would show. The id is sent
        // first and counted up afterwards, so the first datagram carries this very number.
        port.m_Link.m_nSeqId = 0x1233;
        // Only an EXPECT: when an operation fails, its datagram is still checked, which helps to
        // tell a wrong request from a wrong answer.
        EXPECT_TRUE(row.run(port)) << row.operation;

        const auto sent = port.Channel().Sent();
        // Guards front() against an empty list. A failed ASSERT ends the whole test, so the rows
        // after it are not run.
        ASSERT_FALSE(sent.empty()) << row.operation;
        const auto& first = sent.front();
        // Has to come before the byte checks: the shortest row is 8 bytes, so a matching size
        // means that indexes 0 to 7 exist.
        ASSERT_EQ(first.size(), row.length) << row.operation << ": bytes sent";
        EXPECT_EQ(first[0], 1) << row.operation << ": marker";
        EXPECT_EQ(first[1], 0) << row.operation;
        EXPECT_EQ(first[2], row.flags) << row.operation << ": flags";
        EXPECT_EQ(first[3], row.code) << row.operation << ": code";
        EXPECT_EQ(LoadLE16(&first[4]), row.length) << row.operation << ": length field";
        EXPECT_EQ(LoadLE16(&first[6]), 0x1233) << row.operation << ": sequence id";
        const auto receives = port.Channel().Receives();
        ASSERT_FALSE(receives.empty()) << row.operation;
        // On a 10/100 link the buffer offered shrinks to 1448 bytes, from 2056 for
        // ReadFwInfoStruct and from 2060 for FlashOperation.
        EXPECT_EQ(receives.front().capacity, static_cast<size_t>(row.answerBytes))
            << row.operation << ": answer buffer";
        EXPECT_EQ(receives.front().waitUs, row.waitUs) << row.operation << ": time-out";
    }
}

TEST(CommandHeaders, SequenceIdsCountUpAndWrapAt16Bits) {
    qvsim::CSimCamera camera;
    CSimLinkPort port(camera);
    port.m_Link.m_nSeqId = 0xFFFE;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(port.Trigger());
    const auto sent = port.Channel().Sent();
    // One datagram per Trigger; a repeated send would show up as a fourth.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(LoadLE16(&sent[0][6]), 0xFFFE);
    EXPECT_EQ(LoadLE16(&sent[1][6]), 0xFFFF);
    EXPECT_EQ(LoadLE16(&sent[2][6]), 0x0000);
    // The stored id is the next one to send. 0 was used like any other number, not skipped, so 1
    // follows it.
    EXPECT_EQ(port.m_Link.m_nSeqId, 1);
}

TEST(CommandHeaders, LengthTableHoldsTheCommandLengths) {
    struct Row {
        uint8_t code;
        uint16_t length;
    };
    // Every command with a length, as the cameras expect it.
    constexpr Row kRows[] = {
        {0x01, 8},    {0x02, 12},   {0x03, 20},   {0x04, 8},   {0x05, 8},    {0x06, 12},   {0x07, 16},   {0x09, 20},
        {0x0A, 44},   {0x0B, 28},   {0x0C, 8},    {0x0D, 8},   {0x0E, 8},    {0x0F, 8},    {0x10, 8},    {0x13, 24},
        {0x14, 2064}, {0x15, 16},   {0x16, 8},    {0x17, 24},  {0x18, 8},    {0x19, 300},  {0x1A, 16},   {0x1B, 48},
        {0x1C, 2064}, {0x1D, 28},   {0x1E, 32},   {0x1F, 24},  {0x20, 36},   {0x21, 8},    {0x22, 12},   {0x23, 8},
        {0x24, 8},    {0x25, 74},   {0x26, 8},    {0x27, 8},   {0x28, 8},    {0xC0, 8},    {0xC1, 2056}, {0xC2, 272},
        {0xC3, 8},    {0xC4, 1292}, {0xC5, 8},    {0xC6, 268}, {0xC7, 2060}, {0xC8, 1296}, {0xCA, 1044}, {0xCB, 8},
        {0xCC, 12},   {0xCD, 16},   {0xCF, 12},   {0xD0, 16},  {0xD2, 8},    {0xD3, 48},   {0xD4, 1560}, {0xD5, 24},
        {0xD6, 2072}, {0xD7, 16},   {0xD8, 1616},
    };
    // int{row.code} prints a number, where a uint8_t would go out as a character. These 59 codes
    // and the 3 below make up the 62 that the test of the binary command list counts, so a new
    // command needs a line here too. The length is the full one: 0xC7 gives 2060, although a
    // 10/100 link sends 1448.
    for (const auto& row : kRows) EXPECT_EQ(qvport::CommandLength(row.code), row.length) << std::hex << int{row.code};
    // Trace names only: nothing sends them.
    for (uint8_t code : {0x12, 0xC9, 0xD1}) EXPECT_EQ(qvport::CommandLength(code), 0) << std::hex << int{code};
}

}  // namespace
