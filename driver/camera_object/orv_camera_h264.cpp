// The camera object's H.264 entry points, over the driver's decoder
// (imaging/decompress/h264.h).
#include "driver/camera_object/orv_camera.h"
#include "imaging/decompress/h264.h"

void COrvCamera::QuitH264Decoder() { ::QuitH264Decoder(); }

int COrvCamera::IsH264DecoderAvailable() { return ::IsH264DecoderAvailable(); }

bool COrvCamera::DecompressH264(uint8_t* out, const uint8_t* in, uint32_t length, uint32_t width, uint32_t height) {
    return ::DecompressH264(out, in, length, width, height);
}
