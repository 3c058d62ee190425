// Camera families. A camera's traits are resolved once from its identity (model
// code, sub-model, sensor variant, hardware revision, generation); geometry,
// timing and read-out code then switch on the family and the table selectors
// instead of on lists of model codes.
#pragma once

#include <cstdint>
#include <span>

// Model codes 0..47; a code of 48 or more takes the defaults of code 0.
constexpr uint32_t kModelCount = 48;

// Which command set and rule group a model follows.
enum class ModelGroup : uint8_t {
    Other,         // 0 and unknown codes: the QV3-class defaults
    RegisterWord,  // 1-8: settings written as sensor register words
    J,             // 9, 10, 11, 21, 22, 24, 26
    P,             // 18, 19, 20, 23, 25
    Z,             // 27-45 (the TR-M models 37 and 41-45 among them)
    KF,            // 12-14, text protocol
    BN,            // 15-17, text protocol
    PciX,          // 46, 47
};

// The sensor family whose conversions between output (resized) and sensor (real)
// coordinates serve the model; None where sizes are never converted.
enum class RoiFamily : uint8_t {
    None,
    J6,    // 21: predefined windows
    J3,    // 9 with sub-model 0 or 3, 18 with sub-model 0-2: windows by index
    J8,    // 24, 25, 32: output class and zoom index
    J7,    // 22, 23: as J8 with the 1920-wide classes
    P5,    // 11, 20, 29 with sub-model 0: windows by index
    J3S,   // 9 with sub-model 1-2, 18 with sub-model above 2, 40: ratio 128/101
    J4,    // 10, 19, 28, 33: about 2 % resizer margin
    Z5,    // 29 with another sub-model: ratio 120/69, windows by index
    J10,   // 30 with sub-model 0-4: ratio 15/10, windows by index
    Z7,    // 31: ratio 15/10
    TR7,   // 34, 35: ratio 45/38
    TR7M,  // 37, 41, 44: TR7 with the mini height rule
    Z9,    // 27: ratio 4/3
    TR9M,  // 42, 45: Z9 with extra margins
};

// Rows of the per-model defaults table (sensor_defaults.cpp), one per line of the
// defaults table; lines whose maximum size depends on the code or the sub-model
// are split so that a row holds plain values.
enum class DefaultsRow : uint8_t {
    Qv3,       // 0, 1, 7, 48 and above
    Qv4,       // 2
    Qv5,       // 3
    Qv7,       // 5
    Qv6,       // 4
    D3,        // 6
    D5,        // 8
    J3,        // 9 with sub-model 0
    J3Hd,      // 9 with sub-model 3
    J3Sub,     // 9 with another sub-model
    J4,        // 10
    P5,        // 11, 20
    KF12,      // 12
    KF13,      // 13
    KF14,      // 14
    BN,        // 15-17
    J3S,       // 18 with sub-model above 2, 40
    P3,        // 18 with sub-model 0-2
    P4,        // 19, 28, 33
    J6,        // 21
    J7,        // 22, 23
    J8,        // 24, 25, 32
    J10,       // 26, 30 with sub-model other than 5
    J10Fixed,  // 30 with sub-model 5, 36: never resized
    Z9,        // 27
    Z9Fixed,   // 38: never resized
    TR9M,      // 42, 45
    TR9MH,     // 43: never resized
    Z5,        // 29 with sub-model other than 0
    Z5P5,      // 29 with sub-model 0
    Z7,        // 31
    TR7,       // 34, 35
    TR7M,      // 37, 41, 44
    Z16,       // 39
    W7,        // 46
    W14,       // 47
    Count
};

// Rows of the maximum-size-after-binning table (sensor_constants.cpp).
enum class BinningRow : uint8_t {
    Qv4,       // 2
    P5,        // 4, 11, 20, 29 with sub-model 0
    D5,        // 8
    J3,        // 9, 18, 40
    J4,        // 10, 24, 25 (per dimension, see CameraTraits)
    P4,        // 19, 28, 33, and 10, 24, 25 otherwise
    KF12,      // 12, 21
    KF13,      // 13
    KF14,      // 14
    BN,        // 15-17
    J7,        // 22, 23
    Z9,        // 27, 42, 45, 47
    Z5,        // 29 with another sub-model
    J10,       // 30 with sub-model other than 5
    J10Fixed,  // 36, 30 with sub-model 5
    Z7,        // 31
    Z8,        // 32
    TR7,       // 34, 35, 37, 41, 44
    Z9Fixed,   // 38, 43
    Z16,       // 39
    W7,        // 46
    Other,     // 0, 1, 3, 5, 6, 7, 26 and unknown codes
    Count
};

// What identifies a camera's traits.
struct CameraTraitsKey {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t sensorVariant = 0;  // camera file word nSensorVariant
    uint32_t hwRevision = 0;
    bool newGen = false;
};

struct CameraTraits {
    CameraTraitsKey key;
    ModelGroup group = ModelGroup::Other;
    RoiFamily roiFamily = RoiFamily::None;
    bool trMini = false;  // TR-M models 37, 41-45
    DefaultsRow defaults = DefaultsRow::Qv3;
    BinningRow binWidth = BinningRow::Other;   // row of the binned maximum width
    BinningRow binHeight = BinningRow::Other;  // row of the binned maximum height
    // The J6 camera's own predefined periods (three per window class, in ns);
    // empty for other models.
    std::span<const int32_t> j6Periods{};
};

CameraTraits ResolveCameraTraits(const CameraTraitsKey& key);

// The rule group of a model code alone (ModelGroup::Other for unknown codes).
ModelGroup ModelGroupOf(uint32_t model);

// ROI granularity of a model: position and size steps.
struct RoiSteps {
    uint32_t x, y, width, height;
};
RoiSteps RoiStepsOf(uint32_t model);

// Full sensor frame of the live-buffer computation: width, height and dark
// columns per row; 0 x 0 when the model has none.
struct SensorFrame {
    uint32_t width, height, darkColumns;
    bool ownDarkColumns;  // the camera's own dark-column count replaces darkColumns
};
SensorFrame SensorFrameOf(uint32_t model);
