// The calibration banks of a camera object: what AllocCameraBuffers allocates
// and fills for a model (from hand-built CamCfg and CurCfg files in the test's
// HOME, or neutral without them), the reload from the file, the multi-point
// planes and their resets, and allocation failures at every step. Each test
// works on the files of its own serial number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "calibration/calibration_layout.h"
#include "camera/models/interface_types.h"
#include "driver/xport.h"
#include "include/QvCalibrationFiles.h"
#include "tests/driver/failing_allocation.h"
#include "tests/driver/stub_plugin.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/camera_object_fixture.h"

namespace {

using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalFilesOfSerial;
using qvtest::CalSectionSpec;
using qvtest::CameraObjectFixture;
using qvtest::Pattern;

// 64 x 48 gives 3072 samples: 6144 bytes for a 16-bit frame, 3072 for a byte frame or for the
// half-size frames of the second bank.
constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;
// With these capability bits and no background in the file, the background banks start at 192
// instead of 0.
constexpr uint32_t kOwnCalibrationCaps = 0x4200;
constexpr uint32_t kEthernet = 1;

// What the tests set of a camera's identity.
struct Unit {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t firmware = 0;
    uint32_t capabilities = 0;
    uint32_t newGen = 0;
    uint32_t realSize = 0;  // calibration-mode word
    uint32_t interface = kEthernet;
    uint32_t procLevel = 0;
    uint32_t calibFmt2 = 0;
};

// True for an empty span, since all_of finds nothing that differs. Callers that need samples to
// exist must check for them separately.
template <typename T>
bool AllAre(std::span<const T> samples, T value) {
    return std::all_of(samples.begin(), samples.end(), [&](T s) { return s == value; });
}
// Rejects an empty slot first; otherwise a bank that was never allocated would pass as neutral.
template <typename T>
bool AllAre(const BufferSlot<T>& slot, T value) {
    return !slot.Empty() && AllAre(slot.Span(), value);
}
// Compares only as many bytes as the expected buffer has. A slot may be larger, as with a small
// current-conditions window or a frame rounded up to a page, and what lies behind is not looked
// at.
bool Holds(const BufferSlot<uint16_t>& slot, const Bytes& bytes) {
    return slot.Bytes() >= bytes.size() && std::memcmp(slot.Data(), bytes.data(), bytes.size()) == 0;
}
bool Holds(const BufferSlot<uint8_t>& slot, const Bytes& bytes) {
    return slot.Bytes() >= bytes.size() && std::memcmp(slot.Data(), bytes.data(), bytes.size()) == 0;
}
// Counts the filled slots wherever they stand in the array; it does not prove that they are the
// first ones. The tests index the slots they expect as well.
template <typename Slots>
size_t Allocated(const Slots& slots) {
    return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [](const auto& s) { return !s.Empty(); }));
}
// Stored 16-bit parameters of one value each (x1024 fixed point).
Bytes Words(size_t count, uint16_t value) { return qvtest::LE16(std::vector<uint16_t>(count, value)); }

// Each test gets a new object of this class, and with it a serial number, the files belonging to
// it and a camera made on demand. A test writes files before AllocCameraBuffers to check the open,
// or after it to check the reload alone.
class CalibrationBanks : public testing::Test {
protected:
    // Builds a new camera and destroys the previous one with its banks, so references obtained
    // through Cam() or Cal() do not survive another call. Files on disk do survive, which lets one
    // test open several cameras on the same file.
    CameraObjectFixture& Make(const Unit& unit, uint32_t width = kWidth, uint32_t height = kHeight) {
        fixture_ = std::make_unique<CameraObjectFixture>(unit.model, width, height);
        COrvCamera& cam = fixture_->cam;
        // The same number names the files in Write and WriteCur; this is how the camera comes to
        // read what the test wrote.
        cam.m_Id.m_nSerialNo = serial_;
        cam.m_Id.m_nSubModel = unit.subModel;
        cam.m_Id.m_nFirmware = unit.firmware;
        cam.m_Id.m_nCapabilities = unit.capabilities;
        cam.m_Id.m_bNewGen = unit.newGen;
        cam.m_Id.m_nInterface = unit.interface;
        cam.m_Id.m_nHwRevision = 2;
        cam.m_Sensor.m_nCamProcLevel = unit.procLevel;
        cam.m_Sensor.m_bCalibFmt2 = unit.calibFmt2;
        fixture_->File().bRealSize = unit.realSize;
        // Runs once all fields above are set. Tests that change the sensor or the settings after
        // Make do so without resolving again, which lets them separate the size of a bank from the
        // settings in force later.
        fixture_->Resolve();
        return *fixture_;
    }
    COrvCamera& Cam() { return fixture_->cam; }
    CalibrationStore& Cal() { return fixture_->cam.m_Cal; }
    CalFileBuilder CamCfg(uint32_t model) const { return CalFileBuilder::CamCfg(model, 0); }
    void Write(const CalFileBuilder& file) const { file.WriteTo(qvtest::CamCfgPath(serial_)); }
    void WriteCur(const CalFileBuilder& file) const { file.WriteTo(qvtest::CurCfgPath(serial_)); }

    // Declared before files_, whose initializer uses it. fixture_ comes last and is therefore
    // destroyed first, while the file helper still exists.
    const uint32_t serial_ = qvtest::TestSerial();
    CalFilesOfSerial files_{serial_};
    std::unique_ptr<CameraObjectFixture> fixture_;
};

// ---- Open without files: every bank of its size, neutral.

