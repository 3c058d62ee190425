// Texts that name binary commands, answer statuses, exchange failures, port
// errors and driver parameters in trace lines. The port error texts also reach
// applications through QvGetHardwareError. Every text is kept exactly as the
// cameras' tools and existing logs show it, spelling included.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <span>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/trace.h"

namespace {

// One row of the sorts of list searched by FindText: a code and the text shown for it. Unlike a
// TraceTextRow, a row here must have a text, because LongestText measures each one without
// checking for null.
struct CodeText {
    // Signed, because the exchange results count down from -1 to -11 while the other lists use
    // zero and up.
    int code;
    // Points at a string literal, so it stays valid for the whole run and nobody frees it.
    const char* text;
};

// Binary command codes (code in the command header's fourth byte).
constexpr CodeText kORVCommandNames[] = {
    {0x01, "Enumerate"},
    {0x02, "Get Info"},
    {0x03, "Set Info"},
    {0x04, "Attach"},
    {0x05, "Detach"},
    {0x06, "Get Parameter"},
    {0x07, "Set Parameter"},
    {0x09, "Read Live Image"},
    {0x0A, "Read Memory"},
    {0x0B, "Start Grab"},
    {0x0C, "Stop Grab"},
    {0x0D, "Get Trigger Position"},
    {0x0E, "Get Status"},
    {0x0F, "Software Trigger"},
    {0x10, "Reset"},
    {0x12, "Stop Read"},
    {0x13, "Open Flash memory"},
    {0x14, "Write Flash memory"},
    {0x15, "Read Flash memory"},
    {0x16, "Close Flash Memory"},
    {0x17, "Set IP Address"},
    {0x18, "Get Hardware Error Code"},
    {0x19, "Set Contr/Bright/Gamma/Hue/Sat Matrix"},
    {0x1A, "Get P Address List"},
    {0x1B, "Set CCMC"},
    {0x1C, "Set Lookup Table"},
    {0x1D, "Set TNK/DNR"},
    {0x1E, "Read Video"},
    {0x1F, "Set Gateway"},
    {0x20, "Send Playback Video"},
    {0x21, "Get Video Playback Status"},
    {0x22, "Get BROC configuration"},
    {0x23, "Get Real Time Clock"},
    {0x24, "Wi-Fi Scan"},
    {0x25, "Wi-Fi Join"},
    {0x26, "Wi-Fi Disconnect"},
    {0x27, "Read Temperature"},
    {0x28, "Read Wi-Fi Parameters"},
    {0xC0, "Get Info Structure"},
    {0xC1, "Set Info Structure"},
    {0xC2, "Set DAC"},
    {0xC3, "Get ADC"},
    {0xC4, "Set ADC"},
    {0xC5, "Get Sensor Registers"},
    {0xC6, "Set Sensor Registers"},
    {0xC7, "Flash Memory Operation"},
    {0xC8, "Set Segment"},
    {0xC9, "Set Segment Address"},
    {0xCA, "Debug"},
    {0xCB, "Flush Sensor Data"},
    {0xCC, "Get Register"},
    {0xCD, "Set Register"},
    {0xCF, "Save Configuration"},
    {0xD0, "Get recording Segment"},
    {0xD1, "Read Frame TNK/DNR"},
    {0xD2, "Get Firmware Info"},
    {0xD3, "Configure PIV Timing"},
    {0xD4, "Current Conditions Calibration"},
    {0xD5, "Read RAW Memory Block"},
    {0xD6, "Write RAW Memory Block"},
    {0xD7, "Set PLL Phase"},
    {0xD8, "SSD Steps Configuration"},
};
// A row dropped or added by accident stops the build here, so a deliberate change has to update
// this count too. It does not notice a code entered twice; FindText would then return the earlier
// row. Codes in the gaps, such as 0x08, 0x11 and 0xCE, get the hexadecimal fallback.
static_assert(std::size(kORVCommandNames) == 62);

// Status of a binary answer.
constexpr CodeText kORVStatusTexts[] = {
    {0, "OK NO Error"},
    {1, "Command in Progress..."},
    {2, "Unsupported command"},
    {3, "Invalid command"},
    {4, "Value is out of range"},
    {5, "Invalid parameter"},
    {6, "Invalid camera state"},
    {7, "Command Time Out"},
    {8, "Invalid protocol version"},
    {9, "Ethernet speed is not 1Gbps"},
    {11, "Aborted command"},
    {255, "Generic Error"},
};
// Code 10 has no row between 9 and 11, so it is described as "Error 0A".
static_assert(std::size(kORVStatusTexts) == 12);

// Command codes of the text protocol of the KF and BN cameras (decimal there).
constexpr CodeText kKFCommandNames[] = {
    {1, "Attach to Camera"},
    {4, "Trigger Position"},
    {5, "Get Frame Rate Info"},
    {6, "Frame Rate"},
    {7, "Exposure"},
    {8, "Time"},
    {9, "Date"},
    {10, "Camera Orientation"},
    {11, "Reticle"},
    {12, "Session ID"},
    {13, "Timestamp Reference"},
    {14, "Session Length"},
    {15, "Ancillary Data"},
    {18, "White Balance Values"},
    {20, "Automatic Save"},
    {25, "Stop"},
    {26, "Live"},
    {27, "Ready"},
    {28, "Play"},
    {29, "Play rate"},
    {30, "Block Playback"},
    {35, "Goto frame"},
    {40, "Download"},
    {44, "White patch box"},
    {48, "Baud rate"},
    {64, "Get Camera State"},
    {69, "Get Frame Number Range"},
    {71, "IRIG Time"},
    {72, "Get Camera Type"},
    {75, "Set download frames"},
    {77, "IP Address"},
    {78, "Subnet Mask"},
    {80, "Get Temperature"},
    {81, "Get Session Length"},
    {82, "Camera ID"},
    {83, "Datagram Size"},
    {84, "Identify"},
    {85, "Auto exposure"},
    {86, "Directory listing"},
    {87, "Change directory"},
    {88, "Make directory"},
    {89, "Rename directory"},
    {90, "Delete file(s)"},
    {92, "Download start delay"},
    {93, "Trigger Delay"},
    {95, "Reset"},
    {101, "Split frame select"},
    {102, "Frame sync"},
    {104, "Set Video Output"},
    {105, "Set On-Screen Display Mode"},
    {107, "Disable Rear panel buttons"},
    {108, "Auto Acquire Record Mode"},
    {110, "Select Video Output"},
    {111, "File Format"},
    {112, "Edge Enhancement"},
    {113, "Light Source Select"},
    {114, "Live Quick Look"},
    {115, "Sharpening Gain"},
    {116, "Record"},
    {128, "Command Port Number"},
    {129, "Battery Level"},
    {130, "Configure Configurable Input"},
    {131, "Configre Strobe Output"},
    {132, "Configure External Trigger Input"},
    {134, "Abort Download"},
    {135, "Download Frame Format"},
    {136, "Download Frame Request"},
    {137, "Download Rate Limit (Network Performance)"},
    {138, "Live Frame Format"},
    {139, "Thumbnail Frame Format"},
    {140, "Live Frame Request"},
    {141, "Live Frame Size"},
    {142, "Thumb Frame Size"},
    {143, "Live Frame Limit"},
    {144, "Sensor Active Area"},
    {145, "Get Serial Number"},
    {146, "Thumbnail Frame Request"},
    {147, "Color Correction Matrix"},
    {148, "Sharpening LUT"},
    {149, "Get Camera Status"},
    {150, "Delete Recording"},
    {151, "Get Camera Info"},
    {152, "Exposure Select"},
    {153, "Abort Live"},
    {154, "Get Frame Size"},
    {155, "BROC Burst Length"},
    {156, "Download Frame Size"},
    {157, "Announcement Setup"},
    {158, "Fast Network Port"},
    {159, "Get Sensor Size"},
};
// The codes are decimal here, but the fallback for one without a row prints hexadecimal: 100 is
// not listed and reads "Command 64", which is not the listed code 64, "Get Camera State".
static_assert(std::size(kKFCommandNames) == 90);

// Results of a Gigabit-Ethernet command exchange; a trace shows them quoted.
constexpr CodeText kGEExchangeErrors[] = {
    {-1, "Disconnected"},
    {-2, "Network Adapter enumeration"},
    {-3, "No Network Adapter"},
    {-4, "Socket Generation"},
    {-5, "Socket Bind"},
    {-6, "Socket Set option"},
    {-7, "Socket Send to"},
    {-8, "Socket Select"},
    {-9, "Socket Receive from"},
    {-10, "Command Time out"},
    {-11, "No Sync"},
};
// Zero has no row on purpose of the lookup: BuildStringFromGEError turns a code it does not find
// into "No error".
static_assert(std::size(kGEExchangeErrors) == 11);

// Port error codes, as applications are shown them.
constexpr CodeText kHardwareErrorTexts[] = {
    {0, "Successfull Operation."},
    {1, "Generic Error."},
    {2, "The port is invalid."},
    {3, "Timeout error."},
    {4, "Unable to read data from camera EEPROM."},
    {5, "Unable to initialize the HDMI output."},
    {7, "Too many black blocks in camera flash."},
    {8, "SSD speed test failed."},
    {9, "DDR calibration failed at startup (TR-mini)."},
    {1001, "USB - Cannot open device driver."},
    {1002, "USB - 'DeviceIoControl' call failed."},
    {1003, "USB - 'Send Data' operation failed."},
    {1004, "USB - 'Receive Data' operation failed."},
    {1005, "USB - The device is not High-Speed USB."},
    {1006, "USB - The device is not a valid High-Speed USB camera."},
    {1007, "USB - The device is diconnected from the USB port."},
    {2001, "GE - Image segment out of order."},
    {2002, "GE - Error on read."},
    {2003, "GE - Error on select."},
    {2004, "GE - Error on opening socket."},
    {2005, "GE - Error on setting socket options."},
    {2006, "GE - Error on binding to port."},
    {2007, "GE - Error on sending command."},
    {2008, "GE - The device is disconnected."},
    {2009, "GE - Error on connecting procedure."},
    {2010, "GE - The camera is connected to a 10/100 Mbps device."},
    {3001, "CL - Unable to open CameraLink serial port."},
    {3002, "CL - Unable to write to CameraLink serial port."},
    {3003, "CL - Unable to read from CameraLink serial port."},
    {3004, "CL - Write To Disk Data Buffer Overrun."},
    {3005, "PCIe - DMA Buffer Overrun."},
    {4001, "CL - Unable to open Virtual Camera."},
    {4002, "CL - Unable to read data from Virtual Camera."},
    {10000, "J Hw Error: can not read EEPROM."},
};
// Codes are sparse (6 is absent, and the next after 9 is 1001), so this list is searched by code
// and not indexed as the parameter names are.
static_assert(std::size(kHardwareErrorTexts) == 34);

// Driver parameter names, indexed by parameter id.
// clang-format off
constexpr const char* kParameterNames[] = {
    /*   0 */ "QVP_GAIN", "QVP_EXPOSURE", "QVP_IMG_FORMAT", "QVP_PIX_DEPTH", "QVP_PIX_GAIN",
    /*   5 */ "QVP_SYNCIN_CFG", "QVP_REC_MODE", "QVP_EXP_MODE", "QVP_BINNING", "QVP_CI_MODE",
    /*  10 */ "QVP_TRIGIN_CFG", "QVP_MAX_WIDTH", "QVP_MAX_HEIGHT", "QVP_ROIX", "QVP_ROIY",
    /*  15 */ "QVP_ROIWIDTH", "QVP_ROIHEIGHT", "QVP_PERIOD", "QVP_PERIOD_MIN", "QVP_IRIG",
    /*  20 */ "QVP_SYNCOUT_CFG", "QVP_TRIGIN_DEB", "QVP_TRIGIN_DEL", "QVP_SYNCOUT_WID", "QVP_SYNCOUT_DEL",
    /*  25 */ "QVP_SYNCIN_DEB", "QVP_SYNCIN_DEL", "QVP_HDMI_MODE", "QVP_PREV_MODE", "UNDEFINED",
    /*  30 */ "QVP_NOISE_RED", "QVP_NOISE_SENS", "QVP_NOISE_DKCOL", "QVP_NOISE_AUTO", "QVP_VIDEO_MODE",
    /*  35 */ "QVP_NET_PERFORM", "QVP_PLUS", "QVP_GAMMA", "QVP_FRAMES", "QVP_PRE_TRIG",
    /*  40 */ "QVP_BROC_LEN", "QVP_FRAME_CAP", "QVP_1ST_FRM_IDX", "QVP_STARTADDRLO", "QVP_STARTADDRHI",
    /*  45 */ "QVP_NOISE_APSC", "QVP_EXT_PERIOD", "QVP_EXT_PULSE_WID", "QVP_CMP_RATIO", "QVP_FRAME_SIZE",
    /*  50 */ "QVP_EXPOSURE_MAX", "QVP_EXPOSURE_DBL", "QVP_XDR_RATIO", "QVP_XDR_CONTRAST", "QVP_DYNAMIC_NR",
    /*  55 */ "QVP_SHARPEN", "QVP_BRIGHTNESS", "QVP_CONTRAST", "QVP_HUE", "QVP_SATURATION",
    /*  60 */ "QVP_WB_11", "QVP_WB_12", "QVP_WB_13", "QVP_WB_21", "QVP_WB_22",
    /*  65 */ "QVP_WB_23", "QVP_WB_31", "QVP_WB_32", "QVP_WB_33", "QVP_BOARD_TEMP",
    /*  70 */ "QVP_MT_CFG", "QVP_MT_THRESHOLD", "QVP_MT_ROIX", "QVP_MT_ROIY", "QVP_MT_ROIWIDTH",
    /*  75 */ "QVP_MT_ROIHEIGHT", "QVP_DGR_SIZE", "QVP_AE_ENABLE", "QVP_AE_ROIX", "QVP_AE_ROIY",
    /*  80 */ "QVP_AE_ROIWIDTH", "QVP_AE_ROIHEIGHT", "QVP_AE_REFERENCE", "QVP_AE_SPEED", "QVP_AE_EXPOSURE",
    /*  85 */ "QVP_PROP", "QVP_PROP_WR_BLK", "QVP_PROP_ABORT", "QVP_SYNCOUT_ALIGN", "QVP_MARKER_CFG",
    /*  90 */ "QVP_MARKER_VAL", "QVP_CI_THR", "QVP_CLOCK_SPEED", "QVP_HD_ROI", "QVP_GAUSS_FLT",
    /*  95 */ "QVP_ROT_ANGLE", "QVP_FLIP", "QVP_LUT", "QVP_LUT_CHN_MASK", "QVP_HDMI_OVERLAY",
    /* 100 */ "QVP_WBTBL_TEMP", "QVP_HD_ZOOM", "QVP_HD_ZOOM_X", "QVP_HD_ZOOM_Y", "QVP_SHARPEN_THR",
    /* 105 */ "QVP_SYNCIN_INV", "QVP_DYNAMIC_NR2", "QVP_JPEG", "QVP_IMG_ZOOM", "QVP_IMG_ZOOM_WID ",
    /* 110 */ "QVP_IMG_ZOOM_HGT", "QVP_AE_CUR_LUMA", "QVP_BROC_TOT_LEN", "QVP_BROC_CURR_SECT", "QVP_HD_ZOOM_2R",
    /* 115 */ "QVP_FRAME_SIZE_IMG", "QVP_SYNC_COUNT", "QVP_AE_MIN_EXP", "QVP_AE_MAX_EXP", "QVP_BATTERY_STATUS",
    /* 120 */ "QVP_JPEG_QUAL", "QVP_SSD_STRM_PER", "QVP_SSD_MAX_FRMS", "QVP_GAMMA_LEVEL", "QVP_GAMMA1",
    /* 125 */ "QVP_GAMMA_LEVEL1", "QVP_MISS_STEP_CNT", "QVP_EXEC_STEP_CNT", "QVP_EXT_FREQ", "QVP_SSD_WRITE_PERC",
    /* 130 */ "QVP_RAW_RD_TSTAMP", "QVP_NET_SPEED", "QVP_AE_EXP_STEP", "QVP_SYNCIN_JITTER", "QVP_SYNCIN_DIV",
    /* 135 */ "QVP_IRIG_GPS_JITT", "QVP_LENS_POSITION", "QVP_IRIS_POSITION", "QVP_RAW_MIN_IDX", "QVP_SHOCK_THR",
    /* 140 */ "QVP_SHOCK_TIME", "QVP_LATEST_FRM_IDX", "",
};
// clang-format on
static_assert(std::size(kParameterNames) == 143);

// Searches from the first row on and stops at the first match, so the rows need no sorting. The
// lists are short and are read only to build a description, so a linear search is enough.
constexpr const char* FindText(std::span<const CodeText> rows, int code) {
    for (const auto& row : rows)
        if (row.code == code) return row.text;
    // Null tells the caller that the code has no row; what to show then differs by list, so each
    // caller decides.
    return nullptr;
}

// Runs at compile time for the checks below, so a text that is too long fails the build instead of
// being cut in a log.
constexpr size_t LongestText(std::span<const CodeText> rows) {
    // An empty list yields 0.
    size_t longest = 0;
    // The string_view counts characters up to the terminator and leaves the terminator out, which
    // is why the checks below compare with "<" and not "<=".
    for (const auto& row : rows) longest = std::max(longest, std::string_view(row.text).size());
    return longest;
}

// Every text, with its terminator (and the quotes of the exchange errors), fits
// the room the callers are told to give.
static_assert(LongestText(kORVCommandNames) < CXTrace::kDescrBytes);
// The strict comparison keeps one byte for the terminator: with 64 bytes of room, a text may have
// at most 63 characters.
static_assert(LongestText(kORVStatusTexts) < CXTrace::kDescrBytes);
static_assert(LongestText(kKFCommandNames) < CXTrace::kDescrBytes);
// The added 2 stands for the quotes that BuildStringFromGEError puts around the text: the longest,
// "Network Adapter enumeration", grows from 27 characters to 29.
static_assert(LongestText(kGEExchangeErrors) + 2 < CXTrace::kDescrBytes);
// The longest text here has 54 characters, so 55 bytes of the 64 are used.
static_assert(LongestText(kHardwareErrorTexts) < CXTrace::kDescrBytes);

// Binary records: an 8-byte header, then at most this many payload bytes traced.
constexpr int kRecordHeaderBytes = 8;
// Tied to kCommandTextBytes: 40 bytes give 21 + 1 + 80 = 102 characters and a terminator, exactly
// 103. Raising it to 41 fails the check below until the callers' room grows as well.
constexpr int kMaxTracedPayload = 40;
// Header "%02X %02X %02X %02X %04X %04X", a blank, and two digits per payload byte.
static_assert(21 + 1 + 2 * kMaxTracedPayload < CXTrace::kCommandTextBytes);

// Commands traced by their header alone: their payloads are bulk data (tables,
// matrices, addresses, flash blocks) that would only flood the log.
constexpr bool TracesHeaderOnly(uint8_t code) {
    // The ranges are decimal while the name list is hexadecimal: 19 to 22 are 0x13 to 0x16, 25 to
    // 30 are 0x19 to 0x1E, 32 to 40 are 0x20 to 0x28, and 192 is 0xC0. Between them, 0x17, 0x18
    // and 0x1F still have their payload traced. A new command from 0xC0 up is traced by its header
    // without a change here.
    return code == 3 || (code >= 19 && code <= 22) || (code >= 25 && code <= 30) || (code >= 32 && code <= 40) ||
           code >= 192;
}

// Writes two upper-case digits per byte, then a terminator.
void WriteHex(char* out, const uint8_t* bytes, int count) {
    // Indexed by a four-bit value, so the index stays within 0 to 15: byte 0x3F gives '3' and then
    // 'F'.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // out must have room for 2 * count + 1 characters, as nothing here checks it. With a count of
    // zero only the terminator is written.
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    *out = '\0';
}

// Relies on out having kDescrBytes of room, and cuts a longer text there. The text goes in as an
// argument of "%s", so a percent sign in it would be copied and not read as a format. It must not
// be null; callers test that first.
void CopyText(const char* text, char* out) { snprintf(out, CXTrace::kDescrBytes, "%s", text); }

// "Command %02X" and "Error %02X" show the code's 32 bits, as printf does.
void CopyTextOrHex(const char* text, const char* fallback, int code, char* out) {
    // Only null selects the fallback. The cast makes a negative code print as its unsigned bits,
    // so -1 gives "Command FFFFFFFF", while 8 is padded to "Command 08".
    if (text)
        CopyText(text, out);
    else
        snprintf(out, CXTrace::kDescrBytes, "%s %02X", fallback, static_cast<unsigned>(code));
}

// A text-protocol command or answer is traced up to this many characters.
constexpr int kKFTracedChars = 80;
// 80 characters and a terminator fill the 81 bytes exactly, so the two constants have to grow
// together.
static_assert(kKFTracedChars < CXTrace::kKFCommandTextBytes);

}  // namespace

