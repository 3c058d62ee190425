// The memory card layer of the port base class against a simulated card behind
// a fake register transport: the CRCs and frames, SD and SPI open, the card
// size, the block writes with their status token and busy waits, the system
// block with the name and comment, the name read of an enumerated camera, and
// what a transport whose registers fail makes of all of it.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "ports/common/card_frames.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/port_entries.h"
#include "tests/sim/sim_card_port.h"

namespace {

using qvsim::CSimCard;
using qvsim::CSimCardPort;
using Access = CSimCardPort::Access;
using Bytes = std::vector<uint8_t>;

// Card traffic runs over these five registers. 96 switches card access on (1) and off (0). 97
// takes the command frames of both modes and the data frames of SPI. 98 gets 0xFF after each SD
// command frame. 99 takes the SD data frame, and 100 is clocked while the status token of an SD
// write is read.
constexpr uint8_t kRegAccess = 96, kRegCommand = 97, kRegSdEnd = 98, kRegAnswer = 99, kRegDat0 = 100;

// The card calls take a plain number in a void* parameter, both for the open option and for the
// system block's value. Going through uintptr_t widens the 32 bits to pointer size first; the
// result is a number and must not be dereferenced.
void* Option(uint32_t value) { return reinterpret_cast<void*>(uintptr_t{value}); }

// A card and the port wired to it, opened in the card's own mode.
struct CardRig {
    explicit CardRig(CSimCard::Bus bus) : card(bus), port(card) {}
    // The mode follows the simulated card's bus, so a rig opened through Open() cannot speak SPI
    // to an SD card or the reverse.
    uint32_t Mode() const { return card.bus() == CSimCard::Bus::Sd ? FLASH_MODE_SD : FLASH_MODE_SPI; }
    // Uses option 1. A test that needs option 0 has to call OpenFlashMemory itself.
    bool Open() { return port.OpenFlashMemory(Mode(), Option(1), 0xFFFFFFFF, 0); }
    // The register blocks written to one register, in order.
    std::vector<Bytes> Blocks(uint8_t reg) const {
        // Returns copies taken from the whole log, so frames of earlier opens are included unless
        // the test cleared port.log before.
        std::vector<Bytes> out;
        for (const Access& a : port.log)
            if (a.kind == Access::Block && a.reg == reg) out.push_back(a.bytes);
        return out;
    }
    // Must stay declared before port: members are constructed in declaration order, and the port's
    // constructor is handed this card.
    CSimCard card;
    CSimCardPort port;
};

const CSimCard::Bus kBuses[] = {CSimCard::Bus::Sd, CSimCard::Bus::Spi};
const char* BusName(CSimCard::Bus bus) { return bus == CSimCard::Bus::Sd ? "SD" : "SPI"; }

// A system block as the card keeps it.
CSimCard::Block SystemBlock(const char* name, const char* comment, uint32_t value) {
    // Starts from zeros so that bytes behind the texts compare equal to what the card holds. The
    // layout is signature 0 to 7, value 8 to 11, name 12 to 139, comment 140 to 511.
    CSimCard::Block b{};
    // Seven letters and their terminating zero make up the 8 signature bytes.
    std::memcpy(b.data(), "ORVFLSH", 8);
    // The value is stored least significant byte first: 41 gives 41, 0, 0, 0, and 0x12345678 gives
    // 78 56 34 12.
    b[8] = static_cast<uint8_t>(value);
    b[9] = static_cast<uint8_t>(value >> 8);
    b[10] = static_cast<uint8_t>(value >> 16);
    b[11] = static_cast<uint8_t>(value >> 24);
    // The copies are not bounded, so callers keep the name to 127 characters and the comment to
    // 371; a longer name would run into the comment at 140.
    std::strcpy(reinterpret_cast<char*>(&b[12]), name);
    std::strcpy(reinterpret_cast<char*>(&b[140]), comment);
    return b;
}

// ---- CRCs and frames --------------------------------------------------------

TEST(CardFrames, Crc7OfCommandTokens) {
    // A command token is 0x40 plus the command index, then the argument with its most significant
    // byte first. CRC7 returns the finished last byte of the token: the 7-bit CRC shifted left by
    // one, with the end bit set. For CMD0 the CRC is 0x4A, and 0x4A * 2 + 1 = 0x95.
    const uint8_t cmd0[5] = {0x40, 0, 0, 0, 0};
    const uint8_t cmd8[5] = {0x48, 0x00, 0x00, 0x01, 0xAA};
    EXPECT_EQ(CCamPort::CRC7(0, cmd0, 5), 0x95);
    EXPECT_EQ(CCamPort::CRC7(0, cmd8, 5), 0x87);
    // No bytes: the initial value with the end bit.
    EXPECT_EQ(CCamPort::CRC7(0x12, cmd0, 0), 0x25);
    // A negative length counts as no bytes and must not run the loop: 0x3F * 2 + 1 = 0x7F.
    EXPECT_EQ(CCamPort::CRC7(0x3F, cmd0, -4), 0x7F);
}

// The block is spread over four data lines, so each line carries 512 * 8 / 4 = 1024 bits and has
// its own CRC16. With all bits set the lines are identical, which makes the four CRCs equal and
// the expected tail easy to work out by hand.
TEST(CardFrames, SdBlockOfOnesEndsWithFourEqualLineCrcs) {
    std::array<uint8_t, 512> ones;
    ones.fill(0xFF);
    const auto crcs = card::Crc16PerLine(ones);
    for (uint16_t crc : crcs) EXPECT_EQ(crc, 0xEDA9);
    const auto frame = card::BuildSdDataFrame(ones);
    // One start byte, 512 data bytes and four 16-bit CRCs in 8 bytes: 1 + 512 + 8 = 521.
    ASSERT_EQ(frame.size(), 521u);
    // Each nibble is one clock on the four lines: F leaves them high, then 0 is the start bit on
    // all four.
    EXPECT_EQ(frame[0], 0xF0);
    const Bytes tail(frame.end() - 8, frame.end());
    // The CRCs are interleaved, one bit of each line per nibble, highest bit first. Since all four
    // are 0xEDA9, each CRC bit becomes F or 0: E = 1110 gives FF F0, D = 1101 gives FF 0F, A =
    // 1010 gives F0 F0, and 9 = 1001 gives F0 0F.
    EXPECT_EQ(tail, (Bytes{0xFF, 0xF0, 0xFF, 0x0F, 0xF0, 0xF0, 0xF0, 0x0F}));
}

// ---- open and close ---------------------------------------------------------

TEST(CardOpen, SpiFramesLeaveWholeWithCrcOnlyOnCmd0) {
    CardRig rig(CSimCard::Bus::Spi);
    ASSERT_TRUE(rig.Open());
    // The wake-up: access on, a clock byte, access off, on again.
    ASSERT_GE(rig.port.log.size(), 4u);
    const std::pair<uint8_t, uint8_t> wake[4] = {{96, 1}, {97, 0xFF}, {96, 0}, {96, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.port.log[i].kind, Access::Write);
        EXPECT_EQ(rig.port.log[i].reg, wake[i].first);
        EXPECT_EQ(rig.port.log[i].bytes, Bytes{wake[i].second});
    }
    uint32_t mb = 0;
    // In SPI mode the CSD is fetched here and not during the open, which is why CMD9 (0x49) is the
    // last command frame checked below.
    ASSERT_TRUE(rig.port.ReadFlashMemorySize(&mb));
    const auto frames = rig.Blocks(kRegCommand);
    ASSERT_GE(frames.size(), 3u);
    // An SPI command is 9 bytes: a leading 0xFF, the 6-byte token and two trailing 0xFF. CMD0
    // needs its real CRC because the card is still in SD mode when it arrives; once in SPI mode it
    // ignores the CRC by default, so the later frames carry 0 there.
    EXPECT_EQ(frames.front(), (Bytes{0xFF, 0x40, 0x00, 0x00, 0x00, 0x00, 0x95, 0xFF, 0xFF}));
    EXPECT_EQ(frames[1], (Bytes{0xFF, 0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(frames.back(), (Bytes{0xFF, 0x49, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF}));
    // CMD1 was asked until the card left its idle state.
    int cmd1 = 0;
    for (const auto& c : rig.card.commands) cmd1 += c.index == 1 ? 1 : 0;
    // The card reports idle powerUpAfter times, and one more query finds it ready.
    EXPECT_EQ(cmd1, rig.card.powerUpAfter + 1);
    EXPECT_EQ(rig.port.Count(Access::Write, kRegSdEnd), 0) << "no SD end-of-frame write in SPI mode";
}

TEST(CardOpen, SdSequenceAddressesTheCardByItsRelativeAddress) {
    CardRig rig(CSimCard::Bus::Sd);
    // The second round reopens the same card after a close, so it covers a card that has already
    // powered up. Only the command list is cleared between rounds; port.log keeps growing.
    for (int round = 0; round < 2; ++round) {
        rig.card.commands.clear();
        ASSERT_TRUE(rig.Open()) << "round " << round;
        // The relative address is kept already shifted into the upper 16 bits, the form in which
        // CMD7, CMD9 and CMD55 take it as their argument.
        EXPECT_EQ(rig.port.m_Card.m_nSdRca, uint32_t{rig.card.rca} << 16);
        // Every frame is 7 bytes with a CRC the card accepts, closed by 0xFF on 98.
        for (const Bytes& f : rig.Blocks(kRegCommand)) ASSERT_EQ(f.size(), 7u);
        for (const auto& c : rig.card.commands) EXPECT_TRUE(c.crcOk) << "CMD" << int(c.index);
        // Both counts run over the whole log, so they still match in the second round, where each
        // includes the frames of the first.
        EXPECT_EQ(rig.port.Writes(kRegSdEnd, 0xFF), rig.port.Count(Access::Block, kRegCommand));
        // CMD0, ACMD41 until powered, CMD2, CMD3, CMD9, CMD7, ACMD6.
        std::vector<std::string> seen;
        // Each command becomes "index/argument" in decimal, with an A in front for an application
        // command. A41/16744448 is ACMD41 with the argument 0xFF8000.
        for (const auto& c : rig.card.commands)
            seen.push_back((c.application ? "A" : "") + std::to_string(c.index) + "/" + std::to_string(c.argument));
        const std::string rca = std::to_string(uint32_t{rig.card.rca} << 16);
        std::vector<std::string> expected = {"0/0"};
        // The round test sits in the loop condition, so the first round expects powerUpAfter + 1
        // pairs of CMD55 and ACMD41 and the second round none from here.
        for (int i = 0; i <= rig.card.powerUpAfter && round == 0; ++i) {
            expected.push_back("55/0");  // before CMD3 the card has no address yet
            expected.push_back("A41/16744448");
        }
        if (round == 1) {  // the card stays powered; one query finds it ready
            expected.push_back("55/0");
            expected.push_back("A41/16744448");
        }
        // The order matters: CMD3 supplies the address that the commands after it use, and CMD9
        // has to come before CMD7 because a card sends its CSD only while it is not selected.
        // ACMD6 with argument 2 then switches the card to four data lines.
        for (const std::string& s :
             {std::string("2/0"), std::string("3/0"), "9/" + rca, "7/" + rca, "55/" + rca, std::string("A6/2")})
            expected.push_back(s);
        EXPECT_EQ(seen, expected) << "round " << round;
        rig.port.CloseFlashMemory();
    }
    // The CSD read by the open, least significant byte first.
    EXPECT_EQ(0, std::memcmp(rig.port.m_Card.m_abCardCsd, rig.card.csd.data(), 16));
}

TEST(CardOpen, CloseIdlesTheCardAndTurnsAccessOff) {
    for (auto bus : kBuses) {
        CardRig rig(bus);
        ASSERT_TRUE(rig.Open());
        // From here on the log and the command list hold only what the close does. The hooks are
        // left alone, so they show the open and the close as a pair.
        rig.port.log.clear();
        rig.card.commands.clear();
        EXPECT_TRUE(rig.port.CloseFlashMemory()) << BusName(bus);
        ASSERT_FALSE(rig.port.log.empty());
        EXPECT_EQ(rig.port.log.back().reg, kRegAccess);
        EXPECT_EQ(rig.port.log.back().bytes, Bytes{0});
        if (bus == CSimCard::Bus::Sd) {
            // An SD card is put back to idle with a single CMD0.
            ASSERT_EQ(rig.card.commands.size(), 1u);
            EXPECT_EQ(rig.card.commands[0].index, 0);
        } else {
            EXPECT_TRUE(rig.card.commands.empty());
            // In SPI mode the close sends no command; it only accesses the command register before
            // it turns the card off.
            EXPECT_EQ(rig.port.log.front().reg, kRegCommand);
        }
        EXPECT_EQ(rig.port.hooks, (std::vector<std::string>{"BackupSizeY", "RestoreSizeY"}));
    }
}

TEST(CardOpen, CardThatNeverPowersUpFailsAfterBoundedQueries) {
    for (auto bus : kBuses) {
        CardRig rig(bus);
        rig.card.powerUpAfter = CSimCard::kForever;
        EXPECT_FALSE(rig.Open()) << BusName(bus);
        int queries = 0;
        // One sum serves both buses: SD asks with ACMD41 (41) and SPI with CMD1 (1). The CMD55 in
        // front of each ACMD41 is not counted, so 10 means ten full queries.
        for (const auto& c : rig.card.commands) queries += (c.index == 41 || c.index == 1) ? 1 : 0;
        EXPECT_EQ(queries, bus == CSimCard::Bus::Sd ? 10 : 16) << BusName(bus);
    }
}

// ---- size -------------------------------------------------------------------

TEST(CardSize, CsdSizesRoundUpToTheReportedClass) {
    // The size in bytes is (cSize + 1) * 2^(mult + 2) * 2^blLen. For 1919, 7, 9 that is 1920 * 512
    // * 512 = 480 MB, reported as 512. The last case comes to 4096 * 512 * 2048 = 2^32 bytes, one
    // more than 32 bits can hold, and must still end in the largest class.
    struct Case {
        uint32_t cSize, mult, blLen, megabytes;
    };
    const Case cases[] = {
        {1919, 7, 9, 512},    // 480 MB
        {3839, 7, 9, 1024},   // 960 MB
        {255, 4, 10, 16},     // exactly 16 MB
        {100, 2, 9, 16},      // under 1 MB
        {271, 4, 10, 32},     // 17 MB
        {4095, 7, 11, 1024},  // 4 GB: the largest class
    };
    for (auto bus : kBuses) {
        for (const Case& c : cases) {
            CardRig rig(bus);
            rig.card.csd = CSimCard::BuildCsd(c.cSize, c.mult, c.blLen);
            ASSERT_TRUE(rig.Open());
            // 77 is not a size class, so a call that leaves the result unwritten cannot pass by
            // accident. The failure tests use it the same way and expect it to be replaced by 0.
            uint32_t mb = 77;
            EXPECT_TRUE(rig.port.ReadFlashMemorySize(&mb));
            EXPECT_EQ(mb, c.megabytes) << BusName(bus) << " C_SIZE " << c.cSize;
        }
    }
}

TEST(CardSize, CardThatAnswersOnlyOnesHasNoSize) {
    CardRig spi(CSimCard::Bus::Spi);
    // This port is not opened; the size read is tried directly against a bus on which no card
    // answers.
    spi.card.present = false;
    uint32_t mb = 77;
    EXPECT_FALSE(spi.port.ReadFlashMemorySize(&mb));
    EXPECT_EQ(mb, 0u);
    // The 16 CSD bytes are read even though no start token came.
    EXPECT_EQ(spi.port.Writes(kRegCommand, 0xFF), 8 + 16 + 2);

    CardRig sd(CSimCard::Bus::Sd);
    // Here the card itself works and the open succeeds; only the CSD content is all ones, which
    // must be refused and not computed into a size.
    sd.card.csd.fill(0xFF);
    ASSERT_TRUE(sd.Open());
    // Cleared after the open, so a single register access during the size read would show up.
    sd.port.log.clear();
    mb = 77;
    EXPECT_FALSE(sd.port.ReadFlashMemorySize(&mb));
    EXPECT_EQ(mb, 0u);
    EXPECT_TRUE(sd.port.log.empty()) << "SD mode sizes from the CSD the open read";
    EXPECT_FALSE(sd.port.ReadFlashMemorySize(nullptr));
}

TEST(CardSize, SdSizeNeedsACsdFromAnOpenThatWorked) {
    CardRig rig(CSimCard::Bus::Sd);
    // Setting the mode by hand sends the size read down the SD path with no open behind it, so
    // there is no stored CSD to use.
    rig.port.m_Card.m_nFlashMode = FLASH_MODE_SD;
    uint32_t mb = 77;
    EXPECT_FALSE(rig.port.ReadFlashMemorySize(&mb)) << "never opened";
    EXPECT_EQ(mb, 0u);
    ASSERT_TRUE(rig.Open());
    ASSERT_TRUE(rig.port.ReadFlashMemorySize(&mb));
    EXPECT_EQ(mb, 1024u);
    rig.port.CloseFlashMemory();
    // The card stops powering up: the next open fails, and the CSD of the open
    // before sizes nothing.
    rig.card.powerUpAfter = CSimCard::kForever;
    // A failed open has to drop the stored CSD as well. Otherwise the 1024 MB of the previous open
    // would be reported for a card that no longer answers.
    EXPECT_FALSE(rig.Open());
    mb = 77;
    EXPECT_FALSE(rig.port.ReadFlashMemorySize(&mb));
    EXPECT_EQ(mb, 0u);
}

// ---- block writes -----------------------------------------------------------

std::array<uint8_t, 512> Pattern() {
    // The pattern starts 3, 10, 17 and wraps at a byte: index 36 gives 255 and index 37 gives 262
    // - 256 = 6. Neighbouring bytes always differ, so a frame shifted by a byte or with swapped
    // bytes does not compare equal.
    std::array<uint8_t, 512> b;
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

TEST(CardWrite, SdBlockIsAcceptedByTheCardsOwnCrcCheck) {
    CardRig rig(CSimCard::Bus::Sd);
    ASSERT_TRUE(rig.Open());
    auto data = Pattern();
    ASSERT_TRUE(rig.port.WriteFlashMemoryBlocks(0x4000, 1, data.data()));
    // The simulated card checks the CRCs of the data lines itself, so this tests the frame
    // independently of the code that built it.
    EXPECT_EQ(rig.card.dataCrcErrors, 0);
    const auto stored = rig.card.BlockAt(0x4000);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), data.begin()));
    EXPECT_EQ(rig.card.commands.back().index, 24);
    // The address goes out unchanged as the argument of CMD24.
    EXPECT_EQ(rig.card.commands.back().argument, 0x4000u);

    std::array<uint8_t, 512> ones;
    ones.fill(0xFF);
    ASSERT_TRUE(rig.port.WriteFlashMemoryBlocks(0, 1, ones.data()));
    // In SD mode the data frame leaves through register 99, while commands use 97. For a block of
    // ones it must have the same start and tail as the frame built directly in the CardFrames
    // test.
    const Bytes frame = rig.Blocks(kRegAnswer).back();
    ASSERT_EQ(frame.size(), 521u);
    EXPECT_EQ(frame[0], 0xF0);
    EXPECT_EQ(Bytes(frame.end() - 8, frame.end()), (Bytes{0xFF, 0xF0, 0xFF, 0x0F, 0xF0, 0xF0, 0xF0, 0x0F}));
}

TEST(CardWrite, SpiBlockFrame) {
    CardRig rig(CSimCard::Bus::Spi);
    ASSERT_TRUE(rig.Open());
    auto data = Pattern();
    // The count is 9 but the buffer holds a single block. The last command is still the CMD24 for
    // 0x200 with one data frame after it, so exactly 512 bytes are taken from the buffer.
    ASSERT_TRUE(rig.port.WriteFlashMemoryBlocks(0x200, 9, data.data()));
    const auto frames = rig.Blocks(kRegCommand);
    // 0x58 is 0x40 + 24. The argument 0x200 follows with its most significant byte first, then a
    // zero CRC.
    EXPECT_EQ(frames[frames.size() - 2], (Bytes{0xFF, 0x58, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF, 0xFF}));
    const Bytes& f = frames.back();
    // One idle 0xFF, the start token 0xFE, 512 data bytes, two zero CRC bytes and a closing 0xFF:
    // 1 + 1 + 512 + 2 + 1 = 517.
    ASSERT_EQ(f.size(), 517u);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0xFE);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), f.begin() + 2));
    EXPECT_EQ(Bytes(f.end() - 3, f.end()), (Bytes{0x00, 0x00, 0xFF}));
    const auto stored = rig.card.BlockAt(0x200);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), data.begin()));
}

