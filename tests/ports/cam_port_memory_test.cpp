// Transfers over several commands: camera memory in chunks, the recorded
// segment table and the acquisition-step program.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ports/common/cmd_protocol.h"
#include "tests/ports/port_test_support.h"

namespace {

using qvsim::Fault;
using qvtest::Word;

// The memory type travels at +8 of each request, and the simulated camera looks its bytes up by
// type and address, so both sides of a comparison must use the same one.
constexpr uint32_t kType = 2;

// The helpers compare three views of a transfer: the caller's buffer, the simulated camera's
// memory and the datagrams sent. Tests change m_Id directly to choose firmware version, granule or
// link before the first transfer.
class PortTransfers : public qvtest::SimPortTest {
protected:
    // The block is addressed in little-endian 32-bit words, so word 25 starts at byte 100. The
    // value goes straight into the port's copy, with no exchange.
    void SetFwWord(int word, uint32_t value) { StoreLE32(&port_.m_Id.m_abFwInfoBlock[4 * word], value); }

    // Reads `length` bytes at the address and checks them against the camera's memory.
    void ExpectRead(uint64_t address, uint32_t length) {
        std::vector<uint8_t> data(length);
        // The port takes the address as two halves, low first. A failing ASSERT leaves only this
        // helper, so the calling test runs on.
        ASSERT_TRUE(port_.ReadMemory(kType, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32),
                                     data.data(), length));
        for (uint32_t i = 0; i < length; ++i)
            ASSERT_EQ(data[i], camera_.MemoryByte(kType, address + i)) << "byte " << i;
    }

    // The (address, length) of every read request sent.
    std::vector<std::pair<uint64_t, uint32_t>> Requests() {
        // Reads and writes are listed together in the order sent. The address is put together from
        // its low half at +12 and its high half at +16, and the length is at +20.
        std::vector<std::pair<uint64_t, uint32_t>> requests;
        for (const auto& sent : Sent())
            if (sent[3] == CMD_READ_RAW_MEMORY_BLOCK || sent[3] == CMD_WRITE_RAW_MEMORY_BLOCK)
                requests.push_back({(uint64_t{Word(sent, 16)} << 32) | Word(sent, 12), Word(sent, 20)});
        return requests;
    }
};

TEST_F(PortTransfers, MemoryIsReadInChunksOfTheGranule) {
    ExpectRead(0x1000, 5000);
    using R = std::vector<std::pair<uint64_t, uint32_t>>;
    // With no granule set a chunk is at most 2048 bytes: 5000 = 2048 + 2048 + 904, and each
    // address moves on by the length before it.
    EXPECT_EQ(Requests(), (R{{0x1000, 2048}, {0x1800, 2048}, {0x2000, 904}}));
    EXPECT_EQ(Word(Sent()[0], 8), kType);
}

TEST_F(PortTransfers, FirmwareGranuleShapesTheChunks) {
    // A chunk is the largest multiple of the granule that fits 2048 bytes: 3 * 600 = 1800. The
    // last one takes whatever is left, 1400 bytes, which need not be a multiple.
    SetFwWord(25, 600);
    ExpectRead(0, 5000);
    using R = std::vector<std::pair<uint64_t, uint32_t>>;
    EXPECT_EQ(Requests(), (R{{0, 1800}, {1800, 1800}, {3600, 1400}}));
}

TEST_F(PortTransfers, GranuleAboveTheChunkSizeDoesNotStallTheTransfer) {
    // No whole granule of 3000 fits into 2048, and a chunk rounded down to 0 bytes would never
    // advance. The transfer must still finish, in two requests for 3000 bytes.
    SetFwWord(25, 3000);
    SetFwWord(24, 5000);
    ExpectRead(0, 3000);
    EXPECT_EQ(Requests().size(), 2u);
    std::vector<uint8_t> data(3000, 0x5C);
    EXPECT_TRUE(port_.WriteMemory(kType, 0, 0, data.data(), 3000));
    // The list holds both directions, so this is two reads and two writes.
    EXPECT_EQ(Requests().size(), 4u);
}

