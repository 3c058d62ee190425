// The pixel-sensitivity correction on the scripted camera: the levels and
// notices of each family, the settings they record with, the ratio step, the
// J6 windows, the save, and what a failing level leaves behind. The
// calibration files go to this target's own HOME; each test has its own serial.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/sensitivity_correction.h"
#include "camera/clock_steps.h"
#include "camera/roi_j6.h"
#include "tests/support/scripted_calibration_camera.h"
#include "tests/support/temp_dir.h"

namespace {

using qvtest::CalCall;
using qvtest::CalCallRecord;
using qvtest::CalFrameRequest;
using qvtest::CalibrationCameraSpec;
using qvtest::ScriptedCalibrationCamera;
using qvtest::TestCalibrationCamera;

constexpr uint32_t kWidth = 32, kHeight = 8;  // the sensor of every camera here, kept small

// A camera of the given model whose sensor is shrunk to width x height.
struct SmallCamera {
    explicit SmallCamera(const CalibrationCameraSpec& spec, uint32_t width = kWidth, uint32_t height = kHeight)
        : camera(spec), services(camera) {
        _CAMERA_FILE& f = camera.file;
        f.nMaxWidth = width;
        f.nMaxHeight = height;
        f.nMaxPixels = width * height;
        f.Settings.nRoiWidth = width;
        f.Settings.nRoiHeight = height;
        f.Settings.nRoiPixels = width * height;
        camera.RecomputeBanks();
    }
    _CAMERA_SETTINGS& Settings() { return camera.file.Settings; }
    std::vector<uint16_t> Slot(uint32_t i) {
        const auto s = camera.cal.m_apPscBuf[i].Span();
        return {s.begin(), s.end()};
    }
    std::set<uint32_t> FilledSlots() const {
        std::set<uint32_t> out;
        for (uint32_t i = 0; i < kCalSlots; ++i)
            if (!camera.cal.m_apPscBuf[i].Empty()) out.insert(i);
        return out;
    }

