// The dark level of the J host pipeline on small rasters: the dark-column
// stage of each pedestal group (dark rows dropped, edge rows repaired, dark
// samples kept for the X-calibration), the current-conditions form with its
// dark-level modes, processing levels 1 and 2, and the refusals that leave
// every buffer as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/models/interface_types.h"
#include "camera/models/j_host_rules.h"
#include "camera/models/sensor_types.h"
#include "imaging/readout/j_dark_level.h"
#include "tests/camera/camera_fixture.h"
#include "tests/imaging/fake_readout_host.h"

namespace {

constexpr uint32_t kPed192Model = 10;  // six-sample levels at samples 0-5 and 8-13
constexpr uint32_t kPed255Model = 11;  // twelve-sample levels; its last two rows repeat
constexpr uint32_t kPed255NoRepeatModel = 29;
constexpr uint32_t kPed240Model = 31;  // six-sample levels at samples 1-6 and 9-14; 16 dark samples kept
constexpr uint16_t kUntouched = 0xBEEF;
constexpr size_t kXCalRow = 32;

std::span<uint8_t> Bytes(std::vector<uint16_t>& words) {
    return {reinterpret_cast<uint8_t*>(words.data()), words.size() * sizeof(uint16_t)};
}

// A camera, its read-out context and a frame of W x H image samples in rows of
// W + darkCols samples (after `darkRows` rows of the same pitch).
struct DarkRead {
    DarkRead(uint32_t model, uint32_t W, uint32_t H, uint32_t darkCols, uint32_t darkRows = 0,
             size_t workSamples = 1 << 16) {
        camera.id.modelCode = model;
        camera.darkCols = darkCols;
        camera.darkRows = darkRows;
        camera.file.Settings.bNoiseDkCol = 1;
        for (auto& w : work) w.assign(workSamples, kUntouched);
        xcal.assign(64 * kXCalRow, kUntouched);
        f.W = W;
        f.H = H;
        f.darkCols = darkCols;
        f.darkRows = darkRows;
        f.N = (W + darkCols) * (H + darkRows);
        f.B = 10;
        f.frame.bNoiseDkCol = 1;
        options.curCalAcquiring = 1;  // no edge skip unless a case asks for it
    }
    ReadOutContext Ctx() {
        return ReadOutContext{.cam = camera.View(),
                              .port = nullptr,
                              .cal = cal,
                              .work = {Bytes(work[0]), Bytes(work[1]), Bytes(work[2])},
                              .lastFrame = lastFrame,
                              .stats = stats,
                              .options = options,
                              .host = &host,
                              .xcal = xcalSpan.empty() ? std::span<uint16_t>(xcal) : xcalSpan};
    }
    uint32_t Pitch() const { return f.W + f.darkCols; }
    // Sample j of raster row r (counting the dark rows) in work buffer 0.
    uint16_t& Raw(uint32_t r, uint32_t j) { return work[0][static_cast<size_t>(r) * Pitch() + j]; }
    // Fills raster row r: its dark samples (all but the image) and image samples.
    void Row(uint32_t r, uint16_t dark, uint16_t image, uint32_t imageStart = 32) {
        for (uint32_t j = 0; j < Pitch(); ++j) Raw(r, j) = dark;
        for (uint32_t c = 0; c < f.W; ++c) Raw(r, imageStart + c) = image;
    }
    uint16_t Out(uint32_t r, uint32_t c) const { return work[0][static_cast<size_t>(r) * f.W + c]; }
    QV_ERROR Stage(bool keep = false) {
        f.levels = host.DarkLevelRows(f.H + f.darkRows);
        return JDarkColumnStage(Ctx(), f, keep);
    }

