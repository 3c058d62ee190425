// STAND-INS. The camera operations below are called by Open, Attach and the
// request queue and built elsewhere: until each one's own file lands, it
// answers here, with its final name and signature. A stand-in does nothing
// with the camera: it answers QV_ERR_NOT_SUPPORTED where the operation gives
// a result code, and leaves every output as it was otherwise. Delete each
// definition when the real one arrives.
#include "camera/motor_lens.h"
#include "driver/camera_object/orv_camera.h"

// Reading and changing parameters: the settings refresh.
QV_ERROR COrvCamera::RefreshSettings(_CAMERA_SETTINGS*) { return QV_ERR_NOT_SUPPORTED; }

// Acquisition control and camera state.
QV_ERROR COrvCamera::CameraAvailable(uint32_t*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::CameraStop(int) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::CameraRecord(_CAMERA_FILE*, int64_t, uint32_t, uint32_t, uint32_t) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::CameraWait(uint32_t) { return QV_ERR_NOT_SUPPORTED; }

// Auto-exposure and motion-trigger windows: nothing programmed.
QV_ERROR COrvCamera::CameraWriteAERegisters() { return QV_ERR_NOT_SUPPORTED; }

// Settings and user data in camera flash: not opened.
uint32_t COrvCamera::OpenFlashMemory() { return 0; }

// The in-camera SSD recorder: no write speed known.
uint32_t COrvCamera::CalculateSSDSpeed() { return 0; }
void COrvCamera::PrintSSDTrace(uint32_t, uint32_t) {}

// Information items.
QV_ERROR COrvCamera::GetInfo(QV_INFO, uint32_t*, uint32_t*) { return QV_ERR_NOT_SUPPORTED; }

// Settings read back from the camera.
QV_ERROR COrvCamera::GetSettingsFromCamera(_CAMERA_SETTINGS*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::ReadSettingsFromFlash(_CAMERA_SETTINGS*) { return QV_ERR_NOT_SUPPORTED; }

// Auto-exposure and motion-trigger windows: the motion trigger is not started.
void COrvCamera::SetMTConfigurationAndStart(_CAMERA_SETTINGS*) {}

// Raw mode of the settings read-back: the processing stays as it is.
QV_ERROR COrvCamera::EnableRawMode(int, int, int) { return QV_ERR_NOT_SUPPORTED; }

// Calibration buffers: no background buffer size known.
uint32_t COrvCamera::BKGRawBufferSize() { return 0; }

// The merge of double-exposure pairs: the first image stays as it is.
void COrvCamera::GenerateXEDRImage(uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t) {}

// Calibration buffers: no ADC offset tables.
uint32_t COrvCamera::ADCOffsetsCount() { return 0; }

// Frame decoding.
void COrvCamera::QuitH264Decoder() {}

// Colour tables of the driver: the matrix and tone table stay as they are.
void COrvCamera::InitMatrixTables() {}

// The motorised lens: no lens identified.
void CMotorLens::InitInfo(CXPort*, bool, bool) {}
void CMotorLens::InitParameters(CXPort*) {}
