// The 1024-byte frame metadata block (border) the simulated KF and BN cameras
// send with every frame. Tests describe it by the fields the host reads; the
// camera holds it in host order (as the host has it after conversion) and puts
// it on the wire big-endian, field by field at the record's own offsets. The
// wire form is written here on purpose without the product's conversion, so a
// fault in that conversion shows in the tests instead of cancelling out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qvsim {

constexpr size_t kBorderBytes = 1024;
using BorderBlock = std::array<uint8_t, kBorderBytes>;

// Offsets of the fields the simulators and their tests fill.
namespace border {
constexpr size_t kSensorType = 8;  // 1 colour, 2 monochrome
constexpr size_t kFrameNumber = 30;
constexpr size_t kExposure = 119;
constexpr size_t kBayerLayout = 230;
constexpr size_t kSerialNumber = 231;
constexpr size_t kSensorWidth = 235, kSensorHeight = 237;
constexpr size_t kFormat = 288;
constexpr size_t kFrameWidth = 289, kFrameHeight = 291;
constexpr size_t kLookupApplied = 297;
constexpr size_t kRestartInterval = 299;
constexpr size_t kQualityScale = 301;
constexpr size_t kLookupTable = 303;  // 256 entries of 16 bits
constexpr size_t kLookupEntries = 256;
constexpr size_t kFrameRate = 815;
constexpr size_t kApplyLookup = 1019;
constexpr uint8_t kColour = 1, kMonochrome = 2;
}  // namespace border

// What a test says about a frame's border; everything else is 0.
struct BorderFields {
    uint8_t sensorType = border::kMonochrome;
    uint16_t frameNumber = 0;
    uint16_t width = 0, height = 0;  // written to both pairs of size fields
    uint8_t bayerLayout = 0;
    uint16_t restartInterval = 0;
    uint16_t qualityScale = 100;
    uint8_t lookupApplied = 0;
    uint8_t applyLookup = 0;
    uint32_t serialNumber = 0;
    // The lookup table; by default entry i is i x 257 (the full 16-bit range).
    std::array<uint16_t, border::kLookupEntries> lookup = DefaultLookup();

    static constexpr std::array<uint16_t, border::kLookupEntries> DefaultLookup() {
        std::array<uint16_t, border::kLookupEntries> table{};
        for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint16_t>(i * 257);
        return table;
    }
};

// The block in host order.
BorderBlock HostBorder(const BorderFields& fields);
// The host-order block as the camera sends it: every multi-byte field of the
// record big-endian, single bytes and texts as they are.
BorderBlock WireBorder(const BorderBlock& host);

// Host-order and big-endian loads and stores, for the simulators and for the
// tests' own reading of blocks and datagrams.
uint16_t LoadHost16(const uint8_t* at);
void StoreHost16(uint8_t* at, uint16_t value);
uint32_t LoadBE32(const uint8_t* at);
void StoreBE32(uint8_t* at, uint32_t value);

}  // namespace qvsim
