// Legend: v a parameter's value; a, b the two sync-in kinds of flag word 1; i
// a thermistor table entry; q the exposure quantum.
#include "driver/camera_object/parameter_values.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace {

// Flag word 1 (record word 8).
constexpr uint32_t kSyncInUsed = 1u << 0;
// The two kind bits together name modes 1 to 4: neither is 1, B alone is 2, A alone is 3, both are
// 4.
constexpr uint32_t kSyncInKindA = 1u << 1;
constexpr uint32_t kSyncInKindB = 1u << 2;
constexpr uint32_t kExpModeBit = 1u << 3;
constexpr uint32_t kRecModeBits = 3u << 5;
// Flag word 2 (record word 12).
constexpr uint32_t kRecModeOn = 1u << 0;  // text-protocol cameras: the trigger input enabled
constexpr uint32_t kTrigInOn = 1u << 2;
constexpr uint32_t kTrigInBit3 = 1u << 3;

// Index 5, the last, gives 1448 + 5 x 1440 = 8648 bytes.
constexpr uint32_t kDatagramStep = 1440, kDatagramSizes = 6;

// The model-21 board thermistor: readings fall as the temperature rises from
// 23.0 degrees in steps of 1.0 degree (entry i: 230 + 10 i tenths).
// clang-format off
constexpr uint32_t kThermistorReadings[] = {
    2521, 2508, 2500, 2497, 2488, 2478, 2472, 2464, 2455, 2449, 2441, 2433, 2425, 2417, 2411, 2400, 2391, 2382, 2378,
    2370, 2360, 2354, 2346, 2338, 2329, 2320, 2313, 2306, 2298, 2290, 2280, 2274, 2266, 2258, 2249, 2240, 2233, 2226,
};
// clang-format on
constexpr uint32_t kThermistorFirstTenths = 230, kThermistorStepTenths = 10;
// These equal the table's own ends (230 and 600 tenths), so the result does not jump where the
// table stops.
constexpr uint32_t kThermistorColdest = 2300, kThermistorHottest = 6000;  // hundredths, outside the table

constexpr uint32_t ThermistorTenths(size_t i) {
    return kThermistorFirstTenths + kThermistorStepTenths * static_cast<uint32_t>(i);
}

// The 10-bit board sensor in quarter degrees: bit 9 is the sign.
constexpr uint32_t kQuarterMagnitude = 0x1FF, kQuarterSign = 0x200;
// 512 quarters of 25 hundredths: the weight of the sign bit.
constexpr uint32_t kHundredthsPerQuarter = 25, kQuarterSignHundredths = 12800;

constexpr uint32_t kFineQuantumNs = 100, kCoarseQuantumNs = 1000;

// The compression value: e^(256 / ratio) + 60 + 16 x gain.
constexpr float kCmpNumerator = 256.0f;
constexpr double kCmpBase = 60.0, kCmpPerGain = 16.0;

constexpr float kPolyScale = 1024.0f;  // the calibration values are kept x 1024 in the word

}  // namespace

void StoreSyncInFlags(_CAMERA_SETTINGS& record, uint32_t v) {
    uint32_t& flags = record.nFlags1;
    // Modes 0 and 5 to 8 clear only the used bit. The kind bits keep their old values, which
    // SyncInOfFlags ignores while the used bit is clear.
    if (v == 0 || (v >= 5 && v <= 8)) {
        flags &= ~kSyncInUsed;
        return;
    }
    flags |= kSyncInUsed;
    if (v == 1 || v == 2)
        flags &= ~kSyncInKindA;
    else
        flags |= kSyncInKindA;
    if (v == 2 || v == 4)
        flags |= kSyncInKindB;
    else
        flags &= ~kSyncInKindB;
}

// Gives back modes 0 to 4 as StoreSyncInFlags wrote them. Modes 5 to 8 come back as 0, and a mode
// above 8 as 3.
uint32_t SyncInOfFlags(uint32_t flags1) {
    if ((flags1 & kSyncInUsed) == 0) return 0;
    const bool a = (flags1 & kSyncInKindA) != 0, b = (flags1 & kSyncInKindB) != 0;
    if (!a && !b) return 1;
    if (!a) return 2;
    return b ? 4 : 3;
}

// For text-protocol cameras bit 0 of flag word 2 belongs to StoreTrigInFlags, so only flag word 1
// changes here.
void StoreRecModeFlags(_CAMERA_SETTINGS& record, bool textProtocol, uint32_t v) {
    if (v == 0) {
        record.nFlags1 &= ~kRecModeBits;
        if (!textProtocol) record.nFlags2 &= ~kRecModeOn;
    } else {
        record.nFlags1 |= kRecModeBits;
        if (!textProtocol) record.nFlags2 |= kRecModeOn;
    }
}

void StoreExpModeFlags(_CAMERA_SETTINGS& record, uint32_t v) {
    if (v == kExpModeSingle || v == kExpModeXdr)
        record.nFlags1 &= ~kExpModeBit;
    else
        record.nFlags1 |= kExpModeBit;
}

// Modes 0 to 2 set or clear the trigger bits. A higher mode leaves those bits as they were and
// clears bit 0 on text-protocol cameras; on the others it changes nothing.
void StoreTrigInFlags(_CAMERA_SETTINGS& record, bool textProtocol, uint32_t v) {
    uint32_t& flags = record.nFlags2;
    if (v == 0) {
        if (textProtocol) flags |= kRecModeOn;
        flags &= ~(kTrigInOn | kTrigInBit3);
    } else if (v == 1 || v == 2) {
        if (textProtocol) flags |= kRecModeOn;
        flags = (flags | kTrigInOn) & ~kTrigInBit3;
    } else if (textProtocol) {
        flags &= ~kRecModeOn;
    }
}

