// The camera finder with the stub plug-ins: slots chosen by filter bits, a
// missing plug-in, link settings, open cameras listed again, id collisions and
// counts that do not fit the enumeration array.
#include "driver/cam_finder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/camera_object/orv_camera.h"
#include "driver/driver_log.h"
#include "driver/driver_state.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

// A camera id holds its port code from bit 16 up and its index on that port in the low 16 bits.
// Port code 9 gives 0x90000, so kJusb + 1 is the camera with index 1 on that port.
constexpr uint32_t kJusb = QV_PORT_JUSB << 16;  // 0x90000
constexpr uint32_t kPcix = QV_PORT_PCIX << 16;  // 0xD0000

// The state each open camera reports, as the test sets it.
uint32_t g_openState = QV_STATE_IDLE;
// Passed to the finder as its source of camera states. It ignores which camera is asked about, so
// within a test all open cameras report the same state.
uint32_t ScriptedState(COrvCamera&) { return g_openState; }

// Reads the whole list back through both lookups: the index gives the id, and the id gives the
// full record. As the second step goes by id alone, two cameras that shared an id could not show
// up as different records here, so the serial number checks also rely on the ids being unique.
std::vector<_QV_ENUMITEMEX> Listed(const CCamFinder& finder) {
    std::vector<_QV_ENUMITEMEX> out;
    _QV_ENUMITEMEX record;
    for (uint32_t i = 0; i < finder.GetEnumCamerasCount(); ++i) {
        _QV_ENUMITEM item;
        EXPECT_EQ(finder.GetEnumItem(i, &item), 1);
        EXPECT_EQ(finder.FindEnumItem(item.nCameraId, &record), 1);
        out.push_back(record);
    }
    return out;
}

// The stubs are declared before the finder, so they are built before it and destroyed after it.
// Keep that order: the finder may hold their libraries loaded until it goes.
class CamFinder : public testing::Test {
protected:
    // The state is a global that outlives a test. Without this reset, a test that leaves it
    // changed would alter which open cameras the next test sees listed.
    void SetUp() override { g_openState = QV_STATE_IDLE; }

    StubPlugin jusb_{"libQvPortJUSB.so"};
    StubPlugin pcix_{"libQvPortPCIX.so"};
    CCamFinder finder_{ScriptedState};
    const std::string dir_ = StubPluginDir();
};

TEST_F(CamFinder, FilterBitsSelectTheirSlotsOnly) {
    struct Case {
        uint32_t filter;
        uint32_t jusbVisits, pcixVisits;
    };
    // 0x7F covers 0x10 but not 0x100, so only the first stub is visited. The last row sets all
    // bits except those two and must reach neither stub.
    const Case cases[] = {
        {0, 0, 0},
        {QV_ENUM_JUSB, 1, 0},
        {QV_ENUM_PCIX, 0, 1},
        {QV_ENUM_JUSB | QV_ENUM_PCIX, 1, 1},
        {0x7F, 1, 0},
        {0x1 | 0x2 | 0x4 | 0x8 | 0x40, 0, 0},
        {0xFFFFFFFFu & ~0x10u & ~0x100u, 0, 0},
    };
    for (const Case& c : cases) {
        // Both stubs are reset and a new finder is made for each case, so the call counts start at
        // zero and nothing is carried over from the preceding filter.
        jusb_.Reset();
        pcix_.Reset();
        jusb_.AddCamera(StubCamera(kJusb + 1, 11));
        pcix_.AddCamera(StubCamera(kPcix + 1, 21, 46, 6));
        CCamFinder finder(ScriptedState);
        testing::internal::CaptureStderr();  // the slots without a stub report their missing plug-in
        const uint32_t found = finder.EnumCameras(c.filter, dir_.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(jusb_.Calls("PoEnumerate"), c.jusbVisits) << std::hex << c.filter;
        EXPECT_EQ(pcix_.Calls("PoEnumerate"), c.pcixVisits) << std::hex << c.filter;
        // Each stub holds one camera, so the number found equals the number of visits.
        EXPECT_EQ(found, c.jusbVisits + c.pcixVisits) << std::hex << c.filter;
        EXPECT_EQ(finder.GetEnumCamerasCount(), found);
    }
}

TEST_F(CamFinder, CamerasAreListedInSlotOrderAndFoundByTheirFullId) {
    // Added first but expected last: the order between ports comes from the slot table, where this
    // port has index 11 and the other index 4. Within a port the plug-in's own order stays, so
    // serial 12 comes before 11 although its id is higher.
    pcix_.AddCamera(StubCamera(kPcix + 1, 21, 46, 6));
    jusb_.AddCamera(StubCamera(kJusb + 2, 12));
    jusb_.AddCamera(StubCamera(kJusb + 1, 11));
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB | QV_ENUM_PCIX, dir_.c_str()), 3u);
    const auto listed = Listed(finder_);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].nSerialNo, 12u);
    EXPECT_EQ(listed[1].nSerialNo, 11u);
    EXPECT_EQ(listed[2].nSerialNo, 21u);

    _QV_ENUMITEM item;
    EXPECT_EQ(finder_.GetEnumItem(3, &item), 0);
    _QV_ENUMITEMEX record;
    EXPECT_EQ(finder_.FindEnumItem(kJusb + 1 + 0x01000000, &record), 0);  // bits 24-31 are compared too
    EXPECT_EQ(finder_.FindEnumItem(kJusb + 3, &record), 0);

    // The next enumeration replaces the list.
    jusb_.Reset();
    // This filter leaves out the second port, whose stub still has its camera. A count of 0 shows
    // that its old record went too, not just those of the port visited.
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 0u);
    EXPECT_EQ(finder_.FindEnumItem(kJusb + 1, &record), 0);
}

