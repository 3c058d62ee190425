// The J-family host pipeline end to end through the camera object's
// CameraReadData, on a fake port serving packed samples: frames with known
// dark columns and calibration come back as hand-computed images, a hot pixel
// is clamped to its neighbours, the digital gain follows each line's rule, the
// read names the calibration it used, and every model's frame lands inside
// the caller's image (a canary behind it, under the address sanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/j_transfer_plan.h"
#include "platform/byte_order.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/frame_packers.h"
#include "tests/support/neutral_colour.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;

constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;
constexpr size_t kWorkBytes = size_t{1} << 22;

// A camera object as opened, with its image library handle, neutral colour
// settings and 16-bit grey output of 10-bit samples.
class HostCamera : public qvtest::CameraObjectFixture {
public:
    // workBytes 0: the test sizes the work buffers itself.
    HostCamera(uint32_t model, uint32_t width, uint32_t height, size_t workBytes = kWorkBytes)
        : CameraObjectFixture(model, width, height) {
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
        qvtest::SetNeutralColour(Settings(), 10);
        Settings().nImgFormat = IMG_FMT_MONO16;
        if (workBytes != 0) AllocWork(workBytes);
    }
    ~HostCamera() {
        if (cam.m_Imaging.m_hImg != nullptr) ImgClose(cam.m_Imaging.m_hImg);
        cam.m_Imaging.m_hImg = nullptr;
    }
    HostCamera(const HostCamera&) = delete;
    HostCamera& operator=(const HostCamera&) = delete;

    // The caller's image as the application sizes it, a canary behind it.
    Bytes CallerBuffer() { return Bytes(CallerImageBytes(Settings()) + kCanaryBytes, kCanary); }
    // The frame as the transfer plan asks for it: `bytes` repeated.
    void ServeTransfer(const Bytes& bytes) { fake.QueueImage({.bytes = bytes}); }
    JTransferPlan Plan(int32_t flags = 0) { return PlanJTransfer(cam.View(), File(), 0, {.flags = flags}); }
    // One read of the current settings with a pair index.
    QV_ERROR ReadPair(void* buffer, int32_t pairIndex) {
        return cam.CameraReadData(&File(), 0, buffer, pairIndex, 0, 0, 0, 5000, 0);
    }
};

Samples Words(const uint8_t* p, size_t count) {
    Samples w(count);
    for (size_t i = 0; i < count; ++i) w[i] = LoadLE16(p + 2 * i);
    return w;
}

bool CanaryIntact(const Bytes& out, size_t imageBytes) {
    for (size_t i = imageBytes; i < out.size(); ++i)
        if (out[i] != kCanary) return false;
    return true;
}

// ---- A J5 frame with dark columns.

// Model 11 of the old generation, monochrome, sensor-variant word 0: each
// row of its 64 x 32 frame is 32 dark samples, then the 64 image samples. Its
// clock is at 200 MHz (no clock gain) and its background gain 1.0.
constexpr uint32_t kJ5Width = 64, kJ5Height = 32, kJ5DarkCols = 32;
constexpr uint32_t kJ5Pitch = kJ5Width + kJ5DarkCols;
// The J5's dark-column stage levels a row at its dark samples and lifts it to
// the pedestal 255: 400 over a dark level of 100 comes out at 555.
constexpr uint16_t kDark = 100, kImage = 400, kLevelled = 555;
constexpr uint16_t kHot = 900;  // 900 - 100 + 255 = 1055: beyond 10 bits
constexpr uint32_t kHotRow = 13, kHotColumn = 21;

