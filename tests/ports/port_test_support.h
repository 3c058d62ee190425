// Helpers shared by the port tests: a port wired to a simulated camera, and the
// port's trace lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_link_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace qvtest {

inline int CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& line : lines) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

inline uint32_t Word(const qvsim::Datagram& datagram, size_t offset) {
    return offset + 4 <= datagram.size() ? LoadLE32(&datagram[offset]) : 0xDEADBEEF;
}

// A port talking to a simulated camera, with its trace log in a temporary folder.
class SimPortTest : public testing::Test {
protected:
    SimPortTest() : port_(camera_) {}

    void EnableTrace() { port_.EnableTrace(1, tmp_.Path("port.log").c_str(), 1); }
    std::vector<std::string> Trace() const { return ReadTraceMessages(tmp_.Path("port_0000000001.log")); }
    std::vector<qvsim::Datagram> Sent() { return port_.Channel().Sent(); }
    qvsim::Datagram LastSent() {
        auto sent = Sent();
        return sent.empty() ? qvsim::Datagram{} : sent.back();
    }

    TempDir tmp_;
    qvsim::CSimCamera camera_;
    qvsim::CSimLinkPort port_;
};

}  // namespace qvtest