TEST_F(PortTransfers, ChunksCrossThe32BitAddressBoundary) {
    // The first chunk ends exactly at 0x200000000, so the carry has to reach the high address
    // half, which goes from 1 to 2.
    ExpectRead(0x1FFFFF800ull, 4096);
    using R = std::vector<std::pair<uint64_t, uint32_t>>;
    EXPECT_EQ(Requests(), (R{{0x1FFFFF800ull, 2048}, {0x200000000ull, 2048}}));
}

// With length 0 the buffer is not needed, so null is valid and the call succeeds without traffic.
TEST_F(PortTransfers, EmptyReadSendsNothing) {
    EXPECT_TRUE(port_.ReadMemory(kType, 0, 0, nullptr, 0));
    EXPECT_TRUE(port_.WriteMemory(kType, 0, 0, nullptr, 0));
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PortTransfers, ShortOrFailedChunkEndsTheRead) {
    std::vector<uint8_t> data(5000, 0xEE);
    // The answer holds the 8-byte head and 2000 of the 2048 bytes asked for. The port drops it
    // whole and does not go on to the next chunk.
    camera_.Script({Fault::ShortAnswer, CMD_READ_RAW_MEMORY_BLOCK, 8 + 2000});
    EXPECT_FALSE(port_.ReadMemory(kType, 0, 0, data.data(), 5000));
    EXPECT_EQ(data[0], 0xEE) << "nothing of a short answer is copied";
    EXPECT_EQ(Sent().size(), 1u);

    camera_.Script({Fault::Status, CMD_READ_RAW_MEMORY_BLOCK, 4, 1});
    EXPECT_FALSE(port_.ReadMemory(kType, 0, 0, data.data(), 5000));
}

TEST_F(PortTransfers, SlowLinkReadsEachChunkInTwoAnswers) {
    port_.m_Id.m_bSlowLink = 1;
    camera_.slowLink = true;
    // Even 1000 bytes, which would fit the first answer, cost two requests. Byte 2 of the datagram
    // tells them apart: 0x18 for the first and 0x28 for the second.
    ExpectRead(0x40, 1000);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u) << "the second request goes out for every chunk";
    EXPECT_EQ(sent[0][2], 0x18);
    EXPECT_EQ(sent[1][2], 0x28);
    const auto receives = port_.Channel().Receives();
    // The two receive sizes are an 8-byte head plus 1440 and 608 bytes of data, which together
    // make up a full chunk of 2048.
    EXPECT_EQ(receives[0].capacity, 1448u);
    EXPECT_EQ(receives[1].capacity, 616u);

    ExpectRead(0x10000, 2048);  // 1440 bytes from the first answer, 608 from the second
    EXPECT_EQ(Sent().size(), 4u);
}

TEST_F(PortTransfers, MemoryWritesArriveInTheCamera) {
    std::vector<uint8_t> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_TRUE(port_.WriteMemory(kType, 0x100, 0, data.data(), 5000));
    using R = std::vector<std::pair<uint64_t, uint32_t>>;
    EXPECT_EQ(Requests(), (R{{0x100, 2048}, {0x900, 2048}, {0x1100, 904}}));
    // A write has a 24-byte head in front of its data: 24 + 2048 = 2072.
    EXPECT_EQ(Sent()[0].size(), 2072u);
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(camera_.MemoryByte(kType, 0x100 + i), data[i]) << i;
}

TEST_F(PortTransfers, SlowLinkWritesEachChunkInTwoHalves) {
    port_.m_Id.m_bSlowLink = 1;
    // One full chunk and one of 500 bytes, so that both a chunk that fills two halves and one that
    // does not fill even the first are sent.
    std::vector<uint8_t> data(2048 + 500);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_TRUE(port_.WriteMemory(kType, 0, 0, data.data(), static_cast<uint32_t>(data.size())));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    // Each half is sent at its full size, 24 + 1024 bytes, also for the chunk that has only 500
    // bytes to carry.
    for (const auto& d : sent) EXPECT_EQ(d.size(), 1048u);
    EXPECT_EQ(sent[0][2], 0x18);
    EXPECT_EQ(sent[1][2], 0x28);
    EXPECT_EQ(sent[1][24], data[1024]);
    // A chunk of 500 bytes: the second half repeats the first.
    EXPECT_EQ(sent[3][24], data[2048]);
    for (size_t i = 0; i < data.size(); ++i) ASSERT_EQ(camera_.MemoryByte(kType, i), data[i]) << i;
}

