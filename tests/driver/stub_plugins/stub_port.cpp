// A scriptable port plug-in for the driver's tests, built under the names of
// plug-ins that are not part of this system. Every entry point is generated
// from the one list of entry points; a few also act (open, enumerate, link).
#include <cstring>
#include <mutex>
#include <type_traits>

#include "QvPort.h"
#include "tests/driver/stub_plugins/stub_control.h"

namespace {

// Answers port entry points with scripted results and keeps a log of what they received. Each
// generated entry point runs LogCall, which records the arguments and picks the answer, then its
// Act, which may fill the caller's outputs or change the stub's state, and returns that answer.
// The QvStub functions at the end script and read the same StubState, reached through State() and
// guarded by its one mutex. LogCall and the Act helpers take that lock separately, and it is not
// recursive, so none of them may be called while it is held.
constexpr const char* kEntryNames[PO_ENTRY_COUNT] = {
#define QV_PORT_ENTRY(result, name, method, kind, params, args) #name,
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
};

// The limits act differently when full: further cameras are dropped silently, a further value
// makes QvStubSetValue answer 0, and further register writes are still counted but not stored.
constexpr uint32_t kMaxCameras = 64;
constexpr uint32_t kMaxValues = 64;
constexpr uint32_t kMaxWrites = 512;

// A size of 0, the state after a reset, makes CopyBlock copy nothing, so the caller's buffer stays
// as it was.
struct StubBlock {
    uint8_t bytes[QV_STUB_BLOCK_BYTES];
    uint32_t size;
};
// QvStubSetValue keeps one slot for each pair of entry and key, so a lookup finds at most one
// match.
struct StubValue {
    int entry;
    uint32_t key, value;
};

// Fixed arrays stand in for containers here because the type must stay trivially destructible, as
// asserted below. The counts say how much of the cameras, values and writes arrays is valid.
struct StubState {
    std::mutex lock;
    QvStubCall calls[PO_ENTRY_COUNT] = {};
    int32_t results[PO_ENTRY_COUNT] = {};
    _QV_ENUMITEMEX cameras[kMaxCameras] = {};
    uint32_t cameraCount = 0;
    uint32_t reportedCount = QV_STUB_TRUE_COUNT;
    // One counter serves all entry points, so a test can compare the nOrder of two entries to see
    // which was called later.
    uint32_t order = 0;
    StubBlock blocks[PO_ENTRY_COUNT] = {};
    StubValue values[kMaxValues] = {};
    uint32_t valueCount = 0;
    uint32_t writeRegs[kMaxWrites] = {};
    uint32_t writeValues[kMaxWrites] = {};
    uint32_t writeCount = 0;
    QvAnnouncementCallback announce = nullptr;
    void* announceContext = nullptr;
    // The in-memory flash.
    bool flashOn = false;
    uint8_t flash[QV_STUB_FLASH_BYTES] = {};
    // The extent is one past the highest byte set or written, while flashLength is the number the
    // caller stored through PoOpenFlashMemory. Neither is derived from the other.
    uint32_t flashExtent = 0;
    uint32_t flashLength = 0;
};

// The state has no destructor to run: the driver's finder releases its plug-ins
// (PoLinkDeinit) from its own destructor at process exit, which may come after
// this library's static objects would have been destroyed.
static_assert(std::is_trivially_destructible_v<StubState>);
StubState& State() {
    static StubState state;
    return state;
}

// The result indexes the per-entry arrays and is compared with PO_INDEX_ constants, so the name
// table must keep the same order as those constants. An unknown or null name gives -1, which
// callers must test before indexing.
int IndexOf(const char* entry) {
    if (entry == nullptr) return -1;
    for (int i = 0; i < PO_ENTRY_COUNT; ++i)
        if (strcmp(kEntryNames[i], entry) == 0) return i;
    return -1;
}

template <class T>
void Capture(QvStubCall& call, T value) {
    if constexpr (std::is_same_v<T, char*> || std::is_same_v<T, const char*>) {
        if (value != nullptr) {
            // The text is copied because the caller's string may be gone when the test looks at
            // it. Text beyond 511 characters is cut off, and a null pointer leaves the text of an
            // earlier argument in place.
            strncpy(call.szText, value, sizeof call.szText - 1);
            call.szText[sizeof call.szText - 1] = '\0';
        }
    }
    // Signed values are sign-extended, so an int32_t of -1 is kept as 0xFFFFFFFFFFFFFFFF, while a
    // uint32_t of 0xFFFFFFFF stays 0x00000000FFFFFFFF. Pointers are kept as bare addresses and
    // must not be followed later.
    uint64_t word;
    if constexpr (std::is_pointer_v<T>)
        word = reinterpret_cast<uintptr_t>(value);
    else if constexpr (std::is_signed_v<T>)
        word = static_cast<uint64_t>(static_cast<int64_t>(value));
    else
        word = static_cast<uint64_t>(value);
    // The count goes on past the array: with ten arguments nArgs is 10, but just the first eight
    // words are stored.
    if (call.nArgs < QV_STUB_MAX_ARGS) call.anArgs[call.nArgs] = word;
    ++call.nArgs;
}

// Records the call and returns the scripted result.
template <class... A>
int32_t LogCall(int index, int kind, A... args) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    QvStubCall& call = s.calls[index];
    const uint32_t calls = call.nCalls + 1;
    const _QV_LINKINIT linkInit = call.linkInit;
    // The record describes the last call, so old arguments are wiped first. The call count and
    // linkInit are carried over; linkInit must survive because a PoLinkInit call with a null
    // record does not replace it.
    memset(&call, 0, sizeof call);
    call.nCalls = calls;
    call.nOrder = ++s.order;
    call.linkInit = linkInit;
    bool handle = kind == PO_WITH_HANDLE;
    // The first argument of type PO_HANDLE goes to hPort, and clearing the flag sends later
    // arguments of that type to Capture. Without the flag, an ordinary integer of the same
    // underlying type would be mistaken for the handle.
    [[maybe_unused]] auto take = [&](auto value) {
        if constexpr (std::is_same_v<decltype(value), PO_HANDLE>) {
            if (handle) {
                call.hPort = value;
                handle = false;
                return;
            }
        }
        Capture(call, value);
    };
    (take(args), ...);
    return s.results[index];
}

