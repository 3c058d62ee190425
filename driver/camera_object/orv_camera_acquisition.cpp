// Acquisition control of the camera object: whether the camera is free, the
// state the application sees, live streaming, arming, triggering, stopping and
// aborting a recording, erasing memory, where the trigger frame lies, and the
// port's error code. Each reaches the camera through the bound port; a 10 s
// wait for the port lock goes through the guard, so a lock that was not had is
// neither used nor released.
//
// Legend: S the settings record of the camera's file; x, y, w, h a window's
// column, row, width and height (the motion-trigger window), w also the window
// as a whole; L the bytes from one frame to the next in camera memory; P the
// frames recorded before the trigger and N the frames of the recording; q the
// frames a QV3 recorded past its start address.
#include <array>
#include <cstring>
#include <optional>

#include "camera/acquisition_rules.h"
#include "camera/ae_mt_windows.h"
#include "camera/camera_parameters.h"
#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/recording_position.h"
#include "camera/register_words.h"
#include "camera/ssd_address.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"
#include "platform/os_thread.h"

using namespace acquisition;

namespace {

constexpr uint32_t kStatusBusy = 0x1;  // status word bit 0
constexpr uint32_t kStateShift = 16;   // the camera's own state in the high half
// The status word packs two answers: 0x00050001 gives a state of 5 from the high half and busy
// from bit 0. GetStatus also rebuilds the high half when a playback runs, so that this split still
// holds.
constexpr uint32_t StateOf(uint32_t status) { return status >> kStateShift; }

constexpr uint32_t kAvailabilityWaitMs = 100;  // a lock held longer counts as busy
constexpr int kStartAvailabilityTries = 10;
constexpr uint32_t kRecModeNoWait = 4;       // record mode that starts without asking
constexpr uint32_t kStartFlagNoStart = 0x4;  // start flag bit 2: only queue the end of the recording
constexpr uint32_t kExpModePairs = 3;        // double-exposure pairs: two frames per frame counted
constexpr uint32_t kFlags1Pairs = 0x08;      // flag word bit 3: double-exposure pairs
constexpr uint32_t kFlags1Bounded = 0x10;    // flag word bit 4: the recording stops at its stop address
constexpr uint32_t kTrigInSoftwareOff = 5;   // trigger-in mode that ignores the software trigger

// Recording-to-disk modes (QVP_PROP) with rules of their own here.
constexpr uint32_t kPropRecordToDisk = 2, kPropStreamToDisk = 5;

constexpr uint32_t kDiskWriteClosed = 0x8000;    // the disk-write parameter after a stop
constexpr uint32_t kLiveShockWord = 0x55550000;  // the whole word, through the shock threshold's parameter
constexpr uint32_t kLiveRecMode = 1, kLiveDiskMode = 0;

constexpr uint32_t kControlRegister = 928;  // MT and luminance unit, cleared before a start
constexpr uint32_t kOldControlRegister = 768;
constexpr uint32_t kNewControlFirmware = 97;  // from it the unit sits at 928
constexpr uint32_t kTrMiniWindowStart = 932, kTrMiniWindowSize = 936;
constexpr uint32_t kMtHwVersion = 118;  // above it the binary cameras have the MT unit
constexpr uint32_t kMtWindowPauseMs = 100;

// Live streaming: a 150-frame ring of which 148 precede the trigger, opened as a grab of 50.
constexpr uint32_t kLiveGrabFrames = 50, kLiveRingFrames = 150, kLiveRingPreTrigger = 148;
constexpr uint32_t kLiveStorageFirmware = 155;   // opens the storage window before closing live
constexpr uint32_t kLiveRecModeFirmware = 165;   // up to it the record mode is written again
constexpr uint32_t kStorageWindowMode = 0x4000;  // storage window mode of that firmware
constexpr uint32_t kStorageWindowAll = 0xFFFFFFFF;
constexpr uint32_t kStorageWindowBytes = 2048;

constexpr uint32_t kStopPauseMs = 10;
constexpr uint32_t kPortErrorFrameGrabberOverrun = 3004;  // the frame-grabber port's link is reset

// The trigger position.
constexpr uint32_t kTriggerWaitMs = 10;
constexpr int32_t kNoTriggerPos = -1;
constexpr uint32_t kNoFrameIndex = 0xFFFFFFFF;
constexpr uint32_t kTriggerTimeFirmware = 66;  // the trigger time is reported above it
constexpr uint32_t kQv3BlockBytes = 512;       // the first QV3 hands its data out in blocks
constexpr size_t kQv3EndWord = 12;             // its end-of-recording word in the status block

// GetStatus.
constexpr uint32_t kPortErrorGeDisconnected = 2008, kPortErrorUsbDisconnected = 1007;
constexpr uint32_t kDiskWriteFailed = 1;  // QVP_DISK_STATE value reported as QV_ERR_DISK_WRITE
constexpr uint32_t kPlaybackStatusFirmware = 135;
constexpr uint8_t kPlaybackVariantA = 7, kPlaybackVariantB = 5;
constexpr uint32_t kWriteBlockInfoDivisor = 4;

}  // namespace

// ---- Status and availability

