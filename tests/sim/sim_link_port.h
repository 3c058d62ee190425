// A binary port wired to a simulated camera in the same process, for tests of
// the command layer: the exchange of the Gigabit-Ethernet transports over an
// in-process channel, with their status query. The camera's answers come
// kAnswerPause late (tests/sim/receive_pause.h).
#pragma once

#include <memory>

#include "ports/common/binary_link_port.h"
#include "tests/sim/in_process_channel.h"
#include "tests/sim/sim_camera.h"

namespace qvsim {

class CSimLinkPort : public CBinaryLinkPort {
public:
    explicit CSimLinkPort(CSimCamera& camera);

    // The link to the camera. The port holds a handle on it; when the port drops
    // that handle after a link failure, each later exchange opens another handle
    // on the same link, as a transport opens a socket per command.
    CInProcessChannel& Channel() { return m_channel; }
    // Whether the port may open a link of its own when it holds none.
    void SetTemporaryLinks(bool allowed) { m_temporaryLinks = allowed; }

    // Status word: the camera state (u16 at +12) over the status (u16 at +8).
    bool GetStatus2(uint32_t* status) override;
    int ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) override { return 0; }

    using CCamPort::AskRecordedSegment;

protected:
    std::unique_ptr<CCommandChannel> OpenCommandChannel() override;

private:
    CInProcessChannel m_channel;
    bool m_temporaryLinks = true;
};

}  // namespace qvsim
