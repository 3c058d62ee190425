// Legend: m a slot's number (region and letter together); j a value's index in
// a region and x, y its column and row there; r a region; p a reference pixel;
// v the values written to a record so far.
#include "calibration/j6_converters.h"

#include <array>
#include <optional>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/cal_conversion.h"
#include "calibration/cal_exported.h"
#include "calibration/pack160.h"
#include "platform/byte_order.h"

namespace {

// The nine buffers of a region, in the order of its three groups.
enum Letter : size_t { kA, kB, kC, kD, kE, kF, kG, kH, kI, kLetters };
constexpr uint32_t kGroups = 3;
constexpr uint32_t kLettersPerGroup = 3;

constexpr uint32_t kValueBytes = 2;
constexpr uint32_t kValueBits = 16;
constexpr uint32_t kPackBytes = kPack160Words * sizeof(uint32_t);
constexpr uint32_t kPackBits = kPackBytes * 8;

// Reference pixels: the first four of a region on a colour camera, the first
// alone on a monochrome one.
constexpr uint32_t kReferencePixels = 4;
// A record of the reference section: (G, H, I) of reference pixels 0, 1, 3, 2.
constexpr std::array<uint32_t, kReferencePixels> kRecordPixels = {0, 1, 3, 2};
constexpr uint32_t kRecordValues = 12;
constexpr uint32_t kRecordBytes = kRecordValues * kValueBytes;

// The reference pixel whose levels a colour pixel takes, by row and column
// parity.
constexpr uint32_t kLevelPixel[2][2] = {{3, 2}, {0, 1}};

struct Region {
    std::array<std::vector<uint16_t>, kLetters> values;
    uint32_t Pixels() const { return static_cast<uint32_t>(values[kA].size()); }
};

// The reference levels of a region: G, H and I of its reference pixels.
struct Levels {
    std::array<std::array<uint16_t, kReferencePixels>, 3> ghi{};  // [0] G, [1] H, [2] I
};

// Where buffer m of the section lies: its region and letter.
struct Slot {
    uint32_t region;
    Letter letter;
};
Slot SlotOf(uint32_t m, uint32_t regions) {
    const uint32_t group = m / (kLettersPerGroup * regions);
    const uint32_t within = m % (kLettersPerGroup * regions);
    return {within / kLettersPerGroup, static_cast<Letter>(group * kLettersPerGroup + within % kLettersPerGroup)};
}

// The reference pixel of value index j of a region of the given width.
uint32_t ReferencePixelOf(bool color, uint32_t j, uint32_t width) {
    if (!color) return 0;
    const uint32_t x = j % width, y = j / width;
    return kLevelPixel[y % 2][x % 2];
}

// Pixels a region needs to carry its reference levels.
uint32_t NeededPixels(bool color) { return color ? kReferencePixels : 1; }

// The regions are usable: each has enough pixels, and on a colour camera a
// width to find its pixels' rows and columns by.
bool RegionsUsable(const std::vector<uint32_t>& pixels, bool color, const uint32_t* widths) {
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] < NeededPixels(color)) return false;
        if (color && widths[i] == 0) return false;
    }
    return true;
}

Levels LevelsOf(const Region& region, bool color) {
    Levels levels;
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t p = 0; p < kReferencePixels; ++p) levels.ghi[k][p] = region.values[kG + k][color ? p : 0];
    return levels;
}

// Sections both converters copy.
bool IsCopied(uint32_t id) { return id == DIR_OPAQUE12 || id == DIR_OPAQUE13 || id == DIR_OPAQUE20; }

bool PassOver(CalFileCursor& in, const _CCF_DIR& dir) { return in.Skip(dir.nDataBytes); }

// ---------------------------------------------------------------------------

