// The transport of the J-family Gigabit-Ethernet cameras: the P transport with
// its own command port.
#pragma once

#include <cstdint>

#include "ports/pge/pg_bit_port.h"

class CJGBitPort : public CPGBitPort {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::J;

    static inline uint32_t m_nCmdPORT = 1028;  // replaced by a non-zero port from PoLinkInit
    static inline uint32_t m_nEnumIPAdd = 0;

    static void LinkInit(const _QV_LINKINIT& record);
    static void CmdPortApply(uint32_t port);
};
