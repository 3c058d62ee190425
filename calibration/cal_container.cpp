/*
 * Turns section and file headers between their on-disk bytes and their structs, reads an opened
 * file at absolute offsets, and works out where the buffers of a section lie. Open must succeed
 * first, since it sets the descriptor that reads use and the size that WalkSections checks
 * against. ReadSectionHeader then fills a CalSection, and StoredBuffers::Locate derives offsets
 * and lengths from it without reading the buffers themselves.
 */
#include "calibration/cal_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/byte_order.h"

namespace {

constexpr size_t kHeaderMagic = offsetof(_CCF_HEADER, szMagic);
constexpr size_t kHeaderModel = offsetof(_CCF_HEADER, nModel);
constexpr size_t kHeaderColor = offsetof(_CCF_HEADER, nColor);

}  // namespace

FileHeaderBytes MakeFileHeader(uint32_t model, uint32_t color) {
    FileHeaderBytes header{};
    memcpy(&header[kHeaderMagic], QV_CCF_MAGIC, kMagicChars);  // the zero byte follows
    StoreLE32(&header[kHeaderModel], model);
    StoreLE32(&header[kHeaderColor], color);
    return header;
}

uint32_t HeaderModel(const FileHeaderBytes& header) { return LoadLE32(&header[kHeaderModel]); }
uint32_t HeaderColor(const FileHeaderBytes& header) { return LoadLE32(&header[kHeaderColor]); }

bool BeginsWithMagic(const FileHeaderBytes& header) {
    // Both sides reach tolower as unsigned values, because a negative char would be undefined
    // there.
    for (size_t i = 0; i < kMagicChars; ++i)
        if (tolower(header[kHeaderMagic + i]) != tolower(static_cast<unsigned char>(QV_CCF_MAGIC[i]))) return false;
    return true;
}

// The eight words of a section header by their names in the record.
#define QV_CCF_DIR_WORDS(X) \
    X(nId) X(nDataBytes) X(nBufCount) X(nBufBytes) X(nBits) X(nSizeCount) X(adwReserved[0]) X(adwReserved[1])

SectionHeaderBytes MakeSectionHeader(const _CCF_DIR& dir) {
    SectionHeaderBytes bytes{};
// Each word goes to the byte position its field has in the struct, so the struct layout is the
// file layout: nSizeCount lands at byte 20. DecodeSectionHeader expands the same list, which keeps
// both directions in step.
#define QV_STORE_WORD(field) StoreLE32(&bytes[offsetof(_CCF_DIR, field)], dir.field);
    QV_CCF_DIR_WORDS(QV_STORE_WORD)
#undef QV_STORE_WORD
    return bytes;
}

_CCF_DIR DecodeSectionHeader(const SectionHeaderBytes& bytes) {
    _CCF_DIR dir{};
#define QV_LOAD_WORD(field) dir.field = LoadLE32(&bytes[offsetof(_CCF_DIR, field)]);
    QV_CCF_DIR_WORDS(QV_LOAD_WORD)
#undef QV_LOAD_WORD
    return dir;
}

#undef QV_CCF_DIR_WORDS

// A CurCfg section header has the same words; the last two carry width and
// height where a CamCfg one carries bits and size count.
static_assert(offsetof(_CUR_DIR, nWidth) == offsetof(_CCF_DIR, nBits));
static_assert(offsetof(_CUR_DIR, nHeight) == offsetof(_CCF_DIR, nSizeCount));

SectionHeaderBytes MakeSectionHeader(const _CUR_DIR& dir) {
    _CCF_DIR words{};
    words.nId = dir.nId;
    words.nDataBytes = dir.nDataBytes;
    words.nBufCount = dir.nBufCount;
    words.nBufBytes = dir.nBufBytes;
    words.nBits = dir.nWidth;
    words.nSizeCount = dir.nHeight;
    words.adwReserved[0] = dir.adwReserved[0];
    words.adwReserved[1] = dir.adwReserved[1];
    return MakeSectionHeader(words);
}

