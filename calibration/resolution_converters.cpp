// Legend: w, h a section's image width and height; l, r the columns padded on
// its left and right, t, b the rows padded above and below; g the section's
// geometry; y a row of the image; r also a rule looked for by id.
#include "calibration/resolution_converters.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/cal_exported.h"
#include "calibration/sample_groups.h"
#include "platform/byte_order.h"

namespace {

// Taken from the group description, so that the sample width and PackedRowBytes cannot drift
// apart.
constexpr uint32_t kSampleBits = packed::kGroup10.bits;
constexpr uint32_t kValueBytes = 2;
// The first samples of a reference row that carry its reference levels.
constexpr uint32_t kColorReferenceSamples = 4;
constexpr uint32_t kMonoReferenceSamples = 2;
// Pad rows of gains and parameters hold 1.0.
constexpr uint16_t kPadZero = 0;
constexpr uint16_t kPadOne = 1024;

// Samples10 rows are unpacked, moved and packed again, while Values16 rows are moved as bytes.
// Copy passes a section through unchanged, and Drop leaves it out because CRCs of the old rows do
// not fit the new ones.
enum class Rows { Samples10, Values16, Copy, Drop };

// How one section id is converted. An id without a rule makes the whole conversion fail, so a new
// section type needs a row here first.
struct SectionRule {
    uint32_t id;
    Rows rows;
    bool halfHeight;  // second-bank images
    // Used when padding only; cropping throws the pad rows away without looking at them.
    uint16_t pad;     // Values16
    bool curCfg;      // words 16 and 20 are width and height; no cropping rule
};

// clang-format off
constexpr SectionRule kSectionRules[] = {
    {DIR_BKG,      Rows::Samples10, false, kPadZero, false},
    {DIR_REF,      Rows::Samples10, false, kPadZero, false},
    {DIR_BKG2,     Rows::Samples10, true,  kPadZero, false},
    {DIR_REF2,     Rows::Samples10, true,  kPadZero, false},
    {DIR_CUR_BKG,  Rows::Values16,  false, kPadZero, true},
    {DIR_CUR_GAIN, Rows::Values16,  false, kPadOne,  true},
    {DIR_PARAM,    Rows::Values16,  false, kPadOne,  false},
    {DIR_POLY,     Rows::Values16,  false, kPadOne,  false},
    {DIR_PARAM2,   Rows::Values16,  true,  kPadOne,  false},
    {DIR_OPAQUE12, Rows::Copy,      false, kPadZero, false},
    {DIR_OPAQUE13, Rows::Copy,      false, kPadZero, false},
    {DIR_OPAQUE20, Rows::Copy,      false, kPadZero, false},
    {DIR_CRC,      Rows::Drop,      false, kPadZero, false},
};
// clang-format on

const SectionRule* RuleOf(uint32_t id) {
    const auto* rule = std::find_if(std::begin(kSectionRules), std::end(kSectionRules),
                                    [id](const SectionRule& r) { return r.id == id; });
    return rule == std::end(kSectionRules) ? nullptr : rule;
}

bool IsReference(uint32_t id) { return id == DIR_REF || id == DIR_REF2; }

// Rows are whole groups (checked before any is converted).
uint64_t PackedRowBytes(uint64_t samples) {
    // Four 10-bit samples fill 5 bytes, so a row of 1024 samples takes 1280. An incomplete last
    // group is not counted, which is why the widths have to be multiples of four.
    return packed::PackedBytes(packed::kGroup10, samples, packed::LastGroup::Dropped);
}

// A row of 16-bit samples and its packed bytes.
struct SampleRow {
    std::vector<uint16_t> samples;
    std::vector<uint8_t> packed;

    // Both buffers get their size once and are reused for each row. Samples start at 0, and so do
    // the side columns of a padded row.
    explicit SampleRow(uint32_t count) : samples(count, 0), packed(PackedRowBytes(count), 0) {}

