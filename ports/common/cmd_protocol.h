// The binary command protocol of the Gigabit-Ethernet cameras: an 8-byte command
// header in front of every request, an 8-byte response header in front of every
// answer, little-endian throughout.
//
// Commands are built in a CCmdRecord and answers read from a CRspRecord, both by
// named byte offsets; an answer is read only where the camera actually sent bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/byte_order.h"

// Command header, bytes 0-7 of every request.
struct _CMD_HDR {
    uint8_t bMarker;    // 1, written by the transport when it sends
    uint8_t bReserved;  // 0
    uint8_t bFlags;     // CMDF_*
    uint8_t bCode;      // CMD_*
    uint16_t wLength;   // total bytes of the datagram, header included
    uint16_t wSeqId;    // stamped by the transport
};
static_assert(sizeof(_CMD_HDR) == 8);
static_assert(offsetof(_CMD_HDR, bFlags) == 2);
static_assert(offsetof(_CMD_HDR, bCode) == 3);
static_assert(offsetof(_CMD_HDR, wLength) == 4);
static_assert(offsetof(_CMD_HDR, wSeqId) == 6);

// Response header, bytes 0-7 of every answer; the answer's data follow from byte 8.
struct _RSP_HDR {
    uint8_t bStatus;  // RSP_*; 0 = success
    uint8_t bFlags;   // RSPF_*
    uint8_t bReserved;
    uint8_t bCode;     // echo of the command code
    uint16_t wLength;  // not looked at by the receiver
    uint16_t wSeqId;   // echo of the command's sequence id
};
static_assert(sizeof(_RSP_HDR) == 8);
static_assert(offsetof(_RSP_HDR, bCode) == 3);
static_assert(offsetof(_RSP_HDR, wSeqId) == 6);

namespace qvport {

// Byte offsets of the header fields, for code that works on raw datagrams.
inline constexpr size_t kHdrMarker = 0;
inline constexpr size_t kHdrFlags = 2;
inline constexpr size_t kHdrCode = 3;
inline constexpr size_t kHdrLength = 4;
inline constexpr size_t kHdrSeqId = 6;
inline constexpr size_t kRspStatus = 0;
inline constexpr size_t kRspFlags = 1;
inline constexpr size_t kHeaderBytes = 8;
inline constexpr size_t kWordBytes = 4;  // every payload word

inline constexpr uint8_t kCommandMarker = 1;

// Get Status answers with 16 bytes: the status at +8 and the camera state at
// +12. The status word a port reports (GetStatus2) carries the camera state
// in its upper half.
inline constexpr int kStatusAnswerBytes = 16;
inline constexpr size_t kStatusAnswerStatus = 8;
inline constexpr size_t kStatusAnswerState = 12;
inline constexpr int kStatusStateShift = 16;

}  // namespace qvport

// Command flags (command header byte 2).
enum : uint8_t {
    CMDF_IMAGE_OPTION = 0x01,
    CMDF_BASE = 0x08,
    CMDF_SPLIT_FIRST = 0x10,
    CMDF_SPLIT_SECOND = 0x20,
};

// Response flags (response header byte 1).
enum : uint8_t {
    RSPF_REBOOTED = 0x02,
};

// Response statuses (response header byte 0).
enum : uint8_t {
#define QV_ANSWER_STATUS(status, name, text) name = status,
#include "ports/common/answer_statuses.def"
#undef QV_ANSWER_STATUS
};

// Command codes (command header byte 3).
enum : uint8_t {
#define QV_BINARY_COMMAND(code, name, text, length, trace) name = code,
#include "ports/common/binary_commands.def"
#undef QV_BINARY_COMMAND
};

// Results of one command exchange of the Gigabit-Ethernet transports.
enum : int {
#define QV_EXCHANGE_RESULT(code, name, text) name = code,
#include "ports/common/exchange_results.def"
#undef QV_EXCHANGE_RESULT
};

