// Writes the demo's recording: a few frames of a synthetic scene (a grey ramp
// with a bright disc crossing it), 8-bit samples, as the raw-file player reads
// recordings from disk.
//
//   qv_make_recording FOLDER [NAME]
//
// The recording is the folder FOLDER/NAME (NAME: "demo_scene").
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/recordings/recording_generator.h"

namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr uint32_t kFrames = 5;
constexpr uint32_t kBlock = 4096;  // frame records are whole blocks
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
constexpr size_t kSensorWidth = 1024;
constexpr size_t kSensorHeight = 1028;
constexpr size_t kRealSize = 1336;  // sizes are sensor pixels

std::vector<uint8_t> Scene(uint32_t frame, size_t length) {
    std::vector<uint8_t> pixels(length, 0);
    const int64_t cx = 40 + int64_t{frame} * kDiscStep, cy = kHeight / 2;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const int64_t dx = int64_t{x} - cx, dy = int64_t{y} - cy;
            const bool disc = dx * dx + dy * dy <= int64_t{kDiscRadius} * kDiscRadius;
            pixels[size_t{y} * kWidth + x] =
                static_cast<uint8_t>(disc ? kDiscLevel : (x + y) * 200 / (kWidth + kHeight));
        }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: %s FOLDER [NAME]\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/" + (argc == 3 ? argv[2] : "demo_scene");
    qvtest::RecordingSpec spec;
    spec.baseName = "scene";
    spec.cameraName = "Synthetic scene";
    spec.frameSize = (kWidth * kHeight + kBlock - 1) / kBlock * kBlock;
    spec.frameCount = kFrames;
    spec.pixelDepth = 8;
    spec.frameData = Scene;
    spec.cameraWords = {{kRoiWidth, kWidth},  {kRoiHeight, kHeight},  {kImgFormat, 0},          {kPixDepth, 8},
                        {kMaxWidth, kWidth},  {kMaxHeight, kHeight},  {kFramesWord, kFrames},   {kExposureNs, 1000000},
                        {kPeriodNs, 2000000}, {kSensorWidth, kWidth}, {kSensorHeight, kHeight}, {kRealSize, 1}};
    std::string error;
    if (!qvtest::WriteRecording(folder, spec, &error)) {
        fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    printf("Recording of %u frames of %ux%u written to %s\n", kFrames, kWidth, kHeight, folder.c_str());
    return 0;
}
