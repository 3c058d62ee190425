// The driver through its public interface only (libQuavernDrv.so), with the
// stub plug-ins as the cameras' ports: argument checks with their result codes
// and trace lines, version and loading, enumeration, the open entry, network
// pre-configuration and Wi-Fi refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "tests/driver/driver_trace_log.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trace_lines.h"

// Exported by the driver beside its public interface.
extern "C" uint16_t g_anDeG[256];

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

// The port number sits above bit 16 of a camera id and the low 16 bits tell the cameras of that
// port apart. A trace line shows just those low bits in hex, so kJusb | 0x2A is printed as 002A.
constexpr uint32_t kJusb = QV_PORT_JUSB << 16;
constexpr uint32_t kPcix = QV_PORT_PCIX << 16;

using TraceLog = qvtest::DriverTraceLog;

// gtest builds a new fixture object for each test, so the stubs, their cameras and the trace
// reader start anew. The driver's own globals live as long as the process and pass from one test
// to the next; of these, SetUp puts back the module folder alone.
class DriverApi : public testing::Test {
protected:
    void SetUp() override { UseModuleDir(StubPluginDir()); }
    // Points the driver at the folder it loads its port plug-ins from, so it must run before the
    // call that needs a plug-in. A failed check returns from this helper only; gtest skips the
    // test body when that happens under SetUp.
    static void UseModuleDir(const std::string& dir) {
        // Strictly less, because strcpy also writes the terminating zero.
        ASSERT_LT(dir.size(), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, dir.c_str());
    }
    // Enumerates the J-family USB slot; the number of cameras listed.
    uint32_t EnumerateJusb() {
        _QV_ENUMITEM items[16];
        // Goes in as the number of places in items and comes back as the number of cameras
        // written. The check below is an EXPECT because gtest's ASSERT macros cannot be used in a
        // function that returns a value.
        uint32_t count = 16;
        EXPECT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
        return count;
    }

    // These are the file names the module folder must hold. The driver's trace lines give them
    // without the "lib" prefix.
    StubPlugin jusb_{"libQvPortJUSB.so"};
    StubPlugin pcix_{"libQvPortPCIX.so"};
    // NewLines returns what was added since the last read, so a bare call to it discards earlier
    // lines before a step is checked. NewApiLines also leaves out the lines that do not report an
    // API call, such as "Enumerating with port".
    TraceLog trace_;
};

// The call is kept as a function so that it runs inside the checking loop and not while the table
// is built. That way the trace lines read after it belong to this one call.
struct RefusalCase {
    const char* call;
    std::function<QV_ERROR()> run;
    QV_ERROR result;
    // The number after the equals sign in an API line is the result code, as 5 for
    // QV_ERR_NULL_HANDLE. An empty list demands that the call leaves no line at all.
    std::vector<std::string> lines;  // exactly these, after the time prefix
};

