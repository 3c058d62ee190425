// The frame read-outs' way to the camera: the camera's port binding behind the
// read-outs' own port interface, with the camera object's port-lock wait.
// CameraReadData makes one for each read.
#pragma once

#include "driver/port_lock.h"
#include "driver/xport.h"
#include "imaging/readout/readout_port.h"

class XPortReadOut final : public ReadOutPort {
public:
    explicit XPortReadOut(CXPort* port) : m_port(port) {}

    QV_ERROR Lock() override {
        switch (PortLock::Acquire(m_port)) {
        case PortLock::Outcome::Held: return QV_ERR_NONE;
        case PortLock::Outcome::TimedOut: return QV_ERR_TIMEOUT;
        case PortLock::Outcome::Failed: break;
        }
        return QV_ERR_PORT;
    }
    void Unlock() override { m_port->Unlock(); }
    int32_t ReadImage(uint64_t address, uint32_t flags, uint8_t* buffer, uint32_t size, int32_t mode,
                      uint32_t timeoutMs, uint32_t* bytes) override {
        return m_port->ReadImage(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), flags, buffer,
                                 size, mode, timeoutMs, bytes);
    }

    int32_t ReadData(void* buffer, uint32_t length) override { return m_port->ReadData(buffer, length, 0); }
    int32_t ReadInfo(uint32_t item, uint32_t* value, uint32_t* value2) override {
        return m_port->ReadInfo(item, value, value2);
    }

    // The binding it reads through.
    CXPort* Binding() const { return m_port; }

private:
    CXPort* m_port;
};
