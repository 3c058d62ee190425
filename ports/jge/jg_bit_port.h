// The transport of the J-family Gigabit-Ethernet cameras: the P transport with
// its own command port. Its discovery, open and identity records, which differ
// from the P family's, are built separately; until then the J plug-in finds and
// opens no camera, while the operations it shares with the P transport (address
// set-up) reach its cameras at its own command port.
#pragma once

#include <cstdint>

#include "ports/common/pending_transport.h"
#include "ports/pge/pg_bit_port.h"

class CJGBitPort : public TPendingTransport<CPGBitPort> {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::J;

    static inline uint32_t m_nCmdPORT = 1028;  // replaced by a non-zero port from PoLinkInit
    static inline uint32_t m_nEnumIPAdd = 0;

    static void LinkInit(const _QV_LINKINIT& record);
    static void CmdPortApply(uint32_t port);

protected:
    uint32_t CommandPort() const override { return m_nCmdPORT; }
};