TEST_F(CamFinder, MissingPluginIsSkippedWithATraceLineAndTriedAgainLater) {
    qvtest::TempDir folder;
    // The folder gets a link to one stub only, so the load for the other slot fails while the
    // first slot works normally.
    ASSERT_EQ(symlink((dir_ + "/libQvPortJUSB.so").c_str(), folder.Path("libQvPortJUSB.so").c_str()), 0);
    const std::string log = folder.Path("driver.log");
    g_Log.EnableTrace(log.c_str(), QV_TRACE_FILE);
    jusb_.AddCamera(StubCamera(kJusb + 1, 11));
    jusb_.AddCamera(StubCamera(kJusb + 2, 12));
    pcix_.AddCamera(StubCamera(kPcix + 1, 21, 46, 6));

    testing::internal::CaptureStderr();
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB | QV_ENUM_PCIX, folder.Path().c_str()), 2u);
    // The two reports go to different places: the loader's own message to stderr, the finder's
    // line to the trace file.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("OS_LibOpen: dlopen: "), std::string::npos);
    const auto lines = qvtest::SplitTraceLines(qvtest::ReadFile(log));
    // One line for each slot the filter selects: the first is enumerated, the second is reported
    // as not loaded. The file is read before the second enumeration, which would add more lines.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[0]), "FFFF DRV FN Enumerating with port QvPortJUSB.so");
    EXPECT_EQ(qvtest::AfterTimePrefix(lines[1]), "FFFF DRV FN Error! Port QvPortPCIX.so is not loaded");

    ASSERT_EQ(symlink((dir_ + "/libQvPortPCIX.so").c_str(), folder.Path("libQvPortPCIX.so").c_str()), 0);
    // The same finder now loads the plug-in it could not find before, so a failed load must not be
    // remembered as final. The count is 2 + 1 = 3, not 2 + 3, because the list is rebuilt.
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB | QV_ENUM_PCIX, folder.Path().c_str()), 3u);
    EXPECT_EQ(jusb_.Calls("PoEnumerate"), 2u);
    // The log object is global and would otherwise go on tracing to this test's file in later
    // tests.
    g_Log.EnableTrace("", QV_TRACE_OFF);
}

TEST_F(CamFinder, PluginPathTooLongCountsAsMissing) {
    // The name has 13 characters, so the folder has kPluginPathChars - 13 and the two together,
    // before any separator, make kPluginPathChars. That is refused, while a folder one character
    // shorter is accepted, which pins the limit from both sides.
    const std::string deep = "/" + std::string(kPluginPathChars - 1 - strlen("QvPortJUSB.so"), 'd');
    char path[kPluginPathChars + 1];
    EXPECT_FALSE(PluginPath(deep.c_str(), "QvPortJUSB.so", path));
    EXPECT_TRUE(PluginPath(deep.substr(1).c_str(), "QvPortJUSB.so", path));
    // With an empty folder the name stands alone. A separator in front of it would turn it into a
    // path from the root directory.
    EXPECT_TRUE(PluginPath("", "QvPortJUSB.so", path));
    EXPECT_STREQ(path, "QvPortJUSB.so");
    testing::internal::CaptureStderr();
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, deep.c_str()), 0u);
    testing::internal::GetCapturedStderr();
    // Index 4 is the binding of the slot just tried. It must stay unloaded, so that a path that
    // was too long leaves no half-made binding behind.
    EXPECT_EQ(finder_.Binding(4).IsLoaded(), 0);
}

