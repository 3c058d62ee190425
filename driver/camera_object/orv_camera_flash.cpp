// Settings and user data in the camera's flash, and the flash operations of
// the public interface, for the three generations: the oldest families' record
// directory of 512-byte blocks, the binary-protocol families' areas of
// 2048-byte pages selected by a mode word, and the PCI-X board's own
// operations. The text-protocol cameras have none of it.
//
// Legend: b a flash block and a its byte address; h a record's header; n the
// bytes taken from one block; i an entry of the listing and e its bytes; P a
// flash page of the binary-protocol families and B a PCI-X flash block; r a
// port result; v a byte of a block.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera/acquisition_rules.h"
#include "camera/card_open.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "driver/camera_object/flash_records.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

using acquisition::IsBinaryProtocol;
using acquisition::IsTextProtocol;

using flash::Block;
using flash::Header;

// Third argument of the port's OpenFlashMemory on both the oldest families' route and the
// binary-protocol one. Where a length matters, it travels through the second argument instead.
constexpr uint32_t kOpenAnyLength = 0xFFFFFFFF;

// The flash of an oldest-family camera whose size is not known: bound for walks.
constexpr uint64_t kUnknownFlashBytes = 64ull << 20;
// 64 bits wide so that the product in OldFlashCapacity cannot wrap: a size of 4096 megabytes is
// 2^32 bytes, which 32 bits would turn into 0.
constexpr uint64_t kMegabyte = 1ull << 20;

// Binary-protocol flash.
constexpr uint32_t kSpareBytes = 64;
// Or-ed into a mode word to open for writing. The mode words it is combined with have bit 0 clear,
// so a raw read opens with 0x55AA0000 and a raw write with 0x55AA0001.
constexpr uint32_t kModeWrite = 1;
constexpr uint32_t kUserArea = 1;
constexpr uint32_t kUserModeBase = 0x2000;
// The mode word is the same value as kRawMode, so an access through this selector is told apart by
// its page numbers, which start at 1344.
constexpr uint32_t kReserved1Selector = 0x39581473, kReserved1Mode = 0x55AA0000, kReserved1FirstPage = 1344;
constexpr uint32_t kReserved2Selector = 0x5A3C7E91;
constexpr uint32_t kRawMode = 0x55AA0000, kSpareMode = 0xDDAA0000;
constexpr uint32_t kCalibrationMode = 0xFFFE0000;
// Byte addresses, both ends included: 0x20000 bytes, or 64 pages of 2048. FlashMemoryOperationJ
// subtracts the first address before it computes a page number.
constexpr uint32_t kCalibrationFirst = 0xE0000, kCalibrationLast = 0xFFFFF;
constexpr uint32_t kEntryPages = 64;  // pages of each listed area

// Port results of a page or block read.
constexpr int32_t kBlockWarning = PO_ERR_FLASH_BLOCK_WARNING;  // 5001: read, to be trusted less
constexpr int32_t kBlockError = PO_ERR_FLASH_BLOCK_ERROR;      // 5002

// Flash operations (QvFlashMemoryOperation).
enum : uint32_t {
    kOpFormat = 0,
    kOpStatus = 1,
    kOpWriteBlocks = 2,
    kOpReadBlocks = 3,
    kOpErase = 4,
    kOpList = 5,
    kOpByte = 7,
    kOpRawRead = 8,
    kOpRawWrite = 9,
    kOpSpareRead = 10,
    kOpSaveSettings = 101,  // the camera stores the configuration it runs as its power-up settings
    kOpReadUserData = 102,
};

constexpr uint32_t kPcxBlockBytes = 1024;
// Has to agree with what flash::BlocksFor gives for _CAMERA_SETTINGS. PlaceOldFlashRecord checks
// the room with this number, while WriteOldFlashRecord works out its own count from the length;
// were they to differ, the check would cover another range than the write.
constexpr uint32_t kSettingsBlocks = 3;
// Counts the attempts in total, the first one included.
constexpr uint32_t kUserDataRetries = 3;

// One listing entry: type, id, blocks, block size.
void PutEntry(uint8_t* entries, uint32_t i, uint32_t type, uint32_t id, uint32_t blocks, uint32_t blockBytes) {
    uint8_t* e = entries + 16 * size_t{i};
    StoreLE32(e, type);
    StoreLE32(e + 4, id);
    StoreLE32(e + 8, blocks);
    StoreLE32(e + 12, blockBytes);
}

// The area row of a user-data transfer: its mode word (read) and first page.
struct UserArea {
    uint32_t mode, firstPage;
};
// The area is tested before the selectors, so in area 1 an id is a page number even if it equals a
// reserved selector. Area 1 with id 3 gives mode 0x00032000 and first page 3; area 0 with id 3
// gives mode 0x00030000 and page 0. The second reserved selector keeps its upper half in place,
// giving 0x5A3C0000, where the general rule would shift its lower half up.
UserArea UserAreaOf(uint32_t area, uint32_t id) {
    if (area == kUserArea) return {(id << 16) + kUserModeBase, id};
    if (id == kReserved1Selector) return {kReserved1Mode, kReserved1FirstPage};
    if (id == kReserved2Selector) return {id & 0xFFFF0000u, 0};
    return {id << 16, 0};
}

// For reads alone: a block that came with a warning still delivered its data. Writes are compared
// with PO_ERR_NONE directly, so a warning there counts as a failure.
bool BlockRead(int32_t result) { return result == PO_ERR_NONE || result == kBlockWarning; }

