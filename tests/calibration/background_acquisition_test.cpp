// The background acquisition run on the scripted camera: the common protocol
// around every plan (calibration settings, notices, recordings, frames summed
// into the slots, the settings restored byte for byte on every path), its
// results after failed waits and aborts, and the background gain.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "calibration/background_acquisition.h"
#include "calibration/calibration_plan_tables.h"
#include "tests/support/scripted_calibration_camera.h"

namespace {

using qvtest::CalCall;
using qvtest::CalFrameRequest;
using qvtest::CalibrationCameraSpec;
using qvtest::ScriptedCalibrationCamera;
using qvtest::TestCalibrationCamera;

// A camera of a small sensor, so that every frame is quick to sum, and its
// scripted services. The settings are the application's own, unlike the
// calibration's in every field the acquisition changes.
struct Rig {
    explicit Rig(const CalibrationCameraSpec& spec, uint32_t width = 32, uint32_t height = 8)
        : camera(std::make_unique<TestCalibrationCamera>(spec)) {
        _CAMERA_FILE& f = camera->file;
        f.nMaxWidth = width;
        f.nMaxHeight = height;
        f.nMaxPixels = width * height;
        if (f.nClockHz == 0) f.nClockHz = 100000000;
        if (f.nClockDivider == 0) f.nClockDivider = 1;
        _CAMERA_SETTINGS& s = f.Settings;
        s.nRoiX = 4;
        s.nRoiWidth = width / 2;
        s.nRoiHeight = height / 2;
        s.nGain = 1;
        s.nPixGain = 1;
        s.nFlags1 = 0x8;
        s.nFlags2 = 0x21;
        s.nPeriodSteps = 12345;
        s.nExposureSteps = 678;
        s.nBrightness = 60;
        s.nSharpen = 2;
        s.wGamma = 22;
        s.nClockSpeed = 1;
        camera->RecomputeBanks();
        original = s;
        stub = std::make_unique<ScriptedCalibrationCamera>(*camera);
    }
    QV_ERROR Run() { return AcquireNoiseData(camera->cam, *stub); }
    bool SettingsRestored() const {
        const auto writes = stub->CallsOf(CalCall::WriteSettings);
        return std::memcmp(&camera->file.Settings, &original, sizeof original) == 0 && !writes.empty() &&
               std::memcmp(&writes.back().settings, &original, sizeof original) == 0 &&
               stub->Log().back().kind != CalCall::Record;
    }
    // Allocates the bank's first `count` slots at their size and fills them with `value`.
    void FillSlots(uint32_t count, uint16_t value) {
        for (uint32_t i = 0; i < count; ++i) {
            BufferSlot<uint16_t>& slot = camera->cal.m_apBkgBuf[i];
            ASSERT_TRUE(slot.Allocate(camera->cam.banks.frameSamples));
            std::fill_n(slot.Data(), slot.Count(), value);
        }
    }
    const BufferSlot<uint16_t>& Slot(uint32_t i) const { return camera->cal.m_apBkgBuf[i]; }

