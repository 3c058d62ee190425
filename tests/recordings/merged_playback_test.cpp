// Recordings in the exposure mode of double-exposure pairs, played through the
// driver and the raw-file player as built: image i is the merge of the pair's
// two frames, records 2i and 2i + 1, and nothing else. The image must be the
// one worked out here from the stored samples, whatever the caller's buffer
// and the process's heap held before the read (ctest runs this executable
// with the heap's fresh blocks filled with two different bytes), so that the
// same recording gives the same image on every run.
//
// Legend: a, b the long and the short exposure's sample of a pixel (the
// pair's second and first frame); e the short one's scale exponent; s, t, w,
// full, knee, top as the merge names them; P the image's depth.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "tests/recordings/built_driver.h"
#include "tests/recordings/model_recordings.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/temp_dir.h"

namespace qvtest {
namespace {

constexpr uint32_t kPciXModel = 46;
// Two whole pairs, and the first frame of a third.
constexpr uint32_t kPairs = 2, kRecords = 2 * kPairs + 1;
constexpr size_t kExpModeWord = 464;
constexpr uint32_t kExpModePairs = 3;
// An exposure far longer than the board's read-out, which sets the second
// exposure: (first + second) / first stays below 1.2, ratio code 1, and the
// short exposure is scaled by 2^1.
constexpr uint32_t kLongExposureNs = 100'000'000, kLongPeriodNs = 200'000'000;
constexpr int kScaleExponent = 1;

// The merge of one pixel at 10 bits, from the formula: below the knee the sum,
// at full scale the scaled short exposure, between them the blend of the two,
// truncated after adding a half, within 0 and top.
uint32_t MergedPixel(uint32_t a, uint32_t b) {
    constexpr uint32_t kBits = 10;
    const uint32_t full = (1u << kBits) - 1, knee = (75 * (1u << kBits) - 75) / 100,
                   top = (1u << (kBits + kScaleExponent)) - 1;
    const uint32_t s = std::min(b << kScaleExponent, top), t = a + b;
    if (t < knee) return t;
    if (t == full) return s;
    const double w = static_cast<double>(t - knee) / (full - knee);
    const double v = std::trunc(s * w + t * (1.0 - w) + 0.5);
    return v < 0 ? 0 : v > top ? top : static_cast<uint32_t>(v);
}

class MergedPlayback : public BuiltDriver {
protected:
    TempDir dir_;
};

// A PCI-X board's pairs at the depths its images take: 8 bits in bytes, 10,
// 12 and 16 bits in 16-bit words. The pair is read at the sensor's 10 bits and
// the merged value, of 11 bits, shifted to the image's depth.
TEST_F(MergedPlayback, APairsImageIsTheMergeOfItsTwoStoredFramesOnEveryRead) {
    const CameraRow* row = nullptr;
    for (const CameraRow& r : ModelRows())
        if (r.camera.model == kPciXModel && r.family == Family::PciX) row = &r;
    ASSERT_NE(row, nullptr);
    for (const uint32_t depth : {8u, 10u, 12u, 16u}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const RecordedRegion region = RegionOf(*row, depth);
        // The stored frames are the board's 10-bit samples; their images at
        // 10 bits are the merge's two inputs.
        const RecordedFrames frames = PciXFrames(row->camera, region);
        const RecordedFrames samples = PciXFrames(row->camera, RegionOf(*row, 10));
        RecordingSpec spec = SpecOf(row->camera, region, frames, kRecords, 0);
        spec.cameraWords.push_back({kExpModeWord, kExpModePairs});
        spec.cameraWords.push_back({camera_file::kExposureNs, kLongExposureNs});
        spec.cameraWords.push_back({camera_file::kPeriodNs, kLongPeriodNs});
        spec.calibrationFileName = "";
        const std::string folder = dir_.Path("pairs" + std::to_string(depth));
        std::string error;
        ASSERT_TRUE(WriteRecording(folder, spec, &error)) << error;

        QV_HANDLE handle = nullptr;
        ASSERT_EQ(QvOpenRawCamera(const_cast<char*>(folder.c_str()), &handle), QV_ERR_NONE);
        _QV_SETTINGS s{};
        s.nSize = sizeof s;
        EXPECT_EQ(QvReadCameraSettings(handle, &s), QV_ERR_NONE);
        ASSERT_EQ(s.nExpMode, kExpModePairs);
        const size_t pixel = depth > 8 ? 2 : 1;
        const size_t pixels = size_t{region.width} * region.height;
        uint32_t bytes = 0;
        EXPECT_EQ(QvGetParameter(handle, &s, QVP_FRAME_SIZE_IMG, &bytes), QV_ERR_NONE);
        ASSERT_EQ(bytes, pixels * pixel);

        const int shift = 10 + kScaleExponent - static_cast<int>(depth);
        for (uint32_t pair = 0; pair < kPairs; ++pair) {
            const std::vector<uint16_t> first = samples.image(2 * pair), second = samples.image(2 * pair + 1);
            std::vector<uint16_t> expected(pixels);
            for (size_t i = 0; i < pixels; ++i) {
                const uint32_t v = MergedPixel(second[i], first[i]);
                expected[i] = static_cast<uint16_t>(shift > 0 ? v >> shift : v);
            }
            // The caller's buffer holding zeros and holding ones: the same image.
            for (const uint8_t before : {uint8_t{0x00}, uint8_t{0xFF}}) {
                GuardedBuffer image(bytes, before);
                ASSERT_EQ(QvMemoryReadFrame(handle, 0, 0, pair, image.data()), QV_ERR_NONE) << "pair " << pair;
                EXPECT_TRUE(image.CanaryIntact()) << "pair " << pair;
                const std::vector<uint8_t> got = image.Bytes();
                size_t wrong = 0, at = 0;
                for (size_t i = 0; i < pixels; ++i) {
                    const uint16_t value =
                        pixel == 1 ? got[i] : static_cast<uint16_t>(got[2 * i] | got[2 * i + 1] << 8);
                    if (value != expected[i] && wrong++ == 0) at = i;
                }
                EXPECT_EQ(wrong, 0u) << "pair " << pair << " over a buffer of " << int{before} << ": first at "
                                     << at % region.width << ", " << at / region.width;
            }
        }
        // The third pair's second frame lies beyond the recording: nothing to
        // merge with, the read fails and the image stays as it was.
        GuardedBuffer image(bytes, 0x5C);
        EXPECT_NE(QvMemoryReadFrame(handle, 0, 0, kPairs, image.data()), QV_ERR_NONE);
        const std::vector<uint8_t> after = image.Bytes();
        EXPECT_EQ(std::count(after.begin(), after.end(), 0x5C), static_cast<ptrdiff_t>(after.size()));
        EXPECT_EQ(QvCloseCamera(handle), QV_ERR_NONE);
    }
}

}  // namespace
}  // namespace qvtest