// The flash operations take their arguments as integers, whatever they mean; this turns one back
// into the caller's pointer. A zero argument becomes null, which the operations test before they
// use it.
template <typename T>
T* At(uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

}  // namespace

// ---- The oldest families' directory ------------------------------------------

uint32_t COrvCamera::OpenFlashMemory() {
    // Returns 1 when the flash may be used and 0 when not, the reverse of the port's call, where 0
    // is success. The families are sorted out before the port is tested, so a text-protocol camera
    // gets 1 without any call to the port.
    const ModelGroup group = m_Sensor.m_Traits.group;
    // These families are opened on the port directly, with the mode word of the area wanted, so
    // this common open has nothing to offer them.
    if (IsBinaryProtocol(group)) return 0;
    if (IsTextProtocol(group)) return 1;
    if (m_pPort == nullptr) return 0;
    const uint32_t mode = card_open::CardModeFor(m_Id.m_nFirmware);
    // The second argument is a number, not an address.
    void* argument = reinterpret_cast<void*>(uintptr_t{card_open::CardOptionFor(m_Sensor.m_Traits.line)});
    // A refused open is tried again after a pause. The pause follows the last failure too, so
    // giving up takes at least kOpenTries times kRetryMs, and the callers here hold the port lock
    // meanwhile.
    for (int attempt = 0; attempt < card_open::kOpenTries; ++attempt) {
        if (m_pPort->OpenFlashMemory(mode, argument, kOpenAnyLength, 0) == 0) return 1;
        OS_Sleep(card_open::kRetryMs);
    }
    return 0;
}

// The size in bytes that bounds the walks and the placing of records. The camera's figure is in
// megabytes: 16 gives 16777216. The upper limit 0xFFFFFE00 is the largest multiple of 512 that
// fits 32 bits, so a flash of 4 GB or more is cut to whole blocks instead of wrapping.
uint32_t COrvCamera::OldFlashCapacity() const {
    const uint64_t bytes = m_Sensor.m_nCamInfo22 != 0 ? m_Sensor.m_nCamInfo22 * kMegabyte : kUnknownFlashBytes;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFE00u));
}

// The address is in bytes and the 1 is a count of blocks. The flash must have been opened by
// OpenFlashMemory. A block read with a warning is accepted, so a walk over the directory does not
// stop at it.
bool COrvCamera::ReadOldFlashBlock(uint32_t address, uint8_t* block) {
    return BlockRead(m_pPort->ReadFlashMemoryBlocks(address, 1, block));
}

// The port takes a pointer to non-const bytes for writes as well, hence the cast.
bool COrvCamera::WriteOldFlashBlock(uint32_t address, const uint8_t* block) {
    return m_pPort->WriteFlashMemoryBlocks(address, 1, const_cast<uint8_t*>(block)) == PO_ERR_NONE;
}

// Expects the flash to be open and leaves it open; locking and closing belong to the caller. The
// first settings record in the chain is the one used.
QV_ERROR COrvCamera::ReadOldFlashSettings(_CAMERA_SETTINGS& record) {
    const auto read = [this](uint32_t address, Block& b) { return ReadOldFlashBlock(address, b.data()); };
    const flash::WalkResult at = flash::Walk(read, OldFlashCapacity(), flash::HeaderReads::Readers,
                                             [](uint32_t, const Header& h) { return h.type == flash::kTypeSettings; });
    if (at.end != flash::WalkEnd::Found) return QV_ERR_BAD_STORED_DATA;
    auto* out = reinterpret_cast<uint8_t*>(&record);
    // A record holds what its length says, and no more than its blocks.
    const uint32_t length = std::min<uint32_t>(at.header.length, sizeof(_CAMERA_SETTINGS));
    // The walk hands back the header's block along with the header, so the first part of the data
    // needs no further read. If the stored record is shorter than the structure, the rest of the
    // caller's structure keeps what it held before.
    std::memcpy(out, at.block.data() + flash::kHeaderBytes, std::min(length, flash::kHeaderData));
    // May exceed length for a short record. The loop then does not run, which also keeps the
    // unsigned length - done below from wrapping.
    uint32_t done = flash::kHeaderData;
    for (uint32_t i = 1; i < at.header.blocks && done < length; ++i) {
        Block b{};
        read(at.address + i * flash::kBlockBytes, b);
        OS_Sleep(1);
        // The bytes of the first read are dropped. The buffer is cleared and the block read once
        // more after the pause, and it is this second read that gets copied.
        b.fill(0);
        read(at.address + i * flash::kBlockBytes, b);
        const uint32_t n = std::min(length - done, flash::kBlockBytes);
        std::memcpy(out + done, b.data(), n);
        done += n;
    }
    return QV_ERR_NONE;
}

