// The recorder disk as the driver meets it: the records an application hands
// to the disk operations (QvConfigureSataSteps), and where the camera puts
// things in its storage area when it copies a stretch of its disk there.
//
// The records cross the public interface as untyped memory: the operations copy
// them in and out whole, never through a cast of the caller's pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvTypes.h"
#include "camera/camera_file.h"

namespace disk {

// ---- The operations of QvConfigureSataSteps.
enum Operation : uint32_t {
    kOpInfo = 1,           // disk information
    kOpStepProgram = 2,    // the step program kept on the disk
    kOpConfiguration = 3,  // the camera's configuration kept on the disk
    kOpStepTable = 4,      // the table of storage block 9
    kOpDiskToMemory = 5,   // copy from the disk into camera memory
    kOpStepStatus = 6,     // where the step program stands
    kOpRecording = 7,      // configuration of recording `index`
    kOpResetSteps = 8,     // clear the step program
    kOpRecordingItem = 9,  // acquisition item of recording `index`
    kOpRecordingEx = 10,   // extended configuration of recording `index`
    kOpWriteMode = 11,     // how the camera records to its disk
    kOpReadWriteMode = 12,
    kOpMemoryToDisk = 13,  // copy from camera memory to the disk
    kOpRecordToDisk = 14,  // the next recording goes to the disk
    kOpList = 15,          // the recordings the disk's file system lists
};

// Operation 1: five u64.
struct InfoRecord {
    uint64_t deviceStart;  // 0: where the camera's own addresses begin
    uint64_t userOrigin;   // where the driver's users' addresses begin on the disk
    uint64_t diskBytes;
    uint64_t liveBufferBytes;
    uint64_t memoryBytes;
};
static_assert(sizeof(InfoRecord) == 40);
static_assert(offsetof(InfoRecord, diskBytes) == 16);
static_assert(offsetof(InfoRecord, memoryBytes) == 32);

// Operations 5 and 13: a copy of frames first..last between camera memory and the disk.
struct CopyRecord {
    uint32_t memAddress;
    uint32_t zero1;
    uint64_t diskAddress;
    uint32_t firstFrame;
    uint32_t lastFrame;
    uint32_t frameBytes;
    uint32_t zero2;
};
static_assert(sizeof(CopyRecord) == 32);
static_assert(offsetof(CopyRecord, diskAddress) == 8);
static_assert(offsetof(CopyRecord, firstFrame) == 16);
static_assert(offsetof(CopyRecord, frameBytes) == 24);

// Operation 6: seven 32-bit words; -1 where the camera answered 0xFF.
struct StepStatusRecord {
    int32_t firstByte;      // byte 0 of the answered flag word
    int32_t executingByte;  // byte 3
    int32_t stepCount;      // byte 1
    int32_t busy;           // bit 0 of the camera's status
    int32_t cameraState;    // the status's upper half
    int32_t diskProgress;   // QVP_SSD_PROGRESS
    int32_t writeBlocks;    // QVP_PROP_WR_BLK
};
static_assert(sizeof(StepStatusRecord) == 28);
static_assert(offsetof(StepStatusRecord, stepCount) == 8);
static_assert(offsetof(StepStatusRecord, writeBlocks) == 24);

// Operation 11.
struct WriteModeRecord {
    uint32_t mode;  // 1, 2, 3
    uint32_t option;
    uint32_t value;
    uint32_t pad;
    uint64_t address;
    uint64_t size;
};
static_assert(sizeof(WriteModeRecord) == 32);
static_assert(offsetof(WriteModeRecord, address) == 16);
static_assert(offsetof(WriteModeRecord, size) == 24);

// Operation 12.
struct WriteModeAnswer {
    uint32_t mode;
    uint32_t option;
    uint32_t value;
};
static_assert(sizeof(WriteModeAnswer) == 12);

// Operation 14.
struct RecordToDiskRecord {
    uint32_t preTrigger;
    uint32_t frames;
    uint64_t address;
};
static_assert(sizeof(RecordToDiskRecord) == 16);
static_assert(offsetof(RecordToDiskRecord, address) == 8);

// The acquisition item of a recording (operation 9): eleven words, of which the
// driver reads one.
inline constexpr size_t kItemWords = 11;
inline constexpr size_t kItemBytes = kItemWords * 4;
inline constexpr size_t kItemDoubleExposure = 36;  // 0 none, 1 the first form, other the second

// Operation 4: the entry count and the entries of storage block 9.
inline constexpr uint32_t kStepTableEntries = 60;
inline constexpr size_t kStepTableEntryBytes = 44;
inline constexpr size_t kStepTableDoubled = 36;  // the camera keeps this word of each entry halved
struct StepTableRecord {
    uint32_t count;
    uint8_t entries[kStepTableEntries][kStepTableEntryBytes];
};
static_assert(sizeof(StepTableRecord) == 2644);

// Operation 7: a settings record and the recording's section table.
struct RecordingRecord {
    _CAMERA_SETTINGS settings;
    _QV_BROC sections;
};
static_assert(sizeof(RecordingRecord) == 5120);
static_assert(offsetof(RecordingRecord, sections) == 1024);

// Operation 10: a settings record, the acquisition item and the recording's two
// storage blocks' first halves as the camera keeps them.
inline constexpr size_t kRecordingHalfBytes = 4096;
struct RecordingExRecord {
    _CAMERA_SETTINGS settings;
    uint32_t item[kItemWords];  // word 0 becomes the double-exposure form: 0, 1 or 2
    uint8_t firstBlock[kRecordingHalfBytes];
    uint8_t secondBlock[kRecordingHalfBytes];
};
static_assert(sizeof(RecordingExRecord) == 9260);
static_assert(offsetof(RecordingExRecord, item) == 1024);
static_assert(offsetof(RecordingExRecord, firstBlock) == 1068);
static_assert(offsetof(RecordingExRecord, secondBlock) == 5164);

// ---- The storage area: the camera copies a window of its disk (in KiB from
// the disk's origin) there; the driver reads it in blocks of 8 KiB, two per read.
inline constexpr uint32_t kStorageBlockBytes = 8192;
inline constexpr uint32_t kStorageReadBytes = 2 * kStorageBlockBytes;
// What window 0 brings.
inline constexpr uint32_t kConfigurationBlock = 0;
inline constexpr uint32_t kInfoBlock = 1;  // its signature tells a disk that holds the camera's data
inline constexpr uint32_t kInfoReadBytes = 1024;
inline constexpr uint32_t kStepProgramBlock = 7;
inline constexpr uint32_t kStepTableBlock = 9;
// Recording k: window 16k + 6144 brings its two blocks to blocks 0 and 1; window
// 6144 copied whole brings every recording, k at blocks 2k and 2k + 1.
inline constexpr uint32_t kRecordingsWindow = 6144;
inline constexpr uint32_t kRecordingWindowKiB = 16;
inline constexpr uint32_t kRecordingBlocks = 2;
inline constexpr uint32_t kRecordingsMost = 1024;
// The copy of window 0, and of every recording at once, in KiB.
inline constexpr uint32_t kWindowUnits = 192;
inline constexpr uint32_t kAllRecordingsUnits = 0x6000;

// What a storage operation reads: the window the camera first copies to the
// storage area (unless refresh is clear), the storage block read from, and
// whether the information block must be signed.
struct StorageRead {
    bool refresh;
    uint32_t window;  // KiB from the disk's origin
    uint32_t units;   // KiB copied
    uint32_t block;
    bool checkInfo;
};
// A block of window 0.
constexpr StorageRead WindowZeroBlock(uint32_t block) { return {true, 0, kWindowUnits, block, true}; }
// The two blocks of recording k from its own window.
constexpr StorageRead RecordingWindow(uint32_t k) {
    return {true, kRecordingWindowKiB * k + kRecordingsWindow, kWindowUnits, 0, false};
}
// Recording k among all recordings: the first brings them all to the storage area.
constexpr StorageRead RecordingAmongAll(uint32_t k) {
    return {k == 0, kRecordingsWindow, kAllRecordingsUnits, kRecordingBlocks * k, false};
}

// A recording's first block: a header whose bytes 16-23 hold its end address
// with the two 32-bit halves exchanged, then the configuration record, then
// from its second half the section table.
inline constexpr size_t kHeaderEndAddress = 16;
inline constexpr size_t kConfigurationRecord = 32;
inline constexpr size_t kSectionTable = 4096;

// The signatures: the information block's, either half of the configuration
// record's magic "GFCJ9010".
inline constexpr char kInfoSignature[] = "ERPJ";
inline constexpr size_t kInfoSignatureAt = 0;
inline constexpr char kInfoSignature2[] = "2030";
inline constexpr size_t kInfoSignature2At = 4;
inline constexpr char kMagicFirstHalf[] = "GFCJ";
inline constexpr char kMagicSecondHalf[] = "9010";
inline constexpr size_t kMagicHalfBytes = 4;

// The disk record modes a recording keeps (settings word QVP_PROP); any other
// reads as the last.
inline constexpr uint32_t kDiskModes[] = {2, 3, 5};
inline constexpr uint32_t kDiskModeOther = 5;

// ---- Flash-interface modes of the disk: a copy to the storage area (or, with a
// memory address in the high half, to camera memory), a copy from camera
// memory to the disk, the storage area opened for reading.
inline constexpr uint32_t kOpenCopyFromDisk = 0x5000;
inline constexpr uint32_t kOpenCopyToDisk = 0x4000;
inline constexpr uint32_t kOpenStorage = 0x2000;
inline constexpr int kMemoryAddressShift = 11;  // the memory address's unit in the high half
inline constexpr int kCopySizeShift = 7;        // the memory address's unit of a copy to the disk's size argument
inline constexpr int kKiBShift = 10;            // windows and sizes count KiB
// A copy's length in KiB: the bytes up to whole 16 KiB, and 16 KiB more.
inline constexpr uint64_t kCopyRounding = 0x7FFF;
inline constexpr uint64_t kCopyGranule = 0x3FFF;

}  // namespace disk
