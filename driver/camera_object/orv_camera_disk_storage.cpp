// The recorder disk read through the camera's storage area: the camera copies
// a window of its disk there on request, the driver then opens the area and
// reads it as memory. The step program, the camera's configuration, the step
// table and each recording's configuration and acquisition item come this way
// (operations 2, 3, 4, 7, 9 and 10), and so does the list of recordings with
// which the segment table is rebuilt.
//
// Legend: d a storage block; k a recording's index; E a recording's end
// address, which the camera keeps with its two 32-bit halves exchanged.
#include <algorithm>
#include <array>
#include <cstring>

#include "camera/clock_steps.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "camera/step_program.h"
#include "driver/camera_object/disk_waits.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/port_lock.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "platform/os_clock.h"

namespace {

using disk::kStorageBlockBytes;
using disk::kStorageReadBytes;
using StorageBytes = std::array<uint8_t, kStorageReadBytes>;

constexpr uint32_t kProgressPollMs = 10;
constexpr uint32_t kOldFormMask = 0xFF;  // the step magic's low byte tells the old form
constexpr uint32_t kTraceFromDisk = 5;   // the trace request of a transfer from the disk

// A scan of the recordings ends after this many in a row could not be read.
constexpr uint32_t kScanFailuresMost = 11;
// The recording mode (QVP_REC_MODE) of a recording in sections, whose table the disk keeps.
constexpr uint32_t kRecModeSections = 2;

bool Signed(const uint8_t* bytes, const char* signature, size_t at) {
    return memcmp(bytes + at, signature, disk::kMagicHalfBytes) == 0;
}

// Either half of the configuration record's magic.
bool HalfSigned(const uint8_t* configuration) {
    return Signed(configuration, disk::kMagicFirstHalf, 0) ||
           Signed(configuration, disk::kMagicSecondHalf, disk::kMagicHalfBytes);
}

// The header word pair of a recording's first block into the configuration
// record's start-address words: the high word to the low address word.
void StoreHeaderAddress(const uint8_t* block, uint8_t* configuration) {
    const uint32_t low = LoadLE32(block + disk::kHeaderEndAddress);
    const uint32_t high = LoadLE32(block + disk::kHeaderEndAddress + 4);
    StoreLE32(configuration + config_block::kStartAddrLo, high);
    StoreLE32(configuration + config_block::kStartAddrHi, low);
}

uint64_t RecordingEnd(const uint8_t* block) {
    const uint32_t low = LoadLE32(block + disk::kHeaderEndAddress);
    const uint32_t high = LoadLE32(block + disk::kHeaderEndAddress + 4);
    return uint64_t{low} << 32 | high;
}

// The record source word of a recording by its double-exposure code.
uint32_t RecordSource(uint32_t doubleExposure) {
    if (doubleExposure == 0) return 2;
    return doubleExposure == 1 ? 1 : 0;
}

}  // namespace

uint32_t COrvCamera::DiskProgress() {
    uint32_t progress = 0;
    const PortLock lock(m_pPort);
    if (!lock.Held() || m_pPort->GetPortParameter(QVP_SSD_PROGRESS, &progress) != 0) progress = 0;
    return progress;
}

void COrvCamera::RefreshDiskStorage(uint32_t window, uint32_t units) {
    if (m_Id.m_nInterface == kInterfaceFlashPlayer) return;  // the player's storage needs no copy
    {
        const PortLock lock(m_pPort);
        if (!lock.Held()) return;
        uint32_t argument = window;
        if (m_pPort->OpenFlashMemory(disk::kOpenCopyFromDisk, &argument, 0, 0) != 0) return;
        m_pPort->ReadFlashMemoryBlocks(units, 0, nullptr);
    }
    const uint32_t start = OS_GetTickCount();
    const uint32_t waitMs = disk::CurrentDiskWaits().refreshMs;
    while (DiskProgress() < units && OS_GetTickCount() - start < waitMs) OS_Sleep(kProgressPollMs);
    CloseDiskArea();
    PrintSSDTrace(kTraceFromDisk, disk::kOpenCopyFromDisk);
}

void COrvCamera::CloseDiskArea() {
    const PortLock lock(m_pPort);
    if (lock.Held()) m_pPort->CloseFlashMemory();
}