// Picks the source by family: the parameter cache, the PCI-X board's own read, or flash. The first
// two return before the lock is taken here; ReadPCXSettingsFromFlash takes its own. They also
// return before the fields below are set and copied into m_Settings.
QV_ERROR COrvCamera::ReadSettingsFromFlash(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (SettingsFromParameterCache()) return GetSettingsFromCamera(record);
    if (group == ModelGroup::PciX) return ReadPCXSettingsFromFlash(record);
    if (m_Id.m_bHasFlash == 0) return QV_ERR_NOT_SUPPORTED;
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    if (IsTextProtocol(group)) {
        // The port builds the record from the camera's answers; a read that
        // failed leaves it partly filled, which must not pass for the settings.
        if (m_pPort->ReadFlashMemoryBlocks(0, 1, record) != 0) return QV_ERR_PORT;
    } else {
        if (OpenFlashMemory() == 0) return QV_ERR_PORT;
        // The result is looked at after the close, so a directory without a settings record does
        // not leave the flash open.
        const QV_ERROR read = ReadOldFlashSettings(*record);
        m_pPort->CloseFlashMemory();
        if (read != QV_ERR_NONE) return read;
    }
    _CAMERA_SETTINGS& current = m_Settings.m_CamFile.Settings;
    // These fields do not come from the flash: whatever was stored, the caller gets JPEG off,
    // quality 90, zoom 100 and the validated mark.
    record->nJpeg = 0;
    record->nJpegQual = 90;
    record->nImgZoom = 100;
    record->nValidated = SETTINGS_VALIDATED;
    // The camera object takes over just the fields named here; the rest of its current settings
    // stay as they are. Reaching this point means the record was read, so a failed read changes
    // nothing in m_Settings.
    current.nJpeg = 0;
    current.nJpegQual = 90;
    current.nFrames = record->nFrames;
    current.nPreTrig = record->nPreTrig;
    current.nWb11 = record->nWb11;
    current.nWb12 = record->nWb12;
    current.nWb13 = record->nWb13;
    current.nWb21 = record->nWb21;
    current.nWb22 = record->nWb22;
    current.nWb23 = record->nWb23;
    current.nWb31 = record->nWb31;
    current.nWb32 = record->nWb32;
    current.nWb33 = record->nWb33;
    current.nHdmiMode = record->nHdmiMode;
    current.nVideoMode = record->nVideoMode;
    current.nCmpRatio = record->nCmpRatio;
    current.nValidated = SETTINGS_VALIDATED;
    return QV_ERR_NONE;
}

// Writes a record of `type` and `id` at address: its header block, then its
// data blocks, the last one padded with zeros.
bool COrvCamera::WriteOldFlashRecord(uint32_t address, uint32_t type, uint32_t id, const uint8_t* data,
                                     uint32_t length) {
    // The block count follows from the length, and the same count goes into the header, where
    // walks use it to find the next record. The caller must have made room for that many blocks,
    // as PlaceOldFlashRecord does.
    const uint32_t blocks = flash::BlocksFor(length);
    Block b{};
    Header{type, blocks, length, id}.Encode(b);
    const uint32_t first = std::min(length, flash::kHeaderData);
    // With a length of 0 the data pointer may be null, so the copy is skipped and the block
    // carries the header alone.
    if (first > 0) std::memcpy(b.data() + flash::kHeaderBytes, data, first);
    bool ok = WriteOldFlashBlock(address, b.data());
    uint32_t done = first;
    for (uint32_t i = 1; i < blocks; ++i) {
        // Clearing comes before the copy because the last block is usually filled in part; without
        // it, the tail would repeat bytes of the block before.
        b.fill(0);
        const uint32_t n = std::min(length - done, flash::kBlockBytes);
        std::memcpy(b.data(), data + done, n);
        done += n;
        // The write stands to the left of && so that it runs even after an earlier block failed.
        // Swapped, the first failure would skip the remaining blocks.
        ok = WriteOldFlashBlock(address + i * flash::kBlockBytes, b.data()) && ok;
    }
    return ok;
}

// The place a record of `type` (and `id`, for user data) is written: the
// record itself, rewritten in place, or the end of the chain. A record that
// would change its size while others follow it is refused: the directory
// keeps no free space, and it would overwrite them.
QV_ERROR COrvCamera::PlaceOldFlashRecord(uint32_t type, uint32_t id, uint32_t blocks, uint32_t& address) {
    // Expects the flash to be open. The address is set on success alone; on an error the caller's
    // variable is left as it was.
    const auto read = [this](uint32_t a, Block& b) { return ReadOldFlashBlock(a, b.data()); };
    const uint32_t capacity = OldFlashCapacity();
    // Settings match by type, whatever their id; user data must match in both type and id, so
    // records with different ids stand side by side. If nothing matches, the walk's address is
    // where a new record goes.
    const flash::WalkResult at = flash::Walk(
        read, capacity, flash::HeaderReads::Writers,
        [&](uint32_t, const Header& h) { return h.type == type && (type != flash::kTypeUserData || h.id == id); });
    // With a damaged chain the walk's address cannot be taken for its end, so nothing is placed.
    if (at.end == flash::WalkEnd::BadChain) return QV_ERR_BAD_STORED_DATA;
    // A record of 3 blocks may be rewritten with 3 blocks anywhere in the chain. To become 2 or 4
    // blocks it has to be the last one, because the next header is expected right behind it.
    if (at.end == flash::WalkEnd::Found && at.header.blocks != blocks &&
        !flash::IsLastRecord(read, capacity, at.address, at.header))
        return QV_ERR_BAD_PARAMETER;
    // Added in 64 bits: address 0xFFFFFC00 plus two blocks is 0x100000000, which in 32 bits would
    // come out as 0 and pass the test. A record that ends exactly at the capacity is accepted.
    if (uint64_t{at.address} + uint64_t{blocks} * flash::kBlockBytes > capacity) return QV_ERR_BAD_PARAMETER;
    address = at.address;
    return QV_ERR_NONE;
}

