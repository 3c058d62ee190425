// The driver's text-protocol paths against a simulated KF camera on the test
// network, through the real KF plug-in: the camera's record, as the plug-in's
// enumeration gives it, is placed in the finder's list (the KF slot is never
// visited by QvEnumCameras), and the camera is then opened, read, given
// settings, made to record and asked for its address through the public
// functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Pixform.h"
#include "QvDriver.h"
#include "Ravelin.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_state.h"
#include "driver/xport.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_network.h"
#include "tests/support/text_lines.h"

namespace {

using qvtest::Lines;
using Texts = qvtest::TextLines;

constexpr uint32_t kNetMask = 0xFFFFFF00;
constexpr uint32_t kCameraHost = 2;
uint32_t CameraIp(uint32_t host) { return 0xC6120000u + host; }
const std::string kFromCamera = "_[198.18.0.2]";  // how the plug-in names the camera an announcement came from

// The state query that the driver's availability checks and end-of-recording
// polls send whenever they run.
const std::string kStateQuery = "#0140\r\n";

Texts WithoutStateQueries(Texts texts) {
    texts.erase(std::remove(texts.begin(), texts.end(), kStateQuery), texts.end());
    return texts;
}

class DriverWithKfCamera : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
        strcpy(g_szModuleDir, QV_PLUGIN_DIR);
        model_.SetIdentity({.busAddress = 0x01, .cameraType = qvsim::KFIdentity::kColourCamera});
        camera_ = std::make_unique<qvsim::CSimKFCamera>(model_, CameraIp(kCameraHost), kNetMask,
                                                        qvtest::CameraNamespaceSocket);
        ASSERT_TRUE(camera_->Start());
        ListCamera();
        model_.ClearLog();
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        }
        if (camera_) camera_->Stop();
    }

    // The camera's record as the KF plug-in enumerates it, placed in the
    // finder's list as an enumeration would have placed it. The binding that
    // enumerates stays loaded for the process's life, as the finder's binding of
    // a slot does: the plug-in is not unloaded under the leak checker while its
    // platform layer keeps its registries.
    void ListCamera() {
        static CXPort* const plugin = new CXPort;
        if (plugin->IsLoaded() == 0) {
            ASSERT_EQ(plugin->LoadPortLibrary(QV_PLUGIN_DIR "/QvPortKF.so"), 1);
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

    void Open() { ASSERT_EQ(QvOpenCamera(record_.nCameraId, &handle_), QV_ERR_NONE); }

    _QV_SETTINGS ReadSettings() {
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        EXPECT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
        return s;
    }

    // Texts the camera received since the last call.
    Texts Received() {
        const Texts texts = model_.Texts();
        model_.ClearLog();
        return texts;
    }

    static void Announced(void* context, char* text) {
        auto* self = static_cast<DriverWithKfCamera*>(context);
        std::lock_guard lock(self->announcedLock_);
        self->announced_.push_back(text);
        self->announcedCv_.notify_all();
    }
    // Waits until `count` announcements have come; all of them.
    Texts AnnouncedTexts(size_t count) {
        std::unique_lock lock(announcedLock_);
        announcedCv_.wait_for(lock, std::chrono::seconds(5), [&] { return announced_.size() >= count; });
        return announced_;
    }

    qvsim::CSimKFModel model_;
    std::unique_ptr<qvsim::CSimKFCamera> camera_;
    _QV_ENUMITEMEX record_{};
    QV_HANDLE handle_ = nullptr;
    std::mutex announcedLock_;
    std::condition_variable announcedCv_;
    Texts announced_;
};

TEST_F(DriverWithKfCamera, OpenGoesThroughTheKfPluginAndAsksTheCamerasIdentityAndMemory) {
    Open();
    const Texts texts = Received();
    ASSERT_GE(texts.size(), 4u);
    // The plug-in's open: identify, camera type, attach, state, ...
    EXPECT_EQ(Texts(texts.begin(), texts.begin() + 4), (Texts{"54\r\n", "#0148\r\n", "#010102\r\n", kStateQuery}));
    // ... ending with the orientation; then the driver asks for the identity
    // (type, camera information, serial number) and the memory size (frame
    // capacity, sensor area).
    const auto end = std::find(texts.begin(), texts.end(), "#010A0000\r\n");
    ASSERT_NE(end, texts.end());
    EXPECT_EQ(Texts(end + 1, texts.end()), Lines({"#0148", "#0197", "#0191", "#010E", "#0190"}));
}

// Taking a camera over attaches to it again and reads the settings it runs with.
TEST_F(DriverWithKfCamera, AttachTakesTheCameraOverAndReadsItsSettings) {
    Open();
    Received();
    ASSERT_EQ(QvAttach(handle_), QV_ERR_NONE);
    EXPECT_EQ(Received(), Lines({"#010102", "#0190", "#019F", "#0148", "#010702", "#0106", "#0140", "#010E", "#0104",
                                 "#019B", "#0182", "#0184", "#015D", "#0112", "#019E"}));
    model_.Script({.fault = qvsim::KFFault::Silence, .code = 0x48, .text = {}});
    EXPECT_EQ(QvAttach(handle_), QV_ERR_PORT);
}

TEST_F(DriverWithKfCamera, SettingsAreReadFromTheCameraAndWrittenBackAsTheExactCommands) {
    camera_->Model().Change([](qvsim::KFValues& v) {
        v.width = 1280;
        v.height = 1024;
        v.sessionFrames = 1000;
        v.postTrigger = 899;
        v.rateIndex = 0;
        v.rate = 1000;
        v.exposureUs = {500, 500};
    });
    Open();
    Received();
    _QV_SETTINGS s = ReadSettings();
    EXPECT_EQ(Received(), Lines({"#0190", "#019F", "#0148", "#010702", "#0106", "#0140", "#010E", "#0104", "#019B",
                                 "#0182", "#0184", "#015D", "#0112", "#019E"}));
    EXPECT_EQ(s.nExposureNs, 500'000u);
    EXPECT_EQ(s.nPeriodNs, 1'000'000u);
    EXPECT_EQ(s.nPreTrig, 100u);

    // The first write after open sends every step: the camera holds nothing the
    // port has written. The driver first asks whether the camera is free.
    ASSERT_EQ(QvSetParameter(handle_, &s, QVP_EXPOSURE, 200'000), QV_ERR_NONE);
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    EXPECT_EQ(Received(), Lines({
                              "#0140",
                              "#0189006400640100",  // the read gives no network performance: the least, 100
                              "#019E00",
                              "#0112000100000001000000010000",
                              "#019005000400",
                              "#018D000000000500040001",
                              "#010E000003E8",
                              "#010400000383",
                              "#010600000003E8000003E8000003E800000383",
                              "#01070100C8",  // 200 us
                              "#01070200C8",
                              "#01820000",
                              "#01840000000000",
                              "#015D0000",
                          }));

    // A new period and exposure reach the camera in its units: the period as a
    // rate of 500 frames per second, the exposure in microseconds.
    ASSERT_EQ(QvSetParameter(handle_, &s, QVP_PERIOD, 2'000'000), QV_ERR_NONE);
    ASSERT_EQ(QvSetParameter(handle_, &s, QVP_EXPOSURE, 300'000), QV_ERR_NONE);
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    EXPECT_EQ(Received(), Lines({"#0140", "#010600000001F4000001F4000001F400000383", "#010701012C", "#010702012C"}));
}

// The settings write is a transaction of many commands: while another thread
// holds the port for one of its own, the write waits for it.
TEST_F(DriverWithKfCamera, SettingsWriteWaitsForTheTransactionThatHoldsThePort) {
    Open();
    CXPort* port = static_cast<COrvCamera*>(handle_)->Port();
    uint32_t state = 0;
    ASSERT_EQ(port->Lock(1000, &state), PO_ERR_NONE);
    ASSERT_EQ(state, 0u);
    Received();
    // A reset sends the camera's reset commands and then the current settings.
    auto reset = std::async(std::launch::async, [&] { return QvReset(handle_); });
    const auto resetCommands = Lines({"#015FFF", "#0199", "#0186", "#0119", "#0140"});
    // However long the reset's own commands take, the write waits after them.
    ASSERT_TRUE(qvtest::Eventually([&] { return model_.Texts().size() >= resetCommands.size(); }))
        << "the reset's own commands went out";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a write that should wait
    const Texts held = Received();
    EXPECT_EQ(held, resetCommands);
    port->Unlock();
    EXPECT_EQ(reset.get(), QV_ERR_NONE);
    const Texts after = Received();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().substr(0, 5), "#0189");  // the whole write, from its first step
}

TEST_F(DriverWithKfCamera, SettingsReadThatTheCameraDoesNotAnswerIsAPortFailure) {
    Open();
    model_.Script({.fault = qvsim::KFFault::Silence, .code = 0x90, .text = {}});
    _QV_SETTINGS s{};
    s.nSize = sizeof s;
    EXPECT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_PORT);
    model_.Script({.fault = qvsim::KFFault::Silence, .code = 0x9B, .text = {}});
    EXPECT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_PORT);
    EXPECT_EQ(QvReadCameraSettings(handle_, &s), QV_ERR_NONE);
}

TEST_F(DriverWithKfCamera, RecordingStartsTriggersAndStopsWithTheStatesTheCameraAnnounces) {
    Open();
    ASSERT_EQ(QvSetAnnouncementCallback(handle_, &Announced, this), QV_ERR_NONE);
    _QV_SETTINGS s = ReadSettings();
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    Received();

    ASSERT_EQ(QvMemoryStartGrab(handle_, 0, 0, 100, 10, nullptr, 0, nullptr), QV_ERR_NONE);
    // 100 frames, 100 - 1 - 10 after the trigger; ready, then record.
    EXPECT_EQ(WithoutStateQueries(Received()), Lines({"#010E00000064", "#010400000059", "#011B", "#0174"}));
    EXPECT_EQ(AnnouncedTexts(2), (Texts{"#0101A404" + kFromCamera, "#0101A405" + kFromCamera}));
    EXPECT_EQ(camera_->Model().Values().state, qvsim::kfstate::kRecording);

    ASSERT_EQ(QvTrigger(handle_), QV_ERR_NONE);
    EXPECT_EQ(WithoutStateQueries(Received()), Lines({"#0174"}));
    EXPECT_TRUE(camera_->Model().Values().triggered);

    // The camera has recorded what it was asked to and says so.
    camera_->Announce(qvsim::kfstate::kStopped);
    EXPECT_EQ(AnnouncedTexts(3).back(), "#0101A403" + kFromCamera);
    uint32_t frames = 7;
    ASSERT_EQ(QvMemoryStopGrab(handle_, &frames), QV_ERR_NONE);
    EXPECT_EQ(WithoutStateQueries(Received()), Lines({"#0199", "#0119"}));
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(camera_->Model().Values().state, qvsim::kfstate::kStopped);
}

// A recorded frame comes back through the KF plug-in and the read-out: the
// JPEG frame the camera streams, decoded, at neutral colour settings exactly as
// the reference decode of the file it was cut from; and QvReadBorderData then
// gives that frame's border in host order.
TEST_F(DriverWithKfCamera, RecordedFrameReadsBackDecodedWithItsBorder) {
    constexpr uint16_t kWidth = 64, kHeight = 32;
    constexpr uint32_t kFrame = 2;
    camera_->Model().Change([](qvsim::KFValues& v) {
        v.width = kWidth;
        v.height = kHeight;
    });
    camera_->Model().Frames().FillRecorded(0, 4, kWidth, kHeight, 3);
    Open();
    _QV_SETTINGS s = ReadSettings();
    ASSERT_EQ(s.nRoiWidth, kWidth);
    ASSERT_EQ(s.nRoiHeight, kHeight);
    s.nBinning = 0;
    s.nImgFormat = IMG_FMT_BGR24;
    s.nPixDepth = 24;
    s.nJpeg = 0;
    s.nProcessingOff = 0;
    s.nBrightness = 25;
    s.nContrast = 10;
    s.nHue = 180;
    s.nSaturation = 10;
    s.wGamma = s.wGamma1 = 10;
    s.wGammaLevel = s.wGammaLevel1 = 0;
    s.nDynamicNr = s.nSharpen = s.nRotAngle = s.nFlip = s.nLut = 0;
    ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);

    const std::optional<qvsim::KFFrame> frame = camera_->Model().Frames().Recorded(kFrame);
    ASSERT_TRUE(frame.has_value());
    const size_t bytes = size_t{kWidth} * kHeight * 3;
    std::vector<uint8_t> expected(bytes);
    ReadJPGFileData(frame->jpegFile.data(), static_cast<int>(frame->jpegFile.size()), kWidth * 3, kHeight,
                    expected.data());
    std::vector<uint8_t> image(bytes + 64, 0xEE);
    ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, kFrame, image.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + bytes, image.end(), [](uint8_t b) { return b == 0xEE; }));

    std::vector<uint8_t> border(1024);
    ASSERT_EQ(QvReadBorderData(handle_, border.data(), 1024), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame->borderHost.begin(), frame->borderHost.end(), border.begin()));
}

