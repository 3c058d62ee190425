#include "camera/ssd_speed.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "camera/camera_view.h"
#include "platform/byte_order.h"

namespace {

constexpr uint32_t kAdlerModulus = 65521;

// The rate word counts megabytes per second up to this value, bytes above it.
constexpr uint32_t kRateInMegabytesMax = 0xFFFFF;
constexpr uint64_t kBytesPerMegabyte = 1000000;

// The TR-M recorders take one class whatever their disk.
constexpr uint32_t kTrMiniSpeed = 0x3600000;

// Identify data: the two 512-byte halves each open with this word when they
// describe a disk of the recorder's own kind.
constexpr uint16_t kOwnDiskSignature = 0xFF3F;
constexpr size_t kIdentifyHalf = 512;
// After the 16-bit halves of every word are exchanged: the bytes the identity
// checksum covers, and where the marker of the recorder's own disks may lie.
constexpr size_t kHashFirst = 20, kHashBytes = 20;
constexpr size_t kMarkerFirst = 54, kMarkerLast = 91;
constexpr std::string_view kOwnDiskMarker = "RECADATA";

enum class Form : uint8_t { None, One, Two };

// A class table: the first row whose bound the rate is below gives the class.
struct SpeedRow {
    uint64_t below;         // rate bound; 0: any rate
    uint32_t speed;         // class in bytes per second
    uint32_t speedVariant;  // class of the kSsdVariantByte recorders; 0: as speed
};

// clang-format off
constexpr SpeedRow kFormOneRows[] = {
    {.below = 0x12C00000, .speed = 0x10E00000, .speedVariant = 0},
    {.below = 0x18600000, .speed = 0x15400000, .speedVariant = 0},
    {.below = 0,          .speed = 0x18B00000, .speedVariant = 0},
};
constexpr SpeedRow kFormTwoRows[] = {
    {.below = 0x25800000, .speed = 0x21C00000, .speedVariant = 0},
    {.below = 0x31600000, .speed = 0x2A800000, .speedVariant = 0},
    {.below = 0,          .speed = 0x31600000, .speedVariant = 0},
};
constexpr SpeedRow kGeneralRows[] = {
    {.below = 0x8200000,  .speed = 0x5200000,  .speedVariant = 0},
    {.below = 0xDC00000,  .speed = 0xA500000,  .speedVariant = 0},
    {.below = 0x14000000, .speed = 0xC300000,  .speedVariant = 0xDC00000},
    {.below = 0x1C200000, .speed = 0x14A00000, .speedVariant = 0},
    {.below = 0x26C00000, .speed = 0x18600000, .speedVariant = 0},
    {.below = 0x2C600000, .speed = 0x24400000, .speedVariant = 0},
    {.below = 0x32000000, .speed = 0x29400000, .speedVariant = 0},
    {.below = 0,          .speed = 0x31600000, .speedVariant = 0},
};
// clang-format on

template <size_t N>
uint32_t ClassOf(const SpeedRow (&rows)[N], uint64_t rate, uint8_t variantByte) {
    for (const SpeedRow& row : rows) {
        if (row.below != 0 && rate >= row.below) continue;
        return variantByte == kSsdVariantByte && row.speedVariant != 0 ? row.speedVariant : row.speed;
    }
    return 0;  // not reached: every table ends with a row for any rate
}

Form FormOf(std::span<const uint8_t> identify) {
    const bool first = LoadLE16(&identify[0]) == kOwnDiskSignature;
    const bool second = LoadLE16(&identify[kIdentifyHalf]) == kOwnDiskSignature;
    const bool halvesEqual = std::memcmp(identify.data(), identify.data() + kIdentifyHalf, kIdentifyHalf) == 0;
    if (second) return first && !halvesEqual ? Form::Two : Form::One;
    return first ? Form::One : Form::None;
}

bool HoldsMarker(std::span<const uint8_t> swapped) {
    const auto area = swapped.subspan(kMarkerFirst, kMarkerLast + 1 - kMarkerFirst);
    return std::search(area.begin(), area.end(), kOwnDiskMarker.begin(), kOwnDiskMarker.end()) != area.end();
}

}  // namespace

uint32_t const_hash(const uint8_t* data, int length) {
    uint32_t a = 1, b = 0;  // the first and second sums
    for (int i = 0; i < length; ++i) {
        a = (a + data[i]) % kAdlerModulus;
        b = (b + a) % kAdlerModulus;
    }
    return b << 16 | a;
}

SsdSpeed SsdSpeedClass(const SsdSpeedInput& input) {
    const uint64_t rate = input.rateWord <= kRateInMegabytesMax ? input.rateWord * kBytesPerMegabyte : input.rateWord;
    SsdSpeed result;
    if (input.trMini) {
        result.bytesPerSecond = kTrMiniSpeed;
        return result;
    }
    Form form = Form::None;
    bool marked = false;
    if (input.identify.size() >= kSsdIdentifyBytes) {
        form = FormOf(input.identify);
        // The disk's strings are stored with the two 16-bit halves of every word exchanged.
        std::array<uint8_t, kSsdIdentifyBytes> swapped{};
        for (size_t i = 0; i < kSsdIdentifyBytes; i += 4) {
            swapped[i] = input.identify[i + 2];
            swapped[i + 1] = input.identify[i + 3];
            swapped[i + 2] = input.identify[i];
            swapped[i + 3] = input.identify[i + 1];
        }
        result.idHash = const_hash(&swapped[kHashFirst], kHashBytes);
        marked = HoldsMarker(swapped);
    }
    if (marked && form == Form::One)
        result.bytesPerSecond = ClassOf(kFormOneRows, rate, input.variantByte);
    else if (marked && form == Form::Two)
        result.bytesPerSecond = ClassOf(kFormTwoRows, rate, input.variantByte);
    else
        result.bytesPerSecond = ClassOf(kGeneralRows, rate, input.variantByte);
    return result;
}
