#include "driver/orv_camera.h"

COrvCamera::COrvCamera() = default;
COrvCamera::~COrvCamera() = default;
