/*
 * Converts whole groups in each pass, stepping both pointers by one group, so a count that ends
 * inside a group still reads and writes all of it.
 */
#include "ports/raw/sample_packing.h"

void Unpack12BitData(uint16_t* samples, const uint8_t* bytes, int count) {
    for (int i = 0; i < count; i += k12BitGroupSamples, bytes += k12BitGroupBytes, samples += k12BitGroupSamples) {
        // Bytes BC 3A 12 give 0xABC and 0x123: the middle byte lends its low half to the first
        // sample and its high half to the second.
        samples[0] = static_cast<uint16_t>(bytes[0] | (bytes[1] & 0x0F) << 8);
        samples[1] = static_cast<uint16_t>(bytes[1] >> 4 | bytes[2] << 4);
    }
}

void Pack12BitData(const uint16_t* samples, uint8_t* bytes, int count) {
    for (int i = 0; i < count; i += k12BitGroupSamples, bytes += k12BitGroupBytes, samples += k12BitGroupSamples) {
        bytes[0] = static_cast<uint8_t>(samples[0] & 0xFF);
        // The masks drop sample bits above the twelfth, so an oversized value cannot spill into
        // its neighbour.
        bytes[1] = static_cast<uint8_t>((samples[0] >> 8 & 0x0F) | (samples[1] << 4 & 0xF0));
        bytes[2] = static_cast<uint8_t>(samples[1] >> 4 & 0xFF);
    }
}

void Unpack10BitData(uint16_t* samples, const uint8_t* bytes, int count) {
    constexpr int kBits = 10;
    constexpr uint64_t kMask = (1u << kBits) - 1;
    for (int i = 0; i < count; i += k10BitGroupSamples, bytes += k10BitGroupBytes, samples += k10BitGroupSamples) {
        uint64_t group = 0;
        // Loading from the last byte down leaves byte 0 lowest; the 40 bits need a 64-bit word.
        for (int b = k10BitGroupBytes - 1; b >= 0; --b) group = group << 8 | bytes[b];
        for (int s = 0; s < k10BitGroupSamples; ++s) samples[s] = static_cast<uint16_t>(group >> (kBits * s) & kMask);
    }
}
