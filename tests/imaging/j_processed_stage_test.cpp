// Frames the camera processed itself, through the camera object's read on a
// fake port: the plan of the image (pure), the extraction by model, the
// preview conversion, the header rows, binning, rotation and flip, and the
// bounds of every write. Expected images come from the transfer laid out as
// the camera sends it and the offsets the models give; steps of the image
// library are compared with the library called directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Pixform.h"
#include "imaging/colour/chroma_conversion.h"
#include "imaging/readout/j_processed_stage.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/pipeline_extract.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/jpeg_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kEarlierFrame = 0xAB;
constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;
constexpr size_t kWorkBytes = size_t{1} << 21;

// A camera whose pipeline bit is set: it sends finished images of the format.
class ProcessedCamera : public qvtest::CameraObjectFixture {
public:
    ProcessedCamera(uint32_t model, uint32_t width, uint32_t height, uint32_t format = IMG_FMT_MONO8,
                    uint32_t depth = 8)
        : CameraObjectFixture(model, width, height) {
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
        Settings().nPipeFlags = kPipe12BitFlag;
        Settings().nImgFormat = format;
        Settings().nPixDepth = depth;
        AllocWork(kWorkBytes, kEarlierFrame);
    }
    ~ProcessedCamera() {
        ImgClose(cam.m_Imaging.m_hImg);
        cam.m_Imaging.m_hImg = nullptr;
    }
    ProcessedCamera(const ProcessedCamera&) = delete;
    ProcessedCamera& operator=(const ProcessedCamera&) = delete;

    HIMG Handle() { return cam.m_Imaging.m_hImg; }
    JTransferPlan Plan(int32_t mode1 = 0) { return PlanJTransfer(cam.View(), File(), 0, {.mode1 = mode1}); }
    JProcessedPlan Processed(int32_t mode1 = 0) { return PlanJProcessed(cam.View(), File(), Plan(mode1)); }
    // The caller's image as the application sizes it, a canary behind it.
    Bytes CallerBuffer() { return Bytes(CallerImageBytes(Settings()) + kCanaryBytes, kCanary); }
    size_t CallerBytes() { return CallerImageBytes(Settings()); }
    // The transfer, as many bytes as the plan transfers, from value(offset).
    // The buffer it lands in holds the same pattern behind it, so that
    // `transfer` is what any read of that buffer finds.
    void Serve(const std::function<uint8_t(size_t)>& value, int32_t mode1 = 0) {
        const JTransferPlan plan = Plan(mode1);
        transfer.resize(kWorkBytes);
        for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = value(i);
        std::memcpy(Work(plan.transferBuffer), transfer.data(), kWorkBytes);
        fake.QueueImage({.bytes = Bytes(transfer.begin(), transfer.begin() + plan.alignedBytes)});
    }
    Bytes transfer;
};

bool CanaryIntact(const Bytes& out, size_t imageBytes) {
    for (size_t i = imageBytes; i < out.size(); ++i)
        if (out[i] != kCanary) return false;
    return true;
}

Bytes Image(const Bytes& out, size_t bytes) { return Bytes(out.begin(), out.begin() + static_cast<ptrdiff_t>(bytes)); }

