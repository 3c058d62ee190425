// An open whose camera cannot be listed for want of memory. Each allocation that
// listing the camera makes is failed in turn: every such open fails with
// QV_ERR_NO_RESOURCES, hands out no handle, releases the camera's binding and
// leaves nothing listed as open (the sanitizer tree also sees that the camera
// object is freed). The open that follows them succeeds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "QvDriver.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_state.h"
#include "driver/qv_bodies.h"
#include "tests/driver/failing_allocation.h"
#include "tests/driver/hand_opened_camera.h"
#include "tests/driver/stub_plugin.h"

namespace {

using qvtest::StubPlugin;
using qvtest::StubPluginDir;

TEST(OpenUnderAllocationFailure, EachFailedAllocationFailsTheOpenAndLeavesNothingOpen) {
    strcpy(g_szModuleDir, StubPluginDir().c_str());
    StubPlugin jusb("libQvPortJUSB.so");
    jusb.AddCamera(qvtest::HandOpenedRecord());  // the camera an enumeration finds

    int failures = 0;
    for (long skip = 0;; ++skip) {
        std::unique_ptr<COrvCamera> camera = qvtest::HandOpenedCamera();
        ASSERT_NE(camera, nullptr);
        camera->m_Id.m_bOpen = 1;  // an open camera is listed again by enumeration while it is listed as open
        COrvCamera* const made = camera.get();
        const uint32_t deinits = jusb.Calls("PoLinkDeinit");
        QV_HANDLE handle = nullptr;
        QV_ERROR result;
        bool failed;
        {
            std::unique_lock lock(g_DriverStateLock);
            qvtest::FailingAllocation failing(skip);
            result = api::AdmitOpenCamera(lock, std::move(camera), qvtest::HandOpenedRecord(), &handle);
            failed = failing.Failed();
        }
        _QV_ENUMITEM items[4];
        uint32_t count = 4;
        ASSERT_EQ(QvEnumCameras(items, &count, QV_ENUM_JUSB), QV_ERR_NONE);
        ASSERT_EQ(count, 1u);

        if (!failed) {
            EXPECT_EQ(result, QV_ERR_NONE);
            EXPECT_EQ(handle, made);
            EXPECT_EQ(items[0].bOpen, 1u) << "listed as open";
            EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
            break;
        }
        ++failures;
        EXPECT_EQ(result, QV_ERR_NO_RESOURCES) << "allocation " << skip;
        EXPECT_EQ(handle, nullptr) << "allocation " << skip;
        EXPECT_EQ(jusb.Calls("PoLinkDeinit"), deinits + 1) << "the binding is released, allocation " << skip;
        EXPECT_EQ(items[0].bOpen, 0u) << "not listed as open, allocation " << skip;
        EXPECT_EQ(QvAttach(made), QV_ERR_NULL_HANDLE) << "no handle names it, allocation " << skip;
    }
    EXPECT_GE(failures, 2) << "both the finder's open list and the handle registry take memory";
}

}  // namespace
