// A camera's traits: its model's row of the model table with the overrides that
// its identity selects, resolved once when the camera opens. Geometry, timing,
// read-out and plug-in code switch on these values, not on model codes.
#pragma once

#include <cstdint>

#include "camera/models/model_table.h"

// The columns of ModelRow (see there) as they hold for one camera, and what
// identifies it. A plain record: the camera object keeps one.
struct CameraTraits {
    CameraTraitsKey key;
    ModelGroup group = ModelGroup::Other;
    PortFamily port = PortFamily::Other;
    ReadOutVariant readOut = ReadOutVariant::Others;
    RoiFamily roiFamily = RoiFamily::None;
    FrameFamily frame = FrameFamily::Other;
    DefaultsRow defaults = DefaultsRow::Qv3;
    BinningRow binWidth = BinningRow::Other;   // row of the binned maximum width
    BinningRow binHeight = BinningRow::Other;  // row of the binned maximum height
    RateRule rates = RateRule::None;
    LiveBuffer liveBuffer = LiveBuffer::Frames2;
    uint32_t sensorType = kSensorNone;
    uint32_t bayer = BAYER_GRBG;
    uint32_t sensorBits = 10;
    BoardTemperature boardTemperature = BoardTemperature::None;
    TimingRule timing = TimingRule::Standard;
    RegisterRevision revision = RegisterRevision::Later;
    RoiSteps roiSteps = {16, 8, 4, 8};
    SensorFrame sensorFrame = {0, 0, 0, false};
    bool trMini = false;
    bool withoutResizer = false;
    bool trmhVariant = false;
    bool selectableClock = false;
    bool irigSyncOffset = false;
    bool rateRowMargins = false;
    bool depthFrames = false;
    bool j3ByHdRoi = false;
    bool expMode2Word = false;
    TextRate textRate = {0, 0};
    uint32_t pciXRateFactor = 0;
    uint32_t trFrameRate = 0;
    friend constexpr bool operator==(const CameraTraits&, const CameraTraits&) = default;
};

// Sensor type code (QVI_SENSOR_TYPE) of a camera.
constexpr uint32_t SensorTypeOf(const CameraTraitsKey& key) {
    return Resolve(ModelRowOf(key.model).sensorType, models::kSensorTypeOverrides, key);
}

// Bayer phase of a camera's enumeration record (a BAYER_* code).
constexpr uint32_t BayerPhaseOf(const CameraTraitsKey& key) {
    return Resolve(ModelRowOf(key.model).bayer, models::kBayerOverrides, key);
}

constexpr CameraTraits ResolveCameraTraits(const CameraTraitsKey& key) {
    using namespace models;
    const ModelRow& row = ModelRowOf(key.model);
    return CameraTraits{
        .key = key,
        .group = row.group,
        .port = row.port,
        .readOut = Resolve(row.readOut, kReadOutOverrides, key),
        .roiFamily = Resolve(row.roiFamily, kRoiFamilyOverrides, key),
        .frame = Resolve(row.frame, kFrameOverrides, key),
        .defaults = Resolve(row.defaults, kDefaultsOverrides, key),
        .binWidth = Resolve(row.binning, kBinWidthOverrides, key),
        .binHeight = Resolve(row.binning, kBinHeightOverrides, key),
        .rates = row.rates,
        .liveBuffer = row.liveBuffer,
        .sensorType = SensorTypeOf(key),
        .bayer = BayerPhaseOf(key),
        .sensorBits = Resolve(row.sensorBits, kSensorBitsOverrides, key),
        .boardTemperature = Resolve(row.boardTemperature, kBoardTemperatureOverrides, key),
        .timing = row.timing,
        .revision = Resolve(RegisterRevision::Later, kRevisionOverrides, key),
        .roiSteps = row.roiSteps,
        .sensorFrame = row.sensorFrame,
        .trMini = row.trMini,
        .withoutResizer = Resolve(row.withoutResizer, kWithoutResizerOverrides, key),
        .trmhVariant = row.trmhVariant,
        .selectableClock = row.selectableClock,
        .irigSyncOffset = row.irigSyncOffset,
        .rateRowMargins = row.rateRowMargins,
        .depthFrames = Resolve(row.depthFrames, kDepthFramesOverrides, key),
        .j3ByHdRoi = Resolve(row.j3ByHdRoi, kJ3ByHdRoiOverrides, key),
        .expMode2Word = row.expMode2Word,
        .textRate = row.textRate,
        .pciXRateFactor = row.pciXRateFactor,
        .trFrameRate = row.trFrameRate,
    };
}

// The rule group of a model code alone (ModelGroup::Other for unknown codes).
constexpr ModelGroup ModelGroupOf(uint32_t model) { return ModelRowOf(model).group; }

// ROI granularity of a model code (code 0's for unknown codes).
constexpr RoiSteps RoiStepsOf(uint32_t model) { return ModelRowOf(model).roiSteps; }

// Full sensor frame of a model code for the live buffer.
constexpr SensorFrame SensorFrameOf(uint32_t model) { return ModelRowOf(model).sensorFrame; }
