// What a frame read-out asks of the camera's port: its transaction lock,
// image reads and the data reads of the text-protocol cameras. The read-outs know the port only through this; the
// driver gives them its port binding behind it (driver/camera_object/xport_readout.h), so this folder does not depend
// on the driver.
#pragma once

#include <cstdint>

#include "QvTypes.h"

class ReadOutPort {
public:
    // Takes the port's transaction lock with the camera object's wait:
    // QV_ERR_NONE when it was had, QV_ERR_TIMEOUT when another holder kept it
    // for the whole wait, QV_ERR_PORT when the plug-in could not be asked or
    // could not take it. Only a lock that was had is released (Unlock).
    virtual QV_ERROR Lock() = 0;
    virtual void Unlock() = 0;
    // The plug-in's image read (PoReadImage) at a 64-bit camera-memory address,
    // its result unchanged: 0 when the read was done, the port's own code
    // otherwise. `bytes` receives what the port delivered, when it reports it.
    virtual int32_t ReadImage(uint64_t address, uint32_t flags, uint8_t* buffer, uint32_t size, int32_t mode,
                              uint32_t timeoutMs, uint32_t* bytes) = 0;
    // The plug-in's data read (PoReadData): the buffer holds a request record
    // (TextFrameRequest) at its start and receives the answer, `length` bytes at
    // most. Its result unchanged: 0 when the read was done, non-zero otherwise.
    virtual int32_t ReadData(void* buffer, uint32_t length) = 0;
    // The old read protocol of the oldest cameras, around ReadData: the count of
    // bytes the camera still holds ahead of a frame (PoGetBufferTrashSize), the
    // start of a memory read (PoPrepareForRead) and its end (PoStopReading).
    // Each returns the plug-in's result unchanged: 0 when it was done.
    virtual int32_t GetBufferTrashSize(uint16_t* bytes) = 0;
    virtual int32_t PrepareForRead(int32_t which, int32_t value) = 0;
    virtual int32_t StopReading(int32_t value1, int32_t value2) = 0;
    // The plug-in's information read (PoReadInfo) of one item, its result
    // unchanged: 0 when the item was read, non-zero otherwise.
    virtual int32_t ReadInfo(uint32_t item, uint32_t* value, uint32_t* value2) = 0;

protected:
    ~ReadOutPort() = default;  // the read-out never owns the port
};
