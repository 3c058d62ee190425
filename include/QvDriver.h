/* libQuavernDrv: the driver interface of the Quavern cameras.
 *
 * An application enumerates the cameras it can reach, opens one, reads and
 * changes its settings through parameter ids, records into the camera's memory
 * and reads frames back, all through the flat Qv* functions below. Every record
 * that crosses this interface has its size and the offsets of its fields pinned
 * at compile time; the byte layouts are formats shared with the port plug-ins,
 * the camera and the recordings on disk.
 *
 * Compiles as C99 and as C++. All words are little-endian. */
#ifndef QV_DRIVER_H
#define QV_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#include "QvExport.h"
#include "QvTraceLabels.h"
#include "QvTypes.h"

QV_BEGIN_C

/* ---------------------------------------------------------------------------
 * DAC default tables: one table per gain level and camera family, shared by
 * every camera of the process. Opening a camera writes the camera's own
 * default values into the default column of its family's tables.
 *
 * Only the P40 table's rows are known by name and default value. Every other
 * table has its row count and the full scale of its rows, with empty names
 * and default values of 0 until a camera of its family is opened with DAC
 * values of its own.
 * ------------------------------------------------------------------------- */

/* X(suffix) for each table of 20 rows (g_DACInfo<suffix>) ... */
/* clang-format off */
#define QV_DAC_INFO_TABLES(X)                                                                     \
    X(Qv30) X(Qv31) X(Qv32) X(Qv33) X(Qv40) X(Qv41) X(Qv42) X(Qv43) X(Qv50) X(Qv51) X(Qv52)     \
    X(Qv53) X(Qv60) X(Qv61) X(Qv62) X(Qv63) X(Qv70) X(Qv71) X(Qv72) X(Qv73) X(D30) X(D31)       \
    X(D32) X(D33) X(D50) X(D51) X(D52) X(D53) X(J30) X(J31) X(J32) X(J33) X(J40) X(J41) X(J42)   \
    X(J43) X(J50) X(J51) X(J52) X(J53) X(J60) X(J61) X(J62) X(J63) X(P30) X(P31) X(P32) X(P33)   \
    X(P40) X(P41) X(P42) X(P43) X(P50) X(P51) X(P52) X(P53) X(Z70) X(Z71) X(Z72) X(Z90) X(Z91)   \
    X(Z92) X(Z100) X(Z101) X(Z102) X(Z160) X(Z161) X(Z162) X(DI70) X(DI71) X(DI72) X(DI90)       \
    X(DI91) X(DI92) X(W70) X(W71) X(W72) X(W140) X(W141) X(W142)
/* ... and for each table of 8 rows (g_DACExInfo<suffix>). */
#define QV_DAC_EX_INFO_TABLES(X)                                                                  \
    X(J60) X(J61) X(J62) X(J63) X(Z70) X(Z71) X(Z72) X(Z90) X(Z91) X(Z92) X(Z100) X(Z101)        \
    X(Z102) X(Z160) X(Z161) X(Z162)
/* clang-format on */

#define QV_DAC_INFO_ROWS 20
#define QV_DAC_EX_INFO_ROWS 8

#define QV_DECLARE_DAC_INFO(suffix) QV_EXPORT extern _DAC_DESCR g_DACInfo##suffix[QV_DAC_INFO_ROWS];
#define QV_DECLARE_DAC_EX_INFO(suffix) QV_EXPORT extern _DAC_DESCR g_DACExInfo##suffix[QV_DAC_EX_INFO_ROWS];
QV_DAC_INFO_TABLES(QV_DECLARE_DAC_INFO)
QV_DAC_EX_INFO_TABLES(QV_DECLARE_DAC_EX_INFO)
#undef QV_DECLARE_DAC_INFO
#undef QV_DECLARE_DAC_EX_INFO

/* ---------------------------------------------------------------------------
 * Globals the application may set or read
 * ------------------------------------------------------------------------- */

/* Folder of the port plug-ins; empty = the loader's search path. Fill it before
 * the first QvEnumCameras. */
QV_EXPORT extern char g_szModuleDir[260];
/* Calibration mode chosen by QvPreLoadDriver. */
QV_EXPORT extern int g_bIsXCalibrate;
/* Set by QvPreConfigCamera with QV_PRECFG_DISABLE_SUPER1024. */
QV_EXPORT extern int g_bDisbSuper1024;
/* The port code of each enumeration slot, in the order the slots are visited. */
QV_EXPORT extern const int32_t g_anCamID[14];
/* Degrees of each rotation index (QVP_ROT_ANGLE), clockwise. */
QV_EXPORT extern const int32_t g_anRotDeg[5];