    qvtest::CameraFixture camera;
    qvtest::FakeReadOutHost host;
    CalibrationStore cal;
    LastFrame lastFrame;
    TRANSFER_STATS stats{};
    ReadOutOptions options;
    std::vector<uint16_t> work[3];
    std::vector<uint16_t> xcal;
    std::span<uint16_t> xcalSpan;
    JHostFrame f;
};

TEST(JDarkColumnStage, GroupsByModel) {
    // The models the tests below take for each group.
    qvtest::CameraFixture camera;
    const std::pair<uint32_t, JDarkGroup> cases[] = {{kPed192Model, JDarkGroup::Ped192},
                                                     {kPed240Model, JDarkGroup::Ped240},
                                                     {kPed255Model, JDarkGroup::Ped255},
                                                     {kPed255NoRepeatModel, JDarkGroup::Ped255}};
    for (const auto& [model, group] : cases) {
        camera.id.modelCode = model;
        EXPECT_EQ(JHostRulesOf(camera.View().traits.jHost).dcGroup, group) << model;
    }
}

// Dark samples 100 on both sides, image 100, pedestal 192: every sample 192.
// The eight dark rows go, the first 14 samples of each row are kept.
TEST(JDarkColumnStage, Pedestal192DropsEightRowsAndLevelsToThePedestal) {
    DarkRead read(kPed192Model, 40, 6, 40, 8);
    for (uint32_t r = 0; r < 8; ++r) read.Row(r, 999, 999);
    for (uint32_t r = 8; r < 14; ++r) read.Row(r, 100, 100);
    for (uint32_t r = 8; r < 14; ++r) read.Raw(r, 0) = static_cast<uint16_t>(r);  // marks the kept dark samples
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    EXPECT_EQ(read.f.N, 40u * 6);
    for (uint32_t r = 0; r < 6; ++r)
        for (uint32_t c = 0; c < 40; ++c) ASSERT_EQ(read.Out(r, c), 192) << r << "," << c;
    for (uint32_t r = 0; r < 6; ++r) {
        EXPECT_EQ(read.xcal[r * kXCalRow], r + 8) << r;
        for (size_t j = 1; j < 14; ++j) EXPECT_EQ(read.xcal[r * kXCalRow + j], 100) << r << "," << j;
        for (size_t j = 14; j < kXCalRow; ++j) EXPECT_EQ(read.xcal[r * kXCalRow + j], 0) << r << "," << j;
    }
    EXPECT_EQ(read.xcal[6 * kXCalRow], kUntouched) << "only the frame's rows";
}

// In plus mode half the dark rows are dropped; the four left over take the
// four image rows after them.
TEST(JDarkColumnStage, Pedestal192PlusModeRepeatsRowsFourToSeven) {
    DarkRead read(kPed192Model, 40, 8, 40, 8);
    read.camera.file.Settings.bPlus = 1;
    read.f.N = read.Pitch() * (8 + 4);
    for (uint32_t r = 0; r < 8; ++r) read.Row(r, 999, 999);  // rows 4-7 stay in the copy
    for (uint32_t r = 8; r < 12; ++r) read.Row(r, 100, static_cast<uint16_t>(100 + r));
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 40; ++c) ASSERT_EQ(read.Out(r, c), 192 + 8 + (r % 4)) << "row " << r;
}

// Live frames skip two samples: the image starts two later and its edge
// columns repeat the columns two inside; a current-conditions acquisition
// reads from the first.
TEST(JDarkColumnStage, Pedestal192EdgeSkipUnlessAcquiring) {
    for (uint32_t acquiring : {0u, 1u}) {
        DarkRead read(kPed192Model, 40, 2, 42);
        read.options.curCalAcquiring = acquiring;
        for (uint32_t r = 0; r < 2; ++r) {
            read.Row(r, 100, 0);
            for (uint32_t j = 32; j < 32 + 42; ++j) read.Raw(r, j) = static_cast<uint16_t>(100 + j);
        }
        ASSERT_EQ(read.Stage(), QV_ERR_NONE);
        const uint32_t start = acquiring ? 32 : 34;
        for (uint32_t c = 1; c < 39; ++c) EXPECT_EQ(read.Out(1, c), 192 + start + c) << acquiring << "," << c;
        EXPECT_EQ(read.Out(1, 0), acquiring ? 192 + 32 : read.Out(1, 2));
        EXPECT_EQ(read.Out(1, 39), acquiring ? 192 + 32 + 39 : read.Out(1, 37));
    }
}

// The whole frame with its dark samples 100 and image 400 at pedestal 255:
// every pixel 555.
TEST(JDarkColumnStage, Pedestal255LevelsEveryPixelTo555) {
    DarkRead read(kPed255Model, 48, 8, 32);
    for (uint32_t r = 0; r < 8; ++r) read.Row(r, 100, 400);
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    EXPECT_EQ(read.f.N, 48u * 8);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 48; ++c) ASSERT_EQ(read.Out(r, c), 555) << r << "," << c;
    for (uint32_t r = 0; r < 8; ++r) {
        for (size_t j = 0; j < 24; ++j) EXPECT_EQ(read.xcal[r * kXCalRow + j], 100);
        for (size_t j = 24; j < kXCalRow; ++j) EXPECT_EQ(read.xcal[r * kXCalRow + j], 0);
    }
}

// Row r with dark samples 100 + r and image 400 + 2r levels to 555 + r. Row 0
// takes the dark samples of row 2; the lines whose last two rows repeat take
// rows H - 4 and H - 3 for them, others keep their own.
TEST(JDarkColumnStage, Pedestal255FirstRowAndLastTwoRows) {
    struct Case {
        uint32_t model;
        uint32_t procLevel;
        bool repeated;
    };
    const Case cases[] = {{kPed255Model, 0, true}, {kPed255NoRepeatModel, 0, false}};
    constexpr uint32_t H = 10;
    for (const Case& c : cases) {
        DarkRead read(c.model, 48, H, 32);
        read.options.procLevel = c.procLevel;
        for (uint32_t r = 0; r < H; ++r)
            read.Row(r, static_cast<uint16_t>(100 + r), static_cast<uint16_t>(400 + 2 * r));
        ASSERT_EQ(read.Stage(), QV_ERR_NONE) << c.model;
        EXPECT_EQ(read.Out(0, 5), 400 + 255 - 102) << c.model;
        for (uint32_t r = 1; r < H - 2; ++r) EXPECT_EQ(read.Out(r, 5), 555 + r) << c.model << " row " << r;
        EXPECT_EQ(read.Out(H - 2, 5), 555 + (c.repeated ? H - 4 : H - 2)) << c.model;
        EXPECT_EQ(read.Out(H - 1, 5), 555 + (c.repeated ? H - 3 : H - 1)) << c.model;
        EXPECT_EQ(read.xcal[0], 102) << "row 0's dark samples are row 2's";
    }
}

