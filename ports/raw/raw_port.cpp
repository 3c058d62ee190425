// Opening and closing a played recording, its frame reads and its answers to
// the camera operations.
#include "ports/raw/raw_port.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/byte_order.h"
#include "ports/raw/raw_knee_curve.h"
#include "ports/raw/raw_paths.h"
#include "ports/raw/raw_recording_rules.h"

namespace {

constexpr int kImageOpenTries = 4;
constexpr int kSegmentOpenTries = 2;
constexpr int kUpdateOpenTries = 1;
constexpr int kCalibrationOpenTries = 4;
// The longest name a kNameBytes field can hold with its terminator.
constexpr int kNameChars = CCamPort::kNameBytes - 1;

constexpr uint32_t kIdleStatus = QV_STATE_IDLE << qvport::kStatusStateShift;
// The name for a recording whose header stores none: serial number 1234 gives "Cam_0000001234".
constexpr char kCameraNameFormat[] = "Cam_%010u";
constexpr char kCalibrationExtension[] = ".cal";

// Camera information items a recording answers.
constexpr uint32_t kInfoMemorySize = 1;
constexpr uint32_t kInfoWord22 = 22;
constexpr uint32_t kInfoName = 50;
constexpr uint32_t kInfoIrigDeltaT = 201;
constexpr uint32_t kInfoStampYear = 202;
constexpr uint32_t kInfoIrigPeriod = 203;
constexpr uint32_t kInfoIrigWord = 204;
constexpr uint32_t kInfoCalibrationName = 206;

// The vendor record a recording answers.
constexpr char kVendorTag[] = "VINF";
constexpr uint32_t kClockUnitHz = 10000;
constexpr uint32_t kMinTimeUnitNs = 100;

// unique_ptr skips the deleter for a null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// All or nothing: a partly read header counts as a failure, so Close never writes back one whose
// tail was not read.
bool ReadHeader(FILE* file, uint8_t* header) {
    return fseeko(file, 0, SEEK_SET) == 0 && fread(header, 1, kRawHeaderBytes, file) == kRawHeaderBytes;
}

// Copies a text into a caller's field of CCamPort::kNameBytes; false when it
// does not fit.
bool CopyName(const char* text, void* out) {
    // The length scan stops at kNameBytes, so an overlong or unterminated text is refused without
    // reading past that many characters.
    if (out == nullptr || strnlen(text, CCamPort::kNameBytes) > static_cast<size_t>(kNameChars)) return false;
    strcpy(static_cast<char*>(out), text);
    return true;
}

}  // namespace

void CRawPort::LinkInit(const _QV_LINKINIT& record) {
    // The record's folder need not be terminated: at most its 511 characters count.
    size_t length = strnlen(record.szFolder, sizeof record.szFolder - 1);
    memcpy(m_szFld, record.szFolder, length);
    // An empty folder stays empty instead of becoming "/", so paths then start with the
    // recording's name. The 511 characters, the slash and the terminator fit well within
    // kFolderBytes.
    if (length > 0 && m_szFld[length - 1] != '/') m_szFld[length++] = '/';
    m_szFld[length] = '\0';
}

// Takes the folder name from m_RawItem, so Open must have copied its record before a path is
// built.
bool CRawPort::PathOf(const char* file, char* out) const {
    return RecordingPath(m_szFld, m_Cam.m_RawItem.szName, file, out);
}

