// Every read-out of frames the camera finished or of the TR-mini, PCI-X and D
// cameras, end to end through the camera object's CameraReadData on a fake
// port that answers any transfer with bytes of its own: with a region
// narrower and lower than the sensor, unbinned and binned by 2 and 3, at
// depths 8, 16, 24 and 32, the caller's image of exactly the size its
// settings give is filled, or, for an output the read-out cannot make, the
// read is refused before anything is written; nothing is written behind it
// (the sanitizer tree watches the reads too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "Pixform.h"
#include "camera/models/interface_types.h"
#include "imaging/readout/j_stages.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/neutral_colour.h"
#include "tests/support/xrgb_reads.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::CameraObjectFixture;

constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;
constexpr uint8_t kEarlierWork = 0xAB;
constexpr size_t kWorkBytes = size_t{6} << 20;
constexpr size_t kTransferBytes = size_t{2} << 20;
// The sensor, and the region (before binning) at an offset inside it.
constexpr uint32_t kSensorWidth = 256, kSensorHeight = 128;
constexpr uint32_t kRoiWidth = 64, kRoiHeight = 32, kRoiX = 64, kRoiY = 16;
constexpr uint32_t kPipelineBit = 0x80000000u;

// The output depths a read-out refuses before it writes anything: a camera
// sends no 32-bit processed frames, and the D cameras' 8-bit samples build
// no 16-bit images.
constexpr uint32_t kDepth32 = 1u << 3, kDepth16 = 1u << 1;
struct Camera {
    const char* what;
    uint32_t model, subModel;
    bool newGen, pipeline;
    uint32_t refused = 0;  // bit i: the output of kOutputs[i]
};
// clang-format off
constexpr Camera kCameras[] = {
    // Frames the camera finished, through the J read-out.
    {"J4",                    10, 0, true,  true, kDepth32},
    {"P3, new generation",    18, 0, true,  true, kDepth32},
    {"P5, new generation",    20, 0, true,  true, kDepth32},
    {"J6",                    21, 0, true,  true, kDepth32},
    {"Z9",                    27, 0, true,  true, kDepth32},
    {"Z5",                    29, 1, true,  true, kDepth32},
    {"Z10",                   30, 0, true,  true, kDepth32},
    {"Z7",                    31, 0, true,  true, kDepth32},
    {"HD",                    32, 0, true,  true, kDepth32},
    {"Z16",                   39, 0, true,  true, kDepth32},
    {"J3S",                   40, 0, true,  true, kDepth32},
    // The TR-mini read-out, finished by the camera and raw.
    {"TR7M processed",        37, 0, false, true, kDepth32},
    {"TR9M processed",        42, 0, false, true, kDepth32},
    {"TR9M TRMH processed",   43, 0, false, true, kDepth32},
    {"TR7M raw",              37, 0, false, false},
    {"TR9M raw",              45, 0, false, false},
    // The PCI-X and D read-outs.
    {"W7",                    46, 0, false, false},
    {"W14",                   47, 0, false, false},
    {"D3",                     6, 0, false, false, kDepth16},
    {"D",                      7, 0, false, false, kDepth16},
    {"D5",                     8, 0, false, false, kDepth16},
};
// clang-format on

struct Output {
    uint32_t format, depth;
};
constexpr Output kOutputs[] = {{IMG_FMT_MONO8, 8}, {IMG_FMT_MONO16, 16}, {IMG_FMT_BGR24, 24}, {IMG_FMT_XRGB32, 32}};

struct CanaryCamera : CameraObjectFixture {
    CanaryCamera(const Camera& c, const Output& o, uint32_t binning)
        : CameraObjectFixture(c.model, kRoiWidth, kRoiHeight) {
        cam.m_Id.m_nSubModel = c.subModel;
        cam.m_Id.m_bNewGen = c.newGen ? 1 : 0;
        cam.m_Id.m_nFirmware = 200;
        Resolve();
        File().nMaxWidth = kSensorWidth;
        File().nMaxHeight = kSensorHeight;
        File().nMaxPixels = kSensorWidth * kSensorHeight;
        _CAMERA_SETTINGS& s = Settings();
        qvtest::SetNeutralColour(s, o.depth);
        s.nImgFormat = o.format;
        s.nBinning = binning;
        s.nRoiWidth = kRoiWidth / (binning + 1);
        s.nRoiHeight = kRoiHeight / (binning + 1);
        s.nRoiX = kRoiX;
        s.nRoiY = kRoiY;
        s.nPipeFlags = c.pipeline ? kPipelineBit : 0;
        EXPECT_TRUE(AllocWork(kWorkBytes, kEarlierWork));
        EXPECT_EQ(ImgOpen(&cam.m_Imaging.m_hImg), 1);
        Bytes transfer(kTransferBytes);
        for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = static_cast<uint8_t>(i * 7 + i / 251);
        fake.QueueImage({.bytes = std::move(transfer)});
    }
    ~CanaryCamera() {
        ImgClose(cam.m_Imaging.m_hImg);
        cam.m_Imaging.m_hImg = nullptr;
    }
};

