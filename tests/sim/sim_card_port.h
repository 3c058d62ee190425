// A fake register transport: a port whose camera registers lead to a simulated
// memory card, for tests of the card layer of the port base class. Every
// register access is logged in order; register failures are scripted per kind.
// Block reads come straight from the card (the transports read blocks with
// commands of their own).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/common/cam_port.h"
#include "tests/sim/sim_card.h"

namespace qvsim {

class CSimCardPort : public CCamPort {
public:
    struct Access {
        enum Kind : char { Write = 'W', Read = 'R', Block = 'B' } kind;
        uint8_t reg;
        std::vector<uint8_t> bytes;  // written, or the byte read
    };

    explicit CSimCardPort(CSimCard& card) : m_card(card) {}

    bool ReadRegister(uint8_t reg, uint8_t* value) override;
    bool WriteRegister(uint8_t reg, uint8_t value) override;
    bool WriteRegisterBlock(uint8_t reg, uint8_t* data, int length, int flags) override;
    int ReadFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) override;
    void BackupSizeY() override { hooks.push_back("BackupSizeY"); }
    void RestoreSizeY() override { hooks.push_back("RestoreSizeY"); }
    bool SetFrameSize(uint32_t width, uint32_t height) override;

    // Scripts: accesses that fail (nothing reaches the card).
    bool failWrites = false;       // WriteRegister
    bool failBlockWrites = false;  // WriteRegisterBlock, as the base transport's
    bool failReads = false;        // ReadRegister
    bool failBlockReads = false;   // ReadFlashMemoryBlocks gives no block

    std::vector<Access> log;
    std::vector<std::string> hooks;
    int blockReads = 0;

    // The accesses to one register, and the writes of one value to it.
    int Count(Access::Kind kind, uint8_t reg) const;
    int Writes(uint8_t reg, uint8_t value) const;

private:
    CSimCard& m_card;
};

}  // namespace qvsim
