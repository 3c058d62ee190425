// The CurCfg file: sections of width x height pixels, rebuilt from nothing
// when the region of a section changes.
#include "calibration/curcfg_file.h"

#include <cstring>
#include <limits>

#include "QvCalibrationFiles.h"
#include "calibration/cal_container.h"
#include "calibration/cal_exported.h"
#include "calibration/cal_file_replace.h"
#include "calibration/cal_paths.h"

namespace {

// A CurCfg file always says monochrome.
constexpr uint32_t kCurCfgColor = 0;

}  // namespace

int ReadCurCfgSection(uint32_t serial, uint32_t model, uint32_t id, uint32_t* width, uint32_t* height,
                      void* const* buffers, uint32_t count, uint32_t bufferCapacity) {
    if (!AllPresent(buffers, count)) return 0;
    const auto path = CalFilePath(CalFileKind::CurCfg, serial);
    CalFileIn file;
    if (!path || file.Open(*path) != CalFileIn::Opened::Yes) return 0;
    const auto header = file.Header();
    if (!header || HeaderModel(*header) != model) return 0;
    const auto section = FindSection(file, CalFileKind::CurCfg, [id](const CalSection& s) { return s.dir.nId == id; });
    if (!section) return 0;
    const auto stored = StoredBuffers::Locate(file, *section);
    const uint32_t bufferBytes = section->dir.nBufBytes;
    if (!stored || bufferBytes > bufferCapacity) return 0;

    if (width) *width = section->Width();
    if (height) *height = section->Height();
    const uint32_t reads = std::min(stored->Count(), count);
    for (uint32_t k = 0; k < reads; ++k)
        if (!file.ReadAt(stored->Offset(k), buffers[k], bufferBytes)) return 0;
    // Buffers past the stored ones receive copies of the stored ones in turn.
    if (reads > 0)
        for (uint32_t k = reads; k < count; ++k) memmove(buffers[k], buffers[k - reads], bufferBytes);
    return 1;
}

QV_EXTERN_C QV_EXPORT int ReadCurCfgFile(uint32_t serial, uint32_t model, uint32_t id, uint32_t* width,
                                         uint32_t* height, void* const* buffers, uint32_t count) {
    // The exported form has no capacity: its callers size their buffers for
    // the section's bytes per buffer.
    return Guarded(0, [&] {
        return ReadCurCfgSection(serial, model, id, width, height, buffers, count,
                                 std::numeric_limits<uint32_t>::max());
    });
}

QV_EXTERN_C QV_EXPORT int WriteCurCfgFile(uint32_t serial, uint32_t model, uint32_t id, uint32_t width, uint32_t height,
                                          uint32_t bytesPerPixel, void* const* buffers, uint32_t count) {
    if (!AllPresent(buffers, count)) return 0;
    return Guarded(0, [&] {
        const uint64_t bufferBytes = uint64_t{width} * height * bytesPerPixel;
        const uint64_t dataBytes = bufferBytes * count;
        if (bufferBytes > std::numeric_limits<uint32_t>::max() || dataBytes > std::numeric_limits<uint32_t>::max())
            return 0;
        _CUR_DIR dir{};
        dir.nId = id;
        dir.nDataBytes = static_cast<uint32_t>(dataBytes);
        dir.nBufCount = count;
        dir.nBufBytes = static_cast<uint32_t>(bufferBytes);
        dir.nWidth = width;
        dir.nHeight = height;

        SectionReplacement replacement;
        replacement.kind = CalFileKind::CurCfg;
        replacement.id = id;
        // The header stays; a file started afresh gets {magic, model, 0}.
        replacement.header = [model](const std::optional<FileHeaderBytes>& old) {
            return old ? *old : MakeFileHeader(model, kCurCfgColor);
        };
        // Another region drops every other section: they belong to the old one.
        replacement.keepOthers = [&](const CalSection& old) { return old.Width() == width && old.Height() == height; };
        replacement.writeSection = [&](CalFileOut& out) {
            const SectionHeaderBytes bytes = MakeSectionHeader(dir);
            if (!out.Write(bytes.data(), bytes.size())) return false;
            for (uint32_t k = 0; k < count; ++k)
                if (!out.Write(buffers[k], dir.nBufBytes)) return false;
            return true;
        };
        const auto path = CalFilePath(CalFileKind::CurCfg, serial);
        return path ? ReplaceSection(*path, replacement) : 0;
    });
}
