// What every file-to-file conversion of a calibration file shares: a cursor
// reading the input from front to back, the output written beside its target
// and put in its place only once it is whole (a failed conversion leaves no
// half-written file, and the input may even be the output), the 16-byte header
// copied, sections copied whole in pieces, and the section walk of the packed
// form with its capture, skip and copy rules.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/cal_container.h"
#include "calibration/cal_file_replace.h"

// A length fits the 32-bit word of a section header.
inline bool FitsWord(uint64_t value) { return value <= UINT32_MAX; }

// Reads a calibration file in order, bounds first: a read or skip that would
// run past the end of the file fails and moves nothing.
class CalFileCursor {
public:
    explicit CalFileCursor(const CalFileIn& file, uint64_t offset = 0) : file_(file), offset_(offset) {}

    bool Read(void* data, size_t bytes);
    bool Skip(uint64_t bytes);
    uint64_t Offset() const { return offset_; }
    uint64_t Left() const { return offset_ < file_.Size() ? file_.Size() - offset_ : 0; }
    const CalFileIn& File() const { return file_; }

private:
    const CalFileIn& file_;
    uint64_t offset_;
};

// The input and output of one conversion. Open fails for a missing path, an
// input that cannot be read or an output that cannot be created; the output
// takes the permission bits of a file it will replace.
struct CalConversion {
    CalFileIn in;
    CalFileOut out;
    CalFileCursor cursor{in};

    bool Open(const char* inputPath, const char* outputPath);
    // Opens both files and copies the header, which must begin with the
    // magic's characters exactly; the header, or none.
    std::optional<FileHeaderBytes> OpenWithMagic(const char* inputPath, const char* outputPath);
};

// Reads the input's 16-byte header and writes it to the output unchanged.
std::optional<FileHeaderBytes> CopyFileHeader(CalFileCursor& in, CalFileOut& out);

// The header's first seven bytes are exactly the magic's characters.
bool HasExactMagic(const FileHeaderBytes& header);

// A section header as read, with its size table when word 20 says there is one.
struct SectionHead {
    _CCF_DIR dir{};
    bool hasTable = false;
    std::array<uint8_t, kSizeTableBytes> table{};

    uint32_t Entry(uint32_t k) const;
};

enum class HeadRead { Read, End, Failed };

// Reads the next section header: End when fewer than its 32 bytes remain (the
// end of the sections), Failed when its size table is cut short. tableWord
// says whether word 20 counts a size table (CamCfg) or is a height (CurCfg).
HeadRead ReadSectionHead(CalFileCursor& in, SectionHead& head, bool tableWord = true);

// Writes a section header (and its table) to the output.
bool WriteSectionHead(CalFileOut& out, const SectionHead& head);

// Writes a section header {id, data bytes, count, bytes per buffer, bits, 0,
// 0, 0}; false when a length does not fit its 32-bit word or the write fails.
bool WriteSectionHeader(CalFileOut& out, uint32_t id, uint64_t dataBytes, uint64_t count, uint64_t bufferBytes,
                        uint32_t bits);
// The same for a section with a size table of the given entries: data bytes
// their sum, count and size count their number (at most 128).
bool WriteTabledSectionHeader(CalFileOut& out, uint32_t id, const std::vector<uint64_t>& entries, uint64_t bufferBytes,
                              uint32_t bits);

// Copies the data of a section (whose header the cursor has just passed) to
// the output in pieces, whatever its length; false when it runs past the end.
bool CopySectionData(CalFileCursor& in, CalFileOut& out, const _CCF_DIR& dir);

// One section taken whole into memory by a walk: its header words, its size
// table and its data, the buffers checked to lie within the data.
struct CapturedSection {
    _CCF_DIR dir{};
    // The bits word, 16 when the file says 0 (values kept unchanged are 16-bit).
    uint32_t bits = 0;
    bool hasTable = false;
    std::array<uint32_t, kSizeTableEntries> sizes{};
    // The data bytes and spare zero bytes past them, so bit fields may be
    // read up to a word beyond the last byte.
    std::vector<uint8_t> data;

    uint32_t Count() const { return dir.nBufCount; }
    uint32_t Length(uint32_t k) const { return hasTable ? sizes[k] : dir.nBufBytes; }
    // Buffer k, or null past the buffer count.
    uint8_t* Buffer(uint32_t k);
    const uint8_t* Buffer(uint32_t k) const;

private:
    friend std::unique_ptr<CapturedSection> CaptureSection(CalFileCursor&, const SectionHead&);
    std::array<uint64_t, kSizeTableEntries> offsets_{};
};

// Writes a captured section back as it was read: its header, its size table
// and its data.
bool WriteCapturedSection(CalFileOut& out, const CapturedSection& section);

// Reads the data of a section whose header the cursor has just passed. None
// when the data does not fit the rest of the file (checked before anything is
// allocated) or its buffers do not lie within the data: at most 128 of them
// (as many as a camera keeps of a kind), count x bytes per buffer, or with a
// size table entries that add up to no more than the data.
std::unique_ptr<CapturedSection> CaptureSection(CalFileCursor& in, const SectionHead& head);

// What a walk does with a section.
enum class SectionAction { Capture, Skip, Copy };

struct SectionWalkRule {
    std::function<SectionAction(uint32_t id)> action;
    // Takes a captured section; false is an error of the walk (a second
    // section of an id already captured).
    std::function<bool(std::unique_ptr<CapturedSection>)> keep;
};

struct SectionWalkOptions {
    // Zero bytes written after the header (at most 1024).
    uint32_t zeroBytesOut = 0;
    // Input bytes read and dropped after the header.
    uint32_t skipBytesIn = 0;
};

// The section walk of the packed form: copies the header, then each section
// is captured, passed over or copied whole (a reference table, id 18, is
// dropped rather than copied). Fewer than 32 bytes at the end of the sections
// end the walk with success; any other short read, or an error of the rule,
// fails it. The header's colour flag is handed back.
bool WalkCapturingSections(CalFileCursor& in, CalFileOut& out, const SectionWalkOptions& options,
                           const SectionWalkRule& rule, uint32_t& color);