QV_ERROR COrvCamera::ReadDiskStorage(const disk::StorageRead& read, std::span<uint8_t, kStorageReadBytes> out) {
    if (read.refresh) RefreshDiskStorage(read.window, read.units);
    const uint32_t block = read.block;
    const PortLock lock(m_pPort);
    if (!lock.Held()) return QV_ERR_PORT;
    if (m_pPort->OpenFlashMemory(disk::kOpenStorage, nullptr, 0, 0) != 0) return QV_ERR_BAD_STORED_DATA;
    QV_ERROR result = QV_ERR_NONE;
    if (read.checkInfo) {
        std::array<uint8_t, disk::kInfoReadBytes> info{};
        if (m_pPort->ReadMemory(QV_MEM_STORAGE, disk::kInfoBlock * kStorageBlockBytes, 0, info.data(),
                                disk::kInfoReadBytes) != 0)
            result = QV_ERR_PORT;
        else if (!Signed(info.data(), disk::kInfoSignature, disk::kInfoSignatureAt) &&
                 !Signed(info.data(), disk::kInfoSignature2, disk::kInfoSignature2At))
            result = QV_ERR_BAD_STORED_DATA;
    }
    if (result == QV_ERR_NONE) {
        // The player keeps its storage area in its own units.
        const uint32_t offset = m_Id.m_nInterface == kInterfaceFlashPlayer ? block / 2 : block * kStorageBlockBytes;
        if (m_pPort->ReadMemory(QV_MEM_STORAGE, offset, 0, out.data(), kStorageReadBytes) != 0) result = QV_ERR_PORT;
    }
    m_pPort->CloseFlashMemory();
    return result;
}

// ---- Window 0: the step program, the camera's configuration, the step table