// Reads the background section into its regions, or none when it is not
// 9 x R buffers whose nine buffers of each region have one even size.
std::optional<std::vector<Region>> ReadBackgrounds(CalFileCursor& in, const SectionHead& head, uint32_t regions) {
    const _CCF_DIR& dir = head.dir;
    const uint64_t buffers = uint64_t{kLetters} * regions;
    if (regions == 0 || !head.hasTable || dir.nSizeCount != buffers || dir.nBufCount != buffers ||
        buffers > kSizeTableEntries)
        return std::nullopt;
    uint64_t total = 0;
    for (uint32_t m = 0; m < buffers; ++m) total += head.Entry(m);
    if (total > dir.nDataBytes || dir.nDataBytes > in.Left()) return std::nullopt;

    std::vector<Region> out(regions);
    std::vector<uint8_t> bytes;
    for (uint32_t m = 0; m < buffers; ++m) {
        const uint32_t length = head.Entry(m);
        const Slot slot = SlotOf(m, regions);
        // All nine buffers of a region hold the same whole number of values.
        if (length % kValueBytes != 0 || length != head.Entry(kLettersPerGroup * slot.region)) return std::nullopt;
        bytes.resize(length);
        if (!in.Read(bytes.data(), length)) return std::nullopt;
        auto& values = out[slot.region].values[slot.letter];
        values.resize(length / kValueBytes);
        for (size_t j = 0; j < values.size(); ++j) values[j] = LoadLE16(&bytes[j * kValueBytes]);
    }
    if (!in.Skip(dir.nDataBytes - total)) return std::nullopt;
    return out;
}

bool WriteReferenceSection(CalFileOut& out, const std::vector<Region>& regions, bool color) {
    const uint32_t records = static_cast<uint32_t>(regions.size()) + 1;
    std::vector<uint8_t> data(size_t{records} * kRecordBytes, 0);
    for (size_t i = 0; i < regions.size(); ++i) {
        const Levels levels = LevelsOf(regions[i], color);
        uint8_t* record = &data[i * kRecordBytes];
        size_t v = 0;
        for (const uint32_t p : kRecordPixels)
            for (uint32_t k = 0; k < 3; ++k) StoreLE16(record + kValueBytes * v++, levels.ghi[k][p]);
    }
    // The last record keeps the first value of region 0's D.
    StoreLE16(&data[regions.size() * kRecordBytes], regions[0].values[kD][0]);

    return WriteSectionHeader(out, DIR_REF_TABLE, data.size(), records, kRecordBytes, kValueBits) &&
           out.Write(data.data(), data.size());
}

bool WritePackSection(CalFileOut& out, const std::vector<Region>& regions, bool color, const uint32_t* widths,
                      const uint32_t* heights) {
    const auto count = static_cast<uint32_t>(regions.size());
    std::vector<uint64_t> entries;
    for (const Region& region : regions) entries.push_back(uint64_t{kPackBytes} * region.Pixels());
    const uint64_t frameBytes = uint64_t{kPackBytes} * widths[0] * heights[0];
    if (!WriteTabledSectionHeader(out, DIR_PACKED_J6, entries, frameBytes, kPackBits)) return false;

    for (uint32_t i = 0; i < count; ++i) {
        const Region& r = regions[i];
        const Levels levels = LevelsOf(r, color);
        std::vector<uint8_t> packs(size_t{kPackBytes} * r.Pixels());
        for (uint32_t j = 0; j < r.Pixels(); ++j) {
            const uint32_t p = ReferencePixelOf(color, j, widths[i]);
            const auto& v = r.values;
            uint32_t pack[kPack160Words];
            build_160bit_pack(v[kA][j], v[kB][j], v[kC][j], v[kD][j], v[kE][j], v[kF][j], v[kG][j], v[kH][j], v[kI][j],
                              levels.ghi[0][p], levels.ghi[1][p], levels.ghi[2][p], pack);
            for (uint32_t w = 0; w < kPack160Words; ++w)
                StoreLE32(&packs[size_t{j} * kPackBytes + w * sizeof(uint32_t)], pack[w]);
        }
        if (!out.Write(packs.data(), packs.size())) return false;
    }
    return true;
}