// A camera that processed the frame and keeps it whole: the last two rows are
// repeated at the raster's pitch, dark samples and all.
TEST(JDarkColumnStage, Pedestal255RepeatsWholeRowsOfKeptProcessedFrames) {
    constexpr uint32_t H = 6, W = 16, darkCols = 32, pitch = W + darkCols;
    DarkRead read(kPed255Model, W, H, darkCols);
    read.options.procLevel = 1;
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t j = 0; j < pitch; ++j) read.Raw(r, j) = static_cast<uint16_t>(1000 * r + j);
    ASSERT_EQ(read.Stage(true), QV_ERR_NONE);
    EXPECT_EQ(read.f.N, H * pitch);
    for (uint32_t j = 0; j < pitch; ++j) {
        EXPECT_EQ(read.work[0][(H - 2) * pitch + j], 1000 * (H - 4) + j) << j;
        EXPECT_EQ(read.work[0][(H - 1) * pitch + j], 1000 * (H - 3) + j) << j;
        EXPECT_EQ(read.work[0][(H - 3) * pitch + j], 1000 * (H - 3) + j) << j;
    }
}

// Without dark columns: row 0 from row 2, the last row from row H - 3.
TEST(JDarkColumnStage, Pedestal255WithoutDarkColumnsRepairsTheEdgeRows) {
    constexpr uint32_t W = 8, H = 6;
    DarkRead read(kPed255Model, W, H, 0);
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < W; ++c) read.work[0][r * W + c] = static_cast<uint16_t>(10 * r + c);
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    for (uint32_t c = 0; c < W; ++c) {
        EXPECT_EQ(read.Out(0, c), 20 + c);
        for (uint32_t r = 1; r < H - 1; ++r) EXPECT_EQ(read.Out(r, c), 10 * r + c);
        EXPECT_EQ(read.Out(H - 1, c), 10 * (H - 3) + c);
    }
    EXPECT_EQ(read.xcal[0], kUntouched) << "no dark samples";
}

// Dark rows dropped (half of them in plus mode, where row 0 then repeats
// row 1; the height of a player's frame in the sensor's geometry counts them,
// that of a frame in the camera's own geometry does not), 16 dark samples
// kept, pedestal 240.
TEST(JDarkColumnStage, Pedestal240DropsTheDarkRows) {
    struct Case {
        const char* what;
        uint32_t plus, interface;
        uint32_t H, darkRowsInH, rawRows, outRows;
    };
    const Case cases[] = {
        {"live", 0, 0, 6, 0, 10, 6},
        {"plus", 1, 0, 6, 0, 8, 6},
        {"player, sensor geometry", 0, kInterfaceRawPlayer, 10, 4, 10, 6},
        {"player, the camera's own geometry", 0, kInterfaceRawPlayer, 6, 0, 10, 6},
    };
    for (const Case& c : cases) {
        DarkRead read(kPed240Model, 40, c.H, 40, 4);
        read.camera.id.interfaceType = c.interface;
        read.camera.file.Settings.bPlus = c.plus;
        read.f.darkRowsInH = c.darkRowsInH;
        read.f.N = read.Pitch() * c.rawRows;
        const uint32_t dropped = c.plus ? 2 : 4;
        for (uint32_t r = 0; r < dropped; ++r) read.Row(r, 999, 999);
        for (uint32_t r = dropped; r < c.rawRows; ++r) read.Row(r, 100, static_cast<uint16_t>(100 + r - dropped));
        ASSERT_EQ(read.Stage(), QV_ERR_NONE) << c.what;
        EXPECT_EQ(read.f.H, c.outRows) << c.what;
        EXPECT_EQ(read.f.N, 40 * c.outRows) << c.what;
        for (uint32_t r = 0; r < c.outRows; ++r) {
            const uint32_t from = c.plus && r == 0 ? 1 : r;
            EXPECT_EQ(read.Out(r, 7), 240 + from) << c.what << " row " << r;
        }
        for (size_t j = 0; j < 16; ++j) EXPECT_EQ(read.xcal[j], 100) << c.what;
        EXPECT_EQ(read.xcal[16], 0) << c.what;
    }
}

