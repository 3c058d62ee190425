// The hand-written bodies of the exported Qv* functions, for those whose work is
// more than one method of the camera object. The guard around them (handle,
// argument checks, exceptions, trace line) comes from driver/qv_functions.def;
// a body sees arguments that passed the list's checks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "QvDriver.h"
#include "platform/camera_id.h"
#include "platform/readers_writer_lock.h"

class COrvCamera;

namespace api {

inline constexpr uint32_t kCameraIdMask = 0xFFFFFF;  // a camera id has 24 bits
static_assert(kCameraIdMask == ((kPortCodeMask << kPortCodeShift) | kCameraIndexMask));

// Driver life cycle (driver/qv_life_cycle.cpp).
QV_ERROR GetVersion(uint32_t* version, uint32_t* second, uint32_t* third);
QV_ERROR PreLoadDriver(uint32_t interfaceVersion, uint32_t calibrationMode);
QV_ERROR LoadDriver();
QV_ERROR UnloadDriver();
// The driver's log, and the plug-in's log of the camera when there is one.
QV_ERROR EnableDiagnosticTrace(COrvCamera* camera, const char* path, uint32_t mode);

// Enumeration, opening and closing (driver/qv_cameras.cpp).
QV_ERROR EnumerateCameras(_QV_ENUMITEM* items, uint32_t* count, uint32_t filter);
QV_ERROR OpenEnumeratedCamera(QV_CAMERA_ID id, QV_HANDLE* phCamera);
QV_ERROR OpenRecording(const char* path, QV_HANDLE* phCamera);
// Closes a camera that no call holds any more, takes it out of the finder's
// open list and frees it with its binding.
QV_ERROR CloseCamera(COrvCamera& camera);

// The end of a successful open, under the driver's lock (driverState holds
// it): lists the camera as open (the finder's open list and the handle
// registry) and gives its handle. A camera that cannot be listed for want of
// memory is closed and freed with its binding, *phCamera is left alone, and
// the open fails with QV_ERR_NO_RESOURCES; the lock is then let go before the
// close, which waits for the camera's threads.
QV_ERROR AdmitOpenCamera(std::unique_lock<ReadersWriterLock>& driverState, std::unique_ptr<COrvCamera> camera,
                         const _QV_ENUMITEMEX& record, QV_HANDLE* phCamera);

// Network pre-configuration (driver/qv_preconfig.cpp). traceId becomes the
// camera id of the trace line once a camera key found its camera.
QV_ERROR PreConfigure(uintptr_t first, uint32_t key, uintptr_t value, uintptr_t value2, uint32_t& traceId);

// Wi-Fi of enumerated cameras (driver/qv_wifi.cpp).
QV_ERROR WiFiCommand(QV_CAMERA_ID id, uint32_t command, _QV_WIFI_CMD* record);
QV_ERROR WiFiEnumAccessPoints(QV_CAMERA_ID id, _QV_WIFI_AP* entries, int32_t* count);

// Camera operations whose work is more than one method (driver/qv_camera_operations.cpp).
// Source 0: the camera's own settings records; any other: the recorder disk's.
QV_ERROR ReadCameraSettingsArray(COrvCamera& camera, uint32_t source, _QV_SETTINGS* array, _QV_BROC* sections,
                                 uint32_t* count);
// The port's error code; with wantText and a text, its description (at most
// QV_HARDWARE_ERROR_TEXT_BYTES) and the trace line "API: QvGetHardwareError = %d (%s)".
uint32_t HardwareError(COrvCamera& camera, char* text, uint32_t wantText, uint32_t traceId);
// The statistics read, whose own result the application never sees.
QV_ERROR ReadStatistics(COrvCamera& camera, _QV_STATISTICS* record);
// The firmware-information block read at open (128 bytes).
QV_ERROR ReadFwInfo(COrvCamera& camera, void* block);
// The last frame's raw and corrected stamps and its 128-byte header; the second read's result.
QV_ERROR ReadGPSTimingEx(COrvCamera& camera, _QV_GPSTIMING* raw, _QV_GPSTIMING* corrected, void* block);
// The calibration operation of an opcode (QV_NR_*).
QV_ERROR CalibrateNoiseReduction(COrvCamera& camera, uint32_t opcode, QvProgressCallback callback, void* context);
// An ADC-memory transfer (operation 100: the reset read-back), with the
// automatic ADC writes released first.
QV_ERROR ReadWriteADCMemory(COrvCamera& camera, int32_t direction, void* buffer, uint32_t size, int32_t operation);

}  // namespace api
