// The frame datagrams of a simulated KF camera inside one process, for tests
// without a network:
//
// - CInProcessFrames: the camera's frame sink. A download opens a frame source
//   at its local port, as it would bind a socket, then sends its request; the
//   camera model streams the frame to that port, where it waits until taken.
//   Streams to a port with no source are lost, as at a closed socket.
// - CScriptedImageSource: a source that hands out a fixed list of datagrams,
//   for tests of the receiver alone; when the list runs out it reports a
//   time-out at once (no real wait) and keeps the wait it was asked for.
//
// Both fill the places the receiver gives for each datagram exactly as recvmmsg
// does: the first part, then the second, `length` = the bytes placed, `cut`
// set when the datagram was longer than the parts.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "ports/common/image_datagram_source.h"
#include "tests/sim/sim_kf_model.h"

namespace qvsim {

// One datagram and where it came from.
struct SourcedDatagram {
    std::vector<uint8_t> bytes;
    uint32_t sender = 0;  // IPv4 address, first octet in the top byte
};

// Copies `datagram` into the parts of `into` as recvmmsg would.
void PlaceDatagram(const std::vector<uint8_t>& datagram, uint32_t sender, qvport::ImageDatagram& into);

class CInProcessFrames {
public:
    static constexpr uint32_t kCameraAddress = 0xC6120002;    // 198.18.0.2
    static constexpr uint32_t kStrangerAddress = 0xC6120009;  // 198.18.0.9

    // Becomes the model's stream sink until destroyed.
    explicit CInProcessFrames(CSimKFModel& model, uint32_t cameraAddress = kCameraAddress,
                              uint32_t strangerAddress = kStrangerAddress);
    ~CInProcessFrames();
    CInProcessFrames(const CInProcessFrames&) = delete;
    CInProcessFrames& operator=(const CInProcessFrames&) = delete;

    // A source at `port`; null when one is open there already, or when a
    // failure was scripted (then `*failure` = that code, when given).
    std::unique_ptr<qvport::CImageDatagramSource> Open(uint16_t port, int* failure = nullptr);
    // The next Open fails with `failure` (the transport's code for it).
    void FailNextOpen(int failure);
    // The next receive at any port fails with `result` (a CImageDatagramSource code).
    void FailNextReceive(int result);
    // A datagram of the test's making, to `port` (lost when nothing is open there).
    void Inject(uint16_t port, std::vector<uint8_t> datagram, uint32_t sender);

    // Every port an Open asked for so far (failed ones too), in order; the waits
    // receives asked for, in order.
    std::vector<uint16_t> OpenedPorts() const;
    std::vector<uint64_t> Waits() const;
    // Datagrams still waiting at an open port; those lost at closed ports.
    size_t Waiting(uint16_t port) const;
    size_t LostAtClosedPorts() const;

private:
    class CSource;
    void Post(uint16_t port, std::vector<SourcedDatagram> datagrams);
    void Close(uint16_t port);
    int Receive(uint16_t port, std::span<qvport::ImageDatagram> batch, uint64_t waitUs);

    CSimKFModel& m_model;
    uint32_t m_cameraAddress, m_strangerAddress;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::map<uint16_t, std::deque<SourcedDatagram>> m_open;
    std::vector<uint16_t> m_opened;
    std::vector<uint64_t> m_waits;
    size_t m_lost = 0;
    int m_failNextOpen = 0, m_failNextReceive = 0;
};

class CScriptedImageSource : public qvport::CImageDatagramSource {
public:
    explicit CScriptedImageSource(std::vector<SourcedDatagram> datagrams) : m_datagrams(std::move(datagrams)) {}
    // The datagrams of a stream, the camera's from `camera`, the stranger's from `stranger`.
    static std::vector<SourcedDatagram> FromStream(const std::vector<KFStreamDatagram>& stream,
                                                   uint32_t camera = CInProcessFrames::kCameraAddress,
                                                   uint32_t stranger = CInProcessFrames::kStrangerAddress);

    // Hands out the next datagrams (at most one batch, at most `batchMost` per
    // call); 0 at once when none is left.
    int ReceiveBatch(std::span<qvport::ImageDatagram> batch, uint64_t waitUs) override;
    // Receive number `call` (from 0) fails with `result` instead.
    void FailCall(size_t call, int result);
    void SetBatchMost(size_t most) { m_batchMost = most; }

    std::vector<uint64_t> Waits() const { return m_waits; }
    size_t Taken() const { return m_next; }

private:
    std::vector<SourcedDatagram> m_datagrams;
    size_t m_next = 0, m_calls = 0, m_batchMost = 64;
    std::map<size_t, int> m_failures;
    std::vector<uint64_t> m_waits;
};

}  // namespace qvsim
