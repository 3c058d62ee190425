// The camera object behind a camera handle of the public interface: one per
// opened camera or recording. It is made of owned parts grouped by lifetime,
// each with its own destructor and a stated lock: the identity and firmware
// block copied at open, what Open learns of the sensor, the settings, the state
// of settings writes, the parameters it keeps itself, the running acquisitions,
// the application's callbacks, the calibration store, the request queue, the
// raw writer, what the last frame left behind, the transfer statistics, the
// image processing, the recorder disk and the motorised lens.
//
// Ownership: the parts own what they hold (calibration slots, the queue's
// thread, semaphore and requests, the raw writer's ring, thread and file, the
// image-library handle) and release it when the object goes, whether or not
// Close ran. The port binding is the exception: the object's creator destroys
// it after Close. Callbacks and their contexts belong to the application.
//
// Threads: the application's threads, the request-queue thread and the raw
// writer work on one object; the object has no lock of its own. Port access is
// serialised by the binding's port lock, the queue list by the queue's lock;
// flags read across threads are atomics. The plug-in's announcement threads
// reach the object through GlobalAnnouncementCallback until Close closes the
// port.
//
// Legend of the one-letter names below: S a settings record; x, y, w, h a
// window's column, row, width and height; W, H a binned ROI's width and height;
// a, b the start and stop byte addresses of the memory counters; r a frame's
// real size; g a download's geometry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <type_traits>

#include "QvDriver.h"
#include "calibration/calibration_store.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/dac_programming.h"
#include "camera/exposure_timing.h"
#include "camera/frame_size.h"
#include "camera/memory_capacity.h"
#include "camera/min_period.h"
#include "camera/models/model_traits.h"
#include "camera/motor_lens.h"
#include "camera/output_window.h"
#include "camera/register_words.h"
#include "camera/resizer_choice.h"
#include "camera/ssd_address.h"
#include "camera/xedr.h"
#include "driver/camera_object/config_block.h"
#include "driver/camera_object/disk_records.h"
#include "driver/camera_object/orv_camera_download.h"
#include "driver/camera_object/orv_camera_fw_info.h"
#include "driver/camera_object/orv_camera_identity.h"
#include "driver/camera_object/orv_camera_imaging.h"
#include "driver/camera_object/orv_camera_queue.h"
#include "driver/camera_object/orv_camera_raw_writer.h"
#include "driver/camera_object/orv_camera_read_seam.h"
#include "driver/camera_object/orv_camera_records.h"
#include "driver/settings_attributes.h"

class CXPort;            // the port binding
struct _PROGSTEPS_DATA;  // a step program in the camera's form (camera/step_program.h)
struct ReadOutVariants;  // the frame read-outs (imaging/readout/)
struct ReadOutContext;
class VendorInfo;

class COrvCamera {
public:
    COrvCamera() = default;
    // Stops the object's own threads first, since they work on every part; each
    // part then releases what it holds.
    ~COrvCamera();
    COrvCamera(const COrvCamera&) = delete;
    COrvCamera& operator=(const COrvCamera&) = delete;

    // Opening, attaching and closing the camera through its port binding.
    // Open: QV_ERR_NONE; QV_ERR_PORT when the port does not open;
    // QV_ERR_BAD_STORED_DATA for a recording whose own model code is none;
    // QV_ERR_NO_RESOURCES when the request queue's thread or a buffer cannot be
    // made; or the code of the first settings write of the oldest families.
    // A failed Open leaves nothing held and the port closed.
    QV_ERROR Open(_QV_ENUMITEMEX* record, CXPort* port);
    // Codes 9-45: the port attaches to the camera again and the settings are
    // read back; QV_ERR_NOT_SUPPORTED elsewhere, QV_ERR_PORT, or the read's code.
    QV_ERROR Attach();
    // Releases everything Open built: the queue (its thread stopped and joined,
    // its requests dropped), the announcement routing, the buffers, the port and
    // the image handle. Always QV_ERR_NONE.
    QV_ERROR Close();
    // The PCI-X transfer limit.
    void DetectPCXMaxSpeed();

    // ---- Request queue (orv_camera_queue.h)
    QV_ERROR QueueAdd(uint32_t type, void* data, QvQueueCallback callback, uint32_t flags, void* context);
    void QueueAbort();
    QV_ERROR QueueSettings(_CAMERA_SETTINGS* record, QvQueueCallback callback, uint32_t flags, void* context);
    // QV_ERR_BAD_PARAMETER without a buffer or frames; QV_ERR_BUFFER_TOO_SMALL
    // when the buffer holds fewer than the frames asked for.
    QV_ERROR QueueFrame(QV_FRAME* frame, QvQueueCallback callback, uint32_t flags, void* context);

    // ---- The settings' lock (SettingsState), as the public interface takes it
    // for a call: shared for a call that only reads the settings, alone for one
    // that writes them. A call on a thread that holds them already (a callback
    // inside a call on this camera, calling back in) does not wait: one that
    // reads goes on under that hold, one that writes is refused (not Granted;
    // the call answers QV_ERR_BUSY).
    SettingsHold HoldSettings(SettingsHold::Mode mode);
    // The same for a call that reads or writes the recording (its frames,
    // addresses, trigger position, the settings that book it): a recording
    // whose end the camera has reached is booked first (the queue is asked to
    // look now, and waited for at most 10 s), and no booking starts while the
    // hold lasts.
    SettingsHold HoldRecording(SettingsHold::Mode mode);

    // ---- Announcements (driver/callback_manager.h)
    // QV_ERR_PORT without a port or when the port refuses the callback.
    QV_ERROR SetAnnouncementCallback(QvAnnouncementCallback callback, void* context);
    // The receiver every Ethernet camera's port calls, with the camera as its user pointer.
    static void GlobalAnnouncementCallback(void* camera, char* text);
    // Announces "word_[a.b.c.d]" to the camera's callback, if one is set.
    void SendAnnouncement(const char* word, uint32_t ipAddress);

    // How the camera's own threads call the application: `call(argument)` runs
    // while the camera is held as a public call holds it, so that the
    // application cannot close the camera under the thread that calls it back;
    // false, without the call, when the camera is closing. The driver sets it
    // when it hands the camera out; without it the call is made directly.
    using CallbackHold = bool (*)(COrvCamera& camera, void (*call)(void* argument), void* argument);
    void SetCallbackHold(CallbackHold hold) { m_callbackHold = hold; }

    // Tests only: where the recorded-memory operations' frame reads and
    // availability checks go instead of the camera (orv_camera_read_seam.h).
    // The product never sets it.
    void SetFrameReadSeam(const FrameReadSeam& seam) { m_ReadSeam = seam; }

    // ---- Writing settings to the camera (orv_camera_settings_write.cpp). Each
    // takes the port lock for its whole sequence where it says so; a lock not had
    // within its wait gives QV_ERR_PORT with nothing sent and nothing released.
    // Programs the camera with record (in practice the current settings): the
    // text-protocol cameras get it whole without the lock; the binary-protocol
    // cameras get it in sensor coordinates, followed by their registers; the
    // register-word cameras get one list of register words. The record reads
    // the same afterwards but for the exposure fitted to the period, the period
    // in steps, the plus-mode row-table flag and what a clock change recomputes.
    // QV_ERR_NONE, QV_ERR_PORT, QV_ERR_BAD_PARAMETER for no record, or the
    // code of the DAC programming.
    QV_ERROR CameraWriteSettings(_CAMERA_SETTINGS* record);
    // Resets the port link and the camera and writes the current settings again;
    // the state becomes idle. A lock held elsewhere stays held. The first
    // failure, of the reset pulse or of the settings write.
    QV_ERROR Reset();