// Accesses after the last block written to a register.
std::vector<Access> AfterLastBlock(const CSimCardPort& port) {
    // Walks back from the end until the entry before i is a block. With no block in the log, i
    // reaches 0 and the whole log is returned; if the block was the last access, the result is
    // empty.
    size_t i = port.log.size();
    while (i > 0 && port.log[i - 1].kind != Access::Block) --i;
    return {port.log.begin() + static_cast<std::ptrdiff_t>(i), port.log.end()};
}

TEST(CardWrite, CrcErrorStatusFailsWithoutWaitingForBusy) {
    CardRig rig(CSimCard::Bus::Sd);
    rig.card.statusCrcError = true;
    // Fifty busy polls would show up as extra reads, so the exact read count below proves that the
    // busy wait was skipped.
    rig.card.busyPolls = 50;
    ASSERT_TRUE(rig.Open());
    auto data = Pattern();
    EXPECT_FALSE(rig.port.WriteFlashMemoryBlocks(0, 1, data.data()));
    const auto after = AfterLastBlock(rig.port);
    ASSERT_FALSE(after.empty());
    // Start bit and three status bits were read; the end bit only clocked.
    EXPECT_EQ(after.back().kind, Access::Write);
    EXPECT_EQ(after.back().reg, kRegDat0);
    int reads = 0, writes = 0;
    for (const Access& a : after) (a.kind == Access::Read ? reads : writes) += 1;
    // Each bit read is clocked by a write, and the end bit is clocked without being read: 6 reads
    // and 7 writes.
    EXPECT_EQ(writes, reads + 1);
    EXPECT_EQ(reads, 2 + 1 + 3) << "two idle bits, the start bit, the status";
    EXPECT_TRUE(rig.card.blocks.empty());
}

