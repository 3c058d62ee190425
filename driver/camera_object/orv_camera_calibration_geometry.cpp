// The camera object's calibration geometry: how many frames of each kind its
// banks hold, their sizes and depth, its ADC offset rows and its native sensor
// size. The rules are free functions over the camera's view
// (calibration/calibration_layout.h); these wrap them with the camera's own
// processing level; and the ROI of the settings as the real sensor window.
#include "calibration/align_buffers.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_roi.h"
#include "driver/camera_object/orv_camera.h"

// Answers questions about calibration geometry by pairing a View() taken anew on each call with
// the camera's processing level and handing both to free functions, so an answer follows the
// camera's present state. The count and size queries change nothing. AlignPSCBuffers works on the
// banks in m_Cal, and SetOriginalROIForCalibration rewrites the camera file's settings, so sizes
// asked for before it may no longer hold afterwards.
uint32_t COrvCamera::BKGFramesNumber() const {
    const CameraView view = View();
    return CalibrationFrames({view, m_Sensor.m_nCamProcLevel}).backgrounds;
}

uint32_t COrvCamera::SinglePointPSCFramesNo() const {
    const CameraView view = View();
    return CalibrationFrames({view, m_Sensor.m_nCamProcLevel}).singlePoint;
}

uint32_t COrvCamera::MultiPointPSCFramesNo() const {
    const CameraView view = View();
    return CalibrationFrames({view, m_Sensor.m_nCamProcLevel}).multiPoint;
}

uint32_t COrvCamera::CalibrationBufferSize(uint32_t inBytes) const {
    const CameraView view = View();
    // The leading :: is needed: inside the class the bare name finds this member, not the free
    // function. Any nonzero inBytes counts as true, so 1 and 2 give the same size.
    return ::CalibrationBufferSize({view, m_Sensor.m_nCamProcLevel}, inBytes != 0);
}

uint32_t COrvCamera::CalibrationNativeBufferSize(uint32_t inBytes) const {
    const CameraView view = View();
    return ::CalibrationNativeBufferSize({view, m_Sensor.m_nCamProcLevel}, inBytes != 0);
}

uint32_t COrvCamera::CalibrationPixelDepth() const {
    const CameraView view = View();
    return ::CalibrationPixelDepth({view, m_Sensor.m_nCamProcLevel});
}

uint32_t COrvCamera::SupportPlusCalibration() const {
    const CameraView view = View();
    return SupportsPlusCalibration({view, m_Sensor.m_nCamProcLevel}) ? 1 : 0;
}

uint32_t COrvCamera::BKGRawBufferSize() const {
    const CameraView view = View();
    return BackgroundRawBufferSize({view, m_Sensor.m_nCamProcLevel});
}

uint32_t COrvCamera::ADCOffsetsCount() const {
    const CameraView view = View();
    return AdcOffsetsCount({view, m_Sensor.m_nCamProcLevel});
}

uint32_t COrvCamera::AdcOffsetRowBytes() const {
    const CameraView view = View();
    return ::AdcOffsetRowBytes({view, m_Sensor.m_nCamProcLevel});
}

uint32_t COrvCamera::NativeSensorWid() const {
    const CameraView view = View();
    return NativeSensorWidth({view, m_Sensor.m_nCamProcLevel});
}

uint32_t COrvCamera::NativeSensorHgt() const {
    const CameraView view = View();
    return NativeSensorHeight({view, m_Sensor.m_nCamProcLevel});
}

bool COrvCamera::AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group) {
    const CameraView view = View();
    const CalibrationView cal{view, m_Sensor.m_nCamProcLevel};
    const RowMargins margins = CalibrationRowMargins(cal, width, m_Acq.m_bCurCalAcquire != 0);
    // Margins, frame count and buffer size all come from the one cal, so they describe the same
    // processing level.
    return AlignCalibrationBuffers(m_Cal, kind, width, height, group, margins, CalibrationFrames(cal).multiPoint,
                                   ::CalibrationBufferSize(cal, false));
}

void COrvCamera::NativeRoiXY(uint32_t& x, uint32_t& y) const {
    // Without an origin x and y keep what the caller put there, so they must be set beforehand.
    if (const std::optional<RoiOrigin> origin = NativeRoiOrigin(View(), m_Settings.m_CamFile.Settings)) {
        x = origin->x;
        y = origin->y;
    }
}

void COrvCamera::SetOriginalROIForCalibration() {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS roi = file.Settings;
    const CalibrationGeometry geometry = ToCalibrationRoi(View(), roi);
    // The file keeps its old settings until the conversion has returned. The previous ROI is not
    // kept here; a caller that needs it again must copy it first.
    file.Settings = roi;
    // Presence is tested, not value: a present 0 is stored, an absent entry leaves its field
    // alone.
    if (geometry.maxWidth) file.nMaxWidth = *geometry.maxWidth;
    if (geometry.maxHeight) file.nMaxHeight = *geometry.maxHeight;
    if (geometry.darkRows) m_Sensor.m_nDarkRows = *geometry.darkRows;
    if (geometry.darkCols) m_Sensor.m_nDarkCols = *geometry.darkCols;
}
