// A simulated BN camera on the test network: the BN camera model behind UDP
// port 1025 at its own address of the camera network. It takes datagrams sent
// to its address, to the subnet's directed broadcast and to the limited
// broadcast (discovery "54", the attach broadcast "0102"), and answers each to
// its sender: command replies and the frame transfer alike, so the transfer's
// chunks go to the socket that asked for the frame. Delayed answers go out
// after their delay; answers scripted to come from another address go out
// from the address given to AnswerOthersFrom (not at all without one).
#pragma once

#include <cstdint>
#include <string>

#include "tests/sim/sim_bn_model.h"
#include "tests/sim/sim_sockets.h"
#include "tests/sim/sim_text_carrier.h"

namespace qvsim {

class CSimBNCamera {
public:
    static constexpr uint16_t kCommandPort = kBnCommandPort;
    static constexpr uint32_t kLimitedBroadcast = CTextCarrier::kLimitedBroadcast;

    // The model's address and mask (4D, 4E) become the camera's own unless the
    // test has set others.
    CSimBNCamera(CSimBNModel& model, uint32_t address, uint32_t mask, SocketMaker maker);
    ~CSimBNCamera() { Stop(); }
    CSimBNCamera(const CSimBNCamera&) = delete;
    CSimBNCamera& operator=(const CSimBNCamera&) = delete;

    // Opens the sockets and starts answering; false when a socket cannot be made
    // or bound (another camera at that address, or no camera network).
    bool Start();
    void Stop() { m_carrier.Stop(); }

    uint32_t Address() const { return m_address; }
    std::string AddressText() const;
    CSimBNModel& Model() { return m_model; }
    bool AnswerOthersFrom(uint32_t address) { return m_carrier.AnswerOthersFrom(address); }
    // A datagram of the test's making from the camera's command port to ip:port.
    bool SendTo(const std::string& bytes, uint32_t ip, uint16_t port) {
        return m_carrier.Send(bytes.data(), bytes.size(), false, ip, port);
    }

private:
    CSimBNModel& m_model;
    uint32_t m_address;
    CTextCarrier m_carrier;
};

}  // namespace qvsim
