// The Po* entry points over a stub transport that records its calls: null
// handles, result mapping, the `which` switches, the per-plug-in matrix of
// record entries and flash routes, the port life cycle; and the link settings
// each plug-in keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ports/bn/bn_port.h"
#include "ports/common/port_entries.h"
#include "ports/jge/jg_bit_port.h"
#include "ports/kf/kf_port.h"
#include "ports/pge/pg_bit_port.h"
#include "ports/raw/raw_port.h"
#include "tests/support/temp_dir.h"

namespace {

using qvport::PluginKind;

// Stands in for a real transport under the entry layer. The instantiations differ only in
// kPluginKind, so a difference in behaviour between two of them comes from the entry layer. The
// entries create and destroy the object themselves, so the records and settings are static: they
// outlive the object, and each Kind has its own set.
template <PluginKind Kind>
class CStubTransport : public CCamPort {
public:
    static constexpr PluginKind kPluginKind = Kind;
    // Names in the order the operations ran. A test compares this list to prove both what reached
    // the transport and what did not.
    static inline std::vector<std::string> calls;
    // Objects constructed minus objects destroyed. Zero after a call means that the entry freed
    // what it made.
    static inline int live = 0;
    static inline bool result = true;  // what every operation answers
    static inline bool openResult = true;
    // Error code that Open leaves on the object; 0 means that the open fails without naming a
    // reason.
    static inline uint32_t openError = 0;
    static inline int flashStatus = 1;

    // Static state survives from one test to the next, so each test calls this before its first
    // entry. The live count is deliberately not reset: an object leaked earlier still shows up in
    // later checks.
    static void Rearm() {
        calls.clear();
        result = openResult = true;
        openError = 0;
        flashStatus = 1;
    }

    CStubTransport() { ++live; }
    ~CStubTransport() override { --live; }

    static void LinkInit(const _QV_LINKINIT&) { calls.push_back("LinkInit"); }
    // The error code is set before the answer is returned, because the entry can only read it from
    // the object while the object still exists. With openResult false and openError 2010 the
    // caller gets 2010; with openError 0 it gets the generic 1.
    bool Open(_QV_ENUMITEMEX*) {
        calls.push_back("Open");
        CreatePortLock();  // what a real open makes before it can fail
        SetErrorCode(openError);
        return openResult;
    }
    // Answers false whatever the result setting says, so a Close entry that passed the answer on
    // would fail the tests that expect PO_ERR_NONE.
    bool Close() { return Call("Close", false); }
    // Reports one record more than the caller already had: with existing at 2 the count becomes 3,
    // which differs from both the 2 and the 4 the test passes in.
    void Enumerate(_QV_ENUMITEMEX*, uint32_t* count, uint32_t existing) {
        calls.push_back("Enumerate");
        *count = existing + 1;
    }
    bool GetVendorInfo(_VENDOR_INFO*) { return Call("GetVendorInfo"); }
    bool GetLatestFrameIndex(uint32_t*) { return Call("GetLatestFrameIndex"); }
    // The prefix in the recorded name marks the transport's own flash operation, so the route
    // tests can tell it from work done by the card layer.
    bool OpenFlashMemory(uint32_t, void*, uint32_t, uint32_t) { return Call("transport OpenFlashMemory"); }
    bool CloseFlashMemory() { return Call("transport CloseFlashMemory"); }
    bool WriteFlashMemoryBlocks(uint32_t, uint32_t, void*) { return Call("transport WriteFlashMemoryBlocks"); }
    // Returns a raw status number instead of a bool; turning it into a result code is left to the
    // entry under test.
    int ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) override {
        calls.push_back("ReadFlashMemoryBlocks");
        return flashStatus;
    }

