// Recordings of the text-protocol cameras (KF and BN). Every frame of these
// cameras travels with a block of per-frame metadata (the border block); the
// download stores the frame's raw form, one byte a sensor pixel, and the block
// right behind it, in a record raised to whole 4096-byte pages. The player
// reads that raw form back and converts it as grey samples, so a read through
// neutral settings gives the samples themselves.
//
// Legend: W x H the sensor area (the region, binning 1), N = W x H its bytes.
#include <algorithm>
#include <cstddef>

#include "tests/recordings/recorded_frames.h"

namespace qvtest {
namespace text_family {

constexpr uint32_t kBorderBytes = 1024;
constexpr uint32_t kSampleBits = 8;
// Fields of the border block: the sensor kind (2 grey), the pixel layout (1
// to 4), and the size of the frame it came with; the rest differs from frame
// to frame.
constexpr size_t kBorderSensorKind = 8;
constexpr uint8_t kGreySensor = 2;
constexpr size_t kBorderPixelLayout = 230;
constexpr uint8_t kLayout = 1;
constexpr size_t kBorderWidth = 289, kBorderHeight = 291;

std::vector<uint8_t> Border(uint32_t frame, uint32_t W, uint32_t H) {
    std::vector<uint8_t> b(kBorderBytes);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13 + frame * 7 + 3);
    b[kBorderSensorKind] = kGreySensor;
    b[kBorderPixelLayout] = kLayout;
    b[kBorderWidth] = static_cast<uint8_t>(W);
    b[kBorderWidth + 1] = static_cast<uint8_t>(W >> 8);
    b[kBorderHeight] = static_cast<uint8_t>(H);
    b[kBorderHeight + 1] = static_cast<uint8_t>(H >> 8);
    return b;
}

RecordedFrames Frames(const RecordedCamera&, const RecordedRegion& r) {
    const uint32_t W = r.width, H = r.height;
    const uint64_t N = uint64_t{W} * H;
    RecordedFrames f;
    f.frameSize = PageRecord(N + kBorderBytes);
    f.pixelDepth = kSampleBits;
    f.cameraWords = ValidatedNeutralSettings();
    f.record = [=](uint32_t frame) {
        std::vector<uint8_t> bytes(PageRecord(N + kBorderBytes), 0);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                bytes[size_t{y} * W + x] = static_cast<uint8_t>(PatternSample(frame, x, y, kSampleBits));
        const std::vector<uint8_t> border = Border(frame, W, H);
        std::copy(border.begin(), border.end(), bytes.begin() + static_cast<ptrdiff_t>(N));
        return bytes;
    };
    f.border = [=](uint32_t frame) { return Border(frame, W, H); };
    f.image = [=](uint32_t frame) {
        std::vector<uint16_t> image(N);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) image[size_t{y} * W + x] = PatternSample(frame, x, y, kSampleBits);
        return image;
    };
    return f;
}

}  // namespace text_family

RecordedFrames TextFamilyFrames(const RecordedCamera& camera, const RecordedRegion& region) {
    return text_family::Frames(camera, region);
}

}  // namespace qvtest
