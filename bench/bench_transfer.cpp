// Speed of the Gigabit-Ethernet image transfer on loopback. A simulated camera
// in this process streams 32 MB frames of 1448- and 8648-byte datagrams.
// First a bare receiver (recvmmsg into one buffer, nothing kept) finds its
// pace: the camera's frames as fast as the camera can send them give its rate
// unpaced, and stepping down from that, the fastest pace at which it takes
// several frames in a row whole. The camera keeps that pace, as over a link of
// that speed, for everything that is timed: the bare receiver's frames, whose
// rate is the ceiling; a P port's ReadImage, which places every datagram into
// the frame and asks again for what was lost; and ReadImage again losing 1% of
// the datagrams at random, on the way out and on every resend. Both sides are
// timed alike, from the request to the end of the frame, on the same camera at
// the same pace: a paced camera sends datagram by datagram, and a receiver then
// wakes for nearly every one, which an unpaced camera's bursts spare it. The
// summary prints what the transfer delivers against the ceiling, its datagrams
// per second, its resends, and whether any frame was lost.
//
// The KF download is measured the same way: a simulated KF camera streams a
// 16 MB frame of 8-bit samples in datagrams of 1448 and 32768 bytes to the
// port a download request names; the bare receiver takes them batch by batch
// into one buffer until the length datagram, the KF frame receiver places
// them into the frame, each at the pace the bare receiver keeps whole.
//
// It sends only on loopback, and only inside the private test network of
// scripts/test.sh (scripts/bench.sh runs it there); anywhere else it refuses.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/byte_order.h"
#include "ports/common/udp_image_source.h"
#include "ports/kf/kf_frame_receiver.h"
#include "ports/pge/image_request.h"
#include "ports/pge/pg_bit_port.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/support/model_codes.h"
#include "tests/support/test_network.h"