TEST(CardWrite, BusyWaitsAreBounded) {
    struct Case {
        CSimCard::Bus bus;
        int busy;
        bool ok;
        int polls;  // reads after the block
    };
    // The 6 reads of an SD case are the status token: two idle bits, the start bit and three
    // status bits. Three busy polls need a fourth read that sees the card ready. A card that stays
    // busy is given up after 2000 reads on SD and 1000 on SPI, and the write then reports failure.
    const Case cases[] = {
        {CSimCard::Bus::Sd, 3, true, 6 + 4},  // status token, 3 busy, then ready
        {CSimCard::Bus::Sd, CSimCard::kForever, false, 6 + 2000},
        {CSimCard::Bus::Spi, 3, true, 1 + 4},  // data response, 3 busy, then ready
        {CSimCard::Bus::Spi, CSimCard::kForever, false, 1 + 1000},
    };
    for (const Case& c : cases) {
        CardRig rig(c.bus);
        rig.card.busyPolls = c.busy;
        ASSERT_TRUE(rig.Open());
        auto data = Pattern();
        EXPECT_EQ(rig.port.WriteFlashMemoryBlocks(0, 1, data.data()), c.ok) << BusName(c.bus) << " " << c.busy;
        int reads = 0;
        for (const Access& a : AfterLastBlock(rig.port)) reads += a.kind == Access::Read ? 1 : 0;
        EXPECT_EQ(reads, c.polls) << BusName(c.bus) << " " << c.busy;
    }
}