TEST_F(CalibrationBanks, WithoutFilesA16BitCameraWithASecondBankGetsNeutralBanksOfItsCounts) {
    // J3 layout, sub-model 0, firmware 112: 2 backgrounds, 2 single-point gains,
    // 8 ADC rows of one byte a column, the plus-mode bank, 2 current-conditions slots.
    Make({.model = 9, .firmware = 112});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    const size_t frameBytes = kWidth * kHeight * 2;
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf), 2u);
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf2), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Cal().m_apBkgBuf[i].Bytes(), frameBytes) << i;
        EXPECT_TRUE(AllAre(Cal().m_apBkgBuf[i], uint16_t{0})) << i;
        // A second-bank frame has half the samples: 3072 bytes against 6144.
        EXPECT_EQ(Cal().m_apBkgBuf2[i].Bytes(), frameBytes / 2) << i;
        EXPECT_TRUE(AllAre(Cal().m_apBkgBuf2[i], uint16_t{0})) << i;
    }
    // Gains: 2 frames of bank 1, 2 of half the samples behind them, all 1.0.
    EXPECT_EQ(Allocated(Cal().m_apPscBuf), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        // The second bank's gains share one array with the first bank's and start behind them,
        // here at index 2. Code that walks this array must expect two slot sizes.
        EXPECT_EQ(Cal().m_apPscBuf[i].Count(), i < 2 ? kWidth * kHeight : kWidth * kHeight / 2) << i;
        EXPECT_TRUE(AllAre(Cal().m_apPscBuf[i], uint16_t{1024})) << i;
    }
    EXPECT_EQ(Allocated(Cal().m_apCurBkgBuf), 2u);
    EXPECT_EQ(Cal().m_apCurBkgBuf[0].Bytes(), frameBytes);
    EXPECT_TRUE(AllAre(Cal().m_apCurBkgBuf[1], uint16_t{0}));
    EXPECT_EQ(Cal().m_pCurGainBuf.Count(), kWidth * kHeight);
    EXPECT_TRUE(AllAre(Cal().m_pCurGainBuf, uint16_t{1024}));
    // No current-conditions background was read, so there is no window, although the buffers exist
    // with neutral content.
    EXPECT_EQ(Cal().m_nCalRoiWidth, 0u);
    EXPECT_EQ(Cal().m_nCalRoiHeight, 0u);
    EXPECT_EQ(Allocated(Cal().m_apAdcOffsetBuf), 8u);
    EXPECT_EQ(Cal().m_apAdcOffsetBuf[7].Bytes(), kWidth);
    EXPECT_EQ(Allocated(Cal().m_apMultiPscBuf), 0u);
    // This flag goes with the multi-point planes. It stays 0 here even though backgrounds and
    // gains are in place.
    EXPECT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, 0u);
    // The last frame's active pointers refer straight into the first slots and own nothing, so
    // they have to be cleared whenever the banks are released.
    EXPECT_EQ(Cam().m_LastFrame.m_pActiveBkgBuf, Cal().m_apBkgBuf[0].Data());
    EXPECT_EQ(Cam().m_LastFrame.m_pActiveGainBuf, Cal().m_apPscBuf[0].Data());
    EXPECT_EQ(Allocated(Cal().m_apWorkBuf), 3u);
}

TEST_F(CalibrationBanks, WithoutFilesAn8BitCameraKeepsByteFramesAndItsAdcRows) {
    // Qv5 layout without flash: 48 byte frames, 2 gain frames, 8 ADC rows, 4 current slots, no second bank.
    Make({.model = 3});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf), 48u);
    // The slot type is uint16_t, but the frame takes one byte a pixel: 3072 bytes, hence 1536 slot
    // samples.
    EXPECT_EQ(Cal().m_apBkgBuf[47].Bytes(), kWidth * kHeight);
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf2), 0u);
    EXPECT_EQ(Allocated(Cal().m_apPscBuf), 2u);
    // Gains stay 16-bit words even on this 8-bit camera, so a gain frame has 3072 samples and
    // twice the bytes of a background.
    EXPECT_EQ(Cal().m_apPscBuf[1].Count(), kWidth * kHeight);
    EXPECT_EQ(Allocated(Cal().m_apCurBkgBuf), 4u);
    EXPECT_EQ(Cal().m_apCurBkgBuf[3].Bytes(), kWidth * kHeight);
    EXPECT_EQ(Allocated(Cal().m_apAdcOffsetBuf), 8u);
    EXPECT_TRUE(AllAre(Cal().m_apBkgBuf[0], uint16_t{0}));
}

TEST_F(CalibrationBanks, WithoutFilesACameraThatCalibratesItselfStartsFromBackground192) {
    struct Case {
        uint32_t model;
        // The slots are compared as 16-bit words, so two byte pixels of 192 (0xC0) show up as
        // 0xC0C0.
        uint16_t word;  // two 8-bit samples of 192, or one 16-bit sample
        size_t frames;
    };
    for (const Case c : {Case{9, 192, 2}, Case{3, 0xC0C0, 48}}) {
        Make({.model = c.model, .firmware = 112, .capabilities = kOwnCalibrationCaps});
        ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE) << c.model;
        for (size_t i = 0; i < c.frames; ++i) EXPECT_TRUE(AllAre(Cal().m_apBkgBuf[i], c.word)) << c.model << " " << i;
        EXPECT_TRUE(AllAre(Cal().m_apPscBuf[0], uint16_t{1024})) << c.model;
    }
    // A background section in the file wins over the flat level.
    const Bytes frame = Pattern(kWidth * kHeight * 2, 5);
    // Written only after the loop, because the cases above must find no file.
    Write(CamCfg(9).Add({.id = DIR_BKG, .buffers = {frame, frame}, .bits = 16}));
    Make({.model = 9, .firmware = 112, .capabilities = kOwnCalibrationCaps});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf[1], frame));
}

TEST_F(CalibrationBanks, CameraSideCalibrationKeepsNoHostBanksAndCurrentBuffersOnlyFromFirmware130) {
    // P4 layout, new generation, calibration-mode word 0: the camera calibrates itself.
    for (const uint32_t firmware : {129u, 130u}) {
        Make({.model = 19, .subModel = 1, .firmware = firmware, .newGen = 1});
        ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
        EXPECT_EQ(Allocated(Cal().m_apBkgBuf), 0u) << firmware;
        EXPECT_EQ(Allocated(Cal().m_apPscBuf), 0u) << firmware;
        // Without host banks there is nothing to point to, so the active pointers must be null and
        // not left at some earlier address.
        EXPECT_EQ(Cam().m_LastFrame.m_pActiveBkgBuf, nullptr);
        EXPECT_EQ(Cam().m_LastFrame.m_pActiveGainBuf, nullptr);
        EXPECT_EQ(Allocated(Cal().m_apCurBkgBuf), firmware < 130 ? 0u : 2u) << firmware;
        // The gain buffer follows the same firmware limit as the two background slots: absent at
        // 129, present at 130.
        EXPECT_EQ(Cal().m_pCurGainBuf.Empty(), firmware < 130) << firmware;
        EXPECT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, 0u);
    }
    // In calibration mode the host keeps the banks again.
    Make({.model = 19, .subModel = 1, .firmware = 130, .newGen = 1, .realSize = 1});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf), 2u);
}