int ToPacks(const char* input, const char* output, uint32_t regions, const uint32_t* widths, const uint32_t* heights) {
    CalConversion files;
    const auto header = files.OpenWithMagic(input, output);
    if (!header) return 0;
    CalFileCursor& in = files.cursor;
    const bool color = HeaderColor(*header) != 0;

    std::optional<std::vector<Region>> backgrounds;
    for (;;) {
        SectionHead head;
        const HeadRead read = ReadSectionHead(in, head);
        if (read == HeadRead::End) break;
        if (read == HeadRead::Failed) return 0;
        if (head.dir.nId == DIR_BKG) {
            if (backgrounds || widths == nullptr || heights == nullptr) return 0;
            backgrounds = ReadBackgrounds(in, head, regions);
            if (!backgrounds) return 0;
            std::vector<uint32_t> pixels;
            for (const Region& r : *backgrounds) pixels.push_back(r.Pixels());
            if (!RegionsUsable(pixels, color, widths)) return 0;
        } else if (IsCopied(head.dir.nId)) {
            if (!WriteSectionHead(files.out, head) || !CopySectionData(in, files.out, head.dir)) return 0;
        } else if (!PassOver(in, head.dir)) {
            return 0;
        }
    }
    if (backgrounds) {
        if (!WriteReferenceSection(files.out, *backgrounds, color)) return 0;
        if (!WritePackSection(files.out, *backgrounds, color, widths, heights)) return 0;
    }
    return files.out.Commit() ? 1 : 0;
}

// ---------------------------------------------------------------------------

// The reference section read back: each region's levels, and the first value
// of region 0's D. None when it is shorter than R + 1 records.
struct References {
    std::vector<Levels> levels;
    uint16_t firstD = 0;
};

std::optional<References> ReadReferences(CalFileCursor& in, const SectionHead& head, uint32_t regions) {
    if (head.dir.nDataBytes > in.Left()) return std::nullopt;
    std::vector<uint8_t> data(head.dir.nDataBytes);
    if (!in.Read(data.data(), data.size())) return std::nullopt;
    // A record for each region and the last one.
    if (data.size() < (uint64_t{regions} + 1) * kRecordBytes) return std::nullopt;
    References refs;
    refs.levels.resize(regions);
    for (uint32_t i = 0; i < regions; ++i) {
        const uint8_t* record = &data[size_t{i} * kRecordBytes];
        size_t v = 0;
        for (const uint32_t p : kRecordPixels)
            for (uint32_t k = 0; k < 3; ++k) refs.levels[i].ghi[k][p] = LoadLE16(record + kValueBytes * v++);
    }
    refs.firstD = LoadLE16(&data[size_t{regions} * kRecordBytes]);
    return refs;
}

std::optional<std::vector<Region>> ReadPacks(CalFileCursor& in, const SectionHead& head, uint32_t regions,
                                             const References& refs, bool color, const uint32_t* widths) {
    const _CCF_DIR& dir = head.dir;
    if (regions == 0 || !head.hasTable || dir.nSizeCount != regions || dir.nBufCount != regions ||
        regions > kSizeTableEntries)
        return std::nullopt;
    std::vector<uint32_t> pixels;
    uint64_t total = 0;
    for (uint32_t i = 0; i < regions; ++i) {
        if (head.Entry(i) % kPackBytes != 0) return std::nullopt;
        pixels.push_back(head.Entry(i) / kPackBytes);
        total += head.Entry(i);
    }
    if (total > dir.nDataBytes || dir.nDataBytes > in.Left() || !RegionsUsable(pixels, color, widths))
        return std::nullopt;

    std::vector<Region> out(regions);
    std::vector<uint8_t> packs;
    for (uint32_t i = 0; i < regions; ++i) {
        Region& r = out[i];
        for (auto& values : r.values) values.resize(pixels[i]);
        packs.resize(size_t{kPackBytes} * pixels[i]);
        if (!in.Read(packs.data(), packs.size())) return std::nullopt;
        const Levels& levels = refs.levels[i];
        auto& v = r.values;
        for (uint32_t j = 0; j < pixels[i]; ++j) {
            uint32_t pack[kPack160Words];
            for (uint32_t w = 0; w < kPack160Words; ++w)
                pack[w] = LoadLE32(&packs[size_t{j} * kPackBytes + w * sizeof(uint32_t)]);
            const uint32_t p = ReferencePixelOf(color, j, widths[i]);
            extract_160bit_pack(&v[kA][j], &v[kB][j], &v[kC][j], &v[kD][j], &v[kE][j], &v[kF][j], &v[kG][j], &v[kH][j],
                                &v[kI][j], levels.ghi[0][p], levels.ghi[1][p], levels.ghi[2][p], pack);
        }
        // The reference pixels carry the levels themselves.
        for (uint32_t k = 0; k < 3; ++k)
            for (uint32_t p = 0; p < NeededPixels(color); ++p) v[kG + k][p] = levels.ghi[k][p];
    }
    out[0].values[kD][0] = refs.firstD;
    if (!in.Skip(dir.nDataBytes - total)) return std::nullopt;
    return out;
}

