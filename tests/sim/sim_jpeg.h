// JPEG frames of the simulated KF camera, encoded by libjpeg-turbo (a test-only
// dependency, like the decoder libRavelin uses): baseline, the standard
// quantisation tables scaled by a quality scale in percent (100 keeps them),
// the standard Huffman tables, 4:2:2 colour sampling, component ids 1 to 3 and
// an optional restart interval in MCUs. That is the stream the host's own
// header describes, so header + scan decodes.
//
// The camera sends only the entropy-coded scan (after the start of scan,
// before the end of image); the whole file is kept as the tests' reference
// decode.
#pragma once

#include <cstdint>
#include <vector>

namespace qvsim {

struct SimJpeg {
    std::vector<uint8_t> file;  // the whole JPEG file
    std::vector<uint8_t> scan;  // what the camera sends: the scan's entropy-coded bytes alone
};

// Encodes `pixels`: rows of width x components bytes, B,G,R for 3 components,
// grey for 1. Empty on failure (components neither 1 nor 3, a zero size).
SimJpeg EncodeJpeg(const uint8_t* pixels, uint16_t width, uint16_t height, int components, int qualityScale,
                   uint16_t restartInterval);

// A smooth test picture with some detail, different for each seed: rows of
// width x components bytes.
std::vector<uint8_t> PatternPicture(uint16_t width, uint16_t height, int components, uint32_t seed);

}  // namespace qvsim