TEST_F(CalibrationBanks, TheWindowPerSlotLayoutSizesEachBackgroundSlotByItsWindow) {
    for (const uint32_t newGen : {0u, 1u}) {
        Make({.model = 21, .newGen = newGen, .realSize = 1}, 1280, 1024);
        ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
        // Three banks of 33 (36) slots, three slots per window in each.
        const uint32_t perBank = newGen != 0 ? 36 : 33;
        // 99 slots for the old generation, 108 for the new one.
        ASSERT_EQ(Allocated(Cal().m_apBkgBuf), 3 * perBank);
        // The index within the bank, divided by three, is the window. For 33 slots a bank, slot 37
        // is slot 4 of the second bank and so belongs to window 1.
        for (uint32_t i = 0; i < 3 * perBank; ++i)
            EXPECT_EQ(Cal().m_apBkgBuf[i].Bytes(), J6ROISize(static_cast<int>(newGen), i % perBank / 3)) << i;
        EXPECT_EQ(Allocated(Cal().m_apPscBuf), 0u);
        EXPECT_EQ(Allocated(Cal().m_apMultiPscBuf), 0u);
    }
}

// ---- Open with files.

TEST_F(CalibrationBanks, OpenFillsTheBanksFromTheCalibrationFiles) {
    const uint32_t frame = kWidth * kHeight * 2;
    // Every buffer gets its own pattern seed, so a slot filled from the wrong buffer or the wrong
    // section fails the comparison.
    const Bytes bkg0 = Pattern(frame, 1), bkg1 = Pattern(frame, 2);
    const Bytes plus0 = Pattern(frame / 2, 3), plus1 = Pattern(frame / 2, 4);
    const Bytes gain0 = Pattern(frame, 5), gain1 = Pattern(frame, 6);
    const Bytes plusGain = Pattern(frame / 2, 7);
    std::vector<Bytes> adc;
    for (uint32_t i = 0; i < 8; ++i) adc.push_back(Pattern(kWidth, 10 + i));
    // The file has to exist before AllocCameraBuffers, which reads it while filling the banks.
    Write(CamCfg(9)
              .Add({.id = DIR_BKG, .buffers = {bkg0, bkg1}, .bits = 16})
              .Add({.id = DIR_BKG2, .buffers = {plus0, plus1}, .bits = 16})
              .Add({.id = DIR_PSC, .buffers = {gain0, gain1}, .bits = 16})
              .Add({.id = DIR_PSC2, .buffers = {plusGain}, .bits = 16})
              .Add({.id = DIR_ADC_OFFSET, .buffers = adc, .bits = 8}));
    // The window of 32 x 16 is smaller than the sensor. Its 1024 bytes fill only the start of each
    // 6144-byte slot, which is why the window size has to be kept beside the data.
    const Bytes cur0 = Pattern(32 * 16 * 2, 20), cur1 = Pattern(32 * 16 * 2, 21), curGain = Pattern(32 * 16 * 2, 22);
    WriteCur(CalFileBuilder::CurCfg(9)
                 .Add({.id = DIR_CUR_BKG, .buffers = {cur0, cur1}, .width = 32, .height = 16})
                 .Add({.id = DIR_CUR_GAIN, .buffers = {curGain}, .width = 32, .height = 16}));

    Make({.model = 9, .firmware = 112});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf[0], bkg0));
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf[1], bkg1));
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf2[0], plus0));
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf2[1], plus1));
    EXPECT_TRUE(Holds(Cal().m_apPscBuf[0], gain0));
    EXPECT_TRUE(Holds(Cal().m_apPscBuf[1], gain1));
    EXPECT_TRUE(Holds(Cal().m_apPscBuf[2], plusGain));
    EXPECT_TRUE(Holds(Cal().m_apPscBuf[3], plusGain)) << "a short section repeats";
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(Holds(Cal().m_apAdcOffsetBuf[i], adc[i])) << i;
    EXPECT_TRUE(Holds(Cal().m_apCurBkgBuf[0], cur0));
    EXPECT_TRUE(Holds(Cal().m_apCurBkgBuf[1], cur1));
    EXPECT_TRUE(Holds(Cal().m_pCurGainBuf, curGain));
    EXPECT_EQ(Cal().m_nCalRoiWidth, 32u);
    EXPECT_EQ(Cal().m_nCalRoiHeight, 16u);
}

TEST_F(CalibrationBanks, OpenReadsTheMultiPointSectionsIntoPlanesAndReferences) {
    // P4 layout, sub-model 1, firmware 146: 2 groups, so 6 planes and 6
    // references of width x height samples; the file holds 4 references and 6 planes.
    const uint32_t samples = kWidth * kHeight;
    std::vector<Bytes> refs, params;
    for (uint32_t i = 0; i < 4; ++i) refs.push_back(Pattern(samples * 2, 30 + i));
    // Stored words are divided by 1024: 512, 1024 and so on up to 3072 become 0.5, 1.0 and so on
    // up to 3.0. A float holds these values exactly, so they can be compared for equality.
    for (uint32_t i = 0; i < 6; ++i) params.push_back(Words(samples, static_cast<uint16_t>(512 * (i + 1))));
    Write(CamCfg(19).Add({.id = DIR_REF, .buffers = refs, .bits = 16}).Add({.id = DIR_PARAM, .buffers = params}));
    Make({.model = 19, .subModel = 1, .firmware = 146});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, 1u);
    ASSERT_EQ(Allocated(Cal().m_apMultiPscBuf), 6u);
    ASSERT_EQ(Allocated(Cal().m_apRefBuf), 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Cal().m_apMultiPscBuf[i].Count(), samples);
        EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[i], 0.5f * static_cast<float>(i + 1))) << i;
    }
    for (uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(Holds(Cal().m_apRefBuf[i], refs[i])) << i;
    // References that the file lacks stay zero. They are not filled by repeating the stored ones,
    // as happens with backgrounds and gains.
    EXPECT_TRUE(AllAre(Cal().m_apRefBuf[4], uint16_t{0}));
    EXPECT_TRUE(AllAre(Cal().m_apRefBuf[5], uint16_t{0}));
}

TEST_F(CalibrationBanks, MultiPointPlanesStartNeutralInBothLayouts) {
    // A parameter section present but unreadable for these buffers leaves the
    // planes neutral: polynomial 0, 0, 1.0, 0 per group, else 1.0 with zero references.
    Write(
        CamCfg(19).Add({.id = DIR_PARAM, .buffers = {Words(4, 2048)}}).Add({.id = DIR_POLY, .buffers = {Words(4, 9)}}));
    // The same file serves both layouts, as it holds a section for each. Both sections have only 4
    // words a buffer, far short of the 3072 samples of a plane.
    for (const uint32_t polynomial : {0u, 1u}) {
        Make({.model = 19, .subModel = 1, .firmware = 146, .calibFmt2 = polynomial});
        ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
        ASSERT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, 1u);
        // Two groups of four planes for the polynomial, two groups of three otherwise.
        ASSERT_EQ(Allocated(Cal().m_apMultiPscBuf), polynomial != 0 ? 8u : 6u);
        EXPECT_EQ(Allocated(Cal().m_apRefBuf), polynomial != 0 ? 0u : 6u);
        for (uint32_t i = 0; i < Allocated(Cal().m_apMultiPscBuf); ++i) {
            // In the polynomial layout only planes 2 and 6, the third of each group, are 1.0. In
            // the other layout every plane is.
            const float neutral = polynomial != 0 && i % 4 != 2 ? 0.0f : 1.0f;
            EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[i], neutral)) << polynomial << " " << i;
        }
    }
}