QV_ERROR COrvCamera::CameraStatus(uint32_t& status) {
    status = 0;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    // The first QV3 hardware has a status reader of its own (which 1); a
    // recording of it reports its state as every recording does.
    const bool ownReader = m_Sensor.m_Traits.earlyQv3 && m_Id.m_nInterface != kInterfaceRawPlayer;
    const int32_t reader = ownReader ? 1 : 0;
    return m_pPort->GetStatus(reader, &status) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

// Folds a lock held by someone else and a camera that reports busy into the same QV_ERR_BUSY; a
// lock that failed otherwise is a port error. It takes the lock itself and drops it before the
// status is handed out, so callers ask before they take their own lock.
QV_ERROR COrvCamera::CameraAvailable(uint32_t* status) {
    uint32_t word = 0;
    QV_ERROR result = QV_ERR_NONE;
    {
        const PortLock lock(m_pPort, kAvailabilityWaitMs);
        if (lock.Result() == PortLock::Outcome::TimedOut) {
            result = QV_ERR_BUSY;
        } else if (!lock.Held()) {
            result = QV_ERR_PORT;
        } else {
            result = CameraStatus(word);
            if (result == QV_ERR_NONE && (word & kStatusBusy) != 0) result = QV_ERR_BUSY;
        }
    }
    if (status != nullptr) *status = word;
    return result;
}

// Polls until the camera is free and gives up at once on a port error, since waiting would not
// help there. Each poll may itself wait up to 100 ms for the lock, so a wait of 10 ms can last
// about ten times as long.
QV_ERROR COrvCamera::CameraWait(uint32_t ms) {
    const uint32_t start = OS_GetTickCount();
    for (;;) {
        const QV_ERROR available = CameraAvailable(nullptr);
        if (available == QV_ERR_NONE || available == QV_ERR_PORT) return available;
        if (available == QV_ERR_BUSY && OS_GetTickCount() - start >= ms) {
            // A camera still busy at the deadline is told to stop. The caller sees QV_ERR_TIMEOUT
            // when that works and the error of the stop when it does not, so a timeout means that
            // the stop was accepted or that the camera's protocol needs none.
            const QV_ERROR stop = CameraStop(0);
            return stop != QV_ERR_NONE ? stop : static_cast<QV_ERROR>(QV_ERR_TIMEOUT);
        }
    }
}

// Binary and text protocol cameras have no stop word here and return success untouched, so
// StopMemoryGrab and Abort stop the binary ones through StopGrab. Pass a nonzero lockHeld when the
// calling method already holds the port lock, as CameraReadTriggerPosition does; with 0 the lock
// is taken here.
QV_ERROR COrvCamera::CameraStop(int lockHeld) {
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (IsBinaryProtocol(group) || IsTextProtocol(group)) return QV_ERR_NONE;
    // Optional, so that the guard exists only when this call takes the lock; it then lasts until
    // the return and covers the write and the closing of the grab.
    std::optional<PortLock> lock;
    if (lockHeld == 0) {
        lock.emplace(m_pPort);
        if (!lock->Held()) return QV_ERR_PORT;
    }
    if (group == ModelGroup::PciX) return Write(nullptr, 1) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
    if (WriteWords({RegisterWord(0, 1)}) != QV_ERR_NONE) return QV_ERR_PORT;
    if (m_Sensor.m_Traits.port == PortFamily::Grabber) m_pPort->CloseGrab(0);
    return QV_ERR_NONE;
}

// ---- Arming a recording

QV_ERROR COrvCamera::StartMemoryGrab(uint32_t addressLow, uint32_t addressHigh, uint32_t frames, uint32_t preTrigger,
                                     QvQueueCallback callback, uint32_t flags, void* context) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& S = file.Settings;
    // Record mode 4 and a call that only queues the end of the recording skip the question whether
    // the camera is free. The others ask up to ten times without a pause between, so a lock held
    // elsewhere delays the refusal by about a second.
    if (S.nRecMode != kRecModeNoWait && (flags & kStartFlagNoStart) == 0) {
        QV_ERROR available = QV_ERR_BUSY;
        for (int i = 0; i < kStartAvailabilityTries && available != QV_ERR_NONE; ++i)
            available = CameraAvailable(nullptr);
        if (available != QV_ERR_NONE) {
            m_Acq.m_bRecording = 0;
            return available;
        }
    }
    // Has to be cleared before the live stream is closed further down, because Live refuses every
    // call while a recording is marked as running. It is set again only once CameraRecord has
    // succeeded.
    m_Acq.m_bRecording = 0;
    // Double-exposure pairs: the camera counts both frames of a pair.
    uint32_t startFrames = frames, startPreTrigger = preTrigger;
    // With 100 frames of which 40 precede the trigger, the camera is asked for 200 and 80.
    if (S.nExpMode == kExpModePairs) {
        startFrames *= 2;
        startPreTrigger *= 2;
    }
    S.nStartAddrLo = addressLow;
    S.nStartAddrHi = addressHigh;
    // Must follow the settings it is computed from and come before the segment search, which sizes
    // the new recording by it.
    S.nFrameSize = ComputeFrameSize(&S, 0);
    file.nDiskWriteTotal = 0;
    file.nSyncCount = 0;
    if (AddressesRecorderDisk(S.nProp)) {
        // With no segment known yet, the settings array on the disk is asked for before the
        // search; the count it returns is not used here.
        if (m_Disk.m_SegMgr.Count() == 0) {
            uint32_t count = 0;
            GetSettingsArrayFromDisk(nullptr, nullptr, &count);
        }
        const uint32_t segment =
            m_Disk.m_SegMgr.FindAvailableSegmentID(uint64_t{addressHigh} << 32 | addressLow, startFrames, S.nFrameSize);
        // A full segment table takes no further recording: nothing is started.
        if (segment == kNoSegment) return QV_ERR_NO_RESOURCES;
        file.nDiskSegmentId = segment;
        ConvertSSDAddress(addressLow, addressHigh, 1);
    }
    const int64_t address = static_cast<int64_t>(uint64_t{addressHigh} << 32 | addressLow);
    QV_ERROR result = QV_ERR_NONE;
    // Grabber cameras need the grab open before the camera starts to send. A missing port counts
    // as no resources, and the later steps are then skipped because result is no longer
    // QV_ERR_NONE.
    if (m_Sensor.m_Traits.port == PortFamily::Grabber &&
        (m_pPort == nullptr || m_pPort->OpenGrab(startFrames, 0, S.nRecMode != 0 ? 1 : 0) != 0))
        result = QV_ERR_NO_RESOURCES;
    if (result == QV_ERR_NONE) {
        if (m_Acq.m_bLive != 0) Live(QV_LIVE_OFF);
        result = CameraRecord(&file, address, startFrames, startPreTrigger, flags);
    }
    if (result == QV_ERR_NONE) {
        m_Acq.m_bRecording = 1;
        // Kept as the application counted them and written only after a successful start, so a
        // refused start leaves the counts of the previous recording in place.
        S.nFrames = frames;
        S.nPreTrig = preTrigger;
        // Marks the trigger position as not yet read. Without this CameraReadTriggerPosition would
        // go on using the frame index it kept from the recording before.
        file.nTriggerPos = kNoTriggerPos;
        file.nBrocSectSteps = 0;
        QueueAdd(QUEUE_END_OF_REC, nullptr, callback, flags, context);
    }
    m_Acq.m_nCamState = QV_STATE_RECORDING;
    return result;
}

