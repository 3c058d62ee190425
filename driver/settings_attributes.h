// The attributes of every parameter id (minimum, maximum, read-only, default)
// for one camera, and the small repairs of a settings record: the gamma words
// and the noise-reduction level kept across a change of image format. All are
// computations over what the camera object knows, testable without a port;
// the camera object's methods wrap them.
#pragma once

#include <cstdint>
#include <optional>

#include "QvTypes.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"

// The motorised lens's limits, as the lens state holds them.
struct LensLimits {
    uint32_t focusMin = 0, focusMax = 0;
    uint32_t apertureMin = 0, apertureMax = 0;
    uint32_t focalMin = 0, focalMax = 0;
};

// What the attribute rules read of a camera: identity, traits, sensor constants
// and firmware block through the view, its default record and its lens.
struct AttributeCamera {
    const CameraView& cam;
    const _CAMERA_SETTINGS& defaults;
    LensLimits lens;
};

struct ParameterAttributes {
    uint32_t min = 0, max = 0, readOnly = 0, def = 0;
    bool absent = false;  // the camera lacks the parameter: all four are 0

    uint32_t Of(QV_ATTRIBUTE attribute) const;  // attribute 0-3
};

// The attributes of `id` for the camera; `record` is the record asked about
// (the auto-exposure limits follow its period). Nothing for an id the driver
// does not list.
std::optional<ParameterAttributes> ParameterAttributesOf(const AttributeCamera& camera, const _CAMERA_SETTINGS& record,
                                                         QV_PARAM id);

// The smallest compression ratio in percent the camera takes: 100 where it
// cannot compress.
uint32_t ComputeMinCmpRatio(const CameraView& cam);

// Repairs the gamma word (two gammas x 10) and the gamma-level word (two
// levels) of a record: gammas outside 1..40 reset both words; levels that are
// 0, above 1023 or crossed reset the level word.
void FixGammaValues(uint32_t& gammaWord, uint32_t& levelWord);

// The one camera variant whose dynamic noise reduction must be off for grey
// formats: FixTNK acts only there.
bool KeepsNoiseLevelAcrossFormats(const CameraView& cam);

// FixTNK on that variant: going from a colour to a grey format saves the
// level in `saved` and clears it; going back restores it. Other pairs change
// nothing.
void FixTNK(uint32_t newFormat, uint32_t oldFormat, uint32_t& level, uint32_t& saved);
