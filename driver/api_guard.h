// The guard around every exported Qv* function: the handle is admitted, the
// arguments are checked, the body runs, an exception becomes a result code, and
// the one "API: ..." trace line is written. Nothing is thrown across the C
// interface.
//
// driver/qv_functions.def lists the functions with what each needs of this
// guard; driver/qv_functions.cpp expands the list into their definitions.
#pragma once

#include <cstdint>
#include <new>

#include "QvDriver.h"
#include "driver/driver_log.h"
#include "driver/driver_state.h"

class COrvCamera;

// How a function takes its camera handle.
enum class HandleRule {
    None,          // no handle
    Camera,        // an open camera, held for the call; anything else is refused with QV_ERR_NULL_HANDLE
    CameraOrNull,  // an open camera or none: a handle that names no open camera counts as none
    Closing,       // an open camera that the call closes: withdrawn first, once no other call holds it
};

// What the guard knows of one call: its camera and how far it got.
class ApiCall {
public:
    enum class Stage {
        HandleRefused,     // the handle named no open camera (QV_ERR_NULL_HANDLE), or closing it would wait for itself
        Admitted,          // the handle passed; the arguments are next
        ArgumentsRefused,  // a pointer, count or record-size check refused the call
        BodyRan,           // the body ran (it may have thrown)
    };

    ApiCall() = default;
    ApiCall(const ApiCall&) = delete;
    ApiCall& operator=(const ApiCall&) = delete;

    // Admits the handle by the rule: QV_ERR_NONE and stage Admitted when the call
    // goes on, otherwise the call's result and stage HandleRefused.
    QV_ERROR Admit(HandleRule rule, QV_HANDLE handle);

    Stage stage = Stage::HandleRefused;
    // The held camera (Camera, CameraOrNull) or the withdrawn one, which the body
    // now owns (Closing); null when there is none.
    COrvCamera* camera = nullptr;
    // Camera id of the trace line: the camera's, taken when it was admitted;
    // 0xFFFFFFFF without one. A body may name another.
    uint32_t traceId = kNoCameraId;

private:
    CameraRegistry::Hold hold_;
};

// A function without a settings record to check.
struct NoRecord {};

// Refusal of a settings record: a null record was refused with the other
// pointers; one whose first word is not its size is refused here.
inline QV_ERROR RecordSizeCheck(NoRecord) { return QV_ERR_NONE; }
inline QV_ERROR RecordSizeCheck(const _QV_SETTINGS* settings) {
    return settings->nSize == sizeof(_QV_SETTINGS) ? QV_ERR_NONE : QV_ERR_BAD_RECORD_SIZE;
}
inline bool IsNullRecord(NoRecord) { return false; }
inline bool IsNullRecord(const _QV_SETTINGS* settings) { return settings == nullptr; }

// Runs one exported function: refused() true refuses the arguments with
// QV_ERR_BAD_PARAMETER, record() gives the settings record to check (or
// NoRecord), body(call) does the work, line(call, result) writes the trace line
// when the function has one.
template <class Result, class Refused, class Record, class Body, class Line>
Result GuardedCall(HandleRule rule, QV_HANDLE handle, Refused refused, Record record, Body body, Line line) noexcept {
    ApiCall call;
    Result result;
    try {
        result = call.Admit(rule, handle);
        if (call.stage == ApiCall::Stage::Admitted) {
            if (refused() || IsNullRecord(record())) {
                call.stage = ApiCall::Stage::ArgumentsRefused;
                result = QV_ERR_BAD_PARAMETER;
            } else if (const QV_ERROR size = RecordSizeCheck(record()); size != QV_ERR_NONE) {
                call.stage = ApiCall::Stage::ArgumentsRefused;
                result = size;
            } else {
                call.stage = ApiCall::Stage::BodyRan;
                result = body(call);
            }
        }
    } catch (const std::bad_alloc&) {
        result = QV_ERR_NO_RESOURCES;
    } catch (...) {
        result = QV_ERR_FAILED;
    }
    // A line that cannot be written costs nothing but the line.
    try {
        line(static_cast<const ApiCall&>(call), result);
    } catch (...) {
    }
    return result;
}