// Where two images first differ (their size when they do not).
size_t FirstDifference(const Bytes& a, const Bytes& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

// The last two rows of every image outside the cascade models come from the
// two rows before them.
void RepeatLastPair(Bytes& image, size_t rowBytes, size_t h) {
    std::memcpy(&image[(h - 2) * rowBytes], &image[(h - 4) * rowBytes], 2 * rowBytes);
}

// ---- The image's plan.

TEST(JProcessedPlan, BytesAPixelByDepth) {
    struct Case {
        uint32_t depth, format, bytes;
    };
    const Case cases[] = {{8, IMG_FMT_MONO8, 1},  {10, IMG_FMT_MONO16, 2}, {16, IMG_FMT_MONO16, 2},
                          {24, IMG_FMT_BGR24, 3}, {30, IMG_FMT_BGR48, 6},  {32, IMG_FMT_XRGB32, 4},
                          {36, IMG_FMT_BGR48, 6}};
    for (const Case& c : cases) {
        ProcessedCamera camera(39, 64, 16, c.format, c.depth);
        const JProcessedPlan e = camera.Processed();
        EXPECT_EQ(e.p, c.bytes) << "depth " << c.depth;
        EXPECT_EQ(e.Bytes(), 64u * 16 * c.bytes) << "depth " << c.depth;
    }
}

TEST(JProcessedPlan, BinningWidensTheImageBeforeItIsBinned) {
    ProcessedCamera camera(39, 64, 16);
    camera.Settings().nBinning = 1;
    camera.Settings().nRoiWidth = 32;
    camera.Settings().nRoiHeight = 8;
    const JProcessedPlan e = camera.Processed();
    EXPECT_EQ(e.w, 64u);
    EXPECT_EQ(e.h, 16u);
    EXPECT_EQ(e.BinnedBytes(), 32u * 8);
}

// ---- Extraction by model.

// Model 39 leaves 32 dark columns a row, scaled by the zoom; at the native
// geometry its rows are 32 columns wider than the image.
TEST(JProcessedStage, Model39SkipsThirtyTwoColumnsScaledByTheZoom) {
    struct Case {
        const char* what;
        uint32_t zoom, native, skip;
    };
    const Case cases[] = {
        {"zoom 100", 100, 0, 32}, {"zoom 50", 50, 0, 16}, {"native", 100, 1, 32}, {"native at zoom 50", 50, 1, 16}};
    for (const Case& c : cases) {
        ProcessedCamera camera(39, 128, 32);
        camera.Settings().nImgZoom = c.zoom;
        camera.File().bRealSize = c.native;
        const uint32_t w = 128 * c.zoom / 100, h = 32 * c.zoom / 100;
        const uint32_t dx = c.native != 0 ? 32 : camera.Plan().dx;
        const uint32_t row = w + dx;
        camera.Serve([](size_t i) { return static_cast<uint8_t>(i * 7 + i / 251); });
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        Bytes expected(size_t{w} * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) expected[y * w + x] = camera.transfer[y * row + c.skip + x];
        RepeatLastPair(expected, w, h);
        EXPECT_EQ(Image(out, expected.size()), expected) << c.what;
        EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes())) << c.what;
    }
}

// A preview of model 21 is converted over the dx + w columns of the transfer,
// then the J6 window takes the centred w columns, each row's last pixel
// repeating the one before.
TEST(JProcessedStage, Model21PreviewIsConvertedOverTheWholeTransferredRow) {
    ProcessedCamera camera(21, 64, 16, IMG_FMT_BGR24, 24);
    camera.cam.m_Id.m_bNewGen = 1;
    camera.Resolve();
    camera.Settings().nPrevMode = 1;
    const JTransferPlan plan = camera.Plan(1);
    ASSERT_TRUE(plan.preview);
    ASSERT_GT(plan.dx, 0u);
    const uint32_t w = 64, h = 16, row = w + plan.dx;
    camera.Serve([](size_t i) { return static_cast<uint8_t>(40 + (i * 13) % 170); }, 1);
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.Read(out.data(), 0, 0, 1), QV_ERR_NONE);

    Bytes converted(3 * size_t{row} * h);
    ChromaSubToRGB(camera.transfer.data(), converted.data(), row, h, 24, 0);
    Bytes expected(3 * size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) expected[3 * (y * w + x) + k] = converted[3 * (y * row + plan.dx / 2 + x) + k];
        std::memcpy(&expected[3 * (y * w + w - 1)], &expected[3 * (y * w + w - 2)], 3);
    }
    EXPECT_EQ(FirstDifference(Image(out, expected.size()), expected), expected.size());
    EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes()));
}

// ---- Header rows.

