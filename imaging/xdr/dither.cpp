// The dither runs over every 8-bit frame, where only a few percent of the
// bytes take a random number: sixteen bytes at a time are classified at once,
// and only the ones that take a number are visited.
#include "imaging/xdr/dither.h"

#include <emmintrin.h>

#include <chrono>

namespace {

// What a byte value takes: +1 to add, -1 to subtract, with the modulus of its
// random amount; modulus 0 leaves it as it is.
struct Step {
    int8_t sign;
    uint8_t modulus;
};

constexpr Step StepOf(uint8_t v) {
    switch (v) {
    case 0x0F:
    case 0x1F: return {1, 2};
    case 0x60:
    case 0x80:
    case 0x90: return {-1, 2};
    case 0xF0: return {-1, 3};
    case 0xA0:
    case 0xC0:
    case 0xD0:
    case 0xE0: return {-1, 5};
    default: return {0, 0};
    }
}

struct StepTable {
    Step step[256];
    constexpr StepTable() : step{} {
        for (int v = 0; v < 256; ++v) step[v] = StepOf(static_cast<uint8_t>(v));
    }
};
constexpr StepTable kSteps;

inline void DitherByte(DitherRandom& random, uint8_t& byte) {
    const Step s = kSteps.step[byte];
    if (s.modulus == 0) return;
    const auto amount = static_cast<int>(random.Next() % s.modulus);
    byte = static_cast<uint8_t>(byte + s.sign * amount);
}

// A bit per byte of the sixteen at p that takes a random number. Those values
// end in 0x0 (0x60, 0x80, 0x90, 0xA0, 0xC0 to 0xF0: from 0x80 up but 0xB0,
// and 0x60) or in 0xF (0x0F and 0x1F: below 0x20).
inline unsigned DitheredBytes(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x0F));
    const __m128i endsIn0 = _mm_cmpeq_epi8(low, zero);
    const __m128i endsInF = _mm_cmpeq_epi8(low, _mm_set1_epi8(0x0F));
    const __m128i below20 = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xE0))), zero);
    const __m128i from80 = _mm_cmplt_epi8(v, zero);  // the top bit set
    const __m128i isB0 = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xB0)));
    const __m128i is60 = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x60));
    const __m128i roundTaking = _mm_and_si128(endsIn0, _mm_or_si128(_mm_andnot_si128(isB0, from80), is60));
    const __m128i taking = _mm_or_si128(roundTaking, _mm_and_si128(endsInF, below20));
    return static_cast<unsigned>(_mm_movemask_epi8(taking));
}

}  // namespace

DitherRandom::DitherRandom()
    : m_state(static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

void FillGapWithRandomValues(DitherRandom& random, uint8_t* buffer, size_t count) {
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (unsigned bits = DitheredBytes(buffer + i); bits != 0; bits &= bits - 1)
            DitherByte(random, buffer[i + static_cast<size_t>(__builtin_ctz(bits))]);
    }
    for (; i < count; ++i) DitherByte(random, buffer[i]);
}
