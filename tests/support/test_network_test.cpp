// The private test network itself: the host side holds only lo and qvhost, and
// a socket made in the camera namespace answers at a camera address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/test_network.h"

namespace {

// Takes the port in host byte order. A malformed ip fails the test but does not stop it, and the
// address is still returned.
sockaddr_in Address(const std::string& ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &a.sin_addr), 1) << ip;
    return a;
}

TEST(TestNetwork, DatagramReachesASimulatedCameraAddress) {
    QV_REQUIRE_TEST_NETWORK();
    const int cam = qvtest::CameraNamespaceSocket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(cam, 0);
    sockaddr_in camAddr = Address(qvtest::CameraAddress(5), 40000);
    // Bound before the send, because a datagram to a port nobody holds is dropped, not kept for a
    // later bind.
    ASSERT_EQ(bind(cam, reinterpret_cast<sockaddr*>(&camAddr), sizeof camAddr), 0);

    const int host = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(host, 0);
    ASSERT_EQ(sendto(host, "ping", 4, 0, reinterpret_cast<sockaddr*>(&camAddr), sizeof camAddr), 4);
    // Zero-filled and longer than the 4 bytes received, so the text is still terminated for the
    // string comparison.
    char buf[8] = {};
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    // A lost datagram ends the receive with an error after 5 seconds instead of blocking the test
    // forever.
    timeval tv{5, 0};
    ASSERT_EQ(setsockopt(cam, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
    ASSERT_EQ(recvfrom(cam, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), 4);
    EXPECT_STREQ(buf, "ping");
    char ip[INET_ADDRSTRLEN];
    ASSERT_NE(inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip), nullptr);
    // The host socket was never bound, so the kernel chose this source address from its route to
    // the camera.
    EXPECT_STREQ(ip, qvtest::kHostAddress);
    EXPECT_EQ(close(host), 0);
    EXPECT_EQ(close(cam), 0);
}

}  // namespace