/* ---------------------------------------------------------------------------
 * Functions.
 *
 * Every function that takes a camera handle returns QV_ERR_NULL_HANDLE for a
 * null handle and for one that names no open camera (closed, or never returned
 * by an open); such a handle is never read. QvEnableDiagnosticTrace alone takes
 * no camera as well. A call holds its camera: QvCloseCamera from another thread
 * waits for the calls in flight, and calls that arrive while it closes are
 * refused at once.
 *
 * Threads. Calls for different cameras may run at once, one thread per camera
 * or several. Calls for one camera may also come from several threads (a
 * display polling the status and the settings while another thread records and
 * downloads), and each sees the camera's settings whole, never half written and
 * never another call's temporary values: a call that changes them or reads them
 * back from the camera (the settings and parameter calls that write,
 * QvReadCameraSettings, QvEnableRawMode, QvMemoryStartGrab, the frame reads,
 * grabs, downloads and copies of the recording, the calibration, the
 * recorder-disk operations) holds them alone for its whole length, one that
 * only reads them (QvGetCameraInfo, QvTrigger, QvMemoryStopGrab, ...) shares
 * them, and a call on the settings made meanwhile waits for it. Calls that
 * wait for the settings, or for the camera's port, go in the order they came:
 * a call waits for the call in progress and those that were waiting before
 * it, never for the later calls of a thread that keeps calling. A download
 * holds them while each of its calls runs; between the calls of a download
 * made in several calls the camera itself stays in raw mode, and
 * QvReadCameraSettings, which reads the camera's values back, says so.
 * QvGetCameraStatus, QvAbort, QvQueueCameraSettings and the calibration's
 * abort do not wait for them; the calls that reach the camera's request queue
 * (QvAbort, QvQueueCameraSettings, QvQueueOneFrame, and a read that first
 * lets a queued end of recording be booked) wait for at most the queue's
 * service in progress, in the same order, however often the queue tries a
 * request again.
 * Calls without a camera handle that work on the driver's lists of cameras
 * (QvEnumCameras, QvOpenCamera, QvOpenRawCamera, QvPreConfigCamera,
 * QvWiFiCommand, QvWiFiEnumAccessPoints) wait for each other in the same
 * order: an enumeration holds the lists for its whole discovery, and a call
 * waits for the one in progress and those waiting before it, never for the
 * later enumerations of a thread that enumerates back to back. QvCloseCamera
 * waits for the calls in flight on its camera and for the camera's own
 * threads; to take the camera off the list of open cameras it waits in that
 * order too, for at most the enumeration or open in progress and those
 * already waiting. The progress callbacks of QvCalibrateNoiseReduction,
 * QvConfigureSataSteps, QvMemoryWriteToDisk and QvMemoryReadFromDisk, and the
 * calibration's notification callback (QvSetNotificationCallbackEx), run on
 * the calling thread inside that call, which holds the camera's settings
 * alone. A call on the same camera made from inside one of them
 * - goes on and sees the settings as the operation has them:
 *   QvLoadLookupTable, QvQueueOneFrame, QvReadDefaultSettings, QvGetCameraInfo,
 *   QvReadStatistics, QvReadGPSTiming, QvReadGPSTimingEx, QvReadDarkColumns,
 *   QvLive, QvMemoryStopGrab, QvTrigger, QvSendTiming,
 *   QvConfigureAcquisitionSteps, QvGetBrocParameters, QvReadToVideo,
 *   QvReadMemory;
 * - goes on, as it takes no hold of the settings:
 *   QvEnableDiagnosticTrace, QvQueueCameraSettings, QvSetAnnouncementCallback,
 *   QvWriteSettingsToFlash, QvGetCameraStatus, QvGetHardwareError,
 *   QvReadFwInfo, QvReadBorderData, QvSetNotificationCallbackEx, QvAbort,
 *   QvSetPllPhase, QvVideoPlayback, QvEraseMemory, QvWriteMemory,
 *   QvConfigureWriteToDisk, QvWriteUserDataToFlash, QvReadUserDataFromFlash,
 *   QvFlashMemoryOperation, QvCalibrateNoiseReduction with QV_NR_ABORT,
 *   QvReadWriteSensorRegister, QvReadWriteSensorRegs, QvReadWriteEEPROM,
 *   QvSetRegisterConstraints, QvGetRegisterConstraints, QvDebug;
 * - answers QV_ERR_BUSY at once, as it changes the settings or rewrites them
 *   from the camera (QvReadCameraSettings and QvGetParameter do):
 *   QvAttach, QvSetParameter, QvGetParameter, QvGetParameterAttribute,
 *   QvReadCameraSettings, QvValidateCameraSettings, QvRefreshCameraSettings,
 *   QvReadSettingsFromFlash, QvReadCameraSettingsArray, QvSetParameterToCamera,
 *   QvGetParameterFromCamera, QvEnableRawMode, QvSetCameraInfo,
 *   QvMemoryStartGrab, QvReset, QvSynchGrab, QvMemoryReadTriggerPosition,
 *   QvMemoryReadFrame, QvMemoryPreview, QvGetAddressList,
 *   QvMemoryDownloadRawFrame, QvMemorySaveRawFrame, QvConfigureSataSteps,
 *   QvEraseDisk, QvMemoryWriteToDisk, QvMemoryReadFromDisk,
 *   QvLoadCalibrationBuffer, QvReadWriteADCMemory, and
 *   QvCalibrateNoiseReduction with any other operation.
 * Calls without a camera handle, and calls on another camera, go on as from
 * anywhere else. Request-queue callbacks run on the queue's thread once the
 * request's work has let the settings go, and announcements on the thread
 * that heard them: outside any call, so that every call goes on from them,
 * waiting for another thread's hold on the settings as any call does. From
 * any of these callbacks, QvCloseCamera of the callback's own camera answers
 * QV_ERR_BUSY instead of waiting for itself, and the camera stays open.
 *
 * No function throws: a call that runs out of host memory returns
 * QV_ERR_NO_RESOURCES, any other failure inside the driver without a code of
 * its own QV_ERR_FAILED. Each comment lists the other results.
 * ------------------------------------------------------------------------- */