// The prefix differs by entry. QvOpenCamera names the camera from the id it was given, even if
// that id is unknown (002A), while QvPreConfigCamera prints FFFF until it has found the enumerated
// record. The table also holds one call that is not refused: QvGetVersion with three null pointers
// returns QV_ERR_NONE and does nothing.
TEST_F(DriverApi, RefusedCallsGiveTheirCodeAndTheirTraceLine) {
    _QV_ENUMITEM items[4];
    // The lambdas capture these by reference, so all cases share them and the checks after the
    // loop can show whether a refused call wrote to one.
    uint32_t zero = 0, four = 4;
    QV_HANDLE handle = nullptr;
    _QV_WIFI_CMD command{};
    _QV_WIFI_AP points[4];
    int32_t pointCount = 4;
    char recording[] = "/data/rec1";
    // Over-long text and null text do not fail alike everywhere. For the raw folder key, null
    // gives code 3 and 600 characters give code 7; QvOpenRawCamera answers 7 to both.
    const std::string longPath = "/" + std::string(600, 'p');
    const std::string longFolder(600, 'f');
    const RefusalCase cases[] = {
        {"QvCloseCamera(null)",
         [] { return QvCloseCamera(nullptr); },
         QV_ERR_NULL_HANDLE,
         {"FFFF DRV FN API: QvCloseCamera = 5"}},
        {"QvAttach(null)", [] { return QvAttach(nullptr); }, QV_ERR_NULL_HANDLE, {"FFFF DRV FN API: QvAttach = 5"}},
        {"QvLoadLookupTable(null)",
         [] {
             // A real table with a matching count leaves the null handle as the only reason to
             // refuse. The count still reaches the trace line, as "(4 items)".
             uint16_t table[4] = {};
             return QvLoadLookupTable(nullptr, table, 4);
         },
         QV_ERR_NULL_HANDLE,
         {"FFFF DRV FN API: QvLoadLookupTable (4 items) = 5"}},
        {"QvEnumCameras(items null)",
         [&] { return QvEnumCameras(nullptr, &four, QV_ENUM_JUSB); },
         QV_ERR_BAD_PARAMETER,
         {}},
        {"QvEnumCameras(count null)",
         [&] { return QvEnumCameras(items, nullptr, QV_ENUM_JUSB); },
         QV_ERR_BAD_PARAMETER,
         {}},
        {"QvEnumCameras(capacity 0)",
         [&] { return QvEnumCameras(items, &zero, QV_ENUM_JUSB); },
         QV_ERR_BAD_PARAMETER,
         {}},
        {"QvOpenCamera(out null)",
         [] { return QvOpenCamera(kJusb + 1, nullptr); },
         QV_ERR_BAD_PARAMETER,
         {"0001 USB  J API: QvOpenCamera = 7"}},
        {"QvOpenCamera(never enumerated)",
         [&] { return QvOpenCamera(0x01000000 | kJusb | 0x2A, &handle); },
         QV_ERR_NOT_FOUND,
         {"002A USB  J API: QvOpenCamera = 6"}},
        {"QvOpenRawCamera(path null)",
         [&] { return QvOpenRawCamera(nullptr, &handle); },
         QV_ERR_BAD_PARAMETER,
         {"FFFF DRV FN API: QvOpenRawCamera = 7"}},
        {"QvOpenRawCamera(out null)",
         [&] { return QvOpenRawCamera(recording, nullptr); },
         QV_ERR_BAD_PARAMETER,
         {"FFFF DRV FN API: QvOpenRawCamera = 7"}},
        {"QvOpenRawCamera(path too long)",
         [&] { return QvOpenRawCamera(const_cast<char*>(longPath.c_str()), &handle); },
         QV_ERR_BAD_PARAMETER,
         {"FFFF DRV FN API: QvOpenRawCamera = 7"}},
        {"QvPreConfigCamera(key 2000)",
         [] { return QvPreConfigCamera(0, 2000, 0, 0); },
         QV_ERR_BAD_ARGUMENT,
         {"FFFF DRV FN API: QvPreConfigCamera (key 2000) = 3"}},
        {"QvPreConfigCamera(key 1001)",
         [] { return QvPreConfigCamera(kJusb, 1001, 0, 0); },
         QV_ERR_BAD_ARGUMENT,
         {"FFFF DRV FN API: QvPreConfigCamera (key 1001) = 3"}},
        {"QvPreConfigCamera(key 4, port 0)",
         [] { return QvPreConfigCamera(0, QV_PRECFG_LINK_CMD_PORT, 0, 0); },
         QV_ERR_BAD_ARGUMENT,
         {"FFFF DRV FN API: QvPreConfigCamera (key 4) = 3"}},
        {"QvPreConfigCamera(key 6, folder null)",
         [] { return QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, 0, 0); },
         QV_ERR_BAD_ARGUMENT,
         {"FFFF DRV FN API: QvPreConfigCamera (key 6) = 3"}},
        {"QvPreConfigCamera(key 6, folder too long)",
         [&] { return QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, reinterpret_cast<uintptr_t>(longFolder.c_str()), 0); },
         QV_ERR_BAD_PARAMETER,
         {"FFFF DRV FN API: QvPreConfigCamera (key 6) = 7"}},
        {"QvPreConfigCamera(key 2, text null)",
         [] { return QvPreConfigCamera(0, QV_PRECFG_IP_BY_MAC, 1, 2); },
         QV_ERR_BAD_ARGUMENT,
         {"FFFF DRV FN API: QvPreConfigCamera (key 2) = 3"}},
        {"QvPreConfigCamera(key 5, outputs null)",
         [] { return QvPreConfigCamera(0xC6120002, QV_PRECFG_KF_GET_IP, 0, 0); },
         QV_ERR_BAD_ARGUMENT,
         {"FFFF DRV FN API: QvPreConfigCamera (key 5) = 3"}},
        {"QvPreConfigCamera(key 0, never enumerated)",
         [] { return QvPreConfigCamera(kJusb + 9, 0, 1, 2); },
         QV_ERR_NOT_FOUND,
         {"FFFF DRV FN API: QvPreConfigCamera (key 0) = 6"}},
        {"QvPreConfigCamera(key -1, never enumerated)",
         [] { return QvPreConfigCamera(kJusb + 9, 0xFFFFFFFFu, 1, 2); },
         QV_ERR_NOT_FOUND,
         {"FFFF DRV FN API: QvPreConfigCamera (key -1) = 6"}},
        {"QvWiFiCommand(record null)", [] { return QvWiFiCommand(kJusb + 1, 0, nullptr); }, QV_ERR_BAD_PARAMETER, {}},
        {"QvWiFiCommand(never enumerated)",
         [&] { return QvWiFiCommand(kJusb + 1, 0, &command); },
         QV_ERR_NOT_FOUND,
         {}},
        {"QvWiFiEnumAccessPoints(entries null)",
         [&] { return QvWiFiEnumAccessPoints(kJusb + 1, nullptr, &pointCount); },
         QV_ERR_BAD_PARAMETER,
         {}},
        {"QvWiFiEnumAccessPoints(count null)",
         [&] { return QvWiFiEnumAccessPoints(kJusb + 1, points, nullptr); },
         QV_ERR_BAD_PARAMETER,
         {}},
        {"QvWiFiEnumAccessPoints(never enumerated)",
         [&] { return QvWiFiEnumAccessPoints(kJusb + 1, points, &pointCount); },
         QV_ERR_NOT_FOUND,
         {}},
        {"QvGetVersion(all null)", [] { return QvGetVersion(nullptr, nullptr, nullptr); }, QV_ERR_NONE, {}},
        {"QvPreLoadDriver(version 2)", [] { return QvPreLoadDriver(2, 1); }, QV_ERR_BAD_ARGUMENT, {}},
    };
    // EXPECT lets the remaining cases run after a mismatch. NewLines has to be read after every
    // call, even where no line is expected, or a stray line would be blamed on the next case.
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(c.run(), c.result) << c.call;
        EXPECT_EQ(trace_.NewLines(), c.lines) << c.call;
    }
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(four, 4u);
    EXPECT_EQ(pointCount, 4) << "a refused scan leaves the count";
    // The refused call passed mode 1, so a stored value would show here. This relies on the mode
    // being 0 beforehand, which is why the pre-load test sets it back to 0 at its end.
    EXPECT_EQ(g_bIsXCalibrate, 0) << "a refused pre-load stores nothing";
}

