// The driver as built, loaded for one test with the plug-ins of the build's
// library folder (QV_PLUGIN_DIR, which ctest sets), and unloaded after it; and
// the settings under which a played recording's images are its stored samples.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "QvDriver.h"

namespace qvtest {

class BuiltDriver : public testing::Test {
protected:
    void SetUp() override {
        const char* plugins = getenv("QV_PLUGIN_DIR");
        ASSERT_NE(plugins, nullptr) << "QV_PLUGIN_DIR names the build's library folder";
        ASSERT_LT(strlen(plugins), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, plugins);
        ASSERT_EQ(QvPreLoadDriver(1, 0), QV_ERR_NONE);
        ASSERT_EQ(QvLoadDriver(), QV_ERR_NONE);
    }
    void TearDown() override { QvUnloadDriver(); }
};

// Writes `s` (the camera's settings as read) back with every correction off,
// the driver's own correction of defective pixels too, and turns the camera's
// processing off: the images read then are the stored samples.
inline void ReadAsStored(QV_HANDLE handle, _QV_SETTINGS& s) {
    constexpr QV_PARAM kDotCorrection = 1005;  // the driver's own parameter
    for (const QV_PARAM id :
         {QV_PARAM{QVP_NOISE_RED}, QV_PARAM{QVP_NOISE_DKCOL}, QV_PARAM{QVP_NOISE_SENS}, kDotCorrection})
        EXPECT_EQ(QvSetParameter(handle, &s, id, 0), QV_ERR_NONE) << "parameter " << id;
    EXPECT_EQ(QvRefreshCameraSettings(handle, &s), QV_ERR_NONE);
    EXPECT_EQ(QvEnableRawMode(handle, 1), QV_ERR_NONE);
}

}  // namespace qvtest