    TestCalibrationCamera camera;
    ScriptedCalibrationCamera services;
};

// Frames of a flat field: sample k of recording r is value(r, k), as bytes
// when the recording's settings ask for 8-bit samples, else 16-bit words.
using FrameValue = std::function<uint16_t(uint32_t recording, size_t sample)>;
void Light(ScriptedCalibrationCamera& services, FrameValue value) {
    services.frames = [value](const CalFrameRequest& r, std::span<uint8_t> frame) {
        if (r.settings->nPixDepth == 8) {
            for (size_t k = 0; k < frame.size(); ++k) frame[k] = static_cast<uint8_t>(value(r.recording, k));
            return;
        }
        for (size_t k = 0; k + 1 < frame.size(); k += 2) {
            const uint16_t v = value(r.recording, k / 2);
            std::memcpy(&frame[k], &v, sizeof v);
        }
    };
}

struct NoticeSeen {
    uint32_t step, flag, frames, slot;
    bool operator==(const NoticeSeen&) const = default;
};
std::vector<NoticeSeen> Notices(const ScriptedCalibrationCamera& services) {
    std::vector<NoticeSeen> out;
    for (const CalCallRecord& r : services.CallsOf(CalCall::Notice)) {
        EXPECT_EQ(r.a, 1) << "sensitivity notices are of kind 1";
        out.push_back({uint32_t(r.b), uint32_t(r.c), uint32_t(r.d), uint32_t(r.e)});
    }
    return out;
}

// The settings written last before each notice: what each level records with.
std::vector<_CAMERA_SETTINGS> LevelSettings(const ScriptedCalibrationCamera& services) {
    std::vector<_CAMERA_SETTINGS> out;
    const _CAMERA_SETTINGS* last = nullptr;
    for (const CalCallRecord& r : services.Log()) {
        if (r.kind == CalCall::WriteSettings) last = &r.settings;
        if (r.kind == CalCall::Notice && last != nullptr) out.push_back(*last);
    }
    return out;
}

std::string FilePath(uint32_t serial) {
    char path[QV_CAL_PATH_SIZE] = {};
    EXPECT_NE(CreateFileName(serial, path, 1), 0);
    return path;
}
std::string FileBytes(uint32_t serial) { return qvtest::ReadFile(FilePath(serial)); }
// The HOME outlives a run: a test starts without the file of its serial.
uint32_t Fresh(uint32_t serial) {
    std::error_code ignored;
    std::filesystem::remove_all(FilePath(serial), ignored);
    return serial;
}

std::vector<_CCF_DIR> Sections(uint32_t serial) {
    std::vector<_CCF_DIR> dirs(32);
    const int n = GetCamCfgFileDirs(serial, dirs.data(), int(dirs.size()));
    dirs.resize(n > 0 ? size_t(n) : 0);
    return dirs;
}

// ---- The levels of each family.

struct FamilyCase {
    const char* what;
    CalibrationCameraSpec spec;
    uint32_t gain = 0;
    std::vector<NoticeSeen> notices;
    std::set<uint32_t> slots;
    CalibrationReadOut readOut = CalibrationReadOut::J;  // of the bursts' frames
};

std::vector<FamilyCase> FamilyCases() {
    using RO = CalibrationReadOut;
    const NoticeSeen first16{0, 1, 16, 0}, burst16{0, 0, 16, 0}, second16{1, 0, 16, 0};
    const NoticeSeen first32{0, 0, 32, 0}, second32{1, 0, 32, 0}, only64{0, 0, 64, 0};
    std::vector<FamilyCase> cases = {
        {"QV3 first boards", {.model = 1, .hwRevision = 1}, 0, {first16}, {0}, RO::Qv3},
        {"QV3", {.model = 1, .hwRevision = 2}, 0, {first16, burst16}, {0, 4}, RO::Qv3C},
        {"QV3 gain 2", {.model = 1, .hwRevision = 2}, 2, {first16, burst16}, {2, 6}, RO::Qv3C},
        {"QV4", {.model = 2}, 0, {first16, burst16, second16}, {0, 1, 2}, RO::Dispatch},
        {"QV5", {.model = 3}, 0, {first16, second16}, {0, 1}, RO::Dispatch},
        {"QV7", {.model = 5}, 0, {first16, second16}, {0, 1}, RO::Dispatch},
        {"QV6", {.model = 4}, 0, {first32, second32}, {0, 1}, RO::Dispatch},
        {"D3 gain 1", {.model = 6}, 1, {first32, second32}, {2, 3}, RO::D},
        {"D5 gain 3", {.model = 8}, 3, {only64}, {3}, RO::D},
        {"KF", {.model = 12}, 0, {only64}, {0}, RO::Dispatch},
        {"BN", {.model = 16}, 0, {only64}, {0}, RO::Dispatch},
        {"J3", {.model = 9}, 0, {first32, second32}, {0, 1}, RO::J},
        {"J3 bank 2", {.model = 9, .calBank2 = 1}, 0, {first32, second32}, {2, 3}, RO::J},
        {"J5 gain 1", {.model = 11}, 1, {first32, second32}, {2, 3}, RO::J},
        {"J5 bank 2", {.model = 11, .calBank2 = 1}, 0, {first32, second32}, {6, 7}, RO::J},
        {"J5 clock speeds", {.model = 11, .sensorVariant = 1}, 0, {first32, second32}, {0, 1}, RO::J},
        {"P3", {.model = 18}, 0, {first32, second32}, {0, 1}, RO::P},
        {"P3 new generation", {.model = 18, .newGen = 1}, 0, {first32, second32}, {0, 1}, RO::J},
        {"P5", {.model = 20}, 0, {first32, second32}, {0, 1}, RO::P},
        {"P5 tables", {.model = 20, .sensorVariant = 1}, 0, {first32, second32}, {0, 1}, RO::P},
        {"Z5 tables", {.model = 29, .newGen = 1, .sensorVariant = 1}, 0, {first32, second32}, {0, 1}, RO::J},
        {"W7 gain 1", {.model = 46}, 1, {first32}, {1}, RO::PciX},
        {"QV3-class defaults", {.model = 0}, 0, {}, {}},
        {"J4 new generation", {.model = 10, .newGen = 1}, 0, {}, {}},
        {"P4", {.model = 19}, 0, {}, {}},
        {"Z5", {.model = 29, .newGen = 1}, 0, {}, {}},
        {"TR7M", {.model = 37, .newGen = 1}, 0, {}, {}},
    };
    // Each camera writes its own calibration file.
    for (size_t i = 0; i < cases.size(); ++i) cases[i].spec.serialNo = 5100000 + static_cast<uint32_t>(i);
    return cases;
}

void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.what; }

class SensitivityFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(SensitivityFamilies, NoticesSlotsAndReadOut) {
    const FamilyCase& c = GetParam();
    SmallCamera cam(c.spec);
    cam.Settings().nGain = c.gain;
    Light(cam.services, [](uint32_t, size_t) { return uint16_t{125}; });

