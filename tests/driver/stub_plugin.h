// A test's handle on one stub port plug-in: loads the stub file from the stub
// folder (the same object the driver loads, so its state is shared) and reaches
// its QvStub* controls.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QvPort.h"
#include "tests/driver/stub_plugins/stub_control.h"

namespace qvtest {

// The folder the stub plug-ins are built into.
inline std::string StubPluginDir() { return QV_STUB_PLUGIN_DIR; }

class StubPlugin {
public:
    // file: the library file, e.g. "libQvPortJUSB.so".
    explicit StubPlugin(const std::string& file) : handle_(dlopen((StubPluginDir() + "/" + file).c_str(), RTLD_NOW)) {
        EXPECT_NE(handle_, nullptr) << file << ": " << dlerror();
        reset_ = Find<decltype(reset_)>("QvStubReset");
        addCamera_ = Find<decltype(addCamera_)>("QvStubAddCamera");
        reportCount_ = Find<decltype(reportCount_)>("QvStubReportCount");
        setResult_ = Find<decltype(setResult_)>("QvStubSetResult");
        getCall_ = Find<decltype(getCall_)>("QvStubGetCall");
        setBlock_ = Find<decltype(setBlock_)>("QvStubSetBlock");
        setValue_ = Find<decltype(setValue_)>("QvStubSetValue");
        getWrites_ = Find<decltype(getWrites_)>("QvStubGetWrites");
        announce_ = Find<decltype(announce_)>("QvStubAnnounce");
        setFlash_ = Find<decltype(setFlash_)>("QvStubSetFlash");
        getFlash_ = Find<decltype(getFlash_)>("QvStubGetFlash");
        Reset();
    }
    ~StubPlugin() {
        if (handle_) dlclose(handle_);
    }
    StubPlugin(const StubPlugin&) = delete;
    StubPlugin& operator=(const StubPlugin&) = delete;

    void Reset() {
        if (reset_) reset_();
    }
    void AddCamera(const _QV_ENUMITEMEX& record) {
        if (addCamera_) addCamera_(&record);
    }
    void ReportCount(uint32_t count) {
        if (reportCount_) reportCount_(count);
    }
    void SetResult(const char* entry, int32_t result) { ASSERT_TRUE(setResult_ && setResult_(entry, result)) << entry; }
    QvStubCall Call(const char* entry) const {
        QvStubCall call;
        memset(&call, 0, sizeof call);
        EXPECT_TRUE(getCall_ && getCall_(entry, &call)) << entry;
        return call;
    }
    uint32_t Calls(const char* entry) const { return Call(entry).nCalls; }
    void SetBlock(const char* entry, const void* data, size_t size) {
        ASSERT_TRUE(setBlock_ && setBlock_(entry, data, static_cast<uint32_t>(size))) << entry;
    }
    void SetValue(const char* entry, uint32_t key, uint32_t value) {
        ASSERT_TRUE(setValue_ && setValue_(entry, key, value)) << entry;
    }
    // The register writes so far, as (register, value) pairs in order.
    std::vector<std::pair<uint32_t, uint32_t>> Writes() const {
        if (!getWrites_) return {};
        const uint32_t n = getWrites_(nullptr, nullptr, 0);
        std::vector<uint32_t> regs(n), values(n);
        getWrites_(regs.data(), values.data(), n);
        std::vector<std::pair<uint32_t, uint32_t>> writes;
        for (uint32_t i = 0; i < n; ++i) writes.emplace_back(regs[i], values[i]);
        return writes;
    }
    // Delivers a text as the port's announcement thread would; false without a callback.
    bool Announce(const char* text) { return announce_ && announce_(text) != 0; }
    // The in-memory flash: turned on with an image and a kept length; its
    // image up to its extent, and the kept length.
    void SetFlash(const std::vector<uint8_t>& image, uint32_t length) {
        if (setFlash_) setFlash_(image.data(), static_cast<uint32_t>(image.size()), length);
    }
    std::vector<uint8_t> Flash(uint32_t* length = nullptr) const {
        if (!getFlash_) return {};
        std::vector<uint8_t> image(getFlash_(nullptr, 0, nullptr));
        getFlash_(image.data(), static_cast<uint32_t>(image.size()), length);
        return image;
    }

private:
    template <class F>
    F Find(const char* name) {
        F f = handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    void* handle_;
    void (*reset_)(void) = nullptr;
    void (*addCamera_)(const _QV_ENUMITEMEX*) = nullptr;
    void (*reportCount_)(uint32_t) = nullptr;
    int32_t (*setResult_)(const char*, int32_t) = nullptr;
    int32_t (*getCall_)(const char*, QvStubCall*) = nullptr;
    int32_t (*setBlock_)(const char*, const void*, uint32_t) = nullptr;
    int32_t (*setValue_)(const char*, uint32_t, uint32_t) = nullptr;
    uint32_t (*getWrites_)(uint32_t*, uint32_t*, uint32_t) = nullptr;
    int32_t (*announce_)(const char*) = nullptr;
    void (*setFlash_)(const void*, uint32_t, uint32_t) = nullptr;
    uint32_t (*getFlash_)(void*, uint32_t, uint32_t*) = nullptr;
};

// An enumeration record as a plug-in writes it for one camera.
inline _QV_ENUMITEMEX StubCamera(uint32_t id, uint32_t serial, uint32_t model = 9, uint32_t interfaceType = 0) {
    _QV_ENUMITEMEX record;
    memset(&record, 0, sizeof record);
    record.nState = 356;
    record.nCameraId = id;
    record.nModelCode = model;
    record.nSerialNo = serial;
    record.nInterface = interfaceType;
    snprintf(record.szName, sizeof record.szName, "stub camera %u", serial);
    return record;
}

}  // namespace qvtest