// Makes a record recognisable by its fill byte. Its number does not come from the fill: record 2
// reads back as 2 at byte 4, not as 0x02020202.
std::array<uint8_t, 1024> SegmentRecord(uint8_t fill) {
    std::array<uint8_t, 1024> record{};
    record.fill(fill);
    return record;
}

// The camera is not asked for a total. The port requests segments from 1 upwards and counts the
// answers, so a count of 3 costs four requests. With 70 present it stops after number 63.
TEST_F(PortTransfers, RecordedSegmentCountStopsAtTheFirstRefusalAndAt63) {
    for (uint32_t n = 1; n <= 3; ++n) camera_.segments[n] = SegmentRecord(static_cast<uint8_t>(n));
    uint32_t count = 0;
    EXPECT_TRUE(port_.ReadRecordedSegmentCount(&count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Sent().size(), 4u) << "segment 4 is refused and ends the count";

    for (uint32_t n = 1; n <= 70; ++n) camera_.segments[n] = SegmentRecord(static_cast<uint8_t>(n));
    EXPECT_TRUE(port_.ReadRecordedSegmentCount(&count));
    EXPECT_EQ(count, 63u);
    EXPECT_EQ(Word(LastSent(), 8), 63u);

    EXPECT_TRUE(port_.GetPortParameter(QVP_REC_SEGMENTS, &count));
    EXPECT_EQ(count, 63u);
}

// The count is both input and output: the room in records going in, the number copied coming out.
// The limit is 64 here, one more than ReadRecordedSegmentCount reports.
TEST_F(PortTransfers, RecordedSegmentsAreCopiedUpTo64) {
    for (uint32_t n = 1; n <= 70; ++n) camera_.segments[n] = SegmentRecord(static_cast<uint8_t>(n));
    std::vector<uint8_t> records(100 * 1024, 0);
    uint32_t count = 100;
    EXPECT_TRUE(port_.ReadRecordedSegments(records.data(), &count));
    EXPECT_EQ(count, 64u);
    EXPECT_EQ(Word(LastSent(), 8), 64u);
    EXPECT_EQ(records[0], 1);
    EXPECT_EQ(Word(std::vector<uint8_t>(records.begin() + 1024, records.begin() + 2048), 4), 2u)
        << "the record's number sits at its byte 4";
    EXPECT_EQ(records[63 * 1024], 64);
    EXPECT_EQ(records[64 * 1024], 0) << "nothing past the records copied";

    // When the caller has room for fewer records than the camera holds, the caller's count is the
    // limit.
    count = 2;
    EXPECT_TRUE(port_.ReadRecordedSegments(records.data(), &count));
    EXPECT_EQ(count, 2u);
}

// A short answer is skipped and does not end the loop, unlike a refusal while counting. Segment 1
// is lost, segments 2 and 3 fill the first two places without a gap, and the third place stays
// untouched.
TEST_F(PortTransfers, SegmentAnswerForAnotherNumberOrCutShortDoesNotCount) {
    for (uint32_t n = 1; n <= 3; ++n) camera_.segments[n] = SegmentRecord(1);
    camera_.Script({Fault::ShortAnswer, CMD_GET_RECORDING_SEGMENT, 500});
    std::vector<uint8_t> records(3 * 1024, 0xEE);
    uint32_t count = 3;
    EXPECT_TRUE(port_.ReadRecordedSegments(records.data(), &count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(records[2 * 1024], 0xEE);
}

// ---- step programs ----

constexpr size_t kStepBytes = 80;

// A program is two head words and 60 steps of 80 bytes: 8 + 60 * 80 = 4808. The first byte of each
// step is its number from 1, which lets a test see which step landed where.
std::vector<uint8_t> Program(uint32_t flags) {
    std::vector<uint8_t> program(4808, 0);
    StoreLE32(&program[0], 0xC0DE0001);
    StoreLE32(&program[4], flags);
    for (int step = 0; step < 60; ++step) program[8 + step * kStepBytes] = static_cast<uint8_t>(step + 1);
    return program;
}

TEST_F(PortTransfers, StepProgramOfFortyFiveStepsGoesInThreeChunks) {
    port_.m_Id.m_nFwVersion = 170;
    // Bit 17 marks the step count in bits 8 to 15 as valid. 45 steps need three chunks of 20, and
    // a chunk is 16 + 20 * 80 = 1616 bytes long.
    auto program = Program(0x20000 | 0x40000 | 0x200000 | (45 << 8) | 0x07);
    ASSERT_TRUE(port_.ConfigureSteps(program.data()));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    // The first chunk keeps the caller's low byte, 7. Later ones carry the index of their first
    // step there, 20 and 40.
    const uint32_t low[] = {0x07, 0x14, 0x28};
    for (int chunk = 0; chunk < 3; ++chunk) {
        EXPECT_EQ(sent[chunk].size(), 1616u);
        EXPECT_EQ(Word(sent[chunk], 8), 0xC0DE0001u);
        const uint32_t flags = Word(sent[chunk], 12);
        EXPECT_EQ(flags & 0xFF, low[chunk]) << chunk;
        EXPECT_EQ((flags >> 8) & 0xFF, 45u) << chunk;
        EXPECT_EQ((flags & 0x40000) != 0, chunk == 2) << chunk << ": end marker only on the last";
        EXPECT_EQ((flags & 0x200000) != 0, chunk != 1) << chunk << ": the first command keeps the caller's bit 21";
        EXPECT_EQ(sent[chunk][16], 20 * chunk + 1) << "the chunk's first step";
    }
}

TEST_F(PortTransfers, StepProgramReadBackReplacesTheCallersSteps) {
    port_.m_Id.m_nFwVersion = 170;
    // The stored steps start at 100 and the caller's at 1, so the first byte of a step tells whose
    // it is.
    auto stored = Program(0x20000 | (30 << 8));
    for (int step = 0; step < 60; ++step) stored[8 + step * kStepBytes] = static_cast<uint8_t>(100 + step);
    std::copy(stored.begin(), stored.end(), camera_.stepProgram.begin());
    auto program = Program(0x10000 | (5 << 8));  // read back, count not valid
    ASSERT_TRUE(port_.ConfigureSteps(program.data()));
    // The answered flag word counts 30 steps: two chunks come back.
    EXPECT_EQ(Sent().size(), 2u);
    EXPECT_EQ(LoadLE32(&program[4]), LoadLE32(&stored[4]));
    EXPECT_EQ(program[8], 100);
    // Whole chunks are copied: 30 steps bring back 40, so step index 39 holds 139 although it lies
    // beyond the count.
    EXPECT_EQ(program[8 + 39 * kStepBytes], 139);
    EXPECT_EQ(program[8 + 40 * kStepBytes], 41) << "the third chunk was never asked";
}

TEST_F(PortTransfers, OldFirmwareSendsOneCommandAndCopiesTheAnswerBack) {
    port_.m_Id.m_nFwVersion = 161;
    auto stored = Program(1 << 8);
    stored[8] = 0x99;
    std::copy(stored.begin(), stored.end(), camera_.stepProgram.begin());
    // The count of 45 would mean three chunks on firmware 170. Version 161 gets one command
    // whatever the count says, and bit 16 still asks for the answer to be copied back.
    auto program = Program(0x10000 | (45 << 8));
    ASSERT_TRUE(port_.ConfigureSteps(program.data()));
    EXPECT_EQ(Sent().size(), 1u);
    EXPECT_EQ(program[8], 0x99);
    EXPECT_EQ(LoadLE32(&program[4]), 1u << 8);
}

TEST_F(PortTransfers, OldFirmwareOnTheSlowLinkCopiesOnlyWhatTheShortAnswerHolds) {
    port_.m_Id.m_nFwVersion = 150;
    port_.m_Id.m_bSlowLink = 1;
    camera_.slowLink = true;
    auto stored = Program(0);
    for (int step = 0; step < 20; ++step) stored[8 + step * kStepBytes] = 0x77;
    std::copy(stored.begin(), stored.end(), camera_.stepProgram.begin());
    auto program = Program(0x10000);
    ASSERT_TRUE(port_.ConfigureSteps(program.data()));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][2], 0x18);
    // Only the answer is cut on this path. The request goes out once and in full, 16 + 20 * 80
    // bytes, and is not split into halves.
    EXPECT_EQ(sent[0].size(), 1616u);
    // 1448 answer bytes: 1440 from +8, steps 0-16 complete, step 17 in part.
    EXPECT_EQ(program[8 + 17 * kStepBytes], 0x77);
    EXPECT_EQ(program[8 + 19 * kStepBytes], 20) << "beyond the answer the caller's step stays";
}

TEST_F(PortTransfers, SlowLinkSendsEachChunkInTwoHalves) {
    port_.m_Id.m_nFwVersion = 170;
    port_.m_Id.m_bSlowLink = 1;
    camera_.slowLink = true;
    // 25 steps make two chunks of 20, and each half carries ten steps: 16 + 10 * 80 = 816 bytes.
    // The halves start at steps 1, 11, 21 and 31, so steps past the count are sent as well.
    auto program = Program(0x20000 | (25 << 8));
    ASSERT_TRUE(port_.ConfigureSteps(program.data()));
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    const uint8_t firstSteps[] = {1, 11, 21, 31};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].size(), 816u);
        EXPECT_EQ(sent[i][2], i % 2 ? 0x28 : 0x18);
        EXPECT_EQ(sent[i][16], firstSteps[i]) << i;
    }
}