    std::unique_ptr<TestCalibrationCamera> camera;
    std::unique_ptr<ScriptedCalibrationCamera> stub;
    _CAMERA_SETTINGS original{};
};

// Every 16-bit sample of a frame is its frame index.
void FrameIndexWords(const CalFrameRequest& r, std::span<uint8_t> frame) {
    for (size_t i = 0; i + 1 < frame.size(); i += 2) {
        const uint16_t v = static_cast<uint16_t>(r.frameIndex);
        std::memcpy(&frame[i], &v, 2);
    }
}

bool AllEqual(const BufferSlot<uint16_t>& slot, uint16_t value) {
    return !slot.Empty() &&
           std::all_of(slot.Data(), slot.Data() + slot.Count(), [&](uint16_t v) { return v == value; });
}

// The J4 list of five periods: 16-bit frames 8 to 39 of each recording.
const CalibrationCameraSpec kJ4 = {.model = 10, .firmware = 100, .newGen = 1};

TEST(BackgroundAcquisition, CalibrationSettingsAreWrittenFirst) {
    Rig rig({.model = 10, .firmware = 100, .newGen = 1, .procLevel = 1, .darkCols = 4, .calBank2 = 1});
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    const auto writes = rig.stub->CallsOf(CalCall::WriteSettings);
    ASSERT_EQ(writes.size(), 6u);  // one a step, and the restore
    const _CAMERA_SETTINGS& s = writes[0].settings;
    EXPECT_EQ(s.nImgFormat, 1u);
    EXPECT_EQ(s.nPixDepth, 10u);
    EXPECT_EQ(s.nFlags1, 0u);
    EXPECT_EQ(s.nFlags2, 0x20u);  // bit 0 cleared, the rest kept
    EXPECT_EQ(s.nPixGain, 0u);
    EXPECT_EQ(s.nRoiX, 0u);
    EXPECT_EQ(s.nRoiWidth, 32u);
    EXPECT_EQ(s.nRoiHeight, 8u);
    EXPECT_EQ(s.nMaxWidth, 32u);
    EXPECT_EQ(s.nMaxHeight, 8u);
    EXPECT_EQ(s.nSharpen, 0u);
    uint32_t gammaWord = 0;
    std::memcpy(&gammaWord, &s.wGamma, 4);
    EXPECT_EQ(gammaWord, 0x000A000Au);
    EXPECT_EQ(s.nBrightness, 25u);
    EXPECT_EQ(s.nContrast, 10u);
    EXPECT_EQ(s.nCmpRatio, 100u);
    EXPECT_EQ(s.bPlus, 1u);
    EXPECT_EQ(s.nRoiPixels, 8u * (32 + 4));
    EXPECT_TRUE(rig.SettingsRestored());
    EXPECT_EQ(rig.camera->bkgAcquiring, 0u);
    EXPECT_EQ(rig.camera->calAcquiring, 0u);
}

TEST(BackgroundAcquisition, EachStepWritesSettlesAnnouncesRecordsWaitsAndReads) {
    Rig rig(kJ4);
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    const auto& log = rig.stub->Log();
    const auto notice = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.kind == CalCall::Notice; });
    ASSERT_NE(notice, log.end());
    const std::vector<CalCall> kOrder = {CalCall::WriteSettings, CalCall::Pause, CalCall::Notice,    CalCall::Record,
                                         CalCall::Wait,          CalCall::Pause, CalCall::ReadFrame, CalCall::Progress};
    std::vector<CalCall> got;
    for (auto it = notice - 2; it != log.end() && got.size() < kOrder.size(); ++it) got.push_back(it->kind);
    EXPECT_EQ(got, kOrder);
    EXPECT_EQ((notice - 1)->a, 60);
    EXPECT_EQ((notice + 1)->a, 48);  // frames recorded
    EXPECT_EQ((notice + 2)->a, 3000);
    // Frames 8 to 39 at their byte addresses, no background subtracted.
    const auto reads = rig.stub->CallsOf(CalCall::ReadFrame);
    ASSERT_EQ(reads.size(), 5u * 32);
    const int64_t frameBytes = (8 + 0) * (32 + 0) * 10 / 8;
    EXPECT_EQ(reads[0].a, 8 * frameBytes);
    EXPECT_EQ(reads[31].a, 39 * frameBytes);
    EXPECT_EQ(reads[0].b, -1);
    EXPECT_EQ(reads[0].readOut, CalibrationReadOut::J);
    // One progress position at the start, one a frame, capped at the total.
    EXPECT_EQ(rig.stub->ProgressTotal(), 5u * 32 + 1);
    EXPECT_EQ(rig.stub->ProgressCur(), rig.stub->ProgressTotal());
    EXPECT_EQ(rig.stub->CountOf(CalCall::Progress), 5u * 32 + 2);
}

