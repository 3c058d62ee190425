// Legend: S the settings record; w the register words of the DAC chain and d
// the bit a word carries; p the period in the thresholds' scale; m the VABL
// value at its fullest; f the QV4 factor of the gain level and x the millivolts
// it adds; i a word of the DAC set.
#include "camera/dac_programming.h"

#include <algorithm>
#include <iterator>

// clang-format off
const int32_t g_anTblPerJ4[14] = {11, 13, 15, 19, 25, 38, 49, 58, 250, 300, 700, 1000, 3000, 0};
const int32_t g_anTblVrfJ4[14] = {1200, 1174, 1130, 1043, 1000, 942, 884, 869, 855, 870, 884, 928, 980, 1230};
const int32_t g_anTblPerJ4x[13] = {110, 125, 145, 171, 210, 290, 386, 3310, 5100, 11600, 23200, 30900, 0};
const int32_t g_anTblVrfJ4x[13] = {124, 116, 112, 106, 100, 96, 92, 88, 93, 95, 104, 113, 136};
const int32_t g_anVrefP4[5] = {1000, 1038, 1065, 1108, 1134};
// clang-format on

namespace {

constexpr uint32_t kGainSets = 4;

// Port DAC write: the camera file's sensor variant and the firmware decide
// between two counts on some families.
constexpr uint32_t kJ3VariantFor16 = 2;      // a variant from 2 sends 16 words
constexpr uint32_t kZLongSetFirmware = 170;  // above it the Z sets carry two words more
constexpr uint32_t kCodeFull = 1024;         // the chips' codes per full scale
constexpr uint32_t kCodeMax = 1023;
constexpr uint16_t kCodeAboveFull = 0xFFC;  // the top code, already shifted
constexpr uint32_t kChannelShift = 12;

// The chain's control bits on register 8: bit 2 selects, bit 1 clocks, bit 0 is the data.
constexpr uint16_t kChainIdle = 0x0800, kChainSelect = 0x0804, kChainClock = 0x0806;

}  // namespace

uint32_t DacSetIndex(uint32_t gainLevel) { return gainLevel >= 1 && gainLevel < kGainSets ? gainLevel : 0; }

DacSet DacSetOf(const _CAMERA_SETTINGS& S, uint32_t gainLevel) {
    const uint32_t set = DacSetIndex(gainLevel);
    DacSet words{};
    std::copy(std::begin(S.anDacSets[set]), std::end(S.anDacSets[set]), words.begin());
    std::copy(std::begin(S.anDacExSets[set]), std::end(S.anDacExSets[set]), words.begin() + kDacSetWords);
    return words;
}

uint32_t DacWordCount(const CameraView& cam, bool gainSetsEqual) {
    const uint32_t variant = cam.file.nSensorVariant;
    switch (cam.traits.dacWords) {
    case DacWords::None: return 0;
    case DacWords::Words10: return 10;
    case DacWords::Words17: return 17;
    case DacWords::Words10Or16: return variant < kJ3VariantFor16 ? 10 : 16;
    case DacWords::Words16Or19: return variant != 0 ? 19 : 16;
    case DacWords::Words24: return 24;
    case DacWords::Words25Or27: return cam.id.firmware <= kZLongSetFirmware || gainSetsEqual ? 25 : 27;
    case DacWords::Words18: return 18;
    case DacWords::Words20: return 20;
    }
    return 0;
}

uint32_t LastChipChannels(RegisterWordModel model) {
    switch (model) {
    case RegisterWordModel::Qv4: return 6;
    case RegisterWordModel::Qv6:
    case RegisterWordModel::D5: return 8;
    case RegisterWordModel::None:
    case RegisterWordModel::Qv3:
    case RegisterWordModel::Qv5:
    case RegisterWordModel::Qv7:
    case RegisterWordModel::D3:
    case RegisterWordModel::D: break;
    }
    return 2;
}

uint16_t DacChipWord(uint32_t channel, uint32_t mv, uint32_t fullScaleMv) {
    // In 64 bits: a set's value comes from the application.
    const uint64_t code = fullScaleMv != 0 ? uint64_t{mv} * kCodeFull / fullScaleMv : 0;
    const uint16_t field = code <= kCodeMax ? static_cast<uint16_t>(code << 2) : kCodeAboveFull;
    return static_cast<uint16_t>(((channel + 1) << kChannelShift) + field);
}

