// The camera object behind a camera handle of the public interface: one per
// opened camera or recording. It holds the camera's identity (a copy of its
// enumeration record), the port binding, the current and default settings with
// the sensor constants, the calibration buffers, the request queue, the state of
// running operations, the application's callbacks, what the last frame read left
// behind, and three member objects (double-exposure merger, recorder-disk segment
// table, motorised lens).
//
// One header serves the driver, camera control, the frame read-out and the
// calibration. Where the read-out and calibration code know a member by another
// name, that name is noted beside the member.
//
// Ownership: the object owns m_pPort (destroyed by its creator after Close),
// every calibration buffer and m_pXCalBuf (allocated with std::calloc or
// std::malloc and freed with std::free), the queue semaphore and thread, the
// image-library handle and the member objects. Callbacks and their contexts
// belong to the application.
//
// Threads: the application's threads, the request-queue thread and the raw
// writer work on one object. Flags read across threads are atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "QvDriver.h"
#include "QvPort.h"
#include "camera/camera_file.h"
#include "camera/camera_view.h"
#include "camera/exposure_timing.h"
#include "camera/frame_size.h"
#include "camera/memory_capacity.h"
#include "camera/min_period.h"
#include "camera/models/model_traits.h"
#include "camera/motor_lens.h"
#include "camera/output_window.h"
#include "camera/segment_mgr.h"
#include "camera/xedr.h"
#include "imaging/xdr_ratio.h"
#include "platform/os_sem.h"
#include "platform/os_thread.h"

class CXPort;       // the port binding
struct QUEUE_NODE;  // a queued request
struct CORVImage;   // an image-library handle

// Merger of a double-exposure pair. The camera object only constructs and
// destroys it; the frame read-out does the merging.
class CXdr {
public:
    CXdr() = default;

    // Exposure-ratio class (1, 2, 4 or 8) of a double exposure.
    static int ComputeXRatio(int first, int second) { return XdrRatioCode(first, second); }
};

constexpr uint32_t kEnumItemBytes = 352;     // record bytes 4..355 kept by the object
constexpr uint32_t kBorderDataBytes = 1024;  // per-frame metadata block of KF and BN frames
constexpr uint32_t kFrameHeaderBytes = 128;
constexpr uint32_t kToneTableEntries = 4096;
constexpr uint32_t kCalSlots = 128;        // background and single-point gain slots
constexpr uint32_t kMultiPointSlots = 60;  // multi-point planes and reference frames
constexpr uint32_t kCurBkgSlots = 6;
constexpr uint32_t kAdcOffsetSlots = 16;
constexpr uint32_t kWorkBuffers = 3;
constexpr uint32_t kRawWriterRing = 8;
constexpr uint32_t kClockSpeedNone = 100;  // m_nClockSpeedIdx before any clock-speed write

// Processing settings kept while raw mode is on, one word each.
struct RAW_MODE_SAVE {
    uint32_t nImgFormat;
    uint32_t nPixDepth;
    uint32_t nDynamicNr;  // also the word the noise-reduction repair keeps
    uint32_t nDynamicNr2;
    uint32_t nSharpen;
    uint32_t nGammaWord;       // settings word 448
    uint32_t nGammaLevelWord;  // settings word 940
    uint32_t nBrightness;
    uint32_t nContrast;
    uint32_t nHue;
    uint32_t nSaturation;
    uint32_t anColorMatrix[9];  // 16.16 fixed point, row-major
    uint32_t nImgZoom;
    uint32_t nGaussFlt;
    uint32_t nCiMode;
    uint32_t nCiThr;
    uint32_t nJpeg;
    uint32_t nLut;
    uint32_t bIrig;
};
static_assert(sizeof(RAW_MODE_SAVE) == 27 * 4);