TEST(CardWrite, StatusTokenThatNeverStartsFails) {
    CardRig rig(CSimCard::Bus::Sd);
    rig.card.noStatusToken = true;
    ASSERT_TRUE(rig.Open());
    auto data = Pattern();
    EXPECT_FALSE(rig.port.WriteFlashMemoryBlocks(0, 1, data.data()));
    int reads = 0;
    for (const Access& a : AfterLastBlock(rig.port)) reads += a.kind == Access::Read ? 1 : 0;
    // The wait for the start bit has its own limit. It runs out at 1000 reads and the busy wait is
    // not entered.
    EXPECT_EQ(reads, 1000);
    // A null buffer is refused. This call comes after the count, so it cannot affect the number of
    // reads.
    EXPECT_FALSE(rig.port.WriteFlashMemoryBlocks(0, 1, nullptr));
}

// ---- the system block ------------------------------------------------------

TEST(CardSystemBlock, UnsignedCardReadsEmptyAndIsWrittenFresh) {
    // The kind selects the field: 0 is the 32-bit value, 1 the name and 2 the comment.
    for (uint32_t kind : {0u, 1u, 2u}) {
        CardRig rig(CSimCard::Bus::Sd);
        rig.card.blocks[0] = SystemBlock("old", "old", 5);
        rig.card.blocks[0][0] = 'X';  // signature broken
        ASSERT_TRUE(rig.Open());
        std::array<uint8_t, 372> out;
        out.fill(0xAA);
        EXPECT_FALSE(rig.port.ReadSysDataFromFlash(kind, out.data())) << kind;
        // The read reports failure but still clears the result, so a caller that ignores the
        // return value sees 0 or an empty text and not the 0xAA fill.
        EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0) << kind;

        char text[] = "bay 4";
        // Kind 0 carries the value in the pointer itself, while the two text kinds pass the
        // address of the text.
        void* in = kind == 0 ? Option(0x12345678) : text;
        ASSERT_TRUE(rig.port.WriteSysDataToFlash(kind, in)) << kind;
        // With a broken signature nothing of the old block is kept. The expected block is zeros, a
        // new signature and the one field just written, so "old" and 5 must be gone.
        CSimCard::Block expected{};
        std::memcpy(expected.data(), "ORVFLSH", 8);
        if (kind == 0) {
            const uint8_t value[4] = {0x78, 0x56, 0x34, 0x12};
            std::memcpy(&expected[8], value, 4);
        } else {
            // sizeof text counts the terminating zero, so 6 bytes are copied for "bay 4".
            std::memcpy(&expected[kind == 1 ? 12 : 140], text, sizeof text);
        }
        EXPECT_EQ(rig.card.BlockAt(0), expected) << kind;
    }
}

