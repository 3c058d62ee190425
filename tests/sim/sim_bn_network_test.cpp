// The simulated BN camera on the private test network, seen from the host with
// plain sockets: the identify and attach broadcasts on port 1025, a command
// answered to its sender, and a frame transfer whose chunks and border go to
// the socket that asked, one after each acknowledgement.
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

#include "tests/sim/sim_bn_camera.h"
#include "tests/support/test_network.h"

namespace {

using qvsim::CSimBNCamera;
using qvsim::CSimBNModel;

constexpr uint32_t kBnNetMask = 0xFFFFFF00;
// The network part under the mask with all host bits set.
constexpr uint32_t kBnDirectedBroadcast = 0xC61200FF;
constexpr uint16_t kBnPort = 1025;
// An upper limit only: poll returns as soon as a datagram is there, so the full wait is spent only
// when an expected one fails to come.
constexpr int kBnGenerousMs = 5000;

// In host byte order, like the constants above. The host number has to stay between 1 and 254 to
// be a camera's own address under the mask.
uint32_t BnCameraIp(int host) { return 0xC6120000u + static_cast<uint32_t>(host); }

// Empty bytes with sender and port 0 mean that nothing was received. Address and port are in host
// byte order.
struct BnReceived {
    std::string bytes;
    uint32_t sender = 0;
    uint16_t port = 0;
};

// Owns its descriptor, so copying is deleted: two copies would close the same one. It is never
// bound, so the system picks a port at the first send, and that port is where replies arrive and
// what sets two of these sockets apart.
class BnHostSocket {
public:
    BnHostSocket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~BnHostSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    BnHostSocket(const BnHostSocket&) = delete;
    BnHostSocket& operator=(const BnHostSocket&) = delete;
    int fd() const { return m_fd; }

    // True means that the whole datagram was handed to the system, not that a camera got it.
    bool Send(const std::string& text, uint32_t ip, uint16_t port) {
        const sockaddr_in to = qvsim::SocketAddress(ip, port);
        return sendto(m_fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }
    BnReceived Receive(int waitMs) {
        BnReceived got;
        pollfd p{m_fd, POLLIN, 0};
        // A timeout (0) and an error (-1) both end here with the empty result.
        if (poll(&p, 1, waitMs) != 1) return got;
        // Larger than any UDP payload over IPv4, so no datagram is cut and the sizes the tests
        // compare are the real ones.
        std::vector<char> buffer(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n <= 0) return got;
        got.bytes.assign(buffer.data(), static_cast<size_t>(n));
        got.sender = ntohl(from.sin_addr.s_addr);
        got.port = ntohs(from.sin_port);
        return got;
    }

private:
    int m_fd;
};

class SimBNNetwork : public testing::Test {
protected:
    void SetUp() override { QV_REQUIRE_TEST_NETWORK(); }
    void TearDown() override {
        for (auto& camera : cameras_) camera->Stop();
    }

    CSimBNCamera& AddCamera(int host, uint8_t busAddress) {
        qvsim::BNIdentity identity;
        identity.busAddress = busAddress;
        identity.typeCode = 5;
        identity.firmware = 7;
        models_.push_back(std::make_unique<CSimBNModel>(identity));
        cameras_.push_back(std::make_unique<CSimBNCamera>(*models_.back(), BnCameraIp(host), kBnNetMask,
                                                          qvtest::CameraNamespaceSocket));
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // method has to return a camera.
        EXPECT_TRUE(cameras_.back()->Start()) << "camera at 198.18.0." << host;
        return *cameras_.back();
    }

