// The camera parameter (of the Get Parameter and Set Parameter commands) that
// stands behind a driver parameter id: the camera column of QvParameters.def,
// expanded once. The plug-ins answer ids from the camera by it; the driver and
// the lens set a camera parameter by the id it stands for.
#pragma once

#include <cstdint>

#include "QvTypes.h"

struct CameraParameterRow {
    uint32_t driverId;
    int32_t cameraParameter;  // kNoCameraParameter when the id has none
    bool perSection;          // Get BROC configuration gives it per burst section as well
};

inline constexpr int32_t kNoCameraParameter = -1;

#define QVP_CAMERA_COLUMN_CAMERA(n) n, false
#define QVP_CAMERA_COLUMN_CAMERA_SECTIONS(n) n, true
#define QVP_CAMERA_COLUMN_NO_CAMERA kNoCameraParameter, false
inline constexpr CameraParameterRow kCameraParameterRows[] = {
#define QV_PARAMETER(id, name, scope, text, camera, ...) {id, QVP_CAMERA_COLUMN_##camera},
#include "QvParameters.def"
#undef QV_PARAMETER
};
#undef QVP_CAMERA_COLUMN_CAMERA
#undef QVP_CAMERA_COLUMN_CAMERA_SECTIONS
#undef QVP_CAMERA_COLUMN_NO_CAMERA

// The camera parameter of an id; kNoCameraParameter when it has none.
constexpr int32_t FindCameraParameter(QV_PARAM id) {
    for (const CameraParameterRow& row : kCameraParameterRows)
        if (row.driverId == id) return row.cameraParameter;
    return kNoCameraParameter;
}

// The row of an id that has a camera parameter; nullptr for any other id.
constexpr const CameraParameterRow* CameraParameterRowOf(QV_PARAM id) {
    for (const CameraParameterRow& row : kCameraParameterRows)
        if (row.driverId == id) return row.cameraParameter == kNoCameraParameter ? nullptr : &row;
    return nullptr;
}

// The camera parameter of an id known to have one (ids that vary at run time).
constexpr uint32_t CameraParameterOf(QV_PARAM id) { return static_cast<uint32_t>(FindCameraParameter(id)); }

// The camera parameter of a constant id, refused at compile time when the id has none.
template <QV_PARAM kId>
constexpr uint32_t CameraParameter() {
    constexpr int32_t parameter = FindCameraParameter(kId);
    static_assert(parameter != kNoCameraParameter, "the id has no camera parameter");
    return static_cast<uint32_t>(parameter);
}