namespace qvport {

// The status of a flash read (ReadFlashMemoryBlocks): the blocks were read, or,
// when the camera delivered them with a warning or an error, its answer status
// (RSP_FLASH_BLOCK_WARNING, RSP_FLASH_BLOCK_ERROR); anything else is a failure.
inline constexpr int kFlashBlocksRead = 1;

// What a traced command or answer shows after its header.
enum class RecordTrace : uint8_t { Payload, HeaderOnly };

// One command of binary_commands.def.
struct BinaryCommandRow {
    uint8_t code;
    const char* text;  // its name in trace lines
    uint16_t length;   // datagram length the camera expects, header included; 0: nothing sends it
    RecordTrace trace;
};

inline constexpr BinaryCommandRow kBinaryCommands[] = {
#define QV_BINARY_COMMAND(code, name, text, length, trace) {code, text, length, RecordTrace::trace},
#include "ports/common/binary_commands.def"
#undef QV_BINARY_COMMAND
};

// The index of a command code's row, -1 when the list lacks the code. (An index,
// not a pointer: the sanitizer build cannot compare pointers into the table in a
// constant expression.)
constexpr int FindBinaryCommand(int code) {
    for (int i = 0; i < static_cast<int>(std::size(kBinaryCommands)); ++i)
        if (kBinaryCommands[i].code == code) return i;
    return -1;
}

// From this code on the commands are the cameras' service commands, whose
// payloads are bulk data: one missing from the list is traced by its header too.
inline constexpr int kFirstServiceCommand = 0xC0;

// True when a record with this command code is traced by its header alone.
constexpr bool TracesHeaderOnly(uint8_t code) {
    const int row = FindBinaryCommand(code);
    return row >= 0 ? kBinaryCommands[row].trace == RecordTrace::HeaderOnly : code >= kFirstServiceCommand;
}

// The longest datagram either way on the 10/100 link: a command or answer that
// would be longer is cut to this, or split in two.
inline constexpr uint16_t kSlowLinkDatagramBytes = 1448;
// What one such answer carries behind its header.
inline constexpr uint32_t kSlowLinkAnswerData = kSlowLinkDatagramBytes - kHeaderBytes;

// Lengths of the variants of a command.
inline constexpr uint16_t kSetInfoTextLength = 268;                            // Set Info carrying a 256-byte text
inline constexpr uint16_t kFlashOperationSlowLength = kSlowLinkDatagramBytes;  // Flash Memory Operation on 10/100
inline constexpr uint16_t kWriteRawPartLength = 1048;  // each half of Write RAW Memory Block on 10/100
inline constexpr uint16_t kStepsPartLength = 816;      // each half of SSD Steps Configuration on 10/100

// The largest command and the largest answer any operation exchanges.
inline constexpr size_t kMaxCommandBytes = 2072;
inline constexpr size_t kMaxAnswerBytes = 2072;

// 0 for a code that nothing sends.
constexpr uint16_t CommandLength(uint8_t code) {
    const int row = FindBinaryCommand(code);
    return row >= 0 ? kBinaryCommands[row].length : 0;
}

// Time-outs handed to the command exchange count in units of 0.2 microseconds.
inline constexpr int kTimeout600ms = 3'000'000;
inline constexpr int kTimeout1s = 5'000'000;
inline constexpr int kTimeout1200ms = 6'000'000;
inline constexpr int kTimeout1600ms = 8'000'000;
inline constexpr int kTimeout2400ms = 12'000'000;
inline constexpr int kTimeout4s = 20'000'000;
inline constexpr int kTimeout6s = 30'000'000;
inline constexpr int kTimeout10s = 50'000'000;
inline constexpr int kTimeout24s = 120'000'000;

// One command datagram under construction: the header's code, flags and length
// filled, the payload zero until written.
class CCmdRecord {
public:
    explicit CCmdRecord(uint8_t code, uint8_t flags = 0) : CCmdRecord(code, CommandLength(code), flags) {}
    CCmdRecord(uint8_t code, uint16_t length, uint8_t flags) : m_bytes{} {
        m_bytes[kHdrCode] = code;
        m_bytes[kHdrFlags] = flags;
        SetLength(length);
    }

    uint8_t* Bytes() { return m_bytes.data(); }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    uint8_t Code() const { return m_bytes[kHdrCode]; }
    uint16_t Length() const { return LoadLE16(&m_bytes[kHdrLength]); }
    void SetFlags(uint8_t flags) { m_bytes[kHdrFlags] = flags; }
    void SetLength(uint16_t length) {
        StoreLE16(&m_bytes[kHdrLength], length <= kMaxCommandBytes ? length : kMaxCommandBytes);
    }

    // Writes inside the record only; the offsets are this code's own constants.
    void Put32(size_t offset, uint32_t value) {
        if (offset + 4 <= m_bytes.size()) StoreLE32(&m_bytes[offset], value);
    }
    void PutBytes(size_t offset, const void* data, size_t count) {
        if (offset <= m_bytes.size() && count <= m_bytes.size() - offset) memcpy(&m_bytes[offset], data, count);
    }
    uint32_t Get32(size_t offset) const { return offset + 4 <= m_bytes.size() ? LoadLE32(&m_bytes[offset]) : 0; }

private:
    std::array<uint8_t, kMaxCommandBytes> m_bytes;
};

// The buffer an answer is received into: `capacity` bytes offered to the
// exchange, of which `received` came from the camera.
class CRspRecord {
public:
    explicit CRspRecord(int capacity) : m_bytes{}, m_capacity(Clamp(capacity)), m_received(0) {}

    uint8_t* Bytes() { return m_bytes.data(); }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    int Capacity() const { return m_capacity; }
    int Received() const { return m_received; }
    void SetReceived(int received) { m_received = received < 0 ? 0 : (received > m_capacity ? m_capacity : received); }

    // True when the camera sent the bytes [offset, offset + count).
    bool Covers(size_t offset, size_t count) const {
        return offset <= static_cast<size_t>(m_received) && count <= static_cast<size_t>(m_received) - offset;
    }
    // Copies at most `count` of the bytes the camera sent from `offset` on into
    // `to`; the number copied (0 when the answer ends before `offset`).
    size_t CopyOut(size_t offset, void* to, size_t count) const {
        const size_t received = static_cast<size_t>(m_received);
        if (received <= offset) return 0;
        const size_t n = count < received - offset ? count : received - offset;
        memcpy(to, &m_bytes[offset], n);
        return n;
    }
    uint8_t Status() const { return m_bytes[kRspStatus]; }
    uint8_t Byte(size_t offset) const { return offset < m_bytes.size() ? m_bytes[offset] : 0; }
    uint16_t Load16(size_t offset) const { return offset + 2 <= m_bytes.size() ? LoadLE16(&m_bytes[offset]) : 0; }
    uint32_t Load32(size_t offset) const { return offset + 4 <= m_bytes.size() ? LoadLE32(&m_bytes[offset]) : 0; }

private:
    static int Clamp(int capacity) {
        return capacity < 0
                   ? 0
                   : (capacity > static_cast<int>(kMaxAnswerBytes) ? static_cast<int>(kMaxAnswerBytes) : capacity);
    }
    std::array<uint8_t, kMaxAnswerBytes> m_bytes;
    int m_capacity;
    int m_received;
};

}  // namespace qvport