// What an entry point does beyond answering; nothing for most of them.
template <int Index>
struct Act {
    // Entry points without a specialization land here and do nothing more. A specialization must
    // accept the answer followed by the entry's arguments in their declared order.
    template <class... A>
    static void Run(int32_t, A...) {}
};

template <>
struct Act<PO_INDEX_PoLinkInit> {
    static void Run(int32_t, _QV_LINKINIT* record) {
        if (record == nullptr) return;
        std::lock_guard guard(State().lock);
        // The whole record is copied, since the caller's may not outlive the call. This happens
        // whatever the scripted result is.
        State().calls[PO_INDEX_PoLinkInit].linkInit = *record;
    }
};

template <>
struct Act<PO_INDEX_PoOpen> {
    static void Run(int32_t result, _QV_ENUMITEMEX*, PO_HANDLE* phPort) {
        // A scripted failure leaves the caller's handle untouched.
        if (result == 0 && phPort != nullptr) *phPort = QV_STUB_PORT_HANDLE;
    }
};

// The scripted block of an entry into the caller's buffer of `size` bytes.
void CopyBlock(int index, void* out, uint32_t size) {
    if (out == nullptr) return;
    StubState& s = State();
    std::lock_guard guard(s.lock);
    const StubBlock& block = s.blocks[index];
    // The smaller of the two sizes wins: a 100-byte block into a 64-byte buffer copies 64 bytes,
    // and into a 512-byte buffer copies 100 and leaves the rest alone.
    memcpy(out, block.bytes, block.size < size ? block.size : size);
}

// The scripted value of an entry for a key into *out, when there is one.
void CopyValue(int index, uint32_t key, uint32_t* out) {
    if (out == nullptr) return;
    StubState& s = State();
    std::lock_guard guard(s.lock);
    for (uint32_t i = 0; i < s.valueCount; ++i)
        if (s.values[i].entry == index && s.values[i].key == key) *out = s.values[i].value;
}

