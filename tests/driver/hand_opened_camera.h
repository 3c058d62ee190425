// A camera object opened by hand for white-box tests of the driver entry: its
// binding holds the J-family USB stub with its port opened, and its identity is
// the stub record's. Opening a real camera is not what these tests are about.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "QvDriver.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_state.h"
#include "driver/qv_bodies.h"
#include "driver/xport.h"
#include "tests/driver/stub_plugin.h"

namespace qvtest {

inline constexpr uint32_t kHandOpenedId = 0x90003;  // J-family USB slot, index 3
inline constexpr uint32_t kHandOpenedSerial = 123456;

// The record the camera was "enumerated" with.
inline _QV_ENUMITEMEX HandOpenedRecord() { return StubCamera(kHandOpenedId, kHandOpenedSerial); }

// Null (with a test failure) when the stub does not load or open.
inline std::unique_ptr<COrvCamera> HandOpenedCamera() {
    auto camera = std::make_unique<COrvCamera>();
    camera->SetPort(new CXPort());
    EXPECT_EQ(camera->Port()->LoadPortLibrary((StubPluginDir() + "/QvPortJUSB.so").c_str()), 1);
    _QV_ENUMITEMEX record = HandOpenedRecord();
    const int32_t opened = camera->Port()->Open(&record);
    EXPECT_EQ(opened, 0);
    if (opened != 0) {
        delete camera->Port();
        camera->SetPort(nullptr);
        return nullptr;
    }
    camera->m_Id.m_nCameraId = kHandOpenedId;
    camera->m_Id.m_nSerialNo = kHandOpenedSerial;
    return camera;
}

// A hand-opened camera listed as open the way a successful open lists it, so
// that the exported functions take it as their handle; null (with a test
// failure) when it could not be made.
inline COrvCamera* AdmittedHandOpenedCamera() {
    std::unique_ptr<COrvCamera> camera = HandOpenedCamera();
    if (camera == nullptr) return nullptr;
    COrvCamera* const made = camera.get();
    QV_HANDLE handle = nullptr;
    std::unique_lock lock(g_DriverStateLock);
    const QV_ERROR admitted = api::AdmitOpenCamera(lock, std::move(camera), HandOpenedRecord(), &handle);
    EXPECT_EQ(admitted, QV_ERR_NONE);
    EXPECT_EQ(handle, made);
    return admitted == QV_ERR_NONE ? made : nullptr;
}

// A test on a hand-opened camera admitted as open (its binding to the stub
// plug-in loaded for the test's life), closed through the public interface
// after the test.
class AdmittedCameraTest : public testing::Test {
protected:
    void SetUp() override {
        camera_ = AdmittedHandOpenedCamera();
        ASSERT_NE(camera_, nullptr);
    }
    void TearDown() override {
        if (camera_) {
            EXPECT_EQ(QvCloseCamera(camera_), QV_ERR_NONE);
        }
    }

    StubPlugin stub_{"libQvPortJUSB.so"};
    COrvCamera* camera_ = nullptr;
};

}  // namespace qvtest