std::optional<uint32_t> DatagramBytes(uint32_t index) {
    if (index >= kDatagramSizes) return std::nullopt;
    return kDatagramBaseBytes + kDatagramStep * index;
}

std::optional<uint32_t> DatagramIndex(uint32_t bytes) {
    // Each index below kDatagramSizes has a size, so the optional is read unchecked. 4328 bytes
    // gives index 2.
    for (uint32_t i = 0; i < kDatagramSizes; ++i)
        if (*DatagramBytes(i) == bytes) return i;
    return std::nullopt;
}

uint32_t ThermistorHundredths(uint32_t reading) {
    if (reading > kThermistorReadings[0]) return kThermistorColdest;
    if (reading <= kThermistorReadings[std::size(kThermistorReadings) - 1]) return kThermistorHottest;
    for (size_t i = 1; i < std::size(kThermistorReadings); ++i) {
        const uint32_t upper = kThermistorReadings[i - 1], lower = kThermistorReadings[i];
        // Readings fall along the table, so the first entry below the reading closes its interval.
        // A reading equal to an entry starts the next interval and gets that entry's exact
        // temperature.
        if (lower >= reading) continue;
        // Interpolates in whole tenths, then scales to hundredths. Reading 2504 lies between 2508
        // and 2500: 4 x 10 / 8 = 5, plus 240 tenths, gives 2450.
        return ((upper - reading) * 10 / (upper - lower) + ThermistorTenths(i - 1)) * 10;
    }
    return kThermistorHottest;
}

uint32_t QuarterDegreeHundredths(uint32_t value) {
    const uint32_t magnitude = (value & kQuarterMagnitude) * kHundredthsPerQuarter;
    // The unsigned subtraction wraps on purpose: 0x3FF gives 12775 - 12800, the pattern of -25.
    // Bits above bit 9 are ignored.
    return (value & kQuarterSign) != 0 ? magnitude - kQuarterSignHundredths : magnitude;
}

uint32_t ExposureQuantum(uint32_t minExposureNs) {
    return minExposureNs <= kFineQuantumNs ? kFineQuantumNs : kCoarseQuantumNs;
}

uint32_t RoundExposure(uint32_t ns, uint32_t minExposureNs) {
    const uint64_t q = ExposureQuantum(minExposureNs);
    // 64 bits, because adding half a quantum can pass the u32 range. A tie rounds up: 1500 becomes
    // 2000 with a quantum of 1000.
    uint64_t rounded = (uint64_t{ns} + q / 2) / q * q;
    // With a quantum of 100, 4294967295 rounds to 4294967300, which does not fit, so it steps back
    // to 4294967200.
    if (rounded > std::numeric_limits<uint32_t>::max()) rounded -= q;
    return static_cast<uint32_t>(rounded < q ? q : rounded);
}

uint32_t FloorExposure(uint32_t ns, uint32_t minExposureNs) {
    const uint32_t q = ExposureQuantum(minExposureNs);
    const uint32_t floored = ns / q * q;
    // The result can exceed the input: 999 with a quantum of 1000 gives 1000.
    return floored < q ? q : floored;
}

uint32_t CompressionValue(uint32_t ratio, uint32_t gain) {
    const float quotient = kCmpNumerator / static_cast<float>(ratio);  // infinite for a ratio of 0
    const double value = std::exp(static_cast<double>(quotient)) + kCmpBase + kCmpPerGain * gain;
    constexpr double kLargest = std::numeric_limits<uint32_t>::max();
    // The limit is tested before the cast, since converting a double outside the u32 range is
    // undefined. Ratios up to 11 reach it; ratio 256 with gain 1 gives 2.718 + 76, cut to 78.
    return value >= kLargest ? std::numeric_limits<uint32_t>::max() : static_cast<uint32_t>(value);
}

uint32_t RingPosition(uint32_t a, uint32_t b, uint32_t frames) {
    if (frames == 0) return 0;
    // Adding frames before subtracting keeps the difference from going below zero when b has
    // wrapped behind a: a 90, b 10, frames 100 gives 20. This needs a to be at most b + frames.
    return (b + frames - a) % frames;
}

uint32_t PolyCalWord(float first, float second) {
    // Going through int32_t keeps negative values as two's complement, and fractions are cut
    // toward zero. Each half holds 16 bits, so values from -32 up to just below 32 fit.
    const auto high = static_cast<uint32_t>(static_cast<int32_t>(second * kPolyScale));
    const auto low = static_cast<uint32_t>(static_cast<int32_t>(first * kPolyScale));
    // The mask keeps a negative first value's sign bits out of the high half: first -0.5 and
    // second 1.5 give 0x0600FE00.
    return (high << 16) | (low & 0xFFFFu);
}

uint32_t ExternalFrequency(uint32_t clockHz, uint32_t divider, uint32_t periodSteps) {
    // A period of all ones counts as no sync, like 0; a zero divider would otherwise divide by
    // zero.
    if (periodSteps == 0 || periodSteps == std::numeric_limits<uint32_t>::max() || divider == 0) return 0;
    // The product is formed in double, so it cannot wrap at 32 bits. 100000000 Hz, divider 4 and
    // 25000 steps give 1000 Hz.
    return static_cast<uint32_t>(
        std::lround(static_cast<double>(clockHz) / (static_cast<double>(divider) * periodSteps)));
}