// Rows without dark samples keep their width: the dark rows go, nothing else.
TEST(JDarkColumnStage, Pedestal240WithoutDarkColumnsOnlyDropsRows) {
    DarkRead read(kPed240Model, 8, 3, 0, 2);
    for (uint32_t i = 0; i < 8 * 5; ++i) read.work[0][i] = static_cast<uint16_t>(i);
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    EXPECT_EQ(read.f.N, 24u);
    for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(read.work[0][i], i + 16) << i;
    EXPECT_EQ(read.xcal[0], kUntouched);
}

// The X-calibration buffer takes as many rows as it holds.
TEST(JDarkColumnStage, DarkSamplesStayWithinTheXCalibrationBuffer) {
    DarkRead read(kPed192Model, 40, 32, 40);
    for (uint32_t r = 0; r < 32; ++r) read.Row(r, static_cast<uint16_t>(r), 100);
    read.xcal.assign(4 * kXCalRow + 8, kUntouched);
    read.xcalSpan = std::span<uint16_t>(read.xcal).first(4 * kXCalRow);
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    for (uint32_t r = 0; r < 4; ++r) EXPECT_EQ(read.xcal[r * kXCalRow], r);
    for (size_t i = 4 * kXCalRow; i < read.xcal.size(); ++i) EXPECT_EQ(read.xcal[i], kUntouched) << i;
}

// Rows the rule reads that the frame does not have, a row pitch without room
// for the dark samples and the image, a frame larger than its buffers: the
// stage writes nothing and refuses.
TEST(JDarkColumnStage, RefusesFramesItCannotReadWholeBeforeWriting) {
    struct Case {
        const char* what;
        uint32_t model, W, H, darkCols, darkRows, plus, interface;
        int64_t N;  // -1: as the geometry says; a player's H then counts the dark rows
        size_t workSamples;
        QV_ERROR result;
    };
    const Case cases[] = {
        {"pitch without the dark samples", kPed192Model, 40, 8, 8, 0, 0, 0, -1, 4096, QV_ERR_FAILED},
        {"pitch without the skipped samples", kPed192Model, 40, 8, 33, 0, 0, 0, -1, 4096, QV_ERR_FAILED},
        {"two rows of the 255 group", kPed255NoRepeatModel, 40, 2, 32, 0, 0, 0, -1, 4096, QV_ERR_FAILED},
        {"two rows of the 255 group, no dark columns", kPed255Model, 40, 2, 0, 0, 0, 0, -1, 4096, QV_ERR_FAILED},
        {"three rows where the last two repeat", kPed255Model, 40, 3, 32, 0, 0, 0, -1, 4096, QV_ERR_FAILED},
        {"plus mode with fewer than eight rows", kPed192Model, 40, 6, 40, 8, 1, 0, -1, 4096, QV_ERR_FAILED},
        {"fewer samples than the dropped rows", kPed192Model, 40, 4, 40, 8, 0, 0, 300, 4096, QV_ERR_FAILED},
        {"fewer samples than the rows", kPed192Model, 40, 4, 40, 0, 0, 0, 80 * 3, 4096, QV_ERR_FAILED},
        {"a frame larger than the work buffers", kPed192Model, 40, 40, 40, 0, 0, 0, -1, 3000, QV_ERR_FAILED},
        {"fewer samples than the dropped rows, 240 group", kPed240Model, 40, 4, 40, 4, 0, 0, 300, 4096, QV_ERR_FAILED},
        {"fewer samples than the rows, 240 group", kPed240Model, 40, 4, 40, 4, 0, 0, 80 * 7, 4096, QV_ERR_FAILED},
        {"a frame larger than the work buffers, 240 group", kPed240Model, 40, 40, 40, 0, 0, 0, -1, 3000, QV_ERR_FAILED},
        {"a player's rows all dark", kPed240Model, 40, 4, 40, 4, 0, kInterfaceRawPlayer, -1, 4096,
         QV_ERR_BAD_STORED_DATA},
        {"a player's short rows", kPed255Model, 40, 8, 20, 0, 0, kInterfaceRawPlayer, -1, 4096, QV_ERR_BAD_STORED_DATA},
    };
    for (const Case& c : cases) {
        DarkRead read(c.model, c.W, c.H, c.darkCols, c.darkRows, c.workSamples);
        read.options.curCalAcquiring = 0;  // live frames skip two samples
        read.camera.id.interfaceType = c.interface;
        read.camera.file.Settings.bPlus = c.plus;
        if (c.N >= 0) read.f.N = static_cast<uint32_t>(c.N);
        if (c.interface == kInterfaceRawPlayer) read.f.darkRowsInH = c.darkRows;
        for (size_t i = 0; i < read.work[0].size(); ++i) read.work[0][i] = static_cast<uint16_t>(i);
        const std::vector<uint16_t> before = read.work[0];
        const uint32_t N = read.f.N, H = read.f.H;
        EXPECT_EQ(read.Stage(), c.result) << c.what;
        EXPECT_EQ(read.work[0], before) << c.what;
        for (int b = 1; b < 3; ++b)
            EXPECT_TRUE(
                std::all_of(read.work[b].begin(), read.work[b].end(), [](uint16_t s) { return s == kUntouched; }))
                << c.what << " work " << b;
        EXPECT_TRUE(std::all_of(read.xcal.begin(), read.xcal.end(), [](uint16_t s) { return s == kUntouched; }))
            << c.what;
        EXPECT_EQ(read.f.N, N) << c.what;
        EXPECT_EQ(read.f.H, H) << c.what;
    }
}