// The cases leave through break, not return, because the flash opened at the top is closed after
// the switch. A new case has to do the same.
QV_ERROR COrvCamera::FlashMemoryOperationOld(uint32_t op, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
    const PortLock lock(m_pPort);
    if (!lock.Held() || OpenFlashMemory() == 0) return QV_ERR_PORT;
    const auto read = [this](uint32_t a, Block& b) { return ReadOldFlashBlock(a, b.data()); };
    const uint32_t capacity = OldFlashCapacity();
    QV_ERROR result = QV_ERR_NONE;
    switch (op) {
    case kOpFormat: {
        Block b{};
        std::memcpy(b.data(), flash::kSignature, sizeof flash::kSignature);
        WriteOldFlashBlock(0, b.data());
        // A zeroed block in place of the first header leaves the directory empty. Blocks further
        // on are not touched; without a header in front of them the walk does not reach them.
        b.fill(0);
        if (!WriteOldFlashBlock(flash::kFirstRecord, b.data())) result = QV_ERR_FAILED;
        break;
    }
    case kOpStatus: {
        auto* present = At<uint32_t>(a1);
        auto* length = At<uint32_t>(a2);
        if (present == nullptr || length == nullptr) {
            result = QV_ERR_BAD_PARAMETER;
            break;
        }
        // The predicate accepts whatever comes first, so this looks at one record: a calibration
        // record counts if it opens the chain, not if it stands further back.
        const flash::WalkResult first =
            flash::Walk(read, capacity, flash::HeaderReads::Readers, [](uint32_t, const Header&) { return true; });
        const bool calibration = first.end == flash::WalkEnd::Found && first.header.type == flash::kTypeCalibration;
        *present = calibration ? 1 : 0;
        *length = calibration ? first.header.length : 0;
        // Both outputs have been set to 0 by now, so the caller finds defined values beside the
        // error.
        if (!calibration) result = QV_ERR_BAD_STORED_DATA;
        break;
    }
    case kOpWriteBlocks:
    case kOpReadBlocks: {
        // a1 is a byte address in the flash, a2 a count of 512-byte blocks and a3 the caller's
        // buffer, which must hold count times 512 bytes.
        auto* data = At<uint8_t>(a3);
        const auto start = static_cast<uint32_t>(a1);
        const auto count = static_cast<uint32_t>(a2);
        if (data == nullptr && count > 0) {
            result = QV_ERR_BAD_PARAMETER;
            break;
        }
        // A block that fails does not end the loop: the others are still transferred and the
        // failure is reported at the end. From start 0x400, block 2 is at flash address 0x800 and
        // at byte 1024 of the buffer.
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* block = data + size_t{i} * flash::kBlockBytes;
            const uint32_t address = start + i * flash::kBlockBytes;
            const bool ok =
                op == kOpWriteBlocks ? WriteOldFlashBlock(address, block) : ReadOldFlashBlock(address, block);
            if (!ok) result = QV_ERR_FAILED;
        }
        break;
    }
    case kOpErase: {
        Block b{};
        std::memcpy(b.data(), flash::kSignature, sizeof flash::kSignature);
        if (!WriteOldFlashBlock(0, b.data())) result = QV_ERR_FAILED;
        // The chain as it stood: erasing a header hides the records behind it.
        std::vector<uint32_t> erase;
        // Returning false keeps the walk going to the end of the chain, so the list of addresses
        // is complete before the first header is overwritten. Calibration records are left out of
        // it and keep their headers.
        flash::Walk(read, capacity, flash::HeaderReads::Readers, [&](uint32_t address, const Header& h) {
            if (h.type != flash::kTypeCalibration) erase.push_back(address);
            return false;
        });
        b.fill(0);
        for (const uint32_t address : erase)
            if (!WriteOldFlashBlock(address, b.data())) result = QV_ERR_FAILED;
        break;
    }
    case kOpList: {
        auto* entries = At<uint8_t>(a1);
        auto* count = At<uint32_t>(a2);
        if (entries == nullptr || count == nullptr) {
            result = QV_ERR_BAD_PARAMETER;
            break;
        }
        // *count works both ways: on entry the number of entries the caller's list can hold, on
        // return the number filled in.
        const uint32_t capacityEntries = *count;
        // The first entry is no record but the blocks in front of kFirstRecord, where the
        // signature lies. It uses up one place: a list of 4 entries shows at most 3 records.
        uint32_t n = 0;
        if (n < capacityEntries)
            PutEntry(entries, n++, flash::kTypeReservedArea, 0, flash::kFirstRecord / flash::kBlockBytes,
                     flash::kBlockBytes);
        flash::Walk(read, capacity, flash::HeaderReads::Readers, [&](uint32_t, const Header& h) {
            // Returning true ends the walk once the list is full; the records beyond are left out
            // without an error.
            if (n >= capacityEntries) return true;
            PutEntry(entries, n++, h.type, h.id, h.blocks, flash::kBlockBytes);
            return false;
        });
        *count = n;
        break;
    }
    // Other operation numbers do nothing here and report success, after an open and a close of the
    // flash.
    default: break;
    }
    m_pPort->CloseFlashMemory();
    return result;
}

// ---- The binary-protocol families ---------------------------------------------

