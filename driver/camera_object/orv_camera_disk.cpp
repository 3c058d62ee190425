// The recorder disk's operations (QvConfigureSataSteps), its copies between
// camera memory and the disk, the step program's status and reset, the write
// mode, recording to the disk, the listing of the disk's file system, and the
// disk's speed class and transfer trace. The storage-area reads are in
// orv_camera_disk_storage.cpp.
//
// A copy is started under the port lock and then watched without it: the
// camera's counter (QVP_SSD_PROGRESS, in KiB) is read every 10 ms and handed
// to the caller's callback on the caller's thread. A counter that stands still
// for the no-progress wait ends the copy with QV_ERR_TIMEOUT, so a camera that
// stops answering never holds its caller for ever.
//
// Legend: M a camera memory address; A a disk address; F a frame's size; n the
// frames copied; U the copy's length in KiB.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "camera/camera_parameters.h"
#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/ssd_speed.h"
#include "camera/step_program.h"
#include "driver/camera_object/disk_waits.h"
#include "driver/camera_object/gev_fs.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/driver_log.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace disk {
namespace {
// Atomic because a copy may read the waits on one thread while SetDiskWaitsForTests changes them
// on another.
std::atomic<uint32_t> g_noProgressMs{kNoProgressMs};
std::atomic<uint32_t> g_refreshMs{kRefreshMs};
}  // namespace

// The two values are loaded one after the other, so a change made in between can give one old and
// one new wait.
DiskWaits CurrentDiskWaits() { return {.noProgressMs = g_noProgressMs, .refreshMs = g_refreshMs}; }

// A zero puts that wait back to its default, so a call with 0, 0 undoes an earlier change of both.
void SetDiskWaitsForTests(uint32_t noProgressMs, uint32_t refreshMs) {
    g_noProgressMs = noProgressMs != 0 ? noProgressMs : kNoProgressMs;
    g_refreshMs = refreshMs != 0 ? refreshMs : kRefreshMs;
}

}  // namespace disk

