/*
 * Carries a calibration file from input to output, front to back. CalFileCursor hands out
 * bounds-checked bytes, and the section helpers rely on its position: ReadSectionHead leaves it at
 * the section's data, which must then be copied, captured or skipped before the next head is read.
 * WalkCapturingSections joins these steps, letting its rule choose by section id and giving
 * captured sections away to it. Failures come back as false, null or none, and nothing here puts
 * the finished output in its place.
 */
#include "calibration/cal_conversion.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace {

// Bytes moved per read when a section is copied.
constexpr size_t kCopyPiece = 64 * 1024;
// The zero bytes a walk may put after the header.
constexpr uint32_t kMaxZeroBytesOut = 1024;
// Spare bytes after captured data: a bit field read near the end of a buffer
// may load a whole word.
constexpr size_t kCaptureSpareBytes = 7;
// A section whose bits word is 0 keeps its values as 16-bit numbers.
constexpr uint32_t kUnchangedBits = 16;

// The permission bits of a regular file at path, or none.
std::optional<uint32_t> ExistingMode(const char* path) {
    struct stat info {};
    // stat follows a symbolic link, so the bits are those of the file it leads to.
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return info.st_mode & 07777;
}

}  // namespace

bool CalFileCursor::Read(void* data, size_t bytes) {
    // Comparing with what is left, rather than adding to the offset, cannot overflow.
    if (bytes > Left()) return false;
    if (bytes > 0 && !file_.ReadAt(offset_, data, bytes)) return false;
    offset_ += bytes;
    return true;
}

bool CalFileCursor::Skip(uint64_t bytes) {
    if (bytes > Left()) return false;
    offset_ += bytes;
    return true;
}

bool CalConversion::Open(const char* inputPath, const char* outputPath) {
    if (inputPath == nullptr || outputPath == nullptr) return false;
    // The input is opened first, so a missing input fails before any output is created.
    if (in.Open(inputPath) != CalFileIn::Opened::Yes) return false;
    return out.Create(outputPath, ExistingMode(outputPath));
}

std::optional<FileHeaderBytes> CalConversion::OpenWithMagic(const char* inputPath, const char* outputPath) {
    if (!Open(inputPath, outputPath)) return std::nullopt;
    const auto header = CopyFileHeader(cursor, out);
    // The header has already been written to out at this point, so after a none result the output
    // holds 16 bytes of a rejected file and is not to be kept.
    if (!header || !HasExactMagic(*header)) return std::nullopt;
    return header;
}

std::optional<FileHeaderBytes> CopyFileHeader(CalFileCursor& in, CalFileOut& out) {
    FileHeaderBytes header;
    if (!in.Read(header.data(), header.size()) || !out.Write(header.data(), header.size())) return std::nullopt;
    return header;
}

// Case matters here, unlike in BeginsWithMagic, and the eighth byte is not compared.
bool HasExactMagic(const FileHeaderBytes& header) {
    return memcmp(header.data() + offsetof(_CCF_HEADER, szMagic), QV_CCF_MAGIC, kMagicChars) == 0;
}

uint32_t SectionHead::Entry(uint32_t k) const { return LoadLE32(&table[k * sizeof(uint32_t)]); }

HeadRead ReadSectionHead(CalFileCursor& in, SectionHead& head, bool tableWord) {
    SectionHeaderBytes bytes;
    // A tail of fewer than 32 bytes leaves the cursor where it was.
    if (!in.Read(bytes.data(), bytes.size())) return HeadRead::End;
    head.dir = DecodeSectionHeader(bytes);
    head.hasTable = tableWord && head.dir.nSizeCount != 0;
    if (head.hasTable && !in.Read(head.table.data(), head.table.size())) return HeadRead::Failed;
    return HeadRead::Read;
}

// hasTable decides whether the table follows, so it must agree with nSizeCount: a CamCfg reader
// expects a table whenever that word is not 0.
bool WriteSectionHead(CalFileOut& out, const SectionHead& head) {
    const SectionHeaderBytes bytes = MakeSectionHeader(head.dir);
    if (!out.Write(bytes.data(), bytes.size())) return false;
    return !head.hasTable || out.Write(head.table.data(), head.table.size());
}

bool WriteSectionHeader(CalFileOut& out, uint32_t id, uint64_t dataBytes, uint64_t count, uint64_t bufferBytes,
                        uint32_t bits) {
    // Lengths arrive in 64 bits so that one too large is refused instead of cut: 4294967296 would
    // be stored as 0.
    if (!FitsWord(dataBytes) || !FitsWord(count) || !FitsWord(bufferBytes)) return false;
    SectionHead head;
    head.dir.nId = id;
    head.dir.nDataBytes = static_cast<uint32_t>(dataBytes);
    head.dir.nBufCount = static_cast<uint32_t>(count);
    head.dir.nBufBytes = static_cast<uint32_t>(bufferBytes);
    head.dir.nBits = bits;
    return WriteSectionHead(out, head);
}

bool WriteTabledSectionHeader(CalFileOut& out, uint32_t id, const std::vector<uint64_t>& entries, uint64_t bufferBytes,
                              uint32_t bits) {
    // An empty list is refused because a size count of 0 tells readers there is no table.
    if (entries.empty() || entries.size() > kSizeTableEntries || !FitsWord(bufferBytes)) return false;
    SectionHead head;
    uint64_t total = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        if (!FitsWord(entries[k])) return false;
        StoreLE32(&head.table[k * sizeof(uint32_t)], static_cast<uint32_t>(entries[k]));
        // Entries 100 and 60 give 160 data bytes and a count and size count of 2; the other 126
        // table entries stay 0.
        total += entries[k];
    }
    if (!FitsWord(total)) return false;
    head.hasTable = true;
    head.dir.nId = id;
    head.dir.nDataBytes = static_cast<uint32_t>(total);
    head.dir.nBufCount = static_cast<uint32_t>(entries.size());
    head.dir.nBufBytes = static_cast<uint32_t>(bufferBytes);
    head.dir.nBits = bits;
    head.dir.nSizeCount = head.dir.nBufCount;
    return WriteSectionHead(out, head);
}

