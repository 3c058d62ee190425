// The tone curve of brightness, contrast, digital gain and two gammas with a
// blend between two levels, which the camera-side colour tables, the driver's
// colour adjustment and the camera object's tone table all build their tables
// from. They differ in the straight line before the gammas (through 0, or
// about mid-grey for the camera object's table) and in how a level becomes a
// table entry: truncated or rounded.
//
// Gamma values and contrast count in tenths, brightness 25 is neutral, levels
// count in 1/1024 of full scale. The line through 0 has slope contrast / 10
// and moves by 0.002 of the table's size per brightness unit; the line about
// mid-grey turns about the middle of the table with slope contrast x 0.05 +
// 0.5 and moves by 0.01 of its size per unit. gammaWord: first gamma g1 in its low half, second
// gamma g2 in its high half (a half of 0 counts as 10); levelWord: level L1 in
// its low half, L0 in its high half. Below L0 the second gamma applies, from
// L1 on the first, and between them a straight blend from the second to the
// first; with L0 at or above L1 the second gamma ends at L0.
//
// Legend: i a raw level (a table index); x its level on the curve.
#pragma once

#include <cstdint>

class ToneCurve {
public:
    enum class Line { ThroughZero, AboutMidGrey };

    ToneCurve(uint32_t entries, int32_t brightness, int32_t contrast, uint32_t gammaWord, uint32_t levelWord,
              Line line = Line::ThroughZero);

    // The output level of entry i, truncated and held to 0 .. entries - 1;
    // `gain` multiplies a positive input first.
    uint32_t Level(uint32_t i, double gain = 1.0) const;
    // The same level rounded to the nearest instead of truncated.
    uint32_t RoundedLevel(uint32_t i, double gain = 1.0) const;
    // Both gammas 1.0, contrast 1.0 and brightness 25: the curve is the identity.
    bool Neutral() const { return m_neutral; }

private:
    // The level of entry i before it is held to the table's range.
    double Curve(uint32_t i, double gain) const;

    double m_top, m_mid, m_offset, m_slope, m_g1, m_g2;
    uint32_t m_lo, m_hi;
    bool m_neutral;
    bool m_aboutMid;
};

// The factor of a digital gain index: 1, 2 and 3 are about 3 dB apart; any
// other index is 1.
double DigitalGainFactor(int32_t gainIndex);

// The two gammas of a gamma word, each in tenths, 0 counting as 10.
uint32_t FirstGamma(uint32_t gammaWord);
uint32_t SecondGamma(uint32_t gammaWord);
