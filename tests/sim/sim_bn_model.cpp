/*
 * Turns one received text into the datagrams a BN camera sends back, and keeps the camera's state
 * between texts. Answer logs the text, sorts out the broadcasts and the frame transfer, and passes
 * other commands to Execute, whose data becomes a reply through ShapeReply. A transfer is pulled
 * by its receiver: StartTransfer prepares the frame and sends the first chunk, and each
 * acknowledgement makes NextChunk send one more step. The public methods of the model take one
 * mutex, so a test may change values while another thread calls Answer; the private ones expect it
 * to be held already.
 */
#include "tests/sim/sim_bn_model.h"

#include <algorithm>

#include "ports/common/text_commands.h"

namespace qvsim {
namespace {

constexpr std::string_view kAttachBroadcastText = "0102\r\n";
// Every reply of these cameras carries status 01; the state query's busy test
// takes anything else for a busy camera.
constexpr std::string_view kBnDone = "01";
constexpr size_t kCodeChars = 2;
// The frame transfer texts, after "#" and the address.
constexpr std::string_view kTransferWord = "DLF ";
constexpr std::string_view kTransferEnd = " U";
constexpr std::string_view kTransferAck = "DLF U";
// "#01WBL" splits into the code "WB" and the argument "L", so white balance passes through the
// same parsing as the commands with hexadecimal codes.
constexpr std::string_view kWhiteBalanceCode = "WB";
// Sub-commands and fixed arguments of the BN texts.
constexpr std::string_view kAttachArgument = "02";
constexpr std::string_view kPostTriggerSelect = "02";
constexpr std::string_view kLiveArgument = "02";
constexpr std::string_view kReadyArgument = "01", kTriggerArgument = "FF";
constexpr std::string_view kWhiteBalanceArgument = "L";
// What the white-balance reply carries before its gains at 9.
constexpr std::string_view kWhiteBalanceLead = "L0";
constexpr size_t kTimeDigits = 6;                      // hh mm ss, or month day year
constexpr uint32_t kSplitRows = 144, kFullRows = 384;  // rows of a split and of a whole frame
constexpr uint8_t kFillByte = 0xE7;                    // bytes past the frame in an oversize or extra chunk

bool IsHexCode(std::string_view code) { return HexAt(code, 0, kCodeChars).has_value(); }

}  // namespace

// Wire bytes 0 to 3 are bytes 0 and 1 of row 0, then bytes 0 and 1 of row 1; wire bytes 4 to 7 are
// bytes 2 and 3 of the same two rows.
std::vector<uint8_t> InterleaveRowPairs(const std::vector<uint8_t>& rows) {
    constexpr size_t kPairBytes = 2 * kBnRowBytes;
    const size_t pairs = (rows.size() + kPairBytes - 1) / kPairBytes;
    std::vector<uint8_t> wire(pairs * kPairBytes, 0);
    // Reads past the input give 0, so a last pair that is not full can be built without reading
    // outside `rows`.
    auto at = [&](size_t row, size_t column) -> uint8_t {
        const size_t i = row * kBnRowBytes + column;
        return i < rows.size() ? rows[i] : 0;
    };
    for (size_t j = 0; j < pairs; ++j) {
        for (size_t k = 0; k < kBnRowBytes / 2; ++k) {
            uint8_t* group = wire.data() + j * kPairBytes + 4 * k;
            group[0] = at(2 * j, 2 * k);
            group[1] = at(2 * j, 2 * k + 1);
            group[2] = at(2 * j + 1, 2 * k);
            group[3] = at(2 * j + 1, 2 * k + 1);
        }
    }
    // The buffer was rounded up to whole pairs; the wire must be as long as the frame. 144 rows
    // are 73728 bytes, exactly 72 pairs, and nothing is cut.
    wire.resize(rows.size());
    return wire;
}

BNFrame MakeBNFrame(uint32_t rowCount, uint32_t seed, bool colour, uint16_t frameNumber) {
    BNFrame frame;
    frame.rows.resize(static_cast<size_t>(rowCount) * kBnRowBytes);
    for (size_t i = 0; i < frame.rows.size(); ++i) {
        const size_t row = i / kBnRowBytes, column = i % kBnRowBytes;
        // The sum is kept modulo 256: row 1, column 2, seed 3 gives 10 + 3 + 51 + 0 = 64. Without
        // the product term, row 5 would be row 0 moved by three columns (5 * 3 = 3 * 5), and a
        // misplaced row could pass for a shifted one. Seeds 256 apart give the same bytes.
        frame.rows[i] = static_cast<uint8_t>(column * 5 + row * 3 + seed * 17 + ((column * row) >> 5));
    }
    frame.borderHost = HostBorder({.sensorType = colour ? border::kColour : border::kMonochrome,
                                   .frameNumber = frameNumber,
                                   .width = static_cast<uint16_t>(kBnRowBytes),
                                   .height = static_cast<uint16_t>(rowCount)});
    return frame;
}

BNIdentity CSimBNModel::Identity() const {
    std::lock_guard lock(m_mutex);
    return m_identity;
}

// Replaces the whole identity, a name set by the camera ID command included. From then on
// addressed texts must carry the new bus address to be answered.
void CSimBNModel::SetIdentity(const BNIdentity& identity) {
    std::lock_guard lock(m_mutex);
    m_identity = identity;
}

BNValues CSimBNModel::Values() const {
    std::lock_guard lock(m_mutex);
    return m_values;
}

// `change` runs with the mutex held, so several values change as one step for Answer. It must not
// call the model's own locking methods: the mutex is not recursive.
void CSimBNModel::Change(const std::function<void(BNValues&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_values);
}

// A frame already held under this number is replaced. The frame range the camera reports is not
// touched; a test that needs it to match sets it through Change.
void CSimBNModel::SetFrame(uint32_t absoluteFrame, BNFrame frame) {
    std::lock_guard lock(m_mutex);
    m_frames[absoluteFrame] = std::move(frame);
    m_values.holdsRecording = true;
}

void CSimBNModel::FillFrames(uint32_t first, uint32_t count) {
    std::lock_guard lock(m_mutex);
    // The split is read now; changing it later does not resize frames already made.
    const uint32_t rows = m_values.split != 0 ? kSplitRows : kFullRows;
    const bool colour = m_identity.cameraType == BNIdentity::kColourCamera;
    // The map keeps the full frame number, while the border carries its low 16 bits: frame 65537
    // has 1 in its border.
    for (uint32_t n = first; n < first + count; ++n)
        m_frames[n] = MakeBNFrame(rows, n, colour, static_cast<uint16_t>(n));
    if (count > 0) m_values.holdsRecording = true;
}

// At least 1, because StartTransfer divides by it. Set it between transfers: the number of chunks
// is fixed at the start, but NextChunk reads the size again for each offset.
void CSimBNModel::SetChunkBytes(size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_chunkBytes = std::max<size_t>(bytes, 1);
}

void CSimBNModel::Script(const TextRule& rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(rule);
}

// Takes effect from the next transfer; one under way works on its own copy of the rules.
void CSimBNModel::ScriptTransfer(const DlfRule& rule) {
    std::lock_guard lock(m_mutex);
    m_transferRules.push_back(rule);
}

// Faults already copied into a running transfer stay with it until another transfer replaces it.
void CSimBNModel::ClearScript() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    m_transferRules.clear();
}