// The frames are read whole into a buffer of the transfer's size, larger than
// the frame the slot keeps; only the slot's samples are summed.
TEST(BackgroundAcquisition, FramesGoIntoABufferOfTheTransfersSizeAndOnlyTheSlotsSamplesCount) {
    Rig rig(kJ4);
    const uint32_t frameSamples = rig.camera->cam.banks.frameSamples;
    rig.stub->readBufferBytes = 4 * frameSamples * 2 + 6;
    rig.stub->frames = [&](const CalFrameRequest& r, std::span<uint8_t> frame) {
        FrameIndexWords(r, frame);
        // Past the slot's samples the transfer carries what no slot keeps.
        std::fill(frame.begin() + 2 * frameSamples, frame.end(), uint8_t{0xFF});
    };
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    EXPECT_EQ(rig.stub->ShortBuffers(), 0u);
    for (const auto& read : rig.stub->CallsOf(CalCall::ReadFrame)) EXPECT_EQ(read.d, rig.stub->readBufferBytes);
    // (8 + 9 + ... + 39) / 32 = 23.5, truncated.
    for (uint32_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(rig.Slot(slot).Count(), frameSamples) << slot;
        EXPECT_TRUE(AllEqual(rig.Slot(slot), 23)) << slot;
    }
}

// 32 frames of full-scale 16-bit samples overflow a 16-bit sum.
TEST(BackgroundAcquisition, SumsAreThirtyTwoBits) {
    Rig rig(kJ4);
    rig.stub->frames = [](const CalFrameRequest&, std::span<uint8_t> frame) {
        std::fill(frame.begin(), frame.end(), uint8_t{0xFF});
    };
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    EXPECT_TRUE(AllEqual(rig.Slot(0), 0xFFFF));
}

TEST(BackgroundAcquisition, AnAbortBetweenStepsRestoresTheSettings) {
    Rig rig(kJ4);
    rig.FillSlots(5, 7);
    rig.stub->frames = FrameIndexWords;
    // Raised while the last frame of the first step is read: that step ends, no other starts.
    rig.stub->AbortAt(CalCall::ReadFrame, 31);
    EXPECT_EQ(rig.Run(), QV_ERR_ABORTED);
    EXPECT_EQ(rig.stub->Recordings(), 1u);
    EXPECT_EQ(rig.stub->CountOf(CalCall::ReadFrame), 32u);
    EXPECT_TRUE(AllEqual(rig.Slot(0), 23));
    for (uint32_t slot = 1; slot < 5; ++slot) EXPECT_TRUE(AllEqual(rig.Slot(slot), 7)) << slot;
    EXPECT_TRUE(rig.SettingsRestored());
    EXPECT_EQ(rig.camera->bkgAcquiring, 0u);
    EXPECT_EQ(rig.camera->calAcquiring, 0u);
}

TEST(BackgroundAcquisition, AnAbortWithinAStepLeavesItsSlot) {
    Rig rig(kJ4);
    rig.FillSlots(5, 7);
    rig.stub->AbortAt(CalCall::ReadFrame, 10);
    EXPECT_EQ(rig.Run(), QV_ERR_ABORTED);
    EXPECT_EQ(rig.stub->CountOf(CalCall::ReadFrame), 11u);
    EXPECT_TRUE(AllEqual(rig.Slot(0), 7));
    EXPECT_TRUE(rig.SettingsRestored());
}

TEST(BackgroundAcquisition, ATimeOutOnEveryStepRestoresTheSettingsAndReturnsIt) {
    Rig rig(kJ4);
    rig.FillSlots(5, 7);
    rig.stub->allWaitsFail = true;
    EXPECT_EQ(rig.Run(), QV_ERR_TIMEOUT);
    EXPECT_EQ(rig.stub->Recordings(), 5u);
    EXPECT_EQ(rig.stub->CountOf(CalCall::ReadFrame), 0u);
    for (uint32_t slot = 0; slot < 5; ++slot) EXPECT_TRUE(AllEqual(rig.Slot(slot), 7)) << slot;
    EXPECT_TRUE(rig.SettingsRestored());
}