// State of the raw writer of a download to disk; all zero until a download runs.
struct RAW_WRITER_STATE {
    uint8_t* apRing[kRawWriterRing];  // frame buffers
    uint32_t nBufferSize;             // bytes of each
    OS_THREAD_HANDLE hThread;         // null when the download writes synchronously
    std::atomic<uint32_t> bStop;
    std::atomic<uint32_t> bIdle;  // 1 while the writer is not writing
    uint32_t nFirstPending;       // ring index, 9 = none pending
    uint32_t nLastPending;
    uint32_t nWriteLength;  // bytes
    uint32_t nWriteError;   // 0 or QV_ERR_PORT
    FILE* pFile;            // the open image file
    uint32_t bSegmented;
    uint32_t nFramesPerSegment;
};

// Transfer timing and byte counters of downloads and raw frame reads.
struct TRANSFER_STATS {
    uint32_t nStartTick;  // ms
    uint32_t nTotalMs;
    uint32_t nReadMs;
    uint32_t nOtherMs;
    uint64_t nBytes;
};

class COrvCamera {
public:
    COrvCamera();
    ~COrvCamera();
    COrvCamera(const COrvCamera&) = delete;
    COrvCamera& operator=(const COrvCamera&) = delete;

    // Opening, attaching and closing the camera through its port binding.
    QV_ERROR Open(_QV_ENUMITEMEX* record, CXPort* port);
    QV_ERROR Attach();
    QV_ERROR Close();
    // Makes the plug-in's log of this camera follow the driver's trace settings.
    void EnableDiagnosticTrace(const char* path, uint32_t mode);

    // Resolves m_Traits from the identity words and the sensor variant word of
    // m_CamFile; Open calls it once both are final.
    void ResolveTraits();
    // What the geometry and timing computations read of this camera.
    CameraView View() const;
    // Size of one full sensor frame of 10-bit samples, raised to the transfer block.
    uint32_t ComputeSensorFrameSize() const;

    // ---- Frame sizes and memory capacity (camera/frame_size.h, memory_capacity.h)
    void ComputeRealDimensions(_CAMERA_SETTINGS* S, uint32_t& width, uint32_t& height) const {
        const roi::Size r = ::ComputeRealDimensions(View(), *S);
        width = r.width;
        height = r.height;
    }
    uint32_t ComputeMagnificationFactor(_CAMERA_SETTINGS* S) const { return ::ComputeMagnificationFactor(View(), *S); }
    uint32_t ComputeFrameSize(_CAMERA_SETTINGS* S, int fullSize) const {
        return ::ComputeFrameSize(View(), *S, fullSize);
    }
    uint32_t ComputeFrameSourceSize(_CAMERA_SETTINGS* S) const { return ::ComputeFrameSourceSize(View(), *S); }
    uint32_t ComputeLiveBufSize() const { return ::ComputeLiveBufSize(View()); }
    uint64_t ComputeMaxDiskFrames(_CAMERA_SETTINGS* S) const { return ::ComputeMaxDiskFrames(View(), *S); }
    uint64_t ComputeFrameCapacity(_CAMERA_SETTINGS* S) const { return ::ComputeFrameCapacity(View(), *S); }
    uint32_t ComputeStreamingDDRFrames(_CAMERA_SETTINGS* S) const { return ::ComputeStreamingDDRFrames(View(), *S); }
    uint32_t ComputeImageSizeInBytes() const { return ::ComputeImageSizeInBytes(View()); }
    void ComputeJpegSize(_CAMERA_SETTINGS* S, int W, int H) const {
        ::ComputeJpegSize(View(), *S, static_cast<uint32_t>(W), static_cast<uint32_t>(H));
    }