    bool Reset() override { return Call("Reset"); }
    bool WriteData1(void*, uint32_t) override { return Call("WriteData1"); }
    bool WriteData2(void*, uint32_t) override { return Call("WriteData2"); }
    bool PrepareForRead(int value) override { return Call("PrepareForRead(" + std::to_string(value) + ")"); }
    bool PrepareForRead() override { return Call("PrepareForRead()"); }
    // Writes a single byte. Clearing the other three bytes of the caller's word is therefore up to
    // the entry, which StatusByteFillsTheWholeWord checks.
    bool GetStatus1(uint8_t* status) override {
        *status = 0xAB;
        return Call("GetStatus1");
    }
    bool GetStatus2(uint32_t* status) override {
        *status = 0x12345678;
        return Call("GetStatus2");
    }
    bool ReadLongRegister(uint32_t, uint32_t*) override { return Call("ReadLongRegister"); }
    bool WriteLongRegister(uint32_t, uint32_t) override { return Call("WriteLongRegister"); }
    bool ReadCameraInfo(uint32_t, uint32_t*, uint32_t*) override { return Call("ReadCameraInfo"); }
    bool SendParameter(uint32_t, uint32_t) override { return Call("SendParameter"); }
    bool ReadWriteLookupTable(uint32_t, void*, uint32_t) override { return Call("ReadWriteLookupTable"); }
    // 77 is neither 0 nor 1, so an entry that reduced the answer to success or failure would be
    // noticed.
    int PreReadImage(uint32_t, uint32_t, uint32_t) override {
        calls.push_back("PreReadImage");
        return 77;
    }
    int ReadImage(uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int, uint32_t, uint32_t*) override {
        calls.push_back("ReadImage");
        return PO_ERR_GE_SELECT;
    }
    bool SetIpAddress(_QV_ENUMITEMEX*, uint32_t, uint32_t) override { return Call("SetIpAddress"); }
    bool GetIpAddress(_QV_ENUMITEMEX*, uint32_t*, uint32_t*) override { return Call("GetIpAddress"); }
    bool SetCmdPort(_QV_ENUMITEMEX*, uint32_t) override { return Call("SetCmdPort"); }
    bool SetDefaultGw(_QV_ENUMITEMEX*, uint32_t) override { return Call("SetDefaultGw"); }
    bool WiFiSendCommand(_QV_ENUMITEMEX*, uint32_t, void*) override { return Call("WiFiSendCommand"); }
    bool WiFiEnumAccessPoints(_QV_ENUMITEMEX*, void*) override { return Call("WiFiEnumAccessPoints"); }

private:
    // The default argument is evaluated at each call, so a test that changes result sees the new
    // answer from the next operation on.
    static bool Call(const std::string& name, bool answer = result) {
        calls.push_back(name);
        return answer;
    }
};

using StubP = CStubTransport<PluginKind::P>;
using EntriesP = qvport::TPortEntries<StubP>;

// Deduces the parameter list from the entry's own type and value-initializes each argument, so the
// handle is 0, pointers are null and numbers are 0. An entry with a new signature needs no change
// here.
template <typename R, typename... A>
R CallWithZeros(R (*entry)(A...)) {
    return entry(A{}...);
}

// Expands the shared entry list so that each row marked PO_WITH_HANDLE becomes one call with a
// null handle. Rows of another kind are discarded at compile time and never called.
template <typename Stub>
void ExpectEveryHandleEntryRefusesANullHandle() {
    using Entries = qvport::TPortEntries<Stub>;
    Stub::Rearm();
    int checked = 0;
#define QV_PORT_ENTRY(result, name, method, kind, params, args)                   \
    if constexpr (kind == PO_WITH_HANDLE) {                                       \
        EXPECT_EQ(CallWithZeros(&Entries::method), PO_ERR_INVALID_PORT) << #name; \
        ++checked;                                                                \
    }
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    // Guards against rows that silently drop out of the check. Adding or removing a handle entry
    // in the list means changing this number too.
    EXPECT_EQ(checked, 70);
    EXPECT_TRUE(Stub::calls.empty()) << "nothing reaches a transport";
    EXPECT_EQ(Stub::live, 0);
}

