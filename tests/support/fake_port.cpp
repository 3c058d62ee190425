/*
 * Stands in for a camera port: the constructor binds static entry functions to a port, and each of
 * them finds its object again through the handle. A typical entry logs its name through Fails,
 * returns 1 if the test listed that name as failing, then records its arguments and answers from
 * values the test has set. Image and data reads take queued answers in order, and the flash
 * entries pass their work to the flash object. The port lock is a flag under a mutex with a
 * condition variable, so a test can hold it from outside and let a waiting thread go on.
 */
#include "tests/support/fake_port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/os_types.h"

namespace qvtest {

FakePort::FakePort() {
    PortEntryTable table;
    table.PoLock = &FakePort::Lock;
    table.PoUnlock = &FakePort::Unlock;
    table.PoReadImage = &FakePort::ReadImage;
    table.PoGetPortParameter = &FakePort::GetPortParameter;
    table.PoWriteData = &FakePort::WriteData;
    table.PoWriteRegister = &FakePort::WriteRegister;
    table.PoReadRegister = &FakePort::ReadRegister;
    table.PoWriteDACs = &FakePort::WriteDACs;
    table.PoReadWriteSensorRegs = &FakePort::ReadWriteSensorRegs;
    table.PoReadADCMemory = &FakePort::ReadADCMemory;
    table.PoWriteADCMemory = &FakePort::WriteADCMemory;
    table.PoSetFrameSize = &FakePort::SetFrameSize;
    table.PoWriteGZ58Register = &FakePort::WriteGZ58Register;
    table.PoSetPortParameter = &FakePort::SetPortParameter;
    table.PoReadInfo = &FakePort::ReadInfo;
    table.PoWriteClockSpeed = &FakePort::WriteClockSpeed;
    table.PoSendTiming = &FakePort::SendTiming;
    table.PoGetTime = &FakePort::GetTime;
    table.PoReset = &FakePort::Reset;
    table.PoReadWriteEEPROM = &FakePort::ReadWriteEEPROM;
    table.PoOpenFlashMemory = &FakePort::OpenFlashMemory;
    table.PoCloseFlashMemory = &FakePort::CloseFlashMemory;
    table.PoReadFlashMemoryBlocks = &FakePort::ReadFlashMemoryBlocks;
    table.PoWriteFlashMemoryBlocks = &FakePort::WriteFlashMemoryBlocks;
    table.PoFlashOperation = &FakePort::FlashOperation;
    table.PoReadRecordedSegments = &FakePort::ReadRecordedSegments;
    table.PoGetStatus = &FakePort::GetStatus;
    table.PoReadData = &FakePort::ReadData;
    table.PoDebug = &FakePort::Debug;
    table.PoReadWriteCameraComment = &FakePort::ReadWriteCameraComment;
    table.PoWriteCameraName = &FakePort::WriteCameraName;
    table.PoGetLatestFrameIndex = &FakePort::GetLatestFrameIndex;
    table.PoGetTotRecFrames = &FakePort::GetTotRecFrames;
    table.PoConfigureSteps = &FakePort::ConfigureSteps;
    // The object's own address becomes the handle that every entry gets back, so the object must
    // stay where it is while the port is in use.
    m_port.BindEntries(table, reinterpret_cast<PO_HANDLE>(this));
}

bool FakePort::Held() const {
    std::lock_guard guard(m_lockMutex);
    return m_held;
}

// Sets the flag without waiting and without touching the locks count, so that count covers only
// locks taken through the port.
void FakePort::HoldLockElsewhere() {
    std::lock_guard guard(m_lockMutex);
    m_held = true;
}

void FakePort::ReleaseLockElsewhere() {
    {
        std::lock_guard guard(m_lockMutex);
        m_held = false;
    }
    // Wakes the threads waiting in Lock; without it they would sleep until their time ran out.
    m_lockFree.notify_all();
}

// The return value tells whether the call worked, and state whether the lock was obtained. A
// scripted failure returns 1 and leaves state untouched, while a lock that stays taken returns 0
// with the timeout code in state. A script other than Fail or Wait reports that timeout at once.
int32_t FakePort::Lock(PO_HANDLE h, uint32_t milliseconds, uint32_t* state) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoLock");
    if (self.lockScript == LockScript::Fail) return 1;
    uint32_t result = OS_RESULT_TIMEOUT;
    if (self.lockScript == LockScript::Wait) {
        std::unique_lock guard(self.m_lockMutex);
        // The cap keeps tests short: with a cap of 50, a request for 5000 ms gives up after 50.
        const auto wait = std::chrono::milliseconds(std::min(milliseconds, self.lockWaitCapMs));
        // The condition is checked before sleeping and after each wake-up, so a free lock is taken
        // at once, even with a wait of 0, and a spurious wake-up does no harm.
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
        // Releasing a lock that is not held is counted apart and still returns 0, so a test can
        // find unbalanced calls by the counter.
        if (!self.m_held) {
            ++self.unheldUnlocks;
            return 0;
        }
        self.m_held = false;
        ++self.unlocks;
    }
    // Notifying after the guard's scope has ended lets the woken thread take the mutex without
    // blocking on this one.
    self.m_lockFree.notify_all();
    return 0;
}

