#include "driver/cam_finder.h"

#include <algorithm>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <new>

#include "driver/driver_log.h"
#include "driver/driver_state.h"
#include "platform/camera_id.h"

constexpr int32_t g_anCamID[kPortSlotCount] = {
    kPortSlots[0].portCode,  kPortSlots[1].portCode,  kPortSlots[2].portCode,  kPortSlots[3].portCode,
    kPortSlots[4].portCode,  kPortSlots[5].portCode,  kPortSlots[6].portCode,  kPortSlots[7].portCode,
    kPortSlots[8].portCode,  kPortSlots[9].portCode,  kPortSlots[10].portCode, kPortSlots[11].portCode,
    kPortSlots[12].portCode, kPortSlots[13].portCode,
};
// A slot added without its code here would export a 0.
constexpr bool CamIdsOfEverySlot() {
    for (int i = 0; i < kPortSlotCount; ++i)
        if (g_anCamID[i] != kPortSlots[i].portCode) return false;
    return true;
}
static_assert(CamIdsOfEverySlot(), "one exported port code per finder slot");

namespace {

// The array every slot's PoEnumerate fills: one for the process, so enumeration
// is not re-entrant.
_QV_ENUMITEMEX g_info[kEnumScratchRecords];

constexpr uint32_t kLastNewIndex = 0xFFFE;  // 0xFFFF is never handed out

}  // namespace

bool PluginPath(const char* folder, const char* name, char* out) {
    const int written = (folder != nullptr && folder[0] != '\0')
                            ? snprintf(out, kPluginPathChars + 1, "%s/%s", folder, name)
                            : snprintf(out, kPluginPathChars + 1, "%s", name);
    return written >= 0 && written <= kPluginPathChars;
}

uint32_t CCamFinder::EnumCameras(uint32_t filter, const char* folder) {
    ResetEnumeratedCameras();
    for (const PortSlot& slot : kPortSlots) {
        if ((filter & slot.filterBit) == 0) continue;
        CXPort& port = m_aPorts[slot.binding];

        if (port.IsLoaded() == 0) {
            char path[kPluginPathChars + 1];
            if (PluginPath(folder, slot.name, path)) port.LoadPortLibrary(path);
            if (port.IsLoaded() == 0) {
                g_Log.Trace(kNoCameraId, 1, "Error! Port %s is not loaded", slot.name);
                continue;
            }
        }
        if (slot.linkInit) port.LinkInit(&g_LI);

        memset(g_info, 0, sizeof g_info);
        const uint32_t prefilled = PrefillOpenCameras(slot);

        uint32_t count = kEnumScratchRecords;
        // A plug-in that fails (an external one lacking the entry point, say)
        // adds nothing; one that reports more records than the array holds, or
        // drops the open cameras it was given, is held to the array.
        if (port.Enumerate(g_info, &count, prefilled) != 0) count = prefilled;
        count = std::clamp(count, prefilled, kEnumScratchRecords);
        g_Log.Trace(kNoCameraId, 1, "Enumerating with port %s", slot.name);

        // A new camera reported under the id of an open one gets a free id; the
        // open camera keeps its own.
        if (prefilled != 0 && prefilled < count) {
            for (uint32_t j = 0; j < prefilled; ++j)
                for (uint32_t k = prefilled; k < count; ++k)
                    if (g_info[k].nCameraId == g_info[j].nCameraId)
                        g_info[k].nCameraId = FindNewCameraID(g_info, count);
        }
        for (uint32_t i = 0; i < count; ++i) AddEnumeratedCamera(&g_info[i]);
    }
    return GetEnumCamerasCount();
}

uint32_t CCamFinder::PrefillOpenCameras(const PortSlot& slot) {
    const uint32_t first = static_cast<uint32_t>(slot.portCode) << kPortCodeShift;
    uint32_t prefilled = 0;
    for (OpenCamera& open : m_open) {
        if (prefilled == kEnumScratchRecords) break;
        const uint32_t id = open.record.nCameraId;
        if (id < first || id > first + kCameraIndexMask) continue;
        const uint32_t state = m_stateOf(*open.camera);
        if (state == QV_STATE_NONE || state == QV_STATE_DISCONNECTED) continue;
        g_info[prefilled] = open.record;
        g_info[prefilled].bOpen = 1;
        ++prefilled;
    }
    return prefilled;
}

uint32_t CCamFinder::FindNewCameraID(const _QV_ENUMITEMEX* records, uint32_t count) {
    const uint32_t base = records[0].nCameraId & ~kCameraIndexMask;
    if (count == 0) return base + 1;
    std::bitset<kCameraIndexMask + 1> taken;
    for (uint32_t i = 0; i < count; ++i)
        if ((records[i].nCameraId & ~kCameraIndexMask) == base) taken.set(records[i].nCameraId & kCameraIndexMask);
    for (uint32_t index = 1; index <= kLastNewIndex; ++index)
        if (!taken.test(index)) return base + index;
    return base + kLastNewIndex;
}

int CCamFinder::GetEnumItem(uint32_t index, _QV_ENUMITEM* item) const {
    if (index >= m_enumerated.size()) return 0;
    memcpy(item, &m_enumerated[index], sizeof *item);
    return 1;
}

int CCamFinder::FindEnumItem(uint32_t id, _QV_ENUMITEMEX* record) const {
    for (const _QV_ENUMITEMEX& listed : m_enumerated) {
        if (listed.nCameraId != id) continue;
        *record = listed;
        return 1;
    }
    return 0;
}

bool CCamFinder::AddOpenCamera(COrvCamera* camera, const _QV_ENUMITEMEX* record) {
    try {
        m_open.push_back({camera, *record});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// A record that cannot be stored for want of memory is left out of the list.
void CCamFinder::AddEnumeratedCamera(const _QV_ENUMITEMEX* record) {
    try {
        m_enumerated.push_back(*record);
    } catch (const std::bad_alloc&) {
    }
}

void CCamFinder::RemoveOpenCamera(COrvCamera* camera) {
    const auto it = std::find_if(m_open.begin(), m_open.end(), [&](const OpenCamera& o) { return o.camera == camera; });
    if (it == m_open.end()) return;
    // An enumeration made while the camera was open listed it as open (only an
    // open camera of this process is listed so); an open by that list's id
    // after the close must not find it in use.
    for (_QV_ENUMITEMEX& listed : m_enumerated)
        if (listed.nCameraId == it->record.nCameraId) listed.bOpen = 0;
    m_open.erase(it);
}
