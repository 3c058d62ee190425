// How a calibration procedure reaches its camera. The procedures (background,
// pixel-sensitivity and current-conditions acquisitions) are free functions over
// what they read and write of the camera (CalibrationCamera) and what they ask
// of it (CalibrationServices): settings writes, recordings, waits, frame reads,
// pauses, the abort request, progress and notices. The camera object binds both
// to itself; tests bind them to a scripted stand-in that records every call, so
// each procedure runs without a port and without sleeping.
//
// Threads: a procedure runs on the caller's thread; only AbortRequested is set
// from another one.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "QvDriver.h"
#include "calibration/calibration_layout.h"
#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/j5_periods.h"
#include "camera/j6_periods.h"
#include "camera/models/model_traits.h"

// The frame read-out a procedure asks for: the camera's own (Dispatch, through
// its family's dispatch) or one family's read-out called directly, as the
// procedures of each family do.
enum class CalibrationReadOut : uint8_t {
    Dispatch,
    J,
    P,
    Others,
    Qv3,
    Qv3C,
    PciX,
    D,
    TRM,
};

// Every calibration frame read waits this long for the port.
inline constexpr int32_t kCalibrationReadTimeoutMs = 5000;
// pairIndex of the background reads: no background is subtracted from the
// frame being measured.
inline constexpr int32_t kNoCalibrationPair = -1;

// The calibration banks of the camera as they stand when a procedure starts
// (calibration_layout.h over the camera's view).
struct CalibrationBanks {
    uint32_t backgrounds = 0;   // background frames of a bank (BKGFramesNumber)
    uint32_t singlePoint = 0;   // single-point gain frames of a bank (SinglePointPSCFramesNo)
    uint32_t frameSamples = 0;  // samples of one frame at the maximum size (CalibrationBufferSize(0))
    uint32_t frameBytes = 0;    // bytes of one background frame (CalibrationBufferSize(1))
    uint32_t pixelDepth = 0;    // bits per background sample in the file, 0 unpacked (CalibrationPixelDepth)
    std::optional<PerSlotBytes> slotBytes;  // per-slot bytes of the window-per-slot layouts (the J6's)
};
// The banks by the layout rules.
CalibrationBanks CalibrationBanksOf(const CalibrationView& rules);

// What a procedure reads and writes of the camera. The references are the
// camera's own words: a procedure that sets one sets the camera's (the
// read-outs consult the acquisition flags while it runs). The settings record
// of `file` is the camera's current settings; a procedure saves it first and
// writes it back before it returns, on every path.
struct CalibrationCamera {
    // Identity: model code, sub-model, firmware, hardware revision, new
    // generation, colour, capabilities, flash, serial number, sensor type.
    CameraIdentity id;
    CameraTraits traits;                     // family, group and table selectors
    uint32_t procLevel = 0;                  // m_nCamProcLevel: 0, 1, 2
    uint32_t equalise = 0;                   // the equalise option (private parameter 2022)
    J6Tables j6Tables = J6Tables::Standard;  // the J6 period and exposure set the camera runs with
    CalibrationBanks banks;

    _CAMERA_FILE& file;      // m_CamFile: settings, maximum size, clock words, calibration-mode word (+1336)
    CalibrationStore& cal;   // m_Cal: the banks' slots
    uint32_t& darkCols;      // m_nDarkCols
    uint32_t& darkRows;      // m_nDarkRows
    uint32_t& calBank2;      // m_bCalBank2: acquisitions and saves target the second, plus-mode bank
    uint32_t& bkgAcquiring;  // m_bBkgAcquiring
    uint32_t& calAcquiring;  // m_bCalAcquiring
    std::atomic<uint32_t>& pscAcquiring;  // m_bPscAcquiring
    uint32_t& curCalAcquiring;            // m_bCurCalAcquiring
    uint32_t& rewriteDacs;                // m_bRewriteDacs: the next settings write sends the gain level's DAC set
    int32_t& imageOffset;                 // the word of private parameter 1009, cleared by the background acquisition
    J5PeriodTables& j5Periods;            // the camera's own J5 calibration periods