CalFileIn::~CalFileIn() {
    if (fd_ >= 0) close(fd_);
}

CalFileIn::Opened CalFileIn::Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a path that does not exist counts as Missing; a refused permission, for example, is
    // Failed.
    if (fd_ < 0) return errno == ENOENT ? Opened::Missing : Opened::Failed;
    struct stat info {};
    // A directory can be opened read-only too, so the type is checked. On this failure fd_ stays
    // set and the destructor closes it.
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return Opened::Failed;
    size_ = static_cast<uint64_t>(info.st_size);
    mode_ = info.st_mode & 07777;
    return Opened::Yes;
}

// pread takes its own offset, so reads do not depend on a shared file position. It may return
// fewer bytes than asked, hence the loop; after a failure data may be partly filled.
bool CalFileIn::ReadAt(uint64_t offset, void* data, size_t bytes) const {
    auto* out = static_cast<uint8_t*>(data);
    while (bytes > 0) {
        const ssize_t got = pread(fd_, out, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the end of the file came before all bytes were read.
        if (got <= 0) return false;
        out += got;
        offset += static_cast<uint64_t>(got);
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

std::optional<FileHeaderBytes> CalFileIn::Header() const {
    FileHeaderBytes header;
    if (!ReadAt(0, header.data(), header.size())) return std::nullopt;
    return header;
}

// Leaves section untouched when the read fails. Whether the section ends within the file is not
// checked here; WalkSections does that.
bool ReadSectionHeader(const CalFileIn& file, uint64_t offset, CalSection& section, CalFileKind kind) {
    SectionHeaderBytes bytes;
    if (!file.ReadAt(offset, bytes.data(), bytes.size())) return false;
    section.offset = offset;
    section.dir = DecodeSectionHeader(bytes);
    // This flag shifts the data: for a header at 16 the data starts at 48 without a table and at
    // 560 with one. A CurCfg height must therefore not be taken for a size count.
    section.hasTable = kind == CalFileKind::CamCfg && section.dir.nSizeCount != 0;
    return true;
}

std::optional<StoredBuffers> StoredBuffers::Locate(const CalFileIn& file, const CalSection& section) {
    StoredBuffers stored;
    stored.data_ = section.DataOffset();
    stored.count_ = section.dir.nBufCount;
    stored.bufferBytes_ = section.dir.nBufBytes;
    stored.table_ = section.hasTable;
    if (!section.hasTable) {
        // The product is taken in 64 bits; 65536 buffers of 65536 bytes would wrap to 0 in 32 and
        // pass.
        if (uint64_t{stored.count_} * stored.bufferBytes_ > section.dir.nDataBytes) return std::nullopt;
        return stored;
    }

    // Bounds the count before it indexes the fixed arrays below.
    if (stored.count_ > kSizeTableEntries || section.dir.nSizeCount > kSizeTableEntries) return std::nullopt;
    std::array<uint8_t, kSizeTableBytes> table;
    if (!file.ReadAt(section.TableOffset(), table.data(), table.size())) return std::nullopt;
    // Tabled buffers are packed by their actual lengths: with data at 560 and lengths 100 and 60,
    // they start at 560 and 660 and end at 720.
    uint64_t next = stored.data_;
    for (uint32_t k = 0; k < stored.count_; ++k) {
        stored.lengths_[k] = LoadLE32(&table[k * sizeof(uint32_t)]);
        if (stored.lengths_[k] > stored.bufferBytes_) return std::nullopt;
        stored.offsets_[k] = next;
        next += stored.lengths_[k];
    }
    if (next > section.End()) return std::nullopt;
    return stored;
}

// k must be below Count(); it is not checked here or in Length.
uint64_t StoredBuffers::Offset(uint32_t k) const { return table_ ? offsets_[k] : data_ + uint64_t{k} * bufferBytes_; }

uint32_t StoredBuffers::Length(uint32_t k) const { return table_ ? lengths_[k] : bufferBytes_; }
