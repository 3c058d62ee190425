#include "driver/xport.h"

CXPort::~CXPort() { Release(); }

void CXPort::Release() {
    if (m_bLoaded == 1 && m_hLib != nullptr) {
        LinkDeinit();
        OS_LibClose(m_hLib);
    }
    m_hLib = nullptr;
    m_bLoaded = 0;
#define QV_PORT_ENTRY(result, name, method, kind, params, args) m_pfn##name = nullptr;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
}

int32_t CXPort::LoadPortLibrary(const char* name) {
    // A second load on one binding (pre-configuration tries several plug-ins in
    // turn) must not leave the first library loaded and unreachable.
    Release();
    m_hLib = OS_LibOpen(name);
    if (m_hLib == nullptr) return m_bLoaded;
#define QV_PORT_ENTRY(result, name, method, kind, params, args) \
    m_pfn##name = reinterpret_cast<decltype(m_pfn##name)>(OS_LibGetSymbol(m_hLib, #name));
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    m_bLoaded = 1;
    return 1;
}

void CXPort::BindEntries(const PortEntryTable& table, PO_HANDLE hPort) {
    Release();
#define QV_PORT_ENTRY(result, name, method, kind, params, args) m_pfn##name = table.name;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    m_hPort = hPort;
    m_bLoaded = 1;
}

// The forwarders. An entry is called when it is bound, from a library or from
// the process. A handle entry declares the local hPort its argument list names.
#define QV_XPORT_FORWARD_PO_WITH_HANDLE(result, name, method, params, args) \
    result CXPort::method QV_XPORT_AFTER_HANDLE params {                    \
        if (m_pfn##name == nullptr) return 1;                               \
        const PO_HANDLE hPort = m_hPort;                                    \
        return m_pfn##name args;                                            \
    }
#define QV_XPORT_FORWARD_PO_NO_HANDLE(result, name, method, params, args) \
    result CXPort::method params {                                        \
        if (m_pfn##name == nullptr) return 1;                             \
        return m_pfn##name args;                                          \
    }
#define QV_PORT_ENTRY(result, name, method, kind, params, args) \
    QV_XPORT_FORWARD_##kind(result, name, method, params, args)
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
#undef QV_XPORT_FORWARD_PO_WITH_HANDLE
#undef QV_XPORT_FORWARD_PO_NO_HANDLE
