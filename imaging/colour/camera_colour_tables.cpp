// Legend: N the entries the curve covers (2^bits) and top = N - 1; i an entry;
// x its level on the curve; L0, L1 the levels where the first and the second
// gamma hold from and up to, G0 and G1 those gammas; W the white-balance words
// and Wd the same as numbers; H the hue and saturation matrix.
#include "imaging/colour/camera_colour_tables.h"

#include <algorithm>
#include <cmath>

#include "QvImageFilters.h"
#include "imaging/colour/white_balance.h"

namespace {

// Neutral values of the settings that feed the tables.
constexpr int32_t kNeutralBrightness = 25;
constexpr int32_t kNeutralContrast = 10;  // tenths
constexpr uint32_t kNeutralGamma = 10;    // tenths; 0 counts as this
constexpr int32_t kNeutralHue = 180;      // degrees
constexpr int32_t kNeutralSaturation = 10;
constexpr uint16_t kNeutralPaintGain = 100;  // percent

constexpr uint32_t kGreyDepthMax = 16;  // pixel depths above this are three samples
constexpr uint32_t kComponents = 3;

constexpr double kBrightnessStep = 0.01;  // of the table's size per brightness unit
constexpr double kContrastStep = 0.05;    // contrast 10 gives slope 1
constexpr double kContrastBase = 0.5;
constexpr double kTenth = 0.1;
constexpr uint64_t kLevelScale = 1024;  // levels count in 1/1024 of full scale
constexpr double kSaturationScale = 10.0;

// The digital gain by QVP_GAIN 1 to 3 (3 dB steps); other values leave the curve alone.
constexpr double kGainFactors[] = {1.0, 1.41, 2.0, 2.82};

constexpr double kFixedOne = 65536.0;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

uint32_t GammaOf(uint16_t word) { return word == 0 ? kNeutralGamma : word; }

// Settings words read as the signed numbers they hold.
int32_t Signed(uint32_t word) { return static_cast<int32_t>(word); }

double GainFactor(const CameraView& cam, uint32_t gain) {
    if (cam.traits.gainInCameraTables || gain >= std::size(kGainFactors)) return 1.0;
    return kGainFactors[gain];
}

// The first 2^bits entries of the tone curve; the caller's table holds at least that many.
void BuildToneCurve(const CameraView& cam, uint32_t bits, std::span<uint16_t> table) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t entries = 1u << bits;
    const double n = entries, top = n - 1.0;
    const double mid = 0.5 * n;
    const double offset = n * (Signed(s.nBrightness) - kNeutralBrightness) * kBrightnessStep;
    const double slope = Signed(s.nContrast) * kContrastStep + kContrastBase;
    const uint32_t l0 = static_cast<uint32_t>(uint64_t{s.wGammaLevel} * entries / kLevelScale);
    const uint32_t l1 = static_cast<uint32_t>(uint64_t{s.wGammaLevel1} * entries / kLevelScale);
    const double g0 = GammaOf(s.wGamma) * kTenth, g1 = GammaOf(s.wGamma1) * kTenth;
    const double gain = GainFactor(cam, s.nGain);

    for (uint32_t i = 0; i < entries; ++i) {
        double x = (i - mid + offset) * slope + mid;
        if (x > 0) {
            x *= gain;
            // The second gamma below L1, the first from L0 on, and a straight
            // blend from one to the other between them.
            double exponent = 0;
            if (i < l1)
                exponent = g1;
            else if (i >= l0)
                exponent = g0;
            else
                exponent = g1 + (g0 - g1) * (i - l1) / (static_cast<double>(l0) - l1);
            if (exponent != 1.0) x = top * std::pow(x / top, 1.0 / exponent);
        }
        // A curve without sample bits has top 0, where the gamma gives no number: its one entry is 0.
        if (!(x >= 0))
            table[i] = 0;
        else if (x > top)
            table[i] = static_cast<uint16_t>(top);
        else
            table[i] = static_cast<uint16_t>(x);
    }
}

