// What a CamCfg file holds: its summary, its section headers, whether it has a
// section of an id.
#include <limits>

#include "QvCalibrationFiles.h"
#include "calibration/cal_container.h"
#include "calibration/cal_exported.h"
#include "calibration/cal_paths.h"

namespace {

// A file whose header begins with the magic, opened for reading; none for a
// missing, unreadable or foreign file.
std::optional<FileHeaderBytes> OpenWithMagic(CalFileIn& file, uint32_t serial) {
    const auto path = CalFilePath(CalFileKind::CamCfg, serial);
    if (!path || file.Open(*path) != CalFileIn::Opened::Yes) return std::nullopt;
    const auto header = file.Header();
    if (!header || !BeginsWithMagic(*header)) return std::nullopt;
    return header;
}

bool IsListedId(uint32_t id) { return id >= DIR_BKG && id <= DIR_LAST; }

}  // namespace

QV_EXTERN_C QV_EXPORT void GetCamCfgFileInfo(uint32_t serial, _CCF_INFO* info) {
    if (info == nullptr) return;
    info->bValid = 0;
    info->nSections = 0;
    info->nModel = -1;
    info->nColor = -1;
    Guarded(0, [&] {
        CalFileIn file;
        const auto header = OpenWithMagic(file, serial);
        if (!header) return 0;
        info->bValid = 1;
        info->nModel = static_cast<int32_t>(HeaderModel(*header));
        info->nColor = static_cast<int32_t>(HeaderColor(*header));
        // Sections count in file order up to the first one without a listed id.
        WalkSections(file, CalFileKind::CamCfg, [&](const CalSection& section) {
            if (!IsListedId(section.dir.nId)) return false;
            ++info->nSections;
            return true;
        });
        info->nFileSize = static_cast<uint32_t>(std::min<uint64_t>(file.Size(), std::numeric_limits<uint32_t>::max()));
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int GetCamCfgFileDirs(uint32_t serial, _CCF_DIR* dirs, int capacity) {
    if (dirs == nullptr || capacity <= 0) return 0;
    return Guarded(0, [&] {
        CalFileIn file;
        if (!OpenWithMagic(file, serial)) return 0;
        int copied = 0;
        WalkSections(file, CalFileKind::CamCfg, [&](const CalSection& section) {
            if (section.dir.nId > DIR_LAST) return false;
            dirs[copied++] = section.dir;
            return copied < capacity;
        });
        return copied;
    });
}

QV_EXTERN_C QV_EXPORT int FindDirectoryID(uint32_t serial, uint32_t id) {
    return Guarded(0, [&] {
        const auto path = CalFilePath(CalFileKind::CamCfg, serial);
        CalFileIn file;
        if (!path || file.Open(*path) != CalFileIn::Opened::Yes) return 0;
        return FindSection(file, CalFileKind::CamCfg, [id](const CalSection& s) { return s.dir.nId == id; }) ? 1 : 0;
    });
}