// Reads rawfile.xml twice: first for the file names, which show whether there is a second record,
// then for the numbers of the record chosen. m_Rec may be partly overwritten when this returns
// false.
bool CRawPort::ReadDescription(bool askSecond, uint32_t* preTrigger) {
    char path[kRawPathBytes];
    char secondImage[kRawPathBytes];
    if (!PathOf(kRawFileXmlName, path) ||
        !ReadRawXMLFile(path, m_Rec.m_szImgFile, secondImage, m_Rec.m_szCalFile, sizeof secondImage))
        return false;
    // The second record is played when the description has one and the open asks for it.
    const bool second = askSecond && secondImage[0] != '\0';
    m_Rec.m_bSecond = second ? 1 : 0;
    uint32_t headerOffset = 0;
    if (!ReadRawXMLFile(path, headerOffset, m_Rec.m_nFrameSize, m_Rec.m_nFrameCount, m_Rec.m_nFramesPerSeg,
                        m_Rec.m_nPixelDepth, *preTrigger, second ? 1 : 0))
        return false;
    char lut[kRawPathBytes];
    // A missing or unreadable rawlut.xml does not fail the open. The flag stays 0 and Open may
    // build the table from the knee words instead.
    m_bLutLoaded = PathOf(kRawLutXmlName, lut) && ReadRawLUTXMLFile(lut, m_Lut.m_anLut, kLutEntries) ? 1 : 0;
    // 1000 frames at 400 per segment are segmented, 400 at 400 are a single file. The zero tests
    // also let the frame reads divide by m_nFramesPerSeg whenever this flag is set.
    m_Rec.m_bSegmented = m_Rec.m_nFrameCount != 0 && m_Rec.m_nFramesPerSeg != 0 && m_Rec.m_nFrameSize != 0 &&
                         m_Rec.m_nFramesPerSeg < m_Rec.m_nFrameCount;
    // Must come before the checks below, so that the name tested is the one that will be opened.
    if (second) strcpy(m_Rec.m_szImgFile, secondImage);

    // The names come from a file: only plain names inside the recording's
    // folder are taken, and a segmented recording's name must hold the
    // segment number.
    return IsPlainFileName(m_Rec.m_szImgFile) && (m_Rec.m_szCalFile[0] == '\0' || IsPlainFileName(m_Rec.m_szCalFile)) &&
           !(m_Rec.m_bSegmented && strlen(m_Rec.m_szImgFile) < kSegmentSuffixChars);
}

// Fills the stored camera from the header. It needs m_Rec from ReadDescription and m_RawItem from
// the opening record, since both decide which header fields are taken and which values win.
void CRawPort::TakeHeader(const uint8_t* header, uint32_t preTrigger) {
    memcpy(&m_Cam.m_RawCamFile, header + kRawHeaderCameraFile, sizeof m_Cam.m_RawCamFile);
    memcpy(m_Cam.m_abRawSensorRegs, header + kRawHeaderSensorRegs, sizeof m_Cam.m_abRawSensorRegs);
    _QV_ENUMITEM& stored = m_Cam.m_RawItem;
    // The opening record's model, submodel and serial number are replaced by the header's when the
    // second record is played. This has to precede the name and firmware steps below, which use
    // them.
    if (m_Rec.m_bSecond) {
        stored.nModelCode = LoadLE32(header + kRawHeaderItemModelAt);
        stored.nSubModel = LoadLE32(header + kRawHeaderItemSubModelAt);
        stored.nSerialNo = LoadLE32(header + kRawHeaderItemSerial);
    }
    // The header version is taken from the record the port was opened with, not from the header
    // bytes passed in.
    const uint32_t version = stored.nMemConfig;
    if (version >= kRawVersionStoredFwInfo) memcpy(m_Id.m_abFwInfoBlock, header + kRawHeaderFwInfo, kFwInfoBytes);
    m_Cam.m_nDataStart = LoadLE64(header + kRawHeaderDataStart);
    // Repairs the words as stored, before values from the description are put into the settings.
    if (version == kRawVersionDisplaced) RepairDisplacedWords(m_Cam.m_RawCamFile);

    const char* storedName = reinterpret_cast<const char*>(header + kRawHeaderItemName);
    if (storedName[0] != '\0') {
        // The stored name may fill its field without a terminator, so at most kNameChars
        // characters are taken and the terminator is added here.
        const size_t length = strnlen(storedName, kNameChars);
        memcpy(m_Cam.m_szRawCamName, storedName, length);
        m_Cam.m_szRawCamName[length] = '\0';
    } else {
        snprintf(m_Cam.m_szRawCamName, sizeof m_Cam.m_szRawCamName, kCameraNameFormat, stored.nSerialNo);
    }

    _QV_SETTINGS& settings = m_Cam.m_RawCamFile.Settings;
    // The description's frame count wins over the header's; a count of 0 leaves the header's in
    // place.
    if (m_Rec.m_nFrameCount != 0) settings.nFrames = m_Rec.m_nFrameCount;
    // Open presets preTrigger to kRawNoPreTrigger, so that value means the header's own setting
    // stands.
    if (preTrigger != kRawNoPreTrigger) settings.nPreTrig = preTrigger;
    if (version < kRawVersionWithoutGauss) settings.nGaussFlt = 0;
    // Comes last so that it gets the repaired camera file and the final model code.
    BuildPlayerFwInfo(m_Id.m_abFwInfoBlock, m_Cam.m_RawCamFile, stored.nModelCode);
}

