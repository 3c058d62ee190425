// Recordings of the J read-out's cameras without their calibration kept in the
// camera: the download stores the sensor window the camera reads for the
// region (a resizing camera's window is smaller or larger than the region, a
// window by index has the index's size), and the player makes the region's
// image from it as the camera's resizer would. Every sample of a frame, dark
// ones included, holds the frame's own value, so the image is that value
// wherever it was cut from, unless it was resized: the image library's resize
// truncates each tap's share of a sample, so the values of a resized flat
// window vary with the position a pixel takes between its taps, and the
// region must come from where the camera's resizer would have put it.
//
// Legend: W x H the region; DC, DR the dark columns and rows the camera keeps
// after a settings write; w x h the stored window; B the bits of a stored
// sample; F the record's bytes; Pages(x) x raised to a multiple of 4096.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "tests/recordings/recorded_frames.h"
#include "tests/support/frame_packers.h"

namespace qvtest {
namespace {

constexpr uint32_t kPageBytes = 4096;
constexpr uint32_t Pages(uint64_t x) { return static_cast<uint32_t>((x + kPageBytes - 1) / kPageBytes * kPageBytes); }

bool Among(uint32_t v, std::initializer_list<uint32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

struct Extent {
    uint32_t w = 0, h = 0;
};

// The sensor windows behind an output size: the resizers' ratios (resized
// over real) with their roundings, and the windows by index.
Extent J3SReal(Extent s) { return {(s.w * 101 / 128 + 31) & ~31u, (s.h * 101 / 128 + 3) & ~3u}; }
Extent Z5Real(Extent s) { return {(s.w * 69 / 120 + 31) & ~31u, (s.h * 69 / 120 + 7) & ~7u}; }
Extent J10Real(Extent s) { return {(s.w * 10 / 15 + 31) & ~31u, (s.h * 10 / 15 + 7) & ~7u}; }  // the Z7's too
Extent TR7Real(Extent s) { return {(s.w * 38 / 45 + 31) & ~31u, (s.h * 38 / 45 + 3) & ~3u}; }
Extent Z9Real(Extent s) { return {(s.w * 3 / 4 + 31) & ~31u, (s.h * 3 / 4 + 7) & ~7u}; }
// HD class 0 at zoom 0: the J7's and the J8's whole window.
constexpr Extent kJ7Zoom0{1024, 576}, kJ8Zoom0{1024, 768};
// The J3 window of HD ROI 0.
constexpr Extent kJ3Index0{1280, 720};
// The J6 reads 32 columns more than a region that is none of its own windows.
constexpr uint32_t kJ6ExtraColumns = 32;
// The J3 firmware that stores frames as deep as the pixel depth.
constexpr uint32_t kJ3LastDepthFirmware = 66;
// The largest sensor these windows lie in, for the recording's camera file.
constexpr Extent kLargestSensor{1280, 1024};

// Dark columns and rows without the camera's own geometry: those the camera
// takes at open, then those a settings write leaves (sensor variant 0, the
// 1024-column mode off). The new generation's J4-class write reads 32 more
// columns than a region that is not 1016 wide, counted with the dark ones.
Extent SensorDarkOf(const RecordedCamera& c) {
    const uint32_t m = c.model, s = c.subModel;
    if (m == 10) return {c.newGen != 0 ? 64u : 32u, 0};
    if (Among(m, {19, 28, 33})) return {c.newGen != 0 ? 64u : 40u, c.firmware >= 98 ? 8u : 0u};
    if ((m == 9 && (s == 1 || s == 2)) || (m == 18 && s > 2) || m == 40) return {32, 8};
    if (Among(m, {22, 23, 24, 25, 32})) return {32, 0};
    if (Among(m, {27, 31, 34, 35, 38, 39})) return {32, 0};
    if (Among(m, {30, 36})) return {32, 8};
    return {};
}

struct SensorRecord {
    Extent window;           // w x h with the dark columns and rows
    uint32_t bits = 10;      // B
    bool packed = true;      // B-bit samples packed, else one a byte (8 bits) or in the J6's order
    bool pelinor = false;    // the old J6's compressed order
    uint32_t frameSize = 0;  // F
    uint32_t depth = 10;     // <PixelDepth>
};

// The window the download stores and its record, by the J group's rules of the
// download: the sensor window plus the dark columns and rows the family keeps;
// the record's size counts the region's own size for the HD and ratio
// resizers (the larger), and the samples are as deep as the pixel depth on
// the new generation.
SensorRecord SensorRecordOf(const RecordedCamera& cam, const RecordedRegion& r) {
    const uint32_t m = cam.model, s = cam.subModel;
    const bool newGen = cam.newGen != 0;
    const Extent d = SensorDarkOf(cam), region{r.width, r.height};
    const auto plusDark = [&](Extent v) { return Extent{v.w + d.w, v.h + d.h}; };
    const auto plusDc = [&](Extent v) { return Extent{v.w + d.w, v.h}; };
    SensorRecord st;
    Extent win = plusDark(region);
    bool recordsTheRegion = false;  // the record is sized by (W + DC) x (H + DR)
    if (m == 21)
        win = {r.width + kJ6ExtraColumns, r.height};
    else if (m == 29 && s != 0)
        win = plusDc(Z5Real(region));
    else if (m == 9 && s == 3)
        win = kJ3Index0;
    else if ((m == 9 && (s == 1 || s == 2)) || (m == 18 && s > 2) || m == 40)
        win = plusDark(J3SReal(region));
    else if (Among(m, {22, 23}))
        win = plusDark(kJ7Zoom0), recordsTheRegion = true;
    else if (Among(m, {24, 25, 32}))
        win = plusDark(kJ8Zoom0), recordsTheRegion = true;
    else if (m == 30 && s <= 4)
        win = plusDark(J10Real(region)), recordsTheRegion = true;
    else if (m == 31)
        win = plusDc(J10Real(region)), recordsTheRegion = true;
    else if (Among(m, {34, 35}))
        win = plusDc(TR7Real(region)), recordsTheRegion = true;
    else if (m == 27)
        win = plusDc(Z9Real(region)), recordsTheRegion = true;
    else if (Among(m, {38, 39}))
        win = plusDc(region);
    st.window = win;
    const uint64_t samples = uint64_t{win.w} * win.h;

    if (!newGen) {
        // The samples as the camera sends them: the old J4 class 8 bits a
        // byte, the J6 12 bits in its compressed order, the rest 10 bits.
        if (m == 10 || (m == 9 && s == 0 && cam.firmware <= kJ3LastDepthFirmware)) {
            st.bits = 8;
            st.packed = false;
        } else if (m == 21) {
            st.bits = 12;
            st.pelinor = true;
        } else if (m == 26 && r.format != 1 && r.format != 7) {
            st.bits = 8;
            st.packed = false;
        }
        st.frameSize = Pages(samples * st.bits / 8);
        st.depth = m == 21 ? 12 : m == 9 && s == 0 && cam.firmware <= kJ3LastDepthFirmware ? 8 : 10;
        return st;
    }
    // The new generation: samples as deep as the pixel depth, packed for the
    // 16-bit formats; the J6's from 9 bits on are 12 bits.
    st.bits = r.depth <= 8 ? 8 : (m == 21 ? 12 : r.depth == 9 ? 10 : r.depth == 11 ? 12 : r.depth);
    st.packed = st.bits > 8;
    const Extent counted = recordsTheRegion ? plusDark(region) : win;
    const uint64_t cells = uint64_t{counted.w} * counted.h;
    st.depth = st.bits;
    st.frameSize = Pages(cells * st.bits / 8);
    return st;
}

// ---- The player's emulation of the camera's resizer.

// The resizers' extra output columns and rows around a region of w x h whose
// real window is rw x rh, as the camera sends them with its dark-column
// correction off: the real window with 32 dark columns more, resized back
// (gx x gy), less the region.
struct Margins {
    uint32_t dx = 0, dy = 0;
};
Margins MarginsOf(Extent region, uint32_t gx, uint32_t gy) {
    return {gx > region.w ? gx - region.w : 0, gy > region.h ? gy - region.h : 0};
}
constexpr uint32_t kResizedDarkColumns = 32;

// Where the emulation takes the region from: the built window of the stored
// samples at the image's depth, resized to `to` (or as it is), the region cut
// from (x0, y0) of it.
struct Emulation {
    bool resize = false;
    Extent to;
    uint32_t x0 = 0, y0 = 0;
};

// Margins and cuts by family (region offset 0 on the sensor, image zoom 100,
// dark-column correction off, HD class 0 at zoom 0, the recording's own raw
// format): the extractions skip the family's dark columns of the resized
// output (J3S 42, Z5 57, J10 and Z7 50, TR7 39, Z9 44) but never beyond the
// margin the resizer sent.
Emulation EmulationOf(const RecordedCamera& cam, const RecordedRegion& r) {
    const uint32_t m = cam.model, s = cam.subModel;
    const Extent region{r.width, r.height};
    const auto cw = [](Extent real) { return real.w + kResizedDarkColumns; };
    const auto cut = [&](Margins d, uint32_t extraRows, uint32_t dark, uint32_t y0) {
        return Emulation{
            .resize = true, .to = {region.w + d.dx, region.h + d.dy + extraRows}, .x0 = std::min(dark, d.dx), .y0 = y0};
    };
    if ((m == 9 && (s == 1 || s == 2)) || (m == 18 && s > 2) || m == 40) {
        const Extent real = J3SReal(region);
        const Margins d = MarginsOf(region, (cw(real) * 128 / 101 + 11) & ~3u, ((real.h + 8) * 128 / 101 + 9) & ~1u);
        // The J3S layout: two rows above the margin's, and the region centred
        // in the margin beside the 42 dark columns.
        constexpr uint32_t kJ3SDark = 42;
        return {.resize = true,
                .to = {region.w + d.dx, region.h + d.dy},
                .x0 = (kJ3SDark + ((d.dx - kJ3SDark) >> 1)) & 0xFFFEu,
                .y0 = d.dy >= 2 ? d.dy - 2 : d.dy};
    }
    if (Among(m, {22, 23, 24, 25, 32})) {
        // Class 0 at zoom 0: the real window scaled by 1.905 (J7) or 1.587
        // (J8) against the class's 1920 x 1080 or 1600 x 1200, the region
        // from half the margin (even).
        const bool j7 = Among(m, {22, 23});
        const Extent real = j7 ? kJ7Zoom0 : kJ8Zoom0, cls = j7 ? Extent{1920, 1080} : Extent{1600, 1200};
        const uint32_t scale = j7 ? 1905 : 1587;
        const uint32_t dx = ((real.w * scale / 1000 + 1) & ~1u) - cls.w,
                       dy = ((real.h * scale / 1000 + 1) & ~1u) - cls.h;
        return {
            .resize = true, .to = {region.w + dx, region.h + dy}, .x0 = (dx >> 1) & 0xFFFEu, .y0 = (dy >> 1) & 0xFFFEu};
    }
    if (m == 30 && s <= 4) {
        const Extent real = J10Real(region);
        const Margins d = MarginsOf(region, (cw(real) * 15 / 10 + 1) & ~1u, ((real.h + 8) * 15 / 10 + 3) & ~1u);
        return cut(d, 0, 50, d.dy);
    }
    if (m == 31) {
        const Extent real = J10Real(region);
        return cut(MarginsOf(region, (cw(real) * 15 / 10 + 1) & ~1u, (real.h * 15 / 10 + 1) & ~1u), 4, 50, 2);
    }
    if (Among(m, {34, 35})) {
        const Extent real = TR7Real(region);
        return cut(MarginsOf(region, (cw(real) * 45 / 38 + 1) & ~1u, (real.h * 45 / 38 + 1) & ~1u), 4, 39, 2);
    }
    if (m == 27) {
        const Extent real = Z9Real(region);
        return cut(MarginsOf(region, (cw(real) * 4 / 3 + 1) & ~1u, (real.h * 4 / 3 + 1) & ~1u), 0, 44, 0);
    }
    if (m == 29 && s != 0) {
        const Extent real = Z5Real(region);
        return cut(MarginsOf(region, (cw(real) * 120 / 69 + 1) & ~1u, (real.h * 120 / 69 + 1) & ~1u), 4, 57, 4);
    }
    // Straight to the region's size.
    if ((m == 9 && s == 3) || Among(m, {38, 39})) return {.resize = true, .to = region};
    return {};
}

// The image library's resize of an image of one value v (bits deep) from
// `from` to `to`: along rows, then down columns, each output sample the sum of
// its taps' samples times their weights, each product truncated (and held to
// the largest sample) before it is added; the weights a cubic B-spline over
// the taps, normalised to a sum of 1. Rows come out alike, so the columns of
// the first pass are each one value.
std::vector<double> Taps(uint32_t n, uint32_t m, uint32_t i, uint32_t& first) {
    const double s = static_cast<double>(m) / static_cast<double>(n);
    const double g = std::max(1.0 / s, 1.0);
    const double c = (i + 0.5) / s;
    const double left = std::max(c - 2 * g, 0.0);
    first = static_cast<uint32_t>(left + 0.5);
    const double right = std::min(c + 2 * g, static_cast<double>(n));
    const int count = static_cast<int>(right + 0.5) - static_cast<int>(first);
    std::vector<double> w;
    double sum = 0;
    for (int j = 0; j < count; ++j) {
        const double x = std::fabs((first + j - c + 0.5) / g);
        const double b = x < 1.0   ? ((0.5 * x - 1.0) * x) * x + 2.0 / 3.0
                         : x < 2.0 ? ((-(1.0 / 6.0) * x + 1.0) * x - 2.0) * x + 4.0 / 3.0
                                   : 0.0;
        w.push_back(b);
        sum += b;
    }
    if (sum != 0.0 && sum != 1.0)
        for (double& x : w) x *= 1.0 / sum;
    return w;
}
std::vector<uint32_t> FlatResized(uint32_t v, uint32_t bits, Extent from, Extent to) {
    const uint32_t max = (1u << bits) - 1;
    std::vector<uint32_t> columns(to.w, v);
    if (to.w != from.w) {
        for (uint32_t i = 0; i < to.w; ++i) {
            uint32_t first = 0;
            columns[i] = 0;
            for (const double weight : Taps(from.w, to.w, i, first))
                columns[i] += std::min(max, static_cast<uint32_t>(v * weight));
        }
    }
    std::vector<uint32_t> image(size_t{to.w} * to.h);
    for (uint32_t y = 0; y < to.h; ++y) {
        uint32_t first = 0;
        const std::vector<double> w = Taps(from.h, to.h, y, first);
        for (uint32_t x = 0; x < to.w; ++x) {
            uint32_t out = 0;
            for (const double weight : w) out += std::min(max, static_cast<uint32_t>(columns[x] * weight));
            image[size_t{y} * to.w + x] = out;
        }
    }
    return image;
}

// The old J4 class's 8-bit frames, levelled by the plain 8-bit dark-column
// stage, lose their first two rows and their last two to their own dark level:
// (bytes 12 + 13) / 2 of the row, which a flat frame makes the samples' own.
bool EdgeRowsLevelledAway(const RecordedCamera& cam, const SensorRecord& st) {
    return cam.newGen == 0 && st.bits == 8 && SensorDarkOf(cam).w != 0;
}

}  // namespace

RecordedRegion JGroupFlatRegion(const RecordedCamera& cam, RecordedRegion region) {
    // HD ROI 0: the J7 class and the J3 HD body's window deliver 1920 x 1080,
    // the J8 class 1600 x 1200.
    const uint32_t m = cam.model;
    if (Among(m, {22, 23}) || (m == 9 && cam.subModel == 3)) {
        region.width = 1920;
        region.height = 1080;
    } else if (Among(m, {24, 25, 32})) {
        region.width = 1600;
        region.height = 1200;
    }
    return region;
}

RecordedFrames JGroupFlatFrames(const RecordedCamera& cam, const RecordedRegion& r) {
    // The Z group's old generation stores what no image is built from.
    if (cam.newGen == 0 && cam.model >= 27 && cam.model <= 40) return JGroupFrames(cam, r);
    const SensorRecord st = SensorRecordOf(cam, r);
    RecordedFrames f;
    f.frameSize = st.frameSize;
    f.pixelDepth = st.depth;
    f.maxWidth = std::max({kLargestSensor.w, st.window.w, r.width});
    f.maxHeight = std::max({kLargestSensor.h, st.window.h, r.height});
    const auto value = [st](uint32_t frame) { return PatternSample(frame, 0, 0, st.bits); };
    f.record = [st, value](uint32_t frame) {
        const std::vector<uint16_t> samples(size_t{st.window.w} * st.window.h, value(frame));
        std::vector<uint8_t> bytes = st.pelinor
                                         ? PelinorEncode(samples, static_cast<int>(st.window.w),
                                                         static_cast<int>(st.window.h), static_cast<int>(st.bits))
                                     : st.packed ? PackSamples(samples, static_cast<int>(st.bits))
                                                 : std::vector<uint8_t>(samples.begin(), samples.end());
        bytes.resize(st.frameSize, 0);
        return bytes;
    };
    const bool edgeRows = EdgeRowsLevelledAway(cam, st);
    const Emulation e = EmulationOf(cam, r);
    f.image = [r, st, value, edgeRows, e](uint32_t frame) {
        const uint32_t out = r.depth > 16 ? r.depth / 3 : r.depth;
        const uint32_t v = value(frame);
        const auto pixel = static_cast<uint16_t>(out >= st.bits ? v << (out - st.bits) : v >> (st.bits - out));
        std::vector<uint16_t> image(size_t{r.width} * r.height, pixel);
        if (e.resize) {
            const std::vector<uint32_t> resized = FlatResized(pixel, out, st.window, e.to);
            for (uint32_t y = 0; y < r.height; ++y)
                for (uint32_t x = 0; x < r.width; ++x)
                    image[size_t{y} * r.width + x] =
                        static_cast<uint16_t>(resized[size_t{e.y0 + y} * e.to.w + e.x0 + x]);
        }
        if (edgeRows && r.height >= 4)
            for (const uint32_t y : {0u, 1u, r.height - 2, r.height - 1})
                std::fill_n(&image[size_t{y} * r.width], r.width, uint16_t{0});
        return image;
    };
    return f;
}

}  // namespace qvtest
