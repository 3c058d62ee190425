// A simulated camera of the BN family: the camera behind the BN dialect of the
// text protocol, answering one received datagram with what it sends back. It
// knows nothing of sockets: the network camera (sim_bn_camera.h) puts it on UDP
// port 1025 of the test network, the in-process channel
// (in_process_bn_channel.h) behind a port's command and transfer channels.
//
// The texts are those of the KF cameras (sim_text.h) with BN widths: the reply
// status is "01" (what the state query's busy test expects), the echoed code is
// the command's two code characters ("WB" for "#AAWBL"). Values as the camera
// sends them:
//   01 attach     type code at 7 (2 hex), firmware at 9-10 (2 decimal digits)
//   04 "0402"     post-trigger frames at 9 (4)       05  highest rate at 9 (8)
//   06            rate index at 7 (2)                07 "0701"/"0702" exposure at 9 (4)
//   0E            frames to record at 7 (4), capacity at 15 (4)
//   40            state at 7 (2), the camera's own code 0-9
//   45            first frame at 7 (4), last frame at 11 (4)
//   48            1 colour, 2 monochrome at 7 (2)    51  capacity at 7 (4)
//   65            split at 7 (2)   68  video output at 7 (2)   6E  HDMI at 7 (2)
//   WBL           gains at 9, 13, 17 (4 each)        54  the address at 7 (2)
// Set commands ("%02d" decimal for 06, 65, 68) store what they carry.
//
// States (the camera's codes, which the BN transport reads as the driver's
// idle, live, recording, triggered and recording done): Reset (5F) 0 and the
// recording forgotten; Live (1A02) 1; Ready (1B01) 3, armed and waiting for the
// trigger; Trigger (1BFF) when armed 4 until the recording ends (at once when
// the test says so), then 5, the frames to record becoming the frame range,
// numbered on from the first frame. Stop (19) ends live and an unfinished
// recording: a triggered one as above, otherwise 5 when the camera holds
// recorded frames, else 0. 9 is what the camera reports during a download.
//
// The frame transfer: "#AADLF n U" (no CR LF) asks for absolute frame n; the
// camera answers with the first chunk of the frame's interleaved bytes; each
// "#AADLF U" from the same sender is answered by the next chunk, and the one
// after the last chunk by the 1024-byte border, big-endian. Rows go in pairs:
// each 1024 bytes carry two 512-byte rows as groups of four, two bytes of the
// first row then two of the second. Faults of the transfer are scriptable.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/sim_border.h"
#include "tests/sim/sim_text.h"

namespace qvsim {

struct BNIdentity {
    uint8_t busAddress = 0x01;
    uint8_t typeCode = 4;                    // attach reply: 4, 5 or 6
    uint8_t firmware = 12;                   // attach reply, two decimal digits
    uint8_t cameraType = kMonochromeCamera;  // query 48
    std::string name = "BN camera";