// The steps depend on each other: the record gives the folder, the description the image name, the
// header the camera, and these the memory size, frame list and filter flag. A failure at any step
// closes the file and leaves PO_ERR_VC_OPEN.
bool CRawPort::Open(_QV_ENUMITEMEX* item) {
    SetErrorCode(PO_ERR_NONE);
    m_bDirty = 0;
    const auto fail = [this] {
        m_File.Close();
        SetErrorCode(PO_ERR_VC_OPEN);
        return false;
    };
    if (item == nullptr) return fail();
    memcpy(&m_Cam.m_RawItem, item, sizeof m_Cam.m_RawItem);
    // The caller's name may lack a terminator, and every path of this recording is built from it.
    m_Cam.m_RawItem.szName[kNameChars] = '\0';

    uint32_t preTrigger = kRawNoPreTrigger;
    char path[kRawPathBytes];
    if (!ReadDescription(item->bRawOpenFlag != 0, &preTrigger) || !PathOf(m_Rec.m_szImgFile, path) ||
        !m_File.Open(path, kImageOpenTries, 0))
        return fail();
    // A file still without a whole header (a download that has not written
    // it yet) plays with what it holds, the rest zero.
    uint8_t header[kRawHeaderBytes] = {};
    m_File.ReadUpTo(0, header, sizeof header);
    TakeHeader(header, preTrigger);
    const _QV_ENUMITEM& stored = m_Cam.m_RawItem;

    // Without rawlut.xml the recording's knee words give the table.
    if (m_bLutLoaded == 0 && m_Cam.m_RawCamFile.nFlushWord != 0) {
        uint32_t knee[kKneeWords];
        // The words pass through a local array and are copied back, so a change the table build
        // makes to them is kept in the camera file.
        memcpy(knee, m_Cam.m_RawCamFile.abRawParams, sizeof knee);
        BuildKneeCurveTable(knee, m_Cam.m_RawCamFile.nFlushWord, m_Lut.m_anLut, kLutEntries);
        memcpy(m_Cam.m_RawCamFile.abRawParams, knee, sizeof knee);
        m_bLutLoaded = 1;
    }

    // Widened before multiplying: 5000 frames of 2,000,000 bytes are 10,000,000,000 bytes, which
    // 32 bits cannot hold.
    const uint64_t frames = uint64_t{m_Rec.m_nFrameSize} * m_Rec.m_nFrameCount;
    if (frames != 0) {
        m_Cam.m_nRawMemSize = frames;
    } else if (const uint64_t length = m_File.Length(); length != 0) {
        // Without a size from the description, what lies behind the data start of the open file
        // counts; a file that ends before that point gives 0 instead of wrapping around.
        m_Cam.m_nRawMemSize = length > m_Cam.m_nDataStart ? length - m_Cam.m_nDataStart : 0;
    }
    m_Cam.m_nRawMemSize = RawMemorySize(m_Cam.m_nRawMemSize);
    m_Cam.m_nInfo22 = RawInfoWord22(stored.nModelCode);

    m_Rec.m_bPrefixed = HasLengthPrefixedFrames(stored.nModelCode, stored.bNewGen) ? 1 : 0;
    // The list covers the open file alone, hence the per-segment count. LocateFrame refills it
    // when it changes segment.
    if (m_Rec.m_bPrefixed)
        m_File.FillAddressList(m_Cam.m_nDataStart, m_Rec.m_bSegmented ? m_Rec.m_nFramesPerSeg : m_Rec.m_nFrameCount);

    m_bTnk = HasTemporalFilter(stored.nModelCode, m_Id.m_abFwInfoBlock) ? 1 : 0;
    // Cache slots are recognised by frame number alone, so frames of a recording played earlier
    // would otherwise pass for frames of this one.
    m_Tnk.Forget();
    // The lock is created last, so the failures above have no lock to undo.
    if (!CreatePortLock()) return fail();
    return true;
}

// The reading handle is closed before the image is opened again for update. Failures while storing
// the settings are not reported: the result is true in every case.
bool CRawPort::Close() {
    m_File.ReleaseAddressList();
    m_File.Close();
    if (m_bDirty) {
        // Only the playback settings change; a recording that cannot be
        // opened for update keeps its header.
        char path[kRawPathBytes];
        uint8_t header[kRawHeaderBytes];
        // m_szImgFile names the first segment, the one with the header, whichever segment was open
        // last.
        if (PathOf(m_Rec.m_szImgFile, path)) {
            if (const File file{OpenRawFile(path, "rb+", kUpdateOpenTries)}; file && ReadHeader(file.get(), header)) {
                // The header is read afresh and just the playback fields are replaced, so its
                // other bytes go back as they were on disk.
                StorePlaybackFields(header);
                // The seek returns to the start and is also required by C between a read and a
                // write on an update stream.
                if (fseeko(file.get(), 0, SEEK_SET) == 0) fwrite(header, 1, sizeof header, file.get());
            }
        }
    }
    m_Tnk.Release();
    DestroyPortLock();
    return true;
}

