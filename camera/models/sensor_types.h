// Sensor types: the code of the sensor a camera carries (enumeration record word
// QVI_SENSOR_TYPE, from the model table) and what the read-out, timing and
// dark-column rules take from it, one row per code.
#pragma once

#include <cstdint>
#include <iterator>

// Sensor type codes, named by the camera line that brought the sensor.
enum SensorType : uint32_t {
    kSensorNone = 0,
    kSensorQv3 = 1,
    kSensorQv4 = 2,
    kSensorBn = 3,
    kSensorKf = 4,
    kSensorQv5 = 5,         // 1280 x 1024
    kSensorQv6 = 6,         // 2352 x 1728
    kSensorQv6Variant = 7,  // the same with the sensor variant
    kSensorJ4 = 8,          // 1024 x 1024
    kSensorJ4Variant = 9,   // the same with the sensor variant
    kSensorJ6 = 10,         // 1504 x 1128
    kSensorZ10 = 11,        // 2560 x 1600
    kSensorZ7 = 12,         // 1280 x 864
    kSensorZ9 = 13,         // 1920 x 1080
    kSensorZ16 = 14,        // 4704 x 3456
};
inline constexpr uint32_t kSensorTypeCount = 15;

// Rows of the read-out time of the new families: how many sensor rows one row
// time reads.
enum class RowReadOut : uint8_t {
    EveryRow,
    RowPairs,  // two rows per row time
    RowQuads,  // four rows per row time, which grows with the width (RowQuadsRowTime)
};

// The grid an exposure is aligned to on older new-family firmware.
enum class ExposureGrid : uint8_t {
    None,
    Row,             // the row time, offset by the period phase
    RowByClock,      // the row time, offset by the clock-speed choice, 2500 ns before the period
    RowPair,         // two row times, offset by the first phase offset
    RowWithColumns,  // the width-dependent row time of the RowQuads sensor, two units before the period
};

// The fineness of the period alignment to the row time (QVI_PERIOD_QUANTUM).
enum class QuantumRule : uint8_t {
    None,
    Halvings,  // 2 below firmware 171, else 3
    Register,  // 3 unless the low three bits of sensor register byte 16 are set
};

// Where the electronic shutter line falls in a frame, from the row r of the
// sensor's read-out at which the next exposure starts.
enum class ShutterRow : uint8_t {
    AfterDarkRows,      // r - dark rows + 1
    AfterDarkRowsPlus,  // r - dark rows + 2
    RowPairs,           // 2r - 8, or 0 from r 3 down
    RowPairsLess1,      // 2r - 1
    RowPairsPlus3,      // 2r + 3
};

inline constexpr int32_t kNoDcsOffset = -1;

struct SensorTypeRow {
    uint8_t darkColumns;     // dark (optical black) columns per row
    uint8_t darkSkip;        // dark columns the dark-column correction skips
    RowReadOut readOut;      // rows per row time
    ExposureGrid grid;       // exposure alignment
    uint16_t marginNs;       // exposure margin before the period; 0: the camera's own
    QuantumRule quantum;     // period quantum outside the Z group's newer firmware
    bool zQuantum;           // quantum 2 on the Z group's newer firmware
    bool phaseByHalving;     // the period phase counts halvings of the row time
    double periodMarginPct;  // read-out formula of the minimum period, in percent
    int32_t dcsOffset;       // offset the camera adds after its dark-column subtraction; kNoDcsOffset: none
    uint8_t bkgGainShift;    // position of the background gain in its register
    ShutterRow shutter;      // the shutter line's row
    // The J read-out levels only the rows around the shutter line, not every row.
    bool shutterBand = false;
};

