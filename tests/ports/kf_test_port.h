// A KF port wired to a simulated KF camera in the same process: each exchange
// gets an in-process channel to the camera model, and the announcement socket
// is a scripted feed that the model announces into, from the camera's address.
// The camera's replies come kAnswerPause late (tests/sim/receive_pause.h).
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ports/common/exchange_wait.h"
#include "ports/kf/kf_port.h"
#include "tests/sim/in_process_channel.h"
#include "tests/sim/in_process_text_channel.h"
#include "tests/sim/sim_kf_model.h"

namespace qvtest {

constexpr uint32_t kKFCameraIp = 0xC6120002;  // 198.18.0.2
constexpr const char* kKFCameraIpText = "198.18.0.2";

class CInProcessKFPort : public CKFPort {
public:
    explicit CInProcessKFPort(qvsim::CSimKFModel& model)
        : m_model(model),
          m_faults(std::make_shared<qvsim::TextChannelFaults>()),
          m_feed(std::make_shared<qvsim::CScriptedSource::Feed>()) {
        m_faults->pause.Set(qvsim::kAnswerPause);
        qvsim::AnnounceTo(model, m_feed, kKFCameraIp);
    }

    // Points the port at the camera without opening it, as enumeration does.
    void Aim(uint8_t busAddress) {
        m_KF.camAddress.store(busAddress);
        strcpy(m_KF.cameraIp, kKFCameraIpText);
    }
    void SetLost(bool lost) { m_KF.disconnected.store(lost ? 1 : 0); }

    qvsim::TextChannelFaults& Faults() { return *m_faults; }
    qvsim::CScriptedSource::Feed& Feed() { return *m_feed; }
    std::shared_ptr<qvsim::CScriptedSource::Feed> FeedHandle() { return m_feed; }
    int ChannelsMade() const { return m_channelsMade; }

    bool noChannel = false;        // the exchange finds no socket
    bool noAnnouncements = false;  // the announcement socket cannot be made
    int broadcasts = 0;

protected:
    std::unique_ptr<CCommandChannel> OpenCommandChannel(const char*) override {
        if (noChannel) return nullptr;
        ++m_channelsMade;
        return std::make_unique<qvsim::CInProcessTextChannel>(m_model, qvsim::CInProcessTextChannel::kHostAddress,
                                                              m_faults);
    }
    std::unique_ptr<CDatagramSource> OpenAnnouncementSource() override {
        if (noAnnouncements) return nullptr;
        return std::make_unique<qvsim::CScriptedSource>(m_feed);
    }
    void Broadcast() override { ++broadcasts; }

private:
    qvsim::CSimKFModel& m_model;
    std::shared_ptr<qvsim::TextChannelFaults> m_faults;
    std::shared_ptr<qvsim::CScriptedSource::Feed> m_feed;
    int m_channelsMade = 0;
};

// An enumeration record of the in-process camera.
inline _QV_ENUMITEMEX KFRecord() {
    _QV_ENUMITEMEX item{};
    item.nCameraId = 0x30000;
    item.nIpAddress = kKFCameraIp;
    strcpy(item.szIpText, kKFCameraIpText);
    return item;
}

}  // namespace qvtest
