// The calibration a player keeps beside what it plays, read into the banks the
// camera allocated for the player: the argument lists of the port's read on
// the raw-file and flash-file players (a port that records them and fills the
// planes as told, so a size that does not fit its slot overruns it), the host
// calibration file standing in for a recording without one, and recordings
// read back through the raw-file player: one the generator wrote, and one a
// download wrote from a camera's banks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "QvCalibrationFiles.h"
#include "camera/j6_periods.h"
#include "driver/camera_object/player_calibration.h"
#include "driver/link_settings.h"
#include "tests/recordings/download_support.h"
#include "tests/support/cal_file_builder.h"

namespace qvtest {
namespace {

constexpr uint32_t kRawPlayer = 4;
constexpr uint32_t kFlashPlayer = 3;
constexpr uint32_t kCapsOwnCalibrationBits = 0x4200;
constexpr uint32_t kWidth = 64, kHeight = 48, kPixels = kWidth * kHeight;  // 3072 pixels
constexpr uint8_t kFilled = 0xA7;  // what the recording port writes into a plane

using PlaneList = std::array<uint16_t*, 128>;

// The port's calibration read, recorded. It fills the planes as a player's
// reader does: the raw-file player's file order (the first background, then
// two more planes and three twice as long when all five are given, else the
// first gain plane), the flash-file player every plane it is handed.
struct RecordingPort {
    struct Call {
        PlaneList backgrounds{};
        uint32_t backgroundBytes = 0, backgroundCount = 0;
        PlaneList gains{};
        uint32_t gainBytes = 0, gainCount = 0, option = 0;
    };
    CXPort port;
    std::vector<Call> calls;
    int32_t result = 0;
    std::optional<uint32_t> plus;  // QVP_PLUS; unset: the port does not answer
    bool flashPlayer = false;

    static RecordingPort& Of(PO_HANDLE h) { return *reinterpret_cast<RecordingPort*>(h); }
    RecordingPort() {
        PortEntryTable t;
        t.PoGetPortParameter = [](PO_HANDLE h, QV_PARAM id, uint32_t* value) -> int32_t {
            if (id != QVP_PLUS || !Of(h).plus) return 1;
            *value = *Of(h).plus;
            return 0;
        };
        t.PoReadBkgAndPSCBuffers = [](PO_HANDLE h, uint16_t** backgrounds, uint32_t backgroundBytes,
                                      uint32_t backgroundCount, uint16_t** gains, uint32_t gainBytes,
                                      uint32_t gainCount, uint32_t option) -> int32_t {
            RecordingPort& self = Of(h);
            Call call;
            std::copy_n(backgrounds, 128, call.backgrounds.begin());
            std::copy_n(gains, 128, call.gains.begin());
            call.backgroundBytes = backgroundBytes;
            call.backgroundCount = backgroundCount;
            call.gainBytes = gainBytes;
            call.gainCount = gainCount;
            call.option = option;
            self.calls.push_back(call);
            if (self.result != 0) return self.result;
            const auto fill = [](uint16_t* plane, size_t bytes) {
                if (plane != nullptr) std::memset(plane, kFilled, bytes);
            };
            if (self.flashPlayer) {
                for (uint16_t* p : call.backgrounds) fill(p, backgroundBytes);
                for (uint16_t* p : call.gains) fill(p, gainBytes);
                return 0;
            }
            fill(backgrounds[0], backgroundBytes);
            if (backgrounds[1] && backgrounds[2] && gains[1] && gains[2]) {
                fill(backgrounds[1], gainBytes);
                fill(backgrounds[2], gainBytes);
                for (int i = 0; i < 3; ++i) fill(gains[i], 2 * size_t{gainBytes});
            } else {
                fill(gains[0], gainBytes);
            }
            return 0;
        };
        port.BindEntries(t, reinterpret_cast<PO_HANDLE>(this));
    }
};

// The port's read forwarded to a raw-file player opened on a recording.
struct ForwardingPort {
    CRawPort* player = nullptr;
    CXPort port;
    static CRawPort& Of(PO_HANDLE h) { return *reinterpret_cast<ForwardingPort*>(h)->player; }
    ForwardingPort() {
        PortEntryTable t;
        t.PoGetPortParameter = [](PO_HANDLE h, QV_PARAM id, uint32_t* value) -> int32_t {
            return Of(h).GetPortParameter(id, value) ? 0 : 1;
        };
        t.PoReadBkgAndPSCBuffers = [](PO_HANDLE h, uint16_t** backgrounds, uint32_t backgroundBytes,
                                      uint32_t backgroundCount, uint16_t** gains, uint32_t gainBytes,
                                      uint32_t gainCount, uint32_t option) -> int32_t {
            return Of(h).ReadBkgAndPSCBuffers(backgrounds, backgroundBytes, backgroundCount, gains, gainBytes,
                                              gainCount, option)
                       ? 0
                       : 1;
        };
        port.BindEntries(t, reinterpret_cast<PO_HANDLE>(this));
    }
};

// A camera as Open leaves it on a player, its banks allocated by hand with the
// sizes the open gives them on that player.
struct PlayerCamera {
    PlayerCamera(uint32_t model, uint32_t interfaceType, uint32_t procLevel = 0, uint32_t darkCols = 0)
        : fixture(model, kWidth, kHeight) {
        COrvCamera& c = fixture.cam;
        c.m_Id.m_nInterface = interfaceType;
        c.m_Id.m_nFirmware = 150;
        c.m_Id.m_nSerialNo = 4711;
        c.m_Sensor.m_nCamProcLevel = procLevel;
        c.m_Sensor.m_nDarkCols = darkCols;
        fixture.Resolve();
    }
    COrvCamera& Cam() { return fixture.cam; }
    CalibrationStore& Cal() { return fixture.cam.m_Cal; }
    _CAMERA_FILE& File() { return fixture.File(); }