namespace {

using namespace disk;

constexpr uint32_t kProgressPollMs = 10;
constexpr uint32_t kCopySettleMs = 100;  // after the counter reached the end, before the area closes
constexpr uint32_t kTraceFromDisk = 5;   // the trace request of a transfer

// Camera parameters of the disk without a driver id.
constexpr uint32_t kParamDiskWindow = 130;  // where the camera records to, in KiB
// In KiB a 32-bit word reaches just under 4 TiB, where a byte count would end at 4 GiB.
constexpr uint32_t kParamDiskSize = 131;    // how much of the disk it may fill, in KiB
constexpr uint32_t kParamDiskSegment = 119;
constexpr uint32_t kSegmentValid = 0x8000;  // marks parameter 119's segment id as given
// The segment item of a copy to the disk goes with flash operation 11.
constexpr uint32_t kFlashSegmentItem = 11;
// Byte offsets in the item. The high address word comes first here, unlike the low-then-high order
// of the start address parameters.
constexpr size_t kItemAddressHigh = 0, kItemAddressLow = 4, kItemSegment = 8;

// The write mode word (camera parameter 129, port parameter QVP_DISK_WRITE_CFG).
constexpr uint32_t kWriteModeWords[] = {0, 0x80000000u, 0x40000000u, 0x8000};  // by mode 1, 2, 3
// The word's fields do not overlap: value in bits 0-13, option in bit 14, mode 3 in bit 15,
// segment in bits 16-29, mode 2 in bit 30, mode 1 in bit 31. That is why SetDiskWriteMode can add
// them up. A new field must keep to this.
constexpr uint32_t kWriteModeBit1 = 0x80000000u, kWriteModeBit2 = 0x40000000u;
constexpr uint32_t kWriteOptionBit = 0x4000;
constexpr uint32_t kWriteValueMask = 0x3FFF;
constexpr int kWriteSegmentShift = 16;
constexpr uint32_t kWriteSegmentMask = 0x3FFF;  // bits 16-29

// The step program's status and reset blocks.
constexpr uint32_t kLastFwOldSteps = 150;  // up to here the camera knows the 44-byte steps
// Positions within nFlags, counted from the low byte. Flags of 0x020005FF mean step 2 executing, 5
// steps, and no step in byte 0.
constexpr int kFlagsStepCountByte = 1, kFlagsExecutingByte = 3;
constexpr uint8_t kNoStep = 0xFF;
constexpr uint32_t kStatusBusyBit = 0x1;
constexpr int kStatusStateShift = 16;
// The camera states in which the executed-step count is taken as it stands.
constexpr uint32_t kStateRecording = 3, kStateTriggered = 4, kStateDiskSaving = 8;

// Operation 1 on cameras that keep their pipeline words: the live buffer and the memory are fixed.
constexpr uint64_t kFixedLiveBufferBytes = 0x1EF0000;
constexpr uint64_t kFixedMemoryBytes = 0x1FC000000;

// Camera information item of the disk's rate.
constexpr uint32_t kInfoDiskRate = 34;
constexpr uint32_t kDebugDisk = 2048;  // the disk's debug requests, 1024 bytes each way
constexpr size_t kDebugDiskBytes = 1024;
constexpr uint32_t kDiskIdentify = 1;

// A listed recording is recorded to the disk in mode 5, once, with sync-in 8.
constexpr uint32_t kListedProp = 5, kListedRecMode = 1, kListedSyncIn = 8;

// The operations that work without a record.
bool NeedsRecord(uint32_t op) { return op != kOpResetSteps; }

// The copy's length in KiB, or false when it does not fit the camera's word.
bool CopyUnits(const CopyRecord& copy, uint32_t& units) {
    // Both frame numbers are unsigned, so a last frame before the first would wrap to a huge count
    // instead of a negative one.
    if (copy.lastFrame < copy.firstFrame) return false;
    // Widened before the 1 is added: frames 0 to 0xFFFFFFFF then give 2^32 frames, not 0.
    const uint64_t frames = uint64_t{copy.lastFrame} - copy.firstFrame + 1;
    const uint64_t kib = ((frames * copy.frameBytes + kCopyRounding) & ~kCopyGranule) >> kKiBShift;
    // The camera counts in a 32-bit word, so a copy of 4 TiB or more is refused. Cut to 32 bits it
    // would look like a short copy and end too early.
    if (kib > UINT32_MAX) return false;
    units = static_cast<uint32_t>(kib);
    return true;
}

// The mode word of a copy: the memory address in its high half.
uint32_t CopyMode(uint32_t memAddress, uint32_t copyMode) {
    // The address bits below kMemoryAddressShift are lost, so M must be a multiple of that step.
    // copyMode must stay within the low 16 bits, or it would change the address.
    return ((memAddress >> kMemoryAddressShift) << 16) | copyMode;
}

// -1 keeps "no step" apart from step 0, which is a valid index.
int32_t FlagByte(uint32_t flags, int byte) {
    const uint8_t value = static_cast<uint8_t>(flags >> (8 * byte));
    return value == kNoStep ? -1 : value;
}

}  // namespace

// ---- The operations

