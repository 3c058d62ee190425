// The noise-reduction calibration end to end: simulated old-generation J and
// P cameras on the private test network, calibrated through the driver's
// public interface, with their calibration files in a HOME of this test's own.
//
// The cameras record a known scene (tests/sim/sim_scene.h): every frame is the
// dark pattern plus the flat field times a level that follows the exposure and
// the gain, with no noise, so an average of frames is exact. With the lens
// capped (light 0) a background acquisition must leave each slot of the bank
// equal to the dark pattern, save it, and a camera opened again must load it
// and take it off the frames it reads. With light, the sensitivity correction
// averages frames with the background taken off, which leaves the flat field
// times the level: its gains times that must be flat. A camera that stops
// answering must leave the calibration file as it was. The calibration for
// the conditions of the moment (opcodes 3, 4 and 5) runs on the J3 the same
// way, into its CurCfg file.
//
// The cameras, chosen for plans of few steps on the smallest full frames:
// - a J3 (model code 9, sub-model 0, firmware 150, monochrome): two background
//   slots of 48-frame recordings (periods 2000 and 1000 us at an exposure of
//   900 us, one gain level above firmware 111), two sensitivity levels at the
//   same exposure and periods;
// - a P3 (model code 18, sub-model 0, monochrome): sixteen background slots,
//   gain levels 0 to 3 at periods 2000 and 1000 us, then again with the
//   exposure-mode bit on (72-frame recordings); two sensitivity levels as the
//   J3's.
// Both sensors are 1280 x 1024 with no dark columns, read as 10-bit samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Pixform.h"
#include "QvCalibrationFiles.h"
#include "QvDriver.h"
#include "tests/driver/sim_camera_read_out.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_scene.h"
#include "tests/support/cal_file_builder.h"

namespace {

constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kWidth = 1280, kHeight = 1024;
constexpr uint32_t kPixels = kWidth * kHeight;
constexpr uint32_t kFrameBytes16 = kPixels * 2;  // a background or gain slot: 16-bit samples
// The level of the frames the tests light, and the exposure they are lit at:
// 900 us on the 90 MHz clock of both cameras.
constexpr uint32_t kLitLevel = 400;
constexpr uint32_t kExposureSteps900us = 81000;

// 10-bit samples as the J camera lays them: back to back, the transfer whole
// units of 4096 bytes (1638400 bytes are 400 of them).
constexpr uint64_t kJFrameBytes = uint64_t{kPixels} * 10 / 8;
// The old P camera: 1260 bytes of data to each packet of 1280 (the tail carries
// the column checksums), 1301 packets a frame; its address list names frames
// in units of 1280 bytes.
constexpr uint32_t kPPayload = 1260;
constexpr uint32_t kPPackets = static_cast<uint32_t>((kJFrameBytes + kPPayload - 1) / kPPayload);
constexpr uint32_t kPListedFrames = 128;
// The pace of the frames' datagrams: about 85 MB/s, below a gigabit link's.
constexpr uint64_t kDatagramsPerSecond = 60000;

struct CameraCase {
    const char* name;
    bool p;                  // the P3 on the P transport, else the J3 on the J transport
    uint32_t bkgSlots;       // background frames of the bank
    uint32_t pscSlots;       // single-point gain slots
    uint32_t progressTotal;  // of the background acquisition: slots x 32 + 1
    // The recordings of the background plan in order: frames and gain level.
    std::vector<std::pair<uint32_t, uint32_t>> bkgRecordings;
};

std::vector<std::pair<uint32_t, uint32_t>> P3BackgroundRecordings() {
    std::vector<std::pair<uint32_t, uint32_t>> r;
    for (uint32_t g = 0; g < 4; ++g) r.insert(r.end(), {{48, g}, {48, g}});
    for (uint32_t g = 0; g < 4; ++g) r.insert(r.end(), {{72, g}, {72, g}});
    return r;
}

const CameraCase kCases[] = {
    {.name = "J3",
     .p = false,
     .bkgSlots = 2,
     .pscSlots = 2,
     .progressTotal = 2 * 32 + 1,
     .bkgRecordings = {{48, 0}, {48, 0}}},
    {.name = "P3",
     .p = true,
     .bkgSlots = 16,
     .pscSlots = 2,
     .progressTotal = 16 * 32 + 1,
     .bkgRecordings = P3BackgroundRecordings()},
};

void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

// The progress a calibration reports: every call's position, and the totals.
struct Progress {
    std::vector<uint32_t> done, total;
    static void Record(void* context, uint32_t done, uint32_t total) {
        auto* p = static_cast<Progress*>(context);
        p->done.push_back(done);
        p->total.push_back(total);
    }
};

class NoiseCalibrationOnTheNetwork : public qvtest::SimCameraReadOut, public testing::WithParamInterface<CameraCase> {
protected:
    void SetUp() override {
        SimCameraReadOut::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        serial_ = qvtest::TestSerial();
        files_ = std::make_unique<qvtest::CalFilesOfSerial>(serial_);
        const CameraCase& c = GetParam();
        scene_ = {.width = kWidth, .height = kHeight, .bits = 10};
        if (c.p) {
            qvsim::MakePCamera(model_, {.modelNumber = 17, .serial = serial_, .colour = false});
            model_.columnChecksums = true;
            scene_.packetPayload = kPPayload;
            scene_.frameStride = uint64_t{kPPackets} * qvsim::kPAddressUnit;
            qvsim::LayRecordedFrames(model_, kPListedFrames, kPPackets);
            model_.imageBytes = static_cast<uint32_t>(scene_.LaidBytes());
        } else {
            qvsim::MakeJCamera(model_, {.modelNumber = 8, .serial = serial_});
            scene_.frameStride = kJFrameBytes;
            model_.imageBytes = static_cast<uint32_t>(kJFrameBytes);
        }
        model_.triggerAtStart = true;
        model_.framesPerStatus = 64;
        model_.SetScene(scene_);
        StartCamera(kCameraIp, c.p ? qvsim::CSimNetworkCamera::kCommandPort : qvsim::JCameraSpec{}.commandPort);
        // Hundreds of full frames: sent unpaced, a busy machine's receiver loses
        // half of them and the resends take longer than the frames.
        if (camera_) camera_->PaceImages(kDatagramsPerSecond);
    }