namespace {

constexpr uint32_t kCameraIp = 0x7F000002;  // 127.0.0.2: loopback, inside the private namespace
constexpr uint32_t kHostIp = 0x7F000001;
constexpr uint32_t kMask = 0xFFFFFF00;
constexpr uint16_t kCameraPort = 1029;
constexpr uint16_t kBarePort = 40000;
constexpr uint32_t kFrameBytes = 32u << 20;
constexpr uint32_t kOnePercent = 10000;       // of a million
constexpr int kReceiveBufferBytes = 524288;   // the image socket's
constexpr uint32_t kTrailerBytes = 8;         // of every image datagram, after its data
constexpr size_t kDatagramSizeSetting = 752;  // settings offset of the datagram size
constexpr uint32_t kDatagramSizeParameter = 70;
// The search for the pace at which the bare receiver takes whole frames: one
// whole frame may be luck on a busy machine, a few in a row are not.
constexpr int kPaceSteps = 20;
constexpr uint64_t kPaceStepPercent = 95;
constexpr int kUnpacedFrames = 3;
constexpr int kWholeFramesInARow = 3;

// The camera, and a P port opened on it, made once.
struct Rig {
    qvsim::CSimCamera model;
    std::unique_ptr<qvsim::CSimNetworkCamera> camera;
    CPGBitPort port;
    std::vector<uint8_t> frame;
    std::string problem;  // why nothing runs
};

Rig*& TheRigPointer() {
    static Rig* rig = nullptr;
    return rig;
}

Rig& TheRig() {
    Rig*& rig = TheRigPointer();
    if (rig != nullptr) return *rig;
    rig = [] {
        auto* r = new Rig;
        r->problem = qvtest::CheckPrivateTestNetwork();
        if (!r->problem.empty()) {
            r->problem = "not in the private test network (" + r->problem + "); run scripts/bench.sh as root";
            return r;
        }
        qvsim::MakePCamera(r->model);
        r->camera = std::make_unique<qvsim::CSimNetworkCamera>(
            r->model, kCameraIp, kMask, [](int d, int t, int p) { return socket(d, t, p); }, kCameraPort);
        if (!r->camera->Start()) {
            r->problem = "the camera cannot bind 127.0.0.2";
            return r;
        }
        _QV_ENUMITEMEX record{};
        record.nCameraId = 0xB0000;
        record.nModelCode =
            qvtest::kZ9ModelCode;  // a Z9: its datagram size from the settings, a loss costs only the resend
        record.nInterface = 1;
        record.bNewGen = 1;
        strcpy(record.szIpText, "127.0.0.2");
        if (!r->port.Open(&record)) {
            r->problem = "the port does not open";
            return r;
        }
        memset(r->port.m_Sent.m_abLastSettings, 0, sizeof r->port.m_Sent.m_abLastSettings);
        r->frame.resize(kFrameBytes);
        return r;
    }();
    return *rig;
}

void CloseTheRig() {
    Rig*& rig = TheRigPointer();
    if (rig == nullptr) return;
    rig->port.Close();
    if (rig->camera) rig->camera->Stop();
    delete rig;
    rig = nullptr;
}

void UseDatagrams(Rig& rig, uint32_t datagram) {
    StoreLE32(rig.port.m_Sent.m_abLastSettings + kDatagramSizeSetting, datagram);
    rig.model.parameters[kDatagramSizeParameter] = datagram;
    rig.model.imageBytes = kFrameBytes;
}

// The datagrams per second the bare receiver took, by datagram size: the pace
// the camera then keeps for the transfer.
std::map<uint32_t, uint64_t>& Ceilings() {
    static std::map<uint32_t, uint64_t> ceilings;
    return ceilings;
}

uint64_t SegmentsPerFrame(uint32_t datagram) {
    const uint64_t payload = datagram - kTrailerBytes;
    return (kFrameBytes + payload - 1) / payload;
}

// The rig with the camera set to send frames of that datagram size; null (the
// run skipped, saying why) when there is none.
Rig* RigFor(benchmark::State& state, uint32_t datagram) {
    Rig& rig = TheRig();
    if (!rig.problem.empty()) {
        state.SkipWithError(rig.problem.c_str());
        return nullptr;
    }
    UseDatagrams(rig, datagram);
    rig.model.ClearStreamScript();
    return &rig;
}

// How the camera paces the frames of a transfer.
enum class Pace { Ceiling, Unpaced };

void Transfer(benchmark::State& state, uint32_t datagram, uint32_t lossPerMillion, Pace paced = Pace::Ceiling) {
    Rig* found = RigFor(state, datagram);
    if (found == nullptr) return;
    Rig& rig = *found;
    rig.camera->PaceImages(paced == Pace::Ceiling ? Ceilings()[datagram] : 0);
    if (lossPerMillion != 0) rig.model.ScriptStream({qvsim::StreamFault::RandomLoss, 0, lossPerMillion, 1 << 30});
    const uint64_t resentBefore = rig.port.m_Stats.m_nSegsResent;
    int lost = 0;
    for (auto _ : state) {
        uint32_t bytes = 0;
        const int result = rig.port.ReadImage(0, 0, 0, rig.frame.data(), kFrameBytes, 0, 0, &bytes);
        if (result != PO_ERR_NONE || bytes != kFrameBytes) ++lost;
    }
    rig.model.ClearStreamScript();
    rig.camera->PaceImages(0);
    const double frames = static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(kFrameBytes) * state.iterations());
    state.counters["datagrams/s"] =
        benchmark::Counter(static_cast<double>(SegmentsPerFrame(datagram)) * frames, benchmark::Counter::kIsRate);
    state.counters["resends/frame"] = static_cast<double>(rig.port.m_Stats.m_nSegsResent - resentBefore) / frames;
    state.counters["lost frames"] = lost;
    // The last frame, byte for byte (not timed).
    const std::vector<uint8_t> expected = rig.model.FrameBytes(rig.model.LastFrame());
    state.counters["exact"] = expected == rig.frame ? 1 : 0;
}

// The bare receiver's socket, bound to the host's `port`: datagrams taken in
// batches (recvmmsg) into one buffer of a batch of `datagram`-byte slots,
// nothing kept.
class CBareSocket {
public:
    static constexpr int kBatch = 64;