bool CRawPort::GetVendorInfo(_VENDOR_INFO* info) {
    if (info == nullptr) return false;
    const _CAMERA_FILE& file = m_Cam.m_RawCamFile;
    info->wSize = sizeof(_VENDOR_INFO);
    // The size includes the terminator, so szTag receives five bytes.
    memcpy(info->szTag, kVendorTag, sizeof kVendorTag);
    info->nSerialNo = m_Cam.m_RawItem.nSerialNo;
    info->bColor = static_cast<uint8_t>(m_Cam.m_RawItem.bColor);
    info->wSensorVariant = static_cast<uint16_t>(file.nSensorVariant);
    info->wMaxMemBanks = file.wMaxMemBanks;
    info->wModel = static_cast<uint16_t>(m_Cam.m_RawItem.nModelCode);
    // 66,000,000 Hz is reported as 6600.
    info->wClock10kHz = static_cast<uint16_t>(file.nClockHz / kClockUnitHz);
    info->wExtraRows = static_cast<uint16_t>(file.nExtraRows);
    info->wClocksPerRow = static_cast<uint16_t>(file.nClocksPerRow);
    // Whole units of 100 ns, with the remainder dropped: 1550 ns gives 15.
    info->wMinTime100ns = static_cast<uint16_t>(file.nMinExposureNs / kMinTimeUnitNs);
    info->wReg50Value = static_cast<uint16_t>(file.nReg50Value);
    info->wReg51Value = static_cast<uint16_t>(file.nReg51Value);
    info->wReg30Value = static_cast<uint16_t>(file.nReg30Value);
    info->wVendorOption = static_cast<uint16_t>(file.nVendorOption);
    info->wSubModel = static_cast<uint16_t>(m_Cam.m_RawItem.nSubModel);
    return true;
}

bool CRawPort::GetLatestFrameIndex(uint32_t* index) {
    if (index == nullptr) return false;
    *index = m_Cam.m_RawCamFile.Settings.nFirstFrameIdx;
    SetErrorCode(PO_ERR_NONE);
    return true;
}

// ---- frame reads ----

bool CRawPort::OpenSegment(uint32_t segment, int tries) {
    char name[kRawPathBytes], path[kRawPathBytes];
    if (!SegmentFileName(m_Rec.m_szImgFile, segment, name) || !PathOf(name, path) ||
        !m_File.Open(path, tries, static_cast<int32_t>(segment))) {
        // Closing on failure keeps a previously open segment from being read in place of the one
        // asked for.
        m_File.Close();
        return false;
    }
    return true;
}

// Finds a frame in one of two ways. Length-prefixed recordings go by index through the address
// list and ignore the address; fixed-size ones go by address and ignore the index. Either way the
// needed segment is opened first, so a later read uses the right file.
bool CRawPort::LocateFrame(uint64_t address, uint32_t index, uint64_t* position, uint32_t* frame, uint32_t* bytes) {
    const RawRecording& rec = m_Rec;
    if (rec.m_bPrefixed) {
        uint32_t entry = index;
        if (rec.m_bSegmented) {
            // With 400 frames per segment, index 950 is entry 150 of segment 2.
            const uint32_t segment = index / rec.m_nFramesPerSeg;
            entry = index % rec.m_nFramesPerSeg;
            if (static_cast<int64_t>(segment) != m_File.Segment()) {
                if (!OpenSegment(segment, kSegmentOpenTries)) return false;
                // The old list described the previous file, so it is rebuilt after each change of
                // segment. Segment 0 alone has a header in front of its frames; the others start
                // at byte 0.
                m_File.FillAddressList(segment == 0 ? m_Cam.m_nDataStart : 0, rec.m_nFramesPerSeg);
            }
        }
        *frame = entry;
        return m_File.FrameAddress(entry, position, bytes);
    }
    // The address counts bytes as if all frames lay back to back from 0, without header or segment
    // breaks.
    const uint64_t number = rec.m_nFrameSize != 0 ? address / rec.m_nFrameSize : 0;
    // A frame beyond the recording is refused rather than read from whatever
    // follows it.
    if (rec.m_nFrameSize != 0 && rec.m_nFrameCount != 0 && number >= rec.m_nFrameCount) return false;
    *frame = static_cast<uint32_t>(number);
    uint64_t segment = 0;
    if (rec.m_bSegmented) {
        segment = number / rec.m_nFramesPerSeg;
        if (static_cast<int64_t>(segment) != m_File.Segment() &&
            !OpenSegment(static_cast<uint32_t>(segment), kSegmentOpenTries))
            return false;
    }
    // With 1000-byte frames and 400 per segment, address 950,010 is in frame 950, segment 2.
    // Subtracting the 800,000 bytes of the two earlier segments gives position 150,010, so an
    // offset within the frame is kept.
    if (segment != 0) {
        *position = address - segment * rec.m_nFramesPerSeg * rec.m_nFrameSize;
        return true;
    }
    // Refuses an address whose sum with the data start would wrap round to a low file position.
    if (address > UINT64_MAX - m_Cam.m_nDataStart) return false;
    *position = address + m_Cam.m_nDataStart;
    return true;
}