    uint32_t Filter() const { return GetParam().p ? QV_ENUM_PGE : QV_ENUM_JGE; }
    void Open() { ASSERT_EQ(QvOpenCamera(CameraId(Filter()), &handle_), QV_ERR_NONE); }
    void Close() {
        ASSERT_EQ(QvCloseCamera(handle_), QV_ERR_NONE);
        handle_ = nullptr;
    }
    QV_ERROR Calibrate(uint32_t opcode, Progress* progress = nullptr) {
        return QvCalibrateNoiseReduction(handle_, opcode, progress ? Progress::Record : nullptr, progress);
    }
    // The scene from now on, lit so that the frames recorded at an exposure of
    // 900 us and gain 0 have kLitLevel (0: the lens capped).
    void Light(uint32_t level) {
        scene_.light =
            level == 0
                ? 0
                : static_cast<uint32_t>((uint64_t{level} << qvsim::SimScene::kLevelShift) / kExposureSteps900us) + 1;
        model_.SetScene(scene_);
    }

    // The 16-bit buffers of a section of the CamCfg file.
    std::vector<uint16_t> Slot(uint32_t id, uint32_t index) {
        std::vector<uint16_t> out(kPixels);
        EXPECT_EQ(ReadCamCfgFrame(serial_, id, index, kFrameBytes16, out.data()), 1)
            << "section " << id << " slot " << index;
        return out;
    }
    _CCF_DIR Section(uint32_t id) {
        std::vector<_CCF_DIR> dirs(32);
        const int n = GetCamCfgFileDirs(serial_, dirs.data(), static_cast<int>(dirs.size()));
        for (int i = 0; i < n; ++i)
            if (dirs[i].nId == id) return dirs[i];
        ADD_FAILURE() << "no section " << id << " in the calibration file";
        return {};
    }
    std::vector<uint8_t> FileBytes() { return qvtest::ReadFileBytes(qvtest::CamCfgPath(serial_)); }