// One test per camera, so that the cameras run side by side.
class ReadOutCanaryOf : public ::testing::TestWithParam<Camera> {};

std::string CameraTestName(const ::testing::TestParamInfo<Camera>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)) != 0) name += *p;
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryReadOut, ReadOutCanaryOf, ::testing::ValuesIn(kCameras), CameraTestName);

TEST_P(ReadOutCanaryOf, FillsTheCallersImageAndNothingBehindIt) {
    const Camera& c = GetParam();
    for (size_t k = 0; k < std::size(kOutputs); ++k)
        for (uint32_t binning : {0u, 1u, 2u}) {
            const Output& o = kOutputs[k];
            const QV_ERROR expected = (c.refused >> k & 1u) != 0 ? QV_ERR_NOT_SUPPORTED : QV_ERR_NONE;
            const std::string what =
                std::string(c.what) + ", depth " + std::to_string(o.depth) + ", binning " + std::to_string(binning);
            CanaryCamera camera(c, o, binning);
            const size_t imageBytes = static_cast<size_t>(CallerImageBytes(camera.Settings()));
            ASSERT_GT(imageBytes, 0u) << what;
            Bytes out(imageBytes + kCanaryBytes, kCanary);
            const QV_ERROR result = camera.Read(out.data());
            EXPECT_EQ(result, expected) << what;
            if (result == QV_ERR_NOT_SUPPORTED) {
                EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; }))
                    << what << ": a refused read wrote into the caller's image";
            }
            for (size_t i = imageBytes; i < out.size(); ++i)
                ASSERT_EQ(out[i], kCanary) << what << ": byte " << i - imageBytes << " behind the image";
            EXPECT_EQ(camera.fake.locks, camera.fake.unlocks) << what;
        }
}

// A frame the host builds, of a grey and of a colour sensor, turned a quarter,
// flipped both ways, with the colour steps and the lookup table on, or as
// built, at every depth: each read fills the caller's image and nothing behind
// it.
TEST(ReadOutCanary, HostBuiltFrameTurnedFlippedOrColouredStaysInTheCallersImage) {
    constexpr Camera kHostBuilt = {"J4, built by the host", 10, 0, true, false};
    struct Steps {
        const char* what;
        uint32_t rotation, flip;
        bool colourSteps;
    };
    constexpr Steps kSteps[] = {
        {"turned and flipped, coloured", 1, 3, true},
        {"turned", 1, 0, false},
        {"flipped", 0, 3, false},
        {"coloured", 0, 0, true},
        {"as built", 0, 0, false},
    };
    for (const bool colourSensor : {false, true})
        for (const Steps& st : kSteps)
            for (const Output& o : kOutputs)
                for (uint32_t binning : {0u, 1u}) {
                    const QV_ERROR expected = QV_ERR_NONE;
                    const std::string what = std::string(colourSensor ? "colour" : "grey") + " sensor, " + st.what +
                                             ", depth " + std::to_string(o.depth) + ", binning " +
                                             std::to_string(binning);
                    CanaryCamera camera(kHostBuilt, o, binning);
                    camera.cam.m_Id.m_bColor = colourSensor ? 1 : 0;
                    _CAMERA_SETTINGS& s = camera.Settings();
                    s.nRotAngle = st.rotation;
                    s.nFlip = st.flip;
                    if (st.colourSteps) {
                        s.nBrightness = 40;
                        s.nContrast = 14;
                        s.nSaturation = 12;
                        s.nLut = 1;
                    }
                    const size_t imageBytes = static_cast<size_t>(CallerImageBytes(s));
                    ASSERT_GT(imageBytes, 0u) << what;
                    Bytes out(imageBytes + kCanaryBytes, kCanary);
                    const QV_ERROR result = camera.Read(out.data());
                    EXPECT_EQ(result, expected) << what;
                    if (result == QV_ERR_NOT_SUPPORTED) {
                        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == kCanary; }))
                            << what << ": a refused read wrote into the caller's image";
                    }
                    for (size_t i = imageBytes; i < out.size(); ++i)
                        ASSERT_EQ(out[i], kCanary) << what << ": byte " << i - imageBytes << " behind the image";
                    EXPECT_EQ(camera.fake.locks, camera.fake.unlocks) << what;
                }
}