struct HeaderCase {
    const char* what;
    uint32_t model, firmware, format;
    std::function<void(_CAMERA_SETTINGS&)> setup;
    // The image row whose byte b row y holds after the repair (of 16 rows).
    std::function<uint32_t(uint32_t y, size_t b)> from;
};

uint32_t Depth(uint32_t format) { return format == IMG_FMT_BGR24 ? 24 : 8; }

// Every row of the transfer is filled with its own index + 1: an image row
// holds one value in every byte, one more than the row above, unless repaired.
void CheckHeaderRows(const HeaderCase& c) {
    constexpr uint32_t w = 256, h = 16;
    ProcessedCamera camera(c.model, w, h, c.format, Depth(c.format));
    camera.cam.m_Id.m_nFirmware = c.firmware;
    camera.cam.m_Id.m_bNewGen = 1;  // codes 18 and 20 are read as J frames from the new generation on
    camera.Resolve();
    c.setup(camera.Settings());
    const JProcessedPlan e = camera.Processed();
    const size_t rowBytes = w * e.p;
    const size_t transferRow = (size_t{w} + static_cast<uint32_t>(e.extra)) * e.p;
    camera.Serve([&](size_t i) { return static_cast<uint8_t>(i / transferRow + 1); });
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
    // Row 8 is never repaired.
    const int base = out[8 * rowBytes] - 8;
    for (uint32_t y = 0; y < h; ++y)
        for (size_t b = 0; b < rowBytes; ++b)
            ASSERT_EQ(out[y * rowBytes + b], static_cast<uint8_t>(base + static_cast<int>(c.from(y, b))))
                << c.what << " row " << y << " byte " << b;
    EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes())) << c.what;
}

const auto kIrig = [](_CAMERA_SETTINGS& s) { s.bIrig = 1; };
const auto kUnrepaired = [](uint32_t y, size_t) { return y; };
// The first 32 pixels of rows 1 and 0 (or 3 to 0) from row 2 (or 4).
std::function<uint32_t(uint32_t, size_t)> Cascade(uint32_t rows, size_t bytes) {
    return [=](uint32_t y, size_t b) { return y < rows && b < bytes ? rows : y; };
}
// Rows 0 and 1 from rows 2 and 3 (when the first pair is repaired), rows 14
// and 15 from rows 12 and 13.
std::function<uint32_t(uint32_t, size_t)> Pairs(bool first) {
    return [=](uint32_t y, size_t) { return y >= 14 ? y - 2 : first && y < 2 ? y + 2 : y; };
}

TEST(JProcessedStage, HeaderBytesMoveDownFromTheRowBelow) {
    const HeaderCase cases[] = {
        {"model 10 BGR24 with IRIG", 10, 200, IMG_FMT_BGR24, kIrig, Cascade(2, 96)},
        {"model 10 BGR24 with IRIG in plus mode", 10, 200, IMG_FMT_BGR24,
         [](_CAMERA_SETTINGS& s) {
             s.bIrig = 1;
             s.bPlus = 1;
         },
         Cascade(4, 96)},
        {"model 10 MONO8 with AE", 10, 200, IMG_FMT_MONO8, [](_CAMERA_SETTINGS& s) { s.nAeEnable = 1; },
         Cascade(2, 32)},
        {"model 10 without IRIG or AE", 10, 200, IMG_FMT_BGR24, [](_CAMERA_SETTINGS&) {}, kUnrepaired},
        // Under noise reduction, model 18 sub-models 0-2 repair 132 - ROIX
        // pixels of row 0 left of column 100.
        {"model 18, noise reduction, ROIX 40", 18, 200, IMG_FMT_MONO8,
         [](_CAMERA_SETTINGS& s) {
             s.bIrig = 1;
             s.bNoiseRed = 1;
             s.nRoiX = 40;
         },
         [](uint32_t y, size_t b) -> uint32_t {
             if (y == 0) return b < 32 ? 2 : b < 92 ? 1 : 0;
             if (y == 1) return b < 32 ? 2 : 1;
             return y;
         }},
        {"model 18, noise reduction, ROIX 100", 18, 200, IMG_FMT_MONO8,
         [](_CAMERA_SETTINGS& s) {
             s.bIrig = 1;
             s.bNoiseRed = 1;
             s.nRoiX = 100;
         },
         Cascade(2, 32)},
        // Before firmware 122 the whole of row 0, even without IRIG and AE.
        {"model 18 firmware 121, noise reduction", 18, 121, IMG_FMT_MONO8, [](_CAMERA_SETTINGS& s) { s.bNoiseRed = 1; },
         [](uint32_t y, size_t b) -> uint32_t { return y < 2 ? (b < 32 ? 2 : 1) : y; }},
        {"model 18 firmware 121 without noise reduction", 18, 121, IMG_FMT_MONO8, [](_CAMERA_SETTINGS&) {},
         kUnrepaired},
    };
    for (const HeaderCase& c : cases) CheckHeaderRows(c);
}

