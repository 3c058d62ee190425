// Generated recordings through the driver and the raw-file plug-in as built:
// the driver lists them under the player's filter and finds a named one, and
// the plug-in, loaded beside the driver as the driver loads it, opens each and
// returns every frame's bytes exactly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "QvPort.h"
#include "tests/recordings/built_driver.h"
#include "tests/support/recordings/recording_generator.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {

// Plain baseline: four frames of 8192 bytes with no segment, length-prefix or model setting, so
// those stay at the RecordingSpec defaults.
RecordingSpec Fixed() {
    RecordingSpec spec;
    spec.serial = 11;
    spec.frameSize = 8192;
    spec.frameCount = 4;
    return spec;
}

// Seven frames do not divide evenly by three per segment (3 + 3 + 1), so reading them in order
// passes two full groups and ends in a short one.
RecordingSpec Segmented() {
    RecordingSpec spec;
    spec.serial = 12;
    spec.model = 31;
    spec.frameSize = 4096;
    spec.frameCount = 7;
    spec.framesPerSegment = 3;
    return spec;
}

// The data lengths differ from frame to frame: the middle one, 8188, is larger than frameSize,
// 4092. Readers still step their address by frameSize, so the frame addresses are 0, 4092 and
// 8184.
RecordingSpec Prefixed() {
    RecordingSpec spec;
    spec.serial = 13;
    spec.model = 19;
    spec.newGen = 0;
    spec.lengthPrefixed = true;
    spec.dataLengths = {4092, 8188, 4092};
    spec.frameSize = 4092;
    spec.frameCount = 3;
    return spec;
}

// The map keys serve twice: as folder paths below the temporary root and as the names the driver
// and plug-in are expected to list. A recording added to the map is therefore covered by the
// listing and frame-reading tests, but their literal count of 3 must change with it.
class RawPlayback : public BuiltDriver {
protected:
    void SetUp() override {
        recordings_ = {{"fixed", Fixed()}, {"nested/segmented", Segmented()}, {"prefixed", Prefixed()}};
        for (const auto& [name, spec] : recordings_) {
            std::string error;
            ASSERT_TRUE(WriteRecording(dir_.Path(name), spec, &error)) << error;
        }
        BuiltDriver::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the driver call below would still run.
        if (HasFatalFailure()) return;
        // The call below receives a raw pointer to this text as an integer; keeping the text in a
        // member leaves that pointer valid after SetUp returns.
        root_ = dir_.Path("");
        ASSERT_EQ(QvPreConfigCamera(0, QV_PRECFG_RAW_FOLDER, reinterpret_cast<uintptr_t>(root_.c_str()), 0),
                  QV_ERR_NONE);
    }

    TempDir dir_;
    std::string root_;
    std::map<std::string, RecordingSpec> recordings_;
};

TEST_F(RawPlayback, TheDriverListsEveryRecordingUnderThePlayersFilter) {
    _QV_ENUMITEM items[8];
    // Goes in as the array's capacity and comes back as the number listed; room for 8 lets an
    // unexpected fourth recording show up in the count.
    uint32_t count = 8;
    ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_RAW), QV_ERR_NONE);
    ASSERT_EQ(count, 3u);
    std::map<std::string, _QV_ENUMITEM> listed;
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(items[i].nCameraId, 0x650000u + i);
        listed[items[i].szName] = items[i];
    }
    for (const auto& [name, spec] : recordings_) {
        // Must be fatal: operator[] on a missing name would insert an empty record and the checks
        // below would compare against that.
        ASSERT_EQ(listed.count(name), 1u) << name;
        EXPECT_EQ(listed[name].nSerialNo, spec.serial) << name;
        EXPECT_EQ(listed[name].nModelCode, spec.model) << name;
        EXPECT_EQ(listed[name].nInterface, 4u) << name;
    }
}

// QvOpenRawCamera opens a recording named by its folder, by the folder with a
// closing separator or by its description file, as a camera; a folder that
// holds none is not found.
TEST_F(RawPlayback, TheDriverOpensANamedRecordingAsACamera) {
    for (const std::string& path : {root_ + "nested/segmented", root_ + "fixed/rawfile.xml", root_ + "prefixed/"}) {
        QV_HANDLE camera = nullptr;
        ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(path.c_str()), &camera), QV_ERR_NONE) << path;
        ASSERT_NE(camera, nullptr) << path;
        EXPECT_EQ(QvCloseCamera(camera), QV_ERR_NONE) << path;
    }
    // This folder is only the parent of "segmented" and has no recording of its own.
    const std::string none = root_ + "nested";
    QV_HANDLE camera = nullptr;
    EXPECT_EQ(QvOpenRawCamera(const_cast<char*>(none.c_str()), &camera), QV_ERR_NOT_FOUND);
    EXPECT_EQ(camera, nullptr);
}