    // ---- The register-word cameras' registers (orv_camera_register_words.cpp).
    // None takes the port lock: their callers hold it. QV_ERR_PORT when a write
    // is refused.
    // The reset pulse and the timing registers; QV_ERR_NONE on other cameras.
    QV_ERROR CameraReset();
    // Memory counters from address a to b (-1: open-ended) with the post-trigger
    // count; QV_ERR_NONE at once on the binary and text-protocol cameras,
    // QV_ERR_BAD_PARAMETER when a stop address meets a frame length of 0.
    QV_ERROR CameraSetMemoryCounters(int start, int64_t a, int64_t b, int postTrigger);
    // The exposure registers of the QV3, QV5, QV6 and QV7; a long exposure also
    // starts an open-ended recording. The result is not looked at by callers:
    // the model code where nothing is written, else QV_ERR_NONE or QV_ERR_PORT.
    uint32_t WriteExposureRegister(int longExposure);
    QV_ERROR CameraSetTimingRegs();
    QV_ERROR CameraSetD5Registers();
    QV_ERROR CameraSetSensorReg();

    // ---- DAC and ADC programming (orv_camera_dacs.cpp). No lock of their own:
    // the settings write, the recording start and calibration hold it.
    // Programs one set (20 values, then the extended values) through the port
    // or, on the register-word cameras, through their DAC chips; with resetAfter
    // the camera is reset and the ADC table marked for reloading, the reset's
    // result returned. QV_ERR_NONE or QV_ERR_PORT.
    QV_ERROR CameraSetDACs(uint32_t* values, int resetAfter);
    // Re-adjust one or two DAC values to the frame timing before a recording;
    // QV_ERR_NONE when nothing changed or the write succeeded, else the error of
    // the DAC write or the ADC transfer. openEnded: the recording has no stop address.
    QV_ERROR CameraCheckDACsJ3();
    QV_ERROR CameraCheckDACsJ4();
    QV_ERROR CameraCheckDACsJ5();
    QV_ERROR CameraCheckDACsP4();
    QV_ERROR CameraCheckDACsP5();
    QV_ERROR CameraCheckDACs10();
    QV_ERROR CameraCheckDACsQV3(int openEnded);
    QV_ERROR CameraCheckDACsQV4(int openEnded);
    QV_ERROR CameraCheckDACsQV57(int openEnded);
    // Moves an ADC offset table: slot -1 with the camera, a slot 0 .. the tables
    // kept (ADCOffsetsCount) with the object's copy of that table.
    // QV_ERR_NOT_SUPPORTED on the text-protocol cameras; QV_ERR_BAD_PARAMETER
    // for a slot outside the tables kept, a size above the slot's table or no
    // data; QV_ERR_PORT when the last port call failed; else QV_ERR_NONE.
    QV_ERROR ReadWriteADCMemory(int write, void* data, uint32_t size, int slot);
    // After a reset, reads the camera's ADC table into every table kept and into
    // out (at most size bytes). QV_ERR_NOT_SUPPORTED on cameras without them.
    QV_ERROR ResetADCMemory(void* out, uint32_t size);
    // The background gain of S's gain level (1024 = 1.0), and its store for the
    // current gain level.
    uint32_t BackgroundGainValue(const _CAMERA_SETTINGS* S) const;
    void SetBackgroundGainValue(uint32_t gain);

