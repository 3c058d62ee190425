#include "camera/j6_periods.h"

// Classes 0..10, three periods each; the remaining classes are zero.
#define QV_J6_PERIODS                                                                                           \
    1666666, 1000000, 833333, 869564, 487804, 434782, 1333332, 769230, 666666, 952380, 526315, 476190, 1111110, \
        625000, 555555, 816326, 454545, 408163, 512820, 285714, 256410, 338982, 188679, 169491, 298506, 166666, \
        149253, 181818, 101010, 90909, 100000, 55555, 50000

int32_t g_anPerJ6[kJ6PeriodEntries] = {QV_J6_PERIODS};

namespace {

constexpr int32_t kStandardPeriods[kJ6PeriodEntries] = {QV_J6_PERIODS};

}  // namespace

#undef QV_J6_PERIODS

std::span<const int32_t, kJ6PeriodEntries> J6StandardPeriods() { return kStandardPeriods; }