// ---- Sections that hold fewer buffers than the model keeps.

// Open and the reload read every bank through the file reader with the
// model's counts: a section that holds fewer buffers repeats them in turn,
// each slot receiving no more than it holds.
TEST_F(CalibrationBanks, ShortSectionsRepeatTheirBuffersAtOpenAndAtTheReload) {
    const uint32_t frame = kWidth * kHeight * 2;
    const Bytes bkg = Pattern(frame, 1), plus = Pattern(frame / 2, 2), gain = Pattern(frame, 3);
    const Bytes plusGain = Pattern(frame / 2, 4);
    Write(CamCfg(9)
              .Add({.id = DIR_BKG, .buffers = {bkg}, .bits = 16})
              .Add({.id = DIR_BKG2, .buffers = {plus}, .bits = 16})
              .Add({.id = DIR_PSC, .buffers = {gain}, .bits = 16})
              .Add({.id = DIR_PSC2, .buffers = {plusGain}, .bits = 16}));
    Make({.model = 9, .firmware = 112});
    // Looks up the banks anew at each call, so the same checks serve the open and the reload.
    const auto expectRepeated = [&](const char* when) {
        SCOPED_TRACE(when);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(Holds(Cal().m_apBkgBuf[i], bkg)) << i;
            EXPECT_TRUE(Holds(Cal().m_apBkgBuf2[i], plus)) << i;
            EXPECT_TRUE(Holds(Cal().m_apPscBuf[i], gain)) << i;
            EXPECT_TRUE(Holds(Cal().m_apPscBuf[2 + i], plusGain)) << i;
        }
    };
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    expectRepeated("open");
    // Overwrites the backgrounds with a value from neither the file nor the neutral state. Without
    // this the reload could do nothing and the data from the open would still pass.
    for (auto* slots : {&Cal().m_apBkgBuf, &Cal().m_apBkgBuf2})
        for (auto& slot : *slots)
            if (!slot.Empty()) std::fill_n(slot.Data(), slot.Count(), uint16_t{55});
    ASSERT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    expectRepeated("reload");
}

// The window-per-slot layout reads its background section with a size table
// into slots of different sizes: a section of four buffers (three of the
// largest window, one of the next) fills the first four slots, and every
// further slot receives the start of a stored buffer, as long as the smallest
// slot, whatever the sizes of the two; the rest of the slot stays clear.
TEST_F(CalibrationBanks, AShortSectionOfTheWindowPerSlotLayoutRepeatsInsideEverySlot) {
    constexpr uint32_t kSlots = 33;
    std::vector<uint32_t> sizes;
    // Three consecutive slots share a window, so 33 slots cover windows 0 to 10.
    for (uint32_t i = 0; i < kSlots; ++i) sizes.push_back(J6ROISize(0, i / 3));
    const uint32_t smallest = *std::min_element(sizes.begin(), sizes.end());
    std::vector<Bytes> stored;
    // The four buffers are as long as the first four slots: three of window 0 and one of window 1.
    for (uint32_t i = 0; i < 4; ++i) stored.push_back(Pattern(sizes[i], 40 + i));
    // The test needs windows of different sizes. With equal ones it could not show that a copy is
    // bounded by the slot as well as by the stored buffer.
    ASSERT_LT(sizes[3], sizes[0]);
    Write(CamCfg(21).Add({.id = DIR_BKG, .buffers = stored, .bits = 16, .sizeTable = true}));
    Make({.model = 21, .realSize = 1}, 1280, 1024);
    const auto expectRepeated = [&](const char* when) {
        SCOPED_TRACE(when);
        for (uint32_t i = 0; i < 3 * kSlots; ++i) {
            const BufferSlot<uint16_t>& slot = Cal().m_apBkgBuf[i];
            // Stops here on a wrong size, because the checks below read the slot's bytes on the
            // strength of it.
            ASSERT_EQ(slot.Bytes(), sizes[i % kSlots]) << i;
            const auto* bytes = reinterpret_cast<const uint8_t*>(slot.Data());
            // Behind the first four slots the stored buffers take turns: slot 4 gets buffer 0,
            // slot 7 buffer 3, slot 8 buffer 0 again. The turn runs on across the banks, so slot
            // 33 gets buffer (33 - 4) % 4 = 1.
            const Bytes& source = stored[i < 4 ? i : (i - 4) % 4];
            const size_t copied = i < 4 ? source.size() : smallest;
            EXPECT_TRUE(std::equal(source.begin(), source.begin() + static_cast<long>(copied), bytes)) << i;
            // At the reload this also shows that a slot is cleared before it is filled, since the
            // 55s written in between must be gone from the part the copy does not reach.
            EXPECT_TRUE(std::all_of(bytes + copied, bytes + slot.Bytes(), [](uint8_t b) { return b == 0; })) << i;
        }
    };
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    expectRepeated("open");
    for (auto& slot : Cal().m_apBkgBuf)
        if (!slot.Empty()) std::fill_n(slot.Data(), slot.Count(), uint16_t{55});
    ASSERT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    expectRepeated("reload");
}

// ---- The current-conditions file, bounded by the buffers.

TEST_F(CalibrationBanks, ACurrentConditionsSectionLargerThanItsBuffersIsRefused) {
    // Two bytes more than the 6144 of a slot, the smallest excess for 16-bit samples.
    const uint32_t tooLarge = kWidth * kHeight * 2 + 2;
    WriteCur(CalFileBuilder::CurCfg(9)
                 .Add({.id = DIR_CUR_BKG, .buffers = {Pattern(tooLarge, 1)}, .width = kWidth + 1, .height = kHeight})
                 .Add({.id = DIR_CUR_GAIN, .buffers = {Pattern(tooLarge, 2)}, .width = kWidth + 1, .height = kHeight}));
    Make({.model = 9, .firmware = 112});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    // The section is refused as a whole. Were it cut to fit, the slots would hold the start of the
    // pattern instead of zeros.
    EXPECT_TRUE(AllAre(Cal().m_apCurBkgBuf[0], uint16_t{0}));
    EXPECT_TRUE(AllAre(Cal().m_apCurBkgBuf[1], uint16_t{0}));
    EXPECT_TRUE(AllAre(Cal().m_pCurGainBuf, uint16_t{1024}));
    // A window left behind by a refused section would describe data that is not in the buffers.
    EXPECT_EQ(Cal().m_nCalRoiWidth, 0u);
    EXPECT_EQ(Cal().m_nCalRoiHeight, 0u);
}

