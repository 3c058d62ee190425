// A camera for the calibration procedures without a port: the words a
// CalibrationCamera refers to, owned here and set up for a model code
// (TestCalibrationCamera), and a scripted CalibrationServices that logs every
// call in order, answers recordings with frames from a generator, fails the
// waits or reads a test names, raises an abort from another thread at a chosen
// call, and records pauses instead of sleeping (ScriptedCalibrationCamera).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "calibration/calibration_services.h"
#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/firmware_info.h"
#include "camera/j5_periods.h"

namespace qvtest {

// What a calibration camera is built from: identity words and the camera
// object's words a procedure reads. The camera file gets the model's sensor
// constants (maximum size, clock, Bayer pattern) and a settings record of the
// whole sensor in 8-bit grey.
struct CalibrationCameraSpec {
    uint32_t model = 0;
    uint32_t subModel = 0;
    uint32_t firmware = 0;
    uint32_t hwRevision = 0;
    uint32_t newGen = 0;
    uint32_t color = 0;
    uint32_t capabilities = 0;
    uint32_t hasFlash = 0;
    uint32_t sensorType = 0;
    uint32_t sensorVariant = 0;  // camera file +1112
    uint32_t serialNo = 4321;
    uint32_t procLevel = 0;
    uint32_t darkCols = 0;
    uint32_t darkRows = 0;
    uint32_t calBank2 = 0;
    bool calibrationMode = false;  // the calibration-mode word (+1336)
};

// The words a CalibrationCamera refers to, owned, and the camera built over
// them. Not copyable: `cam` refers to the members.
class TestCalibrationCamera {
public:
    explicit TestCalibrationCamera(const CalibrationCameraSpec& spec);
    TestCalibrationCamera(const TestCalibrationCamera&) = delete;
    TestCalibrationCamera& operator=(const TestCalibrationCamera&) = delete;

    // A view of the camera as the layout rules and the camera computations read it.
    CameraView View() const;
    // The banks again from the layout rules, after a test changed identity or file.
    void RecomputeBanks();

    _CAMERA_FILE file{};
    CalibrationStore cal;
    std::array<uint8_t, kFwInfoBytes> fwInfo{};
    std::array<uint8_t, kSensorRegBytes> sensorRegs{};
    uint32_t darkCols = 0;
    uint32_t darkRows = 0;
    uint32_t calBank2 = 0;
    uint32_t bkgAcquiring = 0;
    uint32_t calAcquiring = 0;
    std::atomic<uint32_t> pscAcquiring{0};
    uint32_t curCalAcquiring = 0;
    uint32_t rewriteDacs = 0;
    int32_t imageOffset = 0;
    J5PeriodTables j5Periods;
    CalibrationCamera cam;  // last: it refers to the members above
};

// One call the procedure made, in order: its kind, its arguments and, for
// settings writes, the record as written.
enum class CalCall : uint8_t {
    WriteSettings,
    SetParameter,  // a = id, b = value
    Record,        // a = frames
    Wait,          // a = time-out (ms), result
    ReadFrame,     // a = address or index, b = pairIndex, c = frameIndex, d = bufferBytes, readOut
    AddressList,   // a = frames
    OpenGrab,      // a = frames
    CloseGrab,
    RawMode,  // a = mode
    EraseMemory,
    ClockSpeedRegisters,
    BackgroundGain,     // a = gain
    FindJ6ShutterLine,  // a = width, b = rows
    OriginalRoi,
    AlignPsc,        // a = kind, b = width, c = height, d = group
    WriteCurrCalib,  // a = block, b = blocks, c = units, d = gain flag
    Pause,           // a = ms
    StartProgress,   // a = total
    Progress,
    Notice,  // a = kind, b = step, c = flag, d = frames, e = slot
    Debug,   // text
};

struct CalCallRecord {
    CalCall kind = CalCall::WriteSettings;
    int64_t a = 0, b = 0, c = 0, d = 0, e = 0;
    CalibrationReadOut readOut = CalibrationReadOut::Dispatch;
    QV_ERROR result = QV_ERR_NONE;
    uint32_t recording = 0;       // recordings started before this call
    _CAMERA_SETTINGS settings{};  // WriteSettings: the record written
    std::string text;             // Debug: the line
};

// A frame read the generator answers: which recording it belongs to (1 for
// the first) and the read's arguments.
struct CalFrameRequest {
    uint32_t recording = 0;
    CalibrationReadOut readOut = CalibrationReadOut::Dispatch;
    int64_t addressOrIndex = 0;
    int32_t pairIndex = 0;
    int32_t frameIndex = 0;
    const _CAMERA_SETTINGS* settings = nullptr;  // the current settings
};

class ScriptedCalibrationCamera : public CalibrationServices {
public:
    explicit ScriptedCalibrationCamera(TestCalibrationCamera& camera) : m_camera(camera) {}
    ~ScriptedCalibrationCamera() override;

