// The driver's BN path against a simulated BN camera on the test network,
// through the real BN plug-in: the camera's record, as the plug-in's
// enumeration gives it, is placed in the finder's list, the camera is opened,
// and a recorded frame is read back through the read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "driver/driver_state.h"
#include "driver/xport.h"
#include "tests/sim/sim_bn_camera.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"

namespace {

constexpr uint32_t kNetMask = 0xFFFFFF00;
constexpr uint32_t kCameraIp = 0xC6120002u;       // 198.18.0.2
constexpr uint32_t kRowBytes = 512, kRows = 144;  // a frame of the split memory

class DriverWithBnCamera : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
        camera_ = std::make_unique<qvsim::CSimBNCamera>(model_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket);
        ASSERT_TRUE(camera_->Start());
        ListCamera();
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
        if (camera_) camera_->Stop();
    }

    // The camera's record as the BN plug-in enumerates it, in the finder's list.
    void ListCamera() {
        static CXPort* const plugin = new CXPort;
        if (plugin->IsLoaded() == 0) {
            ASSERT_EQ(plugin->LoadPortLibrary(QV_PLUGIN_DIR "/QvPortBN.so"), 1);
        }
        std::vector<_QV_ENUMITEMEX> records(8);
        auto count = static_cast<uint32_t>(records.size());
        ASSERT_EQ(plugin->Enumerate(records.data(), &count, 0), PO_ERR_NONE);
        ASSERT_EQ(count, 1u);
        record_ = records[0];
        std::lock_guard lock(g_DriverStateLock);
        g_CamFinder.ResetEnumeratedCameras();
        g_CamFinder.AddEnumeratedCamera(&record_);
    }

    qvsim::CSimBNModel model_;
    std::unique_ptr<qvsim::CSimBNCamera> camera_;
    _QV_ENUMITEMEX record_{};
    QV_HANDLE handle_ = nullptr;
};

// A recorded frame comes back as the rows the camera holds: the plug-in
// rebuilds them from the interleaved transfer, the read-out takes the raw form
// with Bayer code 0, and neutral settings change nothing; QvReadBorderData then
// gives that frame's border.
TEST_F(DriverWithBnCamera, RecordedFrameReadsBackAsItsRowsWithItsBorder) {
    constexpr uint32_t kFrame = 1;
    const qvsim::BNFrame frame = qvsim::MakeBNFrame(kRows, 7, false, kFrame);
    model_.FillFrames(0, 3);
    model_.SetFrame(kFrame, frame);  // the first frame is 0: index and absolute number agree
    model_.ClearLog();
    ASSERT_EQ(QvOpenCamera(record_.nCameraId, &handle_), QV_ERR_NONE);
    // The camera was live: open stops it, and with frames held it reports its
    // recording done, which is not busy.
    const std::vector<std::string> texts = model_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "#0119\r\n"), texts.end());
    EXPECT_EQ(model_.Values().state, qvsim::bnstate::kRecorded);
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    ASSERT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
    // The frames of the split memory: 512 x 144 samples of 8 bits, given to
    // the camera object at neutral colour, nothing turned or filtered.
    EXPECT_EQ(s.nRoiWidth, kRowBytes);
    EXPECT_EQ(s.nRoiHeight, kRows);
    s.nBinning = 0;
    s.nImgFormat = IMG_FMT_MONO8;
    s.nPixDepth = 8;
    s.nBrightness = 25;
    s.nContrast = 10;
    s.nHue = 180;
    s.nSaturation = 10;
    s.wGamma = s.wGamma1 = 10;
    s.wGammaLevel = s.wGammaLevel1 = 0;
    s.nDynamicNr = s.nSharpen = s.nRotAngle = s.nFlip = s.nLut = 0;
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);

    std::vector<uint8_t> image(kRowBytes * kRows + 64, 0xEE);
    ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, kFrame, image.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.rows.begin(), frame.rows.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.end() - 64, image.end(), [](uint8_t b) { return b == 0xEE; }));

    std::vector<uint8_t> border(1024);
    ASSERT_EQ(QvReadBorderData(handle_, border.data(), 1024), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.borderHost.begin(), frame.borderHost.end(), border.begin()));
}