namespace {

// Motion-trigger start: deferred while the camera has not measured the
// external sync period the trigger needs.
bool SyncInNeedsPeriod(uint32_t syncIn) { return (syncIn >= 1 && syncIn <= 4) || (syncIn >= 20 && syncIn <= 23); }

}  // namespace

// Starts the camera in one of three ways. Register-word cameras get memory counters, flags and a
// start word; text cameras get one request; binary and PCI-X cameras get StartGrab and, where they
// have the unit, a motion trigger after it. The lock is held throughout, so no other transaction
// falls between the steps.
QV_ERROR COrvCamera::CameraRecord(_CAMERA_FILE* file, int64_t address, uint32_t frames, uint32_t preTrigger,
                                  uint32_t flags) {
    if (file == nullptr) return QV_ERR_BAD_PARAMETER;
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    _CAMERA_SETTINGS& S = file->Settings;
    const CameraTraits& traits = m_Sensor.m_Traits;
    const ModelGroup group = traits.group;
    // bPlus of 0 gives a divisor of 1 and bPlus of 1 gives 2. Start address, stop address and, on
    // the binary cameras, the window rows are all divided by it, so they have to stay in step:
    // address 4096 becomes 2048 with bPlus set.
    const uint32_t plus = S.bPlus + 1;
    const int64_t start = address / plus;
    const bool onlyQueue = (flags & kStartFlagNoStart) != 0;

    // Called only after StartGrab. When the sync-in mode needs a measured period and the camera
    // reports 0, only the pending mark is set and the trigger is not started here; otherwise the
    // period is kept in the file and the trigger starts at once.
    auto startMotionTrigger = [&] {
        if (SyncInNeedsPeriod(S.nSyncInCfg)) {
            uint32_t period = 0;
            m_pPort->GetPortParameter(QVP_EXT_PERIOD, &period);
            file->nExtPeriodSteps = period;
            if (period == 0) {
                m_Acq.m_bMTStartPending = 1;
                return;
            }
        }
        SetMTConfigurationAndStart(&S);
    };
    // The parameters are checked before the window is read from them. Rows are divided and columns
    // are not: with a divisor of 2, y 100 and h 480 become 50 and 240 while x and w stay.
    auto motionWindow = [&](uint32_t rowDivisor) {
        CheckMTParameters(&S);
        uint32_t x = S.nMtRoiX, y = S.nMtRoiY / rowDivisor, w = S.nMtRoiWidth, h = S.nMtRoiHeight / rowDivisor;
        CorrectMTAEWindow(1, x, y, w, h);
        return aemt::Window{x, y, w, h};
    };
    const uint32_t startLow = static_cast<uint32_t>(start), startHigh = static_cast<uint32_t>(uint64_t(start) >> 32);

    if (IsRegisterWordOrNone(group) || IsTextProtocol(group)) {
        // -1 in both values stands for an open-ended recording, which is what frames of 0 asks
        // for. The bounded flag is set or cleared along with them, so the flag word and the
        // counters agree.
        int64_t stop = -1;
        int32_t postTrigger = -1;
        if (frames > 0) {
            S.nFlags1 |= kFlags1Bounded;
            // The comparison keeps the unsigned difference from wrapping when the pre-trigger part
            // is as long as the recording or longer; the post-trigger part is then 0.
            uint32_t post = frames > preTrigger ? frames - preTrigger : 0;
            // The post-trigger count is in pairs here and rounds up, so that an odd frame still
            // gets its pair: 120 frames give 60 and 5 give 3. The sum is widened to 64 bits so
            // that adding 1 cannot overflow.
            if ((S.nFlags1 & kFlags1Pairs) != 0) post = static_cast<uint32_t>((uint64_t{post} + 1) / 2);
            postTrigger = static_cast<int32_t>(post);
            const uint64_t L = recording::FullWidthFrameBytes(file->nMaxWidth, S.nRoiHeight, S.nBinning);
            // The product is taken in 64 bits before the division, so long recordings do not
            // overflow and no bytes are lost to an early rounding. Ten frames of 1000 bytes with a
            // divisor of 2 end 5000 past the start.
            stop = start + static_cast<int64_t>(uint64_t{frames} * L / plus);
        } else {
            S.nFlags1 &= ~kFlags1Bounded;
        }
        if (IsTextProtocol(group)) {
            if (onlyQueue) return QV_ERR_NONE;
            // An open-ended request carries just the start address, a bounded one five words
            // without an address. The second argument tells the two apart, so data and number have
            // to be changed together.
            if (postTrigger < 0) {
                uint64_t open = static_cast<uint64_t>(start);
                return Write(&open, 0) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
            }
            // The total is rebuilt from its two parts. For 100 frames with 40 before the trigger
            // it is 60 + 40 = 100; for 30 frames with 40 before it, the post part is 0 and the
            // total becomes 40, so it never falls below the pre-trigger count.
            uint32_t request[5] = {static_cast<uint32_t>(postTrigger) + preTrigger, preTrigger, S.nFlags1, S.nRecMode,
                                   S.nProcessingOff};
            return Write(request, 1) != 0 ? QV_ERR_NONE : QV_ERR_PORT;
        }
        QV_ERROR checked = QV_ERR_NONE;
        const int openEnded = postTrigger < 0 ? 1 : 0;
        // Only the checks for register-word cameras are run here; the binary ones have their turn
        // further down. The other values are listed instead of a default, so that a compiler can
        // point out a new one that is left unhandled.
        switch (DacCheckOf(traits)) {
        case DacCheck::Qv3: checked = CameraCheckDACsQV3(openEnded); break;
        case DacCheck::Qv4: checked = CameraCheckDACsQV4(openEnded); break;
        case DacCheck::Qv57: checked = CameraCheckDACsQV57(openEnded); break;
        case DacCheck::None:
        case DacCheck::J3:
        case DacCheck::J4:
        case DacCheck::J5:
        case DacCheck::P4:
        case DacCheck::P5:
        case DacCheck::D10: break;
        }
        if (checked != QV_ERR_NONE) return checked;
        // Counters first, then the flags, then the start word: the recording begins with the last
        // write, so its limits have to be in the camera by then. Each failure returns before the
        // start word is sent.
        const QV_ERROR counters = CameraSetMemoryCounters(1, start, stop, postTrigger);
        if (counters != QV_ERR_NONE) return counters;
        if (WriteWords({RegisterWord(1, S.nFlags1 & 0xFF)}) != QV_ERR_NONE) return QV_ERR_PORT;
        return WriteWords({kRecordStartWord});
    }

    // Binary-protocol and PCI-X cameras.
    if (frames == 0) frames = (S.nFlags1 & kFlags1Pairs) != 0 ? 2 : 1;
    if (onlyQueue) return QV_ERR_NONE;
    if (traits.trMini || group == ModelGroup::PciX) {
        m_Acq.m_bMTStartPending = 0;
        // The control register is cleared before the grab starts, and the motion trigger is set up
        // again only after it, so an earlier configuration does not carry over into the new
        // recording.
        m_pPort->WriteRegister(kControlRegister, 0);
        if (m_pPort->StartGrab(startLow, startHigh, frames, preTrigger, file->nDiskSegmentId) != 0) return QV_ERR_PORT;
        // The motion trigger needs both its own configuration and a nonzero record mode; without
        // either, the grab that is already running is all there is.
        if (S.nMtCfg != 0 && S.nRecMode != 0) {
            const aemt::Window w = motionWindow(1);
            OS_ThreadSleep(kMtWindowPauseMs);
            // The row goes in the high half and the column in the low half: x 16 and y 32 give
            // 0x00200010. The size word packs height and width the same way.
            m_pPort->WriteRegister(kTrMiniWindowStart, (w.y << 16) + w.x);
            m_pPort->WriteRegister(kTrMiniWindowSize, (w.h << 16) + w.w);
            startMotionTrigger();
        }
        return QV_ERR_NONE;
    }
    // Firmware 96 and older uses the registers from 768, 97 and newer those from 928. The window
    // words follow at 4 and 8 above the base, thus 772 and 776 or 932 and 936.
    const uint32_t base = m_Id.m_nFirmware < kNewControlFirmware ? kOldControlRegister : kControlRegister;
    const bool motionTrigger = m_Id.m_nHwVersion > kMtHwVersion && m_Id.m_bNewGen != 0;
    QV_ERROR checked = QV_ERR_NONE;
    switch (DacCheckOf(traits)) {
    case DacCheck::J3: checked = CameraCheckDACsJ3(); break;
    case DacCheck::J4: checked = CameraCheckDACsJ4(); break;
    case DacCheck::J5: checked = CameraCheckDACsJ5(); break;
    case DacCheck::P4: checked = CameraCheckDACsP4(); break;
    case DacCheck::P5: checked = CameraCheckDACsP5(); break;
    case DacCheck::D10: checked = CameraCheckDACs10(); break;
    case DacCheck::None:
    case DacCheck::Qv3:
    case DacCheck::Qv4:
    case DacCheck::Qv57: break;
    }
    // The DAC check comes before the control register and StartGrab, so a camera that does not
    // pass it is left as it was.
    if (checked != QV_ERR_NONE) return checked;
    if (motionTrigger) m_pPort->WriteRegister(base, 0);
    if (m_pPort->StartGrab(startLow, startHigh, frames, preTrigger, file->nDiskSegmentId) != 0) return QV_ERR_PORT;
    if (motionTrigger && S.nMtCfg != 0 && S.nRecMode != 0) {
        const aemt::Window w = motionWindow(plus);
        OS_ThreadSleep(kMtWindowPauseMs);
        const aemt::WindowWords words = aemt::MtWindowWords(m_Id.m_nFirmware, w);
        m_pPort->WriteRegister(base + 4, words.start);
        m_pPort->WriteRegister(base + 8, words.end);
        startMotionTrigger();
    }
    return QV_ERR_NONE;
}

