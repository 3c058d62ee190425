// The state enumeration asks of an open camera.
#include "driver/cam_finder.h"
#include "driver/orv_camera.h"

// Until the camera object reports its acquisition state, a camera that opened
// counts as idle and one that did not as having no state.
uint32_t OpenCameraState(COrvCamera& camera) { return camera.IsOpen() ? QV_STATE_IDLE : QV_STATE_NONE; }