/* Driver life cycle, discovery, opening and network pre-configuration. */

/* QV_ERR_NONE. version and second are written only when both are given. */
QV_EXPORT QV_ERROR QvGetVersion(uint32_t* version, uint32_t* second, uint32_t* third);
/* QV_ERR_NONE; QV_ERR_BAD_ARGUMENT for an interface version other than 1 (nothing stored). */
QV_EXPORT QV_ERROR QvPreLoadDriver(uint32_t interfaceVersion, uint32_t calibrationMode);
/* QV_ERR_NONE. */
QV_EXPORT QV_ERROR QvLoadDriver(void);
/* QV_ERR_NONE. */
QV_EXPORT QV_ERROR QvUnloadDriver(void);
/* QV_ERR_NONE. A null path counts as an empty one. A handle that names no open
 * camera counts as none: the driver's log follows the settings, no camera's
 * plug-in log does. */
QV_EXPORT QV_ERROR QvEnableDiagnosticTrace(QV_HANDLE hCamera, char* path, uint32_t mode);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER when items or count is null or *count is 0. */
QV_EXPORT QV_ERROR QvEnumCameras(_QV_ENUMITEM* items, uint32_t* count, uint32_t filter);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (phCamera null); QV_ERR_NOT_FOUND (id not
 * enumerated); QV_ERR_IN_USE (already open); QV_ERR_PORT (the port does not
 * open, its plug-in missing included); QV_ERR_NO_RESOURCES (no memory for the
 * camera or for listing it as open, or no thread for its request queue:
 * nothing stays open); QV_ERR_BAD_STORED_DATA (a recording played with its own
 * identity whose model code names no model); or the code of the first settings
 * write of the oldest camera families. */
QV_EXPORT QV_ERROR QvOpenCamera(QV_CAMERA_ID id, QV_HANDLE* phCamera);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (a pointer null, or a path longer than 511
 * characters); QV_ERR_NOT_FOUND (no raw-file plug-in, or it does not find the
 * recording); QV_ERR_PORT; QV_ERR_NO_RESOURCES, as QvOpenCamera. */
QV_EXPORT QV_ERROR QvOpenRawCamera(char* path, QV_HANDLE* phCamera);
/* QV_ERR_NONE; QV_ERR_BUSY when called from inside a call on the same camera
 * (a callback, the camera's queued-request and announcement callbacks
 * included), which would wait for itself: the camera stays open. Requests
 * still queued are dropped without their callbacks. */
QV_EXPORT QV_ERROR QvCloseCamera(QV_HANDLE hCamera);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (model codes outside 9-45); QV_ERR_PORT; or
 * the code of the settings read that follows. */
QV_EXPORT QV_ERROR QvAttach(QV_HANDLE hCamera);
/* first: a text (QV_PRECFG_IP_BY_MAC), an IPv4 address (QV_PRECFG_KF_GET_IP) or a
 * camera id; value and value2 are numbers or addresses as the key says.
 * QV_ERR_NONE; QV_ERR_BAD_ARGUMENT (key above 1000; key 4 with port 0; key 6
 * with no folder; key 2 with no text; key 5 with a null output);
 * QV_ERR_BAD_PARAMETER (key-6 folder longer than 511 characters);
 * QV_ERR_NOT_FOUND (camera id not enumerated); QV_ERR_IN_USE (camera open);
 * QV_ERR_NOT_SUPPORTED (camera that cannot be configured); QV_ERR_PORT (the
 * plug-in refused or is missing). */
