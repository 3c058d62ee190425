// The command channel of a port wired straight to a simulated camera in the same
// process: what the port sends is answered by the camera model, and the answers
// wait in a queue until the port receives them. A receive with nothing queued
// waits the time it is given, as a socket would.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "ports/common/command_channel.h"
#include "tests/sim/in_process_images.h"
#include "tests/sim/receive_pause.h"
#include "tests/sim/sim_camera.h"

namespace qvsim {

class CInProcessChannel : public CCommandChannel {
public:
    struct ReceiveCall {
        size_t capacity;
        uint64_t waitUs;
    };

    explicit CInProcessChannel(CSimCamera& camera) : m_camera(camera) {}

    int Send(const uint8_t* datagram, size_t length) override;
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override;

    // A datagram that arrives without being asked for (a stray or late answer).
    void Inject(Datagram datagram);
    // The image datagrams the camera sends go there, as the camera answers.
    void DeliverImagesTo(CInProcessImages* images) { m_images = images; }
    // The next `count` sends, or receives, fail with `result` (a GE_RC_* value).
    void FailSends(int count, int result);
    void FailReceives(int count, int result);
    // Each answer of the camera comes this much after the command.
    ReceivePause& Pause() { return m_pause; }

    std::vector<Datagram> Sent() const;
    std::vector<ReceiveCall> Receives() const;
    size_t Queued() const;

private:
    CSimCamera& m_camera;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    CArrivals<Datagram> m_queue;
    std::vector<Datagram> m_sent;
    std::vector<ReceiveCall> m_receives;
    int m_failSends = 0, m_sendResult = 0;
    int m_failReceives = 0, m_receiveResult = 0;
    CInProcessImages* m_images = nullptr;
    ReceivePause m_pause;
};

// A listening link fed by the test: datagrams with their senders, taken in
// order; a receive with nothing queued waits the time it is given. The test
// keeps a handle on the feed while the port owns the source.
class CScriptedSource : public CDatagramSource {
public:
    struct Feed {
        void Push(Datagram datagram, uint32_t sender);
        // The next receive fails, as a socket error would.
        void Fail();
        // How many receives have been asked for.
        size_t Receives() const;

        mutable std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::pair<Datagram, uint32_t>> queue;
        bool fail = false;
        size_t receives = 0;
    };

    explicit CScriptedSource(std::shared_ptr<Feed> feed, int id = 7) : m_feed(std::move(feed)), m_id(id) {}
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs, uint32_t* sender) override;
    int Id() const override { return m_id; }

private:
    std::shared_ptr<Feed> m_feed;
    int m_id;
};

// Another handle on a channel that lives elsewhere: a port may close and
// forget its link while the test keeps the channel, its log and its script.
class CChannelRef : public CCommandChannel {
public:
    explicit CChannelRef(CCommandChannel& target) : m_target(target) {}
    int Send(const uint8_t* datagram, size_t length) override { return m_target.Send(datagram, length); }
    int Receive(uint8_t* buffer, size_t capacity, uint64_t waitUs) override {
        return m_target.Receive(buffer, capacity, waitUs);
    }

private:
    CCommandChannel& m_target;
};

}  // namespace qvsim