QV_ERROR COrvCamera::FlashMemoryOperationJ(uint32_t op, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4) {
    // Held across the whole operation. The raw and spare helpers below take no lock of their own
    // and rely on this one.
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    const auto page = static_cast<uint32_t>(a1), pages = static_cast<uint32_t>(a2);
    if (op == kOpRawRead) return FlashRawRead(page, pages, At<void>(a3));
    if (op == kOpRawWrite) return FlashRawWrite(page, pages, At<const void>(a3));
    if (op == kOpSpareRead) return FlashSpareRead(page, pages, At<void>(a3));
    std::array<uint8_t, PO_FLASH_OPERATION_BYTES> P{};
    // P carries the arguments to the port and its answer back, so a case fills it before the call
    // and reads it afterwards.
    const auto operation = [&](uint32_t code) { return m_pPort->FlashOperation(code, P.data()) == 0; };
    switch (op) {
    case kOpFormat: StoreLE32(P.data(), static_cast<uint32_t>(a1)); return operation(op) ? QV_ERR_NONE : QV_ERR_FAILED;
    case kOpStatus: {
        auto* first = At<uint32_t>(a1);
        auto* second = At<uint32_t>(a2);
        if (first == nullptr || second == nullptr) return QV_ERR_BAD_PARAMETER;
        if (!operation(op)) return QV_ERR_FAILED;
        *first = LoadLE32(P.data());
        *second = LoadLE32(P.data() + 4);
        return QV_ERR_NONE;
    }
    case kOpWriteBlocks:
    case kOpReadBlocks: {
        const uint32_t address = page;
        auto* data = At<uint8_t>(a3);
        // Tested on the full a1, not on the shortened page: on a 64-bit host a value above 32 bits
        // is refused here instead of being cut to an address that looks valid.
        if (a1 < kCalibrationFirst || a1 > kCalibrationLast) return QV_ERR_FAILED;
        if (data == nullptr && pages > 0) return QV_ERR_BAD_PARAMETER;
        const uint32_t mode = kCalibrationMode | (op == kOpWriteBlocks ? kModeWrite : 0);
        // The size of the transfer in bytes; the port receives its address, not its value.
        uint32_t size = pages * PO_FLASH_PAGE_BYTES;
        if (m_pPort->OpenFlashMemory(mode, &size, kOpenAnyLength, 0) != 0) {
            m_pPort->CloseFlashMemory();
            return QV_ERR_FAILED;
        }
        // From a byte address to a page within the area: 0xE1000 gives 0x1000 / 2048 = page 2. An
        // address inside a page is rounded down to the start of that page.
        const uint32_t firstPage = (address - kCalibrationFirst) / PO_FLASH_PAGE_BYTES;
        QV_ERROR result = QV_ERR_NONE;
        for (uint32_t i = 0; i < pages; ++i) {
            uint8_t* bytes = data + size_t{i} * PO_FLASH_PAGE_BYTES;
            // The second argument is a length in bytes here, whereas for the oldest families it is
            // a number of blocks; the first is a page number, not a byte address.
            const int32_t r = op == kOpWriteBlocks
                                  ? m_pPort->WriteFlashMemoryBlocks(firstPage + i, PO_FLASH_PAGE_BYTES, bytes)
                                  : m_pPort->ReadFlashMemoryBlocks(firstPage + i, PO_FLASH_PAGE_BYTES, bytes);
            if (op == kOpWriteBlocks ? r != PO_ERR_NONE : !BlockRead(r)) result = QV_ERR_FAILED;
        }
        m_pPort->CloseFlashMemory();
        return result;
    }
    case kOpErase: return operation(op) ? QV_ERR_NONE : QV_ERR_FAILED;
    case kOpList: {
        auto* entries = At<uint8_t>(a1);
        auto* count = At<uint32_t>(a2);
        if (entries == nullptr || count == nullptr) return QV_ERR_BAD_PARAMETER;
        const uint32_t capacityEntries = *count;
        uint32_t n = 0;
        // Drops the entry when the list is full, so n cannot pass the capacity the caller gave,
        // even if that is 0.
        const auto put = [&](uint32_t type, uint32_t blocks) {
            if (n < capacityEntries) PutEntry(entries, n++, type, 0, blocks, PO_FLASH_PAGE_BYTES);
        };
        put(flash::kTypeReservedArea, kEntryPages);
        put(flash::kTypeSettings, kEntryPages);
        // The order matters: the answer in P is examined only if the status call succeeded. Its
        // first word tells whether there is calibration data, the second gives the length in
        // bytes, so 131072 is listed as 64 pages.
        if (operation(kOpStatus) && LoadLE32(P.data()) != 0)
            put(flash::kTypeCalibration, LoadLE32(P.data() + 4) / PO_FLASH_PAGE_BYTES);
        *count = n;
        return QV_ERR_NONE;
    }
    // Just the lowest byte of a1 is passed on: 0x1FF arrives as 0xFF.
    case kOpByte: P[0] = static_cast<uint8_t>(a1); return operation(op) ? QV_ERR_NONE : QV_ERR_FAILED;
    default:
        // Other operations go to the port under their own number with four 32-bit words. Each
        // argument is cut to its low 32 bits, so this route suits numbers, not pointers of a
        // 64-bit host.
        StoreLE32(P.data(), static_cast<uint32_t>(a1));
        StoreLE32(P.data() + 4, static_cast<uint32_t>(a2));
        StoreLE32(P.data() + 8, static_cast<uint32_t>(a3));
        StoreLE32(P.data() + 12, static_cast<uint32_t>(a4));
        return operation(op) ? QV_ERR_NONE : QV_ERR_FAILED;
    }
}

