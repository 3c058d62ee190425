// How every writer changes a calibration file: never in place. The new file
// (the header, every other section byte for byte, the new section in the old
// one's place or at the end) is written to a temporary of its own beside the
// old file, flushed to the disk, and renamed over the old file only when every
// write succeeded. A failure removes the temporary and leaves the old file as
// it was; in place, a section of another length would corrupt every section
// after it, and a failed write would leave a torn file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "calibration/cal_container.h"

// The new file being written: a unique temporary beside the target, removed
// unless Commit renamed it over the target.
class CalFileOut {
public:
    CalFileOut() = default;
    ~CalFileOut();
    CalFileOut(const CalFileOut&) = delete;
    CalFileOut& operator=(const CalFileOut&) = delete;

    // Creates target + ".tmp" + a unique tail with the given permission bits
    // (those of the file it replaces), or with the process's default ones.
    bool Create(const std::string& target, std::optional<uint32_t> mode);
    bool Write(const void* data, size_t bytes);
    // Copies bytes of source from offset.
    bool Copy(const CalFileIn& source, uint64_t offset, uint64_t bytes);
    // Flushes the temporary to the disk, closes it and renames it over the target.
    bool Commit();
    // The temporary's own name, for a reader of what was written so far, or
    // for a converter that puts its output in the temporary's place (by a
    // rename of its own: Commit then renames that output over the target).
    const std::string& Temporary() const { return temporary_; }

private:
    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};

// What a writer changes: the section of one id, and the file header.
struct SectionReplacement {
    CalFileKind kind = CalFileKind::CamCfg;
    uint32_t id = 0;
    // The new file's header from the old file's (none for a new file).
    std::function<FileHeaderBytes(const std::optional<FileHeaderBytes>& old)> header;
    // For the first old section of the id: true keeps every other section,
    // false starts the file afresh with the new section alone.
    std::function<bool(const CalSection& old)> keepOthers;
    // Writes the new section (header, table and data).
    std::function<bool(CalFileOut& out)> writeSection;
};

// 1 when the new file took the old one's place (or was created), 0 when
// nothing changed: the file cannot be read or written, or its sections do not
// reach exactly to its end (a file this writer cannot copy whole).
int ReplaceSection(const std::string& path, const SectionReplacement& replacement);