    static uint32_t Paged(uint32_t bytes) { return (bytes + 4095) / 4096 * 4096; }
    // The raw-file player's banks: one background frame of whole pages, one
    // gain frame of whole pages of samples (when the camera keeps single-point
    // frames), and with the multi-point calibration three planes and three
    // references of the recording's pixels in whole pages.
    void AllocateRawPlayerBanks() {
        ASSERT_TRUE(Cal().m_apBkgBuf[0].Allocate(Paged(Cam().CalibrationBufferSize(1)) / 2));
        if (Cam().SinglePointPSCFramesNo() != 0) {
            ASSERT_TRUE(fixture.FillBank(Cal().m_apPscBuf, 0, Paged(Cam().CalibrationBufferSize(0)), 1024));
        }
        if (File().bCalibLoaded != 0) {
            for (uint32_t i = 0; i < 3; ++i) {
                ASSERT_TRUE(Cal().m_apMultiPscBuf[i].Allocate(Paged(File().nMaxPixels)));
                ASSERT_TRUE(Cal().m_apRefBuf[i].Allocate(Paged(File().nMaxPixels)));
            }
        }
    }
    void Read(CXPort& port) {
        const CameraView view = Cam().View();
        ReadPlayerCalibration(port,
                              {.cal = {view, Cam().m_Sensor.m_nCamProcLevel},
                               .serial = Cam().m_Id.m_nSerialNo,
                               .calibFmt2 = Cam().m_Sensor.m_bCalibFmt2 != 0},
                              Cal());
    }