TEST_F(CalibrationBanks, TheCurrentConditionsWindowComesOnlyFromTheBackgroundSection) {
    // The background section is refused; the gain section of another window is read.
    const uint32_t tooLarge = kWidth * kHeight * 2 + 2;
    const Bytes gain = Pattern(16 * 8 * 2, 3);
    WriteCur(CalFileBuilder::CurCfg(9)
                 .Add({.id = DIR_CUR_BKG, .buffers = {Pattern(tooLarge, 1)}, .width = kWidth + 1, .height = kHeight})
                 .Add({.id = DIR_CUR_GAIN, .buffers = {gain}, .width = 16, .height = 8}));
    Make({.model = 9, .firmware = 112});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    // The two sections are judged separately: the gain is read although the background before it
    // was refused.
    EXPECT_TRUE(Holds(Cal().m_pCurGainBuf, gain));
    // Still 0 and not 16, because the gain section does not set the window.
    EXPECT_EQ(Cal().m_nCalRoiWidth, 0u);
    EXPECT_EQ(Cal().m_nCalRoiHeight, 0u);
}

// ---- The reload from the file.

TEST_F(CalibrationBanks, TheReloadReadsTheFileIntoTheBanksAndSendsTheAdcOffsetsAgain) {
    Make({.model = 9, .firmware = 112});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    // Only the first 10 samples are changed, and slot 1 is chosen because the file below holds a
    // single background. The reload has to repeat that one buffer into slot 1 to replace them.
    std::fill_n(Cal().m_apBkgBuf[1].Data(), 10, uint16_t{77});  // an earlier acquisition's frame
    const Bytes bkg = Pattern(kWidth * kHeight * 2, 3);
    const Bytes adc = Pattern(kWidth, 4);
    Write(CamCfg(9).Add({.id = DIR_BKG, .buffers = {bkg}, .bits = 16}).Add({.id = DIR_ADC_OFFSET, .buffers = {adc}}));
    // Set beforehand to see the reload clear it; an abort left over from an earlier operation must
    // not remain.
    Cam().m_Callbacks.m_bAbortOp = 1;
    // With the hold set and a state of 3, nothing would be due for sending. The reload has to
    // release the hold and put the state to -1, which matches no row, so that the offsets go out
    // again.
    Cam().m_Control.m_bAdcWriteHold = 1;
    Cam().m_Control.m_nAdcState = 3;
    EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), 0u);
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf[0], bkg));
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf[1], bkg));
    // One stored row is repeated into all eight, down to the last.
    EXPECT_TRUE(Holds(Cal().m_apAdcOffsetBuf[7], adc));
    EXPECT_EQ(Cam().m_Control.m_bAdcWriteHold, 0u);
    EXPECT_EQ(Cam().m_Control.m_nAdcState, -1);

    // Without ADC offsets in the file the automatic writes stay held.
    Write(CamCfg(9).Add({.id = DIR_BKG, .buffers = {bkg}, .bits = 16}));
    // The reload above left -1 here, so the state is set again to show that this reload does not
    // touch it.
    Cam().m_Control.m_nAdcState = 3;
    EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    EXPECT_EQ(Cam().m_Control.m_bAdcWriteHold, 1u);
    EXPECT_EQ(Cam().m_Control.m_nAdcState, 3);
    // The rows are cleared and do not keep the offsets of the previous file. The hold set above
    // goes with them, so these zeros are not written automatically.
    EXPECT_TRUE(AllAre(Cal().m_apAdcOffsetBuf[0], uint8_t{0}));
}

TEST_F(CalibrationBanks, TheReloadClearsTheBanksThatTheFileNoLongerHolds) {
    Make({.model = 9, .firmware = 112});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    std::fill_n(Cal().m_apBkgBuf[0].Data(), Cal().m_apBkgBuf[0].Count(), uint16_t{55});
    std::fill_n(Cal().m_apBkgBuf2[1].Data(), Cal().m_apBkgBuf2[1].Count(), uint16_t{55});
    // Slot 3 is the last gain of the second bank. It must return to 1024, the fixed-point 1.0,
    // since a gain of zero is not neutral.
    std::fill_n(Cal().m_apPscBuf[3].Data(), Cal().m_apPscBuf[3].Count(), uint16_t{900});
    // No file exists for this serial number at this point, and the reload still succeeds; what it
    // does then is to put the banks back to neutral.
    EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    EXPECT_TRUE(AllAre(Cal().m_apBkgBuf[0], uint16_t{0}));
    EXPECT_TRUE(AllAre(Cal().m_apBkgBuf2[1], uint16_t{0}));
    EXPECT_TRUE(AllAre(Cal().m_apPscBuf[3], uint16_t{1024}));
}

TEST_F(CalibrationBanks, TheNewGenerationP3CopiesTheFirstAdcRowIntoEveryOther) {
    // P3 layout (8 ADC rows), new generation in calibration mode.
    std::vector<Bytes> adc;
    for (uint32_t i = 0; i < 8; ++i) adc.push_back(Pattern(kWidth, 40 + i));
    Make({.model = 18, .newGen = 1, .realSize = 1});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    // Written after the open, so the rows checked below can only come from the reload.
    Write(CamCfg(18).Add({.id = DIR_ADC_OFFSET, .buffers = adc}));
    EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(Holds(Cal().m_apAdcOffsetBuf[i], adc[0])) << i;

    // The old generation keeps each row.
    Make({.model = 18});
    // This open already finds the file written above; the check after the reload covers the final
    // content of the rows.
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_TRUE(Holds(Cal().m_apAdcOffsetBuf[i], adc[i])) << i;
}

