// The flash of a camera behind the fake port. The oldest families' flash is
// one byte image read and written in 512-byte blocks by byte address; the
// binary-protocol families' flash is areas of 2048-byte pages, the area chosen
// by the mode word of the open (its low half 0 read, 1 write). Scripted
// results stand for pages the camera delivers with a warning (5001), an error
// (5002) or not at all.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

class FakeFlash {
public:
    static constexpr uint32_t kBlockBytes = 512;
    static constexpr uint32_t kPageBytes = 2048;

    // ---- The oldest families: bytes by address, zero where never written.
    std::vector<uint8_t> image = std::vector<uint8_t>(64 * 1024);
    int failedOpens = 0;                 // opens that fail before one succeeds
    std::vector<uint32_t> blockWrites;   // byte addresses written, in order
    std::vector<uint32_t> blockReads;    // byte addresses read, in order
    std::map<uint32_t, int> blankReads;  // address -> reads that return zeros before the data

    // ---- The binary-protocol families: pages by area (mode word, low half
    // cleared) and page index; the size an open of that area answers.
    std::map<uint32_t, std::map<uint32_t, std::array<uint8_t, kPageBytes>>> areas;
    std::map<uint32_t, uint32_t> areaSizes;
    std::map<uint32_t, int32_t> pageResults;  // page -> result of its read or write (and the data still moves)
    struct PageWrite {
        uint32_t area, page, length;
    };
    std::vector<PageWrite> pageWrites;
    bool paged = false;  // the flash is the binary-protocol kind

    // ---- Both: the modes of every open, and whether the flash is open.
    std::vector<uint32_t> openModes;
    std::vector<uintptr_t> openArguments;  // the second argument as a number (old families)
    int closes = 0;
    bool open = false;

    // The Flash Memory Operation block: the codes sent, and the answer words of
    // operation 1 (present, size). Codes in failingOps answer 1.
    std::vector<uint32_t> operations;
    std::vector<bool> nullBlocks;  // whether each operation came without a block
    std::array<uint32_t, 2> statusWords{};
    std::vector<uint32_t> failingOps;

    // Entry points' work; results as the port gives them.
    int32_t Open(uint32_t mode, void* argument);
    int32_t Close();
    int32_t Read(uint32_t block, uint32_t size, void* buffer);
    int32_t Write(uint32_t block, uint32_t size, const void* data);
    int32_t Operation(uint32_t operation, void* block);

    // A 16-byte directory header at a byte address of the image.
    void PutHeader(uint32_t address, uint32_t type, uint32_t blocks, uint32_t length, uint32_t id);

private:
    uint32_t m_area = 0;
};

}  // namespace qvtest