    EXPECT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);
    EXPECT_EQ(Notices(cam.services), c.notices);
    EXPECT_EQ(cam.FilledSlots(), c.slots);
    const auto reads = cam.services.CallsOf(CalCall::ReadFrame);
    if (!c.notices.empty()) {
        ASSERT_FALSE(reads.empty());
        EXPECT_EQ(reads.back().readOut, c.readOut);
    }
    for (const CalCallRecord& r : reads) EXPECT_EQ(r.b, 0) << "sensitivity reads subtract the background (pair 0)";
    EXPECT_EQ(cam.services.ShortBuffers(), 0u);
    EXPECT_EQ(cam.camera.calAcquiring, 0u);
    EXPECT_EQ(cam.camera.pscAcquiring.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PerFamily, SensitivityFamilies, ::testing::ValuesIn(FamilyCases()),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- Bank 2 of the P3 without the new generation.

TEST(SensitivityCorrection, SecondBankOfTheP3FillsSlotsTwoAndThreeAndItsOwnSection) {
    const uint32_t kSerial = Fresh(5200001);
    SmallCamera cam({.model = 18, .serialNo = kSerial, .calBank2 = 1});
    const _CAMERA_FILE& f = cam.camera.file;
    // 250 at the first sample, 500 elsewhere: gain 2.0 there, 1.0 elsewhere.
    Light(cam.services, [](uint32_t, size_t k) { return uint16_t(k == 0 ? 250 : 500); });

    ASSERT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);
    EXPECT_EQ(cam.FilledSlots(), (std::set<uint32_t>{2, 3}));
    // Half-size gains: the bank's frame of 32 x 8 samples holds 32 x 4 gains.
    const uint32_t halfSamples = cam.camera.cam.banks.frameSamples / 2;
    ASSERT_EQ(halfSamples, kWidth * kHeight / 2);
    for (uint32_t slot : {2u, 3u}) {
        const std::vector<uint16_t> gains = cam.Slot(slot);
        ASSERT_EQ(gains.size(), halfSamples) << slot;
        EXPECT_EQ(gains[0], 2048) << slot;
        for (size_t k = 1; k < gains.size(); ++k) ASSERT_EQ(gains[k], 1024) << slot << " at " << k;
    }
    // Exposure 450 us, periods 1000 and 500 us, in the plus mode.
    const std::vector<_CAMERA_SETTINGS> levels = LevelSettings(cam.services);
    ASSERT_EQ(levels.size(), 2u);
    const uint32_t hz = f.nClockHz, div = f.nClockDivider;
    EXPECT_EQ(levels[0].nExposureSteps, US2Steps(hz, div, 450));
    EXPECT_EQ(levels[0].nPeriodSteps, US2Steps(hz, div, 1000));
    EXPECT_EQ(levels[1].nExposureSteps, US2Steps(hz, div, 450));
    EXPECT_EQ(levels[1].nPeriodSteps, US2Steps(hz, div, 500));
    for (const _CAMERA_SETTINGS& s : levels) {
        EXPECT_EQ(s.bPlus, 1u);
        EXPECT_EQ(s.nPixDepth, 10u);
        EXPECT_EQ(s.nImgFormat, 1u);
        EXPECT_EQ(s.bNoiseRed, 1u);
        EXPECT_EQ(s.nRoiWidth, kWidth);
        EXPECT_EQ(s.nRoiHeight, kHeight);
    }

    // The file holds the second bank's section alone: 2 frames of half size.
    const std::vector<_CCF_DIR> dirs = Sections(kSerial);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].nId, uint32_t{DIR_PSC2});
    EXPECT_EQ(dirs[0].nBufCount, 2u);
    EXPECT_EQ(dirs[0].nBufBytes, halfSamples * 2);
    std::vector<uint16_t> back0(halfSamples), back1(halfSamples);
    void* const buffers[] = {back0.data(), back1.data()};
    ASSERT_NE(ReadCamCfgFile(kSerial, 18, DIR_PSC2, buffers, 2, halfSamples * 2, nullptr), 0);
    EXPECT_EQ(back0, cam.Slot(2));
    EXPECT_EQ(back1, cam.Slot(3));
}

// ---- The settings the levels record with.