TEST_F(CalibrationBanks, OnCameraSideCalibrationTheReloadDoesNothingButOnTheMiniResizerCameras) {
    const uint32_t samples = kWidth * kHeight;
    std::vector<Bytes> refs(6, Pattern(samples * 2, 8));
    // 3072 / 1024 = 3.0, the value expected below in the last plane. Nine buffers are three planes
    // for each of three groups.
    std::vector<Bytes> params(9, Words(samples, 3072));
    const auto withMultiPoint = [&](uint32_t model) {
        return CamCfg(model)
            .Add({.id = DIR_BKG, .buffers = {Pattern(samples * 2, 9)}, .bits = 16})
            .Add({.id = DIR_REF, .buffers = refs, .bits = 16})
            .Add({.id = DIR_PARAM, .buffers = params});
    };
    // Layouts with their own multi-point groups (3), calibrating themselves.
    for (const uint32_t model : {19u, 37u, 41u, 42u, 43u, 44u, 45u}) {
        Make({.model = model, .subModel = 1, .firmware = 146, .newGen = 1});
        ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE) << model;
        Write(withMultiPoint(model));  // the file comes after the open
        // Serves as a trace: a reload that does nothing leaves the 1, and one that runs clears it.
        Cam().m_Callbacks.m_bAbortOp = 1;
        EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE) << model;
        const bool trMini = model != 19;
        // Model 19 also reports success, so the result alone does not tell whether anything was
        // read.
        EXPECT_EQ(Cam().m_Callbacks.m_bAbortOp.load(), trMini ? 0u : 1u) << model;
        EXPECT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, trMini ? 1u : 0u) << model;
        EXPECT_EQ(Allocated(Cal().m_apMultiPscBuf), trMini ? 9u : 0u) << model;
        if (trMini) {
            EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[8], 3.0f)) << model;
        }
        // The file does hold a background, but host background banks stay absent on all these
        // cameras; only the multi-point part is taken over.
        EXPECT_EQ(Allocated(Cal().m_apBkgBuf), 0u) << model;
    }
}

TEST_F(CalibrationBanks, OnTheRawPlayerTheReloadTouchesOnlyTheOneFrameThePlayerKeeps) {
    // P4 layout, sub-model 0: five backgrounds by the rules, one on the player.
    const Bytes bkg = Pattern(kWidth * kHeight * 2, 12);
    Write(CamCfg(19).Add({.id = DIR_BKG, .buffers = {bkg, bkg, bkg, bkg, bkg}, .bits = 16}));
    Make({.model = 19, .interface = kInterfaceRawPlayer});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    ASSERT_EQ(Allocated(Cal().m_apBkgBuf), 1u);
    // The player's frame is rounded up to the calibration page and can exceed the 6144 bytes of
    // the stored frame.
    EXPECT_EQ(Cal().m_apBkgBuf[0].Bytes(), RoundUpToCalibrationPage(kWidth * kHeight * 2));
    EXPECT_TRUE(AllAre(Cal().m_apBkgBuf[0], uint16_t{0})) << "the player reads no host file at open";
    EXPECT_EQ(Cam().LoadCalibrationFile(), QV_ERR_NONE);
    EXPECT_TRUE(Holds(Cal().m_apBkgBuf[0], bkg));
    // The file holds five backgrounds and the layout's rules ask for five, but the reload must
    // neither add slots nor write past the single one that exists.
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf), 1u);
}

// ---- The multi-point planes: resets when the plus mode changes.

TEST_F(CalibrationBanks, ResettingTheMultiPointPlanesTwiceKeepsTheirCountAndSize) {
    Write(CamCfg(26).Add({.id = DIR_PARAM, .buffers = {Words(kWidth * kHeight, 2048)}}));
    for (const uint32_t polynomial : {0u, 1u}) {
        // J10 layout: 3 groups and the plus-mode bank.
        Make({.model = 26, .calibFmt2 = polynomial});
        ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
        const size_t planes = Allocated(Cal().m_apMultiPscBuf), refs = Allocated(Cal().m_apRefBuf);
        // The byte total catches what the slot counts cannot, namely planes that were reallocated
        // in another size.
        const size_t bytes = Cal().HeldBytes();
        // Three groups of four planes, or three groups of three.
        ASSERT_EQ(planes, polynomial != 0 ? 12u : 9u);
        for (const int plus : {1, 0}) {
            // The first argument asks for new planes. It is 0 here as long as plane 0 exists, so
            // the slots are reused and only their content is reset.
            EXPECT_TRUE(Cam().AllocAndResetMultiPSCBuffers(Cal().m_apMultiPscBuf[0].Empty() ? 1 : 0, plus, 0));
            EXPECT_EQ(Allocated(Cal().m_apMultiPscBuf), planes) << polynomial << " " << plus;
            EXPECT_EQ(Allocated(Cal().m_apRefBuf), refs) << polynomial << " " << plus;
            EXPECT_EQ(Cal().HeldBytes(), bytes) << polynomial << " " << plus;
        }
        // Asked to allocate anew, the same again: nothing left over from before.
        EXPECT_TRUE(Cam().AllocAndResetMultiPSCBuffers(1, 0, 0));
        // An unchanged total after a fresh allocation shows that the old planes were released and
        // not kept beside the new ones.
        EXPECT_EQ(Cal().HeldBytes(), bytes) << polynomial;
    }
}

TEST_F(CalibrationBanks, AResetThatReusesTheSlotsStaysInsideThem) {
    Write(CamCfg(26).Add({.id = DIR_PARAM, .buffers = {Words(4, 2048)}}));
    // Planes sized without dark columns; the same slots reset for settings with them.
    Make({.model = 26});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    const size_t samples = Cal().m_apMultiPscBuf[0].Count();
    // Changed only after the planes were sized. A reset that worked out its length from the
    // present settings, with 32 dark columns, could run past the end of the slots.
    Cam().m_Sensor.m_nCamProcLevel = 1;
    Cam().m_Sensor.m_nDarkCols = 32;
    // Argument 0 keeps the slots, so the length to fill has to come from the slots themselves.
    EXPECT_TRUE(Cam().AllocAndResetMultiPSCBuffers(0, 0, 0));
    EXPECT_EQ(Cal().m_apMultiPscBuf[0].Count(), samples);
    EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[8], 1.0f));

    // Planes of the polynomial layout (no references) reset as the three-parameter one.
    Make({.model = 26, .calibFmt2 = 1});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    ASSERT_EQ(Allocated(Cal().m_apRefBuf), 0u);
    // The settings now name the layout that has references, while none were allocated. The reset
    // must leave them absent and not write through empty slots.
    Cam().m_Sensor.m_bCalibFmt2 = 0;
    EXPECT_TRUE(Cam().AllocAndResetMultiPSCBuffers(0, 0, 0));
    EXPECT_EQ(Allocated(Cal().m_apRefBuf), 0u);
    EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[2], 1.0f));
}

