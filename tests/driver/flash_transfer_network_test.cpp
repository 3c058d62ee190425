// The CamCfg file to and from the flash of a simulated J camera on the
// private test network, through the driver's public interface (operations
// 202 and 2 of QvCalibrateNoiseReduction) and the J Gigabit-Ethernet
// plug-in: the camera keeps the image in its calibration area, 2048-byte
// blocks by number, with the length it was opened with.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QvCalibrationFiles.h"
#include "QvDriver.h"
#include "tests/calibration/converter_fixture.h"
#include "tests/driver/sim_camera_read_out.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/support/cal_file_builder.h"

namespace {

using qvtest::Bytes;

constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kArea = 0xFFFF0000;      // the calibration area, its write bit clear
constexpr uint32_t kPageBytes = 2048;

struct ProgressLog {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    std::function<void(uint32_t)> onStep;
    static void Callback(void* context, uint32_t current, uint32_t total) {
        auto* log = static_cast<ProgressLog*>(context);
        log->calls.emplace_back(current, total);
        if (log->onStep) log->onStep(current);
    }
};

class FlashTransferOnTheNetwork : public qvtest::SimCameraReadOut {
protected:
    void Start(const qvsim::JCameraSpec& spec) {
        qvsim::MakeJCamera(model_, spec);
        model_.flashByArea = true;
        StartCamera(kCameraIp, spec.commandPort);
        ASSERT_EQ(QvOpenCamera(CameraId(QV_ENUM_JGE), &handle_), QV_ERR_NONE);
    }
    void Put(const Bytes& bytes) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The calibration area's image as the camera hands it back: its stored length.
    Bytes Stored() const {
        using Pages = std::map<uint32_t, std::array<uint8_t, kPageBytes>>;
        const auto [length, pages] = model_.Look([](const qvsim::CSimCamera& c) {
            const auto area = c.flashAreas.find(kArea);
            return std::pair{AreaSize(c), area != c.flashAreas.end() ? area->second : Pages{}};
        });
        Bytes image;
        for (uint32_t page = 0; page * kPageBytes < length; ++page) {
            const auto found = pages.find(page);
            if (found == pages.end())
                image.insert(image.end(), kPageBytes, 0);
            else
                image.insert(image.end(), found->second.begin(), found->second.end());
        }
        image.resize(length);
        return image;
    }
    // The length the calibration area was last written with, and its pages.
    static uint32_t AreaSize(const qvsim::CSimCamera& c) {
        const auto size = c.flashAreaSizes.find(kArea);
        return size != c.flashAreaSizes.end() ? size->second : 0;
    }
    std::pair<uint32_t, size_t> Area() const {
        return model_.Look([](const qvsim::CSimCamera& c) {
            const auto area = c.flashAreas.find(kArea);
            return std::pair{AreaSize(c), area != c.flashAreas.end() ? area->second.size() : size_t{0}};
        });
    }
    QV_ERROR Operation(uint32_t opcode, ProgressLog* progress = nullptr) {
        return QvCalibrateNoiseReduction(handle_, opcode, progress ? &ProgressLog::Callback : nullptr, progress);
    }

    static constexpr uint32_t kSerial = qvsim::JCameraSpec{}.serial;
    qvtest::CalFilesOfSerial files{kSerial};
    const std::string path = qvtest::CamCfgPath(kSerial);
};

TEST_F(FlashTransferOnTheNetwork, A5000ByteFileTakesThreeBlocksAndComesBack) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const Bytes file = qvtest::CalFileBuilder::CamCfg(11, 0)
                           .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(5000 - 48, 3)}})
                           .FileBytes();
    Put(file);
    ProgressLog progress;
    ASSERT_EQ(Operation(QV_NR_COPY_TO_FLASH, &progress), QV_ERR_NONE);
    EXPECT_EQ(Area(), (std::pair<uint32_t, size_t>{5000, 3}));
    EXPECT_EQ(Stored(), file);
    EXPECT_EQ(progress.calls, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 3}, {2, 3}, {3, 3}}));

    Put(qvtest::Pattern(100, 1));
    progress.calls.clear();
    ASSERT_EQ(Operation(QV_NR_COPY_FROM_FLASH, &progress), QV_ERR_NONE);
    EXPECT_EQ(qvtest::ReadFileBytes(path), file);
    EXPECT_TRUE(qvtest::TemporariesOf(path).empty());
    EXPECT_EQ(progress.calls.size(), 3u);
}

