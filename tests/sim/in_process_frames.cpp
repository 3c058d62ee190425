/*
 * Feeds frame datagrams to a receiver under test, from a streaming camera model or from a fixed
 * list. With CInProcessFrames the model calls the sink set in the constructor, Post queues the
 * stream under its port, and the source returned by Open drains that queue in batches. A port
 * counts as open while it has an entry in m_open, so a source has to be opened before the stream
 * is sent. CScriptedImageSource needs neither lock nor wait and simply walks its list.
 */
#include "tests/sim/in_process_frames.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qvsim {

// Fills the parts in order until the bytes or the parts run out. With parts of 8 and 100 bytes, a
// 50-byte datagram is split into 8 and 42, giving length 50 and cut false; a 120-byte one gives
// length 108 and cut true.
void PlaceDatagram(const std::vector<uint8_t>& datagram, uint32_t sender, qvport::ImageDatagram& into) {
    size_t placed = 0;
    for (int p = 0; p < into.partCount && placed < datagram.size(); ++p) {
        const size_t n = std::min(into.parts[p].iov_len, datagram.size() - placed);
        if (n > 0) memcpy(into.parts[p].iov_base, datagram.data() + placed, n);
        placed += n;
    }
    into.length = static_cast<uint32_t>(placed);
    into.sender = sender;
    into.cut = placed < datagram.size();
}

// The handle a receiver owns for one port. Its destructor closes the port, which can then be
// opened again; it refers back to the CInProcessFrames, which must outlive it.
class CInProcessFrames::CSource : public qvport::CImageDatagramSource {
public:
    CSource(CInProcessFrames& frames, uint16_t port) : m_frames(frames), m_port(port) {}
    ~CSource() override { m_frames.Close(m_port); }
    int ReceiveBatch(std::span<qvport::ImageDatagram> batch, uint64_t waitUs) override {
        return m_frames.Receive(m_port, batch, waitUs);
    }

private:
    CInProcessFrames& m_frames;
    uint16_t m_port;
};

CInProcessFrames::CInProcessFrames(CSimKFModel& model, uint32_t cameraAddress, uint32_t strangerAddress)
    : m_model(model), m_cameraAddress(cameraAddress), m_strangerAddress(strangerAddress) {
    // The sink captures this, so the destructor has to take it out of the model again.
    m_model.SetStreamSink([this](const KFStreamRequest& request, std::vector<KFStreamDatagram> stream) {
        std::vector<SourcedDatagram> datagrams;
        datagrams.reserve(stream.size());
        for (KFStreamDatagram& d : stream)
            datagrams.push_back({std::move(d.bytes), d.fromStranger ? m_strangerAddress : m_cameraAddress});
        Post(request.port, std::move(datagrams));
    });
}

CInProcessFrames::~CInProcessFrames() { m_model.SetStreamSink(nullptr); }

void CInProcessFrames::Post(uint16_t port, std::vector<SourcedDatagram> datagrams) {
    std::lock_guard lock(m_mutex);
    const auto open = m_open.find(port);
    if (open == m_open.end()) {
        m_lost += datagrams.size();
        return;
    }
    // The whole stream goes in under one lock, so streams posted to the same port by two threads
    // do not mix.
    for (SourcedDatagram& d : datagrams) open->second.push_back(std::move(d));
    m_arrived.notify_all();
}

std::unique_ptr<qvport::CImageDatagramSource> CInProcessFrames::Open(uint16_t port, int* failure) {
    std::lock_guard lock(m_mutex);
    // Logged before the checks below, so refused opens are listed as well.
    m_opened.push_back(port);
    if (m_failNextOpen != 0) {
        if (failure) *failure = m_failNextOpen;
        m_failNextOpen = 0;
        return nullptr;
    }
    // Here *failure is left as it was; it is written only for a scripted failure.
    if (m_open.count(port)) return nullptr;
    // Creates the empty queue that marks the port as open for Post.
    m_open[port];
    return std::make_unique<CSource>(*this, port);
}