    // The cameras are built on these models, so the models are declared first: members are
    // destroyed in reverse order and the cameras go before them. The pointers keep each object in
    // place when a vector grows, so a reference from AddCamera stays good after further calls.
    std::vector<std::unique_ptr<CSimBNModel>> models_;
    std::vector<std::unique_ptr<CSimBNCamera>> cameras_;
};

TEST_F(SimBNNetwork, IdentifyAndAttachBroadcastsAreAnsweredByEveryCamera) {
    AddCamera(2, 0x01);
    AddCamera(3, 0x2A);
    BnHostSocket host;
    const int on = 1;
    // Without this option the system refuses to send to a broadcast address.
    ASSERT_EQ(setsockopt(host.fd(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    struct Case {
        const char* text;
        uint32_t destination;
        // Keyed by sender because the two cameras may answer in either order.
        std::map<uint32_t, std::string> replies;
    };
    const Case cases[] = {
        {"54\r\n",
         CSimBNCamera::kLimitedBroadcast,
         {{BnCameraIp(2), "#01015401\r\n"}, {BnCameraIp(3), "#2A01542A\r\n"}}},
        {"54\r\n", kBnDirectedBroadcast, {{BnCameraIp(2), "#01015401\r\n"}, {BnCameraIp(3), "#2A01542A\r\n"}}},
        {"0102\r\n",
         CSimBNCamera::kLimitedBroadcast,
         {{BnCameraIp(2), "#0101010507\r\n"}, {BnCameraIp(3), "#2A01010507\r\n"}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(host.Send(c.text, c.destination, kBnPort));
        std::map<uint32_t, std::string> replies;
        for (int i = 0; i < 2; ++i) {
            const BnReceived reply = host.Receive(kBnGenerousMs);
            EXPECT_EQ(reply.port, kBnPort);
            // If one camera answered twice and the other not at all, the map would hold a single
            // entry and the comparison below would fail.
            replies[reply.sender] = reply.bytes;
        }
        EXPECT_EQ(replies, c.replies) << c.text;
        EXPECT_EQ(host.Receive(100).bytes, "") << "each camera answers once";
    }
}

TEST_F(SimBNNetwork, FrameTransferGoesToTheAskingSocketOneChunkPerAcknowledgement) {
    CSimBNCamera& camera = AddCamera(2, 0x02);
    const qvsim::BNFrame frame = qvsim::MakeBNFrame(144, 9, false, 5);
    camera.Model().SetFrame(37, frame);
    BnHostSocket transfer, other;
    ASSERT_TRUE(transfer.Send("#02DLF 37 U", BnCameraIp(2), kBnPort));
    std::string received;
    for (int chunk = 0; chunk < 3; ++chunk) {
        const BnReceived got = transfer.Receive(kBnGenerousMs);
        ASSERT_EQ(got.bytes.size(), 24576u) << "chunk " << chunk;
        EXPECT_EQ(got.sender, BnCameraIp(2));
        EXPECT_EQ(got.port, kBnPort);
        received += got.bytes;
        // Each of these short waits must run out in full, since proving silence takes the whole
        // time.
        EXPECT_EQ(transfer.Receive(50).bytes, "") << "nothing more before the acknowledgement";
        // Tried once, while two chunks are still to come, so a transfer wrongly moved on would
        // have something to send.
        if (chunk == 0) {
            ASSERT_TRUE(other.Send("#02DLF U", BnCameraIp(2), kBnPort));
            EXPECT_EQ(transfer.Receive(100).bytes, "") << "another socket's acknowledgement moves nothing";
        }
        // The acknowledgement of the third chunk is what brings the border, received after the
        // loop.
        ASSERT_TRUE(transfer.Send("#02DLF U", BnCameraIp(2), kBnPort));
    }
    const std::vector<uint8_t> wire = qvsim::InterleaveRowPairs(frame.rows);
    EXPECT_EQ(received, std::string(wire.begin(), wire.end()));
    const BnReceived border = transfer.Receive(kBnGenerousMs);
    ASSERT_EQ(border.bytes.size(), 1024u);
    EXPECT_EQ(border.bytes.substr(289, 4), std::string("\x02\x00\x00\x90", 4));
    // The other socket's acknowledgement must not have brought it anything either, such as a chunk
    // sent to the wrong port.
    EXPECT_EQ(other.Receive(50).bytes, "");
}

}  // namespace