    void Pack() { CompressShortParamBuff(samples.data(), packed.data(), Count(), kSampleBits); }
    void Unpack() { DecompressShortParamBuff(packed.data(), samples.data(), Count(), kSampleBits); }
    uint32_t Count() const { return static_cast<uint32_t>(samples.size()); }
};

// Zero times writes nothing and succeeds, so callers need no check for a missing pad.
bool WriteRepeated(CalFileOut& out, const std::vector<uint8_t>& row, uint64_t times) {
    for (uint64_t t = 0; t < times; ++t)
        if (!out.Write(row.data(), row.size())) return false;
    return true;
}

uint32_t ReferenceSamples(uint32_t color, uint32_t width) {
    // The limit to the width keeps an image narrower than the reference levels from being read
    // past its end.
    return std::min(width, color != 0 ? kColorReferenceSamples : kMonoReferenceSamples);
}

// The geometry of one section in the direction of a conversion.
struct SectionGeometry {
    uint32_t top, height, bottom;  // rows
    uint64_t requiredBytes;        // a buffer as it is
    uint64_t newBytes;             // a buffer converted
};

SectionGeometry GeometryOf(const SectionRule& rule, bool pad, uint32_t w, uint32_t h, uint32_t l, uint32_t r,
                           uint32_t t, uint32_t b) {
    // Second-bank images have half the rows at full width. The division rounds down, so 5 rows
    // become 2.
    const uint32_t half = rule.halfHeight ? 2 : 1;
    SectionGeometry g{.top = t / half, .height = h / half, .bottom = b / half, .requiredBytes = 0, .newBytes = 0};
    const uint64_t padded = uint64_t{l} + w + r;
    const uint64_t imageRow = rule.rows == Rows::Samples10 ? PackedRowBytes(w) : uint64_t{w} * kValueBytes;
    const uint64_t paddedRow = rule.rows == Rows::Samples10 ? PackedRowBytes(padded) : padded * kValueBytes;
    const uint64_t image = imageRow * g.height;
    const uint64_t padding = paddedRow * (uint64_t{g.top} + g.height + g.bottom);
    // Padding reads images and writes padded frames; cropping does the reverse. With w 8, h 4 and
    // pads l 4, r 4, t 2, b 2, a 10-bit image is 4 rows of 10 bytes, or 40, and its padded form 8
    // rows of 20, or 160.
    g.requiredBytes = pad ? image : padding;
    g.newBytes = pad ? padding : image;
    return g;
}

// Runs both directions through one loop over the sections. Each section is checked in full before
// its header is written, and the output becomes final only with Commit at the end.
int ConvertResolution(bool pad, const char* input, const char* output, uint32_t w, uint32_t h, uint32_t l, uint32_t r,
                      uint32_t t, uint32_t b) {
    CalConversion files;
    const auto header = files.OpenWithMagic(input, output);
    if (!header) return 0;
    CalFileCursor& in = files.cursor;
    const uint32_t color = HeaderColor(*header);

    for (;;) {
        SectionHead head;
        // Word 20 is read below, by the section's rule.
        if (ReadSectionHead(in, head, false) == HeadRead::End) break;
        // A copy, so that the changes below leave head as it was read; the Copy branch writes head
        // itself.
        _CCF_DIR dir = head.dir;
        const SectionRule* rule = RuleOf(dir.nId);
        if (rule == nullptr || (!pad && rule->curCfg)) return 0;
        // Size tables belong to the model whose files have a converter of
        // their own; in a current-conditions section word 20 is the height.
        if (!rule->curCfg && dir.nSizeCount != 0) return 0;

        if (rule->rows == Rows::Drop) {
            if (!in.Skip(dir.nDataBytes)) return 0;
            continue;
        }
        if (rule->rows == Rows::Copy) {
            if (!WriteSectionHead(files.out, head) || !CopySectionData(in, files.out, dir)) return 0;
            continue;
        }

        const SectionGeometry g = GeometryOf(*rule, pad, w, h, l, r, t, b);
        // 10-bit rows are whole groups of four samples.
        const uint64_t paddedWidth = uint64_t{l} + w + r;
        // Without this check a width of 6 would be taken as one group and two samples would be
        // lost in each row.
        if (rule->rows == Rows::Samples10 && (w % 4 != 0 || paddedWidth % 4 != 0)) return 0;
        // The buffer has to be exactly as large as the caller's dimensions say, which catches a
        // file of another resolution before any row is moved.
        if (dir.nBufBytes != g.requiredBytes) return 0;
        // The three size words have to agree and the data has to be there, since the converters
        // below read by geometry and not by nDataBytes.
        if (dir.nDataBytes != uint64_t{dir.nBufCount} * dir.nBufBytes || dir.nDataBytes > in.Left()) return 0;
        const uint64_t newData = g.newBytes * dir.nBufCount;
        // The check of paddedWidth also covers the row converters, which add left, width and right
        // in 32 bits.
        if (!FitsWord(g.newBytes) || !FitsWord(newData) || !FitsWord(paddedWidth)) return 0;

        dir.nBufBytes = static_cast<uint32_t>(g.newBytes);
        dir.nDataBytes = static_cast<uint32_t>(newData);
        // Only padding gets here with such a section, as cropping was refused above, so the padded
        // dimensions are the right ones to store.
        if (rule->curCfg) {
            const uint64_t paddedHeight = uint64_t{t} + h + b;
            if (!FitsWord(paddedHeight)) return 0;
            dir.nBits = static_cast<uint32_t>(paddedWidth);
            dir.nSizeCount = static_cast<uint32_t>(paddedHeight);
        }
        const SectionHeaderBytes bytes = MakeSectionHeader(dir);
        if (!files.out.Write(bytes.data(), bytes.size())) return 0;

        // A converter reads exactly requiredBytes, pad rows included, and writes newBytes, which
        // leaves the cursor at the next buffer.
        for (uint32_t k = 0; k < dir.nBufCount; ++k) {
            bool done = false;
            if (rule->rows == Rows::Samples10)
                done = pad ? Cvt_10bit_cal_image(in, files.out, g.top, g.height, g.bottom, dir.nId, color, w, l, r)
                           : Cvt_10bit_cal_image_in(in, files.out, g.top, g.height, g.bottom, dir.nId, color, w, l, r);
            else
                done = pad ? Cvt_16bit_cal_image(in, files.out, g.top, g.height, g.bottom, rule->pad, w, l, r)
                           : Cvt_16bit_cal_image_in(in, files.out, g.top, g.height, g.bottom, w, l, r);
            if (!done) return 0;
        }
    }
    return files.out.Commit() ? 1 : 0;
}

}  // namespace

