// The raw-file player: a recording on disk played back as a camera.
#pragma once

#include <cstdint>

#include "QvPort.h"
#include "ports/common/cam_port.h"
#include "ports/common/pending_transport.h"
#include "ports/common/port_entries.h"

class CRawPort : public TPendingTransport<CCamPort> {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::Raw;
    static constexpr int kFolderBytes = 4096;

    // The root folder of the recordings, ending in '/', or empty.
    static inline char m_szFld[kFolderBytes] = {};

    static void LinkInit(const _QV_LINKINIT& record);

    // A recording answers every binary command with success and leaves the answer as it was.
    int SendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                         int bypass) override;
};
