#include "tests/sim/sim_border.h"

#include <cstring>

namespace qvsim {
namespace {

// The record's multi-byte fields: where a run of them starts, how wide each is
// and how many follow one another. Everything else is single bytes and texts.
struct FieldRun {
    size_t offset, width, count;
};
constexpr FieldRun kMultiByteFields[] = {
    {18, 4, 3},     // white-balance gains
    {30, 2, 1},     // frame number
    {48, 4, 1},     // IRIG microseconds
    {52, 2, 1},     // elapsed minutes
    {54, 4, 1},     // elapsed microseconds
    {58, 2, 30},    // thirty words
    {119, 4, 1},    // exposure
    {123, 4, 1},    // temperature
    {231, 4, 1},    // serial number
    {235, 2, 2},    // sensor width and height
    {239, 4, 1},    // hub flag word
    {244, 4, 11},   // colour matrix and the two words after it
    {289, 2, 4},    // frame width and height, two words
    {299, 2, 2},    // restart interval, quality scale
    {303, 2, 256},  // lookup table
    {815, 4, 1},    // frame rate
    {851, 2, 1},   {854, 4, 2},
};

void StoreHost32(uint8_t* at, uint32_t value) { memcpy(at, &value, sizeof value); }

}  // namespace

uint16_t LoadHost16(const uint8_t* at) {
    uint16_t value;
    memcpy(&value, at, sizeof value);
    return value;
}

void StoreHost16(uint8_t* at, uint16_t value) { memcpy(at, &value, sizeof value); }

uint32_t LoadBE32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 | static_cast<uint32_t>(at[2]) << 8 |
           at[3];
}

void StoreBE32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

BorderBlock HostBorder(const BorderFields& fields) {
    BorderBlock block{};
    uint8_t* b = block.data();
    b[border::kSensorType] = fields.sensorType;
    StoreHost16(b + border::kFrameNumber, fields.frameNumber);
    b[border::kBayerLayout] = fields.bayerLayout;
    StoreHost32(b + border::kSerialNumber, fields.serialNumber);
    StoreHost16(b + border::kSensorWidth, fields.width);
    StoreHost16(b + border::kSensorHeight, fields.height);
    StoreHost16(b + border::kFrameWidth, fields.width);
    StoreHost16(b + border::kFrameHeight, fields.height);
    b[border::kLookupApplied] = fields.lookupApplied;
    StoreHost16(b + border::kRestartInterval, fields.restartInterval);
    StoreHost16(b + border::kQualityScale, fields.qualityScale);
    for (size_t i = 0; i < border::kLookupEntries; ++i) StoreHost16(b + border::kLookupTable + 2 * i, fields.lookup[i]);
    b[border::kApplyLookup] = fields.applyLookup;
    return block;
}

BorderBlock WireBorder(const BorderBlock& host) {
    BorderBlock wire = host;
    for (const FieldRun& run : kMultiByteFields) {
        for (size_t i = 0; i < run.count; ++i) {
            const size_t at = run.offset + i * run.width;
            if (run.width == 2) {
                const uint16_t value = LoadHost16(host.data() + at);
                wire[at] = static_cast<uint8_t>(value >> 8);
                wire[at + 1] = static_cast<uint8_t>(value);
            } else {
                uint32_t value;
                memcpy(&value, host.data() + at, sizeof value);
                StoreBE32(wire.data() + at, value);
            }
        }
    }
    return wire;
}

}  // namespace qvsim
