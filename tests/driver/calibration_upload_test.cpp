// Calibration buffers an application uploads into a camera object: each type
// lands in its own bank, other types change nothing, every argument is checked
// before anything changes, uploads of the upside-down sensor are turned, and a
// save writes the bank of the type (completed first on the cameras that read
// full groups) into the camera's CamCfg file in the test's own HOME, or fails
// with QV_ERR_FAILED.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "Pixform.h"
#include "QvCalibrationFiles.h"
#include "calibration/calibration_layout.h"
#include "camera/models/sensor_types.h"
#include "camera/roi_j6.h"
#include "tests/driver/failing_allocation.h"
#include "tests/support/cal_file_builder.h"
#include "tests/support/camera_object_fixture.h"

namespace {

// Every camera here has a maximum of 16 x 8 and 32 dark columns: frames of
// (16 + 32) x 8 = 384 samples with camera-side processing.
constexpr uint32_t kUpW = 16;
constexpr uint32_t kUpH = 8;
constexpr uint32_t kUpDark = 32;
constexpr uint32_t kUpSamples = (kUpW + kUpDark) * kUpH;

constexpr uint32_t kTypeBackground = 0;
constexpr uint32_t kTypeReferences = 2;
constexpr uint32_t kTypeParameters = 3;
constexpr uint32_t kTypePolynomial = 4;

class UploadCamera {
public:
    UploadCamera(uint32_t model, uint32_t firmware, uint32_t procLevel, uint32_t subModel = 0)
        : fixture_(model, kUpW, kUpH) {
        COrvCamera& c = Cam();
        c.m_Id.m_nFirmware = firmware;
        c.m_Id.m_nSubModel = subModel;
        c.m_Id.m_nSerialNo = serial;
        c.m_Id.m_nHwRevision = 1;
        c.m_Sensor.m_nCamProcLevel = procLevel;
        c.m_Sensor.m_nDarkCols = kUpDark;
        fixture_.Resolve();
    }
    ~UploadCamera() {
        if (Cam().m_Imaging.m_hImg != nullptr) ImgClose(Cam().m_Imaging.m_hImg);
    }
    UploadCamera(const UploadCamera&) = delete;
    UploadCamera& operator=(const UploadCamera&) = delete;

    COrvCamera& Cam() { return fixture_.cam; }
    CalibrationStore& Cal() { return fixture_.cam.m_Cal; }
    _CAMERA_FILE& File() { return fixture_.File(); }
    void Resolve() { fixture_.Resolve(); }
    void OpenImage() { ASSERT_EQ(ImgOpen(&Cam().m_Imaging.m_hImg), 1); }

    // `count` slots of a bank, `samples` each, slot k holding k + 1 + 100 x (sample index).
    template <typename T, size_t N>
    static void Fill(std::array<BufferSlot<T>, N>& bank, uint32_t count, size_t samples) {
        for (uint32_t k = 0; k < count; ++k) {
            ASSERT_TRUE(bank[k].Allocate(samples));
            for (size_t i = 0; i < samples; ++i) bank[k].Data()[i] = static_cast<T>(k + 1 + 100 * (i % 7));
        }
    }
    void FillBackgrounds(uint32_t count, size_t samples = kUpSamples) { Fill(Cal().m_apBkgBuf, count, samples); }
    void FillReferences(uint32_t count, size_t samples = kUpSamples) { Fill(Cal().m_apRefBuf, count, samples); }
    void FillPlanes(uint32_t count, size_t samples = kUpSamples) { Fill(Cal().m_apMultiPscBuf, count, samples); }

    QV_ERROR Upload(uint32_t type, uint32_t index, uint32_t byteSize, int32_t save, int32_t secondBank,
                    const void* data) {
        return Cam().LoadCalibrationBuffer(type, index, byteSize, save, secondBank, const_cast<void*>(data));
    }

    std::vector<_CCF_DIR> Sections() const {
        std::vector<_CCF_DIR> dirs(32);
        dirs.resize(static_cast<size_t>(std::max(0, GetCamCfgFileDirs(serial, dirs.data(), 32))));
        return dirs;
    }
    bool FileWritten() const { return qvtest::FileExists(qvtest::CamCfgPath(serial)); }

