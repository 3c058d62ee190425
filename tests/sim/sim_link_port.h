// A binary port wired to a simulated camera in the same process, for tests of
// the command layer: the exchange of the Gigabit-Ethernet transports over an
// in-process channel, with their status query.
#pragma once

#include "ports/common/binary_link_port.h"
#include "tests/sim/in_process_channel.h"
#include "tests/sim/sim_camera.h"

namespace qvsim {

class CSimLinkPort : public CBinaryLinkPort {
public:
    explicit CSimLinkPort(CSimCamera& camera);

    CInProcessChannel& Channel() { return *m_pSimChannel; }

    // Status word: the camera state (u16 at +12) over the status (u16 at +8).
    bool GetStatus2(uint32_t* status) override;
    int ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) override { return 0; }

    using CCamPort::AskRecordedSegment;

private:
    CInProcessChannel* m_pSimChannel;
};

}  // namespace qvsim