// While silent, texts are still logged but change nothing. An open transfer is kept, so after
// Speak the next acknowledgement goes on where it stopped.
void CSimBNModel::GoSilent() {
    std::lock_guard lock(m_mutex);
    m_silent = true;
}

void CSimBNModel::Speak() {
    std::lock_guard lock(m_mutex);
    m_silent = false;
}

std::vector<BNLogEntry> CSimBNModel::Log() const {
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::string> CSimBNModel::Texts() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& entry : m_log) texts.push_back(entry.text);
    return texts;
}

// Clears the texts only; the transfer counts and the datagrams per transfer keep running.
void CSimBNModel::ClearLog() {
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

// Counts requests with a valid frame number, also those left unanswered because the frame is not
// held or a NoFrame rule applies.
size_t CSimBNModel::TransfersStarted() const {
    std::lock_guard lock(m_mutex);
    return m_started;
}

size_t CSimBNModel::TransfersFinished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::vector<size_t> CSimBNModel::DatagramsPerTransfer() const {
    std::lock_guard lock(m_mutex);
    return m_datagramsPerTransfer;
}

BNResponse CSimBNModel::Answer(std::string_view text, uint32_t sender, uint16_t senderPort) {
    std::lock_guard lock(m_mutex);
    // Logged before the silence test and before parsing, so a test also sees the texts the camera
    // ignored.
    m_log.push_back({std::string(text), sender, senderPort, std::chrono::steady_clock::now()});
    BNResponse response;
    if (m_silent) return response;

    const std::string address = Hex(m_identity.busAddress, kByteDigits);
    // The two broadcast texts carry neither marker nor bus address, so they have to be matched
    // before the address check below, which would drop them.
    if (text == kIdentifyText) {
        if (auto reply = ShapeReply(m_rules, KFCMD_IDENTIFY, address, std::string(kBnDone), "54", address))
            response.replies.push_back(std::move(*reply));
        return response;
    }
    if (text == kAttachBroadcastText) {
        // Type code 4 and firmware 12 give "0412": the first is hexadecimal, the second decimal.
        const std::string data = Hex(m_identity.typeCode, kByteDigits) + Decimal(m_identity.firmware, kByteDigits);
        if (auto reply = ShapeReply(m_rules, KFCMD_ATTACH_TO_CAMERA, address, std::string(kBnDone), "01", data))
            response.replies.push_back(std::move(*reply));
        return response;
    }
    if (text.size() < kArgumentsAt || text[0] != kTextMarker) return response;
    const auto commandAddress = HexAt(text, kCommandAddressAt, kByteDigits);
    if (!commandAddress || *commandAddress != m_identity.busAddress) return response;

    // The frame transfer: no CR LF, not answered with a reply text.
    const std::string_view afterAddress = text.substr(kCommandCodeAt);
    // Must come before the test for a request: "DLF U" also begins with "DLF " and ends with " U",
    // sharing one space, and the length computed for its number would wrap below zero.
    if (afterAddress == kTransferAck) {
        // An acknowledgement from another address or port, or one after the border, gets no answer
        // and does not move the transfer on.
        if (m_transfer && !m_transfer->done && m_transfer->sender == sender && m_transfer->port == senderPort) {
            NextChunk(*m_transfer, response);
            // The last entry belongs to the open transfer, since StartTransfer adds an entry and
            // replaces the transfer together. A lost chunk adds 0.
            m_datagramsPerTransfer.back() += response.replies.size();
        }
        return response;
    }
    if (afterAddress.starts_with(kTransferWord) && afterAddress.ends_with(kTransferEnd)) {
        // From "DLF 12 U", 8 characters, the word takes 4 and the end 2, which leaves "12".
        const std::string_view number =
            afterAddress.substr(kTransferWord.size(), afterAddress.size() - kTransferWord.size() - kTransferEnd.size());
        // Nine digits reach at most 999999999, which fits the 32-bit frame number.
        if (number.empty() || number.size() > 9 || !DecimalAt(number, 0, number.size())) return response;
        StartTransfer(*DecimalAt(number, 0, number.size()), sender, senderPort, response);
        return response;
    }

    // The length test keeps the line end from overlapping the code; without it the argument length
    // below could wrap.
    if (!text.ends_with(kTextLineEnd) || text.size() < kArgumentsAt + kTextLineEnd.size()) return response;
    const std::string code(text.substr(kCommandCodeAt, kCodeChars));
    const std::string_view arguments = text.substr(kArgumentsAt, text.size() - kArgumentsAt - kTextLineEnd.size());
    // The command takes effect here, before any scripted rule shapes the reply, so a rule that
    // alters or withholds the reply does not undo it.
    const std::optional<std::string> data = Execute(code, arguments);
    if (!data) return response;
    // "WB" is not hexadecimal, so its rules use 0x100, which no two-digit code can reach. Execute
    // has already refused other codes that are not hexadecimal.
    const int ruleCode = IsHexCode(code) ? static_cast<int>(*HexAt(code, 0, kCodeChars)) : kBnWhiteBalanceCode;
    if (auto reply = ShapeReply(m_rules, ruleCode, address, std::string(kBnDone), code, *data))
        response.replies.push_back(std::move(*reply));
    return response;
}

// With first frame 0 and 100 session frames the last is 99. A session of 0 frames gives a range of
// the first frame alone, where the subtraction would put the last before it.
void CSimBNModel::EndRecording() {
    BNValues& v = m_values;
    v.lastFrame = static_cast<uint16_t>(v.sessionFrames > 0 ? v.firstFrame + v.sessionFrames - 1 : v.firstFrame);
    v.state = bnstate::kRecorded;
    v.holdsRecording = true;
}

// Gives the data of the reply: `done` is a reply without data, nullopt no reply at all. Arguments
// that do not fit a command get nullopt and leave the values as they were. Needs the mutex held.
std::optional<std::string> CSimBNModel::Execute(std::string_view code, std::string_view arguments) {
    BNValues& v = m_values;
    const std::string done;
    const bool query = arguments.empty();
    std::vector<uint32_t> f;
    if (code == kWhiteBalanceCode) {
        if (arguments != kWhiteBalanceArgument) return std::nullopt;
        return std::string(kWhiteBalanceLead) + Hex(v.whiteBalance[0], kShortDigits) +
               Hex(v.whiteBalance[1], kShortDigits) + Hex(v.whiteBalance[2], kShortDigits);
    }
    const auto number = HexAt(code, 0, kCodeChars);
    if (!number) return std::nullopt;
    // A decimal argument of two digits ("%02d" texts).
    auto decimalArgument = [&](uint8_t& field) -> std::optional<std::string> {
        if (query) return Hex(field, kByteDigits);
        const auto value = arguments.size() == kByteDigits ? DecimalAt(arguments, 0, kByteDigits) : std::nullopt;
        if (!value) return std::nullopt;
        field = static_cast<uint8_t>(*value);
        return done;
    };
    switch (*number) {
    case KFCMD_ATTACH_TO_CAMERA:
        if (!query && arguments != kAttachArgument) return std::nullopt;
        return Hex(m_identity.typeCode, kByteDigits) + Decimal(m_identity.firmware, kByteDigits);
    case KFCMD_TRIGGER_POSITION:
        if (!arguments.starts_with(kPostTriggerSelect)) return std::nullopt;
        // The selector alone is the query, and more digits after it are the value to set: "020063"
        // stores 99.
        if (arguments == kPostTriggerSelect) return std::string(kPostTriggerSelect) + Hex(v.postTrigger, kShortDigits);
        if (!Fields(arguments.substr(kPostTriggerSelect.size()), {kShortDigits}, f)) return std::nullopt;
        v.postTrigger = static_cast<uint16_t>(f[0]);
        return done;
    case KFCMD_GET_FRAME_RATE_INFO:
        if (!query) return std::nullopt;
        // The leading byte only fills positions 7 and 8, so that the rate starts at 9.
        return Hex(0, kByteDigits) + Hex(v.highestRate, kWordDigits);
    case KFCMD_FRAME_RATE: return decimalArgument(v.rateIndex);
    case KFCMD_EXPOSURE:
        // A selector alone asks and a selector with a value sets. It must be one of the two known
        // ones before it is used, less 1, as an index into the two exposure times.
        if (Fields(arguments, {kByteDigits}, f) && (f[0] == kExposureFirst || f[0] == kExposureSecond))
            return Hex(f[0], kByteDigits) + Hex(v.exposureUs[f[0] - 1], kShortDigits);
        if (!Fields(arguments, {kByteDigits, kShortDigits}, f) || (f[0] != kExposureFirst && f[0] != kExposureSecond))
            return std::nullopt;
        v.exposureUs[f[0] - 1] = static_cast<uint16_t>(f[1]);
        return done;
    case KFCMD_TIME:
    case KFCMD_DATE:
        // Only the form is checked, six decimal digits; the camera keeps no clock, and the log is
        // where a test finds the value.
        if (arguments.size() != kTimeDigits || !DecimalAt(arguments, 0, kTimeDigits)) return std::nullopt;
        return done;
    case KFCMD_SESSION_ID:
        if (!Fields(arguments, {kByteDigits}, f)) return std::nullopt;
        v.sessionId = static_cast<uint8_t>(f[0]);
        return done;
    case KFCMD_SESSION_LENGTH:
        // Frames to record at 7, four digits not read, the capacity at 15.
        if (query) return Hex(v.sessionFrames, kShortDigits) + Hex(0, kShortDigits) + Hex(v.capacity, kShortDigits);
        if (!Fields(arguments, {kShortDigits}, f)) return std::nullopt;
        v.sessionFrames = static_cast<uint16_t>(f[0]);
        return done;
    case KFCMD_STOP:
        if (!query) return std::nullopt;
        // Only a triggered recording gets a new frame range. Stopping live or armed keeps the old
        // range, and in the other states the command is acknowledged without effect.
        if (v.state == bnstate::kTriggered) {
            EndRecording();
        } else if (v.state == bnstate::kLive || v.state == bnstate::kArmed) {
            v.state = v.holdsRecording ? bnstate::kRecorded : bnstate::kIdle;
        }
        return done;
    case KFCMD_LIVE:
        if (arguments != kLiveArgument) return std::nullopt;
        v.state = bnstate::kLive;
        return done;
    case KFCMD_READY:
        // Arms from whatever state the camera is in, without closing a recording that was
        // triggered.
        if (arguments == kReadyArgument) {
            v.state = bnstate::kArmed;
            return done;
        }
        if (arguments != kTriggerArgument) return std::nullopt;
        if (v.state == bnstate::kArmed) {
            v.state = bnstate::kTriggered;
            // Ends within the same command, so a state query never finds the camera triggered in
            // between.
            if (v.stopsAtTrigger) EndRecording();
        } else if (v.state == bnstate::kTriggered && v.stopsAtTrigger) {
            EndRecording();
        }
        return done;
    case KFCMD_GET_CAMERA_STATE:
        if (!query) return std::nullopt;
        return Hex(v.state, kByteDigits);
    case KFCMD_GET_FRAME_NUMBER_RANGE:
        if (!query) return std::nullopt;
        return Hex(v.firstFrame, kShortDigits) + Hex(v.lastFrame, kShortDigits);
    case KFCMD_GET_CAMERA_TYPE:
        if (!query) return std::nullopt;
        return Hex(m_identity.cameraType, kByteDigits);
    case KFCMD_IP_ADDRESS:
    case KFCMD_SUBNET_MASK: {
        // Only the stored value changes; the network camera goes on using the address it was built
        // with.
        uint32_t& field = *number == KFCMD_IP_ADDRESS ? v.ipAddress : v.subnetMask;
        if (query) return Hex(field, kWordDigits);
        if (!Fields(arguments, {kWordDigits}, f)) return std::nullopt;
        field = f[0];
        return done;
    }
    case KFCMD_GET_SESSION_LENGTH:
        if (!query) return std::nullopt;
        return Hex(v.capacity, kShortDigits);
    case KFCMD_CAMERA_ID: {
        if (query) return Hex(m_identity.busAddress, kByteDigits) + kQuote + m_identity.name + kQuote;
        const size_t open = arguments.find(kQuote), close = arguments.rfind(kQuote);
        // Wants two hexadecimal digits, a quote right after them and another as the last
        // character: in 01"Cam A" the quotes stand at 2 and 8. A text without quotes fails because
        // the search result is not 2. The digits are checked but not stored; only the name
        // changes.
        if (!HexAt(arguments, 0, kByteDigits) || open != kByteDigits || close == open || close + 1 != arguments.size())
            return std::nullopt;
        m_identity.name = std::string(arguments.substr(open + 1, close - open - 1));
        return done;
    }
    case KFCMD_DATAGRAM_SIZE:
    case KFCMD_TRIGGER_DELAY: {
        // The datagram size is stored for queries alone; the chunks follow SetChunkBytes.
        uint16_t& field = *number == KFCMD_DATAGRAM_SIZE ? v.datagramSize : v.triggerDelay;
        if (query) return Hex(field, kShortDigits);
        if (!Fields(arguments, {kShortDigits}, f)) return std::nullopt;
        field = static_cast<uint16_t>(f[0]);
        return done;
    }
    case KFCMD_RESET:
        if (!query) return std::nullopt;
        // The frames themselves stay in the model and can still be transferred after a reset, and
        // settings such as rate and split are kept.
        v.state = bnstate::kIdle;
        v.firstFrame = v.lastFrame = 0;
        v.holdsRecording = false;
        return done;
    case KFCMD_SPLIT_FRAME_SELECT: return decimalArgument(v.split);
    case KFCMD_SET_VIDEO_OUTPUT: return decimalArgument(v.videoOutput);
    case KFCMD_SELECT_VIDEO_OUTPUT:
        if (query) return Hex(v.hdmi, kByteDigits);
        if (!Fields(arguments, {kByteDigits}, f)) return std::nullopt;
        v.hdmi = static_cast<uint8_t>(f[0]);
        return done;
    default:
        // Every other command is acknowledged; the log keeps what it said.
        return done;
    }
}

void CSimBNModel::StartTransfer(uint32_t frame, uint32_t sender, uint16_t port, BNResponse& response) {
    ++m_started;
    m_datagramsPerTransfer.push_back(0);
    // A new request drops the open transfer, whoever asked for it, even when the new one then goes
    // unanswered.
    m_transfer.reset();
    Transfer transfer;
    // Each rule is spent once per transfer and copied, so it holds for the whole transfer although
    // its count may now be 0. With `times` 2 it covers the next two transfers; kAlways is negative
    // and is not counted down.
    for (DlfRule& rule : m_transferRules) {
        if (rule.times == 0) continue;
        if (rule.times > 0) --rule.times;
        transfer.rules.push_back(rule);
    }
    const auto found = m_frames.find(frame);
    const bool unanswered = std::any_of(transfer.rules.begin(), transfer.rules.end(),
                                        [](const DlfRule& rule) { return rule.fault == DlfFault::NoFrame; });
    if (found == m_frames.end() || unanswered) return;
    transfer.sender = sender;
    transfer.port = port;
    transfer.wire = InterleaveRowPairs(found->second.rows);
    transfer.border = WireBorder(found->second.borderHost);
    // Rounded up: 384 rows, 196608 bytes, make 8 chunks of 24576, and 144 rows make 3. An empty
    // frame still sends one empty chunk before its border.
    transfer.chunks = std::max<size_t>((transfer.wire.size() + m_chunkBytes - 1) / m_chunkBytes, 1);
    m_transfer = std::move(transfer);
    NextChunk(*m_transfer, response);
    m_datagramsPerTransfer.back() += response.replies.size();
}

// Sends the step that is due: a chunk, the scripted extra chunk, or the border. Adds at most one
// reply, and none where a rule withholds it.
void CSimBNModel::NextChunk(Transfer& transfer, BNResponse& response) {
    auto rule = [&](DlfFault fault, size_t chunk) -> const DlfRule* {
        for (const DlfRule& r : transfer.rules)
            if (r.fault == fault && r.chunk == chunk) return &r;
        return nullptr;
    };
    auto anyRule = [&](DlfFault fault) -> const DlfRule* {
        for (const DlfRule& r : transfer.rules)
            if (r.fault == fault) return &r;
        return nullptr;
    };
    // Counts what was asked for, not what was sent, so after a lost chunk the next acknowledgement
    // brings the following one. With 3 chunks, indexes 0 to 2 are chunks and 3 is the border, or 4
    // when an extra chunk comes first.
    const size_t index = transfer.sent++;
    TextAnswer answer;
    // Trickle replaces the normal course and the other faults handled below. With 100 bytes and
    // `chunk` 3 it sends bytes 0 to 99, 100 to 199 and 200 to 299, then nothing; it never reaches
    // the border, so the transfer does not count as finished.
    if (const DlfRule* trickle = anyRule(DlfFault::Trickle)) {
        if (index >= trickle->chunk) return;
        const size_t bytes = std::max<size_t>(trickle->bytes, 1);
        const size_t from = std::min(index * bytes, transfer.wire.size());
        const size_t to = std::min(from + bytes, transfer.wire.size());
        answer.text.assign(transfer.wire.begin() + static_cast<std::ptrdiff_t>(from),
                           transfer.wire.begin() + static_cast<std::ptrdiff_t>(to));
        answer.text.resize(bytes, static_cast<char>(kFillByte));
        answer.delayMs = trickle->delayMs;
        response.replies.push_back(std::move(answer));
        return;
    }
    if (index < transfer.chunks) {
        const size_t from = index * m_chunkBytes;
        // The last chunk may be shorter: at 10000 bytes a chunk, 196608 bytes end with one of
        // 6608.
        const size_t to = std::min(from + m_chunkBytes, transfer.wire.size());
        answer.text.assign(transfer.wire.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                           transfer.wire.begin() + static_cast<std::ptrdiff_t>(to));
        if (rule(DlfFault::LoseChunk, index)) return;
        // Only ever lengthens: a rule whose size is not above the chunk's own leaves the chunk as
        // it is.
        if (const DlfRule* oversize = rule(DlfFault::OversizeChunk, index);
            oversize && oversize->bytes > answer.text.size())
            answer.text.resize(oversize->bytes, static_cast<char>(kFillByte));
        if (rule(DlfFault::FromStranger, index)) answer.otherAddress = true;
        if (const DlfRule* delay = rule(DlfFault::Delay, index)) answer.delayMs = delay->delayMs;
        response.replies.push_back(std::move(answer));
        return;
    }
    const DlfRule* extra = anyRule(DlfFault::ExtraChunk);
    // The `chunk` of an extra rule is not looked at; its place is always right after the last
    // chunk.
    if (index == transfer.chunks && extra) {
        answer.text.assign(extra->bytes, static_cast<char>(kFillByte));
        response.replies.push_back(std::move(answer));
        return;
    }
    // The border ends the transfer; it is not acknowledged.
    transfer.done = true;
    // Counted before the NoBorder test, so a transfer whose border is withheld counts as finished
    // too.
    ++m_finished;
    if (anyRule(DlfFault::NoBorder)) return;
    answer.text.assign(transfer.border.begin(), transfer.border.end());
    if (const DlfRule* shortBorder = anyRule(DlfFault::ShortBorder)) answer.text.resize(shortBorder->bytes);
    // The border's delay is scripted under the number after the last chunk, 3 for a frame of 3
    // chunks, with or without an extra chunk.
    if (const DlfRule* delay = rule(DlfFault::Delay, transfer.chunks)) answer.delayMs = delay->delayMs;
    response.replies.push_back(std::move(answer));
}

}  // namespace qvsim
