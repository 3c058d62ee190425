/*
 * Turns one received command text into a reply, stored values and, for a frame request, a stream.
 * Answer takes the lock once and lets AnswerLocked log the text, check its framing, run Execute
 * against m_values and m_identity, and pass the data through ShapeReply, where scripted faults
 * alter it. Stream, abort and announcer callbacks are copied under the lock and called after it is
 * released. One non-recursive mutex guards identity, values, rules, log and callbacks, so the
 * private helpers take no lock themselves and rely on their caller holding it.
 */
#include "tests/sim/sim_kf_model.h"

#include <cstdio>
#include <optional>

#include "ports/common/text_commands.h"

namespace qvsim {
namespace {

constexpr std::string_view kDone = "11";
constexpr std::string_view kAnnouncementStatus = "01";
constexpr uint8_t kStateAnnouncement = 0xA4;

// Takes the address as an argument instead of reading the model, so AnswerLocked can call it with
// the lock already held. Address 0x01, code 0xA4 and value 4 give "#0101A404\r\n".
std::string Announcement(uint8_t address, uint8_t code, uint8_t value) {
    return kTextMarker + Hex(address, kByteDigits) + std::string(kAnnouncementStatus) + Hex(code, kByteDigits) +
           Hex(value, kByteDigits) + std::string(kTextLineEnd);
}

// The live frame request carries 01 before its port.
constexpr uint32_t kLiveRequestKind = 1;

}  // namespace

KFIdentity CSimKFModel::Identity() const {
    std::lock_guard lock(m_mutex);
    return m_identity;
}

void CSimKFModel::SetIdentity(const KFIdentity& identity) {
    std::lock_guard lock(m_mutex);
    m_identity = identity;
}

KFValues CSimKFModel::Values() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}

// The callback runs with m_mutex held, so it must work on the reference it gets: calling a locking
// method of the same model from inside it, even Values(), would lock the mutex twice. No
// announcement follows, even if the callback changes the state.
void CSimKFModel::Change(const std::function<void(KFValues&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_values);
}

void CSimKFModel::SetAnnouncer(std::function<void(const std::string&)> announcer) {
    std::lock_guard lock(m_mutex);
    m_announcer = std::move(announcer);
}

std::string CSimKFModel::AnnouncementText(uint8_t code, uint8_t value) const {
    std::lock_guard lock(m_mutex);
    return Announcement(m_identity.busAddress, code, value);
}

// Stores the state first, in its own locked step, so it takes effect even when the camera is
// silent and the text is dropped. announceStates is not consulted here; it governs only the state
// changes made by commands.
void CSimKFModel::Announce(uint8_t state) {
    Change([&](KFValues& values) { values.state = state; });
    AnnounceCode(kStateAnnouncement, state);
}

// AnnouncementText has released the lock by the time AnnounceText takes it again, so the two calls
// do not nest.
void CSimKFModel::AnnounceCode(uint8_t code, uint8_t value) { AnnounceText(AnnouncementText(code, value)); }

void CSimKFModel::AnnounceText(const std::string& text) {
    // The announcer is copied under the lock and called outside it, so it may call back into the
    // model. A call already under way can therefore still use the previous announcer after
    // SetAnnouncer returns.
    std::function<void(const std::string&)> announcer;
    {
        std::lock_guard lock(m_mutex);
        if (m_silent) return;
        announcer = m_announcer;
    }
    if (announcer) announcer(text);
}

// Appends, so several rules can be pending at once; the whole list goes to ShapeReply with each
// command that gets as far as a reply.
void CSimKFModel::Script(const KFRule& rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(rule);
}

void CSimKFModel::ClearScript() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

// While silent, commands are logged but not carried out, since AnswerLocked returns before it
// parses them. Values, rules and frames stay as they are for Speak().
void CSimKFModel::GoSilent() {
    std::lock_guard lock(m_mutex);
    m_silent = true;
}

void CSimKFModel::Speak() {
    std::lock_guard lock(m_mutex);
    m_silent = false;
}

bool CSimKFModel::Silent() const {
    std::lock_guard lock(m_mutex);
    return m_silent;
}

// Returns a copy, so a test can walk the entries while other threads go on sending commands.
std::vector<KFLogEntry> CSimKFModel::Log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> CSimKFModel::Texts() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    texts.reserve(m_log.size());
    for (const auto& entry : m_log) texts.push_back(entry.text);
    return texts;
}

void CSimKFModel::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