QV_EXPORT QV_ERROR QvPreConfigCamera(uintptr_t first, uint32_t key, uintptr_t value, uintptr_t value2);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (record null); QV_ERR_NOT_FOUND (id not
 * enumerated, or the plug-in failed); QV_ERR_NOT_SUPPORTED (not on Ethernet). */
QV_EXPORT QV_ERROR QvWiFiCommand(QV_CAMERA_ID id, uint32_t command, _QV_WIFI_CMD* record);
/* As QvWiFiCommand; QV_ERR_BAD_PARAMETER also for a null count. A failed scan
 * sets *count to 0. */
QV_EXPORT QV_ERROR QvWiFiEnumAccessPoints(QV_CAMERA_ID id, _QV_WIFI_AP* entries, int32_t* count);

/* Settings. A function that takes a settings record refuses a null one with
 * QV_ERR_BAD_PARAMETER and, after its other pointers, one whose first word is
 * not 1024 with QV_ERR_BAD_RECORD_SIZE (QvReadCameraSettingsArray excepted). */

/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (id not stored); QV_ERR_READ_ONLY;
 * QV_ERR_BAD_ARGUMENT (value out of range). */
QV_EXPORT QV_ERROR QvSetParameter(QV_HANDLE hCamera, _QV_SETTINGS* settings, QV_PARAM id, uint32_t value);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (value null); QV_ERR_NOT_SUPPORTED (id not answered). */
QV_EXPORT QV_ERROR QvGetParameter(QV_HANDLE hCamera, _QV_SETTINGS* settings, QV_PARAM id, uint32_t* value);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (value null, or attribute other than 0-3);
 * QV_ERR_NOT_SUPPORTED (id not listed; nothing written). */
QV_EXPORT QV_ERROR QvGetParameterAttribute(QV_HANDLE hCamera, _QV_SETTINGS* settings, QV_PARAM id,
                                           QV_ATTRIBUTE attribute, uint32_t* value);
/* QV_ERR_NONE; for cameras that keep their settings in flash also
 * QV_ERR_NOT_SUPPORTED (no flash), QV_ERR_PORT, QV_ERR_BAD_STORED_DATA. */
QV_EXPORT QV_ERROR QvReadCameraSettings(QV_HANDLE hCamera, _QV_SETTINGS* settings);
/* QV_ERR_NONE. */
QV_EXPORT QV_ERROR QvReadDefaultSettings(QV_HANDLE hCamera, _QV_SETTINGS* settings);
/* QV_ERR_NONE when nothing needed correcting; QV_ERR_BAD_RECORD_SIZE also when
 * at least one field was corrected. */
QV_EXPORT QV_ERROR QvValidateCameraSettings(QV_HANDLE hCamera, _QV_SETTINGS* settings);
/* QV_ERR_NONE; QV_ERR_BUSY (the camera records; the record is still the current
 * settings); or the settings write's code (QV_ERR_PORT). */
QV_EXPORT QV_ERROR QvRefreshCameraSettings(QV_HANDLE hCamera, _QV_SETTINGS* settings);
/* QV_ERR_NONE; the callback receives the write's result. */
QV_EXPORT QV_ERROR QvQueueCameraSettings(QV_HANDLE hCamera, _QV_SETTINGS* settings, QvQueueCallback callback,
                                         uint32_t flags, void* context);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no flash); QV_ERR_FAILED (a flash
 * operation failed); QV_ERR_PORT (flash not opened); QV_ERR_BAD_STORED_DATA. */
QV_EXPORT QV_ERROR QvWriteSettingsToFlash(QV_HANDLE hCamera, _QV_SETTINGS* settings);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no flash); QV_ERR_PORT (flash not opened);
 * QV_ERR_BAD_STORED_DATA (a flash record of an unknown type). */
QV_EXPORT QV_ERROR QvReadSettingsFromFlash(QV_HANDLE hCamera, _QV_SETTINGS* settings);
/* QV_ERR_NONE (source 0: *count 0 when nothing could be read); QV_ERR_BAD_PARAMETER
 * (array or count null; the array's size word is not tested); from the recorder disk also
 * QV_ERR_NOT_SUPPORTED (no recorder disk) and QV_ERR_BAD_STORED_DATA. */
QV_EXPORT QV_ERROR QvReadCameraSettingsArray(QV_HANDLE hCamera, uint32_t source, _QV_SETTINGS* array,
                                             _QV_BROC* sections, uint32_t* count);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera or id that takes no live change);
 * for ids stored in the settings too, the store's QV_ERR_READ_ONLY or
 * QV_ERR_BAD_ARGUMENT. */
QV_EXPORT QV_ERROR QvSetParameterToCamera(QV_HANDLE hCamera, QV_PARAM id, uint32_t value);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without live reads); QV_ERR_FAILED
 * (three failed port reads). */