    // ---- Period, exposure and clock timing (camera/min_period.h, exposure_timing.h, xedr.h)
    uint32_t ComputeMinPeriod(_CAMERA_SETTINGS* S, int useClockSpeed = 0) const {
        return ::ComputeMinPeriod(View(), *S, useClockSpeed);
    }
    void ComputeClockSpeed(uint32_t requestedPeriodNs, _CAMERA_SETTINGS* S) const {
        ::ComputeClockSpeed(View(), requestedPeriodNs, *S);
    }
    uint32_t ComputeStreamToDiskPeriod(_CAMERA_SETTINGS* S) const { return ::ComputeStreamToDiskPeriod(View(), *S); }
    uint32_t ComputeSecondExposure(_CAMERA_SETTINGS* S) const { return ::ComputeSecondExposure(View(), *S); }
    uint32_t CalculateCameraReadOut(int rows, int extraRows, int width) const {
        return ::CalculateCameraReadOut(View(), rows, extraRows, width);
    }
    int IsOverlapMode() const { return ::IsOverlapMode(View()); }
    uint32_t ComputeMaxExposure(_CAMERA_SETTINGS* S) const { return ::ComputeMaxExposure(View(), *S); }
    int CameraGetRealPeriodAndExposure(uint32_t& periodSteps, uint32_t& exposureSteps) const {
        const PeriodAndExposure r = ::CameraGetRealPeriodAndExposure(View());
        periodSteps = r.periodSteps;
        exposureSteps = r.exposureSteps;
        return 0;
    }
    // Also keeps the measured external sync words and the period phase found.
    int CameraCheckPeriodAndExposure(_CAMERA_SETTINGS* S, uint32_t& periodSteps) {
        const PeriodCheck r = ::CameraCheckPeriodAndExposure(View(), *S);
        if (r.externalRead) {
            m_CamFile.nExtPeriodSteps = r.extPeriodSteps;
            m_CamFile.nExtPulseSteps = r.extPulseSteps;
        }
        m_nPeriodPhase = r.periodPhase;
        periodSteps = r.periodSteps;
        return 0;
    }
    void SetXEDRPixelDepth(uint32_t requestedDepth) { ::SetXEDRPixelDepth(View(), m_CamFile.Settings, requestedDepth); }
    uint32_t ComputeXEDRRatio(_CAMERA_SETTINGS* S) const { return ::ComputeXEDRRatio(View(), *S); }

    // ---- Processing level and binding
    uint32_t m_nCamProcLevel;   // camera-side dark-column and background processing: 0, 1, 2
    int32_t m_nShutterRow;      // row of the shutter line, -2 = none
    uint32_t m_nLastCmpRatio;   // compression ratio x 100 of the last compressed frame
    uint32_t m_bCalibFmt2;      // second (polynomial) calibration layout and read-out path
    uint32_t m_nPcxSpeedLimit;  // PCI-X transfer speed limit
    CXPort* m_pPort;            // the bound port plug-in

    // ---- Calibration buffers (a null slot means absent)
    uint8_t* m_apWorkBuf[kWorkBuffers];          // image work buffers of the read-out
    uint16_t* m_apBkgBuf[kCalSlots];             // background frames of bank 1
    uint16_t* m_apBkgBuf2[kCalSlots];            // background frames of bank 2
    uint16_t* m_apPscBuf[kCalSlots];             // single-point gains, 1024 = 1.0
    uint16_t* m_apCurBkgBuf[kCurBkgSlots];       // current-conditions backgrounds
    uint16_t* m_pCurGainBuf;                     // current-conditions gains, 1024 = 1.0
    uint8_t* m_apAdcOffsetBuf[kAdcOffsetSlots];  // ADC offset rows, at most 12 in use
    uint32_t m_nCalRoiHeight;
    uint32_t m_nCalRoiWidth;

    // ---- Request queue
    OS_THREAD_HANDLE m_hQueueThread;
    std::atomic<uint32_t> m_bQueueStop;  // the queue thread ends at its next turn
    OS_SEM_HANDLE m_hQueueSem;           // guards the queue list
    QUEUE_NODE* m_pQueueHead;
    QUEUE_NODE* m_pQueueTail;

    // ---- Settings
    _CAMERA_FILE m_CamFile;          // current settings and sensor constants
    _CAMERA_SETTINGS m_DefSettings;  // the camera's default record

