/*
 * Carries out what a calibration procedure asks for by passing each request to the camera object,
 * or for grabbing and current-calibration blocks straight to its port binding. The constructor
 * gathers the camera's words into m_cam, and the settings writes, recordings and frame reads that
 * follow work from m_cam.file. A frame read is checked against the size ReadBufferBytes works out,
 * so sizing and reading have to agree on the read-out. Progress and abort go through the camera's
 * callback state, pauses through one function that a test variable can shorten.
 */
#include "driver/camera_object/calibration_binding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/driver_log.h"
#include "driver/xport.h"
#include "imaging/readout/j_stages.h"
#include "imaging/readout/readout_dispatch.h"
#include "platform/os_thread.h"

namespace {

// The family read-out a procedure names, or none for the camera's own dispatch.
std::optional<ReadOutVariant> VariantOf(CalibrationReadOut readOut) {
    switch (readOut) {
    case CalibrationReadOut::Dispatch: return std::nullopt;
    case CalibrationReadOut::J: return ReadOutVariant::J;
    case CalibrationReadOut::P: return ReadOutVariant::P;
    case CalibrationReadOut::Others: return ReadOutVariant::Others;
    case CalibrationReadOut::Qv3: return ReadOutVariant::Qv3;
    case CalibrationReadOut::Qv3C: return ReadOutVariant::Qv3C;
    case CalibrationReadOut::PciX: return ReadOutVariant::PciX;
    case CalibrationReadOut::D: return ReadOutVariant::D;
    case CalibrationReadOut::TRM: return ReadOutVariant::TRM;
    }
    // A value outside the cases above ends here and is treated like Dispatch.
    return std::nullopt;
}

constexpr uint32_t kShortPauseMs = 1;
// Raw mode entered or left by a procedure writes the settings and keeps no zoom.
constexpr int kRawModeWrites = 1;
constexpr int kRawModeKeepsZoom = 0;

CameraIdentity IdentityOf(const COrvCamera& camera) { return camera.View().id; }

}  // namespace

// The variable is read again at each call, so a change applies from the next pause. Only the exact
// text "0" counts as off; "00" shortens.
uint32_t CalibrationPauseMs(uint32_t ms) {
    const char* value = std::getenv(kShortPausesVariable);
    const bool shortened = value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    // A ceiling, not a fixed length: 500 becomes 1, while 0 stays 0.
    return shortened ? std::min(ms, kShortPauseMs) : ms;
}

CalibrationBinding::CalibrationBinding(COrvCamera& camera)
    : m_camera(camera),
      m_cam{.id = IdentityOf(camera),
            .traits = camera.m_Sensor.m_Traits,
            .procLevel = camera.m_Sensor.m_nCamProcLevel,
            .equalise = camera.m_Params.m_bEqualize,
            .j6Tables = camera.m_Sensor.m_J6Tables,
            .banks = {},
            .file = camera.m_Settings.m_CamFile,
            .cal = camera.m_Cal,
            .darkCols = camera.m_Sensor.m_nDarkCols,
            .darkRows = camera.m_Sensor.m_nDarkRows,
            .calBank2 = camera.m_Params.m_bCalBank2,
            .bkgAcquiring = camera.m_Acq.m_bDarkAcquire,
            .calAcquiring = camera.m_Params.m_bCalAcquiring,
            .pscAcquiring = camera.m_Acq.m_bTriggerActive,
            .curCalAcquiring = camera.m_Acq.m_bCurCalAcquire,
            .rewriteDacs = camera.m_Control.m_bWriteDACs,
            .imageOffset = camera.m_Params.m_nImageOffset,
            .j5Periods = camera.m_Sensor.m_J5Periods} {
    // The banks depend on a view of the camera together with its processing level, so they start
    // empty in the initialiser and are filled in here.
    const CameraView view = camera.View();
    m_cam.banks = CalibrationBanksOf({view, camera.m_Sensor.m_nCamProcLevel});
}

QV_ERROR CalibrationBinding::WriteSettings() { return m_camera.CameraWriteSettings(&m_cam.file.Settings); }

QV_ERROR CalibrationBinding::SetParameter(QV_PARAM id, uint32_t value) {
    return m_camera.SetParameter(&m_cam.file.Settings, id, value);
}

QV_ERROR CalibrationBinding::Record(uint32_t frames) { return m_camera.CameraRecord(&m_cam.file, 0, frames, 0, 0); }

QV_ERROR CalibrationBinding::Wait(uint32_t timeoutMs) { return m_camera.CameraWait(timeoutMs); }