// Works in two phases: parsing, execution and copying of the callbacks under the lock, then the
// callbacks without it. An abort and a frame request cannot come from the same text, so at most
// one of the two callbacks runs per call.
KFResponse CSimKFModel::Answer(std::string_view text, uint32_t sender) {
    std::optional<KFStreamRequest> request;
    StreamSink sink;
    std::function<void()> abort;
    KFResponse response;
    bool raw8 = false, abortStreams = false;
    {
        std::lock_guard lock(m_mutex);
        response = AnswerLocked(text, sender, request, abortStreams);
        sink = m_streamSink;
        // abort stays empty unless this text was an accepted abort, so the single test below
        // covers both "no abort" and "no callback set".
        if (abortStreams) abort = m_streamAbort;
        // Read in the same locked section as the request, so a format change from another thread
        // cannot slip in between taking the request and choosing its format.
        raw8 = m_values.downloadFormat == KFValues::kDownloadRaw8;
    }
    if (abort) abort();
    // The frame store has its own lock; the sink may block on the carrier's.
    if (request && sink) {
        std::vector<KFStreamDatagram> datagrams = m_frames.Stream(*request, raw8);
        // An empty list means there is nothing to send, and the sink is not called at all. The
        // datagrams are moved into the sink, which owns them from here on.
        if (!datagrams.empty()) sink(*request, std::move(datagrams));
    }
    return response;
}

void CSimKFModel::SetStreamSink(StreamSink sink) {
    std::lock_guard lock(m_mutex);
    m_streamSink = std::move(sink);
}

void CSimKFModel::SetStreamAbort(std::function<void()> abort) {
    std::lock_guard lock(m_mutex);
    m_streamAbort = std::move(abort);
}

// The caller must hold m_mutex. An empty response stands for every text that gets no reply, and
// the two output parameters keep the caller's initial values unless a frame request or an accepted
// abort sets them.
KFResponse CSimKFModel::AnswerLocked(std::string_view text, uint32_t sender, std::optional<KFStreamRequest>& stream,
                                     bool& abortStreams) {
    // Logged before any check, so silent periods, foreign addresses and malformed texts still show
    // up in Log().
    m_log.push_back({std::string(text), sender, std::chrono::steady_clock::now()});
    KFResponse response;
    if (m_silent) return response;

    const std::string address = Hex(m_identity.busAddress, kByteDigits);
    uint8_t code;
    std::optional<std::string> data;
    // Remembered before the command runs; comparing afterwards spares each command from having to
    // report its own state changes.
    const uint8_t stateBefore = m_values.state;
    // Compared as a whole text, because this form has neither the marker nor an address; it is
    // answered whatever the camera's address is.
    if (text == kIdentifyText) {
        code = KFCMD_IDENTIFY;
        data = address;  // the address again, where an open reads it
    } else {
        // The length check comes first so that the marker, address and code can be read without
        // running past the end. In "#010E00000064\r\n" the address is 01, the code 0E and the
        // arguments 00000064.
        if (text.size() < kArgumentsAt || text[0] != kTextMarker) return response;
        const auto commandAddress = HexAt(text, kCommandAddressAt, kByteDigits);
        const auto commandCode = HexAt(text, kCommandCodeAt, kByteDigits);
        if (!commandAddress || !commandCode || *commandAddress != m_identity.busAddress) return response;
        code = static_cast<uint8_t>(*commandCode);
        // The frame requests end without CR LF and are never answered: the
        // frame comes as a stream to the port they name.
        if (code == KFCMD_DOWNLOAD_FRAME_REQUEST || code == KFCMD_LIVE_FRAME_REQUEST) {
            // Must come before the CR LF check, which would reject these texts. The request stays
            // empty when the arguments do not parse, and Answer then streams nothing.
            stream = FrameRequest(code, text.substr(kArgumentsAt), sender);
            return response;
        }
        // The length check also keeps the subtraction on the next line from wrapping below zero.
        // "#0140\r\n" just passes and leaves empty arguments, which Execute treats as a query.
        if (text.size() < kArgumentsAt + kTextLineEnd.size() || !text.ends_with(kTextLineEnd)) return response;
        // The command takes effect here, before any scripted fault is applied, so a reply that is
        // then lost or altered does not undo it.
        data = Execute(code, text.substr(kArgumentsAt, text.size() - kArgumentsAt - kTextLineEnd.size()));
        // No value means the text is not answered; an empty string is a valid result and gives a
        // reply without data.
        if (!data) return response;
        abortStreams = code == KFCMD_ABORT_DOWNLOAD || code == KFCMD_ABORT_LIVE;
    }

    if (auto answer = ShapeReply(m_rules, code, address, std::string(kDone), Hex(code, kByteDigits), *data))
        response.replies.push_back(std::move(*answer));
    // Independent of the reply above: a silenced reply still leaves its announcement in the
    // response. Ready sent to a camera that is already ready compares equal and lists nothing. The
    // texts are only returned; this path does not call m_announcer.
    if (m_values.announceStates && m_values.state != stateBefore)
        response.announcements.push_back(Announcement(m_identity.busAddress, kStateAnnouncement, m_values.state));
    return response;
}

