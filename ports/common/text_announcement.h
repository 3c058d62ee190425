// The application's announcement callback of a text-protocol port (KF, BN):
// the port's own thread (watchdog or keep-alive) announces while the driver's
// thread may set another callback, so both go through one lock; the callback
// itself is called without it, since it may set another.
#pragma once

#include <cstdio>
#include <mutex>

#include "ports/common/cam_port.h"

namespace qvport {

class CAnnouncementRelay {
public:
    bool Set(CCamPort& port, QvAnnouncementCallback callback, void* context) {
        std::lock_guard<std::mutex> guard(m_lock);
        return port.CCamPort::SetAnnouncementCallback(callback, context);
    }

    // "<text>_[<address>]" to the port's callback, if any.
    void Announce(const CCamPort& port, const char* text, const char* address) {
        QvAnnouncementCallback callback;
        void* context;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            callback = port.m_Announce.m_pfnAnnounceCb;
            context = port.m_Announce.m_pAnnounceUser;
        }
        if (callback == nullptr) return;
        char line[kLineBytes];
        snprintf(line, sizeof line, "%s_[%s]", text, address);
        callback(context, line);
    }

private:
    // Room for the longest text a port announces and a dotted address.
    static constexpr size_t kLineBytes = 256;
    std::mutex m_lock;
};

}  // namespace qvport