// A new-generation camera above firmware 114 loads the packed form: it goes
// packed and comes back as the buffers that were sent.
TEST_F(FlashTransferOnTheNetwork, TheNewGenerationGetsThePackedForm) {
    ASSERT_NO_FATAL_FAILURE(Start({.firmware = 150, .newGen = true}));
    constexpr uint32_t kPixels = 64 * 16;
    std::vector<uint16_t> bkg(kPixels), gains(kPixels);
    for (uint32_t i = 0; i < kPixels; ++i) {
        bkg[i] = static_cast<uint16_t>((i * 37) & 0x3FF);
        gains[i] = static_cast<uint16_t>(900 + i % 200);
    }
    void* bkgBuffer[] = {bkg.data()};
    void* gainBuffer[] = {gains.data()};
    ASSERT_EQ(WriteCamCfgFile(kSerial, 11, 0, DIR_BKG, bkgBuffer, 1, kPixels * 2, 10, nullptr), 1);
    ASSERT_EQ(WriteCamCfgFile(kSerial, 11, 0, DIR_PSC, gainBuffer, 1, kPixels * 2, 16, nullptr), 1);
    ASSERT_EQ(Operation(QV_NR_COPY_TO_FLASH), QV_ERR_NONE);
    const std::vector<uint32_t> ids = convtest::Parse(Stored()).Ids();
    EXPECT_EQ(ids, (std::vector<uint32_t>{DIR_PACKED_BKG_PSC, DIR_CRC}));

    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(Operation(QV_NR_COPY_FROM_FLASH), QV_ERR_NONE);
    std::vector<uint16_t> back(kPixels);
    void* backBuffer[] = {back.data()};
    ASSERT_EQ(ReadCamCfgFile(kSerial, 11, DIR_BKG, backBuffer, 1, kPixels * 2, nullptr), 1);
    EXPECT_EQ(back, bkg);
    ASSERT_EQ(ReadCamCfgFile(kSerial, 11, DIR_PSC, backBuffer, 1, kPixels * 2, nullptr), 1);
    EXPECT_EQ(back, gains);
}

// An abort asked from another thread while the file comes down ends the copy
// with 17 after that block: the host's file as it was, no temporary left.
TEST_F(FlashTransferOnTheNetwork, AnAbortMidDownloadLeavesTheHostFile) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const Bytes file = qvtest::CalFileBuilder::CamCfg(11, 0)
                           .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(20000, 5)}})
                           .FileBytes();
    Put(file);
    ASSERT_EQ(Operation(QV_NR_COPY_TO_FLASH), QV_ERR_NONE);
    const Bytes before = qvtest::CalFileBuilder::CamCfg(11, 0)
                             .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(700, 6)}})
                             .FileBytes();
    Put(before);
    ProgressLog progress;
    QV_ERROR abortResult = QV_ERR_FAILED;
    progress.onStep = [&](uint32_t current) {
        if (current == 3) std::thread([&] { abortResult = Operation(QV_NR_ABORT); }).join();
    };
    EXPECT_EQ(Operation(QV_NR_COPY_FROM_FLASH, &progress), QV_ERR_ABORTED);
    EXPECT_EQ(abortResult, QV_ERR_NONE);
    EXPECT_EQ(progress.calls.size(), 3u) << "no block after the abort";
    EXPECT_EQ(qvtest::ReadFileBytes(path), before);
    EXPECT_TRUE(qvtest::TemporariesOf(path).empty());

    // An upload cut short says so.
    Put(file);
    progress.calls.clear();
    EXPECT_EQ(Operation(QV_NR_COPY_TO_FLASH, &progress), QV_ERR_ABORTED);
    EXPECT_EQ(progress.calls.size(), 3u);
}