QV_EXPORT QV_ERROR QvGetParameterFromCamera(QV_HANDLE hCamera, QV_PARAM id, uint32_t* value);
/* QV_ERR_NONE. */
QV_EXPORT QV_ERROR QvEnableRawMode(QV_HANDLE hCamera, uint32_t mode);

/* Information, status and callbacks. */

/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (value or value2 null); QV_ERR_NOT_SUPPORTED
 * (unknown item, or a feature the camera lacks where the item says so).
 * 64-bit items give their low word in value and their high word in value2.
 * Items written through value as a buffer need at least: QVI_CAMERA_NAME 128
 * bytes (a terminated text), QVI_COMMENT 256, QVI_CAL_FOLDER 4096,
 * QVI_CAL_FILE_NAME QV_CAL_PATH_SIZE, QVI_BOARD_LIST 188 (47 items of 4 bytes),
 * QVI_LENS_CONFIG sizeof(_LENS_CFG) (28). */
QV_EXPORT QV_ERROR QvGetCameraInfo(QV_HANDLE hCamera, QV_INFO item, uint32_t* value, uint32_t* value2);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (null text or record for the items that take
 * one); QV_ERR_NOT_SUPPORTED (an item that cannot be written). value and value2
 * are the low and high words of a pointer to the new value: QVI_CAMERA_NAME a
 * text (cut to 127 characters), QVI_COMMENT a 256-byte block, QVI_LENS_CONFIG a
 * _LENS_CFG. */
QV_EXPORT QV_ERROR QvSetCameraInfo(QV_HANDLE hCamera, QV_INFO item, uint32_t value, uint32_t value2);
/* QV_ERR_NONE (a busy or disconnected camera is reported in busy and state);
 * QV_ERR_BAD_PARAMETER (busy or state null); QV_ERR_PORT (a port failure that
 * is not a disconnection). */
QV_EXPORT QV_ERROR QvGetCameraStatus(QV_HANDLE hCamera, uint32_t* busy, uint32_t* state, uint32_t* error,
                                     uint32_t* frames, uint32_t* value5, uint32_t* value6);
/* Bytes of the longest description QvGetHardwareError writes, terminator included. */
#define QV_HARDWARE_ERROR_TEXT_BYTES 55
/* Returns the port error code (PO_ERR_*, 0 for none), or QV_ERR_NULL_HANDLE.
 * With wantText non-zero and text given, text (QV_HARDWARE_ERROR_TEXT_BYTES at
 * least) receives the code's description; a code without one leaves it alone. */
QV_EXPORT uint32_t QvGetHardwareError(QV_HANDLE hCamera, char* text, uint32_t wantText);
/* QV_ERR_NONE whatever the statistics read gives; QV_ERR_BAD_PARAMETER (record null). */
QV_EXPORT QV_ERROR QvReadStatistics(QV_HANDLE hCamera, _QV_STATISTICS* record);
/* block: 128 bytes. QV_ERR_NONE; QV_ERR_BAD_PARAMETER (block null). */
QV_EXPORT QV_ERROR QvReadFwInfo(QV_HANDLE hCamera, void* block);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (a model without time stamps, or a failed clock read);
 * QV_ERR_BAD_PARAMETER (stamp null). */
QV_EXPORT QV_ERROR QvReadGPSTiming(QV_HANDLE hCamera, uint32_t source, _QV_GPSTIMING* stamp);
/* block: 128 bytes, receives the header of the last frame read. As QvReadGPSTiming;
 * QV_ERR_BAD_PARAMETER also when any pointer is null. */
QV_EXPORT QV_ERROR QvReadGPSTimingEx(QV_HANDLE hCamera, _QV_GPSTIMING* raw, _QV_GPSTIMING* corrected, void* block);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (a camera whose frames carry no border block);
 * QV_ERR_BAD_PARAMETER (buffer null). */
QV_EXPORT QV_ERROR QvReadBorderData(QV_HANDLE hCamera, void* buffer, uint32_t size);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no dark columns kept); QV_ERR_BAD_PARAMETER (buffer null). */
QV_EXPORT QV_ERROR QvReadDarkColumns(QV_HANDLE hCamera, uint8_t* buffer, uint32_t size);
/* QV_ERR_NONE; QV_ERR_PORT (no port, or the port refuses the callback). */
QV_EXPORT QV_ERROR QvSetAnnouncementCallback(QV_HANDLE hCamera, QvAnnouncementCallback callback, void* context);
/* QV_ERR_NONE. */
QV_EXPORT QV_ERROR QvSetNotificationCallbackEx(QV_HANDLE hCamera, QvNotificationCallbackEx callback, void* context);

/* Acquisition. */