template <>
struct Act<PO_INDEX_PoGetVendorInfo> {
    static void Run(int32_t result, PO_HANDLE, _VENDOR_INFO* info) {
        if (result == 0) CopyBlock(PO_INDEX_PoGetVendorInfo, info, sizeof(_VENDOR_INFO));
    }
};
template <>
struct Act<PO_INDEX_PoReadFwInfo> {
    static void Run(int32_t result, PO_HANDLE, void* block, uint32_t size) {
        if (result == 0) CopyBlock(PO_INDEX_PoReadFwInfo, block, size);
    }
};
template <>
struct Act<PO_INDEX_PoFlashOperation> {
    static void Run(int32_t result, PO_HANDLE, uint32_t, void* block) {
        // This entry takes no buffer size, so the scripted block's own size bounds the copy, and
        // the caller's buffer must be at least that large.
        if (result == 0) CopyBlock(PO_INDEX_PoFlashOperation, block, QV_STUB_BLOCK_BYTES);
    }
};
// Bytes of the in-memory flash at address, when it is on; false when it is off.
bool FlashBytes(uint32_t address, uint32_t bytes, void* data, bool write) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    if (!s.flashOn) return false;
    // Comparing with the space left avoids a sum that could wrap: address 0x10 with 0xFFFFFFF8
    // bytes would add up to 8 and seem to fit. The result is still true, because it tells whether
    // the flash is on, not whether bytes moved.
    if (data == nullptr || address > QV_STUB_FLASH_BYTES || bytes > QV_STUB_FLASH_BYTES - address) return true;
    if (write) {
        memcpy(s.flash + address, data, bytes);
        if (address + bytes > s.flashExtent) s.flashExtent = address + bytes;
    } else {
        memcpy(data, s.flash + address, bytes);
    }
    return true;
}

template <>
struct Act<PO_INDEX_PoReadFlashMemoryBlocks> {
    static void Run(int32_t result, PO_HANDLE, uint32_t address, uint32_t blocks, void* buffer) {
        // A warning still delivers the block.
        if (result != 0 && result != PO_ERR_FLASH_BLOCK_WARNING) return;
        // With the flash on, the third argument is a byte count and the scripted block is not
        // used. With it off, a warning result delivers nothing.
        if (FlashBytes(address, blocks, buffer, false) || result != 0) return;
        // Here the argument counts 512-byte blocks, so 3 blocks let at most 1536 bytes of the
        // scripted block through.
        CopyBlock(PO_INDEX_PoReadFlashMemoryBlocks, buffer, blocks * 512);
    }
};
template <>
struct Act<PO_INDEX_PoWriteFlashMemoryBlocks> {
    static void Run(int32_t result, PO_HANDLE, uint32_t address, uint32_t bytes, void* data) {
        if (result == 0) FlashBytes(address, bytes, data, true);
    }
};
template <>
struct Act<PO_INDEX_PoOpenFlashMemory> {
    static void Run(int32_t result, PO_HANDLE, uint32_t mode, void* buffer, uint32_t, uint32_t) {
        StubState& s = State();
        std::lock_guard guard(s.lock);
        if (result != 0 || !s.flashOn || buffer == nullptr) return;
        auto* length = static_cast<uint32_t*>(buffer);
        // Modes 1 and 3 store the caller's length; modes 0 and 2 return the stored one.
        if ((mode & 1) != 0)
            s.flashLength = *length;
        else
            *length = s.flashLength;
    }
};
template <>
struct Act<PO_INDEX_PoReadWriteSensorRegs> {
    static void Run(int32_t result, PO_HANDLE, uint32_t direction, void* block, uint32_t size) {
        // Direction 0 is a read; for other directions the block is the caller's input and must not
        // be overwritten.
        if (result == 0 && direction == 0) CopyBlock(PO_INDEX_PoReadWriteSensorRegs, block, size);
    }
};
template <>
struct Act<PO_INDEX_PoReadRegister> {
    static void Run(int32_t result, PO_HANDLE, uint32_t reg, uint32_t* value) {
        if (result == 0) CopyValue(PO_INDEX_PoReadRegister, reg, value);
    }
};
template <>
struct Act<PO_INDEX_PoGetPortParameter> {
    static void Run(int32_t result, PO_HANDLE, QV_PARAM id, uint32_t* value) {
        if (result == 0) CopyValue(PO_INDEX_PoGetPortParameter, id, value);
    }
};
template <>
struct Act<PO_INDEX_PoReadInfo> {
    static void Run(int32_t result, PO_HANDLE, uint32_t item, uint32_t* value, uint32_t*) {
        if (result == 0) CopyValue(PO_INDEX_PoReadInfo, item, value);
    }
};
template <>
struct Act<PO_INDEX_PoReadFlashMemorySize> {
    static void Run(int32_t result, PO_HANDLE, uint32_t* size) {
        if (result == 0) CopyValue(PO_INDEX_PoReadFlashMemorySize, 0, size);
    }
};
template <>
struct Act<PO_INDEX_PoGetLatestFrameIndex> {
    static void Run(int32_t result, PO_HANDLE, uint32_t* index) {
        if (result == 0) CopyValue(PO_INDEX_PoGetLatestFrameIndex, 0, index);
    }
};
template <>
struct Act<PO_INDEX_PoGetTotRecFrames> {
    static void Run(int32_t result, PO_HANDLE, uint32_t* frames) {
        if (result == 0) CopyValue(PO_INDEX_PoGetTotRecFrames, 0, frames);
    }
};
template <>
struct Act<PO_INDEX_PoWriteRegister> {
    static void Run(int32_t, PO_HANDLE, uint32_t reg, uint32_t value) {
        StubState& s = State();
        std::lock_guard guard(s.lock);
        // Writes are logged even when the scripted result is a failure, so the log shows attempts.
        if (s.writeCount < kMaxWrites) {
            s.writeRegs[s.writeCount] = reg;
            s.writeValues[s.writeCount] = value;
        }
        ++s.writeCount;
    }
};
template <>
struct Act<PO_INDEX_PoSetAnnouncementCallback> {
    static void Run(int32_t result, PO_HANDLE, QvAnnouncementCallback callback, void* context) {
        if (result != 0) return;
        // Callback and context change under one lock, so QvStubAnnounce cannot pair a new callback
        // with an old context.
        std::lock_guard guard(State().lock);
        State().announce = callback;
        State().announceContext = context;
    }
};
// A closed port delivers no more announcements.
template <>
struct Act<PO_INDEX_PoClose> {
    static void Run(int32_t, PO_HANDLE) {
        std::lock_guard guard(State().lock);
        State().announce = nullptr;
        State().announceContext = nullptr;
    }
};