// What the flash holds replaces nothing unless it is a whole CamCfg file.
TEST_F(FlashTransferOnTheNetwork, ACorruptImageLeavesTheHostFile) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    const Bytes before = qvtest::CalFileBuilder::CamCfg(11, 0)
                             .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(300, 4)}})
                             .FileBytes();
    Put(before);
    model_.PutFlashArea(kArea, 0, qvtest::Pattern(3000, 9));
    model_.Change([](qvsim::CSimCamera& c) { c.flashAreaSizes[kArea] = 3000; });
    EXPECT_EQ(Operation(QV_NR_COPY_FROM_FLASH), QV_ERR_BAD_STORED_DATA);
    EXPECT_EQ(qvtest::ReadFileBytes(path), before);
    EXPECT_TRUE(qvtest::TemporariesOf(path).empty());
}

// A callback inside an operation that holds the camera's settings alone (the
// copy of the calibration to the flash) calling back into the driver on the
// same camera, while a recording's end waits in the queue for the camera: a
// call that only reads the settings goes on under the operation's hold, one
// that would write them, on the recording too, answers busy at once rather
// than waiting for itself or for the end it cannot book, and the status
// answers. Another thread's write waits for the operation to end.
TEST_F(FlashTransferOnTheNetwork, ACallbackInsideTheCopyCallsBackWithoutWaitingForItself) {
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(Start({}));
    Put(qvtest::CalFileBuilder::CamCfg(11, 0)
            .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(5000 - 48, 3)}})
            .FileBytes());
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(ReadSettings(s));
    // Armed and never triggered: the camera stays busy and its end queued.
    ASSERT_EQ(QvMemoryStartGrab(handle_, 0, 0, 10, 0, nullptr, 0, nullptr), QV_ERR_NONE);

    struct Inside {
        QV_ERROR info = QV_ERR_FAILED, status = QV_ERR_FAILED, refresh = QV_ERR_FAILED, read = QV_ERR_FAILED,
                 addresses = QV_ERR_FAILED;
        std::chrono::steady_clock::duration took{};
    } inside;
    std::atomic<bool> otherReturned{false}, otherReturnedInside{true};
    QV_ERROR otherResult = QV_ERR_FAILED;
    std::thread other;
    ProgressLog progress;
    progress.onStep = [&](uint32_t current) {
        if (current == 1) {
            other = std::thread([&] {
                _QV_SETTINGS mine = s;
                otherResult = QvSetParameter(handle_, &mine, QVP_BRIGHTNESS, 30);
                otherReturned = true;
            });
            std::this_thread::sleep_for(100ms);  // room for a write that should wait
            return;
        }
        if (current != 2) return;
        otherReturnedInside = otherReturned.load();
        const auto start = std::chrono::steady_clock::now();
        uint32_t width = 0, unused = 0, busy = 0, state = 0;
        inside.info = QvGetCameraInfo(handle_, QVI_MAX_WIDTH, &width, &unused);
        inside.status = QvGetCameraStatus(handle_, &busy, &state, nullptr, nullptr, nullptr, nullptr);
        _QV_SETTINGS mine = s;
        inside.refresh = QvRefreshCameraSettings(handle_, &mine);
        inside.read = QvReadCameraSettings(handle_, &mine);
        uint64_t address = 0;
        inside.addresses = QvGetAddressList(handle_, 0, 1, &address);
        inside.took = std::chrono::steady_clock::now() - start;
    };
    EXPECT_EQ(Operation(QV_NR_COPY_TO_FLASH, &progress), QV_ERR_NONE);
    other.join();
    EXPECT_EQ(progress.calls.size(), 3u);
    EXPECT_EQ(inside.info, QV_ERR_NONE);
    EXPECT_EQ(inside.status, QV_ERR_NONE);
    EXPECT_EQ(inside.refresh, QV_ERR_BUSY);
    EXPECT_EQ(inside.read, QV_ERR_BUSY) << "a settings read rewrites the settings from the camera";
    EXPECT_EQ(inside.addresses, QV_ERR_BUSY);
    EXPECT_LT(inside.took, 5s) << "nothing waited for the operation's own hold";
    EXPECT_FALSE(otherReturnedInside) << "another thread's write waits for the operation";
    EXPECT_EQ(otherResult, QV_ERR_NONE);
    EXPECT_EQ(QvMemoryStopGrab(handle_, nullptr), QV_ERR_NONE);
}