void BuildColourMatrix(const uint32_t* whiteBalance, bool whiteBalanceNeutral, bool paint, const uint16_t* paintWords,
                       float hue, float saturation, bool hueNeutral, std::span<double, kColourMatrixElements> out) {
    if (!paint && whiteBalanceNeutral) {
        InitHueMatrix(out.data(), hue, saturation);
        return;
    }
    double h[9];
    std::copy(kIdentity, kIdentity + 9, h);
    if (!hueNeutral) InitHueMatrix(h, hue, saturation);
    double wd[9];
    if (whiteBalanceNeutral)
        // The all-zero matrix is a white balance never set: it counts as the
        // identity here as in the neutral test, not as a matrix that blacks out
        // the picture.
        std::copy(kIdentity, kIdentity + 9, wd);
    else
        for (int k = 0; k < kWhiteBalanceWords; ++k) wd[k] = Signed(whiteBalance[k]) / kFixedOne;
    if (paint) ApplyPaintGain(wd, paintWords);
    // The white balance acts first, hue and saturation after it.
    MultiplyMatrices(h, wd, out.data());
}

}  // namespace

void BuildCameraColourTables(const CameraView& cam, std::span<uint16_t> toneTable,
                             std::span<double, kColourMatrixElements> colourMatrix) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const size_t tableEntries = std::min<size_t>(toneTable.size(), kToneTableMaxEntries);
    for (size_t i = 0; i < tableEntries; ++i) toneTable[i] = static_cast<uint16_t>(i);
    std::fill(colourMatrix.begin(), colourMatrix.end(), 0.0);
    std::copy(kIdentity, kIdentity + 9, colourMatrix.begin());

    uint32_t whiteBalance[kWhiteBalanceWords];
    MakeWhiteBalanceMatrix(cam, whiteBalance);
    const bool whiteBalanceNeutral = WhiteBalanceNeutral(whiteBalance);
    const bool toneNeutral = GammaOf(s.wGamma) == kNeutralGamma && GammaOf(s.wGamma1) == kNeutralGamma &&
                             Signed(s.nBrightness) == kNeutralBrightness && Signed(s.nContrast) == kNeutralContrast &&
                             s.nGain == 0;
    const bool hueNeutral = Signed(s.nHue) == kNeutralHue && Signed(s.nSaturation) == kNeutralSaturation;

    uint32_t bits = 0;
    if (s.nPixDepth <= kGreyDepthMax) {
        if (toneNeutral) return;
        bits = s.nPixDepth;
    } else {
        if (toneNeutral && hueNeutral && whiteBalanceNeutral) return;
        const uint16_t* paintWords = s.awParam143;
        bool paint = false;
        if (cam.traits.group == ModelGroup::PciX) {
            PreparePaintOffsets(colourMatrix.data(), paintWords);
            // Only the gains of components 2 and 0 decide; the middle one alone does not.
            paint = paintWords[0] != kNeutralPaintGain || paintWords[2] != kNeutralPaintGain;
        }
        if (!hueNeutral || !whiteBalanceNeutral || paint) {
            // Single-precision settings, the difference and quotient in double.
            const float hue = static_cast<float>(double{static_cast<float>(Signed(s.nHue))} - kNeutralHue);
            const float saturation = static_cast<float>(static_cast<float>(Signed(s.nSaturation)) / kSaturationScale);
            BuildColourMatrix(whiteBalance, whiteBalanceNeutral, paint, paintWords, hue, saturation, hueNeutral,
                              colourMatrix);
        }
        bits = s.nPixDepth / kComponents;
    }
    if (tableEntries == 0) return;
    // Deeper samples than the table holds get the curve of the widest it holds.
    bits = std::min(bits, kToneTableMaxBits);
    while ((size_t{1} << bits) > tableEntries) --bits;
    BuildToneCurve(cam, bits, toneTable);
}