// Frames in the raw form: what the camera streams in its 8-bit download
// format, one byte per sensor pixel. In raw mode QvMemoryReadFrame gives those
// bytes unchanged at neutral settings, and the border after it; a download of
// the recording writes each frame's bytes followed by its border, in records
// of the sensor area plus the border raised to 4096 bytes, behind the file's
// 4096-byte header.
class DriverWithKfCameraRaw : public DriverWithKfCamera {
protected:
    static constexpr uint16_t kWidth = 64, kHeight = 32;
    static constexpr size_t kPixels = size_t{kWidth} * kHeight;
    static constexpr size_t kHeaderBytes = 4096;
    static constexpr size_t kRecordBytes = 4096;  // 64 x 32 + 1024 raised to a multiple of 4096
    static constexpr size_t kBorderBytes = 1024;

    void OpenWithFrames(uint32_t frames) {
        camera_->Model().Change([](qvsim::KFValues& v) {
            v.width = kWidth;
            v.height = kHeight;
        });
        camera_->Model().Frames().FillRecorded(0, frames, kWidth, kHeight, 3);
        Open();
        _QV_SETTINGS s = ReadSettings();
        ASSERT_EQ(s.nRoiWidth, kWidth);
        ASSERT_EQ(s.nRoiHeight, kHeight);
        s.nBinning = 0;
        s.nImgFormat = IMG_FMT_BGR24;
        s.nPixDepth = 24;
        s.nJpeg = 0;
        s.nProcessingOff = 0;
        ASSERT_EQ(QvRefreshCameraSettings(handle_, &s), QV_ERR_NONE);
    }
    qvsim::KFFrame Recorded(uint32_t frame) {
        const std::optional<qvsim::KFFrame> f = camera_->Model().Frames().Recorded(frame);
        EXPECT_TRUE(f.has_value());
        return f.value_or(qvsim::KFFrame{});
    }
};

