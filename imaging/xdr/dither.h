// The dither of 8-bit frames: a few byte values that the camera's 8-bit
// pipeline produces far more often than their neighbours (steps left by its
// tone curve) are spread over the values around them at random, so that the
// histogram shows no combs.
//
// The random numbers come from a generator of the camera object's own, never
// from the C library's process-wide one, which other threads (and the
// application) draw from and which reseeding from a clock of whole seconds
// would make repeat itself.
//
// Lock: a generator is not shared between threads; the camera object's is
// drawn under its port lock, by the read-out that dithers.
#pragma once

#include <cstddef>
#include <cstdint>

class DitherRandom {
public:
    // A test's draws: each call gives the next number (any 32-bit value).
    using Draw = uint32_t (*)(void* context);

    // Seeded from the clock.
    DitherRandom();
    explicit DitherRandom(uint64_t seed);

    // From now on the numbers come from draw(context), one per byte that takes
    // one, in the order of the bytes (null: from the generator again).
    void Inject(Draw draw, void* context) {
        m_draw = draw;
        m_context = context;
    }
    bool Injected() const { return m_draw != nullptr; }

    uint32_t Next() {
        if (m_draw != nullptr) return m_draw(m_context);
        // splitmix64: every seed, the clock's included, gives a full-period sequence.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
    }

    // The state of the wide generator that gives a random byte for every byte
    // of a frame, 64 at a time (xorshift128+ in eight pairs of 64-bit lanes),
    // seeded from the same seed.
    static constexpr int kLanes = 16;
    uint64_t* Lanes() { return m_lanes; }

private:
    uint64_t m_state;
    uint64_t m_lanes[kLanes];
    Draw m_draw = nullptr;
    void* m_context = nullptr;
};

// Examines each of the count bytes once: 0x0F and 0x1F get 0 or 1 added; 0x60,
// 0x80 and 0x90 get 0 or 1 subtracted; 0xF0 gets 0, 1 or 2 subtracted; 0xA0,
// 0xC0, 0xD0 and 0xE0 get 0 to 4 subtracted (the amount: the next random number
// modulo 2, 3 or 5); every other value stays. With injected draws the numbers
// come one by one; else every byte of the frame gets a random byte of the wide
// generator and those that take a number use it. Whatever the instruction
// set, the same generator state and bytes give the same bytes and state.
void FillGapWithRandomValues(DitherRandom& random, uint8_t* buffer, size_t count);
