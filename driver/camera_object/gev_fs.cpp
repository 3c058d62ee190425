/*
 * Copies the first pages of the recorder disk's file system into memory and turns its chain of
 * file headers into a table of recordings. Mapping and walking are separate steps: MapToMemory or
 * MapBytes fills m_mapping, and the header readers and ListFiles work on those bytes alone. The
 * listing holds its own copies, so the accessors do not need the mapping once ListFiles has run. A
 * new listing or a release clears the entries, and with them the pointers that fileHeader and
 * acquisition gave out.
 */
#include "driver/camera_object/gev_fs.h"

#include <algorithm>

#include "QvPort.h"
#include "calibration/crc32.h"
#include "driver/xport.h"
#include "platform/byte_order.h"

namespace {

// The CRC of a file header covers its bytes from the file id on.
constexpr size_t kFileCrcFirst = 8;
// Gain classes of a listing: up to unity gain, up to 1.6, above.
constexpr double kGainUnit = 1024.0;
constexpr double kGainClass1Max = 1.6;
// Where the listing walk starts.
constexpr uint64_t kFirstHeaderOffset = 0;
// Any length for the raw flash area.
constexpr uint32_t kOpenAnyLength = 0xFFFFFFFF;

// A block warning still counts as a page read; any other nonzero result makes MapToMemory fail as
// a whole.
bool PageRead(int32_t result) { return result == PO_ERR_NONE || result == PO_ERR_FLASH_BLOCK_WARNING; }

// Each field is loaded by its byte offset, so neither the host's byte order nor the alignment of p
// matters. The caller checks that 48 bytes are there.
_GEV_SATA_FILE DecodeFileHeader(const uint8_t* p) {
    return {.nMagic = LoadLE32(p),
            .nCrc = LoadLE32(p + 4),
            .nFileId = LoadLE64(p + 8),
            .nFirstChunk = LoadLE64(p + 16),
            .nUnused24 = LoadLE64(p + 24),
            .nNextHeader = LoadLE64(p + 32),
            .nUnused40 = LoadLE64(p + 40)};
}

GevAcquisition DecodeAcquisition(const uint8_t* p) {
    GevAcquisition a{};
    a.nUnused0 = LoadLE32(p);
    a.nFrames = LoadLE32(p + 4);
    a.nPreTrigger = LoadLE32(p + 8);
    a.nPeriodNs = LoadLE32(p + 12);
    a.nExposureNs = LoadLE32(p + 16);
    a.nUnused20 = LoadLE32(p + 20);
    a.nFirstFrame = LoadLE32(p + 24);
    std::copy_n(p + 28, sizeof a.abUnused28, a.abUnused28);
    a.nWidth = LoadLE16(p + 52);
    a.nHeight = LoadLE16(p + 54);
    a.nRoiX = LoadLE16(p + 56);
    a.nRoiY = LoadLE16(p + 58);
    std::copy_n(p + 60, sizeof a.abUnused60, a.abUnused60);
    a.nGain = LoadLE16(p + 68);
    a.nDynamicNr = p[70];
    a.nDynamicNr2 = p[71];
    return a;
}

_GEV_SATA_CHUNK DecodeChunk(const uint8_t* p) {
    _GEV_SATA_CHUNK c{};
    c.nUnused0 = LoadLE32(p);
    c.nFileId = LoadLE32(p + 4);
    c.nDataPointer = LoadLE64(p + 8);
    c.nUnused16 = LoadLE64(p + 16);
    c.nUnused24 = LoadLE64(p + 24) & kGevOffsetMask;
    std::copy_n(p + 32, sizeof c.abUnused32, c.abUnused32);
    c.Acquisition = DecodeAcquisition(p + offsetof(_GEV_SATA_CHUNK, Acquisition));
    return c;
}

}  // namespace

// The bounds belong to the lower class: 1024 is exactly 1.0 and gives 0, 1638 (about 1.5996) gives
// 1, and 1639 (about 1.6006) gives 2.
uint16_t GevGainClass(uint16_t gainX1024) {
    const double gain = gainX1024 / kGainUnit;
    if (gain <= 1.0) return 0;
    return gain <= kGainClass1Max ? 1 : 2;
}

// The old mapping goes first, even for a null port, and the pages are gathered in a local buffer
// that becomes the mapping only when all were read. A failure therefore never leaves a partial
// mapping.
bool CGevFS::MapToMemory(CXPort* port, uint32_t pages) {
    FreeMemory();
    if (port == nullptr) return false;
    std::vector<uint8_t> bytes(size_t{pages} * kGevFsPageBytes);
    uint32_t size = pages * kGevFsPageBytes;
    if (port->OpenFlashMemory(kGevFsMode, &size, kOpenAnyLength, 0) != 0) return false;
    bool read = true;
    for (uint32_t i = 0; i < pages && read; ++i)
        read = PageRead(port->ReadFlashMemoryBlocks(kGevFsFirstPage + i, kGevFsPageBytes,
                                                    bytes.data() + size_t{i} * kGevFsPageBytes));
    // Reached after a failed page too, so each successful open is paired with a close.
    port->CloseFlashMemory();
    if (read) m_mapping = std::move(bytes);
    return read;
}

