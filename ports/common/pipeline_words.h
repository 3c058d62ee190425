// The two processing-pipeline flag words of the new-generation cameras: the
// settings writer derives them from the record (its words 724 and 872) before it
// sends them, so that the camera's pipeline follows the noise, plus, exposure,
// format and JPEG settings.
//
// Legend: s the settings record.
#pragma once

#include <cstdint>

#include "QvTypes.h"

namespace qvport {

// What the pipeline words depend on besides the record.
struct PipelineCamera {
    bool trMini = false;  // a camera with the mini resizer
    bool colourSensor = false;
    bool camXdr = false;      // the camera merges exposure mode 2 itself
    bool camExdr = false;     // ... exposure mode 3
    bool widePixels = false;  // the 12-bit pipeline (kFwWidePixels)
    bool productF = false;    // the product code begins with F
};

struct PipelineWords {
    uint32_t pipe;   // word 724, camera parameter 63
    uint32_t pipe2;  // word 872, camera parameter 93
};

// Bit 31 of word 724: the camera-side pipeline is in use.
inline constexpr uint32_t kPipeInUse = 0x80000000u;

PipelineWords ComputePipelineWords(const PipelineCamera& cam, const _QV_SETTINGS& s);

}  // namespace qvport