    // Frame 0 of the last recording, read as neutral 16-bit grey of the full
    // sensor with the noise reduction on (background and gains) and no
    // compression, must come out as one value throughout, within `spread`.
    void ExpectCorrectedFrameFlat(uint16_t spread, const char* what) {
        _QV_SETTINGS s{};
        ASSERT_NO_FATAL_FAILURE(WriteNeutral(
            s, {.width = kWidth, .height = kHeight, .format = IMG_FMT_MONO16, .depth = 10, .noiseReduction = 1}));
        ASSERT_NO_FATAL_FAILURE(Write(s, {{QVP_CMP_RATIO, 100}, {QVP_PIX_GAIN, 0}}));
        const std::vector<uint16_t> image = Pixels16(ReadFrameBytes(0, size_t{kPixels} * 2));
        ASSERT_FALSE(HasFailure());
        ExpectFlat(image, spread, what);
    }
    // An image of one value throughout, within `spread`.
    static void ExpectFlat(const std::vector<uint16_t>& image, uint16_t spread, const char* what) {
        ASSERT_EQ(image.size(), kPixels);
        const auto [low, high] = std::minmax_element(image.begin(), image.end());
        EXPECT_LE(*high - *low, spread) << what << ": from " << *low << " at row " << (low - image.begin()) / kWidth
                                        << " column " << (low - image.begin()) % kWidth << " to " << *high << " at row "
                                        << (high - image.begin()) / kWidth << " column "
                                        << (high - image.begin()) % kWidth;
    }

    // Opcode 200 with the lens capped: the bank is the dark pattern.
    void AcquireDarkBank(Progress* progress = nullptr) {
        Light(0);
        ASSERT_EQ(Calibrate(QV_NR_ACQUIRE_NOISE_SAVE, progress), QV_ERR_NONE);
    }