    const uint32_t serial = qvtest::TestSerial();

private:
    qvtest::CalFilesOfSerial files_{serial};
    qvtest::CameraObjectFixture fixture_;
};

// Every byte the banks hold, slot by slot, and the word the upload may set.
struct StoreSnapshot {
    std::vector<std::vector<uint8_t>> slots;
    size_t held = 0;
    uint32_t calibLoaded = 0;
    friend bool operator==(const StoreSnapshot&, const StoreSnapshot&) = default;
};

template <typename T, size_t N>
void Snap(StoreSnapshot& snap, const std::array<BufferSlot<T>, N>& bank) {
    for (const BufferSlot<T>& slot : bank) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(slot.Data());
        snap.slots.emplace_back(bytes, bytes + slot.Bytes());
    }
}

StoreSnapshot Snapshot(UploadCamera& camera) {
    StoreSnapshot snap;
    Snap(snap, camera.Cal().m_apBkgBuf);
    Snap(snap, camera.Cal().m_apRefBuf);
    Snap(snap, camera.Cal().m_apMultiPscBuf);
    snap.held = camera.Cal().HeldBytes();
    snap.calibLoaded = camera.File().bCalibLoaded;
    return snap;
}

std::vector<uint8_t> Bytes(size_t count, uint8_t seed) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 3 * i);
    return bytes;
}

template <typename T>
std::vector<uint8_t> SlotBytes(const BufferSlot<T>& slot) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(slot.Data());
    return {bytes, bytes + slot.Bytes()};
}

TEST(CalibrationUpload, TypesWithoutABankChangeNothing) {
    UploadCamera camera(33, 180, 1);
    camera.FillBackgrounds(2);
    camera.FillReferences(2);
    camera.FillPlanes(2);
    const StoreSnapshot before = Snapshot(camera);
    const std::vector<uint8_t> data = Bytes(64, 9);
    for (uint32_t type : {1u, 5u, 100u}) {
        EXPECT_EQ(camera.Upload(type, 0, 64, 1, 0, data.data()), QV_ERR_NONE) << type;
        EXPECT_EQ(camera.Upload(type, 0, 64, 1, 0, nullptr), QV_ERR_NONE) << type;
    }
    EXPECT_EQ(Snapshot(camera), before);
    EXPECT_FALSE(camera.FileWritten());
}

TEST(CalibrationUpload, EachTypeGoesToItsBankWithItsDebugLine) {
    struct Case {
        uint32_t type, index, byteSize;
        const char* line;
        uint32_t calibLoaded;
    };
    // The reference upload begins with the bytes 07 08: the word 2055.
    const Case cases[] = {
        {kTypeBackground, 2, 100, "Write Noise buf 2\n", 0},
        {kTypeReferences, 3, 200, "Write Ref buf 3 - Value: 2055\n", 1},
        {kTypeParameters, 1, 300, "Write Par buf 1\n", 1},
        {kTypePolynomial, 5, kUpSamples * 4, "Write Par buf 5\n", 1},
    };
    for (const Case& c : cases) {
        UploadCamera camera(33, 180, 1);
        camera.FillBackgrounds(4);
        camera.FillReferences(6);
        camera.FillPlanes(6);
        const StoreSnapshot before = Snapshot(camera);
        std::vector<uint8_t> data = Bytes(c.byteSize, 1);
        if (c.type == kTypeReferences) data[0] = 0x07, data[1] = 0x08;
        testing::internal::CaptureStderr();
        ASSERT_EQ(camera.Upload(c.type, c.index, c.byteSize, 0, 0, data.data()), QV_ERR_NONE) << c.line;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);

        // The first byteSize bytes of the slot are the data, the rest as it was.
        std::vector<uint8_t> slot;
        size_t snapshotIndex = c.index;
        if (c.type == kTypeBackground) slot = SlotBytes(camera.Cal().m_apBkgBuf[c.index]);
        if (c.type == kTypeReferences) {
            slot = SlotBytes(camera.Cal().m_apRefBuf[c.index]);
            snapshotIndex += kCalSlots;
        }
        if (c.type == kTypeParameters || c.type == kTypePolynomial) {
            slot = SlotBytes(camera.Cal().m_apMultiPscBuf[c.index]);
            snapshotIndex += kCalSlots + kMultiPointSlots;
        }
        std::vector<uint8_t> expected = before.slots[snapshotIndex];
        std::copy(data.begin(), data.end(), expected.begin());
        EXPECT_EQ(slot, expected) << c.line;
        EXPECT_EQ(camera.File().bCalibLoaded, c.calibLoaded) << c.line;
        EXPECT_FALSE(camera.FileWritten());
        // Nothing else moved.
        StoreSnapshot after = Snapshot(camera);
        after.slots[snapshotIndex] = before.slots[snapshotIndex];
        after.calibLoaded = before.calibLoaded;
        EXPECT_EQ(after, before) << c.line;
    }
}