    static constexpr uint8_t kColourCamera = 1, kMonochromeCamera = 2;
};

// The camera's own state codes (query 40).
namespace bnstate {
constexpr uint8_t kIdle = 0, kLive = 1, kArmed = 3, kTriggered = 4, kRecorded = 5, kDownloading = 9;
}

struct BNValues {
    uint8_t state = bnstate::kLive;
    uint8_t split = 1;                                          // 65: not 0 = frames of 144 rows, 0 = 384 rows
    uint32_t highestRate = 2000;                                // 05
    uint8_t rateIndex = 6;                                      // 06
    std::array<uint16_t, 2> exposureUs{500, 500};               // 0701, 0702
    uint16_t sessionFrames = 100;                               // 0E
    uint16_t capacity = 1000;                                   // 0E at 15, 51
    uint16_t postTrigger = 99;                                  // 0402
    uint8_t videoOutput = 0;                                    // 68
    uint8_t hdmi = 0;                                           // 6E
    std::array<uint16_t, 3> whiteBalance{0x100, 0x100, 0x100};  // WBL
    uint16_t triggerDelay = 0;                                  // 5D
    uint16_t datagramSize = 0;                                  // 53
    uint8_t sessionId = 0;                                      // 0C
    uint16_t firstFrame = 0, lastFrame = 0;                     // 45
    uint32_t ipAddress = 0, subnetMask = 0xFFFFFF00;            // 4D, 4E
    bool stopsAtTrigger = false;                                // a trigger ends the recording at once
    bool holdsRecording = false;  // recorded frames held: set by a finished recording and the
                                  // frames a test gives, forgotten at a reset
};

// One frame as the camera holds it: rows of 512 bytes, in row order.
struct BNFrame {
    std::vector<uint8_t> rows;
    BorderBlock borderHost{};  // sent big-endian
};

// A frame of `rowCount` rows: bytes from the seed and the position (so rows and
// their order differ), border with width 512, height rowCount, frame number.
BNFrame MakeBNFrame(uint32_t rowCount, uint32_t seed, bool colour = false, uint16_t frameNumber = 0);
// The frame's bytes as the camera sends them: row pairs interleaved by groups
// of four bytes.
std::vector<uint8_t> InterleaveRowPairs(const std::vector<uint8_t>& rows);

constexpr size_t kBnRowBytes = 512;
constexpr size_t kBnChunkBytes = 24576;
constexpr uint16_t kBnCommandPort = 1025;
// Codes the rules use for the texts without a hexadecimal code.
constexpr int kBnWhiteBalanceCode = 0x100, kBnTransferCode = 0x101;

// Faults of one frame transfer.
enum class DlfFault {
    LoseChunk,      // chunk `chunk` is not sent (the transfer then waits for nothing)
    OversizeChunk,  // chunk `chunk` carries `bytes` bytes (padding past the frame)
    ExtraChunk,     // one more chunk of `bytes` bytes after the last one, before the border
    ShortBorder,    // the border datagram has `bytes` bytes
    NoBorder,       // the border is not sent
    Delay,          // chunk `chunk` (the border: chunk = chunk count) comes `delayMs` later
    FromStranger,   // chunk `chunk` comes from the camera's other address instead
    NoFrame,        // the request is not answered
    Trickle,        // every chunk carries `bytes` bytes (at least one) and comes `delayMs` after
                    // what asked for it; after `chunk` chunks the camera falls silent
};

struct DlfRule {
    static constexpr int kAlways = -1;
    DlfFault fault = DlfFault::LoseChunk;
    int times = 1;  // transfers it applies to; kAlways
    size_t chunk = 0;
    size_t bytes = 0;
    uint32_t delayMs = 0;
};

// What one received datagram makes the camera send back, in order.
struct BNResponse {
    std::vector<TextAnswer> replies;
};

struct BNLogEntry {
    std::string text;
    uint32_t sender = 0;
    uint16_t senderPort = 0;
    std::chrono::steady_clock::time_point at;
};

class CSimBNModel {
public:
    CSimBNModel() = default;
    explicit CSimBNModel(const BNIdentity& identity) : m_identity(identity) {}

    // The camera's answer to one datagram from sender:senderPort. The transfer
    // of a frame belongs to the sender and port that asked for it.
    BNResponse Answer(std::string_view text, uint32_t sender, uint16_t senderPort);

    // ---- identity, values and frames ----
    BNIdentity Identity() const;
    void SetIdentity(const BNIdentity& identity);
    BNValues Values() const;
    void Change(const std::function<void(BNValues&)>& change);
    void SetFrame(uint32_t absoluteFrame, BNFrame frame);
    // Frames first..first + count - 1 of the rows the split gives, seed = number.
    void FillFrames(uint32_t first, uint32_t count);
    void SetChunkBytes(size_t bytes);

    // ---- script ----
    void Script(const TextRule& rule);
    void ScriptTransfer(const DlfRule& rule);
    void ClearScript();
    void GoSilent();
    void Speak();

    // ---- log ----
    std::vector<BNLogEntry> Log() const;
    std::vector<std::string> Texts() const;  // texts alone, in order, transfer texts included
    void ClearLog();
    size_t TransfersStarted() const;
    size_t TransfersFinished() const;  // border sent
    // The chunks and border each transfer started so far sent, in order.
    std::vector<size_t> DatagramsPerTransfer() const;

private:
    struct Transfer {
        uint32_t sender = 0;
        uint16_t port = 0;
        std::vector<uint8_t> wire;  // interleaved frame bytes
        BorderBlock border{};       // big-endian
        size_t sent = 0;            // chunks sent
        size_t chunks = 0;
        std::vector<DlfRule> rules;  // the rules of this transfer
        bool done = false;
    };
    std::optional<std::string> Execute(std::string_view code, std::string_view arguments);
    void StartTransfer(uint32_t frame, uint32_t sender, uint16_t port, BNResponse& response);
    void NextChunk(Transfer& transfer, BNResponse& response);
    void EndRecording();

    mutable std::mutex m_mutex;
    BNIdentity m_identity;
    BNValues m_values;
    std::map<uint32_t, BNFrame> m_frames;
    size_t m_chunkBytes = kBnChunkBytes;
    std::vector<TextRule> m_rules;
    std::vector<DlfRule> m_transferRules;
    std::optional<Transfer> m_transfer;
    std::vector<BNLogEntry> m_log;
    size_t m_started = 0, m_finished = 0;
    std::vector<size_t> m_datagramsPerTransfer;
    bool m_silent = false;
};

}  // namespace qvsim