    // ---- Identity: the enumeration record's first word, then its bytes 4..355
    // (a word at record offset k is "item word k").
    uint32_t m_nEnumState;
    union {
        uint8_t m_EnumItem[kEnumItemBytes];
        struct {
            uint32_t m_nCameraId;             //   4
            uint32_t m_nModelCode;            //   8 QV_MODEL
            uint32_t m_bColor;                //  12 1 = Bayer sensor
            uint32_t m_nSensorType;           //  16
            uint32_t m_nSerialNo;             //  20
            uint32_t m_nHwRevision;           //  24
            uint32_t m_nMemConfig;            //  28 non-zero: frames aligned to 4096 bytes, else 512
            uint32_t m_nFirmware;             //  32
            uint32_t m_bOpen;                 //  36 1 while the camera is open
            uint32_t m_nInterface;            //  40 0 USB, 1 Ethernet, 3 flash-file player, 4 raw-file player,
                                              //     5 slow Ethernet, 6 PCI-X
            uint32_t m_bIrigInput;            //  44
            uint32_t m_bLongSerial;           //  48
            uint32_t m_nItemClockHz;          //  52
            uint32_t m_nItemWord56;           //  56
            uint32_t m_nSubModel;             //  60
            uint32_t m_bExpMode2;             //  64
            uint32_t m_nMinTimeNs;            //  68
            uint32_t m_nAdapterMtu;           //  72
            uint32_t m_nCapabilities;         //  76 0x4200: calibration kept in the camera
            uint32_t m_bFeature80;            //  80
            uint32_t m_bNewGen;               //  84
            uint32_t m_bNoCompression;        //  88
            uint32_t m_bItemPlus;             //  92
            uint32_t m_bHasFlash;             //  96
            uint32_t m_nItemWord100;          // 100
            uint32_t m_nItemWord104;          // 104
            uint32_t m_bRawOption;            // 108
            uint32_t m_nMacLow;               // 112
            uint32_t m_nMacHigh;              // 116
            uint32_t m_nIpAddress;            // 120 first octet in the top byte
            uint32_t m_nIpMask;               // 124
            uint32_t m_nItemWord128;          // 128
            uint32_t m_nCmdPort;              // 132
            uint32_t m_nAdapterMacLow;        // 136
            uint32_t m_nAdapterMacHigh;       // 140
            uint32_t m_nAdapterIp;            // 144
            uint32_t m_nAdapterMask;          // 148
            char m_szName[128];               // 152 the camera name
            uint32_t m_nHwVersion;            // 280 (not the hardware revision of word 24)
            uint32_t m_nGrabberKind;          // 284
            uint32_t m_nFwInfoWord;           // 288
            uint32_t m_nItemBayerPattern;     // 292
            uint32_t m_nDiskSizeLow;          // 296
            uint32_t m_nDiskSizeHigh;         // 300
            uint32_t m_nSignature;            // 304
            uint32_t m_nDdrRegister;          // 308
            uint8_t m_abItemReserved312[44];  // 312
        };
    };
    uint64_t m_nMemSize;      // camera recording memory in bytes
    uint32_t m_nPortVersion;  // record bytes 1000, 1001 as major << 16 | minor