TEST(CardSystemBlock, FieldsKeepEachOther) {
    CardRig rig(CSimCard::Bus::Spi);
    rig.card.blocks[0] = SystemBlock("left", "north gate", 41);
    ASSERT_TRUE(rig.Open());
    char name[] = "right";
    // A write replaces the whole 512-byte block, so it has to read the block first and change only
    // its own field. The reads below check that the other two fields survive.
    ASSERT_TRUE(rig.port.WriteSysDataToFlash(1, name));
    ASSERT_TRUE(rig.port.WriteSysDataToFlash(0, Option(42)));
    uint32_t value = 0;
    ASSERT_TRUE(rig.port.ReadSysDataFromFlash(0, &value));
    EXPECT_EQ(value, 42u);
    char text[372];
    ASSERT_TRUE(rig.port.ReadSysDataFromFlash(2, text));
    EXPECT_STREQ(text, "north gate");
    ASSERT_TRUE(rig.port.ReadSysDataFromFlash(1, text));
    EXPECT_STREQ(text, "right");
    // Another kind reads nothing and changes nothing.
    text[0] = 'q';
    // An unknown kind counts as success, not as an error, and leaves the caller's buffer alone.
    EXPECT_TRUE(rig.port.ReadSysDataFromFlash(3, text));
    EXPECT_EQ(text[0], 'q');
    const auto before = rig.card.BlockAt(0);
    EXPECT_TRUE(rig.port.WriteSysDataToFlash(3, text));
    EXPECT_EQ(rig.card.BlockAt(0), before);
}