struct J5Camera : HostCamera {
    J5Camera() : HostCamera(11, kJ5Width, kJ5Height) {
        cam.m_Sensor.m_nDarkCols = kJ5DarkCols;
        File().nClockHz = 200'000'000;
        File().nBkgGain = 1024;
        Settings().bNoiseDkCol = 1;
        Settings().nPixGain = 0;
        cam.m_Params.m_bDotCorrection = 0;
    }
    // The raster: dark samples at `dark`, image samples at `image`, with the
    // hot sample where `hot` asks for it.
    void Serve(bool hot) {
        Samples raster(size_t{kJ5Pitch} * kJ5Height);
        for (uint32_t r = 0; r < kJ5Height; ++r)
            for (uint32_t c = 0; c < kJ5Pitch; ++c) raster[size_t{r} * kJ5Pitch + c] = c < kJ5DarkCols ? kDark : kImage;
        if (hot) raster[size_t{kHotRow} * kJ5Pitch + kJ5DarkCols + kHotColumn] = kHot;
        ServeTransfer(qvtest::PackSamples(raster, 10));
    }
    // Neutral calibration frames in every slot the J5's rule can name for a
    // frame of gain level 0: backgrounds 0, gains 1.0.
    void FillNeutralBanks() {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            ASSERT_TRUE(FillBank(cam.m_Cal.m_apBkgBuf, slot, size_t{kJ5Width} * kJ5Height, 0));
            ASSERT_TRUE(FillBank(cam.m_Cal.m_apPscBuf, slot, size_t{kJ5Width} * kJ5Height, 1024));
        }
    }
};

TEST(JHostPipeline, DarkColumnsLevelEveryPixelToThePedestal) {
    // Noise reduction off: the dark-column stage subtracts each row's dark
    // level and adds the pedestal; nothing else changes the samples.
    J5Camera camera;
    camera.Settings().bNoiseRed = 0;
    camera.Serve(false);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    const size_t pixels = size_t{kJ5Width} * kJ5Height;
    const Samples image = Words(out.data(), pixels);
    for (size_t i = 0; i < pixels; ++i) ASSERT_EQ(image[i], kLevelled) << "pixel " << i;
    EXPECT_TRUE(CanaryIntact(out, pixels * 2));
}

TEST(JHostPipeline, CalibratedFrameIsLevelledAndItsHotPixelClamped) {
    // Noise reduction and pixel sensitivity on with neutral calibration: the
    // dark-column stage keeps the samples and the background step levels them
    // at the row's dark ramp, so the pixels come out as without noise
    // reduction. The hot sample, 1055 after levelling, is limited to 1023;
    // with dot correction on it takes its neighbours' 555.
    struct Case {
        const char* what;
        uint32_t dots;
        uint16_t hotPixel;
    };
    const Case cases[] = {
        {"dot correction off: the hot pixel limited to 10 bits", 0, 1023},
        {"dot correction on: the hot pixel clamped to its neighbours", 1, kLevelled},
    };
    for (const Case& c : cases) {
        J5Camera camera;
        camera.Settings().bNoiseRed = 1;
        camera.Settings().bNoiseSens = 1;
        camera.cam.m_Params.m_bDotCorrection = c.dots;
        camera.FillNeutralBanks();
        camera.Serve(true);
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        const Samples image = Words(out.data(), size_t{kJ5Width} * kJ5Height);
        for (uint32_t r = 0; r < kJ5Height; ++r)
            for (uint32_t col = 0; col < kJ5Width; ++col) {
                const bool hot = r == kHotRow && col == kHotColumn;
                ASSERT_EQ(image[size_t{r} * kJ5Width + col], hot ? c.hotPixel : kLevelled)
                    << c.what << ": row " << r << " column " << col;
            }
        EXPECT_TRUE(CanaryIntact(out, size_t{kJ5Width} * kJ5Height * 2)) << c.what;
    }
}