// A handle that no open returned is refused like a null one, with its trace
// line, and the memory it points to is neither read nor written: a pointer
// into nothing would crash a call that read it, and a buffer keeps its bytes.
TEST_F(DriverApi, HandleThatNamesNoOpenCameraIsRefusedWithoutBeingTouched) {
    // The fill byte makes a write visible: one changed byte would bring the final count of 0xA5
    // below 4096.
    std::vector<unsigned char> lookalike(4096, 0xA5);
    // Three kinds of bad pointer: readable memory that is no camera, an address just above null,
    // and the highest address that is a multiple of 16. Reading through either of the last two
    // would be expected to crash the test.
    const QV_HANDLE handles[] = {lookalike.data(), reinterpret_cast<QV_HANDLE>(uintptr_t{0x10}),
                                 reinterpret_cast<QV_HANDLE>(~uintptr_t{0} & ~uintptr_t{0xF})};
    // A modifiable copy, since the call takes a plain char pointer. It names the file the trace
    // already goes to, so the line written by the call can be read back with the others.
    std::string path = trace_.Path();
    for (const QV_HANDLE handle : handles) {
        const RefusalCase cases[] = {
            {"QvAttach", [&] { return QvAttach(handle); }, QV_ERR_NULL_HANDLE, {"FFFF DRV FN API: QvAttach = 5"}},
            {"QvCloseCamera",
             [&] { return QvCloseCamera(handle); },
             QV_ERR_NULL_HANDLE,
             {"FFFF DRV FN API: QvCloseCamera = 5"}},
            // The driver's own log still follows; no camera's log does.
            {"QvEnableDiagnosticTrace",
             [&] { return QvEnableDiagnosticTrace(handle, path.data(), QV_TRACE_FILE); },
             QV_ERR_NONE,
             {"FFFF DRV FN API: QvEnableDiagnosticTrace (1)"}},
        };
        for (const RefusalCase& c : cases) {
            EXPECT_EQ(c.run(), c.result) << c.call << " " << handle;
            EXPECT_EQ(trace_.NewLines(), c.lines) << c.call << " " << handle;
        }
    }
    // The trace call succeeded for all three handles, yet no plug-in was asked to start a port log
    // on their behalf.
    EXPECT_EQ(jusb_.Calls("PoEnablePortLog"), 0u);
    EXPECT_EQ(std::count(lookalike.begin(), lookalike.end(), 0xA5), 4096);
}

