#include "driver/camera_object/request_service.h"

#include <optional>

#include "camera/acquisition_rules.h"

namespace {

constexpr uint32_t kSettingsPauseMs = 10;   // before a queued settings record is applied
constexpr uint32_t kRecordEndPauseMs = 10;  // between the camera's end of recording and the bookkeeping
constexpr uint32_t kFrameTimeoutMs = 200;   // a queued frame grab's time-out

// The camera state in the high half of its status word.
constexpr uint32_t StateOf(uint32_t status) { return status >> 16; }

// Recording-to-disk modes (QVP_PROP) whose end the camera announces by saving.
constexpr uint32_t kPropStreamToDisk = 5;
constexpr uint32_t kPropRecordToDisk = 2;
constexpr uint32_t kDiskWriteFailed = 1;  // QVP_DISK_STATE after a failed disk write
constexpr uint32_t kSsdTraceRequest = 5;
constexpr uint32_t kSsdTraceMode = 0x4000;

constexpr uint32_t kFlags1Recording = 0x40;  // flag word 1, bit 6: recording mode on
constexpr uint32_t kNoFrameIndex = 0xFFFFFFFFu;

// (index + add) mod frames, or the index itself when there is no divisor.
uint32_t WrapIndex(uint32_t index, uint32_t add, uint32_t frames) {
    return frames == 0 ? index : (index + add) % frames;
}

// The latest frame index, asked once more when the camera answers "none yet";
// none when the camera did not answer.
std::optional<uint32_t> ReadLatestFrameIndex(RequestOperations& ops, bool askTwice, uint32_t before) {
    uint32_t index = before;
    std::optional<uint32_t> read;
    if (ops.GetLatestFrameIndex(&index) == 0) read = index;
    if (askTwice && read.value_or(before) == kNoFrameIndex) {
        uint32_t again = kNoFrameIndex;
        if (ops.GetLatestFrameIndex(&again) == 0) read = again;
    }
    return read;
}

// Where a ring recording starts, from the trigger position the camera gave.
uint32_t FirstFrameIndex(const RequestCamera& cam, uint32_t trigger) {
    const _CAMERA_SETTINGS& settings = cam.file.Settings;
    if (cam.traits.group == ModelGroup::PciX) return WrapIndex(trigger, 1, settings.nFrames);
    // The old-generation P cameras count the trigger frame and one more.
    if (cam.traits.group == ModelGroup::P && cam.id.newGen == 0) return WrapIndex(trigger, 2, settings.nFrames + 1);
    return trigger;
}

// What the end of a recording learnt from the camera; a word the camera did not
// give keeps what the book holds.
struct RecordingEndReads {
    std::optional<uint32_t> latestIndex;
    std::optional<uint32_t> totalFrames;
    uint32_t firstFrame = 0;
};

// The book of the recording (trigger position, recorded frames, first frame)
// and the state that says it ended, written in one step under the settings
// hold of the service: an application thread sees all of it or none.
void PublishRecordingEnd(const RequestCamera& cam, const RecordingEndReads& reads) {
    if (reads.latestIndex) cam.file.nTriggerPos = static_cast<int32_t>(*reads.latestIndex);
    if (reads.totalFrames) cam.file.nSyncCount = *reads.totalFrames;
    cam.file.Settings.nFirstFrameIdx = reads.firstFrame;
    cam.camState = QV_STATE_REC_DONE;
    cam.recordEnded = 1;
}

ServeResult EndOfRecording(const RequestCamera& cam, RequestOperations& ops) {
    const _CAMERA_SETTINGS& settings = cam.file.Settings;
    uint32_t status = 0;
    if (ops.CameraAvailable(&status) != QV_ERR_NONE) {
        if (StateOf(status) != 0) cam.camState = StateOf(status);
        return ServeResult::Again(acquisition::IsTextProtocol(cam.traits.group) ? kEndOfRecPollTextMs
                                                                                : kEndOfRecPollMs);
    }
    QV_ERROR result = QV_ERR_NONE;
    ops.Sleep(kRecordEndPauseMs);
    if (cam.traits.group == ModelGroup::Z &&
        (settings.nProp == kPropStreamToDisk || settings.nProp == kPropRecordToDisk)) {
        if (StateOf(status) == QV_STATE_DISK_SAVING) {
            // Saving to the camera's disk: announced once, however long it takes.
            const bool announce = cam.camState.load() != QV_STATE_DISK_SAVING;
            cam.camState = QV_STATE_DISK_SAVING;
            return ServeResult::Again(kDiskSavePollMs, announce ? kDiskSaveAnnouncement : nullptr);
        }
        if (ops.LockPort()) {
            uint32_t diskState = 0;
            const int32_t read = ops.GetPortParameter(QVP_DISK_STATE, &diskState);
            ops.UnlockPort();
            if (read == 0 && diskState == kDiskWriteFailed) result = QV_ERR_DISK_WRITE;
        }
        ops.PrintSSDTrace(kSsdTraceRequest, kSsdTraceMode);
    }
    // The trigger position the book holds stands in for one the camera does not give.
    const uint32_t before = static_cast<uint32_t>(cam.file.nTriggerPos);
    // What the camera answers is gathered first and booked in one step at the end.
    RecordingEndReads reads;
    if (cam.traits.group == ModelGroup::PciX) {
        if (settings.nRecMode != 0 && ops.LockPort()) {
            reads.latestIndex = ReadLatestFrameIndex(ops, false, before);
            reads.firstFrame = FirstFrameIndex(cam, reads.latestIndex.value_or(before));
            ops.TraceFirstFrame(reads.firstFrame);
            ops.UnlockPort();
        }
        ops.CameraStop(0);
    } else {
        ops.CameraStop(0);
        const bool earliestQv3 = cam.traits.earlyQv3;  // records no frame index
        if ((settings.nFlags1 & kFlags1Recording) != 0 && !earliestQv3 && ops.LockPort()) {
            reads.latestIndex = ReadLatestFrameIndex(ops, true, before);
            if (acquisition::ReportsTotalFrames(cam.traits, cam.id.firmware)) {
                uint32_t frames = 0;
                if (ops.GetTotRecFrames(&frames) == 0) reads.totalFrames = frames;
            }
            reads.firstFrame = FirstFrameIndex(cam, reads.latestIndex.value_or(before));
            ops.TraceFirstFrame(reads.firstFrame);
            ops.UnlockPort();
        }
    }
    PublishRecordingEnd(cam, reads);
    return ServeResult::Done(result);
}

}  // namespace

ServeResult ServeRequest(const RequestCamera& cam, RequestOperations& ops, const QUEUE_NODE& head) {
    ServeResult served;
    switch (head.nType) {
    case QUEUE_SETTINGS:
        ops.Sleep(kSettingsPauseMs);
        served = ServeResult::Done(ops.RefreshSettings(static_cast<_CAMERA_SETTINGS*>(head.pData)));
        break;
    case QUEUE_ONE_FRAME: {
        const QV_ERROR available = ops.CameraAvailable(nullptr);
        if (available == QV_ERR_BUSY) return ServeResult::Again(0);
        if (available != QV_ERR_NONE) return ServeResult::Again(kFrameRetryPauseMs);
        served = ServeResult::Done(ops.SynchGrab(static_cast<QV_FRAME*>(head.pData), kFrameTimeoutMs));
        break;
    }
    case QUEUE_END_OF_REC:
        served = EndOfRecording(cam, ops);
        if (!served.done) return served;
        break;
    default: served = ServeResult::Done(QV_ERR_NONE); break;
    }
    cam.recording = 0;  // every served request ends a recording's run
    return served;
}
