// The simulated KF camera on the private test network, seen from the host with
// plain sockets: a command and its reply, the identify text by limited and by
// directed broadcast, announcements to the group, the late and foreign
// replies a script asks for, and a frame streamed to the port its request
// names.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/sim_border.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/test_network.h"

namespace {

using qvsim::CSimKFCamera;
using qvsim::CSimKFModel;
using qvsim::KFFault;

constexpr uint32_t kHostIp = 0xC6120001;  // 198.18.0.1
constexpr uint32_t kNetMask = 0xFFFFFF00;
// The host's address with its host bits set: 0xC6120001 | ~0xFFFFFF00 = 0xC61200FF, 198.18.0.255.
// It has to change together with the address or the mask.
constexpr uint32_t kDirectedBroadcast = 0xC61200FF;
constexpr uint16_t kCommandPort = 1027, kAnnouncePort = 10505;
constexpr uint32_t kAnnounceGroup = 0xE10101C9;  // 225.1.1.201
constexpr int kGenerousMs = 5000;                // an answer that is due comes well within this

// The number is added into the last octet, so CameraIp(2) is 0xC6120002, 198.18.0.2. Keep to
// 2..254: 1 is the host and 255 the directed broadcast.
uint32_t CameraIp(int host) { return 0xC6120000u + static_cast<uint32_t>(host); }

// Address and port are in host byte order, so they compare directly with the constants above. The
// text holds raw bytes and may contain zeros when a frame datagram is received.
struct Received {
    std::string text;
    uint32_t sender = 0;
    uint16_t port = 0;
};

// A host socket, closed with the object.
class HostSocket {
public:
    // A failed socket() leaves -1, which the destructor skips; Send then returns false, and
    // Receive waits out its time and returns an empty text.
    HostSocket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~HostSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;
    int fd() const { return m_fd; }

    // On an unbound socket the first send makes the kernel choose a source port, and the reply
    // comes back there, so the same object has to send and receive. True means the kernel took the
    // whole datagram, not that it arrived.
    bool Send(const std::string& text, uint32_t ip, uint16_t port) {
        const sockaddr_in to = qvsim::SocketAddress(ip, port);
        return sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }
    bool Bind(uint32_t ip, uint16_t port) {
        const sockaddr_in at = qvsim::SocketAddress(ip, port);
        return bind(m_fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    // The next datagram within `waitMs`; an empty text when none came.
    Received Receive(int waitMs) {
        Received got;
        pollfd p{m_fd, POLLIN, 0};
        // 0 is a timeout and -1 an error; both look to the caller like no datagram.
        if (poll(&p, 1, waitMs) != 1) return got;
        // Larger than the biggest UDP payload over IPv4, 65507 bytes, so recvfrom cuts nothing
        // off.
        char buffer[65536];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) return got;
        got.text.assign(buffer, static_cast<size_t>(n));
        got.sender = ntohl(from.sin_addr.s_addr);
        got.port = ntohs(from.sin_port);
        return got;
    }

private:
    int m_fd;
};

class SimKFNetwork : public testing::Test {
protected:
    void SetUp() override { QV_REQUIRE_TEST_NETWORK(); }
    // Cameras are stopped while their models still exist.
    void TearDown() override {
        for (auto& camera : cameras_) camera->Stop();
    }

    // The reference stays valid when another camera is added, because the vector holds pointers
    // and only those move. A failed start is recorded with EXPECT, as gtest's ASSERT macros need a
    // function returning void, so the test body still runs on.
    CSimKFCamera& AddCamera(int host, uint8_t busAddress) {
        qvsim::KFIdentity identity;
        identity.busAddress = busAddress;
        models_.push_back(std::make_unique<CSimKFModel>(identity));
        cameras_.push_back(
            std::make_unique<CSimKFCamera>(*models_.back(), CameraIp(host), kNetMask, qvtest::CameraNamespaceSocket));
        EXPECT_TRUE(cameras_.back()->Start()) << "camera at 198.18.0." << host;
        return *cameras_.back();
    }