// The third output does not depend on the other two: given alone it is set to 0. The first is left
// as it was when the second is missing.
TEST_F(DriverApi, VersionIsWrittenOnlyWhenTheFirstTwoPointersAreGiven) {
    // 7 differs from every value the driver writes here, so an untouched output can be told from a
    // written one. The third is set to 7 again before the full call for the same reason.
    uint32_t version = 7, second = 7, third = 7;
    EXPECT_EQ(QvGetVersion(&version, nullptr, nullptr), QV_ERR_NONE);
    EXPECT_EQ(version, 7u);
    EXPECT_EQ(QvGetVersion(nullptr, nullptr, &third), QV_ERR_NONE);
    EXPECT_EQ(third, 0u);
    third = 7;
    EXPECT_EQ(QvGetVersion(&version, &second, &third), QV_ERR_NONE);
    EXPECT_EQ(version, 0x0002000Eu);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(third, 0u);
    EXPECT_TRUE(trace_.NewLines().empty());
}

// The refused call passes the opposite of the stored mode, so storing it by mistake would turn the
// 1 into 0. The last call restores 0 for tests that run later in the same process.
TEST_F(DriverApi, PreLoadStoresTheCalibrationMode) {
    EXPECT_EQ(QvPreLoadDriver(1, 1), QV_ERR_NONE);
    EXPECT_EQ(g_bIsXCalibrate, 1);
    EXPECT_EQ(QvPreLoadDriver(2, 0), QV_ERR_BAD_ARGUMENT);
    EXPECT_EQ(g_bIsXCalibrate, 1);
    EXPECT_EQ(QvPreLoadDriver(1, 0), QV_ERR_NONE);
    EXPECT_EQ(g_bIsXCalibrate, 0);
}

TEST_F(DriverApi, LoadingBuildsTheDegammaTable) {
    // Holds only if nothing earlier in this process has filled the table, as it is a driver global
    // that the fixture does not clear.
    EXPECT_EQ(g_anDeG[128], 0) << "zero until the driver is loaded";
    EXPECT_EQ(QvLoadDriver(), QV_ERR_NONE);
    // The two entries show that the table is a curve. The last index, 255, gives 1023; a straight
    // line to that point would give about 513 at index 128, not 296.
    EXPECT_EQ(g_anDeG[128], 296);
    EXPECT_EQ(g_anDeG[255], 1023);
    EXPECT_EQ(QvUnloadDriver(), QV_ERR_NONE);
    EXPECT_TRUE(trace_.NewLines().empty());
}

TEST_F(DriverApi, NullTracePathCountsAsEmpty) {
    // With no path, tracing to the file stops, and this call's own line is lost too. Lines are not
    // held back: after the path is set again, the first line to appear is that of the enabling
    // call itself, so the file is in use before that line is written.
    EXPECT_EQ(QvEnableDiagnosticTrace(nullptr, nullptr, QV_TRACE_FILE), QV_ERR_NONE);
    EXPECT_EQ(QvCloseCamera(nullptr), QV_ERR_NULL_HANDLE);  // its line has no file to go to
    EXPECT_TRUE(trace_.NewLines().empty());
    std::string path = trace_.Path();
    EXPECT_EQ(QvEnableDiagnosticTrace(nullptr, path.data(), QV_TRACE_FILE), QV_ERR_NONE);
    EXPECT_EQ(trace_.NewLines(), std::vector<std::string>{"FFFF DRV FN API: QvEnableDiagnosticTrace (1)"});
}

