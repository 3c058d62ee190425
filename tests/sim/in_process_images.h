// The image datagrams of a simulated camera inside one process: a transfer
// opens a source at its image port, as it would bind a socket, and whatever the
// camera sends to that port waits there until taken. Datagrams to a port with
// no source are lost, as at a closed socket. The test may add datagrams of its
// own making, from any sender.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ports/common/image_datagram_source.h"
#include "tests/sim/receive_pause.h"
#include "tests/sim/sim_camera.h"

namespace qvsim {

class CInProcessImages {
public:
    // The camera's datagrams come from `cameraAddress`, its strangers from `strangerAddress`.
    CInProcessImages(CSimCamera& camera, uint32_t cameraAddress, uint32_t strangerAddress)
        : m_camera(camera), m_cameraAddress(cameraAddress), m_strangerAddress(strangerAddress) {}

    // Carries what the camera sent since the last call to the open ports.
    void Deliver();
    // A source at `port`; null when one is open there already.
    std::unique_ptr<qvport::CImageDatagramSource> Open(uint16_t port);
    // A datagram of the test's making, to `port` (dropped when nothing is open there).
    void Inject(uint16_t port, Datagram datagram, uint32_t sender);
    // The next receive at any port fails with `result` (a CImageDatagramSource code).
    void FailNextReceive(int result);
    // The first receive at each source pauses so long: each transfer's first
    // datagrams come that much late.
    ReceivePause& Pause() { return m_pause; }
    // Every port opened so far, in order.
    std::vector<uint16_t> OpenedPorts() const;
    // Datagrams still waiting at an open port; those lost at closed ports.
    size_t Waiting(uint16_t port) const;
    size_t LostAtClosedPorts() const;

private:
    class CSource;
    struct Arrived {
        Datagram bytes;
        uint32_t sender;
    };
    void Close(uint16_t port);
    int Receive(uint16_t port, std::span<qvport::ImageDatagram> batch, uint64_t waitUs);
    void Post(uint16_t port, Datagram datagram, uint32_t sender);  // with the lock held

    CSimCamera& m_camera;
    uint32_t m_cameraAddress, m_strangerAddress;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<uint16_t, std::deque<Arrived>> m_open;
    std::vector<uint16_t> m_opened;
    size_t m_lost = 0;
    int m_failNext = 0;
    ReceivePause m_pause;
};

}  // namespace qvsim