// One call of each hold kind made on the camera from inside the progress
// callback of an operation that holds its settings alone (the copy of the
// calibration to the flash), as the header's "Threads." paragraph lists them:
// a call that reads the settings, or holds none, goes on; one that writes
// them, or rewrites them from the camera, answers busy, as do the
// calibration's other operations and the close of the camera.
TEST_F(FlashTransferOnTheNetwork, EachKindOfCallInsideTheCopysProgressGoesOnOrIsBusy) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    Put(qvtest::CalFileBuilder::CamCfg(11, 0)
            .Add({.id = DIR_OPAQUE12, .buffers = {qvtest::Pattern(5000 - 48, 3)}})
            .FileBytes());
    _QV_SETTINGS s{};
    ASSERT_NO_FATAL_FAILURE(ReadSettings(s));
    uint32_t word = 0;  // a word of the camera's memory: a frame's read needs a recording
    struct InsideCall {
        const char* what;  // its kind, then its name
        std::function<QV_ERROR()> call;
        QV_ERROR expected;
    };
    const std::vector<InsideCall> calls = {
        {"no handle: QvGetVersion",
         [] {
             uint32_t version = 0, second = 0, third = 0;
             return QvGetVersion(&version, &second, &third);
         },
         QV_ERR_NONE},
        {"reads: QvGetCameraInfo",
         [&] {
             uint32_t width = 0, unused = 0;
             return QvGetCameraInfo(handle_, QVI_MAX_WIDTH, &width, &unused);
         },
         QV_ERR_NONE},
        {"reads: QvReadDefaultSettings",
         [&] {
             _QV_SETTINGS mine = s;
             return QvReadDefaultSettings(handle_, &mine);
         },
         QV_ERR_NONE},
        {"recording reads: QvReadMemory", [&] { return QvReadMemory(handle_, QV_MEM_IMAGE, 0, 0, &word, sizeof word); },
         QV_ERR_NONE},
        {"no hold: QvGetCameraStatus",
         [&] {
             uint32_t busy = 0, state = 0;
             return QvGetCameraStatus(handle_, &busy, &state, nullptr, nullptr, nullptr, nullptr);
         },
         QV_ERR_NONE},
        {"writes: QvSetParameter",
         [&] {
             _QV_SETTINGS mine = s;
             return QvSetParameter(handle_, &mine, QVP_BRIGHTNESS, 30);
         },
         QV_ERR_BUSY},
        {"recording writes: QvGetParameter",
         [&] {
             _QV_SETTINGS mine = s;
             uint32_t value = 0;
             return QvGetParameter(handle_, &mine, QVP_FRAMES, &value);
         },
         QV_ERR_BUSY},
        {"recording writes: QvReadCameraSettings",
         [&] {
             _QV_SETTINGS mine = s;
             return QvReadCameraSettings(handle_, &mine);
         },
         QV_ERR_BUSY},
        {"holds in its body: QvCalibrateNoiseReduction (load the file)",
         [&] { return QvCalibrateNoiseReduction(handle_, QV_NR_LOAD_FILE, nullptr, nullptr); }, QV_ERR_BUSY},
        {"closing: QvCloseCamera", [&] { return QvCloseCamera(handle_); }, QV_ERR_BUSY},
    };
    std::vector<QV_ERROR> results;
    ProgressLog progress;
    progress.onStep = [&](uint32_t current) {
        if (current != 2) return;
        for (const InsideCall& c : calls) results.push_back(c.call());
    };
    EXPECT_EQ(Operation(QV_NR_COPY_TO_FLASH, &progress), QV_ERR_NONE);
    EXPECT_EQ(Stored().size(), 5000u) << "the copy went on to its end";
    ASSERT_EQ(results.size(), calls.size());
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(results[i], calls[i].expected) << calls[i].what;
}

}  // namespace
