// Lookup-table generators and the piecewise-linear compander, exported by the
// driver for applications that build their own tables.
//
// A generator fills 2^inBits entries; when outBits is below inBits every entry
// is shifted down by the difference (an outBits above inBits shifts nothing).
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

// Entry i = i >> (inBits - outBits).
QV_EXPORT void UnityLut(int inBits, int outBits, uint16_t* table);

// count entries set to 0.
QV_EXPORT void ResetLut(uint16_t* table, int count);

// M (e^(i s) - 1) / (e^(M s) - 1), s = strength / 1000, M = 2^inBits - 1;
// limited to 0 .. M and truncated. strength is not 0.
QV_EXPORT void GenerateExpLut(int strength, int inBits, int outBits, uint16_t* table);

// M ln(1 + i d) / ln(1 + M d), d = strength / 100, limited and truncated alike.
QV_EXPORT void GenerateLogLut(int strength, int inBits, int outBits, uint16_t* table);

// Piecewise-linear compression over 0 .. high - low and its inverse; neither
// subtracts low from the value.
QV_EXPORT int LinearToLog(int value, int low, int high);
QV_EXPORT int LogToLinear(int value, int low, int high);

// The inverse of a row-major 4 x 4 matrix through its adjugate: 1, or 0 with
// inverse untouched when the determinant is 0.
QV_EXPORT int Invert4x4Matrix(const double* m, double* inverse);

QV_END_C

// count entries of count x (i / count)^(100 / gamma) (gamma in hundredths),
// entry 0 and a gamma of 100 giving i itself; limited to 0 .. count, truncated.
QV_EXPORT void GenerateGammaLut(int gamma, int count, uint16_t* table);

// 2^inBits entries of M (i / M)^(1 / g), M = 2^inBits - 1, the gamma g (in
// tenths) gammaLow below rampStart, gammaHigh from rampEnd on and moving
// linearly between them; entry 0 and a gamma of 1 give i. Nothing when M is below 1.
QV_EXPORT void GenerateGammaLut(int gammaLow, int gammaHigh, int rampStart, int rampEnd, int inBits, int outBits,
                                uint16_t* table);
