// The simulated card: command decoding, answers in SD and SPI form, block
// writes with their status token and busy signal.
#include "tests/sim/sim_card.h"

#include <algorithm>

namespace qvsim {

namespace {

constexpr uint8_t kIdle = 0xFF;
constexpr int kCommandBytes = 6;      // 0x40 | index, argument, CRC
constexpr int kSdBlockFrame = 521;    // F0, 512 data bytes, 8 CRC bytes
constexpr int kSpiBlockAndCrc = 514;  // after the start token
constexpr uint8_t kSpiDataAccepted = 0x05;
constexpr uint32_t kOcrVoltages = 0x00FF8000;
constexpr uint32_t kOcrReady = 0x80000000;
constexpr uint8_t kR1Idle = 0x01;

// The command CRC as the card computes it: the 40 command bits with seven zero
// bits appended, divided by x^7 + x^3 + 1.
uint8_t CommandCrc(const uint8_t* bytes) {
    uint64_t v = 0;
    for (int i = 0; i < 5; ++i) v = (v << 8) | bytes[i];
    v <<= 7;
    constexpr uint64_t kPoly = 0x89;
    for (int bit = 46; bit >= 7; --bit)
        if (v & (uint64_t{1} << bit)) v ^= kPoly << (bit - 7);
    return static_cast<uint8_t>(((v & 0x7F) << 1) | 1);
}

// The CRC-16 of one data line: the line's bits with sixteen zero bits
// appended, divided by x^16 + x^12 + x^5 + 1.
uint16_t LineCrc(const std::vector<uint8_t>& bits) {
    uint32_t reg = 0;
    auto push = [&](uint32_t bit) {
        reg = (reg << 1) | bit;
        if (reg & 0x10000u) reg ^= 0x11021u;
    };
    for (uint8_t b : bits) push(b);
    for (int i = 0; i < 16; ++i) push(0);
    return static_cast<uint16_t>(reg);
}

void PutBits(CSimCard::Csd& csd, int lowBit, int bits, uint32_t value) {
    for (int i = 0; i < bits; ++i) {
        const int bit = lowBit + i;
        if ((value >> i) & 1u) csd[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
}

}  // namespace

CSimCard::Csd CSimCard::BuildCsd(uint32_t cSize, uint32_t cSizeMult, uint32_t readBlLen) {
    Csd csd{};
    PutBits(csd, 0, 1, 1);  // the register's end bit
    PutBits(csd, 62, 12, cSize);
    PutBits(csd, 47, 3, cSizeMult);
    PutBits(csd, 80, 4, readBlLen);
    return csd;
}

CSimCard::Block CSimCard::BlockAt(uint32_t address) const {
    const auto it = blocks.find(address);
    if (it != blocks.end()) return it->second;
    Block erased;
    erased.fill(0xFF);
    return erased;
}

void CSimCard::WriteRegister(uint8_t reg, uint8_t value) {
    switch (reg) {
    case 96:
        m_access = value != 0;
        if (!m_access) m_frame.clear();
        break;
    case 97:
        if (m_access) ShiftIn(value);
        break;
    case 98:  // SD: the command frame is complete
        if (m_access && m_bus == Bus::Sd && static_cast<int>(m_frame.size()) == kCommandBytes) Execute();
        m_frame.clear();
        if (!m_out.empty()) {
            m_answer = m_out.front();
            m_out.pop_front();
        } else {
            m_answer = kIdle;
        }
        break;
    case 100:  // SD: DAT0 clocked on by one bit
        if (!m_dat0.empty()) {
            m_dat0Latch = m_dat0.front();
            m_dat0.pop_front();
        } else if (m_busyLeft == kForever) {
            m_dat0Latch = 0;
        } else if (m_busyLeft > 0) {
            --m_busyLeft;
            m_dat0Latch = 0;
        } else {
            m_dat0Latch = 1;
        }
        break;
    default: break;
    }
}

uint8_t CSimCard::ReadRegister(uint8_t reg) const {
    switch (reg) {
    case 96: return m_access ? 1 : 0;
    case 99: return present && m_access ? m_answer : kIdle;
    case 100: return present ? m_dat0Latch : 1;
    default: return kIdle;
    }
}

void CSimCard::WriteRegisterBlock(uint8_t reg, const uint8_t* data, int length) {
    if (reg == 97) {
        for (int i = 0; i < length; ++i) WriteRegister(97, data[i]);
    } else if (reg == 99 && m_access && m_bus == Bus::Sd && m_sdAwaitBlock) {
        TakeSdBlock(data, length);
    }
}

void CSimCard::ShiftIn(uint8_t byte) {
    // The byte shifted out while this one goes in.
    if (!m_out.empty()) {
        m_answer = m_out.front();
        m_out.pop_front();
    } else if (m_bus == Bus::Spi && (m_busyLeft == kForever || m_busyLeft > 0)) {
        if (m_busyLeft > 0) --m_busyLeft;
        m_answer = 0;
    } else {
        m_answer = kIdle;
    }
    if (m_bus == Bus::Spi && m_spiData != SpiData::None) {
        TakeSpiData(byte);
        return;
    }
    if (m_frame.empty() && (byte & 0xC0) != 0x40) return;  // no command starts here
    if (static_cast<int>(m_frame.size()) < kCommandBytes) m_frame.push_back(byte);
    if (m_bus == Bus::Spi && static_cast<int>(m_frame.size()) == kCommandBytes) {
        Execute();
        m_frame.clear();
    }
}

bool CSimCard::ReadyNow() {
    if (powerUpAfter == kForever) return false;
    return m_powerUpQueries++ >= powerUpAfter;
}

void CSimCard::Execute() {
    Command c{.index = static_cast<uint8_t>(m_frame[0] & 0x3F),
              .argument = (uint32_t{m_frame[1]} << 24) | (uint32_t{m_frame[2]} << 16) | (uint32_t{m_frame[3]} << 8) |
                          m_frame[4],
              .application = m_appNext,
              .crcOk = CommandCrc(m_frame.data()) == m_frame[5]};
    commands.push_back(c);
    m_appNext = false;
    m_out.clear();
    if (!present) return;
    if (m_bus == Bus::Sd)
        AnswerSd(c);
    else
        AnswerSpi(c);
}

void CSimCard::AnswerSd(const Command& c) {
    if (!c.crcOk) return;  // a card ignores a command it cannot trust
    auto r1 = [&] { m_out = {c.index, 0x00, 0x00, 0x09, 0x00, 0x01}; };
    auto r2 = [&](const Csd& lsbFirst) {
        m_out = {0x3F};
        for (int i = 15; i >= 0; --i) m_out.push_back(lsbFirst[i]);
    };
    if (c.application) {
        if (c.index == 41) {
            const uint32_t ocr = kOcrVoltages | (ReadyNow() ? kOcrReady : 0);
            m_out = {0x3F,
                     static_cast<uint8_t>(ocr >> 24),
                     static_cast<uint8_t>(ocr >> 16),
                     static_cast<uint8_t>(ocr >> 8),
                     static_cast<uint8_t>(ocr),
                     kIdle};
        } else {
            r1();
        }
        return;
    }
    switch (c.index) {
    case 0:  // no answer: back to idle
        break;
    case 2: {
        Csd cid{};
        cid.fill(0x5A);
        r2(cid);
        break;
    }
    case 3: m_out = {0x03, static_cast<uint8_t>(rca >> 8), static_cast<uint8_t>(rca), 0x05, 0x00, 0x01}; break;
    case 9: r2(csd); break;
    case 24:
        r1();
        m_sdAwaitBlock = true;
        m_writeAddress = c.argument;
        break;
    case 41:  // without CMD55 it is no command the card knows
        break;
    case 55:
        r1();
        m_appNext = true;
        break;
    default: r1(); break;
    }
}

void CSimCard::AnswerSpi(const Command& c) {
    // The answer comes one byte after the command.
    switch (c.index) {
    case 0:
        if (c.crcOk) m_out = {kIdle, kR1Idle};  // a wrong CRC leaves the card deaf to SPI
        break;
    case 1: m_out = {kIdle, static_cast<uint8_t>(ReadyNow() ? 0x00 : kR1Idle)}; break;
    case 9:
        m_out = {kIdle, 0x00, kIdle, 0xFE};
        for (int i = 15; i >= 0; --i) m_out.push_back(csd[i]);
        m_out.push_back(0x00);
        m_out.push_back(0x00);
        break;
    case 24:
        m_out = {kIdle, 0x00};
        m_spiData = SpiData::AwaitToken;
        m_writeAddress = c.argument;
        break;
    default: m_out = {kIdle, 0x00}; break;
    }
}

void CSimCard::TakeSpiData(uint8_t byte) {
    if (m_spiData == SpiData::AwaitToken) {
        if (byte == 0xFE) {
            m_spiData = SpiData::Data;
            m_spiBlock.clear();
        }
        return;
    }
    m_spiBlock.push_back(byte);
    if (static_cast<int>(m_spiBlock.size()) < kSpiBlockAndCrc) return;
    Block b;
    std::copy_n(m_spiBlock.begin(), kBlockBytes, b.begin());
    blocks[m_writeAddress] = b;
    ++blocksWritten;
    m_spiData = SpiData::None;
    m_out = {kSpiDataAccepted};
    m_busyLeft = busyPolls;
}

void CSimCard::TakeSdBlock(const uint8_t* data, int length) {
    m_sdAwaitBlock = false;
    if (length != kSdBlockFrame || data[0] != 0xF0) {
        StartDat0(false);
        ++dataCrcErrors;
        return;
    }
    // Each line's bits as they arrive: nibbles high first, line k on bit k.
    std::vector<uint8_t> lineBits[4];
    for (int i = 1; i <= kBlockBytes; ++i)
        for (int shift : {4, 0})
            for (int k = 0; k < 4; ++k) lineBits[k].push_back((data[i] >> (shift + k)) & 1);
    uint16_t sent[4] = {};
    for (int r = 0; r < 16; ++r) {
        const uint8_t byte = data[1 + kBlockBytes + r / 2];
        const uint8_t nibble = r % 2 == 0 ? byte >> 4 : byte & 0xF;
        for (int k = 0; k < 4; ++k) sent[k] |= static_cast<uint16_t>(((nibble >> k) & 1) << (15 - r));
    }
    bool crcOk = true;
    for (int k = 0; k < 4; ++k) crcOk = crcOk && LineCrc(lineBits[k]) == sent[k];
    if (!crcOk) ++dataCrcErrors;
    const bool accepted = crcOk && !statusCrcError;
    if (accepted) {
        Block b;
        std::copy_n(data + 1, kBlockBytes, b.begin());
        blocks[m_writeAddress] = b;
        ++blocksWritten;
    }
    StartDat0(accepted);
}

void CSimCard::StartDat0(bool accepted) {
    m_dat0.clear();
    m_busyLeft = 0;
    if (noStatusToken || !present) return;
    // Idle bits, start bit, status 010 (accepted) or 101 (CRC error), end bit.
    if (accepted)
        m_dat0 = {1, 1, 0, 0, 1, 0, 1};
    else
        m_dat0 = {1, 1, 0, 1, 0, 1, 1};
    if (accepted) m_busyLeft = busyPolls;
}

}  // namespace qvsim