// Besides the usual results this returns the port's own codes 5001 and 5002, so a caller can tell
// data with a warning or an error from pages that were not read. A non-zero result therefore does
// not mean the buffer is empty.
uint32_t COrvCamera::FlashRawRead(uint32_t page, uint32_t count, void* data) {
    if (m_pPort == nullptr) return QV_ERR_FAILED;
    if (data == nullptr && count > 0) return QV_ERR_BAD_PARAMETER;
    uint32_t size = count * PO_FLASH_PAGE_BYTES;
    if (m_pPort->OpenFlashMemory(kRawMode, &size, kOpenAnyLength, 0) != 0) return QV_ERR_FAILED;
    // Collected over the whole run instead of stopping at the first bad page, so the good pages
    // after it still reach the buffer. Results of 5001, none and 5002 for three pages come back as
    // 5002.
    bool failed = false, error = false, warning = false;
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = m_pPort->ReadFlashMemoryBlocks(page + i, PO_FLASH_PAGE_BYTES,
                                                         static_cast<uint8_t*>(data) + size_t{i} * PO_FLASH_PAGE_BYTES);
        if (r == kBlockError)
            error = true;
        else if (r == kBlockWarning)
            warning = true;
        else if (r != PO_ERR_NONE)
            failed = true;
    }
    m_pPort->CloseFlashMemory();
    // A page that failed outright outweighs one read with an error, which outweighs a warning.
    if (failed) return QV_ERR_FAILED;
    if (error) return kBlockError;
    if (warning) return kBlockWarning;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::FlashRawWrite(uint32_t page, uint32_t count, const void* data) {
    if (m_pPort == nullptr) return QV_ERR_FAILED;
    if (data == nullptr && count > 0) return QV_ERR_BAD_PARAMETER;
    uint32_t size = count * PO_FLASH_PAGE_BYTES;
    if (m_pPort->OpenFlashMemory(kRawMode | kModeWrite, &size, kOpenAnyLength, 0) != 0) return QV_ERR_FAILED;
    QV_ERROR result = QV_ERR_NONE;
    // Goes on after a failed page, so an error means that at least one page was not written, not
    // that writing stopped there.
    for (uint32_t i = 0; i < count; ++i) {
        auto* bytes = const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) + size_t{i} * PO_FLASH_PAGE_BYTES;
        if (m_pPort->WriteFlashMemoryBlocks(page + i, PO_FLASH_PAGE_BYTES, bytes) != PO_ERR_NONE)
            result = QV_ERR_FAILED;
    }
    m_pPort->CloseFlashMemory();
    return result;
}

// Reads 64 bytes for each page, packed one after another: pages 10 to 12 land at bytes 0, 64 and
// 128 of the buffer. Unlike the raw read it stops at the first page that fails and leaves the rest
// of the buffer as it was.
QV_ERROR COrvCamera::FlashSpareRead(uint32_t page, uint32_t count, void* data) {
    if (m_pPort == nullptr) return QV_ERR_FAILED;
    if (data == nullptr && count > 0) return QV_ERR_BAD_PARAMETER;
    uint32_t size = count * kSpareBytes;
    if (m_pPort->OpenFlashMemory(kSpareMode, &size, kOpenAnyLength, 0) != 0) return QV_ERR_FAILED;
    QV_ERROR result = QV_ERR_NONE;
    for (uint32_t i = 0; i < count; ++i) {
        if (!BlockRead(m_pPort->ReadFlashMemoryBlocks(page + i, kSpareBytes,
                                                      static_cast<uint8_t*>(data) + size_t{i} * kSpareBytes))) {
            result = QV_ERR_FAILED;
            break;
        }
    }
    m_pPort->CloseFlashMemory();
    return result;
}

// ---- The PCI-X board -----------------------------------------------------------

QV_ERROR COrvCamera::FlashMemoryOperationPCX(uint32_t op, uintptr_t a1, uintptr_t a2) {
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    // Sent to the port with each operation and holding its answer for the status call, whose two
    // words are taken from the front.
    std::array<uint8_t, kPcxBlockBytes> B{};
    switch (op) {
    case kOpFormat:
    case kOpErase: return m_pPort->FlashOperation(op, B.data()) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
    case kOpStatus: {
        auto* first = At<uint32_t>(a1);
        auto* second = At<uint32_t>(a2);
        if (first == nullptr || second == nullptr) return QV_ERR_BAD_PARAMETER;
        if (m_pPort->FlashOperation(op, B.data()) != 0) return QV_ERR_FAILED;
        *first = LoadLE32(B.data());
        *second = LoadLE32(B.data() + 4);
        return QV_ERR_NONE;
    }
    // Operations the board does not have count as done. The caller's outputs are not touched, so a
    // success here does not mean they were filled.
    default: return QV_ERR_NONE;
    }
}

// One port read fills the whole structure. There is no directory to walk and no open or close
// around it, and m_Settings is left alone.
QV_ERROR COrvCamera::ReadPCXSettingsFromFlash(_CAMERA_SETTINGS* record) {
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    return m_pPort->ReadData(record, sizeof(_CAMERA_SETTINGS), 0) == 0 ? QV_ERR_NONE : QV_ERR_PORT;
}