// clang-format off
inline constexpr SensorTypeRow kSensorTypes[] = {
    /* 0  none     */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::None,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = kNoDcsOffset, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 1  QV3      */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::None,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = kNoDcsOffset, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 2  QV4      */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::None,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = kNoDcsOffset, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 3  BN       */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::None,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = kNoDcsOffset, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 4  KF       */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::None,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = kNoDcsOffset, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 5  QV5      */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::Row,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 101,
                       .dcsOffset = 0, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 6  QV6      */ {.darkColumns = 24, .darkSkip = 4, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::RowByClock,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 255, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 7  QV6 var. */ {.darkColumns = 24, .darkSkip = 4, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::RowByClock,
                       .marginNs = 0,    .quantum = QuantumRule::Register, .zQuantum = false, .phaseByHalving = true,  .periodMarginPct = 100.2,
                       .dcsOffset = 255, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
    /* 8  J4       */ {.darkColumns = 14, .darkSkip = 0, .readOut = RowReadOut::RowPairs, .grid = ExposureGrid::RowPair,
                       .marginNs = 2000, .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 192, .bkgGainShift = 16, .shutter = ShutterRow::RowPairs},
    /* 9  J4 var.  */ {.darkColumns = 14, .darkSkip = 0, .readOut = RowReadOut::RowPairs, .grid = ExposureGrid::RowPair,
                       .marginNs = 2000, .quantum = QuantumRule::Halvings, .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 192, .bkgGainShift = 16, .shutter = ShutterRow::RowPairs},
    /* 10 J6       */ {.darkColumns = 0,  .darkSkip = 0, .readOut = RowReadOut::RowQuads, .grid = ExposureGrid::RowWithColumns,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 0, .bkgGainShift = 18, .shutter = ShutterRow::AfterDarkRows},
    /* 11 Z10      */ {.darkColumns = 28, .darkSkip = 2, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::Row,
                       .marginNs = 0,    .quantum = QuantumRule::Halvings, .zQuantum = true,  .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 240, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRowsPlus, .shutterBand = true},
    /* 12 Z7       */ {.darkColumns = 16, .darkSkip = 1, .readOut = RowReadOut::RowPairs, .grid = ExposureGrid::Row,
                       .marginNs = 0,    .quantum = QuantumRule::Halvings, .zQuantum = true,  .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 240, .bkgGainShift = 16, .shutter = ShutterRow::RowPairsLess1, .shutterBand = true},
    /* 13 Z9       */ {.darkColumns = 32, .darkSkip = 3, .readOut = RowReadOut::RowPairs, .grid = ExposureGrid::Row,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = true,  .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = 240, .bkgGainShift = 16, .shutter = ShutterRow::RowPairsPlus3, .shutterBand = true},
    /* 14 Z16      */ {.darkColumns = 28, .darkSkip = 2, .readOut = RowReadOut::EveryRow, .grid = ExposureGrid::None,
                       .marginNs = 0,    .quantum = QuantumRule::None,     .zQuantum = false, .phaseByHalving = false, .periodMarginPct = 100.2,
                       .dcsOffset = kNoDcsOffset, .bkgGainShift = 16, .shutter = ShutterRow::AfterDarkRows},
};
// clang-format on
static_assert(std::size(kSensorTypes) == kSensorTypeCount);

// The row of a sensor type; an unknown code reads as no sensor (type 0).
constexpr const SensorTypeRow& SensorTypeRowOf(uint32_t type) {
    return kSensorTypes[type < kSensorTypeCount ? type : kSensorNone];
}

// The RowQuads sensor's row time: the register row time L grows by one step per
// 8 columns, less a fixed 188 steps.
inline constexpr int64_t kRowQuadsColumnsPerStep = 8;
inline constexpr int64_t kRowQuadsRowTimeOffset = 188;
constexpr int64_t RowQuadsRowTime(int64_t rowTime, int64_t width) {
    return rowTime + width / kRowQuadsColumnsPerStep - kRowQuadsRowTimeOffset;
}

// The Z-sensor capability of a camera with a Z product code: the J4 variant
// sensor when the firmware block's sub-variant is 0, the Z7 sensor on sub-model 0.
constexpr bool HasZSensorCapability(uint32_t sensorType, uint32_t subModel, uint32_t firmwareSubVariant) {
    return (sensorType == kSensorJ4Variant && firmwareSubVariant == 0) || (sensorType == kSensorZ7 && subModel == 0);
}
