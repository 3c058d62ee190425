// Per-model sensor constants that Open loads into the camera file record.
#pragma once

#include <cstdint>

// What the defaults depend on.
struct SensorDefaultsQuery {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t hwRevision = 0;
    uint32_t sensorVariant = 0;
    uint32_t firmware = 0;
    bool super1024 = false;  // 1024-row mode of the 1024 x 1024 sensors
    bool realSize = false;   // sizes in sensor pixels (no resizer)
};

struct SensorDefaults {
    uint32_t maxWidth, maxHeight;
    uint16_t dacCheckIndex, dacFullScaleMv;
    uint32_t clockHz, extraRows, clocksPerRow, clockDivider;
    uint32_t minExposureSteps, maxPeriodSteps;
    uint32_t reg50, reg51, reg30;
    uint32_t bayerPattern;
};

SensorDefaults DefaultSensorConstants(const SensorDefaultsQuery& query);

// The same defaults in the driver's long form; Open passes the camera file
// record's own fields as the outputs.
void SetDefaultParameters(uint32_t model, uint32_t subModel, uint32_t hwRevision, uint32_t sensorVariant,
                          uint32_t firmware, int super1024, int realSize, uint32_t& maxWidth, uint32_t& maxHeight,
                          uint16_t& dacCheckIndex, uint16_t& dacFullScaleMv, uint32_t& clockHz, uint32_t& extraRows,
                          uint32_t& clocksPerRow, uint32_t& clockDivider, uint32_t& minExposureSteps,
                          uint32_t& maxPeriodSteps, uint32_t& reg50, uint32_t& reg51, uint32_t& reg30,
                          uint32_t& bayerPattern);
