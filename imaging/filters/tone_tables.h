// The tone tables of the colour adjustment, kept for reuse. A read-out calls
// the adjustment on every frame with the same settings, and a deep table
// (65536 entries, a power function each when a gamma is set) costs about as
// much to build as mapping a frame through it; so the last few tables built
// are kept, keyed by every input of the curve, and a call whose inputs match
// one takes it as it is.
//
// Tables are shared and never change once built: a caller holds its table
// for as long as it maps, so several cameras' read-outs may adjust at once
// from different threads, and a table dropped from the cache meanwhile lives
// until its last holder is done. Building happens outside the lock.
//
// Byte tables have 256 entries, word tables 65536, whatever the sample
// width: entry i for every i of the width and past it the last entry, so
// that every sample the type can hold indexes the table and one beyond the
// width takes the last entry without a test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Every input the tone curve of a call depends on; `bits` is the sample width.
struct ToneTableKey {
    int32_t bits, brightness, contrast, gamma, gammaLevel, gain;
    bool operator==(const ToneTableKey&) const = default;
};

// The table of `key` for samples of type T (uint8_t up to 8 bits, uint16_t
// above), from the cache or built now; null when there is no memory for it.
template <class T>
std::shared_ptr<const std::vector<T>> ToneTableFor(const ToneTableKey& key);

extern template std::shared_ptr<const std::vector<uint8_t>> ToneTableFor<uint8_t>(const ToneTableKey&);
extern template std::shared_ptr<const std::vector<uint16_t>> ToneTableFor<uint16_t>(const ToneTableKey&);