TEST_F(CalibrationBanks, ThePlayerKeepsItsRecordingsPlanesWhenThePlusModeChanges) {
    // J10 layout on the raw-file player: one group of the recording's planes.
    Make({.model = 26, .interface = kInterfaceRawPlayer});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    // The player has its planes without any calibration file being written for it.
    ASSERT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, 1u);
    ASSERT_EQ(Allocated(Cal().m_apMultiPscBuf), 3u);
    EXPECT_EQ(Cal().m_apMultiPscBuf[0].Count(), RoundUpToCalibrationPage(kWidth * kHeight));
    // 1.5 is not the neutral value, so any reset would show.
    std::fill_n(Cal().m_apMultiPscBuf[1].Data(), Cal().m_apMultiPscBuf[1].Count(), 1.5f);  // the recording's
    _CAMERA_SETTINGS settings = Cam().m_Settings.m_CamFile.Settings;
    settings.bPlus = 1;
    // This flag is what makes RefreshSettings take the path for a changed plus mode. It is set by
    // hand, as no earlier step of the test does it.
    Cam().m_Control.m_bPlusChanged = 1;
    Cam().RefreshSettings(&settings);
    EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[1], 1.5f));
    EXPECT_EQ(Allocated(Cal().m_apMultiPscBuf), 3u);

    // A camera resets its planes.
    Write(CamCfg(26).Add({.id = DIR_PARAM, .buffers = {Words(4, 2048)}}));
    Make({.model = 26});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    std::fill_n(Cal().m_apMultiPscBuf[1].Data(), Cal().m_apMultiPscBuf[1].Count(), 1.5f);
    // Read again from the new camera, because Make has replaced the one the first copy came from.
    settings = Cam().m_Settings.m_CamFile.Settings;
    Cam().m_Control.m_bPlusChanged = 1;
    Cam().RefreshSettings(&settings);
    EXPECT_TRUE(AllAre(Cal().m_apMultiPscBuf[1], 1.0f));
}

TEST_F(CalibrationBanks, APlaneThatCannotBeAllocatedLeavesNoMultiPointCalibration) {
    Write(CamCfg(26).Add({.id = DIR_PARAM, .buffers = {Words(4, 2048)}}));
    Make({.model = 26});
    ASSERT_EQ(Cam().AllocCameraBuffers(), QV_ERR_NONE);
    // The bytes of all banks except the planes and references, which is exactly what has to remain
    // after the failure.
    const size_t before = Cal().HeldBytes() - HeldBytes(Cal().m_apMultiPscBuf) - HeldBytes(Cal().m_apRefBuf);
    {
        // Lets two allocations through and fails the next, so the failure comes partway, when
        // there is already something to undo. The braces end the failing before the checks run.
        qvtest::FailingAllocation fail(2);
        EXPECT_FALSE(Cam().AllocAndResetMultiPSCBuffers(1, 0, 0));
    }
    EXPECT_EQ(Allocated(Cal().m_apMultiPscBuf), 0u);
    EXPECT_EQ(Allocated(Cal().m_apRefBuf), 0u);
    // The flag has to fall together with the planes, or later code would take the empty slots for
    // a loaded calibration.
    EXPECT_EQ(Cam().m_Settings.m_CamFile.bCalibLoaded, 0u);
    EXPECT_EQ(Cal().HeldBytes(), before) << "the other banks stay";
}

// ---- Allocation failures at every step.

struct FailureCase {
    Unit unit;
    const char* what;
};

// Repeats the open and fails one allocation later in each round, until a round gets through
// without a failure. Every allocation of the open is thus the failing one once, and each time the
// outcome must be either a refusal with nothing held or a complete open.
TEST_F(CalibrationBanks, EveryAllocationThatFailsLeavesNothingHeld) {
    const uint32_t samples = kWidth * kHeight;
    const FailureCase cases[] = {
        {{.model = 9, .firmware = 112}, "backgrounds, both banks, gains, ADC rows"},
        {{.model = 19, .subModel = 1, .firmware = 146}, "multi-point planes and references"},
        {{.model = 3}, "byte frames and current-conditions slots"},
        {{.model = 26, .interface = kInterfaceRawPlayer}, "the player's frame and planes"},
    };
    for (const FailureCase& c : cases) {
        std::vector<Bytes> refs(4, Pattern(samples * 2, 1));
        std::vector<Bytes> params(6, Words(samples, 2048));
        Write(CamCfg(c.unit.model)
                  .Add({.id = DIR_BKG, .buffers = {Pattern(samples * 2, 2)}, .bits = 16})
                  .Add({.id = DIR_PSC, .buffers = {Pattern(samples * 2, 3)}, .bits = 16})
                  .Add({.id = DIR_REF, .buffers = refs, .bits = 16})
                  .Add({.id = DIR_PARAM, .buffers = params})
                  .Add({.id = DIR_ADC_OFFSET, .buffers = {Pattern(kWidth, 4)}}));
        WriteCur(CalFileBuilder::CurCfg(c.unit.model)
                     .Add({.id = DIR_CUR_BKG, .buffers = {Pattern(64, 5)}, .width = 4, .height = 8}));
        size_t failures = 0;
        for (long skip = 0;; ++skip) {
            // A new camera for every round, built outside the failing scope so that only
            // allocations made by AllocCameraBuffers are counted.
            Make(c.unit);
            QV_ERROR result = QV_ERR_NONE;
            bool failed = false;
            {
                qvtest::FailingAllocation fail(skip);
                result = Cam().AllocCameraBuffers();
                // Read inside the block, while the object that counts the allocations still
                // exists.
                failed = fail.Failed();
            }
            // No allocation was left to fail, so this round is an ordinary open and ends the loop,
            // which has no other limit.
            if (!failed) {
                EXPECT_EQ(result, QV_ERR_NONE) << c.what;
                break;
            }
            if (result == QV_ERR_NO_RESOURCES) {
                ++failures;
                EXPECT_EQ(Cal().HeldBytes(), 0u) << c.what << " allocation " << skip;
                // The active pointers refer into the released banks and must not outlive them.
                EXPECT_EQ(Cam().m_LastFrame.m_pActiveBkgBuf, nullptr) << c.what << " allocation " << skip;
                EXPECT_EQ(Cam().m_LastFrame.m_pActiveGainBuf, nullptr) << c.what << " allocation " << skip;
            } else {
                // A failure inside a file reader reads as a file without that section.
                EXPECT_EQ(result, QV_ERR_NONE) << c.what << " allocation " << skip;
            }
            Cal().ReleaseAll();  // what Close does
            EXPECT_EQ(Cal().HeldBytes(), 0u);
        }
        // Guards against an empty proof: without at least one refusal, the checks on released
        // memory would never have run.
        EXPECT_GT(failures, 0u) << c.what;
    }
}

// ---- Through Open and Close, with the J-family USB stub plug-in.