    uint32_t serial_ = 0;
    std::unique_ptr<qvtest::CalFilesOfSerial> files_;
    qvsim::SimScene scene_;
};

// Opcode 200 records the plan's bursts, saves the bank of dark frames, and a
// camera opened again takes them off the frames it reads.
TEST_P(NoiseCalibrationOnTheNetwork, BackgroundBankIsTheDarkPatternSavedAndLoadedAgain) {
    const CameraCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    Progress progress;
    ASSERT_NO_FATAL_FAILURE(AcquireDarkBank(&progress));

    // The plan's recordings: their frames and gain levels, all at 900 us.
    const auto recordings = model_.SceneRecordings();
    ASSERT_EQ(recordings.size(), c.bkgRecordings.size());
    for (size_t i = 0; i < recordings.size(); ++i) {
        EXPECT_EQ(recordings[i].frames, c.bkgRecordings[i].first) << "recording " << i;
        EXPECT_EQ(recordings[i].gain, c.bkgRecordings[i].second) << "recording " << i;
        EXPECT_EQ(recordings[i].exposureSteps, kExposureSteps900us) << "recording " << i;
    }
    // Progress: the total of the plan, never passed, reached at the end.
    ASSERT_FALSE(progress.done.empty());
    for (size_t i = 0; i < progress.done.size(); ++i) {
        EXPECT_EQ(progress.total[i], c.progressTotal) << "call " << i;
        EXPECT_LE(progress.done[i], progress.total[i]) << "call " << i;
    }
    EXPECT_EQ(progress.done.back(), c.progressTotal);

    // The saved bank: every slot 16-bit samples of the full sensor, the dark pattern.
    const _CCF_DIR bkg = Section(DIR_BKG);
    EXPECT_EQ(bkg.nBufCount, c.bkgSlots);
    EXPECT_EQ(bkg.nBufBytes, kFrameBytes16);
    const std::vector<uint16_t> dark = scene_.Samples(0);
    for (uint32_t slot = 0; slot < c.bkgSlots; ++slot) {
        const std::vector<uint16_t> saved = Slot(DIR_BKG, slot);
        for (uint32_t i = 0; i < kPixels; ++i)
            ASSERT_EQ(saved[i], dark[i]) << "slot " << slot << " row " << i / kWidth << " column " << i % kWidth;
    }

    // Opened again, the camera loads the bank: the dark frames it recorded
    // last come out as one value, where the dark pattern would show through
    // without the bank (or with slots of another frame or place).
    ASSERT_NO_FATAL_FAILURE(Close());
    ASSERT_NO_FATAL_FAILURE(Open());
    ExpectCorrectedFrameFlat(0, "a dark frame with the background taken off");
}

// Opcode 201 on a lit, evenly sensitive scene after the dark bank: each level's
// gains bring the flat field to one level.
TEST_P(NoiseCalibrationOnTheNetwork, SensitivityGainsTimesTheFlatFieldAreFlat) {
    const CameraCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_NO_FATAL_FAILURE(AcquireDarkBank());
    const size_t before = model_.SceneRecordings().size();
    Light(kLitLevel);
    ASSERT_EQ(Calibrate(QV_NR_PSC), QV_ERR_NONE);

    // Two levels of 32 frames each, recorded as bursts of 48, at 900 us.
    const auto all = model_.SceneRecordings();
    ASSERT_EQ(all.size(), before + c.pscSlots);
    const std::vector<qvsim::CSimCamera::SceneRecording> levels(all.begin() + static_cast<ptrdiff_t>(before),
                                                                all.end());
    for (const auto& level : levels) {
        EXPECT_EQ(level.frames, 48u);
        EXPECT_EQ(level.exposureSteps, kExposureSteps900us);
        ASSERT_GE(level.level, kLitLevel);  // lit as asked: the flat field well inside the 10-bit range
    }

    // Both levels saved, their gains far from neutral where the flat field is.
    const _CCF_DIR psc = Section(DIR_PSC);
    EXPECT_EQ(psc.nBufCount, c.pscSlots);
    for (uint32_t slot = 0; slot < c.pscSlots; ++slot) {
        const std::vector<uint16_t> gains = Slot(DIR_PSC, slot);
        // The dimmest place of the flat field (192 / 256, at row 0 column 0)
        // gets a large gain, more than the brightest (319 / 256, row 0 column 93).
        EXPECT_GT(gains[0], gains[93]) << "slot " << slot;
        EXPECT_GT(gains[0], 1024 + 1024 / 4) << "slot " << slot;
    }

    // The lit frames recorded last, read with the background and the gains:
    // the flat field comes out flat.
    ExpectCorrectedFrameFlat(2, "a lit frame corrected");
}

// A camera that stops answering in the middle of its life: neither opcode 200
// nor opcode 201 succeeds, and the calibration file (here the gains of a
// first sensitivity run) stays byte for byte.
TEST_P(NoiseCalibrationOnTheNetwork, SilencedCameraLeavesTheFileUntouched) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Light(kLitLevel);
    ASSERT_EQ(Calibrate(QV_NR_PSC), QV_ERR_NONE);
    const std::vector<uint8_t> saved = FileBytes();
    ASSERT_FALSE(saved.empty());

    model_.Silence();
    EXPECT_NE(Calibrate(QV_NR_ACQUIRE_NOISE_SAVE), QV_ERR_NONE);
    EXPECT_TRUE(FileBytes() == saved) << "opcode 200 changed the file";
    EXPECT_NE(Calibrate(QV_NR_PSC), QV_ERR_NONE);
    EXPECT_TRUE(FileBytes() == saved) << "opcode 201 changed the file";
    EXPECT_TRUE(qvtest::TemporariesOf(qvtest::CamCfgPath(serial_)).empty());
    model_.ClearScript();
}

INSTANTIATE_TEST_SUITE_P(Cameras, NoiseCalibrationOnTheNetwork, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A new-generation camera that does not keep its calibration itself, opened
// without the calibration mode, has no host bank to fill: opcode 200 is
// refused before anything is recorded or saved.
class NewGenerationNoiseCalibration : public qvtest::SimCameraReadOut {};

TEST_F(NewGenerationNoiseCalibration, Opcode200IsRefusedWithoutRecording) {
    const uint32_t serial = qvtest::TestSerial();
    const qvtest::CalFilesOfSerial files(serial);
    qvsim::MakeJCamera(model_, {.modelNumber = 9, .serial = serial, .newGen = true});  // a J4, model code 10
    model_.triggerAtStart = true;
    model_.SetScene({.width = 1024, .height = 1024});
    ASSERT_NO_FATAL_FAILURE(StartCamera(kCameraIp, qvsim::JCameraSpec{}.commandPort));
    ASSERT_EQ(QvOpenCamera(CameraId(QV_ENUM_JGE), &handle_), QV_ERR_NONE);
    EXPECT_EQ(QvCalibrateNoiseReduction(handle_, QV_NR_ACQUIRE_NOISE_SAVE, nullptr, nullptr), QV_ERR_NOT_SUPPORTED);
    EXPECT_TRUE(model_.SceneRecordings().empty());
    EXPECT_FALSE(qvtest::FileExists(qvtest::CamCfgPath(serial)));
}

}  // namespace

