// A simulated camera on the private test network, opened through the driver's
// public interface, with the driver's frame reads into a caller's image that
// has a canary behind it: the fixture of the network tests that read frames
// end to end.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "QvDriver.h"
#include "tests/sim/sim_network_camera.h"
#include "tests/support/test_network.h"

namespace qvtest {

class SimCameraReadOut : public testing::Test {
protected:
    static constexpr uint32_t kNetMask = 0xFFFFFF00;
    static constexpr uint8_t kCanary = 0xEE;
    static constexpr size_t kCanaryBytes = 64;

    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
        if (camera_) camera_->Stop();
    }

    void StartCamera(uint32_t ip, uint16_t commandPort) {
        ip_ = ip;
        camera_ = std::make_unique<qvsim::CSimNetworkCamera>(model_, ip, kNetMask, qvtest::CameraNamespaceSocket,
                                                             commandPort);
        ASSERT_TRUE(camera_->Start());
    }

    uint32_t CameraId(uint32_t filter) {
        std::vector<_QV_ENUMITEM> items(16);
        uint32_t count = static_cast<uint32_t>(items.size());
        EXPECT_EQ(QvEnumCameras(items.data(), &count, filter), QV_ERR_NONE);
        for (uint32_t i = 0; i < count; ++i)
            if (items[i].nIpAddress == ip_) return items[i].nCameraId;
        ADD_FAILURE() << "the simulated camera is not listed";
        return 0;
    }

    struct Setting {
        QV_PARAM id;
        uint32_t value;
    };
    // Opens the camera and writes the settings given, in order.
    void OpenWith(uint32_t filter, _QV_SETTINGS& s, std::initializer_list<Setting> settings) {
        ASSERT_EQ(QvOpenCamera(CameraId(filter), &handle_), QV_ERR_NONE);
        ReadSettings(s);
        Write(s, settings);
    }
    void ReadSettings(_QV_SETTINGS& s) {
        s = {};
        s.nSize = sizeof s;
        ASSERT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
    }
    void Write(_QV_SETTINGS& s, std::initializer_list<Setting> settings) {
        for (const auto& setting : settings)
            ASSERT_EQ(QvSetParameter(handle_, &s, setting.id, setting.value), QV_ERR_NONE) << setting.id;
        ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    }
    // Opens the camera with a region at the origin, an output format and
    // sample depth, noise reduction on or off, and every image setting
    // neutral: gamma 1.0, brightness 25, contrast 1.0, no table, sharpening,
    // filter, rotation or flip, gain 0.
    struct NeutralImage {
        uint32_t width, height, format, depth, noiseReduction;
    };
    void OpenNeutral(uint32_t filter, _QV_SETTINGS& s, const NeutralImage& image) {
        ASSERT_EQ(QvOpenCamera(CameraId(filter), &handle_), QV_ERR_NONE);
        WriteNeutral(s, image);
    }
    // The same settings on the open camera.
    void WriteNeutral(_QV_SETTINGS& s, const NeutralImage& image) {
        ReadSettings(s);
        Write(s, {
                     {QVP_ROIWIDTH, image.width},
                     {QVP_ROIHEIGHT, image.height},
                     {QVP_ROIX, 0},
                     {QVP_ROIY, 0},
                     {QVP_IMG_FORMAT, image.format},
                     {QVP_PIX_DEPTH, image.depth},
                     {QVP_NOISE_RED, image.noiseReduction},
                     {QVP_GAMMA, 10},
                     {QVP_BRIGHTNESS, 25},
                     {QVP_CONTRAST, 10},
                     {QVP_LUT, 0},
                     {QVP_SHARPEN, 0},
                     {QVP_GAUSS_FLT, 0},
                     {QVP_ROT_ANGLE, 0},
                     {QVP_FLIP, 0},
                     {QVP_GAIN, 0},
                 });
    }

    // The recorded frame at `address` into a caller's image of `imageBytes`;
    // nothing may be written behind it. Returns the image's bytes.
    std::vector<uint8_t> ReadFrameBytes(uint64_t address, size_t imageBytes, QV_ERROR expected = QV_ERR_NONE) {
        std::vector<uint8_t> out(imageBytes + kCanaryBytes, kCanary);
        EXPECT_EQ(QvMemoryReadFrame(handle_, static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), 0,
                                    out.data()),
                  expected);
        ExpectCanary(out, imageBytes);
        out.resize(imageBytes);
        return out;
    }
    static void ExpectCanary(const std::vector<uint8_t>& out, size_t imageBytes) {
        for (size_t i = imageBytes; i < out.size(); ++i)
            EXPECT_EQ(out[i], kCanary) << "byte " << i << " behind the image";
    }
    // Little-endian 16-bit pixels of an image's bytes.
    static std::vector<uint16_t> Pixels16(const std::vector<uint8_t>& bytes) {
        std::vector<uint16_t> pixels(bytes.size() / 2);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return pixels;
    }

    qvsim::CSimCamera model_;
    std::unique_ptr<qvsim::CSimNetworkCamera> camera_;
    QV_HANDLE handle_ = nullptr;
    uint32_t ip_ = 0;
};

}  // namespace qvtest
