// Finding recordings: every folder below the root that holds a valid
// rawfile.xml is a recording and is listed as a camera of the raw-file player,
// named by its path below the root. Enumeration never fails: what cannot be
// read is skipped.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "camera/models/interface_types.h"
#include "platform/os_strings.h"
#include "ports/raw/raw_paths.h"
#include "ports/raw/raw_port.h"
#include "ports/raw/raw_recording_rules.h"

namespace {

constexpr uint32_t kRawCameraIds = 0x650000;                // the player's port code in bits 16-23
constexpr uint32_t kSingleRecordingId = kRawCameraIds + 1;  // the one recording of a named open
constexpr int kSingleOpenTries = 4;
constexpr int kListedOpenTries = 1;
constexpr size_t kNameChars = CCamPort::kNameBytes - 1;

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Folders only, without "." and "..".
int onlydir_filter(const dirent* entry) {
    return entry->d_type == DT_DIR && strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
}

// The names of a recording folder's description; false when it is none.
struct DescribedNames {
    char image[kRawPathBytes];
    char second[kRawPathBytes];
    char calibration[kRawPathBytes];
};
bool ReadNames(const std::string& folder, DescribedNames& names) {
    const std::string path = folder + kRawFileXmlName;
    return path.size() < kRawPathBytes &&
           ReadRawXMLFile(path.c_str(), names.image, names.second, names.calibration, kRawPathBytes) != 0;
}

// What every listed recording carries besides its stored item.
void MarkListed(_QV_ENUMITEMEX& item, uint32_t id, const DescribedNames& names) {
    item.nVerMajor = 1;
    item.nVerMinor = 0;
    item.bRawOpenFlag = 0;
    item.nCameraId = id;
    item.bRawOption = names.second[0] != '\0' ? 1 : 0;
}

bool NameListed(const _QV_ENUMITEMEX* items, uint32_t count, const char* name) {
    for (uint32_t i = 0; i < count; ++i)
        if (strcmpi(items[i].szName, name) == 0) return true;
    return false;
}

}  // namespace

void CRawPort::Enumerate(_QV_ENUMITEMEX* items, uint32_t* count, uint32_t existing) {
    if (items == nullptr || count == nullptr) return;
    if (existing == kSingleRecording) {
        char name[CCamPort::kNameBytes];
        const size_t length = strnlen(items[0].szName, kNameChars);
        memcpy(name, items[0].szName, length);
        name[length] = '\0';
        *count = EnumerateSingle(m_szFld, name, items[0]);
        return;
    }
    const uint32_t capacity = *count;
    *count = EnumerateRecursively(m_szFld, nullptr, items, capacity, existing < capacity ? existing : capacity);
}

uint32_t CRawPort::EnumerateSingle(const char* root, const char* name, _QV_ENUMITEMEX& item) {
    const std::string folder = std::string(root) + name + "/";
    DescribedNames names;
    if (!ReadNames(folder, names) || !IsPlainFileName(names.image)) return 0;
    const std::string image = folder + names.image;
    if (image.size() >= kRawPathBytes) return 0;
    const File file{OpenRawFile(image.c_str(), "rb", kSingleOpenTries)};
    if (!file || !GetEnumInfo(file.get(), item, name)) return 0;
    MarkListed(item, kSingleRecordingId, names);
    return 1;
}

uint32_t CRawPort::EnumerateRecursively(const char* folder, const char* prefix, _QV_ENUMITEMEX* items,
                                        uint32_t capacity, uint32_t count) {
    std::string listed = folder;
    if (listed.size() > 1 && listed.back() == '/') listed.pop_back();
    dirent** entries = nullptr;
    const int found = scandir(listed.c_str(), &entries, onlydir_filter, nullptr);
    if (found <= 0) {
        free(entries);
        return count;
    }
    const uint32_t known = count;  // the records listed when this folder's scan began
    for (int i = 0; i < found; ++i) {
        const char* entry = entries[i]->d_name;
        if (count >= capacity) break;
        // A name that does not fit the record is not listed, and neither is
        // anything below it: a cut name would open another recording.
        const std::string name = prefix != nullptr ? std::string(prefix) + "/" + entry : std::string(entry);
        const std::string recording = std::string(folder) + entry + "/";
        if (name.size() > kNameChars || recording.size() >= kRawPathBytes) continue;

        DescribedNames names;
        if (!ReadNames(recording, names)) {
            count = EnumerateRecursively(recording.c_str(), name.c_str(), items, capacity, count);
            continue;
        }
        const std::string image = recording + (IsPlainFileName(names.image) ? names.image : "");
        if (!IsPlainFileName(names.image) || image.size() >= kRawPathBytes || access(image.c_str(), F_OK) != 0 ||
            NameListed(items, known, name.c_str()))
            continue;
        const File file{OpenRawFile(image.c_str(), "rb", kListedOpenTries)};
        if (file && GetEnumInfo(file.get(), items[count], name.c_str())) {
            MarkListed(items[count], kRawCameraIds + count, names);
            ++count;
        }
    }
    for (int i = 0; i < found; ++i) free(entries[i]);
    free(entries);
    return count;
}

int CRawPort::GetEnumInfo(FILE* file, _QV_ENUMITEMEX& item, const char* name) {
    uint8_t header[kRawHeaderBytes] = {};
    if (fseeko(file, 0, SEEK_SET) != 0 || fread(header, 1, sizeof header, file) == 0) return 0;
    memcpy(&item, header + kRawHeaderEnumItem, sizeof(_QV_ENUMITEM));
    item.nMemConfig = RawFormatVersion(header);
    item.bOpen = 0;
    const size_t length = strnlen(name, kNameChars);
    memcpy(item.szName, name, length);
    item.szName[length] = '\0';
    item.nInterface = kInterfaceRawPlayer;
    return 1;
}
