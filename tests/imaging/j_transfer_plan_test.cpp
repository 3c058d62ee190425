// The J-family transfer plan: which sensor layout each model follows, and the
// geometry, sample depth, byte count, alignment and port flags of a frame, one
// table row per rule, with the numbers worked out by hand from the rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "imaging/readout/j_transfer_plan.h"
#include "imaging/readout/readout_context.h"
#include "tests/camera/camera_fixture.h"

namespace {

using R = JTransferRule;

TEST(JTransferPlan, EachModelFollowsItsSensorLayout) {
    struct Case {
        uint32_t model, subModel;
        R rule;
    };
    const Case cases[] = {
        {9, 0, R::J3},       {9, 3, R::J3},       {18, 2, R::J3},      {9, 1, R::J3S},       {9, 2, R::J3S},
        {18, 3, R::J3S},     {40, 0, R::J3S},     {11, 0, R::P5},      {20, 0, R::P5},       {29, 0, R::Z5Index},
        {29, 1, R::Z5},      {21, 0, R::J6},      {10, 0, R::J4},      {19, 0, R::J4},       {28, 0, R::J4},
        {33, 0, R::J4},      {30, 0, R::J10},     {30, 4, R::J10},     {30, 5, R::Z10Fixed}, {36, 0, R::Z10Fixed},
        {38, 0, R::Z9Fixed}, {42, 0, R::Z9Fixed}, {43, 0, R::Z9Fixed}, {45, 0, R::Z9Fixed},  {27, 0, R::Z9},
        {31, 0, R::Z7},      {34, 0, R::Z7},      {35, 0, R::Z7},      {37, 0, R::Z7},       {39, 0, R::Z16},
        {22, 0, R::Hd},      {23, 0, R::Hd},      {24, 0, R::Hd},      {25, 0, R::Hd},       {32, 0, R::Hd},
        {26, 0, R::Depth},   {9, 4, R::Depth},
    };
    for (const Case& c : cases) {
        const CameraTraits traits = ResolveCameraTraits({.model = c.model, .subModel = c.subModel});
        EXPECT_EQ(static_cast<int>(JTransferRuleOf(traits)), static_cast<int>(c.rule))
            << "model " << c.model << " sub-model " << c.subModel;
    }
}

// What a case checks; unset fields are not checked.
struct Expected {
    std::optional<uint32_t> width{}, height{}, samples{}, bits{};
    std::optional<bool> packed{};
    std::optional<uint32_t> dx{}, dy{};
    std::optional<uint32_t> byteCount{}, alignedBytes{};
    std::optional<int64_t> address{};
    std::optional<int32_t> portFlags{}, modeSum{};
    std::optional<bool> toVideoOutput{}, headerOnly{}, undecoded{}, preview{};
    std::optional<uint32_t> transferBuffer{};
    std::optional<uint32_t> darkRowsInHeight{};
};

// A camera of that model with a 640 x 480 region, its frame settings being
// its current ones, 10-bit grey output; the setup changes what the case needs.
struct Camera {
    qvtest::CameraFixture fixture;
    int64_t address = 0x20000;
    JReadRequest request;
    explicit Camera(uint32_t model) {
        fixture.id.modelCode = model;
        fixture.file.Settings.nRoiWidth = 640;
        fixture.file.Settings.nRoiHeight = 480;
        fixture.file.Settings.nImgFormat = IMG_FMT_MONO16;
        fixture.file.Settings.nPixDepth = 10;
        fixture.file.Settings.nImgZoom = 100;
    }
    _CAMERA_SETTINGS& S() { return fixture.file.Settings; }
    void Pipeline() { S().nPipeFlags |= kPipe12BitFlag; }
    JTransferPlan Plan() const { return PlanJTransfer(fixture.View(), fixture.file, address, request); }
};

struct Case {
    const char* what;
    uint32_t model;
    std::function<void(Camera&)> setup;
    Expected expected;
};

// clang-format off
const Case kCases[] = {
    // Model 11 with 8 dark columns: N = 648 x 480 10-bit samples, 5/4 bytes each,
    // aligned up to 4096: 388800 -> 389120.
    {"P5 region with dark columns", 11, [](Camera& c) { c.fixture.darkCols = 8; },
     {.width = 640, .height = 480, .samples = 648 * 480, .bits = 10, .packed = true, .byteCount = 388800,
      .alignedBytes = 389120, .address = 0x20000, .portFlags = 0, .toVideoOutput = false, .transferBuffer = 1}},
    // HD ROI 2: N = 640 x 488; 390400 -> 393216.
    {"P5 window by index", 11, [](Camera& c) { c.fixture.darkCols = 8; c.S().nHdRoi = 2; },
     {.samples = 640 * 488, .byteCount = 390400, .alignedBytes = 393216}},
    // The camera removed the dark columns of a camera-processed frame; an 8-bit
    // grey result is 8/10 of the 10-bit count: 307200 bytes, already aligned.
    {"P5 processed frame without dark columns", 11,
     [](Camera& c) { c.fixture.darkCols = 8; c.Pipeline(); c.S().bNoiseDkCol = 1; c.S().nImgFormat = IMG_FMT_MONO8; },
     {.samples = 640 * 480, .byteCount = 307200, .alignedBytes = 307200}},
    // BGR24 from the camera: 3 x 8 / 10 of 388800 = 933120 -> 933888.
    {"P5 processed colour frame", 11,
     [](Camera& c) { c.fixture.darkCols = 8; c.Pipeline(); c.S().nImgFormat = IMG_FMT_BGR24; },
     {.samples = 648 * 480, .byteCount = 933120, .alignedBytes = 933888}},
    // Zoom 50: 307200 x 52^2 / 10000 = 83066 -> 86016.
    {"zoomed processed frame", 11,
     [](Camera& c) { c.Pipeline(); c.S().bNoiseDkCol = 1; c.S().nImgFormat = IMG_FMT_MONO8; c.S().nImgZoom = 50; },
     {.byteCount = 83066, .alignedBytes = 86016}},
    // Preview: 3/2 of 388800 = 583200 -> 585728; on a live read, or from firmware 165.
    {"preview on a live read", 11,
     [](Camera& c) { c.fixture.darkCols = 8; c.Pipeline(); c.S().nPrevMode = 1; c.request.mode1 = 1; },
     {.byteCount = 583200, .alignedBytes = 585728, .preview = true}},
    {"preview from firmware 165", 11,
     [](Camera& c) { c.Pipeline(); c.S().nPrevMode = 1; c.fixture.id.firmware = 165; }, {.preview = true}},
    {"no preview before firmware 165 on a memory read", 11,
     [](Camera& c) { c.Pipeline(); c.S().nPrevMode = 1; c.fixture.id.firmware = 164; }, {.preview = false}},
    // Plus mode halves the rows and the address; a processed plus frame counts
    // twice: 640 x 248 -> 198400 x 2 = 396800 -> 397312.
    {"plus mode", 11, [](Camera& c) { c.S().bPlus = 1; c.S().nHdRoi = 2; c.Pipeline(); },
     {.height = 240, .samples = 640 * 248, .byteCount = 396800, .alignedBytes = 397312, .address = 0x10000}},
    {"a player keeps the address of a processed plus frame", 11,
     [](Camera& c) { c.S().bPlus = 1; c.Pipeline(); c.fixture.id.interfaceType = kInterfaceRawPlayer; },
     {.address = 0x20000}},
    // JPEG frames are aligned to 512: 390400 -> 390656.
    {"JPEG alignment", 11, [](Camera& c) { c.S().nHdRoi = 2; c.S().nJpeg = 1; },
     {.byteCount = 390400, .alignedBytes = 390656}},
    // On the raw-file player the live geometry holds for P5 frames below HD ROI
    // 2: 384000 bytes, a multiple of 512 but not of 4096.
    {"raw-file player without memory configuration aligns to 512", 11,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; },
     {.byteCount = 384000, .alignedBytes = 384000}},
    {"raw-file player with memory configuration aligns to 4096", 11,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; c.fixture.id.memConfig = 1; },
     {.byteCount = 384000, .alignedBytes = 385024}},
    // From HD ROI 2 it stores the sensor's window of the index: 2304 x 1728.
    {"raw-file player, P5 window by index", 11,
     [](Camera& c) { c.S().nHdRoi = 2; c.fixture.id.interfaceType = kInterfaceRawPlayer; },
     {.width = 2304, .height = 1728, .samples = 2304 * 1728}},
    {"raw-file player reading headers only", 11,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; c.request.rawReadTimestamps = 1; },
     {.alignedBytes = 4096, .headerOnly = true}},
    // The port's flags word.
    {"modes and HDMI mode 2 from hardware revision 7: sum 6", 11,
     [](Camera& c) { c.request.mode1 = 1; c.request.mode2 = 1; c.S().nHdmiMode = 2; c.fixture.id.hwRevision = 7; },
     {.portFlags = 6, .modeSum = 6, .toVideoOutput = true}},
    {"HDMI mode 2 before revision 7 with no mode: sum 3", 11,
     [](Camera& c) { c.S().nHdmiMode = 2; c.fixture.id.hwRevision = 6; },
     {.portFlags = 3, .modeSum = 3, .toVideoOutput = true}},
    {"HDMI mode 2 before revision 7 with a mode: unchanged", 11,
     [](Camera& c) { c.request.mode1 = 1; c.S().nHdmiMode = 2; c.fixture.id.hwRevision = 6; },
     {.portFlags = 1, .modeSum = 1, .toVideoOutput = false}},
    {"live grab modes deliver", 11, [](Camera& c) { c.request.mode1 = 1; c.request.mode2 = 1; },
     {.portFlags = 2, .modeSum = 2, .toVideoOutput = false}},
    {"memory-block and second-raw-mode bits go to the port", 11,
     [](Camera& c) { c.request.mode1 = 1; c.request.flags = kReadOutMemoryBlock | kReadOutSecondRawMode; },
     {.portFlags = 0x6000'0001, .modeSum = 1, .undecoded = false}},
    {"bit 0 asks for the frame undecoded", 11, [](Camera& c) { c.request.flags = kReadOutSecondRawMode | 1; },
     {.portFlags = 0x4000'0000, .undecoded = true}},
    // Twelve-bit samples.
    {"Z group with the wide-pixel capability and a processed 12-bit frame", 30,
     [](Camera& c) { c.fixture.fwInfo[74] = 0x80; c.S().nPixDepth = 12; c.Pipeline(); },
     {.bits = 12, .packed = true}},
    {"Z group colour frame of 36 bits", 30,
     [](Camera& c) { c.fixture.fwInfo[74] = 0x80; c.S().nPixDepth = 36; c.Pipeline(); }, {.bits = 12}},
    {"Z group without the pipeline", 30,
     [](Camera& c) { c.fixture.fwInfo[74] = 0x80; c.S().nPixDepth = 12; }, {.bits = 10}},
    {"Z group without the capability", 30, [](Camera& c) { c.S().nPixDepth = 12; c.Pipeline(); }, {.bits = 10}},
    {"P5 merging double exposures itself", 11,
     [](Camera& c) { c.fixture.file.bFwXdrMerge = 1; c.S().nExpMode = 3; c.Pipeline(); }, {.bits = 12}},
    {"P5 merging, but the frame is read undecoded", 11,
     [](Camera& c) { c.fixture.file.bFwXdrMerge = 1; c.S().nExpMode = 3; c.Pipeline(); c.request.flags = 1; },
     {.bits = 10}},
    {"J4 class merging exposure mode 2 itself", 10,
     [](Camera& c) { c.fixture.id.newGen = 1; c.fixture.file.bFwPipe12 = 1; c.S().nExpMode = 2; c.Pipeline(); },
     {.bits = 12}},
    {"J3 class does not merge exposure mode 2", 9,
     [](Camera& c) { c.fixture.id.firmware = 80; c.fixture.file.bFwPipe12 = 1; c.S().nExpMode = 2; c.Pipeline(); },
     {.bits = 10}},
    // Frames as deep as the pixel depth.
    {"J3 before firmware 67, 16-bit grey", 9, [](Camera& c) { c.fixture.id.firmware = 66; },
     {.samples = 640 * 480, .bits = 10, .packed = true, .byteCount = 384000}},
    {"J3 before firmware 67, 8-bit grey", 9,
     [](Camera& c) { c.fixture.id.firmware = 66; c.S().nImgFormat = IMG_FMT_MONO8; c.S().nPixDepth = 8; },
     {.bits = 8, .packed = false, .byteCount = 307200, .transferBuffer = 0}},
    {"J3 from firmware 67, 8-bit grey", 9,
     [](Camera& c) { c.fixture.id.firmware = 67; c.S().nImgFormat = IMG_FMT_MONO8; c.S().nPixDepth = 8; },
     {.bits = 10, .packed = true, .byteCount = 384000}},
    // The J4 class before the new generation: the full sensor row with dark
    // columns, dark rows, 8-bit samples: (1024 + 32) x (512 + 8) = 549120 -> 552960.
    {"J4 class before the new generation", 10,
     [](Camera& c) {
         c.S().nRoiWidth = 512; c.S().nRoiHeight = 512; c.fixture.file.nSensorVariant = 2;
         c.fixture.file.nMaxWidth = 1024; c.fixture.darkCols = 32; c.fixture.darkRows = 8;
     },
     {.width = 1024, .samples = 1056 * 520, .bits = 8, .packed = false, .byteCount = 549120, .alignedBytes = 552960}},
    // Sensors without a resizer: dark rows below the region.
    {"Z16", 39, [](Camera& c) { c.fixture.darkCols = 32; c.fixture.darkRows = 8; },
     {.samples = 640 * 488}},
    {"Z10 without resizer", 36, [](Camera& c) { c.fixture.darkCols = 32; c.fixture.darkRows = 8; },
     {.samples = 640 * 488}},
    {"Z10 without resizer, native, plus mode: half the dark rows", 36,
     [](Camera& c) { c.fixture.darkCols = 32; c.fixture.darkRows = 8; c.fixture.file.bRealSize = 1; c.S().bPlus = 1; },
     {.height = 240, .samples = 672 * 244, .darkRowsInHeight = 0}},
    // In its own geometry the camera sends every row with its dark columns.
    {"Z16, native", 39,
     [](Camera& c) { c.fixture.darkCols = 32; c.fixture.file.bRealSize = 1; },
     {.samples = 672 * 480, .byteCount = 672 * 480 * 5 / 4}},
    {"Z9 without resizer, native", 38,
     [](Camera& c) { c.fixture.darkCols = 32; c.fixture.darkRows = 8; c.fixture.file.bRealSize = 1; },
     {.samples = 672 * 480}},
    {"Z5 with P5 windows, window by index", 29, [](Camera& c) { c.S().nHdRoi = 2; }, {.samples = 640 * 488}},
    {"Z5 with P5 windows, native", 29,
     [](Camera& c) { c.fixture.darkCols = 32; c.fixture.file.bRealSize = 1; }, {.samples = 672 * 480}},
    // J6: a new-generation window outside the predefined ones carries 32 dark
    // columns, 12-bit samples: 672 x 480 x 6 / 4 = 483840 -> 487424.
    {"J6 window of the new generation", 21, [](Camera& c) { c.fixture.id.newGen = 1; },
     {.width = 640, .samples = 672 * 480, .bits = 12, .packed = true, .dx = 32, .byteCount = 483840,
      .alignedBytes = 487424}},
    {"J6 predefined window", 21,
     [](Camera& c) { c.fixture.id.newGen = 1; c.S().nRoiWidth = 800; c.S().nRoiHeight = 600; },
     {.samples = 800 * 600, .bits = 12, .dx = 0}},
    // Undecoded processed frames are the sensor's own frame: (1280 + 32) x
    // (720 + 8) x 5 / 4 = 1193920 -> 1196032; 3 / 2 with the wide-pixel capability.
    {"undecoded processed frame", 36,
     [](Camera& c) {
         c.S().nRoiWidth = 1280; c.S().nRoiHeight = 720; c.fixture.darkCols = 32; c.fixture.darkRows = 8;
         c.Pipeline(); c.request.flags = 1;
     },
     {.byteCount = 1193920, .alignedBytes = 1196032, .undecoded = true}},
    {"undecoded processed frame of a wide-pixel camera", 36,
     [](Camera& c) {
         c.S().nRoiWidth = 1280; c.S().nRoiHeight = 720; c.fixture.darkCols = 32; c.fixture.darkRows = 8;
         c.fixture.fwInfo[74] = 0x80; c.S().nPixDepth = 12; c.Pipeline(); c.request.flags = 1;
     },
     {.byteCount = 1432704}},
    // The raw-file player: a new-generation camera's frames are as deep as the
    // pixel depth, 9 and 11 bits stored as 10 and 12.
    {"raw-file player, 11-bit grey", 36,
     [](Camera& c) {
         c.fixture.id.newGen = 1; c.fixture.id.interfaceType = kInterfaceRawPlayer; c.S().nPixDepth = 11;
         c.fixture.darkCols = 32; c.fixture.darkRows = 8;
     },
     {.width = 672, .height = 488, .samples = 672 * 488, .bits = 12, .packed = true}},
    {"raw-file player, 9-bit colour", 36,
     [](Camera& c) {
         c.fixture.id.newGen = 1; c.fixture.id.interfaceType = kInterfaceRawPlayer; c.S().nPixDepth = 27;
         c.S().nImgFormat = IMG_FMT_BGR48;
     },
     {.bits = 10, .packed = true}},
    {"raw-file player, 8-bit grey", 36,
     [](Camera& c) {
         c.fixture.id.newGen = 1; c.fixture.id.interfaceType = kInterfaceRawPlayer; c.S().nPixDepth = 8;
         c.S().nImgFormat = IMG_FMT_MONO8;
     },
     {.bits = 8, .packed = false, .transferBuffer = 0}},
    {"raw-file player, the camera's own calibration keeps 10 bits", 36,
     [](Camera& c) {
         c.fixture.id.newGen = 1; c.fixture.id.interfaceType = kInterfaceRawPlayer; c.S().nPixDepth = 8;
         c.S().nImgFormat = IMG_FMT_MONO8; c.fixture.id.capabilities = 0x4000;
     },
     {.bits = 10, .packed = true}},
    {"raw-file player, J6 from 9 bits", 21,
     [](Camera& c) {
         c.fixture.id.newGen = 1; c.fixture.id.interfaceType = kInterfaceRawPlayer; c.S().nPixDepth = 9;
     },
     {.bits = 12}},
    // A player frame holds the sensor's window, and the resizer's margins stay
    // those the camera sends around the region: J10, 640 x 480 with 32 dark
    // columns and 8 dark rows, correction off: the window is 448 x 320
    // ((640 x 10 / 15 + 31) & ~31, (480 x 10 / 15 + 7) & ~7), 480 x 328 with
    // its dark columns and rows; the margins (480 x 15 / 10 + 1) & ~1 = 720,
    // less 640: 80, and ((320 + 8) x 15 / 10 + 3) & ~1 = 494, less 480: 14.
    {"J10 on the raw-file player: the sensor's window, the resizer's margins", 30,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; c.fixture.darkCols = 32; c.fixture.darkRows = 8; },
     {.width = 480, .height = 328, .samples = 480 * 328, .dx = 80, .dy = 14}},
    // J3S, 640 x 480: window (640 x 101 / 128 + 31) & ~31 = 512 by
    // (480 x 101 / 128 + 3) & ~3 = 380, with 32 dark columns and 8 dark rows;
    // margins (544 x 128 / 101 + 11) & ~3 = 700, less 640: 60, and
    // ((380 + 8) x 128 / 101 + 9) & ~1 = 500, less 480: 20.
    {"J3S on the raw-file player: the sensor's window, the resizer's margins", 40,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; c.fixture.darkCols = 32; c.fixture.darkRows = 8; },
     {.width = 544, .height = 388, .samples = 544 * 388, .dx = 60, .dy = 20}},
    // A player frame of the Z16 keeps its dark rows and, while the frame has
    // them, its dark columns for the later stages; its transfer holds both.
    {"Z16 on the raw-file player", 39,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; c.fixture.darkCols = 32; c.fixture.darkRows = 8; },
     {.width = 672, .height = 488, .samples = 672 * 488, .darkRowsInHeight = 8}},
    {"Z10 without resizer on the raw-file player: the transfer counts the kept dark columns", 36,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceRawPlayer; c.fixture.darkCols = 32; c.fixture.darkRows = 8; },
     {.width = 672, .height = 488, .samples = 672 * 488, .byteCount = 672 * 488 * 5 / 4}},
    {"Z9 without resizer on the flash-file player", 38,
     [](Camera& c) { c.fixture.id.interfaceType = kInterfaceFlashPlayer; c.fixture.darkCols = 32; },
     {.width = 672, .height = 480, .samples = 672 * 480}},
};
// clang-format on

