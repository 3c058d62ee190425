/*
 * Maps a camera's model code, refined by sub-model and sensor variant, to the selectors that other
 * code switches on. Values that depend on the code alone sit in a constant table indexed by it;
 * choices that may also need the sub-model are made by three switches, one per selector.
 * ResolveCameraTraits runs these lookups on one key and then adjusts the binning rows by sensor
 * variant. The small accessors read the table directly for callers that have only a model code.
 * Unknown codes are accepted throughout and end in fallback values, not errors.
 */
#include "camera/model_traits.h"

#include <iterator>

#include "camera/j6_periods.h"

namespace {

// Holds only what the model code alone decides. A value that varies with the sub-model can't be a
// column here and belongs in one of the switches below.
struct ModelRow {
    ModelGroup group;
    RoiSteps roiSteps;
    SensorFrame frame;
};

// The order is x, y, width, height: positions step by 16 columns and 8 rows, sizes by 4 columns
// and 8 rows. RoiStepsOf also returns this set for codes outside the table, so changing it changes
// them too.
constexpr RoiSteps kStepsQv{16, 8, 4, 8};
constexpr RoiSteps kStepsWide{32, 8, 32, 8};
// Position and size steps are equal, so windows fall on a grid of 512 x 144 blocks.
constexpr RoiSteps kStepsBn{512, 144, 512, 144};
constexpr RoiSteps kStepsPciX{16, 4, 16, 4};

// The zero size is the mark for "no frame", so a caller has to check for it before dividing by or
// subtracting from the dimensions.
constexpr SensorFrame kNoFrame{0, 0, 0, false};
constexpr SensorFrame kFrameZ9{1920, 1080, 32, false};
constexpr SensorFrame kFrame1024{1024, 1024, 32, false};
constexpr SensorFrame kFrameZ10{2560, 1608, 32, false};
constexpr SensorFrame kFrameZ7{1280, 864, 32, false};
// Same size as kFrameZ7, but the dark-column count of 0 is only a placeholder: the true flag tells
// the caller to use the camera's own count. kFrameTR9M relates to kFrameZ9 in the same way.
constexpr SensorFrame kFrameTR7M{1280, 864, 0, true};
constexpr SensorFrame kFrameTR9M{1920, 1080, 0, true};

// One row per model code.
constexpr ModelRow kModels[] = {
    /*  0 */ {.group = ModelGroup::Other, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  1 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  2 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  3 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  4 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsWide, .frame = kNoFrame},
    /*  5 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  6 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  7 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsQv, .frame = kNoFrame},
    /*  8 */ {.group = ModelGroup::RegisterWord, .roiSteps = kStepsWide, .frame = kNoFrame},
    /*  9 */ {.group = ModelGroup::J, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 10 */ {.group = ModelGroup::J, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 11 */ {.group = ModelGroup::J, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 12 */ {.group = ModelGroup::KF, .roiSteps = {32, 16, 32, 8}, .frame = kNoFrame},
    /* 13 */ {.group = ModelGroup::KF, .roiSteps = {32, 16, 16, 8}, .frame = kNoFrame},
    /* 14 */ {.group = ModelGroup::KF, .roiSteps = {32, 16, 16, 4}, .frame = kNoFrame},
    /* 15 */ {.group = ModelGroup::BN, .roiSteps = kStepsBn, .frame = kNoFrame},
    /* 16 */ {.group = ModelGroup::BN, .roiSteps = kStepsBn, .frame = kNoFrame},
    /* 17 */ {.group = ModelGroup::BN, .roiSteps = kStepsBn, .frame = kNoFrame},
    /* 18 */ {.group = ModelGroup::P, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 19 */ {.group = ModelGroup::P, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 20 */ {.group = ModelGroup::P, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 21 */ {.group = ModelGroup::J, .roiSteps = {32, 8, 16, 8}, .frame = kNoFrame},
    /* 22 */ {.group = ModelGroup::J, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 23 */ {.group = ModelGroup::P, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 24 */ {.group = ModelGroup::J, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 25 */ {.group = ModelGroup::P, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 26 */ {.group = ModelGroup::J, .roiSteps = kStepsWide, .frame = kNoFrame},
    /* 27 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ9},
    /* 28 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrame1024},
    /* 29 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = {2336, 1728, 32, false}},
    /* 30 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ10},
    /* 31 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ7},
    /* 32 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrame1024},
    /* 33 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrame1024},
    /* 34 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ7},
    /* 35 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ7},
    /* 36 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ10},
    /* 37 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameTR7M},
    /* 38 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameZ9},
    /* 39 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = {4704, 3456, 32, false}},
    /* 40 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrame1024},
    /* 41 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameTR7M},
    /* 42 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameTR9M},
    /* 43 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameTR9M},
    /* 44 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameTR7M},
    /* 45 */ {.group = ModelGroup::Z, .roiSteps = kStepsWide, .frame = kFrameTR9M},
    /* 46 */ {.group = ModelGroup::PciX, .roiSteps = kStepsPciX, .frame = kNoFrame},
    /* 47 */ {.group = ModelGroup::PciX, .roiSteps = kStepsPciX, .frame = kNoFrame},
};
// The array takes its length from its initialisers, so a missing or extra row stops the build
// here. Only the count is checked: a row's position is its model code, and two swapped rows would
// still compile.
static_assert(std::size(kModels) == kModelCount);

// These six codes are the same ones whose kModels frame sets ownDarkColumns; keep the two in step
// when adding a code.
constexpr bool IsTrMini(uint32_t model) { return model == 37 || (model >= 41 && model <= 45); }

// None is a valid answer, not an error. Code 43, for example, has a TR9M frame and counts as TR
// mini, yet falls to the default here, so trMini doesn't imply a resizing family.
RoiFamily RoiFamilyOf(uint32_t model, uint32_t subModel) {
    switch (model) {
    case 21: return RoiFamily::J6;
    case 9:
        if (subModel == 0 || subModel == 3) return RoiFamily::J3;
        if (subModel == 1 || subModel == 2) return RoiFamily::J3S;
        return RoiFamily::None;
    // Splits at the same point as DefaultsRowOf: sub-model 2 gives J3 here and P3 there, sub-model
    // 3 gives J3S in both.
    case 18: return subModel <= 2 ? RoiFamily::J3 : RoiFamily::J3S;
    case 40: return RoiFamily::J3S;
    case 24:
    case 25:
    case 32: return RoiFamily::J8;
    case 22:
    case 23: return RoiFamily::J7;
    case 11:
    case 20: return RoiFamily::P5;
    case 29: return subModel == 0 ? RoiFamily::P5 : RoiFamily::Z5;
    case 10:
    case 19:
    case 28:
    case 33: return RoiFamily::J4;
    case 30: return subModel <= 4 ? RoiFamily::J10 : RoiFamily::None;
    case 31: return RoiFamily::Z7;
    case 34:
    case 35: return RoiFamily::TR7;
    case 37:
    case 41:
    case 44: return RoiFamily::TR7M;
    case 27: return RoiFamily::Z9;
    case 42:
    case 45: return RoiFamily::TR9M;
    default: return RoiFamily::None;
    }
}

// Groups codes differently from the other two switches, so a new model needs its own decision in
// each.
DefaultsRow DefaultsRowOf(uint32_t model, uint32_t subModel) {
    switch (model) {
    case 2: return DefaultsRow::Qv4;
    case 3: return DefaultsRow::Qv5;
    case 5: return DefaultsRow::Qv7;
    case 4: return DefaultsRow::Qv6;
    case 6: return DefaultsRow::D3;
    case 8: return DefaultsRow::D5;
    case 9:
        if (subModel == 0) return DefaultsRow::J3;
        if (subModel == 3) return DefaultsRow::J3Hd;
        // Takes sub-models 1 and 2 and also 4 and above, although RoiFamilyOf returns None from 4
        // upwards.
        return DefaultsRow::J3Sub;
    case 10: return DefaultsRow::J4;
    case 11:
    case 20: return DefaultsRow::P5;
    case 12: return DefaultsRow::KF12;
    case 13: return DefaultsRow::KF13;
    case 14: return DefaultsRow::KF14;
    case 15:
    case 16:
    case 17: return DefaultsRow::BN;
    case 18: return subModel > 2 ? DefaultsRow::J3S : DefaultsRow::P3;
    case 40: return DefaultsRow::J3S;
    case 19:
    case 28:
    case 33: return DefaultsRow::P4;
    case 21: return DefaultsRow::J6;
    case 22:
    case 23: return DefaultsRow::J7;
    case 24:
    case 25:
    case 32: return DefaultsRow::J8;
    case 26: return DefaultsRow::J10;
    // Only sub-model 5 is singled out. Sub-model 6 therefore gets the J10 row here while its ROI
    // family is None.
    case 30: return subModel == 5 ? DefaultsRow::J10Fixed : DefaultsRow::J10;
    case 36: return DefaultsRow::J10Fixed;
    case 27: return DefaultsRow::Z9;
    case 38: return DefaultsRow::Z9Fixed;
    case 42:
    case 45: return DefaultsRow::TR9M;
    case 43: return DefaultsRow::TR9MH;
    case 29: return subModel == 0 ? DefaultsRow::Z5P5 : DefaultsRow::Z5;
    case 31: return DefaultsRow::Z7;
    case 34:
    case 35: return DefaultsRow::TR7;
    case 37:
    case 41:
    case 44: return DefaultsRow::TR7M;
    case 39: return DefaultsRow::Z16;
    case 46: return DefaultsRow::W7;
    case 47: return DefaultsRow::W14;
    // A code added to kModels without a case above lands here silently, because the size check on
    // the table doesn't cover the switches.
    default: return DefaultsRow::Qv3;  // 0, 1, 7 and unknown codes
    }
}

// Returns one row for both dimensions. For codes 10, 24 and 25 the J4 result is provisional, since
// ResolveCameraTraits may replace it separately for width and height.
BinningRow BinningRowOf(uint32_t model, uint32_t subModel) {
    switch (model) {
    case 2: return BinningRow::Qv4;
    case 4:
    case 11:
    case 20: return BinningRow::P5;
    case 29: return subModel == 0 ? BinningRow::P5 : BinningRow::Z5;
    case 8: return BinningRow::D5;
    case 9:
    case 18:
    case 40: return BinningRow::J3;
    case 10:
    case 24:
    case 25: return BinningRow::J4;
    case 19:
    case 28:
    case 33: return BinningRow::P4;
    case 12:
    case 21: return BinningRow::KF12;
    case 13: return BinningRow::KF13;
    case 14: return BinningRow::KF14;
    case 15:
    case 16:
    case 17: return BinningRow::BN;
    case 22:
    case 23: return BinningRow::J7;
    case 27:
    case 42:
    case 45:
    case 47: return BinningRow::Z9;
    case 30: return subModel == 5 ? BinningRow::J10Fixed : BinningRow::J10;
    case 36: return BinningRow::J10Fixed;
    case 31: return BinningRow::Z7;
    case 32: return BinningRow::Z8;
    case 34:
    case 35:
    case 37:
    case 41:
    case 44: return BinningRow::TR7;
    case 38:
    case 43: return BinningRow::Z9Fixed;
    case 39: return BinningRow::Z16;
    case 46: return BinningRow::W7;
    default: return BinningRow::Other;
    }
}

}  // namespace

// The bound is tested before indexing. As the code is unsigned, a negative number converted to it
// becomes very large and also takes the fallback.
ModelGroup ModelGroupOf(uint32_t model) { return model < kModelCount ? kModels[model].group : ModelGroup::Other; }

RoiSteps RoiStepsOf(uint32_t model) {
    // Code 0 shares the defaults of unknown codes.
    return model < kModelCount ? kModels[model].roiSteps : kStepsQv;
}

SensorFrame SensorFrameOf(uint32_t model) { return model < kModelCount ? kModels[model].frame : kNoFrame; }

// The result depends on the key alone, so a changed key needs a new call. The hardware revision
// and generation are carried along in the stored key but influence none of the selectors chosen
// here.
CameraTraits ResolveCameraTraits(const CameraTraitsKey& key) {
    CameraTraits traits;
    traits.key = key;
    traits.group = ModelGroupOf(key.model);
    traits.roiFamily = RoiFamilyOf(key.model, key.subModel);
    traits.trMini = IsTrMini(key.model);
    traits.defaults = DefaultsRowOf(key.model, key.subModel);
    traits.binWidth = traits.binHeight = BinningRowOf(key.model, key.subModel);
    // The span doesn't own its elements, so the periods must outlive each copy of the traits. Only
    // model 21 resolves to J6; for others the span stays empty.
    if (traits.roiFamily == RoiFamily::J6) traits.j6Periods = J6StandardPeriods();
    // Both dimensions are settled under this single test because the width row it reads is
    // overwritten inside. With variant 1 the width becomes P4, so a second, separate test for the
    // height would no longer match.
    if (traits.binWidth == BinningRow::J4) {
        // Codes 10, 24 and 25 take the 1024-wide column only without a sensor
        // variant, and the 1024-high column only with a variant below 2.
        traits.binWidth = key.sensorVariant == 0 ? BinningRow::J4 : BinningRow::P4;
        // Variant 0 gives J4 for width and height, variant 1 gives P4 by J4, and variant 2 or more
        // gives P4 for both.
        traits.binHeight = key.sensorVariant < 2 ? BinningRow::J4 : BinningRow::P4;
    }
    return traits;
}