bool Cvt_10bit_cal_image(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                         uint32_t id, uint32_t color, uint32_t width, uint32_t left, uint32_t right) {
    SampleRow image(width);
    SampleRow row(left + width + right);
    const std::vector<uint8_t> zeroRow(row.packed.size(), 0);
    const bool reference = IsReference(id);
    // A reference's top rows are copies of its first row.
    if (!reference || height == 0)
        if (!WriteRepeated(out, zeroRow, top)) return false;
    // Each packed row is opened, set into the wider row at column left, and packed again, because
    // a shift by samples need not fall on a byte.
    for (uint32_t y = 0; y < height; ++y) {
        if (!in.Read(image.packed.data(), image.packed.size())) return false;
        image.Unpack();
        std::copy(image.samples.begin(), image.samples.end(), row.samples.begin() + left);
        const bool first = reference && y == 0;
        // The reference levels are expected in the first columns of the row, which are now
        // padding, so they are copied there. With left 8 and color, samples 8 to 11 are repeated
        // at 0 to 3.
        if (first)
            for (uint32_t k = 0; k < ReferenceSamples(color, width); ++k) row.samples[k] = row.samples[left + k];
        row.Pack();
        // The first reference row goes out once for each top pad row and once for itself; with top
        // 2 that is three times.
        if (!WriteRepeated(out, row.packed, first ? uint64_t{top} + 1 : 1)) return false;
        // Clears the levels put into the left columns, so that they appear in the first row only.
        std::fill(row.samples.begin(), row.samples.end(), 0);
    }
    return WriteRepeated(out, zeroRow, bottom);
}