// Each kind is a separate instantiation of the entry layer and may take a different branch, so a
// pass for one says nothing about the others.
TEST(PortEntries, EveryHandleEntryRefusesANullHandleInEveryPlugin) {
    ExpectEveryHandleEntryRefusesANullHandle<CStubTransport<PluginKind::P>>();
    ExpectEveryHandleEntryRefusesANullHandle<CStubTransport<PluginKind::J>>();
    ExpectEveryHandleEntryRefusesANullHandle<CStubTransport<PluginKind::KF>>();
    ExpectEveryHandleEntryRefusesANullHandle<CStubTransport<PluginKind::BN>>();
    ExpectEveryHandleEntryRefusesANullHandle<CStubTransport<PluginKind::Raw>>();
}

// The outputs start with marker values, so a write before the handle check would be seen even
// though the returned code is right.
TEST(PortEntries, NullHandleLeavesOutputsUntouched) {
    uint32_t state = 0xAAAA, code = 0xBBBB;
    EXPECT_EQ(EntriesP::Lock(0, 100, &state), PO_ERR_INVALID_PORT);
    EXPECT_EQ(EntriesP::GetErrorCode(0, &code), PO_ERR_INVALID_PORT);
    EXPECT_EQ(state, 0xAAAAu);
    EXPECT_EQ(code, 0xBBBBu);
}

// Opens one port through the real Open entry and closes it through Close. SetUp clears the
// recorded "Open", so a test body sees only the calls it causes itself.
class OpenPort : public testing::Test {
protected:
    void SetUp() override {
        StubP::Rearm();
        ASSERT_EQ(EntriesP::Open(&record_, &handle_), PO_ERR_NONE);
        ASSERT_NE(handle_, 0u);
        StubP::calls.clear();
    }
    void TearDown() override {
        // TearDown also runs when SetUp fails, and then no handle exists to close. A test that
        // closes the port itself must set handle_ to 0, or the object would be freed twice.
        if (handle_) EntriesP::Close(handle_);
        EXPECT_EQ(StubP::live, 0);
    }
    // Relies on the handle being the address of the transport object itself. The reference is
    // valid only until Close frees the object.
    StubP& Port() { return *reinterpret_cast<StubP*>(static_cast<uintptr_t>(handle_)); }

    _QV_ENUMITEMEX record_{};
    PO_HANDLE handle_ = 0;
};