    // Declared before cameras_ since members are destroyed in reverse order: each camera goes
    // before the model it was constructed with.
    std::vector<std::unique_ptr<CSimKFModel>> models_;
    std::vector<std::unique_ptr<CSimKFCamera>> cameras_;
};

TEST_F(SimKFNetwork, CommandIsAnsweredFromTheCommandPortAndLoggedWithItsSender) {
    CSimKFCamera& camera = AddCamera(2, 0x01);
    HostSocket host;
    ASSERT_TRUE(host.Send("#0140\r\n", CameraIp(2), kCommandPort));
    const Received reply = host.Receive(kGenerousMs);
    EXPECT_EQ(reply.text, "#01114002\r\n");
    EXPECT_EQ(reply.sender, CameraIp(2));
    EXPECT_EQ(reply.port, kCommandPort);
    const auto log = camera.Model().Log();
    // Asserted, not just expected, because the next lines index the first entry.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "#0140\r\n");
    EXPECT_EQ(log[0].sender, kHostIp);
}

TEST_F(SimKFNetwork, EveryCameraAnswersTheIdentifyTextByEitherBroadcast) {
    AddCamera(2, 0x01);
    AddCamera(3, 0x2A);
    for (const uint32_t destination : {CSimKFCamera::kLimitedBroadcast, kDirectedBroadcast}) {
        // A fresh socket for each destination, with its own port, keeps a stray reply to the first
        // broadcast out of the second round.
        HostSocket host;
        const int on = 1;
        // Without SO_BROADCAST the kernel refuses a send to a broadcast address.
        ASSERT_EQ(setsockopt(host.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
        ASSERT_TRUE(host.Send("54\r\n", destination, kCommandPort));
        // Keyed by sender because the two replies may come in either order. If one camera answered
        // twice and the other not at all, one entry would be missing and the comparison would
        // fail.
        std::map<uint32_t, std::string> replies;
        for (int i = 0; i < 2; ++i) {
            const Received reply = host.Receive(kGenerousMs);
            replies[reply.sender] = reply.text;
        }
        EXPECT_EQ(replies,
                  (std::map<uint32_t, std::string>{{CameraIp(2), "#01115401\r\n"}, {CameraIp(3), "#2A11542A\r\n"}}))
            << "to " << std::hex << destination;
        EXPECT_EQ(host.Receive(100).text, "") << "each camera answers once";
    }
}

TEST_F(SimKFNetwork, StatesAreAnnouncedToTheGroupFromTheCamera) {
    CSimKFCamera& camera = AddCamera(2, 0x01);
    HostSocket listener;
    const int on = 1;
    // Has to be set before bind to have an effect on it.
    ASSERT_EQ(setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
    // Bound to the wildcard address because a socket bound to the host's own address would not be
    // given datagrams addressed to the group.
    const sockaddr_in any = qvsim::SocketAddress(INADDR_ANY, kAnnouncePort);
    ASSERT_EQ(bind(listener.fd(), reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ip_mreq join{};
    join.imr_multiaddr.s_addr = htonl(kAnnounceGroup);
    // Names the interface by the host's address; otherwise the routing table would choose where
    // the group is joined. The join comes before Announce, as earlier group datagrams would be
    // missed.
    join.imr_interface.s_addr = htonl(kHostIp);
    ASSERT_EQ(setsockopt(listener.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);

    camera.Announce(5);
    Received got = listener.Receive(kGenerousMs);
    EXPECT_EQ(got.text, "#0101A405\r\n");
    EXPECT_EQ(got.sender, CameraIp(2));

    // A state change a command makes is announced after the reply.
    HostSocket host;
    ASSERT_TRUE(host.Send("#0119\r\n", CameraIp(2), kCommandPort));
    EXPECT_EQ(host.Receive(kGenerousMs).text, "#011119\r\n");
    got = listener.Receive(kGenerousMs);
    EXPECT_EQ(got.text, "#0101A403\r\n");
    EXPECT_EQ(got.sender, CameraIp(2));

    camera.GoSilent();
    camera.Announce(4);
    // Absence can only be shown by waiting, so a passing run spends the full 200 ms here.
    EXPECT_EQ(listener.Receive(200).text, "") << "a silent camera announces nothing";
}

TEST_F(SimKFNetwork, ScriptedRepliesComeLateOrFromTheSecondAddress) {
    CSimKFCamera& camera = AddCamera(2, 0x01);
    ASSERT_TRUE(camera.AnswerOthersFrom(CameraIp(9)));
    camera.Model().Script({.fault = KFFault::OtherAddress});
    HostSocket host;
    ASSERT_TRUE(host.Send("#0140\r\n", CameraIp(2), kCommandPort));
    Received reply = host.Receive(kGenerousMs);
    EXPECT_EQ(reply.text, "#01114002\r\n");
    EXPECT_EQ(reply.sender, CameraIp(9));

    camera.Model().Script({.fault = KFFault::Late, .delayMs = 400});
    ASSERT_TRUE(host.Send("#0140\r\n", CameraIp(2), kCommandPort));
    // 100 ms of waiting against a 400 ms delay leaves a margin of about 300 ms on a slow machine;
    // the next, longer wait then collects the same reply.
    EXPECT_EQ(host.Receive(100).text, "") << "not before its delay";
    reply = host.Receive(kGenerousMs);
    EXPECT_EQ(reply.text, "#01114002\r\n");
    EXPECT_EQ(reply.sender, CameraIp(2));
}

TEST_F(SimKFNetwork, SilentCameraAnswersNothingUntilItSpeaks) {
    CSimKFCamera& camera = AddCamera(2, 0x01);
    camera.GoSilent();
    HostSocket host;
    ASSERT_TRUE(host.Send("#0140\r\n", CameraIp(2), kCommandPort));
    EXPECT_EQ(host.Receive(200).text, "");
    camera.Speak();
    ASSERT_TRUE(host.Send("#0140\r\n", CameraIp(2), kCommandPort));
    EXPECT_EQ(host.Receive(kGenerousMs).text, "#01114002\r\n");
    // The command sent during the silence is logged too, though it got no answer.
    EXPECT_EQ(camera.Model().Texts().size(), 2u);
}

TEST_F(SimKFNetwork, FrameIsStreamedFromTheCameraToTheNamedPort) {
    CSimKFCamera& camera = AddCamera(2, 0x01);
    ASSERT_TRUE(camera.AnswerOthersFrom(CameraIp(9)));
    camera.Model().Frames().SetRecorded(0x10, qvsim::MakeKFFrame(64, 48, 3, 1));
    camera.Model().Frames().SetPayloadPerDatagram(1000);
    // Place 1 is right behind the header. The stranger's copy carries the last-datagram mark, so a
    // receiver that ignores the sender would take the frame's end too early.
    camera.Model().Frames().Script({.strangerAt = 1});
    const std::vector<uint8_t> scan = camera.Model().Frames().Recorded(0x10)->jpegScan;
    // Two sockets, so that the frame can only reach the port named in the request and not the
    // request's source port.
    HostSocket frames, command;
    ASSERT_TRUE(frames.Bind(kHostIp, 1317));
    // The closing digits 0525 are the port in hex, 0x0525 = 1317, where the frames socket is
    // bound; the 10 before them is the frame recorded above.
    ASSERT_TRUE(
        command.Send("#018800000010"
                     "0525",
                     CameraIp(2), kCommandPort));

    // Header (T = 0), a stranger's datagram, data numbered from 1 with bits
    // 31-30 = 10 on the last, then the length (bits 31-30 = 01).
    std::vector<uint8_t> payload;
    std::vector<uint32_t> trailers;
    uint32_t strangers = 0, length = 0;
    for (;;) {
        const Received got = frames.Receive(kGenerousMs);
        // A timeout gives an empty text and ends the test here, so the loop cannot hang. Eight
        // bytes are also the least that the trailer read and the size - 8 below need.
        ASSERT_GE(got.text.size(), 8u) << "the stream stopped after " << trailers.size() << " datagrams";
        const auto* bytes = reinterpret_cast<const uint8_t*>(got.text.data());
        if (got.sender != CameraIp(2)) {
            EXPECT_EQ(got.sender, CameraIp(9));
            ++strangers;
            continue;
        }
        const uint32_t t = qvsim::LoadBE32(bytes + got.text.size() - 4);
        trailers.push_back(t);
        // The top two bits are 0 for the header and ordinary data, 2 for the last data datagram
        // and 1 for the length.
        if (t >> 30 == 1) {
            length = qvsim::LoadBE32(bytes);
            break;
        }
        // The header's zero trailer keeps its border out of the payload. Dropping 8 bytes removes
        // the unread four and the trailer, so 1008 received bytes give 1000.
        if (t != 0) payload.insert(payload.end(), bytes, bytes + got.text.size() - 8);
    }
    // Rounded up: a scan of 2500 bytes would need 3 data datagrams, which with header and length
    // make 5 trailers, the last data one being 0x80000003.
    const size_t data = (scan.size() + 999) / 1000;
    ASSERT_EQ(trailers.size(), data + 2);
    EXPECT_EQ(trailers.front(), 0u);
    for (size_t k = 1; k < data; ++k) EXPECT_EQ(trailers[k], k);
    EXPECT_EQ(trailers[data], 0x80000000u | data);
    EXPECT_EQ(length, scan.size());
    EXPECT_EQ(payload, scan);
    EXPECT_EQ(strangers, 1u);
    EXPECT_EQ(command.Receive(100).text, "") << "the request is not answered";
}

}  // namespace
