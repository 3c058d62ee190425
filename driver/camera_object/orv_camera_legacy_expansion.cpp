// The camera object's expansion of frames of the older transfer form
// (imaging/decompress/legacy_expansion.h): which form the camera's frames take
// comes from its frame family, its J6 frame option and its colour word.
#include "Pixform.h"
#include "driver/camera_object/orv_camera.h"
#include "imaging/decompress/legacy_expansion.h"

void COrvCamera::DecompressLegacyImage(uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t bitsPerPixel,
                                       int32_t format) {
    LegacyFrame frame;
    if (m_Sensor.m_Traits.frame == FrameFamily::J6)
        frame = m_Params.m_bJ6PlainFrames != 0 ? LegacyFrame::J6Packed12 : LegacyFrame::J6Pelinor;
    else
        frame = m_Id.m_bColor == 1 ? LegacyFrame::HalfBayer : LegacyFrame::HalfGrey;
    const bool sixteenBits = format == IMG_FMT_MONO16 || format == IMG_FMT_BGR48;
    ::DecompressLegacyImage(m_Cal.m_apWorkBuf[0].Span(), m_Cal.m_apWorkBuf[1].Span(),
                            {frame, data, size, width, height, bitsPerPixel, sixteenBits});
}