// Runs each row twice, once with the transport answering true and once with false. This shows both
// that the right operation is reached and that its bool becomes PO_ERR_NONE or PO_ERR_GENERIC.
TEST_F(OpenPort, OperationResultsAndWhichSwitches) {
    struct Row {
        const char* entry;
        std::function<int32_t(PO_HANDLE)> call;
        const char* operation;  // the operation the transport sees
    };
    uint32_t word = 0;
    uint8_t data[16] = {};
    // A which of 1 selects the operation whose name ends in 1, and 0 selects the one ending in 2.
    // For PrepareForRead, 1 passes the value on, here 5, while 0 drops it and calls the overload
    // without an argument.
    const Row rows[] = {
        {"PoReset", [](PO_HANDLE h) { return EntriesP::Reset(h); }, "Reset"},
        {"PoWriteData 1", [&](PO_HANDLE h) { return EntriesP::WriteData(h, 1, data, 4); }, "WriteData1"},
        {"PoWriteData 0", [&](PO_HANDLE h) { return EntriesP::WriteData(h, 0, data, 4); }, "WriteData2"},
        {"PoPrepareForRead 1", [](PO_HANDLE h) { return EntriesP::PrepareForRead(h, 1, 5); }, "PrepareForRead(5)"},
        {"PoPrepareForRead 0", [](PO_HANDLE h) { return EntriesP::PrepareForRead(h, 0, 5); }, "PrepareForRead()"},
        {"PoGetStatus 0", [&](PO_HANDLE h) { return EntriesP::GetStatus(h, 0, &word); }, "GetStatus2"},
        {"PoGetStatus 1", [&](PO_HANDLE h) { return EntriesP::GetStatus(h, 1, &word); }, "GetStatus1"},
        {"PoReadRegister", [&](PO_HANDLE h) { return EntriesP::ReadRegister(h, 1, &word); }, "ReadLongRegister"},
        {"PoWriteRegister", [](PO_HANDLE h) { return EntriesP::WriteRegister(h, 1, 2); }, "WriteLongRegister"},
        {"PoReadInfo", [&](PO_HANDLE h) { return EntriesP::ReadInfo(h, 1, &word, &word); }, "ReadCameraInfo"},
        {"PoSetPortParameter", [](PO_HANDLE h) { return EntriesP::SetPortParameter(h, 1, 2); }, "SendParameter"},
        {"PoReadWriteLookupTable", [&](PO_HANDLE h) { return EntriesP::ReadWriteLUT(h, 0, data, 4); },
         "ReadWriteLookupTable"},
        {"PoGetVendorInfo", [](PO_HANDLE h) { return EntriesP::GetVendorInfo(h, nullptr); }, "GetVendorInfo"},
        {"PoGetLatestFrameIndex", [&](PO_HANDLE h) { return EntriesP::GetLatestFrameIndex(h, &word); },
         "GetLatestFrameIndex"},
    };
    for (bool answer : {true, false}) {
        StubP::result = answer;
        for (const auto& row : rows) {
            StubP::calls.clear();
            EXPECT_EQ(row.call(handle_), answer ? PO_ERR_NONE : PO_ERR_GENERIC) << row.entry;
            // Must be an ASSERT, since the next check reads calls[0]. The exact count also catches
            // an entry that runs a second operation.
            ASSERT_EQ(StubP::calls.size(), 1u) << row.entry;
            EXPECT_EQ(StubP::calls[0], row.operation) << row.entry;
        }
    }
}

// The word starts with all bits set. Storing only the low byte would leave 0xFFFFFFAB, so the
// expected 0xAB proves that the upper 24 bits are cleared.
TEST_F(OpenPort, StatusByteFillsTheWholeWord) {
    uint32_t status = 0xFFFFFFFF;
    EXPECT_EQ(EntriesP::GetStatus(handle_, 1, &status), PO_ERR_NONE);
    EXPECT_EQ(status, 0xABu);
    EXPECT_EQ(EntriesP::GetStatus(handle_, 0, &status), PO_ERR_NONE);
    EXPECT_EQ(status, 0x12345678u);
}

// These two entries hand the transport's number through as it is, unlike those in the table above,
// which map a bool to 0 or 1.
TEST_F(OpenPort, ImageReadsReturnTheirOwnCodes) {
    EXPECT_EQ(EntriesP::PreReadImage(handle_, 1, 2, 3), 77);
    uint32_t bytes = 0;
    EXPECT_EQ(EntriesP::ReadImage(handle_, 0, 0, 0, nullptr, 0, 0, 0, &bytes), PO_ERR_GE_SELECT);
}

TEST_F(OpenPort, FlashBlockStatusMapsToResults) {
    struct Case {
        int status;
        int32_t result;
    };
    // Only 1 counts as success, while 129 and 130 have result codes of their own. Any other status
    // tried here, including 0, 2 and the negative one, ends as the generic 1.
    for (const Case& c : {Case{1, 0}, Case{129, 5001}, Case{130, 5002}, Case{0, 1}, Case{2, 1}, Case{-1, 1}}) {
        StubP::flashStatus = c.status;
        EXPECT_EQ(EntriesP::ReadFlashMemoryBlocks(handle_, 0, 2048, nullptr), c.result) << c.status;
    }
}

