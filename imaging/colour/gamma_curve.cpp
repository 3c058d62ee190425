// Legend as in gamma_curve.h.
#include "imaging/colour/gamma_curve.h"

#include <cmath>
#include <iterator>

namespace {

// Neutral values of the settings that shape the curve.
constexpr int32_t kNeutralBrightness = 25;
constexpr int32_t kNeutralContrast = 10;  // tenths
constexpr uint32_t kNeutralGamma = 10;    // tenths

constexpr double kBrightnessStep = 0.002;        // of the table's size per brightness unit
constexpr double kMidGrey = 0.5;                 // of the table's size
constexpr double kMidGreyBrightnessStep = 0.01;  // the same about mid-grey
constexpr double kMidGreyContrastStep = 0.05;    // contrast 10 gives slope 1
constexpr double kMidGreyContrastBase = 0.5;
constexpr double kTenth = 0.1;
constexpr uint32_t kLevelScale = 1024;  // levels count in 1/1024 of full scale
constexpr double kHalf = 0.5;           // rounds to the nearest level

// The digital gain by index 1 to 3 (about 3 dB steps).
constexpr double kGainFactors[] = {1.0, 1.41, 2.0, 2.82};

}  // namespace

double DigitalGainFactor(int32_t gainIndex) {
    return gainIndex >= 0 && gainIndex < static_cast<int32_t>(std::size(kGainFactors)) ? kGainFactors[gainIndex] : 1.0;
}

uint32_t FirstGamma(uint32_t gammaWord) {
    const uint32_t g = gammaWord & 0xFFFFu;
    return g == 0 ? kNeutralGamma : g;
}

uint32_t SecondGamma(uint32_t gammaWord) {
    const uint32_t g = gammaWord >> 16;
    return g == 0 ? kNeutralGamma : g;
}

ToneCurve::ToneCurve(uint32_t entries, int32_t brightness, int32_t contrast, uint32_t gammaWord, uint32_t levelWord,
                     Line line)
    : m_top(static_cast<double>(entries) - 1.0),
      m_mid(static_cast<double>(entries) * kMidGrey),
      m_offset(static_cast<double>(entries) * (static_cast<double>(brightness) - kNeutralBrightness) *
               (line == Line::AboutMidGrey ? kMidGreyBrightnessStep : kBrightnessStep)),
      m_slope(line == Line::AboutMidGrey ? contrast * kMidGreyContrastStep + kMidGreyContrastBase : contrast * kTenth),
      m_g1(FirstGamma(gammaWord) * kTenth),
      m_g2(SecondGamma(gammaWord) * kTenth),
      m_lo(static_cast<uint32_t>(uint64_t{entries} * (levelWord >> 16) / kLevelScale)),
      m_hi(static_cast<uint32_t>(uint64_t{entries} * (levelWord & 0xFFFFu) / kLevelScale)),
      m_neutral(FirstGamma(gammaWord) == kNeutralGamma && SecondGamma(gammaWord) == kNeutralGamma &&
                contrast == kNeutralContrast && brightness == kNeutralBrightness),
      m_aboutMid(line == Line::AboutMidGrey) {}

double ToneCurve::Curve(uint32_t i, double gain) const {
    double x = m_aboutMid ? (i - m_mid + m_offset) * m_slope + m_mid : m_slope * i + m_offset;
    if (x > 0) {
        x *= gain;
        double exponent = m_g1;
        if (i < m_lo)
            exponent = m_g2;
        else if (i < m_hi)
            exponent = m_g2 + (m_g1 - m_g2) * (i - m_lo) / (m_hi - m_lo);
        if (exponent != 1.0) x = m_top * std::pow(x / m_top, 1.0 / exponent);
    }
    return x;
}

uint32_t ToneCurve::Level(uint32_t i, double gain) const {
    const double x = Curve(i, gain);
    // A curve of one entry has top 0, where the gamma gives no number: its entry is 0.
    if (!(x >= 0)) return 0;
    if (x > m_top) return static_cast<uint32_t>(m_top);
    return static_cast<uint32_t>(x);
}

uint32_t ToneCurve::RoundedLevel(uint32_t i, double gain) const {
    const double x = Curve(i, gain);
    if (!(x >= 0)) return 0;
    if (x > m_top) return static_cast<uint32_t>(m_top);
    return static_cast<uint32_t>(x + kHalf);
}