TEST(CalibrationUpload, EveryArgumentIsCheckedBeforeAnythingChanges) {
    struct Case {
        const char* what;
        uint32_t model, firmware, sensorType;
        uint32_t type, index, byteSize;
        bool nullData;
        bool multiPointAllocated = true;
    };
    constexpr uint32_t kSlotBytes16 = kUpSamples * 2;
    constexpr uint32_t kSlotBytes32 = kUpSamples * 4;
    constexpr uint32_t kFrameBytes16 = kUpW * kUpH * 2;
    const Case cases[] = {
        {"background, data null", 33, 180, 0, kTypeBackground, 0, 16, true},
        {"references, data null", 33, 180, 0, kTypeReferences, 0, 16, true},
        {"polynomial, data null", 33, 180, 0, kTypePolynomial, 0, 16, true},
        {"background past the 128 slots", 33, 180, 0, kTypeBackground, 128, 16, false},
        {"background slot not allocated", 33, 180, 0, kTypeBackground, 4, 16, false},
        {"background larger than its slot", 33, 180, 0, kTypeBackground, 1, kSlotBytes16 + 1, false},
        {"reference past the 60 slots", 33, 180, 0, kTypeReferences, 60, 16, false},
        {"reference slot not allocated", 33, 180, 0, kTypeReferences, 6, 16, false},
        {"reference larger than its slot", 33, 180, 0, kTypeReferences, 5, kSlotBytes16 + 2, false},
        {"parameter plane not allocated", 33, 180, 0, kTypeParameters, 6, 16, false},
        {"polynomial plane larger than its slot", 33, 180, 0, kTypePolynomial, 0, kSlotBytes32 + 1, false},
        {"index far past the slots", 33, 180, 0, kTypeParameters, 0xFFFFFFFFu, 16, false},
        // A turned upload reads the whole frame: a shorter buffer is refused.
        {"turned reference shorter than the frame", 27, 195, kSensorZ9, kTypeReferences, 0, kFrameBytes16 - 2, false},
        {"turned plane shorter than the frame", 27, 195, kSensorZ9, kTypeParameters, 0, 16, false},
        {"turned polynomial plane shorter than the frame", 27, 195, kSensorZ9, kTypePolynomial, 0, kUpW * kUpH * 4 - 1,
         false},
        // Without multi-point buffers the upload is judged by what their
        // allocation would make: nothing is allocated for a refused one.
        {"reference far past the buffers to come", 33, 150, 0, kTypeReferences, 59, 16, false, false},
        {"plane far past the buffers to come", 33, 150, 0, kTypeParameters, 59, 16, false, false},
    };
    for (const Case& c : cases) {
        UploadCamera camera(c.model, c.firmware, 1);
        camera.Cam().m_Id.m_nSensorType = c.sensorType;
        camera.OpenImage();
        camera.FillBackgrounds(4);
        if (c.multiPointAllocated) {
            camera.FillReferences(6);
            camera.FillPlanes(6);
        }
        const StoreSnapshot before = Snapshot(camera);
        const std::vector<uint8_t> data = Bytes(kSlotBytes32 + 8, 5);
        for (int32_t save : {0, 1})
            EXPECT_EQ(camera.Upload(c.type, c.index, c.byteSize, save, 0, c.nullData ? nullptr : data.data()),
                      QV_ERR_BAD_PARAMETER)
                << c.what;
        EXPECT_EQ(Snapshot(camera), before) << c.what;
        EXPECT_FALSE(camera.FileWritten()) << c.what;
    }
}