TEST_F(OpenPort, LockErrorCodeAndTrace) {
    uint32_t state = 99;
    EXPECT_EQ(EntriesP::Lock(handle_, 10000, &state), PO_ERR_NONE);
    EXPECT_EQ(state, 0u);
    // The return code says only that the call worked. Whether the lock was obtained is in the
    // state: 0 for taken, 3 for busy. The second attempt comes from the same thread, so the lock
    // does not nest.
    EXPECT_EQ(EntriesP::Lock(handle_, 20, &state), PO_ERR_NONE);
    EXPECT_EQ(state, 3u) << "the lock stayed taken: busy";
    // The state pointer is optional, but a caller that passes null cannot learn whether it holds
    // the lock.
    EXPECT_EQ(EntriesP::Lock(handle_, 20, nullptr), PO_ERR_NONE);
    EXPECT_EQ(EntriesP::Unlock(handle_), PO_ERR_NONE);
    // One Unlock is enough after three Lock calls, because the two busy attempts added no hold.
    EXPECT_EQ(EntriesP::Lock(handle_, 20, &state), PO_ERR_NONE);
    EXPECT_EQ(state, 0u);
    EntriesP::Unlock(handle_);

    // Sets the code directly on the object, as a transport would on a failure, then reads it and
    // clears it through the entries.
    Port().SetErrorCode(PO_ERR_GE_DISCONNECTED);
    uint32_t code = 0;
    EXPECT_EQ(EntriesP::GetErrorCode(handle_, &code), PO_ERR_NONE);
    EXPECT_EQ(code, 2008u);
    EXPECT_EQ(EntriesP::ResetErrorCode(handle_), PO_ERR_NONE);
    EXPECT_EQ(EntriesP::GetErrorCode(handle_, &code), PO_ERR_NONE);
    EXPECT_EQ(code, 0u);

    char path[] = "/tmp/qv_port.log";
    EXPECT_EQ(EntriesP::EnablePortLog(handle_, 42, path, 0), PO_ERR_NONE);
    // The number goes between the name and the extension, padded to ten digits: 42 turns
    // qv_port.log into qv_port_0000000042.log.
    EXPECT_EQ(Port().m_Log.m_Trace.LogPath(), "/tmp/qv_port_0000000042.log");
}

TEST(PortEntries, FailedOpenReleasesTheObjectAndWritesNoHandle) {
    StubP::Rearm();
    _QV_ENUMITEMEX record{};
    // A marker value, so the test can tell a handle that was left alone from one that was
    // overwritten with 0.
    PO_HANDLE handle = 0x1234;
    StubP::openResult = false;
    StubP::openError = PO_ERR_GE_SLOW_LINK;
    EXPECT_EQ(EntriesP::Open(&record, &handle), 2010);
    EXPECT_EQ(handle, 0x1234u);
    EXPECT_EQ(StubP::live, 0) << "the object is gone, its lock with it";
    StubP::openError = 0;
    EXPECT_EQ(EntriesP::Open(&record, &handle), PO_ERR_GENERIC);
    EXPECT_EQ(StubP::live, 0);
    EXPECT_EQ(EntriesP::Open(nullptr, &handle), PO_ERR_GENERIC);
    EXPECT_EQ(EntriesP::Open(&record, nullptr), PO_ERR_GENERIC);
}

// The stub's Close answers false, yet the entry reports success and destroys the object. The
// handle is dead after this call whatever the transport said.
TEST(PortEntries, CloseCallsCloseThenFreesWhateverCloseSays) {
    StubP::Rearm();
    _QV_ENUMITEMEX record{};
    PO_HANDLE handle = 0;
    ASSERT_EQ(EntriesP::Open(&record, &handle), PO_ERR_NONE);
    EXPECT_EQ(StubP::live, 1);
    EXPECT_EQ(EntriesP::Close(handle), PO_ERR_NONE);
    EXPECT_EQ(StubP::live, 0);
    EXPECT_EQ(StubP::calls.back(), "Close");
}