TEST(CardSystemBlock, FailedBlockReadLeavesTheCardAsItWas) {
    CardRig rig(CSimCard::Bus::Sd);
    rig.card.blocks[0] = SystemBlock("left", "north gate", 41);
    const auto before = rig.card.blocks;
    ASSERT_TRUE(rig.Open());
    // A failed read must not be treated like an unsigned card. If it were, the write would start
    // from an empty block and wipe the name, comment and value that are still on the card.
    rig.port.failBlockReads = true;
    char name[] = "wipe";
    EXPECT_FALSE(rig.port.WriteSysDataToFlash(1, name));
    EXPECT_FALSE(rig.port.WriteSysDataToFlash(0, Option(1)));
    EXPECT_FALSE(rig.port.WriteCameraName("wipe"));
    EXPECT_EQ(rig.card.blocks, before);
    EXPECT_EQ(rig.card.blocksWritten, 0);
    // Index 24 is the single block write.
    for (const auto& c : rig.card.commands) EXPECT_NE(c.index, 24) << "no block write was even started";
}

TEST(CardSystemBlock, UnterminatedFieldsAreReadCutAndTerminated) {
    CardRig rig(CSimCard::Bus::Sd);
    CSimCard::Block b{};
    std::memcpy(b.data(), "ORVFLSH", 8);
    // Fills both fields to their last byte. 12 + 128 = 140 and 140 + 372 = 512, so no zero follows
    // the signature, and a plain string copy would run from the name into the comment and past the
    // block.
    std::memset(&b[12], 'n', 128);
    std::memset(&b[140], 'c', 372);
    rig.card.blocks[0] = b;
    ASSERT_TRUE(rig.Open());
    struct Case {
        uint32_t kind;
        size_t field;
        char fill;
    };
    for (const Case& c : {Case{1, 128, 'n'}, Case{2, 372, 'c'}}) {
        std::vector<char> out(c.field + 16, '#');  // the caller's buffer, then a canary
        ASSERT_TRUE(rig.port.ReadSysDataFromFlash(c.kind, out.data()));
        // The last byte of the field gives way to the terminator, which leaves 127 characters of
        // the name and 371 of the comment.
        EXPECT_EQ(std::string(out.data()), std::string(c.field - 1, c.fill)) << c.kind;
        for (size_t i = c.field; i < out.size(); ++i) ASSERT_EQ(out[i], '#') << c.kind << " at " << i;
    }
}