void CInProcessFrames::FailNextOpen(int failure) {
    std::lock_guard lock(m_mutex);
    m_failNextOpen = failure;
}

void CInProcessFrames::FailNextReceive(int result) {
    std::lock_guard lock(m_mutex);
    m_failNextReceive = result;
}

void CInProcessFrames::Inject(uint16_t port, std::vector<uint8_t> datagram, uint32_t sender) {
    std::vector<SourcedDatagram> one;
    one.push_back({std::move(datagram), sender});
    Post(port, std::move(one));
}

void CInProcessFrames::Close(uint16_t port) {
    std::lock_guard lock(m_mutex);
    // Datagrams still queued go with the entry and are not added to m_lost.
    m_open.erase(port);
}

std::vector<uint16_t> CInProcessFrames::OpenedPorts() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
}

std::vector<uint64_t> CInProcessFrames::Waits() const {
    std::lock_guard lock(m_mutex);
    return m_waits;
}

size_t CInProcessFrames::Waiting(uint16_t port) const {
    std::lock_guard lock(m_mutex);
    const auto open = m_open.find(port);
    return open == m_open.end() ? 0 : open->second.size();
}

size_t CInProcessFrames::LostAtClosedPorts() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

int CInProcessFrames::Receive(uint16_t port, std::span<qvport::ImageDatagram> batch, uint64_t waitUs) {
    std::unique_lock lock(m_mutex);
    m_waits.push_back(waitUs);
    if (m_failNextReceive != 0) {
        const int result = m_failNextReceive;
        m_failNextReceive = 0;
        return result;
    }
    // The source is open while it receives: its queue stays in the map.
    std::deque<SourcedDatagram>& waiting = m_open.at(port);
    // The reference stays valid while the wait releases the lock, since a std::map does not move
    // its elements when other ports open or close.
    if (!m_arrived.wait_for(lock, std::chrono::microseconds(waitUs), [&] { return !waiting.empty(); })) return 0;
    int taken = 0;
    // Takes what is there without waiting for a full batch: 3 queued datagrams and a batch of 8
    // return 3 at once.
    while (static_cast<size_t>(taken) < batch.size() && !waiting.empty()) {
        PlaceDatagram(waiting.front().bytes, waiting.front().sender, batch[static_cast<size_t>(taken)]);
        waiting.pop_front();
        ++taken;
    }
    return taken;
}

std::vector<SourcedDatagram> CScriptedImageSource::FromStream(const std::vector<KFStreamDatagram>& stream,
                                                              uint32_t camera, uint32_t stranger) {
    std::vector<SourcedDatagram> datagrams;
    datagrams.reserve(stream.size());
    for (const KFStreamDatagram& d : stream) datagrams.push_back({d.bytes, d.fromStranger ? stranger : camera});
    return datagrams;
}

void CScriptedImageSource::FailCall(size_t call, int result) { m_failures[call] = result; }

int CScriptedImageSource::ReceiveBatch(std::span<qvport::ImageDatagram> batch, uint64_t waitUs) {
    m_waits.push_back(waitUs);
    // Failed calls count too, so FailCall(2, r) hits the third receive. That call takes no
    // datagram, and the next one goes on where the list stood.
    const size_t call = m_calls++;
    if (const auto failure = m_failures.find(call); failure != m_failures.end()) return failure->second;
    int taken = 0;
    // Both limits apply: 100 datagrams with a batch of 80 and m_batchMost at 64 come out as 64,
    // then 36, then 0.
    while (static_cast<size_t>(taken) < std::min(batch.size(), m_batchMost) && m_next < m_datagrams.size()) {
        const SourcedDatagram& d = m_datagrams[m_next++];
        PlaceDatagram(d.bytes, d.sender, batch[static_cast<size_t>(taken)]);
        ++taken;
    }
    return taken;
}

}  // namespace qvsim
