// A simulated camera on the test network: the camera model behind UDP, at its
// own address of the camera network, answering what reaches its command port
// directly or by directed broadcast, as a camera of the binary protocol does.
//
// Several run at once, each at its own address. Their sockets are made where the
// given socket maker makes them (in the tests: inside the camera namespace), and
// stay there whichever thread uses them. The camera model's script decides what
// it answers (silence, wrong id, error status, reboot flag); on top of that the
// network camera can answer from another address, send datagrams of a test's
// making, and announce to the announcement group.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_sockets.h"

namespace qvsim {

// "a.b.c.d" as a number with the first octet in the top byte; 0 for a bad text.
uint32_t AddressOf(const std::string& dotted);

class CSimNetworkCamera {
public:
    static constexpr uint16_t kCommandPort = 1029;  // of the P family and later
    static constexpr uint16_t kAnnouncePort = 10506;
    static constexpr uint32_t kAnnounceGroup = 0xE10101C9;  // 225.1.1.201

    CSimNetworkCamera(CSimCamera& camera, uint32_t address, uint32_t mask, SocketMaker maker,
                      uint16_t port = kCommandPort);
    ~CSimNetworkCamera() { Stop(); }
    CSimNetworkCamera(const CSimNetworkCamera&) = delete;
    CSimNetworkCamera& operator=(const CSimNetworkCamera&) = delete;

    // Opens the sockets and starts answering; false when a socket cannot be made
    // or bound (another camera at that address, or no camera network).
    bool Start();
    void Stop();

    uint32_t Address() const { return m_address; }
    std::string AddressText() const;
    CSimCamera& Camera() { return m_camera; }

    // Answers go out from this address instead (0: the camera's own), as from an
    // impostor on the network.
    bool AnswerFrom(uint32_t address);
    // One datagram to the announcement group, from the camera's address.
    bool Announce(const std::string& text);
    // A datagram of the test's making, from the camera's address.
    bool SendTo(const Datagram& datagram, uint32_t ip, uint16_t port);
    // Replaces the answers to discovery requests (null: the model answers).
    void SetDiscoveryAnswer(std::function<Datagram(const Datagram& request)> answer);
    // The image datagrams the script makes strangers come from this address
    // (0: they are not sent).
    bool StrangersFrom(uint32_t address);
    // Image datagrams sent so far.
    uint64_t ImageDatagramsSent() const { return m_imageDatagrams.load(); }
    // Image datagrams go out at this many per second, as over a link of that
    // speed (0: as fast as the system takes them, in batches).
    void PaceImages(uint64_t datagramsPerSecond) { m_pace.store(datagramsPerSecond); }

private:
    void Serve();
    bool SendFrom(int fd, const Datagram& datagram, uint32_t ip, uint16_t port);
    // The images the camera model sent while answering, to the host that asked.
    void SendImages(uint32_t host);
    // A socket that sends from `address` in place of `fd` (none for 0); with the lock held.
    bool ReopenFrom(int& fd, uint32_t address);

    CSimCamera& m_camera;
    uint32_t m_address, m_mask;
    SocketMaker m_maker;
    uint16_t m_port;
    int m_unicast = -1, m_broadcast = -1, m_impostor = -1, m_sender = -1, m_stranger = -1;
    std::mutex m_mutex;  // the impostor and stranger sockets and the discovery answer
    std::function<Datagram(const Datagram&)> m_discovery;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_imageDatagrams{0};
    std::atomic<uint64_t> m_pace{0};
    std::vector<uint8_t> m_imageBuffer;  // the server's, for the datagrams of one send
    std::thread m_thread;
};

}  // namespace qvsim