// ---- Trigger, stop, abort, live, erase

QV_ERROR COrvCamera::Trigger() {
    if (!CanTrigger(m_Sensor.m_Traits, m_Id.m_nFirmware)) return QV_ERR_NOT_SUPPORTED;
    if (m_Settings.m_CamFile.Settings.nTrigInCfg == kTrigInSoftwareOff) return QV_ERR_NONE;
    // Raised just around the port call and lowered on both ways out. A new return in between has
    // to lower it too, or the trigger would stay marked as in progress.
    m_Acq.m_bTriggerActive = 1;
    if (m_pPort == nullptr || m_pPort->Trigger() != 0) {
        m_Acq.m_bTriggerActive = 0;
        return QV_ERR_PORT;
    }
    m_Acq.m_nCamState = QV_STATE_TRIGGERED;
    m_Acq.m_bTriggerActive = 0;
    return QV_ERR_NONE;
}

// Ends the recording and, when frames is given, reports how many were recorded. The count comes
// from StopGrab on the cameras that have it and from the latest frame index on register-word
// cameras; the first QV3 leaves the caller's value alone.
QV_ERROR COrvCamera::StopMemoryGrab(uint32_t* frames) {
    QueueAbort();
    m_Acq.m_bRecording = 0;
    const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const ModelGroup group = m_Sensor.m_Traits.group;
    QV_ERROR result = QV_ERR_NONE;
    if (!IsRegisterWordOrNone(group)) {
        const PortLock lock(m_pPort);
        if (!lock.Held() || m_pPort->StopGrab(frames) != 0) {
            result = QV_ERR_PORT;
        } else {
            // The TRMH firmware keeps its disk write configuration.
            if (group == ModelGroup::Z && !View().TrmhFirmware())
                m_pPort->SetPortParameter(CameraParameter<QVP_DISK_WRITE_CFG>(), kDiskWriteClosed);
            // For recordings that go to disk in record mode 0, the camera's count is replaced by
            // an estimate from the disk progress, the frames asked for and the total of written
            // blocks. This has to be read before the flash memory is closed.
            if (S.nProp == kPropStreamToDisk || S.nProp == kPropRecordToDisk) {
                if (frames != nullptr && S.nRecMode == 0) {
                    uint32_t progress = 0, total = 0;
                    m_pPort->GetPortParameter(QVP_SSD_PROGRESS, &progress);
                    m_pPort->GetPortParameter(QVP_PROP_WR_BLK, &total);
                    // A total of 0 has no share to give: the count stays as the camera gave it.
                    if (const auto estimate = recording::DiskStopFrames(progress, S.nFrames, total))
                        *frames = *estimate;
                }
                m_pPort->CloseFlashMemory();
            }
        }
    } else {
        // CameraStop takes and releases the lock itself, so the lock for the index is only taken
        // afterwards, once the pause has given the camera time to end.
        result = CameraStop(0);
        OS_ThreadSleep(kStopPauseMs);
        if (result == QV_ERR_NONE && frames != nullptr && !m_Sensor.m_Traits.earlyQv3) {
            const PortLock lock(m_pPort);
            uint32_t latest = 0;
            // The index counts from 0, so 99 as the latest frame means 100 frames. If the lock or
            // the index is not to be had, the caller's value stays as it was.
            if (lock.Held() && m_pPort->GetLatestFrameIndex(&latest) == 0) *frames = latest + 1;
        }
    }
    m_Acq.m_nCamState = QV_STATE_IDLE;
    return result;
}