TEST(CardSystemBlock, LongTextsAreCutToTheirField) {
    CardRig rig(CSimCard::Bus::Spi);
    rig.card.blocks[0] = SystemBlock("left", "north gate", 41);
    // Nothing has opened the card yet, and WriteCameraName opens it with the mode stored here.
    rig.port.m_Card.m_nFlashMode = FLASH_MODE_SPI;
    const std::string longName(200, 'N'), longComment(600, 'C');
    ASSERT_TRUE(rig.port.WriteCameraName(longName.c_str()));
    auto b = rig.card.BlockAt(0);
    // 200 characters are cut to 127 so that the terminator lands on byte 139, just before the
    // comment.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12])), std::string(127, 'N'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[140])), "north gate");
    EXPECT_EQ(b[8], 41);
    // The first argument chooses the direction, 1 to write and 0 to read. The text pointer is not
    // const because the read fills it, hence the cast.
    ASSERT_TRUE(rig.port.ReadWriteCameraComment(1, const_cast<char*>(longComment.c_str())));
    b = rig.card.BlockAt(0);
    EXPECT_EQ(b[511], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[140])), std::string(371, 'C'));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[12])), std::string(127, 'N'));
    char comment[372];
    ASSERT_TRUE(rig.port.ReadWriteCameraComment(0, comment));
    EXPECT_EQ(std::string(comment), std::string(371, 'C'));
    // Each default opens, works and closes.
    int opens = 0, closes = 0;
    // BackupSizeY is recorded by an open and RestoreSizeY by a close. The three calls above, a
    // name write, a comment write and a comment read, must each leave a matching pair.
    for (const auto& h : rig.port.hooks) (h == "BackupSizeY" ? opens : closes) += 1;
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(closes, 3);
}

// ---- name and comment defaults, and the name read -------------------------

TEST(CardDefaults, CardThatNeverOpensIsTriedFiveTimes) {
    for (auto bus : kBuses) {
        CardRig rig(bus);
        rig.card.powerUpAfter = CSimCard::kForever;
        rig.card.blocks[0] = SystemBlock("left", "", 0);
        // No open has succeeded, so the mode for the retries is set by hand to suit the card.
        rig.port.m_Card.m_nFlashMode = rig.Mode();
        EXPECT_FALSE(rig.port.WriteCameraName("right")) << BusName(bus);
        // A failed open leaves its BackupSizeY without a RestoreSizeY, so five attempts show as
        // five equal entries.
        EXPECT_EQ(rig.port.hooks, std::vector<std::string>(5, "BackupSizeY")) << "five opens, no close";
        char text[372] = "keep";
        EXPECT_FALSE(rig.port.ReadWriteCameraComment(0, text));
        // When the card cannot be opened the caller's text stays as it was, unlike the read of an
        // unsigned card, which clears it.
        EXPECT_STREQ(text, "keep");
        EXPECT_EQ(rig.port.blockReads, 0);
        EXPECT_EQ(rig.card.BlockAt(0), SystemBlock("left", "", 0));
    }
}

TEST(CardDefaults, ReopenWithTheModeAndOptionOfTheLastOpen) {
    CardRig rig(CSimCard::Bus::Sd);
    ASSERT_TRUE(rig.port.OpenFlashMemory(FLASH_MODE_SD, Option(0), 0xFFFFFFFF, 0));
    rig.port.CloseFlashMemory();
    // Leaves only the commands of the reopen that WriteCameraName does on its own. The first one
    // being CMD0 shows that it went through a full open.
    rig.card.commands.clear();
    ASSERT_TRUE(rig.port.WriteCameraName("right"));
    EXPECT_EQ(rig.port.m_Card.m_nFlashOption, 0u);
    ASSERT_FALSE(rig.card.commands.empty());
    EXPECT_EQ(rig.card.commands.front().index, 0);
    for (const auto& c : rig.card.commands) EXPECT_TRUE(c.crcOk) << "SD frames again";
}

_QV_ENUMITEM Item(uint32_t model, uint32_t firmware) {
    // The other fields stay zero; ReadName is tested on the model code and the firmware alone.
    _QV_ENUMITEM item{};
    item.nModelCode = model;
    item.nFirmware = firmware;
    return item;
}

TEST(CardName, ModeFromFirmwareAndOptionFromModel) {
    struct Case {
        uint32_t model, firmware;
        CSimCard::Bus bus;
        uint32_t option;
    };
    // The firmware picks the bus: 42 opens in SD mode, 41 and 30 in SPI mode. The model picks the
    // option: 13 gives 1 and 4 gives 0. The rig's card is on the expected bus, so a wrong choice
    // also fails to reach the name.
    const Case cases[] = {
        {13, 42, CSimCard::Bus::Sd, 1},
        {13, 41, CSimCard::Bus::Spi, 1},
        {4, 42, CSimCard::Bus::Sd, 0},
        {4, 30, CSimCard::Bus::Spi, 0},
    };
    for (const Case& c : cases) {
        CardRig rig(c.bus);
        rig.card.blocks[0] = SystemBlock("gate 7", "", 0);
        _QV_ENUMITEM item = Item(c.model, c.firmware);
        ASSERT_TRUE(rig.port.ReadName(&item)) << c.model << "/" << c.firmware;
        EXPECT_EQ(rig.port.m_Card.m_nFlashMode, c.bus == CSimCard::Bus::Sd ? FLASH_MODE_SD : FLASH_MODE_SPI);
        EXPECT_EQ(rig.port.m_Card.m_nFlashOption, c.option);
        const auto* bytes = reinterpret_cast<const char*>(&item);
        // The name is looked up at its byte offset, not through a field, so the test also fixes
        // its place in the record.
        EXPECT_STREQ(bytes + 152, "gate 7");
        // The frame size has to be set before the open, and the card is closed again once the name
        // is read.
        EXPECT_EQ(rig.port.hooks, (std::vector<std::string>{"SetFrameSize 128x128", "BackupSizeY", "RestoreSizeY"}));
    }
}