// The row levels come for every row of a frame taller than 2048 rows, each
// array of its own: the last rows keep theirs like the first.
TEST(JDarkColumnStage, KeptLevelsOfEveryRowOfATallFrame) {
    constexpr uint32_t W = 8, H = 2100, darkCols = 32, pitch = W + darkCols;
    DarkRead read(kPed255NoRepeatModel, W, H, darkCols, 0, pitch * H);
    read.camera.file.Settings.bNoiseRed = 1;
    // Twelve-sample groups: first group even 100 + r % 50, odd 200 + ..;
    // second group even 300 + .., odd 400 + ...
    for (uint32_t r = 0; r < H; ++r) {
        const uint16_t k = static_cast<uint16_t>(r % 50);
        for (uint32_t j = 0; j < 12; ++j) {
            read.Raw(r, j) = static_cast<uint16_t>((j % 2 == 0 ? 100 : 200) + k);
            read.Raw(r, 12 + j) = static_cast<uint16_t>((j % 2 == 0 ? 300 : 400) + k);
        }
    }
    JDecodedFrame decoded;
    decoded.plan.width = W;
    decoded.plan.height = H;
    decoded.plan.samples = pitch * H;
    decoded.plan.bits = 10;
    _CAMERA_FILE frameFile{};
    frameFile.Settings.bNoiseDkCol = 1;
    ASSERT_EQ(BeginJHostFrame(read.Ctx(), ReadOutArgs{.file = &frameFile}, decoded, read.f), QV_ERR_NONE);
    ASSERT_EQ(JDarkColumnStage(read.Ctx(), read.f, true), QV_ERR_NONE);
    EXPECT_EQ(read.f.pedestal, 255u);
    // Row 0 reads the dark samples of row 2.
    for (uint32_t r : {0u, 1u, 2047u, 2048u, 2049u, 2098u, 2099u}) {
        const int k = static_cast<int>((r == 0 ? 2 : r) % 50);
        EXPECT_EQ(read.f.levels.Get(r), (DarkLevels{100 + k, 200 + k, 300 + k, 400 + k})) << "row " << r;
    }
}

// 8-bit frames: the camera's generator dithers the bytes first (one draw for
// the one byte that takes a number), then the dark rows and columns go and
// the levels are kept at pedestal 32 for the background step.
TEST(JDarkColumnStage, EightBitFramesDitherWithTheCamerasGenerator) {
    constexpr uint32_t W = 20, H = 3, darkCols = 40, darkRows = 8, rowBytes = W + darkCols;
    DarkRead read(kPed192Model, W, H, darkCols, darkRows);
    read.f.B = 8;
    read.camera.file.nSensorVariant = 2;
    read.camera.file.Settings.bNoiseRed = 1;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(read.work[0].data());
    std::fill_n(bytes, rowBytes * (H + darkRows), uint8_t{50});
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < W; ++c) bytes[(darkRows + r) * rowBytes + 34 + c] = 100;
    bytes[(darkRows + 1) * rowBytes + 34 + 5] = 0x1F;
    struct Draws {
        int calls = 0;
    } draws;
    read.host.dither.Inject(
        [](void* context) -> uint32_t {
            ++static_cast<Draws*>(context)->calls;
            return 1;
        },
        &draws);
    ASSERT_EQ(read.Stage(), QV_ERR_NONE);
    EXPECT_EQ(draws.calls, 1);
    EXPECT_EQ(read.f.N, W * H);
    EXPECT_EQ(read.f.pedestal, 32u);
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 1; c < W - 1; ++c)
            EXPECT_EQ(bytes[r * W + c], r == 1 && c == 5 ? 0x20 : 100) << r << "," << c;
    EXPECT_EQ(read.f.levels.Get(2), (DarkLevels{50, 50, 50, 50}));
}

// ---- The calibrated forms.

constexpr uint32_t kJ4SixSampleModel = kPed192Model;