    // ---- Camera register routines (orv_camera_registers.cpp). The routines the
    // settings write calls run under its lock; they report nothing.
    // Mirrors the sync-in edge of record by its polarity setting.
    void SetSyncInPolarity(_CAMERA_SETTINGS& record);
    // Clears record's sync-in debounce in the time-code sync-in modes.
    void SetSyncInDebounce(_CAMERA_SETTINGS& record);
    // Places the shutter line for a frame of `rows` rows (m_nShutterRow).
    void WriteShutterLineRegister(int rows);
    // The clock-speed choice of record on the J5: the PLL, the clock, the
    // background gain, the steps of record's exposure and period.
    void WriteClockSpeedRegisters(_CAMERA_SETTINGS* record);
    void WriteBkgGainAndDCSOffset(int flag);
    // The camera's Gaussian filter register; keeps record's filter bit in step.
    void WriteFilteringRegisters(_CAMERA_SETTINGS& record);
    void WriteResizeRegisters();
    // Registers 688-700 for a w x h resizer input; nothing for a side below 2.
    void SendResizeRegisters(uint32_t width, uint32_t height);
    // Called once by Open: the early new generation's sensor registers, and the
    // Z cameras' extended DAC words and equal gain sets.
    void CorrectCameraRegsAndDACs();
    // Forwarders to the port. 1 (QV_ERR_FAILED) when the port call fails.
    uint32_t SetPllPhase(uint32_t value1, uint32_t value2);
    uint32_t GetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t* count);
    uint32_t SetRegisterConstraints(_QV_REGISTER_CONSTRAINT* list, uint32_t count);
    uint32_t WriteMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data, uint32_t size);
    uint32_t Debug(uint32_t code, uint32_t size, void* data);
    uint32_t ReadWriteSensorRegister(int write, uint32_t reg, uint32_t* value);
    // The data writer: 1 when written, 0 when refused (the reverse of the others).
    uint32_t Write(const void* data, uint32_t count);
    // Under the port lock; QV_ERR_PORT when the lock or the port call fails.
    QV_ERROR ReadWriteSensorRegs(int write, void* data, uint32_t size);
    QV_ERROR ReadWriteEEPROM(int write, void* data, uint32_t size);
    // Makes the plug-in's log of this camera follow the driver's trace settings.
    void EnableDiagnosticTrace(const char* path, uint32_t mode);

    // ---- Time stamps and PIV timing (orv_camera_time_stamps.cpp).
    // The stamp of the last frame read (QV_TIME_FRAME, QV_TIME_FRAME_RAW) or the
    // camera's clock (QV_TIME_CLOCK); other sources leave out alone.
    // QV_ERR_NONE (an undecodable stamp reads all 0); QV_ERR_NOT_SUPPORTED for a
    // camera without stamps or a failed clock read; QV_ERR_BAD_PARAMETER for no out.
    QV_ERROR ReadGPSTiming(uint32_t source, _QV_GPSTIMING* out);
    void ConvertFromTAI(int64_t ns, int correct, uint32_t periodUs, _QV_GPSTIMING* out);
    // The IRIG constants of the camera file at open.
    void InitIRIGDeltaT();
    // The IRIG registers after a settings write, under its lock.
    void SetIRIGSyncParameters();
    void CorrectIRIGSyncRegisters();
    // A PIV timing program, under the port lock. QV_ERR_NOT_SUPPORTED without
    // the timing capability, QV_ERR_BAD_PARAMETER for no program, QV_ERR_PORT.
    QV_ERROR SendTiming(const _TIMING* timing);

    // ---- Reading and changing parameters (orv_camera_parameters.cpp,
    // orv_camera_live.cpp). The store and the read work on the caller's record
    // and take no lock; their port side effects are not checked.
    // QV_ERR_NONE; QV_ERR_NOT_SUPPORTED for an id the driver does not list or
    // does not store; QV_ERR_READ_ONLY; QV_ERR_BAD_ARGUMENT outside the range.
    QV_ERROR SetParameter(_CAMERA_SETTINGS* record, QV_PARAM id, uint32_t value);
    // QV_ERR_NONE; QV_ERR_NOT_SUPPORTED for an id not answered (value untouched).
    QV_ERROR GetParameter(_CAMERA_SETTINGS* record, QV_PARAM id, uint32_t* value);
    // Live change and read in the camera under the port lock. QV_ERR_PORT when
    // the lock is not had (nothing sent); the live read QV_ERR_FAILED after
    // three failed reads.
    QV_ERROR SetParameterToCamera(QV_PARAM id, uint32_t value);
    QV_ERROR GetParameterFromCamera(QV_PARAM id, uint32_t* value);
    // Corrects record in place: 0 when nothing checked had to change, else
    // QV_ERR_BAD_RECORD_SIZE (4). The record leaves with the validated marker.
    QV_ERROR ValidateSettings(_CAMERA_SETTINGS* record);
    // Applies a record: validated once, made the current settings (also while
    // the camera is busy, which answers QV_ERR_BUSY), then written to the camera.
    QV_ERROR RefreshSettings(_CAMERA_SETTINGS* record);
    // The D-family correction of a period in steps.
    void AdjustMPeriod(uint32_t& steps) const;

    // ---- Information items (orv_camera_info.cpp). out2 is set to 0 first; texts,
    // records and lists go to out1 as a buffer of the size QvDriver.h gives.
    QV_ERROR GetInfo(QV_INFO item, uint32_t* out1, uint32_t* out2);
    QV_ERROR SetInfo(QV_INFO item, uint32_t valueLow, uint32_t valueHigh);

    // ---- Recorder-disk addresses: device form (toDevice) or user form.
    void ConvertSSDAddress(uint32_t& lo, uint32_t& hi, int toDevice) { ::ConvertSSDAddress(lo, hi, toDevice); }

    // ---- Settings read back from the camera (orv_camera_settings_read.cpp) and
    // the configuration blocks of its recordings (config_block.h).
    // The settings the camera runs with, from where its family keeps them.
    // QV_ERR_BAD_PARAMETER for no record, or the reader's result.
    QV_ERROR GetSettings(_CAMERA_SETTINGS* record);
    // Rebuilt from the port's parameter cache, with the repairs of camera values;
    // a value the port does not answer keeps the current one. QV_ERR_NONE.
    QV_ERROR GetSettingsFromCamera(_CAMERA_SETTINGS* record);
    // One record per recording segment in camera memory; *count in: the array's
    // room, out: the records written (at most 64). QV_ERR_NONE, count 0 on a
    // port failure or an entry without a configuration block.
    QV_ERROR GetSettingsArrayFromCamera(_CAMERA_SETTINGS* array, uint32_t* count);
    _CAMERA_SETTINGS ConvertConfigStruct(std::span<const uint8_t, config_block::kBytes> block) const {
        return ::ConvertConfigStruct(View(), block);
    }
    void ConvertConfigStructEx(std::span<const uint8_t, config_block::kBytes> block, _CAMERA_SETTINGS* record) const {
        ::ConvertConfigStructEx(View(), block, *record);
    }
    void FixCameraResolutionAndRecordMode(_CAMERA_SETTINGS* record, uint32_t camWidth, uint32_t camHeight) const {
        ::FixCameraResolutionAndRecordMode(View(), *record, camWidth, camHeight);
    }
    // The resizer bits of record and the ROI of a predefined HD ROI index.
    void SetResizerFlag(_CAMERA_SETTINGS* record) const { ::SetResizerFlag(View(), *record); }

    // ---- Raw mode (orv_camera_raw_mode.cpp): the camera's processing off for
    // raw frames (mode not 0) and on again (0); with write set the settings go
    // to the camera. Always QV_ERR_NONE.
    QV_ERROR EnableRawMode(uint32_t mode, int write, int keepZoom);

    // ---- Settings and user data in camera flash (orv_camera_flash.cpp).
    // Results: QV_ERR_NONE; QV_ERR_FAILED (1) when a flash operation failed;
    // QV_ERR_NOT_SUPPORTED without flash or on the text-protocol cameras;
    // QV_ERR_PORT when the flash does not open or the port lock is not had;
    // QV_ERR_BAD_STORED_DATA for a directory without the record, or one that
    // cannot be followed; QV_ERR_BAD_PARAMETER for missing outputs, or a record
    // of the oldest families that would change its size while others follow it.
    // Opens the oldest families' flash: 1 opened, 0 not (codes 9-45: 0 at once;
    // the text-protocol codes: 1 at once).
    uint32_t OpenFlashMemory();
    QV_ERROR FlashMemoryOperation(uint32_t op, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4);
    QV_ERROR WriteUserDataToFlash(uint32_t area, uint32_t id, uint32_t length, const void* data);
    // A null data asks the length only; with data, *length on entry is its room.
    QV_ERROR ReadUserDataFromFlash(uint32_t area, uint32_t id, uint32_t* length, void* data);
    QV_ERROR WriteSettingsToFlash(const _CAMERA_SETTINGS* record);
    // The power-up settings of the oldest and the text-protocol families.
    QV_ERROR ReadSettingsFromFlash(_CAMERA_SETTINGS* record);
    QV_ERROR ReadPCXSettingsFromFlash(_CAMERA_SETTINGS* record);
    // Raw pages of the binary-protocol flash: QV_ERR_NONE, QV_ERR_FAILED, or
    // the port's 5002 (a page read with an error) or 5001 (a warning).
    uint32_t FlashRawRead(uint32_t page, uint32_t count, void* data);
    QV_ERROR FlashRawWrite(uint32_t page, uint32_t count, const void* data);
    QV_ERROR FlashSpareRead(uint32_t page, uint32_t count, void* data);

    // ---- Operations of the camera that Open and the queue call.
    // Takes frame->nFrames frames now (at most two from the live buffer).
    // QV_ERR_BUSY when the camera stays busy for the time-out (in turns of
    // 100 ms); QV_ERR_BUFFER_TOO_SMALL unless every image fits.
    QV_ERROR SynchGrab(QV_FRAME* frame, uint32_t timeoutMs);
    // The H.264 decoder of the TR-M cameras' compressed frames
    // (orv_camera_h264.cpp): there is none, so nothing is decoded.
    void QuitH264Decoder();
    int IsH264DecoderAvailable();
    bool DecompressH264(uint8_t* out, const uint8_t* in, uint32_t length, uint32_t width, uint32_t height);

    // ---- The recorder disk (orv_camera_disk.cpp, orv_camera_disk_storage.cpp;
    // records and storage layout in disk_records.h). Cameras of the Z group
    // without capability bit 14 have one. Every port exchange takes the port
    // lock and releases it before any wait; progress callbacks run on the
    // caller's thread without it.
    // The disk operations of QvConfigureSataSteps (disk::Operation), on the
    // record each takes (QvDriver.h); `context` is the callback's context, the
    // recording index of operations 7, 9 and 10, the count of operation 15.
    // QV_ERR_NONE; QV_ERR_NOT_SUPPORTED without a disk (operations 11 and 12
    // work on every camera); QV_ERR_BAD_PARAMETER for an unknown operation, a
    // record it needs missing, an index of 1024 or more, a copy whose last
    // frame comes before its first; QV_ERR_BAD_STORED_DATA when the disk holds
    // no valid data there; QV_ERR_PORT when the port lock is not had or the
    // camera refuses a copy; QV_ERR_TIMEOUT when a copy stops advancing;
    // QV_ERR_NO_RESOURCES when the segment table is full.
    QV_ERROR ConfigureSataDisk(uint32_t operation, void* record, QvProgressCallback callback, void* context);
    // The recordings the recorder disk holds, one settings record each (and
    // their section tables when sections is given); *count in: the array's
    // room, out: the records written. A null array rebuilds the segment table
    // only. QV_ERR_NOT_SUPPORTED without a disk; QV_ERR_BAD_PARAMETER for an
    // array without a count.
    QV_ERROR GetSettingsArrayFromDisk(_CAMERA_SETTINGS* array, _QV_BROC* sections, uint32_t* count);
    // Clears the segment table and the camera's step program.
    QV_ERROR EraseDisk();
    // Copies frames first..last between camera memory and the disk (operations 13 and 5).
    QV_ERROR WriteMemoryToDisk(uint32_t diskLow, uint32_t diskHigh, uint32_t memAddress, uint32_t reserved,
                               uint32_t firstFrame, uint32_t lastFrame, QvProgressCallback callback, void* context);
    QV_ERROR ReadMemoryFromDisk(uint32_t memAddress, uint32_t reserved, uint32_t diskLow, uint32_t diskHigh,
                                uint32_t firstFrame, uint32_t lastFrame, QvProgressCallback callback, void* context);
    // Step-program status (0 the step count, 1 the executed steps) and disk-write progress in percent.
    uint32_t GetMissionItem(int which);
    uint32_t ComputeDiskWriteProgress(_CAMERA_SETTINGS* record);
    // The disk's write-speed class in bytes per second (Open stores it); also
    // keeps the disk's identity checksum in the camera file.
    uint32_t CalculateSSDSpeed();
    // While the driver's trace is on: the camera's counters of its last disk
    // transfer as one trace line (mode 0x5000: from the disk).
    void PrintSSDTrace(uint32_t request, uint32_t mode);

    // ---- Camera operations of the public interface built in files of their own.
    QV_ERROR ReadBorderData(void* buffer, uint32_t size);
    QV_ERROR ConfigureAcquisitionSteps(uint32_t flags, _ACQSTEP_CFG* program);
    // The camera's step block into the host program (orv_camera_steps.cpp); the
    // result carries no meaning.
    int ConvertStepStruct(const _PROGSTEPS_DATA* block, _ACQSTEP_CFG* program) const;
    // The CamCfg file to and from the camera's flash (orv_camera_flash_transfer.cpp,
    // calibration/flash_transfer.h): clear the abort request, keep the progress
    // callback and its context, and copy block by block on the caller's thread.
    QV_ERROR CopyFileFromFlash(QvProgressCallback callback, void* context);
    QV_ERROR CopyFileToFlash(QvProgressCallback callback, void* context);
    QV_ERROR LoadCalibrationBuffer(uint32_t type, uint32_t index, uint32_t byteSize, int32_t save, int32_t secondBank,
                                   void* data);

    // ---- Noise-reduction calibration (orv_camera_noise_calibration.cpp): the
    // operations of QvCalibrateNoiseReduction, the abort request and the
    // callbacks they drive. They run on the caller's thread, one at a time per
    // camera; only the abort request comes from another thread. The
    // procedures themselves are free functions of calibration/ over the camera
    // as CalibrationBinding lends it (calibration_binding.h).
    // Clears the abort request, keeps the progress callback and its context (a
    // null callback only counts) and runs the opcode's operation: the
    // background acquisition (QV_NR_ACQUIRE_NOISE), with its save
    // (QV_NR_ACQUIRE_NOISE_SAVE), and the current-conditions codes 3, 4 and 5;
    // QV_ERR_BAD_PARAMETER for every other code (the public dispatch sends the
    // others to their own members). Acquiring the background is
    // QV_ERR_NOT_SUPPORTED, nothing recorded, on a camera that keeps its
    // calibration itself. The save: QV_ERR_FAILED when the calibration file
    // cannot be written; a bank of no frames is not written.
    QV_ERROR CalibrateNoiseReduction(QvProgressCallback callback, void* context, uint32_t opcode);
    // Asks the running operation to stop at its next poll. Always QV_ERR_NONE.
    QV_ERROR AbortNoiseReductionOperation();
    // Keeps the extended notification callback (null: none) for every later
    // acquisition. Always QV_ERR_NONE.
    QV_ERROR SetNotificationCallbackEx(QvNotificationCallbackEx callback, void* context);
    // Reports the progress position to the progress callback, if any, then
    // advances it, never past the total.
    void CallbackProgress();
    // The notice before a recording to the extended notification callback, if
    // any, under the current settings (calibration_notice.h).
    void CallbackEx(uint32_t kind, uint32_t step, uint32_t flag, uint32_t frames, uint32_t slot);
    // The background acquisition into the background bank (background_acquisition.h).
    QV_ERROR AcquireNoiseData();
    // Clears the abort request, keeps the callback and runs the pixel-sensitivity
    // correction (sensitivity_correction.h).
    QV_ERROR PixelSensitivityCorrection(QvProgressCallback callback, void* context);
    // The current-conditions calibration (calibration/current_conditions.h):
    // the current background and gains, their upload to a camera that corrects
    // with them (1 when every block was taken, else 0) and the reset.
    QV_ERROR AcquireCurrentBkg();
    QV_ERROR AcquireCurrentPSC();
    QV_ERROR ResetCurrentCal();
    int UploadCurrCalibFile(uint32_t serial, uint32_t model, uint32_t section, uint32_t width, uint32_t height);
    // One frame read of a calibration procedure at `address`: through the named
    // family read-out called directly, or through the camera's dispatch when
    // none is named; flag word 0 and `timeoutMs`. To the read seam when a test
    // set one.
    QV_ERROR ReadCalibrationFrame(std::optional<ReadOutVariant> readOut, int64_t address, void* buffer,
                                  int32_t pairIndex, int32_t timeoutMs, int32_t frameIndex);

    // ---- Acquisition control and camera state (orv_camera_acquisition.cpp).
    // Every 10-second wait goes through the port-lock guard: a lock not had
    // answers QV_ERR_PORT with nothing sent and nothing released.
    // The status word (bit 0 busy; the camera's state in the high half on the
    // binary-protocol and PCI-X cameras). QV_ERR_NONE or QV_ERR_PORT.
    QV_ERROR CameraStatus(uint32_t& status);
    // QV_ERR_NONE free, QV_ERR_BUSY (busy, or the lock held elsewhere for
    // 100 ms), QV_ERR_PORT; the status word (0 when the lock was not had).
    QV_ERROR CameraAvailable(uint32_t* status);
    // Waits until the camera is free; after ms it stops the camera and gives
    // QV_ERR_TIMEOUT, or the stop's error.
    QV_ERROR CameraWait(uint32_t ms);
    // Stops the register-word and PCI-X cameras (lockHeld: the caller holds the
    // port lock). QV_ERR_NONE or QV_ERR_PORT.
    QV_ERROR CameraStop(int lockHeld);
    // Arms a recording and queues its end-of-recording request.
    QV_ERROR StartMemoryGrab(uint32_t addressLow, uint32_t addressHigh, uint32_t frames, uint32_t preTrigger,
                             QvQueueCallback callback, uint32_t flags, void* context);
    // The start itself, under the port lock.
    QV_ERROR CameraRecord(_CAMERA_FILE* file, int64_t address, uint32_t frames, uint32_t preTrigger, uint32_t flags);
    QV_ERROR Trigger();
    QV_ERROR StopMemoryGrab(uint32_t* frames);
    QV_ERROR Abort();
    QV_ERROR Live(QV_LIVE on);
    QV_ERROR EraseMemory();
    QV_ERROR CameraReadTriggerPosition(int64_t& address, uint32_t& frameIndex, uint32_t& triggerTime);
    QV_ERROR ReadTriggerPosition(uint32_t* addressLow, uint32_t* addressHigh, uint32_t* frameIndex, uint32_t* timeNs);
    // The port's error code (PO_ERR_*), not a QV_ERROR.
    uint32_t GetHardwareErrorCode();
    QV_ERROR GetStatus(uint32_t* busy, uint32_t* state, uint32_t* errorCode, uint32_t* frames, uint32_t* writeBlock,
                       uint32_t* unused);

    // ---- Auto-exposure and motion-trigger windows (orv_camera_auto_exposure.cpp).
    void CheckAEParameters(_CAMERA_SETTINGS* settings);
    void CheckMTParameters(_CAMERA_SETTINGS* settings);
    // mt: 1 the motion-trigger window, 0 the auto-exposure window.
    void CorrectMTAEWindow(int mt, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h);
    // Programs the auto-exposure unit from the current settings when they
    // changed; under the caller's port lock. QV_ERR_NONE.
    QV_ERROR CameraWriteAERegisters();
    // Starts the motion trigger in MT mode 1-4; under the caller's port lock.
    void SetMTConfigurationAndStart(_CAMERA_SETTINGS* settings);
    // Luminance of the AE window; 0 when not available.
    uint32_t CalculateAECurrentLuma();
    // Exposure the camera's AE chose for the last frame, in ns; 0 when not available.
    uint32_t ReadAECurrentExposure();

    // ---- Recorded memory access (orv_camera_memory.cpp). The memory size:
    // the port's on the newer cameras, 4 GiB on the players, probed bank by
    // bank on the oldest; Open passes m_nMemSize.
    QV_ERROR CameraMemorySize(int64_t& size);
    // Frame reads go through CameraReadData (or the read seam) and take the
    // port lock there.
    // Frame `index` of the recording at startHi:startLo into buffer: one image,
    // or a pair merged into the first. check: the camera must be available.
    QV_ERROR ReadMemoryFrame(uint32_t startLo, uint32_t startHi, uint32_t index, void* buffer, int check);
    // The newest frame(s) during or after a recording, and the index used;
    // either pointer may be null. QV_ERR_BUFFER_TOO_SMALL unless the buffer
    // holds every image the read writes.
    QV_ERROR MemoryPreview(QV_FRAME* frame, uint32_t* index);
    // Raw read of camera memory; a frame (QV_MEM_IMAGE, length above 4) needs
    // room for the image: QV_ERR_BUFFER_TOO_SMALL.
    QV_ERROR ReadMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data, uint32_t length);
    // A frame's bytes as stored, undecoded, into buffer (length bytes zeroed
    // first), with up to five attempts unless single.
    QV_ERROR ReadRawImage(int64_t address, void* buffer, uint32_t length, int single, int pair);
    // Byte addresses of recorded frames; plain: in memory order.
    QV_ERROR GetAddressList(uint32_t first, uint32_t count, uint64_t* out, int plain);
    QV_ERROR ReadStatistics(_QV_STATISTICS* out);
    QV_ERROR GetBrocParameters(_QV_BROC_SECTION* sections, uint32_t count);
    QV_ERROR VideoPlayback(uint32_t mode, uint32_t value2, uint32_t value3, uint32_t frames, uint32_t from,
                           uint32_t to);
    QV_ERROR ReadToVideo(uint32_t startLo, uint32_t startHi, uint32_t index);
    QV_ERROR ConfigureWriteToDisk(uint32_t mode, const char* name, const char* text, uint32_t value);

    // ---- Download to disk (orv_camera_download.cpp). One call per frame, seq
    // 0 .. total-1 in order; the first creates the recording's files, the last
    // (or a failure, Close, or a new seq 0) ends the download: the ring
    // drained, the writer joined, the file closed, rawfile.xml made to say what
    // was stored. QV_ERR_BAD_PARAMETER, changing nothing, for a call out of
    // order or a base name without a folder or too long; QV_ERR_PORT for a
    // file that cannot be created or written; QV_ERR_NO_RESOURCES for the ring.
    QV_ERROR FlushMemory(const char* base, uint32_t startLo, uint32_t startHi, uint32_t frame, uint32_t total,
                         uint32_t seq);
    // Copies frame start + seq of the recording the raw-file player plays into
    // a new recording B. QV_ERR_NOT_SUPPORTED off the player.
    QV_ERROR SaveMemoryRawFrame(const char* base, uint32_t start, uint32_t seq, uint32_t total);
    // The image file at path, created or truncated for writing: its descriptor, or -1.
    int CreateFileAndAllocateDisk(const char* path, int64_t size);
    // Closes the open image file: QV_ERR_PORT when the close fails.
    QV_ERROR CloseRawFile();
    // Ends a download that runs; nothing otherwise.
    void EndDownload();

    // ---- Calibration geometry (orv_camera_calibration_geometry.cpp): the banks'
    // frame counts, sizes and depths for this camera, over calibration/calibration_layout.h.
    uint32_t BKGFramesNumber() const;
    uint32_t SinglePointPSCFramesNo() const;
    uint32_t MultiPointPSCFramesNo() const;
    // Samples of one frame at the maximum size (bytes when inBytes is set).
    uint32_t CalibrationBufferSize(uint32_t inBytes) const;
    uint32_t CalibrationNativeBufferSize(uint32_t inBytes) const;
    uint32_t CalibrationPixelDepth() const;
    uint32_t SupportPlusCalibration() const;
    // Bytes of one background frame beside a raw recording.
    uint32_t BKGRawBufferSize() const;
    // ADC offset tables kept, each AdcOffsetRowBytes long.
    uint32_t ADCOffsetsCount() const;
    uint32_t AdcOffsetRowBytes() const;
    uint32_t NativeSensorWid() const;
    uint32_t NativeSensorHgt() const;
    // Widens buffers measured as width x height samples to the banks' row width
    // (kind: an AlignedBuffers value; group: the polynomial group of kind 3 and
    // above). False, with nothing changed, when the widened frame would not fit
    // CalibrationBufferSize(0).
    bool AlignPSCBuffers(uint32_t kind, uint32_t width, uint32_t height, uint32_t group);
    // The current ROI's origin on the native sensor; x and y stay as the caller
    // set them for families whose ROI is in sensor coordinates already.
    void NativeRoiXY(uint32_t& x, uint32_t& y) const;
    // Rewrites the current settings' ROI to the real sensor window, and the
    // maximum size and dark rows and columns to those the family calibrates with.
    void SetOriginalROIForCalibration();

    // ---- Calibration banks (orv_camera_calibration_banks.cpp): what Open
    // allocates and loads, the reload from the file and the multi-point buffers.
    // Allocates every calibration bank and the read-outs' work buffers for the
    // camera's largest frame (identity, sensor constants and calibration-mode
    // word must be set) and fills the banks from the calibration files, or from
    // the recording on a player. QV_ERR_NO_RESOURCES, with nothing held, when
    // any of them cannot be had.
    QV_ERROR AllocCameraBuffers();
    // Reloads the banks from the calibration file (the application's "load
    // file" operation); 0 in every case, a missing file leaving neutral banks.
    QV_ERROR LoadCalibrationFile();
    // Sizes the multi-point planes and reference frames for the current
    // settings (MultiPointLayout), allocates them when allocate is set (else
    // refills the ones there), resets them to neutral and, unless noFile is set,
    // reads them from the file (secondBank: the plus-mode sections). False when
    // a buffer could not be allocated: the multi-point buffers are then
    // released and the multi-point flag cleared.
    bool AllocAndResetMultiPSCBuffers(int allocate, int secondBank, int noFile);

    // What the driver's entry points ask of any camera.
    uint32_t CameraId() const { return m_Id.m_nCameraId; }
    bool IsOpen() const { return m_Id.OpenFlag(); }
    // The bound port plug-in; null until Open binds one. The object's creator
    // destroys it after Close and then unbinds it.
    CXPort* Port() const { return m_pPort; }
    void SetPort(CXPort* port) { m_pPort = port; }

    // Resolves the traits from the identity words and the sensor variant word of
    // the camera file; Open calls it once both are final.
    void ResolveTraits();
    // What the geometry and timing computations read of this camera.
    CameraView View() const;
    // Size of one full sensor frame of 10-bit samples, raised to the transfer block.
    uint32_t ComputeSensorFrameSize() const;

    // ---- Frame sizes and memory capacity (camera/frame_size.h, memory_capacity.h)
    void ComputeRealDimensions(_CAMERA_SETTINGS* S, uint32_t& width, uint32_t& height) const {
        const roi::Size r = ::ComputeRealDimensions(View(), *S);
        width = r.width;
        height = r.height;
    }
    uint32_t ComputeMagnificationFactor(_CAMERA_SETTINGS* S) const { return ::ComputeMagnificationFactor(View(), *S); }
    uint32_t ComputeFrameSize(_CAMERA_SETTINGS* S, int fullSize) const {
        return ::ComputeFrameSize(View(), *S, fullSize);
    }
    uint32_t ComputeFrameSourceSize(_CAMERA_SETTINGS* S) const { return ::ComputeFrameSourceSize(View(), *S); }
    uint32_t ComputeLiveBufSize() const { return ::ComputeLiveBufSize(View()); }
    uint64_t ComputeMaxDiskFrames(_CAMERA_SETTINGS* S) const { return ::ComputeMaxDiskFrames(View(), *S); }
    uint64_t ComputeFrameCapacity(_CAMERA_SETTINGS* S) const { return ::ComputeFrameCapacity(View(), *S); }
    uint32_t ComputeStreamingDDRFrames(_CAMERA_SETTINGS* S) const { return ::ComputeStreamingDDRFrames(View(), *S); }
    uint32_t ComputeImageSizeInBytes() const { return ::ComputeImageSizeInBytes(View()); }
    void ComputeJpegSize(_CAMERA_SETTINGS* S, int W, int H) const {
        ::ComputeJpegSize(View(), *S, static_cast<uint32_t>(W), static_cast<uint32_t>(H));
    }

    // ---- Period, exposure and clock timing (camera/min_period.h, exposure_timing.h, xedr.h)
    uint32_t ComputeMinPeriod(_CAMERA_SETTINGS* S, int useClockSpeed = 0) const {
        return ::ComputeMinPeriod(View(), *S, useClockSpeed);
    }
    void ComputeClockSpeed(uint32_t requestedPeriodNs, _CAMERA_SETTINGS* S) const {
        ::ComputeClockSpeed(View(), requestedPeriodNs, *S);
    }
    uint32_t ComputeStreamToDiskPeriod(_CAMERA_SETTINGS* S) const { return ::ComputeStreamToDiskPeriod(View(), *S); }
    uint32_t ComputeSecondExposure(_CAMERA_SETTINGS* S) const { return ::ComputeSecondExposure(View(), *S); }
    uint32_t CalculateCameraReadOut(int rows, int extraRows, int width) const {
        return ::CalculateCameraReadOut(View(), rows, extraRows, width);
    }
    int IsOverlapMode() const { return ::IsOverlapMode(View()); }
    uint32_t ComputeMaxExposure(_CAMERA_SETTINGS* S) const { return ::ComputeMaxExposure(View(), *S); }
    int CameraGetRealPeriodAndExposure(uint32_t& periodSteps, uint32_t& exposureSteps) const {
        const PeriodAndExposure r = ::CameraGetRealPeriodAndExposure(View());
        periodSteps = r.periodSteps;
        exposureSteps = r.exposureSteps;
        return 0;
    }
    // Also keeps the measured external sync words and the period phase found.
    int CameraCheckPeriodAndExposure(_CAMERA_SETTINGS* S, uint32_t& periodSteps) {
        const PeriodCheck r = ::CameraCheckPeriodAndExposure(View(), *S);
        if (r.externalRead) {
            m_Settings.m_CamFile.nExtPeriodSteps = r.extPeriodSteps;
            m_Settings.m_CamFile.nExtPulseSteps = r.extPulseSteps;
        }
        m_Control.m_nPeriodPhase = r.periodPhase;
        periodSteps = r.periodSteps;
        return 0;
    }
    void SetXEDRPixelDepth(uint32_t requestedDepth) {
        ::SetXEDRPixelDepth(View(), m_Settings.m_CamFile.Settings, requestedDepth);
    }
    uint32_t ComputeXEDRRatio(_CAMERA_SETTINGS* S) const { return ::ComputeXEDRRatio(View(), *S); }

    // ---- Settings record and parameter attributes (driver/settings_attributes.h)
    // Writes the asked attribute of `id` for this camera. QV_ERR_NOT_SUPPORTED
    // for an id the driver does not list, QV_ERR_BAD_PARAMETER for an attribute
    // other than QVA_*; nothing written then. `settings` is the record asked
    // about (the current settings when null).
    uint32_t GetParameterAttribute(_CAMERA_SETTINGS* settings, QV_PARAM id, QV_ATTRIBUTE attribute, uint32_t* value);
    // Whether the record's value of every id in `ids` lies between the id's
    // minimum and maximum for this camera, as a settings write would take it
    // (an id the camera lacks takes only 0).
    bool WithinAttributes(const _CAMERA_SETTINGS& record, std::span<const QV_PARAM> ids) const;
    // Copies the camera's default record.
    uint32_t GetDefaultSettings(_CAMERA_SETTINGS* settings);
    void FixGammaValues(uint32_t& gammaWord, uint32_t& levelWord) { ::FixGammaValues(gammaWord, levelWord); }
    // Keeps the dynamic noise-reduction level across a change of image format
    // on the one camera variant that needs it.
    void FixTNK(uint32_t newFormat, uint32_t oldFormat, uint32_t& level);
    uint32_t ComputeMinCmpRatio() const { return ::ComputeMinCmpRatio(View()); }

    // ---- Frame read-out (imaging/readout/)
    // Reads one frame at `address` into `buffer` through the read-out of the
    // camera's family and returns that read-out's result. `file` holds the
    // settings the frame was taken under (m_Settings.m_CamFile, or a recording's
    // copy); `flags` takes the kReadOut* bits; `frameIndex` is the frame's index
    // in the recording, which only the P read-out reads.
    QV_ERROR CameraReadData(_CAMERA_FILE* file, int64_t address, void* buffer, int32_t pairIndex, int32_t mode1,
                            int32_t mode2, int32_t flags, int32_t timeoutMs, int32_t frameIndex);
    // The same through the given read-outs instead of the driver's.
    QV_ERROR CameraReadData(const ReadOutVariants& variants, _CAMERA_FILE* file, int64_t address, void* buffer,
                            int32_t pairIndex, int32_t mode1, int32_t mode2, int32_t flags, int32_t timeoutMs,
                            int32_t frameIndex);
    // The same through one family's read-out, called with every argument
    // rather than those the camera's own dispatch route hands on.
    QV_ERROR CameraReadData(ReadOutVariant readOut, _CAMERA_FILE* file, int64_t address, void* buffer,
                            int32_t pairIndex, int32_t mode1, int32_t mode2, int32_t flags, int32_t timeoutMs,
                            int32_t frameIndex);
    // QV_ERR_BAD_STORED_DATA, before a player's frames are read as images,
    // when its current settings (a recording's, as stored) are none an image
    // is made with; else QV_ERR_NONE.
    QV_ERROR RefuseUnreadableSettings() const;

    // ---- Dark-column correction (imaging/dark_columns/): the read-outs' steps
    // over the raster rows with their dark samples, and the dark samples of the
    // last frame for the application. The four int arrays take one entry per
    // image row: first-group even and odd, second-group even and odd levels.
    void ComputeDarkColumnsValues(const uint16_t* row, int& firstEven, int& firstOdd, int& secondEven,
                                  int& secondOdd) const;
    void SkipDarkColumns(uint16_t* dst, const uint16_t* src, int width, int rows, int extra, int skipIndex) const;
    void BuildDCImage(uint16_t* dst, const uint16_t* src, int width, int rows, int pitch, int skipIndex,
                      uint32_t pedestal, int keep, int* firstEven, int* firstOdd, int* secondEven, int* secondOdd,
                      uint32_t& pixelCount, uint32_t& pedestalOut) const;
    void ComputeDCAverage(const uint16_t* raster, int pitch, int rows, int offset, int& average) const;
    void ComputeDCAveragesEvOd(const uint16_t* raster, int pitch, int rows, int offset, int& even, int& odd) const;
    void ComputeDCAveragesUpDn(const uint16_t* raster, int pitch, int rows, int split, int offset, int& upper,
                               int& lower) const;
    // Works in the work buffers 0 and 1; the pedestal left in the image (32 or 0).
    uint32_t RemoveDarkColumns8Bit(int width, int rows, int* firstEven, int* firstOdd, int* secondEven, int* secondOdd);
    // The largest sample value, 2^bits - 1.
    uint32_t AddImageOffset(void* samples, uint32_t count, int bits, int offset) const;
    // QV_ERR_NOT_SUPPORTED without the X-calibration buffer; else QV_ERR_NONE.
    QV_ERROR ReadDarkColumns(uint8_t* buffer, uint32_t size);

    // ---- Frames of the older transfer form (imaging/decompress/legacy_expansion.h):
    // the J6 frame data decoded, or a half-size frame in the work buffers
    // expanded, into work buffer 0. format: an IMG_FMT_* code.
    void DecompressLegacyImage(uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t bitsPerPixel,
                               int32_t format);

    // ---- Lookup tables (imaging/colour/camera_lut.h)
    // Writes an application's table to the camera (widened to 4096 entries under
    // in-camera merge) and, on cameras of the older generations, to the image
    // library; 0 whatever the port answered.
    uint32_t LoadLookupTable(uint16_t* table, uint32_t count);
    // Writes the predefined curve selected by QVP_LUT (2 and up) in settings to
    // the camera; nothing for QVP_LUT 0 or 1.
    void CreateLookupTable(_CAMERA_SETTINGS* settings);
    // Applies the camera's table to an image of output codes, or of raw sensor
    // codes (0, or the port's result when the table cannot be read).
    void ApplyLookupTable(uint8_t* image, int width, int height, int bitsPerPixel);
    int32_t ApplyLookupTableRaw(uint8_t* image, int width, int height, int bitsPerPixel);

    // ---- Colour tables (imaging/colour/camera_colour_tables.h, white_balance.h)
    // Rebuilds the tone table and colour matrix from the current settings,
    // aside, and then publishes both at once. The caller holds the port lock
    // (the settings write does), under which the read-outs take the tables.
    void InitMatrixTables();
    // The white-balance matrix the read-outs build frames with (nine 16.16
    // words, row-major): the current settings' words, replaced on the BN
    // cameras by their colour correction.
    void MakeWhiteBalanceMatrix(uint32_t* out) const;

    // ---- Shutter-line and row repair (imaging/filters/shutter_line_repair.h,
    // nine_bit_correction.h): the read-outs' repairs over this camera's view,
    // its sensor registers and its shutter row. Rasters are packed, `width`
    // samples a row; a repair touches only rows inside them. Arguments the
    // read-outs pass but the repairs do not read are named `unused`.
    bool IsInShutterLineRange(int row, int rows) const;
    bool IsInShutterLineRangeEx(int row, int rows) const;
    void CameraRemoveW5Row(uint8_t* image, int width, int rows, int colour, int shift, int darken) const;
    void CameraRemoveD5Row(uint8_t* image, int width, int rows, int unused) const;
    void CameraRemoveD5Row2(uint8_t* image, int width, int rows, int wide) const;
    // line: the line row found, 0 when there is none.
    void ComputeP4ShutterLinePosition(uint16_t* image, int pitch, int rows, int& line) const;
    void RemoveP4ShutterLine(uint16_t* image, int width, int rows, int line) const;
    void CameraRemoveJP5Row(uint16_t* image, int width, int rows, int unused) const;
    // 1 with the two line rows in lines[0] and lines[1], else 0 (lines untouched).
    int FindJ6ShutterLinePos(int width, int rows, int* lines) const;
    void CameraRemoveJ67Row(uint16_t* image, int width, int rows, int enable) const;
    // 1 with the line row and the two level steps, else 0 with all three 0.
    int FindJ4ShutterLinePos(uint8_t* image, int pitch, int rows, int& line, int* corrections) const;
    // The 9-bit background and gain correction of `count` samples in place
    // (gains null: every gain 1.0).
    void Correct9BitImage(uint16_t* samples, const uint16_t* background, const uint16_t* gains, uint32_t count,
                          uint32_t rowWidth, uint32_t rowSkip, uint32_t secondPeriod, uint32_t secondSkip,
                          int applyGain, int secondSkipOn) const;

    // ---- Extended dynamic range and the raster steps of the read-outs
    // (imaging/xdr/, imaging/pixels/; orv_camera_imaging.cpp)
    // Merges the frame camera control read in exposure mode 2 or 3 into out at
    // the caller's depth, with the work buffers under the port lock
    // (GenerateXdrImage); without the lock the first image stays as read.
    void GenerateXEDRImage(uint8_t* first, uint8_t* second, uint32_t width, uint32_t height, uint32_t imageBytes,
                           uint8_t* out, uint32_t depth);
    // The split of a single-frame pair (PrepareImagesForEDR); false when a colour split's scratch cannot be had.
    bool PrepareImagesForEDR(uint8_t* source, uint8_t* imageA, uint8_t* imageB, uint32_t width, uint32_t height,
                             uint32_t inputBits, uint32_t outputBits, int colour, int split);
    void BuildPlusImage(uint8_t* raster, uint8_t* scratch1, uint8_t* scratch2, uint32_t width, uint32_t rows,
                        uint32_t bits, int colour, int dropRows);
    // The dither of an 8-bit frame, from the object's own generator (m_Imaging.m_Dither).
    void FillGapWithRandomValues(uint8_t* buffer, uint32_t count);
    // The Bayer code of a window at (x0, y0) of the sensor whose code is bayer
    // (rowStep: the plus-mode setting, rows counted in its steps).
    static uint32_t CorrectBayerOffset(uint32_t bayer, uint32_t rowStep, uint32_t x0, uint32_t y0);
    // Resizes a grey image, or a Bayer mosaic through a colour detour that overwrites src (ResizeMosaic).
    void CheckAndResize(int colour, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bits, int bayer,
                        uint8_t* src, uint8_t* dst);

    // ---- The parts, in the order of their lifetimes: what Open copies and
    // learns, the state of a working camera, then what operations leave behind.
    EnumIdentity m_Id;             // the enumeration record's words
    FirmwareInfo m_FwInfo;         // firmware information read at open
    SensorSetup m_Sensor;          // sensor facts and per-model tables of this camera
    SettingsState m_Settings;      // current and default settings, raw-mode save
    ControlState m_Control;        // what settings writes remember
    KeptParameters m_Params;       // parameter values kept in the object
    AcquisitionState m_Acq;        // running acquisitions and camera state
    AppCallbacks m_Callbacks;      // the application's callbacks
    CalibrationStore m_Cal;        // calibration frames, work buffers, X-calibration
    CRequestQueue m_Queue;         // the request queue's thread, lock and list
    RAW_WRITER_STATE m_RawWriter;  // the raw writer of a download to disk
    DOWNLOAD_STATE m_Download;     // the download to disk between its calls
    LastFrame m_LastFrame;         // what the last frame read left behind
    TRANSFER_STATS m_Stats;        // transfer timing and byte counters
    ImageProcessing m_Imaging;     // image-library handle, pair merger, tone table
    RecorderDisk m_Disk;           // the recorder disk
    CMotorLens m_Lens;             // the motorised lens