// Needs no model state; whether the frame exists is settled later by the frame store. The stream
// is addressed to the request's sender, with only the port taken from the text: arguments
// "0000000A1F90" ask for frame 10 on port 8080.
std::optional<KFStreamRequest> CSimKFModel::FrameRequest(uint8_t code, std::string_view arguments, uint32_t sender) {
    std::vector<uint32_t> f;
    if (code == KFCMD_DOWNLOAD_FRAME_REQUEST) {
        // The absolute frame number, then the port.
        if (!Fields(arguments, {kWordDigits, kShortDigits}, f)) return std::nullopt;
        return KFStreamRequest{.live = false, .frame = f[0], .host = sender, .port = static_cast<uint16_t>(f[1])};
    }
    // "01", then the port.
    if (!Fields(arguments, {kByteDigits, kShortDigits}, f) || f[0] != kLiveRequestKind) return std::nullopt;
    return KFStreamRequest{.live = true, .frame = 0, .host = sender, .port = static_cast<uint16_t>(f[1])};
}

// Runs with the lock held, from Stop or from a trigger that ends the recording.
void CSimKFModel::EndRecording() {
    // The frames to record were recorded, numbered on from the first frame.
    KFValues& v = m_values;
    // First frame 100 and 151 frames give 100 + 151 - 1 = 250. With zero frames the subtraction
    // would land before the first frame, or wrap around when that is 0, so the range collapses to
    // the first frame instead.
    v.lastFrame = v.sessionFrames > 0 ? v.firstFrame + v.sessionFrames - 1 : v.firstFrame;
    v.state = kfstate::kStopped;
}