// The current-conditions form: the background subtracted (v + 1024 - b, at
// least 0) on a copy, then each row lowered by its level.
TEST(JCurrentConditionsLevel, BackgroundThenTheFramesMeanLevel) {
    constexpr uint32_t W = 16, H = 4, darkCols = 32, pitch = W + darkCols;
    DarkRead read(kJ4SixSampleModel, W, H, darkCols);
    read.camera.id.sensorType = kSensorJ4;  // 14 dark samples a row
    read.f.frame.bNoiseDkCol = 0;
    read.options.dcsOffset = 8;
    std::vector<uint16_t> bkg(pitch * H, 100);
    for (uint32_t r = 0; r < H; ++r) read.Row(r, 100, 600);
    read.Raw(1, 32 + 3) = 100;  // v 100 against b 1200: nothing left
    bkg[1 * pitch + 32 + 3] = 1200;
    ASSERT_EQ(JCurrentConditionsLevel(read.Ctx(), read.f, bkg.data()), QV_ERR_NONE);
    EXPECT_EQ(read.work[1][1 * pitch + 32 + 3], 0) << "the copy after the background";
    EXPECT_EQ(read.work[1][1 * pitch + 32 + 4], 600 + 1024 - 100);
    // Dark level a = 1024 - 1024 = 0; L = 0 + 0 + 1024 - 8; x = 1524.
    EXPECT_EQ(read.f.N, W * H);
    for (uint32_t r = 0; r < H; ++r)
        for (uint32_t c = 0; c < W; ++c)
            EXPECT_EQ(read.Out(r, c), (r == 1 && c == 3) ? 0 : 1524 - 1016) << r << "," << c;
    // The dark samples relative to the frame's level: 1024 + 8 - 1024 - 0.
    EXPECT_EQ(read.xcal[0], 8);
}

// Background gain above 1.0 scales what is left, never past 1023.
TEST(JCurrentConditionsLevel, BackgroundGainScalesAndClamps) {
    constexpr uint32_t W = 16, H = 4, darkCols = 32, pitch = W + darkCols;
    DarkRead read(kJ4SixSampleModel, W, H, darkCols);
    read.f.frame.bNoiseDkCol = 0;
    read.options.bkgGain = 2048;
    std::vector<uint16_t> bkg(pitch * H, 0);
    for (uint32_t r = 0; r < H; ++r) read.Row(r, 0, 100);
    read.Raw(2, 32 + 1) = 900;
    ASSERT_EQ(JCurrentConditionsLevel(read.Ctx(), read.f, bkg.data()), QV_ERR_NONE);
    EXPECT_EQ(read.Out(0, 0), 200);
    EXPECT_EQ(read.Out(2, 1), 1023);
}

// Row r's dark samples 50 + r on a shutter-band sensor, shutter row 10:
// mode 2 levels every row by its own dark level, mode 3 only the rows of the
// band (8 to 13), the others by the frame's mean.
TEST(JCurrentConditionsLevel, DarkLevelModesTwoAndThree) {
    constexpr uint32_t W = 16, H = 20, darkCols = 32, pitch = W + darkCols;
    for (uint32_t mode : {2u, 3u}) {
        DarkRead read(kJ4SixSampleModel, W, H, darkCols);
        read.camera.id.sensorType = kSensorZ10;
        read.options.dcMode = mode;
        read.options.shutterRow = 10;
        std::vector<uint16_t> bkg(pitch * H, 0);
        for (uint32_t r = 0; r < H; ++r) read.Row(r, static_cast<uint16_t>(50 + r), 500);
        ASSERT_EQ(JCurrentConditionsLevel(read.Ctx(), read.f, bkg.data()), QV_ERR_NONE);
        // Rows 0-17 average 1074 + 8.5, truncated: a = 58, L = 1082.
        for (uint32_t r = 0; r < H; ++r) {
            const bool own = mode == 2 || (r >= 8 && r <= 13);
            EXPECT_EQ(read.Out(r, 4), own ? 450 - r : 1524 - 1082) << "mode " << mode << " row " << r;
        }
    }
}

// Mode 4: the rows above the shutter row are raised by half the difference
// of the means above and below it (toward zero), the others lowered by it.
// Modes 0 and 1 take the pedestal off both dark levels, and mode 0 runs a
// line from the left level to the right one.
TEST(JCurrentConditionsLevel, SplitModeAndTheLine) {
    constexpr uint32_t W = 16, H = 8, darkCols = 32, pitch = W + darkCols;
    {
        DarkRead read(kJ4SixSampleModel, W, H, darkCols);
        read.options.dcMode = 4;
        read.options.shutterRow = 3;
        std::vector<uint16_t> bkg(pitch * H, 0);
        // Rows 0-2 dark 0 (copy 1024), rows 3-6 dark 3 (1027): means 1024 and 1027, e = -1.
        for (uint32_t r = 0; r < H; ++r) read.Row(r, r < 3 ? 0 : 3, 500);
        ASSERT_EQ(JCurrentConditionsLevel(read.Ctx(), read.f, bkg.data()), QV_ERR_NONE);
        EXPECT_EQ(read.Out(0, 0), 1524 - (1024 - 1));
        EXPECT_EQ(read.Out(5, 0), 1524 - (1027 + 1));
    }
    {
        DarkRead read(kJ4SixSampleModel, W, H, darkCols);
        read.options.dcMode = 0;
        read.options.dcsOffset = 4;
        std::vector<uint16_t> bkg(pitch * H, 0);
        for (uint32_t r = 0; r < H; ++r) {
            read.Row(r, 0, 500);
            for (uint32_t j = 0; j < 6; ++j) {
                read.Raw(r, j) = 10;      // copy 1034, less 4: l0 = 1030
                read.Raw(r, 8 + j) = 20;  // l1 = 1040
            }
        }
        ASSERT_EQ(JCurrentConditionsLevel(read.Ctx(), read.f, bkg.data()), QV_ERR_NONE);
        // L(c) = trunc(10 c / 16 + 1030 + 0.5).
        for (uint32_t c = 0; c < W; ++c)
            EXPECT_EQ(read.Out(2, c), 1524 - static_cast<int>(10.0 * c / 16 + 1030 + 0.5)) << c;
    }
}