// The simulated camera keeps a program it is sent, head words with it, and a
// program reset clears it: what the step programs' read-back tests rely on.
TEST_F(PortTransfers, SimulatedCameraKeepsTheProgramSentAndClearsItOnReset) {
    port_.m_Id.m_nFwVersion = 170;
    auto program = Program(0x20000 | (25 << 8));
    ASSERT_TRUE(port_.ConfigureSteps(program.data()));
    auto readBack = Program(0x10000);
    // The steps are wiped so that the 25 found below can only have come from the camera.
    std::fill(readBack.begin() + 8, readBack.end(), 0);
    ASSERT_TRUE(port_.ConfigureSteps(readBack.data()));
    EXPECT_EQ(LoadLE32(&readBack[0]), 0xC0DE0001u);
    EXPECT_EQ(LoadLE32(&readBack[4]), 0x20000u | 25 << 8);
    EXPECT_EQ(readBack[8 + 24 * kStepBytes], 25);

    // Bits 23 and 24 together ask for the program reset.
    auto reset = Program(0x1800000);
    ASSERT_TRUE(port_.ConfigureSteps(reset.data()));
    // The new buffer starts with 0xC0DE0001 and numbered steps, so the zeros below show that the
    // answer replaced them.
    auto after = Program(0x10000);
    ASSERT_TRUE(port_.ConfigureSteps(after.data()));
    EXPECT_EQ(LoadLE32(&after[0]), 0u);
    EXPECT_EQ(LoadLE32(&after[4]), 0u);
    EXPECT_EQ(after[8], 0) << "the program is gone";
}

// 45 steps would take three commands. The refusal of the first must stop the rest, so exactly one
// is sent.
TEST_F(PortTransfers, FailedChunkEndsTheProgram) {
    port_.m_Id.m_nFwVersion = 170;
    camera_.Script({Fault::Status, CMD_SSD_STEPS_CONFIGURATION, 4});
    auto program = Program(0x20000 | (45 << 8));
    EXPECT_FALSE(port_.ConfigureSteps(program.data()));
    EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace
