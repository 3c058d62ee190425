// Two steps of the calibration banks' allocation at open: the J6 period and
// exposure tables the camera runs with, and the calibration a player port keeps
// beside what it plays (player_calibration.h).
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "QvCalibrationFiles.h"
#include "calibration/recording_calibration.h"
#include "camera/j6_periods.h"
#include "camera/models/sensor_types.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/player_calibration.h"

namespace {

// The port's plane lists: one entry per bank slot, null beyond what is passed.
using PlaneList = std::array<uint16_t*, kCalSlots>;

// The flash-file player's option for the sensors whose planes it keeps apart.
constexpr uint32_t kFlashPlayerSensorOption = 8;
// Background frames, and reference pairs, the flash-file player interleaves.
constexpr uint32_t kFlashPlayerInterleavedSets = 3;
// Planes of the raw-file player's multi-point calibration: one group.
constexpr uint32_t kRecordingMultiPointPlanes = 3;

// The slot's memory as a plane the port fills with `bytes` bytes, or null when
// the slot does not hold that many.
template <typename T>
uint16_t* PlaneFor(BufferSlot<T>& slot, uint64_t bytes) {
    if (slot.Empty() || slot.Bytes() < bytes) return nullptr;
    return reinterpret_cast<uint16_t*>(slot.Data());
}

// The port's plus mode, which halves the background frames of the second bank.
bool PortPlus(CXPort& port) {
    uint32_t plus = 0;
    return port.GetPortParameter(QVP_PLUS, &plus) == 0 && plus != 0;
}

// The recording's calibration file: its background section, then the gain
// frame, or the multi-point calibration's two references and three planes.
// True when the port read the file.
bool ReadRecordingPlanes(CXPort& port, const PlayerCalibrationCamera& cam, CalibrationStore& store,
                         uint32_t background) {
    PlaneList backgrounds{}, gains{};
    backgrounds[0] = PlaneFor(store.m_apBkgBuf[0], background);
    // Without a background plane the port reads the next section from the
    // file's start: nothing is read then, but for a background of no bytes.
    const bool placed = background == 0 || backgrounds[0] != nullptr;

    if (cam.cal.view.file.bCalibLoaded == 0) {
        // The gain frame ends the file: a slot shorter than the size the
        // port is told (twice the background's on the register-word cameras,
        // more than a gain frame when that holds 16-bit samples) takes what
        // it holds.
        const bool wide = cam.cal.view.traits.group == ModelGroup::RegisterWord;
        uint64_t gainBytes = wide ? 2 * uint64_t{background} : background;
        BufferSlot<uint16_t>& gain = store.m_apPscBuf[0];
        if (placed && !gain.Empty()) {
            gains[0] = gain.Data();
            gainBytes = std::min<uint64_t>(gainBytes, gain.Bytes());
        }
        return port.ReadBkgAndPSCBuffers(backgrounds.data(), background, 1, gains.data(),
                                         static_cast<uint32_t>(std::min<uint64_t>(gainBytes, UINT32_MAX)), 1, 0) == 0;
    }

    // The port reads the references and planes all together or not at all.
    const uint32_t frame = RecordingSampleFrameBytes(cam.cal.view);
    backgrounds[1] = PlaneFor(store.m_apRefBuf[0], frame);
    backgrounds[2] = PlaneFor(store.m_apRefBuf[1], frame);
    for (uint32_t i = 0; i < kRecordingMultiPointPlanes; ++i)
        gains[i] = PlaneFor(store.m_apMultiPscBuf[i], 2 * uint64_t{frame});
    const bool whole =
        std::all_of(backgrounds.begin() + 1, backgrounds.begin() + 3, [](auto* p) { return p; }) &&
        std::all_of(gains.begin(), gains.begin() + kRecordingMultiPointPlanes, [](auto* p) { return p; });
    if (!placed || !whole) {
        std::fill(backgrounds.begin() + 1, backgrounds.end(), nullptr);
        gains.fill(nullptr);
    }
    return port.ReadBkgAndPSCBuffers(backgrounds.data(), background, kRecordingMultiPointPlanes, gains.data(), frame,
                                     kRecordingMultiPointPlanes, 0) == 0;
}

// A camera that keeps its own calibration, played without the recording's:
// the background, references and parameters of the host calibration file, or
// a flat background.
void ReadHostFilePlanes(const PlayerCalibrationCamera& cam, CalibrationStore& store, uint32_t background) {
    const CameraView& view = cam.cal.view;
    const uint32_t serial = cam.serial, model = view.id.modelCode;
    BufferSlot<uint16_t>& first = store.m_apBkgBuf[0];
    if (first.Empty()) return;
    void* const backgrounds[] = {PlaneFor(first, background)};
    if (backgrounds[0] == nullptr || ReadCamCfgFile(serial, model, DIR_BKG, backgrounds, 1, background, nullptr) == 0) {
        FillOwnCalibrationBackground(
            first, CalibrationLayoutOf(view.traits.calibration).samples == CalibrationSamples::Bytes, first.Bytes());
        return;
    }
    const uint64_t pixels = view.file.nMaxPixels;
    const uint64_t referenceBytes = 2 * pixels, parameterBytes = 4 * pixels;
    if (parameterBytes > UINT32_MAX) return;
    void* const references[] = {PlaneFor(store.m_apRefBuf[0], referenceBytes),
                                PlaneFor(store.m_apRefBuf[1], referenceBytes)};
    if (references[0] == nullptr || references[1] == nullptr ||
        ReadCamCfgFile(serial, model, DIR_REF, references, 2, static_cast<uint32_t>(referenceBytes), nullptr) == 0)
        return;
    void* const parameters[] = {PlaneFor(store.m_apMultiPscBuf[0], parameterBytes),
                                PlaneFor(store.m_apMultiPscBuf[1], parameterBytes),
                                PlaneFor(store.m_apMultiPscBuf[2], parameterBytes)};
    if (std::any_of(std::begin(parameters), std::end(parameters), [](void* p) { return p == nullptr; })) return;
    ReadCamCfgFile(serial, model, DIR_PARAM, parameters, 3, static_cast<uint32_t>(parameterBytes), nullptr);
}

// The flash-file player: the banks at the native sensor size, backgrounds
// interleaved with their reference pairs unless the layout is polynomial.
void ReadFlashPlayerPlanes(CXPort& port, const PlayerCalibrationCamera& cam, CalibrationStore& store) {
    const CameraView& view = cam.cal.view;
    const uint32_t size = CalibrationNativeBufferSize(cam.cal, true);
    const uint32_t sensor = view.id.sensorType;
    const uint32_t option = sensor == kSensorJ4Variant || sensor == kSensorZ10 ? kFlashPlayerSensorOption : 0;
    PlaneList backgrounds{}, gains{};
    if (!cam.calibFmt2) {
        for (uint32_t i = 0; i < kFlashPlayerInterleavedSets; ++i) {
            backgrounds[3 * i] = PlaneFor(store.m_apBkgBuf[i], size);
            backgrounds[3 * i + 1] = PlaneFor(store.m_apRefBuf[2 * i], size);
            backgrounds[3 * i + 2] = PlaneFor(store.m_apRefBuf[2 * i + 1], size);
        }
    } else {
        for (uint32_t i = 0; i < kCalSlots; ++i) backgrounds[i] = PlaneFor(store.m_apBkgBuf[i], size);
    }
    for (uint32_t i = 0; i < kMultiPointSlots; ++i) gains[i] = PlaneFor(store.m_apMultiPscBuf[i], size);
    const CalibrationFrameCounts counts = CalibrationFrames(cam.cal);
    port.ReadBkgAndPSCBuffers(backgrounds.data(), size, counts.backgrounds, gains.data(), size, 3 * counts.multiPoint,
                              option);
}

}  // namespace

