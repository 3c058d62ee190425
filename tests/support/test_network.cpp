/*
 * Checks that the process sees exactly the interfaces of the private test network, and makes
 * sockets that belong to the camera side of it. The check reports a mismatch as text, while socket
 * creation reports failure as -1.
 */
#include "tests/support/test_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <thread>

namespace qvtest {

std::string CameraAddress(int host) { return "198.18.0." + std::to_string(host); }

std::string CheckPrivateTestNetwork() {
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) return "cannot list the network interfaces";
    std::set<std::string> found;
    // The array ends with an entry whose index is 0; the names are copied because if_freenameindex
    // releases them.
    for (auto* p = names; p->if_index != 0; ++p) found.insert(p->if_name);
    if_freenameindex(names);
    const std::set<std::string> expected = {"lo", "qvhost"};
    if (found == expected) return "";
    std::string why = "interfaces here:";
    for (const auto& n : found) why += " " + n;
    return why + " (expected only lo and qvhost; run scripts/test.sh)";
}

int CameraNamespaceSocket(int domain, int type, int protocol) {
    int result = -1;
    // setns changes only the calling thread, so a helper thread enters the camera
    // namespace, makes the socket and ends.
    std::thread helper([&] {
        const int ns = open(kCameraNamespace, O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        if (setns(ns, CLONE_NEWNET) == 0) result = socket(domain, type | SOCK_CLOEXEC, protocol);
        EXPECT_EQ(close(ns), 0) << "closing " << kCameraNamespace;
    });
    // The helper writes result by reference, so it must have ended before result is read or goes
    // out of scope.
    helper.join();
    return result;
}

}  // namespace qvtest
