// The driver's side of one port plug-in: the plug-in library, its Po* entry
// points looked up by name, and the port handle its PoOpen gave.
//
// Every camera object owns one binding for its whole life, the camera finder owns
// one per port slot, and single calls (pre-configuration, Wi-Fi) make short-lived
// ones. Every forwarding method returns the entry point's result unchanged, or 1
// without a call when no library is held or the library lacks the entry point.
// A binding holds no lock: its owner keeps loading, Open, Close and destruction
// apart from calls through it.
#pragma once

#include <cstdint>

#include "QvDriver.h"
#include "QvPort.h"
#include "platform/os_lib.h"

// Drops the first parameter of a parenthesised list: (PO_HANDLE hPort, int x) -> (int x).
#define QV_XPORT_AFTER_HANDLE(first, ...) (__VA_ARGS__)

// The entry points of a port plug-in as one table, a pointer per entry in the
// binding's order; null for an entry the plug-in lacks.
struct PortEntryTable {
#define QV_PORT_ENTRY(result, name, method, kind, params, args) result(*name) params = nullptr;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
};

class CXPort {
public:
    CXPort() = default;
    virtual ~CXPort();

    CXPort(const CXPort&) = delete;
    CXPort& operator=(const CXPort&) = delete;

    // Opens the plug-in named (a file name such as "QvPortPGE.so", bare or behind
    // a folder and '/'; the loader opens "lib" + the file name) and looks up every
    // entry point. A binding that already holds a library releases it first
    // (PoLinkDeinit, unload). Returns 1 when the table was filled; when the
    // library does not open, the loaded flag as it then stands (0).
    int32_t LoadPortLibrary(const char* name);

    // One forwarding method per entry point, named as the entry without "Po".
    // Entry points that work on an open port get the stored port handle first.
#define QV_XPORT_METHOD_PO_WITH_HANDLE(result, method, params) result method QV_XPORT_AFTER_HANDLE params;
#define QV_XPORT_METHOD_PO_NO_HANDLE(result, method, params) result method params;
#define QV_PORT_ENTRY(result, name, method, kind, params, args) QV_XPORT_METHOD_##kind(result, method, params)
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
#undef QV_XPORT_METHOD_PO_WITH_HANDLE
#undef QV_XPORT_METHOD_PO_NO_HANDLE

    // Binds entry points that are already in the process (the tests' fake port)
    // instead of a library, with the port handle they answer to: nothing is
    // loaded, and releasing the binding unloads nothing.
    void BindEntries(const PortEntryTable& table, PO_HANDLE hPort);

    // PoOpen with the binding's own handle field as its output, so that a
    // successful open leaves the port handle here.
    int32_t Open(_QV_ENUMITEMEX* record) { return Open(record, &m_hPort); }

    PO_HANDLE PortHandle() const { return m_hPort; }
    int32_t IsLoaded() const { return m_bLoaded; }
    OS_LIB_HANDLE Library() const { return m_hLib; }

private:
    void Release();

    PO_HANDLE m_hPort = 0;  // written by PoOpen; 0 until then
    int32_t m_bLoaded = 0;  // 1 once the entry points were looked up
    OS_LIB_HANDLE m_hLib = nullptr;

    // The entry points, in binding order; null for one the library lacks.
#define QV_PORT_ENTRY(result, name, method, kind, params, args) result(*m_pfn##name) params = nullptr;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
};
