// The recorder disk of the camera model: the disk, the storage area the camera
// copies windows of it into, the copies between disk and camera memory with
// their progress counter, and the disk's Debug answers.
#include <algorithm>
#include <cstring>

#include "tests/sim/sim_camera.h"

namespace qvsim {
namespace {

// The camera's side of the commands the disk answers (byte offsets, header included).
constexpr size_t kAtOpenModeLow = 8, kAtOpenWindow = 12, kAtOpenModeHigh = 16, kAtOpenThird = 20;
constexpr size_t kAtOpenAnswer = 8;
constexpr size_t kAtCopyLength = 8, kAtCopyUnits = 12;  // Read and Write Flash memory
// Only the low 16 bits of the first mode word choose the direction of a copy.
constexpr uint32_t kModeLowMask = 0xFFFF;
constexpr uint32_t kCopyFromDisk = 0x5000, kCopyToDisk = 0x4000;
constexpr int kMemoryUnitShift = 11;  // the mode's high half counts camera memory in 2 KiB
constexpr uint32_t kImageMemory = 2;
// (Debug's offsets under names of their own: the model's sources are compiled as one.)
constexpr size_t kAtDiskDebugOperation = 8, kAtDiskDebugData = 20, kAtDiskDebugAnswer = 16;
constexpr size_t kDiskDebugAnswerSize = 1040;
constexpr uint32_t kDebugDisk = 2048;
constexpr uint32_t kDiskIdentify = 1, kDiskTrace = 5;
constexpr uint32_t kDiskProgressParameter = 79;
constexpr size_t kPage = CSimCamera::kDiskPageBytes;

uint32_t Word(std::span<const uint8_t> bytes, size_t offset) { return GetLE32(bytes, offset); }

}  // namespace

void CSimCamera::PutDisk(uint64_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    // Each byte finds its own page, so the data may start anywhere and cross pages. A page is
    // created on its first write, and bytes outside the given range keep their values.
    for (size_t i = 0; i < bytes.size(); ++i) m_disk[(address + i) / kPage][(address + i) % kPage] = bytes[i];
}

std::vector<uint8_t> CSimCamera::DiskBytes(uint64_t address, size_t count) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(count, 0);
    for (size_t i = 0; i < count; ++i) {
        // Looks pages up without creating them; a page never written reads as zeros.
        const auto page = m_disk.find((address + i) / kPage);
        if (page != m_disk.end()) out[i] = page->second[(address + i) % kPage];
    }
    return out;
}

std::vector<uint8_t> CSimCamera::StorageBytes(uint64_t offset, size_t count) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = StorageByte(offset + i);
    return out;
}

// Takes no lock itself: StorageBytes calls it with m_mutex already held.
uint8_t CSimCamera::StorageByte(uint64_t offset) const {
    const auto page = m_storage.find(offset / kPage);
    return page == m_storage.end() ? 0 : page->second[offset % kPage];
}

std::vector<CSimCamera::DiskCopy> CSimCamera::DiskCopies() const {
    std::lock_guard lock(m_mutex);
    return m_copies;
}

// Replaces whole pages, unlike PutDisk: 3000 bytes fill firstPage and put 952 bytes into the next
// page, whose other 1096 bytes become zero. The area number counts only when flashByArea is set.
void CSimCamera::PutFlashArea(uint32_t area, uint32_t firstPage, std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_mutex);
    auto& pages = flashByArea ? flashAreas[area] : flashPages;
    for (size_t at = 0; at < bytes.size(); at += 2048) {
        auto& page = pages[firstPage + static_cast<uint32_t>(at / 2048)];
        page.fill(0);
        memcpy(page.data(), &bytes[at], std::min<size_t>(2048, bytes.size() - at));
    }
}

