// Legend: w a frame's bit widths and p its component buffers.
#include "calibration/ddr_cal_crc.h"

#include <array>
#include <iterator>

#include "QvCalibrationFiles.h"
#include "calibration/bit_fields.h"
#include "calibration/cal_container.h"
#include "calibration/cal_conversion.h"
#include "calibration/crc32.h"
#include "platform/byte_order.h"

namespace {

// Components in the order of CAL_FRM_PTRS: background, references 0 and 1,
// parameters 0 to 3.
constexpr size_t kComponents = 7;
enum Component : size_t { kBkg, kRef0, kRef1, kPar0, kPar1, kPar2, kPar3 };

// One layout: the field width of each component in a slot (0: no field),
// from the low end in component order, and how slots fill a word.
struct DdrLayout {
    std::array<uint32_t, kComponents> fieldBits;
    uint32_t slotBits;
    uint32_t slotsPerWord;
    uint32_t wordBits;
};

// clang-format off
constexpr DdrLayout kDdrLayouts[] = {
    /* DDR_CAL_FMT_84      */ {.fieldBits = {12, 12, 12, 16, 16, 16, 0},  .slotBits = 84, .slotsPerWord = 3, .wordBits = 256},
    /* DDR_CAL_FMT_80      */ {.fieldBits = {12, 10, 10, 16, 16, 16, 0},  .slotBits = 80, .slotsPerWord = 2, .wordBits = 160},
    /* DDR_CAL_FMT_84_POLY */ {.fieldBits = {16, 0, 0, 16, 16, 16, 16},   .slotBits = 84, .slotsPerWord = 3, .wordBits = 256},
    /* DDR_CAL_FMT_64      */ {.fieldBits = {0, 0, 0, 16, 16, 16, 16},    .slotBits = 64, .slotsPerWord = 4, .wordBits = 256},
};
// clang-format on
static_assert(std::size(kDdrLayouts) == kDdrCalFormats);

constexpr uint32_t kWideWordBytes = 256 / 8;
constexpr uint32_t kCrcWordBytes = sizeof(uint32_t);

constexpr std::array<uint32_t, kComponents> kNeutral = {kNeutralBackground, kNeutralReference, kNeutralReference,
                                                        kNeutralParameter,  kNeutralParameter, kNeutralParameter,
                                                        kNeutralParameter};

// The width of each component taken from the three widths of a set.
std::array<uint32_t, kComponents> PerComponent(const CAL_BIT_WIDTH& w) {
    return {w.nBkg, w.nRef, w.nRef, w.nPar, w.nPar, w.nPar, w.nPar};
}

std::array<const uint8_t*, kComponents> Buffers(const CAL_FRM_PTRS& p) {
    return {p.pBkg, p.apRef[0], p.apRef[1], p.apPar[0], p.apPar[1], p.apPar[2], p.apPar[3]};
}

// The CRC section's words.
constexpr uint32_t kCrcBytes = sizeof(uint32_t);

}  // namespace

uint32_t CalcDdrCalFrameCrc(_DDR_CAL_FMT format, const CAL_FRM_PTRS* components, uint32_t pixels,
                            const CAL_BIT_WIDTH* sourceWidths, const CAL_BIT_WIDTH* streamWidths) {
    if (format >= kDdrCalFormats) return kDdrCalCrcStart;
    const DdrLayout& layout = kDdrLayouts[format];
    const auto buffers = Buffers(*components);
    const auto source = PerComponent(*sourceWidths);
    std::array<uint32_t, kComponents> keep;
    keep.fill(kMaxFieldBits);
    if (streamWidths != nullptr) keep = PerComponent(*streamWidths);

    // The field offsets of a slot.
    std::array<uint32_t, kComponents> fieldAt{};
    for (size_t c = 1; c < kComponents; ++c) fieldAt[c] = fieldAt[c - 1] + layout.fieldBits[c - 1];

    std::array<uint8_t, kWideWordBytes> word{};
    const uint32_t wordBytes = layout.wordBits / 8;
    std::array<uint32_t, kWideWordBytes / kCrcWordBytes> words{};
    uint32_t crc = kDdrCalCrcStart;
    uint32_t slot = 0;
    for (uint32_t i = 0; i < pixels; ++i) {
        const size_t slotAt = size_t{slot} * layout.slotBits;
        for (size_t c = 0; c < kComponents; ++c) {
            if (layout.fieldBits[c] == 0) continue;
            uint32_t value = kNeutral[c];
            if (buffers[c] != nullptr) {
                value = GetBits(buffers[c], size_t{source[c]} * i, source[c]);
                value &= static_cast<uint32_t>(LowBits(keep[c]));
            }
            SetBits(word.data(), slotAt + fieldAt[c], value, layout.fieldBits[c]);
        }
        if (++slot < layout.slotsPerWord) continue;
        // The word as the camera stores it: u32 k is bytes 4k to 4k + 3.
        for (uint32_t k = 0; k < wordBytes / kCrcWordBytes; ++k) words[k] = LoadLE32(&word[k * kCrcWordBytes]);
        crc = ComputeCRC32(crc, words.data(), wordBytes / kCrcWordBytes);
        word.fill(0);
        slot = 0;
    }
    return crc;
}

int CreateCrcSection(CalFileOut& out, const CAL_SECT_CRC* const* records, uint32_t count) {
    uint64_t total = 0;
    for (uint32_t r = 0; r < count; ++r)
        if (records[r] != nullptr) total += records[r]->adwCrc.size();
    if (!WriteSectionHeader(out, DIR_CRC, total * kCrcBytes, total, kCrcBytes, 0)) return 0;
    for (uint32_t r = 0; r < count; ++r) {
        if (records[r] == nullptr) continue;
        std::vector<uint8_t> bytes(records[r]->adwCrc.size() * kCrcBytes);
        for (size_t k = 0; k < records[r]->adwCrc.size(); ++k) StoreLE32(&bytes[k * kCrcBytes], records[r]->adwCrc[k]);
        if (!out.Write(bytes.data(), bytes.size())) return 0;
    }
    return 1;
}
