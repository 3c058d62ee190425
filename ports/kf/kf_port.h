// The transport of the KF cameras (text commands over UDP).
#pragma once

#include <cstdint>

#include "QvPort.h"
#include "ports/common/cam_port.h"
#include "ports/common/pending_transport.h"
#include "ports/common/port_entries.h"

class CKFPort : public TPendingTransport<CCamPort> {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::KF;

    static inline uint32_t m_nEnumIPAdd = 0;  // the adapter discovery uses; 0 = every adapter

    static void LinkInit(const _QV_LINKINIT& record);
};
