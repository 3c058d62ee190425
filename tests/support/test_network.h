// The private test network made by scripts/test.sh.
//
// The tests run in a network namespace that plays the host: loopback and one end
// of a veth pair, "qvhost" 198.18.0.1/24. The other end lives in the namespace
// "qvcam" (/run/netns/qvcam) that plays the camera network: 198.18.0.2 and up.
// Nothing a test sends can leave these two namespaces.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace qvtest {

constexpr const char* kHostAddress = "198.18.0.1";
constexpr const char* kCameraNamespace = "/run/netns/qvcam";
constexpr int kFirstCameraHost = 2;  // 198.18.0.2 ...
constexpr int kLastCameraHost = 9;   // ... to 198.18.0.9

// "198.18.0.<host>" for host 2 to 9.
std::string CameraAddress(int host);

// Empty when this process sits in the private host namespace (its only
// interfaces are "lo" and "qvhost"); otherwise why not.
std::string CheckPrivateTestNetwork();

// A socket created inside the camera namespace, -1 on failure. The socket stays
// in that namespace whichever thread uses it later.
int CameraNamespaceSocket(int domain, int type, int protocol);

}  // namespace qvtest

// Every network test calls this before it sends anything.
#define QV_REQUIRE_TEST_NETWORK()                                                                       \
    do {                                                                                                \
        const std::string qvNetworkProblem = ::qvtest::CheckPrivateTestNetwork();                       \
        ASSERT_TRUE(qvNetworkProblem.empty())                                                           \
            << "refusing to run a network test outside the private test network: " << qvNetworkProblem; \
    } while (0)