// ---- Every generation -----------------------------------------------------------

QV_ERROR COrvCamera::FlashMemoryOperation(uint32_t op, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4) {
    // Sorts by family and passes the call on. The port is tested first because the three routes
    // use it without a test of their own. The flash flag matters to the oldest families alone; a4
    // reaches just the binary-protocol route.
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    if (IsBinaryProtocol(group)) return FlashMemoryOperationJ(op, a1, a2, a3, a4);
    if (group == ModelGroup::PciX) return FlashMemoryOperationPCX(op, a1, a2);
    if (IsTextProtocol(group) || m_Id.m_bHasFlash == 0) return QV_ERR_NOT_SUPPORTED;
    return FlashMemoryOperationOld(op, a1, a2, a3);
}

QV_ERROR COrvCamera::WriteUserDataToFlash(uint32_t area, uint32_t id, uint32_t length, const void* data) {
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (IsTextProtocol(group)) return QV_ERR_NOT_SUPPORTED;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    if (data == nullptr && length > 0) return QV_ERR_BAD_PARAMETER;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (IsBinaryProtocol(group)) {
        // The area picks the mode word and first page on this route; the oldest families further
        // down ignore it and go by the id.
        const UserArea where = UserAreaOf(area, id);
        uint32_t size = length;
        if (m_pPort->OpenFlashMemory(where.mode | kModeWrite, &size, kOpenAnyLength, 0) != 0) {
            m_pPort->CloseFlashMemory();
            return QV_ERR_FAILED;
        }
        QV_ERROR result = QV_ERR_NONE;
        std::array<uint8_t, PO_FLASH_PAGE_BYTES> page{};
        // Page by page, with the last one short: 5000 bytes go out as 2048, 2048 and 904, on three
        // pages in a row. A length of 0 opens and closes the area without writing a page.
        for (uint32_t done = 0, i = 0; done < length; done += PO_FLASH_PAGE_BYTES, ++i) {
            const uint32_t n = std::min<uint32_t>(length - done, PO_FLASH_PAGE_BYTES);
            page.fill(0);
            std::memcpy(page.data(), bytes + done, n);
            if (m_pPort->WriteFlashMemoryBlocks(where.firstPage + i, n, page.data()) != PO_ERR_NONE)
                result = QV_ERR_FAILED;
        }
        m_pPort->CloseFlashMemory();
        return result;
    }
    if (m_Id.m_bHasFlash == 0) return QV_ERR_NOT_SUPPORTED;
    const PortLock lock(m_pPort);
    if (!lock.Held() || OpenFlashMemory() == 0) return QV_ERR_PORT;
    uint32_t address = 0;
    // The block count comes from the same BlocksFor that WriteOldFlashRecord uses, so the room
    // checked is the room written. Existing data under this id is replaced; a new id is added at
    // the end of the chain.
    QV_ERROR result = PlaceOldFlashRecord(flash::kTypeUserData, id, flash::BlocksFor(length), address);
    if (result == QV_ERR_NONE && !WriteOldFlashRecord(address, flash::kTypeUserData, id, bytes, length))
        result = QV_ERR_FAILED;
    m_pPort->CloseFlashMemory();
    return result;
}