QV_ERROR COrvCamera::Abort() {
    QueueAbort();
    // The lock is waited for like any other transaction: releasing it for
    // whoever holds it would let two transactions run at once from then on.
    QV_ERROR result = QV_ERR_NONE;
    // CameraStop does nothing for binary cameras, hence their own StopGrab; the count it returns
    // is of no use to an aborted recording.
    if (IsBinaryProtocol(m_Sensor.m_Traits.group)) {
        const PortLock lock(m_pPort);
        uint32_t discarded = 0;
        if (!lock.Held() || m_pPort->StopGrab(&discarded) != 0) result = QV_ERR_PORT;
    } else {
        CameraStop(0);
    }
    m_Acq.m_nCamState = QV_STATE_IDLE;
    return result;
}

// Turns the stream on with values of its own and turns it off by writing the settings back. The
// settings are only read here, never changed, which is why the off branch can restore the camera
// from them. Only the main grab call of each branch decides about success.
QV_ERROR COrvCamera::Live(QV_LIVE on) {
    if (m_Acq.m_bRecording != 0) return QV_ERR_NOT_SUPPORTED;
    if (!CanStreamLive(m_Sensor.m_Traits, m_Id.m_nFirmware)) return QV_ERR_NOT_SUPPORTED;
    if (on > QV_LIVE_ON) return QV_ERR_BAD_PARAMETER;
    // Only switching on needs a free camera; switching off has to work while it streams. The
    // question comes before the lock below because CameraAvailable takes the lock itself.
    if (on == QV_LIVE_ON) {
        const QV_ERROR available = CameraAvailable(nullptr);
        if (available != QV_ERR_NONE) return available;
    }
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    const bool trMini = m_Sensor.m_Traits.trMini;
    const bool grabToo = m_FwInfo.Has(kFwTrMiniLiveGrab);
    bool done = true;
    if (on == QV_LIVE_ON) {
        // Keeps a software trigger from acting on the stream; the last step of switching off puts
        // the application's trigger-in mode back.
        m_pPort->SetPortParameter(CameraParameter<QVP_TRIGIN_CFG>(), kTrigInSoftwareOff);
        m_pPort->WriteRegister(kControlRegister, 0);
        if (trMini) {
            m_pPort->SetPortParameter(CameraParameter<QVP_REC_MODE>(), kLiveRecMode);
            m_pPort->SetPortParameter(CameraParameter<QVP_PROP>(), kLiveDiskMode);
            m_pPort->SetPortParameter(CameraParameter<QVP_SHOCK_THR>(), kLiveShockWord);
            if (grabToo) m_pPort->OpenGrab(kLiveGrabFrames, 0, 0);
            done = m_pPort->StartGrab(0, 0, kLiveRingFrames, kLiveRingPreTrigger, 0) == 0;
        } else {
            done = m_pPort->OpenGrab(kLiveGrabFrames, 0, 0) == 0;
        }
    } else {
        // Undoes the start in reverse: first the grab is stopped, then record mode, disk mode and
        // shock threshold are written back. A parameter added to the start needs its counterpart
        // here.
        if (trMini) {
            uint32_t discarded = 0;
            done = m_pPort->StopGrab(&discarded) == 0;
            if (grabToo) m_pPort->CloseGrab(0);
            m_pPort->SetPortParameter(CameraParameter<QVP_REC_MODE>(), S.nRecMode);
            m_pPort->SetPortParameter(CameraParameter<QVP_PROP>(), S.nProp);
            m_pPort->SetPortParameter(CameraParameter<QVP_SHOCK_THR>(), S.nShock);
        } else {
            // Holds for this one firmware only, and only when the settings stream to disk; newer
            // and older ones go straight to closing the grab.
            if (S.nProp == kPropStreamToDisk && m_Id.m_nFirmware == kLiveStorageFirmware) {
                std::array<uint8_t, kStorageWindowBytes> window{};
                m_pPort->OpenFlashMemory(kStorageWindowMode, window.data(), kStorageWindowAll, 0);
                m_pPort->WriteFlashMemoryBlocks(0, 0, nullptr);
            }
            done = m_pPort->CloseGrab(0) == 0;
            if (m_Id.m_nFirmware <= kLiveRecModeFirmware)
                m_pPort->SetPortParameter(CameraParameter<QVP_REC_MODE>(), S.nRecMode);
        }
        m_pPort->SetPortParameter(CameraParameter<QVP_TRIGIN_CFG>(), S.nTrigInCfg);
    }
    if (!done) return QV_ERR_PORT;
    // Reached only after success, so after a failed call the flag still names the previous state,
    // and GetStatus goes on reporting by it.
    m_Acq.m_bLive = on == QV_LIVE_ON ? 1 : 0;
    return QV_ERR_NONE;
}

