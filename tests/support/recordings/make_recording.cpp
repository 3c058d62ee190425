// Writes the demo's recording: a few frames of a synthetic scene (a grey ramp
// with a bright disc crossing it), as the download to disk stores the frames
// of a camera of model code 27 that keeps its calibration itself: such a camera
// records its sensor's own window, here the scene's 320 x 240 pixels with the
// 32 dark columns before each row, as packed 10-bit samples.
//
//   qv_make_recording FOLDER [NAME]
//   qv_make_recording --merging FOLDER
//
// The recording is the folder FOLDER/NAME (NAME: "demo_scene"). With
// --merging it writes instead, each in a folder of its own below FOLDER, the
// recordings of the exposure modes that merge (tests/recordings/
// merging_recordings.h), one line per recording: "NAME: N images". Those
// come from the tests' model recordings, so a build without the tests refuses
// --merging.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/recordings/merging_recordings.h"
#include "tests/support/recordings/recording_generator.h"

namespace {

constexpr uint32_t kModel = 27;
constexpr uint32_t kFirmware = 150;
constexpr uint32_t kOwnCalibration = 0x4200;  // capability bits: the camera keeps its calibration
constexpr size_t kItemCapabilities = 76;      // the capability word of the enumeration item
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kDarkColumns = 32;  // the camera's dark columns, stored before each row
constexpr uint32_t kDarkLevel = 64;    // the sensor's black level in the dark columns (10 bits)
constexpr uint32_t kSampleBits = 10;
constexpr uint32_t kFrames = 5;
constexpr uint32_t kRecordAlign = 4096;  // every frame record is whole 4096-byte blocks
constexpr uint32_t kDiscRadius = 30;
constexpr uint32_t kDiscLevel = 250;
constexpr uint32_t kDiscStep = 60;  // pixels the disc moves per frame

// Offsets in the stored camera file (settings record, then sensor constants).
constexpr size_t kRoiWidth = 24;
constexpr size_t kRoiHeight = 28;
constexpr size_t kImgFormat = 32;  // 0: 8-bit grey
constexpr size_t kPixDepth = 44;
constexpr size_t kMaxWidth = 48;
constexpr size_t kMaxHeight = 52;
constexpr size_t kFramesWord = 452;
constexpr size_t kExposureNs = 820;
constexpr size_t kPeriodNs = 824;
// The image processing the camera ran with: neutral colour matrix, gamma 1,
// brightness, contrast, hue and saturation at their middle, no interpolation.
constexpr size_t kWhiteBalance[] = {436, 440, 444};  // the colour matrix's diagonal
constexpr uint32_t kUnitGain = 0x10000;
constexpr size_t kGamma = 448, kGammaLevel = 940;
constexpr uint32_t kGammaOne = 0x000A000A, kGammaLevels = 0x00400300;
constexpr size_t kBrightness = 556, kContrast = 560, kHue = 564, kSaturation = 568;
constexpr uint32_t kMiddleBrightness = 25, kMiddleContrast = 10, kMiddleHue = 180, kMiddleSaturation = 10;
constexpr size_t kCiThreshold = 800;
constexpr uint32_t kNoInterpolation = 255;

constexpr uint32_t kRowSamples = kDarkColumns + kWidth;
constexpr uint32_t kFrameBytes = kRowSamples * kHeight * kSampleBits / 8;
constexpr uint32_t kRecordBytes = (kFrameBytes + kRecordAlign - 1) / kRecordAlign * kRecordAlign;

// The scene's 8-bit value at a pixel of a frame.
uint32_t Scene(uint32_t frame, uint32_t x, uint32_t y) {
    const int64_t cx = 40 + int64_t{frame} * kDiscStep, cy = kHeight / 2;
    const int64_t dx = int64_t{x} - cx, dy = int64_t{y} - cy;
    const bool disc = dx * dx + dy * dy <= int64_t{kDiscRadius} * kDiscRadius;
    return disc ? kDiscLevel : (x + y) * 200 / (kWidth + kHeight);
}

// A frame record: each row's dark columns then the scene raised to 10 bits,
// packed least significant bit first, four samples in five bytes.
std::vector<uint8_t> Record(uint32_t frame, size_t) {
    std::vector<uint8_t> bytes(kRecordBytes, 0);
    uint64_t bit = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kRowSamples; ++x) {
            const uint32_t sample = x < kDarkColumns ? kDarkLevel : Scene(frame, x - kDarkColumns, y) << 2;
            for (uint32_t b = 0; b < kSampleBits; ++b, ++bit)
                if ((sample >> b) & 1) bytes[bit / 8] = static_cast<uint8_t>(bytes[bit / 8] | 1u << (bit % 8));
        }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FOLDER [NAME]\n       %s --merging FOLDER\n", argv[0], argv[0]);
        return 2;
    }
    if (strcmp(argv[1], "--merging") == 0) {
        if (argc != 3) {
            fprintf(stderr, "usage: %s --merging FOLDER\n", argv[0]);
            return 2;
        }
        std::vector<qvtest::MergingRecording> written;
        std::string error;
        if (!qvtest::WriteMergingRecordings(argv[2], &written, &error)) {
            fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
            return 1;
        }
        for (const qvtest::MergingRecording& r : written) printf("%s: %u images\n", r.name.c_str(), r.images);
        return 0;
    }
    const std::string folder = std::string(argv[1]) + "/" + (argc == 3 ? argv[2] : "demo_scene");
    qvtest::RecordingSpec spec;
    spec.baseName = "scene";
    spec.cameraName = "Synthetic scene";
    spec.model = kModel;
    spec.firmware = kFirmware;
    spec.itemWords = {{kItemCapabilities, kOwnCalibration}};
    spec.frameSize = kRecordBytes;
    spec.frameCount = kFrames;
    spec.pixelDepth = kSampleBits;
    spec.frameData = Record;
    spec.cameraWords = {{kRoiWidth, kWidth},
                        {kRoiHeight, kHeight},
                        {kImgFormat, 0},
                        {kPixDepth, 8},
                        {kMaxWidth, kWidth},
                        {kMaxHeight, kHeight},
                        {kFramesWord, kFrames},
                        {kExposureNs, 1000000},
                        {kPeriodNs, 2000000},
                        {kWhiteBalance[0], kUnitGain},
                        {kWhiteBalance[1], kUnitGain},
                        {kWhiteBalance[2], kUnitGain},
                        {kGamma, kGammaOne},
                        {kGammaLevel, kGammaLevels},
                        {kBrightness, kMiddleBrightness},
                        {kContrast, kMiddleContrast},
                        {kHue, kMiddleHue},
                        {kSaturation, kMiddleSaturation},
                        {kCiThreshold, kNoInterpolation}};
    std::string error;
    if (!qvtest::WriteRecording(folder, spec, &error)) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    printf("Recording of %u frames of %ux%u written to %s\n", kFrames, kWidth, kHeight, folder.c_str());
    return 0;
}