QV_ERROR COrvCamera::ReadUserDataFromFlash(uint32_t area, uint32_t id, uint32_t* length, void* data) {
    const ModelGroup group = m_Sensor.m_Traits.group;
    if (IsTextProtocol(group)) return QV_ERR_NOT_SUPPORTED;
    if (length == nullptr) return QV_ERR_BAD_PARAMETER;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    // With a buffer, *length is what it holds.
    if (data != nullptr && *length == 0) return QV_ERR_BAD_PARAMETER;
    // Kept aside because *length is overwritten with the stored size before the copy, which still
    // needs the limit of the buffer.
    const uint32_t room = *length;
    auto* out = static_cast<uint8_t*>(data);
    if (IsBinaryProtocol(group)) {
        const UserArea where = UserAreaOf(area, id);
        uint32_t size = 0;
        if (m_pPort->OpenFlashMemory(where.mode, &size, kOpenAnyLength, 0) != 0 && size != 0) {
            m_pPort->CloseFlashMemory();
            return QV_ERR_FAILED;
        }
        // The open is expected to put the stored length into size. Where it stays 0, area 1 and
        // the first reserved selector fall back on the length the caller asked for; other ids
        // count as having no data.
        if (size == 0) {
            if (area != kUserArea && id != kReserved1Selector) {
                m_pPort->CloseFlashMemory();
                return QV_ERR_FAILED;
            }
            size = room;
        }
        *length = size;
        if (out != nullptr) {
            // The caller learns the stored size even if the buffer is smaller. With 3000 bytes
            // stored and room for 2500, *length becomes 3000 and 2500 bytes are copied, 2048 from
            // the first page and 452 from the second.
            const uint32_t copy = std::min(size, room);
            // The port reads whole pages, while the caller's buffer may end in the middle of one,
            // so the data passes through this page.
            std::array<uint8_t, PO_FLASH_PAGE_BYTES> page{};
            for (uint32_t done = 0, i = 0; done < copy; done += PO_FLASH_PAGE_BYTES, ++i) {
                page.fill(0);
                m_pPort->ReadFlashMemoryBlocks(where.firstPage + i, PO_FLASH_PAGE_BYTES, page.data());
                std::memcpy(out + done, page.data(), std::min<uint32_t>(copy - done, PO_FLASH_PAGE_BYTES));
            }
        }
        m_pPort->CloseFlashMemory();
        return QV_ERR_NONE;
    }
    if (group == ModelGroup::PciX) {
        // The board has one block of user data, reached through area 0 or through the first
        // reserved selector in any area. A call without a buffer, to ask for the length, is
        // refused here.
        if (area != 0 && id != kReserved1Selector) return QV_ERR_NOT_SUPPORTED;
        if (out == nullptr) return QV_ERR_BAD_PARAMETER;
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        return m_pPort->FlashOperation(kOpReadUserData, out) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
    }
    if (m_Id.m_bHasFlash == 0) return QV_ERR_NOT_SUPPORTED;
    const PortLock lock(m_pPort);
    if (!lock.Held() || OpenFlashMemory() == 0) return QV_ERR_PORT;
    const auto read = [this](uint32_t a, Block& b) { return ReadOldFlashBlock(a, b.data()); };
    const flash::WalkResult at =
        flash::Walk(read, OldFlashCapacity(), flash::HeaderReads::Readers,
                    [&](uint32_t, const Header& h) { return h.type == flash::kTypeUserData && h.id == id; });
    QV_ERROR result = QV_ERR_NONE;
    if (at.end != flash::WalkEnd::Found) {
        result = QV_ERR_BAD_STORED_DATA;
    } else if (out == nullptr) {
        *length = at.header.length;
    } else {
        // What the record holds, no more than its blocks, no more than the buffer.
        const uint64_t held = uint64_t{at.header.blocks} * flash::kBlockBytes - flash::kHeaderBytes;
        // The smallest of three limits. With room for 1000 bytes and a length of 700 in a record
        // of one block, the block is what counts: 512 less the header.
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({room, at.header.length, held}));
        std::memcpy(out, at.block.data() + flash::kHeaderBytes, std::min(n, flash::kHeaderData));
        uint32_t done = std::min(n, flash::kHeaderData);
        for (uint32_t i = 1; done < n && result == QV_ERR_NONE; ++i) {
            const uint32_t address = at.address + i * flash::kBlockBytes;
            Block b{};
            bool blank = true;
            // The read's result is not what decides: the buffer is cleared first, and the block
            // counts as read once it holds a byte other than 0. After three blank attempts the
            // transfer ends with QV_ERR_PORT, and the caller's buffer keeps the part copied so
            // far.
            for (uint32_t attempt = 1; attempt <= kUserDataRetries && blank; ++attempt) {
                b.fill(0);
                ReadOldFlashBlock(address, b.data());
                blank = std::all_of(b.begin(), b.end(), [](uint8_t v) { return v == 0; });
                if (blank)
                    std::fprintf(stderr, "ERR: ReadFlashMemoryBlock (Address:%d Attempt %d)\n",
                                 static_cast<int>(address), static_cast<int>(attempt));
            }
            if (blank) {
                result = QV_ERR_PORT;
                break;
            }
            const uint32_t count = std::min(n - done, flash::kBlockBytes);
            std::memcpy(out + done, b.data(), count);
            done += count;
        }
    }
    m_pPort->CloseFlashMemory();
    return result;
}

QV_ERROR COrvCamera::WriteSettingsToFlash(const _CAMERA_SETTINGS* record) {
    const ModelGroup group = m_Sensor.m_Traits.group;
    // Decided before the record is looked at, so these cameras accept a null record.
    if (IsBinaryProtocol(group)) {
        if (m_pPort == nullptr) return QV_ERR_PORT;
        // The camera stores the configuration it runs; the record is not sent.
        return m_pPort->FlashOperation(kOpSaveSettings, nullptr) == 0 ? QV_ERR_NONE : QV_ERR_FAILED;
    }
    // Reports success although nothing is stored, so a caller can save settings without asking for
    // the family first.
    if (IsTextProtocol(group) || group == ModelGroup::PciX) return QV_ERR_NONE;
    if (m_Id.m_bHasFlash == 0) return QV_ERR_NOT_SUPPORTED;
    if (record == nullptr) return QV_ERR_BAD_PARAMETER;
    if (m_pPort == nullptr) return QV_ERR_PORT;
    const PortLock lock(m_pPort);
    if (!lock.Held() || OpenFlashMemory() == 0) return QV_ERR_PORT;
    // Settings stored already stay as they are: the flash wears with every write.
    _CAMERA_SETTINGS stored{};
    QV_ERROR result = QV_ERR_NONE;
    // Writes if no settings could be read or if they differ. The comparison covers the bytes of
    // the whole structure, padding included; stored starts out as zeros, so what a shorter stored
    // record lacks is compared as 0. Reading and writing share the one open above.
    if (ReadOldFlashSettings(stored) != QV_ERR_NONE || std::memcmp(&stored, record, sizeof stored) != 0) {
        uint32_t address = 0;
        result = PlaceOldFlashRecord(flash::kTypeSettings, 0, kSettingsBlocks, address);
        if (result == QV_ERR_NONE &&
            !WriteOldFlashRecord(address, flash::kTypeSettings, 0, reinterpret_cast<const uint8_t*>(record),
                                 sizeof(_CAMERA_SETTINGS)))
            result = QV_ERR_FAILED;
    }
    m_pPort->CloseFlashMemory();
    return result;
}