TEST(JProcessedStage, OtherModelsAndZoomsRepairPairsOfRows) {
    const HeaderCase cases[] = {
        // Model 20 at HD ROI 0 is exempt from the cascade.
        {"model 20, HD ROI 0", 20, 200, IMG_FMT_MONO8, [](_CAMERA_SETTINGS&) {}, Pairs(false)},
        {"model 20, HD ROI 0, IRIG", 20, 200, IMG_FMT_MONO8, kIrig, Pairs(true)},
        {"model 39 with AE", 39, 200, IMG_FMT_BGR24,
         [](_CAMERA_SETTINGS& s) {
             s.nAeEnable = 1;
             s.bNoiseDkCol = 1;
         },
         Pairs(true)},
    };
    for (const HeaderCase& c : cases) CheckHeaderRows(c);
}

// In plus mode the image without its first two rows is stretched back over
// all rows, from h - 12 of them at zoom 100 (the last two rows repaired first).
TEST(JProcessedStage, PlusModeStretchesTheImageWithoutItsFirstTwoRows) {
    constexpr uint32_t w = 64, h = 32, kept = h - 12;
    ProcessedCamera camera(39, w, h);
    camera.Settings().bNoiseDkCol = 1;  // the image is the transfer's first w h bytes
    camera.Settings().bPlus = 1;
    camera.Serve([](size_t i) { return static_cast<uint8_t>(i * 3 + i / 64); });
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    Bytes image(camera.transfer.begin(), camera.transfer.begin() + w * h);
    RepeatLastPair(image, w, h);
    const Bytes rest(image.begin() + 2 * w, image.end());
    Bytes expected(w * h);
    ImgResize(camera.Handle(), 1, rest.data(), w, kept, expected.data(), w, h, 8);
    EXPECT_EQ(FirstDifference(Image(out, expected.size()), expected), expected.size());
    EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes()));
}

// ---- Binning, rotation and flip.

