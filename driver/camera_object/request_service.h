// How a camera serves the head of its request queue: applying a settings
// record, waiting for the end of a recording and finishing its bookkeeping,
// grabbing frames once the camera is free. A free function over what it reads
// and writes of the camera (RequestCamera) and what it asks of it
// (RequestOperations), which the camera object binds to itself and tests to a
// fake.
#pragma once

#include <atomic>
#include <cstdint>

#include "QvDriver.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "driver/camera_object/orv_camera_queue.h"

// The camera's operations a service uses, with their results.
class RequestOperations {
public:
    virtual ~RequestOperations() = default;
    virtual QV_ERROR RefreshSettings(_CAMERA_SETTINGS* record) = 0;
    // 0 = free, QV_ERR_BUSY, or QV_ERR_PORT; the camera's status word when asked.
    virtual QV_ERROR CameraAvailable(uint32_t* status) = 0;
    virtual QV_ERROR SynchGrab(QV_FRAME* frame, uint32_t timeoutMs) = 0;
    virtual QV_ERROR CameraStop(int lockHeld) = 0;
    // The port lock (10 s); false when it was not obtained.
    virtual bool LockPort() = 0;
    virtual void UnlockPort() = 0;
    virtual int32_t GetLatestFrameIndex(uint32_t* index) = 0;
    virtual int32_t GetTotRecFrames(uint32_t* frames) = 0;
    virtual int32_t GetPortParameter(uint32_t id, uint32_t* value) = 0;
    virtual void PrintSSDTrace(uint32_t request, uint32_t mode) = 0;
    // The trace line "CBK: First frame Idx = %d".
    virtual void TraceFirstFrame(uint32_t index) = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// What a service reads and writes of the camera.
struct RequestCamera {
    CameraIdentity id;
    CameraTraits traits;
    _CAMERA_FILE& file;  // the current settings and the recording's words
    std::atomic<uint32_t>& camState;
    std::atomic<uint32_t>& recordEnded;
    std::atomic<uint32_t>& recording;
};

// The word announced while a camera saves its recording to its disk.
inline constexpr char kDiskSaveAnnouncement[] = "DISKSAVE";

// Pauses before a request that found the camera unavailable is tried again.
inline constexpr uint32_t kEndOfRecPollMs = 40;
inline constexpr uint32_t kEndOfRecPollTextMs = 100;  // the text-protocol cameras
inline constexpr uint32_t kDiskSavePollMs = 100;
// A frame request on a camera that did not answer (its port failed): the same
// pause as the end of a recording, rather than asking again at once.
inline constexpr uint32_t kFrameRetryPauseMs = kEndOfRecPollMs;

// Serves the head request. The caller holds the camera's settings alone for
// the whole service (the request queue's server hold): what a service writes
// of the camera file, the end state among it, is seen whole or not at all.
ServeResult ServeRequest(const RequestCamera& cam, RequestOperations& ops, const QUEUE_NODE& head);
