// The arithmetic of the parameter store and read that needs nothing but its
// operands: the flag words the store keeps in step with the modes, the
// datagram-size and board-temperature tables, the rounding of exposures, the
// compression value, the ring position and the polynomial calibration word.
//
// Legend: v a parameter's value; a, b the ring registers the position is
// read from.
#pragma once

#include <cstdint>
#include <optional>

#include "camera/camera_file.h"

// ---- the flag words (record words 8 and 12) ----
// Sync-in mode v into flag word 1.
void StoreSyncInFlags(_CAMERA_SETTINGS& record, uint32_t v);
// The sync-in mode flag word 1 tells, as the oldest families keep it.
uint32_t SyncInOfFlags(uint32_t flags1);
// Recording mode v into the flag words; textProtocol: the KF and BN cameras.
void StoreRecModeFlags(_CAMERA_SETTINGS& record, bool textProtocol, uint32_t v);
void StoreExpModeFlags(_CAMERA_SETTINGS& record, uint32_t v);
void StoreTrigInFlags(_CAMERA_SETTINGS& record, bool textProtocol, uint32_t v);

// ---- the tables ----
// Datagram sizes: 1448 bytes at index 0, the size a settings record starts
// with and returns to when read back, and 1440 bytes more per index.
inline constexpr uint32_t kDatagramBaseBytes = 1448;
// Bytes of datagram-size index i (0..5); nothing for another index.
std::optional<uint32_t> DatagramBytes(uint32_t index);
// The index of a datagram size in bytes; nothing when the table lacks it.
std::optional<uint32_t> DatagramIndex(uint32_t bytes);
// Board temperature in hundredths of a degree from a thermistor reading
// (the camera value shifted right 4).
uint32_t ThermistorHundredths(uint32_t reading);
// Board temperature in hundredths of a degree from a 10-bit two's-complement
// value in quarter degrees (a negative result as its u32 pattern).
uint32_t QuarterDegreeHundredths(uint32_t value);

// ---- exposures ----
// The quantum exposures are read back in: 100 ns where the sensor's minimum
// exposure is at most 100 ns, else 1000 ns.
uint32_t ExposureQuantum(uint32_t minExposureNs);
// An exposure rounded to the nearest quantum, at least one quantum.
uint32_t RoundExposure(uint32_t ns, uint32_t minExposureNs);
// An exposure rounded down to a quantum, at least one quantum.
uint32_t FloorExposure(uint32_t ns, uint32_t minExposureNs);

// The derived compression value of record word 576: e^(256 / ratio) + 60 +
// 16 x gain, held to the u32 range (a ratio of 0 gives the largest value).
uint32_t CompressionValue(uint32_t ratio, uint32_t gain);

// Where the recording ring stands: (b + frames - a) mod frames; 0 without frames.
uint32_t RingPosition(uint32_t a, uint32_t b, uint32_t frames);

// One point of the polynomial calibration as one word: the second value x 1024
// in the high half, the first x 1024 in the low half.
uint32_t PolyCalWord(float first, float second);

// Frequency in Hz of an external sync whose period the camera measured in steps; 0 without one.
uint32_t ExternalFrequency(uint32_t clockHz, uint32_t divider, uint32_t periodSteps);