// Cameras come out grouped by slot, the J-family USB ones before the PCIe ones, and in the order
// they were added within a slot.
TEST_F(DriverApi, EnumerationListsTheCamerasOfTheSelectedSlots) {
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));
    jusb_.AddCamera(StubCamera(kJusb + 1, 12));
    pcix_.AddCamera(StubCamera(kPcix + 0, 21, 46, 6));

    _QV_ENUMITEM items[8];
    memset(items, 0xAB, sizeof items);
    uint32_t count = 8;
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB | QV_ENUM_PCIX), QV_ERR_NONE);
    ASSERT_EQ(count, 3u);
    const uint32_t ids[] = {kJusb + 0, kJusb + 1, kPcix + 0};
    const uint32_t serials[] = {11, 12, 21};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].nCameraId, ids[i]);
        EXPECT_EQ(items[i].nSerialNo, serials[i]);
        EXPECT_EQ(items[i].nState, 356u);
    }
    EXPECT_EQ(items[3].nState, 0xABABABABu) << "nothing past the count";
    // The filter is printed as the combined slot bits. QV_ENUM_JUSB alone prints as 00000010, so
    // the other 1 in 00000110 comes from QV_ENUM_PCIX.
    EXPECT_EQ(trace_.NewLines(), (std::vector<std::string>{
                                     "FFFF DRV FN Enumerating with port QvPortJUSB.so",
                                     "FFFF DRV FN Enumerating with port QvPortPCIX.so",
                                     "FFFF DRV FN API: QvEnumCameras (Flt:00000110) found 3 cameras = 0",
                                 }));

    count = 2;  // fewer places than cameras
    // The first enumeration filled items[2], so the pattern must be laid again to prove that the
    // third camera is not written now. Too few places is no error: the call succeeds, and both
    // count and trace say 2.
    memset(items, 0xAB, sizeof items);
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB | QV_ENUM_PCIX), QV_ERR_NONE);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(items[2].nState, 0xABABABABu);
    EXPECT_EQ(trace_.NewApiLines(),
              std::vector<std::string>{"FFFF DRV FN API: QvEnumCameras (Flt:00000110) found 2 cameras = 0"});

    count = 8;
    // An empty filter is a valid request, unlike a capacity of 0. No port is tried, so the API
    // line is the only one.
    ASSERT_EQ(QvEnumCameras(items, &count, 0), QV_ERR_NONE);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(trace_.NewLines(),
              std::vector<std::string>{"FFFF DRV FN API: QvEnumCameras (Flt:00000000) found 0 cameras = 0"});
}

TEST_F(DriverApi, MissingPluginAddsNoCameras) {
    qvtest::TempDir folder;
    // Only the J-family plug-in is linked into the new folder. Both stubs are given two cameras,
    // so a count of 2 out of 4 shows that the missing port is skipped without failing the call or
    // losing the other port's cameras.
    ASSERT_EQ(symlink((StubPluginDir() + "/libQvPortJUSB.so").c_str(), folder.Path("libQvPortJUSB.so").c_str()), 0);
    UseModuleDir(folder.Path());
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));
    jusb_.AddCamera(StubCamera(kJusb + 1, 12));
    pcix_.AddCamera(StubCamera(kPcix + 0, 21, 46, 6));
    pcix_.AddCamera(StubCamera(kPcix + 1, 22, 46, 6));
    _QV_ENUMITEM items[8];
    uint32_t count = 8;
    // Whatever the failed load prints to stderr is captured and dropped, to keep it out of the
    // test's output.
    testing::internal::CaptureStderr();
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB | QV_ENUM_PCIX), QV_ERR_NONE);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(trace_.NewLines(), (std::vector<std::string>{
                                     "FFFF DRV FN Enumerating with port QvPortJUSB.so",
                                     "FFFF DRV FN Error! Port QvPortPCIX.so is not loaded",
                                     "FFFF DRV FN API: QvEnumCameras (Flt:00000110) found 2 cameras = 0",
                                 }));
}

TEST_F(DriverApi, CountOverTheEnumerationArrayIsClamped) {
    jusb_.AddCamera(StubCamera(kJusb + 0, 11));
    // The plug-in claims 100000 cameras and the caller offers 1000 places, so the resulting 512
    // can come from neither; it is the driver's own limit.
    jusb_.ReportCount(100000);
    std::vector<_QV_ENUMITEM> items(1000);
    uint32_t count = static_cast<uint32_t>(items.size());
    ASSERT_EQ(QvEnumCameras(items.data(), &count, QV_ENUM_JUSB), QV_ERR_NONE);
    EXPECT_EQ(count, 512u);
    EXPECT_EQ(items[0].nSerialNo, 11u);
}

