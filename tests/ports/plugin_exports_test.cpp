// Each built plug-in, loaded from the build's library folder as the driver
// loads it: all 80 entry points resolve, and each answers a null port handle
// with 2 (the others answer bad records and null pointers without a crash).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "QvPort.h"

namespace {

// The library file of every plug-in the build made (QV_BUILT_PLUGINS: their
// names, comma-separated, from the build's list of deliverables).
std::vector<std::string> BuiltPlugins() {
    std::vector<std::string> files;
    std::stringstream names(QV_BUILT_PLUGINS);
    for (std::string name; std::getline(names, name, ',');) files.push_back("lib" + name + ".so");
    return files;
}

template <typename R, typename... A>
R CallWithZeros(void* symbol) {
    return reinterpret_cast<R (*)(A...)>(symbol)(A{}...);
}

template <typename R, typename... A>
R CallWithZeros(R (*)(A...), void* symbol) {
    return CallWithZeros<R, A...>(symbol);
}

class Plugin : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const char* dir = getenv("QV_PLUGIN_DIR");
        ASSERT_NE(dir, nullptr) << "QV_PLUGIN_DIR names the build's library folder";
        const std::string path = std::string(dir) + "/" + GetParam();
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (library_) dlclose(library_);
    }
    void* library_ = nullptr;
};

TEST_P(Plugin, EveryEntryPointResolvesAndRefusesANullHandle) {
    int resolved = 0;
#define QV_PORT_ENTRY(result, name, method, kind, params, args)                                    \
    {                                                                                              \
        void* symbol = dlsym(library_, #name);                                                     \
        EXPECT_NE(symbol, nullptr) << #name;                                                       \
        if (symbol) {                                                                              \
            ++resolved;                                                                            \
            if (kind == PO_WITH_HANDLE) {                                                          \
                EXPECT_EQ(CallWithZeros(decltype(&name){}, symbol), PO_ERR_INVALID_PORT) << #name; \
            }                                                                                      \
        }                                                                                          \
    }
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    EXPECT_EQ(resolved, PO_ENTRY_COUNT);
}

TEST_P(Plugin, EntriesWithoutAHandleRefuseMissingRecords) {
    auto linkInit = reinterpret_cast<decltype(&PoLinkInit)>(dlsym(library_, "PoLinkInit"));
    auto linkDeinit = reinterpret_cast<decltype(&PoLinkDeinit)>(dlsym(library_, "PoLinkDeinit"));
    auto enumerate = reinterpret_cast<decltype(&PoEnumerate)>(dlsym(library_, "PoEnumerate"));
    auto open = reinterpret_cast<decltype(&PoOpen)>(dlsym(library_, "PoOpen"));
    auto setIp = reinterpret_cast<decltype(&PoSetIpAddress)>(dlsym(library_, "PoSetIpAddress"));
    ASSERT_TRUE(linkInit && linkDeinit && enumerate && open && setIp);
    EXPECT_EQ(linkInit(nullptr), PO_ERR_GENERIC);
    _QV_LINKINIT link{};
    // An adapter filter that no adapter matches (loopback is never one): the
    // network plug-ins' discovery below sends nothing anywhere.
    link.nEnumIPAdd = 0x7F000001;
    EXPECT_EQ(linkInit(&link), PO_ERR_NONE);
    EXPECT_EQ(linkDeinit(), PO_ERR_NONE);
    EXPECT_EQ(enumerate(nullptr, nullptr, 0), PO_ERR_NONE);
    _QV_ENUMITEMEX records[2]{};
    uint32_t count = 2;
    EXPECT_EQ(enumerate(records, &count, 0), PO_ERR_NONE);
    EXPECT_LE(count, 2u);
    PO_HANDLE handle = 0;
    EXPECT_EQ(open(nullptr, &handle), PO_ERR_GENERIC);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(setIp(nullptr, 1, 2), PO_ERR_GENERIC);
}

// The KF plug-in puts the driver's JPEG headers in front of its frames and
// decodes them with libRavelin: the header writer is bound to the driver's
// copy (the plug-in carries none), the decoder to the library found beside it.
TEST(KFPluginBinding, HeaderWriterFromTheDriverDecoderFromRavelin) {
    const char* dir = getenv("QV_PLUGIN_DIR");
    ASSERT_NE(dir, nullptr);
    void* library = dlopen((std::string(dir) + "/libQvPortKF.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto fileOf = [](void* symbol) {
        Dl_info info{};
        if (symbol == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) return std::string();
        const std::string file = info.dli_fname;
        return file.substr(file.rfind('/') + 1);
    };
    EXPECT_EQ(fileOf(dlsym(library, "ReadJPGFileData")), "libRavelin.so");
    // The plug-in names the header writer without carrying one of its own.
    std::string undefined = "\n";  // every name then follows a line break
    if (FILE* listing =
            popen(("nm -D --undefined-only --format=posix " + std::string(dir) + "/libQvPortKF.so").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, listing) != nullptr) undefined += line;
        pclose(listing);
    }
    EXPECT_NE(undefined.find("\nCreateHeader U"), std::string::npos) << undefined;
    EXPECT_EQ(fileOf(dlsym(RTLD_DEFAULT, "CreateHeader")), "libQuavernDrv.so");
    dlclose(library);
}

INSTANTIATE_TEST_SUITE_P(AllPlugins, Plugin, testing::ValuesIn(BuiltPlugins()), [](const auto& info) {
    const std::string& name = info.param;
    return name.substr(9, name.size() - 12);  // libQvPortXXX.so -> XXX
});

}  // namespace
