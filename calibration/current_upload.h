// A section of the CurCfg file in the form the camera takes it when it
// corrects with the current calibration itself: the section's pixels as 16-bit
// words cut into blocks of 1536 bytes (the data of one current-calibration
// command), the last block padded with zeros. A background goes out one word a
// pixel, the gains as (offset, gain) pairs. Nothing is sent from here: the
// procedure hands the blocks to the port one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bytes of one block.
inline constexpr uint32_t kCurUploadBlockBytes = 1536;

// How the camera wants the words: as stored, or (on cameras that subtract the
// background in their processing, and on the mini resizer line) backgrounds
// negated and gains scaled by the background gain, offsets from both.
struct CurUploadForm {
    bool negated = false;
    uint32_t bkgGain = 1024;  // the camera file's background gain, 1024 = 1.0 (negated form only)
};

struct CurUpload {
    std::vector<uint8_t> data;  // blocks x kCurUploadBlockBytes
    uint32_t blocks = 0;
    uint32_t units = 0;  // units of pixels one block carries
    bool gains = false;  // the gain section (pairs), not the background

    const uint8_t* Block(uint32_t i) const { return data.data() + size_t{i} * kCurUploadBlockBytes; }
};

// The blocks of the section of the file at path, or none when the file cannot
// be read or the section is not the window of width x height pixels stored as
// 16-bit words within the file. A gain section takes its offsets from the
// background section of the same window; without one, the offsets are 0.
std::optional<CurUpload> BuildCurUpload(const std::string& path, uint32_t section, uint32_t width, uint32_t height,
                                        const CurUploadForm& form);

// The words of one pixel's pair in the negated form: the offset -background x
// gain / 1024 and the gain scaled by the background gain, each truncated to a
// 16-bit word.
struct CurGainPair {
    uint16_t offset, gain;
};
CurGainPair NegatedGainPair(uint16_t background, uint16_t gain, uint32_t bkgGain);
