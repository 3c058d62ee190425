// Legend as in colour_tables.h; b the table's bits held to the largest; g
// one gamma of the gamma word; x a level on the tone curve before its gamma;
// F the gain factor and E the mini resizer's; Q the shift of the
// application's table; m whether the white-balance matrix is in use; S the
// hue matrix, Wr the white balance in rows and P their product; T the hue
// matrix in doubles; v a level before its shift.
#include "ports/common/colour_tables.h"

#include <algorithm>
#include <cstring>

#include "camera/models/model_traits.h"
#include "imaging/colour/fixed_point.h"
#include "imaging/colour/hue_matrix.h"

namespace qvport {
namespace {

// Neutral values of the settings that feed the matrix.
constexpr int32_t kNeutralHue = 180;  // degrees
constexpr int32_t kNeutralSaturation = 10;

constexpr float kSaturationScale = 10.0f;

constexpr uint32_t kFixedOne = 0x10000;
constexpr uint32_t kFixedIdentity[kColourMatrixWords] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};
constexpr double kIdentity[kColourMatrixWords] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The new generation's digital gain, in 1/1024, by gain level 1 to 4 (about
// 3 dB apart); other levels leave the curve alone.
constexpr uint32_t kGainUnit = 1024;
constexpr uint32_t kGainByLevel[] = {kGainUnit, 1448, 2048, 2896, 4096};
constexpr uint32_t kGainLevelMask = 0xFF;
constexpr uint32_t kGainExtraStep = 0x100;
constexpr uint32_t kExtraStepJ = 1228;      // the extra step of the J group, in 1/1024
constexpr uint32_t kExtraStep = 1448;       // of every other camera
constexpr int32_t kColourDepthNew = 16;     // GBCHS: a pixel depth above this is colour
constexpr int32_t kColourDepthTrMini = 23;  // InitMatrixTables: likewise
constexpr int32_t kComponents = 3;
constexpr int32_t kTrMiniTableBits = 12;  // the mini resizer's pipeline is 12 bits wide

// The pixel gain's factors.
constexpr double kPixelGainFactor[] = {1.0, 2.0, 4.0};

constexpr uint32_t kMaxTableBits = 12;  // the tables hold 4096 entries
constexpr int32_t kWordBits = 32;

uint32_t EntriesOf(int32_t bits) {
    const uint32_t b = static_cast<uint32_t>(std::clamp<int32_t>(bits, 0, static_cast<int32_t>(kMaxTableBits)));
    return 1u << b;
}

// A shift computed from the settings: never negative and never as wide as the word.
uint32_t ShiftOf(int32_t shift) { return static_cast<uint32_t>(std::clamp<int32_t>(shift, 0, kWordBits - 1)); }

uint32_t ShiftedLevel(uint32_t v, uint32_t shift, uint32_t top) {
    return static_cast<uint32_t>(std::min<uint64_t>(top, uint64_t{v} << shift));
}

// The white-balance matrix is neither the identity nor all zero: it changes the colours.
bool MatrixActive(const uint32_t* W) {
    const bool identity = std::equal(W, W + kColourMatrixWords, kFixedIdentity);
    const bool zero = std::all_of(W, W + kColourMatrixWords, [](uint32_t w) { return w == 0; });
    return !identity && !zero;
}

bool HueNeutral(int32_t hue, int32_t saturation) { return hue == kNeutralHue && saturation == kNeutralSaturation; }

float HueAngle(int32_t hue) { return static_cast<float>(hue - kNeutralHue); }
float SaturationFactor(int32_t saturation) { return static_cast<float>(saturation) / kSaturationScale; }

}  // namespace

float FixedToFloat(uint32_t w) {
    return static_cast<float>(static_cast<int32_t>(w) >> 16) + static_cast<float>(w & 0xFFFFu) / 65536.0f;
}

void ColorFilter(int32_t brightness, int32_t contrast, uint32_t gammaWord, uint32_t levelWord, int32_t hue,
                 int32_t saturation, uint32_t* matrixOut, uint8_t* toneOut) {
    const ToneCurve curve(kColourFilterEntries, brightness, contrast, gammaWord, levelWord);
    for (uint32_t i = 0; i < kColourFilterEntries; ++i)
        toneOut[i] = static_cast<uint8_t>(curve.Neutral() ? i : curve.Level(i));

    if (HueNeutral(hue, saturation)) {
        std::copy(std::begin(kFixedIdentity), std::end(kFixedIdentity), matrixOut);
        return;
    }
    // The camera applies the matrix to row vectors: the fixed-point form as it is.
    FixedMatrix4 hueMatrix;
    InitHueMatrix(hueMatrix, HueAngle(hue), SaturationFactor(saturation));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrixOut[3 * r + c] = static_cast<uint32_t>(hueMatrix[r][c]);
}