// Opening finds the enumerated record and binds the camera's plug-in; a port
// that does not open gives QV_ERR_PORT, and everything made for the attempt is
// released (the port that never opened is not closed).
TEST_F(DriverApi, OpenBindsThePluginAndReleasesItWhenThePortDoesNotOpen) {
    jusb_.AddCamera(StubCamera(kJusb + 1, 11));
    _QV_ENUMITEMEX open = StubCamera(kJusb + 2, 12);
    // The record itself marks this camera as open, which is enough for QV_ERR_IN_USE without
    // asking the plug-in.
    open.bOpen = 1;
    jusb_.AddCamera(open);
    ASSERT_EQ(EnumerateJusb(), 2u);
    trace_.NewLines();

    jusb_.SetResult("PoOpen", 1);
    QV_HANDLE handle = nullptr;
    // The extra high bit in the id does not stop QvOpenCamera from finding the record enumerated
    // as kJusb + 1. The Wi-Fi calls compare the whole id and would not find it.
    EXPECT_EQ(QvOpenCamera(0x01000000 | (kJusb + 1), &handle), QV_ERR_PORT);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(jusb_.Calls("PoLinkInit"), 1u) << "the camera's binding gets the link settings";
    EXPECT_EQ(jusb_.Calls("PoLinkDeinit"), 1u) << "and is released";
    EXPECT_EQ(jusb_.Calls("PoClose"), 0u);
    EXPECT_EQ(trace_.NewLines(), std::vector<std::string>{"0001 USB  J API: QvOpenCamera = 10"});

    EXPECT_EQ(QvOpenCamera(kJusb + 2, &handle), QV_ERR_IN_USE);
    EXPECT_EQ(QvOpenCamera(kJusb + 3, &handle), QV_ERR_NOT_FOUND);
    EXPECT_EQ(trace_.NewLines(),
              (std::vector<std::string>{"0002 USB  J API: QvOpenCamera = 9", "0003 USB  J API: QvOpenCamera = 6"}));
    // Still 1 from the first attempt: the camera in use and the unknown one were both refused
    // before a binding was made.
    EXPECT_EQ(jusb_.Calls("PoLinkInit"), 1u);
}

// A recording folder whose plug-in is not found is not found; the link
// settings' folder is what it was before the call.
TEST_F(DriverApi, RawOpenWithoutItsPluginIsNotFoundAndKeepsTheLinkFolder) {
    const char folder[] = "/keep/this";
    ASSERT_EQ(QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, reinterpret_cast<uintptr_t>(folder), 0), QV_ERR_NONE);
    char path[] = "/data/rec1/rawfile.xml";
    QV_HANDLE handle = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(QvOpenRawCamera(path, &handle), QV_ERR_NOT_FOUND);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, nullptr);

    jusb_.AddCamera(StubCamera(kJusb + 1, 11));
    ASSERT_EQ(EnumerateJusb(), 1u);
    // The link folder cannot be read through the interface, so a binding is made to see it. Key 11
    // has no action of its own, but it makes the driver hand its link settings to the plug-in,
    // where the stub records them.
    EXPECT_EQ(QvPreConfigCamera(kJusb + 1, 11, 0, 0), QV_ERR_NONE);
    EXPECT_STREQ(jusb_.Call("PoLinkInit").linkInit.szFolder, "/keep/this");
    EXPECT_EQ(trace_.NewApiLines(), (std::vector<std::string>{
                                        "FFFF DRV FN API: QvPreConfigCamera (key 6) = 0",
                                        "FFFF DRV FN API: QvOpenRawCamera = 6",
                                        "FFFF DRV FN API: QvEnumCameras (Flt:00000010) found 1 cameras = 0",
                                        "0001 USB  J API: QvPreConfigCamera (key 11) = 0",
                                    }));
}