TEST(JHostPipeline, TheReadNamesTheCalibrationItUsed) {
    // A calibrated read names its background and gain frames; a read without
    // a calibrated pair after it names none.
    J5Camera camera;
    camera.Settings().bNoiseRed = 1;
    camera.Settings().bNoiseSens = 1;
    camera.FillNeutralBanks();
    camera.Serve(false);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadPair(out.data(), 1), QV_ERR_NONE);
    // Pair index 1 takes the odd background of its gain level, and its gain;
    // without multi-point frames no set is in use.
    const LastFrame& last = camera.cam.m_LastFrame;
    EXPECT_EQ(last.m_pActiveBkgBuf, camera.cam.m_Cal.m_apBkgBuf[1].Data());
    EXPECT_EQ(last.m_pActiveGainBuf, camera.cam.m_Cal.m_apPscBuf[1].Data());
    EXPECT_EQ(last.m_nActiveCalIndex, 0u);

    camera.Serve(false);
    ASSERT_EQ(camera.ReadPair(out.data(), -1), QV_ERR_NONE);
    EXPECT_EQ(last.m_pActiveBkgBuf, nullptr);
    EXPECT_EQ(last.m_pActiveGainBuf, nullptr);
    EXPECT_EQ(last.m_nActiveCalIndex, 0u);
}

TEST(JHostPipeline, CurrentConditionsOfAWholeFrameAreSubtractedAtItsDarkLevels) {
    // A current-conditions calibration of the frame's own region on a camera
    // that leaves its frames whole: the dark-column stage keeps each row's dark
    // level (100) at the pedestal 255, and the pair's current background, 100
    // everywhere, comes off on top: 400 + 255 - (100 + 100) = 455.
    J5Camera camera;
    camera.Settings().bNoiseRed = 1;
    camera.Settings().bNoiseAuto = 1;
    camera.cam.m_Cal.m_nCalRoiWidth = kJ5Width;
    camera.cam.m_Cal.m_nCalRoiHeight = kJ5Height;
    ASSERT_TRUE(camera.FillBank(camera.cam.m_Cal.m_apCurBkgBuf, 1, size_t{kJ5Width} * kJ5Height, 100));
    camera.Serve(false);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.ReadPair(out.data(), 1), QV_ERR_NONE);
    const size_t pixels = size_t{kJ5Width} * kJ5Height;
    const Samples image = Words(out.data(), pixels);
    for (size_t i = 0; i < pixels; ++i) ASSERT_EQ(image[i], 455) << "pixel " << i;
    EXPECT_TRUE(CanaryIntact(out, pixels * 2));
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, camera.cam.m_Cal.m_apCurBkgBuf[1].Data());
}

TEST(JHostPipeline, AZoomedRegionIsRefusedBeforeAnythingIsWritten) {
    // The host pipeline builds the frame's region unzoomed: a caller who sized
    // the image for a zoom of 50 has a quarter of it.
    J5Camera camera;
    camera.Settings().bNoiseRed = 1;
    camera.FillNeutralBanks();
    camera.Settings().nImgZoom = 50;
    camera.Serve(false);
    Bytes out(size_t{kJ5Width} * kJ5Height * 2 + kCanaryBytes, kCanary);
    camera.cam.m_LastFrame.m_nActiveCalIndex = 7;
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_BUFFER_TOO_SMALL);
    for (uint8_t b : out) ASSERT_EQ(b, kCanary) << "the caller's buffer was written";
    EXPECT_EQ(camera.cam.m_LastFrame.m_pActiveBkgBuf, nullptr);
    EXPECT_EQ(camera.cam.m_LastFrame.m_nActiveCalIndex, 0u);
}

// ---- The digital gain of each line.