// Only text protocol cameras are sent an erase. For the others the call just clears the ended
// mark, after which GetStatus reports an idle camera as idle again and no longer as having
// finished a recording.
QV_ERROR COrvCamera::EraseMemory() {
    if (IsTextProtocol(m_Sensor.m_Traits.group)) {
        if (m_pPort == nullptr || m_pPort->EraseMemory() != 0) {
            m_Acq.m_bRecordEnded = 0;
            return QV_ERR_PORT;
        }
        m_Acq.m_bFirstGrab = 1;
    }
    m_Acq.m_bRecordEnded = 0;
    return QV_ERR_NONE;
}

// ---- Where the recording lies

QV_ERROR COrvCamera::CameraReadTriggerPosition(int64_t& address, uint32_t& frameIndex, uint32_t& triggerTime) {
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    _CAMERA_SETTINGS& S = file.Settings;
    const int64_t start = static_cast<int64_t>(uint64_t{S.nStartAddrHi} << 32 | S.nStartAddrLo);
    const uint32_t P = S.nPreTrig, N = S.nFrames;
    // A recording played from a file has no camera to ask: the trigger frame is P, counted from
    // the start address, and the time is the one stored with the file.
    if (View().RawPlayer()) {
        address = start;
        frameIndex = P;
        triggerTime = file.nBrocSectSteps;
        return QV_ERR_NONE;
    }
    // Comes before the lock, as it takes the lock on its own. It gives a recording that is just
    // ending a moment to finish, and stops the camera if it is still busy after that.
    CameraWait(kTriggerWaitMs);
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    const CameraTraits& traits = m_Sensor.m_Traits;
    const ModelGroup group = traits.group;
    const uint64_t fullWidthL = recording::FullWidthFrameBytes(file.nMaxWidth, S.nRoiHeight, S.nBinning);
    // The latest frame index of the recording, read once per recording.
    auto latestIndex = [&](int asks) {
        for (int i = 0; i < asks && file.nTriggerPos == kNoTriggerPos; ++i) {
            uint32_t index = kNoFrameIndex;
            if (m_pPort->GetLatestFrameIndex(&index) == 0) file.nTriggerPos = static_cast<int32_t>(index);
        }
        return static_cast<uint32_t>(file.nTriggerPos);
    };
    uint32_t index = 0;
    if (traits.earlyQv3) {
        uint16_t pending = 0;
        if (m_pPort->GetBufferTrashSize(&pending) != 0 || m_pPort->PrepareForRead(1, 1) != 0) return QV_ERR_PORT;
        // What the camera still holds goes, a block at a time: the count is the
        // camera's, so no buffer is sized by it.
        std::array<uint8_t, kQv3BlockBytes> block{};
        // Rounded up to whole blocks: 1000 pending bytes take (1000 + 511) / 512 = 2 reads, and 0
        // takes none.
        const uint32_t blocks = (uint32_t{pending} + kQv3BlockBytes - 1) / kQv3BlockBytes;
        for (uint32_t i = 0; i < blocks; ++i)
            if (m_pPort->ReadData(block.data(), kQv3BlockBytes, 0) != 0) return QV_ERR_PORT;
        // One read more than the pending data needs: this block is the status block with the end
        // word, so the loop above has to have drained the rest exactly.
        if (m_pPort->ReadData(block.data(), kQv3BlockBytes, 0) != 0) return QV_ERR_PORT;
        // The lock is held here, so the stop is told not to take it.
        const QV_ERROR stop = CameraStop(1);
        if (stop != QV_ERR_NONE) return stop;
        // Bytes 12 to 15 of the block form the end word, lowest byte first; bit 0 is masked off
        // before the word is repacked as a position.
        const uint32_t repacked = recording::RepackQv3EndWord(LoadLE32(&block[kQv3EndWord]) & ~1u);
        const int64_t q = recording::Qv3FramesPastStart(repacked, file.nMaxWidth, start, fullWidthL);
        const int64_t sum = int64_t{P} + 1 + q;
        // q is signed and may lie before the start, so a sum below 0 is held at 0 instead of
        // turning into a huge unsigned index.
        index = recording::RingIndex(sum > 0 ? static_cast<uint64_t>(sum) : 0, 0, N);
        address = recording::FrameAddress(start, index, fullWidthL);
    } else if (IsBinaryProtocol(group)) {
        const bool oldP = IsOldGenerationP(traits, m_Id.m_bNewGen != 0);
        const uint64_t L =
            oldP ? recording::OldPFrameBytes(S.nRoiWidth, S.nRoiHeight, S.nBinning) : ComputeFrameSourceSize(&S);
        uint32_t first = latestIndex(2);
        // Without an index from the camera the ring is taken to begin at frame 0, which makes P
        // alone decide the position.
        if (first == kNoFrameIndex) first = 0;
        if (oldP) first = recording::RingIndex(first, 2, N + 1);
        if (ReportsTotalFrames(traits, m_Id.m_nFirmware)) m_pPort->GetTotRecFrames(&file.nSyncCount);
        uint32_t unused = 0;
        m_pPort->GetTriggerPos(&unused, &triggerTime);
        // Stored with the file, because the branch for played-back recordings returns the trigger
        // time from this field.
        file.nBrocSectSteps = triggerTime;
        index = recording::RingIndex(P, first, N);
        address = recording::FrameAddress(start, index, L);
    } else if (group == ModelGroup::PciX) {
        const uint64_t L = ComputeFrameSourceSize(&S);
        const uint32_t first = recording::RingIndex(latestIndex(1), 1, N);
        triggerTime = 0;
        file.nBrocSectSteps = 0;
        index = recording::RingIndex(P, first, N);
        address = recording::FrameAddress(start, index, L);
    } else {
        const uint32_t first = latestIndex(1);
        if (ReportsTotalFrames(traits, m_Id.m_nFirmware)) m_pPort->GetTotRecFrames(&file.nSyncCount);
        // Here the latest index is the reference and P the offset, the other way round from the
        // branches above, whose reference is the oldest frame.
        index = recording::RingIndex(first, P, N);
        address = recording::FrameAddress(start, index, fullWidthL);
    }
    // The address is already computed from the camera's own index; only the number handed out is
    // converted for the exposure mode, so the conversion has to stay after it.
    frameIndex = recording::ApplicationFrameIndex(index, S.nExpMode);
    return QV_ERR_NONE;
}

