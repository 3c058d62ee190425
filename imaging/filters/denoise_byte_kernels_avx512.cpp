// Denoise on byte samples for processors with AVX-512 F, BW and VBMI: 64
// pixels of a row at a time.
//
// The weights are symmetric in the difference (they come from its square), so
// a pixel's weight is looked up by the absolute difference, 0 .. 255, in a
// table of 256 words of at most 8192: the low and the high bytes of the words
// each as two 128-byte halves, looked up with one byte permute per half and
// the half chosen by the index's top bit. Products and sums go into 32-bit
// lanes (w x v < 2^21, 25 of them < 2^26; the weights sum to < 2^18); the
// quotient is that of doubles truncated, which is the integer quotient: both
// sums are exact in a double, and a quotient that is not a whole number lies
// at least 1 / 2^18 below the next one, far more than the rounding.
//
// Legend: c the sample (or for colour the luma) at the centre of the window,
// v a window sample, w its weight; for colour L = 77 R + 154 G + 25 B, held as
// its high byte h = L >> 8 and low byte l = L & 255.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "imaging/filters/denoise_byte_kernels.h"
#include "imaging/filters/denoise_byte_rows.h"
#include "platform/isa_level.h"

namespace {

using namespace denoise_rows;

constexpr int32_t kStep = 64;  // pixels a step
// Every lane: GCC 12 starts the plain forms of some intrinsics from an
// undefined vector, which -Wuninitialized reports; the zero-masked forms with
// every lane kept are the same instructions without it.
constexpr __mmask8 kAll8 = 0xFF;
constexpr __mmask16 kAll16 = 0xFFFF;

// The 256 weights by absolute difference, as the low bytes and the high bytes,
// each in two 128-byte halves of two registers.
struct WeightBytes {
    __m512i low[4], high[4];
};

QV_TARGET_AVX512_VBMI WeightBytes LoadWeightBytes(const int32_t* table) {
    alignas(64) uint8_t low[256], high[256];
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t w = table[kDenoiseReach + i];
        low[i] = static_cast<uint8_t>(w & 0xFF);
        high[i] = static_cast<uint8_t>(w >> 8);
    }
    WeightBytes bytes;
    for (int k = 0; k < 4; ++k) {
        bytes.low[k] = _mm512_load_si512(low + 64 * k);
        bytes.high[k] = _mm512_load_si512(high + 64 * k);
    }
    return bytes;
}

// The weights of 64 absolute differences as words, pixels 0-7 of each
// 128-bit lane in `first` and 8-15 in `second` (the order of byte unpacking).
struct WordPair {
    __m512i first, second;
};

QV_TARGET_AVX512_VBMI inline WordPair LookUp(const WeightBytes& t, __m512i index) {
    const __mmask64 upper = _mm512_movepi8_mask(index);
    const __m512i low = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t.low[0], index, t.low[1]),
                                               _mm512_permutex2var_epi8(t.low[2], index, t.low[3]));
    const __m512i high = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(t.high[0], index, t.high[1]),
                                                _mm512_permutex2var_epi8(t.high[2], index, t.high[3]));
    return {_mm512_unpacklo_epi8(low, high), _mm512_unpackhi_epi8(low, high)};
}

QV_TARGET_AVX512_VBMI inline WordPair Widen(__m512i bytes) {
    const __m512i zero = _mm512_setzero_si512();
    return {_mm512_unpacklo_epi8(bytes, zero), _mm512_unpackhi_epi8(bytes, zero)};
}

// Sums of 64 pixels in 32-bit lanes: the even and the odd words of each of
// the two word registers.
struct Sums {
    __m512i lanes[4];
};

QV_TARGET_AVX512_VBMI inline void Clear(Sums& sums) {
    for (__m512i& lane : sums.lanes) lane = _mm512_setzero_si512();
}

// Adds w x v for 64 pixels; evenWeights and oddWeights hold each word
// register's even or odd words with the others cleared.
QV_TARGET_AVX512_VBMI inline void AddProducts(Sums& sums, const __m512i (&evenWeights)[2],
                                              const __m512i (&oddWeights)[2], __m512i samples) {
    const WordPair v = Widen(samples);
    sums.lanes[0] = _mm512_add_epi32(sums.lanes[0], _mm512_madd_epi16(evenWeights[0], v.first));
    sums.lanes[1] = _mm512_add_epi32(sums.lanes[1], _mm512_madd_epi16(oddWeights[0], v.first));
    sums.lanes[2] = _mm512_add_epi32(sums.lanes[2], _mm512_madd_epi16(evenWeights[1], v.second));
    sums.lanes[3] = _mm512_add_epi32(sums.lanes[3], _mm512_madd_epi16(oddWeights[1], v.second));
}

