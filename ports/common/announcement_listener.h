// The listener of a network port's camera announcements: a thread on the
// announcement socket that hands each text of the port's own camera to the
// port. It owns the socket and the thread and ends by request: Stop raises the
// stop flag, which the thread sees within one wait, and joins it.
//
// Every port of the process listens on the same announcement port, and each
// announcement reaches all of them; a port passes on only those its own camera
// sent, so that an application hears each announcement once, from the camera's
// port.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ports/common/command_channel.h"
#include "ports/common/datagram_thread.h"

namespace qvport {

class CAnnouncementListener {
public:
    // An announcement is its first characters.
    static constexpr size_t kTextChars = 8;
    static constexpr size_t kDatagramBytes = 2048;
    static constexpr uint32_t kWaitMs = 100;

    // The text (at most kTextChars characters), the camera's address and the
    // socket it came on.
    using Handler = std::function<void(const char* text, uint32_t sender, int socketId)>;

    CAnnouncementListener() = default;
    ~CAnnouncementListener() { Stop(); }
    CAnnouncementListener(const CAnnouncementListener&) = delete;
    CAnnouncementListener& operator=(const CAnnouncementListener&) = delete;

    // Listens on `source` for the camera at address `camera`. False when the
    // thread cannot be made (the source is closed then).
    bool Start(std::unique_ptr<CDatagramSource> source, uint32_t camera, Handler handler);
    // Ends the thread, waits for it and closes the socket.
    void Stop();
    bool Running() const { return m_thread.Running(); }

private:
    void Loop();

    uint32_t m_nCamera = 0;
    Handler m_handler;
    CDatagramThread m_thread;
};

}  // namespace qvport