TEST_F(DriverWithKfCameraRaw, RawModeReadGivesTheStreamedBytesAndTheBorder) {
    constexpr uint32_t kFrame = 2;
    OpenWithFrames(4);
    ASSERT_EQ(QvEnableRawMode(handle_, 1), QV_ERR_NONE);
    const qvsim::KFFrame frame = Recorded(kFrame);
    ASSERT_EQ(frame.raw8.size(), kPixels);
    std::vector<uint8_t> image(kPixels + 64, 0xEE);
    ASSERT_EQ(QvMemoryReadFrame(handle_, 0, 0, kFrame, image.data()), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.raw8.begin(), frame.raw8.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + kPixels, image.end(), [](uint8_t b) { return b == 0xEE; }));
    std::vector<uint8_t> border(kBorderBytes);
    ASSERT_EQ(QvReadBorderData(handle_, border.data(), kBorderBytes), QV_ERR_NONE);
    EXPECT_TRUE(std::equal(frame.borderHost.begin(), frame.borderHost.end(), border.begin()));
}

TEST_F(DriverWithKfCameraRaw, DownloadWritesEachFrameAsStreamedThenItsBorder) {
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
        const qvsim::KFFrame frame = Recorded(k);
        ASSERT_EQ(frame.raw8.size(), kPixels);
        const auto* record = reinterpret_cast<const uint8_t*>(file.data()) + kHeaderBytes + k * kRecordBytes;
        EXPECT_TRUE(std::equal(frame.raw8.begin(), frame.raw8.end(), record));
        EXPECT_TRUE(std::equal(frame.borderHost.begin(), frame.borderHost.end(), record + kPixels));
        EXPECT_TRUE(
            std::all_of(record + kPixels + kBorderBytes, record + kRecordBytes, [](uint8_t b) { return b == 0; }));
    }
}