void GBCHS(int32_t bits, int32_t depth, const uint32_t* W, uint32_t gammaWord, uint32_t levelWord, int32_t brightness,
           int32_t contrast, int32_t hue, int32_t saturation, uint32_t G, int32_t A, uint32_t lutMode,
           const uint16_t* appTable, uint32_t* matrixOut, uint16_t* toneOut, uint32_t model) {
    const bool colour = depth > kColourDepthNew;
    const bool m = colour && MatrixActive(W);
    const uint32_t entries = EntriesOf(bits);
    const ToneCurve curve(entries, brightness, contrast, gammaWord, levelWord);

    bool skipMatrix = curve.Neutral();
    bool hueMatrixWanted = false;
    if (colour) {
        skipMatrix = curve.Neutral() && HueNeutral(hue, saturation) && !m;
        hueMatrixWanted = !HueNeutral(hue, saturation) || m;
    }

    std::copy(std::begin(kFixedIdentity), std::end(kFixedIdentity), matrixOut);
    for (uint32_t i = 0; i < kColourToneEntries; ++i) toneOut[i] = static_cast<uint16_t>(i);
    if (skipMatrix && G == 0 && lutMode == 0 && A == 0) return;

    uint32_t F = kGainUnit;
    const uint32_t level = G & kGainLevelMask;
    if (level < std::size(kGainByLevel)) F = kGainByLevel[level];
    if (G & kGainExtraStep) F = F * (ModelGroupOf(model) == ModelGroup::J ? kExtraStepJ : kExtraStep) / kGainUnit;

    int32_t shift = A;
    if (lutMode != 0) {
        const int32_t base = colour ? bits - depth / kComponents : bits - depth;
        shift = base + (A == 1 || A == 2 ? A : 0);
    }
    const uint32_t Q = ShiftOf(shift);

    const uint32_t top = entries - 1;
    for (uint32_t i = 0; i < entries; ++i) {
        uint32_t v = curve.Level(i);
        if (F != kGainUnit) v = static_cast<uint32_t>(std::min<uint64_t>(top, uint64_t{v} * F / kGainUnit));
        if (lutMode != 0) v = appTable[v];
        toneOut[i] = static_cast<uint16_t>(ShiftedLevel(v, Q, top));
    }

    if (skipMatrix || !hueMatrixWanted) return;
    FixedMatrix4 fixedHue;  // the row-vector form: S transposed
    InitHueMatrix(fixedHue, HueAngle(hue), SaturationFactor(saturation));
    if (!m) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) matrixOut[3 * r + c] = static_cast<uint32_t>(fixedHue[c][r]);
        return;
    }
    float S[3][3], Wr[3][3], P[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            S[r][c] = FixedToFloat(static_cast<uint32_t>(fixedHue[c][r]));
            Wr[r][c] = FixedToFloat(W[3 * c + r]);  // W arrives transposed
        }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) P[r][c] = S[r][0] * Wr[0][c] + S[r][1] * Wr[1][c] + S[r][2] * Wr[2][c];
    if (!HueNeutral(hue, saturation)) {
        // Keep the brightest channel's gain at the white balance's: the smallest
        // row sum becomes 1.
        float smallest = P[0][0] + P[0][1] + P[0][2];
        for (int r = 1; r < 3; ++r) smallest = std::min(smallest, P[r][0] + P[r][1] + P[r][2]);
        if (smallest != 0.0f)
            for (auto& row : P)
                for (float& p : row) p /= smallest;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrixOut[3 * r + c] = static_cast<uint32_t>(ToFixed16(P[r][c]));
}

void InitMatrixTables(int32_t bits, int32_t depth, int32_t A, int32_t gainLevel, uint32_t gammaWord, uint32_t levelWord,
                      int32_t brightness, int32_t contrast, int32_t hue, int32_t saturation, const uint32_t* W,
                      const uint16_t* appTable, uint32_t lutMode, double* matrixOut, uint16_t* toneOut) {
    std::copy(std::begin(kIdentity), std::end(kIdentity), matrixOut);
    for (uint32_t i = 0; i < kColourToneEntries; ++i) toneOut[i] = static_cast<uint16_t>(i);

    const bool colour = depth > kColourDepthTrMini;
    const bool m = colour && MatrixActive(W);
    const uint32_t entries = EntriesOf(bits);
    const ToneCurve curve(entries, brightness, contrast, gammaWord, levelWord);

    bool matrixNeeded = false;
    int32_t shift = 0;
    if (colour) {
        if (curve.Neutral() && HueNeutral(hue, saturation) && !m && gainLevel == 0 && lutMode == 0 && A == 0) return;
        matrixNeeded = !HueNeutral(hue, saturation) || m;
        shift = kTrMiniTableBits - depth / kComponents;
    } else {
        if (curve.Neutral() && gainLevel == 0 && A == 0 && lutMode == 0) return;
        shift = kTrMiniTableBits - depth;
    }
    const uint32_t Q = ShiftOf(shift);

    // The mini resizer's digital gain by gain level 1 to 3.
    double E = DigitalGainFactor(gainLevel);
    if (A == 1 || A == 2) E *= kPixelGainFactor[A];

    const uint32_t top = entries - 1;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t level = curve.Level(i, E);
        toneOut[i] = static_cast<uint16_t>(lutMode != 0 ? ShiftedLevel(appTable[level], Q, top) : level);
    }

    if (!matrixNeeded) return;
    if (!m) {
        InitHueMatrix(matrixOut, HueAngle(hue), SaturationFactor(saturation));
        return;
    }
    double T[kColourMatrixWords];
    if (HueNeutral(hue, saturation))
        std::copy(std::begin(kIdentity), std::end(kIdentity), T);
    else
        InitHueMatrix(T, HueAngle(hue), SaturationFactor(saturation));
    double Wd[kColourMatrixWords];
    for (int k = 0; k < kColourMatrixWords; ++k) Wd[k] = static_cast<int32_t>(W[k]) / kFixed16One;
    MultiplyColorMatrices(T, Wd, matrixOut);
}

void MultiplyColorMatrices(const double* a, const double* b, double* out) {
    double product[kColourMatrixWords];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            product[3 * j + i] = a[3 * j] * b[i] + a[3 * j + 1] * b[i + 3] + a[3 * j + 2] * b[i + 6];
    std::copy(std::begin(product), std::end(product), out);
}

}  // namespace qvport