TEST(JHostPipeline, DigitalGainFollowsEachLinesRule) {
    // A uniform frame of 100 without dark columns or noise reduction: only the
    // digital gain of the frame's gain word changes it, by 1448, 2048, 2896 or
    // 4096 / 1024 (limited to the samples' range) on the lines that apply it
    // on the host. Lines whose cameras send 8-bit samples are read as 8-bit
    // grey. (41 to 45 have a read-out of their own.)
    struct Line {
        uint32_t model, subModel, firmware, variantWord;
        bool applies;
    };
    const Line lines[] = {
        {10, 0, 150, 0, true},  {19, 0, 150, 0, true},  {28, 0, 150, 0, true},  {33, 0, 150, 0, true},
        {22, 0, 150, 0, true},  {24, 0, 150, 0, true},  {32, 0, 150, 0, true},  {40, 0, 150, 0, true},
        {39, 0, 150, 0, true},  {9, 1, 150, 0, true},   {9, 0, 112, 0, true},   {9, 0, 111, 0, false},
        {11, 0, 150, 1, true},  {11, 0, 150, 0, false}, {20, 0, 150, 1, true},  {29, 0, 150, 0, false},
        {30, 0, 170, 0, true},  {30, 0, 171, 0, false}, {31, 0, 170, 0, true},  {34, 0, 170, 0, true},
        {36, 0, 171, 0, false}, {27, 0, 150, 0, false}, {38, 0, 150, 0, false}, {26, 0, 150, 0, false},
    };
    constexpr uint32_t kFlat = 100;
    const uint32_t factors[5] = {1024, 1448, 2048, 2896, 4096};
    for (const Line& line : lines) {
        for (uint32_t gain = 1; gain <= 4; ++gain) {
            HostCamera camera(line.model, 64, 32);
            camera.cam.m_Id.m_nSubModel = line.subModel;
            camera.cam.m_Id.m_nFirmware = line.firmware;
            camera.File().nSensorVariant = line.variantWord;
            // The P read-out hands only new-generation cameras to the J read-out.
            camera.cam.m_Id.m_bNewGen = ModelRowOf(line.model).readOut == ReadOutVariant::P ? 1 : 0;
            camera.Resolve();
            camera.Settings().nGain = gain;
            JTransferPlan plan = camera.Plan();
            if (plan.bits == 8) {
                camera.Settings().nImgFormat = IMG_FMT_MONO8;
                camera.Settings().nPixDepth = 8;
                plan = camera.Plan();
            }
            const std::string what = "model " + std::to_string(line.model) + " sub-model " +
                                     std::to_string(line.subModel) + " firmware " + std::to_string(line.firmware) +
                                     " gain " + std::to_string(gain) + " at " + std::to_string(plan.bits) + " bits";
            camera.ServeTransfer(
                qvtest::PackSamples(Samples(plan.samples, static_cast<uint16_t>(kFlat)), static_cast<int>(plan.bits)));
            Bytes out = camera.CallerBuffer();
            ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << what;
            const uint32_t largest = (1u << plan.bits) - 1;
            const uint32_t expected = line.applies ? std::min(kFlat * factors[gain] >> 10, largest) : kFlat;
            for (size_t i = 0; i < size_t{64} * 32; ++i) {
                const uint32_t pixel = plan.bits == 8 ? out[i] : LoadLE16(&out[2 * i]);
                ASSERT_EQ(pixel, expected) << what << ", pixel " << i;
            }
        }
    }
}

TEST(JHostPipeline, AStoredFrameTheCameraCorrectedKeepsItsSamples) {
    // A new-generation J5 stored its frames corrected (its calibration is not
    // kept for the host): on the raw-file player not even its digital gain
    // applies, with or without noise reduction; live, gain 2 doubles it.
    struct Case {
        const char* what;
        uint32_t interfaceType, noiseRed;
        uint16_t expected;
    };
    const Case cases[] = {
        {"raw-file player, noise reduction off", kInterfaceRawPlayer, 0, 100},
        {"raw-file player, noise reduction on", kInterfaceRawPlayer, 1, 100},
        {"live, noise reduction off", kInterfaceEthernet, 0, 200},
    };
    for (const Case& c : cases) {
        HostCamera camera(11, 64, 32);
        camera.cam.m_Id.m_bNewGen = 1;
        camera.cam.m_Id.m_nInterface = c.interfaceType;
        camera.cam.m_Id.m_nMemConfig = 1;
        camera.File().nSensorVariant = 1;
        camera.Resolve();
        camera.Settings().nGain = 2;
        camera.Settings().bNoiseRed = c.noiseRed;
        const JTransferPlan plan = camera.Plan();
        camera.ServeTransfer(qvtest::PackSamples(Samples(plan.samples, 100), static_cast<int>(plan.bits)));
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        for (size_t i = 0; i < size_t{64} * 32; ++i)
            ASSERT_EQ(LoadLE16(&out[2 * i]), c.expected) << c.what << ", pixel " << i;
    }
}

