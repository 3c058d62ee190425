// The camera's announcements: the application's callback, the driver's
// receiver of every Ethernet camera's texts, and the driver's own texts.
#include <cstdio>

#include "camera/models/interface_types.h"
#include "driver/callback_manager.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"

namespace {

// The brackets, the underscore and the longest dotted number take 18 characters and the end mark
// one more, which leaves 45 for the word; snprintf cuts a longer text short.
constexpr size_t kAnnouncementBytes = 64;

}  // namespace

// The callback is stored only after the port has accepted it, so a refusal keeps the previous one
// for SendAnnouncement.
QV_ERROR COrvCamera::SetAnnouncementCallback(QvAnnouncementCallback callback, void* context) {
    if (m_pPort == nullptr) return QV_ERR_PORT;
    int32_t refused;
    if (m_Id.m_nInterface == kInterfaceEthernet) {
        // Ethernet cameras share one receiver that finds the callback by the address in the text.
        if (!g_CBMgr.AddItem(m_Id.m_nIpAddress, callback, context)) return QV_ERR_NO_RESOURCES;
        // The port keeps this object as the context, so the object has to outlive the
        // registration.
        refused = m_pPort->SetAnnouncementCallback(GlobalAnnouncementCallback, this);
    } else {
        refused = m_pPort->SetAnnouncementCallback(callback, context);
    }
    if (refused != 0) return QV_ERR_PORT;
    std::lock_guard lock(m_Callbacks.m_announceLock);
    m_Callbacks.m_pfnAnnounce = callback;
    m_Callbacks.m_pAnnounceCtx = context;
    return QV_ERR_NONE;
}

// Looks for the route by the text first and falls back to the camera's own callback when none is
// found.
void COrvCamera::GlobalAnnouncementCallback(void* camera, char* text) {
    if (camera == nullptr || text == nullptr) return;
    auto& self = *static_cast<COrvCamera*>(camera);
    QvAnnouncementCallback callback;
    void* context;
    if (const auto route = g_CBMgr.FindItem(text)) {
        callback = route->callback;
        context = route->context;
    } else {
        // Callback and context are copied together under the lock, so they belong to one
        // registration, and the call comes after its release: an application that registers anew
        // from inside its callback does not block itself.
        std::lock_guard lock(self.m_Callbacks.m_announceLock);
        callback = self.m_Callbacks.m_pfnAnnounce;
        context = self.m_Callbacks.m_pAnnounceCtx;
    }
    if (callback == nullptr) return;
    self.CallApplication([&] { callback(context, text); });
}

void COrvCamera::SendAnnouncement(const char* word, uint32_t ipAddress) {
    QvAnnouncementCallback callback;
    void* context;
    {
        std::lock_guard lock(m_Callbacks.m_announceLock);
        callback = m_Callbacks.m_pfnAnnounce;
        context = m_Callbacks.m_pAnnounceCtx;
    }
    if (callback == nullptr || word == nullptr) return;
    char text[kAnnouncementBytes];
    // The highest byte of the address is printed first, so 0x0A at the top appears as a leading
    // 10.
    snprintf(text, sizeof text, "%s_[%d.%d.%d.%d]", word, static_cast<int>(ipAddress >> 24),
             static_cast<int>((ipAddress >> 16) & 0xFF), static_cast<int>((ipAddress >> 8) & 0xFF),
             static_cast<int>(ipAddress & 0xFF));
    CallApplication([&] { callback(context, text); });
}