class CalibrationBanksAtOpen : public testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so no test opens a camera
        // without the plug-in.
        ASSERT_EQ(port_->LoadPortLibrary((qvtest::StubPluginDir() + "/QvPortJUSB.so").c_str()), 1);
    }
    void TearDown() override {
        // Some tests close the camera themselves, so it is closed here only if still open.
        if (camera_->IsOpen()) camera_->Close();
        camera_.reset();  // before its binding
    }
    // The record carries the fixture's serial number, so the camera looks for the files that the
    // test writes under that number.
    QV_ERROR Open(uint32_t model) {
        _QV_ENUMITEMEX record = qvtest::StubCamera(0x90001, serial_, model, kEthernet);
        return camera_->Open(&record, port_.get());
    }
    CalibrationStore& Cal() { return camera_->m_Cal; }

    const uint32_t serial_ = qvtest::TestSerial();
    CalFilesOfSerial files_{serial_};
    qvtest::StubPlugin stub_{"libQvPortJUSB.so"};
    std::unique_ptr<CXPort> port_ = std::make_unique<CXPort>();
    // Declared after port_ and so destroyed before it; the camera uses the port and must not
    // outlast it.
    std::unique_ptr<COrvCamera> camera_ = std::make_unique<COrvCamera>();
};

TEST_F(CalibrationBanksAtOpen, OpenLoadsTheCalibrationFileAndCloseFreesEveryBank) {
    ASSERT_EQ(Open(9), QV_ERR_NONE);
    // Count and size are taken from the camera and not written down here, so the test follows
    // whatever the stub reports for this model.
    const uint32_t frames = camera_->BKGFramesNumber();
    const uint32_t frameBytes = camera_->CalibrationBufferSize(1);
    // With zero frames the loops below would check nothing and still pass.
    ASSERT_GT(frames, 0u);
    EXPECT_EQ(Allocated(Cal().m_apBkgBuf), frames);
    EXPECT_TRUE(AllAre(Cal().m_apBkgBuf[0], uint16_t{0}));
    EXPECT_EQ(camera_->m_LastFrame.m_pActiveBkgBuf, Cal().m_apBkgBuf[0].Data());
    EXPECT_EQ(camera_->Close(), QV_ERR_NONE);
    EXPECT_EQ(Cal().HeldBytes(), 0u);

    std::vector<Bytes> backgrounds;
    for (uint32_t i = 0; i < frames; ++i) backgrounds.push_back(Pattern(frameBytes, 50 + i));
    CalFileBuilder::CamCfg(9, 0)
        .Add({.id = DIR_BKG, .buffers = backgrounds, .bits = 16})
        .WriteTo(qvtest::CamCfgPath(serial_));
    // A new object, so nothing of the first open can stand in for what the file has to supply.
    camera_ = std::make_unique<COrvCamera>();
    ASSERT_EQ(Open(9), QV_ERR_NONE);
    for (uint32_t i = 0; i < frames; ++i) EXPECT_TRUE(Holds(Cal().m_apBkgBuf[i], backgrounds[i])) << i;
    EXPECT_EQ(camera_->Close(), QV_ERR_NONE);
    EXPECT_EQ(Cal().HeldBytes(), 0u);
    EXPECT_EQ(camera_->m_LastFrame.m_pActiveBkgBuf, nullptr);
}

// Every allocation of the open failed in turn: the open either refuses with
// nothing held and the port closed, or (a failure inside a file reader) opens
// as without the file; Close then frees everything. Qv4 layout: 24 byte
// frames, 3 gain frames, 12 ADC rows of two bytes a column, 6 current slots.
TEST_F(CalibrationBanksAtOpen, AnOpenWhoseAllocationFailsLeavesNothingHeld) {
    const uint32_t model = 2;
    // A first open just to learn the buffer sizes that the file has to match. It is closed again
    // before the rounds start.
    ASSERT_EQ(Open(model), QV_ERR_NONE);
    const uint32_t frameBytes = camera_->CalibrationBufferSize(1);
    const uint32_t rowBytes = camera_->AdcOffsetRowBytes();
    camera_->Close();
    // A gain buffer has twice the bytes of a background here, because gains are 16-bit words and
    // the frames are bytes. Each section holds a single buffer, so the open also goes through the
    // repeating of short sections.
    CalFileBuilder::CamCfg(model, 0)
        .Add({.id = DIR_BKG, .buffers = {Pattern(frameBytes, 1)}, .bits = 8})
        .Add({.id = DIR_PSC, .buffers = {Pattern(2 * frameBytes, 2)}, .bits = 16})
        .Add({.id = DIR_ADC_OFFSET, .buffers = {Pattern(rowBytes, 3)}})
        .WriteTo(qvtest::CamCfgPath(serial_));

    size_t refused = 0;
    for (long skip = 0;; ++skip) {
        camera_ = std::make_unique<COrvCamera>();
        // Every round starts from a fresh stub, so what a broken-off open left in it cannot affect
        // the next one.
        stub_.Reset();
        QV_ERROR result = QV_ERR_NONE;
        bool failed = false;
        bool thrown = false;
        {
            qvtest::FailingAllocation fail(skip);
            // The exception is caught inside the failing scope, so the line that reads Failed() is
            // reached in either case.
            try {
                result = Open(model);
            } catch (const std::bad_alloc&) {
                thrown = true;
            }
            failed = fail.Failed();
        }
        if (!failed) {
            EXPECT_EQ(result, QV_ERR_NONE);
            break;
        }
        if (thrown) {
            // Thrown by a later step of the open, not by the banks (whose
            // failures are results): the camera object's owner disposes of it.
        } else if (result != QV_ERR_NONE) {
            ++refused;
            EXPECT_EQ(result, QV_ERR_NO_RESOURCES) << skip;
            EXPECT_FALSE(camera_->IsOpen()) << skip;
            // A refused open has to let go of the port as well, not just report itself as not
            // open.
            EXPECT_EQ(camera_->Port(), nullptr) << skip;
            EXPECT_EQ(Cal().HeldBytes(), 0u) << skip;
        } else {
            // An open that succeeded in spite of the failure must be as complete as any other, so
            // Close has to work and leave nothing.
            EXPECT_EQ(camera_->Close(), QV_ERR_NONE);
            EXPECT_EQ(Cal().HeldBytes(), 0u) << skip;
        }
        // Needed for the rounds that ended in an exception, where the camera may have been left
        // open; the other two outcomes have closed it by now.
        if (camera_->IsOpen()) camera_->Close();
    }
    // At least one round must have ended in a refusal, otherwise the checks of that branch were
    // never reached.
    EXPECT_GT(refused, 0u);
}

}  // namespace