private:
    // The camera's side of its request queue.
    class QueueService final : public RequestServer {
    public:
        explicit QueueService(COrvCamera& camera) : m_camera(camera) {}
        void BeginService(uint32_t type) override;
        void EndService() override;
        ServeResult Serve(const QUEUE_NODE& head) override;
        void Announce(const char* word) override;
        void Complete(const QUEUE_NODE& node, QV_ERROR result) override;

    private:
        COrvCamera& m_camera;
        SettingsHold m_hold;  // the settings a service holds; the queue's thread alone uses it
    };

    // Steps of the settings write.
    QV_ERROR WriteDacSetOfGain(const _CAMERA_SETTINGS& record);
    QV_ERROR WriteBinarySettings(_CAMERA_SETTINGS& record, uint32_t periodSteps);
    // What the binary write leaves the read-outs besides the record: the dark
    // columns of the sensor's window and the shutter line's row; `record` is
    // rewritten in sensor coordinates.
    void TakeSensorWindow(_CAMERA_SETTINGS& record);
    QV_ERROR WriteRegisterWordSettings(_CAMERA_SETTINGS& record, uint32_t periodSteps);
    // One data write of register words; QV_ERR_PORT when refused.
    QV_ERROR WriteWords(const RegisterWords& words);
    // The DAC re-adjustment's shared steps.
    uint32_t CheckReadOutSteps(bool halfRows, bool plusRows) const;
    bool ShortPeriod(uint32_t readOutSteps) const;
    QV_ERROR SendAdjustedSet(const DacSet& set);
    // Sends set with `word` replaced by value unless value is what `cached`
    // holds; `cached` follows only a set that went out.
    QV_ERROR SendDacWordIfChanged(DacSet set, uint32_t word, uint32_t value, uint32_t& cached);
    QV_ERROR SendVrefIfChanged(DacSet set, uint32_t vref, bool compareWord8);
    QV_ERROR LoadAdcState(int32_t state, uint32_t statesPerGain, uint32_t tableBytes);
    QV_ERROR CheckDacWord2(bool shortOrOpen);
    // The sensor register block written twice, with bit 0 of word 0 set, then clear.
    void PulseSensorRegisters();

    // The new families and the players: the settings come from the port's parameter cache.
    bool SettingsFromParameterCache() const;

    // Steps of raw mode.
    void SaveProcessing();
    void NeutraliseProcessing(bool keepZoom);
    void RestoreProcessing(bool keepZoom);

    // The oldest families' flash directory, under the port lock with the flash open.
    uint32_t OldFlashCapacity() const;
    bool ReadOldFlashBlock(uint32_t address, uint8_t* block);
    bool WriteOldFlashBlock(uint32_t address, const uint8_t* block);
    QV_ERROR ReadOldFlashSettings(_CAMERA_SETTINGS& record);
    bool WriteOldFlashRecord(uint32_t address, uint32_t type, uint32_t id, const uint8_t* data, uint32_t length);
    QV_ERROR PlaceOldFlashRecord(uint32_t type, uint32_t id, uint32_t blocks, uint32_t& address);
    QV_ERROR FlashMemoryOperationOld(uint32_t op, uintptr_t a1, uintptr_t a2, uintptr_t a3);
    QV_ERROR FlashMemoryOperationJ(uint32_t op, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4);
    QV_ERROR FlashMemoryOperationPCX(uint32_t op, uintptr_t a1, uintptr_t a2);
    // The CamCfg file to or from the flash (orv_camera_flash_transfer.cpp).
    QV_ERROR TransferCalibration(bool toFlash, QvProgressCallback callback, void* context);

    // The attribute rules' view of this camera, over its view `view`.
    AttributeCamera AttributeView(const CameraView& view) const;
    // The read-out context of one read of this camera, handed to `read`.
    QV_ERROR WithReadOutContext(const std::function<QV_ERROR(const ReadOutContext&)>& read);

    // Steps of the memory access and the download.
    QV_ERROR ReadFrame(int64_t address, void* buffer, int32_t pairIndex, int32_t mode1, int32_t mode2, int32_t flags,
                       int32_t timeoutMs, int32_t frameIndex);
    QV_ERROR Available();
    uint32_t LatestFrameIndex();
    uint64_t LiveSecondImageAddress();
    uint32_t RawTransferBytes(int64_t address);
    bool DownloadCallInOrder(const char* base, uint32_t total, uint32_t seq) const;
    QV_ERROR BeginDownload(const char* base, const DownloadGeometry& g, uint32_t frame, uint32_t total);
    QV_ERROR DownloadRecord(const DownloadGeometry& g, uint32_t seq, bool store);
    QV_ERROR NextRecordFile();
    QV_ERROR FinishDownload(QV_ERROR result);
    void WriteCalibrationFile(const std::string& path);
    void BuildDownloadHeader(const DownloadGeometry& g, uint32_t frame, std::span<uint8_t, 4096> header);

    // Steps of the recorder disk. Operations get the caller's record as bytes
    // and copy in and out only what they fill.
    // The camera copies `units` KiB of its disk from `window` (KiB) into the
    // storage area and is given up to the refresh wait for it; a storage area
    // that does not open leaves it as it was.
    void RefreshDiskStorage(uint32_t window, uint32_t units);
    // 16 KiB of the storage area as `read` says (disk_records.h) into out;
    // QV_ERR_BAD_STORED_DATA when the area does not open or the information
    // block must be signed and is not, QV_ERR_PORT when a read fails.
    QV_ERROR ReadDiskStorage(const disk::StorageRead& read, std::span<uint8_t, disk::kStorageReadBytes> out);
    // The camera's copy counter, 0 when it cannot be read.
    uint32_t DiskProgress();
    QV_ERROR DiskInfo(void* record);
    QV_ERROR DiskStepProgram(void* record);
    QV_ERROR DiskConfiguration(void* record);
    QV_ERROR DiskStepTable(void* record);
    QV_ERROR DiskRecording(uint32_t index, void* record);
    QV_ERROR DiskRecordingItem(uint32_t index, void* record);
    QV_ERROR DiskRecordingEx(uint32_t index, void* record);
    QV_ERROR DiskListing(_CAMERA_SETTINGS* array, uint32_t* count);
    QV_ERROR CopyFromDisk(const disk::CopyRecord& copy, QvProgressCallback callback, void* context);
    QV_ERROR CopyToDisk(const disk::CopyRecord& copy, QvProgressCallback callback, void* context);
    // Waits for a started copy of `units` KiB to finish, then closes the area.
    QV_ERROR FinishDiskCopy(uint32_t units, bool fromDisk, QvProgressCallback callback, void* context);
    void CloseDiskArea();
    QV_ERROR DiskStepStatus(disk::StepStatusRecord& status);
    QV_ERROR ResetDiskSteps();
    QV_ERROR SetDiskWriteMode(const disk::WriteModeRecord& mode);
    QV_ERROR ReadDiskWriteMode(disk::WriteModeAnswer& mode);
    QV_ERROR RecordToDisk(const disk::RecordToDiskRecord& recording);

    // Steps of Open.
    QV_ERROR OpenFailed(QV_ERROR result);
    void TakeVendorAndFirmware(const VendorInfo& vendor);
    void BuildDefaults(const VendorInfo& vendor);
    void LoadAdcOffsets();
    void ProbeByFamily();
    void RepairUnit(const VendorInfo& vendor);
    void TakeRecordingParameters();
    // Everything Open built but the port: queue, buffers, image handle.
    void ReleaseParts();

    // Steps of the calibration banks' allocation built beside them: the J6
    // period and exposure tables this camera runs with, and the calibration a
    // player keeps beside its recording (QV_ERR_NONE also when there is none:
    // the banks stay neutral).
    void LoadJ6Tables();
    QV_ERROR ReadPlayerCalibration();
    // Calls fn through the callback hold.
    template <class F>
    void CallApplication(F&& fn);

    CXPort* m_pPort = nullptr;  // the bound port plug-in
    CallbackHold m_callbackHold = nullptr;
    FrameReadSeam m_ReadSeam;  // unset: the reads go to the camera
    QueueService m_QueueService{*this};
};

template <class F>
void COrvCamera::CallApplication(F&& fn) {
    if (m_callbackHold == nullptr) {
        fn();
        return;
    }
    m_callbackHold(
        *this, [](void* argument) { (*static_cast<std::remove_reference_t<F>*>(argument))(); }, &fn);
}