TEST(SensitivityCorrection, MeasuringSettingsAndTheirPeriods) {
    // The QV4 widens the period to three read-outs plus the exposure before
    // its levels; its third level runs at 200 us.
    SmallCamera cam({.model = 2, .serialNo = 5250001});
    _CAMERA_FILE& f = cam.camera.file;
    f.nExtraRows = 4;
    f.nClocksPerRow = 100;
    _CAMERA_SETTINGS& user = cam.Settings();
    user.nExposureSteps = 700;
    user.nPeriodSteps = 99999;
    user.nRoiX = 8;
    user.nRoiWidth = 16;
    user.nBinning = 1;
    user.nCiMode = 2;
    user.nFlags1 = 0x1F;
    user.nFlags2 = 0x3;
    user.nSharpen = 5;
    user.nDynamicNr = 3;
    user.bNoiseSens = 1;
    user.bNoiseApsc = 1;
    user.bNoiseAuto = 1;
    user.nCmpRatio = 50;
    user.nImgFormat = 1;
    user.nPixDepth = 10;
    const _CAMERA_SETTINGS before = user;
    Light(cam.services, [](uint32_t, size_t) { return uint16_t{100}; });
    ASSERT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);

    const uint32_t readOut = ComputeReadOutSteps(kHeight + 4, 100, f.nClockDivider);
    const std::vector<_CAMERA_SETTINGS> levels = LevelSettings(cam.services);
    ASSERT_EQ(levels.size(), 3u);
    for (const _CAMERA_SETTINGS& s : levels) {
        EXPECT_EQ(s.nImgFormat, 0u);
        EXPECT_EQ(s.nPixDepth, 8u);
        EXPECT_EQ(s.nBinning, 0u);
        EXPECT_EQ(s.nCiMode, 0u);
        EXPECT_EQ(s.nRoiX, 0u);
        EXPECT_EQ(s.nRoiY, 0u);
        EXPECT_EQ(s.nRoiWidth, kWidth);
        EXPECT_EQ(s.nRoiHeight, kHeight);
        EXPECT_EQ(s.nRoiPixels, kWidth * kHeight);
        EXPECT_EQ(s.nFlags1, 0u);
        EXPECT_EQ(s.nFlags2, 0x2u);
        EXPECT_EQ(s.wGamma, 10);
        EXPECT_EQ(s.wGamma1, 10);
        EXPECT_EQ(s.nDynamicNr, 0u);
        EXPECT_EQ(s.nSharpen, 0u);
        EXPECT_EQ(s.nBrightness, 25u);
        EXPECT_EQ(s.nContrast, 10u);
        EXPECT_EQ(s.bNoiseRed, 1u);
        EXPECT_EQ(s.bNoiseSens, 0u);
        EXPECT_EQ(s.bNoiseApsc, 0u);
        EXPECT_EQ(s.bNoiseAuto, 0u);
        EXPECT_EQ(s.nCmpRatio, 100u);
        EXPECT_EQ(s.bPlus, 0u);
        EXPECT_EQ(s.nExposureSteps, 700u);
    }
    EXPECT_EQ(levels[0].nPeriodSteps, 3 * readOut + 700);
    EXPECT_EQ(levels[1].nPeriodSteps, 3 * readOut + 700);
    EXPECT_EQ(levels[2].nPeriodSteps, US2Steps(f.nClockHz, f.nClockDivider, 200));
    // The widened period is written before the first level announces itself.
    const auto writes = cam.services.CallsOf(CalCall::WriteSettings);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[0].settings.nPeriodSteps, 3 * readOut + 700);
    EXPECT_EQ(std::memcmp(&writes.back().settings, &before, sizeof before), 0);
    EXPECT_EQ(cam.services.ProgressTotal(), 51u);
    // Progress: once after the settings, once per recording or frame read
    // (16 + 16 + 16), twice at the end; capped at the total.
    EXPECT_EQ(cam.services.CountOf(CalCall::Progress), 51u);
}

// ---- The ratio step.

TEST(SensitivityCorrection, RatioStepScalesOnlyTheDarkerLevel) {
    constexpr size_t n = kWidth * kHeight;
    struct Case {
        const char* what;
        uint16_t first, second;  // flat levels of the two recordings (half of it at sample 0)
    };
    const Case cases[] = {{"first darker", 300, 600}, {"second darker", 600, 300}, {"first dark", 0, 600}};
    uint32_t serial = 5300000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallCamera cam({.model = 18, .serialNo = ++serial});
        // Recording 1 is the first level, 2 the second.
        const uint16_t levels[2] = {c.first, c.second};
        Light(cam.services, [&](uint32_t rec, size_t k) {
            const uint16_t v = levels[(rec - 1) & 1];
            return uint16_t(k == 0 ? v / 2 : v);
        });
        ASSERT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);
        const uint64_t m1 = (uint64_t{c.first} * (n - 1) + c.first / 2) / n;
        const uint64_t m2 = (uint64_t{c.second} * (n - 1) + c.second / 2) / n;
        const std::vector<uint16_t> g0 = cam.Slot(0), g1 = cam.Slot(1);
        ASSERT_EQ(g0.size(), n);
        if (c.first == 0) {
            // No light on the first level: its gains are neutral and nothing is scaled.
            EXPECT_EQ(g0, std::vector<uint16_t>(n, 1024));
            EXPECT_EQ(g1[0], 2048);
            EXPECT_EQ(g1[1], 1024);
        } else if (m1 < m2) {
            EXPECT_EQ(g0[0], 2048 * m2 / m1);
            EXPECT_EQ(g0[1], 1024 * m2 / m1);
            EXPECT_EQ(g1[0], 2048);
            EXPECT_EQ(g1[1], 1024);
        } else {
            EXPECT_EQ(g0[0], 2048);
            EXPECT_EQ(g0[1], 1024);
            EXPECT_EQ(g1[0], 2048 * m1 / m2);
            EXPECT_EQ(g1[1], 1024 * m1 / m2);
        }
    }
}