namespace {

// The calibration for the conditions of the moment on the J3 (opcodes 3, 4
// and 5), which keeps it on the host: a CurCfg file in HOME of one section per
// kind, each of the window's pixels (the J3 keeps the current window, here the
// full sensor, with no dark columns).
class CurrentConditionsOnTheNetwork : public NoiseCalibrationOnTheNetwork {
protected:
    // A section of the CurCfg file as it lies: its header and data.
    struct CurSection {
        _CUR_DIR dir{};
        std::vector<uint8_t> data;
        std::vector<uint16_t> Buffer(uint32_t k) const {
            std::vector<uint16_t> words(dir.nBufBytes / 2);
            std::memcpy(words.data(), data.data() + size_t{k} * dir.nBufBytes, size_t{dir.nBufBytes});
            return words;
        }
    };
    // The sections of the CurCfg file in file order, walked from its 16-byte
    // header (magic "ORV-CCF", model code, colour 0) to its end.
    std::vector<CurSection> CurSections() {
        const std::vector<uint8_t> bytes = qvtest::ReadFileBytes(qvtest::CurCfgPath(serial_));
        std::vector<CurSection> out;
        constexpr size_t kHeader = 16;
        if (bytes.size() < kHeader) {
            ADD_FAILURE() << "no CurCfg file of " << bytes.size() << " bytes";
            return out;
        }
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data())), "ORV-CCF");
        uint32_t model = 0, colour = 1;
        std::memcpy(&model, bytes.data() + 8, 4);
        std::memcpy(&colour, bytes.data() + 12, 4);
        EXPECT_EQ(model, 9u);
        EXPECT_EQ(colour, 0u);
        size_t at = kHeader;
        while (at < bytes.size()) {
            CurSection section;
            if (bytes.size() - at < sizeof(_CUR_DIR)) {
                ADD_FAILURE() << "a section header cut at " << at;
                return out;
            }
            std::memcpy(&section.dir, bytes.data() + at, sizeof(_CUR_DIR));
            at += sizeof(_CUR_DIR);
            if (bytes.size() - at < section.dir.nDataBytes) {
                ADD_FAILURE() << "section " << section.dir.nId << " runs past the end";
                return out;
            }
            section.data.assign(bytes.begin() + static_cast<ptrdiff_t>(at),
                                bytes.begin() + static_cast<ptrdiff_t>(at + section.dir.nDataBytes));
            at += section.dir.nDataBytes;
            out.push_back(std::move(section));
        }
        return out;
    }
    static const CurSection* Find(const std::vector<CurSection>& sections, uint32_t id) {
        for (const CurSection& s : sections)
            if (s.dir.nId == id) return &s;
        ADD_FAILURE() << "no section " << id << " in the CurCfg file";
        return nullptr;
    }
    static void ExpectGeometry(const CurSection& s, uint32_t count) {
        EXPECT_EQ(s.dir.nBufCount, count) << "section " << s.dir.nId;
        EXPECT_EQ(s.dir.nBufBytes, kFrameBytes16) << "section " << s.dir.nId;
        EXPECT_EQ(s.dir.nDataBytes, count * kFrameBytes16) << "section " << s.dir.nId;
        EXPECT_EQ(s.dir.nWidth, kWidth) << "section " << s.dir.nId;
        EXPECT_EQ(s.dir.nHeight, kHeight) << "section " << s.dir.nId;
    }
    std::vector<uint8_t> CurFileBytes() { return qvtest::ReadFileBytes(qvtest::CurCfgPath(serial_)); }
};