    // ---- The script.
    // Fills the frame a read asks for; unset, frames read as zeros.
    std::function<void(const CalFrameRequest&, std::span<uint8_t> frame)> frames;
    // Waits that fail (0 = the first wait), or every wait; with this result.
    std::set<uint32_t> failingWaits;
    bool allWaitsFail = false;
    QV_ERROR waitFailure = QV_ERR_TIMEOUT;
    // Reads that fail (0 = the first read); with this result.
    std::set<uint32_t> failingReads;
    QV_ERROR readFailure = QV_ERR_PORT;
    // Answers of FindJ6ShutterLinePos; none: no line found.
    std::optional<std::array<int, 2>> shutterLines;
    // Bytes ReadBufferBytes answers; 0: 2 bytes a sample of the current ROI
    // with the dark rows and columns.
    uint32_t readBufferBytes = 0;
    // Answer of WriteCurrCalib (true: accepted) and of AlignPSCBuffers.
    bool currCalibAccepted = true;
    bool alignAccepted = true;
    // Raises the abort from another thread when the procedure makes its
    // occurrence-th call (0 = the first) of `kind`, before that call returns.
    void AbortAt(CalCall kind, uint32_t occurrence);
    // Sets the abort request now, as another thread would.
    void RequestAbort() { m_abort.store(true); }

    // ---- What happened.
    const std::vector<CalCallRecord>& Log() const { return m_log; }
    std::vector<CalCallRecord> CallsOf(CalCall kind) const;
    size_t CountOf(CalCall kind) const;
    uint32_t Recordings() const { return m_recordings; }
    // The progress counters as the camera keeps them: position and total.
    uint32_t ProgressCur() const { return m_progressCur; }
    uint32_t ProgressTotal() const { return m_progressTotal; }
    // Reads whose buffer was smaller than ReadBufferBytes asked for.
    uint32_t ShortBuffers() const { return m_shortBuffers; }

    // ---- CalibrationServices
    QV_ERROR WriteSettings() override;
    QV_ERROR SetParameter(QV_PARAM id, uint32_t value) override;
    QV_ERROR Record(uint32_t frames) override;
    QV_ERROR Wait(uint32_t timeoutMs) override;
    QV_ERROR ReadFrame(CalibrationReadOut readOut, int64_t addressOrIndex, void* buffer, uint32_t bufferBytes,
                       int32_t pairIndex, int32_t frameIndex) override;
    uint32_t ReadBufferBytes(CalibrationReadOut readOut, const _CAMERA_FILE& file) override;
    QV_ERROR GetAddressList(uint32_t frames, uint64_t* out) override;
    QV_ERROR OpenGrab(uint32_t frames) override;
    QV_ERROR CloseGrab() override;
    QV_ERROR EnableRawMode(uint32_t mode) override;
    QV_ERROR EraseMemory() override;
    void WriteClockSpeedRegisters(const _CAMERA_SETTINGS& settings) override;
    void SetBackgroundGainValue(uint32_t gain) override;
    int FindJ6ShutterLinePos(int width, int rows, int* lines) override;
    void SetOriginalROIForCalibration() override;
    bool AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group) override;
    bool WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag, void* data) override;
    void Pause(uint32_t ms) override;
    bool AbortRequested() override { return m_abort.load(); }
    void StartProgress(uint32_t total) override;
    void Progress() override;
    void Notice(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot) override;
    void Debug(const char* line) override;

private:
    CalCallRecord& Add(CalCall kind, int64_t a = 0, int64_t b = 0, int64_t c = 0, int64_t d = 0, int64_t e = 0);

    TestCalibrationCamera& m_camera;
    std::vector<CalCallRecord> m_log;
    std::atomic<bool> m_abort{false};
    std::optional<std::pair<CalCall, uint32_t>> m_abortAt;
    uint32_t m_recordings = 0;
    uint32_t m_waits = 0;
    uint32_t m_reads = 0;
    uint32_t m_progressCur = 0;
    uint32_t m_progressTotal = 0;
    uint32_t m_shortBuffers = 0;
};

}  // namespace qvtest