// Keeps the first `existing` records, appends the scripted cameras that no kept
// record describes, as far as the array holds them.
template <>
struct Act<PO_INDEX_PoEnumerate> {
    static void Run(int32_t result, _QV_ENUMITEMEX* records, uint32_t* count, uint32_t existing) {
        if (result != 0 || records == nullptr || count == nullptr) return;
        StubState& s = State();
        std::lock_guard guard(s.lock);
        // On entry *count is the array's capacity, and on return the number of records. With
        // capacity 16, 2 existing records and 3 scripted cameras, one of them sharing a kept
        // serial number, n ends at 4.
        const uint32_t capacity = *count;
        const uint32_t kept = existing < capacity ? existing : capacity;
        uint32_t n = kept;
        for (uint32_t c = 0; c < s.cameraCount; ++c) {
            const _QV_ENUMITEMEX& camera = s.cameras[c];
            bool known = false;
            // The search covers the kept records, not those just appended, so two scripted cameras
            // with the same serial number are both delivered.
            for (uint32_t j = 0; j < kept; ++j) known = known || records[j].nSerialNo == camera.nSerialNo;
            if (!known && n < capacity) records[n++] = camera;
        }
        *count = s.reportedCount == QV_STUB_TRUE_COUNT ? n : s.reportedCount;
    }
};

}  // namespace

// The comma appears just when there are arguments. The list's args come in parentheses and so
// complete this macro's call: (a, b) becomes ", a, b", and () becomes nothing.
#define QV_STUB_AFTER(...) __VA_OPT__(, ) __VA_ARGS__
#define QV_PORT_ENTRY(result, name, method, kind, params, args)                   \
    result name params {                                                          \
        const int32_t answer = LogCall(PO_INDEX_##name, kind QV_STUB_AFTER args); \
        Act<PO_INDEX_##name>::Run(answer QV_STUB_AFTER args);                     \
        return answer;                                                            \
    }
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY

// Every plug-in exports it; nothing calls it on this platform.
QV_EXTERN_C QV_EXPORT int DllMain(void*, uint32_t, void*) { return 1; }

void QvStubReset(void) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    // The state is cleared member by member because the mutex, held here, must not be overwritten.
    // For cameras, values and writes, setting the count to 0 is enough.
    memset(s.calls, 0, sizeof s.calls);
    memset(s.results, 0, sizeof s.results);
    s.cameraCount = 0;
    s.reportedCount = QV_STUB_TRUE_COUNT;
    s.order = 0;
    memset(s.blocks, 0, sizeof s.blocks);
    s.valueCount = 0;
    s.writeCount = 0;
    s.announce = nullptr;
    s.announceContext = nullptr;
    s.flashOn = false;
    memset(s.flash, 0, sizeof s.flash);
    s.flashExtent = 0;
    s.flashLength = 0;
}

