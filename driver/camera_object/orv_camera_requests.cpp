// The camera's request queue: queueing settings records and frame grabs, and
// serving them on the queue's thread through the camera's own operations.
#include <chrono>
#include <cstdint>

#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/request_service.h"
#include "driver/driver_log.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/os_thread.h"

namespace {

// How long a reader of the recording waits for its end to be booked: as long
// as the queue's other waits (a service holds the port for at most this).
constexpr uint32_t kRecordingEndWaitMs = 10000;

// The camera's operations as a service uses them.
class CameraRequestOperations final : public RequestOperations {
public:
    explicit CameraRequestOperations(COrvCamera& camera) : m_camera(camera) {}
    QV_ERROR RefreshSettings(_CAMERA_SETTINGS* record) override { return m_camera.RefreshSettings(record); }
    QV_ERROR CameraAvailable(uint32_t* status) override { return m_camera.CameraAvailable(status); }
    QV_ERROR SynchGrab(QV_FRAME* frame, uint32_t timeoutMs) override { return m_camera.SynchGrab(frame, timeoutMs); }
    QV_ERROR CameraStop(int lockHeld) override { return m_camera.CameraStop(lockHeld); }
    // A lock that was not had is neither used nor released.
    bool LockPort() override { return PortLock::Take(m_camera.Port()); }
    void UnlockPort() override { m_camera.Port()->Unlock(); }
    int32_t GetLatestFrameIndex(uint32_t* index) override { return m_camera.Port()->GetLatestFrameIndex(index); }
    int32_t GetTotRecFrames(uint32_t* frames) override { return m_camera.Port()->GetTotRecFrames(frames); }
    int32_t GetPortParameter(uint32_t id, uint32_t* value) override {
        return m_camera.Port()->GetPortParameter(id, value);
    }
    void PrintSSDTrace(uint32_t request, uint32_t mode) override { m_camera.PrintSSDTrace(request, mode); }
    void TraceFirstFrame(uint32_t index) override {
        g_Log.Trace(m_camera.CameraId(), 1, "CBK: First frame Idx = %d", static_cast<int>(index));
    }
    void Sleep(uint32_t ms) override { OS_ThreadSleep(ms); }

private:
    COrvCamera& m_camera;
};

}  // namespace

// Every service writes the camera's settings or what they book (a settings
// record applied, the end of a recording booked, a grab's frame bookkeeping):
// each holds them alone.
void COrvCamera::QueueService::BeginService(uint32_t) {
    m_hold = SettingsHold(m_camera.m_Settings, SettingsHold::Mode::Exclusive);
}

void COrvCamera::QueueService::EndService() { m_hold.Release(); }

ServeResult COrvCamera::QueueService::Serve(const QUEUE_NODE& head) {
    CameraRequestOperations ops(m_camera);
    const RequestCamera cam{.id = m_camera.View().id,
                            .traits = m_camera.m_Sensor.m_Traits,
                            .file = m_camera.m_Settings.m_CamFile,
                            .camState = m_camera.m_Acq.m_nCamState,
                            .recordEnded = m_camera.m_Acq.m_bRecordEnded,
                            .recording = m_camera.m_Acq.m_bRecording};
    return ServeRequest(cam, ops, head);
}

void COrvCamera::QueueService::Announce(const char* word) {
    m_camera.SendAnnouncement(word, m_camera.m_Id.m_nIpAddress);
}

void COrvCamera::QueueService::Complete(const QUEUE_NODE& node, QV_ERROR result) {
    if (!WantsCallback(node, result)) return;
    m_camera.CallApplication([&] { node.pfnCallback(node.pContext, result, node.nFlags); });
}

QV_ERROR COrvCamera::QueueAdd(uint32_t type, void* data, QvQueueCallback callback, uint32_t flags, void* context) {
    return m_Queue.Add(type, data, callback, flags, context);
}

void COrvCamera::QueueAbort() { m_Queue.Abort(); }

SettingsHold COrvCamera::HoldSettings(SettingsHold::Mode mode) {
    // Writing under a hold of one's own would change the settings under the
    // call that holds them, in the middle of its work.
    if (mode == SettingsHold::Mode::Exclusive && m_Settings.m_Lock.HeldHere() != SettingsHold::Mode::None) return {};
    return SettingsHold(m_Settings, mode);
}

SettingsHold COrvCamera::HoldRecording(SettingsHold::Mode mode) {
    // A thread that holds the settings already would keep the end it waits
    // for from being booked: it reads the recording as its own hold has it.
    if (m_Settings.m_Lock.HeldHere() == SettingsHold::Mode::None)
        m_Queue.Settle(QUEUE_END_OF_REC, std::chrono::milliseconds(kRecordingEndWaitMs));
    return HoldSettings(mode);
}

QV_ERROR COrvCamera::QueueSettings(_CAMERA_SETTINGS* record, QvQueueCallback callback, uint32_t flags, void* context) {
    return QueueAdd(QUEUE_SETTINGS, record, callback, flags, context);
}

QV_ERROR COrvCamera::QueueFrame(QV_FRAME* frame, QvQueueCallback callback, uint32_t flags, void* context) {
    if (frame == nullptr || frame->pBuffer == nullptr || frame->nFrames == 0) return QV_ERR_BAD_PARAMETER;
    // In 64 bits: a frame count that wraps a 32-bit product would pass a buffer far too small.
    const uint64_t needed = uint64_t{frame->nFrames} * ComputeImageSizeInBytes();
    if (frame->nBufferSize < needed) return QV_ERR_BUFFER_TOO_SMALL;
    // The frames are taken only once any recording in progress has ended.
    return m_Queue.AddPair({.nType = QUEUE_END_OF_REC,
                            .pData = nullptr,
                            .pfnCallback = nullptr,
                            .nFlags = 0,
                            .pContext = nullptr,
                            .pNext = nullptr},
                           {.nType = QUEUE_ONE_FRAME,
                            .pData = frame,
                            .pfnCallback = callback,
                            .nFlags = flags,
                            .pContext = context,
                            .pNext = nullptr});
}
