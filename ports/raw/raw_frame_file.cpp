/*
 * Reads a recording's file at absolute positions and indexes frames that carry a length prefix.
 * Each read seeks first, so reads need no particular order. The index outlives Close and Open:
 * after a change of file, FillAddressList must run again before FrameAddress can answer for the
 * new one.
 */
#include "ports/raw/raw_frame_file.h"

#include <sys/stat.h>

#include <cstdint>
#include <new>

#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

constexpr uint32_t kOpenRetryMs = 10;
constexpr size_t kLengthPrefixBytes = 4;
constexpr uint64_t kLargestPosition = INT64_MAX;  // what a seek can reach

bool SeekTo(FILE* file, uint64_t position) {
    // The bound comes before the cast, since a larger position would not fit a signed 64-bit
    // off_t.
    return position <= kLargestPosition && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

}  // namespace

FILE* OpenRawFile(const char* path, const char* mode, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (FILE* file = fopen(path, mode)) return file;
        // The wait follows the last failed try too, so four failures take about 40 ms.
        OS_Sleep(kOpenRetryMs);
    }
    return nullptr;
}

bool CRawFrameFile::Open(const char* path, int tries, int32_t segment) {
    Close();
    m_pRawFile = OpenRawFile(path, "rb", tries);
    if (m_pRawFile == nullptr) return false;
    m_nCurSegment = segment;
    return true;
}

void CRawFrameFile::Close() {
    if (m_pRawFile != nullptr) fclose(m_pRawFile);
    m_pRawFile = nullptr;
    m_nCurSegment = kNoSegment;
}

bool CRawFrameFile::ReadExactly(uint64_t position, void* buffer, size_t length) {
    // On a short read the buffer may already be partly overwritten.
    return ReadUpTo(position, buffer, length) == length;
}

size_t CRawFrameFile::ReadUpTo(uint64_t position, void* buffer, size_t length) {
    if (m_pRawFile == nullptr || !SeekTo(m_pRawFile, position)) return 0;
    return fread(buffer, 1, length, m_pRawFile);
}

uint64_t CRawFrameFile::Length() {
    struct stat status;
    if (m_pRawFile == nullptr || fstat(fileno(m_pRawFile), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

void CRawFrameFile::FillAddressList(uint64_t start, uint32_t count) {
    m_pFrameAddr.clear();
    uint64_t offset = start;
    uint8_t prefix[kLengthPrefixBytes];
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadExactly(offset, prefix, sizeof prefix)) break;
        const uint32_t length = LoadLE32(prefix);
        try {
            // With start 100 and a prefix of 50, the data lies at 104 and the next prefix at 154.
            // A frame cut off by the file's end is still listed, as only its prefix is read here.
            m_pFrameAddr.push_back({offset + kLengthPrefixBytes, length});
        } catch (const std::bad_alloc&) {
            break;  // the frames after it are not reached
        }
        offset += kLengthPrefixBytes + length;
    }
    if (m_pRawFile != nullptr) SeekTo(m_pRawFile, start);
}

bool CRawFrameFile::FrameAddress(uint32_t index, uint64_t* position, uint32_t* length) const {
    if (index >= m_pFrameAddr.size()) return false;
    *position = m_pFrameAddr[index].position;
    *length = m_pFrameAddr[index].length;
    return true;
}