// Hands the position out in the application's units. All outputs are optional, but the address is
// written only when both halves are asked for. After a failure they receive 0, the values set at
// the top, so the result has to be looked at first.
QV_ERROR COrvCamera::ReadTriggerPosition(uint32_t* addressLow, uint32_t* addressHigh, uint32_t* frameIndex,
                                         uint32_t* timeNs) {
    int64_t address = 0;
    uint32_t index = 0, time = 0;
    const QV_ERROR result = CameraReadTriggerPosition(address, index, time);
    if (addressLow != nullptr && addressHigh != nullptr) {
        *addressLow = static_cast<uint32_t>(address);
        *addressHigh = static_cast<uint32_t>(static_cast<uint64_t>(address) >> 32);
    }
    if (frameIndex != nullptr) *frameIndex = index;
    // The camera's clock steps are turned into nanoseconds with the file's clock; firmware 66 and
    // older gives 0.
    if (timeNs != nullptr) {
        const _CAMERA_FILE& file = m_Settings.m_CamFile;
        *timeNs = m_Id.m_nFirmware > kTriggerTimeFirmware ? Steps2NS(file.nClockHz, file.nClockDivider, time) : 0;
    }
    return result;
}

// Reading the code can change the port: an overrun of the frame grabber resets it, and the code is
// still returned so that the caller learns of it. A missing port gives 0, the same as no error.
uint32_t COrvCamera::GetHardwareErrorCode() {
    if (m_pPort == nullptr) return 0;
    uint32_t code = 0;
    m_pPort->GetErrorCode(&code);
    if (code == kPortErrorFrameGrabberOverrun) m_pPort->Reset();
    return code;
}

