// The camera finder: discovery across the port plug-ins, the cameras found by
// the last enumeration, and the cameras that are open.
//
// The finder keeps one port binding per slot, loaded at the first enumeration
// that visits the slot and kept until the process ends. It takes no lock
// itself: its callers hold the driver-state lock (driver/link_settings.h),
// which keeps enumeration, open and the changes of the open list from
// overlapping. A close runs beside an enumeration: what the finder reads of a
// camera listed as open (its open flag, through the state query) the close
// clears atomically, without the lock; only its change of the open list waits
// for it.
#pragma once

#include <cstdint>
#include <vector>

#include "QvDriver.h"
#include "driver/plugin_names.h"
#include "driver/xport.h"

class COrvCamera;

// One port slot, in the order enumeration visits them.
struct PortSlot {
    const char* name;    // plug-in file name given to the binding
    uint32_t filterBit;  // QV_ENUM_* bit that selects the slot; 0 = never visited
    bool linkInit;       // the plug-in receives the link settings at every visit
    int32_t portCode;    // QV_PORT_*, bits 16-23 of its cameras' ids
    int binding;         // which of the finder's bindings serves the slot
};

inline constexpr int kPortSlotCount = 14;
inline constexpr PortSlot kPortSlots[kPortSlotCount] = {
    {plugin::kOldUsb, 0, false, QV_PORT_USB, 0},
    {plugin::kOldEthernet, 0, false, QV_PORT_GE, 1},
    {plugin::kKF, 0, true, QV_PORT_KF, 2},
    {plugin::kCameraLink, 0, false, QV_PORT_CL, 3},
    {plugin::kJUsb, QV_ENUM_JUSB, false, QV_PORT_JUSB, 4},
    {plugin::kJGE, QV_ENUM_JGE, true, QV_PORT_JGE, 5},
    {plugin::kGrabberNI, 0, false, QV_PORT_NI, 6},
    {plugin::kBN, 0, true, QV_PORT_BN, 7},
    {plugin::kGrabberEP, 0, false, QV_PORT_EP, 8},
    {plugin::kPGE, QV_ENUM_PGE, true, QV_PORT_PGE, 9},
    {plugin::kGrabberBF, 0, false, QV_PORT_BF, 10},
    {plugin::kPciX, QV_ENUM_PCIX, true, QV_PORT_PCIX, 13},
    {plugin::kFlashPlayer, 0, false, QV_PORT_FLS, 11},
    {plugin::kRaw, QV_ENUM_RAW, true, QV_PORT_RAW, 12},
};

// Records one slot's PoEnumerate may fill, open cameras of the slot included.
inline constexpr uint32_t kEnumScratchRecords = 512;
// Longest plug-in path "folder/name" that is loaded; a longer one is not cut
// (a cut path could name another file) but counts as a plug-in that is missing.
inline constexpr int kPluginPathChars = 255;

// Writes "folder/name" (or the name alone for an empty or null folder) into out
// (kPluginPathChars + 1 bytes). False when it does not fit.
bool PluginPath(const char* folder, const char* name, char* out);

// The state of an open camera as enumeration needs it (QV_STATE_*): a camera
// that is neither QV_STATE_NONE nor QV_STATE_DISCONNECTED is listed again.
using OpenCameraStateQuery = uint32_t (*)(COrvCamera& camera);
uint32_t OpenCameraState(COrvCamera& camera);

class CCamFinder {
public:
    explicit CCamFinder(OpenCameraStateQuery stateOf = OpenCameraState) : m_stateOf(stateOf) {}
    CCamFinder(const CCamFinder&) = delete;
    CCamFinder& operator=(const CCamFinder&) = delete;

    // Replaces the enumerated list by the cameras of the slots whose bits are set
    // in filter, plug-ins loaded from folder (empty: the loader's search path).
    // Returns the number of records listed.
    uint32_t EnumCameras(uint32_t filter, const char* folder);

    // Copies the public part of the index-th enumerated record; 0 when the list is shorter.
    int GetEnumItem(uint32_t index, _QV_ENUMITEM* item) const;
    // Copies the first enumerated record whose camera id equals id (all 32 bits); 0 when none.
    int FindEnumItem(uint32_t id, _QV_ENUMITEMEX* record) const;
    uint32_t GetEnumCamerasCount() const { return static_cast<uint32_t>(m_enumerated.size()); }

    // Lists an opened camera with a copy of its record. False, with nothing
    // listed, when memory runs out.
    [[nodiscard]] bool AddOpenCamera(COrvCamera* camera, const _QV_ENUMITEMEX* record);
    // Forgets the first open entry of this camera, and the enumerated list no
    // longer shows it open; nothing when there is none.
    void RemoveOpenCamera(COrvCamera* camera);
    void AddEnumeratedCamera(const _QV_ENUMITEMEX* record);
    void ResetEnumeratedCameras() { m_enumerated.clear(); }
    void ResetOpenCameras() { m_open.clear(); }

    // A camera id for a new camera whose id collides with an open one: the first
    // of base + 1 ... base + 0xFFFE (base = the port code part of records[0]'s id)
    // that none of the first count records carries, else base + 0xFFFE.
    static uint32_t FindNewCameraID(const _QV_ENUMITEMEX* records, uint32_t count);

    const CXPort& Binding(int index) const { return m_aPorts[index]; }

private:
    struct OpenCamera {
        COrvCamera* camera;
        _QV_ENUMITEMEX record;
    };

    // Fills the scratch array with the slot's open cameras that are still there; their number.
    uint32_t PrefillOpenCameras(const PortSlot& slot);

    // Destroyed last, binding 13 first and binding 0 last.
    CXPort m_aPorts[kPortSlotCount];
    std::vector<OpenCamera> m_open;
    std::vector<_QV_ENUMITEMEX> m_enumerated;
    OpenCameraStateQuery m_stateOf;
};