TEST(CalibrationUpload, TheUpsideDownSensorTurnsUploadsUpToFirmware195) {
    constexpr size_t kPixels = kUpW * kUpH;
    std::vector<uint16_t> words(kPixels);
    std::iota(words.begin(), words.end(), uint16_t{1});
    std::vector<float> planes(kPixels);
    std::iota(planes.begin(), planes.end(), 0.5f);

    std::vector<uint16_t> turnedWords(words.rbegin(), words.rend());
    std::copy_n(words.begin(), 4, turnedWords.begin());  // the leading words stay as sent
    const std::vector<float> turnedPlanes(planes.rbegin(), planes.rend());

    for (uint32_t firmware : {195u, 196u}) {
        UploadCamera camera(27, firmware, 1);
        camera.Cam().m_Id.m_nSensorType = kSensorZ9;
        camera.OpenImage();
        camera.FillReferences(2);
        camera.FillPlanes(2);
        ASSERT_EQ(camera.Upload(kTypeReferences, 1, kPixels * 2, 0, 0, words.data()), QV_ERR_NONE);
        ASSERT_EQ(camera.Upload(kTypeParameters, 1, kPixels * 4, 0, 0, planes.data()), QV_ERR_NONE);
        ASSERT_EQ(camera.Upload(kTypePolynomial, 0, kPixels * 4, 0, 0, planes.data()), QV_ERR_NONE);
        const auto ref = camera.Cal().m_apRefBuf[1].Span();
        const auto param = camera.Cal().m_apMultiPscBuf[1].Span();
        const auto poly = camera.Cal().m_apMultiPscBuf[0].Span();
        const std::vector<uint16_t> refFrame(ref.begin(), ref.begin() + kPixels);
        const std::vector<float> paramFrame(param.begin(), param.begin() + kPixels);
        const std::vector<float> polyFrame(poly.begin(), poly.begin() + kPixels);
        EXPECT_EQ(refFrame, firmware == 195 ? turnedWords : words) << firmware;
        EXPECT_EQ(paramFrame, firmware == 195 ? turnedPlanes : planes) << firmware;
        EXPECT_EQ(polyFrame, firmware == 195 ? turnedPlanes : planes) << firmware;
        // Past the frame the slots keep what they held.
        EXPECT_EQ(ref[kPixels], static_cast<uint16_t>(2 + 100 * (kPixels % 7)));
        EXPECT_EQ(param[kPixels], static_cast<float>(2 + 100 * (kPixels % 7)));
    }
    // Backgrounds are never turned.
    UploadCamera camera(27, 195, 1);
    camera.Cam().m_Id.m_nSensorType = kSensorZ9;
    camera.OpenImage();
    camera.FillBackgrounds(1);
    ASSERT_EQ(camera.Upload(kTypeBackground, 0, kPixels * 2, 0, 0, words.data()), QV_ERR_NONE);
    const auto bkg = camera.Cal().m_apBkgBuf[0].Span();
    EXPECT_EQ(std::vector<uint16_t>(bkg.begin(), bkg.begin() + kPixels), words);
}

TEST(CalibrationUpload, SavingReferencesOfFifteenGroupsFillsThreeBands) {
    // Code 33, firmware 180, processing level 1: 15 groups of two references,
    // uploaded as pairs 0-2 in buffers 0-5 and saved as 30 buffers of
    // (32 + 16) x 8 x 2 = 768 bytes, 10-bit samples.
    UploadCamera camera(33, 180, 1);
    camera.FillReferences(45);
    camera.FillPlanes(45);
    for (uint32_t k = 6; k < 45; ++k) std::fill_n(camera.Cal().m_apRefBuf[k].Data(), kUpSamples, uint16_t{0});
    std::vector<std::vector<uint16_t>> pairs;
    for (uint16_t k = 0; k < 6; ++k) pairs.emplace_back(kUpW * kUpH, static_cast<uint16_t>(500 + k));
    for (uint32_t k = 0; k < 5; ++k)
        ASSERT_EQ(camera.Upload(kTypeReferences, k, kUpW * kUpH * 2, 0, 0, pairs[k].data()), QV_ERR_NONE);
    testing::internal::CaptureStderr();
    ASSERT_EQ(camera.Upload(kTypeReferences, 5, kUpW * kUpH * 2, 1, 0, pairs[5].data()), QV_ERR_NONE);
    const std::string lines = testing::internal::GetCapturedStderr();

    for (const char* line : {"Write Ref buf 5 - Value: 505\n", "PSC R Copy 0 to 2\n", "PSC R Copy 1 to 9\n",
                             "PSC R Copy 10 to 12\n", "PSC R Copy 21 to 29\n", "Save 15 ref buffers\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;
    EXPECT_EQ(lines.find("PSC R Copy 2 to 10"), std::string::npos);  // opening a band is not announced
    EXPECT_EQ(lines.find("PSC R Copy 0 to 10"), std::string::npos);

    // Buffer k of band b holds pair b's buffer k mod 2 (widened in its rows);
    // buffers from 30 on stay empty.
    for (uint32_t k = 0; k < 30; ++k) {
        const uint16_t expected = static_cast<uint16_t>(500 + 2 * (k / 10) + k % 2);
        const uint16_t* slot = camera.Cal().m_apRefBuf[k].Data();
        EXPECT_EQ(slot[kUpSamples - 1], expected) << k;
    }
    EXPECT_EQ(camera.Cal().m_apRefBuf[30].Data()[kUpSamples - 1], 0);

    const std::vector<_CCF_DIR> dirs = camera.Sections();
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].nId, static_cast<uint32_t>(DIR_REF));
    EXPECT_EQ(dirs[0].nBufCount, 30u);
    EXPECT_EQ(dirs[0].nBits, 10u);
    EXPECT_EQ(dirs[0].nBufBytes, 768u * 10 / 16);
    // What the file holds is what the banks hold.
    std::vector<uint16_t> stored(kUpSamples);
    ASSERT_EQ(ReadCamCfgFrame(camera.serial, DIR_REF, 21, kUpSamples * 2, stored.data()), 1);
    EXPECT_EQ(stored, std::vector<uint16_t>(camera.Cal().m_apRefBuf[21].Data(),
                                            camera.Cal().m_apRefBuf[21].Data() + kUpSamples));
}