// The slots that ask for it get the link settings at every enumeration, so a
// change between two enumerations reaches the plug-in.
TEST_F(CamFinder, LinkSettingsReachTheSlotsThatAskForThemEveryTime) {
    // The link settings are a global shared with the other tests, so they are saved here and put
    // back at the end. The checks in between are EXPECT ones, which let the test run on to that
    // restore after a failure.
    const _QV_LINKINIT saved = g_LI;
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB | QV_ENUM_PCIX, dir_.c_str()), 0u);
    // Only the slot whose table entry has linkInit set gets this call. It comes even though no
    // camera is present, as it does not depend on what the enumeration finds.
    EXPECT_EQ(pcix_.Calls("PoLinkInit"), 1u);
    EXPECT_EQ(jusb_.Calls("PoLinkInit"), 0u);
    EXPECT_EQ(pcix_.Call("PoLinkInit").linkInit.nEnumIPAdd, 0xFFFFFFFFu);
    EXPECT_EQ(pcix_.Call("PoLinkInit").linkInit.nLinkParam, 2048u);

    g_LI.nEnumIPAdd = 0xC6120001;
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB | QV_ENUM_PCIX, dir_.c_str()), 0u);
    EXPECT_EQ(pcix_.Calls("PoLinkInit"), 2u);
    EXPECT_EQ(pcix_.Call("PoLinkInit").linkInit.nEnumIPAdd, 0xC6120001u);
    // The settings must arrive before the plug-in enumerates, or the change would take effect only
    // one enumeration later.
    EXPECT_LT(pcix_.Call("PoLinkInit").nOrder, pcix_.Call("PoEnumerate").nOrder);
    g_LI = saved;
}

TEST_F(CamFinder, IdsStayTheSameFromOneEnumerationToTheNext) {
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));
    jusb_.AddCamera(StubCamera(kJusb + 1, 12));
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 2u);
    const auto first = Listed(finder_);
    // The list of the first run must not count as ids in use. If it did, the cameras with indexes
    // 0 and 1 would collide with their own old records and be moved to other ids.
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 2u);
    const auto second = Listed(finder_);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].nCameraId, second[i].nCameraId);
}

// An open camera is listed again with its open flag; a new camera the plug-in
// reports under the same id is given the next free id.
TEST_F(CamFinder, OpenCameraIsListedAgainAndACollidingNewCameraGetsAFreeId) {
    COrvCamera open;
    const _QV_ENUMITEMEX openRecord = StubCamera(kJusb + 0, 11);
    ASSERT_TRUE(finder_.AddOpenCamera(&open, &openRecord));
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));  // the open camera itself
    jusb_.AddCamera(StubCamera(kJusb + 0, 12));  // a new camera under the open one's id
    jusb_.AddCamera(StubCamera(kJusb + 1, 13));

    // The open record is placed first with index 0. Serial 12 also claims 0 and has to move: index
    // 1 is carried by serial 13 in the same array, so it gets 2, while 13 keeps 1. The second
    // round must give the same ids, so a renumbering does not build up from run to run.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 3u);
        EXPECT_EQ(jusb_.Call("PoEnumerate").anArgs[2], 1u) << "one open camera handed to the plug-in";
        const auto listed = Listed(finder_);
        ASSERT_EQ(listed.size(), 3u);
        EXPECT_EQ(listed[0].nSerialNo, 11u);
        EXPECT_EQ(listed[0].nCameraId, kJusb + 0);
        EXPECT_EQ(listed[0].bOpen, 1u);
        EXPECT_EQ(listed[1].nSerialNo, 12u);
        EXPECT_EQ(listed[1].nCameraId, kJusb + 2);
        EXPECT_EQ(listed[1].bOpen, 0u);
        EXPECT_EQ(listed[2].nSerialNo, 13u);
        EXPECT_EQ(listed[2].nCameraId, kJusb + 1);
    }
}