RegisterWords DacChannelFrame(const DacSet& values, uint32_t channel, uint32_t fullScaleMv, uint32_t lastChipChannels) {
    uint32_t chain = 0;
    for (uint32_t k = 0; k < kDacChips; ++k) {
        const bool unused = k == kDacChips - 1 && channel >= lastChipChannels;
        const uint32_t mv = unused ? 0 : values[channel + kDacChannels * k];
        chain |= uint32_t{DacChipWord(channel, mv, fullScaleMv)} << (16 * k);
    }
    RegisterWords w = {kChainIdle, kChainSelect};
    for (int bit = 16 * kDacChips - 1; bit >= 0; --bit) {
        const uint16_t d = (chain >> bit) & 1u;
        w.push_back(kChainSelect | d);
        w.push_back(kChainClock | d);
        w.push_back(kChainSelect | d);
    }
    w.push_back(kChainSelect);
    w.push_back(kChainIdle);
    return w;
}

uint32_t VrefZone(uint64_t periodSteps, uint64_t readOutSteps, std::span<const int32_t> thresholds, uint64_t scale) {
    const uint64_t p = scale * periodSteps;
    if (thresholds.empty() || p < readOutSteps * static_cast<uint64_t>(thresholds[0])) return 0;
    uint32_t zone = 0;
    for (const int32_t t : thresholds) {
        if (t == 0 || readOutSteps * static_cast<uint64_t>(t) > p) break;
        ++zone;
    }
    return zone;
}

uint32_t ScaleVref(uint32_t word0, int32_t factor, uint32_t unit) {
    return static_cast<uint32_t>(uint64_t{word0} * static_cast<uint32_t>(factor) / unit);
}

uint32_t VablValue(uint32_t word5, uint32_t exposureUs, bool automatic) {
    constexpr int64_t kLongExposureUs = 350, kFullUntilUs = 49, kRampStartUs = 50, kRampUs = 300;
    constexpr int64_t kVablFactor = 3, kVablTop = 600;
    if (!automatic || exposureUs >= kLongExposureUs) return word5;
    const int64_t m = std::min<int64_t>(kVablFactor * word5, kVablTop);
    if (exposureUs <= kFullUntilUs) return static_cast<uint32_t>(m);
    return static_cast<uint32_t>(m - (m - int64_t{word5}) * (int64_t{exposureUs} - kRampStartUs) / kRampUs);
}

namespace {

// A step of the QV4's tables: from `from` (us), n hundredths of the gain's factor.
struct Qv4Step {
    uint32_t from, n;
};
// clang-format off
constexpr Qv4Step kQv4OpenEnded[] = {{3000, 350}, {2000, 300}, {1500, 250}, {1000, 200}, {800, 150},
                                     {600, 120},  {400, 90},   {200, 60},   {100, 30}};
constexpr Qv4Step kQv4ShortPeriod[] = {{333, 140}, {250, 70}, {222, 40}};  // P above 332: from 333
constexpr Qv4Step kQv4LongPeriod[] = {{300, 250}, {100, 220}, {50, 150}, {20, 50}, {10, 20}, {5, 10}};
// clang-format on
constexpr uint32_t kQv4Factor[4] = {100, 133, 200, 400};  // by gain level
constexpr uint32_t kQv4FixedFirmware = 20;                // up to it nothing is added
constexpr uint32_t kQv4LongShortPeriodUs = 500;
constexpr uint32_t kQv4LongShortN = 200;
constexpr uint32_t kQv4TopMv = 3300;

template <size_t N>
uint32_t Qv4Add(const Qv4Step (&steps)[N], uint32_t value, uint32_t factor) {
    for (const Qv4Step& s : steps)
        if (value >= s.from) return factor * s.n / 100;
    return 0;
}

}  // namespace

Qv4Dacs Qv4Adjust(const DacSet& set, uint32_t dacIndex, uint32_t gainLevel, uint32_t firmware, uint32_t exposureUs,
                  uint32_t periodUs, bool openEnded, bool shortPeriod) {
    const uint32_t f = kQv4Factor[gainLevel < std::size(kQv4Factor) ? gainLevel : 0];
    const bool adds = firmware > kQv4FixedFirmware;
    // A DAC index from the sensor constants; words beyond the set read 0.
    auto word = [&](uint32_t i) { return i < set.size() ? set[i] : 0u; };
    if (openEnded) {
        const uint32_t x = adds ? Qv4Add(kQv4OpenEnded, exposureUs, f) : 0;
        return {std::min(word(7) + x, kQv4TopMv), word(13), 0};
    }
    if (shortPeriod) {
        uint32_t x = 0;
        if (adds)
            x = periodUs >= kQv4LongShortPeriodUs ? f * kQv4LongShortN / 100 : Qv4Add(kQv4ShortPeriod, periodUs, f);
        return {std::min(word(dacIndex) + x, kQv4TopMv), word(dacIndex + 2), 1};
    }
    const uint32_t x = adds ? Qv4Add(kQv4LongPeriod, exposureUs, f) : 0;
    return {std::min(word(dacIndex + 1) + x, kQv4TopMv), word(dacIndex + 3), 2};
}