TEST(CalibrationUpload, SavingEachTypeWritesItsSection) {
    struct Case {
        const char* what;
        uint32_t model, firmware, procLevel;
        uint32_t type;
        int32_t secondBank;
        uint32_t id, count, bits, bufBytes;
        const char* line;
    };
    // Code 27 (3 groups, 3 backgrounds, 10-bit): no replication. Stored sizes:
    // 10-bit samples 10/16 of the bytes, parameters 16-bit words for floats.
    constexpr uint32_t kFrame16 = kUpSamples * 2;  // 768
    constexpr uint32_t kFrame32 = kUpSamples * 4;  // 1536
    const Case cases[] = {
        {"backgrounds", 27, 200, 1, kTypeBackground, 0, DIR_BKG, 3, 10, kFrame16 * 10 / 16, nullptr},
        {"backgrounds, second bank", 27, 200, 1, kTypeBackground, 1, DIR_BKG2, 3, 10, kFrame16 * 10 / 16, nullptr},
        {"references", 27, 200, 1, kTypeReferences, 0, DIR_REF, 6, 10, kFrame16 * 10 / 16, "Save 3 ref buffers\n"},
        {"references, second bank", 27, 200, 1, kTypeReferences, 1, DIR_REF2, 6, 10, kFrame16 / 2 * 10 / 16,
         "Save 3 ref buffers\n"},
        {"parameters", 27, 200, 1, kTypeParameters, 0, DIR_PARAM, 9, 16, kFrame32 / 2, "Save 12 par buffers\n"},
        {"parameters, second bank", 27, 200, 1, kTypeParameters, 1, DIR_PARAM2, 9, 16, kFrame32 / 4,
         "Save 12 par buffers\n"},
        {"polynomial", 27, 200, 1, kTypePolynomial, 0, DIR_POLY, 12, 16, kFrame32 / 2, "Save 12 polyn buffers\n"},
        // One polynomial section for both banks, with half the bytes.
        {"polynomial, second bank", 27, 200, 1, kTypePolynomial, 1, DIR_POLY, 12, 16, kFrame32 / 4,
         "Save 12 polyn buffers\n"},
    };
    for (const Case& c : cases) {
        UploadCamera camera(c.model, c.firmware, c.procLevel);
        camera.FillBackgrounds(3);
        camera.FillReferences(9);
        camera.FillPlanes(12);
        const std::vector<uint8_t> data(64, 0);
        testing::internal::CaptureStderr();
        ASSERT_EQ(camera.Upload(c.type, 0, 64, 1, c.secondBank, data.data()), QV_ERR_NONE) << c.what;
        const std::string lines = testing::internal::GetCapturedStderr();
        if (c.line != nullptr) {
            EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << ": " << lines;
        }
        const std::vector<_CCF_DIR> dirs = camera.Sections();
        ASSERT_EQ(dirs.size(), 1u) << c.what;
        EXPECT_EQ(dirs[0].nId, c.id) << c.what;
        EXPECT_EQ(dirs[0].nBufCount, c.count) << c.what;
        EXPECT_EQ(dirs[0].nBits, c.bits) << c.what;
        EXPECT_EQ(dirs[0].nBufBytes, c.bufBytes) << c.what;
        EXPECT_EQ(dirs[0].nSizeCount, 0u) << c.what;
    }
}