// Locates the frame, reads it and, if wanted, filters it in place. The mode and timeout are
// ignored because the data comes from a file. On failure count becomes 0, so the entry value is
// saved first for the filter.
int CRawPort::ReadImage(uint32_t addressLow, uint32_t addressHigh, uint32_t index, uint8_t* buffer, uint32_t length,
                        int, uint32_t, uint32_t* count) {
    const uint32_t samples = count != nullptr ? *count : 0;
    const uint64_t address = uint64_t{addressHigh} << 32 | addressLow;
    uint64_t position = 0;
    uint32_t frame = 0;
    // A fixed-size record is read as long as asked; a length-prefixed one
    // gives no byte beyond its own data, the next record's prefix and data
    // being none of its frame: a shorter record delivers what it holds.
    uint32_t held = length;
    // A null buffer passes only with length 0. LocateFrame lowers or raises held for prefixed
    // records, hence the minimum below.
    const bool located = (buffer != nullptr || length == 0) && LocateFrame(address, index, &position, &frame, &held);
    const uint32_t delivered = std::min(length, held);
    const bool read = located && m_File.ReadExactly(position, buffer, delivered);
    // If 1000 bytes are asked for and the record holds 800, the last 200 are cleared and count
    // reports 800.
    if (read && delivered < length) std::memset(buffer + delivered, 0, length - delivered);
    const uint32_t level = m_Cam.m_RawCamFile.Settings.nDynamicNr;
    // The filter runs only after a good read, and level 0 switches it off. If it fails, the whole
    // read fails although the buffer has already been written.
    if (!read || (m_bTnk && level != 0 && !GetTNKImage(frame, samples, level, buffer, length))) {
        SetErrorCode(PO_ERR_VC_READ);
        if (count != nullptr) *count = 0;
        return PO_ERR_VC_READ;
    }
    SetErrorCode(PO_ERR_NONE);
    if (count != nullptr) *count = delivered;
    return PO_ERR_NONE;
}

// ---- answers from the stored recording ----

bool CRawPort::GetBufferTrashSize(uint16_t* size) {
    SetErrorCode(PO_ERR_NONE);
    if (size != nullptr) *size = 0;
    return true;
}

// Reports success without touching the caller's buffer.
bool CRawPort::ReadData(void*, uint32_t) {
    SetErrorCode(PO_ERR_NONE);
    return true;
}

bool CRawPort::GetStatus2(uint32_t* status) {
    if (status != nullptr) *status = kIdleStatus;
    return true;
}

int CRawPort::ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) { return qvport::kFlashBlocksRead; }

// Numeric items are gathered in first and second and written at the end, where either pointer may
// be null. Name items instead copy text to value, which must then point to kNameBytes of room. An
// unknown item returns false and writes nothing.
bool CRawPort::ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2) {
    const _CAMERA_FILE& file = m_Cam.m_RawCamFile;
    uint32_t first = 0, second = 0;
    switch (item) {
    case kInfoMemorySize:
        // The 64-bit size is split into low and high words: 10,000,000,000 becomes 1,410,065,408
        // and 2.
        first = static_cast<uint32_t>(m_Cam.m_nRawMemSize);
        second = static_cast<uint32_t>(m_Cam.m_nRawMemSize >> 32);
        break;
    case kInfoWord22: first = m_Cam.m_nInfo22; break;
    case kInfoName: return CopyName(m_Cam.m_szRawCamName, value);
    case kInfoIrigDeltaT: first = file.nIrigDeltaT; break;
    case kInfoStampYear: first = file.wStampYear; break;
    case kInfoIrigPeriod: first = file.nIrigPeriodSteps; break;
    case kInfoIrigWord: first = file.nIrigWord; break;
    case kInfoCalibrationName: {
        // The calibration file's name without its extension.
        char name[kRawPathBytes];
        strcpy(name, m_Rec.m_szCalFile);
        // Cuts at the first ".cal", matching case: "lens.cal" gives "lens", while a name without
        // it is returned whole.
        if (char* extension = strstr(name, kCalibrationExtension)) *extension = '\0';
        return CopyName(name, value);
    }
    default: return false;
    }
    if (value != nullptr) *value = first;
    if (value2 != nullptr) *value2 = second;
    return true;
}

