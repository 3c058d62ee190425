// The ping helper. The ping program is a stand-in from fake_ping/ (PATH puts it
// first for these tests): it sends nothing and prints what a real one would.
// Should a system ping be found instead, it runs inside the private test
// network like any other test that can send, and every address here is
// loopback or a simulated camera's.
#include <gtest/gtest.h>

#include <chrono>

#include "ports/common/os_net_ping.h"
#include "tests/support/test_network.h"

namespace {

TEST(Ping, TimeIsReadFromThePingOutput) {
    QV_REQUIRE_TEST_NETWORK();
    double time = 0;
    EXPECT_EQ(OS_NetPing("127.0.0.1", &time, 64, 5000), 0);
    EXPECT_DOUBLE_EQ(time, 0.052);
}

TEST(Ping, NoAnswerInTimeGivesTimeOut) {
    QV_REQUIRE_TEST_NETWORK();
    double time = -1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(OS_NetPing("198.18.0.9", &time, 64, 200), 3);  // the stand-in stays silent for this address
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(time, -1);
}

TEST(Ping, MissingHostFails) {
    QV_REQUIRE_TEST_NETWORK();
    double time = 0;
    EXPECT_EQ(OS_NetPing(nullptr, &time, 64, 200), 1);
}

TEST(Ping, ArgumentsReachThePingProgramUnchanged) {
    QV_REQUIRE_TEST_NETWORK();
    double time = 0;
    // The stand-in answers time=7 only when it got exactly -c 1 -t 3 and the address.
    EXPECT_EQ(OS_NetPing("127.0.0.7", &time, 3, 5000), 0);
    EXPECT_DOUBLE_EQ(time, 7);
}

}  // namespace