QV_ERROR COrvCamera::ConfigureSataDisk(uint32_t op, void* record, QvProgressCallback callback, void* context) {
    // Numbers inside the range that have no case still end in the default branch with the same
    // error.
    if (op < kOpInfo || op > kOpList) return QV_ERR_BAD_PARAMETER;
    // The two write mode operations are let through on any camera, as they only set or read camera
    // parameters.
    if (op != kOpWriteMode && op != kOpReadWriteMode && !View().RunsRecorderDisk()) return QV_ERR_NOT_SUPPORTED;
    // A null test is all that can be done here, since no size comes with the record. The caller
    // must provide the full record that belongs to op.
    if (NeedsRecord(op) && record == nullptr) return QV_ERR_BAD_PARAMETER;
    // context has three uses: the recording's index as a number, the pointer to the listing's
    // count, or the value handed back to the callback. The index is clamped before it is narrowed,
    // because 0x100000002 would otherwise turn into recording 2. A clamped index equals
    // kRecordingsMost, which the recording methods refuse.
    const auto index = reinterpret_cast<uintptr_t>(context);
    const uint32_t k = index < kRecordingsMost ? static_cast<uint32_t>(index) : kRecordingsMost;
    switch (op) {
    case kOpInfo: return DiskInfo(record);
    case kOpStepProgram: return DiskStepProgram(record);
    case kOpConfiguration: return DiskConfiguration(record);
    case kOpStepTable: return DiskStepTable(record);
    case kOpRecording: return DiskRecording(k, record);
    case kOpRecordingItem: return DiskRecordingItem(k, record);
    case kOpRecordingEx: return DiskRecordingEx(k, record);
    case kOpList: return DiskListing(static_cast<_CAMERA_SETTINGS*>(record), static_cast<uint32_t*>(context));
    case kOpDiskToMemory:
    case kOpMemoryToDisk: {
        // A local copy fixes the parameters for the whole transfer and makes no demand on the
        // alignment of the caller's record.
        CopyRecord copy{};
        memcpy(&copy, record, sizeof copy);
        return op == kOpDiskToMemory ? CopyFromDisk(copy, callback, context) : CopyToDisk(copy, callback, context);
    }
    case kOpStepStatus: {
        StepStatusRecord status{};
        const QV_ERROR result = DiskStepStatus(status);
        // The record is written only on success, so after an error the caller still has its old
        // content.
        if (result == QV_ERR_NONE) memcpy(record, &status, sizeof status);
        return result;
    }
    case kOpResetSteps: return ResetDiskSteps();
    case kOpWriteMode: {
        WriteModeRecord mode{};
        memcpy(&mode, record, sizeof mode);
        return SetDiskWriteMode(mode);
    }
    case kOpReadWriteMode: {
        WriteModeAnswer mode{};
        const QV_ERROR result = ReadDiskWriteMode(mode);
        if (result == QV_ERR_NONE) memcpy(record, &mode, sizeof mode);
        return result;
    }
    case kOpRecordToDisk: {
        RecordToDiskRecord recording{};
        memcpy(&recording, record, sizeof recording);
        return RecordToDisk(recording);
    }
    default: return QV_ERR_BAD_PARAMETER;
    }
}

QV_ERROR COrvCamera::DiskInfo(void* record) {
    InfoRecord info{};
    info.deviceStart = 0;
    info.userOrigin = kSsdUserOrigin;
    // The disk size comes in two 32-bit halves; a high word of 1 and a low word of 0 mean 4 GiB.
    info.diskBytes = uint64_t{m_Id.m_nDiskSizeHigh} << 32 | m_Id.m_nDiskSizeLow;
    const bool fixed = View().PipelineInCamera();
    info.liveBufferBytes = fixed ? kFixedLiveBufferBytes : ComputeLiveBufSize();
    info.memoryBytes = fixed ? kFixedMemoryBytes : m_Sensor.m_nMemSize;
    memcpy(record, &info, sizeof info);
    return QV_ERR_NONE;
}

// ---- Copies

QV_ERROR COrvCamera::CopyFromDisk(const CopyRecord& copy, QvProgressCallback callback, void* context) {
    uint32_t units = 0;
    if (!CopyUnits(copy, units)) return QV_ERR_BAD_PARAMETER;
    if (m_Id.m_nInterface == kInterfaceFlashPlayer) {
        // The player positions itself instead of copying.
        const uint64_t device = copy.diskAddress + kSsdUserOrigin;
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        // Only the address matters in this call: the buffer is null and the length 0. No area is
        // opened and no blocks move, so there is nothing to watch and the callback is not called.
        m_pPort->ReadMemory(QV_MEM_DISK_SEEK, static_cast<uint32_t>(device), static_cast<uint32_t>(device >> 32),
                            nullptr, 0);
        return QV_ERR_NONE;
    }
    // After a listing the disk's own addresses are in use.
    const uint64_t origin = m_Disk.m_bDiskListed != 0 ? 0 : kSsdUserOrigin;
    // The window is given in whole KiB, so the part of the address below 1024 bytes is dropped.
    uint32_t window = static_cast<uint32_t>((copy.diskAddress + origin) >> kKiBShift);
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        if (m_pPort->OpenFlashMemory(CopyMode(copy.memAddress, kOpenCopyFromDisk), &window, 0, 0) != 0)
            return QV_ERR_PORT;
        if (m_pPort->ReadFlashMemoryBlocks(units, 0, nullptr) != 0) {
            // From the successful open onwards each way out has to close the area. Here that is
            // done on the port directly, since the lock is already held.
            m_pPort->CloseFlashMemory();
            return QV_ERR_PORT;
        }
    }
    // The inner block has released the lock by now. FinishDiskCopy takes over the open area and
    // closes it both at the end and on a timeout.
    return FinishDiskCopy(units, true, callback, context);
}