// Every read-out that builds its image on the host, read as 32-bit pixels:
// the 24-bit image of the same frame in the caller's 4-byte pixels, byte 0 as
// the caller had it, unturned, turned, flipped and mirrored, as built and with
// the filters and colour steps on, in a buffer of exactly 4 bytes a pixel.
// One test per camera, so that the cameras run side by side.
struct XrgbSetup {
    Camera camera;
    bool colourSensor;
    uint32_t interface;  // 0: a camera; else the player
};
// clang-format off
const XrgbSetup kSetups[] = {
    {{"J4, built by the host, colour",       10, 0, true,  false}, true,  0},
    {{"J4, built by the host, grey",         10, 0, true,  false}, false, 0},
    {{"J4 on the flash-file player",         10, 0, true,  false}, true,  kInterfaceFlashPlayer},
    {{"TR7M raw",                            37, 0, false, false}, true,  0},
    {{"TR9M raw",                            45, 0, false, false}, true,  0},
    {{"TR7M raw on the raw-file player",     37, 0, false, false}, true,  kInterfaceRawPlayer},
    {{"W7",                                  46, 0, false, false}, true,  0},
    {{"W14",                                 47, 0, false, false}, true,  0},
    {{"D3",                                   6, 0, false, false}, true,  0},
    {{"D",                                    7, 0, false, false}, true,  0},
    {{"D5",                                   8, 0, false, false}, true,  0},
};
// clang-format on

class ThirtyTwoBitReadsOf : public ::testing::TestWithParam<XrgbSetup> {};

std::string SetupTestName(const ::testing::TestParamInfo<XrgbSetup>& info) {
    return CameraTestName({info.param.camera, info.index});
}

INSTANTIATE_TEST_SUITE_P(EveryBuiltImage, ThirtyTwoBitReadsOf, ::testing::ValuesIn(kSetups), SetupTestName);

TEST_P(ThirtyTwoBitReadsOf, ThirtyTwoBitImagesAreTheTwentyFourBitOnesInTheCallersPixels) {
    const XrgbSetup& setup = GetParam();
    for (const bool finished : {false, true})
        for (uint32_t binning : {0u, 1u}) {
            const std::string what = std::string(setup.camera.what) + (finished ? ", filtered and coloured" : "") +
                                     ", binning " + std::to_string(binning);
            const size_t pixels = size_t{kRoiWidth / (binning + 1)} * (kRoiHeight / (binning + 1));
            qvtest::ExpectXrgbReadsAreTheBgrReads(
                what, pixels, [&](uint32_t format, uint32_t depth, const qvtest::XrgbOrientation& o, uint8_t* out) {
                    CanaryCamera camera(setup.camera, {format, depth}, binning);
                    camera.cam.m_Id.m_bColor = setup.colourSensor ? 1 : 0;
                    if (setup.interface != 0) {
                        camera.cam.m_Id.m_nInterface = setup.interface;
                        camera.Resolve();
                    }
                    _CAMERA_SETTINGS& s = camera.Settings();
                    s.nRotAngle = o.rotation;
                    s.nFlip = o.flip;
                    if (finished) {
                        s.nGaussFlt = 2;
                        s.nSharpen = 3;
                        s.nSharpenThr = 4;
                        s.nDynamicNr2 = 3;
                        s.nBrightness = 40;
                        s.nContrast = 14;
                        s.nSaturation = 12;
                        s.nHue = 190;
                    }
                    const QV_ERROR r = camera.Read(out);
                    EXPECT_EQ(camera.fake.locks, camera.fake.unlocks) << what;
                    return r;
                });
        }
}

}  // namespace