// ---- A level that fails.

TEST(SensitivityCorrection, AFailingLevelLeavesTheBankTheFileAndTheSettings) {
    struct Case {
        const char* what;
        std::set<uint32_t> waits, reads;
        QV_ERROR result;
    };
    // Wait 0 is the settle before the settings change; 1 and 2 are the levels'.
    // Reads 0-31 are the first level's, 32-63 the second's.
    const Case cases[] = {
        {"first level's wait", {1}, {}, QV_ERR_TIMEOUT},
        {"second level's wait", {2}, {}, QV_ERR_TIMEOUT},
        {"first level's read", {}, {0}, QV_ERR_PORT},
        {"second level's last read", {}, {63}, QV_ERR_PORT},
    };
    uint32_t serial = 5400000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallCamera cam({.model = 18, .serialNo = Fresh(++serial)});
        const uint32_t samples = cam.camera.cam.banks.frameSamples;
        // A bank measured before, in memory and in the file.
        for (uint32_t slot : {0u, 1u}) {
            ASSERT_TRUE(cam.camera.cal.m_apPscBuf[slot].Allocate(samples));
            std::fill_n(cam.camera.cal.m_apPscBuf[slot].Data(), samples, uint16_t(777 + slot));
        }
        void* const before[] = {cam.camera.cal.m_apPscBuf[0].Data(), cam.camera.cal.m_apPscBuf[1].Data()};
        ASSERT_NE(WriteCamCfgFile(serial, 18, 0, DIR_PSC, before, 2, samples * 2, 16, nullptr), 0);
        const std::string fileBefore = FileBytes(serial);
        ASSERT_FALSE(fileBefore.empty());
        cam.Settings().nExposureSteps = 1234;
        cam.Settings().nPeriodSteps = 56789;
        cam.Settings().nGain = 0;
        const _CAMERA_SETTINGS settingsBefore = cam.Settings();

        cam.services.failingWaits = c.waits;
        cam.services.failingReads = c.reads;
        Light(cam.services, [](uint32_t, size_t) { return uint16_t{400}; });
        EXPECT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), c.result);

        EXPECT_EQ(cam.Slot(0), std::vector<uint16_t>(samples, 777));
        EXPECT_EQ(cam.Slot(1), std::vector<uint16_t>(samples, 778));
        EXPECT_EQ(cam.FilledSlots(), (std::set<uint32_t>{0, 1}));
        EXPECT_EQ(FileBytes(serial), fileBefore);
        EXPECT_EQ(std::memcmp(&cam.Settings(), &settingsBefore, sizeof settingsBefore), 0);
        const auto writes = cam.services.CallsOf(CalCall::WriteSettings);
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(std::memcmp(&writes.back().settings, &settingsBefore, sizeof settingsBefore), 0);
        EXPECT_EQ(cam.camera.calAcquiring, 0u);
        EXPECT_EQ(cam.camera.pscAcquiring.load(), 0u);
    }
}

// ---- What the bank model lacks, and what there is nothing to save of.

TEST(SensitivityCorrection, SlotsTheBankLacksAreMadeAndNoEmptySectionIsSaved) {
    // The P5 with its option word keeps no single-point frames: its two levels
    // get slots of a whole frame, neutral past the gains, and nothing is saved.
    const uint32_t kSerial = Fresh(5500001);
    SmallCamera cam({.model = 20, .sensorVariant = 1, .serialNo = kSerial});
    ASSERT_EQ(cam.camera.cam.banks.singlePoint, 0u);
    Light(cam.services, [](uint32_t, size_t k) { return uint16_t(k == 0 ? 250 : 500); });
    ASSERT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);
    for (uint32_t slot : {0u, 1u}) {
        const std::vector<uint16_t> gains = cam.Slot(slot);
        ASSERT_EQ(gains.size(), cam.camera.cam.banks.frameSamples);
        EXPECT_EQ(gains[0], 2048);
        EXPECT_EQ(gains[1], 1024);
    }
    EXPECT_EQ(CamCfgFileExist(kSerial), 0);

    // A camera without levels or single-point frames saves nothing either.
    const uint32_t kSerialJ4 = Fresh(5500002);
    SmallCamera j4({.model = 10, .newGen = 1, .serialNo = kSerialJ4});
    ASSERT_EQ(PixelSensitivityCorrection(j4.camera.cam, j4.services), QV_ERR_NONE);
    EXPECT_EQ(CamCfgFileExist(kSerialJ4), 0);
    EXPECT_TRUE(j4.FilledSlots().empty());
}