QV_ERROR COrvCamera::CopyToDisk(const CopyRecord& copy, QvProgressCallback callback, void* context) {
    uint32_t units = 0;
    if (!CopyUnits(copy, units)) return QV_ERR_BAD_PARAMETER;
    // A call without an array only rebuilds the segment table. It has to come before the search
    // below, which could otherwise hand out a segment without knowing the recordings on the disk.
    if (m_Disk.m_bSegTableLoaded == 0) GetSettingsArrayFromDisk(nullptr, nullptr, nullptr);
    const uint32_t frames = copy.lastFrame - copy.firstFrame + 1;
    const uint32_t segment = m_Disk.m_SegMgr.FindAvailableSegmentID(copy.diskAddress, frames, copy.frameBytes);
    // The target is refused before the item or the blocks are sent, so no transfer has begun at
    // this point.
    if (segment == kNoSegment) return QV_ERR_NO_RESOURCES;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    file.nDiskSegmentId = segment;
    uint32_t low = static_cast<uint32_t>(copy.diskAddress), high = static_cast<uint32_t>(copy.diskAddress >> 32);
    // Converts both halves in place. The item and the window below are built from the converted
    // values, so this must stay ahead of them.
    ConvertSSDAddress(low, high, 1);
    std::array<uint8_t, PO_FLASH_OPERATION_BYTES> item{};
    StoreLE32(&item[kItemAddressHigh], high);
    StoreLE32(&item[kItemAddressLow], low);
    StoreLE32(&item[kItemSegment], segment);
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        uint32_t latest = 0;
        // An index that cannot be read counts as 0 and does not stop the copy. The file's trigger
        // position and the camera's first-frame parameter get the same value.
        if (m_pPort->GetLatestFrameIndex(&latest) != 0) latest = 0;
        file.nTriggerPos = static_cast<int32_t>(latest);
        m_pPort->SetPortParameter(CameraParameter<QVP_1ST_FRM_IDX>(), latest);
        m_pPort->FlashOperation(kFlashSegmentItem, item.data());
        // The halves are joined before the shift so that bits of the high word move down into the
        // window: high 1 and low 0 give 0x400000 KiB.
        uint32_t window = static_cast<uint32_t>((uint64_t{high} << 32 | low) >> kKiBShift);
        if (m_pPort->OpenFlashMemory(CopyMode(copy.memAddress, kOpenCopyToDisk), &window,
                                     copy.memAddress >> kCopySizeShift, 0) != 0)
            return QV_ERR_PORT;
        if (m_pPort->WriteFlashMemoryBlocks(units, 0, nullptr) != 0) {
            m_pPort->CloseFlashMemory();
            return QV_ERR_PORT;
        }
    }
    return FinishDiskCopy(units, false, callback, context);
}

