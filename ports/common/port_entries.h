// The Po* entry points of a port plug-in, written once for any transport class.
// Each plug-in compiles them with its own transport (port_exports.inc).
//
// Entry points on an open port turn the handle back into the transport object,
// call one operation and turn its true/false into 0/1; a null handle gives 2
// before anything else. Entry points on an enumeration record use a transport
// object made for the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>

#include "QvPort.h"
#include "camera/models/enum_count.h"
#include "ports/common/cam_port.h"

namespace qvport {

// Adapts a transport class to a flat set of static functions and settles at compile time which of
// them act for a given plug-in. The transport names its PluginKind, EntryTraits finds the row of
// that kind in kPluginEntryTable, and TPortEntries consults the row for the flash calls and for
// the calls on an enumeration record. Open creates the object behind a handle, the other port
// calls borrow it and Close deletes it, so a handle is good only between those two. The templates
// keep no state of their own; what lasts from call to call lives in the transport.
enum class PluginKind : uint8_t { P, J, KF, BN, Raw };

// How a plug-in answers the flash entry points.
enum class FlashRoute : uint8_t {
    // This route alone requires the transport class to declare the operation, because the branch
    // that calls it is compiled for no other route.
    Transport,  // the transport's own operation
    CardLayer,  // the memory card layer of the port base class
    // The caller cannot tell this from a completed operation: the result is PO_ERR_NONE although
    // nothing was opened, closed or written.
    NoAction,   // success without action
};

// What each plug-in offers of the entry points that not all plug-ins have.
struct PluginEntryTraits {
    // The key that EntryTraits searches for; the position of a row in the table has no meaning
    // except as the fallback described there.
    PluginKind kind;
    // This flag and the five after it are read by OnRecord: false makes the entry point return
    // PO_ERR_GENERIC before any transport object is made.
    bool setIpAddress;
    bool getIpAddress;
    bool setCmdPort;
    bool setDefaultGw;
    bool wifiSendCommand;
    bool wifiEnumAccessPoints;
    // One field governs both calls, so a plug-in cannot open flash memory in one layer and close
    // it in another.
    FlashRoute openCloseFlash;  // PoOpenFlashMemory, PoCloseFlashMemory
    // Only Transport leads to a write. CardLayer in this field would act like NoAction, since
    // WriteFlashMemoryBlocks has no branch for it.
    FlashRoute writeFlash;      // PoWriteFlashMemoryBlocks
};

// Name every field when adding a row, in the order of the struct. A field left out still compiles
// and becomes zero: false for a flag, FlashRoute::Transport for a route, PluginKind::P for the
// kind.
inline constexpr PluginEntryTraits kPluginEntryTable[] = {
    {.kind = PluginKind::P,
     .setIpAddress = true,
     .getIpAddress = false,
     .setCmdPort = false,
     .setDefaultGw = true,
     .wifiSendCommand = true,
     .wifiEnumAccessPoints = true,
     .openCloseFlash = FlashRoute::Transport,
     .writeFlash = FlashRoute::Transport},
    {.kind = PluginKind::J,
     .setIpAddress = true,
     .getIpAddress = false,
     .setCmdPort = false,
     .setDefaultGw = true,
     .wifiSendCommand = false,
     .wifiEnumAccessPoints = false,
     .openCloseFlash = FlashRoute::Transport,
     .writeFlash = FlashRoute::Transport},
    {.kind = PluginKind::KF,
     .setIpAddress = true,
     .getIpAddress = true,
     .setCmdPort = false,
     .setDefaultGw = false,
     .wifiSendCommand = false,
     .wifiEnumAccessPoints = false,
     .openCloseFlash = FlashRoute::CardLayer,
     .writeFlash = FlashRoute::NoAction},
    {.kind = PluginKind::BN,
     .setIpAddress = true,
     .getIpAddress = false,
     .setCmdPort = false,
     .setDefaultGw = false,
     .wifiSendCommand = false,
     .wifiEnumAccessPoints = false,
     .openCloseFlash = FlashRoute::CardLayer,
     .writeFlash = FlashRoute::NoAction},
    {.kind = PluginKind::Raw,
     .setIpAddress = false,
     .getIpAddress = false,
     .setCmdPort = false,
     .setDefaultGw = false,
     .wifiSendCommand = false,
     .wifiEnumAccessPoints = false,
     .openCloseFlash = FlashRoute::NoAction,
     .writeFlash = FlashRoute::NoAction},
};

// Looks the row up by kind and returns a reference into the constant table, so the result can be
// used in constant expressions and never dangles.
constexpr const PluginEntryTraits& EntryTraits(PluginKind kind) {
    for (const auto& row : kPluginEntryTable)
        if (row.kind == kind) return row;
    // A kind without a row gets the first row, that of P. This keeps the function total;
    // EveryPluginKindHasItsRow detects the case by comparing the kind in the returned row with the
    // kind asked for.
    return kPluginEntryTable[0];
}

// A new plug-in fails the build until it has its row.
constexpr bool EveryPluginKindHasItsRow() {
    // If the row for Raw were removed, EntryTraits(Raw) would return the row of P, the kinds would
    // differ and the build would stop.
    for (size_t i = 0; i < kEnumCount<PluginKind>; ++i)
        if (EntryTraits(static_cast<PluginKind>(i)).kind != static_cast<PluginKind>(i)) return false;
    // The loop proves that no kind is missing; the equal count then rules out a second row for a
    // kind, which the lookup would silently ignore.
    return std::size(kPluginEntryTable) == kEnumCount<PluginKind>;
}
static_assert(EveryPluginKindHasItsRow(), "one row of entry traits per plug-in");

// The flash block status of ReadFlashMemoryBlocks as an entry point result: the
// blocks were read, or the camera's answer status to Read Flash memory when it
// delivered the data with a warning or an error; any other status is a failure.
struct FlashBlockRow {
    // What the transport's ReadFlashMemoryBlocks returned. It is a status with several meanings,
    // not a true/false value, which is why it does not pass through Result.
    int status;
    int32_t result;
};

// Statuses that keep a meaning of their own for the caller. A new one needs a row here, or it is
// reported as PO_ERR_GENERIC.
inline constexpr FlashBlockRow kFlashBlockResults[] = {
    {kFlashBlocksRead, PO_ERR_NONE},
    {RSP_FLASH_BLOCK_WARNING, PO_ERR_FLASH_BLOCK_WARNING},
    {RSP_FLASH_BLOCK_ERROR, PO_ERR_FLASH_BLOCK_ERROR},
};

// RSP_FLASH_BLOCK_WARNING becomes PO_ERR_FLASH_BLOCK_WARNING, so a caller can still use the data;
// a status found in no row falls through to PO_ERR_GENERIC.
constexpr int32_t FlashBlockResult(int status) {
    for (const auto& row : kFlashBlockResults)
        if (row.status == status) return row.result;
    return PO_ERR_GENERIC;
}

// Transport needs: the operations of CCamPort plus
//   static constexpr PluginKind kPluginKind;
//   static void LinkInit(const _QV_LINKINIT&);
//   bool Open(_QV_ENUMITEMEX*); bool Close();
//   void Enumerate(_QV_ENUMITEMEX* records, uint32_t* count, uint32_t existing);
//   bool GetVendorInfo(_VENDOR_INFO*); bool GetLatestFrameIndex(uint32_t*);
//   and, where its flash route is Transport, OpenFlashMemory, CloseFlashMemory and
//   WriteFlashMemoryBlocks of its own.
template <typename Transport>
class TPortEntries {
    // Fixed for each transport type at compile time, which lets the flash entry points choose
    // their route with if constexpr rather than at run time.
    static constexpr const PluginEntryTraits& kTraits = EntryTraits(Transport::kPluginKind);