TEST(SensitivityCorrection, AFailedSaveIsReported) {
    const uint32_t kSerial = Fresh(5500003);
    const std::string path = FilePath(kSerial);
    // A folder where the file would go: no file can be written there.
    std::filesystem::create_directories(path);
    SmallCamera cam({.model = 18, .serialNo = kSerial});
    Light(cam.services, [](uint32_t, size_t) { return uint16_t{500}; });
    EXPECT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_FAILED);
    std::filesystem::remove_all(path);
}

// ---- The averagers.

TEST(SensitivityAveraging, SumsIn32BitsOnlyTheLevelsSamplesFromATransferBuffer) {
    // 64 frames of 1500 overflow a 16-bit sum; the transfer is wider than the
    // level, and what lies past the level's samples is not summed.
    SmallCamera cam({.model = 18, .newGen = 1});
    cam.Settings().nPixDepth = 10;
    constexpr uint32_t samples = kWidth * kHeight;
    cam.services.readBufferBytes = samples * 2 + 512;
    Light(cam.services, [](uint32_t, size_t k) { return uint16_t(k < samples ? 1500 : 1023); });
    std::vector<uint16_t> average(samples, 0);
    ASSERT_EQ(
        AcquireAndAverage2(cam.camera.cam, cam.services, nullptr, average.data(), 6, samples, 10, kSensitivityReadPair),
        QV_ERR_NONE);
    EXPECT_EQ(average, std::vector<uint16_t>(samples, 1500));
    const auto reads = cam.services.CallsOf(CalCall::ReadFrame);
    ASSERT_EQ(reads.size(), 64u);
    for (const CalCallRecord& r : reads) EXPECT_EQ(r.d, samples * 2 + 512);
    // Frames 8 .. 71 of a burst of 80, J-packed one after the other.
    EXPECT_EQ(cam.services.CallsOf(CalCall::Record).at(0).a, 80);
    EXPECT_EQ(reads.front().c, 8);
    EXPECT_EQ(reads.back().c, 71);

    // A transfer shorter than the level adds nothing past its end.
    SmallCamera shortRead({.model = 18, .newGen = 1});
    shortRead.Settings().nPixDepth = 10;
    shortRead.services.readBufferBytes = samples;  // half the level
    Light(shortRead.services, [](uint32_t, size_t) { return uint16_t{700}; });
    std::vector<uint16_t> half(samples, 0);
    ASSERT_EQ(AcquireAndAverage2(shortRead.camera.cam, shortRead.services, nullptr, half.data(), 4, samples, 10,
                                 kSensitivityReadPair),
              QV_ERR_NONE);
    EXPECT_EQ(half[0], 700);
    EXPECT_EQ(half[samples / 2 - 1], 700);
    EXPECT_EQ(half[samples / 2], 0);
}

TEST(SensitivityAveraging, SingleRecordingsAndTheirFailures) {
    // 16 single-frame recordings of 8-bit samples, at the 10-bit scale.
    SmallCamera cam({.model = 2});
    cam.Settings().nPixDepth = 8;
    Light(cam.services, [](uint32_t rec, size_t) { return uint16_t(rec % 2 == 0 ? 100 : 200); });
    std::vector<uint16_t> average(kWidth * kHeight, 0);
    ASSERT_EQ(AcquireAndAverage1(cam.camera.cam, cam.services, nullptr, average.data(), 4, kWidth * kHeight, 8),
              QV_ERR_NONE);
    EXPECT_EQ(average, std::vector<uint16_t>(kWidth * kHeight, 600));
    EXPECT_EQ(cam.services.CountOf(CalCall::Record), 16u);
    for (const CalCallRecord& r : cam.services.CallsOf(CalCall::Record)) EXPECT_EQ(r.a, 0);
    for (const CalCallRecord& r : cam.services.CallsOf(CalCall::Wait)) EXPECT_EQ(r.a, 1000);
    EXPECT_EQ(cam.services.CountOf(CalCall::Progress), 16u);

    // The third recording's wait fails: that is the result, and no more recordings start.
    SmallCamera failing({.model = 2});
    failing.services.failingWaits = {2};
    EXPECT_EQ(AcquireAndAverage1(failing.camera.cam, failing.services, nullptr, average.data(), 4, kWidth * kHeight, 8),
              QV_ERR_TIMEOUT);
    EXPECT_EQ(failing.services.CountOf(CalCall::Record), 3u);
}