// Five weights of at most 8192 still fit a word: a row of the window is summed
// in words, then added to the 32-bit lanes.
QV_TARGET_AVX512_VBMI inline void AddRowWeights(Sums& sums, const WordPair& rowWeights) {
    const __m512i lowWords = _mm512_set1_epi32(0xFFFF);
    sums.lanes[0] = _mm512_add_epi32(sums.lanes[0], _mm512_and_si512(rowWeights.first, lowWords));
    sums.lanes[1] = _mm512_add_epi32(sums.lanes[1], _mm512_maskz_srli_epi32(kAll16, rowWeights.first, 16));
    sums.lanes[2] = _mm512_add_epi32(sums.lanes[2], _mm512_and_si512(rowWeights.second, lowWords));
    sums.lanes[3] = _mm512_add_epi32(sums.lanes[3], _mm512_maskz_srli_epi32(kAll16, rowWeights.second, 16));
}

QV_TARGET_AVX512_VBMI inline __m512i Quotient(__m512i weighted, __m512i weights) {
    const __m512d weightedLow = _mm512_maskz_cvtepi32_pd(kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, weighted, 0));
    const __m512d weightedHigh = _mm512_maskz_cvtepi32_pd(kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, weighted, 1));
    const __m512d weightsLow = _mm512_maskz_cvtepi32_pd(kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, weights, 0));
    const __m512d weightsHigh = _mm512_maskz_cvtepi32_pd(kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, weights, 1));
    const __m256i low = _mm512_maskz_cvttpd_epi32(kAll8, _mm512_div_pd(weightedLow, weightsLow));
    const __m256i high = _mm512_maskz_cvttpd_epi32(kAll8, _mm512_div_pd(weightedHigh, weightsHigh));
    return _mm512_maskz_inserti64x4(kAll8, _mm512_castsi256_si512(low), high, 1);
}

// The 64 quotients back as bytes in pixel order (packing undoes the unpacking).
QV_TARGET_AVX512_VBMI inline __m512i Means(const Sums& weighted, const Sums& weights) {
    const __m512i first =
        _mm512_or_si512(Quotient(weighted.lanes[0], weights.lanes[0]),
                        _mm512_maskz_slli_epi32(kAll16, Quotient(weighted.lanes[1], weights.lanes[1]), 16));
    const __m512i second =
        _mm512_or_si512(Quotient(weighted.lanes[2], weights.lanes[2]),
                        _mm512_maskz_slli_epi32(kAll16, Quotient(weighted.lanes[3], weights.lanes[3]), 16));
    return _mm512_packus_epi16(first, second);
}

struct EvenOdd {
    __m512i even[2], odd[2];
};

QV_TARGET_AVX512_VBMI inline EvenOdd SplitWords(const WordPair& w) {
    const __m512i lowWords = _mm512_set1_epi32(0xFFFF);
    return {
        {_mm512_and_si512(w.first, lowWords), _mm512_and_si512(w.second, lowWords)},
        {_mm512_maskz_andnot_epi32(kAll16, lowWords, w.first), _mm512_maskz_andnot_epi32(kAll16, lowWords, w.second)}};
}

// ---- Grey ----------------------------------------------------------------------

QV_TARGET_AVX512_VBMI void GreyStep(const GreyRows& rows, uint8_t* out, int32_t x, const WeightBytes& table) {
    const __m512i c = _mm512_loadu_si512(rows.row[kReach] + x);
    Sums weighted, weights;
    Clear(weighted);
    Clear(weights);
    for (int32_t k = 0; k < kRows; ++k) {
        WordPair rowWeights = {_mm512_setzero_si512(), _mm512_setzero_si512()};
        for (int32_t dx = -kReach; dx <= kReach; ++dx) {
            const __m512i v = _mm512_loadu_si512(rows.row[k] + x + dx);
            const __m512i difference = _mm512_sub_epi8(_mm512_max_epu8(c, v), _mm512_min_epu8(c, v));
            const WordPair w = LookUp(table, difference);
            const EvenOdd split = SplitWords(w);
            AddProducts(weighted, split.even, split.odd, v);
            rowWeights.first = _mm512_add_epi16(rowWeights.first, w.first);
            rowWeights.second = _mm512_add_epi16(rowWeights.second, w.second);
        }
        AddRowWeights(weights, rowWeights);
    }
    _mm512_storeu_si512(out + x, Means(weighted, weights));
}

QV_TARGET_AVX512_VBMI void Grey(const DenoiseByteJob& job) {
    const WeightBytes table = LoadWeightBytes(job.table);
    WalkGrey<kStep>(job, [&](const GreyRows& rows, uint8_t* out, int32_t x) { GreyStep(rows, out, x, table); });
}

// ---- Colour --------------------------------------------------------------------

