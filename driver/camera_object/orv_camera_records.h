// The camera object's plain records: state words grouped by who writes them and
// when. None of them owns memory, a thread or a handle, so each is destroyed
// with nothing to release; each says which lock or thread guards it. Member
// names are the camera object's own; the read-out and calibration code know a
// few of them by another name, noted beside the member.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "QvDriver.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/frame_header.h"
#include "camera/j5_periods.h"
#include "camera/models/model_traits.h"
#include "camera/segment_mgr.h"
#include "imaging/readout/frame_records.h"  // LastFrame and TRANSFER_STATS, which the read-outs write
#include "platform/readers_writer_lock.h"

constexpr uint32_t kClockSpeedNone = 100;  // m_nClockSpeedIdx before any clock-speed write
constexpr int32_t kShutterRowNone = -2;
constexpr int32_t kAdcStateNone = -1;
constexpr uint32_t kPcxSpeedUnlimited = 100;  // m_nPcxSpeedLimit until a speed test lowers it

// What Open learns of the camera beyond its identity, and the per-model tables
// it sets up. Lock: Open fills it before the handle reaches the application;
// later changes (register corrections, the calibration's dark geometry and
// background gains) run under the port lock.
struct SensorSetup {
    uint32_t m_nCamProcLevel = 0;                    // camera-side dark-column and background processing: 0, 1, 2
    uint32_t m_bCalibFmt2 = 0;                       // second (polynomial) calibration layout and read-out path
    uint32_t m_nPcxSpeedLimit = kPcxSpeedUnlimited;  // PCI-X transfer speed limit
    uint64_t m_nMemSize = 0;                         // camera recording memory in bytes
    uint32_t m_nFlashSize = 0;                       // flash word found at open
    uint32_t m_nCamInfo22 = 0;                       // camera information item 22 kept at open
    uint32_t m_nDarkCols = 0;                        // dark columns per frame
    uint32_t m_nDarkRows = 0;                        // dark rows per frame
    uint32_t m_bVendorDefaults = 0;                  // the vendor information carries default settings
    uint8_t m_abSensorRegs[kSensorRegBytes] = {};    // sensor register block read at open
    uint16_t m_anTimingWords[8] = {};                // sensor timing words of models 4 and 8
    uint32_t m_anClockMul[4] = {1, 1, 1, 1};         // clock table of model 11
    uint32_t m_anClockDiv[4] = {1, 1, 1, 1};
    uint32_t m_anExpPhaseOfs[4] = {};          // exposure offsets per period phase
    uint32_t m_bNoRateTables = 0;              // minimum period from the formula instead of the tables
    uint32_t m_bDacSetsEqual = 0;              // all four DAC sets are identical
    uint16_t m_anBkgGain[3] = {};              // background gains of gain levels 1-3
    J6Tables m_J6Tables = J6Tables::Standard;  // the J6 period and exposure tables, chosen at open
    J5PeriodTables m_J5Periods;                // the J5 calibration periods; the background acquisition changes them
    CameraTraits m_Traits;                     // family, group and table selectors resolved from the identity
};

constexpr uint32_t kFixedOne = 0x10000;  // 1.0 in 16.16 fixed point

// Processing settings kept while raw mode is on, one word each; a camera that
// has never entered raw mode keeps the neutral processing values.
struct RAW_MODE_SAVE {
    uint32_t nImgFormat = 2;
    uint32_t nPixDepth = 24;
    uint32_t nDynamicNr = 0;  // also the word the noise-reduction repair keeps
    uint32_t nDynamicNr2 = 0;
    uint32_t nSharpen = 0;
    uint32_t nGammaWord = 0x000A000A;       // settings word 448
    uint32_t nGammaLevelWord = 0x00400300;  // settings word 940
    uint32_t nBrightness = 25;
    uint32_t nContrast = 10;
    uint32_t nHue = 180;
    uint32_t nSaturation = 10;
    uint32_t anColorMatrix[9] = {kFixedOne, 0, 0, 0, kFixedOne, 0, 0, 0, kFixedOne};  // 16.16, row-major
    uint32_t nImgZoom = 100;
    uint32_t nGaussFlt = 0;
    uint32_t nCiMode = 0;
    uint32_t nCiThr = 255;
    uint32_t nJpeg = 0;
    uint32_t nLut = 0;
    uint32_t bIrig = 0;
};
static_assert(sizeof(RAW_MODE_SAVE) == 27 * 4);