TEST(CalibrationUpload, WithoutProcessingTheSavedBuffersAreAsLongAsTheUpload) {
    // Processing level 0, not replicating: references and parameters are saved
    // at the uploaded byte size.
    UploadCamera camera(27, 200, 0);
    camera.FillReferences(6);
    camera.FillPlanes(9);
    const std::vector<uint8_t> data(200, 0);
    ASSERT_EQ(camera.Upload(kTypeReferences, 0, 200, 1, 0, data.data()), QV_ERR_NONE);
    ASSERT_EQ(camera.Upload(kTypeParameters, 0, 200, 1, 1, data.data()), QV_ERR_NONE);
    const std::vector<_CCF_DIR> dirs = camera.Sections();
    ASSERT_EQ(dirs.size(), 2u);
    EXPECT_EQ(dirs[0].nId, static_cast<uint32_t>(DIR_REF));
    EXPECT_EQ(dirs[0].nBufBytes, 200u * 10 / 16);
    EXPECT_EQ(dirs[1].nId, static_cast<uint32_t>(DIR_PARAM2));
    EXPECT_EQ(dirs[1].nBufBytes, 100u);
}

TEST(CalibrationUpload, PolynomialReplicationStaysInsideThePlanes) {
    // Code 33 at firmware 150 with processing keeps 5 groups: 20 planes, while
    // the copies of groups 0-6 reach plane 55. Planes 20 and above are not
    // there: their copies are skipped, the rest made and announced.
    UploadCamera camera(33, 150, 1);
    camera.FillPlanes(20);
    const std::vector<float> plane(kUpW * kUpH, 2.5f);
    testing::internal::CaptureStderr();
    ASSERT_EQ(camera.Upload(kTypePolynomial, 8, kUpW * kUpH * 4, 1, 0, plane.data()), QV_ERR_NONE);
    const std::string lines = testing::internal::GetCapturedStderr();
    for (const char* line : {"PSC F Copy 0 to 4\n", "PSC F Copy 11 to 15\n", "Save 20 polyn buffers\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line;
    for (const char* line : {"PSC F Copy 16 to 20", "PSC F Copy 19 to 23", "PSC F Copy 51 to 55"})
        EXPECT_EQ(lines.find(line), std::string::npos) << line;
    for (uint32_t k = 20; k < kMultiPointSlots; ++k) EXPECT_TRUE(camera.Cal().m_apMultiPscBuf[k].Empty()) << k;
    // Plane 8 (group 2, widened by its 32 columns) went into plane 12.
    EXPECT_EQ(SlotBytes(camera.Cal().m_apMultiPscBuf[12]), SlotBytes(camera.Cal().m_apMultiPscBuf[8]));
    EXPECT_EQ(camera.Cal().m_apMultiPscBuf[12].Data()[kUpDark], 2.5f);
    const std::vector<_CCF_DIR> dirs = camera.Sections();
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].nId, static_cast<uint32_t>(DIR_POLY));
    EXPECT_EQ(dirs[0].nBufCount, 20u);
}

TEST(CalibrationUpload, AFailedSaveIsReported) {
    const std::vector<uint8_t> data(64, 1);
    {
        // The file cannot be written: its name is taken by a folder.
        UploadCamera camera(27, 200, 1);
        camera.FillBackgrounds(3);
        std::filesystem::create_directory(qvtest::CamCfgPath(camera.serial));
        EXPECT_EQ(camera.Upload(kTypeBackground, 1, 64, 1, 0, data.data()), QV_ERR_FAILED);
        // The buffer itself was taken.
        const std::vector<uint8_t> slot = SlotBytes(camera.Cal().m_apBkgBuf[1]);
        EXPECT_EQ(std::vector<uint8_t>(slot.begin(), slot.begin() + 64), data);
        std::filesystem::remove(qvtest::CamCfgPath(camera.serial));
    }
    {
        // A bank the save reads is not all there: 3 backgrounds kept, 1 allocated.
        UploadCamera camera(27, 200, 1);
        camera.FillBackgrounds(1);
        EXPECT_EQ(camera.Upload(kTypeBackground, 0, 64, 1, 0, data.data()), QV_ERR_FAILED);
        EXPECT_FALSE(camera.FileWritten());
    }
}

