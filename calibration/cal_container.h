// The container both calibration files share: a 16-byte file header, then
// sections back to back up to the end of the file, each a 32-byte header of
// eight little-endian words and its data. A CamCfg section whose word 20 (the
// size count) is not 0 carries a 512-byte table of per-buffer lengths between
// header and data; in a CurCfg file word 20 is the height and there are no
// tables. One walk serves every reader and writer of both kinds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "QvCalibrationFiles.h"
#include "calibration/cal_paths.h"

constexpr uint32_t kFileHeaderBytes = sizeof(_CCF_HEADER);
constexpr uint32_t kSectionHeaderBytes = sizeof(_CCF_DIR);
constexpr uint32_t kSizeTableEntries = QV_CCF_SIZE_TABLE_ENTRIES;
constexpr uint32_t kSizeTableBytes = kSizeTableEntries * sizeof(uint32_t);
// The magic's text, and the bytes it takes with its zero byte.
constexpr size_t kMagicChars = sizeof(QV_CCF_MAGIC) - 1;
constexpr size_t kMagicBytes = sizeof(_CCF_HEADER::szMagic);

using FileHeaderBytes = std::array<uint8_t, kFileHeaderBytes>;
using SectionHeaderBytes = std::array<uint8_t, kSectionHeaderBytes>;

// {magic, model, colour}.
FileHeaderBytes MakeFileHeader(uint32_t model, uint32_t color);
uint32_t HeaderModel(const FileHeaderBytes& header);
uint32_t HeaderColor(const FileHeaderBytes& header);
// The header begins with the magic's seven characters, without regard to case.
bool BeginsWithMagic(const FileHeaderBytes& header);

// The eight words of a section header, as a CamCfg section names them (a CurCfg
// section reads word 16 as its width and word 20 as its height).
SectionHeaderBytes MakeSectionHeader(const _CCF_DIR& dir);
SectionHeaderBytes MakeSectionHeader(const _CUR_DIR& dir);
_CCF_DIR DecodeSectionHeader(const SectionHeaderBytes& bytes);

// One whole section of a file: it lies entirely within the file.
struct CalSection {
    uint64_t offset = 0;  // of its header
    _CCF_DIR dir{};
    bool hasTable = false;

    uint64_t TableOffset() const { return offset + kSectionHeaderBytes; }
    uint64_t DataOffset() const { return TableOffset() + (hasTable ? kSizeTableBytes : 0); }
    uint64_t End() const { return DataOffset() + dir.nDataBytes; }
    uint32_t Width() const { return dir.nBits; }        // CurCfg
    uint32_t Height() const { return dir.nSizeCount; }  // CurCfg
};

// A calibration file opened for reading; closed with the object.
class CalFileIn {
public:
    enum class Opened { Yes, Missing, Failed };

    CalFileIn() = default;
    ~CalFileIn();
    CalFileIn(const CalFileIn&) = delete;
    CalFileIn& operator=(const CalFileIn&) = delete;

    Opened Open(const std::string& path);
    uint64_t Size() const { return size_; }
    uint32_t Mode() const { return mode_; }
    int Descriptor() const { return fd_; }
    // Reads exactly bytes at offset; false when the file ends first or reading fails.
    bool ReadAt(uint64_t offset, void* data, size_t bytes) const;
    // The file header; none when the file is shorter.
    std::optional<FileHeaderBytes> Header() const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint32_t mode_ = 0;
};

// Where a walk stopped: at the end of the file, at a section that runs past
// the end (or a header cut short), at a read failure, or because the visitor
// asked to stop.
struct WalkEnd {
    uint64_t offset = 0;
    bool atFileEnd = false;
};

// Visits each whole section after the file header in file order until visit
// returns false. A section that would run past the end of the file ends the
// walk: what follows it cannot be found.
template <class Visit>
WalkEnd WalkSections(const CalFileIn& file, CalFileKind kind, Visit&& visit);

// The stored buffers of a section, checked against the section: a section
// with a size table holds at most 128 buffers, each entry no longer than the
// section's bytes per buffer, the entries within the data; without one, count
// x bytes per buffer lie within the data.
class StoredBuffers {
public:
    static std::optional<StoredBuffers> Locate(const CalFileIn& file, const CalSection& section);

    uint32_t Count() const { return count_; }
    uint64_t Offset(uint32_t k) const;
    uint32_t Length(uint32_t k) const;

private:
    uint64_t data_ = 0;
    uint32_t count_ = 0;
    uint32_t bufferBytes_ = 0;
    bool table_ = false;
    std::array<uint32_t, kSizeTableEntries> lengths_{};
    std::array<uint64_t, kSizeTableEntries> offsets_{};
};

// ---------------------------------------------------------------------------

bool ReadSectionHeader(const CalFileIn& file, uint64_t offset, CalSection& section, CalFileKind kind);

template <class Visit>
WalkEnd WalkSections(const CalFileIn& file, CalFileKind kind, Visit&& visit) {
    uint64_t offset = kFileHeaderBytes;
    while (offset + kSectionHeaderBytes <= file.Size()) {
        CalSection section;
        if (!ReadSectionHeader(file, offset, section, kind) || section.End() > file.Size()) return {offset, false};
        if (!visit(section)) return {offset, false};
        offset = section.End();
    }
    return {offset, offset == file.Size()};
}

// The first whole section that satisfies match, or none.
template <class Match>
std::optional<CalSection> FindSection(const CalFileIn& file, CalFileKind kind, Match&& match) {
    std::optional<CalSection> found;
    WalkSections(file, kind, [&](const CalSection& section) {
        if (match(section)) found = section;
        return !found;
    });
    return found;
}