// The image is binned from its own rows (w wide), not from the transfer's
// (w + dx): a pixel that is its column bins to rows that are all alike.
TEST(JProcessedStage, BinningTakesTheExtractedImagesOwnWidth) {
    struct Case {
        uint32_t binning, zoom;
    };
    for (const Case& c : {Case{1, 100}, Case{2, 100}, Case{1, 50}, Case{2, 50}}) {
        const std::string what = "binning " + std::to_string(c.binning) + " zoom " + std::to_string(c.zoom);
        // A region of 48 x 12 binned pixels after the zoom.
        const uint32_t f = c.binning + 1, w = 48 * f, h = 12 * f;
        const uint32_t roiW = 48 * 100 / c.zoom, roiH = 12 * 100 / c.zoom;
        ProcessedCamera camera(31, roiW * f, roiH * f);
        camera.Settings().nBinning = c.binning;
        camera.Settings().nRoiWidth = roiW;
        camera.Settings().nRoiHeight = roiH;
        camera.Settings().nImgZoom = c.zoom;
        const JProcessedPlan e = camera.Processed();
        ASSERT_EQ(e.w, w) << what;
        // Past the Z7 dark columns: 50 at zoom 100 (the rows' extra columns
        // are fewer: the image's last columns start the next row).
        ASSERT_EQ(e.x0, 50 * static_cast<int32_t>(c.zoom) / 100) << what;
        ASSERT_GT(e.extra, 0) << what << ": rows as wide as the image would hide a shear";
        const size_t row = w + static_cast<uint32_t>(e.extra);
        camera.Serve([&](size_t i) { return static_cast<uint8_t>(i % row); });
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << what;

        Bytes extracted(size_t{w} * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) extracted[y * w + x] = static_cast<uint8_t>((e.x0 + x) % row);
        Bytes expected(size_t{w / f} * (h / f));
        // The library's conversion called with the image's own width as the stride.
        ImgConvert8(camera.Handle(), IMG_FMT_MONO8, 0, 0, static_cast<int32_t>(c.binning), static_cast<int32_t>(w),
                    static_cast<int32_t>(h), 0, 0, static_cast<int32_t>(w / f), static_cast<int32_t>(h / f),
                    extracted.data(), expected.data(), 8, 1);
        EXPECT_EQ(FirstDifference(Image(out, expected.size()), expected), expected.size()) << what;
        for (uint32_t y = 1; y < h / f; ++y)
            EXPECT_EQ(Bytes(out.begin() + y * (w / f), out.begin() + (y + 1) * (w / f)),
                      Bytes(out.begin(), out.begin() + w / f))
                << what << " row " << y;
        EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes())) << what;
    }
}

// A 10-bit image the camera sends as 12-bit samples: the decoder narrows each
// sample to 10 bits (a right shift by 2); the binning then takes 10-bit
// samples. 12-bit samples of 1024 become 256, and a 2 x 2 block of them bins to
// half its sum, 512, within the 10-bit maximum (were the samples taken as
// 12-bit again, each would lose two more bits: 128).
TEST(JProcessedStage, NarrowedSamplesBinAtTheirOwnDepth) {
    struct Case {
        const char* what;
        uint32_t format, depth, binning;
        uint16_t expected;
    };
    const Case cases[] = {
        {"MONO16 at 10 bits, binned 2", IMG_FMT_MONO16, 10, 1, 512},
        {"MONO16 at 10 bits, binned 3", IMG_FMT_MONO16, 10, 2, 768},   // nine of 256, a third of the sum
        {"MONO16 at 10 bits, binned 4", IMG_FMT_MONO16, 10, 3, 1023},  // 4096 / 4, limited to 10 bits
        {"MONO16 at 11 bits, binned 2", IMG_FMT_MONO16, 11, 1, 1024},  // 512 each
        {"BGR48 at 30 bits, binned 2", IMG_FMT_BGR48, 30, 1, 512},
    };
    for (const Case& c : cases) {
        const uint32_t f = c.binning + 1, w = 16, h = 8;  // the binned image
        ProcessedCamera camera(21, w * f, h * f, c.format, c.depth);
        camera.cam.m_Id.m_bNewGen = 1;
        camera.cam.m_Params.m_bJ6PlainFrames = 1;  // J6 frames come as 12-bit samples
        camera.Settings().nBinning = c.binning;
        camera.Settings().nRoiWidth = w;
        camera.Settings().nRoiHeight = h;
        // Packed 12-bit pairs of 0x400: bytes 0x00, 0x04, 0x40.
        constexpr uint8_t kPair[3] = {0x00, 0x04, 0x40};
        camera.Serve([&](size_t i) { return kPair[i % 3]; });
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.what;
        const size_t samples = camera.CallerBytes() / 2;
        for (size_t i = 0; i < samples; ++i) {
            uint16_t v = 0;
            std::memcpy(&v, &out[2 * i], 2);
            ASSERT_EQ(v, c.expected) << c.what << ": sample " << i;
        }
        EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes())) << c.what;
    }
}

