// Recordings of the TR-M cameras in their raw form, the one the player builds
// images from: frames the camera processed itself (chroma-subsampled preview
// frames among them) are cut out of their rows only on a camera; on the
// player every frame is raw samples. The cameras run their own pipeline (their
// default, and what the player takes them to run). A record holds, from the
// firmware that sends it on, the 128-byte leading block (the frame's header;
// never from the TRMH firmware while its pipeline runs), then the sensor
// window's samples, each row led by its dark samples, packed two in three
// bytes (12 bits), four in five on the TRMH firmware (10 bits), in a record of
// twice the region's pixels raised to whole 4096-byte pages.
//
// The image the player makes of it:
// - TRMH firmware: the window is the region; the dark samples dropped, the
//   samples built at the image's depth (a shift), and that is the image.
// - the others: every row widened by four samples on either side (copies of
//   its first and last four), from the hardware that skips no rows above a
//   processed image four copied rows above and below too; built at the
//   image's depth; then brought by the image library's cubic B-spline resize
//   (computed here as the library's description gives it, truncation of every
//   weighted tap included) to the region with the margins of the camera's
//   resizer, and the region cut out at the resizer's offsets.
// The cameras that record the region itself (code 43) keep its columns
// through the resize, so their frames carry a pattern. The others record a
// sensor window of another size, which the resize mixes with the widened
// rows' margins; their frames are flat, one value a frame, dark samples
// included, so that what the margins hold does not matter.
//
// Legend: W x H the region (binning 1); Wr x Hr the sensor window; D the dark
// samples of a row; B the bits of a stored sample; d the image's depth; S the
// rows the camera skips above a processed image; dx, dy the resizer's margins;
// n, m a resize's source and destination samples along one axis.
#include <algorithm>
#include <cmath>

#include "tests/recordings/recorded_frames.h"
#include "tests/support/frame_packers.h"

