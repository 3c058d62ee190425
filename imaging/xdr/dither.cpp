// The dither runs over every 8-bit frame, where a few percent of the bytes
// take a random number. With the camera's own generator every byte of a frame
// gets a random byte, 64 at a time, and the bytes that take a number use
// theirs; with a test's draws, sixteen bytes at a time are classified and only
// the ones that take a number are visited, in order.
#include "imaging/xdr/dither.h"

#include <immintrin.h>

#include <chrono>
#include <cstring>

#include "platform/isa_level.h"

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

// Moves a byte that takes a number by its amount, random number r modulo its modulus.
inline void MoveByte(uint8_t& byte, Step s, uint32_t r) {
    // Constant divisors: a multiplication each, not a division.
    const auto amount = static_cast<int>(s.modulus == 2 ? r % 2 : s.modulus == 3 ? r % 3 : r % 5);
    byte = static_cast<uint8_t>(byte + s.sign * amount);
}

inline void DitherByte(DitherRandom& random, uint8_t& byte) {
    const Step s = kSteps.step[byte];
    if (s.modulus != 0) MoveByte(byte, s, random.Next());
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
    : DitherRandom(static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

DitherRandom::DitherRandom(uint64_t seed) : m_state(seed) {
    // The wide generator's lanes from the same sequence (never all zero).
    for (uint64_t& lane : m_lanes) lane = (uint64_t{Next()} << 32 | Next()) | 1;
    m_state = seed;
}

namespace {

// The wide generator: eight lanes of xorshift128+ (x in Lanes() 0 to 7, y in
// 8 to 15) step once for each block of 64 bytes and give it 64 random bytes,
// byte j of the block byte j % 8 of lane j / 8's number. Every build draws the
// same: AVX-512 steps the eight lanes as one vector, AVX2 as two halves of
// four, the plain build one lane at a time. A block's random bytes r are used
// as the camera's numbers: r mod 2, 3 or 5.
constexpr size_t kWideBlock = 64;
constexpr int kWideLanes = DitherRandom::kLanes / 2;
constexpr size_t kHalfBlock = kWideBlock / 2;  // an AVX2 vector

// One step of lane k: s1 = x, s0 = y; x = s0; y = s1' ^ s0 ^ (s1' >> 17) ^
// (s0 >> 26) with s1' = s1 ^ (s1 << 23); the number is y + s0.
inline uint64_t StepLane(uint64_t& x, uint64_t& y) {
    uint64_t s1 = x;
    const uint64_t s0 = y;
    x = s0;
    s1 ^= s1 << 23;
    y = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
    return y + s0;
}

size_t DitherWidePlain(uint64_t* lanes, uint8_t* buffer, size_t count) {
    constexpr size_t kClassified = 16;  // bytes DitheredBytes looks at
    constexpr int kByteBits = 8;
    size_t i = 0;
    for (; i + kWideBlock <= count; i += kWideBlock) {
        uint8_t random[kWideBlock];
        for (int k = 0; k < kWideLanes; ++k) {
            const uint64_t r = StepLane(lanes[k], lanes[k + kWideLanes]);
            for (size_t b = 0; b < sizeof r; ++b) random[k * sizeof r + b] = static_cast<uint8_t>(r >> (kByteBits * b));
        }
        for (size_t part = 0; part < kWideBlock; part += kClassified)
            for (unsigned bits = DitheredBytes(buffer + i + part); bits != 0; bits &= bits - 1) {
                const size_t j = part + static_cast<size_t>(__builtin_ctz(bits));
                MoveByte(buffer[i + j], kSteps.step[buffer[i + j]], random[j]);
            }
    }
    return i;
}

// Thirty-two bytes at a time with random bytes r from four lanes: r mod 2 is
// its low bit, r mod 3 and r mod 5 come from the exact quotients (r x 171) >>
// 9 and (r x 205) >> 10 of a byte, in 16-bit lanes.
QV_TARGET_AVX2 inline __m256i RemainderOfBytes(__m256i r, int multiplier, int shift, int divisor) {
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i even = _mm256_and_si256(r, lowByte), odd = _mm256_srli_epi16(r, 8);
    const __m256i m = _mm256_set1_epi16(static_cast<int16_t>(multiplier)),
                  d = _mm256_set1_epi16(static_cast<int16_t>(divisor));
    const __m256i evenRem =
        _mm256_sub_epi16(even, _mm256_mullo_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(even, m), shift), d));
    const __m256i oddRem =
        _mm256_sub_epi16(odd, _mm256_mullo_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(odd, m), shift), d));
    return _mm256_or_si256(evenRem, _mm256_slli_epi16(oddRem, 8));
}