int32_t FakePort::ReadImage(PO_HANDLE h, uint32_t addressLow, uint32_t addressHigh, uint32_t third, uint8_t* buffer,
                            uint32_t size, int32_t mode, uint32_t timeout, uint32_t* bytes) {
    FakePort& self = Of(h);
    self.calls.emplace_back("PoReadImage");
    self.reads.push_back({addressLow, addressHigh, third, size, mode, timeout});
    // The request is logged first, so a read with no queued answer fails but still shows up in
    // reads.
    if (self.m_images.empty()) return 1;
    // The answer is moved out before pop_front destroys the queue's element.
    const ImageAnswer answer = std::move(self.m_images.front());
    self.m_images.pop_front();
    // The copy is cut to the caller's size: a 100-byte answer to a 64-byte read copies 64 and
    // reports 64, unless reportedBytes sets another number. An answer with a failing result still
    // delivers its bytes and count.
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

// Pairs bytes with the low one first, so 0x34 0x12 becomes 0x1234. An odd last byte is dropped: 5
// bytes give 2 words.
std::vector<uint16_t> FakePort::DataWrite::Words() const {
    std::vector<uint16_t> words(bytes.size() / 2);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

// Logs the call before looking it up, so failed calls appear in calls too. An entry must call this
// just once, or its call is logged twice.
bool FakePort::Fails(const char* entry) {
    calls.emplace_back(entry);
    return failing.count(entry) != 0;
}

int32_t FakePort::WriteData(PO_HANDLE h, int32_t which, void* data, uint32_t size) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteData")) return 1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A null pointer is recorded as an empty write, whatever size says.
    self.dataWrites.push_back(
        {which, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>{}});
    return 0;
}

int32_t FakePort::WriteRegister(PO_HANDLE h, uint32_t reg, uint32_t value) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteRegister")) return 1;
    self.registerWrites.push_back({reg, value});
    // Keeping the value as well as the log entry lets a later PoReadRegister return what was
    // written.
    self.registers[reg] = value;
    return 0;
}

int32_t FakePort::ReadRegister(PO_HANDLE h, uint32_t reg, uint32_t* value) {
    FakePort& self = Of(h);
    if (self.Fails("PoReadRegister")) return 1;
    // A register without a value reads as 0 and the call succeeds; only a scripted failure returns
    // 1.
    const auto it = self.registers.find(reg);
    *value = it != self.registers.end() ? it->second : 0;
    return 0;
}

int32_t FakePort::WriteDACs(PO_HANDLE h, uint32_t* values, uint32_t count) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteDACs")) return 1;
    self.dacWrites.emplace_back(values, values + count);
    return 0;
}

int32_t FakePort::ReadWriteSensorRegs(PO_HANDLE h, uint32_t direction, void* block, uint32_t size) {
    FakePort& self = Of(h);
    if (self.Fails("PoReadWriteSensorRegs")) return 1;
    auto* bytes = static_cast<uint8_t*>(block);
    // Only the bytes that both sides have are moved. The write log keeps all size bytes, and a
    // read larger than sensorRegs leaves the rest of the caller's block as it was.
    const size_t n = std::min<size_t>(size, self.sensorRegs.size());
    if (direction != 0) {
        self.sensorRegWrites.emplace_back(bytes, bytes + size);
        std::memcpy(self.sensorRegs.data(), bytes, n);
    } else {
        std::memcpy(bytes, self.sensorRegs.data(), n);
    }
    return 0;
}

