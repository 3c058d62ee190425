// Background and gain correction of the J read-out's 9-bit frames: a sample at
// or below half its background sample goes to 0, the range above is stretched
// back to 0..511, then scaled by the sample's gain (1024 = 1.0).
#pragma once

#include <cstdint>
#include <span>

// How the background (and gain) samples step beside the frame's samples: one
// per sample, `rowSkip` more after every `rowWidth` samples and, with
// `secondSkipOn`, `secondSkip` more after every `secondPeriod` samples. A width
// or period of 0 never skips.
struct NineBitLayout {
    uint32_t rowWidth = 0;
    uint32_t rowSkip = 0;
    uint32_t secondPeriod = 0;
    uint32_t secondSkip = 0;
    bool secondSkipOn = false;
};

// Background samples the correction of `count` samples reads: the index of the
// last one, plus 1.
uint64_t NineBitBackgroundSamples(uint64_t count, const NineBitLayout& layout);

// Corrects the samples in place. `gains` empty: every gain is 1024; the gains
// apply only with `applyGain`. The correction stops at the first sample whose
// background (or gain) sample lies beyond its buffer.
void Correct9BitImage(std::span<uint16_t> samples, std::span<const uint16_t> background,
                      std::span<const uint16_t> gains, const NineBitLayout& layout, bool applyGain);
