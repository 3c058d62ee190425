// What a frame read-out works with: the arguments of one read, and the parts of
// the camera object it reads and the few it writes.
//
// Every read-out variant is a free function of (context, arguments). The
// context is built by COrvCamera::CameraReadData for one call and lives no
// longer; a read-out reads the camera and its calibration through it and writes
// only the caller's buffer, the work buffers' contents, the last-frame record,
// the transfer statistics and the X-calibration buffer (the dark samples of the
// last frame).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "QvTypes.h"
#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/shutter_row.h"
#include "imaging/readout/frame_records.h"
#include "imaging/readout/readout_host.h"
#include "imaging/readout/readout_port.h"

// Bits of a read's flags word.
constexpr int32_t kReadOutUndecoded = 1 << 0;       // deliver the frame as it came from the port
constexpr int32_t kReadOutMemoryBlock = 1 << 29;    // the frame is read as a camera-memory block
constexpr int32_t kReadOutSecondRawMode = 1 << 30;  // second raw mode of a raw-image read

// The arguments of one read, as COrvCamera::CameraReadData takes them. A read-out
// that does not receive an argument finds it 0 (null for the pointers).
struct ReadOutArgs {
    _CAMERA_FILE* file = nullptr;  // settings and sensor constants the frame was taken under
    int64_t address = 0;           // byte address of the frame in camera memory, 0 for a live frame
    void* buffer = nullptr;        // the caller's output buffer
    int32_t pairIndex = 0;         // image of a double-exposure pair; -1: no noise-reduction calibration
    int32_t mode1 = 0;             // transfer modes of the port read
    int32_t mode2 = 0;
    int32_t flags = 0;       // kReadOut* bits
    int32_t timeoutMs = 0;   // time-out of the port read
    int32_t frameIndex = 0;  // the frame's index in the recording: the P read-out's third word of a raw-file read
};

// What the camera object keeps of its private parameters that the read-outs follow.
struct ReadOutOptions {
    uint32_t j6PlainFrames = 0;          // J6 frames arrive as packed 12-bit samples (1) or Pelinor-compressed (0)
    uint32_t rawReadTimestamps = 0;      // QVP_RAW_RD_TSTAMP: the raw-file player reads only the frame headers
    int32_t shutterRow = kNoShutterRow;  // the shutter line's row under the current settings, for the row repairs
    // How the J host pipeline treats a frame: the camera object's words as they
    // are when the read begins.
    uint32_t procLevel = 0;          // m_nCamProcLevel: what the camera already did to the samples (0: nothing)
    uint32_t calibFmt2 = 0;          // m_bCalibFmt2: the calibration file's second layout
    int32_t imageOffset = 0;         // m_nImageOffset: added to every sample after the dark level
    uint32_t dotCorrection = 0;      // m_bDotCorrection: hot and dead pixels are repaired
    uint32_t dcsOffset = 0;          // m_nDcsOffset: pedestal of camera-processed data
    uint32_t dcMode = 0;             // m_nDcMode: how the dark columns level the rows
    uint32_t calBank2 = 0;           // m_bCalBank2: the plus mode's second background bank
    uint32_t plusDuplicate = 0;      // m_bPlusDuplicate: a plus frame repeats its half instead of being rebuilt
    uint32_t calAcquiring = 0;       // m_bCalAcquiring: a calibration procedure reads this frame
    uint32_t bkgAcquiring = 0;       // m_bDarkAcquire: a background acquisition reads this frame
    uint32_t curCalAcquiring = 0;    // m_bCurCalAcquire: a current-conditions calibration reads this frame
    uint32_t skipOrientation = 0;    // m_bSkipOrientation: the frame is delivered unrotated and unflipped
    uint32_t bkgGain = kBkgGainOne;  // the background gain of the current gain level (1024 = 1.0)
    uint32_t calibrationMode = 0;    // the driver was started in calibration mode when the camera opened
};

struct ReadOutContext {
    CameraView cam;               // identity, traits, current settings and sensor facts of the camera
    ReadOutPort* port = nullptr;  // the camera's port; the read-out takes its lock for the read
    const CalibrationStore& cal;  // calibration frames (the X-calibration buffer is written through xcal)
    std::array<std::span<uint8_t>, kWorkBuffers> work;  // the work buffers, as the store holds them
    LastFrame& lastFrame;                               // written: header and calibration choice of the frame read
    TRANSFER_STATS& stats;                              // written: read time and bytes of undecoded reads
    ReadOutOptions options{};
    ReadOutHost* host = nullptr;  // the camera object for the host pipeline; null where none is bound
    std::span<uint16_t> xcal{};   // written: the X-calibration buffer (32 samples a row), empty when not allocated
};