// A failed step keeps its slot's old content: the acquisition reports the
// failure even when later steps succeed, so the bank is not saved as new.
TEST(BackgroundAcquisition, TheFirstFailedWaitIsTheResult) {
    Rig rig(kJ4);
    rig.FillSlots(5, 7);
    rig.stub->frames = FrameIndexWords;
    rig.stub->failingWaits = {2};  // the second step's (the first wait lets a recording end)
    EXPECT_EQ(rig.Run(), QV_ERR_TIMEOUT);
    EXPECT_EQ(rig.stub->Recordings(), 5u);
    EXPECT_TRUE(AllEqual(rig.Slot(1), 7));
    EXPECT_TRUE(AllEqual(rig.Slot(4), 23));
    EXPECT_TRUE(rig.SettingsRestored());
}

TEST(BackgroundAcquisition, AFailedReadLeavesTheSlotAndIsTheResult) {
    Rig rig(kJ4);
    rig.FillSlots(5, 7);
    rig.stub->frames = FrameIndexWords;
    rig.stub->failingReads = {40};  // the ninth frame of the second step
    EXPECT_EQ(rig.Run(), QV_ERR_PORT);
    EXPECT_TRUE(AllEqual(rig.Slot(0), 23));
    EXPECT_TRUE(AllEqual(rig.Slot(1), 7));
    EXPECT_TRUE(AllEqual(rig.Slot(2), 23));
    EXPECT_TRUE(rig.SettingsRestored());
}

// The old P camera reads its memory whatever the wait said and reports the last wait.
TEST(BackgroundAcquisition, Qv6ReadsAfterAFailedWaitAndReportsTheLastWait) {
    {
        Rig rig({.model = 4});
        rig.stub->failingWaits = {1};  // the first step's
        EXPECT_EQ(rig.Run(), QV_ERR_NONE);
        EXPECT_EQ(rig.stub->CountOf(CalCall::ReadFrame), 8u * 16);
        EXPECT_TRUE(rig.SettingsRestored());
    }
    {
        Rig rig({.model = 4});
        rig.stub->failingWaits = {8};  // the last step's
        EXPECT_EQ(rig.Run(), QV_ERR_TIMEOUT);
    }
}

TEST(BackgroundAcquisition, D5AlwaysReportsSuccess) {
    Rig rig({.model = 8});
    rig.stub->allWaitsFail = true;
    EXPECT_EQ(rig.Run(), QV_ERR_NONE);
    EXPECT_EQ(rig.stub->CountOf(CalCall::OpenGrab), 12u);
    EXPECT_EQ(rig.stub->CountOf(CalCall::CloseGrab), 12u);
    EXPECT_TRUE(rig.SettingsRestored());
}

// Plans that write slots the bank does not keep get those slots, at the
// bank's frame size, when they first write them.
TEST(BackgroundAcquisition, SlotsTheBankLacksAreAllocatedWhenFirstWritten) {
    {
        // No background slots at all, and the slot of gain level 2.
        Rig rig({.model = 37, .firmware = 171});
        rig.camera->file.Settings.nGain = 2;
        rig.original.nGain = 2;
        rig.stub->frames = FrameIndexWords;
        ASSERT_EQ(rig.camera->cam.banks.backgrounds, 0u);
        EXPECT_EQ(rig.Run(), QV_ERR_NONE);
        EXPECT_TRUE(rig.Slot(0).Empty());
        EXPECT_EQ(rig.Slot(2).Bytes(), rig.camera->cam.banks.frameBytes);
        EXPECT_TRUE(AllEqual(rig.Slot(2), (12 + 43) / 2));
        EXPECT_EQ(rig.stub->CountOf(CalCall::BackgroundGain), 1u);
    }
    {
        Rig rig({.model = 46});
        rig.stub->frames = FrameIndexWords;
        EXPECT_EQ(rig.Run(), QV_ERR_NONE);
        for (uint32_t slot = 0; slot < 3; ++slot) EXPECT_TRUE(AllEqual(rig.Slot(slot), 23)) << slot;
        EXPECT_EQ(rig.stub->CountOf(CalCall::BackgroundGain), 3u);
        EXPECT_EQ(rig.stub->CountOf(CalCall::SetParameter), 2u);  // exposure and period, once
    }
}