TEST_F(CamFinder, OpenCameraWithoutStateOrDisconnectedIsNotListedAgain) {
    COrvCamera open;
    const _QV_ENUMITEMEX openRecord = StubCamera(kJusb + 0, 11);
    ASSERT_TRUE(finder_.AddOpenCamera(&open, &openRecord));
    jusb_.AddCamera(StubCamera(kJusb + 0, 12));
    struct Case {
        uint32_t state;
        uint32_t prefilled;
    };
    const Case cases[] = {{QV_STATE_NONE, 0},       {QV_STATE_DISCONNECTED, 0}, {QV_STATE_IDLE, 1},
                          {QV_STATE_LIVE, 1},       {QV_STATE_RECORDING, 1},    {QV_STATE_REC_DONE, 1},
                          {QV_STATE_DISK_SAVING, 1}};
    for (const Case& c : cases) {
        g_openState = c.state;
        // The stub always adds one camera, and the open one comes on top only if its state allows.
        // The first two states skip it without dropping it from the open cameras, since the same
        // finder lists it again once the state is idle.
        EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 1 + c.prefilled) << c.state;
        EXPECT_EQ(jusb_.Call("PoEnumerate").anArgs[2], c.prefilled) << c.state;
        // Not listed again: the plug-in's camera keeps the id, as a new, closed camera.
        if (c.prefilled == 0) {
            EXPECT_EQ(Listed(finder_)[0].nCameraId, kJusb + 0);
        }
    }
}

// The list of the last enumeration, made while a camera was open, stops
// showing it open when it closes, so that it may be opened again by that
// list's id; the other cameras' records stay as they were.
TEST_F(CamFinder, ACameraClosedAfterTheEnumerationIsNoLongerListedOpen) {
    COrvCamera open, stays;
    const _QV_ENUMITEMEX openRecord = StubCamera(kJusb + 0, 11);
    const _QV_ENUMITEMEX staysRecord = StubCamera(kJusb + 1, 12);
    ASSERT_TRUE(finder_.AddOpenCamera(&open, &openRecord));
    ASSERT_TRUE(finder_.AddOpenCamera(&stays, &staysRecord));
    jusb_.AddCamera(StubCamera(kJusb + 2, 13));
    ASSERT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 3u);
    _QV_ENUMITEMEX record;
    ASSERT_EQ(finder_.FindEnumItem(kJusb + 0, &record), 1);
    EXPECT_EQ(record.bOpen, 1u);

    finder_.RemoveOpenCamera(&open);
    // The lookup fills the caller's own record, so it has to be repeated to see the cleared flag.
    // No enumeration runs in between: the close itself changes the stored list and leaves the
    // record in place.
    ASSERT_EQ(finder_.FindEnumItem(kJusb + 0, &record), 1);
    EXPECT_EQ(record.bOpen, 0u) << "closed";
    EXPECT_EQ(record.nSerialNo, 11u);
    ASSERT_EQ(finder_.FindEnumItem(kJusb + 1, &record), 1);
    EXPECT_EQ(record.bOpen, 1u) << "still open";
    ASSERT_EQ(finder_.FindEnumItem(kJusb + 2, &record), 1);
    EXPECT_EQ(record.bOpen, 0u);
    EXPECT_EQ(finder_.GetEnumCamerasCount(), 3u);
}

TEST_F(CamFinder, OnlyOpenCamerasOfTheVisitedPortAreListedAgain) {
    COrvCamera onPcix, onJusb, closedAgain;
    const _QV_ENUMITEMEX pcixRecord = StubCamera(kPcix + 0, 21, 46, 6);
    // Index 0xFFFF gives the id 0x9FFFF, the highest one on this port. It must still match the
    // port, so the comparison has to leave out all 16 index bits.
    const _QV_ENUMITEMEX jusbRecord = StubCamera(kJusb + 0xFFFF, 11);
    const _QV_ENUMITEMEX againRecord = StubCamera(kJusb + 4, 14);
    ASSERT_TRUE(finder_.AddOpenCamera(&onPcix, &pcixRecord));
    ASSERT_TRUE(finder_.AddOpenCamera(&onJusb, &jusbRecord));
    ASSERT_TRUE(finder_.AddOpenCamera(&closedAgain, &againRecord));
    finder_.RemoveOpenCamera(&closedAgain);
    finder_.RemoveOpenCamera(&closedAgain);  // a camera not in the list: nothing
    // The stub has no cameras of its own here, so the single record can only come from the open
    // ones: one is on another port and one was removed.
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 1u);
    EXPECT_EQ(Listed(finder_)[0].nSerialNo, 11u);
}

// A plug-in's count is held to the array it was given: never more records than
// the array holds, never fewer than the open cameras it was handed.
TEST_F(CamFinder, CountOutsideTheArrayIsClamped) {
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));
    jusb_.ReportCount(5000);
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), kEnumScratchRecords);

    COrvCamera open;
    const _QV_ENUMITEMEX openRecord = StubCamera(kJusb + 7, 17);
    ASSERT_TRUE(finder_.AddOpenCamera(&open, &openRecord));
    // The plug-in now claims 0 although it was handed one open camera. The count is raised to 1,
    // and the record kept is the open one, serial 17, not the stub's own serial 11.
    jusb_.ReportCount(0);
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 1u);
    EXPECT_EQ(Listed(finder_)[0].nSerialNo, 17u);
}