// The name is accepted and dropped; item 50 keeps answering with the stored one.
bool CRawPort::WriteCameraName(const char*) { return true; }

// Transfers at most the size of the register array, whatever length is asked. A write changes the
// port's copy and does not set m_bDirty, so by itself it causes no header update.
bool CRawPort::ReadWriteSensorRegs(uint32_t write, void* block, uint32_t length) {
    const size_t bytes = std::min<size_t>(length, sizeof m_Cam.m_abRawSensorRegs);
    if (bytes == 0) return true;
    if (block == nullptr) return false;
    if (write)
        memcpy(m_Cam.m_abRawSensorRegs, block, bytes);
    else
        memcpy(block, m_Cam.m_abRawSensorRegs, bytes);
    return true;
}

bool CRawPort::ReadWriteCameraComment(uint32_t, void*) { return true; }
bool CRawPort::FlashOperation(uint32_t, void*) { return true; }

// This is the description's frame count when that was not 0, since TakeHeader put it into the
// settings.
bool CRawPort::GetTotRecFrames(uint32_t* frames) {
    SetErrorCode(PO_ERR_NONE);
    if (frames != nullptr) *frames = m_Cam.m_RawCamFile.Settings.nFrames;
    return true;
}

// Reads the calibration file front to back without seeking, so the order of the reads below is the
// file's layout and must not change. False means no calibration file is named or it cannot be
// opened.
bool CRawPort::ReadBkgAndPSCBuffers(uint16_t** backgrounds, uint32_t firstBytes, uint32_t, uint16_t** gains,
                                    uint32_t planeBytes, uint32_t, uint32_t) {
    char path[kRawPathBytes];
    if (m_Rec.m_szCalFile[0] == '\0' || !PathOf(m_Rec.m_szCalFile, path)) return false;
    const File file{OpenRawFile(path, "rb", kCalibrationOpenTries)};
    if (!file) return false;
    // Short reads leave the planes with what was read.
    const auto read = [&](uint16_t* plane, size_t bytes) { fread(plane, 1, bytes, file.get()); };
    if (backgrounds != nullptr && backgrounds[0] != nullptr) read(backgrounds[0], firstBytes);
    // Taken when planes 1 and 2 of both kinds are supplied. With firstBytes and planeBytes both
    // 100, the backgrounds start at 0, 100 and 200, and the gains, twice as long, at 300, 500 and
    // 700.
    if (backgrounds != nullptr && gains != nullptr && backgrounds[1] && backgrounds[2] && gains[1] && gains[2]) {
        read(backgrounds[1], planeBytes);
        read(backgrounds[2], planeBytes);
        for (int i = 0; i < 3; ++i)
            if (gains[i] != nullptr) read(gains[i], 2 * size_t{planeBytes});
    } else if (gains != nullptr && gains[0] != nullptr) {
        // Otherwise a single gain plane follows directly after the first background.
        read(gains[0], planeBytes);
    }
    return true;
}

bool CRawPort::ReadWriteLookupTable(uint32_t write, void* table, uint32_t entries) {
    // Until a table was loaded, built or written there is nothing to give back, so a read is
    // refused.
    if (!write && m_bLutLoaded == 0) return false;
    if (!CCamPort::ReadWriteLookupTable(write, table, entries)) return false;
    // Set only after the base class accepted the write, so a failed one does not make the table
    // readable.
    if (write) m_bLutLoaded = 1;
    return true;
}

int CRawPort::SendCmdAndGetRsp(uint8_t*, uint8_t* response, int responseSize, int, int, int) {
    if (response == nullptr || responseSize <= 0) return 0;
    memset(response, 0, static_cast<size_t>(responseSize));
    return responseSize;
}