// With the camera's processing level 2 the slots are cleared once the gain is taken.
TEST(BackgroundAcquisition, ProcessingLevelTwoClearsTheBank) {
    Rig rig({.model = 30, .procLevel = 2});
    rig.FillSlots(3, 7);
    rig.stub->frames = FrameIndexWords;
    EXPECT_EQ(rig.Run(), QV_ERR_NONE);
    for (uint32_t slot = 0; slot < 3; ++slot) EXPECT_TRUE(AllEqual(rig.Slot(slot), 0)) << slot;
    EXPECT_EQ(rig.stub->CountOf(CalCall::BackgroundGain), 1u);
}

TEST(BackgroundAcquisition, SecondBankTakesHalfFramesAtHalfOffsets) {
    Rig rig({.model = 10, .firmware = 158, .newGen = 1, .calBank2 = 1}, 32, 1024);
    rig.stub->frames = FrameIndexWords;
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    // Band 1: rows 88 to 911 of 32 samples, halved.
    const BufferSlot<uint16_t>& slot = rig.camera->cal.m_apBkgBuf2[1];
    ASSERT_EQ(slot.Count(), 32u * 1024 / 2);
    const uint32_t from = 88 * 32 / 2, to = from + 824 * 32 / 2;
    EXPECT_EQ(slot.Data()[from - 1], 0);
    EXPECT_EQ(slot.Data()[from], 23);
    EXPECT_EQ(slot.Data()[to - 1], 23);
    EXPECT_EQ(slot.Data()[to], 0);
    EXPECT_TRUE(rig.camera->cal.m_apBkgBuf[1].Empty());
}

TEST(BackgroundAcquisition, J5ClockSpeedsRewriteTheCamerasAndTheExportedTables) {
    Rig rig({.model = 11, .subModel = 1, .firmware = 130, .sensorVariant = 1});
    EXPECT_EQ(rig.Run(), QV_ERR_NONE);
    const J5PeriodTable normal = {5000000, 2000000, 2857142, 2150537, 2000000, 1562500};
    EXPECT_EQ(rig.camera->j5Periods.normal, normal);
    EXPECT_TRUE(std::equal(normal.begin(), normal.end(), g_anPerJ5));
    EXPECT_EQ(g_anPerJ5P[1], 1000000);
    const auto registers = rig.stub->CallsOf(CalCall::ClockSpeedRegisters);
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(std::memcmp(&registers[0].settings, &rig.original, sizeof rig.original), 0);
    EXPECT_EQ(rig.camera->rewriteDacs, 1u);
    EXPECT_TRUE(rig.SettingsRestored());
}

// The QV4's single frames: 16 recordings of one frame, each waited for 1 s
// and read at its first frame, averaged into one slot.
TEST(BackgroundAcquisition, SingleFrameRecordingsAreAveragedIntoOneSlot) {
    Rig rig({.model = 2});
    rig.stub->frames = [](const CalFrameRequest& r, std::span<uint8_t> frame) {
        std::fill(frame.begin(), frame.end(), static_cast<uint8_t>(r.recording));
    };
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    const auto records = rig.stub->CallsOf(CalCall::Record);
    ASSERT_EQ(records.size(), 4u * (16 + 2) * 2);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(records[i].a, 0) << i;
    EXPECT_EQ(records[16].a, 32);
    EXPECT_EQ(rig.stub->CallsOf(CalCall::Wait)[1].a, 1000);
    // Recordings 1 to 16 give slot 0 their mean, (1 + ... + 16) / 16.
    const auto* slot0 = reinterpret_cast<const uint8_t*>(rig.Slot(0).Data());
    EXPECT_EQ(slot0[0], 136 / 16);
    EXPECT_EQ(slot0[rig.camera->cam.banks.frameBytes - 1], 136 / 16);
    EXPECT_TRUE(rig.SettingsRestored());
}

