// Driver parameters answered by the camera: each driver id maps to one camera
// parameter of Get Parameter, a few are answered by other commands or by the
// port's own counters.
#include "camera/camera_parameters.h"
#include "camera/models/model_table.h"
#include "ports/common/cam_port.h"

namespace {

// The Z-group cameras report their board temperatures through Read Temperature
// rather than as camera parameters.
bool IsTemperatureModel(uint32_t model) { return ModelRowOf(model).group == ModelGroup::Z; }

}  // namespace

bool CCamPort::GetPortParameter(QV_PARAM parameter, uint32_t* value) {
    if (value == nullptr) return false;
    switch (parameter) {
    case QVP_REC_SEGMENTS: return ReadRecordedSegmentCount(value);
    case QVP_STAT_SEGS_LO: *value = static_cast<uint32_t>(m_Stats.m_nSegsReceived); return true;
    case QVP_STAT_SEGS_HI: *value = static_cast<uint32_t>(m_Stats.m_nSegsReceived >> 32); return true;
    case QVP_STAT_RESENT_LO: *value = static_cast<uint32_t>(m_Stats.m_nSegsResent); return true;
    case QVP_STAT_RESENT_HI: *value = static_cast<uint32_t>(m_Stats.m_nSegsResent >> 32); return true;
    default: break;
    }
    if (IsTemperatureModel(m_Id.m_nModel) &&
        (parameter == QVP_BOARD_TEMP || parameter == QVP_TEMPERATURE1 || parameter == QVP_TEMPERATURE2)) {
        uint32_t first = 0, second = 0;
        if (!ReadTemperature(&first, &second)) return false;
        *value = parameter == QVP_TEMPERATURE2 ? second : first;
        return true;
    }
    const CameraParameterRow* row = CameraParameterRowOf(parameter);
    if (row == nullptr) return false;
    int read = 0;
    const bool ok = GetParameter(row->cameraParameter, read);
    *value = ok ? static_cast<uint32_t>(read) : 0;  // stored even when the camera did not answer
    return ok;
}

bool CCamPort::GetPortBrocParameter(QV_PARAM parameter, uint32_t* table) {
    const CameraParameterRow* row = CameraParameterRowOf(parameter);
    return row != nullptr && row->perSection && GetBrocParameter(row->cameraParameter, table);
}