void QvStubSetFlash(const void* image, uint32_t size, uint32_t length) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    s.flashOn = true;
    memset(s.flash, 0, sizeof s.flash);
    // The extent is clamped before it serves as the copy length, so an oversized image is cut to
    // the flash size. A null image with a size gives that many zero bytes.
    s.flashExtent = size < QV_STUB_FLASH_BYTES ? size : QV_STUB_FLASH_BYTES;
    if (image != nullptr) memcpy(s.flash, image, s.flashExtent);
    s.flashLength = length;
}

uint32_t QvStubGetFlash(void* image, uint32_t max, uint32_t* length) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    // A null image lets a caller learn the extent first and then call again with a buffer of that
    // size.
    if (image != nullptr) memcpy(image, s.flash, max < s.flashExtent ? max : s.flashExtent);
    if (length != nullptr) *length = s.flashLength;
    return s.flashExtent;
}

void QvStubAddCamera(const _QV_ENUMITEMEX* record) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    if (s.cameraCount < kMaxCameras) s.cameras[s.cameraCount++] = *record;
}

void QvStubReportCount(uint32_t count) {
    std::lock_guard guard(State().lock);
    State().reportedCount = count;
}

int32_t QvStubSetResult(const char* entry, int32_t result) {
    const int index = IndexOf(entry);
    if (index < 0) return 0;
    std::lock_guard guard(State().lock);
    State().results[index] = result;
    return 1;
}

int32_t QvStubGetCall(const char* entry, QvStubCall* call) {
    const int index = IndexOf(entry);
    if (index < 0 || call == nullptr) return 0;
    std::lock_guard guard(State().lock);
    *call = State().calls[index];
    return 1;
}

int32_t QvStubSetBlock(const char* entry, const void* data, uint32_t size) {
    const int index = IndexOf(entry);
    // These are the entries whose Act calls CopyBlock; a new one must be added here as well, or
    // its block cannot be scripted.
    if (index != PO_INDEX_PoGetVendorInfo && index != PO_INDEX_PoReadFwInfo && index != PO_INDEX_PoFlashOperation &&
        index != PO_INDEX_PoReadFlashMemoryBlocks && index != PO_INDEX_PoReadWriteSensorRegs)
        return 0;
    StubState& s = State();
    std::lock_guard guard(s.lock);
    StubBlock& block = s.blocks[index];
    block.size = size < QV_STUB_BLOCK_BYTES ? size : QV_STUB_BLOCK_BYTES;
    // Clearing the buffer first means null data with a size scripts a block of zeros instead of
    // remnants of an earlier one.
    memset(block.bytes, 0, sizeof block.bytes);
    if (data != nullptr) memcpy(block.bytes, data, block.size);
    return 1;
}

int32_t QvStubSetValue(const char* entry, uint32_t key, uint32_t value) {
    const int index = IndexOf(entry);
    if (index < 0) return 0;
    StubState& s = State();
    std::lock_guard guard(s.lock);
    // Looking for an existing slot comes before the check for a full table, so a known key can
    // still be changed when all 64 slots are taken.
    for (uint32_t i = 0; i < s.valueCount; ++i) {
        if (s.values[i].entry == index && s.values[i].key == key) {
            s.values[i].value = value;
            return 1;
        }
    }
    if (s.valueCount == kMaxValues) return 0;
    s.values[s.valueCount++] = {index, key, value};
    return 1;
}

uint32_t QvStubGetWrites(uint32_t* registers, uint32_t* values, uint32_t max) {
    StubState& s = State();
    std::lock_guard guard(s.lock);
    // The loop stops at the writes made, the caller's room and the stored 512, whichever is least,
    // while the result counts all writes.
    for (uint32_t i = 0; i < s.writeCount && i < max && i < kMaxWrites; ++i) {
        if (registers != nullptr) registers[i] = s.writeRegs[i];
        if (values != nullptr) values[i] = s.writeValues[i];
    }
    return s.writeCount;
}

int32_t QvStubAnnounce(const char* text) {
    QvAnnouncementCallback callback;
    void* context;
    {
        // The lock is released before the callback runs, because a callback that calls a port
        // entry point would otherwise block on the same mutex.
        std::lock_guard guard(State().lock);
        callback = State().announce;
        context = State().announceContext;
    }
    if (callback == nullptr) return 0;
    // The callback gets a local copy that holds at most 255 characters and is valid just during
    // the call.
    char copy[256];
    strncpy(copy, text != nullptr ? text : "", sizeof copy - 1);
    copy[sizeof copy - 1] = '\0';
    callback(context, copy);
    return 1;
}