namespace qvtest {
namespace trmini {

// The firmware that sends the leading block (but the TRMH firmware with its
// pipeline on), and its size.
constexpr uint32_t kLeadingBlockFirmware = 197;
constexpr uint32_t kLeadingBlockBytes = 128;
// Dark samples a row: on the TR7M cameras 32, and 16 above firmware 170; on
// the TR9M cameras 64.
constexpr uint32_t kNarrowDarkFirmware = 170;
constexpr uint32_t kWideDark = 32, kNarrowDark = 16, kTr9mDark = 64;
// The hardware from which the camera skips no rows above a processed image
// and the player adds four rows above and below the widened frame.
constexpr uint32_t kTallHwVersion = 220;
constexpr uint32_t kSkippedRows = 4;
// The samples and rows the player adds on either side.
constexpr uint32_t kMargin = 4;
// The built image's samples: 12 bits.
constexpr uint32_t kBuildBits = 12;
// The least row margin of the added rows on a camera of more than six memory
// banks (the player's raw format version, 7, counts as that).
constexpr uint32_t kLeastTallRowMargin = 12;

bool TR7M(const RecordedCamera& c) { return c.model == 37 || c.model == 41 || c.model == 44; }
bool TR9M(const RecordedCamera& c) { return c.model == 42 || c.model == 45; }
bool Trmh(const RecordedCamera& c) { return c.model == 43 && c.productCode == kTrmhProductCode; }

uint32_t DarkSamples(const RecordedCamera& c) {
    if (!TR7M(c)) return kTr9mDark;
    return c.firmware > kNarrowDarkFirmware ? kNarrowDark : kWideDark;
}

// The sensor windows of a region (the mini window off).
void TR7MReal(uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {
    rw = (w * 38 / 45 + 31) & ~31u;
    rh = (h * 38 / 45 + 4) & ~7u;
}
void Z9Real(uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {
    rw = (w * 3 / 4 + 31) & ~31u;
    rh = (h * 3 / 4 + 7) & ~7u;
}

// The flat value of a frame, B bits.
uint16_t FlatSample(uint32_t frame, uint32_t B) {
    return static_cast<uint16_t>((0x3A5 + 0x2C3 * frame) & ((1u << B) - 1));
}

// What the player makes of the frame: the widened frame's size, the size it is
// resized to and where the region lies in that.
struct Player {
    uint32_t rowSamples = 0, rows = 0;  // widened
    bool tall = false;
    uint32_t toW = 0, toH = 0;  // resized
    uint32_t column = 0, row = 0;
};

// The resizer's margins of a TR-M region: the real window grown by the player's
// added columns (and rows), mapped back through the resizer's ratio.
void Margins(const RecordedCamera& c, uint32_t W, uint32_t H, bool tall, uint32_t& dx, uint32_t& dy) {
    uint32_t rw = 0, rh = 0, gx = 0, gy = 0;
    if (TR7M(c)) {
        TR7MReal(W, H, rw, rh);
        const uint32_t cw = rw + 24, ch = tall ? rh + 8 : rh;
        gx = (cw * 45 / 38 + 16) & ~31u;
        gy = (ch * 45 / 38 + 1) & ~1u;
    } else {
        Z9Real(W, H, rw, rh);
        const uint32_t cw = rw + 72, ch = tall ? rh + 8 : rh;
        gx = (cw * 4 / 3 + 1) & ~1u;
        gy = (ch * 4 / 3 + 1) & ~1u;
    }
    dx = W < gx ? gx - W : 0;
    dy = H < gy ? gy - H : 0;
}

Player PlayerOf(const RecordedCamera& c, uint32_t W, uint32_t H, uint32_t Wr, uint32_t Hr, uint32_t D) {
    Player p;
    p.tall = c.hwVersion >= kTallHwVersion;
    const uint32_t S = p.tall ? 0 : kSkippedRows;
    p.rowSamples = Wr + D + 2 * kMargin;
    p.rows = Hr + (p.tall ? 2 * kMargin : 0);
    uint32_t dx = D + 2 * kMargin, dy = 2 * kMargin;
    p.column = D + kMargin;
    p.row = kMargin;
    if (c.model != 43) {
        Margins(c, W, H, p.tall, dx, dy);
        if (p.tall && dy < kLeastTallRowMargin) dy = kLeastTallRowMargin;
        p.column = TR7M(c) ? (dx / 6 * 5 + 1) & ~1u : (static_cast<uint32_t>(dx * 17.0 / 18 + 0.5) + 1) & ~1u;
        p.row = p.tall ? dy / 2 : 0;
    }
    p.toW = W + dx;
    p.toH = H + S + dy;
    p.row += S / 2;
    return p;
}

// The cubic B-spline of the resizer.
double Spline(double x) {
    if (x < 1) return ((0.5 * x - 1) * x) * x + 2.0 / 3;
    if (x < 2) return ((-(1.0 / 6) * x + 1) * x - 2) * x + 4.0 / 3;
    return 0;
}

struct Taps {
    uint32_t first = 0;
    std::vector<double> weights;
};

// The taps of every destination sample of one axis, n samples to m.
std::vector<Taps> AxisTaps(uint32_t n, uint32_t m) {
    const double s = static_cast<double>(m) / n;
    const double g = std::max(1 / s, 1.0);
    std::vector<Taps> taps(m);
    for (uint32_t i = 0; i < m; ++i) {
        const double c = (i + 0.5) / s;
        const double left = std::max(c - 2 * g, 0.0);
        const auto k0 = static_cast<int64_t>(std::trunc(left + 0.5));
        const double right = std::min(c + 2 * g, static_cast<double>(n));
        const int64_t count = static_cast<int64_t>(std::trunc(right + 0.5)) - k0;
        taps[i].first = static_cast<uint32_t>(k0);
        double sum = 0;
        for (int64_t k = k0; k < k0 + count; ++k) {
            taps[i].weights.push_back(Spline(std::fabs((static_cast<double>(k) - c + 0.5) / g)));
            sum += taps[i].weights.back();
        }
        if (sum != 0 && sum != 1)
            for (double& w : taps[i].weights) w *= 1 / sum;
    }
    return taps;
}

// A grey image of d bits resized from sW x sH to dW x dH: the columns first
// (skipped when the width stays), then the rows, each destination sample the
// sum of its taps' samples times their weights, each product truncated and
// limited to the sample's maximum.
std::vector<uint16_t> Resize(const std::vector<uint16_t>& source, uint32_t sW, uint32_t sH, uint32_t dW, uint32_t dH,
                             uint32_t d) {
    const uint32_t top = (1u << d) - 1;
    const uint32_t wrap = d <= 8 ? 0xFF : 0xFFFF;  // the sample type's sums
    const auto weigh = [&](uint32_t sum, uint16_t v, double w) {
        const auto product = static_cast<uint32_t>(std::min<double>(top, std::trunc(v * w)));
        return (sum + product) & wrap;
    };
    std::vector<uint16_t> across = source;
    if (dW != sW) {
        across.assign(size_t{dW} * sH, 0);
        const std::vector<Taps> taps = AxisTaps(sW, dW);
        for (uint32_t y = 0; y < sH; ++y)
            for (uint32_t x = 0; x < dW; ++x) {
                uint32_t sum = 0;
                for (size_t k = 0; k < taps[x].weights.size(); ++k)
                    sum = weigh(sum, source[size_t{y} * sW + taps[x].first + k], taps[x].weights[k]);
                across[size_t{y} * dW + x] = static_cast<uint16_t>(sum);
            }
    }
    std::vector<uint16_t> out(size_t{dW} * dH, 0);
    const std::vector<Taps> taps = AxisTaps(sH, dH);
    for (uint32_t y = 0; y < dH; ++y)
        for (uint32_t x = 0; x < dW; ++x) {
            uint32_t sum = 0;
            for (size_t k = 0; k < taps[y].weights.size(); ++k)
                sum = weigh(sum, across[size_t{taps[y].first + k} * dW + x], taps[y].weights[k]);
            out[size_t{y} * dW + x] = static_cast<uint16_t>(sum);
        }
    return out;
}

uint16_t AtDepth(uint32_t v, uint32_t B, uint32_t d) {
    return static_cast<uint16_t>(d >= B ? v << (d - B) : v >> (B - d));
}

RecordedFrames Frames(const RecordedCamera& c, const RecordedRegion& r) {
    const uint32_t W = r.width, H = r.height, d = r.depth;
    const bool trmh = Trmh(c);
    const uint32_t B = trmh ? 10 : 12;
    const uint32_t D = DarkSamples(c);
    const uint32_t lead = c.firmware >= kLeadingBlockFirmware && !trmh ? kLeadingBlockBytes : 0;
    uint32_t Wr = W, Hr = H;
    if (TR7M(c)) TR7MReal(W, H, Wr, Hr);
    if (TR9M(c)) Z9Real(W, H, Wr, Hr);
    const bool pattern = c.model == 43;
    const uint32_t recordBytes = PageRecord(2 * uint64_t{W} * H);

    // The window's samples, dark samples first in every row.
    const auto window = [=](uint32_t frame) {
        std::vector<uint16_t> s(size_t{Wr + D} * Hr, pattern ? 0 : FlatSample(frame, B));
        if (pattern)
            for (uint32_t y = 0; y < Hr; ++y)
                for (uint32_t x = 0; x < Wr; ++x) s[size_t{y} * (Wr + D) + D + x] = PatternSample(frame, x, y, B);
        return s;
    };

    RecordedFrames f;
    f.frameSize = recordBytes;
    f.pixelDepth = B;
    f.cameraWords = ValidatedNeutralSettings();
    f.record = [=](uint32_t frame) {
        std::vector<uint8_t> bytes(lead);
        for (uint32_t i = 0; i < lead; ++i) bytes[i] = static_cast<uint8_t>(i * 29 + 7);
        const std::vector<uint8_t> packed = PackSamples(window(frame), static_cast<int>(B));
        bytes.insert(bytes.end(), packed.begin(), packed.end());
        bytes.resize(recordBytes, 0);  // a window that does not fit is cut as the download cuts it
        return bytes;
    };
    f.image = [=](uint32_t frame) {
        const std::vector<uint16_t> s = window(frame);
        std::vector<uint16_t> image(size_t{W} * H);
        if (trmh) {
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    image[size_t{y} * W + x] = AtDepth(s[size_t{y} * (W + D) + D + x], B, d);
            return image;
        }
        const Player p = PlayerOf(c, W, H, Wr, Hr, D);
        std::vector<uint16_t> built(size_t{p.rowSamples} * p.rows);
        for (uint32_t y = 0; y < p.rows; ++y) {
            uint32_t from = y;
            if (p.tall) from = y < kMargin ? y : y - kMargin >= Hr ? Hr - kMargin + (y - kMargin - Hr) : y - kMargin;
            const uint16_t* in = &s[size_t{from} * (Wr + D)];
            uint16_t* out = &built[size_t{y} * p.rowSamples];
            std::copy_n(in, kMargin, out);
            std::copy_n(in, Wr + D, out + kMargin);
            std::copy_n(in + Wr + D - kMargin, kMargin, out + kMargin + Wr + D);
        }
        for (uint16_t& v : built) v = AtDepth(v, kBuildBits, d);
        const std::vector<uint16_t> resized = Resize(built, p.rowSamples, p.rows, p.toW, p.toH, d);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                image[size_t{y} * W + x] = resized[size_t{p.row + y} * p.toW + p.column + x];
        return image;
    };
    return f;
}

}  // namespace trmini

RecordedFrames TrMiniFrames(const RecordedCamera& camera, const RecordedRegion& region) {
    return trmini::Frames(camera, region);
}

}  // namespace qvtest