int32_t FakePort::ReadADCMemory(PO_HANDLE h, void* buffer, uint32_t size) {
    FakePort& self = Of(h);
    if (self.Fails("PoReadADCMemory")) return 1;
    ++self.adcReads;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Zeroing first gives a defined tail when the caller asks for more than adcMemory holds.
    std::memset(bytes, 0, size);
    std::copy_n(self.adcMemory.begin(), std::min<size_t>(size, self.adcMemory.size()), bytes);
    return 0;
}

int32_t FakePort::WriteADCMemory(PO_HANDLE h, void* data, uint32_t size) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteADCMemory")) return 1;
    const auto* bytes = static_cast<const uint8_t*>(data);
    self.adcWrites.emplace_back(bytes, bytes + size);
    // With adcWritesLost set the write is logged and reports success, but a later read returns the
    // old contents. Otherwise the data replaces the whole memory, its length included.
    if (!self.adcWritesLost) self.adcMemory.assign(bytes, bytes + size);
    return 0;
}

int32_t FakePort::SetFrameSize(PO_HANDLE h, uint32_t width, uint32_t height) {
    FakePort& self = Of(h);
    if (self.Fails("PoSetFrameSize")) return 1;
    self.frameSizes.push_back({width, height});
    return 0;
}

int32_t FakePort::WriteGZ58Register(PO_HANDLE h, uint16_t value) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteGZ58Register")) return 1;
    self.gz58Writes.push_back(value);
    return 0;
}

int32_t FakePort::SetPortParameter(PO_HANDLE h, uint32_t id, uint32_t value) {
    FakePort& self = Of(h);
    if (self.Fails("PoSetPortParameter")) return 1;
    // The write is only logged; PoGetPortParameter answers from parameters, which this does not
    // change.
    self.portParameterWrites.emplace_back(id, value);
    return 0;
}

int32_t FakePort::ReadInfo(PO_HANDLE h, uint32_t item, uint32_t* value, uint32_t* value2) {
    FakePort& self = Of(h);
    // Logged ahead of the failure check, so infoReads includes reads scripted to fail.
    self.infoReads.push_back(item);
    if (self.Fails("PoReadInfo")) return 1;
    // The second value is set before the item is looked up, so it is written even when the call
    // then returns 1 for an unknown item.
    const auto second = self.infoSeconds.find(item);
    *value2 = second != self.infoSeconds.end() ? second->second : 0;
    // A text wins over a number for the same item. Its full size is copied into value with no
    // length check, so the caller's buffer must have room for it.
    if (const auto text = self.infoTexts.find(item); text != self.infoTexts.end()) {
        std::memcpy(value, text->second.data(), text->second.size());
        return 0;
    }
    const auto it = self.infoItems.find(item);
    if (it == self.infoItems.end()) return 1;
    *value = it->second;
    return 0;
}

int32_t FakePort::WriteClockSpeed(PO_HANDLE h, uint32_t multiplier, uint32_t divider, uint32_t* clock) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteClockSpeed")) return 1;
    self.clockWrites.push_back({multiplier, divider});
    if (clock != nullptr) *clock = 0;
    return 0;
}

int32_t FakePort::SendTiming(PO_HANDLE h, void* timing) {
    FakePort& self = Of(h);
    if (self.Fails("PoSendTiming")) return 1;
    const auto* bytes = static_cast<const uint8_t*>(timing);
    // The entry gets no size, so the caller's timing block must have at least 40 readable bytes.
    self.timingBlocks.emplace_back(bytes, bytes + 40);
    return 0;
}