TEST(PortEntries, EnumerateAndLinkEntriesUseNoOpenPort) {
    StubP::Rearm();
    _QV_ENUMITEMEX records[4]{};
    uint32_t count = 4;
    EXPECT_EQ(EntriesP::Enumerate(records, &count, 2), PO_ERR_NONE);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(StubP::live, 0) << "the transport made for the call is gone";
    _QV_LINKINIT link{};
    EXPECT_EQ(EntriesP::LinkInit(&link), PO_ERR_NONE);
    EXPECT_EQ(EntriesP::LinkDeinit(), PO_ERR_NONE);
    // LinkDeinit succeeds without reaching the transport, which is why only two names are recorded
    // for three calls.
    EXPECT_EQ(StubP::calls, (std::vector<std::string>{"Enumerate", "LinkInit"}));
}

// Which plug-ins offer the six entries on an enumeration record: the others
// answer 1 at once.
template <typename Stub>
void ExpectRecordEntries(const bool offered[6]) {
    using Entries = qvport::TPortEntries<Stub>;
    Stub::Rearm();
    _QV_ENUMITEMEX record{};
    uint32_t a = 0, b = 0;
    // A braced list is evaluated from left to right, so the results stand in the same order as the
    // offered flags and the index in a failure message names the column.
    const int32_t results[6] = {
        Entries::SetIpAddress(&record, 1, 2),     Entries::GetIpAddress(&record, &a, &b),
        Entries::SetCmdPort(&record, 1029),       Entries::SetDefaultGw(&record, 3),
        Entries::WiFiSendCommand(&record, 0, &a), Entries::WiFiEnumAccessPoints(&record, &a),
    };
    int calls = 0;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(results[i], offered[i] ? 0 : 1) << "entry " << i;
        calls += offered[i] ? 1 : 0;
    }
    // An entry that is offered makes exactly one transport call. One that is not must return
    // before creating an object, so the number of calls equals the number of true flags.
    EXPECT_EQ(static_cast<int>(Stub::calls.size()), calls) << "entries not offered make no transport";
    EXPECT_EQ(Stub::live, 0);
    EXPECT_EQ(Entries::SetIpAddress(nullptr, 1, 2), PO_ERR_GENERIC) << "a null record";
}

TEST(PortEntries, RecordEntriesFollowThePluginMatrix) {
    //                         SetIp  GetIp  CmdPort Gateway WiFiCmd WiFiScan
    const bool p[6] = {true, false, false, true, true, true};
    const bool j[6] = {true, false, false, true, false, false};
    const bool kf[6] = {true, true, false, false, false, false};
    const bool bn[6] = {true, false, false, false, false, false};
    const bool raw[6] = {false, false, false, false, false, false};
    // The CmdPort column is false in every row, so SetCmdPort answers 1 for all five kinds, and
    // the Raw kind answers 1 to all six entries.
    ExpectRecordEntries<CStubTransport<PluginKind::P>>(p);
    ExpectRecordEntries<CStubTransport<PluginKind::J>>(j);
    ExpectRecordEntries<CStubTransport<PluginKind::KF>>(kf);
    ExpectRecordEntries<CStubTransport<PluginKind::BN>>(bn);
    ExpectRecordEntries<CStubTransport<PluginKind::Raw>>(raw);
}

// The flash entries: the transport's own operations, the card layer, or nothing.
template <typename Stub>
void ExpectFlashRoutes(const char* openRoute, const char* writeRoute) {
    using Entries = qvport::TPortEntries<Stub>;
    Stub::Rearm();
    _QV_ENUMITEMEX record{};
    PO_HANDLE handle = 0;
    // Handle entries need an open port, so the route is tested on a real handle; the recorded
    // "Open" is then cleared to keep the comparison to flash calls.
    ASSERT_EQ(Entries::Open(&record, &handle), PO_ERR_NONE);
    Stub::calls.clear();
    const int32_t open = Entries::OpenFlashMemory(handle, 1, nullptr, 0xFFFFFFFF, 0);
    const int32_t close = Entries::CloseFlashMemory(handle);
    const int32_t write = Entries::WriteFlashMemoryBlocks(handle, 0, 1, nullptr);
    // Starts at a value other than 0, so the check below proves that the size was written.
    uint32_t size = 77;
    Entries::ReadFlashMemorySize(handle, &size);
    // Collects the transport calls in the order made above: open, close, write. For the "card"
    // route nothing is added and the open and close results are not compared; the test checks only
    // that the transport stays untouched.
    std::vector<std::string> expected;
    if (std::string(openRoute) == "transport") {
        expected = {"transport OpenFlashMemory", "transport CloseFlashMemory"};
        EXPECT_EQ(open, 0);
    } else if (std::string(openRoute) == "none") {
        EXPECT_EQ(open, 0);
        EXPECT_EQ(close, 0);
    }
    if (std::string(writeRoute) == "transport") {
        expected.push_back("transport WriteFlashMemoryBlocks");
    } else {
        EXPECT_EQ(write, 0) << "success without action";
    }
    EXPECT_EQ(Stub::calls, expected);
    EXPECT_EQ(size, 0u) << "the size always comes from the card layer";
    Entries::Close(handle);
}