TEST(DriverKfAddress, PreConfigurationAsksTheCameraForItsAddressAndMask) {
    QV_REQUIRE_TEST_NETWORK();
    ASSERT_LT(strlen(QV_PLUGIN_DIR), sizeof g_szModuleDir);
    strcpy(g_szModuleDir, QV_PLUGIN_DIR);
    qvsim::CSimKFModel model;
    model.Change([](qvsim::KFValues& v) {
        v.ipAddress = 0xC6120003;  // what the camera will take at its next start
        v.subnetMask = 0xFFFF0000;
    });
    qvsim::CSimKFCamera camera(model, CameraIp(kCameraHost), kNetMask, qvtest::CameraNamespaceSocket);
    ASSERT_TRUE(camera.Start());

    uint32_t address = 0, mask = 0;
    ASSERT_EQ(QvPreConfigCamera(CameraIp(kCameraHost), QV_PRECFG_KF_GET_IP, reinterpret_cast<uintptr_t>(&address),
                                reinterpret_cast<uintptr_t>(&mask)),
              QV_ERR_NONE);
    EXPECT_EQ(address, 0xC6120003u);
    EXPECT_EQ(mask, 0xFFFF0000u);
    EXPECT_EQ(model.Texts(), (Texts{"54\r\n", "#014D\r\n", "#014E\r\n"}));

    camera.GoSilent();
    EXPECT_EQ(QvPreConfigCamera(CameraIp(kCameraHost), QV_PRECFG_KF_GET_IP, reinterpret_cast<uintptr_t>(&address),
                                reinterpret_cast<uintptr_t>(&mask)),
              QV_ERR_PORT);
    camera.Stop();
}

}  // namespace
