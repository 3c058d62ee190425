// The P transport with in-process links: its command link goes to a simulated
// camera model, its subnet links are the test's to give, and its announcement
// socket is a feed of scripted datagrams. Everything above the links is the
// transport's own, so these tests run the same logic as the network. The
// camera's answers come kAnswerPause late, each transfer's first image
// datagrams kFramePause late (tests/sim/receive_pause.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "ports/common/net_adapters.h"
#include "ports/pge/pg_bit_port.h"
#include "tests/sim/in_process_channel.h"
#include "tests/sim/in_process_images.h"
#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/support/announcement_log.h"

namespace qvtest {

using qvsim::MakePCamera;
using qvsim::PCameraSpec;

// The transport of a Gigabit-Ethernet plug-in with its links in process.
template <typename Transport>
class TTestPort : public Transport {
public:
    explicit TTestPort(qvsim::CSimCamera& camera)
        : images(camera, kSimCameraAddress, kSimStrangerAddress), m_channel(camera) {
        m_channel.DeliverImagesTo(&images);
        m_channel.Pause().Set(qvsim::kAnswerPause);
        images.Pause().Set(qvsim::kFramePause);
    }
    // The links below go with this object: close before they do.
    ~TTestPort() override { this->Close(); }

    // Where the simulated camera of these tests sits, and where strangers send from.
    static constexpr uint32_t kSimCameraAddress = 0xC6120002;    // 198.18.0.2
    static constexpr uint32_t kSimStrangerAddress = 0xC6120009;  // 198.18.0.9

    qvsim::CInProcessChannel& Channel() { return m_channel; }

    // The announcement datagrams, and whether the announcement socket can be made.
    std::shared_ptr<qvsim::CScriptedSource::Feed> feed = std::make_shared<qvsim::CScriptedSource::Feed>();
    bool announcementSocket = true;
    // The link of each adapter's directed broadcast; without it none can be made.
    std::function<std::unique_ptr<CCommandChannel>(const _NET_AD_DESCR& adapter, int* failure)> subnet;
    // The image datagrams the camera sends, at the ports the transfers open.
    qvsim::CInProcessImages images;

    using CBinaryLinkPort::CommandChannel;

protected:
    std::unique_ptr<CCommandChannel> OpenCommandChannel() override {
        return std::make_unique<qvsim::CChannelRef>(m_channel);
    }
    std::unique_ptr<CCommandChannel> OpenSubnetChannel(const _NET_AD_DESCR& adapter, int* failure) override {
        if (subnet) return subnet(adapter, failure);
        *failure = GE_RC_SOCKET;
        return nullptr;
    }
    std::unique_ptr<CDatagramSource> OpenAnnouncementSource() override {
        if (!announcementSocket) return nullptr;
        return std::make_unique<qvsim::CScriptedSource>(feed);
    }
    std::unique_ptr<qvport::CImageDatagramSource> OpenImageSource(uint16_t port, uint32_t* failure) override {
        auto source = images.Open(port);
        if (!source) *failure = PO_ERR_GE_BIND;
        return source;
    }

private:
    qvsim::CInProcessChannel m_channel;
};

using CTestPGPort = TTestPort<CPGBitPort>;

// The enumeration record of the simulated camera at 198.18.0.2 (made by
// MakePCamera), as discovery found it through the adapter 198.18.0.1/24.
inline _QV_ENUMITEMEX SimCameraRecord(uint32_t model, uint32_t cameraId) {
    _QV_ENUMITEMEX item{};
    item.nCameraId = cameraId;
    item.nModelCode = model;
    item.nInterface = 1;
    item.nFirmware = 150;
    item.nMacLow = 0x2B3C4D5E;
    item.nMacHigh = 0x001A;
    strcpy(item.szIpText, "198.18.0.2");
    item.nAdapterIp = 0xC6120001;
    item.nAdapterMask = 0xFFFFFF00;
    return item;
}

// The record of the camera at 198.18.0.2 as discovery and Enumerate leave it,
// before the camera is asked for the rest.
inline _QV_ENUMITEMEX DiscoveredRecord(uint32_t cameraId) {
    _QV_ENUMITEMEX item{};
    item.nState = 356;
    item.nCameraId = cameraId;
    strcpy(item.szIpText, "198.18.0.2");
    strcpy(item.szAdapterIpText, "[198.18.0.1]");
    strcpy(item.szAdapterMaskText, "[255.255.255.0]");
    strcpy(item.szAdapterMacText, "02:00:00:00:00:01");
    return item;
}

// An interface list of the test's making in place of the system's, for as long
// as the object lives.
class FakeInterfaces {
public:
    explicit FakeInterfaces(std::vector<qvport::InterfaceFacts> facts) {
        qvport::SetInterfaceQueryForTests([facts](std::vector<qvport::InterfaceFacts>& out) {
            out = facts;
            return 0;
        });
    }
    ~FakeInterfaces() { qvport::SetInterfaceQueryForTests(nullptr); }
};

inline qvport::InterfaceFacts Interface(const char* name, uint32_t ip, uint32_t mask, uint8_t lastMacByte) {
    qvport::InterfaceFacts facts;
    facts.name = name;
    facts.ip = ip;
    facts.mask = mask;
    facts.mac[0] = 0x02;
    facts.mac[5] = lastMacByte;
    facts.mtu = 1500;
    return facts;
}

// The commands the camera received with this code.
inline std::vector<qvsim::Datagram> CommandsWithCode(const qvsim::CSimCamera& camera, uint8_t code) {
    std::vector<qvsim::Datagram> out;
    for (const auto& c : camera.Commands())
        if (c.size() >= 8 && c[3] == code) out.push_back(c);
    return out;
}

}  // namespace qvtest