    // Reverses the conversion made in Open. The handle is the object's address as a number, and it
    // must come from the same Transport type, since nothing here checks what it points to. Callers
    // test for 0 first.
    static Transport* PortOf(PO_HANDLE handle) { return reinterpret_cast<Transport*>(static_cast<uintptr_t>(handle)); }
    // Every kind of failure becomes the same PO_ERR_GENERIC; a finer reason, if the transport
    // recorded one, is fetched with GetErrorCode.
    static int32_t Result(bool succeeded) { return succeeded ? PO_ERR_NONE : PO_ERR_GENERIC; }

    // An operation on an open port.
    template <typename Operation>
    static int32_t OnPort(PO_HANDLE handle, Operation operation) {
        // Tested before the conversion, because the operation receives a reference and there is no
        // object behind handle 0. The operation runs before this function returns, so the lambdas
        // below may capture their caller's arguments by reference.
        if (handle == 0) return PO_ERR_INVALID_PORT;
        return Result(operation(*PortOf(handle)));
    }

    // An operation on an enumeration record, through a transport made for the call.
    template <typename Operation>
    static int32_t OnRecord(bool offered, const _QV_ENUMITEMEX* record, Operation operation) {
        // An entry point the plug-in does not offer and a null record give the same result, and
        // neither constructs a transport. The offer is a run-time argument, so the operation is
        // compiled in both cases and the transport class must have the method even where its row
        // says false.
        if (!offered || record == nullptr) return PO_ERR_GENERIC;
        // Lives on the stack for this one call and is destroyed on return, so nothing set in the
        // object carries over to a later call or to an open port.
        Transport port;
        return Result(operation(port));
    }

public:
    // ---- life cycle ----
    static int32_t LinkInit(_QV_LINKINIT* record) {
        // The transport takes the record by reference, so null has to be refused here.
        if (record == nullptr) return PO_ERR_GENERIC;
        Transport::LinkInit(*record);
        return PO_ERR_NONE;
    }
    // Reports success without calling the transport, which has no counterpart to LinkInit in its
    // list of required operations.
    static int32_t LinkDeinit() { return PO_ERR_NONE; }