// With binning the caller's buffer holds only the binned image: the
// extraction and the repair run in a work buffer.
TEST(JProcessedStage, ABinnedImageNeedsOnlyTheBinnedBuffer) {
    ProcessedCamera camera(39, 64, 32, IMG_FMT_BGR24, 24);
    camera.Settings().nBinning = 1;
    camera.Settings().nRoiWidth = 32;
    camera.Settings().nRoiHeight = 16;
    camera.Serve([](size_t i) { return static_cast<uint8_t>(i); });
    Bytes out = camera.CallerBuffer();
    ASSERT_EQ(out.size(), 32u * 16 * 3 + kCanaryBytes);
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes()));
}

// The unturned image, read with rotation and flip off.
Bytes Unturned(ProcessedCamera& camera) {
    const uint32_t rot = camera.Settings().nRotAngle, flip = camera.Settings().nFlip;
    camera.Settings().nRotAngle = 0;
    camera.Settings().nFlip = 0;
    camera.Serve([](size_t i) { return static_cast<uint8_t>(i * 5 + i / 97); });
    Bytes out = camera.CallerBuffer();
    EXPECT_EQ(camera.Read(out.data()), QV_ERR_NONE);
    camera.Settings().nRotAngle = rot;
    camera.Settings().nFlip = flip;
    return Image(out, camera.CallerBytes());
}

TEST(JProcessedStage, AFlipAfterAQuarterTurnExchangesWidthAndHeight) {
    constexpr uint32_t w = 64, h = 16;
    for (uint32_t flip : {1u, 2u, 3u}) {
        ProcessedCamera camera(39, w, h, IMG_FMT_BGR24, 24);
        const Bytes plain = Unturned(camera);
        camera.Settings().nRotAngle = 1;
        camera.Settings().nFlip = flip;
        camera.Serve([](size_t i) { return static_cast<uint8_t>(i * 5 + i / 97); });
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << "flip " << flip;
        Bytes expected(plain.size());
        ImgRotate(camera.Handle(), w, h, 24, plain.data(), expected.data(), 90);
        ImgFlip(camera.Handle(), h, w, 24, expected.data(), flip & 1, (flip >> 1) & 1);
        EXPECT_EQ(Image(out, expected.size()), expected) << "flip " << flip;
        EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes())) << "flip " << flip;
    }
}

// Sensor type 13 up to firmware 195 delivers its frames unturned: rotation 0
// turns them by half a turn.
TEST(JProcessedStage, AnUnturnedSensorIsTurnedHalfATurn) {
    constexpr uint32_t w = 64, h = 16;
    struct Case {
        uint32_t firmware;
        bool turned;
    };
    for (const Case& c : {Case{195, true}, Case{196, false}}) {
        ProcessedCamera camera(27, w, h);
        camera.cam.m_Id.m_nSensorType = 13;
        camera.cam.m_Id.m_nFirmware = c.firmware;
        camera.Resolve();
        // The plain image from a camera whose frames are turned as they come.
        camera.cam.m_Id.m_nFirmware = 196;
        const Bytes plain = Unturned(camera);
        camera.cam.m_Id.m_nFirmware = c.firmware;
        camera.Serve([](size_t i) { return static_cast<uint8_t>(i * 5 + i / 97); });
        Bytes out = camera.CallerBuffer();
        ASSERT_EQ(camera.Read(out.data()), QV_ERR_NONE) << c.firmware;
        Bytes expected = plain;
        if (c.turned) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(Image(out, expected.size()), expected) << "firmware " << c.firmware;
    }
}

// ---- Every model's frame inside the caller's image.