// The link keys change what every later binding receives; a camera key without
// an action binds the camera's plug-in and sends nothing.
TEST_F(DriverApi, LinkKeysReachTheBindingsMadeAfterThem) {
    const char folder[] = "/rec/root";
    // These keys set up the driver and not a camera, so they take id 0 and work before any
    // enumeration. The last one sets a global flag; the others end up in the link settings checked
    // below.
    EXPECT_EQ(QvPreConfigCamera(0, QV_PRECFG_ENUM_ADAPTER, 0xC6120001, 0), QV_ERR_NONE);
    EXPECT_EQ(QvPreConfigCamera(0, QV_PRECFG_LINK_CMD_PORT, 2000, 0), QV_ERR_NONE);
    EXPECT_EQ(QvPreConfigCamera(0, QV_PRECFG_LINK_PARAM, 4096, 0), QV_ERR_NONE);
    EXPECT_EQ(QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, reinterpret_cast<uintptr_t>(folder), 0), QV_ERR_NONE);
    EXPECT_EQ(QvPreConfigCamera(0, QV_PRECFG_DISABLE_SUPER1024, 1, 0), QV_ERR_NONE);
    EXPECT_EQ(g_bDisbSuper1024, 1);

    jusb_.AddCamera(StubCamera(kJusb + 1, 11));
    ASSERT_EQ(EnumerateJusb(), 1u);
    trace_.NewLines();
    EXPECT_EQ(QvPreConfigCamera(kJusb + 1, 11, 0, 0), QV_ERR_NONE);
    const _QV_LINKINIT link = jusb_.Call("PoLinkInit").linkInit;
    EXPECT_EQ(link.nEnumIPAdd, 0xC6120001u);
    EXPECT_EQ(link.nCmdPort, 2000u);
    EXPECT_EQ(link.nLinkParam, 4096u);
    EXPECT_STREQ(link.szFolder, "/rec/root");
    for (const char* entry : {"PoSetIpAddress", "PoSetCmdPort", "PoSetDefaultGw", "PoOpen"})
        EXPECT_EQ(jusb_.Calls(entry), 0u) << entry;
    EXPECT_EQ(jusb_.Calls("PoLinkDeinit"), 1u) << "the call's binding is released";
    EXPECT_EQ(trace_.NewLines(), std::vector<std::string>{"0001 USB  J API: QvPreConfigCamera (key 11) = 0"});
}

