// A simulated camera of the KF family: the camera behind the text command
// protocol, with its identity, its state and the values the settings commands
// store, answering one command text with its reply text. It knows nothing of
// sockets: the network camera (sim_kf_camera.h) puts it on the test network,
// the in-process text channel (in_process_text_channel.h) behind a port's
// command exchange.
//
// The texts, as the cameras speak them:
//   command       "#" address code arguments CR LF ("54\r\n" alone identifies)
//   reply         "#" address status code data CR LF: the address at characters
//                 1-2, the status at 3-4 ("11" done), the echoed code at 5-6 and
//                 the data from character 7
//   announcement  "#" address "01" code value CR LF, code A4 with the new state
// Every number is upper-case hexadecimal with a fixed number of digits.
//
// The state machine is what opening, writing settings and recording need:
// Ready (1B) makes the camera ready (state 4); Record (74) starts a recording
// when ready (state 5) and triggers it while it runs; Stop (19) ends it (state
// 3), or the trigger does when the test says so, and the frames recorded become
// the frame range, numbered on from the first frame; Delete Recording (96)
// forgets them. Each state change the commands make is announced (A4).
//
// The frames the camera holds stream to the host on a frame request (88
// recorded, 8C live; sim_kf_stream.h), in the download format 87 chose; an
// abort (86, 99) stops what is being streamed.
//
// Misbehaviour is scripted per command code or for the next commands of any
// code: silence, another status, other data, a wrong echoed code, a late reply,
// a reply from another address, a truncated reply, a reply that fills the
// receiver's buffer; and the camera can fall silent altogether.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/sim_kf_stream.h"
#include "tests/sim/sim_text.h"

namespace qvsim {

// What the camera tells about itself.
struct KFIdentity {
    uint8_t busAddress = 0x01;       // written in every text as two hexadecimal digits
    uint8_t typeCode = 7;            // the camera type of query 97
    uint32_t firmware = 0x04030100;  // query 97 after the type
    uint8_t cameraType = 2;          // query 48: kColourCamera or kMonochromeCamera
    uint32_t serial = 1000;          // query 91
    std::string name = "KF camera";  // query 52, between quotes

    static constexpr uint8_t kColourCamera = 1, kMonochromeCamera = 2;
};

// The camera states the transport sees (query 40, announcement A4).
namespace kfstate {
constexpr uint8_t kLive = 2, kStopped = 3, kReady = 4, kRecording = 5, kDownloading = 6;
}

// What the camera holds; the set commands store into it and the queries answer
// from it, so a value written reads back.
struct KFValues {
    uint8_t state = kfstate::kLive;                // 40
    int8_t temperature = 35;                       // 50, in degrees
    uint32_t highestRate = 75000;                  // 05, frames per second
    uint8_t rateIndex = 0;                         // 06: 0 when the rate is given in frames per second
    uint32_t rate = 1000;                          // 06, frames per second
    std::array<uint16_t, 2> exposureUs{500, 500};  // 0701 and 0702, each read back by its query
    uint32_t sessionFrames = 1000;                 // 0E: frames to record
    uint32_t capacity = 8000;                      // 0E: frames the memory holds
    uint32_t postTrigger = 999;                    // 04
    std::array<uint32_t, 3> whiteBalance{0x10000, 0x10000, 0x10000};  // 12
    uint16_t width = 1280, height = 1024;                             // 90: sensor active area
    uint16_t liveWidth = 0, liveHeight = 0;                           // 8D
    uint8_t liveEnding = 0;                                           // 8D: the two digits after the size
    uint16_t maxWidth = 1504, maxHeight = 1128;                       // 9F
    bool sensorSizeInReply = true;                    // 9F carries the size; otherwise its reply is the short form
    uint8_t inputMode = 0, inputKind = 1;             // 82
    uint8_t triggerInputMode = 0;                     // 84
    uint32_t debounceUs = 0;                          // 84
    uint16_t triggerDelayMs = 0;                      // 5D
    uint16_t burstLength = 1;                         // 9B
    uint8_t netSpeed = 0;                             // 9E
    std::array<uint16_t, 2> netPerformance{};         // 89
    uint32_t ipAddress = 0, subnetMask = 0xFFFFFF00;  // 4D, 4E
    uint32_t firstFrame = 0, lastFrame = 0;           // 45
    bool triggered = false;                           // Record came while recording
    bool stopsAtTrigger = false;                      // the trigger ends the recording (state 3) at once
    bool announceStates = true;                       // state changes made by commands are announced
    uint8_t downloadFormat = kDownloadJpeg;           // 87: 00 uncompressed 8-bit, 04 JPEG
    uint16_t downloadWidth = 0, downloadHeight = 0;   // 9C
    uint8_t downloadEnding = 0;                       // 9C: the two digits after the size