void ReadPlayerCalibration(CXPort& port, const PlayerCalibrationCamera& cam, CalibrationStore& store) {
    const CameraView& view = cam.cal.view;
    if (view.FlashPlayer()) {
        ReadFlashPlayerPlanes(port, cam, store);
        return;
    }
    if (!view.RawPlayer() || view.CameraSideCalibration()) return;
    const uint32_t background = RecordingBackgroundBytes(cam.cal, PortPlus(port));
    if (!ReadRecordingPlanes(port, cam, store, background) && view.OwnCalibration())
        ReadHostFilePlanes(cam, store, background);
}

// The last J6 camera opened leaves its tables in the exported copies.
void COrvCamera::LoadJ6Tables() {
    m_Sensor.m_J6Tables = J6TablesOf(View());
    PublishJ6Tables(m_Sensor.m_J6Tables);
}

QV_ERROR COrvCamera::ReadPlayerCalibration() {
    if (m_pPort == nullptr) return QV_ERR_NONE;
    const CameraView view = View();
    ::ReadPlayerCalibration(
        *m_pPort,
        {.cal = {view, m_Sensor.m_nCamProcLevel}, .serial = m_Id.m_nSerialNo, .calibFmt2 = m_Sensor.m_bCalibFmt2 != 0},
        m_Cal);
    return QV_ERR_NONE;
}
