/*
 * Stands in for a camera so that calibration procedures run without hardware.
 * TestCalibrationCamera turns a spec into identity, traits, camera file and banks;
 * ScriptedCalibrationCamera keeps a reference to such an object, which has to live at least as
 * long, and reads current settings and dark areas from it. Service calls are logged through Add,
 * except ReadBufferBytes and AbortRequested, which leave no entry. Script fields decide the
 * answers, while running counts of waits, reads and recordings select the call that fails or the
 * frame delivered. Log and counts are unguarded, so the calls must come from one thread; only the
 * abort flag is atomic.
 */
#include "tests/support/scripted_calibration_camera.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "calibration/calibration_layout.h"
#include "camera/sensor_defaults.h"

namespace qvtest {

namespace {

CameraIdentity IdentityOf(const CalibrationCameraSpec& spec) {
    CameraIdentity id;
    id.modelCode = spec.model;
    id.subModel = spec.subModel;
    id.firmware = spec.firmware;
    id.hwRevision = spec.hwRevision;
    id.newGen = spec.newGen;
    id.color = spec.color;
    id.capabilities = spec.capabilities;
    id.hasFlash = spec.hasFlash;
    id.sensorType = spec.sensorType;
    id.serialNo = spec.serialNo;
    return id;
}

// Takes an identity instead of the spec so that RecomputeBanks can run it again on one a test has
// changed. The variant is passed separately because IdentityOf does not store it.
CameraTraits TraitsOf(const CameraIdentity& id, uint32_t sensorVariant) {
    return ResolveCameraTraits({.model = id.modelCode,
                                .subModel = id.subModel,
                                .sensorVariant = sensorVariant,
                                .hwRevision = id.hwRevision,
                                .firmware = id.firmware,
                                .newGen = id.newGen != 0});
}

// The camera file of an opened camera of that model: its sensor constants and
// a settings record of the whole sensor in 8-bit grey.
_CAMERA_FILE FileOf(const CalibrationCameraSpec& spec) {
    _CAMERA_FILE f{};
    // The calibration mode goes into the choice of constants and into bRealSize below, so the
    // sizes and the flag start out in agreement.
    const SensorDefaults d = DefaultSensorConstants({.model = spec.model,
                                                     .subModel = spec.subModel,
                                                     .hwRevision = spec.hwRevision,
                                                     .sensorVariant = spec.sensorVariant,
                                                     .firmware = spec.firmware,
                                                     .realSize = spec.calibrationMode});
    f.nMaxWidth = d.maxWidth;
    f.nMaxHeight = d.maxHeight;
    f.nMaxPixels = d.maxWidth * d.maxHeight;
    f.nClockHz = d.clockHz;
    f.nClockDivider = d.clockDivider;
    f.nBayerPattern = d.bayerPattern;
    f.nSensorVariant = spec.sensorVariant;
    f.bRealSize = spec.calibrationMode ? 1 : 0;
    _CAMERA_SETTINGS& S = f.Settings;
    S.nSize = sizeof(_CAMERA_SETTINGS);
    // The ROI starts as the whole sensor, and ReadBufferBytes works from it, so a procedure that
    // shrinks the ROI also shrinks the buffer asked for.
    S.nRoiWidth = d.maxWidth;
    S.nRoiHeight = d.maxHeight;
    S.nRoiPixels = d.maxWidth * d.maxHeight;
    S.nMaxWidth = d.maxWidth;
    S.nMaxHeight = d.maxHeight;
    S.nPixDepth = 8;
    S.nImgZoom = 100;
    return f;
}

}  // namespace

// Members are initialised in the order of their declaration, so the words handed to cam exist
// before it is built. The banks start empty because their rules need a view of the finished cam;
// the body fills them in.
TestCalibrationCamera::TestCalibrationCamera(const CalibrationCameraSpec& spec)
    : file(FileOf(spec)),
      darkCols(spec.darkCols),
      darkRows(spec.darkRows),
      calBank2(spec.calBank2),
      cam{.id = IdentityOf(spec),
          .traits = TraitsOf(IdentityOf(spec), spec.sensorVariant),
          .procLevel = spec.procLevel,
          .equalise = 0,
          .j6Tables = J6Tables::Standard,
          .banks = {},
          .file = file,
          .cal = cal,
          .darkCols = darkCols,
          .darkRows = darkRows,
          .calBank2 = calBank2,
          .bkgAcquiring = bkgAcquiring,
          .calAcquiring = calAcquiring,
          .pscAcquiring = pscAcquiring,
          .curCalAcquiring = curCalAcquiring,
          .rewriteDacs = rewriteDacs,
          .imageOffset = imageOffset,
          .j5Periods = j5Periods} {
    RecomputeBanks();
}

// Reads identity, traits and tables from cam and the rest from the members, so a view taken before
// RecomputeBanks still carries the old traits.
CameraView TestCalibrationCamera::View() const {
    return CameraView{.id = cam.id,
                      .traits = cam.traits,
                      .file = file,
                      .fwInfo = fwInfo,
                      .sensorRegs = sensorRegs,
                      .darkCols = darkCols,
                      .darkRows = darkRows,
                      .j6Tables = cam.j6Tables};
}

void TestCalibrationCamera::RecomputeBanks() {
    // Traits come first, as the view built next passes them on to the bank rules. The variant is
    // read from the file, not from the spec, so a test's change to nSensorVariant takes effect
    // here.
    cam.traits = TraitsOf(cam.id, file.nSensorVariant);
    const CameraView view = View();
    cam.banks = CalibrationBanksOf({view, cam.procLevel});
}

ScriptedCalibrationCamera::~ScriptedCalibrationCamera() = default;

// Returns the new entry so the caller can add settings, text or a result. The reference holds only
// until the next Add, which may move the log's storage.
CalCallRecord& ScriptedCalibrationCamera::Add(CalCall kind, int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) {
    // The abort comes from another thread, and is seen before the call returns.
    if (m_abortAt && m_abortAt->first == kind) {
        // The count runs down on calls of this kind: with occurrence 2 the first two calls lower
        // it to 0 and the third raises the abort.
        if (m_abortAt->second == 0) {
            // The join makes sure the flag is set before the call goes on. Clearing the schedule
            // makes it fire once, while the flag itself stays set.
            std::thread([this] { m_abort.store(true); }).join();
            m_abortAt.reset();
        } else {
            --m_abortAt->second;
        }
    }
    CalCallRecord& r = m_log.emplace_back();
    r.kind = kind;
    r.a = a;
    r.b = b;
    r.c = c;
    r.d = d;
    r.e = e;
    r.recording = m_recordings;
    return r;
}

// Counting starts here, not at the start of the log, and a new schedule replaces one that has not
// fired yet.
void ScriptedCalibrationCamera::AbortAt(CalCall kind, uint32_t occurrence) { m_abortAt.emplace(kind, occurrence); }

// Returns copies, so the result stays valid while the log grows.
std::vector<CalCallRecord> ScriptedCalibrationCamera::CallsOf(CalCall kind) const {
    std::vector<CalCallRecord> out;
    std::copy_if(m_log.begin(), m_log.end(), std::back_inserter(out),
                 [&](const CalCallRecord& r) { return r.kind == kind; });
    return out;
}

size_t ScriptedCalibrationCamera::CountOf(CalCall kind) const {
    return static_cast<size_t>(
        std::count_if(m_log.begin(), m_log.end(), [&](const CalCallRecord& r) { return r.kind == kind; }));
}

QV_ERROR ScriptedCalibrationCamera::WriteSettings() {
    // Stores a copy, so later changes to the camera's settings do not alter what the log shows.
    Add(CalCall::WriteSettings).settings = m_camera.file.Settings;
    return QV_ERR_NONE;
}

// Logs the value but changes nothing in the camera file.
QV_ERROR ScriptedCalibrationCamera::SetParameter(QV_PARAM id, uint32_t value) {
    Add(CalCall::SetParameter, id, value);
    return QV_ERR_NONE;
}

QV_ERROR ScriptedCalibrationCamera::Record(uint32_t frames) {
    // Raised before logging, so the Record entry carries the same number as the waits and reads
    // that follow it: 1 for the first recording.
    ++m_recordings;
    Add(CalCall::Record, frames);
    return QV_ERR_NONE;
}

QV_ERROR ScriptedCalibrationCamera::Wait(uint32_t timeoutMs) {
    // Failed waits are counted as well, so failingWaits {0, 1} fails the first two waits, and a
    // retry is the next index.
    const uint32_t index = m_waits++;
    CalCallRecord& r = Add(CalCall::Wait, timeoutMs);
    if (allWaitsFail || failingWaits.contains(index)) r.result = waitFailure;
    return r.result;
}

// The entry is logged and the buffer size checked before the scripted failure, so failed reads
// show up in both. The generator is not called for them.
QV_ERROR ScriptedCalibrationCamera::ReadFrame(CalibrationReadOut readOut, int64_t addressOrIndex, void* buffer,
                                              uint32_t bufferBytes, int32_t pairIndex, int32_t frameIndex) {
    const uint32_t index = m_reads++;
    CalCallRecord& r = Add(CalCall::ReadFrame, addressOrIndex, pairIndex, frameIndex, bufferBytes);
    r.readOut = readOut;
    if (bufferBytes < ReadBufferBytes(readOut, m_camera.file)) ++m_shortBuffers;
    if (failingReads.contains(index)) {
        // The buffer keeps its earlier contents on a failed read.
        r.result = readFailure;
        return r.result;
    }
    // The span covers the buffer as passed in, even if it is shorter than a frame, so a generator
    // must go by the span's size.
    const std::span<uint8_t> frame(static_cast<uint8_t*>(buffer), bufferBytes);
    // The request names the latest recording and points at the live settings, so the generator
    // sees the ROI in force at the moment of the read.
    if (frames)
        frames({.recording = m_recordings,
                .readOut = readOut,
                .addressOrIndex = addressOrIndex,
                .pairIndex = pairIndex,
                .frameIndex = frameIndex,
                .settings = &m_camera.file.Settings},
               frame);
    else
        std::fill(frame.begin(), frame.end(), uint8_t{0});
    return QV_ERR_NONE;
}

// The read-out kind makes no difference. The ROI comes from the file passed in, the dark areas
// from the camera: 640 x 480 with 16 dark columns and 8 dark rows gives 656 * 488 * 2 = 640256
// bytes, whatever the pixel depth.
uint32_t ScriptedCalibrationCamera::ReadBufferBytes(CalibrationReadOut, const _CAMERA_FILE& file) {
    if (readBufferBytes != 0) return readBufferBytes;
    const _CAMERA_SETTINGS& S = file.Settings;
    return (S.nRoiWidth + m_camera.darkCols) * (S.nRoiHeight + m_camera.darkRows) * 2;
}

QV_ERROR ScriptedCalibrationCamera::GetAddressList(uint32_t frames, uint64_t* out) {
    Add(CalCall::AddressList, frames);
    // Frames lie one after the other, each of the current ROI's bytes.
    const uint64_t bytes = ReadBufferBytes(CalibrationReadOut::Dispatch, m_camera.file);
    // The product is 64 bits wide, so offsets beyond 4 GB do not wrap. With 640256 bytes a frame
    // the list reads 0, 640256, 1280512; out needs room for all the entries.
    for (uint32_t i = 0; i < frames; ++i) out[i] = i * bytes;
    return QV_ERR_NONE;
}

QV_ERROR ScriptedCalibrationCamera::OpenGrab(uint32_t frames) {
    Add(CalCall::OpenGrab, frames);
    return QV_ERR_NONE;
}

QV_ERROR ScriptedCalibrationCamera::CloseGrab() {
    Add(CalCall::CloseGrab);
    return QV_ERR_NONE;
}

QV_ERROR ScriptedCalibrationCamera::EnableRawMode(uint32_t mode) {
    Add(CalCall::RawMode, mode);
    return QV_ERR_NONE;
}

QV_ERROR ScriptedCalibrationCamera::EraseMemory() {
    Add(CalCall::EraseMemory);
    return QV_ERR_NONE;
}

// Logs the settings passed in, which need not be those in the camera file.
void ScriptedCalibrationCamera::WriteClockSpeedRegisters(const _CAMERA_SETTINGS& settings) {
    Add(CalCall::ClockSpeedRegisters).settings = settings;
}

void ScriptedCalibrationCamera::SetBackgroundGainValue(uint32_t gain) { Add(CalCall::BackgroundGain, gain); }

// Without a scripted answer it returns 0 and leaves lines untouched; otherwise it returns 1 and
// fills two entries.
int ScriptedCalibrationCamera::FindJ6ShutterLinePos(int width, int rows, int* lines) {
    Add(CalCall::FindJ6ShutterLine, width, rows);
    if (!shutterLines) return 0;
    lines[0] = (*shutterLines)[0];
    lines[1] = (*shutterLines)[1];
    return 1;
}

// Only logged: the ROI in the camera file stays as it is.
void ScriptedCalibrationCamera::SetOriginalROIForCalibration() { Add(CalCall::OriginalRoi); }

bool ScriptedCalibrationCamera::AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group) {
    Add(CalCall::AlignPsc, kind, width, height, group);
    return alignAccepted;
}