TEST_F(DriverApi, CameraKeysCallTheirEntryWithTheEnumeratedRecord) {
    _QV_ENUMITEMEX camera = StubCamera(kJusb + 1, 11);
    camera.nIpAddress = 0xC6120007;
    camera.nIpMask = 0xFFFF0000;
    // 100 is the lowest firmware that is sent a gateway. The second camera has 99, so the pair
    // tests both sides of that limit.
    camera.nFirmware = 100;
    jusb_.AddCamera(camera);
    _QV_ENUMITEMEX old = StubCamera(kJusb + 2, 12);
    old.nFirmware = 99;
    jusb_.AddCamera(old);
    ASSERT_EQ(EnumerateJusb(), 2u);

    struct Case {
        uint32_t id, key;
        uintptr_t value, value2;
        const char* entry;           // null: no call
        std::vector<uint64_t> args;  // after the record
    };
    // Restoring the address passes zeros as values, and the expected arguments are the address and
    // mask from the enumerated record. Key 1000 is still accepted as a camera key without an
    // action, while 1001 is refused in the table of refused calls.
    const Case cases[] = {
        {kJusb + 1, QV_PRECFG_SET_IP, 0xC6120005, 0xFFFFFF00, "PoSetIpAddress", {0xC6120005, 0xFFFFFF00}},
        {kJusb + 1, QV_PRECFG_CMD_PORT, 5000, 0, "PoSetCmdPort", {5000}},
        {kJusb + 1, QV_PRECFG_RESTORE_IP, 0, 0, "PoSetIpAddress", {0xC6120007, 0xFFFF0000}},
        {kJusb + 1, QV_PRECFG_GATEWAY, 0xC61200FE, 0, "PoSetDefaultGw", {0xC61200FE}},
        {kJusb + 2, QV_PRECFG_GATEWAY, 0xC61200FE, 0, nullptr, {}},  // firmware below 100: nothing to send
        {kJusb + 1, static_cast<uint32_t>(-5), 1, 2, nullptr, {}},   // a negative key is a camera key
        {kJusb + 1, 1000, 1, 2, nullptr, {}},
    };
    for (const Case& c : cases) {
        // Clears the stub's call counts, so that each case sees only its own calls. The driver
        // keeps its enumerated records, so no new enumeration is needed.
        jusb_.Reset();
        trace_.NewLines();
        EXPECT_EQ(QvPreConfigCamera(c.id, c.key, c.value, c.value2), QV_ERR_NONE) << static_cast<int>(c.key);
        EXPECT_EQ(jusb_.Calls("PoLinkInit"), 1u);
        for (const char* entry : {"PoSetIpAddress", "PoSetCmdPort", "PoSetDefaultGw"}) {
            const QvStubCall call = jusb_.Call(entry);
            // The entries that this key should not reach must stay at zero calls; with a null
            // entry that covers all three.
            if (c.entry == nullptr || strcmp(entry, c.entry) != 0) {
                EXPECT_EQ(call.nCalls, 0u) << entry << " key " << static_cast<int>(c.key);
                continue;
            }
            ASSERT_EQ(call.nCalls, 1u) << entry;
            // Argument 0 is the camera's record, so the values start at index 1. Setting an
            // address therefore counts three: record, address and mask.
            ASSERT_EQ(call.nArgs, 1 + c.args.size());
            for (size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(call.anArgs[1 + i], c.args[i]) << entry << " " << i;
        }
        char line[96];
        // The key is printed signed, so 0xFFFFFFFB appears as -5, and masking the id turns kJusb +
        // 2 into 0002.
        snprintf(line, sizeof line, "%04X USB  J API: QvPreConfigCamera (key %d) = 0", c.id & 0xFFFF,
                 static_cast<int>(c.key));
        EXPECT_EQ(trace_.NewLines(), std::vector<std::string>{line});
    }
}

TEST_F(DriverApi, CameraKeysRefuseWhatTheyCannotConfigure) {
    _QV_ENUMITEMEX open = StubCamera(kJusb + 1, 11);
    open.bOpen = 1;
    jusb_.AddCamera(open);
    jusb_.AddCamera(StubCamera(kJusb + 2, 12, 1, 0));  // an oldest-family camera on USB
    jusb_.AddCamera(StubCamera(kJusb + 3, 13, 1, 1));  // the same family on Ethernet: its own plug-in, missing here
    jusb_.AddCamera(StubCamera(kJusb + 4, 14));
    ASSERT_EQ(EnumerateJusb(), 4u);
    // Only the fourth camera gets as far as this entry, as the first three are refused earlier. A
    // plug-in that is missing and an entry that fails both give QV_ERR_PORT, so cameras 3 and 4
    // end with the same code 10.
    jusb_.SetResult("PoSetIpAddress", 1);
    trace_.NewLines();

    testing::internal::CaptureStderr();
    EXPECT_EQ(QvPreConfigCamera(kJusb + 1, QV_PRECFG_SET_IP, 1, 2), QV_ERR_IN_USE);
    EXPECT_EQ(QvPreConfigCamera(kJusb + 2, QV_PRECFG_SET_IP, 1, 2), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QvPreConfigCamera(kJusb + 3, QV_PRECFG_SET_IP, 1, 2), QV_ERR_PORT);
    EXPECT_EQ(QvPreConfigCamera(kJusb + 4, QV_PRECFG_SET_IP, 1, 2), QV_ERR_PORT);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace_.NewLines(), (std::vector<std::string>{
                                     "0001 USB  J API: QvPreConfigCamera (key 0) = 9",
                                     "0002 USB  J API: QvPreConfigCamera (key 0) = 2",
                                     "0003 USB  J API: QvPreConfigCamera (key 0) = 10",
                                     "0004 USB  J API: QvPreConfigCamera (key 0) = 10",
                                 }));
}

// The camera is enumerated, so the refusal is about its kind and not about an unknown id: the
// answer is QV_ERR_NOT_SUPPORTED, where the never enumerated ids get QV_ERR_NOT_FOUND. The refused
// scan again leaves the caller's count alone.
TEST_F(DriverApi, WiFiNeedsAnEthernetCamera) {
    jusb_.AddCamera(StubCamera(kJusb + 1, 11, 9, 0));
    ASSERT_EQ(EnumerateJusb(), 1u);
    _QV_WIFI_CMD command{};
    _QV_WIFI_AP points[4];
    int32_t count = 4;
    EXPECT_EQ(QvWiFiCommand(kJusb + 1, 0, &command), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(QvWiFiEnumAccessPoints(kJusb + 1, points, &count), QV_ERR_NOT_SUPPORTED);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(QvWiFiCommand(0x01000000 | (kJusb + 1), 0, &command), QV_ERR_NOT_FOUND) << "ids compare in full";
}

}  // namespace
