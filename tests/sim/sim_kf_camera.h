// A simulated KF camera on the test network: the KF camera model behind UDP at
// its own address of the camera network. It takes command texts at port 1027
// sent to its address, to the subnet's directed broadcast and to the limited
// broadcast 255.255.255.255 (where discovery and the identify broadcast go),
// answers each to its sender, and announces to the group 225.1.1.201 port
// 10505 from its own address.
//
// Several run at once, each at its own address; their sockets are made where
// the given socket maker makes them (in the tests: inside the camera
// namespace). Late replies go out from the command socket after their delay;
// replies scripted to come from another address go out from a socket bound to
// the second address given to AnswerOthersFrom.
//
// Frame requests (88, 8C) are streamed by a send thread of the camera, from its
// own address to the requester's address at the port the request names, in the
// order the model's frame store builds them; datagrams scripted to come from a
// stranger go out from the AnswerOthersFrom address (not at all without one).
// An abort (86, 99) drops the stream being sent and those waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sim/sim_kf_model.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/sim/sim_text_carrier.h"

namespace qvsim {

class CSimKFCamera {
public:
    static constexpr uint16_t kCommandPort = 1027;
    static constexpr uint16_t kAnnouncePort = 10505;
    static constexpr uint32_t kAnnounceGroup = 0xE10101C9;  // 225.1.1.201
    static constexpr uint32_t kLimitedBroadcast = CTextCarrier::kLimitedBroadcast;

    // The model's address and mask (4D, 4E) become the camera's own unless the
    // test has set others.
    CSimKFCamera(CSimKFModel& model, uint32_t address, uint32_t mask, SocketMaker maker);
    ~CSimKFCamera() { Stop(); }
    CSimKFCamera(const CSimKFCamera&) = delete;
    CSimKFCamera& operator=(const CSimKFCamera&) = delete;

    // Opens the sockets and starts answering; false when a socket cannot be made
    // or bound (another camera at that address, or no camera network).
    bool Start();
    void Stop();

    uint32_t Address() const { return m_address; }
    std::string AddressText() const;
    CSimKFModel& Model() { return m_model; }

    // Replies scripted to come from another address (KFFault::OtherAddress) go
    // out from this address of the camera network; 0 closes that socket (they
    // are then not sent).
    bool AnswerOthersFrom(uint32_t address);
    // The model's announcements, as the camera's (see CSimKFModel).
    void Announce(uint8_t state) { m_model.Announce(state); }
    void GoSilent() { m_model.GoSilent(); }
    void Speak() { m_model.Speak(); }

    // A text of the test's making from the camera's address to ip:port.
    bool SendTo(const std::string& text, uint32_t ip, uint16_t port);

    // Frame datagrams go out at this many per second (0: as fast as the system
    // takes them), as over a link of that speed.
    void PaceFrames(uint64_t datagramsPerSecond) { m_pace.store(datagramsPerSecond); }
    // Frame datagrams sent so far; streams sent whole so far; streams an abort
    // stopped while they were being sent.
    uint64_t FrameDatagramsSent() const { return m_frameDatagrams.load(); }
    uint64_t StreamsSent() const { return m_streams.load(); }
    uint64_t StreamsAborted() const { return m_streamsAborted.load(); }

private:
    // One datagram at the command port: the reply, then the announcements.
    void Take(std::string_view text, uint32_t ip, uint16_t port);
    void SendAnnouncement(const std::string& text);
    // The send thread: streams queued by the model's stream sink, in order.
    void StreamFrames();
    void QueueStream(const KFStreamRequest& request, std::vector<KFStreamDatagram> datagrams);
    void AbortStreams();

    CSimKFModel& m_model;
    uint32_t m_address;
    SocketMaker m_maker;
    CTextCarrier m_carrier;
    std::mutex m_mutex;  // the announcing socket
    int m_sender = -1;

    struct Stream {
        KFStreamRequest request;
        std::vector<KFStreamDatagram> datagrams;
    };
    std::mutex m_streamMutex;  // the queue of streams, the stop and the aborts
    std::condition_variable m_streamQueued;
    std::deque<Stream> m_streamQueue;
    bool m_streamStop = false;
    uint64_t m_aborts = 0;  // aborts taken so far: a stream started before the last one is dropped
    std::atomic<uint64_t> m_pace{0};
    std::atomic<uint64_t> m_frameDatagrams{0}, m_streams{0}, m_streamsAborted{0};
    std::thread m_streamer;
};

}  // namespace qvsim