// The calibrated forms read every row with its dark columns: rows without
// room for them, fewer samples than the rows, buffers smaller than the frame
// are refused with nothing written.
TEST(JCalibratedForms, RefuseRastersTheyCannotReadWhole) {
    enum Form { Current, LevelOne, LevelTwo };
    struct Case {
        const char* what;
        uint32_t darkCols;
        int64_t N;  // -1: as the geometry says; a player's H then counts the dark rows
        size_t workSamples;
        uint32_t interface;
        QV_ERROR result;
    };
    const Case cases[] = {
        {"no dark columns", 0, -1, 4096, 0, QV_ERR_FAILED},
        {"fewer dark columns than the image starts after", 31, -1, 4096, 0, QV_ERR_FAILED},
        {"fewer samples than the rows", 32, 48 * 4 - 1, 4096, 0, QV_ERR_FAILED},
        {"buffers smaller than the frame", 32, -1, 48 * 4 - 1, 0, QV_ERR_FAILED},
        {"a player's short rows", 8, -1, 4096, kInterfaceRawPlayer, QV_ERR_BAD_STORED_DATA},
    };
    for (Form form : {Current, LevelOne, LevelTwo}) {
        for (const Case& c : cases) {
            DarkRead read(kJ4SixSampleModel, 16, 4, c.darkCols, 0, c.workSamples);
            read.camera.id.interfaceType = c.interface;
            if (c.N >= 0) read.f.N = static_cast<uint32_t>(c.N);
            const std::vector<uint16_t> before = read.work[0];
            std::vector<uint16_t> bkg(48 * 4, 0);
            const JCalFrames frames;
            const QV_ERROR result = form == Current    ? JCurrentConditionsLevel(read.Ctx(), read.f, bkg.data())
                                    : form == LevelOne ? JProcLevel1(read.Ctx(), read.f, frames)
                                                       : JProcLevel2(read.Ctx(), read.f);
            const std::string at = std::string(c.what) + " form " + std::to_string(form);
            EXPECT_EQ(result, c.result) << at;
            EXPECT_EQ(read.work[0], before) << at;
            EXPECT_TRUE(std::all_of(read.work[1].begin(), read.work[1].end(), [](uint16_t s) {
                return s == kUntouched;
            })) << at;
            EXPECT_TRUE(std::all_of(read.xcal.begin(), read.xcal.end(), [](uint16_t s) { return s == kUntouched; }))
                << at;
        }
    }
}

// Processing level 2 on sensor type 10 with dark-column correction: even
// rows' mean 40, odd rows' 45, e = -2; sample 500, pedestal 8. Without the
// correction no parity.
TEST(JProcLevel2, RowParity) {
    constexpr uint32_t W = 16, H = 8;
    for (uint32_t measured : {1u, 0u}) {
        DarkRead read(kJ4SixSampleModel, W, H, 32);
        read.camera.id.sensorType = kSensorJ6;
        read.options.procLevel = 2;
        read.options.dcsOffset = 8;
        read.f.frame.bNoiseDkCol = measured;
        for (uint32_t r = 0; r < H; ++r) read.Row(r, r % 2 == 0 ? 40 : 45, 500);
        ASSERT_EQ(JProcLevel2(read.Ctx(), read.f), QV_ERR_NONE);
        EXPECT_EQ(read.f.N, W * H);
        for (uint32_t r = 0; r < H; ++r)
            EXPECT_EQ(read.Out(r, 9), measured == 0 ? 508 : r % 2 == 0 ? 510 : 506) << measured << " row " << r;
    }
}

