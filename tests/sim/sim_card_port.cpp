/*
 * Passes register accesses on to the simulated card and keeps a record that tests query through
 * Count and Writes. The failure flags are tested first, so a scripted failure leaves neither a log
 * entry nor a change in the card. Flash block reads go around both registers and log and show only
 * in blockReads.
 */
#include "tests/sim/sim_card_port.h"

#include <algorithm>
#include <cstring>

#include "ports/common/cmd_protocol.h"

namespace qvsim {

bool CSimCardPort::ReadRegister(uint8_t reg, uint8_t* value) {
    if (failReads || value == nullptr) return false;
    *value = m_card.ReadRegister(reg);
    log.push_back({Access::Read, reg, {*value}});
    return true;
}

bool CSimCardPort::WriteRegister(uint8_t reg, uint8_t value) {
    if (failWrites) return false;
    log.push_back({Access::Write, reg, {value}});
    m_card.WriteRegister(reg, value);
    return true;
}

bool CSimCardPort::WriteRegisterBlock(uint8_t reg, uint8_t* data, int length, int) {
    if (failBlockWrites || data == nullptr || length < 0) return false;
    log.push_back({Access::Block, reg, std::vector<uint8_t>(data, data + length)});
    m_card.WriteRegisterBlock(reg, data, length);
    return true;
}

int CSimCardPort::ReadFlashMemoryBlocks(uint32_t block, uint32_t, void* data) {
    // Counted before the checks, so refused reads count too.
    ++blockReads;
    if (failBlockReads || !m_card.present || data == nullptr) return 0;
    // The block number goes to the card unscaled, as the byte address its blocks are stored under.
    const CSimCard::Block b = m_card.BlockAt(block);
    std::memcpy(data, b.data(), b.size());
    return qvport::kFlashBlocksRead;
}

bool CSimCardPort::SetFrameSize(uint32_t width, uint32_t height) {
    hooks.push_back("SetFrameSize " + std::to_string(width) + "x" + std::to_string(height));
    return true;
}

int CSimCardPort::Count(Access::Kind kind, uint8_t reg) const {
    return static_cast<int>(
        std::count_if(log.begin(), log.end(), [&](const Access& a) { return a.kind == kind && a.reg == reg; }));
}

int CSimCardPort::Writes(uint8_t reg, uint8_t value) const {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const Access& a) {
        // The kind is tested first because a logged block may be empty, while a single write has
        // exactly one byte.
        return a.kind == Access::Write && a.reg == reg && a.bytes[0] == value;
    }));
}

}  // namespace qvsim
