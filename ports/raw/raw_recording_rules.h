// How a stored recording answers as a camera: the raw format version of its
// header, the repair of headers written with displaced settings words, the
// firmware information block the player builds, the memory size it reports,
// and what the camera's model makes of its frames. Free functions over the
// stored records, so they are tested without files.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"

// Raw format versions with their own rules.
inline constexpr uint32_t kRawVersionWithoutGauss = 2;  // below it the Gaussian filter starts at level 0
inline constexpr uint32_t kRawVersionStoredFwInfo = 4;  // from it the header's firmware block is used
inline constexpr uint32_t kRawVersionDisplaced = 4;     // written with two settings words displaced
inline constexpr uint32_t kRawVersionUnknown = 5;       // of a version text without digits

// The raw format version of a 4096-byte header: the last two digits of its
// version text "d.dd.dd", or kRawVersionUnknown when the text carries none.
uint32_t RawFormatVersion(const uint8_t* header);

// Headers of version 4 were written with the settings words from offset 792 on
// stored two words early: when the settings word at 928 holds the validation
// marker, the words 784 to 928 are rotated down by two words, which puts the
// marker back at 920.
void RepairDisplacedWords(_CAMERA_FILE& file);

// The firmware information block a played recording reports: the stored one
// (version 4 and later, otherwise all zero) with the feature bits the stored
// camera file carries, the clock and the player's own marks.
void BuildPlayerFwInfo(uint8_t* block, const _CAMERA_FILE& file, uint32_t model);

// The memory size the player reports for recorded data of `stored` bytes: 16
// GiB for none, otherwise the smallest power of two above it, within 1 to 64
// GiB.
uint64_t RawMemorySize(uint64_t stored);

// Camera information item 22 of a played recording.
uint32_t RawInfoWord22(uint32_t model);

// The old P-family cameras store each frame behind a u32 length.
bool HasLengthPrefixedFrames(uint32_t model, uint32_t newGeneration);

// The TR-mini recordings can be played through the temporal noise filter; the
// TRMH firmware of the variant model cannot.
bool HasTemporalFilter(uint32_t model, const uint8_t* fwInfoBlock);
