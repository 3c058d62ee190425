// The public code lists as the driver shows them: the texts of the port error
// codes (QvGetHardwareError), the trace names of the parameter ids, and the
// driver's own names of private ids. A few lines of each are checked letter for
// letter; the rest of each list is checked for what must hold of every line.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "QvPort.h"
#include "driver/private_parameters.h"
#include "platform/trace.h"
#include "tests/support/describe_text.h"

namespace {

using qvtest::DescribeText;

// Passed to DescribeText ahead of a lookup. Getting it back unchanged is how the tests recognise a
// code for which the driver wrote nothing.
constexpr char kCallersText[] = "caller's text";

// One entry of either list. `text` is null where the list gives none, so check it before building
// a string from it.
struct Line {
    int code;
    const char* name;
    const char* text;
};

// Must be defined before the include and dropped after it, since the .def file holds only entries.
// `#name` keeps the constant's spelling, while `code` becomes its value.
#define QV_PORT_ERROR(code, name, text) {code, #name, text},
const std::vector<Line> kPortErrorList = {
#include "QvPortErrors.def"
};
#undef QV_PORT_ERROR

// The scope and whatever follows the text are accepted but dropped; the tests here need only id,
// name and text.
#define QV_PARAMETER(id, name, scope, text, ...) {id, #name, text},
const std::vector<Line> kParameterList = {
#include "QvParameters.def"
};
#undef QV_PARAMETER

// Returns the first match, or null for a code not in the list. An entry with a null text still
// counts as listed.
const Line* Listed(const std::vector<Line>& list, int code) {
    for (const auto& line : list)
        if (line.code == code) return &line;
    return nullptr;
}

TEST(PortErrorTexts, TextsAsApplicationsAreShownThem) {
    struct Case {
        int constant, code;
        const char* text;
    };
    // Each constant stands beside its number, so a renumbered constant fails apart from a changed
    // text. Texts are compared as spelled, so tidying one in the driver alone fails here.
    const Case cases[] = {
        {PO_ERR_NONE, 0, "Successfull Operation."},
        {PO_ERR_GENERIC, 1, "Generic Error."},
        {PO_ERR_DDR_CALIBRATION, 9, "DDR calibration failed at startup (TR-mini)."},
        {PO_ERR_USB_IOCTL, 1002, "USB - 'DeviceIoControl' call failed."},
        {PO_ERR_USB_DISCONNECTED, 1007, "USB - The device is diconnected from the USB port."},
        {PO_ERR_GE_SLOW_LINK, 2010, "GE - The camera is connected to a 10/100 Mbps device."},
        {PO_ERR_CL_DISK_OVERRUN, 3004, "CL - Write To Disk Data Buffer Overrun."},
        {PO_ERR_VC_READ, 4002, "CL - Unable to read data from Virtual Camera."},
        {PO_ERR_J_EEPROM, 10000, "J Hw Error: can not read EEPROM."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.code) << c.text;
        EXPECT_EQ(DescribeText(CXTrace::GetHardwareErrorString, c.code, kCallersText), c.text);
    }
}

TEST(PortErrorTexts, CodesWithoutTextLeaveTheCallersText) {
    // Mostly neighbours of listed codes, where a range check off by one would show: 10 follows 9,
    // 1008 follows 1007, and 9999 and 10001 enclose 10000.
    for (int code : {6, 10, 11, 1000, 1008, 2011, 3006, 4003, 5001, 5002, 9999, 10001, -1, INT_MIN})
        EXPECT_EQ(DescribeText(CXTrace::GetHardwareErrorString, code, kCallersText), kCallersText) << code;
    EXPECT_EQ(DescribeText(CXTrace::GetHardwareErrorString, 5001, ""), "") << "nor an empty one";
}

TEST(PortErrorTexts, EveryCodeOnceEveryTextWhole) {
    std::set<int> codes;
    int texts = 0;
    for (const auto& line : kPortErrorList) {
        EXPECT_TRUE(codes.insert(line.code).second) << line.name << " listed twice";
        // A listed code without a text must behave like an unlisted one and leave the caller's
        // text.
        const std::string expected = line.text ? line.text : kCallersText;
        if (line.text) {
            ++texts;
            // Strictly less, because size() leaves out the terminating zero, which must fit in
            // kDescrBytes too.
            EXPECT_LT(expected.size(), size_t{CXTrace::kDescrBytes}) << line.name;
        }
        EXPECT_EQ(DescribeText(CXTrace::GetHardwareErrorString, line.code, kCallersText), expected) << line.name;
    }
    // Counts only the entries that have a text; adding or removing one means changing this number.
    EXPECT_EQ(texts, 34);
    // The reverse direction: no code outside the list may have a text. The range runs past 10000,
    // the highest code checked above, and ASSERT stops at the first stray instead of reporting
    // thousands.
    for (int code = -5; code <= 10100; ++code) {
        if (Listed(kPortErrorList, code)) continue;
        ASSERT_EQ(DescribeText(CXTrace::GetHardwareErrorString, code, kCallersText), kCallersText) << code;
    }
}

TEST(ParameterTexts, NamesByIdAndTheThreeExceptions) {
    struct Case {
        int id;
        const char* text;
    };
    // Ids outside 0 to 142 come out as "Parameter" and the signed decimal number, even when a
    // constant exists: QVP_REC_SEGMENTS gives "Parameter 1007".
    const Case cases[] = {
        {0, "QVP_GAIN"},
        {28, "QVP_PREV_MODE"},
        {29, "UNDEFINED"},
        {30, "QVP_NOISE_RED"},
        {108, "QVP_IMG_ZOOM"},
        {109, "QVP_IMG_ZOOM_WID "},
        {110, "QVP_IMG_ZOOM_HGT"},
        {141, "QVP_LATEST_FRM_IDX"},
        {142, ""},
        {143, "Parameter 143"},
        {-1, "Parameter -1"},
        {INT_MIN, "Parameter -2147483648"},
        {1005, "Parameter 1005"},
        {QVP_REC_SEGMENTS, "Parameter 1007"},
        {QVP_STAT_RESENT_HI, "Parameter 2031"},
    };
    for (const auto& c : cases) EXPECT_EQ(DescribeText(CXTrace::GetParameterDescr, c.id), c.text) << c.id;
}

// Ids 0 to 142 have a text each, which is the id's own name but for 29 (no name),
// 109 (a trailing blank) and 142 (empty); no other id has a text.
TEST(ParameterTexts, IdsUpTo142AreNamedAfterTheirConstant) {
    std::set<int> ids;
    for (const auto& line : kParameterList) {
        EXPECT_TRUE(ids.insert(line.code).second) << line.code << " listed twice";
        if (line.code > 142) {
            EXPECT_EQ(line.text, nullptr) << line.code;
            continue;
        }
        // ASSERT rather than EXPECT, as the next line builds a std::string, which must not be
        // given a null pointer.
        ASSERT_NE(line.text, nullptr) << line.code;
        EXPECT_LT(std::string(line.text).size(), size_t{CXTrace::kDescrBytes}) << line.code;
        EXPECT_EQ(DescribeText(CXTrace::GetParameterDescr, line.code), line.text) << line.code;
        // Only the comparison with the constant's name is skipped; the driver's answer for these
        // three was already checked against the list.
        if (line.code == 29 || line.code == 109 || line.code == 142) continue;
        EXPECT_STREQ(line.text, line.name);
    }
    // Together with the duplicate check above, this proves that each id from 0 to 142 is listed
    // exactly once.
    for (int id = 0; id <= 142; ++id) EXPECT_TRUE(ids.count(id)) << id << " missing";
}

TEST(PrivateParameters, DriverOwnNames) {
    struct Case {
        QV_PARAM constant, id;
    };
    // Pins the numbers behind the names without calling the driver. Traces do not use these names:
    // QVP_DOT_CORRECTION is 1005, which the test above expects as "Parameter 1005".
    const Case cases[] = {
        {QVP_DOT_CORRECTION, 1005}, {QVP_IMAGE_OFFSET, 1009},  {QVP_J6_FRAMES, 1049},        {QVP_CAL_BANK2, 1054},
        {QVP_PLUS_DUPLICATE, 1057}, {QVP_CAL_ACQUIRING, 1059}, {QVP_CAMERA_PARAM_127, 2002}, {QVP_DCS_OFFSET, 2003},
        {QVP_CAMERA_REG_518, 2004}, {QVP_EQUALIZE, 2022},      {QVP_DC_MODE, 2034},
    };
    for (const auto& c : cases) EXPECT_EQ(c.constant, c.id);
}

}  // namespace
