// Point filters on caller-owned images: digital gain, the white-balance matrix,
// paint gains folded into that matrix, paint offsets and the green crosstalk
// correction of Bayer mosaics. Pixel depth counts the bits of a whole pixel;
// colour pixels are three samples stored B, G, R.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "Pixform.h"
#include "QvImageFilters.h"
#include "imaging/colour/colour_correction.h"
#include "imaging/colour/fixed_point.h"

namespace {

constexpr int32_t kChannels = 3;
constexpr int32_t kByteBits = 8;         // one sample per byte up to this width
constexpr int32_t kGreyMaxDepth = 16;    // deeper pixels are colour
constexpr int32_t kColourMinDepth = 24;  // the colour filters leave shallower images alone
constexpr int32_t kColourMaxDepth = 48;  // three 16-bit samples
constexpr int32_t kByteGreyDepth = 8, kByteColourDepth = 24;
constexpr int kGainShift = 10;   // gains in 1/1024
constexpr int kFixedShift = 16;  // 16.16 matrix words
constexpr int32_t kMatrixWords = 9;
constexpr uint16_t kNeutralPaintGain = 100;   // percent
constexpr int32_t kNeutralPaintOffset = 250;  // offsets are biased by 250
constexpr int64_t kPaintOffsetUnits = 1000;   // thousandths of full scale
constexpr int32_t kBayerEdge = 2;             // the right neighbour must lie before the last column

int64_t SampleTop(int32_t bits) { return (int64_t{1} << bits) - 1; }

size_t PixelCount(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

uint16_t* Words(void* p) { return static_cast<uint16_t*>(p); }
const uint16_t* Words(const void* p) { return static_cast<const uint16_t*>(p); }

// Product, in the width that cannot overflow for the gains in use.
template <class Wide, class Sample>
void GainSamples(Sample* samples, size_t count, int32_t gain, int32_t top) {
    for (size_t i = 0; i < count; ++i) {
        const Wide v = (static_cast<Wide>(gain) * samples[i]) >> kGainShift;
        // A negative gain gives black rather than a sample wrapped through zero.
        samples[i] = static_cast<Sample>(std::clamp<Wide>(v, 0, top));
    }
}

template <class Sample>
void GainOf(Sample* samples, size_t count, int32_t gain, int32_t top) {
    // 32 bits hold gain x sample for every gain up to 32768 (32 x) on 16-bit samples.
    constexpr int32_t kNarrowGainMax = std::numeric_limits<int32_t>::max() / std::numeric_limits<uint16_t>::max();
    if (gain >= 0 && gain <= kNarrowGainMax)
        GainSamples<int32_t>(samples, count, gain, top);
    else
        GainSamples<int64_t>(samples, count, gain, top);
}

// The products of 16-bit samples and 16.16 coefficients need more than 32 bits.
template <class Sample>
void BalancePixels(Sample* pixels, size_t count, const uint32_t* matrix, int64_t top) {
    int64_t m[kMatrixWords];
    for (int32_t i = 0; i < kMatrixWords; ++i) m[i] = static_cast<int32_t>(matrix[i]);
    const int64_t ceiling = top << kFixedShift;
    const auto fixed = [&](int64_t v) -> Sample {
        if (v < 0) return 0;
        if (v >= ceiling) return static_cast<Sample>(top);
        return static_cast<Sample>(v >> kFixedShift);
    };
    for (size_t i = 0; i < count; ++i) {
        Sample* px = pixels + kChannels * i;
        const int64_t b = px[0], g = px[1], r = px[2];
        const int64_t rOut = m[0] * r + m[1] * g + m[2] * b;
        const int64_t gOut = m[3] * r + m[4] * g + m[5] * b;
        const int64_t bOut = m[6] * r + m[7] * g + m[8] * b;
        px[0] = fixed(bOut);
        px[1] = fixed(gOut);
        px[2] = fixed(rOut);
    }
}

template <class Sample>
void OffsetPixels(Sample* pixels, size_t count, const int64_t (&offsets)[kChannels], int64_t top) {
    for (size_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < kChannels; ++c) {
            Sample& s = pixels[kChannels * i + c];
            s = static_cast<Sample>(std::clamp<int64_t>(s + offsets[c], 0, top));
        }
}

struct GreenRowCoefficients {
    int64_t linear, square;
};

template <class Sample>
void BalanceGreens(const Sample* source, Sample* destination, int32_t width, int32_t height, int64_t top,
                   int32_t bayerCode, GreenRowCoefficients blueRow, GreenRowCoefficients redRow) {
    const int32_t redRowGreen = bayerCode >> 1;  // first green column of a red row
    const int32_t blueRowGreen = 1 - redRowGreen;
    const int32_t redRowParity = bayerCode & 1;  // row r is red when r + this is even
    for (int32_t y = 0; y < height; ++y) {
        const bool red = ((y + redRowParity) & 1) == 0;
        const GreenRowCoefficients& k = red ? redRow : blueRow;
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = red ? redRowGreen : blueRowGreen; x <= width - 1 - kBayerEdge; x += 2) {
            const int64_t green = source[row + x];
            const int64_t next = source[row + x + 1];
            destination[row + x] =
                static_cast<Sample>(std::clamp<int64_t>(green + next * (k.linear + k.square * next), 0, top));
        }
    }
}

}  // namespace

