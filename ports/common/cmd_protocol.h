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

inline constexpr uint8_t kCommandMarker = 1;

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
    RSP_OK = 0,
    RSP_IN_PROGRESS = 1,
    RSP_UNSUPPORTED = 2,
    RSP_INVALID_COMMAND = 3,
    RSP_OUT_OF_RANGE = 4,
    RSP_INVALID_PARAMETER = 5,
    RSP_INVALID_STATE = 6,
    RSP_TIMEOUT = 7,
    RSP_PROTOCOL_VERSION = 8,
    RSP_SLOW_ETHERNET = 9,
    RSP_ABORTED = 11,
    RSP_FLASH_BLOCK_WARNING = 129,
    RSP_FLASH_BLOCK_ERROR = 130,
    RSP_GENERIC_ERROR = 255,
};

// Command codes (command header byte 3).
enum : uint8_t {
    CMD_ENUMERATE = 0x01,
    CMD_GET_INFO = 0x02,
    CMD_SET_INFO = 0x03,
    CMD_ATTACH = 0x04,
    CMD_DETACH = 0x05,
    CMD_GET_PARAMETER = 0x06,
    CMD_SET_PARAMETER = 0x07,
    CMD_READ_LIVE_IMAGE = 0x09,
    CMD_READ_MEMORY = 0x0A,
    CMD_START_GRAB = 0x0B,
    CMD_STOP_GRAB = 0x0C,
    CMD_GET_TRIGGER_POSITION = 0x0D,
    CMD_GET_STATUS = 0x0E,
    CMD_SOFTWARE_TRIGGER = 0x0F,
    CMD_RESET = 0x10,
    CMD_STOP_READ = 0x12,
    CMD_OPEN_FLASH_MEMORY = 0x13,
    CMD_WRITE_FLASH_MEMORY = 0x14,
    CMD_READ_FLASH_MEMORY = 0x15,
    CMD_CLOSE_FLASH_MEMORY = 0x16,
    CMD_SET_IP_ADDRESS = 0x17,
    CMD_GET_HARDWARE_ERROR_CODE = 0x18,
    CMD_SET_CBGHS_MATRIX = 0x19,
    CMD_GET_ADDRESS_LIST = 0x1A,
    CMD_SET_CCMC = 0x1B,
    CMD_SET_LOOKUP_TABLE = 0x1C,
    CMD_SET_TNK_DNR = 0x1D,
    CMD_READ_VIDEO = 0x1E,
    CMD_SET_GATEWAY = 0x1F,
    CMD_SEND_PLAYBACK_VIDEO = 0x20,
    CMD_GET_VIDEO_PLAYBACK_STATUS = 0x21,
    CMD_GET_BROC_CONFIGURATION = 0x22,
    CMD_GET_REAL_TIME_CLOCK = 0x23,
    CMD_WIFI_SCAN = 0x24,
    CMD_WIFI_JOIN = 0x25,
    CMD_WIFI_DISCONNECT = 0x26,
    CMD_READ_TEMPERATURE = 0x27,
    CMD_READ_WIFI_PARAMETERS = 0x28,
    CMD_GET_INFO_STRUCTURE = 0xC0,
    CMD_SET_INFO_STRUCTURE = 0xC1,
    CMD_SET_DAC = 0xC2,
    CMD_GET_ADC = 0xC3,
    CMD_SET_ADC = 0xC4,
    CMD_GET_SENSOR_REGISTERS = 0xC5,
    CMD_SET_SENSOR_REGISTERS = 0xC6,
    CMD_FLASH_MEMORY_OPERATION = 0xC7,
    CMD_SET_SEGMENT = 0xC8,
    CMD_SET_SEGMENT_ADDRESS = 0xC9,
    CMD_DEBUG = 0xCA,
    CMD_FLUSH_SENSOR_DATA = 0xCB,
    CMD_GET_REGISTER = 0xCC,
    CMD_SET_REGISTER = 0xCD,
    CMD_SAVE_CONFIGURATION = 0xCF,
    CMD_GET_RECORDING_SEGMENT = 0xD0,
    CMD_READ_FRAME_TNK_DNR = 0xD1,
    CMD_GET_FIRMWARE_INFO = 0xD2,
    CMD_CONFIGURE_PIV_TIMING = 0xD3,
    CMD_CURRENT_CONDITIONS_CALIBRATION = 0xD4,
    CMD_READ_RAW_MEMORY_BLOCK = 0xD5,
    CMD_WRITE_RAW_MEMORY_BLOCK = 0xD6,
    CMD_SET_PLL_PHASE = 0xD7,
    CMD_SSD_STEPS_CONFIGURATION = 0xD8,
};

// Results of one command exchange of the Gigabit-Ethernet transports.
enum : int {
    GE_RC_OK = 0,
    GE_RC_DISCONNECTED = -1,
    GE_RC_ADAPTER_ENUM = -2,
    GE_RC_NO_ADAPTER = -3,
    GE_RC_SOCKET = -4,
    GE_RC_BIND = -5,
    GE_RC_SETSOCKOPT = -6,
    GE_RC_SENDTO = -7,
    GE_RC_SELECT = -8,
    GE_RC_RECVFROM = -9,
    GE_RC_TIMEOUT = -10,
    GE_RC_NO_SYNC = -11,
    GE_RC_STATUS = -12,
};