bool CopySectionData(CalFileCursor& in, CalFileOut& out, const _CCF_DIR& dir) {
    uint64_t left = dir.nDataBytes;
    // Checked for the whole section up front, so one that is too long writes none of its data.
    if (left > in.Left()) return false;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(left, kCopyPiece)));
    while (left > 0) {
        // 150000 bytes go as 65536, 65536 and 18928. With no data the piece is empty and the loop
        // never runs.
        const size_t step = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        if (!in.Read(piece.data(), step) || !out.Write(piece.data(), step)) return false;
        left -= step;
    }
    return true;
}

uint8_t* CapturedSection::Buffer(uint32_t k) { return k < Count() ? data.data() + offsets_[k] : nullptr; }
const uint8_t* CapturedSection::Buffer(uint32_t k) const { return k < Count() ? data.data() + offsets_[k] : nullptr; }

std::unique_ptr<CapturedSection> CaptureSection(CalFileCursor& in, const SectionHead& head) {
    const _CCF_DIR& dir = head.dir;
    // The data must be in the file before anything is allocated for it.
    if (dir.nDataBytes > in.Left()) return nullptr;

    auto section = std::make_unique<CapturedSection>();
    section->dir = dir;
    // Only this copy is resolved to 16; dir keeps the 0, so writing the section back preserves the
    // word as read.
    section->bits = dir.nBits == 0 ? kUnchangedBits : dir.nBits;
    section->hasTable = head.hasTable;
    if (head.hasTable) {
        if (dir.nBufCount > kSizeTableEntries || dir.nSizeCount > kSizeTableEntries) return nullptr;
        // Offsets here count from the start of the captured data, not of the file as in
        // StoredBuffers.
        uint64_t next = 0;
        for (uint32_t k = 0; k < dir.nBufCount; ++k) {
            section->sizes[k] = head.Entry(k);
            section->offsets_[k] = next;
            next += section->sizes[k];
        }
        if (next > dir.nDataBytes) return nullptr;
    } else {
        // Without a table the buffers lie one after another. A camera keeps at
        // most 128 buffers of a kind, as many as a table describes.
        if (uint64_t{dir.nBufCount} * dir.nBufBytes > dir.nDataBytes) return nullptr;
        // offsets_ has 128 places, so the count must be bounded before the loop fills them.
        if (dir.nBufCount > kSizeTableEntries) return nullptr;
        for (uint32_t k = 0; k < dir.nBufCount; ++k) section->offsets_[k] = uint64_t{k} * dir.nBufBytes;
    }

    // Widened before the spare bytes are added, so the sum does not wrap in 32 bits where size_t
    // is 64 bits wide.
    section->data.assign(size_t{dir.nDataBytes} + kCaptureSpareBytes, 0);
    if (!in.Read(section->data.data(), dir.nDataBytes)) return nullptr;
    return section;
}

// The header words and sizes are written as they stand in section, so code that changes the data
// must keep dir and sizes in agreement with it.
bool WriteCapturedSection(CalFileOut& out, const CapturedSection& section) {
    SectionHead head;
    head.dir = section.dir;
    head.hasTable = section.hasTable;
    // Entries past the buffer count are 0, as the table was written.
    if (section.hasTable)
        for (uint32_t k = 0; k < section.Count(); ++k) StoreLE32(&head.table[k * sizeof(uint32_t)], section.sizes[k]);
    // Only nDataBytes are written; the spare bytes stay in memory.
    return WriteSectionHead(out, head) && out.Write(section.data.data(), section.dir.nDataBytes);
}

bool WalkCapturingSections(CalFileCursor& in, CalFileOut& out, const SectionWalkOptions& options,
                           const SectionWalkRule& rule, uint32_t& color) {
    const auto header = CopyFileHeader(in, out);
    if (!header) return false;
    // Set as soon as the header is copied, so the caller has the colour even if the walk fails
    // later.
    color = HeaderColor(*header);

    // A larger request is cut to the limit rather than refused: 5000 writes 1024 zero bytes.
    const std::vector<uint8_t> zeros(std::min(options.zeroBytesOut, kMaxZeroBytesOut), 0);
    if (!zeros.empty() && !out.Write(zeros.data(), zeros.size())) return false;
    if (!in.Skip(options.skipBytesIn)) return false;

    // Each case that goes on must consume exactly nDataBytes, or the next head would be read from
    // the middle of a section.
    for (;;) {
        SectionHead head;
        const HeadRead read = ReadSectionHead(in, head);
        if (read == HeadRead::End) return true;
        if (read == HeadRead::Failed) return false;
        switch (rule.action(head.dir.nId)) {
        case SectionAction::Capture: {
            auto section = CaptureSection(in, head);
            // keep takes ownership of the section, and its refusal ends the walk as a failure.
            if (!section || !rule.keep(std::move(section))) return false;
            break;
        }
        case SectionAction::Skip:
            // Header and table were already consumed by ReadSectionHead, so only the data remains
            // to be passed.
            if (!in.Skip(head.dir.nDataBytes)) return false;
            break;
        case SectionAction::Copy:
            // A reference table belongs to the packed form it was made with.
            if (head.dir.nId == DIR_REF_TABLE) {
                if (!in.Skip(head.dir.nDataBytes)) return false;
                break;
            }
            if (!WriteSectionHead(out, head) || !CopySectionData(in, out, head.dir)) return false;
            break;
        }
    }
}