template <typename T, typename U>
void Check(const std::optional<T>& expected, const U& actual, const std::string& what, const char* field) {
    if (expected) {
        EXPECT_EQ(actual, *expected) << what << ": " << field;
    }
}

TEST(JTransferPlan, GeometryDepthBytesAndFlags) {
    for (const Case& c : kCases) {
        Camera camera(c.model);
        c.setup(camera);
        const JTransferPlan p = camera.Plan();
        const Expected& e = c.expected;
        const std::string what = c.what;
        Check(e.width, p.width, what, "width");
        Check(e.height, p.height, what, "height");
        Check(e.samples, p.samples, what, "samples");
        Check(e.bits, p.bits, what, "bits");
        Check(e.packed, p.packed, what, "packed");
        Check(e.dx, p.dx, what, "dx");
        Check(e.dy, p.dy, what, "dy");
        Check(e.byteCount, p.byteCount, what, "byteCount");
        Check(e.alignedBytes, p.alignedBytes, what, "alignedBytes");
        Check(e.address, p.address, what, "address");
        Check(e.portFlags, p.portFlags, what, "portFlags");
        Check(e.modeSum, p.modeSum, what, "modeSum");
        Check(e.toVideoOutput, p.toVideoOutput, what, "toVideoOutput");
        Check(e.headerOnly, p.headerOnly, what, "headerOnly");
        Check(e.undecoded, p.undecoded, what, "undecoded");
        Check(e.preview, p.preview, what, "preview");
        Check(e.transferBuffer, p.transferBuffer, what, "transferBuffer");
        Check(e.darkRowsInHeight, p.darkRowsInHeight, what, "darkRowsInHeight");
    }
}

TEST(JTransferPlan, SizesFromAStoredRecordDoNotWrap) {
    Camera camera(11);
    camera.S().nRoiWidth = 0xFFFF'FFF0;
    camera.S().nRoiHeight = 0x8000'0000;
    camera.S().nBinning = 3;
    const JTransferPlan p = camera.Plan();
    EXPECT_EQ(p.regionWidth, 0xFFFF'FFFFu);
    EXPECT_EQ(p.regionHeight, 0xFFFF'FFFFu);
}

// Plus mode halves the rows and the address whatever non-zero word a stored
// record turns it on with: a word that wrapped the rows' divisor to 0 halves
// them as 1 does.
TEST(JTransferPlan, AnyPlusWordHalvesTheRows) {
    for (const uint32_t plus : {1u, 2u, 0x8000'0000u, 0xFFFF'FFFFu}) {
        Camera camera(11);
        camera.S().bPlus = plus;
        const JTransferPlan p = camera.Plan();
        EXPECT_EQ(p.height, 240u) << plus;
        EXPECT_EQ(p.address, 0x10000) << plus;
    }
}

}  // namespace