namespace qvport {

// Datagram length of each command as the camera expects it (header included).
// Commands that exist only as trace names have no row.
struct CommandLengthRow {
    uint8_t code;
    uint16_t length;
};

inline constexpr CommandLengthRow kCommandLengths[] = {
    {CMD_ENUMERATE, 8},
    {CMD_GET_INFO, 12},
    {CMD_SET_INFO, 20},
    {CMD_ATTACH, 8},
    {CMD_DETACH, 8},
    {CMD_GET_PARAMETER, 12},
    {CMD_SET_PARAMETER, 16},
    {CMD_READ_LIVE_IMAGE, 20},
    {CMD_READ_MEMORY, 44},
    {CMD_START_GRAB, 28},
    {CMD_STOP_GRAB, 8},
    {CMD_GET_TRIGGER_POSITION, 8},
    {CMD_GET_STATUS, 8},
    {CMD_SOFTWARE_TRIGGER, 8},
    {CMD_RESET, 8},
    {CMD_OPEN_FLASH_MEMORY, 24},
    {CMD_WRITE_FLASH_MEMORY, 2064},
    {CMD_READ_FLASH_MEMORY, 16},
    {CMD_CLOSE_FLASH_MEMORY, 8},
    {CMD_SET_IP_ADDRESS, 24},
    {CMD_GET_HARDWARE_ERROR_CODE, 8},
    {CMD_SET_CBGHS_MATRIX, 300},
    {CMD_GET_ADDRESS_LIST, 16},
    {CMD_SET_CCMC, 48},
    {CMD_SET_LOOKUP_TABLE, 2064},
    {CMD_SET_TNK_DNR, 28},
    {CMD_READ_VIDEO, 32},
    {CMD_SET_GATEWAY, 24},
    {CMD_SEND_PLAYBACK_VIDEO, 36},
    {CMD_GET_VIDEO_PLAYBACK_STATUS, 8},
    {CMD_GET_BROC_CONFIGURATION, 12},
    {CMD_GET_REAL_TIME_CLOCK, 8},
    {CMD_WIFI_SCAN, 8},
    {CMD_WIFI_JOIN, 74},
    {CMD_WIFI_DISCONNECT, 8},
    {CMD_READ_TEMPERATURE, 8},
    {CMD_READ_WIFI_PARAMETERS, 8},
    {CMD_GET_INFO_STRUCTURE, 8},
    {CMD_SET_INFO_STRUCTURE, 2056},
    {CMD_SET_DAC, 272},
    {CMD_GET_ADC, 8},
    {CMD_SET_ADC, 1292},
    {CMD_GET_SENSOR_REGISTERS, 8},
    {CMD_SET_SENSOR_REGISTERS, 268},
    {CMD_FLASH_MEMORY_OPERATION, 2060},
    {CMD_SET_SEGMENT, 1296},
    {CMD_DEBUG, 1044},
    {CMD_FLUSH_SENSOR_DATA, 8},
    {CMD_GET_REGISTER, 12},
    {CMD_SET_REGISTER, 16},
    {CMD_SAVE_CONFIGURATION, 12},
    {CMD_GET_RECORDING_SEGMENT, 16},
    {CMD_GET_FIRMWARE_INFO, 8},
    {CMD_CONFIGURE_PIV_TIMING, 48},
    {CMD_CURRENT_CONDITIONS_CALIBRATION, 1560},
    {CMD_READ_RAW_MEMORY_BLOCK, 24},
    {CMD_WRITE_RAW_MEMORY_BLOCK, 2072},
    {CMD_SET_PLL_PHASE, 16},
    {CMD_SSD_STEPS_CONFIGURATION, 1616},
};

// Lengths of the variants of a command.
inline constexpr uint16_t kSetInfoTextLength = 268;          // Set Info carrying a 256-byte text
inline constexpr uint16_t kFlashOperationSlowLength = 1448;  // Flash Memory Operation on the 10/100 link
inline constexpr uint16_t kWriteRawPartLength = 1048;        // each half of Write RAW Memory Block on 10/100
inline constexpr uint16_t kStepsPartLength = 816;            // each half of SSD Steps Configuration on 10/100

// The largest command and the largest answer any operation exchanges.
inline constexpr size_t kMaxCommandBytes = 2072;
inline constexpr size_t kMaxAnswerBytes = 2072;

// 0 for a code without a length row.
constexpr uint16_t CommandLength(uint8_t code) {
    for (const auto& row : kCommandLengths)
        if (row.code == code) return row.length;
    return 0;
}

// Time-outs handed to the command exchange count in units of 0.2 microseconds.
inline constexpr int kTimeout600ms = 3'000'000;
inline constexpr int kTimeout1s = 5'000'000;
inline constexpr int kTimeout1200ms = 6'000'000;
inline constexpr int kTimeout1600ms = 8'000'000;
inline constexpr int kTimeout2400ms = 12'000'000;
inline constexpr int kTimeout4s = 20'000'000;
inline constexpr int kTimeout6s = 30'000'000;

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
