// Recordings of the PCI-X cameras. What such a camera's raw read delivers, and
// so what the download stores, is its corrected raster: the region's samples
// as 10-bit linear values in 16-bit little-endian words, the dark bytes
// already dropped, in a record raised to whole 4096-byte pages. The player
// builds the image from those samples at the image's depth, and, as on the
// camera, turns it by a further half turn (the sensor is mounted upside down):
// with no rotation asked, the image is the raster turned by 180 degrees.
//
// Legend: W x R the region's samples (binning 1).
#include "tests/recordings/recorded_frames.h"

namespace qvtest {
namespace pcix {

constexpr uint32_t kSampleBits = 10;

RecordedFrames Frames(const RecordedCamera&, const RecordedRegion& r) {
    const uint32_t W = r.width, R = r.height;
    const uint64_t bytes = 2 * uint64_t{W} * R;
    RecordedFrames f;
    f.frameSize = PageRecord(bytes);
    f.pixelDepth = kSampleBits;
    f.cameraWords = ValidatedNeutralSettings();
    f.record = [=](uint32_t frame) {
        std::vector<uint8_t> record(PageRecord(bytes), 0);
        for (uint32_t y = 0; y < R; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const uint16_t v = PatternSample(frame, x, y, kSampleBits);
                const size_t at = 2 * (size_t{y} * W + x);
                record[at] = static_cast<uint8_t>(v);
                record[at + 1] = static_cast<uint8_t>(v >> 8);
            }
        return record;
    };
    f.image = [=](uint32_t frame) {
        std::vector<uint16_t> image(size_t{W} * R);
        for (uint32_t y = 0; y < R; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const uint32_t v = PatternSample(frame, W - 1 - x, R - 1 - y, kSampleBits);
                image[size_t{y} * W + x] = static_cast<uint16_t>(r.depth >= kSampleBits ? v << (r.depth - kSampleBits)
                                                                                        : v >> (kSampleBits - r.depth));
            }
        return image;
    };
    return f;
}

}  // namespace pcix

RecordedFrames PciXFrames(const RecordedCamera& camera, const RecordedRegion& region) {
    return pcix::Frames(camera, region);
}

}  // namespace qvtest
