// A simulated BN camera on the test network: the BN camera model behind UDP
// port 1025 at its own address of the camera network. It takes datagrams sent
// to its address, to the subnet's directed broadcast and to the limited
// broadcast (discovery "54", the attach broadcast "0102"), and answers each to
// its sender: command replies and the frame transfer alike, so the transfer's
// chunks go to the socket that asked for the frame. Delayed answers go out
// after their delay; answers scripted to come from another address go out
// from the address given to AnswerOthersFrom (not at all without one).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/sim_bn_model.h"
#include "tests/sim/sim_sockets.h"

namespace qvsim {

class CSimBNCamera {
public:
    static constexpr uint16_t kCommandPort = kBnCommandPort;
    static constexpr uint32_t kLimitedBroadcast = 0xFFFFFFFF;

    // The model's address and mask (4D, 4E) become the camera's own unless the
    // test has set others.
    CSimBNCamera(CSimBNModel& model, uint32_t address, uint32_t mask, SocketMaker maker);
    ~CSimBNCamera() { Stop(); }
    CSimBNCamera(const CSimBNCamera&) = delete;
    CSimBNCamera& operator=(const CSimBNCamera&) = delete;

    // Opens the sockets and starts answering; false when a socket cannot be made
    // or bound (another camera at that address, or no camera network).
    bool Start();
    void Stop();

    uint32_t Address() const { return m_address; }
    std::string AddressText() const;
    CSimBNModel& Model() { return m_model; }
    bool AnswerOthersFrom(uint32_t address);
    // A datagram of the test's making from the camera's command port to ip:port.
    bool SendTo(const std::string& bytes, uint32_t ip, uint16_t port);

private:
    void Serve();
    void Send(const TextAnswer& answer, uint32_t ip, uint16_t port);
    void SendDue();

    CSimBNModel& m_model;
    uint32_t m_address, m_mask;
    SocketMaker m_maker;
    int m_unicast = -1, m_broadcast = -1, m_limited = -1;
    std::mutex m_mutex;  // the other-address socket and the delayed answers
    int m_other = -1;
    std::vector<DelayedDatagram> m_delayed;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace qvsim
