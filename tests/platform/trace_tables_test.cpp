/*
 * Compares, text for text, what the CXTrace functions write into a caller's char buffer with
 * tables of expected rows and with spelled-out strings. For the code lookups a test hands one
 * function and one table to CheckTable, which calls Describe for each row and then for the codes
 * of a range that have no row. The record and text formatters go through CommandText and KFText,
 * fed by Record and PayloadDigits. These wrappers fill a fresh buffer with '#' before the call, so
 * a missing write or terminator shows up in the returned string. The tables are constant and each
 * call has its own buffer, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "platform/trace.h"

namespace {

// One expected pair. The tables are plain arrays of these, so they can be constexpr and have their
// sizes checked while compiling.
struct Row {
    // Signed, because the kGEErrors codes run from -1 down to -11.
    int code;
    // Compared byte for byte with the output, so odd spelling, capitals and trailing full stops
    // are part of what is expected.
    const char* text;
};

// The gaps count as much as the rows: 0x08, 0x11, 0xCE and the run from 0x29 to 0xBF have no row,
// and CheckTable then expects the fallback text for them. Adding a row here therefore moves its
// code from the fallback check to the name check.
constexpr Row kORVCommands[] = {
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
// Guards the table against a row lost or added by accident; a deliberate change has to update the
// count as well.
static_assert(std::size(kORVCommands) == 62);

// Codes 10 and 12 to 254 have no row, so they are expected to come out as "Error" and the code in
// hex.
constexpr Row kORVStatuses[] = {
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
static_assert(std::size(kORVStatuses) == 12);

// Keyed in decimal, while the fallback for a code without a row prints hex: 160 is expected as
// "Command A0".
constexpr Row kKFCommands[] = {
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
static_assert(std::size(kKFCommands) == 90);

// Without the single quotes, which the output adds.
constexpr Row kGEErrors[] = {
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
// The count matters more here than for the tables that CheckTable sweeps: the test of these errors
// tries only a few codes outside the table, so a dropped row would otherwise go unnoticed.
static_assert(std::size(kGEErrors) == 11);

// A code without a row has no fallback text in this group; the function is expected to leave the
// caller's buffer as it was.
constexpr Row kHardwareErrors[] = {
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
static_assert(std::size(kHardwareErrors) == 34);

// clang-format off
constexpr const char* kParameters[] = {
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
static_assert(std::size(kParameters) == 143);

using DescribeFn = void (*)(int, char*);

// Looks a code up by a linear scan, which needs no sorted rows. With two rows for one code the
// first would be returned, but the loops over whole tables would still compare both texts with the
// same output.
const char* Expected(std::span<const Row> rows, int code) {
    for (const auto& row : rows)
        if (row.code == code) return row.text;
    // Null means that the table has no such code. Callers use it as a yes or no to pick the codes
    // that must get the fallback.
    return nullptr;
}

// Runs one lookup and returns what it left in the buffer. The function under test gets no size, so
// the buffer has to be kDescrBytes long, the size CXTrace itself names.
std::string Describe(DescribeFn describe, int code) {
    char out[CXTrace::kDescrBytes];
    // There is no terminator anywhere in the buffer before the call. A function that writes
    // nothing gives back kDescrBytes '#' characters, and one that forgets the terminator gives its
    // text with '#' behind it; both differ from the expected text.
    memset(out, '#', sizeof out);
    describe(code, out);
    // strnlen stops at the end of the buffer, so a missing terminator makes a failed comparison
    // and not a read past the array.
    return std::string(out, strnlen(out, sizeof out));
}

// Builds the fallback text that CheckTable expects, such as "Error 0C" for word "Error" and code
// 12.
std::string Hex(const char* word, int code) {
    char text[32];
    // Two digits are the least, not the most: 8 gives "08" and 0x100 gives "100". The cast makes a
    // negative code print as its unsigned bit pattern, so -1 gives FFFFFFFF.
    snprintf(text, sizeof text, "%s %02X", word, static_cast<unsigned>(code));
    return text;
}

// Every row of a table, and every other code of a wide range the fallback: the
// table holds these rows and no others.
void CheckTable(DescribeFn describe, std::span<const Row> rows, const char* word, int from, int to) {
    // Walks the rows themselves and not the range, so a row whose code lies outside from..to is
    // still checked.
    for (const auto& row : rows) EXPECT_EQ(Describe(describe, row.code), row.text) << "code " << row.code;
    // Both ends are included: -2 to 0x200 makes 515 codes. With the 62 rows of kORVCommands, all
    // inside that range, 453 codes are left for the fallback.
    for (int code = from; code <= to; ++code) {
        if (Expected(rows, code)) continue;
        EXPECT_EQ(Describe(describe, code), Hex(word, code)) << "code " << code;
    }
}

TEST(TraceTables, BinaryCommandNames) {
    CheckTable(CXTrace::GetORVCommandDescr, kORVCommands, "Command", -2, 0x200);
    // These expected strings are written out and not built with Hex, so a mistake in Hex that
    // matched one in the function would still be caught. They cover a gap with a leading zero, a
    // gap between two rows, a three-digit code and a negative one.
    EXPECT_EQ(Describe(CXTrace::GetORVCommandDescr, 0x08), "Command 08");
    EXPECT_EQ(Describe(CXTrace::GetORVCommandDescr, 0xCE), "Command CE");
    EXPECT_EQ(Describe(CXTrace::GetORVCommandDescr, 0x100), "Command 100");
    EXPECT_EQ(Describe(CXTrace::GetORVCommandDescr, -1), "Command FFFFFFFF");
}

TEST(TraceTables, BinaryStatusTexts) {
    CheckTable(CXTrace::GetORVCommandErrorDescr, kORVStatuses, "Error", -2, 0x200);
    EXPECT_EQ(Describe(CXTrace::GetORVCommandErrorDescr, 12), "Error 0C");
    // 10 sits in the gap between 9 and 11, and 254 just below the row for 255; neither may borrow
    // the text of its neighbour.
    EXPECT_EQ(Describe(CXTrace::GetORVCommandErrorDescr, 10), "Error 0A");
    EXPECT_EQ(Describe(CXTrace::GetORVCommandErrorDescr, 254), "Error FE");
}

TEST(TraceTables, KFCommandNamesByDecimalCode) {
    CheckTable(CXTrace::GetKFCommandDescr, kKFCommands, "Command", -2, 0x200);
    EXPECT_EQ(Describe(CXTrace::GetKFCommandDescr, 2), "Command 02");
    EXPECT_EQ(Describe(CXTrace::GetKFCommandDescr, 160), "Command A0");
    // The spelling is the one the function has to give. Correcting it in the table alone would
    // make the test fail.
    EXPECT_EQ(Describe(CXTrace::GetKFCommandDescr, 131), "Configre Strobe Output");
}

// Does not use CheckTable, since unknown codes share one fixed text here and do not show their
// number.
TEST(TraceTables, ExchangeErrorsQuotedOthersNoError) {
    // The quotes are added on this side because the table holds the bare text: -5 is expected as
    // 'Socket Bind' with the quotes included.
    for (const auto& row : kGEErrors)
        EXPECT_EQ(Describe(CXTrace::BuildStringFromGEError, row.code), "'" + std::string(row.text) + "'") << row.code;
    EXPECT_EQ(Describe(CXTrace::BuildStringFromGEError, -10), "'Command Time out'");
    // 0 and -12 are the codes just outside the rows -1 to -11. INT_MIN has no positive counterpart
    // in an int, so a lookup that simply negated the code would overflow on it.
    for (int code : {0, -12, 1, 2, 100, INT_MIN, INT_MAX})
        EXPECT_EQ(Describe(CXTrace::BuildStringFromGEError, code), "No error") << code;
}

TEST(TraceTables, HardwareErrorTextsUnknownCodeLeavesBuffer) {
    for (const auto& row : kHardwareErrors) EXPECT_EQ(Describe(CXTrace::GetHardwareErrorString, row.code), row.text);
    EXPECT_EQ(Describe(CXTrace::GetHardwareErrorString, 0), "Successfull Operation.");
    EXPECT_EQ(Describe(CXTrace::GetHardwareErrorString, 1007), "USB - The device is diconnected from the USB port.");

    // Any text that is no row of the table would do. It stands in the buffer before each call and
    // must still be there afterwards.
    const std::string untouched = "caller's text";
    // Describe is no use for this check, as its '#' filling is no terminated string. The buffer
    // gets a real text first, and the result is true when the text up to its terminator is the
    // same after the call; bytes behind the terminator are not compared.
    auto unchanged = [&](int code) {
        char out[CXTrace::kDescrBytes];
        snprintf(out, sizeof out, "%s", untouched.c_str());
        CXTrace::GetHardwareErrorString(code, out);
        return out == untouched;
    };
    // Mostly codes next to a row, where a range test that is off by one would show: 6 lies between
    // 5 and 7, 1008 follows 1007, and 9999 and 10001 surround 10000. INT_MIN is the one value here
    // that the sweep below does not reach.
    for (int code : {6, 10, 11, 1000, 1008, 2011, 3006, 4003, 5001, 5002, 9999, 10001, -1, INT_MIN})
        EXPECT_TRUE(unchanged(code)) << code;
    // Covers the whole table with a margin on both sides, 10106 codes less the 34 rows.
    for (int code = -5; code <= 10100; ++code) {
        if (Expected(kHardwareErrors, code)) continue;
        // ASSERT ends the test at the first code that fails, where EXPECT could report thousands
        // of them.
        ASSERT_TRUE(unchanged(code)) << code;
    }
}

TEST(TraceTables, ParameterNamesByIdAndFallback) {
    // The index in kParameters is the id, so the order of that table carries the meaning: a name
    // put in or taken out in the middle shifts every id after it.
    for (int id = 0; id < static_cast<int>(std::size(kParameters)); ++id)
        EXPECT_EQ(Describe(CXTrace::GetParameterDescr, id), kParameters[id]) << "id " << id;
    // 29 is a row whose name happens to read like a fallback; the real fallback has the form seen
    // for 143.
    EXPECT_EQ(Describe(CXTrace::GetParameterDescr, 29), "UNDEFINED");
    // The blank at the end belongs to the name and must come through untrimmed.
    EXPECT_EQ(Describe(CXTrace::GetParameterDescr, 109), "QVP_IMG_ZOOM_WID ");
    EXPECT_EQ(Describe(CXTrace::GetParameterDescr, 142), "");
    // The first id past the 143 rows. This fallback prints the id in signed decimal, unlike the
    // hex of the command and status lookups, hence "Parameter -1" and not FFFFFFFF.
    EXPECT_EQ(Describe(CXTrace::GetParameterDescr, 143), "Parameter 143");
    EXPECT_EQ(Describe(CXTrace::GetParameterDescr, -1), "Parameter -1");
    EXPECT_EQ(Describe(CXTrace::GetParameterDescr, INT_MIN), "Parameter -2147483648");
}

// The buffer starts as a terminated string, so a call that leaves it alone still gives
// EXPECT_STREQ something valid to compare.
TEST(TraceTables, GEVCommandWritesNothing) {
    char out[CXTrace::kDescrBytes] = "kept";
    CXTrace::GetGEVCommandDescr(0x80, out);
    EXPECT_STREQ(out, "kept");
}

// A binary record: header bytes 0-3, the u16 words at 4 and 6 (little-endian),
// then the payload 0xA0, 0xA1, ...
std::vector<uint8_t> Record(uint8_t code, int length) {
    // The length must not be negative, as the cast would turn it into a huge size. A length below
    // 8 is fine and gives a header that is cut short.
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    // The code goes to byte 3. Bytes 4 and 5 read as the word 0x1234 and bytes 6 and 7 as 0x0008;
    // that last word stays 8 whatever length is asked for, so it does not tell how much payload
    // the record has.
    const uint8_t header[8] = {0x42, 0x01, 0x00, code, 0x34, 0x12, 0x08, 0x00};
    // Payload bytes count up from 0xA0, so a skipped or repeated byte shows in the text. In a
    // 58-byte record the last one is at i = 57 and is 0xA0 + 49 = 0xD1.
    for (int i = 0; i < length; ++i) bytes[i] = i < 8 ? header[i] : static_cast<uint8_t>(0xA0 + i - 8);
    return bytes;
}

// The length is passed apart from the record, so a test can give 0 or a negative one with a full
// record behind it. It must not be larger than the record, since the function gets only a bare
// pointer.
std::string CommandText(const std::vector<uint8_t>& record, int length) {
    char out[CXTrace::kCommandTextBytes];
    memset(out, '#', sizeof out);
    CXTrace::GetORVCommandString(record.data(), length, out);
    return std::string(out, strnlen(out, sizeof out));
}

// Payload digits of Record(): "A0A1..." for n bytes.
std::string PayloadDigits(int n) {
    std::string digits;
    for (int i = 0; i < n; ++i) {
        // Room for two digits and the terminator, which is enough for n up to 96, where the last
        // byte is 0xFF.
        char two[3];
        snprintf(two, sizeof two, "%02X", 0xA0 + i);
        digits += two;
    }
    return digits;
}

// The payload shown follows from the length and the command code: 9 bytes show A0 alone, and 48
// bytes show 40 payload bytes although the word at 6 still says 8.
TEST(TraceCommandString, HeaderBlankAndPayload) {
    const std::string header07 = "42 01 00 07 1234 0008";
    struct Case {
        const char* what;
        uint8_t code;
        int length;
        std::string text;
    };
    // The cases sit at the edges: 8 bytes have no payload and so no separating blank, 48 bytes
    // fill the limit of 40 payload bytes exactly, and 58 bytes go past it and give the same text.
    // The 24-byte record has 16 payload bytes that its code keeps out of the text.
    const Case cases[] = {
        {"Set Parameter, 16 bytes", 0x07, 16, header07 + " A0A1A2A3A4A5A6A7"},
        {"8-byte record: no trailing blank", 0x07, 8, header07},
        {"one payload byte", 0x07, 9, header07 + " A0"},
        {"Set CCMC: header only", 0x1B, 24, "42 01 00 1B 1234 0008"},
        {"40 payload bytes", 0x07, 48, header07 + " " + PayloadDigits(40)},
        {"50 payload bytes cut at 40", 0x07, 58, header07 + " " + PayloadDigits(40)},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandText(Record(c.code, c.length), c.length), c.text) << c.what;
    // 21 characters of header, one blank and 80 digits make 102; the terminator comes on top of
    // that in the buffer.
    EXPECT_EQ(CommandText(Record(0x07, 58), 58).size(), 102u) << "the longest text";

    // The two bytes of each word differ, so printing them in memory order would give FFFE 0001 and
    // fail.
    const std::vector<uint8_t> words = {0xAB, 0xCD, 0xEF, 0x07, 0xFF, 0xFE, 0x00, 0x01};
    EXPECT_EQ(CommandText(words, 8), "AB CD EF 07 FEFF 0100") << "u16 words are little-endian";
}

TEST(TraceCommandString, HeaderOnlyCommandCodes) {
    // Each record has 8 payload bytes, so their absence from the text comes from the code and not
    // from the length.
    for (int code : {3, 19, 20, 21, 22, 25, 27, 30, 32, 36, 40, 192, 0xC7, 0xD8, 255}) {
        char header[32];
        snprintf(header, sizeof header, "42 01 00 %02X 1234 0008", code);
        EXPECT_EQ(CommandText(Record(static_cast<uint8_t>(code), 16), 16), header) << "code " << code;
    }
    // Several of these border on codes of the list above, which pins the edges: 18 shows its
    // payload and 19 does not, 24 does and 25 does not, 191 does and 192 does not.
    for (int code : {0, 1, 2, 4, 7, 18, 23, 24, 31, 41, 0x80, 191}) {
        char header[64];
        snprintf(header, sizeof header, "42 01 00 %02X 1234 0008 A0A1A2A3A4A5A6A7", code);
        EXPECT_EQ(CommandText(Record(static_cast<uint8_t>(code), 16), 16), header) << "code " << code;
    }
}

TEST(TraceCommandString, ShortRecordsAsDigitsEmptyOtherwise) {
    // Indexed by the length. Below 8 bytes the digits run together in memory order, with no blanks
    // and no swapped words: 6 bytes end in 3412, where a full header shows 1234.
    const char* expected[] = {"", "42", "4201", "420100", "42010007", "4201000734", "420100073412", "42010007341208"};
    for (int length = 1; length <= 7; ++length)
        EXPECT_EQ(CommandText(Record(0x07, length), length), expected[length]) << length << " bytes";
    // The record has 16 real bytes, so only the length argument tells the function that there is
    // nothing to show.
    const auto record = Record(0x07, 16);
    EXPECT_EQ(CommandText(record, 0), "");
    EXPECT_EQ(CommandText(record, -5), "");
}

// Takes a terminated string and no length, so the function has to find the end of the text itself.
std::string KFText(const char* text) {
    char out[CXTrace::kKFCommandTextBytes];
    memset(out, '#', sizeof out);
    CXTrace::GetKFCommandString(text, out);
    return std::string(out, strnlen(out, sizeof out));
}

TEST(TraceKFString, LineBreaksBecomeBlanksAndTextIsCutAt80) {
    // Two different halves, so a result that kept the wrong 80 characters of a longer text would
    // not pass.
    const std::string eighty = std::string(40, 'x') + std::string(40, 'y');
    struct Case {
        std::string text, out;
    };
    // Each line break character becomes a blank of its own, so "\r\n" gives two. The cut counts
    // characters after that: 79 letters and "\r\n" make 81, and the text keeps the letters and the
    // first blank.
    const Case cases[] = {
        {"ABC\r\n", "ABC  "},
        {"#01\rLIVE\n1", "#01 LIVE 1"},
        {"", ""},
        {eighty, eighty},
        {eighty + "zzz\r\n", eighty},
        {std::string(79, 'a') + "\r\n", std::string(79, 'a') + " "},
    };
    for (const auto& c : cases) EXPECT_EQ(KFText(c.text.c_str()), c.out) << c.text;
}

}  // namespace