// StepLane in four lanes.
QV_TARGET_AVX2 inline __m256i Next32(__m256i& x, __m256i& y) {
    __m256i s1 = x;
    const __m256i s0 = y;
    x = s0;
    s1 = _mm256_xor_si256(s1, _mm256_slli_epi64(s1, 23));
    y = _mm256_xor_si256(_mm256_xor_si256(s1, s0),
                         _mm256_xor_si256(_mm256_srli_epi64(s1, 17), _mm256_srli_epi64(s0, 26)));
    return _mm256_add_epi64(y, s0);
}

QV_TARGET_AVX2 inline __m256i Bytes(int v) { return _mm256_set1_epi8(static_cast<char>(v)); }
QV_TARGET_AVX2 inline __m256i Is(__m256i v, int value) { return _mm256_cmpeq_epi8(v, Bytes(value)); }

QV_TARGET_AVX2 inline void DitherHalf(uint8_t* bytes, __m256i r) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    const __m256i low = _mm256_and_si256(v, Bytes(0x0F));
    const __m256i up = _mm256_and_si256(_mm256_cmpeq_epi8(low, Bytes(0x0F)),
                                        _mm256_cmpeq_epi8(_mm256_and_si256(v, Bytes(0xE0)), _mm256_setzero_si256()));
    const __m256i down2 = _mm256_or_si256(Is(v, 0x60), _mm256_or_si256(Is(v, 0x80), Is(v, 0x90)));
    const __m256i down3 = Is(v, 0xF0);
    const __m256i down5 =
        _mm256_or_si256(_mm256_or_si256(Is(v, 0xA0), Is(v, 0xC0)), _mm256_or_si256(Is(v, 0xD0), Is(v, 0xE0)));
    const __m256i taking = _mm256_or_si256(_mm256_or_si256(up, down2), _mm256_or_si256(down3, down5));
    const __m256i mod2 = _mm256_and_si256(r, Bytes(1));
    const __m256i mod3 = RemainderOfBytes(r, 171, 9, 3);
    const __m256i mod5 = RemainderOfBytes(r, 205, 10, 5);
    const __m256i amount = _mm256_blendv_epi8(_mm256_blendv_epi8(mod2, mod3, down3), mod5, down5);
    const __m256i add = _mm256_and_si256(amount, up);
    const __m256i sub = _mm256_andnot_si256(up, _mm256_and_si256(amount, taking));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), _mm256_sub_epi8(_mm256_add_epi8(v, add), sub));
}

QV_TARGET_AVX2 inline __m256i LoadLanes(const uint64_t* lanes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes));
}
QV_TARGET_AVX2 inline void StoreLanes(uint64_t* lanes, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), v);
}

QV_TARGET_AVX2 size_t DitherWide256(uint64_t* lanes, uint8_t* buffer, size_t count) {
    constexpr int kHalfLanes = kWideLanes / 2;
    uint64_t* const x = lanes;
    uint64_t* const y = lanes + kWideLanes;
    __m256i x0 = LoadLanes(x), x1 = LoadLanes(x + kHalfLanes), y0 = LoadLanes(y), y1 = LoadLanes(y + kHalfLanes);
    size_t i = 0;
    for (; i + kWideBlock <= count; i += kWideBlock) {
        DitherHalf(buffer + i, Next32(x0, y0));
        DitherHalf(buffer + i + kHalfBlock, Next32(x1, y1));
    }
    StoreLanes(x, x0);
    StoreLanes(x + kHalfLanes, x1);
    StoreLanes(y, y0);
    StoreLanes(y + kHalfLanes, y1);
    return i;
}

// The same sixty-four bytes at a time, with the classes as masks and the
// remainders from tables.
QV_TARGET_AVX512_VBMI inline __m512i Bytes64(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }
QV_TARGET_AVX512_VBMI inline __mmask64 Is64(__m512i v, int value) { return _mm512_cmpeq_epi8_mask(v, Bytes64(value)); }