/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without live streaming, or a
 * recording runs); QV_ERR_BAD_PARAMETER (mode above 1); QV_ERR_BUSY; QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvLive(QV_HANDLE hCamera, QV_LIVE mode);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (more pre-trigger frames than frames);
 * QV_ERR_BUSY or QV_ERR_PORT (the camera did not become available);
 * QV_ERR_PORT; QV_ERR_NO_RESOURCES (the frame grabber refused); or the code of
 * the DAC check before the start. */
QV_EXPORT QV_ERROR QvMemoryStartGrab(QV_HANDLE hCamera, uint32_t addressLow, uint32_t addressHigh, uint32_t frames,
                                     uint32_t preTriggerFrames, QvQueueCallback callback, uint32_t flags,
                                     void* context);
/* QV_ERR_NONE; QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvMemoryStopGrab(QV_HANDLE hCamera, uint32_t* frames);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED; QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvTrigger(QV_HANDLE hCamera);
/* QV_ERR_NONE; QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvAbort(QV_HANDLE hCamera);
/* QV_ERR_NONE; the first failure of the reset pulse (QV_ERR_PORT) or of the
 * settings write that follows. */
QV_EXPORT QV_ERROR QvReset(QV_HANDLE hCamera);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (frame null, its buffer null or 0 frames);
 * QV_ERR_NOT_SUPPORTED (a recording or trigger runs); QV_ERR_BUSY (time-out
 * below 100 ms, or the camera stays busy); QV_ERR_PORT;
 * QV_ERR_BUFFER_TOO_SMALL; or the code of a failed frame read. */
QV_EXPORT QV_ERROR QvSynchGrab(QV_HANDLE hCamera, QV_FRAME* frame, uint32_t timeoutMs);
/* QV_ERR_NONE (the callback receives the frame's result); QV_ERR_BAD_PARAMETER
 * (frame null, its buffer null or 0 frames); QV_ERR_BUFFER_TOO_SMALL. */
QV_EXPORT QV_ERROR QvQueueOneFrame(QV_HANDLE hCamera, QV_FRAME* frame, QvQueueCallback callback, uint32_t flags,
                                   void* context);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (neither both address pointers nor the
 * frame-index pointer given); QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvMemoryReadTriggerPosition(QV_HANDLE hCamera, uint32_t* addressLow, uint32_t* addressHigh,
                                               uint32_t* frameIndex, uint32_t* timeNs);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no timing output); QV_ERR_PORT; QV_ERR_BAD_PARAMETER
 * (timing null). */
QV_EXPORT QV_ERROR QvSendTiming(QV_HANDLE hCamera, _TIMING* timing);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without acquisition steps);
 * QV_ERR_FAILED (the camera refused the program). */
QV_EXPORT QV_ERROR QvConfigureAcquisitionSteps(QV_HANDLE hCamera, uint32_t flags, _ACQSTEP_CFG* program);
/* QV_ERR_NONE; QV_ERR_FAILED (the port call failed). */
QV_EXPORT QV_ERROR QvSetPllPhase(QV_HANDLE hCamera, uint32_t value1, uint32_t value2);

/* Recorded memory, playback and disks. */

/* QV_ERR_NONE; the camera's availability (QV_ERR_BUSY, QV_ERR_PORT); or the code
 * of the failed frame read. */
QV_EXPORT QV_ERROR QvMemoryReadFrame(QV_HANDLE hCamera, uint32_t addressLow, uint32_t addressHigh, uint32_t frameIndex,
                                     void* buffer);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (frame and count both null; the frame's
 * buffer null or 0 frames); QV_ERR_NOT_SUPPORTED (old models); QV_ERR_DISK_WRITE
 * (the recorder disk reported a write error); or the code of a failed frame read. */
QV_EXPORT QV_ERROR QvMemoryPreview(QV_HANDLE hCamera, QV_FRAME* frame, uint32_t* count);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without address lists); QV_ERR_PORT;
 * QV_ERR_BAD_PARAMETER (addresses null). */
QV_EXPORT QV_ERROR QvGetAddressList(QV_HANDLE hCamera, uint32_t firstFrame, uint32_t count, uint64_t* addresses);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (count 0 or sections null);
 * QV_ERR_NOT_SUPPORTED (camera without sections). */
QV_EXPORT QV_ERROR QvGetBrocParameters(QV_HANDLE hCamera, _QV_BROC_SECTION* sections, uint32_t count);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no video output); QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvReadToVideo(QV_HANDLE hCamera, uint32_t addressLow, uint32_t addressHigh, uint32_t frame);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no video output); QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvVideoPlayback(QV_HANDLE hCamera, uint32_t mode, uint32_t value2, uint32_t value3, uint32_t frames,
                                   uint32_t from, uint32_t to);