    _CAMERA_SETTINGS& Settings() const { return file.Settings; }
    // The calibration-mode word of the camera file (+1336).
    bool CalibrationMode() const { return file.bRealSize != 0; }
    bool NewGen() const { return id.newGen != 0; }
    bool Colour() const { return id.color == 1; }
    bool HasFlash() const { return id.hasFlash != 0; }
    // Bytes of one recorded frame in camera memory under the current settings:
    // the window with its dark rows and columns, at the sample depth.
    uint64_t WindowFrameBytes() const {
        const _CAMERA_SETTINGS& s = file.Settings;
        return ((uint64_t{s.nRoiHeight} + darkRows) * (uint64_t{s.nRoiWidth} + darkCols) * s.nPixDepth + 7) / 8;
    }
};

// What a procedure asks of the camera. Results are the camera's own
// (QV_ERR_NONE, QV_ERR_PORT, QV_ERR_TIMEOUT, ...).
class CalibrationServices {
public:
    virtual ~CalibrationServices() = default;

    // Writes the camera file's current settings to the camera (CameraWriteSettings).
    virtual QV_ERROR WriteSettings() = 0;
    // Stores `value` for parameter `id` in the current settings as the
    // application's parameter calls do (validated, units converted).
    virtual QV_ERROR SetParameter(QV_PARAM id, uint32_t value) = 0;
    // Starts a recording of `frames` frames from address 0 under the current
    // settings (CameraRecord(file, 0, frames, 0, 0)); 0 frames: one single frame.
    virtual QV_ERROR Record(uint32_t frames) = 0;
    // Waits until the camera is free; QV_ERR_TIMEOUT after timeoutMs.
    virtual QV_ERROR Wait(uint32_t timeoutMs) = 0;
    // Reads one frame through `readOut` into buffer, which holds bufferBytes
    // (at least ReadBufferBytes of the current settings); addressOrIndex is a
    // byte address, or a frame index for the read-outs that take one (D,
    // PCI-X). Flag word 0 and a time-out of kCalibrationReadTimeoutMs.
    virtual QV_ERROR ReadFrame(CalibrationReadOut readOut, int64_t addressOrIndex, void* buffer, uint32_t bufferBytes,
                               int32_t pairIndex, int32_t frameIndex) = 0;
    // Bytes a buffer must hold for a frame read through `readOut` under
    // `file`'s settings: the transfer's size and the finished frame's,
    // whichever is larger. Only the samples a procedure sums are its own.
    virtual uint32_t ReadBufferBytes(CalibrationReadOut readOut, const _CAMERA_FILE& file) = 0;
    // Byte addresses of the first `frames` frames of the recording, in memory order.
    virtual QV_ERROR GetAddressList(uint32_t frames, uint64_t* out) = 0;
    // The frame grabber of the D family: opened for `frames` frames, closed.
    virtual QV_ERROR OpenGrab(uint32_t frames) = 0;
    virtual QV_ERROR CloseGrab() = 0;
    // The camera's processing off for raw frames (mode not 0), the settings written.
    virtual QV_ERROR EnableRawMode(uint32_t mode) = 0;
    virtual QV_ERROR EraseMemory() = 0;
    // The J5 clock-speed registers of `settings`.
    virtual void WriteClockSpeedRegisters(const _CAMERA_SETTINGS& settings) = 0;
    // Stores the background gain (1024 = 1.0) of the current gain level.
    virtual void SetBackgroundGainValue(uint32_t gain) = 0;
    // 1 with the two J6 shutter-line rows of a width x rows raster under the
    // current settings in lines[0] and lines[1]; else 0, lines untouched.
    virtual int FindJ6ShutterLinePos(int width, int rows, int* lines) = 0;
    // The current ROI rewritten to the real sensor window, with the maximum size
    // and dark rows and columns the family calibrates with.
    virtual void SetOriginalROIForCalibration() = 0;
    // Widens gains measured as width x height to the banks' row width
    // (AlignPSCBuffers); false, nothing changed, when they would not fit.
    virtual bool AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group) = 0;
    // One block of a current-conditions upload to the camera; false when refused.
    virtual bool WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag, void* data) = 0;
    // A pause of the procedure (a test setting shortens it; the stub records it).
    virtual void Pause(uint32_t ms) = 0;
    // The application asked for the running operation to stop.
    virtual bool AbortRequested() = 0;
    // Progress: counting starts at 1 with `total` (the total is also the cap);
    // Progress reports the position, then advances it.
    virtual void StartProgress(uint32_t total) = 0;
    virtual void Progress() = 0;
    // The notice before a recording: kind 0 background, 1 sensitivity; the
    // plan's step, flag, the frames recorded and the slot (CallbackEx).
    virtual void Notice(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot) = 0;
    // One line of the driver's trace, under the camera's id.
    virtual void Debug(const char* line) = 0;
};