// Opcode 3 with the lens capped: the background is frames 8, 10, ... 70 of one
// 80-frame recording added up
// and shifted right by 5, as 16-bit words, in the first of the section's two
// buffers; the second (the odd frames, taken only in double-exposure modes)
// stays as it was, zero.
TEST_P(CurrentConditionsOnTheNetwork, BackgroundIsTheEvenFramesAveraged) {
    ASSERT_NO_FATAL_FAILURE(Open());
    // Frames without noise: a noisy scene is made again for every frame read,
    // which under a loaded machine outlasts the read's time-out.
    Light(0);
    Progress progress;
    ASSERT_EQ(Calibrate(QV_NR_ACQUIRE_CUR_BKG, &progress), QV_ERR_NONE);

    const auto recordings = model_.SceneRecordings();
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].frames, 80u);
    EXPECT_EQ(recordings[0].level, 0u);
    // Once before the recording, then after each of the 32 frames.
    ASSERT_EQ(progress.done.size(), 33u);
    for (size_t i = 1; i < progress.done.size(); ++i) {
        EXPECT_EQ(progress.total[i], progress.total[0]) << "call " << i;
        EXPECT_GT(progress.done[i], progress.done[i - 1]) << "call " << i;
        EXPECT_LE(progress.done[i], progress.total[i]) << "call " << i;
    }

    const std::vector<CurSection> sections = CurSections();
    ASSERT_EQ(sections.size(), 1u);
    const CurSection* bkg = Find(sections, DIR_CUR_BKG);
    ASSERT_NE(bkg, nullptr);
    ExpectGeometry(*bkg, 2);
    ASSERT_EQ(bkg->data.size(), 2 * size_t{kFrameBytes16});

    std::vector<uint32_t> sums(kPixels, 0);
    for (uint32_t frame = 8; frame <= 70; frame += 2)
        for (uint32_t r = 0; r < kHeight; ++r)
            for (uint32_t c = 0; c < kWidth; ++c) sums[size_t{r} * kWidth + c] += scene_.Sample(r, c, 0, frame);
    const std::vector<uint16_t> first = bkg->Buffer(0), second = bkg->Buffer(1);
    for (uint32_t i = 0; i < kPixels; ++i) {
        ASSERT_EQ(first[i], sums[i] >> 5) << "row " << i / kWidth << " column " << i % kWidth;
        ASSERT_EQ(second[i], 0) << "row " << i / kWidth << " column " << i % kWidth;
    }
}

// Opcode 5 deletes the CurCfg file; with no file left it still succeeds.
TEST_P(CurrentConditionsOnTheNetwork, ResetDeletesTheFileAndSucceedsWithoutOne) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Light(0);
    ASSERT_EQ(Calibrate(QV_NR_ACQUIRE_CUR_BKG), QV_ERR_NONE);
    ASSERT_TRUE(qvtest::FileExists(qvtest::CurCfgPath(serial_)));
    EXPECT_EQ(Calibrate(QV_NR_RESET_CURRENT), QV_ERR_NONE);
    EXPECT_FALSE(qvtest::FileExists(qvtest::CurCfgPath(serial_)));
    EXPECT_EQ(Calibrate(QV_NR_RESET_CURRENT), QV_ERR_NONE);
    EXPECT_FALSE(qvtest::FileExists(qvtest::CurCfgPath(serial_)));
    EXPECT_EQ(model_.SceneRecordings().size(), 1u);  // the reset records nothing
}

// Another thread asks the camera's status while an acquisition holds the
// camera's settings and switches them to the calibration's region: every
// status call answers while the acquisition goes on, without waiting for it.
TEST_P(CurrentConditionsOnTheNetwork, TheStatusAnswersAnotherThreadWhileAnAcquisitionRuns) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Light(0);
    std::atomic<bool> acquiring{true};
    std::atomic<int> answered{0}, failed{0};
    std::thread display([&] {
        while (acquiring) {
            uint32_t busy = 0, state = 0;
            if (QvGetCameraStatus(handle_, &busy, &state, nullptr, nullptr, nullptr, nullptr) != QV_ERR_NONE)
                ++failed;
            else if (acquiring)
                ++answered;
        }
    });
    EXPECT_EQ(Calibrate(QV_NR_ACQUIRE_CUR_BKG), QV_ERR_NONE);
    acquiring = false;
    display.join();
    EXPECT_EQ(failed.load(), 0);
    // An acquisition of 80 frames lasts far longer than a few status exchanges.
    EXPECT_GE(answered.load(), 3) << "the status waited for the acquisition";
}