int32_t FakePort::GetTime(PO_HANDLE h, uint32_t* value1, int32_t* value2, uint32_t* value3, int32_t* value4,
                          uint32_t* value5) {
    FakePort& self = Of(h);
    if (self.Fails("PoGetTime")) return 1;
    *value1 = self.clockWords[0];
    *value2 = static_cast<int32_t>(self.clockWords[1]);
    *value3 = self.clockWords[2];
    *value4 = static_cast<int32_t>(self.clockWords[3]);
    *value5 = self.clockWords[4];
    return 0;
}

int32_t FakePort::Reset(PO_HANDLE h) {
    FakePort& self = Of(h);
    if (self.Fails("PoReset")) return 1;
    ++self.resets;
    return 0;
}

// The arguments are ignored: a successful read leaves the caller's buffer unchanged.
int32_t FakePort::ReadWriteEEPROM(PO_HANDLE h, uint32_t, void*, uint32_t) {
    return Of(h).Fails("PoReadWriteEEPROM") ? 1 : 0;
}

// An open can be made to fail at two levels: by name in failing, which stops before the flash logs
// anything, or by the flash's failedOpens, where the mode is still logged.
int32_t FakePort::OpenFlashMemory(PO_HANDLE h, uint32_t mode, void* buffer, uint32_t, uint32_t) {
    FakePort& self = Of(h);
    if (self.Fails("PoOpenFlashMemory")) return 1;
    return self.flash.Open(mode, buffer);
}

int32_t FakePort::CloseFlashMemory(PO_HANDLE h) {
    FakePort& self = Of(h);
    if (self.Fails("PoCloseFlashMemory")) return 1;
    return self.flash.Close();
}

int32_t FakePort::ReadFlashMemoryBlocks(PO_HANDLE h, uint32_t block, uint32_t size, void* buffer) {
    FakePort& self = Of(h);
    if (self.Fails("PoReadFlashMemoryBlocks")) return 1;
    return self.flash.Read(block, size, buffer);
}

int32_t FakePort::WriteFlashMemoryBlocks(PO_HANDLE h, uint32_t block, uint32_t size, void* data) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteFlashMemoryBlocks")) return 1;
    return self.flash.Write(block, size, data);
}

int32_t FakePort::ConfigureSteps(PO_HANDLE h, void* program) {
    FakePort& self = Of(h);
    if (self.Fails("PoConfigureSteps")) return 1;
    constexpr size_t kBlockBytes = 4808;
    constexpr uint32_t kReadBack = 0x10000;
    auto* bytes = static_cast<uint8_t*>(program);
    // The program is copied before an answer can overwrite it, since request and answer share one
    // buffer.
    self.stepBlocks.emplace_back(bytes, bytes + kBlockBytes);
    uint32_t flags = 0;
    std::memcpy(&flags, bytes + 4, sizeof flags);
    // The answer goes back only when the flags word at byte 4 has the read-back bit and the test
    // has set one. A shorter answer replaces just the start of the block.
    if ((flags & kReadBack) != 0 && self.stepAnswer.has_value())
        std::memcpy(bytes, self.stepAnswer->data(), std::min(kBlockBytes, self.stepAnswer->size()));
    return 0;
}

int32_t FakePort::Debug(PO_HANDLE h, uint32_t code, uint32_t size, void* data) {
    FakePort& self = Of(h);
    if (self.Fails("PoDebug")) return 1;
    constexpr uint32_t kLensCode = 3072;
    uint32_t subCommand = 0;
    if (code != kLensCode || data == nullptr || size < sizeof subCommand) return 1;
    // The sub-command sits in the first four bytes of the buffer that will take the reply, so it
    // must be read before the buffer is cleared. An unknown one returns 1 with the buffer
    // untouched.
    std::memcpy(&subCommand, data, sizeof subCommand);
    const auto it = self.lensReplies.find(subCommand);
    if (it == self.lensReplies.end()) return 1;
    // The camera's reply fills the buffer, with no terminator of its own when it is long.
    std::memset(data, 0, size);
    std::memcpy(data, it->second.data(), std::min<size_t>(it->second.size(), size));
    return 0;
}