void CGevFS::MapBytes(std::span<const uint8_t> bytes) { m_mapping.assign(bytes.begin(), bytes.end()); }

void CGevFS::FreeMemory() {
    m_mapping.clear();
    m_mapping.shrink_to_fit();
}

// The masked offset is below 2^28, so adding the header size cannot overflow. With two pages (4096
// bytes) mapped, 4048 is the last offset accepted. out is written only on success.
bool CGevFS::ReadFileHeader(uint64_t offset, _GEV_SATA_FILE& out) const {
    const uint64_t at = offset & kGevOffsetMask;
    if (at + sizeof(_GEV_SATA_FILE) > m_mapping.size()) return false;
    const _GEV_SATA_FILE header = DecodeFileHeader(&m_mapping[at]);
    if (header.nMagic != kGevFileMagic) return false;
    out = header;
    return true;
}

bool CGevFS::ReadChunkHeader(uint64_t offset, uint32_t fileId, _GEV_SATA_CHUNK& out) const {
    const uint64_t at = offset & kGevOffsetMask;
    if (at + sizeof(_GEV_SATA_CHUNK) > m_mapping.size()) return false;
    const _GEV_SATA_CHUNK chunk = DecodeChunk(&m_mapping[at]);
    if (chunk.nFileId != fileId) return false;
    out = chunk;
    return true;
}

uint32_t CGevFS::crc32(uint32_t init, const uint8_t* data, size_t length) {
    return ComputeCRC32Bytes(init, data, length);
}

// This replaces the current mapping with two pages but leaves an existing listing as it is.
bool CGevFS::IsGevFileSystem(CXPort* port) { return MapToMemory(port, kGevPresencePages) && IsGevFileSystem(); }

bool CGevFS::IsGevFileSystem() const {
    _GEV_SATA_FILE header{};
    return ReadFileHeader(kFirstHeaderOffset, header);
}

// A result of 0 means either that the mapping failed or that the walk found no entry.
uint32_t CGevFS::InitFileStructure(CXPort* port) {
    ReleaseFileStructure();
    if (!MapToMemory(port, kGevListingPages)) return 0;
    return ListFiles();
}

// The walk stops at the first header or chunk that does not read, so one broken chunk also hides
// the files after it. The limit of kMaxEntries also ends a chain that loops back on itself.
uint32_t CGevFS::ListFiles() {
    ReleaseFileStructure();
    m_entries.resize(kMaxEntries);
    uint64_t offset = kFirstHeaderOffset;
    while (m_count < kMaxEntries) {
        Entry entry;
        if (!ReadFileHeader(offset, entry.header)) break;
        const auto fileId = static_cast<uint32_t>(entry.header.nFileId);
        if (fileId == 0) break;
        // A header is taken on its magic and file id; its CRC is worked out
        // but a mismatch does not drop the recording.
        const uint64_t at = offset & kGevOffsetMask;
        // The CRC runs over the 40 bytes after the magic and the CRC field. ReadFileHeader has
        // already checked that this range lies inside the mapping.
        entry.crcMatches = crc32(0, &m_mapping[at + kFileCrcFirst], sizeof(_GEV_SATA_FILE) - kFileCrcFirst) ==
                           entry.header.nCrc;
        _GEV_SATA_CHUNK chunk{};
        if (!ReadChunkHeader(entry.header.nFirstChunk, fileId, chunk)) break;
        entry.headerOffset = offset;
        entry.dataPointer = chunk.nDataPointer;
        entry.acquisition = chunk.Acquisition;
        // The class is worked out from the chunk's raw gain, for instance 1536 (1.5) becomes 1.
        // Passing a class through again would always give 0.
        entry.acquisition.nGain = GevGainClass(chunk.Acquisition.nGain);
        m_entries[m_count++] = entry;
        offset = entry.header.nNextHeader;
    }
    return m_count;
}

void CGevFS::ReleaseFileStructure() {
    m_count = 0;
    m_entries.clear();
}

const _GEV_SATA_FILE* CGevFS::fileHeader(uint32_t i) const { return i < m_count ? &m_entries[i].header : nullptr; }

const GevAcquisition* CGevFS::acquisition(uint32_t i) const {
    return i < m_count ? &m_entries[i].acquisition : nullptr;
}

uint64_t CGevFS::dataPointer(uint32_t i) const { return i < m_count ? m_entries[i].dataPointer : 0; }
