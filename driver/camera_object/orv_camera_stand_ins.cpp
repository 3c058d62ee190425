// STAND-INS. The camera operations below are called by Open, Attach and the
// request queue and built elsewhere: until each one's own file lands, it
// answers here, with its final name and signature. A stand-in does nothing
// with the camera: it answers QV_ERR_NOT_SUPPORTED where the operation gives
// a result code, and leaves every output as it was otherwise. Delete each
// definition when the real one arrives.
#include "driver/camera_object/orv_camera.h"

// Acquisition control and camera state.
QV_ERROR COrvCamera::CameraAvailable(uint32_t*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::CameraStop(int) { return QV_ERR_NOT_SUPPORTED; }

// Frame sizes and memory capacity.
QV_ERROR COrvCamera::CameraMemorySize(int64_t&) { return QV_ERR_NOT_SUPPORTED; }

// Auto-exposure and motion-trigger windows: nothing programmed.
QV_ERROR COrvCamera::CameraWriteAERegisters() { return QV_ERR_NOT_SUPPORTED; }

// Settings and user data in camera flash: not opened.
uint32_t COrvCamera::OpenFlashMemory() { return 0; }

// The in-camera SSD recorder: no write speed known.
uint32_t COrvCamera::CalculateSSDSpeed() { return 0; }
void COrvCamera::PrintSSDTrace(uint32_t, uint32_t) {}

// Settings read back from the camera.
QV_ERROR COrvCamera::GetSettingsFromCamera(_CAMERA_SETTINGS*) { return QV_ERR_NOT_SUPPORTED; }
QV_ERROR COrvCamera::ReadSettingsFromFlash(_CAMERA_SETTINGS*) { return QV_ERR_NOT_SUPPORTED; }

// Recorded memory access.
QV_ERROR COrvCamera::SynchGrab(QV_FRAME*, uint32_t) { return QV_ERR_NOT_SUPPORTED; }

// Calibration buffers: no ADC offset tables.
uint32_t COrvCamera::ADCOffsetsCount() { return 0; }

// Frame decoding.
void COrvCamera::QuitH264Decoder() {}

// Colour tables of the driver: the matrix and tone table stay as they are.
void COrvCamera::InitMatrixTables() {}

// Auto-exposure and motion-trigger windows: the windows stay as they are, nothing measured.
void COrvCamera::CheckAEParameters(_CAMERA_SETTINGS*) {}
void COrvCamera::CheckMTParameters(_CAMERA_SETTINGS*) {}
uint32_t COrvCamera::CalculateAECurrentLuma() { return 0; }
uint32_t COrvCamera::ReadAECurrentExposure() { return 0; }

// Settings from the camera, raw mode and resizer choice: the record stays as it is.
void COrvCamera::SetResizerFlag(_CAMERA_SETTINGS*) {}

// The in-camera SSD recorder and step programs: nothing known.
uint32_t COrvCamera::GetMissionItem(int) { return 0; }
uint32_t COrvCamera::ComputeDiskWriteProgress(_CAMERA_SETTINGS*) { return 0; }

// Calibration buffers: the multi-point buffers stay as they are.
void COrvCamera::AllocAndResetMultiPSCBuffers(int, int, int) {}

// Frame decoding: no H.264 decoder (the decoder's own answer too).
int COrvCamera::IsH264DecoderAvailable() { return 0; }