TEST(PortEntries, FlashEntriesFollowThePluginRoutes) {
    ExpectFlashRoutes<CStubTransport<PluginKind::P>>("transport", "transport");
    ExpectFlashRoutes<CStubTransport<PluginKind::J>>("transport", "transport");
    ExpectFlashRoutes<CStubTransport<PluginKind::KF>>("card", "none");
    ExpectFlashRoutes<CStubTransport<PluginKind::BN>>("card", "none");
    ExpectFlashRoutes<CStubTransport<PluginKind::Raw>>("none", "none");
}

// ---- the link settings each plug-in keeps ----

_QV_LINKINIT Link(uint32_t adapter, uint32_t port, const char* folder) {
    // The record is zeroed first and the copy stops one character short of the field, so the
    // folder text ends in a terminator even when it is too long.
    _QV_LINKINIT link{};
    link.nEnumIPAdd = adapter;
    link.nCmdPort = port;
    link.nLinkParam = 2048;
    strncpy(link.szFolder, folder, sizeof link.szFolder - 1);
    return link;
}

// The settings are static members and keep their values after the test. The first two checks
// therefore need the built-in ports to be still in place, and the J port stays at 2000 afterwards
// for the rest of the process.
TEST(LinkSettings, CommandPortChangesOnlyForTheJPlugin) {
    EXPECT_EQ(CJGBitPort::m_nCmdPORT, 1028u);
    EXPECT_EQ(CPGBitPort::m_nCmdPORT, 1029u);
    // A port of 0 means keep the current one: J stays at 1028, while the adapter filter is stored
    // for both classes.
    auto link = Link(0xC0A80A05, 0, "");
    EXPECT_EQ(qvport::TPortEntries<CJGBitPort>::LinkInit(&link), 0);
    EXPECT_EQ(qvport::TPortEntries<CPGBitPort>::LinkInit(&link), 0);
    EXPECT_EQ(CJGBitPort::m_nCmdPORT, 1028u);
    EXPECT_EQ(CJGBitPort::m_nEnumIPAdd, 0xC0A80A05u);
    EXPECT_EQ(CPGBitPort::m_nEnumIPAdd, 0xC0A80A05u);
    // With a port other than 0, J takes 2000 and the P class still keeps 1029, although both
    // receive the same record.
    link = Link(0xFFFFFFFF, 2000, "");
    qvport::TPortEntries<CJGBitPort>::LinkInit(&link);
    qvport::TPortEntries<CPGBitPort>::LinkInit(&link);
    EXPECT_EQ(CJGBitPort::m_nCmdPORT, 2000u);
    EXPECT_EQ(CPGBitPort::m_nCmdPORT, 1029u);
    EXPECT_EQ(CPGBitPort::m_nEnumIPAdd, 0xFFFFFFFFu);
    EXPECT_EQ(qvport::TPortEntries<CJGBitPort>::LinkInit(nullptr), PO_ERR_GENERIC);
}

