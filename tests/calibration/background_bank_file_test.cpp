// The background bank written to the calibration file after an acquisition,
// in the HOME of the test target; each test works on its own serial number.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/background_bank_file.h"
#include "camera/roi_j6.h"
#include "tests/support/scripted_calibration_camera.h"

namespace {

using qvtest::CalibrationCameraSpec;
using qvtest::TestCalibrationCamera;

// A camera of that model with a small sensor (64 x 16), so that its frames are
// small; its banks follow from its layout.
void MakeSmall(TestCalibrationCamera& t) {
    t.file.nMaxWidth = 64;
    t.file.nMaxHeight = 16;
    t.file.nMaxPixels = 64 * 16;
    t.RecomputeBanks();
}

// Fills `frames` slots of `bank` with `bytes` bytes of 16-bit samples, each
// frame its own pattern below 1024 (what 10 bits keep).
template <typename Bank>
void FillBank(Bank& bank, uint32_t frames, uint32_t bytes) {
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(bank[i].Allocate(bytes / 2));
        auto samples = bank[i].Span();
        for (size_t k = 0; k < samples.size(); ++k) samples[k] = static_cast<uint16_t>((i * 131 + k * 7) % 1024);
    }
}

// The frames of a section as the file gives them back.
std::vector<std::vector<uint16_t>> ReadBack(uint32_t serial, uint32_t model, uint32_t id, uint32_t frames,
                                            uint32_t bytes) {
    std::vector<std::vector<uint16_t>> out(frames, std::vector<uint16_t>(bytes / 2));
    std::vector<void*> buffers;
    for (auto& frame : out) buffers.push_back(frame.data());
    if (ReadCamCfgFile(serial, model, id, buffers.data(), frames, bytes, nullptr) == 0) return {};
    return out;
}

template <typename Bank>
std::vector<std::vector<uint16_t>> Held(const Bank& bank, uint32_t frames) {
    std::vector<std::vector<uint16_t>> out;
    for (uint32_t i = 0; i < frames; ++i) out.emplace_back(bank[i].Span().begin(), bank[i].Span().end());
    return out;
}

// A test starts without the file of its serial number, whatever an earlier run left.
void RemoveCamCfg(uint32_t serial) {
    char path[PATH_MAX] = {};
    int exists = 0;
    ASSERT_NE(GetCamCfgFileStatus(serial, path, &exists), 0);
    if (exists != 0) {
        ASSERT_EQ(unlink(path), 0) << path;
    }
}

// Code 19 keeps 5 background frames of 10-bit samples and has the second bank.
constexpr uint32_t kFiveFrameModel = 19;

TEST(BackgroundBankFile, TheFirstBankIsWrittenWhole) {
    TestCalibrationCamera t({.model = kFiveFrameModel, .serialNo = 91001});
    MakeSmall(t);
    ASSERT_EQ(t.cam.banks.backgrounds, 5u);
    ASSERT_EQ(t.cam.banks.frameBytes, 2048u);
    FillBank(t.cal.m_apBkgBuf, 5, 2048);

    ASSERT_EQ(SaveBackgroundBank(t.cam), QV_ERR_NONE);
    EXPECT_EQ(ReadBack(91001, kFiveFrameModel, DIR_BKG, 5, 2048), Held(t.cal.m_apBkgBuf, 5));
}

TEST(BackgroundBankFile, TheSecondBankIsWrittenAtHalfTheSize) {
    RemoveCamCfg(91002);
    TestCalibrationCamera t({.model = kFiveFrameModel, .serialNo = 91002, .calBank2 = 1});
    MakeSmall(t);
    FillBank(t.cal.m_apBkgBuf2, 5, 1024);

    ASSERT_EQ(SaveBackgroundBank(t.cam), QV_ERR_NONE);
    EXPECT_EQ(ReadBack(91002, kFiveFrameModel, DIR_BKG2, 5, 1024), Held(t.cal.m_apBkgBuf2, 5));
    EXPECT_TRUE(ReadBack(91002, kFiveFrameModel, DIR_BKG, 5, 2048).empty())
        << "the first bank's section stays unwritten";
}

// A bank of no frames would write a section of none over the file's
// background: the save is skipped and the background stays.
TEST(BackgroundBankFile, ABankOfNoFramesLeavesTheFileAsItWas) {
    constexpr uint32_t kNoBackgroundModel = 41;
    constexpr uint32_t kSerial = 91003;
    TestCalibrationCamera t({.model = kNoBackgroundModel, .serialNo = kSerial});
    ASSERT_EQ(t.cam.banks.backgrounds, 0u);
    std::vector<uint16_t> kept(64, 300);
    void* buffers[] = {kept.data()};
    ASSERT_EQ(WriteCamCfgFile(kSerial, kNoBackgroundModel, 0, DIR_BKG, buffers, 1, 128, 0, nullptr), 1);

    EXPECT_EQ(SaveBackgroundBank(t.cam), QV_ERR_NONE);
    EXPECT_EQ(ReadBack(kSerial, kNoBackgroundModel, DIR_BKG, 1, 128), std::vector<std::vector<uint16_t>>{kept});
}

