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
    table.PoSetPortParameter = &FakePort::SetPortParameter;
    table.PoReadRegister = &FakePort::ReadRegister;
    table.PoWriteRegister = &FakePort::WriteRegister;
    table.PoDebug = &FakePort::Debug;
    table.PoReadInfo = &FakePort::ReadInfo;
    table.PoReadWriteCameraComment = &FakePort::ReadWriteCameraComment;
    table.PoWriteCameraName = &FakePort::WriteCameraName;
    table.PoFlashOperation = &FakePort::FlashOperation;
    table.PoGetLatestFrameIndex = &FakePort::GetLatestFrameIndex;
    table.PoGetTotRecFrames = &FakePort::GetTotRecFrames;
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

FakePort::InfoAnswer FakePort::Words(uint32_t first, uint32_t second, int32_t result) {
    InfoAnswer answer{.first = std::vector<uint8_t>(4), .second = second, .result = result};
    std::memcpy(answer.first.data(), &first, sizeof first);
    return answer;
}

int32_t FakePort::SetPortParameter(PO_HANDLE h, uint32_t id, uint32_t value) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoSetPortParameter");
    self.cameraParameters.emplace_back(id, value);
    return 0;
}

int32_t FakePort::ReadRegister(PO_HANDLE h, uint32_t reg, uint32_t* value) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoReadRegister");
    *value = self.registers[reg];
    return 0;
}

int32_t FakePort::WriteRegister(PO_HANDLE h, uint32_t reg, uint32_t value) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoWriteRegister");
    self.registers[reg] = value;
    self.registerWrites.emplace_back(reg, value);
    return 0;
}

int32_t FakePort::Debug(PO_HANDLE h, uint32_t code, uint32_t size, void* data) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoDebug");
    constexpr uint32_t kLensCode = 3072;
    uint32_t subCommand = 0;
    if (code != kLensCode || data == nullptr || size < sizeof subCommand) return 1;
    std::memcpy(&subCommand, data, sizeof subCommand);
    const auto it = self.lensReplies.find(subCommand);
    if (it == self.lensReplies.end()) return 1;
    // The camera's reply fills the buffer, with no terminator of its own when it is long.
    std::memset(data, 0, size);
    std::memcpy(data, it->second.data(), std::min<size_t>(it->second.size(), size));
    return 0;
}

int32_t FakePort::ReadInfo(PO_HANDLE h, uint32_t item, uint32_t* value, uint32_t* value2) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoReadInfo");
    const auto it = self.info.find(item);
    if (it == self.info.end()) return 1;
    if (!it->second.first.empty()) std::memcpy(value, it->second.first.data(), it->second.first.size());
    *value2 = it->second.second;
    return it->second.result;
}

int32_t FakePort::ReadWriteCameraComment(PO_HANDLE h, uint32_t write, void* block) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoReadWriteCameraComment");
    auto* bytes = static_cast<uint8_t*>(block);
    if (write != 0)
        self.commentWrites.emplace_back(bytes, bytes + self.comment.size());
    else
        std::memcpy(block, self.comment.data(), self.comment.size());
    return 0;
}

int32_t FakePort::WriteCameraName(PO_HANDLE h, char* name) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoWriteCameraName");
    self.writtenName = name;
    return 0;
}

int32_t FakePort::FlashOperation(PO_HANDLE h, uint32_t operation, void* block) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoFlashOperation");
    self.flashOperations.emplace_back(operation, *static_cast<uint8_t*>(block));
    return 0;
}

int32_t FakePort::GetLatestFrameIndex(PO_HANDLE h, uint32_t* index) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoGetLatestFrameIndex");
    if (!self.latestFrameIndex) return 1;
    *index = *self.latestFrameIndex;
    return 0;
}

int32_t FakePort::GetTotRecFrames(PO_HANDLE h, uint32_t* frames) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoGetTotRecFrames");
    if (!self.totalRecordedFrames) return 1;
    *frames = *self.totalRecordedFrames;
    return 0;
}

}  // namespace qvtest