/* QV_ERR_NONE; QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvEraseMemory(QV_HANDLE hCamera);
/* The last two arguments reach the download as (seq, total). QV_ERR_NONE; the
 * code of a failed frame read; QV_ERR_PORT (a disk write failed);
 * QV_ERR_TIMEOUT (the file writer stayed busy). */
QV_EXPORT QV_ERROR QvMemoryDownloadRawFrame(QV_HANDLE hCamera, char* fileName, uint32_t addressLow,
                                            uint32_t addressHigh, uint32_t frame, uint32_t seq, uint32_t total);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (not a recording played from disk);
 * QV_ERR_FAILED (the frame read failed). */
QV_EXPORT QV_ERROR QvMemorySaveRawFrame(QV_HANDLE hCamera, char* fileName, uint32_t start, uint32_t seq,
                                        uint32_t total);
/* QV_ERR_NONE; QV_ERR_FAILED (the port read failed); or the image read's code;
 * QV_ERR_BAD_PARAMETER (buffer null). */
QV_EXPORT QV_ERROR QvReadMemory(QV_HANDLE hCamera, QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh,
                                void* buffer, uint32_t size);
/* QV_ERR_NONE; QV_ERR_FAILED (the port write failed); QV_ERR_BAD_PARAMETER (data null). */
QV_EXPORT QV_ERROR QvWriteMemory(QV_HANDLE hCamera, QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh,
                                 void* data, uint32_t size);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (not a frame-grabber camera);
 * QV_ERR_BAD_PARAMETER (name null, empty or longer than 32 characters);
 * QV_ERR_NO_RESOURCES (the frame grabber refused). */
QV_EXPORT QV_ERROR QvConfigureWriteToDisk(QV_HANDLE hCamera, uint32_t mode, char* name, char* secondText,
                                          uint32_t value);
/* The recorder disk's operations, each on a record of its own (bytes):
 *    1 disk information: five u64 (origin 0, the users' origin, disk size, live
 *      buffer, memory) (40)
 *    2 the step program kept on the disk: _ACQSTEP_CFG (6004)
 *    3 the camera's configuration kept on the disk: _QV_SETTINGS (1024)
 *    4 the step table: u32 count, then 60 entries of 44 bytes (2644)
 *    5 disk to camera memory, 13 camera memory to disk: u32 memory address,
 *      u32 0, u64 disk address, u32 first frame, u32 last frame, u32 frame size,
 *      u32 0 (32); the callback reports the KiB copied
 *    6 step-program status: seven i32 (28)
 *    7 recording `context` (an index): _QV_SETTINGS, then its _QV_BROC (5120)
 *    8 clear the step program: no record
 *    9 recording `context`'s acquisition item: eleven u32 (44)
 *   10 recording `context`, extended: _QV_SETTINGS, the 44-byte item, then two
 *      blocks of 4096 bytes (9260)
 *   11 write mode: u32 mode, option, value, 0, u64 address, u64 size (32)
 *   12 write mode read back: u32 mode, option, value (12)
 *   14 record to the disk: u32 pre-trigger, u32 frames, u64 address (16)
 *   15 the recordings the disk lists: a _QV_SETTINGS array, `context` points
 *      at its count (in: room, out: records written)
 * QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without recorder disk; operations
 * 11 and 12 work on every camera); QV_ERR_BAD_PARAMETER (unknown operation,
 * record or count null, index of 1024 or more, last frame before the first);
 * QV_ERR_BAD_STORED_DATA (the disk or its storage area holds no valid data);
 * QV_ERR_PORT (port lock not had, or the camera refused a copy);
 * QV_ERR_TIMEOUT (a copy stopped advancing for 10 s); QV_ERR_NO_RESOURCES (the
 * table of the disk's recordings is full). */
QV_EXPORT QV_ERROR QvConfigureSataSteps(QV_HANDLE hCamera, uint32_t operation, void* record,
                                        QvProgressCallback callback, void* context);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without recorder disk); or the disk
 * operation's code. */
QV_EXPORT QV_ERROR QvEraseDisk(QV_HANDLE hCamera);
/* As QvEraseDisk. */
QV_EXPORT QV_ERROR QvMemoryWriteToDisk(QV_HANDLE hCamera, uint32_t diskLow, uint32_t diskHigh, uint32_t memAddress,
                                       uint32_t reserved, uint32_t firstFrame, uint32_t lastFrame,
                                       QvProgressCallback callback, void* context);
/* As QvEraseDisk. */
QV_EXPORT QV_ERROR QvMemoryReadFromDisk(QV_HANDLE hCamera, uint32_t memAddress, uint32_t reserved, uint32_t diskLow,
                                        uint32_t diskHigh, uint32_t firstFrame, uint32_t lastFrame,
                                        QvProgressCallback callback, void* context);

/* Flash, calibration and low-level access. The flash functions return
 * QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (no flash, or an area the camera does not
 * offer); QV_ERR_FAILED (a flash operation failed); QV_ERR_PORT (flash not
 * opened); QV_ERR_BAD_STORED_DATA. */

