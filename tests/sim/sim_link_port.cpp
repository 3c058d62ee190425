/*
 * Owns one in-process channel to the simulated camera, hands it to the port through CChannelRef
 * handles, and builds the status word from the answer to a status command.
 */
#include "tests/sim/sim_link_port.h"

#include <memory>

namespace qvsim {

CSimLinkPort::CSimLinkPort(CSimCamera& camera) : m_channel(camera) {
    m_channel.Pause().Set(kAnswerPause);
    SetCommandChannel(std::make_unique<CChannelRef>(m_channel));
    CreateCommandLock();
}

std::unique_ptr<CCommandChannel> CSimLinkPort::OpenCommandChannel() {
    if (!m_temporaryLinks) return nullptr;
    return std::make_unique<CChannelRef>(m_channel);
}

bool CSimLinkPort::GetStatus2(uint32_t* status) {
    qvport::CCmdRecord command(CMD_GET_STATUS);
    qvport::CRspRecord answer(16);
    if (!Exchange(command, answer, qvport::kTimeout1600ms) || !answer.Covers(8, 8)) return false;
    // State 2 and status 5 give 0x00020005.
    if (status) *status = (uint32_t{answer.Load16(12)} << 16) | answer.Load16(8);
    return true;
}

}  // namespace qvsim