    static constexpr uint8_t kDownloadRaw8 = 0x00, kDownloadJpeg = 0x04;
};

// One received text as the camera logged it.
struct KFLogEntry {
    std::string text;
    uint32_t sender = 0;  // IPv4 address, first octet in the top byte
    std::chrono::steady_clock::time_point at;
};

// The scriptable faults of a reply and the reply as the carrier sends it are
// those of every text camera (sim_text.h).
using KFFault = TextFault;
using KFRule = TextRule;
using KFAnswer = TextAnswer;

// What one command makes the camera send: the reply (none when silent or not
// answered) and then the announcements of the state changes it made. A frame
// request is not answered: its stream goes to the stream sink.
struct KFResponse {
    std::vector<KFAnswer> replies;
    std::vector<std::string> announcements;
};

class CSimKFModel {
public:
    CSimKFModel() = default;
    explicit CSimKFModel(const KFIdentity& identity) : m_identity(identity) {}

    // The camera's answer to one received text from `sender`. Texts without the
    // camera's address, without CR LF or of no known form are logged and not
    // answered; the frame requests (88 "#AA88" frame(8) port(4), 8C "#AA8C01"
    // port(4), both without CR LF) are never answered: the frame they ask for is
    // handed to the stream sink, after the camera's lock is released, unless the
    // camera is silent or holds no such frame.
    KFResponse Answer(std::string_view text, uint32_t sender);

    // ---- frames ----
    // The recorded and live frames the camera streams and the stream scripts.
    CKFFrameStore& Frames() { return m_frames; }
    // Where streams go (the carrier sets it: a send thread on the network, the
    // open frame sources in process); null: nowhere.
    using StreamSink = std::function<void(const KFStreamRequest&, std::vector<KFStreamDatagram>)>;
    void SetStreamSink(StreamSink sink);
    // Told when the camera takes Abort Download (86) or Abort Live (99): the
    // streams it is sending stop (the carrier sets it); null: nothing is told.
    void SetStreamAbort(std::function<void()> abort);

    // ---- identity and values, for the test to set up and look at ----
    KFIdentity Identity() const;
    void SetIdentity(const KFIdentity& identity);
    KFValues Values() const;
    // Changes the values under the camera's lock.
    void Change(const std::function<void(KFValues&)>& change);

    // ---- announcements ----
    // Where announcements go (the carrier sets it); null: nowhere.
    void SetAnnouncer(std::function<void(const std::string&)> announcer);
    // The camera's state becomes `state` and is announced (A4).
    void Announce(uint8_t state);
    // An announcement of any code and value, the state unchanged.
    void AnnounceCode(uint8_t code, uint8_t value);
    // A text of the test's making (or one a response listed) to the announcer,
    // unless the camera is silent.
    void AnnounceText(const std::string& text);
    // "#AA01ccvv\r\n" of this camera.
    std::string AnnouncementText(uint8_t code, uint8_t value) const;

    // ---- script ----
    void Script(const KFRule& rule);
    void ClearScript();
    // Stops answering and announcing anything, as a camera gone from the network;
    // Speak() brings it back.
    void GoSilent();
    void Speak();
    bool Silent() const;

    // ---- log ----
    std::vector<KFLogEntry> Log() const;
    // The texts alone, in the order received.
    std::vector<std::string> Texts() const;
    void ClearLog();

private:
    // Carries out one command of the camera's address; the reply data, or none
    // for arguments of no known form. With the lock held.
    std::optional<std::string> Execute(uint8_t code, std::string_view arguments);
    // The recording ends: the frame range covers the frames to record.
    void EndRecording();

    // The reply to one text, with the lock held; the stream a frame request asks for.
    // `abortStreams` is set by an abort the camera takes.
    KFResponse AnswerLocked(std::string_view text, uint32_t sender, std::optional<KFStreamRequest>& stream,
                            bool& abortStreams);
    // The request an 88 or 8C text makes; none for arguments of no known form.
    static std::optional<KFStreamRequest> FrameRequest(uint8_t code, std::string_view arguments, uint32_t sender);

    mutable std::mutex m_mutex;
    KFIdentity m_identity;
    KFValues m_values;
    std::vector<KFRule> m_rules;
    std::vector<KFLogEntry> m_log;
    bool m_silent = false;
    std::function<void(const std::string&)> m_announcer;
    StreamSink m_streamSink;
    std::function<void()> m_streamAbort;
    CKFFrameStore m_frames;  // its own lock
};

}  // namespace qvsim
