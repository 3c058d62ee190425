// Simulated cameras on the private test network, each at its own address in
// the camera namespace, and the host's transports finding and opening them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "ports/common/keep_alive.h"
#include "ports/pge/pg_bit_port.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/support/test_network.h"

namespace qvtest {

constexpr uint32_t kHost = 0xC6120001;  // 198.18.0.1
constexpr uint32_t kNetMask = 0xFFFFFF00;

inline uint32_t CameraIp(int host) { return 0xC6120000u + static_cast<uint32_t>(host); }

// Waits until the condition holds (a generous bound: the event, not the time, is tested).
template <typename Condition>
bool Eventually(Condition condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class CameraNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        CPGBitPort::m_nEnumIPAdd = 0;
    }
    void TearDown() override {
        for (auto& camera : cameras_) camera->Stop();
        qvport::SetKeepAlivePeriodsForTests(0, 0);
        CPGBitPort::m_nEnumIPAdd = 0;
    }

    // A P camera at 198.18.0.<host>, answering.
    qvsim::CSimNetworkCamera& AddCamera(int host, qvsim::PCameraSpec spec = {}, uint16_t port = 1029) {
        models_.push_back(std::make_unique<qvsim::CSimCamera>());
        qvsim::MakePCamera(*models_.back(), spec);
        cameras_.push_back(std::make_unique<qvsim::CSimNetworkCamera>(*models_.back(), CameraIp(host), kNetMask,
                                                                      CameraNamespaceSocket, port));
        EXPECT_TRUE(cameras_.back()->Start()) << "camera at 198.18.0." << host;
        return *cameras_.back();
    }

    // Discovery with a fresh transport object, as PoEnumerate does it.
    template <typename Transport = CPGBitPort>
    std::vector<_QV_ENUMITEMEX> Discover(uint32_t capacity = 16) {
        std::vector<_QV_ENUMITEMEX> list(capacity);
        uint32_t total = capacity;
        Transport port;
        port.Enumerate(list.data(), &total, 0);
        list.resize(total);
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.nIpAddress < b.nIpAddress; });
        return list;
    }

    std::vector<std::unique_ptr<qvsim::CSimCamera>> models_;
    std::vector<std::unique_ptr<qvsim::CSimNetworkCamera>> cameras_;
};

class OpenCamera : public CameraNetwork {
protected:
    template <typename Transport = CPGBitPort>
    _QV_ENUMITEMEX Listed(int host) {
        for (const auto& record : Discover<Transport>())
            if (record.nIpAddress == CameraIp(host)) return record;
        ADD_FAILURE() << "camera 198.18.0." << host << " not found";
        return {};
    }
};

}  // namespace qvtest
