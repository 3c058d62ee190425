// What the colour code of the driver shares about white-balance matrices
// beyond the exported colour correction (include/QvImageFilters.h).
#pragma once

#include <cstdint>

#include "QvImageFilters.h"

// Words of a white-balance matrix: 3 x 3, row-major, signed 16.16.
inline constexpr int kWhiteBalanceWords = 9;

// The matrix changes no colour: the 16.16 identity, or all nine words 0 (a
// white balance never set).
bool WhiteBalanceNeutral(const uint32_t* matrix);

// ApplyPaintGain, answering whether the matrix was normalised (false when its
// smallest scaled row sum is 0 and it was left scaled only).
bool ScaleByPaintGains(double* matrix, const uint16_t* paint);