// Records direction, window and memory address for the StartDiskCopy that follows; no data moves
// yet. Any other mode returns false and also closes a copy opened before, so a later start is
// refused until a new open.
bool CSimCamera::OpenDiskCopy(std::span<const uint8_t> command, Datagram& answer) {
    const uint32_t low = Word(command, kAtOpenModeLow) & kModeLowMask;
    if (low != kCopyFromDisk && low != kCopyToDisk) {
        m_copyOpen = false;
        return false;
    }
    m_openCopy = {};
    m_openCopy.toDisk = low == kCopyToDisk;
    m_openCopy.window = Word(command, kAtOpenWindow);
    // Widened before the shift so that high bits are not lost; a mode word of 3 gives address
    // 6144.
    m_openCopy.memAddress = uint64_t{Word(command, kAtOpenModeHigh)} << kMemoryUnitShift;
    m_openCopy.sizeArgument = Word(command, kAtOpenThird);
    m_copyOpen = true;
    answer = AnswerHeader(command, kAtOpenAnswer + 4);
    PutLE32(answer, kAtOpenAnswer, m_openCopy.window);
    return true;
}

// Runs the whole copy at once, but only if the last open was for the same direction and the length
// word is zero. A refusal changes nothing. The copy stays open afterwards, so it can be started
// again with another unit count.
bool CSimCamera::StartDiskCopy(std::span<const uint8_t> command, bool toDisk, Datagram& answer) {
    if (!m_copyOpen || m_openCopy.toDisk != toDisk || Word(command, kAtCopyLength) != 0) return false;
    DiskCopy copy = m_openCopy;
    copy.units = Word(command, kAtCopyUnits);
    const uint64_t diskPage = uint64_t{copy.window};
    for (uint64_t k = 0; k < copy.units; ++k) {
        if (toDisk) {
            auto& page = m_disk[diskPage + k];
            for (size_t i = 0; i < kPage; ++i) page[i] = ReadMemory(kImageMemory, copy.memAddress + k * kPage + i);
            continue;
        }
        // The window is a disk page number, while storage is filled from its page 0: window 100
        // with 2 units puts disk pages 100 and 101 into storage pages 0 and 1.
        const auto page = m_disk.find(diskPage + k);
        // Dropping the storage page makes it read as zeros like the unwritten disk page; otherwise
        // data of an earlier copy would show through.
        if (page == m_disk.end())
            m_storage.erase(k);
        else
            m_storage[k] = page->second;
        // Address 0 means storage only. With another address the page goes to image memory as
        // well, as zeros if the disk has no such page.
        if (copy.memAddress != 0) {
            std::array<uint8_t, kPage> bytes{};
            if (page != m_disk.end()) bytes = page->second;
            WriteMemory(kImageMemory, copy.memAddress + k * kPage, bytes.data(), kPage);
        }
    }
    m_copies.push_back(copy);
    // The data is already in place; only the reported progress starts from zero.
    m_copyProgress = 0;
    answer = AnswerHeader(command, kAtOpenAnswer);
    return true;
}

// Every query moves the counter on by ssdStep, up to the unit count or ssdStallAt, whichever is
// less. With 10 units and a step of 4 the answers are 4, 8, 10; with a stall at 6 they are 4, 6,
// 6. Before the first copy the plain parameter value is given.
uint32_t CSimCamera::DiskProgress() {
    if (m_copies.empty()) return parameters[kDiskProgressParameter];
    const uint32_t end = std::min(m_copies.back().units, ssdStallAt);
    if (m_copyProgress < end) m_copyProgress += std::min(ssdStep, end - m_copyProgress);
    return m_copyProgress;
}

// Returns false for operations other than the disk's and for commands too short to hold a request.
// An unknown request still gets an answer of full size, with no disk data put in.
bool CSimCamera::DiskDebug(std::span<const uint8_t> command, Datagram& answer) {
    if (Word(command, kAtDiskDebugOperation) != kDebugDisk || command.size() < kAtDiskDebugData + 4) return false;
    answer = AnswerHeader(command, kDiskDebugAnswerSize);
    const uint32_t request = Word(command, kAtDiskDebugData);
    // The data starts at byte 16 of 1040, so the identify block, like the trace words below, has
    // 1024 bytes to fit into.
    if (request == kDiskIdentify) memcpy(&answer[kAtDiskDebugAnswer], identifyBlock.data(), identifyBlock.size());
    if (request == kDiskTrace)
        for (size_t i = 0; i < ssdTraceWords.size(); ++i) PutLE32(answer, kAtDiskDebugAnswer + 4 * i, ssdTraceWords[i]);
    return true;
}

}  // namespace qvsim