// ---- The J6.

struct J6Case {
    const char* what;
    uint32_t exposure;  // steps; l = exposure / (288 / 8 + 6) on this firmware
    bool shutterLine;
    uint32_t recordingsPerSlot;
};

void PrintTo(const J6Case& c, std::ostream* os) { *os << c.what; }

class SensitivityJ6 : public ::testing::TestWithParam<J6Case> {};

TEST_P(SensitivityJ6, WindowStepsWithTheShutterLineRepair) {
    const J6Case& c = GetParam();
    // 256 x 256 is window 10 of the first generation: slots 30-32, real 288 x 256.
    constexpr uint32_t rw = 288, rh = 256, samples = rw * rh;
    const uint32_t serial = Fresh(5600001 + 2 * c.exposure + (c.shutterLine ? 1 : 0));
    SmallCamera cam({.model = 21, .serialNo = serial}, 1504, 1128);
    cam.Settings().nRoiWidth = 256;
    cam.Settings().nRoiHeight = 256;
    cam.Settings().nExposureSteps = c.exposure;
    cam.services.readBufferBytes = samples * 2;
    if (c.shutterLine) cam.services.shutterLines = std::array<int, 2>{100, 104};
    // The first average of each slot sees 1000; the shorter exposure's 100.
    Light(cam.services, [&](uint32_t rec, size_t) {
        const bool second = c.recordingsPerSlot == 2 && rec % 2 == 0;
        return uint16_t(second ? 100 : 1000);
    });

    ASSERT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);
    EXPECT_EQ(Notices(cam.services), (std::vector<NoticeSeen>{{1, 0, 16, 30}, {1, 0, 16, 31}, {1, 0, 16, 32}}));
    EXPECT_EQ(cam.services.Recordings(), 3 * c.recordingsPerSlot);
    for (const CalCallRecord& r : cam.services.CallsOf(CalCall::Record)) EXPECT_EQ(r.a, 32);
    // The window keeps its size; each slot runs at its own period.
    const std::vector<_CAMERA_SETTINGS> levels = LevelSettings(cam.services);
    ASSERT_EQ(levels.size(), 3u);
    const std::span<const int32_t, kJ6PeriodEntries> periods = J6Periods(J6Tables::Standard);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(levels[k].nRoiWidth, 256u);
        EXPECT_EQ(levels[k].nPixDepth, 12u);
        EXPECT_EQ(levels[k].nPeriodSteps,
                  NS2Steps(cam.camera.file.nClockHz, cam.camera.file.nClockDivider, uint32_t(periods[30 + k])));
    }
    if (c.recordingsPerSlot == 2) {
        // The shorter exposure is (l - 5) / l of the first.
        const uint32_t l = c.exposure / 42;
        bool seen = false;
        for (const CalCallRecord& r : cam.services.CallsOf(CalCall::WriteSettings))
            seen |= r.settings.nExposureSteps == c.exposure * (l - 5) / l;
        EXPECT_TRUE(seen);
    }
    uint32_t sizes[kJ6RoiSizeSlots] = {};
    J6InitROISizeArray(0, sizes);
    for (uint32_t slot = 30; slot <= 32; ++slot) {
        const std::vector<uint16_t> gains = cam.Slot(slot);
        ASSERT_EQ(gains.size() * 2, sizes[slot]) << slot;
        // Rows 100-104 came from the shorter exposure: 6 x 100 = 600 there.
        const bool repaired = c.shutterLine && c.recordingsPerSlot == 2;
        EXPECT_EQ(gains[100 * rw], repaired ? 1000 * 1024 / 600 : 1024) << slot;
        EXPECT_EQ(gains[104 * rw - 1], repaired ? 1000 * 1024 / 600 : 1024) << slot;
        EXPECT_EQ(gains[104 * rw], 1024) << slot;
        EXPECT_EQ(gains[100 * rw - 1], 1024) << slot;
    }
    EXPECT_EQ(cam.FilledSlots(), (std::set<uint32_t>{30, 31, 32}));
    // Window 10 is the first generation's last: the bank is saved (its
    // contents are checked below).
    EXPECT_NE(CamCfgFileExist(serial), 0);
}

INSTANTIATE_TEST_SUITE_P(ExposureSteps, SensitivityJ6,
                         ::testing::Values(J6Case{"no exposure", 0, true, 1}, J6Case{"four rows", 4 * 42, true, 1},
                                           J6Case{"five rows", 5 * 42 + 41, true, 1},
                                           J6Case{"six rows with a line", 6 * 42, true, 2},
                                           J6Case{"six rows without a line", 6 * 42, false, 2}),
                         [](const ::testing::TestParamInfo<J6Case>& info) { return std::to_string(info.index); });

