/*
 * Replaces one section of a calibration file by building a complete new file and swapping it in.
 * ReplaceSection opens and walks the old file first, then creates a CalFileOut, writes the header,
 * the preceding sections, the new section and the following ones in that order, and commits last.
 * CalFileOut carries the descriptor and both names between these calls, so Create must succeed
 * before Write or Commit can. A return before Commit leaves the cleanup to its destructor.
 */
#include "calibration/cal_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

namespace {

// Permission bits of a new calibration file before the process's umask.
constexpr mode_t kNewFileMode = 0666;
// Names tried before a writer gives up on finding a free temporary.
constexpr int kTemporaryTries = 64;
// Bytes moved per read when the other sections are copied.
constexpr size_t kCopyChunk = 1 << 20;
constexpr char kUniqueAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// A tail that no other writer picks at the same moment: the clock, the process
// and a counter, mixed.
std::string UniqueTail() {
    // Shared by the threads of the process, so two calls in the same clock tick still mix
    // different numbers.
    static std::atomic<uint64_t> counter{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                   (static_cast<uint64_t>(getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    mix ^= mix >> 31;
    mix *= 0xBF58476D1CE4E5B9ull;
    mix ^= mix >> 27;
    std::string tail;
    for (size_t i = 0; i < kTempUniqueChars; ++i) {
        // Takes base-36 digits from the low end: a mix of 75 gives 75 % 36 = 3, 'd', then 75 / 36
        // = 2, 'c', then 'a' and 'a'. The - 1 leaves out the literal's terminating zero.
        tail += kUniqueAlphabet[mix % (sizeof kUniqueAlphabet - 1)];
        mix /= sizeof kUniqueAlphabet - 1;
    }
    return tail;
}

bool WriteAll(int fd, const uint8_t* data, size_t bytes) {
    while (bytes > 0) {
        const ssize_t put = write(fd, data, bytes);
        if (put < 0 && errno == EINTR) continue;
        // A short write is no failure, the loop writes the rest; a return of 0 is one, since
        // retrying it could go on forever.
        if (put <= 0) return false;
        data += put;
        bytes -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

CalFileOut::~CalFileOut() {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
}

bool CalFileOut::Create(const std::string& target, std::optional<uint32_t> mode) {
    target_ = target;
    for (int attempt = 0; attempt < kTemporaryTries; ++attempt) {
        std::string name = target + std::string(kTempSuffix) + UniqueTail();
        fd_ = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            // The new file keeps the permissions of the one it replaces.
            return !mode || fchmod(fd_, static_cast<mode_t>(*mode)) == 0;
        }
        // Only a taken name is worth another tail; a missing directory or denied access would fail
        // the same way for the next name.
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CalFileOut::Write(const void* data, size_t bytes) {
    return fd_ >= 0 && WriteAll(fd_, static_cast<const uint8_t*>(data), bytes);
}

bool CalFileOut::Copy(const CalFileIn& source, uint64_t offset, uint64_t bytes) {
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(bytes, kCopyChunk)));
    while (bytes > 0) {
        const size_t step = static_cast<size_t>(std::min<uint64_t>(bytes, chunk.size()));
        if (!source.ReadAt(offset, chunk.data(), step) || !Write(chunk.data(), step)) return false;
        offset += step;
        bytes -= step;
    }
    return true;
}

bool CalFileOut::Commit() {
    if (fd_ < 0) return false;
    const bool flushed = fsync(fd_) == 0;
    const bool closed = close(fd_) == 0;
    // The descriptor is closed even after a failed fsync and forgotten at once, so the destructor
    // cannot close a number that has since been reused.
    fd_ = -1;
    if (!flushed || !closed || rename(temporary_.c_str(), target_.c_str()) != 0) return false;
    committed_ = true;
    return true;
}

int ReplaceSection(const std::string& path, const SectionReplacement& replacement) {
    CalFileIn old;
    const CalFileIn::Opened opened = old.Open(path);
    if (opened == CalFileIn::Opened::Failed) return 0;
    const bool exists = opened == CalFileIn::Opened::Yes;

    // The old file's layout: where the section of the id lies, and whether the
    // sections reach its end.
    std::optional<FileHeaderBytes> oldHeader;
    std::optional<CalSection> replaced;
    bool keepOthers = true;
    if (exists) {
        oldHeader = old.Header();
        if (!oldHeader) return 0;
        const WalkEnd end = WalkSections(old, replacement.kind, [&](const CalSection& section) {
            // Only the first match is replaced; a later section with the same id is copied like
            // the others.
            if (!replaced && section.dir.nId == replacement.id) replaced = section;
            return true;
        });
        if (!end.atFileEnd) return 0;
        if (replaced) keepOthers = replacement.keepOthers(*replaced);
    }

    CalFileOut out;
    if (!out.Create(path, exists ? std::optional<uint32_t>(old.Mode()) : std::nullopt)) return 0;
    const FileHeaderBytes header = replacement.header(keepOthers ? oldHeader : std::nullopt);
    if (!out.Write(header.data(), header.size())) return 0;
    if (exists && keepOthers) {
        // Without a match the whole old file after its header is copied and the new section lands
        // at the end. With a match at 1000 to 1500 in a 4000-byte file, the copies run from the
        // header's end to 1000 and from 1500 to 4000.
        const uint64_t before = replaced ? replaced->offset : old.Size();
        if (!out.Copy(old, kFileHeaderBytes, before - kFileHeaderBytes)) return 0;
        if (!replacement.writeSection(out)) return 0;
        if (replaced && !out.Copy(old, replaced->End(), old.Size() - replaced->End())) return 0;
    } else {
        if (!replacement.writeSection(out)) return 0;
    }
    return out.Commit() ? 1 : 0;
}