// The D3 brackets each recording with a grab: opened before it, closed after
// the wait and its pause, before any frame is read.
TEST(BackgroundAcquisition, GrabsBracketTheRecordings) {
    Rig rig({.model = 6});
    ASSERT_EQ(rig.Run(), QV_ERR_NONE);
    std::vector<CalCall> around;
    for (const auto& r : rig.stub->Log())
        if (r.kind == CalCall::OpenGrab || r.kind == CalCall::Record || r.kind == CalCall::Wait ||
            r.kind == CalCall::CloseGrab || r.kind == CalCall::ReadFrame)
            around.push_back(r.kind);
    // The first Wait is the one that lets a running recording end.
    const std::vector<CalCall> kFirst = {CalCall::Wait, CalCall::OpenGrab,  CalCall::Record,
                                         CalCall::Wait, CalCall::CloseGrab, CalCall::ReadFrame};
    ASSERT_GE(around.size(), kFirst.size());
    EXPECT_EQ(std::vector<CalCall>(around.begin(), around.begin() + kFirst.size()), kFirst);
    const auto grabs = rig.stub->CallsOf(CalCall::OpenGrab);
    ASSERT_EQ(grabs.size(), 17u);
    EXPECT_EQ(grabs[0].a, 24);
    EXPECT_EQ(grabs[8].a, 2);  // the recording that lets the exposure mode settle
    EXPECT_EQ(grabs[9].a, 34);
    EXPECT_EQ(rig.stub->CountOf(CalCall::CloseGrab), 17u);
    EXPECT_EQ(rig.stub->CountOf(CalCall::BackgroundGain), 4u);  // the long step of each gain level
}

TEST(BackgroundAcquisition, CamerasWithoutAPlanRecordNothing) {
    for (uint32_t model : {0u, 7u, 12u, 13u, 14u, 15u, 16u, 17u, 26u}) {
        Rig rig({.model = model});
        EXPECT_EQ(rig.Run(), QV_ERR_NONE) << model;
        EXPECT_TRUE(rig.stub->Log().empty()) << model;
    }
}

TEST(BackgroundAcquisition, NoAccumulatorChangesNothing) {
    Rig rig(kJ4);
    rig.camera->file.nMaxWidth = 0x10000;
    rig.camera->file.nMaxHeight = 0x10000;
    EXPECT_EQ(rig.Run(), QV_ERR_NO_RESOURCES);
    EXPECT_TRUE(rig.stub->Log().empty());
    EXPECT_EQ(std::memcmp(&rig.camera->file.Settings, &rig.original, sizeof rig.original), 0);
}

// The background gain from a hand-made frame: the brightest 0.5 % of the
// samples, the top bin left out, give the level L.
TEST(BackgroundGain, FromTheBrightestHalfPercent) {
    Rig rig(kJ4);
    // 1000 bytes: 5 may be brighter than L. Six at 100 pass it; four at 255 sit in the top bin.
    std::vector<uint8_t> bytes(1000, 10);
    std::fill_n(bytes.begin(), 6, uint8_t{100});
    std::fill_n(bytes.begin() + 6, 4, uint8_t{255});
    EXPECT_EQ(ComputeBackgroundGain(rig.camera->cam, *rig.stub, bytes.data(), 1000), 0x40000u / (256 - 100));
    // 16-bit: samples of 1023 and beyond count in the top bin, never past it.
    std::vector<uint16_t> words(2000, 40);
    std::fill_n(words.begin(), 11, uint16_t{300});
    std::fill_n(words.begin() + 11, 5, uint16_t{65535});
    std::fill_n(words.begin() + 16, 5, uint16_t{5000});
    std::fill_n(words.begin() + 21, 5, uint16_t{1023});
    EXPECT_EQ(ComputeBackgroundGain(rig.camera->cam, *rig.stub, words.data(), 2000), 0x100000u / (1024 - 300));
    // Ten at 300 do not pass 2000 / 200: the level is the dark one.
    words[10] = 40;
    EXPECT_EQ(ComputeBackgroundGain(rig.camera->cam, *rig.stub, words.data(), 2000), 0x100000u / (1024 - 40));
    const auto gains = rig.stub->CallsOf(CalCall::BackgroundGain);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_EQ(gains[0].a, 0x40000 / 156);
    const auto lines = rig.stub->CallsOf(CalCall::Debug);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Background Gain: 1680");
}

}  // namespace
