// Legend: i an entry of the tone table; W the white-balance words and Wd the
// same as numbers; H the hue and saturation matrix.
#include "imaging/colour/camera_colour_tables.h"

#include <algorithm>
#include <cmath>

#include "QvImageFilters.h"
#include "imagelib/xrgb_pixels.h"
#include "imaging/colour/gamma_curve.h"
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

constexpr double kSaturationScale = 10.0;

constexpr double kFixedOne = 65536.0;
constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

uint32_t GammaOf(uint16_t word) { return word == 0 ? kNeutralGamma : word; }

// Settings words read as the signed numbers they hold.
int32_t Signed(uint32_t word) { return static_cast<int32_t>(word); }

// The first 2^bits entries of the tone curve (the line about mid-grey,
// truncated levels); the caller's table holds at least that many.
void BuildToneCurve(const CameraView& cam, uint32_t bits, std::span<uint16_t> table) {
    const _CAMERA_SETTINGS& s = cam.file.Settings;
    const uint32_t entries = 1u << bits;
    const ToneCurve curve(entries, Signed(s.nBrightness), Signed(s.nContrast), s.wGamma | uint32_t{s.wGamma1} << 16,
                          s.wGammaLevel | uint32_t{s.wGammaLevel1} << 16, ToneCurve::Line::AboutMidGrey);
    // These cameras' own tone tables carry the digital gain: it must not come twice.
    const double gain = cam.traits.gainInCameraTables
                            ? 1.0
                            : DigitalGainFactor(static_cast<int32_t>(std::min<uint32_t>(s.nGain, INT32_MAX)));
    for (uint32_t i = 0; i < entries; ++i) table[i] = static_cast<uint16_t>(curve.Level(i, gain));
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
        // The 32-bit formats' channels are bytes, whatever the depth says.
        bits = pixform::IsXrgbFormat(s.nImgFormat) ? pixform::kXrgbChannelBits : s.nPixDepth / kComponents;
    }
    if (tableEntries == 0) return;
    // Deeper samples than the table holds get the curve of the widest it holds.
    bits = std::min(bits, kToneTableMaxBits);
    while ((size_t{1} << bits) > tableEntries) --bits;
    BuildToneCurve(cam, bits, toneTable);
}