TEST(JHostPipeline, APlayedSensorWindowKeepsItsDarkColumnsForTheResizersEmulation) {
    // An old-generation J3 body with the J4 sensor and an HD camera, played
    // without their calibration kept in the camera: the stored window's rows
    // hold its dark columns beside the image, which the emulation of the
    // camera's resizer resizes with it (to the region and the resizer's
    // margins) and then skips: the region is the library's resize of the
    // whole window, cut where the line's layout cuts it (J3S: two rows above
    // the margin, beside the 42 dark columns; J7: at the resizer's offsets).
    struct Case {
        const char* what;
        uint32_t model, subModel, darkRows;
        bool j3s;
    };
    const Case cases[] = {{"J3S", 9, 1, 8, true}, {"J7", 22, 0, 0, false}};
    for (const Case& c : cases) {
        HostCamera camera(c.model, 64, 32);
        camera.cam.m_Id.m_nSubModel = c.subModel;
        camera.cam.m_Id.m_bNewGen = 0;
        camera.cam.m_Id.m_nInterface = kInterfaceRawPlayer;
        camera.cam.m_Id.m_nMemConfig = 7;
        camera.cam.m_Sensor.m_nDarkCols = 32;
        camera.cam.m_Sensor.m_nDarkRows = c.darkRows;
        camera.File().nMaxWidth = 1280;
        camera.File().nMaxHeight = 1024;
        camera.Resolve();
        const JTransferPlan plan = camera.Plan();
        camera.ServeTransfer(qvtest::PackSamples(Samples(plan.samples, 400), static_cast<int>(plan.bits)));
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        const uint32_t tw = 64 + plan.dx, th = 32 + plan.dy;
        const Samples window(size_t{plan.width} * plan.height, 400);
        Samples resized(size_t{tw} * th);
        ImgResize(camera.cam.m_Imaging.m_hImg, 0, window.data(), static_cast<int32_t>(plan.width),
                  static_cast<int32_t>(plan.height), resized.data(), static_cast<int32_t>(tw), static_cast<int32_t>(th),
                  10);
        const uint32_t x0 = c.j3s ? (42 + ((plan.dx - 42) >> 1)) & 0xFFFEu : plan.ox;
        const uint32_t y0 = c.j3s ? plan.dy - 2 : plan.oy;
        Samples expected;
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t col = 0; col < 64; ++col) expected.push_back(resized[size_t{y0 + r} * tw + x0 + col]);
        EXPECT_EQ(Words(out.data(), size_t{64} * 32), expected) << c.what;
        EXPECT_TRUE(CanaryIntact(out, size_t{64} * 32 * 2)) << c.what;
    }
}

// ---- Every model's frame inside the caller's image.

struct CanaryCase {
    uint32_t model, subModel, newGen, interfaceType;
    uint32_t format, depth;
    uint32_t roiX;
};

std::string Describe(const CanaryCase& c) {
    return "model " + std::to_string(c.model) + " sub-model " + std::to_string(c.subModel) +
           (c.newGen != 0 ? " new generation" : " old generation") +
           (c.interfaceType == kInterfaceRawPlayer ? " on the raw-file player" : "") + " format " +
           std::to_string(c.format) + " depth " + std::to_string(c.depth) + " ROIX " + std::to_string(c.roiX);
}