TEST(LinkSettings, AdapterFilterOfTheTextPlugins) {
    auto link = Link(0x0A000001, 0, "");
    qvport::TPortEntries<CKFPort>::LinkInit(&link);
    qvport::TPortEntries<CBNPort>::LinkInit(&link);
    EXPECT_EQ(CKFPort::m_nEnumIPAdd, 0x0A000001u);
    EXPECT_EQ(CBNPort::m_nEnumIPAdd, 0x0A000001u);
}

TEST(LinkSettings, RecordingRootEndsInASlash) {
    struct Case {
        const char* folder;
        const char* root;
    };
    // A missing slash is added and an existing one is not doubled. An empty folder stays empty,
    // since adding a slash would turn "no root" into the root of the file system.
    for (const Case& c : {Case{"/data/rec", "/data/rec/"}, Case{"/data/rec/", "/data/rec/"}, Case{"", ""}}) {
        auto link = Link(0, 0, c.folder);
        qvport::TPortEntries<CRawPort>::LinkInit(&link);
        EXPECT_STREQ(CRawPort::m_szFld, c.root) << c.folder;
    }
    // A folder field without a terminator: its 511 characters, then the slash.
    _QV_LINKINIT link{};
    // Fills the field to its last byte, so the code that reads it must stop by size and not by
    // terminator. The result has 512 characters, the slash at index 511, and so needs a buffer of
    // at least 513 bytes.
    memset(link.szFolder, 'd', sizeof link.szFolder);
    qvport::TPortEntries<CRawPort>::LinkInit(&link);
    EXPECT_EQ(strlen(CRawPort::m_szFld), 512u);
    EXPECT_EQ(CRawPort::m_szFld[511], '/');
}

// (The J, KF and BN transports have their links: their discovery and open run
// on the test network or against in-process cameras.) A record that names no
// camera address opens nothing, and nothing is sent.
TEST(PluginTransports, TextCameraRecordWithoutAnAddressOpensNothing) {
    using Entries = qvport::TPortEntries<CBNPort>;
    // The zeroed record carries no address. The open fails without an error code of its own, so
    // the entry falls back to the generic 1.
    _QV_ENUMITEMEX record{};
    PO_HANDLE handle = 0;
    EXPECT_EQ(Entries::Open(&record, &handle), PO_ERR_GENERIC);
    EXPECT_EQ(handle, 0u);
}

// The raw-file player without a root folder lists nothing after the caller's
// records, and a record that names no recording fails to open with the
// player's open error.
TEST(PluginTransports, RecordingPlayerWithoutARootFindsNothing) {
    using Entries = qvport::TPortEntries<CRawPort>;
    _QV_ENUMITEMEX records[3]{};
    // Count goes in as the room in the array, 3, and comes out as the number of records in use.
    // One of them is the caller's, so finding nothing gives 1, not 0.
    uint32_t count = 3;
    EXPECT_EQ(Entries::Enumerate(records, &count, 1), PO_ERR_NONE);
    EXPECT_EQ(count, 1u) << "the caller's record stays, nothing is added";
    strcpy(records[0].szName, "no such recording");
    PO_HANDLE handle = 0;
    // Here the transport does set an error code before failing, and the entry returns that code
    // instead of the generic one.
    EXPECT_EQ(Entries::Open(&records[0], &handle), PO_ERR_VC_OPEN);
    EXPECT_EQ(handle, 0u);
}

TEST(PluginTransports, RecordingAnswersEveryBinaryCommand) {
    // The object is used directly, without Open, so these answers depend on no recording being
    // loaded. StopGrab must also overwrite the 5 with a frame count of 0.
    CRawPort port;
    EXPECT_TRUE(port.Reset());
    EXPECT_TRUE(port.Trigger());
    uint32_t frames = 5;
    EXPECT_TRUE(port.StopGrab(&frames));
    EXPECT_EQ(frames, 0u);
    CBNPort bn;
    EXPECT_FALSE(bn.Reset()) << "a text-protocol camera has no binary link";
}

}  // namespace
