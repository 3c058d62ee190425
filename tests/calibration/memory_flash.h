// A camera's flash in memory, as the calibration transfer asks for it: the
// image of the binary-protocol families (2048-byte blocks by number) or of the
// PCI-X board (blocks by byte address) with the length it was written with,
// and the oldest families' record directory of 512-byte blocks by address. It
// records what the transfer did (opens, writes, progress, pauses, trace lines)
// and fails reads, writes and opens on request; a hook runs on the transfer's
// thread as a block is read, so a test can ask for an abort from another
// thread at a chosen block.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "calibration/flash_transfer.h"

namespace flashtest {

using Bytes = std::vector<uint8_t>;

class MemoryFlash : public CalibrationFlashPort {
public:
    // bytes per unit of a block's place: 2048 (block numbers) or 1 (byte addresses)
    explicit MemoryFlash(uint32_t unit = 2048) : unit_(unit) {}

    // ---- The image layouts.
    Bytes image;                // as written, by byte
    uint32_t storedLength = 0;  // the length an open for reading hands back
    std::vector<uint32_t> openModes, openLengths;
    struct Write {
        uint32_t where, bytes;
    };
    std::vector<Write> imageWrites;
    std::vector<uint32_t> imageReads;
    bool failOpen = false;
    std::set<uint32_t> failingWrites, failingReads;  // by place

    // ---- The record directory.
    Bytes directory = Bytes(512 * 1024, 0);
    std::vector<uint32_t> directoryWrites, directoryReads;
    bool recordFits = true;
    std::vector<uint32_t> recordBlocksAsked;
    bool failDirectoryOpen = false;

    // ---- Both.
    int closes = 0;
    std::vector<uint32_t> totals;
    uint32_t progressSteps = 0;
    std::vector<uint32_t> pauses;
    std::vector<std::string> debugLines;
    std::atomic<bool> abortRequested{false};
    std::function<void(uint32_t where)> onRead;  // on the transfer's thread, before a block is read

    bool OpenImage(uint32_t mode, uint32_t& length) override {
        openModes.push_back(mode);
        openLengths.push_back(length);
        if (failOpen) return false;
        if ((mode & 1) != 0)
            storedLength = length;
        else
            length = storedLength;
        return true;
    }
    bool WriteImageBlock(uint32_t where, uint32_t bytes, const uint8_t* data) override {
        imageWrites.push_back({where, bytes});
        if (failingWrites.count(where) != 0) return false;
        const size_t at = size_t{where} * unit_;
        if (image.size() < at + bytes) image.resize(at + bytes);
        std::memcpy(image.data() + at, data, bytes);
        return true;
    }
    bool ReadImageBlock(uint32_t where, uint32_t bytes, uint8_t* data) override {
        if (onRead) onRead(where);
        imageReads.push_back(where);
        if (failingReads.count(where) != 0) return false;
        const size_t at = size_t{where} * unit_;
        for (uint32_t i = 0; i < bytes; ++i) data[i] = at + i < image.size() ? image[at + i] : 0;
        return true;
    }
    bool OpenDirectory() override { return !failDirectoryOpen; }
    bool ReadDirectoryBlock(uint32_t address, uint8_t* block) override {
        if (onRead) onRead(address);
        directoryReads.push_back(address);
        if (failingReads.count(address) != 0 || address + 512 > directory.size()) return false;
        std::memcpy(block, directory.data() + address, 512);
        return true;
    }
    bool WriteDirectoryBlock(uint32_t address, const uint8_t* block) override {
        directoryWrites.push_back(address);
        if (failingWrites.count(address) != 0 || address + 512 > directory.size()) return false;
        std::memcpy(directory.data() + address, block, 512);
        return true;
    }
    bool CalibrationRecordFits(uint32_t blocks) override {
        recordBlocksAsked.push_back(blocks);
        return recordFits;
    }
    void CloseFlash() override { ++closes; }
    void StartProgress(uint32_t total) override { totals.push_back(total); }
    void Progress() override { ++progressSteps; }
    bool AbortRequested() override { return abortRequested.load(); }
    void Pause(uint32_t ms) override { pauses.push_back(ms); }
    void Debug(const std::string& line) override { debugLines.push_back(line); }

    uint32_t Word(const Bytes& bytes, size_t at) const {
        return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
               uint32_t{bytes[at + 3]} << 24;
    }
    // The image as the camera would hand it back: its stored length.
    Bytes StoredImage() const {
        Bytes stored(image.begin(), image.begin() + std::min<size_t>(image.size(), storedLength));
        return stored;
    }

private:
    uint32_t unit_;
};

}  // namespace flashtest