// Shutter-band sensors: the shutter row and its neighbours take their own
// level less the mean of the rows two and four away (P), or one and three
// further (Q). Row r's dark level 100 + r^2, shutter row 10:
// P = 2 (100 x 4 + 36 + 64 + 144 + 196) >> 3 = 210, Q = 2 (400 + 25 + 49 + 169 + 225) >> 3 = 217.
TEST(JProcLevel2, ShutterLineOfBandSensors) {
    constexpr uint32_t W = 16, H = 20;
    DarkRead read(kJ4SixSampleModel, W, H, 32);
    read.camera.id.sensorType = kSensorZ7;
    read.options.procLevel = 2;
    read.options.dcsOffset = 8;
    read.options.shutterRow = 10;
    for (uint32_t r = 0; r < H; ++r) read.Row(r, static_cast<uint16_t>(100 + r * r), 500);
    ASSERT_EQ(JProcLevel2(read.Ctx(), read.f), QV_ERR_NONE);
    EXPECT_EQ(read.Out(10, 0), 508 - (200 - 210));
    EXPECT_EQ(read.Out(9, 0), 508 - (181 - 217));
    EXPECT_EQ(read.Out(11, 0), 508 - (221 - 217));
    for (uint32_t r : {0u, 8u, 12u, 19u}) EXPECT_EQ(read.Out(r, 0), 508) << r;
    // Too near the edge: no line correction.
    read.options.shutterRow = 4;
    for (uint32_t r = 0; r < H; ++r) read.Row(r, static_cast<uint16_t>(100 + r * r), 500);
    read.f.N = (W + 32) * H;
    read.f.W = W;
    ASSERT_EQ(JProcLevel2(read.Ctx(), read.f), QV_ERR_NONE);
    EXPECT_EQ(read.Out(4, 0), 508);
}

TEST(JProcLevel2, ClampsToTenBits) {
    DarkRead read(kJ4SixSampleModel, 4, 4, 32);
    read.options.imageOffset = -600;
    for (uint32_t r = 0; r < 4; ++r) read.Row(r, 0, 500);
    read.Raw(1, 33) = 1700;
    ASSERT_EQ(JProcLevel2(read.Ctx(), read.f), QV_ERR_NONE);
    EXPECT_EQ(read.Out(0, 0), 0);
    EXPECT_EQ(read.Out(1, 1), 1023);
}

// Processing level 1: the background rows are whole sensor rows (32 dark
// samples, then 64 columns); the region from column x0 = 8 takes column
// x0 + c. Frame dark 100, image 200 + its sensor column, background its
// column: every pixel 100 above the level.
struct LevelOneRead : DarkRead {
    static constexpr uint32_t kW = 16, kH = 4, kDark = 32, kWf = 64;
    explicit LevelOneRead(uint32_t x0) : DarkRead(kJ4SixSampleModel, kW, kH, kDark) {
        camera.file.nMaxWidth = kWf;
        f.frame.nRoiX = x0;
        options.procLevel = 1;
        bkg.assign((kDark + kWf) * kH, 0);
        for (uint32_t r = 0; r < kH; ++r) {
            for (uint32_t x = 0; x < kWf; ++x) bkg[r * (kDark + kWf) + kDark + x] = static_cast<uint16_t>(x);
            Row(r, 100, 0);
            for (uint32_t c = 0; c < kW; ++c) Raw(r, 32 + c) = static_cast<uint16_t>(200 + x0 + c);
        }
        frames.background = bkg.data();
    }
    std::vector<uint16_t> bkg;
    JCalFrames frames;
};

TEST(JProcLevel1, BackgroundFollowsTheRegionInWholeSensorRows) {
    LevelOneRead read(8);
    ASSERT_EQ(JProcLevel1(read.Ctx(), read.f, read.frames), QV_ERR_NONE);
    EXPECT_EQ(read.f.N, LevelOneRead::kW * LevelOneRead::kH);
    for (uint32_t r = 0; r < LevelOneRead::kH; ++r)
        for (uint32_t c = 0; c < LevelOneRead::kW; ++c) EXPECT_EQ(read.Out(r, c), 100) << r << "," << c;
}

// A region that runs past the calibration row has no background: the
// samples are levelled without it.
TEST(JProcLevel1, RegionPastTheCalibrationRowTakesNoBackground) {
    LevelOneRead read(56);
    ASSERT_EQ(JProcLevel1(read.Ctx(), read.f, read.frames), QV_ERR_NONE);
    for (uint32_t r = 0; r < LevelOneRead::kH; ++r)
        for (uint32_t c = 0; c < LevelOneRead::kW; ++c) EXPECT_EQ(read.Out(r, c), 156 + c) << r << "," << c;
}

// Sensors whose image starts two samples later: the edge columns repeat the
// columns two inside.
TEST(JProcLevel1, ShiftedImageRepeatsItsEdges) {
    constexpr uint32_t W = 1016, H = 3, darkCols = 34;
    DarkRead read(kJ4SixSampleModel, W, H, darkCols);
    read.camera.id.sensorType = kSensorJ4Variant;
    read.camera.file.nMaxWidth = 1024;
    read.options.procLevel = 1;
    read.options.curCalAcquiring = 0;
    for (uint32_t r = 0; r < H; ++r) {
        read.Row(r, 100, 0, 34);
        for (uint32_t c = 0; c < W; ++c) read.Raw(r, 34 + c) = static_cast<uint16_t>(100 + c % 500);
    }
    JCalFrames none;
    ASSERT_EQ(JProcLevel1(read.Ctx(), read.f, none), QV_ERR_NONE);
    EXPECT_EQ(read.Out(1, 5), 5);
    EXPECT_EQ(read.Out(1, 0), read.Out(1, 2));
    EXPECT_EQ(read.Out(1, W - 1), read.Out(1, W - 3));
}

}  // namespace
