// The motorised lens's way to the camera: the camera's port binding. The lens
// asks its questions on the port's debug channel (code 3072) and moves through
// the Set Parameter command.
#pragma once

#include "camera/motor_lens.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/os_clock.h"

class XPortLens final : public LensPort {
public:
    static constexpr uint32_t kLensDebugCode = 3072;

    explicit XPortLens(CXPort* port) : m_port(port) {}

    bool Debug(uint32_t size, void* buffer) override {
        return m_port != nullptr && m_port->Debug(kLensDebugCode, size, buffer) == 0;
    }
    bool GetParameter(uint32_t id, uint32_t& value) override {
        return m_port != nullptr && m_port->GetPortParameter(id, &value) == 0;
    }
    void SetParameter(uint32_t n, uint32_t value) override {
        if (m_port != nullptr) m_port->SetPortParameter(n, value);
    }
    bool Lock() override { return PortLock::Take(m_port); }
    void Unlock() override { m_port->Unlock(); }
    void Sleep(uint32_t ms) override { OS_Sleep(ms); }

private:
    CXPort* m_port;
};
