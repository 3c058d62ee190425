/*
 * Ties the camera object's teardown to its parts and packs its state into the CameraView that the
 * free geometry and timing functions take. ResolveTraits derives the model traits from the
 * identity words and the camera file, and View hands them on, so traits must be resolved before a
 * view is used. The port enters the view as a context pointer with a plain function.
 */
#include "driver/camera_object/orv_camera.h"

#include "driver/xport.h"

namespace {

// The camera's port as the parameter source of its view.
int32_t ReadPortParameter(void* port, uint32_t id, uint32_t* value) {
    // The cast holds because View stores m_pPort, a CXPort*, as the context beside this function.
    return static_cast<CXPort*>(port)->GetPortParameter(id, value);
}

}  // namespace

COrvCamera::~COrvCamera() {
    // A queued request may be driving a download: the queue goes first.
    m_Queue.Stop();
    // Ending a download still drains the ring and closes its file, so it must precede the writer's
    // release.
    EndDownload();
    m_RawWriter.Release();
}

void COrvCamera::ResolveTraits() {
    m_Sensor.m_Traits = ResolveCameraTraits({.model = m_Id.m_nModelCode,
                                             .subModel = m_Id.m_nSubModel,
                                             .sensorVariant = m_Settings.m_CamFile.nSensorVariant,
                                             .hwRevision = m_Id.m_nHwRevision,
                                             .firmware = m_Id.m_nFirmware,
                                             .newGen = m_Id.m_bNewGen != 0});
}

CameraView COrvCamera::View() const {
    // Designated initialisers must keep CameraView's declaration order. The spans point into this
    // object, so a view must not outlive it. The high disk-size word is widened before the shift:
    // high 1, low 5 gives 4294967301. Without a port, the port parameters stay value-initialised.
    return CameraView{
        .id = {.modelCode = m_Id.m_nModelCode,
               .subModel = m_Id.m_nSubModel,
               .hwRevision = m_Id.m_nHwRevision,
               .hwVersion = m_Id.m_nHwVersion,
               .firmware = m_Id.m_nFirmware,
               .sensorType = m_Id.m_nSensorType,
               .interfaceType = m_Id.m_nInterface,
               .memConfig = m_Id.m_nMemConfig,
               .capabilities = m_Id.m_nCapabilities,
               .color = m_Id.m_bColor,
               .newGen = m_Id.m_bNewGen,
               .hasFlash = m_Id.m_bHasFlash,
               .noCompression = m_Id.m_bNoCompression,
               .irigInput = m_Id.m_bIrigInput,
               .plusCapable = m_Id.m_bItemPlus,
               .diskSize = uint64_t{m_Id.m_nDiskSizeHigh} << 32 | m_Id.m_nDiskSizeLow,
               .serialNo = m_Id.m_nSerialNo},
        .traits = m_Sensor.m_Traits,
        .file = m_Settings.m_CamFile,
        .fwInfo = std::span<const uint8_t, kFwInfoBytes>(m_FwInfo.m_abBlock),
        .sensorRegs = std::span<const uint8_t, kSensorRegBytes>(m_Sensor.m_abSensorRegs),
        .darkCols = m_Sensor.m_nDarkCols,
        .darkRows = m_Sensor.m_nDarkRows,
        .memSize = m_Sensor.m_nMemSize,
        .expPhaseOfs = {m_Sensor.m_anExpPhaseOfs[0], m_Sensor.m_anExpPhaseOfs[1], m_Sensor.m_anExpPhaseOfs[2],
                        m_Sensor.m_anExpPhaseOfs[3]},
        .noRateTables = m_Sensor.m_bNoRateTables,
        .pcxSpeedLimit = m_Sensor.m_nPcxSpeedLimit,
        .j6Tables = m_Sensor.m_J6Tables,
        .port =
            m_pPort != nullptr ? CameraPortParams{.context = m_pPort, .get = ReadPortParameter} : CameraPortParams{},
    };
}

// The leading :: is required: unqualified, the name would find this member, which takes no
// argument.
uint32_t COrvCamera::ComputeSensorFrameSize() const { return ::ComputeSensorFrameSize(View()); }