// A recording through the public functions, as the driver sees the camera's
// states: idle after open (stopped from live with nothing recorded), armed and
// triggered by the start, busy while triggered, and done, not busy, once the
// camera has recorded what it was asked to.
TEST_F(DriverWithBnCamera, RecordingRunsFromIdleThroughTriggeredToDone) {
    auto status = [this] {
        uint32_t busy = 99, state = 99;
        EXPECT_EQ(QvGetCameraStatus(handle_, &busy, &state, nullptr, nullptr, nullptr, nullptr), QV_ERR_NONE);
        return std::array<uint32_t, 2>{busy, state};
    };
    ASSERT_EQ(QvOpenCamera(record_.nCameraId, &handle_), QV_ERR_NONE);
    EXPECT_EQ(model_.Values().state, qvsim::bnstate::kIdle);
    EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_IDLE}));

    model_.ClearLog();
    ASSERT_EQ(QvMemoryStartGrab(handle_, 0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_NONE);
    const std::vector<std::string> texts = model_.Texts();
    const auto ready = std::find(texts.begin(), texts.end(), "#011B01\r\n");
    ASSERT_NE(ready, texts.end());
    EXPECT_NE(std::find(ready, texts.end(), "#011BFF\r\n"), texts.end()) << "armed, then recording";
    EXPECT_EQ(model_.Values().state, qvsim::bnstate::kTriggered);
    EXPECT_EQ(status(), (std::array<uint32_t, 2>{1, QV_STATE_TRIGGERED}));

    // The camera finishes the recording at the next trigger.
    model_.Change([](qvsim::BNValues& v) { v.stopsAtTrigger = true; });
    ASSERT_EQ(QvTrigger(handle_), QV_ERR_NONE);
    EXPECT_EQ(model_.Values().state, qvsim::bnstate::kRecorded);
    EXPECT_EQ(status(), (std::array<uint32_t, 2>{0, QV_STATE_REC_DONE}));
}

// The raw form of a BN frame is the rows the camera holds. In raw mode
// QvMemoryReadFrame gives them unchanged, and the border after it; a download
// of the recording writes each frame's rows followed by its border, in records
// of the frame plus the border raised to 4096 bytes, behind the file's
// 4096-byte header.
class DriverWithBnCameraRaw : public DriverWithBnCamera {
protected:
    static constexpr size_t kPixels = size_t{kRowBytes} * kRows;
    static constexpr size_t kHeaderBytes = 4096;
    static constexpr size_t kRecordBytes = 77824;  // 512 x 144 + 1024 = 74752, raised to 19 x 4096
    static constexpr size_t kBorderBytes = 1024;

    void OpenWithFrames(uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            frames_.push_back(qvsim::MakeBNFrame(kRows, 11 + k, false, static_cast<uint16_t>(k)));
        }
        model_.FillFrames(0, count);
        for (uint32_t k = 0; k < count; ++k) model_.SetFrame(k, frames_[k]);
        ASSERT_EQ(QvOpenCamera(record_.nCameraId, &handle_), QV_ERR_NONE);
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        ASSERT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
        ASSERT_EQ(s.nRoiWidth, kRowBytes);
        ASSERT_EQ(s.nRoiHeight, kRows);
        s.nBinning = 0;
        s.nImgFormat = IMG_FMT_MONO8;
        s.nPixDepth = 8;
        ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    }
    std::vector<qvsim::BNFrame> frames_;
};

TEST_F(DriverWithBnCameraRaw, RawModeReadGivesTheRowsAndTheBorder) {
    constexpr uint32_t kFrame = 2;
    OpenWithFrames(3);
    ASSERT_EQ(QvEnableRawMode(handle_, 1), QV_ERR_NONE);
    const qvsim::BNFrame& frame = frames_[kFrame];
    ASSERT_EQ(frame.rows.size(), kPixels);
    std::vector<uint8_t> image(kPixels + 64, 0xEE);
    ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, kFrame, image.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.rows.begin(), frame.rows.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + kPixels, image.end(), [](uint8_t b) { return b == 0xEE; }));
    std::vector<uint8_t> border(kBorderBytes);
    ASSERT_EQ(QvReadBorderData(handle_, border.data(), kBorderBytes), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.borderHost.begin(), frame.borderHost.end(), border.begin()));
}

TEST_F(DriverWithBnCameraRaw, DownloadWritesEachFrameAsItsRowsThenItsBorder) {
    constexpr uint32_t kFrames = 3;
    OpenWithFrames(kFrames);
    qvtest::TempDir dir;
    std::string base = dir.Path("rec");
    for (uint32_t seq = 0; seq < kFrames; ++seq)
        ASSERT_EQ(QvMemoryDownloadRawFrame(handle_, base.data(), 0, 0, seq, seq, kFrames), QV_ERR_NONE) << seq;
    const std::string file = qvtest::ReadFile(base + ".raw");
    ASSERT_EQ(file.size(), kHeaderBytes + kFrames * kRecordBytes);
    for (uint32_t k = 0; k < kFrames; ++k) {
        SCOPED_TRACE(k);
        const qvsim::BNFrame& frame = frames_[k];
        const auto* record = reinterpret_cast<const uint8_t*>(file.data()) + kHeaderBytes + k * kRecordBytes;
        EXPECT_TRUE(std::equal(frame.rows.begin(), frame.rows.end(), record));
        EXPECT_TRUE(std::equal(frame.borderHost.begin(), frame.borderHost.end(), record + kPixels));
        EXPECT_TRUE(
            std::all_of(record + kPixels + kBorderBytes, record + kRecordBytes, [](uint8_t b) { return b == 0; }));
    }
}

}  // namespace