    CameraObjectFixture fixture;
};

template <typename T>
uint16_t* Plane(BufferSlot<T>& slot) {
    return reinterpret_cast<uint16_t*>(slot.Data());
}

// Every byte of the slot's first `bytes` is `value`.
template <typename T>
bool BytesAre(const BufferSlot<T>& slot, size_t bytes, uint8_t value) {
    const auto* p = reinterpret_cast<const uint8_t*>(slot.Data());
    return bytes <= slot.Bytes() && std::all_of(p, p + bytes, [&](uint8_t b) { return b == value; });
}

// ---- The raw-file player's read.

TEST(PlayerCalibration, RawPlayerReadsTheBackgroundAndGainFrameOfTheRecording) {
    // size = CalibrationBufferSize(1), halved with the port's plus mode on
    // cameras with the second bank, in whole pages; the gain frame twice that
    // on the register-word cameras, else that. W x H = 64 x 48.
    struct Case {
        const char* what;
        uint32_t model, procLevel, darkCols;
        std::optional<uint32_t> plus;
        uint32_t size, gainBytes;
    };
    const Case cases[] = {
        {"8-bit samples, register words: 3072 -> 4096, twice", 3, 0, 0, 0, 4096, 8192},
        {"16-bit samples: 6144 -> 8192", 9, 0, 0, 0, 8192, 8192},
        {"with the dark columns: 96 x 48 x 2 = 9216 -> 12288", 9, 1, 32, 0, 12288, 12288},
        {"plus mode halves the second-bank camera's frame: 3072 -> 4096", 9, 0, 0, 1, 4096, 4096},
        {"a port that does not answer the plus mode", 9, 0, 0, std::nullopt, 8192, 8192},
        {"plus mode on a camera without the second bank", 3, 0, 0, 1, 4096, 8192},
        // Twice a frame of 16-bit samples (16384) is more than the gain frame
        // holds (4096 samples): the gain frame ends the file, so the port is
        // told the frame's own size.
        {"16-bit samples, register words", 1, 0, 0, 0, 8192, 8192},
    };
    for (const Case& c : cases) {
        PlayerCamera cam(c.model, kRawPlayer, c.procLevel, c.darkCols);
        cam.AllocateRawPlayerBanks();
        RecordingPort port;
        port.plus = c.plus;
        cam.Read(port.port);
        ASSERT_EQ(port.calls.size(), 1u) << c.what;
        const RecordingPort::Call& call = port.calls[0];
        EXPECT_EQ(call.backgrounds[0], Plane(cam.Cal().m_apBkgBuf[0])) << c.what;
        EXPECT_EQ(call.backgroundBytes, c.size) << c.what;
        EXPECT_EQ(call.backgroundCount, 1u) << c.what;
        EXPECT_EQ(call.gains[0], Plane(cam.Cal().m_apPscBuf[0])) << c.what;
        EXPECT_EQ(call.gainBytes, c.gainBytes) << c.what;
        EXPECT_EQ(call.gainCount, 1u) << c.what;
        EXPECT_EQ(call.option, 0u) << c.what;
        for (size_t i = 1; i < 128; ++i) {
            EXPECT_EQ(call.backgrounds[i], nullptr) << c.what << " background " << i;
            EXPECT_EQ(call.gains[i], nullptr) << c.what << " gain " << i;
        }
        EXPECT_TRUE(BytesAre(cam.Cal().m_apBkgBuf[0], c.size, kFilled)) << c.what;
        EXPECT_TRUE(BytesAre(cam.Cal().m_apPscBuf[0], c.gainBytes, kFilled)) << c.what;
    }
}

TEST(PlayerCalibration, RawPlayerReadsTheMultiPointCalibrationOfTheRecording) {
    // {background, reference 0, reference 1}, size, 3; the three planes,
    // (3072 pixels -> 4096) x 2 bytes, 3.
    PlayerCamera cam(27, kRawPlayer);
    cam.File().bCalibLoaded = 1;
    cam.AllocateRawPlayerBanks();
    RecordingPort port;
    cam.Read(port.port);
    ASSERT_EQ(port.calls.size(), 1u);
    const RecordingPort::Call& call = port.calls[0];
    CalibrationStore& cal = cam.Cal();
    EXPECT_EQ(call.backgrounds[0], Plane(cal.m_apBkgBuf[0]));
    EXPECT_EQ(call.backgrounds[1], Plane(cal.m_apRefBuf[0]));
    EXPECT_EQ(call.backgrounds[2], Plane(cal.m_apRefBuf[1]));
    EXPECT_EQ(call.backgroundBytes, 8192u);
    EXPECT_EQ(call.backgroundCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(call.gains[i], Plane(cal.m_apMultiPscBuf[i])) << i;
    EXPECT_EQ(call.gainBytes, 8192u);
    EXPECT_EQ(call.gainCount, 3u);
    EXPECT_EQ(call.option, 0u);
    for (size_t i = 3; i < 128; ++i) {
        EXPECT_EQ(call.backgrounds[i], nullptr) << i;
        EXPECT_EQ(call.gains[i], nullptr) << i;
    }
    EXPECT_TRUE(BytesAre(cal.m_apRefBuf[1], 8192, kFilled));
    EXPECT_TRUE(BytesAre(cal.m_apMultiPscBuf[2], 16384, kFilled));
    EXPECT_TRUE(BytesAre(cal.m_apRefBuf[2], cal.m_apRefBuf[2].Bytes(), 0)) << "the third reference is not read";
}

TEST(PlayerCalibration, RawPlayerHandsNoPlaneItsSectionWouldOverrun) {
    struct Case {
        const char* what;
        bool multiPoint;
        int shortSlot;  // 0 the background, 1 a reference, 2 a plane
        bool background, references;
    };
    // A plane that cannot take its section goes as null, and with it every
    // plane read after it, which would be read from the wrong place; the
    // references and planes go together or not at all.
    const Case cases[] = {
        {"background short, gain frame after it", false, 0, false, false},
        {"background short, multi-point after it", true, 0, false, false},
        {"a reference short", true, 1, true, false},
        {"a plane short", true, 2, true, false},
    };
    for (const Case& c : cases) {
        PlayerCamera cam(c.multiPoint ? 27 : 9, kRawPlayer);
        cam.File().bCalibLoaded = c.multiPoint ? 1 : 0;
        cam.AllocateRawPlayerBanks();
        CalibrationStore& cal = cam.Cal();
        BufferSlot<uint16_t>* const shortFrames[] = {&cal.m_apBkgBuf[0], &cal.m_apRefBuf[1]};
        const bool allocated =
            c.shortSlot < 2 ? shortFrames[c.shortSlot]->Allocate(4096 - 1) : cal.m_apMultiPscBuf[1].Allocate(4096 - 1);
        ASSERT_TRUE(allocated) << c.what;
        RecordingPort port;
        cam.Read(port.port);
        ASSERT_EQ(port.calls.size(), 1u) << c.what;
        const RecordingPort::Call& call = port.calls[0];
        EXPECT_EQ(call.backgrounds[0] != nullptr, c.background) << c.what;
        for (size_t i = 1; i < 128; ++i) EXPECT_EQ(call.backgrounds[i] != nullptr, false) << c.what << " " << i;
        for (size_t i = 0; i < 128; ++i) EXPECT_EQ(call.gains[i], nullptr) << c.what << " " << i;
    }
}

TEST(PlayerCalibration, OnlyTheRawPlayerWithHostSideCalibrationReadsTheRecording) {
    struct Case {
        const char* what;
        uint32_t interfaceType, newGen, realSize;
        bool reads;
    };
    const Case cases[] = {
        {"the camera applies its own calibration", kRawPlayer, 1, 0, false},
        {"new generation in calibration mode", kRawPlayer, 1, 1, true},
        {"older generation", kRawPlayer, 0, 0, true},
        {"a camera, not a player", 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        PlayerCamera cam(9, c.interfaceType);
        cam.Cam().m_Id.m_bNewGen = c.newGen;
        cam.File().bRealSize = c.realSize;
        cam.fixture.Resolve();
        cam.AllocateRawPlayerBanks();
        RecordingPort port;
        cam.Read(port.port);
        EXPECT_EQ(port.calls.size(), c.reads ? 1u : 0u) << c.what;
    }
}

// ---- The host calibration file when the recording has none.

class PlayerCalibrationFallback : public testing::Test {
protected:
    // A raw-file player camera with the multi-point calibration whose read
    // of the recording fails, of a serial number of each test's own.
    void MakeCamera(uint32_t model, uint32_t serial, uint32_t capabilities) {
        cam_ = std::make_unique<PlayerCamera>(model, kRawPlayer);
        cam_->Cam().m_Id.m_nSerialNo = serial;
        cam_->Cam().m_Id.m_nCapabilities = capabilities;
        cam_->File().bCalibLoaded = model == 27 ? 1 : 0;
        cam_->AllocateRawPlayerBanks();
        std::filesystem::remove(CamCfgPath(serial));
        port_.result = 1;
    }
    std::unique_ptr<PlayerCamera> cam_;
    RecordingPort port_;
};

TEST_F(PlayerCalibrationFallback, WithoutTheHostFileTheBackgroundIsFlat) {
    // 192 in every sample: 16-bit samples, or bytes on the 8-bit cameras.
    MakeCamera(27, 3101, kCapsOwnCalibrationBits);
    cam_->Read(port_.port);
    ASSERT_EQ(port_.calls.size(), 1u);
    for (const uint16_t s : cam_->Cal().m_apBkgBuf[0].Span()) ASSERT_EQ(s, 192);
    EXPECT_TRUE(BytesAre(cam_->Cal().m_apRefBuf[0], cam_->Cal().m_apRefBuf[0].Bytes(), 0));

    MakeCamera(3, 3102, 0x0200);
    cam_->Read(port_.port);
    for (const uint16_t s : cam_->Cal().m_apBkgBuf[0].Span()) ASSERT_EQ(s, 0xC0C0);
}

TEST_F(PlayerCalibrationFallback, CamerasThatDoNotKeepTheirCalibrationStayNeutral) {
    MakeCamera(27, 3103, 0);
    CalFileBuilder::CamCfg(27, 0).Add({.id = DIR_BKG, .buffers = {Pattern(8192, 1)}}).WriteTo(CamCfgPath(3103));
    cam_->Read(port_.port);
    EXPECT_TRUE(BytesAre(cam_->Cal().m_apBkgBuf[0], 8192, 0));
}

TEST_F(PlayerCalibrationFallback, TheHostFileGivesBackgroundReferencesAndParameters) {
    MakeCamera(27, 3104, 0x4000);
    const Bytes background = Pattern(8192, 7);
    const Bytes reference0 = Pattern(2 * kPixels, 8), reference1 = Pattern(2 * kPixels, 9);
    std::vector<uint16_t> parameter(kPixels, 512);  // 0.5 in the file's x1024 fixed point
    CalFileBuilder::CamCfg(27, 0)
        .Add({.id = DIR_BKG, .buffers = {background}})
        .Add({.id = DIR_REF, .buffers = {reference0, reference1}})
        .Add({.id = DIR_PARAM, .buffers = {LE16(parameter), LE16(parameter), LE16(parameter)}, .bits = 16})
        .WriteTo(CamCfgPath(3104));
    cam_->Read(port_.port);
    CalibrationStore& cal = cam_->Cal();
    EXPECT_EQ(std::memcmp(cal.m_apBkgBuf[0].Data(), background.data(), background.size()), 0);
    EXPECT_EQ(std::memcmp(cal.m_apRefBuf[0].Data(), reference0.data(), reference0.size()), 0);
    EXPECT_EQ(std::memcmp(cal.m_apRefBuf[1].Data(), reference1.data(), reference1.size()), 0);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(cal.m_apMultiPscBuf[i].Data()[0], 0.5f) << i;
        EXPECT_EQ(cal.m_apMultiPscBuf[i].Data()[kPixels - 1], 0.5f) << i;
    }
}

TEST_F(PlayerCalibrationFallback, WithoutReferencesInTheFileOnlyTheBackgroundIsRead) {
    MakeCamera(27, 3105, 0x0200);
    const Bytes background = Pattern(8192, 3);
    CalFileBuilder::CamCfg(27, 0)
        .Add({.id = DIR_BKG, .buffers = {background}})
        .Add({.id = DIR_PARAM, .buffers = {LE16(std::vector<uint16_t>(kPixels, 512))}, .bits = 16})
        .WriteTo(CamCfgPath(3105));
    cam_->Read(port_.port);
    CalibrationStore& cal = cam_->Cal();
    EXPECT_EQ(std::memcmp(cal.m_apBkgBuf[0].Data(), background.data(), background.size()), 0);
    EXPECT_TRUE(BytesAre(cal.m_apRefBuf[0], cal.m_apRefBuf[0].Bytes(), 0));
    EXPECT_TRUE(BytesAre(cal.m_apMultiPscBuf[0], cal.m_apMultiPscBuf[0].Bytes(), 0));
}

// ---- The flash-file player's read.

// The flash-file player's banks at the native size (64 x 48, no dark
// columns: 6144 bytes): three backgrounds, six references, nine planes.
void AllocateFlashPlayerBanks(PlayerCamera& cam) {
    CalibrationStore& cal = cam.Cal();
    for (uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(cal.m_apBkgBuf[i].Allocate(kPixels));
    for (uint32_t i = 0; i < 6; ++i) ASSERT_TRUE(cal.m_apRefBuf[i].Allocate(kPixels));
    for (uint32_t i = 0; i < 9; ++i) ASSERT_TRUE(cal.m_apMultiPscBuf[i].Allocate(kPixels));
}

TEST(PlayerCalibration, FlashPlayerInterleavesBackgroundsWithTheirReferences) {
    // {background i, reference 2i, reference 2i + 1} for i = 0..2, the native
    // frame size, BKGFramesNumber; the planes, the same size, 3 x groups;
    // option 8 for sensor types 9 and 11.
    struct Case {
        uint32_t sensorType, option;
    };
    for (const Case c : {Case{9, 8}, Case{11, 8}, Case{8, 0}, Case{13, 0}}) {
        PlayerCamera cam(26, kFlashPlayer);
        cam.Cam().m_Id.m_nSensorType = c.sensorType;
        AllocateFlashPlayerBanks(cam);
        RecordingPort port;
        port.flashPlayer = true;
        cam.Read(port.port);
        ASSERT_EQ(port.calls.size(), 1u) << c.sensorType;
        const RecordingPort::Call& call = port.calls[0];
        CalibrationStore& cal = cam.Cal();
        const PlaneList expected = {Plane(cal.m_apBkgBuf[0]), Plane(cal.m_apRefBuf[0]), Plane(cal.m_apRefBuf[1]),
                                    Plane(cal.m_apBkgBuf[1]), Plane(cal.m_apRefBuf[2]), Plane(cal.m_apRefBuf[3]),
                                    Plane(cal.m_apBkgBuf[2]), Plane(cal.m_apRefBuf[4]), Plane(cal.m_apRefBuf[5])};
        EXPECT_EQ(call.backgrounds, expected) << c.sensorType;
        EXPECT_EQ(call.backgroundBytes, 6144u);
        EXPECT_EQ(call.backgroundCount, 3u);
        for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(call.gains[i], Plane(cal.m_apMultiPscBuf[i])) << i;
        for (uint32_t i = 9; i < 128; ++i) EXPECT_EQ(call.gains[i], nullptr) << i;
        EXPECT_EQ(call.gainBytes, 6144u);
        EXPECT_EQ(call.gainCount, 9u);
        EXPECT_EQ(call.option, c.option) << c.sensorType;
    }
}

TEST(PlayerCalibration, FlashPlayerPassesThePolynomialLayoutsBackgroundsAsTheyAre) {
    PlayerCamera cam(26, kFlashPlayer);
    cam.Cam().m_Sensor.m_bCalibFmt2 = 1;
    AllocateFlashPlayerBanks(cam);
    CalibrationStore& cal = cam.Cal();
    // A background and a plane smaller than the frame the port writes go as null.
    ASSERT_TRUE(cal.m_apBkgBuf[1].Allocate(kPixels - 1));
    ASSERT_TRUE(cal.m_apMultiPscBuf[4].Allocate(kPixels / 2 - 1));
    RecordingPort port;
    port.flashPlayer = true;
    cam.Read(port.port);
    ASSERT_EQ(port.calls.size(), 1u);
    const RecordingPort::Call& call = port.calls[0];
    const PlaneList expected = {Plane(cal.m_apBkgBuf[0]), nullptr, Plane(cal.m_apBkgBuf[2])};
    EXPECT_EQ(call.backgrounds, expected);
    EXPECT_EQ(call.gains[3], Plane(cal.m_apMultiPscBuf[3]));
    EXPECT_EQ(call.gains[4], nullptr);
    EXPECT_EQ(call.gains[5], Plane(cal.m_apMultiPscBuf[5]));
}

// ---- Recordings read back through the raw-file player.

class RecordingCalibration : public DownloadTest {
protected:
    // The player opened on a recording of the test's folder, and the
    // calibration read through it into the player camera's banks.
    void ReadThroughThePlayer(const std::string& recording, PlayerCamera& player) {
        CRawPort raw;
        if (!OpenRecording(recording, raw)) return;
        ForwardingPort port;
        port.player = &raw;
        player.Read(port.port);
        raw.Close();
    }
    // Byte i of the slot is the calibration file's byte at offset + i.
    template <typename T>
    static void ExpectFileBytes(const BufferSlot<T>& slot, size_t bytes, uint64_t offset, const char* what) {
        ASSERT_LE(bytes, slot.Bytes()) << what;
        const auto* p = reinterpret_cast<const uint8_t*>(slot.Data());
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(p[i], CalibrationByte(offset + i)) << what << " byte " << i;
    }
};

TEST_F(RecordingCalibration, ThePlanesComeFromTheirSectionsOfTheRecordingsFile) {
    struct Case {
        uint32_t model, procLevel, darkCols, calibLoaded;
        uint32_t size, frame;  // background section; gain or reference frame
    };
    // The generator's file holds exactly the sections the player reads.
    const Case cases[] = {
        {9, 0, 0, 0, 8192, 8192},
        {9, 1, 32, 0, 12288, 12288},
        {27, 0, 0, 1, 8192, 8192},
        {27, 1, 32, 1, 12288, 8192},
    };
    for (const Case& c : cases) {
        const std::string name = "gen" + std::to_string(c.model) + "_" + std::to_string(c.procLevel);
        RecordingSpec spec;
        spec.calibrationBytes = c.calibLoaded ? c.size + 2 * c.frame + 3 * 2 * c.frame : c.size + c.frame;
        std::string error;
        ASSERT_TRUE(WriteRecording(dir_.Path(name), spec, &error)) << error;
        PlayerCamera player(c.model, kRawPlayer, c.procLevel, c.darkCols);
        player.File().bCalibLoaded = c.calibLoaded;
        player.AllocateRawPlayerBanks();
        ReadThroughThePlayer(name, player);
        CalibrationStore& cal = player.Cal();
        ExpectFileBytes(cal.m_apBkgBuf[0], c.size, 0, name.c_str());
        if (c.calibLoaded == 0) {
            ExpectFileBytes(cal.m_apPscBuf[0], c.frame, c.size, name.c_str());
            continue;
        }
        ExpectFileBytes(cal.m_apRefBuf[0], c.frame, c.size, name.c_str());
        ExpectFileBytes(cal.m_apRefBuf[1], c.frame, c.size + c.frame, name.c_str());
        for (uint32_t k = 0; k < 3; ++k)
            ExpectFileBytes(cal.m_apMultiPscBuf[k], 2 * c.frame, c.size + 2 * c.frame + k * 2 * c.frame, name.c_str());
    }
}

// A download writes B.cal from the camera's banks; played back, the player's
// banks hold them, also where the background frame carries dark columns.
TEST_F(RecordingCalibration, APlayedBackDownloadHasTheBanksItWasSavedWith) {
    struct Case {
        uint32_t model, procLevel, darkCols, calibLoaded;
    };
    for (const Case c : {Case{27, 0, 0, 1}, Case{27, 1, 32, 1}, Case{9, 1, 32, 0}, Case{3, 0, 0, 0}}) {
        const std::string name = "dl" + std::to_string(c.model) + "_" + std::to_string(c.procLevel);
        MakeCamera(c.model, kWidth, kHeight, c.model == 3 ? 80 : 150, 0);
        memory_.stride = 8192;
        memory_.frameBytes = 4096;
        COrvCamera& cam = Cam();
        cam.m_Sensor.m_nCamProcLevel = c.procLevel;
        cam.m_Sensor.m_nDarkCols = c.darkCols;
        cam.m_Settings.m_CamFile.bCalibLoaded = c.calibLoaded;
        CalibrationStore& cal = cam.m_Cal;
        // Banks of the camera's own sizes, each byte telling where it is.
        const auto pattern = [](auto& slot, size_t count, uint8_t seed) {
            ASSERT_TRUE(slot.Allocate(count));
            auto* p = reinterpret_cast<uint8_t*>(slot.Data());
            for (size_t i = 0; i < slot.Bytes(); ++i) p[i] = static_cast<uint8_t>(i * 7 + (i >> 9) + seed);
        };
        pattern(cal.m_apBkgBuf[0], (cam.CalibrationBufferSize(1) + 1) / 2, 1);
        cam.m_LastFrame.m_pActiveBkgBuf = cal.m_apBkgBuf[0].Data();
        if (c.calibLoaded != 0) {
            for (uint32_t i = 0; i < 2; ++i) pattern(cal.m_apRefBuf[i], kPixels, static_cast<uint8_t>(2 + i));
            for (uint32_t i = 0; i < 3; ++i) pattern(cal.m_apMultiPscBuf[i], kPixels, static_cast<uint8_t>(4 + i));
        } else {
            pattern(cal.m_apPscBuf[0], cam.CalibrationBufferSize(0), 9);
            cam.m_LastFrame.m_pActiveGainBuf = cal.m_apPscBuf[0].Data();
        }
        ASSERT_EQ(DownloadAll(Base(name), 1), QV_ERR_NONE) << name;

        PlayerCamera player(c.model, kRawPlayer, c.procLevel, c.darkCols);
        player.File().bCalibLoaded = c.calibLoaded;
        player.AllocateRawPlayerBanks();
        ReadThroughThePlayer(name, player);
        CalibrationStore& played = player.Cal();
        const auto same = [&](const auto& saved, const auto& read, size_t bytes, const char* what) {
            ASSERT_LE(bytes, saved.Bytes()) << name << " " << what;
            ASSERT_LE(bytes, read.Bytes()) << name << " " << what;
            EXPECT_EQ(std::memcmp(saved.Data(), read.Data(), bytes), 0) << name << " " << what;
        };
        same(cal.m_apBkgBuf[0], played.m_apBkgBuf[0], cal.m_apBkgBuf[0].Bytes(), "background");
        if (c.calibLoaded != 0) {
            // Each reference and plane as the camera's frame of W x H samples.
            for (uint32_t i = 0; i < 2; ++i) same(cal.m_apRefBuf[i], played.m_apRefBuf[i], 2 * kPixels, "reference");
            for (uint32_t i = 0; i < 3; ++i)
                same(cal.m_apMultiPscBuf[i], played.m_apMultiPscBuf[i], 4 * kPixels, "plane");
        } else {
            same(cal.m_apPscBuf[0], played.m_apPscBuf[0], 2 * kPixels, "gain");
        }
        cam.m_LastFrame.m_pActiveBkgBuf = nullptr;
        cam.m_LastFrame.m_pActiveGainBuf = nullptr;
    }
}

// ---- Through Open's allocation of the banks.

// A camera opened on the raw-file player allocates its banks for the player
// and reads the recording's calibration into them: the background, the two
// references and three planes, each from its section of the file.
TEST_F(RecordingCalibration, TheBanksOpenAllocatesOnTheRawPlayerHoldTheRecordingsPlanes) {
    struct Case {
        uint32_t procLevel, darkCols;
        uint32_t size;  // background section
    };
    constexpr uint32_t kFrame = 8192;  // (3072 pixels -> 4096) x 2 bytes
    for (const Case c : {Case{0, 0, 8192}, Case{1, 32, 12288}}) {
        const std::string name = "open" + std::to_string(c.procLevel);
        RecordingSpec spec;
        spec.calibrationBytes = c.size + 2 * kFrame + 3 * 2 * kFrame;
        std::string error;
        ASSERT_TRUE(WriteRecording(dir_.Path(name), spec, &error)) << error;
        PlayerCamera player(27, kRawPlayer, c.procLevel, c.darkCols);
        player.Cam().m_Id.m_nSerialNo = 3201;  // no host calibration file
        CRawPort raw;
        ASSERT_TRUE(OpenRecording(name, raw));
        ForwardingPort port;
        port.player = &raw;
        player.Cam().SetPort(&port.port);
        ASSERT_EQ(player.Cam().AllocCameraBuffers(), QV_ERR_NONE) << name;
        CalibrationStore& cal = player.Cal();
        EXPECT_EQ(player.File().bCalibLoaded, 1u) << name;
        EXPECT_EQ(player.Cam().m_LastFrame.m_pActiveBkgBuf, cal.m_apBkgBuf[0].Data()) << name;
        ExpectFileBytes(cal.m_apBkgBuf[0], c.size, 0, name.c_str());
        ExpectFileBytes(cal.m_apRefBuf[0], kFrame, c.size, name.c_str());
        ExpectFileBytes(cal.m_apRefBuf[1], kFrame, c.size + kFrame, name.c_str());
        for (uint32_t k = 0; k < 3; ++k)
            ExpectFileBytes(cal.m_apMultiPscBuf[k], 2 * kFrame, c.size + 2 * kFrame + k * 2 * kFrame, name.c_str());
        player.Cam().SetPort(nullptr);
        raw.Close();
    }
}

// The banks Open allocated are what a download saves beside the frames: the
// active background (bank slot 0) and the active gain frame (slot 0), each
// padded with zeros to whole pages.
TEST_F(RecordingCalibration, ADownloadSavesTheBanksOpenAllocated) {
    MakeCamera(3, kWidth, kHeight, 80, 0);
    memory_.stride = 3072;
    memory_.frameBytes = 4096;
    COrvCamera& cam = Cam();
    ASSERT_EQ(cam.AllocCameraBuffers(), QV_ERR_NONE);
    CalibrationStore& cal = cam.m_Cal;
    ASSERT_EQ(cam.m_LastFrame.m_pActiveBkgBuf, cal.m_apBkgBuf[0].Data());
    ASSERT_EQ(cam.m_LastFrame.m_pActiveGainBuf, cal.m_apPscBuf[0].Data());
    // 8-bit backgrounds of 64 x 48 bytes; gains of 64 x 48 samples.
    ASSERT_EQ(cal.m_apBkgBuf[0].Bytes(), kPixels);
    ASSERT_EQ(cal.m_apPscBuf[0].Count(), kPixels);
    auto* background = reinterpret_cast<uint8_t*>(cal.m_apBkgBuf[0].Data());
    for (size_t i = 0; i < kPixels; ++i) background[i] = static_cast<uint8_t>(i * 3 + 1);
    for (size_t i = 0; i < kPixels; ++i) cal.m_apPscBuf[0].Data()[i] = static_cast<uint16_t>(1000 + i);
    const std::string base = Base("opened");
    ASSERT_EQ(DownloadAll(base, 1), QV_ERR_NONE);

    std::ifstream in(base + ".cal", std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 4096u + 2 * 4096u);
    for (size_t i = 0; i < kPixels; ++i) ASSERT_EQ(file[i], static_cast<uint8_t>(i * 3 + 1)) << i;
    for (size_t i = kPixels; i < 4096; ++i) ASSERT_EQ(file[i], 0) << i;
    for (size_t i = 0; i < kPixels; ++i) ASSERT_EQ(LoadLE16(&file[4096 + 2 * i]), 1000 + i) << i;
    for (size_t i = 4096 + 2 * kPixels; i < file.size(); ++i) ASSERT_EQ(file[i], 0) << i;
}

// Open chooses the J6 camera's period and exposure set, keeps it with the
// camera and copies it over the exported tables.
TEST(PlayerCalibration, OpenKeepsTheJ6CamerasTablesAndPublishesThem) {
    struct Case {
        uint32_t newGen, firmware;
        J6Tables set;
        bool periods, exposures;  // copied over the exported tables
    };
    const Case cases[] = {
        {1, 150, J6Tables::NewGen, true, true},
        {0, 101, J6Tables::SecondFirmware, true, false},
        {0, 100, J6Tables::Standard, false, false},
    };
    for (const Case& c : cases) {
        std::ranges::fill(g_anPerJ6, -7);
        std::ranges::fill(g_anExpJ6, -7);
        // On the raw-file player the open allocates one background frame of
        // the J6 camera's banks, not all 99 or 108 of them.
        PlayerCamera cam(21, kRawPlayer);
        cam.Cam().m_Id.m_bNewGen = c.newGen;
        cam.Cam().m_Id.m_nFirmware = c.firmware;
        cam.fixture.Resolve();
        ASSERT_EQ(cam.Cam().AllocCameraBuffers(), QV_ERR_NONE) << c.firmware;
        EXPECT_EQ(cam.Cam().View().j6Tables, c.set) << c.firmware;
        EXPECT_EQ(g_anPerJ6[2] == J6Periods(c.set)[2], c.periods) << c.firmware;
        EXPECT_EQ(g_anExpJ6[0] == J6Exposures(c.set)[0], c.exposures) << c.firmware;
        cam.Cam().m_Cal.ReleaseAll();
    }
}

}  // namespace
}  // namespace qvtest