    CBareSocket(uint16_t port, int receiveBufferBytes, uint32_t datagram)
        : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)),
          m_datagram(datagram),
          m_slots(static_cast<size_t>(kBatch) * datagram) {
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        const timeval wait{0, 200000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(kHostIp);
        local.sin_port = htons(port);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        for (int k = 0; k < kBatch; ++k) {
            m_parts[k] = {Slot(k), datagram};
            m_headers[k] = {};
            m_headers[k].msg_hdr.msg_iov = &m_parts[k];
            m_headers[k].msg_hdr.msg_iovlen = 1;
        }
    }
    ~CBareSocket() { close(m_fd); }
    CBareSocket(const CBareSocket&) = delete;
    CBareSocket& operator=(const CBareSocket&) = delete;

    bool Bound() const { return m_bound; }
    void SendTo(const void* bytes, size_t length, uint32_t ip, uint16_t port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(ip);
        to.sin_port = htons(port);
        sendto(m_fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // What came within the wait, at most a batch; 0 or less when nothing came.
    int Take() { return recvmmsg(m_fd, m_headers, kBatch, MSG_WAITFORONE, nullptr); }
    uint32_t Length(int k) const { return m_headers[k].msg_len; }
    // The top byte of the trailer word in the datagram's last four bytes.
    uint8_t TrailerTop(int k) const { return Length(k) >= 4 ? m_slots[Offset(k) + Length(k) - 4] : 0; }

private:
    size_t Offset(int k) const { return static_cast<size_t>(k) * m_datagram; }
    uint8_t* Slot(int k) { return &m_slots[Offset(k)]; }

    int m_fd;
    bool m_bound = false;
    uint32_t m_datagram;
    std::vector<uint8_t> m_slots;
    mmsghdr m_headers[kBatch];
    iovec m_parts[kBatch];
};

// Not timed: the rate unpaced, then stepping down from it, the fastest pace at
// which several frames in a row come whole. `takeFrame(received, seconds)`
// adds one frame's datagrams and time.
struct PaceFound {
    uint64_t unpaced = 0, pace = 0;  // datagrams per second
};
template <typename SetPace, typename TakeFrame>
PaceFound FindWholePace(SetPace setPace, TakeFrame takeFrame, uint64_t frameDatagrams) {
    setPace(0);
    uint64_t unpacedReceived = 0;
    double unpacedSeconds = 0;
    for (int n = 0; n < kUnpacedFrames; ++n) takeFrame(unpacedReceived, unpacedSeconds);
    PaceFound found;
    found.unpaced =
        unpacedSeconds > 0 ? static_cast<uint64_t>(static_cast<double>(unpacedReceived) / unpacedSeconds) : 0;
    found.pace = found.unpaced;
    for (int step = 0; step < kPaceSteps && found.pace != 0; ++step) {
        setPace(found.pace);
        int whole = 0;
        for (; whole < kWholeFramesInARow; ++whole) {
            uint64_t got = 0;
            double unused = 0;
            takeFrame(got, unused);
            if (got != frameDatagrams) break;
        }
        if (whole == kWholeFramesInARow) break;
        found.pace = found.pace * kPaceStepPercent / 100;
    }
    return found;
}

// The ceiling: the same camera streams the same frame to a socket that only
// counts what comes, batch by batch into one buffer.
void Bare(benchmark::State& state, uint32_t datagram) {
    Rig* found = RigFor(state, datagram);
    if (found == nullptr) return;
    Rig& rig = *found;
    CBareSocket bare(kBarePort, kReceiveBufferBytes, datagram);
    if (!bare.Bound()) {
        state.SkipWithError("the bare receiver cannot bind its port");
        return;
    }
    using Clock = std::chrono::steady_clock;
    // One frame: the datagrams that came, and the time to the last of them.
    auto takeFrame = [&](uint64_t& received, double& seconds) {
        qvport::CCmdRecord request = qvport::BuildMemoryRequest({.port = kBarePort, .hint = kFrameBytes});
        request.Bytes()[0] = qvport::kCommandMarker;
        request.Bytes()[2] |= CMDF_BASE;
        const auto start = Clock::now();
        auto end = start;
        bare.SendTo(request.Bytes(), request.Length(), kCameraIp, kCameraPort);
        for (bool last = false; !last;) {
            const int n = bare.Take();
            if (n <= 0) break;  // the camera fell silent: what came, counts, until the last that came
            end = Clock::now();
            for (int k = 0; k < n; ++k) {
                if (bare.Length(k) != datagram) continue;  // the request's answer
                ++received;
                if ((bare.TrailerTop(k) >> 6) == 2) last = true;
            }
        }
        const double took = std::chrono::duration<double>(end - start).count();
        seconds += took;
        return took;
    };
    const uint64_t frameSegments = SegmentsPerFrame(datagram);
    const PaceFound pace = FindWholePace([&](uint64_t p) { rig.camera->PaceImages(p); }, takeFrame, frameSegments);
    Ceilings()[datagram] = pace.pace;
    // Timed: frames at that pace, as the transfer gets them.
    rig.camera->PaceImages(pace.pace);
    uint64_t received = 0;
    double seconds = 0;
    for (auto _ : state) state.SetIterationTime(takeFrame(received, seconds));
    rig.camera->PaceImages(0);
    state.SetBytesProcessed(static_cast<int64_t>(received * (datagram - kTrailerBytes)));
    state.counters["datagrams/s"] = benchmark::Counter(static_cast<double>(received), benchmark::Counter::kIsRate);
    state.counters["received"] =
        static_cast<double>(received) / (static_cast<double>(frameSegments) * static_cast<double>(state.iterations()));
    state.counters["unpaced MB/s"] = static_cast<double>(pace.unpaced) * (datagram - kTrailerBytes) / 1e6;
    state.counters["whole at MB/s"] = static_cast<double>(pace.pace) * (datagram - kTrailerBytes) / 1e6;
}

// The receiver's own work per datagram, without a network: a source hands out
// the datagrams of one frame in order, a given number per call, copying each
// into the places it is given as recvmmsg does. One datagram per call is a
// receiver that keeps up with its camera and wakes for every datagram; 32 is
// one that has fallen behind. The bare side takes the same datagrams into one
// buffer, so the difference is what the transfer's bookkeeping costs.
constexpr uint32_t kBookkeepingFrameBytes = 4u << 20;

uint32_t BookkeepingSegments(uint32_t datagram) {
    return static_cast<uint32_t>(qvport::SegmentsOf(kBookkeepingFrameBytes, datagram - kTrailerBytes));
}

class CReadyDatagrams : public qvport::CImageDatagramSource {
public:
    CReadyDatagrams(uint32_t datagram, int perCall)
        : m_datagram(datagram), m_perCall(perCall), m_segments(BookkeepingSegments(datagram)), m_bytes(datagram) {
        for (uint32_t i = 0; i < datagram; ++i) m_bytes[i] = static_cast<uint8_t>(i * 7);
    }
    void Rewind() { m_next = 0; }
    int ReceiveBatch(std::span<qvport::ImageDatagram> batch, uint64_t) override {
        int taken = 0;
        for (; taken < m_perCall && taken < static_cast<int>(batch.size()) && m_next < m_segments; ++taken) {
            const uint32_t word =
                m_next + 1 == m_segments ? (m_next | (qvport::kSegmentLastMark << qvport::kSegmentMarkShift)) : m_next;
            StoreBE32(&m_bytes[m_datagram - 4], word);
            ++m_next;
            qvport::ImageDatagram& d = batch[taken];
            size_t from = 0;
            for (int p = 0; p < d.partCount && from < m_datagram; ++p) {
                const size_t n = std::min<size_t>(d.parts[p].iov_len, m_datagram - from);
                memcpy(d.parts[p].iov_base, &m_bytes[from], n);
                from += n;
            }
            d.length = static_cast<uint32_t>(from);
            d.sender = kCameraIp;
            d.cut = false;
        }
        return taken;
    }

private:
    uint32_t m_datagram;
    int m_perCall;
    uint32_t m_segments;
    uint32_t m_next = 0;
    std::vector<uint8_t> m_bytes;
};

void ReceiverBookkeeping(benchmark::State& state, uint32_t datagram, int perCall) {
    CReadyDatagrams source(datagram, perCall);
    std::vector<uint8_t> frame(kBookkeepingFrameBytes);
    qvport::CFrameReceiver receiver;
    PortTrace log;
    const qvport::PassWaits waits{.firstUs = 150000, .nextUs = 100000, .firstWaitUs = 150000, .nextWaitUs = 100000};
    const uint32_t segments = BookkeepingSegments(datagram);
    for (auto _ : state) {
        source.Rewind();
        receiver.BeginFrame({.buffer = frame.data(),
                             .bufferBytes = kBookkeepingFrameBytes,
                             .imageBytes = kBookkeepingFrameBytes,
                             .datagramBytes = datagram,
                             .segments = segments,
                             .cameraIp = kCameraIp});
        if (receiver.ReceivePass(source, waits, log, "127.0.0.2") != qvport::CFrameReceiver::kComplete)
            state.SkipWithError("the frame did not complete");
    }
    state.SetItemsProcessed(static_cast<int64_t>(segments) * state.iterations());  // datagrams
}

void BareBookkeeping(benchmark::State& state, uint32_t datagram, int perCall) {
    CReadyDatagrams source(datagram, perCall);
    constexpr int kBatch = 64;
    std::vector<uint8_t> one(static_cast<size_t>(kBatch) * datagram);
    std::array<qvport::ImageDatagram, kBatch> batch{};
    for (int k = 0; k < kBatch; ++k) {
        batch[k].parts[0] = {&one[static_cast<size_t>(k) * datagram], datagram};
        batch[k].partCount = 1;
    }
    uint64_t datagrams = 0;
    for (auto _ : state) {
        source.Rewind();
        for (bool last = false; !last;) {
            const int n = source.ReceiveBatch(batch, 0);
            if (n <= 0) break;
            for (int k = 0; k < n; ++k) {
                ++datagrams;
                if ((one[static_cast<size_t>(k) * datagram + datagram - 4] >> 6) == 2) last = true;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(datagrams));
}

// ---- the KF download ----

constexpr uint32_t kKfCameraIp = 0x7F000003;  // 127.0.0.3
constexpr uint16_t kKfCameraPort = 1027;
constexpr uint16_t kKfBarePort = 40002;
constexpr uint16_t kKfReceiverPort = 40004;
constexpr uint32_t kKfFrameBytes = 16u << 20;
constexpr uint32_t kKfDataOverhead = 8;  // of every data datagram, after its data
constexpr uint8_t kKfBusAddress = 1;

struct KfRig {
    qvsim::CSimKFModel model;
    std::unique_ptr<qvsim::CSimKFCamera> camera;
    int requester = -1;  // the socket the requests go out from (the host's address)
    std::vector<uint8_t> frame;
    std::vector<uint8_t> expected;
    std::string problem;
};

KfRig*& TheKfRigPointer() {
    static KfRig* rig = nullptr;
    return rig;
}

KfRig& TheKfRig() {
    KfRig*& rig = TheKfRigPointer();
    if (rig != nullptr) return *rig;
    rig = [] {
        auto* r = new KfRig;
        r->problem = qvtest::CheckPrivateTestNetwork();
        if (!r->problem.empty()) {
            r->problem = "not in the private test network (" + r->problem + "); run scripts/bench.sh as root";
            return r;
        }
        r->camera = std::make_unique<qvsim::CSimKFCamera>(r->model, kKfCameraIp, kMask,
                                                          [](int d, int t, int p) { return socket(d, t, p); });
        if (!r->camera->Start()) {
            r->problem = "the KF camera cannot bind 127.0.0.3";
            return r;
        }
        qvsim::KFFrame frame;
        frame.raw8.resize(kKfFrameBytes);
        for (size_t i = 0; i < frame.raw8.size(); ++i) frame.raw8[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
        frame.jpegScan = frame.raw8;  // whichever form the camera is set to, the same bytes
        r->expected = frame.raw8;
        r->model.Frames().SetRecorded(0, std::move(frame));
        r->requester = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(kHostIp);
        if (bind(r->requester, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            r->problem = "the requester cannot bind";
            return r;
        }
        r->frame.resize(kKfFrameBytes);
        return r;
    }();
    return *rig;
}

void CloseTheKfRig() {
    KfRig*& rig = TheKfRigPointer();
    if (rig == nullptr) return;
    if (rig->camera) rig->camera->Stop();
    if (rig->requester >= 0) close(rig->requester);
    delete rig;
    rig = nullptr;
}

KfRig* KfRigFor(benchmark::State& state, uint32_t datagram) {
    KfRig& rig = TheKfRig();
    if (!rig.problem.empty()) {
        state.SkipWithError(rig.problem.c_str());
        return nullptr;
    }
    rig.model.Frames().SetPayloadPerDatagram(datagram - kKfDataOverhead);
    return &rig;
}

// Recorded frame 0 to the host's `port`, as the transport asks for it.
void RequestKfFrame(KfRig& rig, uint16_t port) {
    char text[32];
    snprintf(text, sizeof text, "#%02X88%08X%04X", unsigned{kKfBusAddress}, 0u, unsigned{port});
    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_addr.s_addr = htonl(kKfCameraIp);
    camera.sin_port = htons(kKfCameraPort);
    sendto(rig.requester, text, strlen(text), 0, reinterpret_cast<sockaddr*>(&camera), sizeof camera);
}

uint64_t KfDatagramsPerFrame(uint32_t datagram) {
    return (kKfFrameBytes + datagram - kKfDataOverhead - 1) / (datagram - kKfDataOverhead) + 2;  // header, length
}

std::map<uint32_t, uint64_t>& KfCeilings() {
    static std::map<uint32_t, uint64_t> ceilings;
    return ceilings;
}

// The ceiling: the camera streams the frame to a socket that only counts what
// comes, batch by batch into one buffer, until the length datagram.
void KfBare(benchmark::State& state, uint32_t datagram) {
    KfRig* found = KfRigFor(state, datagram);
    if (found == nullptr) return;
    KfRig& rig = *found;
    CBareSocket bare(kKfBarePort, qvport::kKfSocketBuffer, datagram);
    if (!bare.Bound()) {
        state.SkipWithError("the bare receiver cannot bind its port");
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto takeFrame = [&](uint64_t& received, double& seconds) {
        const auto start = Clock::now();
        auto end = start;
        RequestKfFrame(rig, kKfBarePort);
        for (bool last = false; !last;) {
            const int n = bare.Take();
            if (n <= 0) break;
            end = Clock::now();
            for (int k = 0; k < n; ++k) {
                ++received;
                if ((bare.TrailerTop(k) >> 6) == 1) last = true;  // the length datagram comes last
            }
        }
        const double took = std::chrono::duration<double>(end - start).count();
        seconds += took;
        return took;
    };
    const uint64_t frameDatagrams = KfDatagramsPerFrame(datagram);
    const PaceFound pace = FindWholePace([&](uint64_t p) { rig.camera->PaceFrames(p); }, takeFrame, frameDatagrams);
    KfCeilings()[datagram] = pace.pace;
    rig.camera->PaceFrames(pace.pace);
    uint64_t received = 0;
    double seconds = 0;
    for (auto _ : state) state.SetIterationTime(takeFrame(received, seconds));
    rig.camera->PaceFrames(0);
    state.SetBytesProcessed(static_cast<int64_t>(kKfFrameBytes) * state.iterations());
    state.counters["received"] =
        static_cast<double>(received) / (static_cast<double>(frameDatagrams) * static_cast<double>(state.iterations()));
    state.counters["unpaced MB/s"] = static_cast<double>(pace.unpaced) * (datagram - kKfDataOverhead) / 1e6;
    state.counters["whole at MB/s"] = static_cast<double>(pace.pace) * (datagram - kKfDataOverhead) / 1e6;
}

// The transport's receiver on the same camera at the same pace: a socket of its
// own per frame, as a download opens one, and every datagram placed in the frame.
void KfReceive(benchmark::State& state, uint32_t datagram) {
    KfRig* found = KfRigFor(state, datagram);
    if (found == nullptr) return;
    KfRig& rig = *found;
    rig.camera->PaceFrames(KfCeilings()[datagram]);
    qvport::CKFFrameReceiver receiver;
    PortTrace log;
    const qvport::KfWaits waits{.firstUs = qvport::kKfFirstWaitRecordedUs,
                                .nextUs = qvport::kKfNextWaitUs,
                                .firstWaitUs = 200000,
                                .nextWaitUs = 200000};
    qvport::KfFrameResult result;
    int lost = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto start = Clock::now();
        uint32_t failure = 0;
        auto source = qvport::CUdpImageSource::Open(kHostIp, kKfReceiverPort, qvport::kKfSocketBuffer, &failure);
        if (!source) {
            state.SkipWithError("the receiver cannot bind its port");
            break;
        }
        RequestKfFrame(rig, kKfReceiverPort);
        const int got = receiver.Receive(*source, rig.frame, kKfCameraIp, waits, result, log);
        source.reset();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (got != qvport::CKFFrameReceiver::kComplete || result.announcedLength != kKfFrameBytes) ++lost;
    }
    rig.camera->PaceFrames(0);
    state.SetBytesProcessed(static_cast<int64_t>(kKfFrameBytes) * state.iterations());
    state.counters["lost frames"] = lost;
    state.counters["exact"] = rig.frame == rig.expected ? 1 : 0;
}

// Prints every run as usual, then the transfer against the ceiling.
class CeilingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") {
                auto bytes = r.counters.find("bytes_per_second");
                Seen& seen = seen_[r.run_name.function_name];
                seen.mbPerSecond = bytes != r.counters.end() ? bytes->second.value / 1e6 : 0;
                const auto items = r.counters.find("items_per_second");
                seen.itemsPerSecond = items != r.counters.end() ? items->second.value : 0;
                for (const char* name : {"datagrams/s", "resends/frame", "lost frames", "exact", "received",
                                         "unpaced MB/s", "whole at MB/s"}) {
                    const auto c = r.counters.find(name);
                    if (c != r.counters.end()) seen.counters[name] = c->second.value;
                }
            }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-9s %9s %10s %14s %7s %14s %12s %13s %16s %13s %17s\n", "datagram", "pace MB/s", "bare MB/s",
                    "ReadImage MB/s", "ratio", "resends/frame", "datagrams/s", "1% loss MB/s", "resends, lost",
                    "unpaced: bare", "ReadImage, resends");
        for (const char* size : {"1448", "8648"}) {
            const Seen& ours = seen_[std::string("ReadImage/") + size];
            const Seen& bare = seen_[std::string("BareReceiver/") + size];
            const Seen& lossy = seen_[std::string("ReadImageLosing1Percent/") + size];
            const Seen& unpaced = seen_[std::string("ReadImageUnpaced/") + size];
            if (bare.mbPerSecond <= 0) continue;
            char losses[64];
            snprintf(losses, sizeof losses, "%.0f/frame, %.0f", lossy.Counter("resends/frame"),
                     lossy.Counter("lost frames"));
            std::printf("%-9s %9.1f %10.1f %14.1f %6.0f%% %14.0f %12.0f %13.1f %16s %13.1f %11.1f, %4.0f\n", size,
                        bare.Counter("whole at MB/s"), bare.mbPerSecond, ours.mbPerSecond,
                        100.0 * ours.mbPerSecond / bare.mbPerSecond, ours.Counter("resends/frame"),
                        ours.Counter("datagrams/s"), lossy.mbPerSecond, losses, bare.Counter("unpaced MB/s"),
                        unpaced.mbPerSecond, unpaced.Counter("resends/frame"));
        }
        std::printf("\n%-9s %9s %10s %14s %7s %12s %6s %13s\n", "KF", "pace MB/s", "bare MB/s", "receiver MB/s",
                    "ratio", "lost frames", "exact", "unpaced: bare");
        for (const char* size : {"1448", "32768"}) {
            const Seen& ours = seen_[std::string("KfReceiver/") + size];
            const Seen& bare = seen_[std::string("KfBareReceiver/") + size];
            if (bare.mbPerSecond <= 0) continue;
            std::printf("%-9s %9.1f %10.1f %14.1f %6.0f%% %12.0f %6.0f %13.1f\n", size, bare.Counter("whole at MB/s"),
                        bare.mbPerSecond, ours.mbPerSecond, 100.0 * ours.mbPerSecond / bare.mbPerSecond,
                        ours.Counter("lost frames"), ours.Counter("exact"), bare.Counter("unpaced MB/s"));
        }
        std::printf("\nper datagram, without a network: %-18s %13s %13s\n", "datagram/per call", "bare ns",
                    "receiver ns");
        for (const char* name : {"1448/1", "1448/32", "8648/1", "8648/32"}) {
            const Seen& bare = seen_[std::string("BookkeepingBare/") + name];
            const Seen& ours = seen_[std::string("BookkeepingReceiver/") + name];
            if (bare.itemsPerSecond <= 0 || ours.itemsPerSecond <= 0) continue;
            std::printf("%32s %-18s %13.0f %13.0f\n", "", name, 1e9 / bare.itemsPerSecond, 1e9 / ours.itemsPerSecond);
        }
    }

private:
    struct Seen {
        double mbPerSecond = 0;
        double itemsPerSecond = 0;
        std::map<std::string, double> counters;
        double Counter(const char* name) const {
            const auto c = counters.find(name);
            return c != counters.end() ? c->second : 0.0;
        }
    };
    std::map<std::string, Seen> seen_;
};

void RegisterAll() {
    for (const uint32_t datagram : {1448u, 8648u})
        for (const int perCall : {1, 32}) {
            const std::string name = std::to_string(datagram) + "/" + std::to_string(perCall);
            benchmark::RegisterBenchmark(("BookkeepingBare/" + name).c_str(), [datagram, perCall](benchmark::State& s) {
                BareBookkeeping(s, datagram, perCall);
            })->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("BookkeepingReceiver/" + name).c_str(), [datagram,
                                                                                   perCall](benchmark::State& s) {
                ReceiverBookkeeping(s, datagram, perCall);
            })->Unit(benchmark::kMicrosecond);
        }
    for (const uint32_t datagram : {1448u, 8648u}) {
        const std::string size = std::to_string(datagram);
        benchmark::RegisterBenchmark(("BareReceiver/" + size).c_str(),
                                     [datagram](benchmark::State& s) { Bare(s, datagram); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("ReadImage/" + size).c_str(),
                                     [datagram](benchmark::State& s) { Transfer(s, datagram, 0); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ReadImageLosing1Percent/" + size).c_str(),
                                     [datagram](benchmark::State& s) { Transfer(s, datagram, kOnePercent); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("ReadImageUnpaced/" + size).c_str(),
                                     [datagram](benchmark::State& s) { Transfer(s, datagram, 0, Pace::Unpaced); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    for (const uint32_t datagram : {1448u, 32768u}) {
        const std::string size = std::to_string(datagram);
        benchmark::RegisterBenchmark(("KfBareReceiver/" + size).c_str(),
                                     [datagram](benchmark::State& s) { KfBare(s, datagram); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("KfReceiver/" + size).c_str(),
                                     [datagram](benchmark::State& s) { KfReceive(s, datagram); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RegisterAll();
    CeilingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    CloseTheRig();
    CloseTheKfRig();
    benchmark::Shutdown();
    return 0;
}