bool Cvt_10bit_cal_image_in(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                            uint32_t id, uint32_t color, uint32_t width, uint32_t left, uint32_t right) {
    SampleRow image(width);
    SampleRow row(left + width + right);
    // The top pad rows are not needed: the first image row holds the levels in its own left
    // columns.
    if (!in.Skip(uint64_t{top} * row.packed.size())) return false;
    for (uint32_t y = 0; y < height; ++y) {
        if (!in.Read(row.packed.data(), row.packed.size())) return false;
        row.Unpack();
        std::copy_n(row.samples.begin() + left, width, image.samples.begin());
        // The reverse of padding: the levels are taken from the first columns of the padded row
        // and put over the first samples of the image row.
        if (IsReference(id) && y == 0)
            for (uint32_t k = 0; k < ReferenceSamples(color, width); ++k) image.samples[k] = row.samples[k];
        image.Pack();
        if (!out.Write(image.packed.data(), image.packed.size())) return false;
    }
    // The bottom rows are skipped, not left, because the next buffer starts right after them.
    return in.Skip(uint64_t{bottom} * row.packed.size());
}

bool Cvt_16bit_cal_image(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                         uint16_t padValue, uint32_t width, uint32_t left, uint32_t right) {
    const size_t rowBytes = (size_t{left} + width + right) * kValueBytes;
    std::vector<uint8_t> padRow(rowBytes);
    for (size_t i = 0; i < rowBytes; i += kValueBytes) StoreLE16(&padRow[i], padValue);
    if (!WriteRepeated(out, padRow, top)) return false;
    // The side columns are 0 whatever the pad value.
    std::vector<uint8_t> row(rowBytes, 0);
    for (uint32_t y = 0; y < height; ++y) {
        // The image row is read straight into its place between the side columns. The same buffer
        // serves all rows, and its sides are never written, so they stay 0.
        if (!in.Read(&row[size_t{left} * kValueBytes], size_t{width} * kValueBytes)) return false;
        if (!out.Write(row.data(), row.size())) return false;
    }
    return WriteRepeated(out, padRow, bottom);
}

bool Cvt_16bit_cal_image_in(CalFileCursor& in, CalFileOut& out, uint32_t top, uint32_t height, uint32_t bottom,
                            uint32_t width, uint32_t left, uint32_t right) {
    const size_t rowBytes = (size_t{left} + width + right) * kValueBytes;
    std::vector<uint8_t> row(rowBytes);
    if (!in.Skip(uint64_t{top} * rowBytes)) return false;
    for (uint32_t y = 0; y < height; ++y) {
        if (!in.Read(row.data(), row.size())) return false;
        // Only the middle of the row is written. The values keep their byte order, as they are
        // never decoded.
        if (!out.Write(&row[size_t{left} * kValueBytes], size_t{width} * kValueBytes)) return false;
    }
    return in.Skip(uint64_t{bottom} * rowBytes);
}

int Cvt_ResIn_to_ResOut(const char* input, const char* output, uint32_t width, uint32_t height, uint32_t left,
                        uint32_t right, uint32_t top, uint32_t bottom) {
    // The first argument picks the direction: true adds the borders, and false in
    // Cvt_ResOut_to_ResIn removes them. Width and height are those of the image without borders in
    // both.
    return Guarded(0, [&] { return ConvertResolution(true, input, output, width, height, left, right, top, bottom); });
}

int Cvt_ResOut_to_ResIn(const char* input, const char* output, uint32_t width, uint32_t height, uint32_t left,
                        uint32_t right, uint32_t top, uint32_t bottom) {
    return Guarded(0, [&] { return ConvertResolution(false, input, output, width, height, left, right, top, bottom); });
}
