// The raw-file player: a recording the driver saved on disk (a folder with
// rawfile.xml, the image file or its segments behind a 4096-byte header, a
// calibration file and, optionally, rawlut.xml) played back as a camera behind
// the ordinary port interface. Every frame read is a file read; the stored
// identity, settings, sensor registers and firmware block answer the driver's
// queries; a few playback settings may change and are written back into the
// recording's header when the port closes. There is no link, no command
// traffic and no thread of its own (the noise filter's workers run inside a
// frame read).
//
// Its state, by lifetime: the root folder of the recordings (process-wide, set
// by LinkInit); what Open reads from the description files and the header
// (the recording, the stored camera); the open image or segment file with its
// frame addresses (CRawFrameFile); the noise filter's cache (CTnkCache). Calls
// on one port must not overlap: the driver holds the port lock around reads.
#pragma once

#include <cstdint>

#include "QvPort.h"
#include "camera/camera_file.h"
#include "camera/recording/raw_description.h"
#include "camera/recording/raw_file_header.h"
#include "ports/common/cam_port.h"
#include "ports/common/port_entries.h"
#include "ports/raw/raw_frame_file.h"
#include "ports/raw/tnk_cache.h"

// What rawfile.xml says of the recording in play.
struct RawRecording {
    char m_szImgFile[kRawPathBytes] = {};  // image file (of a segmented recording, the first segment)
    char m_szCalFile[kRawPathBytes] = {};  // calibration file, empty when the description names none
    uint32_t m_nFrameSize = 0;             // bytes per stored frame
    uint32_t m_nFrameCount = 0;
    uint32_t m_nFramesPerSeg = 0;
    uint32_t m_nPixelDepth = 0;
    uint32_t m_bSegmented = 0;  // frames are split into segment files
    uint32_t m_bPrefixed = 0;   // each frame carries its length in front
    uint32_t m_bSecond = 0;     // the description's second record is played
};

// The camera as the recording's header stored it, and what the player answers from it.
struct RawStoredCamera {
    _QV_ENUMITEM m_RawItem = {};     // the record the port was opened with; name = path below the root
    _CAMERA_FILE m_RawCamFile = {};  // settings record and sensor constants
    uint8_t m_abRawSensorRegs[kSensorRegBytes] = {};
    char m_szRawCamName[CCamPort::kNameBytes] = {};
    uint64_t m_nDataStart = 0;   // offset of frame 0 in the first image file
    uint64_t m_nRawMemSize = 0;  // camera information item 1
    uint32_t m_nInfo22 = 0;      // camera information item 22
};

class CRawPort : public CCamPort {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::Raw;
    static constexpr int kFolderBytes = 4096;
    // The existing count with which the driver asks for the one recording its
    // first record names.
    static constexpr uint32_t kSingleRecording = 0xFFFFFFFFu;

    // The root folder of the recordings, ending in '/', or empty.
    static inline char m_szFld[kFolderBytes] = {};

    CRawPort() = default;
    ~CRawPort() override = default;

    static void LinkInit(const _QV_LINKINIT& record);
    // Lists the recordings below the root after the `existing` records (count:
    // in, the list's capacity; out, the records in it), or with existing =
    // kSingleRecording the one recording the first record names.
    void Enumerate(_QV_ENUMITEMEX* items, uint32_t* count, uint32_t existing);
    // False with PO_ERR_VC_OPEN when the recording cannot be played.
    bool Open(_QV_ENUMITEMEX* item);
    bool Close();
    bool GetVendorInfo(_VENDOR_INFO* info);
    bool GetLatestFrameIndex(uint32_t* index);