// The size check uses m_cam.file, so a caller that sized its buffer from a different file record
// can be refused here. A null buffer gives the same error as a short one.
QV_ERROR CalibrationBinding::ReadFrame(CalibrationReadOut readOut, int64_t addressOrIndex, void* buffer,
                                       uint32_t bufferBytes, int32_t pairIndex, int32_t frameIndex) {
    // A buffer the read-out could write past is refused before the port is asked.
    if (buffer == nullptr || bufferBytes < ReadBufferBytes(readOut, m_cam.file)) return QV_ERR_BUFFER_TOO_SMALL;
    return m_camera.ReadCalibrationFrame(VariantOf(readOut), addressOrIndex, buffer, pairIndex,
                                         kCalibrationReadTimeoutMs, frameIndex);
}

uint32_t CalibrationBinding::ReadBufferBytes(CalibrationReadOut readOut, const _CAMERA_FILE& file) {
    // The read-out first transfers the frame as the camera sends it, then
    // writes the finished frame; the caller's buffer holds the larger of the two.
    CameraView view = m_camera.View();
    // The transfer size depends on the read-out that will run, so a named one replaces the
    // camera's own before anything is computed.
    if (const std::optional<ReadOutVariant> variant = VariantOf(readOut)) view.traits.readOut = *variant;
    const uint64_t transfer = UndecodedTransferBytes(view, file, 0);
    const uint64_t image = CallerImageBytes(file.Settings);
    // Sizes are compared in 64 bits and capped. Without the cap a need of 4294967312 bytes would
    // wrap to 16, and ReadFrame would accept a tiny buffer.
    return static_cast<uint32_t>(std::min<uint64_t>(std::max(transfer, image), UINT32_MAX));
}

QV_ERROR CalibrationBinding::GetAddressList(uint32_t frames, uint64_t* out) {
    return m_camera.GetAddressList(0, frames, out, 1);
}

// The port reports success as 0. A camera without a binding and a port that fails both give
// QV_ERR_PORT, so the caller cannot tell them apart.
QV_ERROR CalibrationBinding::OpenGrab(uint32_t frames) {
    CXPort* port = m_camera.Port();
    return port != nullptr && port->OpenGrab(frames, 0, 0) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

QV_ERROR CalibrationBinding::CloseGrab() {
    CXPort* port = m_camera.Port();
    return port != nullptr && port->CloseGrab(0) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

QV_ERROR CalibrationBinding::EnableRawMode(uint32_t mode) {
    return m_camera.EnableRawMode(mode, kRawModeWrites, kRawModeKeepsZoom);
}

QV_ERROR CalibrationBinding::EraseMemory() { return m_camera.EraseMemory(); }

void CalibrationBinding::WriteClockSpeedRegisters(const _CAMERA_SETTINGS& settings) {
    // Anything the camera's method changes in the record stays in this copy; the caller's settings
    // remain as they were.
    _CAMERA_SETTINGS copy = settings;
    m_camera.WriteClockSpeedRegisters(&copy);
}

void CalibrationBinding::SetBackgroundGainValue(uint32_t gain) { m_camera.SetBackgroundGainValue(gain); }

int CalibrationBinding::FindJ6ShutterLinePos(int width, int rows, int* lines) {
    return m_camera.FindJ6ShutterLinePos(width, rows, lines);
}

void CalibrationBinding::SetOriginalROIForCalibration() { m_camera.SetOriginalROIForCalibration(); }

bool CalibrationBinding::AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group) {
    return m_camera.AlignPSCBuffers(kind, width, height, group);
}

// False covers a missing binding as well as a nonzero result from the port.
bool CalibrationBinding::WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag,
                                        void* data) {
    CXPort* port = m_camera.Port();
    return port != nullptr && port->WriteCurrCalib(block, blocks, units, gainFlag, data) == 0;
}

// Blocks the calling thread for the whole time without looking at the abort flag, so a procedure
// has to ask AbortRequested between pauses.
void CalibrationBinding::Pause(uint32_t ms) { OS_ThreadSleep(CalibrationPauseMs(ms)); }

// Only reads the flag and does not clear it, so a repeated question gets the same answer until the
// flag is changed elsewhere.
bool CalibrationBinding::AbortRequested() { return m_camera.m_Callbacks.m_bAbortOp.load() != 0; }

// Sets the counters without calling the application, and the count starts at 1, not 0. It belongs
// before the first Progress of an operation, which would otherwise work with the previous
// counters.
void CalibrationBinding::StartProgress(uint32_t total) {
    m_camera.m_Callbacks.m_nProgressCur = 1;
    m_camera.m_Callbacks.m_nProgressTotal = total;
}

void CalibrationBinding::Progress() { m_camera.CallbackProgress(); }

void CalibrationBinding::Notice(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot) {
    m_camera.CallbackEx(kind, step, flag, frames, slot);
}

// The line is passed as an argument, not as the format, so a percent sign in it is printed as it
// stands.
void CalibrationBinding::Debug(const char* line) { g_Log.Trace(m_camera.CameraId(), 1, "%s", line); }