// |(Lc - Lk) >> 8| from the bytes of the two lumas: (Lc - Lk) >> 8 is
// hc - hk, less one when lc < lk; its magnitude is |hc - hk| less that one
// when hc > hk and plus it otherwise (at most 255: hk = 255 means lk = 0).
QV_TARGET_AVX512_VBMI inline __m512i LumaIndex(__m512i hc, __m512i lc, __m512i hk, __m512i lk) {
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i apart = _mm512_sub_epi8(_mm512_max_epu8(hc, hk), _mm512_min_epu8(hc, hk));
    const __mmask64 above = _mm512_cmpgt_epu8_mask(hc, hk);
    const __mmask64 borrow = _mm512_cmplt_epu8_mask(lc, lk);
    const __m512i less = _mm512_mask_sub_epi8(apart, _kand_mask64(borrow, above), apart, one);
    return _mm512_mask_add_epi8(less, _kandn_mask64(above, borrow), less, one);
}

struct Interleave {
    __m512i blueGreen[kChannels], red[kChannels];
    __mmask64 redBytes[kChannels];
};

// Byte n of the 192 output bytes is sample n % 3 of pixel n / 3.
QV_TARGET_AVX512_VBMI Interleave InterleaveIndices() {
    Interleave il;
    for (int32_t part = 0; part < kChannels; ++part) {
        alignas(64) uint8_t blueGreen[kStep], red[kStep];
        __mmask64 redBytes = 0;
        for (int32_t n = 0; n < kStep; ++n) {
            const int32_t at = part * kStep + n, pixel = at / kChannels, sample = at % kChannels;
            blueGreen[n] = static_cast<uint8_t>(sample == kGreen ? kStep + pixel : pixel);
            red[n] = static_cast<uint8_t>(pixel);
            if (sample == kRed) redBytes |= __mmask64{1} << n;
        }
        il.blueGreen[part] = _mm512_load_si512(blueGreen);
        il.red[part] = _mm512_load_si512(red);
        il.redBytes[part] = redBytes;
    }
    return il;
}

QV_TARGET_AVX512_VBMI void ColourStep(const PlaneRows& rows, uint8_t* out, int32_t x, const WeightBytes& table,
                                      const Interleave& il) {
    const __m512i hc = _mm512_loadu_si512(rows.plane[kLumaHigh][kReach] + x);
    const __m512i lc = _mm512_loadu_si512(rows.plane[kLumaLow][kReach] + x);
    Sums weighted[kChannels], weights;
    for (Sums& sums : weighted) Clear(sums);
    Clear(weights);
    for (int32_t k = 0; k < kRows; ++k) {
        WordPair rowWeights = {_mm512_setzero_si512(), _mm512_setzero_si512()};
        for (int32_t dx = -kReach; dx <= kReach; ++dx) {
            const __m512i hk = _mm512_loadu_si512(rows.plane[kLumaHigh][k] + x + dx);
            const __m512i lk = _mm512_loadu_si512(rows.plane[kLumaLow][k] + x + dx);
            const WordPair w = LookUp(table, LumaIndex(hc, lc, hk, lk));
            const EvenOdd split = SplitWords(w);
            for (int32_t s = 0; s < kChannels; ++s)
                AddProducts(weighted[s], split.even, split.odd, _mm512_loadu_si512(rows.plane[s][k] + x + dx));
            rowWeights.first = _mm512_add_epi16(rowWeights.first, w.first);
            rowWeights.second = _mm512_add_epi16(rowWeights.second, w.second);
        }
        AddRowWeights(weights, rowWeights);
    }
    const __m512i blue = Means(weighted[kBlue], weights);
    const __m512i green = Means(weighted[kGreen], weights);
    const __m512i red = Means(weighted[kRed], weights);
    uint8_t* o = out + static_cast<size_t>(x) * kChannels;
    for (int32_t part = 0; part < kChannels; ++part) {
        const __m512i blueGreen = _mm512_permutex2var_epi8(blue, il.blueGreen[part], green);
        _mm512_storeu_si512(o + part * kStep,
                            _mm512_mask_permutexvar_epi8(blueGreen, il.redBytes[part], il.red[part], red));
    }
}

QV_TARGET_AVX512_VBMI void Colour(const DenoiseByteJob& job) {
    const WeightBytes table = LoadWeightBytes(job.table);
    const Interleave il = InterleaveIndices();
    WalkColour<kStep>(job,
                      [&](const PlaneRows& rows, uint8_t* out, int32_t x) { ColourStep(rows, out, x, table, il); });
}

}  // namespace

const DenoiseByteKernels* Avx512DenoiseByteKernels() {
    static const DenoiseByteKernels kernels = {&Grey, &Colour};
    return IsaUsable(IsaFeature::Avx512Vbmi) ? &kernels : nullptr;
}
