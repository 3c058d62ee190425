// A camera object opened by hand for white-box tests of the driver entry: its
// binding holds the J-family USB stub with its port opened, and its identity is
// the stub record's. Opening a real camera is not what these tests are about.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "driver/camera_object/orv_camera.h"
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

}  // namespace qvtest