int32_t Gain(int32_t width, int32_t height, int32_t pixelDepth, int32_t gain, void* image) {
    if (!image || width <= 0 || height <= 0 || pixelDepth <= 0 || pixelDepth > kColourMaxDepth) return 0;
    const bool colour = pixelDepth > kGreyMaxDepth;
    const size_t samples = PixelCount(width, height) * (colour ? kChannels : 1);
    const auto top = static_cast<int32_t>(SampleTop(colour ? pixelDepth / kChannels : pixelDepth));
    if (pixelDepth == kByteGreyDepth || pixelDepth == kByteColourDepth)
        GainOf(static_cast<uint8_t*>(image), samples, gain, top);
    else
        GainOf(Words(image), samples, gain, top);
    return 0;
}

int32_t ColorBalance(uint8_t* image, int32_t width, int32_t height, int32_t pixelDepth, const uint32_t* matrix) {
    if (!image || !matrix || width <= 0 || height <= 0) return 0;
    // The identity and the all-zero matrix both mean "no balance".
    if (WhiteBalanceNeutral(matrix) || pixelDepth < kColourMinDepth || pixelDepth > kColourMaxDepth) return 0;
    const int32_t bits = pixelDepth / kChannels;
    const size_t pixels = PixelCount(width, height);
    if (bits == kByteBits)
        BalancePixels(image, pixels, matrix, SampleTop(bits));
    else
        BalancePixels(Words(image), pixels, matrix, SampleTop(bits));
    return 0;
}

int32_t UpdateColorMatrix(uint32_t* matrix, const uint16_t* paintGains) {
    if (!matrix || !paintGains) return 0;
    if (paintGains[0] == kNeutralPaintGain && paintGains[1] == kNeutralPaintGain && paintGains[2] == kNeutralPaintGain)
        return 0;
    double m[kMatrixWords];
    for (int32_t i = 0; i < kMatrixWords; ++i) m[i] = static_cast<int32_t>(matrix[i]) / kFixed16One;
    // Gains that leave a row summing to 0 cannot be normalised: the words stay as they were.
    if (!ScaleByPaintGains(m, paintGains)) return 0;
    for (int32_t i = 0; i < kMatrixWords; ++i) matrix[i] = static_cast<uint32_t>(ToFixed16(m[i]));
    return 0;
}

int32_t PaintOffset(uint8_t* image, int32_t pixels, int32_t pixelDepth, const uint16_t* paintOffsets) {
    if (!image || !paintOffsets || pixels <= 0) return 0;
    if (pixelDepth < kColourMinDepth || pixelDepth > kColourMaxDepth) return 0;
    if (paintOffsets[0] == kNeutralPaintOffset && paintOffsets[1] == kNeutralPaintOffset &&
        paintOffsets[2] == kNeutralPaintOffset)
        return 0;
    const int64_t top = SampleTop(pixelDepth / kChannels);
    // Stored sample 0 (B) takes the last offset word, sample 2 (R) the first.
    int64_t offsets[kChannels];
    for (int32_t c = 0; c < kChannels; ++c)
        offsets[c] = (paintOffsets[kChannels - 1 - c] - int64_t{kNeutralPaintOffset}) * top / kPaintOffsetUnits;
    if (top == std::numeric_limits<uint8_t>::max())
        OffsetPixels(image, static_cast<size_t>(pixels), offsets, top);
    else
        OffsetPixels(Words(image), static_cast<size_t>(pixels), offsets, top);
    return 0;
}

int32_t BayerGreenBalance(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height, int32_t bits,
                          int32_t bayerCode, int32_t blueRowLinear, int32_t blueRowSquare, int32_t redRowLinear,
                          int32_t redRowSquare) {
    if (!source || !destination || width <= 0 || height <= 0 || bits > kGreyMaxDepth) return 0;
    const bool bytes = bits <= kByteBits;
    std::memcpy(destination, source, PixelCount(width, height) * (bytes ? 1 : sizeof(uint16_t)));
    if (bayerCode < BAYER_GRBG || bayerCode > BAYER_GBRG) return 0;
    const GreenRowCoefficients blueRow{blueRowLinear, blueRowSquare}, redRow{redRowLinear, redRowSquare};
    if (bytes)
        BalanceGreens(source, destination, width, height, SampleTop(kByteBits), bayerCode, blueRow, redRow);
    else
        BalanceGreens(Words(source), Words(destination), width, height, SampleTop(bits), bayerCode, blueRow, redRow);
    return 0;
}
