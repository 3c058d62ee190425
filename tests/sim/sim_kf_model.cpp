#include "tests/sim/sim_kf_model.h"

#include <cstdio>
#include <optional>

#include "ports/common/text_commands.h"

namespace qvsim {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIdentifyText = "54\r\n";
constexpr char kMarker = '#';
constexpr std::string_view kDone = "11";
constexpr std::string_view kAnnouncementStatus = "01";
constexpr uint8_t kStateAnnouncement = 0xA4;
// A command: "#", the address at 1-2, the code at 3-4, its arguments from 5.
constexpr size_t kCommandAddressAt = 1, kCommandCodeAt = 3, kArgumentsAt = 5;
// A reply: the status at 3-4, the echoed code at 5-6, the data from 7.
constexpr size_t kReplyStatusAt = 3, kReplyCodeAt = 5, kReplyDataAt = 7;
constexpr char kQuote = '"';

// Widths of the fields, in hexadecimal digits.
constexpr size_t kByteDigits = 2, kShortDigits = 4, kWordDigits = 8;

std::string Hex(uint32_t value, size_t digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", static_cast<int>(digits), value);
    return text;
}

// The value of exactly `digits` upper- or lower-case hexadecimal digits at `at`.
std::optional<uint32_t> HexAt(std::string_view text, size_t at, size_t digits) {
    if (at + digits > text.size()) return std::nullopt;
    uint32_t value = 0;
    for (char c : text.substr(at, digits)) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Reads fields of the given widths that fill `arguments` exactly.
bool Fields(std::string_view arguments, std::initializer_list<size_t> widths, std::vector<uint32_t>& out) {
    out.clear();
    size_t at = 0;
    for (size_t width : widths) {
        const auto value = HexAt(arguments, at, width);
        if (!value) return false;
        out.push_back(*value);
        at += width;
    }
    return at == arguments.size();
}

std::string Announcement(uint8_t address, uint8_t code, uint8_t value) {
    return kMarker + Hex(address, kByteDigits) + std::string(kAnnouncementStatus) + Hex(code, kByteDigits) +
           Hex(value, kByteDigits) + std::string(kLineEnd);
}

// Exposure texts carry a sub-command before the value: 01 and 02.
constexpr uint32_t kExposureFirst = 1, kExposureSecond = 2;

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

void CSimKFModel::Announce(uint8_t state) {
    Change([&](KFValues& values) { values.state = state; });
    AnnounceCode(kStateAnnouncement, state);
}

void CSimKFModel::AnnounceCode(uint8_t code, uint8_t value) { AnnounceText(AnnouncementText(code, value)); }

void CSimKFModel::AnnounceText(const std::string& text) {
    std::function<void(const std::string&)> announcer;
    {
        std::lock_guard lock(m_mutex);
        if (m_silent) return;
        announcer = m_announcer;
    }
    if (announcer) announcer(text);
}

void CSimKFModel::Script(const KFRule& rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(rule);
}

void CSimKFModel::ClearScript() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
}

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

KFResponse CSimKFModel::Answer(std::string_view text, uint32_t sender) {
    std::lock_guard lock(m_mutex);
    m_log.push_back({std::string(text), sender, std::chrono::steady_clock::now()});
    KFResponse response;
    if (m_silent) return response;

    const std::string address = Hex(m_identity.busAddress, kByteDigits);
    uint8_t code;
    std::optional<std::string> data;
    const uint8_t stateBefore = m_values.state;
    if (text == kIdentifyText) {
        code = KFCMD_IDENTIFY;
        data = address;  // the address again, where an open reads it
    } else {
        if (text.size() < kArgumentsAt || text[0] != kMarker) return response;
        const auto commandAddress = HexAt(text, kCommandAddressAt, kByteDigits);
        const auto commandCode = HexAt(text, kCommandCodeAt, kByteDigits);
        if (!commandAddress || !commandCode || *commandAddress != m_identity.busAddress) return response;
        code = static_cast<uint8_t>(*commandCode);
        // The frame requests end without CR LF and are never answered.
        if (code == KFCMD_DOWNLOAD_FRAME_REQUEST || code == KFCMD_LIVE_FRAME_REQUEST) return response;
        if (text.size() < kArgumentsAt + kLineEnd.size() || !text.ends_with(kLineEnd)) return response;
        data = Execute(code, text.substr(kArgumentsAt, text.size() - kArgumentsAt - kLineEnd.size()));
        if (!data) return response;
    }

    KFAnswer answer;
    std::string status(kDone), echo = Hex(code, kByteDigits);
    bool silence = false;
    size_t truncateTo = std::string::npos, fillTo = 0;
    for (KFRule& rule : m_rules) {
        if (rule.times == 0 || (rule.code != KFRule::kAnyCode && rule.code != code)) continue;
        if (rule.times > 0) --rule.times;
        switch (rule.fault) {
        case KFFault::Silence: silence = true; break;
        case KFFault::Status: status = rule.text; break;
        case KFFault::Data: data = rule.text; break;
        case KFFault::WrongCode:
            echo = rule.text.empty() ? Hex(static_cast<uint8_t>(code + 1), kByteDigits) : rule.text;
            break;
        case KFFault::Late: answer.delayMs = rule.delayMs; break;
        case KFFault::OtherAddress: answer.otherAddress = true; break;
        case KFFault::Truncate: truncateTo = rule.length; break;
        case KFFault::Fill: fillTo = rule.length; break;
        }
    }
    if (!silence) {
        std::string body = kMarker + address + status + echo + *data;
        if (fillTo > body.size() + kLineEnd.size()) body.append(fillTo - body.size() - kLineEnd.size(), '0');
        answer.text = body + std::string(kLineEnd);
        if (truncateTo < answer.text.size()) answer.text.resize(truncateTo);
        response.replies.push_back(std::move(answer));
    }
    if (m_values.announceStates && m_values.state != stateBefore)
        response.announcements.push_back(Announcement(m_identity.busAddress, kStateAnnouncement, m_values.state));
    return response;
}

void CSimKFModel::EndRecording() {
    // The frames to record were recorded, numbered on from the first frame.
    KFValues& v = m_values;
    v.lastFrame = v.sessionFrames > 0 ? v.firstFrame + v.sessionFrames - 1 : v.firstFrame;
    v.state = kfstate::kStopped;
}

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
            v.rateIndex = 0;
            v.rate = f[1];
            return done;
        }
        if (Fields(arguments, {kByteDigits, kByteDigits, kByteDigits, kWordDigits}, f) ||
            Fields(arguments, {kByteDigits, kByteDigits, kByteDigits, kShortDigits}, f)) {
            v.rateIndex = static_cast<uint8_t>(f[0]);
            return done;
        }
        return std::nullopt;
    case KFCMD_EXPOSURE:
        if (Fields(arguments, {kByteDigits}, f) && (f[0] == kExposureFirst || f[0] == kExposureSecond))
            return Hex(f[0], kByteDigits) + Hex(v.exposureUs[f[0] - 1], kShortDigits);
        if (!Fields(arguments, {kByteDigits, kShortDigits}, f) || (f[0] != kExposureFirst && f[0] != kExposureSecond))
            return std::nullopt;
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
        if (v.state == kfstate::kRecording) EndRecording();
        v.state = kfstate::kStopped;
        return done;
    case KFCMD_READY: v.state = kfstate::kReady; return done;
    case KFCMD_RECORD:
        if (v.state == kfstate::kReady) {
            v.state = kfstate::kRecording;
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
        uint32_t& field = code == KFCMD_IP_ADDRESS ? v.ipAddress : v.subnetMask;
        if (query) return Hex(field, kWordDigits);
        if (!Fields(arguments, {kWordDigits}, f)) return std::nullopt;
        field = f[0];
        return done;
    }
    case KFCMD_GET_TEMPERATURE:
        if (!query) return std::nullopt;
        return Hex(static_cast<uint8_t>(v.temperature), kByteDigits);
    case KFCMD_CAMERA_ID: {
        if (query) return Hex(m_identity.busAddress, kByteDigits) + kQuote + m_identity.name + kQuote;
        // The address again, then the name in quotes.
        const size_t open = arguments.find(kQuote), close = arguments.rfind(kQuote);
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
        v.netPerformance = {static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1])};
        return done;
    case KFCMD_LIVE_FRAME_SIZE:
        // Eight zero digits, the width, the height, the ending.
        if (!Fields(arguments, {kWordDigits, kShortDigits, kShortDigits, kByteDigits}, f)) return std::nullopt;
        v.liveWidth = static_cast<uint16_t>(f[1]);
        v.liveHeight = static_cast<uint16_t>(f[2]);
        v.liveEnding = static_cast<uint8_t>(f[3]);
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
        if (!v.sensorSizeInReply) return Hex(0, kByteDigits);
        return Hex(0, kByteDigits) + Hex(v.maxWidth, kShortDigits) + Hex(v.maxHeight, kShortDigits);
    default:
        // Every other command (attach, time, date, reset, abort, the formats and
        // limits of open) is acknowledged; the log keeps what it said.
        return done;
    }
}

}  // namespace qvsim
