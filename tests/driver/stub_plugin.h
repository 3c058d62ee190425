// A test's handle on one stub port plug-in: loads the stub file from the stub
// folder (the same object the driver loads, so its state is shared) and reaches
// its QvStub* controls.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