    // ---- State words
    uint32_t m_nParam1005;  // private parameter 1005; the read-outs call it m_bDotCorrection
    uint32_t m_nFlashSize;  // flash word found at open
    uint32_t m_nParam1009;  // private parameter 1009; the read-outs call it m_nImageOffset and
                            // read it as a signed offset
    uint32_t m_nParam1054;  // private parameter 1054; the calibration calls it m_bCalBank2
    uint32_t m_bPlusChanged;
    uint32_t m_nDarkCols;                    // dark columns per frame
    uint32_t m_nDarkRows;                    // dark rows per frame
    uint32_t m_nParam1057;                   // private parameter 1057; the read-outs call it m_bPlusDuplicate
    uint32_t m_nParam1059;                   // private parameter 1059; the calibration calls it m_bCalAcquiring
    uint32_t m_bFirstGrab;                   // first grab after open
    uint32_t m_bJ6Compressed;                // J6 frame option (parameter 1049), set to m_bNewGen at open; the
                                             // read-outs call it m_bJ6PlainFrames and take 1 as packed 12-bit
                                             // samples, 0 as compressed frames
    uint32_t m_nIrigSyncPeriod;              // period of the last IRIG and sync register programming
    uint32_t m_bFixedClockSpeed;             // clock speed fixed by private parameter 1050
    uint32_t m_bDarkAcquire;                 // a background acquisition runs; the calibration calls it
                                             // m_bBkgAcquiring
    std::atomic<uint32_t> m_bRecording;      // a memory recording runs
    std::atomic<uint32_t> m_bTriggerActive;  // a software trigger or a sensitivity acquisition
                                             // runs; the calibration calls it m_bPscAcquiring
    uint32_t m_bWriteDACs;                   // the next settings write programs the DAC set; the
                                             // calibration calls it m_bRewriteDacs
    uint32_t m_bVendorDefaults;              // the vendor information carries default settings
    uint32_t m_anDacCache[8];                // last values of the DAC re-adjustment
    uint32_t m_nDacCheck10State;
    uint32_t m_bVablAuto;
    int32_t m_nAdcState;                   // ADC offset state last loaded, -1 none; the calibration calls it
                                           // m_nDacCheckedGain (-1 = verify at the next settings write)
    uint32_t m_bAdcWriteHold;              // automatic ADC-memory writes suspended; the calibration calls it
                                           // m_bNoFileAdcOffsets
    std::atomic<uint32_t> m_nCamState;     // last camera state, QV_STATE_*
    std::atomic<uint32_t> m_bRecordEnded;  // the camera holds a finished recording

    // ---- Callbacks of the application
    QvProgressCallback m_pfnProgress;
    void* m_pProgressCtx;
    uint32_t m_nProgressCur;
    uint32_t m_nProgressTotal;
    std::atomic<uint32_t> m_bAbortOp;  // abort request of a long operation
    QvNotificationCallbackEx m_pfnNotifyEx;
    void* m_pNotifyExCtx;
    QvAnnouncementCallback m_pfnAnnounce;
    void* m_pAnnounceCtx;

