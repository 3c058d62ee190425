// The border block of the last KF or BN frame read, for QvReadBorderData.
#include "driver/camera_object/orv_camera.h"

QV_ERROR COrvCamera::ReadBorderData(void* buffer, uint32_t size) {
    if (m_Sensor.m_Traits.readOut != ReadOutVariant::KF) return QV_ERR_NOT_SUPPORTED;  // only these frames carry one
    if (buffer == nullptr) return QV_ERR_BAD_PARAMETER;
    m_LastFrame.m_Border.CopyTo(buffer, size);
    return QV_ERR_NONE;
}
