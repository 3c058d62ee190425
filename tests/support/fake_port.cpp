#include "tests/support/fake_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/os_types.h"

namespace qvtest {

FakePort::FakePort() {
    PortEntryTable table;
    table.PoLock = &FakePort::Lock;
    table.PoUnlock = &FakePort::Unlock;
    table.PoReadImage = &FakePort::ReadImage;
    table.PoGetPortParameter = &FakePort::GetPortParameter;
    m_port.BindEntries(table, reinterpret_cast<PO_HANDLE>(this));
}

bool FakePort::Held() const {
    std::lock_guard guard(m_lockMutex);
    return m_held;
}

void FakePort::HoldLockElsewhere() {
    std::lock_guard guard(m_lockMutex);
    m_held = true;
}

void FakePort::ReleaseLockElsewhere() {
    {
        std::lock_guard guard(m_lockMutex);
        m_held = false;
    }
    m_lockFree.notify_all();
}

int32_t FakePort::Lock(PO_HANDLE h, uint32_t milliseconds, uint32_t* state) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoLock");
    if (self.lockScript == LockScript::Fail) return 1;
    uint32_t result = OS_RESULT_TIMEOUT;
    if (self.lockScript == LockScript::Wait) {
        std::unique_lock guard(self.m_lockMutex);
        const auto wait = std::chrono::milliseconds(std::min(milliseconds, self.lockWaitCapMs));
        if (self.m_lockFree.wait_for(guard, wait, [&] { return !self.m_held; })) {
            self.m_held = true;
            ++self.locks;
            result = OS_RESULT_OK;
        }
    }
    if (state != nullptr) *state = result;
    return 0;
}

int32_t FakePort::Unlock(PO_HANDLE h) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoUnlock");
    {
        std::lock_guard guard(self.m_lockMutex);
        if (!self.m_held) {
            ++self.unheldUnlocks;
            return 0;
        }
        self.m_held = false;
        ++self.unlocks;
    }
    self.m_lockFree.notify_all();
    return 0;
}

int32_t FakePort::ReadImage(PO_HANDLE h, uint32_t addressLow, uint32_t addressHigh, uint32_t third, uint8_t* buffer,
                            uint32_t size, int32_t mode, uint32_t timeout, uint32_t* bytes) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoReadImage");
    self.reads.push_back({addressLow, addressHigh, third, size, mode, timeout});
    if (self.m_images.empty()) return 1;
    const ImageAnswer answer = std::move(self.m_images.front());
    self.m_images.pop_front();
    const size_t written = std::min<size_t>(answer.bytes.size(), size);
    if (written != 0) std::memcpy(buffer, answer.bytes.data(), written);
    if (bytes != nullptr) *bytes = answer.reportedBytes.value_or(static_cast<uint32_t>(written));
    return answer.result;
}

int32_t FakePort::GetPortParameter(PO_HANDLE h, QV_PARAM id, uint32_t* value) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoGetPortParameter");
    const auto it = self.parameters.find(id);
    if (it == self.parameters.end()) return 1;
    *value = it->second;
    return 0;
}

}  // namespace qvtest