// A recording opens at the compression ratio its frames were stored at: the
// ratio of the old P3, the one camera that compresses; every other camera's
// frames are uncompressed whatever its stored settings say, and a ratio no
// camera records at is not taken.
TEST_F(RawPlayback, ARecordingOpensAtTheCompressionRatioItsFramesWereStoredAt) {
    constexpr size_t kCmpRatioWord = 572;
    struct Case {
        const char* what;
        uint32_t model, newGen, stored, opened;
    };
    // The last two rows each change one field of the first, generation or model, and expect 100
    // despite the stored 50. The stored 20 also opens as 100; it is not raised to the nearest
    // permitted ratio.
    const Case cases[] = {
        {"old P3 at 50 percent", 18, 0, 50, 50},
        {"old P3 uncompressed", 18, 0, 100, 100},
        {"old P3 below its smallest ratio", 18, 0, 20, 100},
        {"new-generation P3", 18, 1, 50, 100},
        {"old P4", 19, 0, 50, 100},
    };
    int n = 0;
    for (const Case& c : cases) {
        RecordingSpec spec;
        spec.model = c.model;
        spec.newGen = c.newGen;
        spec.lengthPrefixed = c.newGen == 0;
        spec.frameCount = 2;
        spec.cameraWords = {{kCmpRatioWord, c.stored}};
        // A numbered folder per case (ratio0 to ratio4) keeps one case's files from mixing with
        // another's.
        const std::string folder = dir_.Path("ratio" + std::to_string(n++));
        std::string error;
        ASSERT_TRUE(WriteRecording(folder, spec, &error)) << error;
        QV_HANDLE camera = nullptr;
        ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &camera), QV_ERR_NONE) << c.what;
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        // Non-fatal checks from here on, so the camera is closed even when reading its settings
        // fails.
        EXPECT_EQ(QvReadCameraSettings(camera, &s), QV_ERR_NONE) << c.what;
        EXPECT_EQ(s.nCmpRatio, c.opened) << c.what;
        EXPECT_EQ(QvCloseCamera(camera), QV_ERR_NONE) << c.what;
    }
}

// The plug-in's own entry points, bound back to this process's driver.
class Plugin {
public:
    Plugin() {
        const char* dir = getenv("QV_PLUGIN_DIR");
        // Leaves library_ null, which Loaded() reports just as it does a failed dlopen.
        if (dir == nullptr) return;
        library_ = dlopen((std::string(dir) + "/libQvPortRAW.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    ~Plugin() {
        if (library_) dlclose(library_);
    }
    bool Loaded() const { return library_ != nullptr; }
    // F is a function type, taken with decltype from the declared entry point, so naming it calls
    // nothing. Check Loaded() first: on Linux a null handle makes dlsym search the process's
    // global symbols instead. A missing symbol gives null, which the caller has to test.
    template <typename F>
    F* Entry(const char* name) const {
        return reinterpret_cast<F*>(dlsym(library_, name));
    }

private:
    void* library_ = nullptr;
};

TEST_F(RawPlayback, ThePluginReturnsEveryFramesBytes) {
    Plugin plugin;
    ASSERT_TRUE(plugin.Loaded()) << dlerror();
    auto linkInit = plugin.Entry<decltype(PoLinkInit)>("PoLinkInit");
    auto enumerate = plugin.Entry<decltype(PoEnumerate)>("PoEnumerate");
    auto open = plugin.Entry<decltype(PoOpen)>("PoOpen");
    auto readImage = plugin.Entry<decltype(PoReadImage)>("PoReadImage");
    auto totalFrames = plugin.Entry<decltype(PoGetTotRecFrames)>("PoGetTotRecFrames");
    auto close = plugin.Entry<decltype(PoClose)>("PoClose");
    ASSERT_TRUE(linkInit && enumerate && open && readImage && totalFrames && close);

    _QV_LINKINIT link{};
    strcpy(link.szFolder, root_.c_str());
    // Passes the root folder to the plug-in, so it has to precede enumerate, which is given no
    // path.
    ASSERT_EQ(linkInit(&link), PO_ERR_NONE);
    std::vector<_QV_ENUMITEMEX> records(16);
    uint32_t count = 16;
    ASSERT_EQ(enumerate(records.data(), &count, 0), PO_ERR_NONE);
    ASSERT_EQ(count, 3u);

    for (uint32_t r = 0; r < count; ++r) {
        // The list's order need not match the map's, so the spec is looked up by name; at() throws
        // on an unknown name instead of adding an empty spec.
        const RecordingSpec& spec = recordings_.at(records[r].szName);
        PO_HANDLE port = 0;
        ASSERT_EQ(open(&records[r], &port), PO_ERR_NONE) << records[r].szName;
        uint32_t frames = 0;
        EXPECT_EQ(totalFrames(port, &frames), PO_ERR_NONE);
        EXPECT_EQ(frames, spec.frameCount);
        uint64_t address = 0;
        for (uint32_t frame = 0; frame < spec.frameCount; ++frame) {
            const std::vector<uint8_t> expected = ExpectedFrame(spec, frame);
            // The 0xEE fill makes bytes the read leaves untouched differ from the expected data,
            // unless that data is itself 0xEE.
            std::vector<uint8_t> buffer(expected.size(), 0xEE);
            uint32_t bytes = 0;
            const int32_t result = readImage(port, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32),
                                             frame, buffer.data(), static_cast<uint32_t>(buffer.size()), 0, 0, &bytes);
            EXPECT_EQ(result, PO_ERR_NONE) << records[r].szName << " frame " << frame;
            EXPECT_EQ(bytes, buffer.size());
            EXPECT_EQ(buffer, expected) << records[r].szName << " frame " << frame;
            // Advances by the nominal frame size, not by the bytes returned. For "fixed" the last
            // frame, index 3, is read at 3 * 8192 = 24576; the 64-bit sum is passed as low and
            // high halves.
            address += spec.frameSize;
        }
        EXPECT_EQ(close(port), PO_ERR_NONE);
    }
}

}  // namespace
}  // namespace qvtest