// r mod 3 and r mod 5 of random bytes r: 16 leaves remainder 1 by both, so r
// = 16 h + l has the remainder of h + l (0 to 30), read from a table.
template <int Divisor>
QV_TARGET_AVX512_VBMI inline __m512i RemainderTable() {
    alignas(64) int8_t table[64];
    for (int i = 0; i < 64; ++i) table[i] = static_cast<int8_t>(i % Divisor);
    return _mm512_load_si512(table);
}

QV_TARGET_AVX512_VBMI size_t DitherWide512(uint64_t* lanes, uint8_t* buffer, size_t count) {
    __m512i x = _mm512_loadu_si512(lanes);
    __m512i y = _mm512_loadu_si512(lanes + kWideLanes);
    const __m512i three = RemainderTable<3>(), five = RemainderTable<5>();
    size_t i = 0;
    for (; i + kWideBlock <= count; i += kWideBlock) {
        const __m512i v = _mm512_loadu_si512(buffer + i);
        const __m512i low = _mm512_and_si512(v, Bytes64(0x0F));
        const __mmask64 up = _mm512_cmpeq_epi8_mask(low, Bytes64(0x0F)) &
                             _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, Bytes64(0xE0)), _mm512_setzero_si512());
        const __mmask64 down2 = Is64(v, 0x60) | Is64(v, 0x80) | Is64(v, 0x90);
        const __mmask64 down3 = Is64(v, 0xF0);
        const __mmask64 down5 = Is64(v, 0xA0) | Is64(v, 0xC0) | Is64(v, 0xD0) | Is64(v, 0xE0);
        // StepLane in eight lanes.
        __m512i s1 = x;
        const __m512i s0 = y;
        x = s0;
        // The zero-masked shifts with every lane kept: the plain ones of GCC 12
        // start from an undefined vector, which -Wmaybe-uninitialized reports.
        constexpr __mmask8 kAll = 0xFF;
        s1 = _mm512_xor_si512(s1, _mm512_maskz_slli_epi64(kAll, s1, 23));
        y = _mm512_xor_si512(_mm512_xor_si512(s1, s0), _mm512_xor_si512(_mm512_maskz_srli_epi64(kAll, s1, 17),
                                                                        _mm512_maskz_srli_epi64(kAll, s0, 26)));
        const __m512i r = _mm512_add_epi64(y, s0);
        const __m512i nibbles = _mm512_add_epi8(_mm512_and_si512(r, Bytes64(0x0F)),
                                                _mm512_and_si512(_mm512_srli_epi16(r, 4), Bytes64(0x0F)));
        __m512i amount = _mm512_and_si512(r, Bytes64(1));
        amount = _mm512_mask_permutexvar_epi8(amount, down3, nibbles, three);
        amount = _mm512_mask_permutexvar_epi8(amount, down5, nibbles, five);
        __m512i out = _mm512_mask_add_epi8(v, up, v, amount);
        out = _mm512_mask_sub_epi8(out, down2 | down3 | down5, out, amount);
        _mm512_storeu_si512(buffer + i, out);
    }
    _mm512_storeu_si512(lanes, x);
    _mm512_storeu_si512(lanes + kWideLanes, y);
    return i;
}

// The build of the process's level, chosen per call: the whole blocks of
// count bytes; returns the bytes done.
size_t DitherWide(uint64_t* lanes, uint8_t* buffer, size_t count) {
    if (IsaUsable(IsaFeature::Avx512Vbmi)) return DitherWide512(lanes, buffer, count);
    if (IsaUsable(IsaFeature::Avx2)) return DitherWide256(lanes, buffer, count);
    return DitherWidePlain(lanes, buffer, count);
}

}  // namespace

void FillGapWithRandomValues(DitherRandom& random, uint8_t* buffer, size_t count) {
    if (!random.Injected()) {
        const size_t done = DitherWide(random.Lanes(), buffer, count);
        if (done == count) return;
        // The last part block as a block of its own, which takes a step of the
        // generator like any other.
        uint8_t last[kWideBlock] = {};
        std::memcpy(last, buffer + done, count - done);
        DitherWide(random.Lanes(), last, kWideBlock);
        std::memcpy(buffer + done, last, count - done);
        return;
    }
    constexpr size_t kBlock = 16;
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        for (unsigned bits = DitheredBytes(buffer + i); bits != 0; bits &= bits - 1)
            DitherByte(random, buffer[i + static_cast<size_t>(__builtin_ctz(bits))]);
    }
    for (; i < count; ++i) DitherByte(random, buffer[i]);
}
