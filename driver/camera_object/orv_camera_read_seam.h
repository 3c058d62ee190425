// Where a test stands in for the camera under the recorded-memory operations:
// every frame read they make (with the arguments they give CameraReadData) and
// their availability check go to the test's functions instead, which log them
// and answer. Unset in the product: the reads go to CameraReadData and the check
// to CameraAvailable.
#pragma once

#include <cstdint>

#include "QvTypes.h"
#include "camera/camera_file.h"

struct FrameReadCall {
    _CAMERA_FILE* file;
    int64_t address;
    void* buffer;
    int32_t pairIndex, mode1, mode2, flags, timeoutMs, frameIndex;
};

struct FrameReadSeam {
    void* context = nullptr;
    QV_ERROR (*read)(void* context, const FrameReadCall& call) = nullptr;
    QV_ERROR (*available)(void* context) = nullptr;
};