QV_ERROR COrvCamera::FinishDiskCopy(uint32_t units, bool fromDisk, QvProgressCallback callback, void* context) {
    const uint32_t stillMs = CurrentDiskWaits().noProgressMs;
    uint32_t last = 0;
    // The wait starts here, with last at 0, so a copy whose counter never leaves 0 also runs into
    // the timeout.
    uint32_t since = OS_GetTickCount();
    for (;;) {
        // DiskProgress takes the lock for one read and gives it back, which lets other threads use
        // the port during a long copy. It answers 0 when the read fails.
        const uint32_t progress = DiskProgress();
        OS_Sleep(kProgressPollMs);
        if (progress >= units) break;
        // Called after the end test, so these reports stay below units. The callback runs inside
        // the loop, and a slow one delays the next look at the counter.
        if (callback != nullptr) callback(context, progress, units);
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms.
        const uint32_t now = OS_GetTickCount();
        // Any change restarts the wait, a step back included. If reads begin to fail at 500, the
        // fall to 0 counts as one change, then the steady 0 leads to the timeout.
        if (progress != last) {
            last = progress;
            since = now;
        } else if (now - since >= stillMs) {
            CloseDiskArea();
            return QV_ERR_TIMEOUT;
        }
    }
    OS_Sleep(kCopySettleMs);
    // The one report of units out of units, made only when the settle time is over. A caller that
    // sees it knows the copy did not time out, though the area is still open.
    if (callback != nullptr) callback(context, units, units);
    CloseDiskArea();
    if (fromDisk) PrintSSDTrace(kTraceFromDisk, kOpenCopyFromDisk);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::WriteMemoryToDisk(uint32_t diskLow, uint32_t diskHigh, uint32_t memAddress, uint32_t,
                                       uint32_t firstFrame, uint32_t lastFrame, QvProgressCallback callback,
                                       void* context) {
    if (m_Sensor.m_Traits.group != ModelGroup::Z) return QV_ERR_NOT_SUPPORTED;
    CopyRecord copy{};
    copy.memAddress = memAddress;
    copy.diskAddress = uint64_t{diskHigh} << 32 | diskLow;
    copy.firstFrame = firstFrame;
    copy.lastFrame = lastFrame;
    // The frame size comes from the current settings, so these must describe the frames that lie
    // in camera memory.
    copy.frameBytes = ComputeFrameSourceSize(&m_Settings.m_CamFile.Settings);
    return ConfigureSataDisk(kOpMemoryToDisk, &copy, callback, context);
}

QV_ERROR COrvCamera::ReadMemoryFromDisk(uint32_t memAddress, uint32_t, uint32_t diskLow, uint32_t diskHigh,
                                        uint32_t firstFrame, uint32_t lastFrame, QvProgressCallback callback,
                                        void* context) {
    if (m_Sensor.m_Traits.group != ModelGroup::Z) return QV_ERR_NOT_SUPPORTED;
    CopyRecord copy{};
    copy.memAddress = memAddress;
    copy.frameBytes = ComputeFrameSourceSize(&m_Settings.m_CamFile.Settings);
    // diskAddress here is where frame 0 lies, so the first frame's offset is added: frame 10 of 1
    // MiB frames starts 10 MiB further on. The frame number is widened first because the product
    // can pass 32 bits.
    copy.diskAddress = (uint64_t{diskHigh} << 32 | diskLow) + uint64_t{firstFrame} * copy.frameBytes;
    copy.firstFrame = firstFrame;
    copy.lastFrame = lastFrame;
    return ConfigureSataDisk(kOpDiskToMemory, &copy, callback, context);
}

// ---- The step program

QV_ERROR COrvCamera::DiskStepStatus(StepStatusRecord& status) {
    _PROGSTEPS_DATA block{};
    // Firmware 150 still gets the old magic, 151 the new one.
    block.nMagic = m_Id.m_nFirmware <= kLastFwOldSteps ? kStepsMagicV1 : kStepsMagic;
    block.nFlags = kStepsStatusRequest;
    uint32_t word = 0;
    {
        const PortLock lock(m_pPort);
        // The block is request and answer in one: the camera's flags replace the request in
        // nFlags. Without the lock the port is not touched.
        if (!lock.Held() || m_pPort->ConfigureSteps(&block) != 0) return QV_ERR_PORT;
        // An unreadable status word counts as 0, which means not busy and state 0. The step bytes
        // are already in the block and are still reported.
        if (CameraStatus(word) != QV_ERR_NONE) word = 0;
    }
    status.firstByte = FlagByte(block.nFlags, 0);
    status.executingByte = FlagByte(block.nFlags, kFlagsExecutingByte);
    // The count does not go through FlagByte, so it is never -1.
    status.stepCount = static_cast<uint8_t>(block.nFlags >> (8 * kFlagsStepCountByte));
    status.busy = static_cast<int32_t>(word & kStatusBusyBit);
    // The state is the upper half of the word: 0x00030001 is state 3 with the busy bit set.
    status.cameraState = static_cast<int32_t>(word >> kStatusStateShift);
    // Read without the lock: the counters change on their own.
    uint32_t progress = 0, blocks = 0;
    if (m_pPort->GetPortParameter(QVP_SSD_PROGRESS, &progress) != 0) progress = 0;
    if (m_pPort->GetPortParameter(QVP_PROP_WR_BLK, &blocks) != 0) blocks = 0;
    status.diskProgress = static_cast<int32_t>(progress);
    status.writeBlocks = static_cast<int32_t>(blocks);
    return QV_ERR_NONE;
}

// which 0 asks for the number of steps in the program, any other value for the number executed. A
// failed status gives 0, the same as an empty program.
uint32_t COrvCamera::GetMissionItem(int which) {
    StepStatusRecord status{};
    if (ConfigureSataDisk(kOpStepStatus, &status, nullptr, nullptr) != QV_ERR_NONE) return 0;
    if (which == 0) return static_cast<uint32_t>(status.stepCount);
    const int32_t executing = status.executingByte;
    const auto state = static_cast<uint32_t>(status.cameraState);
    const bool running = state == kStateRecording || state == kStateTriggered;
    // No step is executing. If byte 0 names none either and the camera is not recording or
    // triggered, the whole program counts as executed: 5 steps give 5. Otherwise nothing has been
    // executed yet and the answer is 0.
    if (executing == -1) return status.firstByte == -1 && !running ? static_cast<uint32_t>(status.stepCount) : 0;
    const bool counted = running || state == kStateDiskSaving;
    // The index of the executing step equals the number of steps before it. With index 2, states
    // 3, 4 and 8 give 2, as that step is still under way; in other states it is counted too,
    // giving 3.
    return static_cast<uint32_t>(counted ? executing : executing + 1);
}

QV_ERROR COrvCamera::ResetDiskSteps() {
    _PROGSTEPS_DATA block{};
    block.nMagic = kStepsMagic;
    block.nFlags = kStepsReset;
    const PortLock lock(m_pPort);
    if (!lock.Held() || m_pPort->ConfigureSteps(&block) != 0) return QV_ERR_PORT;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::EraseDisk() {
    if (m_Sensor.m_Traits.group != ModelGroup::Z) return QV_ERR_NOT_SUPPORTED;
    // Emptied before the camera is asked, so the driver's table is empty whatever the reset
    // answers.
    m_Disk.m_SegMgr.RemoveAllSegments();
    QV_ERROR result = ConfigureSataDisk(kOpResetSteps, nullptr, nullptr, nullptr);
    // This recorder's disk takes the reset twice.
    if (m_FwInfo.VariantByte() == kSsdVariantByte) result = ConfigureSataDisk(kOpResetSteps, nullptr, nullptr, nullptr);
    // Where the reset was sent twice, this is the answer to the second one.
    return result;
}

// ---- Write mode and recording to the disk

QV_ERROR COrvCamera::SetDiskWriteMode(const WriteModeRecord& mode) {
    // A mode above 3 is taken as 0 instead of reading past the table.
    uint32_t word = mode.mode < std::size(kWriteModeWords) ? kWriteModeWords[mode.mode] : 0;
    if (mode.option == 1) word += kWriteOptionBit;
    word += mode.value & kWriteValueMask;
    uint64_t address = mode.address;
    if (m_Sensor.m_Traits.group == ModelGroup::Z) {
        const _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
        const uint32_t segment = m_Disk.m_SegMgr.FindAvailableSegmentID(address, S.nFrames, S.nFrameSize);
        if (segment == kNoSegment) return QV_ERR_NO_RESOURCES;
        // Mode 1, option 1, value 5 and segment 2 make the word 0x80024005.
        word += (segment & kWriteSegmentMask) << kWriteSegmentShift;
        // Added only after the segment search, because the segment table works with addresses that
        // do not include the origin.
        address += kSsdUserOrigin;
    }
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    m_pPort->SetPortParameter(kParamDiskWindow, static_cast<uint32_t>(address >> kKiBShift));
    m_pPort->SetPortParameter(kParamDiskSize, static_cast<uint32_t>(mode.size >> kKiBShift));
    // The mode word goes last, when the window and the size for it have been sent.
    m_pPort->SetPortParameter(CameraParameter<QVP_DISK_WRITE_CFG>(), word);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::ReadDiskWriteMode(WriteModeAnswer& mode) {
    uint32_t word = 0;
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        // A word that cannot be read counts as 0 and is reported as mode 0, option 0 and value 0.
        if (m_pPort->GetPortParameter(QVP_DISK_WRITE_CFG, &word) != 0) word = 0;
    }
    // Bit 30 is tested first, so mode 2 wins if both bits are set. 0x80024005 reads back as mode
    // 1, option 1, value 5; the segment is not reported.
    mode.mode = (word & kWriteModeBit2) != 0 ? 2 : ((word & kWriteModeBit1) != 0 ? 1 : 0);
    mode.option = (word & kWriteOptionBit) != 0 ? 1 : 0;
    mode.value = word & kWriteValueMask;
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::RecordToDisk(const RecordToDiskRecord& recording) {
    _CAMERA_SETTINGS& S = m_Settings.m_CamFile.Settings;
    S.nFrames = recording.frames;
    S.nPreTrig = recording.preTrigger;
    const uint32_t segment = m_Disk.m_SegMgr.FindAvailableSegmentID(recording.address, recording.frames, S.nFrameSize);
    if (segment == kNoSegment) return QV_ERR_NO_RESOURCES;
    // The recording's start goes to the camera as a byte address in two halves, not in KiB as the
    // window of a copy does.
    const uint64_t device = recording.address + kSsdUserOrigin;
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    m_pPort->SetPortParameter(CameraParameter<QVP_STARTADDRLO>(), static_cast<uint32_t>(device));
    m_pPort->SetPortParameter(CameraParameter<QVP_STARTADDRHI>(), static_cast<uint32_t>(device >> 32));
    m_pPort->SetPortParameter(CameraParameter<QVP_FRAMES>(), recording.frames);
    m_pPort->SetPortParameter(CameraParameter<QVP_PRE_TRIG>(), recording.preTrigger);
    // Segment 3 is sent as 0x8003.
    m_pPort->SetPortParameter(kParamDiskSegment, segment | kSegmentValid);
    return QV_ERR_NONE;
}

// ---- The disk's file system

QV_ERROR COrvCamera::DiskListing(_CAMERA_SETTINGS* array, uint32_t* count) {
    if (count == nullptr) return QV_ERR_BAD_PARAMETER;
    // Cleared first and set again only at the very end. After a failed listing CopyFromDisk
    // therefore adds the user origin again.
    m_Disk.m_bDiskListed = 0;
    CGevFS fs;
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return QV_ERR_PORT;
        // The file system must be recognised before its structure is read, since the rest of the
        // method relies on that structure.
        if (!fs.IsGevFileSystem(m_pPort)) return QV_ERR_BAD_STORED_DATA;
        fs.InitFileStructure(m_pPort);
    }
    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    // On entry count is the room in the array, on return the number of entries filled. With room
    // for 3 and 10 recordings on the disk, 3 are listed.
    const uint32_t listed = std::min(*count, fs.Count());
    for (uint32_t i = 0; i < listed; ++i) {
        const GevAcquisition& a = *fs.acquisition(i);
        // Starts from the current settings, so whatever the listing does not set below has the
        // camera's present value, not the one of the recording.
        _CAMERA_SETTINGS s = file.Settings;
        s.nProp = kListedProp;
        s.nRecMode = kListedRecMode;
        s.nExposureNs = a.nExposureNs;
        s.nPeriodNs = a.nPeriodNs;
        // The steps are worked out with the current clock; the times in nanoseconds are the ones
        // stored with the recording.
        s.nExposureSteps = NS2StepsOptimal(file.nClockHz, file.nClockDivider, a.nExposureNs);
        s.nPeriodSteps = NS2StepsOptimal(file.nClockHz, file.nClockDivider, a.nPeriodNs);
        s.nRoiX = a.nRoiX;
        s.nRoiY = a.nRoiY;
        s.nRoiWidth = a.nWidth;
        s.nRoiHeight = a.nHeight;
        s.nGain = a.nGain;  // the gain class
        s.nBrocTotLen = a.nFrames;
        s.nFrames = a.nFrames;
        s.nPreTrig = a.nPreTrigger;
        s.nFirstFrameIdx = a.nFirstFrame;
        s.nDynamicNr = a.nDynamicNr;
        s.nDynamicNr2 = a.nDynamicNr2;
        s.nCamRoiWidth = a.nWidth;
        s.nCamRoiHeight = a.nHeight;
        const uint64_t data = fs.dataPointer(i);
        // This is the disk's own address, with no user origin taken off. m_bDiskListed tells
        // CopyFromDisk to use such an address as it is.
        s.nStartAddrLo = static_cast<uint32_t>(data);
        s.nStartAddrHi = static_cast<uint32_t>(data >> 32);
        s.nSyncInCfg = kListedSyncIn;
        array[i] = s;
    }
    *count = listed;
    m_Disk.m_bDiskListed = 1;
    return QV_ERR_NONE;
}

// ---- Progress, speed and trace

uint32_t COrvCamera::ComputeDiskWriteProgress(_CAMERA_SETTINGS* record) {
    if (record == nullptr || m_Sensor.m_Traits.group != ModelGroup::Z) return 0;
    if (record->nProp != 5 && record->nProp != 2) return 0;
    _CAMERA_FILE& file = m_Settings.m_CamFile;
    if (m_pPort == nullptr) return 0;
    // The total is read once and kept in the camera file for later calls. A failed read leaves it
    // at 0, so the next call tries again.
    if (file.nDiskWriteTotal == 0 && m_pPort->GetPortParameter(QVP_PROP_WR_BLK, &file.nDiskWriteTotal) != 0)
        file.nDiskWriteTotal = 0;
    // Also guards the division below.
    if (file.nDiskWriteTotal == 0) return 0;
    uint32_t progress = 0;
    if (m_pPort->GetPortParameter(QVP_SSD_PROGRESS, &progress) != 0) progress = 0;
    // Widened because progress times 100 passes 32 bits from about 43 million on. 300 of 1200
    // gives 25.
    return static_cast<uint32_t>(uint64_t{progress} * 100 / file.nDiskWriteTotal);
}

uint32_t COrvCamera::CalculateSSDSpeed() {
    SsdSpeedInput input;
    input.trMini = m_Sensor.m_Traits.trMini;
    input.variantByte = m_FwInfo.VariantByte();
    std::array<uint8_t, kSsdIdentifyBytes> identify{};
    {
        const PortLock lock(m_pPort);
        // Without the lock, or when a read fails, the class is still worked out from the model and
        // variant alone.
        if (lock.Held()) {
            uint32_t rate = 0, second = 0;
            if (m_pPort->ReadInfo(kInfoDiskRate, &rate, &second) != 0) rate = 0;
            input.rateWord = rate;
            if (!input.trMini) {
                // One block serves both ways: the request goes out in its first word and the
                // answer overwrites it. The array must hold the full kDebugDiskBytes.
                StoreLE32(identify.data(), kDiskIdentify);
                if (m_pPort->Debug(kDebugDisk, kDebugDiskBytes, identify.data()) == 0) input.identify = identify;
            }
        }
    }
    const SsdSpeed speed = SsdSpeedClass(input);
    // Without a hash the value from an earlier call stays.
    if (speed.idHash) m_Settings.m_CamFile.nSsdSpeed2 = *speed.idHash;
    return speed.bytesPerSecond;
}

void COrvCamera::PrintSSDTrace(uint32_t request, uint32_t mode) {
    // Tested before the port is used, so with tracing off a copy costs no extra request to the
    // camera.
    if (g_Log.IsLogEnabled() == QV_TRACE_OFF) return;
    std::array<uint8_t, kDebugDiskBytes> block{};
    StoreLE32(block.data(), request);
    {
        // The lock covers only the request; the text is put together and logged after its release.
        const PortLock lock(m_pPort);
        if (!lock.Held() || m_pPort->Debug(kDebugDisk, kDebugDiskBytes, block.data()) != 0) return;
    }
    // The camera's words: errors 1-4 and 8, times 5-7, sectors 9, counter 10.
    const auto word = [&](size_t i) { return static_cast<int>(LoadLE32(&block[4 * i])); };
    // mode only chooses the wording, while request is what the camera was asked. Word 8 is printed
    // right after word 4 because it is the fifth error, so the arguments are not in index order.
    g_Log.Trace(CameraId(), 1,
                mode == kOpenCopyFromDisk
                    ? "SSD: from SSD to DDR -> Errors: %d,%d,%d,%d,%d - Time:%d,%d,%d - Sectors:%d - Counter:%d"
                    : "SSD: from DDR to SSD -> Errors: %d,%d,%d,%d,%d - Time:%d,%d,%d - Sectors:%d - Counter:%d",
                word(1), word(2), word(3), word(4), word(8), word(5), word(6), word(7), word(9), word(10));
}
