// A simulated memory card as the older families' cameras carry it behind their
// byte registers: the card side of the SD bus (commands on one line, a 4-bit
// data bus, the CRC status token and busy signal on DAT0) and of SPI mode
// (every byte written is shifted in while one is shifted out).
//
// It checks what a real card checks with CRC code of its own (the command
// CRC-7, the four data-line CRC-16), so tests of the port's frames do not
// restate the port's code. Misbehaviour is scripted: no card, a card that
// never powers up, a card that stays busy, a status token that says CRC error
// or never comes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace qvsim {

class CSimCard {
public:
    static constexpr int kBlockBytes = 512;
    static constexpr int kForever = -1;
    using Block = std::array<uint8_t, kBlockBytes>;
    using Csd = std::array<uint8_t, 16>;  // least significant byte first (byte i: bits 8i..8i+7)

    enum class Bus { Sd, Spi };

    // One command as the card took it.
    struct Command {
        uint8_t index;
        uint32_t argument;
        bool application;  // preceded by CMD55
        bool crcOk;
    };

    // A version-1.0 CSD with the three fields of the card size.
    static Csd BuildCsd(uint32_t cSize, uint32_t cSizeMult, uint32_t readBlLen);

    explicit CSimCard(Bus bus) : m_bus(bus) {}

    // ---- the camera registers ----
    void WriteRegister(uint8_t reg, uint8_t value);
    uint8_t ReadRegister(uint8_t reg) const;
    void WriteRegisterBlock(uint8_t reg, const uint8_t* data, int length);

    // ---- script and state ----
    Bus bus() const { return m_bus; }
    Csd csd = BuildCsd(3839, 7, 9);
    uint16_t rca = 0xB368;
    std::map<uint32_t, Block> blocks;  // by byte address
    bool present = true;               // false: every line reads high, nothing answers
    int powerUpAfter = 2;              // ACMD41 / CMD1 answers before the card is ready; kForever: never
    int busyPolls = 3;                 // busy answers after a block; kForever: stays busy
    bool statusCrcError = false;       // the status token says 101 whatever the block
    bool noStatusToken = false;        // DAT0 stays high after a block

    // What the card took, in order.
    std::vector<Command> commands;
    int dataCrcErrors = 0;
    int blocksWritten = 0;

    // The block at a byte address (all 0xFF when never written, as an erased card).
    Block BlockAt(uint32_t address) const;

private:
    void ShiftIn(uint8_t byte);  // one byte on the command (SPI: data-in) line
    void Execute();              // a whole command has arrived
    void AnswerSd(const Command& c);
    void AnswerSpi(const Command& c);
    void TakeSpiData(uint8_t byte);
    void TakeSdBlock(const uint8_t* data, int length);
    void StartDat0(bool accepted);
    bool ReadyNow();  // one more power-up query answered

    Bus m_bus;
    bool m_access = false;
    uint8_t m_answer = 0xFF;       // register 99
    std::vector<uint8_t> m_frame;  // command bytes gathered
    std::deque<uint8_t> m_out;     // bytes the card shifts out next
    bool m_appNext = false;        // the last command was CMD55
    int m_powerUpQueries = 0;
    // SPI block write.
    enum class SpiData { None, AwaitToken, Data } m_spiData = SpiData::None;
    uint32_t m_writeAddress = 0;
    std::vector<uint8_t> m_spiBlock;
    int m_busyLeft = 0;  // busy bytes (SPI) or bits (SD) still to give
    bool m_sdAwaitBlock = false;
    // SD DAT0: bits still to give; after them busy, then high.
    std::deque<uint8_t> m_dat0;
    uint8_t m_dat0Latch = 1;
};

}  // namespace qvsim