QV_EXPORT QV_ERROR QvWriteUserDataToFlash(QV_HANDLE hCamera, uint32_t area, uint32_t id, uint32_t size, void* data);
QV_EXPORT QV_ERROR QvReadUserDataFromFlash(QV_HANDLE hCamera, uint32_t area, uint32_t id, uint32_t* size, void* buffer);
QV_EXPORT QV_ERROR QvFlashMemoryOperation(QV_HANDLE hCamera, uint32_t operation, uintptr_t value1, uintptr_t value2,
                                          uintptr_t value3, uintptr_t value4);
/* QV_ERR_NONE; by opcode QV_ERR_NOT_SUPPORTED, QV_ERR_FAILED, QV_ERR_ABORTED,
 * QV_ERR_BAD_STORED_DATA (flash copies), QV_ERR_NO_RESOURCES (pixel
 * sensitivity). */
QV_EXPORT QV_ERROR QvCalibrateNoiseReduction(QV_HANDLE hCamera, uint32_t opcode, QvProgressCallback callback,
                                             void* context);
/* Copies byteSize bytes of data, a calibration buffer the application
 * computed, into slot index of the camera's banks, where the next frames use
 * it: type 0 a background frame (16-bit samples, or bytes on the cameras that
 * keep 8-bit backgrounds), 2 a reference frame (16-bit), 3 a multi-point
 * parameter plane (float), 4 a polynomial parameter plane (float); any other
 * type does nothing. The multi-point buffers are allocated for the current
 * settings first when the camera has none. With save set, the whole bank of
 * that type is written into the camera's CamCfg file (secondBank: the
 * plus-mode section; one polynomial section serves both), which the next open
 * reads. QV_ERR_NONE; QV_ERR_BAD_PARAMETER, with nothing changed (data null,
 * no allocated slot at index, byteSize above the slot, or below the whole
 * frame on a camera whose uploads are turned by 180 degrees);
 * QV_ERR_NO_RESOURCES (the multi-point buffers could not be allocated);
 * QV_ERR_FAILED (the save failed; the buffer stays copied). */
QV_EXPORT QV_ERROR QvLoadCalibrationBuffer(QV_HANDLE hCamera, uint32_t type, uint32_t index, uint32_t byteSize,
                                           int32_t save, int32_t secondBank, void* data);
/* QV_ERR_NONE; QV_ERR_BAD_PARAMETER (count 0 or table null). */
QV_EXPORT QV_ERROR QvLoadLookupTable(QV_HANDLE hCamera, uint16_t* table, uint32_t count);
/* QV_ERR_NONE; QV_ERR_FAILED (the register access failed); QV_ERR_BAD_PARAMETER (value null). */
QV_EXPORT QV_ERROR QvReadWriteSensorRegister(QV_HANDLE hCamera, int32_t direction, uint32_t reg, uint32_t* value);
/* QV_ERR_NONE; QV_ERR_PORT; QV_ERR_BAD_PARAMETER (block null). */
QV_EXPORT QV_ERROR QvReadWriteSensorRegs(QV_HANDLE hCamera, uint32_t direction, void* block, uint32_t size);
/* QV_ERR_NONE; QV_ERR_PORT; QV_ERR_BAD_PARAMETER (block null). */
QV_EXPORT QV_ERROR QvReadWriteEEPROM(QV_HANDLE hCamera, uint32_t direction, void* block, uint32_t size);
/* QV_ERR_NONE; QV_ERR_NOT_SUPPORTED (camera without ADC memory); QV_ERR_PORT. */
QV_EXPORT QV_ERROR QvReadWriteADCMemory(QV_HANDLE hCamera, int32_t direction, void* buffer, uint32_t size,
                                        int32_t operation);
/* QV_ERR_NONE; QV_ERR_FAILED (the port call failed); QV_ERR_BAD_PARAMETER (list null). */
QV_EXPORT QV_ERROR QvSetRegisterConstraints(QV_HANDLE hCamera, _QV_REGISTER_CONSTRAINT* list, uint32_t count);
/* QV_ERR_NONE; QV_ERR_FAILED (the port call failed); QV_ERR_BAD_PARAMETER (list or count null). */
QV_EXPORT QV_ERROR QvGetRegisterConstraints(QV_HANDLE hCamera, _QV_REGISTER_CONSTRAINT* list, uint32_t* count);
/* QV_ERR_NONE; QV_ERR_FAILED (the port call failed); QV_ERR_BAD_PARAMETER (data null). */
QV_EXPORT QV_ERROR QvDebug(QV_HANDLE hCamera, uint32_t code, uint32_t size, void* data);

QV_END_C

#endif /* QV_DRIVER_H */
