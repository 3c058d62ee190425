// The definitions of the exported Qv* functions, one per line of
// driver/qv_functions.def, each behind the guard of driver/api_guard.h.
#include <type_traits>

#include "QvDriver.h"
#include "driver/api_guard.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_log.h"
#include "driver/qv_bodies.h"

// The handle rule and the handle argument of each kind of function.
#define QV_RULE_NO_HANDLE HandleRule::None, nullptr
#define QV_RULE_CAMERA HandleRule::Camera, hCamera
#define QV_RULE_CAMERA_OR_NULL HandleRule::CameraOrNull, hCamera
#define QV_RULE_CLOSING HandleRule::Closing, hCamera
// The kinds that hold the camera's settings take its handle as CAMERA does.
#define QV_RULE_READS QV_RULE_CAMERA
#define QV_RULE_WRITES QV_RULE_CAMERA
#define QV_RULE_RECORDING_READS QV_RULE_CAMERA
#define QV_RULE_RECORDING_WRITES QV_RULE_CAMERA

// What the body sees of the camera.
#define QV_CAMERA_NO_HANDLE
#define QV_CAMERA_CAMERA [[maybe_unused]] COrvCamera& camera = *call.camera;
#define QV_CAMERA_CAMERA_OR_NULL [[maybe_unused]] COrvCamera* camera = call.camera;
#define QV_CAMERA_CLOSING [[maybe_unused]] COrvCamera& camera = *call.camera;
// A call on the settings or the recording holds them for its whole body
// (COrvCamera::HoldSettings, HoldRecording); one refused its hold (a write from
// a callback inside a call that holds them) is busy.
#define QV_HOLD_SETTINGS(how, mode)                                         \
    COrvCamera& camera = *call.camera;                                      \
    const SettingsHold settingsHold = camera.how(SettingsHold::Mode::mode); \
    if (!settingsHold.Granted()) return QV_ERR_BUSY;
#define QV_CAMERA_READS QV_HOLD_SETTINGS(HoldSettings, Shared)
#define QV_CAMERA_WRITES QV_HOLD_SETTINGS(HoldSettings, Exclusive)
#define QV_CAMERA_RECORDING_READS QV_HOLD_SETTINGS(HoldRecording, Shared)
#define QV_CAMERA_RECORDING_WRITES QV_HOLD_SETTINGS(HoldRecording, Exclusive)

// The trace line, if any, and when it is written.
#define QV_LINE_NO_TRACE
#define QV_LINE_TRACE(id, ...) g_Log.Trace(id, 0, __VA_ARGS__);
#define QV_LINE_TRACE_UNLESS_ARGUMENTS_REFUSED(id, ...) \
    if (call.stage != ApiCall::Stage::ArgumentsRefused) g_Log.Trace(id, 0, __VA_ARGS__);
#define QV_LINE_TRACE_IF_HANDLE_REFUSED(id, ...) \
    if (call.stage == ApiCall::Stage::HandleRefused) g_Log.Trace(id, 0, __VA_ARGS__);

#define QV_FUNCTION(name, Result, params, handle, refusedWhen, record, body, trace)                                    \
    static_assert(std::is_same_v<decltype(name), Result params>, #name " differs from its declaration in QvDriver.h"); \
    extern "C" QV_EXPORT Result name params {                                                                          \
        return GuardedCall<Result>(                                                                                    \
            QV_RULE_##handle, [&]() -> bool { return refusedWhen; }, [&] { return record; },                           \
            [&]([[maybe_unused]] ApiCall& call) -> Result { QV_CAMERA_##handle return body; },                         \
            [&]([[maybe_unused]] const ApiCall& call, [[maybe_unused]] Result result) {                                \
                [[maybe_unused]] const uint32_t cameraId = call.traceId;                                               \
                QV_LINE_##trace                                                                                        \
            });                                                                                                        \
    }

#include "driver/qv_functions.def"

#undef QV_FUNCTION
#undef QV_LINE_NO_TRACE
#undef QV_LINE_TRACE
#undef QV_LINE_TRACE_UNLESS_ARGUMENTS_REFUSED
#undef QV_LINE_TRACE_IF_HANDLE_REFUSED
#undef QV_CAMERA_NO_HANDLE
#undef QV_CAMERA_CAMERA
#undef QV_CAMERA_CAMERA_OR_NULL
#undef QV_CAMERA_CLOSING
#undef QV_HOLD_SETTINGS
#undef QV_CAMERA_READS
#undef QV_CAMERA_WRITES
#undef QV_CAMERA_RECORDING_READS
#undef QV_CAMERA_RECORDING_WRITES
#undef QV_RULE_NO_HANDLE
#undef QV_RULE_CAMERA
#undef QV_RULE_CAMERA_OR_NULL
#undef QV_RULE_CLOSING
#undef QV_RULE_READS
#undef QV_RULE_WRITES
#undef QV_RULE_RECORDING_READS
#undef QV_RULE_RECORDING_WRITES