    bool GetBufferTrashSize(uint16_t* size) override;
    bool ReadData(void* buffer, uint32_t length) override;
    bool GetStatus2(uint32_t* status) override;
    bool WriteData2(void* settings, uint32_t length) override;
    int ReadFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) override;
    bool ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2) override;
    bool WriteCameraName(const char* name) override;
    bool GetParameter(int id, int& value) override;
    // `index` is the frame's index in the recording; `count` holds the frame's
    // pixel count on entry and the bytes read on return.
    int ReadImage(uint32_t addressLow, uint32_t addressHigh, uint32_t index, uint8_t* buffer, uint32_t length, int mode,
                  uint32_t timeout, uint32_t* count) override;
    bool ReadWriteSensorRegs(uint32_t write, void* block, uint32_t length) override;
    bool ReadWriteCameraComment(uint32_t write, void* text) override;
    bool FlashOperation(uint32_t operation, void* block) override;
    bool GetTotRecFrames(uint32_t* frames) override;
    bool ReadBkgAndPSCBuffers(uint16_t** backgrounds, uint32_t firstBytes, uint32_t backgroundCount, uint16_t** gains,
                              uint32_t planeBytes, uint32_t gainCount, uint32_t option) override;
    bool ReadWriteLookupTable(uint32_t write, void* table, uint32_t entries) override;
    bool SendParameter(uint32_t id, uint32_t value) override;
    // A recording has no link: every command "succeeds" with a zero-filled
    // answer of the full length, so that answer words read as 0.
    int SendCmdAndGetRsp(uint8_t* command, uint8_t* response, int responseSize, int timeout, int noReply,
                         int bypass) override;

    // Open's findings, for the player's tests.
    const RawRecording& Recording() const { return m_Rec; }
    const RawStoredCamera& Stored() const { return m_Cam; }
    bool LutLoaded() const { return m_bLutLoaded != 0; }
    bool Dirty() const { return m_bDirty != 0; }
    bool FilterAvailable() const { return m_bTnk != 0; }
    CTnkCache& FilterCache() { return m_Tnk; }

private:
    // Enumeration (raw_enumeration.cpp).
    static uint32_t EnumerateSingle(const char* root, const char* name, _QV_ENUMITEMEX& item);
    static uint32_t EnumerateRecursively(const char* folder, const char* prefix, _QV_ENUMITEMEX* items,
                                         uint32_t capacity, uint32_t count);
    static int GetEnumInfo(FILE* file, _QV_ENUMITEMEX& item, const char* name);

    // Open's steps: the description files (false when the recording cannot
    // be played), then the stored camera of the header.
    bool ReadDescription(bool askSecond, uint32_t* preTrigger);
    void TakeHeader(const uint8_t* header, uint32_t preTrigger);
    // A file of the recording in play: root + name + "/" + file.
    bool PathOf(const char* file, char* out) const;
    bool OpenSegment(uint32_t segment, int tries);
    // Where a frame read starts, and the frame's number in the recording; for
    // a length-prefixed record also the bytes of data it holds in `bytes`
    // (left alone for fixed-size records).
    bool LocateFrame(uint64_t address, uint32_t index, uint64_t* position, uint32_t* frame, uint32_t* bytes);
    uint32_t CameraWord(size_t offset) const;
    void SetCameraWord(size_t offset, uint32_t value);
    // The playback settings and knee words, into a 4096-byte header.
    void StorePlaybackFields(uint8_t* header) const;
    // The noise filter over the frame in buffer (raw_port_filter.cpp): true
    // when the frame was filtered or is to be returned as read, false when the
    // filter failed part-way and the read must fail.
    bool GetTNKImage(uint32_t frame, uint32_t samples, uint32_t level, uint8_t* buffer, uint32_t length);
    bool ReadNeighbour(uint32_t frame, uint8_t* bytes, size_t length);

    RawRecording m_Rec;
    RawStoredCamera m_Cam;
    CRawFrameFile m_File;
    CTnkCache m_Tnk;
    uint32_t m_bLutLoaded = 0;  // the port's lookup table holds the recording's table
    uint32_t m_bDirty = 0;      // a playback field changed since Open
    uint32_t m_bTnk = 0;        // the temporal noise filter is available
};
