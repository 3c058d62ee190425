// Recordings of the J read-out's cameras with their calibration kept in the
// camera: the camera then stores its sensor geometry, unresized, with its dark
// columns and rows, and the player reads it back as such.
//
// Legend: W x H the region; DC, DR the dark columns and rows the camera keeps;
// w x h the stored window; B the bits of a stored sample; c the window's bytes.
#include <algorithm>
#include <initializer_list>

#include "QvTypes.h"
#include "tests/recordings/recorded_frames.h"
#include "tests/support/frame_packers.h"

namespace qvtest {
namespace {

constexpr uint32_t kRecordAlign = 4096;
constexpr uint32_t R4K(uint64_t x) {
    return static_cast<uint32_t>((x + kRecordAlign - 1) / kRecordAlign * kRecordAlign);
}

bool OneOf(uint32_t v, std::initializer_list<uint32_t> list) {
    return std::find(list.begin(), list.end(), v) != list.end();
}

// The dark columns and rows a camera keeps in its own geometry (real size),
// sensor variant 0, without the 1024-column mode: those the camera takes at
// open, then those a settings write leaves. In its own geometry the J4-class
// sensors read 32 more columns than a region that is not 1016 wide, which the
// read-out counts with the dark columns: 64 of them.
struct Dark {
    uint32_t columns = 0, rows = 0;
};
constexpr uint32_t kWidenedDarkColumns = 64, kJ4ClassDarkColumns = 40;
Dark DarkOf(const RecordedCamera& c) {
    const uint32_t m = c.model, s = c.subModel;
    if ((m == 9 && (s == 1 || s == 2)) || (m == 18 && s > 2) || OneOf(m, {22, 23, 24, 25, 32, 40}))
        return {kWidenedDarkColumns, 8};
    // The old generation's settings write leaves the model 10's columns alone.
    if (m == 10) return {c.newGen != 0 ? kWidenedDarkColumns : 32, 0};
    // The old generation's settings write leaves these columns alone too.
    if (OneOf(m, {19, 28, 33}))
        return {c.newGen != 0 ? kWidenedDarkColumns : kJ4ClassDarkColumns, c.firmware >= 98 ? 8u : 0u};
    if (OneOf(m, {27, 31, 34, 35, 38, 39})) return {32, 0};
    if (OneOf(m, {30, 36})) return {32, 8};
    return {};
}

// The stored window and its sample form.
struct Window {
    uint32_t w = 0, h = 0, bits = 10, depth = 10;
    uint64_t bytes = 0;    // c
    uint32_t left = 0;     // the image's first column in a window without dark columns
    bool pelinor = false;  // the samples in the J6's compressed order
};
// The old J6 reads 32 more columns than the region, which the read-out drops
// on both sides alike.
constexpr uint32_t kJ6OldExtraColumns = 32;
Window WindowOf(const RecordedCamera& cam, const RecordedRegion& r, const Dark& d) {
    const uint32_t m = cam.model, s = cam.subModel;
    Window win{r.width + d.columns, r.height + d.rows};
    // These cameras keep their dark columns but no dark rows.
    if ((m == 29 && s != 0) || OneOf(m, {27, 31, 34, 35, 38, 39})) win.h = r.height;
    const auto packed = [&](uint32_t bits) {
        win.bits = bits;
        win.bytes = uint64_t{win.w} * win.h * bits / 8;
    };
    const auto plain = [&] {
        win.bits = 8;
        win.depth = 8;
        win.bytes = uint64_t{win.w} * win.h;
    };
    if (m == 9 && s == 0) {
        if (cam.firmware > 66)
            packed(10);
        else
            plain();
    } else if ((m == 9 && s >= 1 && s <= 3) || OneOf(m, {11, 20, 29, 36, 38, 39}) || (m == 18 && s <= 2) ||
               (m == 30 && s == 5)) {
        packed(10);
    } else if (m == 21) {
        if (cam.newGen == 0) {
            win.w += kJ6OldExtraColumns;
            win.left = kJ6OldExtraColumns / 2;
            win.pelinor = true;
        }
        packed(12);
        win.depth = 12;
    } else if (OneOf(m, {10, 19, 28, 33, 40}) || (m == 18 && s > 2)) {
        if (cam.newGen != 0)
            packed(10);
        else {
            plain();
            win.depth = 10;
        }
    } else if (OneOf(m, {22, 23, 24, 25, 27, 31, 32, 34, 35}) || m == 30) {
        packed(10);
    } else if (r.format == 7 || r.format == 1) {
        packed(r.depth == 9 || r.depth == 27 ? 9 : 10);
    } else {
        plain();
        win.depth = 10;
    }
    return win;
}

// Where the read-out finds the image in a stored row once the dark columns
// are skipped: after 32 dark samples, and two more on the J-class sensors,
// whose first and last image columns it then repairs from their neighbours.
uint32_t SkippedSamples(uint32_t model) {
    return OneOf(model, {9, 10, 18, 19, 21, 22, 23, 24, 25, 26, 28, 32, 33, 40}) ? 2 : 0;
}
constexpr uint32_t kDarkLead = 32;
// Dark rows the J-class sensors drop whatever their count.
constexpr uint32_t kJClassDarkRowsDropped = 8;

// The Z group's cameras before the new generation, whose frames the download
// stores as the oldest cameras': 8-bit samples of whole sensor rows (the dark
// columns and the row length), the region's rows, in records raised to 4096.
bool OldGenerationZ(const RecordedCamera& c) {
    return c.newGen == 0 && c.model >= 27 && c.model <= 40 && c.model != 37;
}

RecordedFrames OldestFamilyFrames(const RecordedCamera& cam, const RecordedRegion& r) {
    const uint32_t rowLength = r.width;  // the header's sensor row length: the region's width
    const uint64_t bytes = uint64_t{DarkOf(cam).columns + rowLength} * r.height;
    RecordedFrames f;
    f.frameSize = R4K(bytes);
    f.pixelDepth = 8;
    f.record = [=](uint32_t frame) {
        std::vector<uint8_t> record(R4K(bytes), 0);
        for (uint64_t i = 0; i < bytes; ++i)
            record[i] = static_cast<uint8_t>(PatternSample(frame, static_cast<uint32_t>(i % 251), 0, 8));
        return record;
    };
    f.readResult = QV_ERR_NOT_SUPPORTED;
    return f;
}

}  // namespace

uint16_t PatternSample(uint32_t frame, uint32_t x, uint32_t y, uint32_t bits) {
    // The 8-bit values the dither moves.
    static constexpr uint8_t kDithered[] = {0x0F, 0x1F, 0x60, 0x80, 0x90, 0xF0, 0xA0, 0xC0, 0xD0, 0xE0};
    uint32_t v = (x * 7 + y * 13 + frame * 29 + ((x * y) >> 3)) & ((1u << bits) - 1);
    if (bits == 8)
        while (std::find(std::begin(kDithered), std::end(kDithered), v) != std::end(kDithered)) v = (v + 1) & 0xFF;
    return static_cast<uint16_t>(v);
}

RecordedFrames JGroupFrames(const RecordedCamera& cam, const RecordedRegion& r) {
    if (OldGenerationZ(cam)) return OldestFamilyFrames(cam, r);
    const Dark dark = DarkOf(cam);
    const Window win = WindowOf(cam, r, dark);
    const uint32_t skip = SkippedSamples(cam.model);
    // The window's samples: dark rows on top, dark columns before the image.
    const auto window = [=](uint32_t frame) {
        std::vector<uint16_t> s(size_t{win.w} * win.h, 0);
        const uint32_t lead = dark.columns != 0 ? kDarkLead + skip : win.left;
        for (uint32_t y = dark.rows; y < win.h; ++y)
            for (uint32_t x = 0; x < r.width && lead + x < win.w; ++x)
                s[size_t{y} * win.w + lead + x] = PatternSample(frame, x, y - dark.rows, win.bits);
        return s;
    };
    RecordedFrames f;
    f.frameSize = R4K(win.bytes);
    f.pixelDepth = win.depth;
    f.record = [=](uint32_t frame) {
        const std::vector<uint16_t> s = window(frame);
        std::vector<uint8_t> bytes =
            win.pelinor ? PelinorEncode(s, static_cast<int>(win.w), static_cast<int>(win.h), static_cast<int>(win.bits))
            : win.bits == 8 ? std::vector<uint8_t>(s.begin(), s.end())
                            : PackSamples(s, static_cast<int>(win.bits));
        bytes.resize(R4K(win.bytes), 0);
        return bytes;
    };
    f.image = [=](uint32_t frame) {
        const std::vector<uint16_t> s = window(frame);
        std::vector<uint16_t> image(size_t{r.width} * r.height);
        if (dark.columns == 0) {
            for (uint32_t y = 0; y < r.height; ++y)
                for (uint32_t x = 0; x < r.width; ++x)
                    image[size_t{y} * r.width + x] = s[size_t{y} * win.w + win.left + x];
            // The read-out repairs the rows of these sensors' first and last
            // lines from two rows further in.
            if (OneOf(cam.model, {11, 20, 29}) && r.height >= 3) {
                std::copy_n(&image[size_t{2} * r.width], r.width, &image[0]);
                std::copy_n(&image[size_t{r.height - 3} * r.width], r.width, &image[size_t{r.height - 1} * r.width]);
            }
        } else {
            // Rows of the window read as one run of samples from the image's
            // start in the first row kept.
            const uint32_t dropped = dark.rows == 0 ? 0 : (skip != 0 ? kJClassDarkRowsDropped : dark.rows);
            const uint32_t first = win.bits == 8 ? kDarkLead : kDarkLead + skip;
            for (uint32_t y = 0; y < r.height; ++y) {
                for (uint32_t x = 0; x < r.width; ++x) {
                    const size_t at = size_t{y + dropped} * win.w + first + x;
                    image[size_t{y} * r.width + x] = at < s.size() ? s[at] : 0;
                }
                if (win.bits != 8 && skip != 0 && r.width >= 3) {
                    uint16_t* row = &image[size_t{y} * r.width];
                    row[0] = row[2];
                    row[r.width - 1] = row[r.width - 3];
                }
            }
        }
        // The samples at the image's depth.
        const uint32_t out = r.depth > 16 ? r.depth / 3 : r.depth;
        for (uint16_t& v : image)
            v = out >= win.bits ? static_cast<uint16_t>(v << (out - win.bits)) : v >> (win.bits - out);
        return image;
    };
    return f;
}

}  // namespace qvtest