// Takes the code as found in the fourth byte of a record: 0x04 gives "Attach", 0x08 gives "Command
// 08".
void CXTrace::GetORVCommandDescr(int code, char* out) {
    CopyTextOrHex(FindText(kORVCommandNames, code), "Command", code, out);
}

// Describes the status of an answer, not a command, so it uses its own list: 7 gives "Command Time
// Out" here but "Set Parameter" as a command code.
void CXTrace::GetORVCommandErrorDescr(int code, char* out) {
    CopyTextOrHex(FindText(kORVStatusTexts, code), "Error", code, out);
}

// The same number means different things in the two command sets (4 is "Trigger Position" here,
// "Attach" in the binary set), so the caller must pick the function that fits the camera's
// protocol.
void CXTrace::GetKFCommandDescr(int code, char* out) {
    CopyTextOrHex(FindText(kKFCommandNames, code), "Command", code, out);
}

// The quotes set a failure apart from the plain result: -10 gives 'Command Time out' in single
// quotes, 0 gives No error without them. Any code without a row also reads as No error.
void CXTrace::BuildStringFromGEError(int code, char* out) {
    if (const char* text = FindText(kGEExchangeErrors, code))
        snprintf(out, kDescrBytes, "'%s'", text);
    else
        CopyText("No error", out);
}

