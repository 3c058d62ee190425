// The driver as built, loaded for one test with the plug-ins of the build's
// library folder (QV_PLUGIN_DIR, which ctest sets), and unloaded after it.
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

}  // namespace qvtest
