// A camera object on the P plug-in's own entry points over the camera model:
// the object's port binding holds the entry points of the plug-in's transport
// (its Po* functions, expanded from the entry list), the transport talks to a
// simulated camera in process. Every port call the object makes runs the
// plug-in's code and reaches the camera as the commands a camera receives.
//
// The camera object stands as an opened camera would (identity words, current
// settings and sensor constants set by the test, its traits resolved from
// them); the transport is not opened, so no thread of its own runs: its port
// lock is made and its identity words set as an open would set them.
#pragma once

#include <cstdint>

#include "QvPort.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "ports/common/port_entries.h"
#include "tests/ports/pg_test_port.h"
#include "tests/support/camera_object_fixture.h"

namespace qvtest {

// The entry points of a transport on an open port, as a plug-in exports them;
// PoClose stays unbound, since the test owns the transport.
template <typename Transport>
PortEntryTable TransportEntries() {
    using Entries = qvport::TPortEntries<Transport>;
    PortEntryTable table;
#define QV_PORT_ENTRY(result, name, method, kind, params, args) \
    if constexpr (kind == PO_WITH_HANDLE) table.name = &Entries::method;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    table.PoClose = nullptr;
    return table;
}

class SimBoundCamera {
public:
    // A camera of that model code and firmware with a region of width x height
    // (its maximum too), 8-bit grey output, at zoom 100.
    SimBoundCamera(uint32_t model, uint32_t width, uint32_t height, uint32_t firmware = 162) {
        qvsim::MakePCamera(sim);
        port.m_Id.m_nModel = model;
        port.m_Id.m_nFwVersion = firmware;
        port.m_PortLock.Create();
        table = TransportEntries<CTestPGPort>();
        Bind();

        StandAsOpened(cam, model, width, height);
        cam.m_Id.m_nFirmware = firmware;
        cam.m_Id.m_nInterface = 1;
        cam.SetPort(&binding);
        Resolve();
    }
    ~SimBoundCamera() { cam.SetPort(nullptr); }
    SimBoundCamera(const SimBoundCamera&) = delete;
    SimBoundCamera& operator=(const SimBoundCamera&) = delete;

    // Binds the table again, after a test replaced an entry of it.
    void Bind() { binding.BindEntries(table, static_cast<PO_HANDLE>(reinterpret_cast<uintptr_t>(&port))); }
    // Resolves the traits again after identity words changed.
    void Resolve() { cam.ResolveTraits(); }
    // True when the port lock is free: no operation left it held.
    bool LockFree() {
        if (port.Lock(0) != 0) return false;
        port.Unlock();
        return true;
    }

    _CAMERA_FILE& File() { return cam.m_Settings.m_CamFile; }
    _CAMERA_SETTINGS& Settings() { return File().Settings; }

    qvsim::CSimCamera sim;
    CTestPGPort port{sim};
    PortEntryTable table;
    CXPort binding;
    COrvCamera cam;
};

}  // namespace qvtest