bool WriteBackgrounds(CalFileOut& out, const std::vector<Region>& regions, const uint32_t* widths,
                      const uint32_t* heights) {
    const auto count = static_cast<uint32_t>(regions.size());
    const uint32_t buffers = kLetters * count;
    std::vector<uint64_t> entries;
    for (uint32_t m = 0; m < buffers; ++m)
        entries.push_back(uint64_t{kValueBytes} * regions[SlotOf(m, count).region].Pixels());
    const uint64_t bufferBytes = uint64_t{kValueBytes} * widths[0] * heights[0];
    if (!WriteTabledSectionHeader(out, DIR_BKG, entries, bufferBytes, kValueBits)) return false;
    std::vector<uint8_t> bytes;
    for (uint32_t m = 0; m < buffers; ++m) {
        const Slot slot = SlotOf(m, count);
        const auto& values = regions[slot.region].values[slot.letter];
        bytes.resize(values.size() * kValueBytes);
        for (size_t j = 0; j < values.size(); ++j) StoreLE16(&bytes[j * kValueBytes], values[j]);
        if (!out.Write(bytes.data(), bytes.size())) return false;
    }
    return true;
}

int FromPacks(const char* input, const char* output, uint32_t regions, const uint32_t* widths,
              const uint32_t* heights) {
    CalConversion files;
    const auto header = files.OpenWithMagic(input, output);
    if (!header) return 0;
    CalFileCursor& in = files.cursor;
    const bool color = HeaderColor(*header) != 0;

    std::optional<References> refs;
    std::optional<std::vector<Region>> backgrounds;
    for (;;) {
        SectionHead head;
        const HeadRead read = ReadSectionHead(in, head);
        if (read == HeadRead::End) break;
        if (read == HeadRead::Failed) return 0;
        if (head.dir.nId == DIR_REF_TABLE) {
            refs = ReadReferences(in, head, regions);
            if (!refs) return 0;
        } else if (head.dir.nId == DIR_PACKED_J6) {
            // The packs need the levels of a whole reference section before them.
            if (backgrounds || !refs || widths == nullptr || heights == nullptr) return 0;
            backgrounds = ReadPacks(in, head, regions, *refs, color, widths);
            if (!backgrounds) return 0;
        } else if (IsCopied(head.dir.nId)) {
            if (!WriteSectionHead(files.out, head) || !CopySectionData(in, files.out, head.dir)) return 0;
        } else if (!PassOver(in, head.dir)) {
            return 0;
        }
    }
    if (backgrounds && !WriteBackgrounds(files.out, *backgrounds, widths, heights)) return 0;
    return files.out.Commit() ? 1 : 0;
}

}  // namespace

int Cvt_J6(const char* input, const char* output, uint32_t regions, const uint32_t* widths, const uint32_t* heights) {
    return Guarded(0, [&] { return ToPacks(input, output, regions, widths, heights); });
}

int Cvt_J6_Rev(const char* input, const char* output, uint32_t regions, const uint32_t* widths,
               const uint32_t* heights) {
    return Guarded(0, [&] { return FromPacks(input, output, regions, widths, heights); });
}
