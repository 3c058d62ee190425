// The port binding against the stub plug-ins: loading, the forwarders' results,
// the handle every entry receives, a missing entry point, and reloading.
#include "driver/xport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/driver/stub_plugin.h"

namespace {

using qvtest::StubPlugin;
using qvtest::StubPluginDir;

// A forwarding method called with zero and null arguments.
template <class... A>
int32_t CallWithNothing(CXPort& port, int32_t (CXPort::*method)(A...)) {
    return (port.*method)(A{}...);
}

struct Forwarder {
    const char* entry;
    bool takesHandle;
    int32_t (*call)(CXPort&);
};

// Every forwarder of the binding, in binding order.
const std::vector<Forwarder>& AllForwarders() {
    static const std::vector<Forwarder> all = {
#define QV_XPORT_TYPE_PO_WITH_HANDLE(result, params) result(CXPort::*) QV_XPORT_AFTER_HANDLE params
#define QV_XPORT_TYPE_PO_NO_HANDLE(result, params) result(CXPort::*) params
#define QV_PORT_ENTRY(result, name, method, kind, params, args)                                            \
    {#name, kind == PO_WITH_HANDLE, [](CXPort& port) {                                                     \
         return CallWithNothing(port, static_cast<QV_XPORT_TYPE_##kind(result, params)>(&CXPort::method)); \
     }},
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
#undef QV_XPORT_TYPE_PO_WITH_HANDLE
#undef QV_XPORT_TYPE_PO_NO_HANDLE
    };
    return all;
}

std::string StubPath(const char* name) { return StubPluginDir() + "/" + name; }

// A binding to the stub plug-in of that name with its port opened.
class OpenedStubPort : public testing::Test {
protected:
    void Open(const char* plugin) {
        ASSERT_EQ(port_.LoadPortLibrary(StubPath(plugin).c_str()), 1);
        ASSERT_EQ(port_.Open(&record_), 0);
        ASSERT_EQ(port_.PortHandle(), QV_STUB_PORT_HANDLE);
    }
    CXPort port_;
    _QV_ENUMITEMEX record_{};
};

TEST(PortBinding, TableHasEveryEntryPoint) { EXPECT_EQ(AllForwarders().size(), 80u); }

TEST(PortBinding, EmptyBindingAnswersOneFromEveryMethod) {
    CXPort port;
    for (const Forwarder& f : AllForwarders()) EXPECT_EQ(f.call(port), 1) << f.entry;
    _QV_ENUMITEMEX record{};
    EXPECT_EQ(port.Open(&record), 1);
    EXPECT_EQ(port.PortHandle(), 0u);
    EXPECT_EQ(port.IsLoaded(), 0);
}

TEST(PortBinding, LibraryThatDoesNotOpenLeavesTheBindingEmpty) {
    CXPort port;
    testing::internal::CaptureStderr();
    EXPECT_EQ(port.LoadPortLibrary("/no/such/folder/QvPortNone.so"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("OS_LibOpen: dlopen: ", 0), 0u);
    EXPECT_EQ(port.Library(), nullptr);
    uint32_t code = 77;
    EXPECT_EQ(port.GetErrorCode(&code), 1);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(port.Lock(10000, nullptr), 1);
    EXPECT_EQ(port.EnablePortLog(1, nullptr, 1), 1);
}

// After PoOpen, every entry that works on a port receives exactly the handle PoOpen wrote.
TEST_F(OpenedStubPort, EveryHandleEntryReceivesTheHandleOpenWrote) {
    StubPlugin stub("libQvPortJUSB.so");
    Open("QvPortJUSB.so");
    for (const Forwarder& f : AllForwarders()) {
        EXPECT_EQ(f.call(port_), 0) << f.entry;
        const QvStubCall call = stub.Call(f.entry);
        EXPECT_GE(call.nCalls, 1u) << f.entry;
        if (f.takesHandle) {
            EXPECT_EQ(call.hPort, QV_STUB_PORT_HANDLE) << f.entry;
        }
    }
}

TEST_F(OpenedStubPort, ArgumentsAndResultsPassUnchanged) {
    StubPlugin stub("libQvPortJUSB.so");
    Open("QvPortJUSB.so");
    CXPort& port = port_;
    _QV_ENUMITEMEX& record = record_;

    uint8_t buffer[16];
    uint32_t bytes = 0;
    stub.SetResult("PoReadImage", 3);  // a transport's time-out code comes back as it is
    EXPECT_EQ(port.ReadImage(0x11223344, 0x55, 0x40000000, buffer, sizeof buffer, -2, 500, &bytes), 3);
    const QvStubCall read = stub.Call("PoReadImage");
    const std::vector<uint64_t> expected = {0x11223344,    0x55,
                                            0x40000000,    reinterpret_cast<uintptr_t>(buffer),
                                            sizeof buffer, static_cast<uint64_t>(-2),
                                            500,           reinterpret_cast<uintptr_t>(&bytes)};
    ASSERT_EQ(read.nArgs, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(read.anArgs[i], expected[i]) << "argument " << i;

    uint16_t table[4] = {};
    EXPECT_EQ(port.ReadWriteLUT(1, table, 4), 0);
    EXPECT_EQ(stub.Calls("PoReadWriteLookupTable"), 1u);
    EXPECT_EQ(stub.Call("PoReadWriteLookupTable").anArgs[2], 4u);

    EXPECT_EQ(port.WriteGZ58Register(0xBEEF), 0);
    EXPECT_EQ(stub.Call("PoWriteGZ58Register").anArgs[0], 0xBEEFu);

    char path[] = "/tmp/cam.log";
    EXPECT_EQ(port.EnablePortLog(123456789, path, 2), 0);
    const QvStubCall log = stub.Call("PoEnablePortLog");
    EXPECT_EQ(log.anArgs[0], 123456789u);
    EXPECT_STREQ(log.szText, "/tmp/cam.log");
    EXPECT_EQ(log.anArgs[2], 2u);

    uint32_t count = 7;
    EXPECT_EQ(port.Enumerate(&record, &count, 5), 0);  // an entry without a handle gets the caller's arguments only
    EXPECT_EQ(stub.Call("PoEnumerate").anArgs[0], reinterpret_cast<uintptr_t>(&record));
    EXPECT_EQ(stub.Call("PoEnumerate").anArgs[2], 5u);
}

// An external plug-in of another version may lack an entry point: it still
// loads, and only that entry answers 1.
TEST_F(OpenedStubPort, MissingEntryPointAnswersOneAndTheOthersWork) {
    StubPlugin stub("libQvPortPCIX.so");
    Open("QvPortPCIX.so");
    CXPort& port = port_;
    uint32_t code = 77;
    EXPECT_EQ(port.GetErrorCode(&code), 1);
    EXPECT_EQ(code, 77u);
    EXPECT_EQ(stub.Calls("PoGetErrorCode"), 0u);
    uint32_t state = 0;
    EXPECT_EQ(port.Lock(10000, &state), 0);
    EXPECT_EQ(stub.Call("PoLock").anArgs[0], 10000u);
}

TEST(PortBinding, DestructionDeinitialisesTheLinkOnce) {
    StubPlugin stub("libQvPortJUSB.so");
    {
        CXPort port;
        ASSERT_EQ(port.LoadPortLibrary(StubPath("QvPortJUSB.so").c_str()), 1);
        EXPECT_EQ(stub.Calls("PoLinkDeinit"), 0u);
    }
    EXPECT_EQ(stub.Calls("PoLinkDeinit"), 1u);
}

// Loading a second plug-in into a binding releases the first one; a load that
// then fails leaves an empty binding whose destruction releases nothing.
TEST(PortBinding, ReloadReleasesTheLibraryHeldBefore) {
    StubPlugin jusb("libQvPortJUSB.so");
    StubPlugin pcix("libQvPortPCIX.so");
    {
        CXPort port;
        ASSERT_EQ(port.LoadPortLibrary(StubPath("QvPortJUSB.so").c_str()), 1);
        ASSERT_EQ(port.LoadPortLibrary(StubPath("QvPortPCIX.so").c_str()), 1);
        EXPECT_EQ(jusb.Calls("PoLinkDeinit"), 1u);
        EXPECT_EQ(port.Reset(), 0);
        EXPECT_EQ(pcix.Calls("PoReset"), 1u);
        EXPECT_EQ(jusb.Calls("PoReset"), 0u);

        testing::internal::CaptureStderr();
        EXPECT_EQ(port.LoadPortLibrary("/no/such/folder/QvPortNone.so"), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(pcix.Calls("PoLinkDeinit"), 1u);
        EXPECT_EQ(port.Reset(), 1);
        EXPECT_EQ(pcix.Calls("PoReset"), 1u);
    }
    EXPECT_EQ(jusb.Calls("PoLinkDeinit"), 1u);
    EXPECT_EQ(pcix.Calls("PoLinkDeinit"), 1u);
}

}  // namespace