// Commands that store arguments do so only after Fields has accepted all of them, so a rejected
// text changes nothing. Stop, Ready, Record, Delete and the default case do not look at their
// arguments.
std::optional<std::string> CSimKFModel::Execute(uint8_t code, std::string_view arguments) {
    KFValues& v = m_values;
    std::vector<uint32_t> f;
    const bool query = arguments.empty();
    const std::string done;  // a set command's reply carries no data
    switch (code) {
    case KFCMD_TRIGGER_POSITION:
        if (query) return Hex(v.postTrigger, kWordDigits);
        if (!Fields(arguments, {kWordDigits}, f)) return std::nullopt;
        v.postTrigger = f[0];
        return done;
    case KFCMD_GET_FRAME_RATE_INFO:
        if (!query) return std::nullopt;
        return Hex(0, kByteDigits) + Hex(v.highestRate, kWordDigits);
    case KFCMD_FRAME_RATE:
        if (query) return Hex(v.rateIndex, kByteDigits) + Hex(v.rate, kWordDigits);
        // The rate in frames per second (index 0, three rates and the
        // post-trigger frames), or an index three times with the post-trigger
        // frames in eight or in four digits.
        if (Fields(arguments, {kByteDigits, kWordDigits, kWordDigits, kWordDigits, kWordDigits}, f) && f[0] == 0) {
            // Of the three rates only the first is kept: "0000000BB8..." stores 0x0BB8, which
            // reads back as 3000. A nonzero index in this long form does not get here and falls
            // through to the forms below.
            v.rateIndex = 0;
            v.rate = f[1];
            return done;
        }
        if (Fields(arguments, {kByteDigits, kByteDigits, kByteDigits, kWordDigits}, f) ||
            Fields(arguments, {kByteDigits, kByteDigits, kByteDigits, kShortDigits}, f)) {
            // The index form leaves v.rate alone, so the query afterwards reports the new index
            // next to the rate stored earlier.
            v.rateIndex = static_cast<uint8_t>(f[0]);
            return done;
        }
        return std::nullopt;
    // The query names an exposure too, so empty arguments are no query here. One byte reads and a
    // byte plus four digits writes; telling them apart relies on Fields rejecting arguments longer
    // than the listed widths.
    case KFCMD_EXPOSURE:
        if (Fields(arguments, {kByteDigits}, f) && (f[0] == kExposureFirst || f[0] == kExposureSecond))
            return Hex(f[0], kByteDigits) + Hex(v.exposureUs[f[0] - 1], kShortDigits);
        if (!Fields(arguments, {kByteDigits, kShortDigits}, f) || (f[0] != kExposureFirst && f[0] != kExposureSecond))
            return std::nullopt;
        // The check above limits the number to the two exposures, which keeps the index inside the
        // array: "020456" writes 0x456 to exposureUs[1].
        v.exposureUs[f[0] - 1] = static_cast<uint16_t>(f[1]);
        return done;
    case KFCMD_SESSION_LENGTH:
        if (query) return Hex(v.sessionFrames, kWordDigits) + Hex(v.capacity, kWordDigits);
        if (!Fields(arguments, {kWordDigits}, f)) return std::nullopt;
        v.sessionFrames = f[0];
        return done;
    case KFCMD_WHITE_BALANCE_VALUES:
        if (query)
            return Hex(v.whiteBalance[0], kWordDigits) + Hex(v.whiteBalance[1], kWordDigits) +
                   Hex(v.whiteBalance[2], kWordDigits);
        if (!Fields(arguments, {kWordDigits, kWordDigits, kWordDigits}, f)) return std::nullopt;
        v.whiteBalance = {f[0], f[1], f[2]};
        return done;
    case KFCMD_STOP:
        // Only a running recording sets a new frame range; a Stop in another state must leave the
        // existing range as it is.
        if (v.state == kfstate::kRecording) EndRecording();
        v.state = kfstate::kStopped;
        return done;
    case KFCMD_READY: v.state = kfstate::kReady; return done;
    // The same command starts or triggers, depending on the state. In other states it is
    // acknowledged and changes nothing.
    case KFCMD_RECORD:
        if (v.state == kfstate::kReady) {
            v.state = kfstate::kRecording;
            // Clears the flag left by the previous recording, so it tells about the current one
            // only.
            v.triggered = false;
        } else if (v.state == kfstate::kRecording) {
            v.triggered = true;
            if (v.stopsAtTrigger) EndRecording();
        }
        return done;
    case KFCMD_GET_CAMERA_STATE:
        if (!query) return std::nullopt;
        return Hex(v.state, kByteDigits);
    case KFCMD_GET_FRAME_NUMBER_RANGE:
        if (!query) return std::nullopt;
        return Hex(v.firstFrame, kWordDigits) + Hex(v.lastFrame, kWordDigits);
    case KFCMD_GET_CAMERA_TYPE:
        if (!query) return std::nullopt;
        return Hex(m_identity.cameraType, kByteDigits);
    case KFCMD_IP_ADDRESS:
    case KFCMD_SUBNET_MASK: {
        // Both commands have the same layout, so the reference picks the field and one body serves
        // the two.
        uint32_t& field = code == KFCMD_IP_ADDRESS ? v.ipAddress : v.subnetMask;
        if (query) return Hex(field, kWordDigits);
        if (!Fields(arguments, {kWordDigits}, f)) return std::nullopt;
        field = f[0];
        return done;
    }
    case KFCMD_GET_TEMPERATURE:
        if (!query) return std::nullopt;
        // The cast keeps a negative temperature to its low eight bits: -10 becomes 0xF6 and is
        // sent as "F6".
        return Hex(static_cast<uint8_t>(v.temperature), kByteDigits);
    case KFCMD_CAMERA_ID: {
        if (query) return Hex(m_identity.busAddress, kByteDigits) + kQuote + m_identity.name + kQuote;
        // The address again, then the name in quotes.
        const size_t open = arguments.find(kQuote), close = arguments.rfind(kQuote);
        // The opening quote must directly follow the address and the closing one must be the last
        // character. Without a quote, find returns npos and fails the position test; a lone quote
        // makes both positions equal. In 01"New name" they are 2 and 11. Quotes inside the name
        // are kept, and the address is checked for form only, not stored.
        if (!HexAt(arguments, 0, kByteDigits) || open != kByteDigits || close == open || close + 1 != arguments.size())
            return std::nullopt;
        m_identity.name = std::string(arguments.substr(open + 1, close - open - 1));
        return done;
    }
    case KFCMD_TRIGGER_DELAY:
    case KFCMD_BROC_BURST_LENGTH: {
        uint16_t& field = code == KFCMD_TRIGGER_DELAY ? v.triggerDelayMs : v.burstLength;
        if (query) return Hex(field, kShortDigits);
        if (!Fields(arguments, {kShortDigits}, f)) return std::nullopt;
        field = static_cast<uint16_t>(f[0]);
        return done;
    }
    case KFCMD_CONFIGURE_CONFIGURABLE_INPUT:
        if (query) return Hex(v.inputMode, kByteDigits) + Hex(v.inputKind, kByteDigits);
        if (!Fields(arguments, {kByteDigits, kByteDigits}, f)) return std::nullopt;
        v.inputMode = static_cast<uint8_t>(f[0]);
        v.inputKind = static_cast<uint8_t>(f[1]);
        return done;
    case KFCMD_CONFIGURE_EXTERNAL_TRIGGER_INPUT:
        if (query) return Hex(v.triggerInputMode, kByteDigits) + Hex(v.debounceUs, kWordDigits);
        if (!Fields(arguments, {kByteDigits, kWordDigits}, f)) return std::nullopt;
        v.triggerInputMode = static_cast<uint8_t>(f[0]);
        v.debounceUs = f[1];
        return done;
    case KFCMD_DOWNLOAD_RATE_LIMIT:
        // The network performance twice, then a fixed 0100.
        if (!Fields(arguments, {kShortDigits, kShortDigits, kShortDigits}, f)) return std::nullopt;
        // The third field has to be present and hexadecimal, but its value is not checked.
        v.netPerformance = {static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1])};
        return done;
    case KFCMD_LIVE_FRAME_SIZE:
        // Eight zero digits, the width, the height, the ending.
        if (!Fields(arguments, {kWordDigits, kShortDigits, kShortDigits, kByteDigits}, f)) return std::nullopt;
        // f[0], the leading eight digits, is parsed only to reach the fields after it.
        v.liveWidth = static_cast<uint16_t>(f[1]);
        v.liveHeight = static_cast<uint16_t>(f[2]);
        v.liveEnding = static_cast<uint8_t>(f[3]);
        return done;
    case KFCMD_DOWNLOAD_FRAME_FORMAT:
        if (query) return Hex(v.downloadFormat, kByteDigits);
        if (!Fields(arguments, {kByteDigits}, f)) return std::nullopt;
        // Applies to later frame requests: Answer reads it back and asks the frame store for raw
        // frames only if it equals kDownloadRaw8.
        v.downloadFormat = static_cast<uint8_t>(f[0]);
        return done;
    case KFCMD_DOWNLOAD_FRAME_SIZE:
        // Eight zero digits, the width, the height, the ending.
        if (!Fields(arguments, {kWordDigits, kShortDigits, kShortDigits, kByteDigits}, f)) return std::nullopt;
        v.downloadWidth = static_cast<uint16_t>(f[1]);
        v.downloadHeight = static_cast<uint16_t>(f[2]);
        v.downloadEnding = static_cast<uint8_t>(f[3]);
        return done;
    case KFCMD_SENSOR_ACTIVE_AREA:
        if (query) return Hex(v.width, kShortDigits) + Hex(v.height, kShortDigits);
        if (!Fields(arguments, {kShortDigits, kShortDigits}, f)) return std::nullopt;
        v.width = static_cast<uint16_t>(f[0]);
        v.height = static_cast<uint16_t>(f[1]);
        return done;
    case KFCMD_GET_SERIAL_NUMBER:
        if (!query) return std::nullopt;
        return Hex(m_identity.serial, kWordDigits);
    // With the first frame back at 0, the next recording is numbered from 0 again: 1000 frames
    // become 0 to 999.
    case KFCMD_DELETE_RECORDING: v.firstFrame = v.lastFrame = 0; return done;
    case KFCMD_GET_CAMERA_INFO:
        if (!query) return std::nullopt;
        return Hex(m_identity.typeCode, kByteDigits) + Hex(m_identity.firmware, kWordDigits);
    case KFCMD_FAST_NETWORK_PORT:
        if (query) return Hex(v.netSpeed, kByteDigits);
        if (!Fields(arguments, {kByteDigits}, f)) return std::nullopt;
        v.netSpeed = static_cast<uint8_t>(f[0]);
        return done;
    case KFCMD_GET_SENSOR_SIZE:
        if (!query) return std::nullopt;
        // The short form leaves out both sizes, so the reply shrinks from 19 characters to 11.
        if (!v.sensorSizeInReply) return Hex(0, kByteDigits);
        return Hex(0, kByteDigits) + Hex(v.maxWidth, kShortDigits) + Hex(v.maxHeight, kShortDigits);
    default:
        // Every other command (attach, time, date, reset, abort, the formats and
        // limits of open) is acknowledged; the log keeps what it said.
        return done;
    }
}

}  // namespace qvsim