QV_ERROR COrvCamera::DiskStepProgram(void* record) {
    StorageBytes bytes{};
    const QV_ERROR read = ReadDiskStorage(disk::WindowZeroBlock(disk::kStepProgramBlock), bytes);
    if (read != QV_ERR_NONE) return read;
    const uint32_t magic = LoadLE32(bytes.data());
    if ((magic & kStepsMagicMask) != (kStepsMagic & kStepsMagicMask)) return QV_ERR_BAD_STORED_DATA;
    _PROGSTEPS_DATA block{};
    if ((magic & kOldFormMask) == kStepsMagicV1Form) {
        _PROGSTEPS_DATA_V1 old{};
        memcpy(&old, bytes.data(), sizeof old);
        OldStepsToNewSteps(&block, &old);
    } else {
        memcpy(&block, bytes.data(), sizeof block);
    }
    _ACQSTEP_CFG program{};
    memcpy(&program, record, sizeof program);
    ConvertStepStruct(&block, &program);
    memcpy(record, &program, sizeof program);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::DiskConfiguration(void* record) {
    StorageBytes bytes{};
    const QV_ERROR read = ReadDiskStorage(disk::WindowZeroBlock(disk::kConfigurationBlock), bytes);
    if (read != QV_ERR_NONE) return read;
    const _CAMERA_SETTINGS settings =
        ConvertConfigStruct(std::span<const uint8_t, config_block::kBytes>(bytes.data(), config_block::kBytes));
    memcpy(record, &settings, sizeof settings);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::DiskStepTable(void* record) {
    StorageBytes bytes{};
    const QV_ERROR read = ReadDiskStorage(disk::WindowZeroBlock(disk::kStepTableBlock), bytes);
    if (read != QV_ERR_NONE) return read;
    disk::StepTableRecord table{};
    table.count = disk::kStepTableEntries;
    memcpy(table.entries, bytes.data(), sizeof table.entries);
    for (auto& entry : table.entries) {
        uint8_t* word = entry + disk::kStepTableDoubled;
        StoreLE32(word, LoadLE32(word) * 2);
    }
    memcpy(record, &table, sizeof table);
    return QV_ERR_NONE;
}

// ---- The recordings

QV_ERROR COrvCamera::DiskRecording(uint32_t k, void* record) {
    if (k >= disk::kRecordingsMost) return QV_ERR_BAD_PARAMETER;
    StorageBytes bytes{};
    const QV_ERROR read = ReadDiskStorage(disk::RecordingAmongAll(k), bytes);
    if (read != QV_ERR_NONE) return read;
    std::array<uint8_t, config_block::kBytes> configuration{};
    memcpy(configuration.data(), bytes.data() + disk::kConfigurationRecord, configuration.size());
    if (!HalfSigned(configuration.data())) return QV_ERR_BAD_STORED_DATA;
    StoreHeaderAddress(bytes.data(), configuration.data());
    const uint64_t diskBytes = uint64_t{m_Id.m_nDiskSizeHigh} << 32 | m_Id.m_nDiskSizeLow;
    if (RecordingEnd(bytes.data()) >= diskBytes) return QV_ERR_BAD_STORED_DATA;
    const uint32_t mode = LoadLE32(configuration.data() + config_block::kProp);
    if (std::find(std::begin(disk::kDiskModes), std::end(disk::kDiskModes), mode) == std::end(disk::kDiskModes))
        StoreLE32(configuration.data() + config_block::kProp, disk::kDiskModeOther);
    _CAMERA_SETTINGS settings = ConvertConfigStruct(configuration);
    settings.nRecSource = RecordSource(LoadLE32(bytes.data() + kStorageBlockBytes + disk::kItemDoubleExposure));
    auto* out = static_cast<uint8_t*>(record);
    memcpy(out + offsetof(disk::RecordingRecord, settings), &settings, sizeof settings);
    if (settings.nRecMode == kRecModeSections)
        memcpy(out + offsetof(disk::RecordingRecord, sections), bytes.data() + disk::kSectionTable, sizeof(_QV_BROC));
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::DiskRecordingItem(uint32_t k, void* record) {
    if (k >= disk::kRecordingsMost) return QV_ERR_BAD_PARAMETER;
    StorageBytes bytes{};
    const QV_ERROR read = ReadDiskStorage(disk::RecordingWindow(k), bytes);
    if (read != QV_ERR_NONE) return read;
    memcpy(record, bytes.data() + kStorageBlockBytes, disk::kItemBytes);
    return QV_ERR_NONE;
}

QV_ERROR COrvCamera::DiskRecordingEx(uint32_t k, void* record) {
    if (k >= disk::kRecordingsMost) return QV_ERR_BAD_PARAMETER;
    StorageBytes bytes{};
    const QV_ERROR read = ReadDiskStorage(disk::RecordingWindow(k), bytes);
    if (read != QV_ERR_NONE) return read;
    // The settings part keeps what the conversion leaves of the caller's record.
    disk::RecordingExRecord ex{};
    memcpy(&ex.settings, record, sizeof ex.settings);
    memcpy(ex.firstBlock, bytes.data(), disk::kRecordingHalfBytes);
    memcpy(ex.secondBlock, bytes.data() + kStorageBlockBytes, disk::kRecordingHalfBytes);
    memcpy(ex.item, bytes.data() + kStorageBlockBytes, disk::kItemBytes);
    uint8_t* configuration = ex.firstBlock + disk::kConfigurationRecord;
    const uint32_t doubleExposure = ex.item[disk::kItemDoubleExposure / 4];
    const bool signedWhole = config_block::HasMagic(std::span<const uint8_t>(configuration, config_block::kMagicBytes));
    ex.item[0] = signedWhole && doubleExposure != 0 ? (doubleExposure == 1 ? 1 : 2) : 0;
    StoreHeaderAddress(ex.firstBlock, configuration);
    ConvertConfigStructEx(std::span<const uint8_t, config_block::kBytes>(configuration, config_block::kBytes),
                          &ex.settings);
    memcpy(record, &ex, sizeof ex);
    return QV_ERR_NONE;
}

// ---- The list of recordings

QV_ERROR COrvCamera::GetSettingsArrayFromDisk(_CAMERA_SETTINGS* array, _QV_BROC* sections, uint32_t* count) {
    if (m_Sensor.m_Traits.group != ModelGroup::Z) return QV_ERR_NOT_SUPPORTED;
    if (array != nullptr && count == nullptr) return QV_ERR_BAD_PARAMETER;
    m_Disk.m_SegMgr.RemoveAllSegments();
    m_Disk.m_bSegTableLoaded = 1;
    disk::RecordingRecord recording{};
    const auto addSegment = [this](const _CAMERA_SETTINGS& s) {
        m_Disk.m_SegMgr.AddSegment(uint64_t{s.nStartAddrHi} << 32 | s.nStartAddrLo, s.nFrames, s.nFrameSize);
    };

    if (array == nullptr) {
        uint32_t failures = 0;
        for (uint32_t k = 0; k < disk::kRecordingsMost && failures < kScanFailuresMost; ++k) {
            if (DiskRecording(k, &recording) != QV_ERR_NONE) {
                ++failures;
                continue;
            }
            failures = 0;
            addSegment(recording.settings);
        }
        return QV_ERR_NONE;
    }

    if (ModelRowOf(m_Id.m_nModelCode).diskFileSystem && DiskListing(array, count) == QV_ERR_NONE) return QV_ERR_NONE;

    const _CAMERA_FILE& file = m_Settings.m_CamFile;
    uint32_t filled = 0, failures = 0;
    for (uint32_t k = 0; k < *count && k < disk::kRecordingsMost && failures < kScanFailuresMost; ++k) {
        recording = {};
        if (DiskRecording(k, &recording) != QV_ERR_NONE) {
            ++failures;
            continue;
        }
        failures = 0;
        _CAMERA_SETTINGS& s = array[filled];
        s = recording.settings;
        addSegment(s);
        if (sections != nullptr) {
            _QV_BROC& table = sections[filled];
            table = recording.sections;
            for (_QV_BROC_SECTION& section : table.aSections) {
                if (s.nBrocLen != 0) section.nFirstFrame = (section.nFirstFrame + 1) % s.nBrocLen;
                if (section.nSectTime != 0)
                    section.nSectTime = Steps2NS(file.nClockHz, file.nClockDivider, section.nSectTime);
            }
            if (s.nRecMode != 0 && s.nBrocTotLen != 0) s.nFrames = s.nBrocTotLen;
        }
        ++filled;
    }
    *count = filled;
    return QV_ERR_NONE;
}
