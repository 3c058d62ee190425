// Operations whose layers are built separately: the memory card over camera
// registers (with the camera name and comment kept on it). Until that layer
// lands, each of these answers failure without touching the camera, so a caller
// never mistakes them for success.
#include "ports/common/cam_port.h"

bool CCamPort::WriteCameraName(const char*) { return false; }

bool CCamPort::ReadWriteCameraComment(uint32_t, void*) { return false; }

bool CCamPort::OpenFlashMemory(uint32_t, void*, uint32_t, uint32_t) { return false; }

bool CCamPort::CloseFlashMemory() { return false; }

bool CCamPort::ReadFlashMemorySize(uint32_t* megabytes) {
    if (megabytes) *megabytes = 0;
    return false;
}

bool CCamPort::WriteFlashMemoryBlocks(uint32_t, uint32_t, void*) { return false; }

bool CCamPort::ReadName(_QV_ENUMITEM*) { return false; }
