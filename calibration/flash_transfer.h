// The copy of a camera's CamCfg file in the camera's flash, both ways, in the
// three layouts a camera keeps it in:
//   - the record directory of the oldest families: 512-byte blocks, a
//     signature block at 0 and the calibration record at 8192 (its 16-byte
//     header {1, blocks, size, 0} and the first 496 bytes of the file), the
//     rest of the file from 8704 on;
//   - the image of the binary-protocol families: the file as sent (padded for
//     the sensors whose camera images are larger, packed for the camera's
//     loader) in 2048-byte blocks by block number;
//   - the PCI-X board's image: "ORVC", the image length (file + 8), the file;
//     written in 64 KiB and read in 256 KiB blocks by byte address.
//
// Nothing from the flash reaches the host's file unchecked: a download goes to
// a temporary of its own beside the file, is brought back to the host's form
// through temporaries of its own, and takes the file's place by rename only
// when it is a CamCfg file whose sections reach exactly to its end. Every
// temporary is removed by its own name on every path, so the user's file is
// never lost, whatever the flash held or however the transfer ended.
//
// The transfer asks the camera for its flash through CalibrationFlashPort,
// which the camera object implements over its port; the progress and the
// abort request are the camera's too.
#pragma once

#include <cstdint>
#include <string>

#include "QvTypes.h"
#include "camera/models/model_selectors.h"

// What the transfer reads of the camera.
struct CalibrationFlashCamera {
    CalibrationFlash form = CalibrationFlash::Directory;  // the model's layout
    uint32_t serial = 0;                                  // names the CamCfg file
    uint32_t sensorType = 0;
    uint32_t capabilities = 0;
    uint32_t firmware = 0;
    uint32_t processingLevel = 0;
    bool newGen = false;
    bool calibFmt2 = false;  // the polynomial form of the 84-bit layout
    bool hasFlash = false;   // the oldest families: the camera has a flash at all
};

// The bits of the capabilities word that say the camera keeps its calibration
// itself: its file goes to the flash and comes back as it is.
inline constexpr uint32_t kCalibrationInCamera = 0x4200;

// What the transfer asks of the camera.
class CalibrationFlashPort {
public:
    virtual ~CalibrationFlashPort() = default;

    // The image layouts: the port's flash opened with a mode; length is the
    // image's length (passed in to write, the stored one handed back to read).
    virtual bool OpenImage(uint32_t mode, uint32_t& length) = 0;
    // One block at a block number (binary-protocol image) or byte address
    // (PCI-X); false when the port says it was not written or read.
    virtual bool WriteImageBlock(uint32_t where, uint32_t bytes, const uint8_t* data) = 0;
    virtual bool ReadImageBlock(uint32_t where, uint32_t bytes, uint8_t* data) = 0;

    // The record directory: the flash opened as the oldest families open it,
    // and single 512-byte blocks at byte addresses.
    virtual bool OpenDirectory() = 0;
    virtual bool ReadDirectoryBlock(uint32_t address, uint8_t* block) = 0;
    virtual bool WriteDirectoryBlock(uint32_t address, const uint8_t* block) = 0;
    // Whether a calibration record of `blocks` blocks may be written at the
    // first record's place without harm to the directory's other records.
    virtual bool CalibrationRecordFits(uint32_t blocks) = 0;

    virtual void CloseFlash() = 0;

    // Progress: the total before the first block, then one step a block.
    virtual void StartProgress(uint32_t total) = 0;
    virtual void Progress() = 0;
    // An abort was asked for (from another thread) since the transfer began.
    virtual bool AbortRequested() = 0;
    virtual void Pause(uint32_t ms) = 0;
    virtual void Debug(const std::string& line) = 0;
};

// Copies the camera's CamCfg file to its flash. QV_ERR_NONE; QV_ERR_FAILED
// when the file, a conversion or the flash fails (a block write included) or
// the directory's records leave no room at their first place;
// QV_ERR_NOT_SUPPORTED for a directory camera without flash; QV_ERR_ABORTED.
QV_ERROR CopyCalibrationToFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port);

// Copies the calibration in the camera's flash back over the host's CamCfg
// file. QV_ERR_NONE; QV_ERR_FAILED when a temporary cannot be made, the flash
// does not open or holds nothing (the PCI-X board: QV_ERR_BAD_STORED_DATA), a
// block read, a conversion or the final rename fails; QV_ERR_NOT_SUPPORTED as
// above; QV_ERR_ABORTED (also for a directory block that stays blank);
// QV_ERR_BAD_STORED_DATA when the flash holds no calibration record or an
// image that is not a whole CamCfg file. The host's file changes only with
// QV_ERR_NONE.
QV_ERROR CopyCalibrationFromFlash(const CalibrationFlashCamera& camera, CalibrationFlashPort& port);