TEST(CalibrationUpload, WithoutProcessingThePolynomialPlanesSaveTheFrameWithoutDarkColumns) {
    // Processing level 0: the planes hold width x height samples, so the save
    // takes that many, not a frame with dark columns that would read past them.
    UploadCamera camera(27, 200, 0);
    camera.FillPlanes(12, kUpW * kUpH);
    const std::vector<uint8_t> data(64, 0);
    ASSERT_EQ(camera.Upload(kTypePolynomial, 0, 64, 1, 0, data.data()), QV_ERR_NONE);
    const std::vector<_CCF_DIR> dirs = camera.Sections();
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].nId, uint32_t{DIR_POLY});
    EXPECT_EQ(dirs[0].nBufCount, 12u);
    EXPECT_EQ(dirs[0].nBufBytes, kUpW * kUpH * 4 / 2);  // floats stored as 16-bit words
}

TEST(CalibrationUpload, J6BackgroundsAreSavedWithTheirWindowSizes) {
    // Code 21 of the old generation keeps 99 backgrounds, each of the size of
    // its window; the section carries their size table.
    qvtest::CameraObjectFixture fixture(21, 1504, 1128);
    COrvCamera& camera = fixture.cam;
    const uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files(serial);
    camera.m_Id.m_nSerialNo = serial;
    fixture.Resolve();
    std::array<uint32_t, kJ6RoiSizeSlots> sizes{};
    J6InitROISizeArray(0, sizes);
    for (uint32_t k = 0; k < 99; ++k) ASSERT_TRUE(camera.m_Cal.m_apBkgBuf[k].Allocate(sizes[k] / 2));
    const std::vector<uint8_t> data(64, 3);
    testing::internal::CaptureStderr();
    ASSERT_EQ(camera.LoadCalibrationBuffer(kTypeBackground, 7, 64, 1, 0, const_cast<uint8_t*>(data.data())),
              QV_ERR_NONE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Write Noise buf 7\n");
    EXPECT_EQ(camera.m_Settings.m_CamFile.bCalibLoaded, 1u);
    std::vector<_CCF_DIR> dirs(4);
    ASSERT_EQ(GetCamCfgFileDirs(serial, dirs.data(), 4), 1);
    EXPECT_EQ(dirs[0].nId, static_cast<uint32_t>(DIR_BKG));
    EXPECT_EQ(dirs[0].nBufCount, 99u);
    EXPECT_EQ(dirs[0].nSizeCount, 99u);
    EXPECT_EQ(dirs[0].nBits, 12u);
    EXPECT_EQ(dirs[0].nBufBytes, 1504u * 1128 * 2 * 12 / 16);  // the largest window: the whole sensor
    std::vector<uint16_t> back(sizes[7] / 2);
    ASSERT_EQ(ReadCamCfgFrame(serial, DIR_BKG, 7, sizes[7], back.data()), 1);
    EXPECT_EQ(
        std::vector<uint8_t>(reinterpret_cast<uint8_t*>(back.data()), reinterpret_cast<uint8_t*>(back.data()) + 64),
        std::vector<uint8_t>(64, 3));
}

// The multi-point buffers the camera's allocation would make for its current
// settings. Until that allocation is built in this tree there are none, and the
// tests of an upload that allocates first have nothing to look at.
MultiPointBuffers PlannedMultiPoint(UploadCamera& camera) {
    const CameraView view = camera.Cam().View();
    return MultiPointLayout(CalibrationView{view, camera.Cam().m_Sensor.m_nCamProcLevel},
                            camera.Cam().m_Sensor.m_bCalibFmt2 != 0, false);
}

TEST(CalibrationUpload, WithoutMultiPointBuffersTheUploadAllocatesThemFirst) {
    // Code 33, firmware 180, processing level 1: 15 groups of three planes and
    // three references, each of (16 + 32) x 8 samples.
    UploadCamera camera(33, 180, 1);
    const MultiPointBuffers planned = PlannedMultiPoint(camera);
    if (planned.planes == 0) GTEST_SKIP() << "the multi-point buffers' allocation is not built in this tree";
    ASSERT_EQ(planned.references, 45u);
    ASSERT_EQ(planned.samples, kUpSamples);

    std::vector<uint16_t> frame(kUpSamples, 321);
    ASSERT_EQ(camera.Upload(kTypeReferences, 44, kUpSamples * 2, 0, 0, frame.data()), QV_ERR_NONE);
    for (uint32_t k = 0; k < 45; ++k) {
        ASSERT_EQ(camera.Cal().m_apRefBuf[k].Count(), kUpSamples) << k;
        ASSERT_EQ(camera.Cal().m_apMultiPscBuf[k].Count(), kUpSamples) << k;
    }
    EXPECT_TRUE(camera.Cal().m_apRefBuf[45].Empty());
    const auto uploaded = camera.Cal().m_apRefBuf[44].Span();
    EXPECT_EQ(std::vector<uint16_t>(uploaded.begin(), uploaded.end()), frame);
    EXPECT_EQ(camera.File().bCalibLoaded, 1u);

    // A later upload finds them there: a parameter plane past them is refused.
    const std::vector<float> plane(kUpSamples, 2.0f);
    EXPECT_EQ(camera.Upload(kTypeParameters, 45, kUpSamples * 4, 0, 0, plane.data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(camera.Upload(kTypeParameters, 44, kUpSamples * 4 + 4, 0, 0, plane.data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(camera.Upload(kTypeParameters, 44, kUpSamples * 4, 0, 0, plane.data()), QV_ERR_NONE);
}

TEST(CalibrationUpload, UploadsTheAllocationWillNotTakeAreRefusedBeforeIt) {
    UploadCamera camera(33, 180, 1);
    const MultiPointBuffers planned = PlannedMultiPoint(camera);
    if (planned.planes == 0) GTEST_SKIP() << "the multi-point buffers' allocation is not built in this tree";
    const std::vector<uint8_t> data(kUpSamples * 4 + 4, 1);
    // Past the 45 references and planes, or larger than their frames.
    EXPECT_EQ(camera.Upload(kTypeReferences, 45, 16, 1, 0, data.data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(camera.Upload(kTypeParameters, 0, kUpSamples * 4 + 1, 1, 0, data.data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(camera.Upload(kTypeReferences, 0, kUpSamples * 2 + 1, 1, 0, data.data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(camera.Cal().HeldBytes(), 0u);
    EXPECT_EQ(camera.File().bCalibLoaded, 0u);
    EXPECT_FALSE(camera.FileWritten());

    // The polynomial layout keeps no references at all.
    camera.Cam().m_Sensor.m_bCalibFmt2 = 1;
    EXPECT_EQ(camera.Upload(kTypeReferences, 0, 16, 0, 0, data.data()), QV_ERR_BAD_PARAMETER);
    EXPECT_EQ(camera.Cal().HeldBytes(), 0u);
}

TEST(CalibrationUpload, BuffersThatCannotBeAllocatedAreReported) {
    if (UploadCamera probe(33, 180, 1); PlannedMultiPoint(probe).planes == 0)
        GTEST_SKIP() << "the multi-point buffers' allocation is not built in this tree";
    const std::vector<uint16_t> frame(kUpSamples, 7);
    // Each allocation of the upload failed in turn: a buffer that cannot be had
    // gives QV_ERR_NO_RESOURCES with nothing held; a failure inside the file's
    // reading leaves the buffers neutral and the upload goes on.
    int refused = 0;
    for (long skip = 0;; ++skip) {
        UploadCamera camera(33, 180, 1);
        QV_ERROR result;
        bool failed;
        {
            qvtest::FailingAllocation failing(skip);
            result = camera.Upload(kTypeReferences, 3, kUpSamples * 2, 0, 0, frame.data());
            failed = failing.Failed();
        }
        if (result == QV_ERR_NO_RESOURCES) {
            ++refused;
            EXPECT_TRUE(failed) << skip;
            EXPECT_EQ(camera.Cal().HeldBytes(), 0u) << skip;
            EXPECT_EQ(camera.File().bCalibLoaded, 0u) << skip;
        } else {
            ASSERT_EQ(result, QV_ERR_NONE) << skip;
            EXPECT_EQ(camera.Cal().m_apRefBuf[3].Data()[0], 7u) << skip;
        }
        if (!failed) break;
        ASSERT_LT(skip, 1000);
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