// A plug-in call that fails (an external plug-in without the entry point, say)
// adds no cameras rather than a full array of empty records.
TEST_F(CamFinder, FailedEnumerationAddsNothing) {
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));
    // A result other than 0 means failure here. The stub still holds a camera, so the 0 below
    // shows that the result is checked before the records are used.
    jusb_.SetResult("PoEnumerate", 1);
    EXPECT_EQ(finder_.EnumCameras(QV_ENUM_JUSB, dir_.c_str()), 0u);
}

TEST(FindNewCameraID, FirstIdOfThePortThatNoRecordCarries) {
    auto records = [](std::vector<uint32_t> ids) {
        std::vector<_QV_ENUMITEMEX> out;
        for (uint32_t id : ids) out.push_back(StubCamera(id, 0));
        return out;
    };
    struct Case {
        std::vector<uint32_t> ids;
        uint32_t count;
        uint32_t expected;
    };
    // The search starts at index 1, so 0 is not given out even when free: with 5 and 1 taken the
    // answer is 2. The port comes from the records themselves, so even with a count of 0 the list
    // passed in must hold a first record to read.
    const Case cases[] = {
        {{0xB0000, 0xB0001, 0xB0002}, 3, 0xB0003}, {{0xB0000, 0xB0001, 0xB0002}, 0, 0xB0001},
        {{0xB0000, 0xB0002}, 2, 0xB0001},          {{0xB0005, 0xB0001}, 2, 0xB0002},
        {{0xB0000, 0xA0001}, 2, 0xB0001},  // another port's index does not count
        {{0xB0000, 0xB0001}, 1, 0xB0001},  // only the first count records count
    };
    for (const Case& c : cases) {
        const auto list = records(c.ids);
        EXPECT_EQ(CCamFinder::FindNewCameraID(list.data(), c.count), c.expected);
    }
}

TEST(FindNewCameraID, EveryIdTakenGivesTheLastOne) {
    // The records take indexes 0 to 0xFFFE. The search ends there and gives 0xFFFE, which a record
    // already carries, so on a full port the result is not a unique id.
    std::vector<_QV_ENUMITEMEX> list(0xFFFF);
    for (uint32_t i = 0; i < list.size(); ++i) list[i].nCameraId = 0xB0000 + i;
    EXPECT_EQ(CCamFinder::FindNewCameraID(list.data(), static_cast<uint32_t>(list.size())), 0xB0000u + 0xFFFE);
}

TEST(PortSlots, CodesAndBitsOfTheFourteenSlots) {
    // The tables below run parallel by slot index, so a new or moved slot needs its entry changed
    // in each of them. The order matters beyond this test, as cameras are listed in slot order.
    const char* const names[kPortSlotCount] = {
        "QvPortUSB.so", "QVPORTGE", "QvPortKF.so",  "QVPORTCL", "QvPortJUSB.so", "QvPortJGE.so", "QVPORTNI",
        "QvPortBN.so",  "QVPORTEP", "QvPortPGE.so", "QVPORTBF", "QvPortPCIX.so", "QVPortFLS.so", "QvPortRAW.so"};
    const bool linkInit[kPortSlotCount] = {false, false, true, false, false, true,  false,
                                           true,  false, true, false, true,  false, true};
    const int32_t codes[kPortSlotCount] = {1, 2, 3, 5, 9, 10, 6, 4, 7, 11, 8, 13, 100, 101};
    // A 0 marks a slot without a filter bit of its own. The filter 0x7F, for example, takes in
    // 0x10 and 0x20, the slots 4 and 5.
    const uint32_t bits[kPortSlotCount] = {0, 0, 0, 0, 0x10, 0x20, 0, 0, 0, 0x80, 0, 0x100, 0, 0x10000};
    // Binding and slot index agree only up to 10. Slot 11 uses binding 13, and slots 12 and 13 use
    // 11 and 12, so a slot index must not be used to pick a binding.
    const int bindings[kPortSlotCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12};
    for (int i = 0; i < kPortSlotCount; ++i) {
        EXPECT_EQ(g_anCamID[i], codes[i]) << i;
        EXPECT_STREQ(kPortSlots[i].name, names[i]) << i;
        EXPECT_EQ(kPortSlots[i].linkInit, linkInit[i]) << i;
        EXPECT_EQ(kPortSlots[i].portCode, codes[i]) << i;
        EXPECT_EQ(kPortSlots[i].filterBit, bits[i]) << i;
        EXPECT_EQ(kPortSlots[i].binding, bindings[i]) << i;
    }
}

}  // namespace