    // The result is PO_ERR_NONE in every case, even when a null pointer means that nothing was
    // done and *count was left alone. What was found can be learned only from the records and
    // *count.
    static int32_t Enumerate(_QV_ENUMITEMEX* records, uint32_t* count, uint32_t existing) {
        if (records != nullptr && count != nullptr) {
            Transport port;
            port.Enumerate(records, count, existing);
        }
        return PO_ERR_NONE;
    }

    // On success the caller owns the port through the handle and must give it back to Close. On
    // failure *phPort keeps its old value, so it must not be taken for a handle.
    static int32_t Open(_QV_ENUMITEMEX* record, PO_HANDLE* phPort) {
        if (record == nullptr || phPort == nullptr) return PO_ERR_GENERIC;
        // The nothrow form turns a failed allocation into a null pointer, and so into an error
        // result. The unique_ptr deletes the object on each early return; only release() on the
        // success path hands it over to the handle.
        std::unique_ptr<Transport> port(new (std::nothrow) Transport());
        if (!port) return PO_ERR_GENERIC;
        if (!port->Open(record)) {
            // The object goes with everything it made; no handle is written.
            const uint32_t code = port->ErrorCode();
            // The code was read while the object still existed. A failed open must never look like
            // success, so a code of 0 is replaced: a TPendingTransport, whose Open fails without
            // setting a code, yields PO_ERR_GENERIC.
            return code != PO_ERR_NONE ? static_cast<int32_t>(code) : PO_ERR_GENERIC;
        }
        *phPort = static_cast<PO_HANDLE>(reinterpret_cast<uintptr_t>(port.release()));
        return PO_ERR_NONE;
    }

    // Ends the life of the handle. The transport's own Close runs first, while the object is
    // whole, and its true/false is dropped: the object is deleted and success reported either way.
    // After this the address is stale, and no entry point can recognise that, so the caller must
    // discard the handle.
    static int32_t Close(PO_HANDLE hPort) {
        if (hPort == 0) return PO_ERR_INVALID_PORT;
        Transport* port = PortOf(hPort);
        port->Close();
        delete port;
        return PO_ERR_NONE;
    }