// The settings records, with the camera file's recording words (trigger
// position, recorded frames, first frame) that the end of a recording books.
//
// Lock: m_Lock guards every member but the status copies. A call that writes
// any of them holds it alone for its whole work, so that nobody sees a record
// half written or a download's temporary raw-mode values; a call that only
// reads holds it shared. It is taken where work on the camera begins: by the
// public interface's guard for each call (driver/qv_functions.def says how
// each holds it) and by the request queue's thread around each service; the
// threads a call runs and waits for (the calibration's background work, the
// image library's crew, the raw writer) work under their caller's hold and
// never take it. Order: m_Lock first, then the request queue's lock, then the
// port lock; nobody takes it while holding either of those.
//
// The status copies are what QvGetCameraStatus reads of the settings without
// waiting for a long write hold (a download): each hold that writes copies
// them as it ends.
struct SettingsState {
    ReadersWriterLock m_Lock;
    _CAMERA_FILE m_CamFile{};          // current settings and sensor constants
    _CAMERA_SETTINGS m_DefSettings{};  // the camera's default record
    RAW_MODE_SAVE m_RawModeSave;
    uint32_t m_bRawModeOn = 0;                    // raw mode is on: m_RawModeSave holds the values from before it
    std::atomic<uint32_t> m_nStatusProp{0};       // recording-to-disk mode (QVP_PROP) in force
    std::atomic<uint32_t> m_nStatusPropWrBlk{0};  // its write block, 0 when the camera's own counts

    // Copies the status words from the current settings; with m_Lock held.
    void CopyStatusWords() {
        m_nStatusProp = m_CamFile.Settings.nProp;
        m_nStatusPropWrBlk = m_CamFile.Settings.nPropWrBlk;
    }
};

// A hold on the camera's settings (SettingsState::m_Lock); one that wrote
// copies the status words as it ends.
class SettingsHold {
public:
    using Mode = ReadersWriterLock::Mode;
    SettingsHold() = default;
    SettingsHold(SettingsState& settings, Mode mode) : m_hold(settings.m_Lock.Take(mode)) {
        if (mode == Mode::Exclusive && m_hold.state() == ReadersWriterLock::Hold::State::Taken) m_settings = &settings;
    }
    SettingsHold(SettingsHold&& other) noexcept
        : m_hold(std::move(other.m_hold)), m_settings(std::exchange(other.m_settings, nullptr)) {}
    SettingsHold& operator=(SettingsHold&& other) noexcept {
        if (this != &other) {
            Release();
            m_hold = std::move(other.m_hold);
            m_settings = std::exchange(other.m_settings, nullptr);
        }
        return *this;
    }
    ~SettingsHold() { Release(); }
    // The caller may work on the settings.
    bool Granted() const { return m_hold.Granted(); }
    void Release() noexcept {
        if (m_settings != nullptr) m_settings->CopyStatusWords();
        m_settings = nullptr;
        m_hold.Release();
    }

private:
    ReadersWriterLock::Hold m_hold;
    SettingsState* m_settings = nullptr;  // a write hold taken here: copies the status words at its end
};

// What the settings writes and the DAC and ADC programming remember between
// calls. Lock: the settings' lock (SettingsState::m_Lock), held alone by every
// call that changes them (settings stores, writes, recordings, calibration).
struct ControlState {
    int32_t m_nShutterRow = kShutterRowNone;  // row of the shutter line, -2 = none
    uint32_t m_bPlusChanged = 0;
    uint32_t m_nIrigSyncPeriod = 0;  // period of the last IRIG and sync register programming
    uint32_t m_bWriteDACs = 0;       // the next settings write programs the DAC set; the
                                     // calibration calls it m_bRewriteDacs
    uint32_t m_anDacCache[8] = {};   // last values of the DAC re-adjustment
    uint32_t m_nDacCheck10State = 0;
    uint32_t m_bVablAuto = 0;
    int32_t m_nAdcState = kAdcStateNone;          // ADC offset state last loaded, -1 none; the calibration calls
                                                  // it m_nDacCheckedGain (-1 = verify at the next settings write)
    uint32_t m_bAdcWriteHold = 0;                 // automatic ADC-memory writes suspended; the calibration calls
                                                  // it m_bNoFileAdcOffsets
    uint32_t m_bSensorRegsSynced = 0;             // 0: the next settings write refreshes the sensor registers
    uint32_t m_nClockSpeedIdx = kClockSpeedNone;  // clock-speed index last written
    uint32_t m_bAeChanged = 1;                    // auto-exposure or timing values changed
    uint32_t m_bSyncOutOverride = 0;
    uint32_t m_nPeriodPhase = 0;
};

