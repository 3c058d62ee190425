// The image or segment file of a played recording that is open, which segment
// it is, and, for recordings whose frames carry a length in front, where each
// frame of that file starts. One owner: the player, under the port lock the
// driver holds around frame reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Opens path with mode in up to `tries` attempts, 10 ms apart; null when none
// succeeded.
FILE* OpenRawFile(const char* path, const char* mode, int tries);

class CRawFrameFile {
public:
    static constexpr int32_t kNoSegment = -1;

    CRawFrameFile() = default;
    ~CRawFrameFile() { Close(); }
    CRawFrameFile(const CRawFrameFile&) = delete;
    CRawFrameFile& operator=(const CRawFrameFile&) = delete;

    // Closes the file held and opens path for reading as `segment`. On failure
    // no file is held and the segment is kNoSegment, so the next read opens a
    // file again.
    bool Open(const char* path, int tries, int32_t segment);
    void Close();
    bool IsOpen() const { return m_pRawFile != nullptr; }
    int32_t Segment() const { return m_nCurSegment; }

    // Reads length bytes at position: true only when all were read.
    bool ReadExactly(uint64_t position, void* buffer, size_t length);
    // Reads up to length bytes at position; the number read.
    size_t ReadUpTo(uint64_t position, void* buffer, size_t length);
    // The file's length in bytes; 0 when unknown.
    uint64_t Length();

    // Walks the length prefixes from start for at most `count` frames: each
    // frame's data starts 4 bytes after its prefix, the next prefix follows
    // its data. The walk ends at the first prefix that cannot be read.
    void FillAddressList(uint64_t start, uint32_t count);
    void ReleaseAddressList() { std::vector<PrefixedRecord>().swap(m_pFrameAddr); }
    // The data position of frame `index` of the open file and the bytes of
    // data its prefix gives it; false for a frame the walk did not reach.
    bool FrameAddress(uint32_t index, uint64_t* position, uint32_t* length) const;

private:
    struct PrefixedRecord {
        uint64_t position;  // of the frame's data
        uint32_t length;    // its length prefix
    };
    FILE* m_pRawFile = nullptr;
    int32_t m_nCurSegment = kNoSegment;
    std::vector<PrefixedRecord> m_pFrameAddr;
};
