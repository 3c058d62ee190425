// Recordings of the old-generation P cameras (P3, P4, P5, P7, P8). The camera
// sends a frame as rows of its dark columns and the image, after its dark rows
// when it has any, as 10-bit samples packed four in five bytes or as the block
// stream at the frame's compression ratio; above firmware 72 in packets of
// 1280 bytes whose payload comes first (1240 bytes on the P4, 1260 on the
// others) and whose tail is dropped. The download stores each frame as it was
// sent, length-prefixed: a u32 L, then L bytes, the record being a whole
// number of pages; the description's frame size is the first frame's.
//
// Legend: W x H the region (binning 1), DC, DR the dark columns and rows the
// camera keeps, R = DC + W the samples of a row sent, x the frame's bytes at
// its compression ratio, F the bytes of the packets that carry them.
#include <algorithm>

#include "tests/recordings/recorded_frames.h"
#include "tests/support/frame_packers.h"
#include "tests/support/p_block_encoder.h"

namespace qvtest {
namespace old_p {
namespace {

constexpr uint32_t kRecordAlign = 4096;
uint32_t R4K(uint64_t x) { return static_cast<uint32_t>((x + kRecordAlign - 1) / kRecordAlign * kRecordAlign); }
constexpr uint32_t kPrefixBytes = 4;

constexpr uint32_t kPacketBytes = 1280, kPayloadP4 = 1240, kPayload = 1260;
constexpr uint32_t kLastWholeFirmware = 72;  // up to it the frame data lie back to back
constexpr uint8_t kPacketTail = 0xA5;        // what a packet carries after its payload
constexpr uint32_t kBits = 10;
// The settings' compression ratio (percent): 100 sends plain samples.
constexpr size_t kCmpRatio = 572;
// The resizer's 2R option: the P7 and P8 record a region of their own size
// only with it, else the HD window that their HD ROI index names.
constexpr size_t kHdZoom2R = 916;
constexpr uint32_t kFreeRegion = 1;
constexpr uint32_t kPlainRatio = 100, kBlockRatio = 50;
// From this firmware the P4 sensor sends its dark rows too.
constexpr uint32_t kP4DarkRowsFirmware = 98;
// Where the image starts in a row: after 32 dark samples; on the P4 after 34,
// the last six of its row dark too.
constexpr uint32_t kImageAfterDark = 32, kP4ImageAfterDark = 34;

// The dark columns and rows of a camera as its settings write leaves them
// (the 1016-wide sensors behind a resizer read 32 dark columns).
struct Dark {
    uint32_t columns = 0, rows = 0;
};
Dark DarkOf(const RecordedCamera& c) {
    switch (c.model) {
    case 18: return c.subModel <= 2 ? Dark{} : Dark{32, 0};
    case 19: return {40, c.firmware >= kP4DarkRowsFirmware ? 8u : 0u};
    case 20: return c.sensorVariant >= 1 ? Dark{32, 0} : Dark{};
    case 23:
    case 25: return {32, 0};
    default: return {};
    }
}

RecordedFrames Frames(const RecordedCamera& cam, const RecordedRegion& r, PStream stream) {
    const Dark dark = DarkOf(cam);
    const uint32_t W = r.width, H = r.height, R = dark.columns + W, rows = dark.rows + H;
    const uint32_t lead = dark.columns == 0 ? 0 : cam.model == 19 ? kP4ImageAfterDark : kImageAfterDark;
    const uint32_t payload = cam.model == 19 ? kPayloadP4 : kPayload;
    const bool packets = cam.firmware > kLastWholeFirmware;
    const uint32_t ratio = stream == PStream::Blocks ? kBlockRatio : kPlainRatio;
    // The download's frame size: the packets of the frame's bytes at its ratio.
    const uint64_t x = (uint64_t{R} * rows * kBits + 7) / 8 * ratio / 100;
    const uint64_t carried = packets ? payload : kPacketBytes;
    const uint32_t F = static_cast<uint32_t>((x + carried - 1) / carried * kPacketBytes);
    // Each record holds the frame's bytes as the download was given their
    // size: the estimate for plain frames; for compressed ones the span the
    // camera's address list gives each frame, which differs from frame to
    // frame (the player walks the records by their lengths).
    const auto length = [=](uint32_t frame) {
        const uint32_t given = stream == PStream::Blocks ? F + frame % 3 * kRecordAlign : F;
        return R4K(given + kPrefixBytes) - kPrefixBytes;
    };

    // The samples the camera keeps: dark rows, then rows of dark columns
    // around the image; the dark samples carry a pattern of their own.
    const auto raster = [=](uint32_t frame) {
        std::vector<uint16_t> s(size_t{R} * rows);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t i = 0; i < R; ++i) {
                const bool image = y >= dark.rows && i >= lead && i < lead + W;
                s[size_t{y} * R + i] = image ? PatternSample(frame, i - lead, y - dark.rows, kBits)
                                             : PatternSample(frame + 11, i + 5000, y, kBits);
            }
        if (stream == PStream::Blocks)
            // The block stream carries a raster of one value per colour phase
            // in each cell of 4 x 4, which it sends as flat blocks.
            for (uint32_t y = 0; y < rows; ++y)
                for (uint32_t i = 0; i < R; ++i)
                    s[size_t{y} * R + i] = s[size_t{y / 4 * 4 + y % 2} * R + i / 4 * 4 + i % 2];
        return s;
    };
    RecordedFrames f;
    f.frameSize = F;
    f.pixelDepth = kBits;
    f.lengthPrefixed = true;
    f.cameraWords = {{kCmpRatio, ratio}};
    if (cam.model == 23 || cam.model == 25) f.cameraWords.push_back({kHdZoom2R, kFreeRegion});
    f.record = [=](uint32_t frame) {
        const std::vector<uint16_t> s = raster(frame);
        const std::vector<uint8_t> data =
            stream == PStream::Blocks ? EncodePBlocks(s, {.W = R, .bayer = true, .lanes = cam.model == 19 ? 2u : 1u})
                                      : PackSamples(s, static_cast<int>(kBits));
        std::vector<uint8_t> bytes;
        if (packets) {
            for (size_t at = 0; bytes.size() < F; at += payload) {
                for (size_t i = 0; i < payload; ++i) bytes.push_back(at + i < data.size() ? data[at + i] : 0);
                bytes.insert(bytes.end(), kPacketBytes - payload, kPacketTail);
            }
        } else {
            bytes = data;
        }
        bytes.resize(length(frame), 0);
        return bytes;
    };
    f.image = [=](uint32_t frame) {
        const std::vector<uint16_t> s = raster(frame);
        std::vector<uint16_t> image(size_t{W} * H);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t i = 0; i < W; ++i) image[size_t{y} * W + i] = s[size_t{dark.rows + y} * R + lead + i];
        const auto row = [&](uint32_t y) { return image.begin() + ptrdiff_t{y} * W; };
        if (cam.model == 19 && dark.columns != 0) {
            // The P4's first two rows are copies of the next two, its first
            // and last columns of the columns two further in.
            if (dark.rows == 0) std::copy(row(2), row(4), row(0));
            for (uint32_t y = 0; y < H; ++y) {
                *row(y) = row(y)[2];
                row(y)[W - 1] = row(y)[W - 3];
            }
        }
        if (cam.model == 20) {
            // The P5's first and last rows are copies of the rows two further in.
            std::copy(row(2), row(3), row(0));
            std::copy(row(H - 3), row(H - 2), row(H - 1));
        }
        for (uint16_t& v : image)
            v = static_cast<uint16_t>(r.depth >= kBits ? v << (r.depth - kBits) : v >> (kBits - r.depth));
        return image;
    };
    return f;
}

}  // namespace
}  // namespace old_p

RecordedFrames POldFrames(const RecordedCamera& camera, const RecordedRegion& region, PStream stream) {
    return old_p::Frames(camera, region, stream);
}

}  // namespace qvtest