// The caller must put a terminated text into out before the call, since a code such as 6 writes
// nothing. Code 0 has a row, so success does replace that text.
void CXTrace::GetHardwareErrorString(int code, char* out) {
    // An unknown code leaves the caller's text (often a fallback it put there) alone.
    if (const char* text = FindText(kHardwareErrorTexts, code)) CopyText(text, out);
}

// The id is the position in the list, so a name inserted in the middle would shift all those after
// it; an unused id needs a placeholder, as 29 has.
void CXTrace::GetParameterDescr(int id, char* out) {
    // Both bounds are tested before the list is read. The size is cast to int so that the
    // comparison stays signed: 142 is the last id with an entry, 143 gives "Parameter 143" and -1
    // gives "Parameter -1".
    if (id >= 0 && id < static_cast<int>(std::size(kParameterNames)))
        CopyText(kParameterNames[id], out);
    else
        snprintf(out, kDescrBytes, "Parameter %d", id);
}

// Builds the text in up to two parts, the header and then the payload, and leaves out terminated
// at each return. out needs kCommandTextBytes whatever the length of the record.
void CXTrace::GetORVCommandString(const void* record, int length, char* out) {
    // Done before the checks, so that a null or empty record leaves an empty text and not whatever
    // the buffer held.
    out[0] = '\0';
    if (record == nullptr || length <= 0) return;
    // Unsigned bytes keep values from 0x80 up from being sign-extended when they are printed or
    // compared.
    const auto* bytes = static_cast<const uint8_t*>(record);
    // Too short for the header's fields to be read without running past the record, so the bytes
    // are shown as they come, without blanks: 01 02 03 becomes "010203".
    if (length < kRecordHeaderBytes) {
        WriteHex(out, bytes, length);
        return;
    }
    // sprintf returns the characters written without the terminator, so end points at the
    // terminator, where the payload part goes on.
    char* end = out + sprintf(out, "%02X %02X %02X %02X %04X %04X", bytes[0], bytes[1], bytes[2], bytes[3],
                              LoadLE16(bytes + 4), LoadLE16(bytes + 6));
    // The fourth header byte is the command code. The header text is already terminated, so it can
    // be returned as it is.
    if (TracesHeaderOnly(bytes[3])) return;
    // A record of 58 bytes has 50 of payload, of which the first 40 are shown; nothing in the text
    // marks the cut.
    const int payload = std::min(length - kRecordHeaderBytes, kMaxTracedPayload);
    // A record of exactly 8 bytes ends here, before the blank is added, so its line has no
    // trailing blank.
    if (payload <= 0) return;
    *end++ = ' ';
    // The blank has overwritten the header's terminator, so the text is open until WriteHex writes
    // a new one.
    WriteHex(end, bytes + kRecordHeaderBytes, payload);
}

// Replaces control characters one for one, so the text keeps its length: a closing CR LF shows as
// two blanks at the end.
void CXTrace::GetKFCommandString(const char* text, char* out) {
    // A trace line stays one line: the protocol's CR LF become blanks.
    int n = 0;
    // The order of the tests matters: null is ruled out before text is read, and the limit before
    // text[n], so no character past the first 80 is looked at.
    for (; text && n < kKFTracedChars && text[n] != '\0'; ++n)
        out[n] = (text[n] == '\r' || text[n] == '\n') ? ' ' : text[n];
    // n is 80 at most, which is the last of the 81 bytes; for a null text it is 0 and out becomes
    // empty.
    out[n] = '\0';
}

// This command set has no name table: the caller's buffer keeps what it holds.
void CXTrace::GetGEVCommandDescr(int, char*) {}
