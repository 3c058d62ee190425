// The recorder disk's own file system, written by the camera and read here
// only: a chain of 48-byte file headers, each pointing at a 120-byte chunk
// header that carries the recording's acquisition record. The driver maps the
// first pages of the file system through the port's flash interface and walks
// the chain. The walk runs over bytes (so it is tested without a port);
// MapToMemory fills those bytes from the camera.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CXPort;

// A file header (48 bytes, little-endian).
struct _GEV_SATA_FILE {
    uint32_t nMagic;       //  0 kGevFileMagic
    uint32_t nCrc;         //  4 CRC-32 of bytes 8-47
    uint64_t nFileId;      //  8 low word 0: the list ends
    uint64_t nFirstChunk;  // 16 offset of the file's chunk header
    uint64_t nUnused24;    // 24
    uint64_t nNextHeader;  // 32 offset of the next file header
    uint64_t nUnused40;    // 40
};
static_assert(sizeof(_GEV_SATA_FILE) == 48);
static_assert(offsetof(_GEV_SATA_FILE, nFileId) == 8);
static_assert(offsetof(_GEV_SATA_FILE, nNextHeader) == 32);

// The acquisition record of a chunk (72 bytes); the fields the driver reads.
struct GevAcquisition {
    uint32_t nUnused0;       //  0
    uint32_t nFrames;        //  4
    uint32_t nPreTrigger;    //  8 pre-trigger frames
    uint32_t nPeriodNs;      // 12
    uint32_t nExposureNs;    // 16
    uint32_t nUnused20;      // 20
    uint32_t nFirstFrame;    // 24 first-frame index
    uint8_t abUnused28[24];  // 28
    uint16_t nWidth;         // 52
    uint16_t nHeight;        // 54
    uint16_t nRoiX;          // 56
    uint16_t nRoiY;          // 58
    uint8_t abUnused60[8];   // 60
    uint16_t nGain;          // 68 gain x 1024 on the disk; the gain class (0, 1, 2) in a listing
    uint8_t nDynamicNr;      // 70 dynamic noise reduction
    uint8_t nDynamicNr2;     // 71 second dynamic noise reduction
};
static_assert(sizeof(GevAcquisition) == 72);
static_assert(offsetof(GevAcquisition, nFirstFrame) == 24);
static_assert(offsetof(GevAcquisition, nWidth) == 52);
static_assert(offsetof(GevAcquisition, nRoiY) == 58);
static_assert(offsetof(GevAcquisition, nGain) == 68);
static_assert(offsetof(GevAcquisition, nDynamicNr2) == 71);

// A chunk header (120 bytes).
struct _GEV_SATA_CHUNK {
    uint32_t nUnused0;         //  0
    uint32_t nFileId;          //  4 equals the file header's
    uint64_t nDataPointer;     //  8 the recording's first byte on the disk, device form
    uint64_t nUnused16;        // 16
    uint64_t nUnused24;        // 24 (low 28 bits kept)
    uint8_t abUnused32[16];    // 32
    GevAcquisition Acquisition;  // 48
};
static_assert(sizeof(_GEV_SATA_CHUNK) == 120);
static_assert(offsetof(_GEV_SATA_CHUNK, nDataPointer) == 8);
static_assert(offsetof(_GEV_SATA_CHUNK, Acquisition) == 48);

inline constexpr uint32_t kGevFileMagic = 0x47564601;
// Offsets in the file system keep their low 28 bits.
inline constexpr uint64_t kGevOffsetMask = 0x0FFFFFFF;
// The file system's pages: read through the flash interface in raw mode from
// this flash page on.
inline constexpr uint32_t kGevFsMode = 0x55AA0000;
inline constexpr uint32_t kGevFsFirstPage = 0x20000;
inline constexpr uint32_t kGevFsPageBytes = 2048;
inline constexpr uint32_t kGevPresencePages = 2;   // enough for the first header
inline constexpr uint32_t kGevListingPages = 512;  // 1 MiB: the part of the file system listed

class CGevFS {
public:
    static constexpr uint32_t kMaxEntries = 256;

    struct Entry {
        _GEV_SATA_FILE header{};
        uint64_t headerOffset = 0;
        GevAcquisition acquisition{};  // its nGain holds the gain class
        uint64_t dataPointer = 0;
        bool crcMatches = false;  // the header's CRC held (a listing keeps the entry either way)
    };

    CGevFS() = default;
    ~CGevFS() = default;
    CGevFS(const CGevFS&) = delete;
    CGevFS& operator=(const CGevFS&) = delete;

    // Maps `pages` pages of the file system from the camera (open in raw mode,
    // read, close). The caller holds the port lock. False when the open or a
    // read fails; the mapping is then empty.
    bool MapToMemory(CXPort* port, uint32_t pages);
    // Maps bytes already read (a copy is kept).
    void MapBytes(std::span<const uint8_t> bytes);
    // Frees the mapping.
    void FreeMemory();

    // The file header at `offset` (low 28 bits): false when it does not lie
    // wholly inside the mapping, or its magic is wrong.
    bool ReadFileHeader(uint64_t offset, _GEV_SATA_FILE& out) const;
    // The chunk header at `offset`: false when it does not lie wholly inside the
    // mapping or its file id is not fileId.
    bool ReadChunkHeader(uint64_t offset, uint32_t fileId, _GEV_SATA_CHUNK& out) const;
    // CRC-32 (polynomial 0x04C11DB7, most significant bit first, no complement)
    // of `length` bytes carried on from `init`.
    static uint32_t crc32(uint32_t init, const uint8_t* data, size_t length);

    // A file system is there: the first header of 2 mapped pages reads.
    bool IsGevFileSystem(CXPort* port);
    bool IsGevFileSystem() const;  // on the current mapping
    // Lists the file system: maps 1 MiB and walks it. Gives the entry count.
    uint32_t InitFileStructure(CXPort* port);
    uint32_t ListFiles();  // walks the current mapping
    // Count 0, entries cleared.
    void ReleaseFileStructure();

    uint32_t Count() const { return m_count; }
    // Entry i's parts, or null / 0 for i not below Count().
    const _GEV_SATA_FILE* fileHeader(uint32_t i) const;
    const GevAcquisition* acquisition(uint32_t i) const;
    uint64_t dataPointer(uint32_t i) const;
    // Whether entry i's header CRC held (false for i not below Count()).
    bool crcMatches(uint32_t i) const { return i < m_count && m_entries[i].crcMatches; }

private:
    std::vector<uint8_t> m_mapping;
    std::vector<Entry> m_entries;  // kMaxEntries once listed
    uint32_t m_count = 0;
};

// The gain class of a gain x 1024: 0 up to 1.0, 1 up to 1.6, 2 above.
uint16_t GevGainClass(uint16_t gainX1024);