// Every model the J read-out serves (and the new generation of those the P
// read-out hands on), one test each so that the models run side by side.
std::vector<uint32_t> CanaryModels() {
    std::vector<uint32_t> models;
    for (uint32_t model = 0; model < kModelCount; ++model) {
        const ReadOutVariant readOut = ModelRowOf(model).readOut;
        if (readOut == ReadOutVariant::J || readOut == ReadOutVariant::P) models.push_back(model);
    }
    return models;
}

// Both generations, sub-models 0 to 5, live and on the raw-file player, grey
// and colour output; the lines that start their image away from column 0
// also at ROIX 64.
std::vector<CanaryCase> CanaryCases(uint32_t model) {
    std::vector<CanaryCase> cases;
    const ReadOutVariant readOut = ModelRowOf(model).readOut;
    {
        for (uint32_t newGen : {0u, 1u}) {
            if (readOut == ReadOutVariant::P && newGen == 0) continue;
            for (uint32_t sub = 0; sub <= 5; ++sub)
                for (uint32_t link : {kInterfaceEthernet, kInterfaceRawPlayer}) {
                    cases.push_back({model, sub, newGen, link, IMG_FMT_MONO16, 10, 0});
                    cases.push_back({model, sub, newGen, link, IMG_FMT_BGR24, 24, 0});
                    cases.push_back({model, sub, newGen, link, IMG_FMT_MONO8, 8, 64});
                }
        }
    }
    return cases;
}

class JHostPipelineCanary : public ::testing::TestWithParam<uint32_t> {};

TEST_P(JHostPipelineCanary, EveryFrameStaysInsideTheCallersImage) {
    for (const CanaryCase& c : CanaryCases(GetParam())) {
        // A 64 x 32 region of a 256 x 64 sensor.
        HostCamera camera(c.model, 64, 32, 0);
        camera.cam.m_Id.m_nSubModel = c.subModel;
        camera.cam.m_Id.m_bNewGen = c.newGen;
        camera.cam.m_Id.m_nInterface = c.interfaceType;
        camera.cam.m_Id.m_nMemConfig = 1;
        camera.cam.m_Id.m_bColor = c.format == IMG_FMT_BGR24 ? 1 : 0;
        camera.File().nMaxWidth = 256;
        camera.File().nMaxHeight = 64;
        camera.File().nSensorVariant = c.roiX != 0 ? 2 : 0;
        camera.Resolve();
        camera.Settings().nImgFormat = c.format;
        camera.Settings().nPixDepth = c.depth;
        camera.Settings().nRoiX = c.roiX;
        const JTransferPlan plan = camera.Plan();
        // Work buffers for the largest frame, which on the players is the
        // sensor's whole frame they store: six bytes a sample, with dark
        // columns and rows around it.
        constexpr uint64_t kBytesPerSample = 6, kMargin = 64;
        camera.AllocWork((uint64_t{plan.width} + kMargin) * (plan.height + kMargin) * kBytesPerSample);
        camera.ServeTransfer(qvtest::PackSamples(
            qvtest::RandomSamples(plan.samples, static_cast<int>(plan.bits), c.model), static_cast<int>(plan.bits)));
        Bytes out = camera.CallerBuffer();
        const size_t imageBytes = out.size() - kCanaryBytes;
        const QV_ERROR result = camera.Read(out.data());
        EXPECT_TRUE(CanaryIntact(out, imageBytes)) << Describe(c);
        // The Z group's old generation stores frames no image is built from.
        const bool oldZPlayed =
            ModelRowOf(c.model).group == ModelGroup::Z && c.newGen == 0 && c.interfaceType == kInterfaceRawPlayer;
        EXPECT_EQ(result, oldZPlayed ? QV_ERR_NOT_SUPPORTED : QV_ERR_NONE) << Describe(c);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryModel, JHostPipelineCanary, ::testing::ValuesIn(CanaryModels()),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Model" + std::to_string(info.param);
                         });

}  // namespace