// Both directions move as many bytes as comment holds, so block must be that large. A write is
// only logged, and later reads still return comment as the test set it.
int32_t FakePort::ReadWriteCameraComment(PO_HANDLE h, uint32_t write, void* block) {
    FakePort& self = Of(h);
    if (self.Fails("PoReadWriteCameraComment")) return 1;
    auto* bytes = static_cast<uint8_t*>(block);
    if (write != 0)
        self.commentWrites.emplace_back(bytes, bytes + self.comment.size());
    else
        std::memcpy(block, self.comment.data(), self.comment.size());
    return 0;
}

int32_t FakePort::WriteCameraName(PO_HANDLE h, char* name) {
    FakePort& self = Of(h);
    if (self.Fails("PoWriteCameraName")) return 1;
    self.writtenName = name;
    return 0;
}

int32_t FakePort::FlashOperation(PO_HANDLE h, uint32_t operation, void* block) {
    FakePort& self = Of(h);
    if (self.Fails("PoFlashOperation")) return 1;
    // The first byte is taken before the flash runs, because operation 1 overwrites the block. A
    // null block is logged as 0 here; the flash's nullBlocks tells it from a real zero.
    self.flashOperations.emplace_back(operation, block != nullptr ? *static_cast<uint8_t*>(block) : 0);
    return self.flash.Operation(operation, block);
}

// On entry count is the room in segments of 1024 bytes, on return the number that exist. With room
// for 2 and 5 segments stored, 2 are copied and count becomes 5, so a caller can see that it needs
// more room.
int32_t FakePort::ReadRecordedSegments(PO_HANDLE h, void* segments, uint32_t* count) {
    FakePort& self = Of(h);
    if (count != nullptr) self.segmentRequests.push_back(*count);
    if (self.Fails("PoReadRecordedSegments") || count == nullptr) return 1;
    const size_t written = std::min<size_t>(*count, self.segments.size());
    for (size_t i = 0; i < written; ++i)
        std::memcpy(static_cast<uint8_t*>(segments) + i * 1024, self.segments[i].data(), 1024);
    *count = static_cast<uint32_t>(self.segments.size());
    return 0;
}

int32_t FakePort::GetStatus(PO_HANDLE h, int32_t, uint32_t* status) {
    FakePort& self = Of(h);
    if (self.Fails("PoGetStatus") || status == nullptr) return 1;
    *status = self.statusWord;
    return 0;
}

int32_t FakePort::ReadData(PO_HANDLE h, void* buffer, uint32_t size, int32_t) {
    FakePort& self = Of(h);
    if (self.Fails("PoReadData") || buffer == nullptr) return 1;
    // The buffer carries the request in and the answer out, so its three words are saved before
    // anything is written. Buffers under 12 bytes are not logged as requests.
    if (size >= 3 * sizeof(uint32_t)) {
        const auto* request = static_cast<const uint8_t*>(buffer);
        self.dataRequests.push_back({LoadLE32(request), LoadLE32(request + 4), LoadLE32(request + 8), size});
    }
    // Queued answers go first, one per call; once they run out, readData serves each further read.
    // A queued failure leaves the buffer as the caller filled it.
    if (!self.m_data.empty()) {
        const DataAnswer answer = std::move(self.m_data.front());
        self.m_data.pop_front();
        if (answer.result != 0) return answer.result;
        std::memset(buffer, 0, size);
        std::memcpy(buffer, answer.bytes.data(), std::min<size_t>(size, answer.bytes.size()));
        return 0;
    }
    std::memset(buffer, 0, size);
    std::memcpy(buffer, self.readData.data(), std::min<size_t>(size, self.readData.size()));
    return 0;
}

int32_t FakePort::GetLatestFrameIndex(PO_HANDLE h, uint32_t* index) {
    FakePort& self = Of(h);
    // Without a value set by the test the call fails, which differs from a successful answer of 0.
    if (self.Fails("PoGetLatestFrameIndex") || !self.latestFrameIndex) return 1;
    *index = *self.latestFrameIndex;
    return 0;
}

int32_t FakePort::GetTotRecFrames(PO_HANDLE h, uint32_t* frames) {
    FakePort& self = Of(h);
    if (self.Fails("PoGetTotRecFrames") || !self.totalRecordedFrames) return 1;
    *frames = *self.totalRecordedFrames;
    return 0;
}

}  // namespace qvtest
