// The camera object's side of the settings record's attributes and repairs:
// the rules read what the object knows (driver/settings_attributes.h).
#include <cstring>

#include "driver/camera_object/orv_camera.h"

// The lens limits come from the object's own lens state, not from a settings record, so they are
// the same whichever record a caller asks about.
AttributeCamera COrvCamera::AttributeView(const CameraView& view) const {
    return {
        .cam = view,
        .defaults = m_Settings.m_DefSettings,
        .lens = {.focusMin = static_cast<uint32_t>(m_Lens.m_nFocusMin),
                 .focusMax = static_cast<uint32_t>(m_Lens.m_nFocusMax),
                 .apertureMin = static_cast<uint32_t>(m_Lens.m_nApertureMin),
                 .apertureMax = static_cast<uint32_t>(m_Lens.m_nApertureMax),
                 .focalMin = static_cast<uint32_t>(m_Lens.m_nFocalMin),
                 .focalMax = static_cast<uint32_t>(m_Lens.m_nFocalMax)},
    };
}

// Null settings ask about the camera's current record. The query can also write: clearing the
// default threshold changes the shared defaults, which GetDefaultSettings then hands out.
uint32_t COrvCamera::GetParameterAttribute(_CAMERA_SETTINGS* settings, QV_PARAM id, QV_ATTRIBUTE attribute,
                                           uint32_t* value) {
    const CameraView view = View();
    const auto attributes =
        ParameterAttributesOf(AttributeView(view), settings != nullptr ? *settings : m_Settings.m_CamFile.Settings, id);
    // An unsupported parameter is reported first, even when value is null; both error returns
    // leave value unwritten.
    if (!attributes) return QV_ERR_NOT_SUPPORTED;
    if (attribute > QVA_DEFAULT || value == nullptr) return QV_ERR_BAD_PARAMETER;
    // Where the camera interpolates colours by itself its default threshold means nothing.
    if (id == QVP_CI_THR && attributes->absent) m_Settings.m_DefSettings.nCiThr = 0;
    *value = attributes->Of(attribute);
    return QV_ERR_NONE;
}

// Copies the whole record without looking at anything already in it, so the caller must provide a
// full _CAMERA_SETTINGS.
uint32_t COrvCamera::GetDefaultSettings(_CAMERA_SETTINGS* settings) {
    if (settings == nullptr) return QV_ERR_BAD_PARAMETER;
    std::memcpy(settings, &m_Settings.m_DefSettings, sizeof *settings);
    return QV_ERR_NONE;
}

// Level is both input and result; for a camera the rule does not cover it stays as passed.
void COrvCamera::FixTNK(uint32_t newFormat, uint32_t oldFormat, uint32_t& level) {
    if (KeepsNoiseLevelAcrossFormats(View()))
        ::FixTNK(newFormat, oldFormat, level, m_Settings.m_RawModeSave.nDynamicNr);
}