// A camera that stops answering: neither acquisition succeeds, and the CurCfg
// file of both sections stays byte for byte, with no temporary left.
TEST_P(CurrentConditionsOnTheNetwork, SilencedCameraLeavesTheFileUntouched) {
    ASSERT_NO_FATAL_FAILURE(Open());
    Light(0);
    ASSERT_EQ(Calibrate(QV_NR_ACQUIRE_CUR_BKG), QV_ERR_NONE);
    Light(kLitLevel);
    ASSERT_EQ(Calibrate(QV_NR_ACQUIRE_CUR_PSC), QV_ERR_NONE);
    const std::vector<uint8_t> saved = CurFileBytes();
    ASSERT_FALSE(saved.empty());

    model_.Silence();
    EXPECT_NE(Calibrate(QV_NR_ACQUIRE_CUR_BKG), QV_ERR_NONE);
    EXPECT_TRUE(CurFileBytes() == saved) << "opcode 3 changed the file";
    EXPECT_NE(Calibrate(QV_NR_ACQUIRE_CUR_PSC), QV_ERR_NONE);
    EXPECT_TRUE(CurFileBytes() == saved) << "opcode 4 changed the file";
    EXPECT_TRUE(qvtest::TemporariesOf(qvtest::CurCfgPath(serial_)).empty());
    model_.ClearScript();
}

// The J3 alone: the P3 reads its current background through an address list.
INSTANTIATE_TEST_SUITE_P(Cameras, CurrentConditionsOnTheNetwork, testing::Values(kCases[0]),
                         [](const testing::TestParamInfo<CameraCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// An old-generation J4 (model code 10, firmware 150, sensor of 1024 x 1024
// with 32 dark columns read as 8-bit samples): opcode 200 records one burst of
// 48 frames and saves one background slot of the sensor's 1024 x 1024 samples,
// packed at 10 bits; and so again for every run of the operation, one after
// another (on a loaded machine the operation once ended in a time-out).
class OldGenerationJ4NoiseCalibration : public qvtest::SimCameraReadOut {};

TEST_F(OldGenerationJ4NoiseCalibration, Opcode200RecordsAndSavesRunAfterRun) {
    constexpr uint32_t kJ4Width = 1056, kJ4Height = 1024;  // samples of a recorded frame, dark columns included
    constexpr uint32_t kJ4Pixels = 1024 * 1024;
    const uint32_t serial = qvtest::TestSerial();
    const qvtest::CalFilesOfSerial files(serial);
    qvsim::MakeJCamera(model_, {.modelNumber = 9, .serial = serial, .firmware = 150});  // model code 10
    model_.triggerAtStart = true;
    model_.framesPerStatus = 64;
    const qvsim::SimScene scene{.width = kJ4Width, .height = kJ4Height, .bits = 8};
    model_.imageBytes = static_cast<uint32_t>(scene.PackedBytes());
    model_.SetScene(scene);
    ASSERT_NO_FATAL_FAILURE(StartCamera(kCameraIp, qvsim::JCameraSpec{}.commandPort));
    if (camera_) camera_->PaceImages(kDatagramsPerSecond);
    ASSERT_EQ(QvOpenCamera(CameraId(QV_ENUM_JGE), &handle_), QV_ERR_NONE);

    constexpr size_t kRuns = 3;
    for (size_t run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(QvCalibrateNoiseReduction(handle_, QV_NR_ACQUIRE_NOISE_SAVE, nullptr, nullptr), QV_ERR_NONE);
        const auto recordings = model_.SceneRecordings();
        ASSERT_EQ(recordings.size(), run + 1);
        EXPECT_EQ(recordings.back().frames, 48u);

        _CCF_DIR bkg{};
        ASSERT_EQ(GetCamCfgFileDirs(serial, &bkg, 1), 1);
        EXPECT_EQ(bkg.nId, uint32_t{DIR_BKG});
        EXPECT_EQ(bkg.nBufCount, 1u);
        EXPECT_EQ(bkg.nBits, 10u);
        EXPECT_EQ(bkg.nBufBytes, kJ4Pixels * 10 / 8);
    }
}

}  // namespace