    // ---- The last frame read and the camera
    uint8_t m_abFrameHeader[kFrameHeaderBytes];  // first bytes of the last frame read
    uint32_t m_nFrameAeSteps;                    // the three values taken from its word 4
    uint32_t m_bFrameTimeValid;
    uint32_t m_nFrameMarker;
    uint16_t* m_pActiveBkgBuf;                // calibration frames of the last read-out; the read-outs call
    uint16_t* m_pActiveGainBuf;               // them m_pSelBkgFrame, m_pSelPscFrame
    uint32_t m_nActiveCalIndex;               // calibration set of the last read-out; m_nCurMultiIndex
    uint32_t m_nCamInfo22;                    // camera information item 22 kept at open
    uint8_t m_BorderData[kBorderDataBytes];   // BORDER_DATA block of the last KF or BN frame;
                                              // the read-outs call it m_abBorderData
    uint8_t m_abSensorRegs[kSensorRegBytes];  // sensor register block read at open
    uint32_t m_bSensorRegsSynced;             // 0: the next settings write refreshes the sensor registers
    RAW_MODE_SAVE m_RawModeSave;
    RAW_WRITER_STATE m_RawWriter;
    TRANSFER_STATS m_Stats;
    uint16_t m_anTimingWords[8];  // sensor timing words of models 4 and 8
    uint32_t m_anClockMul[4];     // clock table of model 11
    uint32_t m_anClockDiv[4];
    uint32_t m_anExpPhaseOfs[4];  // exposure offsets per period phase
    uint32_t m_nPeriodPhase;
    float* m_apMultiPscBuf[kMultiPointSlots];  // multi-point pixel-sensitivity planes
    uint16_t* m_apRefBuf[kMultiPointSlots];    // calibration reference frames
    CXdr m_Xdr;
    union {
        uint8_t m_FwInfo[kFwInfoBytes];  // firmware information read at open; word n at byte 4n
        struct {
            uint8_t m_abFwInfoHead[9];
            uint8_t m_nVariantByte;  // byte 9; 9 = the mini TR7M window
            uint8_t m_abFwInfoTail[kFwInfoBytes - 10];
        };
    };
    uint32_t m_nClockSpeedIdx;      // clock-speed index last written, kClockSpeedNone = none
    uint32_t m_bCurCalAcquire;      // a current-calibration acquisition runs; the calibration
                                    // calls it m_bCurCalAcquiring
    uint32_t m_bAeChanged;          // auto-exposure or timing values changed
    uint32_t m_bMTStartPending;     // motion-trigger start deferred
    uint32_t m_bLive;               // live streaming on
    uint32_t m_bRawReadTimestamps;  // read time stamps from raw files
    uint16_t* m_pXCalBuf;           // 32 dark samples per row for the maximum height (height x 64 bytes)
    uint32_t m_nParam2002;
    uint32_t m_nParam2003;  // DCS offset; the read-outs call it m_nDcsOffset
    uint32_t m_nParam2004;
    CORVImage* m_hImg;  // image-library handle
    uint32_t m_bSyncOutOverride;
    uint32_t m_bDacSetsEqual;
    uint32_t m_bNoRateTables;  // minimum period from the formula instead of the tables
    uint16_t m_anBkgGain[3];   // background gains of gain levels 1-3
    uint32_t m_nParam2022;
    double m_adColorMatrix[12];  // 3 x 3 row-major and three offsets
    uint16_t m_anToneTable[kToneTableEntries];
    uint32_t m_nParam2034;  // dark-level mode; the read-outs call it m_nDcMode
    CSegmentMgr m_SegMgr;
    uint32_t m_bSegTableLoaded;  // the segment table was rebuilt from the recorder disk
    uint32_t m_bDiskListed;
    CMotorLens m_Lens;
    uint32_t m_bSsdConfigured;
    uint32_t m_bSkipOrientation;  // the read-outs skip rotation and flip while set

    // Family, group and table selectors resolved from the identity.
    CameraTraits m_Traits;
};

static_assert(offsetof(COrvCamera, m_nCameraId) - offsetof(COrvCamera, m_EnumItem) == 4 - 4);
static_assert(offsetof(COrvCamera, m_nModelCode) - offsetof(COrvCamera, m_EnumItem) == 8 - 4);
static_assert(offsetof(COrvCamera, m_bOpen) - offsetof(COrvCamera, m_EnumItem) == 36 - 4);
static_assert(offsetof(COrvCamera, m_nInterface) - offsetof(COrvCamera, m_EnumItem) == 40 - 4);
static_assert(offsetof(COrvCamera, m_nSubModel) - offsetof(COrvCamera, m_EnumItem) == 60 - 4);
static_assert(offsetof(COrvCamera, m_nCapabilities) - offsetof(COrvCamera, m_EnumItem) == 76 - 4);
static_assert(offsetof(COrvCamera, m_bNewGen) - offsetof(COrvCamera, m_EnumItem) == 84 - 4);
static_assert(offsetof(COrvCamera, m_bHasFlash) - offsetof(COrvCamera, m_EnumItem) == 96 - 4);
static_assert(offsetof(COrvCamera, m_nIpAddress) - offsetof(COrvCamera, m_EnumItem) == 120 - 4);
static_assert(offsetof(COrvCamera, m_szName) - offsetof(COrvCamera, m_EnumItem) == 152 - 4);
static_assert(offsetof(COrvCamera, m_nHwVersion) - offsetof(COrvCamera, m_EnumItem) == 280 - 4);
static_assert(offsetof(COrvCamera, m_nDiskSizeLow) - offsetof(COrvCamera, m_EnumItem) == 296 - 4);
static_assert(offsetof(COrvCamera, m_abItemReserved312) - offsetof(COrvCamera, m_EnumItem) == 312 - 4);
static_assert(offsetof(COrvCamera, m_nVariantByte) - offsetof(COrvCamera, m_FwInfo) == 9);
