// The KF plug-in as built, loaded the way the driver loads it, finds the
// simulated KF cameras on the private test network.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QvPort.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/test_network.h"

namespace {

constexpr uint32_t kNetMask = 0xFFFFFF00;

TEST(KFPlugin, PoEnumerateFindsTheCamerasOnTheNetwork) {
    QV_REQUIRE_TEST_NETWORK();
    const char* dir = getenv("QV_PLUGIN_DIR");
    ASSERT_NE(dir, nullptr) << "QV_PLUGIN_DIR names the build's library folder";
    void* library = dlopen((std::string(dir) + "/libQvPortKF.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto enumerate = reinterpret_cast<decltype(&PoEnumerate)>(dlsym(library, "PoEnumerate"));
    ASSERT_NE(enumerate, nullptr);

    qvsim::KFIdentity second;
    second.serial = 2002;
    second.typeCode = 8;  // model 13
    std::vector<std::unique_ptr<qvsim::CSimKFModel>> models;
    models.push_back(std::make_unique<qvsim::CSimKFModel>());
    models.push_back(std::make_unique<qvsim::CSimKFModel>(second));
    std::vector<std::unique_ptr<qvsim::CSimKFCamera>> cameras;
    for (int i = 0; i < 2; ++i) {
        cameras.push_back(std::make_unique<qvsim::CSimKFCamera>(*models[i], 0xC6120002u + i, kNetMask,
                                                                qvtest::CameraNamespaceSocket));
        ASSERT_TRUE(cameras.back()->Start());
    }

    _QV_ENUMITEMEX records[4]{};
    uint32_t count = 4;
    EXPECT_EQ(enumerate(records, &count, 0), PO_ERR_NONE);
    ASSERT_EQ(count, 2u);
    std::sort(records, records + count, [](const auto& a, const auto& b) { return a.nIpAddress < b.nIpAddress; });
    EXPECT_STREQ(records[0].szIpText, "198.18.0.2");
    EXPECT_EQ(records[0].nModelCode, 12u);
    EXPECT_EQ(records[0].nSerialNo, 1000u);
    EXPECT_STREQ(records[1].szIpText, "198.18.0.3");
    EXPECT_EQ(records[1].nModelCode, 13u);
    EXPECT_EQ(records[1].nSerialNo, 2002u);
    for (auto& camera : cameras) camera->Stop();
    // The plug-in stays loaded for the life of the process, as the driver keeps
    // the plug-ins it loads.
}

}  // namespace