// Parameter values the camera object keeps itself rather than in the settings
// record, mostly those of the driver's private ids (the ids' names beside each).
// Lock: the settings' lock (SettingsState::m_Lock): written by the parameter
// stores, which hold the settings alone, and read under it by the read-outs
// and calibration.
struct KeptParameters {
    uint32_t m_bDotCorrection = 1;      // QVP_DOT_CORRECTION (1005): dot correction on
    int32_t m_nImageOffset = 0;         // QVP_IMAGE_OFFSET (1009): signed offset of the read-out
    uint32_t m_bJ6PlainFrames = 0;      // QVP_J6_FRAMES (1049), set to m_bNewGen at open: 1 = J6 frames
                                        // arrive as packed 12-bit samples, 0 = Pelinor-compressed
    uint32_t m_bFixedClockSpeed = 0;    // clock speed fixed (1050)
    uint32_t m_bCalBank2 = 0;           // QVP_CAL_BANK2 (1054): the second, plus-mode calibration bank
    uint32_t m_bPlusDuplicate = 0;      // QVP_PLUS_DUPLICATE (1057): the P read-out doubles a plus frame
    uint32_t m_bCalAcquiring = 0;       // QVP_CAL_ACQUIRING (1059): a calibration acquisition runs
    uint32_t m_nParam2002 = 0;          // private parameter 2002, known by its number only
    uint32_t m_nDcsOffset = 0;          // QVP_DCS_OFFSET (2003): pedestal added after the camera's own
                                        // dark-column subtraction
    uint32_t m_nParam2004 = 0;          // private parameter 2004, known by its number only
    int32_t m_nPolCalIdx = 0;           // private parameter 2025: the point of the polynomial calibration
                                        // that 2026 and 2027 read; each camera its own, so that an
                                        // application with two cameras open reads each one's own point
    uint32_t m_bEqualize = 0;           // QVP_EQUALIZE (2022): the equalise option
    uint32_t m_nDcMode = 0;             // QVP_DC_MODE (2034): how the dark level is interpolated across a row
    uint32_t m_bRawReadTimestamps = 0;  // QVP_RAW_RD_TSTAMP: read time stamps from raw files, headers only
    uint32_t m_bSkipOrientation = 0;    // the read-outs skip rotation and flip while set
    uint32_t m_bXCalibrate = 0;         // the driver's calibration mode as it stood when the camera opened; the
                                        // TR-mini read-out follows it (the open-time word +1336 the
                                        // acquisitions toggle is another)
};

// Acquisitions running on the camera. Lock: the words that calls holding no
// settings write or read (the status, live streaming, erasing, the request
// queue, the raw writer) are atomics; the others are written only by calls
// that hold the camera's settings alone (SettingsState::m_Lock) and read under
// that lock. The end of a recording sets the state and the ended flag with the
// recording's book in the camera file, holding the settings alone.
struct AcquisitionState {
    std::atomic<uint32_t> m_nCamState{QV_STATE_NONE};  // last camera state, QV_STATE_*
    std::atomic<uint32_t> m_bRecording{0};             // a memory recording runs
    std::atomic<uint32_t> m_bRecordEnded{0};           // the camera holds a finished recording
    std::atomic<uint32_t> m_bTriggerActive{0};         // a software trigger or a sensitivity acquisition runs; the
                                                       // calibration calls it m_bPscAcquiring
    std::atomic<uint32_t> m_bFirstGrab{0};             // first grab after open
    std::atomic<uint32_t> m_bLive{0};                  // live streaming on
    uint32_t m_bDarkAcquire = 0;     // a background acquisition runs; the calibration calls it m_bBkgAcquiring
    uint32_t m_bCurCalAcquire = 0;   // a current-calibration acquisition runs; m_bCurCalAcquiring
    uint32_t m_bMTStartPending = 0;  // motion-trigger start deferred
};

// The application's callbacks and their contexts, which belong to the
// application. Lock: none, but for the announcement callback and its context,
// which m_announceLock guards (the plug-in's threads read them while the
// application sets them); the abort request is read across threads.
struct AppCallbacks {
    QvProgressCallback m_pfnProgress = nullptr;
    void* m_pProgressCtx = nullptr;
    uint32_t m_nProgressCur = 0;
    uint32_t m_nProgressTotal = 0;
    std::atomic<uint32_t> m_bAbortOp{0};  // abort request of a long operation
    QvNotificationCallbackEx m_pfnNotifyEx = nullptr;
    void* m_pNotifyExCtx = nullptr;
    mutable std::mutex m_announceLock;
    QvAnnouncementCallback m_pfnAnnounce = nullptr;
    void* m_pAnnounceCtx = nullptr;
};

// The recorder disk of the cameras that have one. Lock: the settings' lock
// (SettingsState::m_Lock), which the disk operations hold alone.
struct RecorderDisk {
    CSegmentMgr m_SegMgr;            // recorder-disk segment table
    uint32_t m_bSegTableLoaded = 0;  // the segment table was rebuilt from the recorder disk
    uint32_t m_bDiskListed = 0;      // the last listing of the disk's file system succeeded
    uint32_t m_bSsdConfigured = 0;   // the recorder disk was configured
};