TEST(CardName, FailedReadIsReportedAndTheCardStillClosed) {
    CardRig rig(CSimCard::Bus::Sd);
    rig.card.blocks[0] = SystemBlock("gate 7", "", 0);
    rig.port.failBlockReads = true;
    _QV_ENUMITEM item = Item(13, 42);
    EXPECT_FALSE(rig.port.ReadName(&item));
    // The close must run on the failure path too; otherwise card access would stay switched on
    // after the failed read.
    EXPECT_EQ(rig.port.hooks.back(), "RestoreSizeY");
    EXPECT_EQ(rig.port.log.back().reg, kRegAccess);
    EXPECT_EQ(rig.port.log.back().bytes, Bytes{0});
    EXPECT_FALSE(rig.port.ReadName(nullptr));
}

// ---- registers that fail ---------------------------------------------------

TEST(CardRegisters, NothingSucceedsWhenARegisterAccessFails) {
    enum class Silent { Writes, BlockWrites, Reads };
    for (Silent silent : {Silent::Writes, Silent::BlockWrites, Silent::Reads}) {
        for (auto bus : kBuses) {
            CardRig rig(bus);
            rig.card.blocks[0] = SystemBlock("gate 7", "", 0);
            rig.card.busyPolls = 0;
            // The first open has to work before a failure is switched on, so the calls below start
            // from a port with stored state and must not report success from it.
            ASSERT_TRUE(rig.Open());
            rig.port.failWrites = silent == Silent::Writes;
            rig.port.failBlockWrites = silent == Silent::BlockWrites;
            rig.port.failReads = silent == Silent::Reads;
            const std::string what = std::string(BusName(bus)) + " silent " + std::to_string(int(silent));
            EXPECT_FALSE(rig.Open()) << what;
            uint32_t mb = 77;
            // Only SPI reads the CSD through the registers at this point; SD mode answers from
            // what its open stored, so it is left out of this check.
            if (bus == CSimCard::Bus::Spi) {
                EXPECT_FALSE(rig.port.ReadFlashMemorySize(&mb)) << what;
                EXPECT_EQ(mb, 0u) << what;
            }
            auto data = Pattern();
            EXPECT_FALSE(rig.port.WriteFlashMemoryBlocks(0x800, 1, data.data())) << what;
            EXPECT_FALSE(rig.port.WriteCameraName("x")) << what;
            // The firmware is chosen so that ReadName picks the mode of the card on this bus.
            _QV_ENUMITEM item = Item(13, bus == CSimCard::Bus::Sd ? 42 : 41);
            EXPECT_FALSE(rig.port.ReadName(&item)) << what;
            EXPECT_EQ(rig.card.BlockAt(0), SystemBlock("gate 7", "", 0)) << what << ": the name never reached the card";
        }
    }
}

// A KF-style transport whose registers answer 0 and that has no block write of
// its own, as the base class gives: its flash operations are the card layer's.
class CZeroRegisterPort : public CCamPort {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::KF;
    static void LinkInit(const _QV_LINKINIT&) {}
    bool Open(_QV_ENUMITEMEX*) { return CreatePortLock(); }
    bool Close() { return true; }
    // Reads succeed and give 0, which in SPI mode is the answer of a ready card. The reads alone
    // therefore cannot reveal that nothing is there.
    bool ReadRegister(uint8_t, uint8_t* value) override {
        *value = 0;
        return true;
    }
    bool WriteRegister(uint8_t, uint8_t) override { return true; }
    // Hands out a correctly signed block named "ghost" and reports success, so a caller that goes
    // on after a failed open gives itself away by that name.
    int ReadFlashMemoryBlocks(uint32_t, uint32_t, void* data) override {
        std::memcpy(data, SystemBlock("ghost", "", 0).data(), 512);
        return qvport::kFlashBlocksRead;
    }
};

TEST(CardRegisters, RegistersReadingZeroWithoutBlockWritesOpenNothing) {
    CZeroRegisterPort port;
    // The frames need a block write, and this class does not provide one, so the open must fail
    // although the register accesses succeed.
    EXPECT_FALSE(port.OpenFlashMemory(FLASH_MODE_SPI, Option(1), 0xFFFFFFFF, 0));
    uint32_t mb = 77;
    EXPECT_FALSE(port.ReadFlashMemorySize(&mb));
    EXPECT_EQ(mb, 0u);
    _QV_ENUMITEM item = Item(13, 41);
    EXPECT_FALSE(port.ReadName(&item));
    // Checks the record as well as the return value: the name must not have been filled in by a
    // read after the failed open.
    EXPECT_STRNE(item.szName, "ghost");

    using Entries = qvport::TPortEntries<CZeroRegisterPort>;
    _QV_ENUMITEMEX record{};
    PO_HANDLE handle = 0;
    ASSERT_EQ(Entries::Open(&record, &handle), PO_ERR_NONE);
    // The same calls through the handle-based entries, where the port's false comes back as 1 and
    // the size is still set to 0.
    EXPECT_EQ(Entries::OpenFlashMemory(handle, FLASH_MODE_SPI, Option(1), 0xFFFFFFFF, 0), 1);
    mb = 77;
    EXPECT_EQ(Entries::ReadFlashMemorySize(handle, &mb), 1);
    EXPECT_EQ(mb, 0u);
    Entries::Close(handle);
}

}  // namespace
