/*
 * Plays a camera's flash in memory, in one of two models picked by paged: a flat byte image, or
 * areas of pages. Open must succeed before Read or Write does anything but fail, and in the paged
 * model it also selects the area that both then use. Requests are logged as they arrive, and
 * scripted failures, blank reads and page results shape the answers. Functions return 0 for
 * success and otherwise 1 or the scripted result.
 */
#include "tests/support/fake_flash.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace qvtest {

namespace {
constexpr uint32_t kWriteBit = 1;
constexpr int32_t kFailed = 1;
}  // namespace

int32_t FakeFlash::Open(uint32_t mode, void* argument) {
    openModes.push_back(mode);
    // The mode is already logged, so failed attempts count in openModes. With failedOpens at 2,
    // two opens fail and the third succeeds.
    if (failedOpens > 0) {
        --failedOpens;
        return kFailed;
    }
    open = true;
    if (!paged) {
        openArguments.push_back(reinterpret_cast<uintptr_t>(argument));
        return 0;
    }
    // Dropping bit 0 gives reads and writes the same key: modes 0x30000 and 0x30001 both select
    // area 0x30000.
    m_area = mode & ~kWriteBit;
    auto* size = static_cast<uint32_t*>(argument);
    if (size != nullptr) {
        // An open for writing stores the caller's size for the area; an open for reading hands
        // that size back, or 0 if none is known.
        const auto known = areaSizes.find(m_area);
        if ((mode & kWriteBit) != 0)
            areaSizes[m_area] = *size;
        else
            *size = known != areaSizes.end() ? known->second : 0;
    }
    return 0;
}

int32_t FakeFlash::Close() {
    ++closes;
    open = false;
    return 0;
}

int32_t FakeFlash::Read(uint32_t block, uint32_t size, void* buffer) {
    if (!open || buffer == nullptr) return kFailed;
    auto* out = static_cast<uint8_t*>(buffer);
    if (!paged) {
        blockReads.push_back(block);
        // Here block is a byte address but size counts blocks, so size 2 moves 1024 bytes. The
        // 64-bit sum keeps a large request from wrapping past the bounds check.
        const uint64_t bytes = uint64_t{size} * kBlockBytes;
        if (uint64_t{block} + bytes > image.size()) return kFailed;
        // A blank read succeeds with zeros and uses up one count, so a caller that retries gets
        // the real data once the count reaches 0.
        auto blank = blankReads.find(block);
        if (blank != blankReads.end() && blank->second > 0) {
            --blank->second;
            std::memset(out, 0, bytes);
            return 0;
        }
        std::memcpy(out, image.data() + block, bytes);
        return 0;
    }
    // The scripted result is returned only after the data has been delivered, so a page with a
    // warning or error code still fills the buffer.
    const auto result = pageResults.find(block);
    const auto& area = areas[m_area];
    const auto page = area.find(block);
    const uint32_t n = std::min(size, kPageBytes);
    if (page != area.end())
        std::memcpy(out, page->second.data(), n);
    else
        std::memset(out, 0, n);
    return result != pageResults.end() ? result->second : 0;
}

int32_t FakeFlash::Write(uint32_t block, uint32_t size, const void* data) {
    if (!open || data == nullptr) return kFailed;
    const auto* in = static_cast<const uint8_t*>(data);
    if (!paged) {
        blockWrites.push_back(block);
        const uint64_t bytes = uint64_t{size} * kBlockBytes;
        if (uint64_t{block} + bytes > image.size()) return kFailed;
        std::memcpy(image.data() + block, in, bytes);
        return 0;
    }
    // In the paged model size is in bytes and is cut to one page. The page is cleared before the
    // copy, so a short write leaves zeros behind it, not older data.
    const uint32_t n = std::min(size, kPageBytes);
    pageWrites.push_back({m_area, block, n});
    auto& page = areas[m_area][block];
    page.fill(0);
    std::memcpy(page.data(), in, n);
    const auto result = pageResults.find(block);
    return result != pageResults.end() ? result->second : 0;
}

int32_t FakeFlash::Operation(uint32_t operation, void* block) {
    operations.push_back(operation);
    nullBlocks.push_back(block == nullptr);
    if (std::find(failingOps.begin(), failingOps.end(), operation) != failingOps.end()) return kFailed;
    // Operation 1 fills the first 8 bytes of the block, which must have that much room.
    if (operation == 1 && block != nullptr) {
        auto* words = static_cast<uint8_t*>(block);
        StoreLE32(words, statusWords[0]);
        StoreLE32(words + 4, statusWords[1]);
    }
    return 0;
}

// Stores the four words at address to address + 15, which must lie inside the image because the
// indexing is unchecked.
void FakeFlash::PutHeader(uint32_t address, uint32_t type, uint32_t blocks, uint32_t length, uint32_t id) {
    StoreLE32(&image[address], type);
    StoreLE32(&image[address + 4], blocks);
    StoreLE32(&image[address + 8], length);
    StoreLE32(&image[address + 12], id);
}

}  // namespace qvtest
