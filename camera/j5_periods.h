// The frame periods (ns) a J5 camera calibrates at: six per bank, the plus-mode
// bank's about half of the normal one's.
//
// Each camera object keeps its own copy with its sensor setup (m_J5Periods): a
// J5 camera's background acquisition rewrites the first entries for its
// sub-model and firmware, and its sensitivity correction then reads the periods
// the background was measured at. The copy of one camera never changes another's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kJ5PeriodEntries = 6;
using J5PeriodTable = std::array<int32_t, kJ5PeriodEntries>;

// The tables a J5 camera starts with.
inline constexpr J5PeriodTable kJ5Periods = {5000000, 3076923, 2500000, 1834862, 1666666, 1369863};
inline constexpr J5PeriodTable kJ5PeriodsBank2 = {2500000, 1538461, 1250000, 918273, 833333, 687285};

struct J5PeriodTables {
    J5PeriodTable normal = kJ5Periods;      // the first bank's
    J5PeriodTable bank2 = kJ5PeriodsBank2;  // the plus-mode bank's
};
