// A camera's traits: its model's row of the model table with the overrides that
// its identity selects, resolved once when the camera opens. Geometry, timing,
// read-out and plug-in code switch on these values, not on model codes.
#pragma once

#include <cstdint>

#include "camera/models/model_table.h"

// A camera's row of the model table with its overrides applied, and what
// identifies the camera. The columns are the row's own (ModelRow), so a new
// column is added once, in the table; only what overrides split in two (the
// binned width and height rows) or what no row holds (the register revision)
// is added here. A plain record: the camera object keeps one.
struct CameraTraits : ModelRow {
    CameraTraitsKey key;
    BinningRow binWidth = BinningRow::Other;   // row of the binned maximum width
    BinningRow binHeight = BinningRow::Other;  // row of the binned maximum height
    RegisterRevision revision = RegisterRevision::Later;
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
    CameraTraits t{ModelRowOf(key.model), key};
    t.readOut = Resolve(t.readOut, kReadOutOverrides, key);
    t.roiFamily = Resolve(t.roiFamily, kRoiFamilyOverrides, key);
    t.frame = Resolve(t.frame, kFrameOverrides, key);
    t.defaults = Resolve(t.defaults, kDefaultsOverrides, key);
    t.binWidth = Resolve(t.binning, kBinWidthOverrides, key);
    t.binHeight = Resolve(t.binning, kBinHeightOverrides, key);
    t.sensorType = SensorTypeOf(key);
    t.bayer = BayerPhaseOf(key);
    t.sensorBits = Resolve(t.sensorBits, kSensorBitsOverrides, key);
    t.boardTemperature = Resolve(t.boardTemperature, kBoardTemperatureOverrides, key);
    t.revision = Resolve(RegisterRevision::Later, kRevisionOverrides, key);
    t.withoutResizer = Resolve(t.withoutResizer, kWithoutResizerOverrides, key);
    t.depthFrames = Resolve(t.depthFrames, kDepthFramesOverrides, key);
    t.j3ByHdRoi = Resolve(t.j3ByHdRoi, kJ3ByHdRoiOverrides, key);
    t.settingsRoi = Resolve(t.settingsRoi, kSettingsRoiOverrides, key);
    t.dacWords = Resolve(t.dacWords, kDacWordsOverrides, key);
    t.resizeRoute = Resolve(t.resizeRoute, kResizeRouteOverrides, key);
    t.earlyQv3 = Resolve(t.earlyQv3, kEarlyQv3Overrides, key);
    t.adcTables = Resolve(t.adcTables, kAdcTablesOverrides, key);
    t.irigMarginPct = Resolve(t.irigMarginPct, kIrigMarginOverrides, key);
    t.sensorWord29 = Resolve(t.sensorWord29, kSensorWord29Overrides, key);
    t.aeGrid16 = Resolve(t.aeGrid16, kAeGrid16Overrides, key);
    t.line = Resolve(t.line, kLineOverrides, key);
    t.liveSecond = Resolve(t.liveSecond, kLiveSecondOverrides, key);
    t.rawDrop = Resolve(t.rawDrop, kRawDropOverrides, key);
    t.downloadBytes = Resolve(t.downloadBytes, kDownloadBytesOverrides, key);
    t.hdRoiMax = Resolve(t.hdRoiMax, kHdRoiMaxOverrides, key);
    t.noPlus = Resolve(t.noPlus, kNoPlusOverrides, key);
    t.noBinning = Resolve(t.noBinning, kNoBinningOverrides, key);
    t.recordMode0Grab = Resolve(t.recordMode0Grab, kRecordMode0GrabOverrides, key);
    t.syncOutOverrideHwVersion = Resolve(t.syncOutOverrideHwVersion, kSyncOutOverrideOverrides, key);
    t.toneGain = Resolve(t.toneGain, kToneGainOverrides, key);
    t.blocklessMerges = Resolve(t.blocklessMerges, kBlocklessMergesOverrides, key);
    t.lossDropsOverlay = Resolve(t.lossDropsOverlay, kLossDropsOverlayOverrides, key);
    t.stepRoi = Resolve(t.stepRoi, kStepRoiOverrides, key);
    t.jHost = Resolve(t.jHost, kJHostOverrides, key);
    t.jProcessed = Resolve(t.jProcessed, kJProcessedOverrides, key);
    t.jHeaderRows = Resolve(t.jHeaderRows, kJHeaderRowsOverrides, key);
    t.bkgPlan = Resolve(t.bkgPlan, kBkgPlanOverrides, key);
    t.sensitivity = Resolve(t.sensitivity, kSensitivityOverrides, key);
    t.j5OwnPeriods = Resolve(t.j5OwnPeriods, kJ5OwnPeriodsOverrides, key);
    return t;
}

// The rule group of a model code alone (ModelGroup::Other for unknown codes).
constexpr ModelGroup ModelGroupOf(uint32_t model) { return ModelRowOf(model).group; }

// ROI granularity of a model code (code 0's for unknown codes).
constexpr RoiSteps RoiStepsOf(uint32_t model) { return ModelRowOf(model).roiSteps; }

// Full sensor frame of a model code for the live buffer.
constexpr SensorFrame SensorFrameOf(uint32_t model) { return ModelRowOf(model).sensorFrame; }