// The data pointer is neither read nor logged, so a test can check the block arguments but not the
// contents.
bool ScriptedCalibrationCamera::WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag,
                                               void*) {
    Add(CalCall::WriteCurrCalib, block, blocks, units, gainFlag);
    return currCalibAccepted;
}

void ScriptedCalibrationCamera::Pause(uint32_t ms) { Add(CalCall::Pause, ms); }

// The position starts at 1, so the first Progress call reports step 1 of the total.
void ScriptedCalibrationCamera::StartProgress(uint32_t total) {
    Add(CalCall::StartProgress, total);
    m_progressCur = 1;
    m_progressTotal = total;
}

void ScriptedCalibrationCamera::Progress() {
    // Logs the position before advancing it, and the position stops at the total: with a total of
    // 3, four calls log 1, 2, 3 and 3.
    Add(CalCall::Progress, m_progressCur, m_progressTotal);
    if (m_progressCur < m_progressTotal) ++m_progressCur;
}

void ScriptedCalibrationCamera::Notice(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot) {
    Add(CalCall::Notice, kind, step, flag, frames, slot);
}

// The text is copied into the entry, so the caller may reuse its buffer; line must not be null.
void ScriptedCalibrationCamera::Debug(const char* line) { Add(CalCall::Debug).text = line; }

}  // namespace qvtest
