// The camera object's lookup-table operations: the port's table transfer and
// the image-library handle around the free functions of imaging/colour/.
#include <cstdint>

#include "Pixform.h"
#include "camera/info_values.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "imaging/colour/camera_lut.h"

namespace {

// Lookup tables travel to the camera through PortTransfer, which the imaging functions also
// receive as a callback, while LutView gives them a fresh snapshot of the camera facts they need.
// Loading and creating send a prepared table with direction 1; the two apply methods work on the
// caller's image.
constexpr uint32_t kInterfaceRawPlayer = 4;

int32_t PortTransfer(void* port, uint32_t direction, uint16_t* table, uint32_t count) {
    auto* binding = static_cast<CXPort*>(port);
    // Without a port nothing is called and the answer is 1.
    return binding ? binding->ReadWriteLUT(direction, table, count) : 1;
}

CameraLutView LutView(const COrvCamera& cam) {
    const _CAMERA_FILE& file = cam.m_Settings.m_CamFile;
    CameraLutView v;
    v.sensorBits = SensorBits(cam.View());
    // Both are needed: firmware that has the feature and the flag that turns it on.
    v.inCameraMerge = file.bFwPipe12 != 0 && (file.Settings.nPipeFlags & kPipe12BitFlag) != 0;
    v.rawPlayer = cam.m_Id.m_nInterface == kInterfaceRawPlayer;
    return v;
}

}  // namespace

uint32_t COrvCamera::LoadLookupTable(uint16_t* table, uint32_t count) {
    // `send` may be pointed into this scratch table, so it must live until the transfer is done.
    uint16_t wide[kCameraLutMaxEntries];
    uint16_t* send = table;
    const uint32_t n = CameraTableToLoad(LutView(*this), table, count, wide, &send);
    PortTransfer(m_pPort, 1, send, n);
    // The image library gets the caller's own table, not the one prepared for the camera.
    if (m_Id.m_bNewGen == 0 && m_Imaging.m_hImg)
        ImgLoadLookupTable(m_Imaging.m_hImg, table, static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count));
    return 0;
}

void COrvCamera::CreateLookupTable(_CAMERA_SETTINGS* settings) {
    if (!settings) return;
    uint16_t table[kCameraLutMaxEntries];
    const uint32_t n = CameraCurveTable(LutView(*this), *settings, table);
    if (n != 0) PortTransfer(m_pPort, 1, table, n);  // the port's answer is not reported
}

void COrvCamera::ApplyLookupTable(uint8_t* image, int width, int height, int bitsPerPixel) {
    ApplyCameraLutToOutput(LutView(*this), CameraLutPort{&PortTransfer, m_pPort}, image, width, height, bitsPerPixel);
}

int32_t COrvCamera::ApplyLookupTableRaw(uint8_t* image, int width, int height, int bitsPerPixel) {
    return ApplyCameraLutToRaw(LutView(*this), CameraLutPort{&PortTransfer, m_pPort}, image, width, height,
                               bitsPerPixel);
}
