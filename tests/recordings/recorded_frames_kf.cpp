// Recordings of the text-protocol cameras (KF and BN). Every frame of these
// cameras travels with a block of per-frame metadata (the border block); the
// download stores the frame's raw form, one byte a sensor pixel, and the block
// right behind it, in a record raised to whole 4096-byte pages. The player
// reads that raw form back and converts it as grey samples, so a read through
// neutral settings gives the samples themselves.
//
// Legend: W x H the sensor area (the region, binning 1), N = W x H its bytes.
#include "tests/recordings/recorded_frames.h"

namespace qvtest {
namespace text_family {

constexpr uint32_t kBorderBytes = 1024;
constexpr uint32_t kSampleBits = 8;
// Fields of the border block: the sensor kind (2 grey), and the size of the
// frame it came with.
constexpr size_t kBorderSensorKind = 8;
constexpr uint8_t kGreySensor = 2;
constexpr size_t kBorderWidth = 289, kBorderHeight = 291;

void PutLE16(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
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
        bytes[N + kBorderSensorKind] = kGreySensor;
        PutLE16(bytes, N + kBorderWidth, W);
        PutLE16(bytes, N + kBorderHeight, H);
        return bytes;
    };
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
