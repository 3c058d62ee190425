// The transport of the P family and the later Gigabit-Ethernet cameras.
#pragma once

#include <cstdint>

#include "QvPort.h"
#include "ports/common/binary_link_port.h"
#include "ports/common/pending_transport.h"
#include "ports/common/port_entries.h"

class CPGBitPort : public TPendingTransport<CBinaryLinkPort> {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::P;

    // Process-wide link settings of this plug-in.
    static inline uint32_t m_nCmdPORT = 1029;  // the cameras' command port; never changed here
    static inline uint32_t m_nEnumIPAdd = 0;   // the adapter discovery uses; 0 = every adapter

    static void LinkInit(const _QV_LINKINIT& record);
    // This family's command port is fixed.
    static void CmdPortApply(uint32_t) {}
};
