// Recordings of the oldest cameras: the QV read-outs' cameras (model codes 0
// to 5) and the frame grabbers of the D read-out (6 to 8). Their frames are
// always of the sensor's full width L, the row length the driver takes from
// the model at open, whatever the region: the region is cut out of the frame
// when the image is made. The download stores each frame in a record of
// (DC + L) x H bytes rounded up to whole pages (the QV3's 10-bit samples as
// 5 bytes per 4), and the player steps through them by that stride.
//
// Legend: L the frame's width (the sensor's maximum width), DC the D5's dark
// bytes leading each row, H the frame's rows (the region's height), N = L x H
// the frame's samples.
#include <algorithm>

#include "tests/recordings/recorded_frames.h"
#include "tests/support/frame_packers.h"

namespace qvtest {
namespace oldest {
namespace {

constexpr uint32_t kRecordAlign = 4096;
uint32_t R4K(uint64_t x) { return static_cast<uint32_t>((x + kRecordAlign - 1) / kRecordAlign * kRecordAlign); }

// The sensor's maximum width of each model, as the driver fixes it at open.
uint32_t SensorWidth(const RecordedCamera& c) {
    switch (c.model) {
    case 2: return 512;
    case 4: return c.sensorVariant != 0 ? 2336 : 2352;
    case 8: return c.sensorVariant != 0 ? 2288 : 2320;
    default: return 1280;  // 0, 1, 3, 5, 6, 7
    }
}

// The QV4 sends its rows in pairs of alternating bytes above this firmware.
constexpr uint32_t kQv4PairedRowsAbove = 12;
// The QV6 sends its rows in 8-byte blocks, the even blocks first: from this
// firmware all of them, below it the block after the first left out and the
// row closed with zeros.
constexpr uint32_t kQv6BlockBytes = 8, kQv6AllBlocksFrom = 43;
// The D5 with a sensor variant sends 32 dark bytes before each row: two
// references of 12 bytes, which the read-out shows in the image's first and
// last 12 columns when it leaves the rows' levels alone.
constexpr uint32_t kD5DarkBytes = 32, kD5Reference = 12;
// The D read-out maps every frame through the tone curve of the settings:
// with gamma 1.0, brightness 25 and contrast 10 it is the identity.
constexpr size_t kGamma = 448, kBrightness = 556, kContrast = 560;
constexpr uint32_t kGammasOne = 0x000A000A, kBrightnessNeutral = 25, kContrastNeutral = 10;

// The samples of a frame: one per pixel of the full-width frame, row by row.
using Samples = std::vector<uint16_t>;

Samples Pattern(uint32_t frame, uint32_t L, uint32_t H, uint32_t bits) {
    Samples s(size_t{L} * H);
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < L; ++x) s[size_t{y} * L + x] = PatternSample(frame, x, y, bits);
    return s;
}

// The region of a full-width frame at the image's depth.
std::vector<uint16_t> Region(const Samples& frame, uint32_t L, const RecordedRegion& r, uint32_t bits) {
    std::vector<uint16_t> image(size_t{r.width} * r.height);
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint16_t v = frame[size_t{y} * L + x];
            image[size_t{y} * r.width + x] =
                static_cast<uint16_t>(r.depth >= bits ? v << (r.depth - bits) : v >> (bits - r.depth));
        }
    return image;
}

std::vector<uint8_t> Bytes(const Samples& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The QV4's pairs of rows as it sends them: each pair's bytes alternate, the
// upper row's first.
std::vector<uint8_t> PairRows(const Samples& s, uint32_t L, uint32_t H) {
    std::vector<uint8_t> out(s.size());
    for (uint32_t y = 0; y + 1 < H; y += 2)
        for (uint32_t x = 0; x < L; ++x) {
            out[size_t{y} * L + 2 * x] = static_cast<uint8_t>(s[size_t{y} * L + x]);
            out[size_t{y} * L + 2 * x + 1] = static_cast<uint8_t>(s[size_t{y + 1} * L + x]);
        }
    return out;
}

// The QV6's rows as it sends them: the row's 8-byte blocks in the order even
// blocks first, then odd ones; the image row is that order undone.
Samples InterleaveBlocks(const Samples& s, uint32_t L, uint32_t H) {
    const uint32_t blocks = L / kQv6BlockBytes, half = (blocks + 1) / 2;
    Samples out(s.size());
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t k = 0; k < blocks; ++k) {
            // Sent block k is image block k / 2 (even k) or half + k / 2 (odd k).
            const uint32_t from = k % 2 == 0 ? k / 2 : half + k / 2;
            for (uint32_t i = 0; i < kQv6BlockBytes; ++i)
                out[size_t{y} * L + k * kQv6BlockBytes + i] = s[size_t{y} * L + from * kQv6BlockBytes + i];
        }
    return out;
}

// The image rows of a QV6 frame of the old block order: the even blocks, the
// odd ones from the third on, then 8 zero bytes.
Samples OldBlockOrder(const Samples& sent, uint32_t L, uint32_t H) {
    const uint32_t blocks = L / kQv6BlockBytes;
    Samples out(sent.size(), 0);
    for (uint32_t y = 0; y < H; ++y) {
        uint32_t at = 0;
        const auto take = [&](uint32_t k) {
            for (uint32_t i = 0; i < kQv6BlockBytes; ++i)
                out[size_t{y} * L + at * kQv6BlockBytes + i] = sent[size_t{y} * L + k * kQv6BlockBytes + i];
            ++at;
        };
        for (uint32_t k = 0; k < blocks; k += 2) take(k);
        for (uint32_t k = 3; k < blocks; k += 2) take(k);
    }
    return out;
}

RecordedFrames Records(uint32_t storedBytes, std::function<std::vector<uint8_t>(uint32_t)> sent) {
    RecordedFrames f;
    f.frameSize = R4K(storedBytes);
    f.pixelDepth = 8;  // the download's depth for these cameras, whatever they store
    f.record = [size = f.frameSize, sent = std::move(sent)](uint32_t frame) {
        std::vector<uint8_t> bytes = sent(frame);
        bytes.resize(size, 0);
        return bytes;
    };
    return f;
}

RecordedFrames Qv(const RecordedCamera& cam, const RecordedRegion& r) {
    const uint32_t L = SensorWidth(cam), H = r.height;
    const uint64_t N = uint64_t{L} * H;
    if (cam.model == 1) {
        // The QV3's 10-bit samples, 40 in 50 bytes; its second hardware packs
        // them in its own way (the first is not read from recordings).
        const QvPacking packing = cam.hwRevision >= 2 ? QvPacking::Qv3C : QvPacking::Qv3;
        RecordedFrames f =
            Records(N / 4 * 5, [=](uint32_t frame) { return PackQvGroups(Pattern(frame, L, H, 10), packing); });
        f.image = [=](uint32_t frame) { return Region(Pattern(frame, L, H, 10), L, r, 10); };
        return f;
    }
    const uint32_t fw = cam.firmware;
    // The QV5's first row carries no image: the image is the rows after it,
    // closed by a copy of that first row.
    const bool firstRowNoImage = cam.model == 3;
    RecordedFrames f = Records(N, [=](uint32_t frame) {
        const Samples s = Pattern(frame, L, H, 8);
        if (cam.model == 2 && fw > kQv4PairedRowsAbove) return PairRows(s, L, H);
        if (cam.model == 4) return Bytes(InterleaveBlocks(s, L, H));
        return Bytes(s);
    });
    f.image = [=](uint32_t frame) {
        Samples s = Pattern(frame, L, H, 8);
        if (cam.model == 4 && fw < kQv6AllBlocksFrom) s = OldBlockOrder(InterleaveBlocks(s, L, H), L, H);
        if (firstRowNoImage) std::rotate(s.begin(), s.begin() + L, s.end());
        return Region(s, L, r, 8);
    };
    return f;
}

RecordedFrames D(const RecordedCamera& cam, const RecordedRegion& r) {
    const uint32_t L = SensorWidth(cam), H = r.height;
    const uint32_t DC = cam.model == 8 && cam.sensorVariant >= 1 ? kD5DarkBytes : 0;
    const uint32_t pitch = DC + L;
    // The dark bytes of a row: a pattern of their own.
    const auto dark = [](uint32_t frame, uint32_t i, uint32_t y) { return PatternSample(frame + 7, i + 3000, y, 8); };
    RecordedFrames f = Records(uint64_t{pitch} * H, [=](uint32_t frame) {
        std::vector<uint8_t> bytes(size_t{pitch} * H);
        for (uint32_t y = 0; y < H; ++y) {
            for (uint32_t i = 0; i < DC; ++i) bytes[size_t{y} * pitch + i] = static_cast<uint8_t>(dark(frame, i, y));
            for (uint32_t x = 0; x < L; ++x)
                bytes[size_t{y} * pitch + DC + x] = static_cast<uint8_t>(PatternSample(frame, x, y, 8));
        }
        return bytes;
    });
    f.image = [=](uint32_t frame) {
        Samples s = Pattern(frame, L, H, 8);
        if (DC != 0)
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t i = 0; i < kD5Reference; ++i) {
                    s[size_t{y} * L + i] = dark(frame, i, y);
                    s[size_t{y} * L + L - kD5Reference + i] = dark(frame, kD5Reference + i, y);
                }
        else if (cam.model == 8)
            std::copy_n(s.begin() + 2 * L, L, s.begin());  // the D5's first row is a copy of its third
        return Region(s, L, r, 8);
    };
    f.cameraWords = {{kGamma, kGammasOne}, {kBrightness, kBrightnessNeutral}, {kContrast, kContrastNeutral}};
    return f;
}

}  // namespace
}  // namespace oldest

RecordedFrames QvFrames(const RecordedCamera& camera, const RecordedRegion& region) {
    return oldest::Qv(camera, region);
}
RecordedFrames DFrames(const RecordedCamera& camera, const RecordedRegion& region) { return oldest::D(camera, region); }

}  // namespace qvtest
