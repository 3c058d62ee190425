/*
 * Stands in for the port's entry points by filling a table with lambdas and binding it to a real
 * port object, so code under test goes through the ordinary calls and lands here. An entry either
 * forwards to the shared fake port or appends its name to one call log, keeps its arguments where
 * a test may want them, and returns a result the test set beforehand. Tests therefore set the
 * answers first, run the camera code, then read the logs.
 */
#include "tests/camera/acquisition_port.h"

#include <algorithm>
#include <cstring>

namespace qvtest {

namespace {

// The lambdas capture nothing, so the handle is their only way to the object. It holds the
// object's own address, as bound at the end of the constructor, and no other handle may be passed
// in.
AcquisitionPort& Of(PO_HANDLE h) { return *reinterpret_cast<AcquisitionPort*>(h); }

// The register-word cameras' data writes carry u16 words: count bytes. The
// text-protocol start request carries five u32 with count 1, the open-ended
// start a u64 with count 0, the PCI-X stop nothing.
std::vector<uint8_t> Payload(const void* data, uint32_t count) {
    // Tested before the count, because a stop also has count 0 and would otherwise be read as an
    // eight-byte start.
    if (data == nullptr) return {};
    // The caller's buffer must really hold this many bytes: count 0 reads 8, count 1 reads 20, and
    // count 6 reads 6, which is three words.
    const size_t bytes = count == 0 ? sizeof(uint64_t) : count == 1 ? 5 * sizeof(uint32_t) : count;
    const auto* p = static_cast<const uint8_t*>(data);
    // Copies the bytes, so the log stays valid after the caller's buffer is gone.
    return {p, p + bytes};
}

}  // namespace

// Only a reference to the fake port is kept, so it must outlive this object.
AcquisitionPort::AcquisitionPort(FakePort& lockAndParameters) : m_locks(lockAndParameters) {
    PortEntryTable t;
    t.PoLock = [](PO_HANDLE h, uint32_t ms, uint32_t* state) { return Of(h).m_locks.Port().Lock(ms, state); };
    t.PoUnlock = [](PO_HANDLE h) { return Of(h).m_locks.Port().Unlock(); };
    t.PoGetPortParameter = [](PO_HANDLE h, QV_PARAM id, uint32_t* value) {
        return Of(h).m_locks.Port().GetPortParameter(id, value);
    };
    t.PoSetPortParameter = [](PO_HANDLE h, uint32_t id, uint32_t value) {
        return Of(h).m_locks.Port().SetPortParameter(id, value);
    };
    t.PoWriteRegister = [](PO_HANDLE h, uint32_t reg, uint32_t value) {
        return Of(h).m_locks.Port().WriteRegister(reg, value);
    };
    t.PoReadRegister = [](PO_HANDLE h, uint32_t reg, uint32_t* value) {
        return Of(h).m_locks.Port().ReadRegister(reg, value);
    };
    t.PoReset = [](PO_HANDLE h) { return Of(h).m_locks.Port().Reset(); };
    t.PoGetStatus = [](PO_HANDLE h, int32_t which, uint32_t* status) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoGetStatus");
        p.statusReaders.push_back(static_cast<uint32_t>(which));
        // On failure the caller's variable keeps its old value; the call and its reader are logged
        // either way.
        if (p.statusResult == 0) *status = p.status;
        return p.statusResult;
    };
    t.PoTrigger = [](PO_HANDLE h) {
        Of(h).calls.emplace_back("PoTrigger");
        return Of(h).triggerResult;
    };
    t.PoStartGrab = [](PO_HANDLE h, uint32_t lo, uint32_t hi, uint32_t frames, uint32_t pre, uint32_t segment) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoStartGrab");
        // Logged whatever the result, so a refused start still appears in the list.
        p.starts.push_back({lo, hi, frames, pre, segment});
        return p.startResult;
    };
    t.PoStopGrab = [](PO_HANDLE h, uint32_t* frames) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoStopGrab");
        if (p.stopResult == 0 && frames != nullptr) *frames = p.stopFrames;
        return p.stopResult;
    };
    t.PoGetTriggerPos = [](PO_HANDLE h, uint32_t* frame, uint32_t* time) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoGetTriggerPos");
        *frame = p.triggerFrame;
        *time = p.triggerTime;
        return 0;
    };
    t.PoGetLatestFrameIndex = [](PO_HANDLE h, uint32_t* index) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoGetLatestFrameIndex");
        // With 5 and 9 queued, three calls give 5, 9 and then a failure that leaves the index
        // untouched.
        if (p.latestIndexes.empty()) return 1;
        *index = p.latestIndexes.front();
        p.latestIndexes.pop_front();
        return 0;
    };
    t.PoGetTotRecFrames = [](PO_HANDLE h, uint32_t* frames) {
        Of(h).calls.emplace_back("PoGetTotRecFrames");
        *frames = Of(h).totalFrames;
        return 0;
    };
    t.PoWriteData = [](PO_HANDLE h, int32_t which, void* data, uint32_t count) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoWriteData");
        p.writes.push_back({which, Payload(data, count), count});
        return p.writeResult;
    };
    t.PoOpenGrab = [](PO_HANDLE h, uint32_t frames, int32_t v2, int32_t v3) {
        Of(h).calls.emplace_back("PoOpenGrab");
        // The cast is needed because braces refuse a narrowing conversion from unsigned to
        // int32_t.
        Of(h).openGrabs.push_back({static_cast<int32_t>(frames), v2, v3});
        return Of(h).openGrabResult;
    };
    t.PoCloseGrab = [](PO_HANDLE h, int32_t) {
        Of(h).calls.emplace_back("PoCloseGrab");
        return Of(h).closeGrabResult;
    };
    t.PoGetErrorCode = [](PO_HANDLE h, uint32_t* code) {
        Of(h).calls.emplace_back("PoGetErrorCode");
        *code = Of(h).errorCode;
        return 0;
    };
    t.PoEraseMemory = [](PO_HANDLE h) {
        Of(h).calls.emplace_back("PoEraseMemory");
        return Of(h).eraseResult;
    };
    // Unlike the status read, this fills its outputs even when the scripted result is a failure.
    t.PoPlayBackVideoStatus = [](PO_HANDLE h, uint32_t* frames, uint8_t* active, uint8_t* second) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoPlayBackVideoStatus");
        *frames = p.playbackFrames;
        *active = p.playbackActive;
        *second = p.playbackSecond;
        return p.playbackResult;
    };
    t.PoCloseFlashMemory = [](PO_HANDLE h) {
        Of(h).calls.emplace_back("PoCloseFlashMemory");
        return 0;
    };
    t.PoOpenFlashMemory = [](PO_HANDLE h, uint32_t mode, void* buffer, uint32_t value3, uint32_t value4) {
        Of(h).calls.emplace_back("PoOpenFlashMemory");
        Of(h).flashOpens.push_back({mode, buffer != nullptr, value3, value4});
        return 0;
    };
    t.PoWriteFlashMemoryBlocks = [](PO_HANDLE h, uint32_t block, uint32_t size, void* data) {
        Of(h).calls.emplace_back("PoWriteFlashMemoryBlocks");
        Of(h).flashWrites.push_back({block, size, data != nullptr});
        return 0;
    };
    // The one forwarded entry that is also written to the call log.
    t.PoWriteDACs = [](PO_HANDLE h, uint32_t* values, uint32_t count) {
        Of(h).calls.emplace_back("PoWriteDACs");
        return Of(h).m_locks.Port().WriteDACs(values, count);
    };
    t.PoGetBufferTrashSize = [](PO_HANDLE h, uint16_t* size) {
        Of(h).calls.emplace_back("PoGetBufferTrashSize");
        *size = Of(h).trashBytes;
        return 0;
    };
    t.PoPrepareForRead = [](PO_HANDLE h, int32_t, int32_t) {
        Of(h).calls.emplace_back("PoPrepareForRead");
        return 0;
    };
    t.PoReadData = [](PO_HANDLE h, void* buffer, uint32_t size, int32_t) {
        AcquisitionPort& p = Of(h);
        p.calls.emplace_back("PoReadData");
        p.reads.push_back(size);
        // Each read starts again at the beginning of the block. A read of 2048 bytes gets 512, and
        // the rest of the buffer is left as it was.
        std::memcpy(buffer, p.block.data(), std::min<size_t>(size, p.block.size()));
        return p.readResult;
    };
    m_port.BindEntries(t, reinterpret_cast<PO_HANDLE>(this));
}

// Matches the whole name exactly. Entries that only forward, such as PoLock, add nothing to this
// log, so their counts must come from the fake port.
size_t AcquisitionPort::Count(const std::string& call) const { return std::count(calls.begin(), calls.end(), call); }

}  // namespace qvtest