    // ---- fixed results ----
    static int32_t ResetErrorCode(PO_HANDLE hPort) {
        // The lambda returns true because setting the code has no failure to report; the only
        // error possible here is the null handle.
        return OnPort(hPort, [](Transport& p) {
            p.SetErrorCode(PO_ERR_NONE);
            return true;
        });
    }
    // Two values must be kept apart: the return value says whether the question could be answered,
    // and *code holds the error recorded in the port. PO_ERR_NONE as the result does not mean that
    // the port is free of errors.
    static int32_t GetErrorCode(PO_HANDLE hPort, uint32_t* code) {
        if (hPort == 0) return PO_ERR_INVALID_PORT;
        if (code == nullptr) return PO_ERR_GENERIC;
        *code = PortOf(hPort)->GetErrorCode();
        return PO_ERR_NONE;
    }
    static int32_t Lock(PO_HANDLE hPort, uint32_t milliseconds, uint32_t* state) {
        if (hPort == 0) return PO_ERR_INVALID_PORT;
        const int result = PortOf(hPort)->Lock(milliseconds);
        // The outcome of the lock travels only through *state, as the function itself returns
        // PO_ERR_NONE for any open port. A caller that passes null gives up knowing whether the
        // lock was obtained. A negative outcome arrives as an unsigned word, -1 as 0xFFFFFFFF.
        if (state != nullptr) *state = static_cast<uint32_t>(result);
        return PO_ERR_NONE;
    }
    static int32_t Unlock(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) {
            p.Unlock();
            return true;
        });
    }
    static int32_t EnablePortLog(PO_HANDLE hPort, uint32_t serialNo, char* path, int32_t mode) {
        // Success here means that the request was passed on; EnableTrace's own outcome is not
        // reported.
        return OnPort(hPort, [&](Transport& p) {
            p.EnableTrace(serialNo, path, mode);
            return true;
        });
    }

    // ---- methods of the transport class itself ----
    static int32_t GetVendorInfo(PO_HANDLE hPort, _VENDOR_INFO* info) {
        return OnPort(hPort, [&](Transport& p) { return p.GetVendorInfo(info); });
    }
    static int32_t GetLatestFrameIndex(PO_HANDLE hPort, uint32_t* index) {
        return OnPort(hPort, [&](Transport& p) { return p.GetLatestFrameIndex(index); });
    }
    static int32_t OpenFlashMemory(PO_HANDLE hPort, uint32_t mode, void* buffer, uint32_t value3, uint32_t value4) {
        return OnPort(hPort, [&](Transport& p) {
            // Exactly one branch is compiled for each transport: its own method for P and J, the
            // base class for KF and BN, plain success for Raw. The CCamPort:: qualification
            // selects the base version even if the transport declares a method of the same name,
            // and it bypasses virtual dispatch.
            if constexpr (kTraits.openCloseFlash == FlashRoute::Transport)
                return p.OpenFlashMemory(mode, buffer, value3, value4);
            else if constexpr (kTraits.openCloseFlash == FlashRoute::CardLayer)
                return p.CCamPort::OpenFlashMemory(mode, buffer, value3, value4);
            else
                return true;
        });
    }
    static int32_t CloseFlashMemory(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) {
            // Tests the same field as OpenFlashMemory, so the two calls always reach the same
            // layer.
            if constexpr (kTraits.openCloseFlash == FlashRoute::Transport)
                return p.CloseFlashMemory();
            else if constexpr (kTraits.openCloseFlash == FlashRoute::CardLayer)
                return p.CCamPort::CloseFlashMemory();
            else
                return true;
        });
    }
    static int32_t WriteFlashMemoryBlocks(PO_HANDLE hPort, uint32_t block, uint32_t size, void* data) {
        return OnPort(hPort, [&](Transport& p) {
            // KF and BN open flash memory through the card layer, yet their write route is
            // NoAction: for them, as for Raw, the call returns PO_ERR_NONE and the data is not
            // touched.
            if constexpr (kTraits.writeFlash == FlashRoute::Transport)
                return p.WriteFlashMemoryBlocks(block, size, data);
            else
                return true;
        });
    }
    static int32_t ReadFlashMemorySize(PO_HANDLE hPort, uint32_t* size) {
        // Independent of the flash routes: the qualified name takes the base class version for
        // every plug-in.
        return OnPort(hPort, [&](Transport& p) { return p.CCamPort::ReadFlashMemorySize(size); });
    }

    // ---- on an enumeration record ----
    static int32_t SetIpAddress(_QV_ENUMITEMEX* record, uint32_t address, uint32_t mask) {
        return OnRecord(kTraits.setIpAddress, record,
                        [&](Transport& p) { return p.SetIpAddress(record, address, mask); });
    }
    static int32_t GetIpAddress(_QV_ENUMITEMEX* record, uint32_t* address, uint32_t* mask) {
        // By the table only KF goes further than the check in OnRecord; the other kinds return
        // PO_ERR_GENERIC and leave *address and *mask unwritten.
        return OnRecord(kTraits.getIpAddress, record,
                        [&](Transport& p) { return p.GetIpAddress(record, address, mask); });
    }
    static int32_t SetCmdPort(_QV_ENUMITEMEX* record, uint32_t port) {
        // No row of the table offers this, so each plug-in answers PO_ERR_GENERIC until a row sets
        // the flag.
        return OnRecord(kTraits.setCmdPort, record, [&](Transport& p) { return p.SetCmdPort(record, port); });
    }
    static int32_t SetDefaultGw(_QV_ENUMITEMEX* record, uint32_t gateway) {
        // Reaches the transport for P and J.
        return OnRecord(kTraits.setDefaultGw, record, [&](Transport& p) { return p.SetDefaultGw(record, gateway); });
    }
    static int32_t WiFiEnumAccessPoints(_QV_ENUMITEMEX* record, void* scan) {
        // Wi-Fi calls reach the transport for P alone; this one and WiFiSendCommand have separate
        // flags, so a row may offer one without the other.
        return OnRecord(kTraits.wifiEnumAccessPoints, record,
                        [&](Transport& p) { return p.WiFiEnumAccessPoints(record, scan); });
    }
    static int32_t WiFiSendCommand(_QV_ENUMITEMEX* record, uint32_t operation, void* data) {
        return OnRecord(kTraits.wifiSendCommand, record,
                        [&](Transport& p) { return p.WiFiSendCommand(record, operation, data); });
    }

    // ---- one virtual operation each ----
    static int32_t Reset(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) { return p.Reset(); });
    }
    static int32_t WriteData(PO_HANDLE hPort, int32_t which, void* data, uint32_t size) {
        // Any nonzero selector takes the first method and 0 the second; the two are separate
        // operations of the transport.
        return OnPort(hPort, [&](Transport& p) { return which ? p.WriteData1(data, size) : p.WriteData2(data, size); });
    }
    static int32_t PrepareForRead(PO_HANDLE hPort, int32_t which, int32_t value) {
        // The selector chooses between two overloads. With 0 the one without a parameter runs and
        // value is ignored.
        return OnPort(hPort, [&](Transport& p) { return which ? p.PrepareForRead(value) : p.PrepareForRead(); });
    }
    // The last parameter is unnamed because it has no effect; it only keeps its place in the
    // signature.
    static int32_t ReadData(PO_HANDLE hPort, void* buffer, uint32_t size, int32_t) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadData(buffer, size); });
    }
    static int32_t StopReading(PO_HANDLE hPort, int32_t value1, int32_t value2) {
        return OnPort(hPort, [&](Transport& p) { return p.StopReading(value1, value2); });
    }
    static int32_t ReadADCMemory(PO_HANDLE hPort, void* buffer, uint32_t size) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadADCMemory(buffer, size); });
    }
    static int32_t WriteADCMemory(PO_HANDLE hPort, void* data, uint32_t size) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteADCMemory(data, size); });
    }
    static int32_t GetBufferTrashSize(PO_HANDLE hPort, uint16_t* size) {
        return OnPort(hPort, [&](Transport& p) { return p.GetBufferTrashSize(size); });
    }
    static int32_t GetStatus(PO_HANDLE hPort, int32_t which, uint32_t* status) {
        return OnPort(hPort, [&](Transport& p) {
            // Selector 0 reads a full 32-bit status straight into the caller's word, so the
            // transport sees the pointer as it is, null included.
            if (!which) return p.GetStatus2(status);
            uint8_t byte = 0;
            const bool read = p.GetStatus1(&byte);
            // The other status is one byte, widened to the word: 0x80 becomes 0x00000080. The
            // store happens even if the read failed, and then gives 0 unless GetStatus1 had
            // already changed the byte, so the result must be checked before the value is used.
            if (status != nullptr) *status = byte;
            return read;
        });
    }
    static int32_t Trigger(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) { return p.Trigger(); });
    }
    static int32_t SetFrameSize(PO_HANDLE hPort, uint32_t width, uint32_t height) {
        return OnPort(hPort, [&](Transport& p) { return p.SetFrameSize(width, height); });
    }
    static int32_t ReadFlashMemoryBlocks(PO_HANDLE hPort, uint32_t block, uint32_t size, void* buffer) {
        if (hPort == 0) return PO_ERR_INVALID_PORT;
        // Goes around OnPort, whose true/false conversion would lose the difference between a
        // warning, an error and a plain failure.
        return FlashBlockResult(PortOf(hPort)->ReadFlashMemoryBlocks(block, size, buffer));
    }
    static int32_t WriteGZ58Register(PO_HANDLE hPort, uint16_t value) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteGZ58Register(value); });
    }
    static int32_t WriteCameraName(PO_HANDLE hPort, char* name) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteCameraName(name); });
    }
    static int32_t SetAnnouncementCallback(PO_HANDLE hPort, QvAnnouncementCallback callback, void* context) {
        // This layer keeps neither the callback nor the context; both go to the transport
        // unchanged.
        return OnPort(hPort, [&](Transport& p) { return p.SetAnnouncementCallback(callback, context); });
    }
    static int32_t GetPortParameter(PO_HANDLE hPort, QV_PARAM id, uint32_t* value) {
        return OnPort(hPort, [&](Transport& p) { return p.GetPortParameter(id, value); });
    }
    static int32_t EraseMemory(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) { return p.EraseMemory(); });
    }
    static int32_t ReadInfo(PO_HANDLE hPort, uint32_t item, uint32_t* value, uint32_t* value2) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadCameraInfo(item, value, value2); });
    }
    static int32_t PreReadImage(PO_HANDLE hPort, uint32_t value1, uint32_t value2, uint32_t value3) {
        if (hPort == 0) return PO_ERR_INVALID_PORT;
        // The transport's value is returned as it stands, without Result, so it must already be an
        // entry point code. ReadImage below works the same way.
        return PortOf(hPort)->PreReadImage(value1, value2, value3);
    }
    static int32_t ReadImage(PO_HANDLE hPort, uint32_t addressLow, uint32_t addressHigh, uint32_t flags,
                             uint8_t* buffer, uint32_t size, int32_t mode, uint32_t timeout, uint32_t* bytes) {
        if (hPort == 0) return PO_ERR_INVALID_PORT;
        // Because the code is passed through, a caller may see values other than 0 and 1 here. The
        // null handle is tested by hand, since OnPort would reduce the code to true or false.
        return PortOf(hPort)->ReadImage(addressLow, addressHigh, flags, buffer, size, mode, timeout, bytes);
    }
    static int32_t StartGrab(PO_HANDLE hPort, uint32_t addressLow, uint32_t addressHigh, uint32_t frames,
                             uint32_t preTrigger, uint32_t segment) {
        return OnPort(hPort,
                      [&](Transport& p) { return p.StartGrab(addressLow, addressHigh, frames, preTrigger, segment); });
    }
    static int32_t StopGrab(PO_HANDLE hPort, uint32_t* frames) {
        return OnPort(hPort, [&](Transport& p) { return p.StopGrab(frames); });
    }
    static int32_t GetTriggerPos(PO_HANDLE hPort, uint32_t* value1, uint32_t* value2) {
        return OnPort(hPort, [&](Transport& p) { return p.GetTriggerPos(value1, value2); });
    }
    static int32_t OpenGrab(PO_HANDLE hPort, uint32_t frames, int32_t value2, int32_t value3) {
        return OnPort(hPort, [&](Transport& p) { return p.OpenGrab(frames, value2, value3); });
    }
    static int32_t CloseGrab(PO_HANDLE hPort, int32_t value) {
        return OnPort(hPort, [&](Transport& p) { return p.CloseGrab(value); });
    }
    static int32_t WriteDACs(PO_HANDLE hPort, uint32_t* values, uint32_t count) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteDACs(values, count); });
    }
    static int32_t ReadWriteEEPROM(PO_HANDLE hPort, uint32_t direction, void* block, uint32_t size) {
        // The direction is handed on untested, as in the other read/write pairs below; which value
        // means which is settled by the transport.
        return OnPort(hPort, [&](Transport& p) { return p.ReadWriteEEPROM(direction, block, size); });
    }
    static int32_t ReadWriteSensorRegs(PO_HANDLE hPort, uint32_t direction, void* block, uint32_t size) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadWriteSensorRegs(direction, block, size); });
    }
    static int32_t ReadWriteCameraComment(PO_HANDLE hPort, uint32_t direction, void* block) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadWriteCameraComment(direction, block); });
    }
    static int32_t FlashOperation(PO_HANDLE hPort, uint32_t operation, void* block) {
        return OnPort(hPort, [&](Transport& p) { return p.FlashOperation(operation, block); });
    }
    static int32_t FlushSensor(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) { return p.FlushSensor(); });
    }
    static int32_t SetConnectionFlag(PO_HANDLE hPort, uint32_t flag) {
        return OnPort(hPort, [&](Transport& p) { return p.SetConnectionFlag(flag); });
    }
    static int32_t Attach(PO_HANDLE hPort) {
        return OnPort(hPort, [](Transport& p) { return p.Attach(); });
    }
    static int32_t GetAddressList(PO_HANDLE hPort, uint32_t first, uint32_t count, uint32_t* addresses) {
        return OnPort(hPort, [&](Transport& p) { return p.GetAddressList(first, count, addresses); });
    }
    static int32_t GetTotRecFrames(PO_HANDLE hPort, uint32_t* frames) {
        return OnPort(hPort, [&](Transport& p) { return p.GetTotRecFrames(frames); });
    }
    static int32_t ConfigureWriteToDisk(PO_HANDLE hPort, uint32_t mode, char* name, char* secondText, uint32_t value) {
        return OnPort(hPort, [&](Transport& p) { return p.ConfigureWriteToDisk(mode, name, secondText, value); });
    }
    static int32_t ReadRegister(PO_HANDLE hPort, uint32_t reg, uint32_t* value) {
        // The names part here: the register entry points call the transport's ReadLongRegister and
        // WriteLongRegister.
        return OnPort(hPort, [&](Transport& p) { return p.ReadLongRegister(reg, value); });
    }
    static int32_t WriteRegister(PO_HANDLE hPort, uint32_t reg, uint32_t value) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteLongRegister(reg, value); });
    }
    static int32_t ReadToVideo(PO_HANDLE hPort, uint32_t addressLow, uint32_t addressHigh, uint32_t index) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadToVideo(addressLow, addressHigh, index); });
    }
    static int32_t ReadBkgAndPSCBuffers(PO_HANDLE hPort, uint16_t** backgrounds, uint32_t value2, uint32_t value3,
                                        uint16_t** gains, uint32_t value5, uint32_t value6, uint32_t value7) {
        return OnPort(hPort, [&](Transport& p) {
            return p.ReadBkgAndPSCBuffers(backgrounds, value2, value3, gains, value5, value6, value7);
        });
    }
    static int32_t WriteClockSpeed(PO_HANDLE hPort, uint32_t multiplier, uint32_t divider, uint32_t* clock) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteClockSpeed(multiplier, divider, clock); });
    }
    static int32_t ReadWriteLUT(PO_HANDLE hPort, uint32_t direction, void* table, uint32_t count) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadWriteLookupTable(direction, table, count); });
    }
    static int32_t Debug(PO_HANDLE hPort, uint32_t code, uint32_t size, void* data) {
        return OnPort(hPort, [&](Transport& p) { return p.Debug(code, size, data); });
    }
    static int32_t ReadFwInfo(PO_HANDLE hPort, void* block, uint32_t size) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadFwInfo(block, size); });
    }
    static int32_t WriteCurrCalib(PO_HANDLE hPort, uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag,
                                  void* data) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteCurrCalib(block, blocks, units, gainFlag, data); });
    }
    static int32_t ReadMemory(PO_HANDLE hPort, QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh,
                              void* buffer, uint32_t size) {
        return OnPort(hPort, [&](Transport& p) { return p.ReadMemory(type, addressLow, addressHigh, buffer, size); });
    }
    static int32_t WriteMemory(PO_HANDLE hPort, QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data,
                               uint32_t size) {
        return OnPort(hPort, [&](Transport& p) { return p.WriteMemory(type, addressLow, addressHigh, data, size); });
    }
    static int32_t SetRegisterConstraints(PO_HANDLE hPort, _QV_REGISTER_CONSTRAINT* list, uint32_t count) {
        return OnPort(hPort, [&](Transport& p) { return p.SetRegisterConstraints(list, count); });
    }
    static int32_t GetRegisterConstraints(PO_HANDLE hPort, _QV_REGISTER_CONSTRAINT* list, uint32_t* count) {
        return OnPort(hPort, [&](Transport& p) { return p.GetRegisterConstraints(list, count); });
    }
    static int32_t GetPortBrocParameter(PO_HANDLE hPort, QV_PARAM id, uint32_t* value) {
        return OnPort(hPort, [&](Transport& p) { return p.GetPortBrocParameter(id, value); });
    }
    static int32_t PlayBackVideo(PO_HANDLE hPort, uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                 uint32_t value5, uint32_t value6) {
        return OnPort(hPort,
                      [&](Transport& p) { return p.PlayBackVideo(value1, value2, value3, value4, value5, value6); });
    }
    static int32_t PlayBackVideoStatus(PO_HANDLE hPort, uint32_t* frames, uint8_t* active, uint8_t* second) {
        return OnPort(hPort, [&](Transport& p) { return p.PlayBackVideoStatus(frames, active, second); });
    }
    static int32_t SetPllPhase(PO_HANDLE hPort, uint32_t value1, uint32_t value2) {
        return OnPort(hPort, [&](Transport& p) { return p.SetPllPhase(value1, value2); });
    }
    static int32_t ConfigureSteps(PO_HANDLE hPort, void* program) {
        return OnPort(hPort, [&](Transport& p) { return p.ConfigureSteps(program); });
    }
    static int32_t ReadRecordedSegments(PO_HANDLE hPort, void* segments, uint32_t* count) {
        return OnPort(hPort,
                      [&](Transport& p) { return p.ReadRecordedSegments(static_cast<uint8_t*>(segments), count); });
    }
    static int32_t SetPortParameter(PO_HANDLE hPort, uint32_t id, uint32_t value) {
        // Reading and writing are not symmetric by name: GetPortParameter calls the method of its
        // own name, while this one calls SendParameter and takes the id as a plain uint32_t
        // instead of QV_PARAM.
        return OnPort(hPort, [&](Transport& p) { return p.SendParameter(id, value); });
    }
    static int32_t SendTiming(PO_HANDLE hPort, void* timing) {
        return OnPort(hPort, [&](Transport& p) { return p.SendTiming(timing); });
    }
    static int32_t GetTime(PO_HANDLE hPort, uint32_t* value1, int32_t* value2, uint32_t* value3, int32_t* value4,
                           uint32_t* value5) {
        // All five pointers are passed on without a null test, so what a null one does depends on
        // the transport.
        return OnPort(hPort, [&](Transport& p) { return p.GetTime(value1, value2, value3, value4, value5); });
    }
};

}  // namespace qvport