// The bank is saved by the run of the generation's last window, and by no
// other: all of its slots, each at its own size.
struct J6SaveCase {
    const char* what;
    uint32_t newGen;
    uint32_t width, height;  // the window run; its index is looked up in the first generation's list
    uint32_t firstSlot;      // the window's three slots
    uint32_t rw, rh;         // its real size
    uint32_t savedSlots;     // 0: no file
};

void PrintTo(const J6SaveCase& c, std::ostream* os) { *os << c.what; }

class SensitivityJ6Save : public ::testing::TestWithParam<J6SaveCase> {};

TEST_P(SensitivityJ6Save, OnlyTheLastWindowSavesEverySlotAtItsSize) {
    const J6SaveCase& c = GetParam();
    const uint32_t serial = Fresh(5700001 + c.newGen * 100 + c.firstSlot);
    SmallCamera cam({.model = 21, .newGen = c.newGen, .serialNo = serial}, 1504, 1128);
    cam.Settings().nRoiWidth = c.width;
    cam.Settings().nRoiHeight = c.height;
    cam.Settings().nExposureSteps = 0;  // one average per slot
    cam.services.readBufferBytes = c.rw * c.rh * 2;
    // Half the light at the first sample: gain 2.0 there, 1.0 elsewhere.
    Light(cam.services, [](uint32_t, size_t k) { return uint16_t(k == 0 ? 500 : 1000); });

    ASSERT_EQ(PixelSensitivityCorrection(cam.camera.cam, cam.services), QV_ERR_NONE);
    EXPECT_EQ(cam.FilledSlots(), (std::set<uint32_t>{c.firstSlot, c.firstSlot + 1, c.firstSlot + 2}));
    if (c.savedSlots == 0) {
        EXPECT_EQ(CamCfgFileExist(serial), 0);
        return;
    }

    const std::vector<_CCF_DIR> dirs = Sections(serial);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].nId, uint32_t{DIR_PSC});
    EXPECT_EQ(dirs[0].nBufCount, c.savedSlots);
    EXPECT_EQ(dirs[0].nSizeCount, c.savedSlots);
    EXPECT_EQ(dirs[0].nBits, 16u);

    // Every slot at its size: the full sensor's first, the window's its own.
    uint32_t sizes[kJ6RoiSizeSlots] = {};
    J6InitROISizeArray(int(c.newGen), sizes);
    EXPECT_EQ(sizes[0], 2u * 1504 * 1128);
    EXPECT_EQ(sizes[c.savedSlots - 1], c.newGen ? 2u * 512 * 512 : 2u * 288 * 256);
    std::vector<std::vector<uint16_t>> back(c.savedSlots);
    std::vector<void*> buffers(c.savedSlots);
    for (uint32_t i = 0; i < c.savedSlots; ++i) {
        back[i].assign(sizes[i] / 2, 0);
        buffers[i] = back[i].data();
    }
    ASSERT_NE(ReadCamCfgFile(serial, 21, DIR_PSC, buffers.data(), c.savedSlots, 2 * 1504 * 1128, sizes), 0);
    for (uint32_t i = 0; i < c.savedSlots; ++i) {
        const bool measured = i >= c.firstSlot && i < c.firstSlot + 3;
        EXPECT_EQ(back[i][0], measured ? 2048 : 1024) << "slot " << i;
        EXPECT_EQ(back[i][1], 1024) << "slot " << i;
        EXPECT_EQ(back[i].back(), 1024) << "slot " << i;
        if (measured) {
            EXPECT_EQ(back[i], cam.Slot(i)) << "slot " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, SensitivityJ6Save,
                         ::testing::Values(J6SaveCase{"first generation, last window 10", 0, 256, 256, 30, 288, 256,
                                                      33},
                                           J6SaveCase{"new generation, last window 9", 1, 480, 320, 27, 512, 320, 36},
                                           J6SaveCase{"first generation, window 8", 0, 512, 512, 24, 544, 512, 0},
                                           J6SaveCase{"first generation, window 9", 0, 480, 320, 27, 512, 320, 0},
                                           J6SaveCase{"new generation, window 8", 1, 512, 512, 24, 512, 512, 0},
                                           J6SaveCase{"new generation, window 10", 1, 256, 256, 30, 288, 256, 0}),
                         [](const ::testing::TestParamInfo<J6SaveCase>& info) { return std::to_string(info.index); });

}  // namespace
