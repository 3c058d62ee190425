/*
 * Holds each J6 table twice, as writable exported arrays and as private constants, and picks a set
 * by the camera's sensor, generation and firmware. J6TablesOf makes the choice, J6Periods and
 * J6Exposures turn it into views of the constants, and PublishJ6Tables copies from those views
 * into the exported arrays. Data flows only that way, so an application's write never reaches a
 * camera's timing.
 */
#include "camera/j6_periods.h"

#include <algorithm>
#include <mutex>

#include "camera/camera_view.h"
#include "camera/models/model_table.h"

// Classes 0..10, three values each; the remaining classes are zero.
#define QV_J6_PERIODS                                                                                           \
    1666666, 1000000, 833333, 869564, 487804, 434782, 1333332, 769230, 666666, 952380, 526315, 476190, 1111110, \
        625000, 555555, 816326, 454545, 408163, 512820, 285714, 256410, 338982, 188679, 169491, 298506, 166666, \
        149253, 181818, 101010, 90909, 100000, 55555, 50000
#define QV_J6_EXPOSURES \
    5, 5, 5, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 4, 4, 5, 5, 5, 6, 6, 6, 5, 5, 5, 5, 5, 5, 4, 4, 4

// The second firmware's and the new generation's own values are not known:
// their tables hold the standard ones.
int32_t g_anPerJ6[kJ6PeriodEntries] = {QV_J6_PERIODS};
int32_t g_anExpJ6[kJ6PeriodEntries] = {QV_J6_EXPOSURES};
int32_t g_anPerJ6_2[kJ6PeriodEntries] = {QV_J6_PERIODS};
int32_t g_anPerJ6_3[kJ6PeriodEntries] = {QV_J6_PERIODS};
int32_t g_anExpJ6_3[kJ6PeriodEntries] = {QV_J6_EXPOSURES};

namespace {

using Table = int32_t[kJ6PeriodEntries];

// Static storage keeps the returned spans valid after the accessors return.
constexpr Table kStandardPeriods = {QV_J6_PERIODS};
constexpr Table kStandardExposures = {QV_J6_EXPOSURES};
constexpr Table kSecondFirmwarePeriods = {QV_J6_PERIODS};
constexpr Table kNewGenPeriods = {QV_J6_PERIODS};
constexpr Table kNewGenExposures = {QV_J6_EXPOSURES};

// Two cameras opening at once copy whole tables one after the other.
std::mutex g_publishLock;

}  // namespace

#undef QV_J6_PERIODS
#undef QV_J6_EXPOSURES

J6Tables J6TablesOf(const CameraView& cam) {
    if (cam.traits.frame != FrameFamily::J6) return J6Tables::Standard;
    // Tested before the firmware: a new-generation camera above firmware 100 must still get
    // NewGen, or it would lose its own exposures.
    if (cam.id.newGen != 0) return J6Tables::NewGen;
    if (cam.id.firmware > kJ6FirstRatesLastFirmware) return J6Tables::SecondFirmware;
    return J6Tables::Standard;
}

// ComputeMinPeriod's J6 path reads entry 3 * class + 2, or + 8 for the new generation: class 4
// gives entry 14, 555555 ns. A zero entry, such as 35 for class 11, sends it to the rate tables.
std::span<const int32_t, kJ6PeriodEntries> J6Periods(J6Tables tables) {
    switch (tables) {
    case J6Tables::SecondFirmware: return kSecondFirmwarePeriods;
    case J6Tables::NewGen: return kNewGenPeriods;
    case J6Tables::Standard: break;
    }
    return kStandardPeriods;
}

std::span<const int32_t, kJ6PeriodEntries> J6Exposures(J6Tables tables) {
    if (tables == J6Tables::NewGen) return kNewGenExposures;
    return kStandardExposures;
}

void PublishJ6Tables(J6Tables tables) {
    if (tables == J6Tables::Standard) return;
    const std::lock_guard lock(g_publishLock);
    const auto periods = J6Periods(tables);
    std::copy(periods.begin(), periods.end(), g_anPerJ6);
    // A second-firmware camera stops here, so g_anExpJ6 keeps the exposures of an earlier
    // new-generation camera.
    if (tables != J6Tables::NewGen) return;
    const auto exposures = J6Exposures(tables);
    std::copy(exposures.begin(), exposures.end(), g_anExpJ6);
}