// Reports what the camera is doing without holding up the caller for long. Optional outputs are
// not always written: frames and the write block keep the caller's values when the lock times out,
// on errors and for register-word cameras.
QV_ERROR COrvCamera::GetStatus(uint32_t* busy, uint32_t* state, uint32_t* errorCode, uint32_t* frames,
                               uint32_t* writeBlock, uint32_t*) {
    if (busy == nullptr || state == nullptr) return QV_ERR_BAD_PARAMETER;
    *busy = 0;
    *state = 0;
    if (errorCode != nullptr) *errorCode = 0;
    const PortLock lock(m_pPort, kAvailabilityWaitMs);
    // Someone else is using the port, which is a normal condition during long calls: the answer is
    // busy with the last state known, and no error.
    if (lock.Result() == PortLock::Outcome::TimedOut) {
        *busy = 1;
        *state = m_Acq.m_nCamState;
        return QV_ERR_NONE;
    }
    if (!lock.Held()) return QV_ERR_PORT;
    uint32_t status = 0;
    if (CameraStatus(status) != QV_ERR_NONE) {
        const uint32_t code = GetHardwareErrorCode();
        if (errorCode != nullptr) *errorCode = code;
        // A camera that has gone is reported as a state with QV_ERR_NONE, so that the application
        // can tell it from a failed query. Other codes give QV_ERR_PORT.
        if (code == kPortErrorGeDisconnected || code == kPortErrorUsbDisconnected) {
            m_Acq.m_nCamState = QV_STATE_DISCONNECTED;
            *state = QV_STATE_DISCONNECTED;
            return QV_ERR_NONE;
        }
        return QV_ERR_PORT;
    }
    *busy = status & kStatusBusy;
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (IsRegisterWordOrNone(group)) {
        // For register-word cameras the state is the one the driver keeps, set by starting,
        // triggering and stopping. As the status has just been read, a disconnected mark is out of
        // date and goes back to idle.
        if (m_Acq.m_nCamState == QV_STATE_DISCONNECTED) m_Acq.m_nCamState = QV_STATE_IDLE;
        *state = m_Acq.m_nCamState;
        return QV_ERR_NONE;
    }
    // The status is asked while long calls hold the settings (a download): it
    // reads the copies of what it needs, as they stood when the last write ended.
    const uint32_t prop = m_Settings.m_nStatusProp, propWrBlk = m_Settings.m_nStatusPropWrBlk;
    if (errorCode != nullptr) {
        uint32_t value = 0;
        if (group == ModelGroup::PciX) {
            m_pPort->GetPortParameter(QVP_PCIX_STATUS, &value);
        } else if (StateOf(status) != QV_STATE_DISK_SAVING) {
            m_pPort->GetPortParameter(QVP_DISK_STATE, &value);
            value = value == kDiskWriteFailed ? static_cast<uint32_t>(QV_ERR_DISK_WRITE) : value & 0xFF;
        }
        *errorCode = value;
    }
    if (frames != nullptr) {
        const uint8_t variant = View().VariantByte();
        const bool playback =
            (group == ModelGroup::J && m_Id.m_nFirmware > kPlaybackStatusFirmware) ||
            (group == ModelGroup::Z && (variant == kPlaybackVariantA || variant == kPlaybackVariantB)) ||
            m_Sensor.m_Traits.trMini;
        // The meaning of the count depends on what runs: the total of recorded frames in the disk
        // modes above 1, the playback's count while one is active, and the disk progress in the
        // remaining cases.
        if (prop > 1) {
            m_pPort->GetTotRecFrames(frames);
        } else if (playback) {
            uint8_t active = 0, second = 0;
            const bool read = m_pPort->PlayBackVideoStatus(frames, &active, &second) == 0;
            if (read && active != 0)
                status = (uint32_t{second != 0 ? QV_STATE_PLAYBACK_ALT : QV_STATE_PLAYBACK} << kStateShift) |
                         (status & 0xFFFF);
            if (active == 0) m_pPort->GetPortParameter(QVP_SSD_PROGRESS, frames);
        } else {
            m_pPort->GetPortParameter(QVP_SSD_PROGRESS, frames);
        }
    }
    if (writeBlock != nullptr && prop <= 1) {
        // A write block in the settings takes precedence; 0 means none is set, and the value is
        // derived from the camera's information instead, where 4096 gives 1024.
        if (propWrBlk != 0) {
            *writeBlock = propWrBlk;
        } else {
            uint32_t info = 0, info2 = 0;
            GetInfo(QVI_INFO_ZERO, &info, &info2);
            *writeBlock = info / kWriteBlockInfoDivisor;
        }
    }
    uint32_t camState = StateOf(status);
    // A finished recording comes before the live mark: an idle camera with both set reports
    // QV_STATE_REC_DONE. In all other cases live replaces the camera's state, a playback included.
    if (m_Acq.m_bRecordEnded != 0 && camState == QV_STATE_IDLE)
        camState = QV_STATE_REC_DONE;
    else if (m_Acq.m_bLive != 0)
        camState = QV_STATE_LIVE;
    // Remembered for the next call that cannot get the lock, which answers with this state.
    m_Acq.m_nCamState = camState;
    *state = camState;
    return QV_ERR_NONE;
}