// A file that cannot be written is a failure, not a success.
TEST(BackgroundBankFile, AFileThatCannotBeWrittenFails) {
    constexpr uint32_t kSerial = 91004;
    RemoveCamCfg(kSerial);
    TestCalibrationCamera t({.model = kFiveFrameModel, .serialNo = kSerial});
    MakeSmall(t);
    FillBank(t.cal.m_apBkgBuf, 5, 2048);
    // A folder where the file would go.
    char path[PATH_MAX] = {};
    int exists = 0;
    ASSERT_NE(GetCamCfgFileStatus(kSerial, path, &exists), 0);
    ASSERT_EQ(exists, 0);
    ASSERT_EQ(mkdir(path, 0700), 0) << path;

    EXPECT_EQ(SaveBackgroundBank(t.cam), QV_ERR_FAILED);
    rmdir(path);
}

// The writer takes the whole frame from each slot: a missing slot, or one
// shorter than its frame, fails the save before anything is read or written.
// A short slot is the case the writer cannot see for itself (it refuses a
// missing buffer, but would read past a short one and write the file): in
// the first bank, in the second (frames of half the bytes), and in the
// predefined-window layout, whose slots each hold their own window's frame.
TEST(BackgroundBankFile, AMissingOrShortSlotFailsAndWritesNothing) {
    constexpr uint32_t kWindowModel = 21;
    struct Case {
        const char* why;
        uint32_t serial;
        uint32_t model;
        uint32_t bank2;
        size_t slot2Samples;  // 0: not allocated; else slot 2's samples
    };
    // Code 19's frames of the small sensor are 2048 bytes (1024 in the second
    // bank); the predefined-window slot 2 holds the largest window's frame.
    const uint32_t windowSlot2Samples = J6ROISize(0, 0) / 2;
    const Case cases[] = {
        {"missing", 91005, kFiveFrameModel, 0, 0},
        {"short", 91006, kFiveFrameModel, 0, 1023},
        {"short in the second bank", 91008, kFiveFrameModel, 1, 511},
        {"short for its window", 91009, kWindowModel, 0, windowSlot2Samples - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RemoveCamCfg(c.serial);
        TestCalibrationCamera t({.model = c.model, .serialNo = c.serial, .calBank2 = c.bank2});
        auto& bank = c.bank2 != 0 ? t.cal.m_apBkgBuf2 : t.cal.m_apBkgBuf;
        if (c.model == kWindowModel) {
            // Three of its slots keep the test short, each of its window's size.
            t.cam.banks.backgrounds = 3;
            for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(bank[i].Allocate((*t.cam.banks.slotBytes)[i] / 2));
        } else {
            MakeSmall(t);
            FillBank(bank, 5, c.bank2 != 0 ? 1024 : 2048);
        }
        bank[2].Release();
        if (c.slot2Samples != 0) {
            ASSERT_TRUE(bank[2].Allocate(c.slot2Samples));
        }

        EXPECT_EQ(SaveBackgroundBank(t.cam), QV_ERR_FAILED);
        EXPECT_EQ(CamCfgFileExist(c.serial), 0u);
    }
}

// The predefined-window camera stores each slot at its window's own size.
TEST(BackgroundBankFile, PredefinedWindowSlotsAreWrittenAtTheirOwnSizes) {
    constexpr uint32_t kWindowModel = 21;
    constexpr uint32_t kSerial = 91007;
    TestCalibrationCamera t({.model = kWindowModel, .serialNo = kSerial});
    ASSERT_TRUE(t.cam.banks.slotBytes.has_value());
    ASSERT_GT(t.cam.banks.backgrounds, 3u);
    // Three of its slots keep the test short.
    t.cam.banks.backgrounds = 3;
    const uint32_t frames = 3;
    const PerSlotBytes& sizes = *t.cam.banks.slotBytes;
    for (uint32_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(t.cal.m_apBkgBuf[i].Allocate(sizes[i] / 2 + 1));
        for (auto& s : t.cal.m_apBkgBuf[i].Span()) s = static_cast<uint16_t>(i * 37 % 4096);
    }

    ASSERT_EQ(SaveBackgroundBank(t.cam), QV_ERR_NONE);
    std::vector<std::vector<uint16_t>> back(frames);
    std::vector<void*> buffers;
    for (uint32_t i = 0; i < frames; ++i) {
        back[i].resize(sizes[i] / 2 + 1);
        buffers.push_back(back[i].data());
    }
    ASSERT_NE(
        ReadCamCfgFile(kSerial, kWindowModel, DIR_BKG, buffers.data(), frames, t.cam.banks.frameBytes, sizes.data()),
        0);
    for (uint32_t i = 0; i < frames; ++i) {
        const std::vector<uint16_t> expected(sizes[i] / 2, static_cast<uint16_t>(i * 37 % 4096));
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), back[i].begin())) << "slot " << i;
    }
}

}  // namespace