// One camera of each extraction rule, a region narrower and lower than the
// sensor, every binning and depth: the read never writes past the caller's
// image (the canary behind it; the sanitizer tree checks the work buffers).
TEST(JProcessedStage, EveryModelsFrameStaysInsideTheCallersImage) {
    struct Model {
        uint32_t code, subModel;
    };
    const Model models[] = {{10, 0}, {9, 1},  {11, 0}, {29, 0}, {29, 1}, {30, 5}, {30, 0}, {30, 6}, {31, 0},
                            {34, 0}, {27, 0}, {38, 0}, {39, 0}, {21, 0}, {22, 0}, {40, 0}, {18, 0}};
    struct Format {
        uint32_t format, depth;
        QV_ERROR result;
    };
    const Format formats[] = {{IMG_FMT_MONO8, 8, QV_ERR_NONE},
                              {IMG_FMT_MONO16, 16, QV_ERR_NONE},
                              {IMG_FMT_BGR24, 24, QV_ERR_NONE},
                              {IMG_FMT_XRGB32, 32, QV_ERR_NOT_SUPPORTED}};
    for (const Model& m : models)
        for (const Format& f : formats)
            for (uint32_t binning : {0u, 1u, 2u}) {
                const std::string what = "model " + std::to_string(m.code) + "/" + std::to_string(m.subModel) +
                                         " depth " + std::to_string(f.depth) + " binning " + std::to_string(binning);
                ProcessedCamera camera(m.code, 256, 64, f.format, f.depth);
                camera.cam.m_Id.m_nSubModel = m.subModel;
                camera.cam.m_Id.m_nFirmware = 200;
                camera.cam.m_Id.m_bNewGen = 1;
                camera.Resolve();
                camera.Settings().nRoiX = 32;
                camera.Settings().nRoiY = 8;
                camera.Settings().nRoiWidth = 48;
                camera.Settings().nRoiHeight = 16;
                camera.Settings().nBinning = binning;
                camera.Serve([](size_t i) { return static_cast<uint8_t>(i * 3); });
                Bytes out = camera.CallerBuffer();
                EXPECT_EQ(camera.Read(out.data()), f.result) << what;
                EXPECT_TRUE(CanaryIntact(out, camera.CallerBytes())) << what;
                EXPECT_FALSE(camera.fake.Held()) << what;
            }
}

// ---- Refusals before anything is written.

TEST(JProcessedStage, RefusesWithoutWritingAnything) {
    struct Case {
        const char* what;
        std::function<void(ProcessedCamera&)> setup;
        QV_ERROR result;
    };
    const Case cases[] = {
        {"32-bit pixels",
         [](ProcessedCamera& c) {
             c.Settings().nImgFormat = IMG_FMT_XRGB32;
             c.Settings().nPixDepth = 32;
         },
         QV_ERR_NOT_SUPPORTED},
        {"32-bit pixels, other byte order",
         [](ProcessedCamera& c) {
             c.Settings().nImgFormat = IMG_FMT_XRGB32B;
             c.Settings().nPixDepth = 32;
         },
         QV_ERR_NOT_SUPPORTED},
        // The image starts 32 pixels into rows as wide as itself: the last row
        // reads past a transfer that fills its buffer.
        {"an extraction past its source", [](ProcessedCamera& c) { c.AllocWork(64 * 64); }, QV_ERR_FAILED},
        {"binning past 4 x 4", [](ProcessedCamera& c) { c.Settings().nBinning = 4; }, QV_ERR_FAILED},
    };
    for (const Case& c : cases) {
        ProcessedCamera camera(39, 64, 64);
        c.setup(camera);
        camera.fake.QueueImage({.bytes = Bytes(64 * 64, 0x11)});
        Bytes out(64 * 64 * 4 + kCanaryBytes, kCanary);
        EXPECT_EQ(camera.Read(out.data()), c.result) << c.what;
        EXPECT_TRUE(CanaryIntact(out, 0)) << c.what;
        EXPECT_FALSE(camera.fake.Held()) << c.what;
    }
}

}  // namespace
