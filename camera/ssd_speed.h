// The recorder disk's write speed class and identity checksum, from what the
// camera reports about its disk: the rate word of its information item and the
// disk's 1024-byte identify data. Pure: the camera object reads the port and
// stores the results (camera file words nSsdSpeed and nSsdSpeed2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Adler-32 of `length` bytes: sums from 1 and 0 modulo 65521, the second sum in
// the high half. A length of 0 or less gives 1.
uint32_t const_hash(const uint8_t* data, int length);

// Bytes of the disk's identify data (the camera's debug request 2048 answers it).
inline constexpr size_t kSsdIdentifyBytes = 1024;

// What the speed class is computed from.
struct SsdSpeedInput {
    uint32_t rateWord = 0;  // first word of the camera's disk information item
    bool trMini = false;    // the camera's traits say TR-M: a fixed class, no identify data
    // The identify data as the camera sent it (kSsdIdentifyBytes bytes), or
    // empty when it could not be read.
    std::span<const uint8_t> identify{};
    uint8_t variantByte = 0;  // firmware variant byte
};

struct SsdSpeed {
    uint32_t bytesPerSecond = 0;      // the write-speed class
    std::optional<uint32_t> idHash;   // the disk identity checksum, when identify data was read
};

SsdSpeed SsdSpeedClass(const SsdSpeedInput& input);
