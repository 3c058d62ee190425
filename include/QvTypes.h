/* The records, ids, result codes and callback types that the Quavern
 * interfaces share: the driver's Qv* functions (QvDriver.h) and the port
 * plug-ins' Po* entry points (QvPort.h) both speak them.
 *
 * Every record that crosses an interface has its size and the offsets of its
 * fields pinned at compile time; the byte layouts are formats shared with the
 * port plug-ins, the camera and the recordings on disk.
 *
 * Compiles as C99 and as C++. All words are little-endian. */
#ifndef QV_TYPES_H
#define QV_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "QvExport.h"
#include "QvStaticAssert.h"

QV_BEGIN_C

/* ---------------------------------------------------------------------------
 * Scalar types of the interface
 * ------------------------------------------------------------------------- */

typedef uint32_t QV_ERROR;     /* result code, QV_ERR_* */
typedef uint32_t QV_PARAM;     /* parameter id, QVP_* */
typedef uint32_t QV_ATTRIBUTE; /* attribute selector, QVA_* */
typedef uint32_t QV_INFO;      /* information item, QVI_* */
typedef uint32_t QV_MODEL;     /* model code 0-47 of a camera family */
typedef uint32_t QV_CAMERA_ID; /* port code in bits 16-23, the plug-in's index in bits 0-15 */
typedef uint32_t QV_LIVE;      /* live streaming, QV_LIVE_* */
typedef uint32_t QV_MEM_TYPE;  /* camera memory selector, QV_MEM_* */

/* An open camera (or recording played as a camera): created by QvOpenCamera or
 * QvOpenRawCamera, destroyed by QvCloseCamera. Opaque to the application and
 * never read by the driver as given: each call looks it up among the cameras
 * open at that moment. A call that needs a camera refuses a handle naming none
 * (null, closed, or never made) with QV_ERR_NULL_HANDLE; a call that can do
 * without one treats it as none. */
typedef void* QV_HANDLE;

/* ---------------------------------------------------------------------------
 * Result codes (QV_ERROR). QvGetHardwareError returns a port error code
 * (PO_ERR_*, QvPort.h) instead.
 * ------------------------------------------------------------------------- */
enum {
    QV_ERR_NONE = 0,
    QV_ERR_FAILED = 1,
    QV_ERR_NOT_SUPPORTED = 2,
    QV_ERR_BAD_ARGUMENT = 3,
    QV_ERR_BAD_RECORD_SIZE = 4, /* also: QvValidateCameraSettings corrected a field */
    QV_ERR_NULL_HANDLE = 5,
    QV_ERR_NOT_FOUND = 6,
    QV_ERR_BAD_PARAMETER = 7,
    QV_ERR_READ_ONLY = 8,
    QV_ERR_IN_USE = 9,
    QV_ERR_PORT = 10,
    QV_ERR_BUSY = 11,
    QV_ERR_BUFFER_TOO_SMALL = 13,
    QV_ERR_TIMEOUT = 14,
    QV_ERR_DISK_SAVING = 15,
    QV_ERR_NO_RESOURCES = 16,
    QV_ERR_ABORTED = 17,
    QV_ERR_BAD_STORED_DATA = 18,
    QV_ERR_DISK_WRITE = 20,
    QV_ERR_DMA_OVERRUN = 21
};

/* Trace modes of QvEnableDiagnosticTrace and of every trace log. */
enum {
    QV_TRACE_OFF = 0,
    QV_TRACE_FILE = 1, /* one file */
    QV_TRACE_DAILY = 2 /* one file per day; so is any larger value */
};

/* ---------------------------------------------------------------------------
 * Discovery: port codes (bits 16-23 of a camera id), the filter bits of
 * QvEnumCameras, and the keys of QvPreConfigCamera.
 * ------------------------------------------------------------------------- */
enum {
    QV_PORT_USB = 1,
    QV_PORT_GE = 2,
    QV_PORT_KF = 3,
    QV_PORT_BN = 4,
    QV_PORT_CL = 5,
    QV_PORT_NI = 6,
    QV_PORT_EP = 7,
    QV_PORT_BF = 8,
    QV_PORT_JUSB = 9,
    QV_PORT_JGE = 10,
    QV_PORT_PGE = 11,
    QV_PORT_ZS = 12, /* has a trace label but no port slot */
    QV_PORT_PCIX = 13,
    QV_PORT_FLS = 100,
    QV_PORT_RAW = 101
};

/* The port slots visited by QvEnumCameras, one bit each; the slots of the
 * other port codes are never enumerated. */
enum { QV_ENUM_JUSB = 0x10, QV_ENUM_JGE = 0x20, QV_ENUM_PGE = 0x80, QV_ENUM_PCIX = 0x100, QV_ENUM_RAW = 0x10000 };

enum {
    QV_PRECFG_SET_IP = 0,
    QV_PRECFG_ENUM_ADAPTER = 1,
    QV_PRECFG_IP_BY_MAC = 2,
    QV_PRECFG_CMD_PORT = 3,
    QV_PRECFG_LINK_CMD_PORT = 4,
    QV_PRECFG_KF_GET_IP = 5,
    QV_PRECFG_RAW_FOLDER = 6,
    QV_PRECFG_GATEWAY = 7,
    QV_PRECFG_DISABLE_SUPER1024 = 8,
    QV_PRECFG_RESTORE_IP = 9,
    QV_PRECFG_LINK_PARAM = 10
};

/* ---------------------------------------------------------------------------
 * Camera state (QvGetCameraStatus), live streaming, memory selectors, time
 * sources and the operations of QvCalibrateNoiseReduction.
 * ------------------------------------------------------------------------- */
enum {
    QV_STATE_NONE = 0,
    QV_STATE_IDLE = 1,
    QV_STATE_LIVE = 2,
    QV_STATE_RECORDING = 3,
    QV_STATE_TRIGGERED = 4,
    QV_STATE_REC_DONE = 5,
    QV_STATE_DISCONNECTED = 7,
    QV_STATE_DISK_SAVING = 8,
    QV_STATE_PLAYBACK = 9,
    QV_STATE_PLAYBACK_ALT = 10
};

enum { QV_LIVE_OFF = 0, QV_LIVE_ON = 1 };

/* QvReadMemory of this type and more than 4 bytes reads one recorded frame. */
enum { QV_MEM_IMAGE = 2 };
/* The recorder disk's cameras: the storage area, into which the camera copies
 * a stretch of its disk for the driver to read, and, on the flash-file player,
 * the disk position of the next frames (a read of length 0 at that address). */
enum { QV_MEM_STORAGE = 0x20, QV_MEM_DISK_SEEK = 0x21 };

enum {
    QV_TIME_FRAME = 0,      /* stamp of the last frame read, corrected */
    QV_TIME_CLOCK = 1,      /* the camera's real-time clock */
    QV_TIME_FRAME_RAW = 100 /* stamp of the last frame read, uncorrected */
};

/* Opcodes of QvCalibrateNoiseReduction (the list: QvNoiseReductionOps.def). */
enum {
#define QV_NR_OPERATION(name, opcode) name = opcode,
#include "QvNoiseReductionOps.def"
#undef QV_NR_OPERATION
};

/* ---------------------------------------------------------------------------
 * Parameters: attribute selectors and parameter ids
 * ------------------------------------------------------------------------- */
enum {
    QVA_MIN = 0,
    QVA_MAX = 1,
    QVA_READONLY = 2, /* 1 = read-only */
    QVA_DEFAULT = 3
};

/* Ids 29 and 143-148 have no name; ids above 1000 are the driver's own. One
 * constant per line of QvParameters.def whose name is public; the driver's
 * private names stay out of this header. */
#define QVP_NAME_PUBLIC(name, id) name = id,
#define QVP_NAME_PRIVATE(name, id)
#define QVP_NAME_UNNAMED(name, id)
#define QV_PARAMETER(id, name, scope, ...) QVP_NAME_##scope(name, id)
enum {
#include "QvParameters.def"
};
#undef QV_PARAMETER
#undef QVP_NAME_PUBLIC
#undef QVP_NAME_PRIVATE
#undef QVP_NAME_UNNAMED

/* ---------------------------------------------------------------------------
 * Information items (QvGetCameraInfo, QvSetCameraInfo)
 * ------------------------------------------------------------------------- */
enum {
    QVI_MODEL = 0,
    QVI_CAMERA_ID = 1,
    QVI_MEM_CONFIG = 2,
    QVI_MEMORY_SIZE = 3,
    QVI_INFO_ONE = 4,
    QVI_BINARY_PROTOCOL = 5,
    QVI_SERIAL = 6,
    QVI_HW_REVISION = 7,
    QVI_SENSOR_CONST_1 = 8,
    QVI_CLOCK_HZ = 9,
    QVI_SENSOR_CONST_2 = 10,
    QVI_SENSOR_CONST_3 = 11,
    QVI_COLOR = 12,
    QVI_SENSOR_TYPE = 13,
    QVI_MAX_WIDTH = 14,
    QVI_MAX_HEIGHT = 15,
    QVI_FW_VERSION = 16,
    QVI_MEM_PREVIEW = 17,
    QVI_MEM_READBACK = 18,
    QVI_CAL_FILE_EXISTS = 19,
    QVI_HAS_IRIG = 20,
    QVI_LEVEL_CODE = 21,
    QVI_CLOCKS_PER_STEP = 22,
    QVI_LONG_SERIAL = 23,
    QVI_INTERFACE = 24,
    QVI_MIN_EXPOSURE = 25,
    QVI_CAPS = 26,
    QVI_INFO_ZERO = 27,
    QVI_SENSOR_CONST_4 = 28,
    QVI_SENSOR_CONST_5 = 29,
    QVI_NO_COMPRESSION = 30,
    QVI_HAS_FLASH = 31,
    QVI_CAM_INFO22 = 32,
    QVI_FEATURE_33 = 33,
    QVI_HAS_PLUS = 34,
    QVI_CAMERA_NAME = 35,
    QVI_PORT_VERSION = 36,
    QVI_HW_VERSION = 37,
    QVI_ROI_XY_STEP = 38,
    QVI_ROI_WH_STEP = 39,
    QVI_GRABBER_KIND = 40,
    QVI_CUR_CAL_EXISTS = 41,
    QVI_FLASH_SIZE = 42,
    QVI_CAL_FOLDER = 43,
    QVI_SENSOR_CONST_6 = 44,
    QVI_FRAME_SIZE = 45,
    QVI_EXT_FEATURES = 46,
    QVI_CAL_FILE_NAME = 47,
    QVI_FEATURE_48 = 48,
    QVI_HAS_DISK = 49,
    QVI_FEATURE_50 = 50,
    QVI_FEATURE_51 = 51,
    QVI_FEATURE_52 = 52,
    QVI_FEATURE_53 = 53,
    QVI_FEATURE_54 = 54,
    QVI_SUB_MODEL = 55,
    QVI_SENSOR_BITS = 56,
    QVI_FEATURE_57 = 57,
    QVI_HAS_EXP_MODE2 = 58,
    QVI_LIVE_BUF_SIZE = 59,
    QVI_FEATURE_60 = 60,
    QVI_BOARD_COUNT = 61,
    QVI_BOARD_LIST = 62,
    QVI_FEATURE_63 = 63,
    QVI_HAS_PIV_TIMING = 64,
    QVI_FEATURE_65 = 65,
    QVI_HAS_H264 = 66,
    QVI_FEATURE_67 = 67,
    QVI_HAS_BROC = 68,
    QVI_FEATURE_69 = 69,
    QVI_HD_MODE = 70,
    QVI_HD_WIDTH = 71,
    QVI_HD_HEIGHT = 72,
    QVI_FEATURE_73 = 73,
    QVI_CAPS_BIT8 = 74,
    QVI_DISK_SIZE = 75,
    QVI_HAS_LIVE = 76,
    QVI_FEATURE_77 = 77,
    QVI_FEATURE_78 = 78,
    QVI_FEATURE_79 = 79,
    QVI_CAPS_BIT19 = 80,
    QVI_FEATURE_81 = 81,
    QVI_HAS_MOTOR_LENS = 82,
    QVI_SIGNATURE = 83,
    QVI_FEATURE_84 = 84,
    QVI_IS_PCIX = 85,
    QVI_ENUM_WORD100 = 100,
    QVI_ENUM_WORD104 = 101,
    QVI_RAW_OPTION = 102,
    QVI_MAC_ADDRESS = 200,
    QVI_IP_ADDRESS = 201,
    QVI_ADAPTER_MAC = 202,
    QVI_ADAPTER_IP = 203,
    QVI_ADAPTER_MASK = 204,
    QVI_IP_MASK = 205,
    QVI_ADAPTER_MTU = 206,
    QVI_COMMENT = 1000,
    QVI_CAM_INFO26 = 1001,
    QVI_CAM_INFO27 = 1002,
    QVI_CAM_INFO32 = 1003,
    QVI_CAM_INFO35 = 1004,
    QVI_CAM_INFO34 = 1005,
    QVI_DARK_COLUMNS = 1006,
    QVI_PERIOD_QUANTUM = 1007,
    QVI_DARK_SKIP = 1008,
    QVI_POLY_PSC = 1009,
    QVI_EXTRA_COLUMNS = 1010,
    QVI_CAM_INFO206 = 1011,
    QVI_SSD_ID_HASH = 1012,
    QVI_LENS_CONFIG = 1013,
};

/* ---------------------------------------------------------------------------
 * Callbacks
 * ------------------------------------------------------------------------- */

/* Completion of a queued request; flags are those given when it was queued. */
typedef void (*QvQueueCallback)(void* context, QV_ERROR result, uint32_t flags);
/* Progress of a long operation: done out of total. */
typedef void (*QvProgressCallback)(void* context, uint32_t done, uint32_t total);
/* A text announced by a camera. */
typedef void (*QvAnnouncementCallback)(void* context, char* text);
/* A phase of a calibration procedure, described by ten words. */
typedef void (*QvNotificationCallbackEx)(void* context, uint32_t value1, uint32_t value2, uint32_t value3,
                                         uint32_t value4, uint32_t value5, uint32_t value6, uint32_t value7,
                                         uint32_t value8, uint32_t value9, uint32_t value10);

/* ---------------------------------------------------------------------------
 * Enumeration records. A port plug-in fills one _QV_ENUMITEMEX (1004 bytes) per
 * camera it finds; the application receives its first 356 bytes, _QV_ENUMITEM.
 * ------------------------------------------------------------------------- */

/* The fields of the public part, shared by both records. */
#define QV_ENUMITEM_FIELDS                                                                      \
    uint32_t nState;     /* 356 complete; 0 identity unreadable; 1 memory calibration failed */ \
    uint32_t nCameraId;  /* QV_CAMERA_ID */                                                     \
    uint32_t nModelCode; /* QV_MODEL */                                                         \
    uint32_t bColor;                                                                            \
    uint32_t nSensorType;                                                                       \
    uint32_t nSerialNo;                                                                         \
    uint32_t nHwRevision;                                                                       \
    uint32_t nMemConfig;                                                                        \
    uint32_t nFirmware;                                                                         \
    uint32_t bOpen;      /* set by the driver for a camera that is open */                      \
    uint32_t nInterface; /* 0 USB, 1 Ethernet, 3 flash-file player, 4 raw-file player,          \
                            5 slow Ethernet link, 6 PCI-X */                                    \
    uint32_t bIrig;                                                                             \
    uint32_t bLongSerial;                                                                       \
    uint32_t nClockHz;                                                                          \
    uint32_t nReserved56;                                                                       \
    uint32_t nSubModel;                                                                         \
    uint32_t bExpMode2;                                                                         \
    uint32_t nMinTimeNs;                                                                        \
    uint32_t nAdapterMtu;                                                                       \
    uint32_t nCapabilities;                                                                     \
    uint32_t bFeature80;                                                                        \
    uint32_t bNewGen;                                                                           \
    uint32_t bNoCompression;                                                                    \
    uint32_t bPlus;                                                                             \
    uint32_t bHasFlash;                                                                         \
    uint32_t nWord100;                                                                          \
    uint32_t nWord104;                                                                          \
    uint32_t bRawOption;                                                                        \
    uint32_t nMacLow;    /* last four bytes of the camera MAC */                                \
    uint32_t nMacHigh;   /* first two bytes of the camera MAC, in the low half */               \
    uint32_t nIpAddress; /* first octet in the top byte */                                      \
    uint32_t nIpMask;                                                                           \
    uint32_t nWord128;                                                                          \
    uint32_t nCmdPort;                                                                          \
    uint32_t nAdapterMacLow;                                                                    \
    uint32_t nAdapterMacHigh;                                                                   \
    uint32_t nAdapterIp;                                                                        \
    uint32_t nAdapterMask;                                                                      \
    char szName[128];                                                                           \
    uint32_t nHwVersion;                                                                        \
    uint32_t nGrabberKind;                                                                      \
    uint32_t nFwInfoWord;                                                                       \
    uint32_t nBayerPattern;                                                                     \
    uint32_t nDiskSizeLow;                                                                      \
    uint32_t nDiskSizeHigh;                                                                     \
    uint32_t nSignature;                                                                        \
    uint32_t nDdrRegister;                                                                      \
    uint8_t abReserved312[44];

typedef struct _QV_ENUMITEM {
    QV_ENUMITEM_FIELDS
} _QV_ENUMITEM;

typedef struct _QV_ENUMITEMEX {
    QV_ENUMITEM_FIELDS
    char szMacText[128]; /* "%02X-%02X-%02X-%02X-%02X-%02X", first byte first */
    char szIpText[128];  /* dotted form */
    char szAdapterMacText[128];
    char szAdapterIpText[128];   /* dotted form in square brackets */
    char szAdapterMaskText[128]; /* dotted form in square brackets */
    uint8_t nCamAddress;         /* bus address of the text-protocol cameras */
    uint8_t bRawOpenFlag;
    uint8_t abReserved998[2];
    uint8_t nVerMajor;
    uint8_t nVerMinor;
    uint8_t abReserved1002[2];
} _QV_ENUMITEMEX;

QV_STATIC_ASSERT(enumitem_size, sizeof(_QV_ENUMITEM) == 356);
QV_STATIC_ASSERT(enumitem_camera_id, offsetof(_QV_ENUMITEM, nCameraId) == 4);
QV_STATIC_ASSERT(enumitem_model, offsetof(_QV_ENUMITEM, nModelCode) == 8);
QV_STATIC_ASSERT(enumitem_firmware, offsetof(_QV_ENUMITEM, nFirmware) == 32);
QV_STATIC_ASSERT(enumitem_open, offsetof(_QV_ENUMITEM, bOpen) == 36);
QV_STATIC_ASSERT(enumitem_interface, offsetof(_QV_ENUMITEM, nInterface) == 40);
QV_STATIC_ASSERT(enumitem_sub_model, offsetof(_QV_ENUMITEM, nSubModel) == 60);
QV_STATIC_ASSERT(enumitem_capabilities, offsetof(_QV_ENUMITEM, nCapabilities) == 76);
QV_STATIC_ASSERT(enumitem_raw_option, offsetof(_QV_ENUMITEM, bRawOption) == 108);
QV_STATIC_ASSERT(enumitem_mac_low, offsetof(_QV_ENUMITEM, nMacLow) == 112);
QV_STATIC_ASSERT(enumitem_ip, offsetof(_QV_ENUMITEM, nIpAddress) == 120);
QV_STATIC_ASSERT(enumitem_adapter_mask, offsetof(_QV_ENUMITEM, nAdapterMask) == 148);
QV_STATIC_ASSERT(enumitem_name, offsetof(_QV_ENUMITEM, szName) == 152);
QV_STATIC_ASSERT(enumitem_hw_version, offsetof(_QV_ENUMITEM, nHwVersion) == 280);
QV_STATIC_ASSERT(enumitem_grabber_kind, offsetof(_QV_ENUMITEM, nGrabberKind) == 284);
QV_STATIC_ASSERT(enumitem_disk_size, offsetof(_QV_ENUMITEM, nDiskSizeLow) == 296);
QV_STATIC_ASSERT(enumitem_ddr_register, offsetof(_QV_ENUMITEM, nDdrRegister) == 308);
QV_STATIC_ASSERT(enumitemex_size, sizeof(_QV_ENUMITEMEX) == 1004);
QV_STATIC_ASSERT(enumitemex_name, offsetof(_QV_ENUMITEMEX, szName) == 152);
QV_STATIC_ASSERT(enumitemex_mac_text, offsetof(_QV_ENUMITEMEX, szMacText) == 356);
QV_STATIC_ASSERT(enumitemex_ip_text, offsetof(_QV_ENUMITEMEX, szIpText) == 484);
QV_STATIC_ASSERT(enumitemex_adapter_mac_text, offsetof(_QV_ENUMITEMEX, szAdapterMacText) == 612);
QV_STATIC_ASSERT(enumitemex_adapter_ip_text, offsetof(_QV_ENUMITEMEX, szAdapterIpText) == 740);
QV_STATIC_ASSERT(enumitemex_adapter_mask_text, offsetof(_QV_ENUMITEMEX, szAdapterMaskText) == 868);
QV_STATIC_ASSERT(enumitemex_cam_address, offsetof(_QV_ENUMITEMEX, nCamAddress) == 996);
QV_STATIC_ASSERT(enumitemex_raw_open, offsetof(_QV_ENUMITEMEX, bRawOpenFlag) == 997);
QV_STATIC_ASSERT(enumitemex_ver_major, offsetof(_QV_ENUMITEMEX, nVerMajor) == 1000);
QV_STATIC_ASSERT(enumitemex_ver_minor, offsetof(_QV_ENUMITEMEX, nVerMinor) == 1001);

/* ---------------------------------------------------------------------------
 * The settings record: every setting of a camera in 1024 bytes. Times are in
 * ns unless a field says clock steps. The application changes it only through
 * QvSetParameter; fields marked "derived" follow other fields.
 * ------------------------------------------------------------------------- */

#define SETTINGS_VALIDATED 0x5A5A5A5Au /* nValidated of a record that passed validation */

typedef struct _QV_SETTINGS {
    uint32_t nSize;              /*   0 always 1024 */
    uint32_t nExposureSteps;     /*   4 derived from nExposureNs */
    uint32_t nFlags1;            /*   8 derived: sync-in, exposure-mode and recording-mode bits */
    uint32_t nFlags2;            /*  12 derived: recording-mode, trigger and IRIG bits */
    uint32_t nRoiX;              /*  16 QVP_ROIX */
    uint32_t nRoiY;              /*  20 QVP_ROIY */
    uint32_t nRoiWidth;          /*  24 QVP_ROIWIDTH */
    uint32_t nRoiHeight;         /*  28 QVP_ROIHEIGHT */
    uint32_t nImgFormat;         /*  32 QVP_IMG_FORMAT */
    uint32_t nBinning;           /*  36 QVP_BINNING */
    uint32_t nRoiPixels;         /*  40 derived: width x height */
    uint32_t nPixDepth;          /*  44 QVP_PIX_DEPTH */
    uint32_t nMaxWidth;          /*  48 QVP_MAX_WIDTH for the current binning */
    uint32_t nMaxHeight;         /*  52 QVP_MAX_HEIGHT */
    uint32_t nPixGain;           /*  56 QVP_PIX_GAIN */
    uint32_t anDacSets[4][20];   /*  60 one DAC value set per gain level */
    uint32_t bNoiseRed;          /* 380 QVP_NOISE_RED */
    uint32_t nCiMode;            /* 384 QVP_CI_MODE */
    uint32_t nPeriodSteps;       /* 388 derived from nPeriodNs */
    uint32_t nGain;              /* 392 QVP_GAIN */
    uint32_t bNoiseDkCol;        /* 396 QVP_NOISE_DKCOL */
    uint32_t bNoiseSens;         /* 400 QVP_NOISE_SENS */
    uint32_t bNoiseAuto;         /* 404 QVP_NOISE_AUTO */
    uint32_t nVideoMode;         /* 408 QVP_VIDEO_MODE */
    uint32_t bPlus;              /* 412 QVP_PLUS */
    uint32_t nProcessingOff;     /* 416 text-protocol cameras in raw mode */
    uint32_t nUnused420;         /* 420 */
    uint32_t nNetPerform;        /* 424 QVP_NET_PERFORM */
    uint32_t nRecMode;           /* 428 QVP_REC_MODE */
    uint32_t nBrocLen;           /* 432 QVP_BROC_LEN */
    uint32_t nWb11;              /* 436 QVP_WB_11, 16.16 fixed point */
    uint32_t nWb22;              /* 440 QVP_WB_22 */
    uint32_t nWb33;              /* 444 QVP_WB_33 */
    uint16_t wGamma;             /* 448 QVP_GAMMA, gamma x 10 */
    uint16_t wGamma1;            /* 450 QVP_GAMMA1 */
    uint32_t nFrames;            /* 452 QVP_FRAMES */
    uint32_t nPreTrig;           /* 456 QVP_PRE_TRIG */
    uint32_t nTrigInCfg;         /* 460 QVP_TRIGIN_CFG */
    uint32_t nExpMode;           /* 464 QVP_EXP_MODE */
    uint32_t bIrig;              /* 468 QVP_IRIG */
    uint32_t nSyncInCfg;         /* 472 QVP_SYNCIN_CFG */
    uint32_t nSyncOutCfg;        /* 476 QVP_SYNCOUT_CFG */
    uint32_t nTrigInDeb;         /* 480 QVP_TRIGIN_DEB */
    uint32_t nTrigInDel;         /* 484 QVP_TRIGIN_DEL */
    uint32_t nSyncOutWid;        /* 488 QVP_SYNCOUT_WID */
    uint32_t nSyncOutDel;        /* 492 QVP_SYNCOUT_DEL */
    uint32_t nSyncInDeb;         /* 496 QVP_SYNCIN_DEB */
    uint32_t nSyncInDel;         /* 500 QVP_SYNCIN_DEL */
    uint32_t nHdmiMode;          /* 504 QVP_HDMI_MODE */
    uint32_t nPrevMode;          /* 508 QVP_PREV_MODE */
    uint32_t nWb12;              /* 512 QVP_WB_12 */
    uint32_t nWb13;              /* 516 QVP_WB_13 */
    uint32_t nWb21;              /* 520 QVP_WB_21 */
    uint32_t nWb23;              /* 524 QVP_WB_23 */
    uint32_t nWb31;              /* 528 QVP_WB_31 */
    uint32_t nWb32;              /* 532 QVP_WB_32 */
    uint32_t nFirstFrameIdx;     /* 536 QVP_1ST_FRM_IDX */
    uint32_t nStartAddrLo;       /* 540 QVP_STARTADDRLO */
    uint32_t nStartAddrHi;       /* 544 QVP_STARTADDRHI */
    uint32_t nBrocTotLen;        /* 548 QVP_BROC_TOT_LEN */
    uint32_t bNoiseApsc;         /* 552 QVP_NOISE_APSC */
    uint32_t nBrightness;        /* 556 QVP_BRIGHTNESS */
    uint32_t nContrast;          /* 560 QVP_CONTRAST */
    uint32_t nHue;               /* 564 QVP_HUE */
    uint32_t nSaturation;        /* 568 QVP_SATURATION */
    uint32_t nCmpRatio;          /* 572 QVP_CMP_RATIO, percent */
    uint32_t nCmpValue;          /* 576 derived compression value */
    uint32_t anDacExSets[4][8];  /* 580 one extended DAC set per gain level */
    uint32_t nXdrContrast;       /* 708 QVP_XDR_CONTRAST */
    uint32_t nXdrRatio;          /* 712 QVP_XDR_RATIO */
    uint32_t nSharpen;           /* 716 QVP_SHARPEN */
    uint32_t nDynamicNr;         /* 720 QVP_DYNAMIC_NR */
    uint32_t nPipeFlags;         /* 724 QVP_PIPE_FLAGS */
    uint32_t nMtCfg;             /* 728 QVP_MT_CFG */
    uint32_t nMtThreshold;       /* 732 QVP_MT_THRESHOLD */
    uint32_t nMtRoiX;            /* 736 QVP_MT_ROIX */
    uint32_t nMtRoiY;            /* 740 QVP_MT_ROIY */
    uint32_t nMtRoiWidth;        /* 744 QVP_MT_ROIWIDTH */
    uint32_t nMtRoiHeight;       /* 748 QVP_MT_ROIHEIGHT */
    uint32_t nDgrSize;           /* 752 datagram size in bytes (QVP_DGR_SIZE is its index) */
    uint32_t nAeEnable;          /* 756 QVP_AE_ENABLE */
    uint32_t nAeRoiX;            /* 760 QVP_AE_ROIX */
    uint32_t nAeRoiY;            /* 764 QVP_AE_ROIY */
    uint32_t nAeRoiWidth;        /* 768 QVP_AE_ROIWIDTH */
    uint32_t nAeRoiHeight;       /* 772 QVP_AE_ROIHEIGHT */
    uint32_t nAeReference;       /* 776 QVP_AE_REFERENCE */
    uint32_t nAeSpeed;           /* 780 QVP_AE_SPEED */
    uint32_t nProp;              /* 784 QVP_PROP, recording-to-disk mode */
    uint32_t nPropWrBlk;         /* 788 QVP_PROP_WR_BLK (and QVP_PROP_ABORT) */
    uint32_t nSyncOutAlign;      /* 792 QVP_SYNCOUT_ALIGN */
    uint32_t nMarkerCfg;         /* 796 QVP_MARKER_CFG */
    uint32_t nCiThr;             /* 800 QVP_CI_THR */
    uint32_t nClockSpeed;        /* 804 QVP_CLOCK_SPEED */
    uint32_t nHdRoi;             /* 808 QVP_HD_ROI */
    uint32_t nGaussFlt;          /* 812 QVP_GAUSS_FLT */
    uint32_t nSharpenThr;        /* 816 QVP_SHARPEN_THR */
    uint32_t nExposureNs;        /* 820 QVP_EXPOSURE as set */
    uint32_t nPeriodNs;          /* 824 QVP_PERIOD as set */
    uint32_t nRotAngle;          /* 828 QVP_ROT_ANGLE */
    uint32_t nFlip;              /* 832 QVP_FLIP */
    uint32_t nLut;               /* 836 QVP_LUT */
    uint32_t nLutChnMask;        /* 840 QVP_LUT_CHN_MASK */
    uint32_t nHdmiOverlay;       /* 844 QVP_HDMI_OVERLAY */
    uint32_t nWbTblTemp;         /* 848 QVP_WBTBL_TEMP */
    uint32_t nCamRoiWidth;       /* 852 sensor pixels, written by the settings writer */
    uint32_t nCamRoiHeight;      /* 856 */
    uint32_t nHdZoom;            /* 860 QVP_HD_ZOOM */
    uint32_t nHdZoomX;           /* 864 QVP_HD_ZOOM_X */
    uint32_t nHdZoomY;           /* 868 QVP_HD_ZOOM_Y */
    uint32_t nPipeFlags2;        /* 872 second processing-flag word */
    uint32_t nPixDepthCopy;      /* 876 QVP_PIX_DEPTH as sent to the camera */
    uint32_t bRawFormatReplaced; /* 880 raw mode replaced an exposure-mode-2 or -3 format */
    uint32_t bSyncInInv;         /* 884 QVP_SYNCIN_INV */
    uint32_t nDynamicNr2;        /* 888 QVP_DYNAMIC_NR2 */
    uint32_t nJpeg;              /* 892 QVP_JPEG */
    uint32_t anOutWindow[4];     /* 896 output window of the resizer or the JPEG encoder */
    uint32_t nImgZoom;           /* 912 QVP_IMG_ZOOM, percent */
    uint32_t nHdZoom2R;          /* 916 QVP_HD_ZOOM_2R */
    uint32_t nValidated;         /* 920 SETTINGS_VALIDATED */
    uint32_t nAeMinExp;          /* 924 QVP_AE_MIN_EXP */
    uint32_t nAeMaxExp;          /* 928 QVP_AE_MAX_EXP */
    uint32_t nFrameSize;         /* 932 derived: frame size in bytes */
    uint32_t nJpegQual;          /* 936 QVP_JPEG_QUAL */
    uint16_t wGammaLevel;        /* 940 QVP_GAMMA_LEVEL */
    uint16_t wGammaLevel1;       /* 942 QVP_GAMMA_LEVEL1 */
    uint32_t nRecSource;         /* 944 recording source of a record built from a stored recording */
    uint32_t nNetSpeed;          /* 948 QVP_NET_SPEED */
    uint32_t nAeExpStep;         /* 952 QVP_AE_EXP_STEP */
    uint32_t nSyncInJitter;      /* 956 QVP_SYNCIN_JITTER, clock steps */
    uint32_t nSyncInDiv;         /* 960 QVP_SYNCIN_DIV */
    uint32_t nIrigGpsJitter;     /* 964 QVP_IRIG_GPS_JITT, clock steps */
    uint32_t nShock;             /* 968 byte 0 QVP_SHOCK_THR, byte 1 QVP_SHOCK_TIME, tag 0x5555 above */
    uint32_t nOutMargins;        /* 972 bottom margin high half, top margin low half */
    uint16_t awParam143[6];      /* 976 the values of ids 143-148 */
    uint8_t abReserved988[36];   /* 988 zero */
} _QV_SETTINGS;

QV_STATIC_ASSERT(settings_size, sizeof(_QV_SETTINGS) == 1024);
QV_STATIC_ASSERT(settings_exposure_steps, offsetof(_QV_SETTINGS, nExposureSteps) == 4);
QV_STATIC_ASSERT(settings_flags1, offsetof(_QV_SETTINGS, nFlags1) == 8);
QV_STATIC_ASSERT(settings_flags2, offsetof(_QV_SETTINGS, nFlags2) == 12);
QV_STATIC_ASSERT(settings_roi_x, offsetof(_QV_SETTINGS, nRoiX) == 16);
QV_STATIC_ASSERT(settings_roi_height, offsetof(_QV_SETTINGS, nRoiHeight) == 28);
QV_STATIC_ASSERT(settings_img_format, offsetof(_QV_SETTINGS, nImgFormat) == 32);
QV_STATIC_ASSERT(settings_binning, offsetof(_QV_SETTINGS, nBinning) == 36);
QV_STATIC_ASSERT(settings_roi_pixels, offsetof(_QV_SETTINGS, nRoiPixels) == 40);
QV_STATIC_ASSERT(settings_pix_depth, offsetof(_QV_SETTINGS, nPixDepth) == 44);
QV_STATIC_ASSERT(settings_max_width, offsetof(_QV_SETTINGS, nMaxWidth) == 48);
QV_STATIC_ASSERT(settings_pix_gain, offsetof(_QV_SETTINGS, nPixGain) == 56);
QV_STATIC_ASSERT(settings_dac_sets, offsetof(_QV_SETTINGS, anDacSets) == 60);
QV_STATIC_ASSERT(settings_dac_set3, offsetof(_QV_SETTINGS, anDacSets[3]) == 300);
QV_STATIC_ASSERT(settings_noise_red, offsetof(_QV_SETTINGS, bNoiseRed) == 380);
QV_STATIC_ASSERT(settings_period_steps, offsetof(_QV_SETTINGS, nPeriodSteps) == 388);
QV_STATIC_ASSERT(settings_gain, offsetof(_QV_SETTINGS, nGain) == 392);
QV_STATIC_ASSERT(settings_processing_off, offsetof(_QV_SETTINGS, nProcessingOff) == 416);
QV_STATIC_ASSERT(settings_net_perform, offsetof(_QV_SETTINGS, nNetPerform) == 424);
QV_STATIC_ASSERT(settings_rec_mode, offsetof(_QV_SETTINGS, nRecMode) == 428);
QV_STATIC_ASSERT(settings_wb11, offsetof(_QV_SETTINGS, nWb11) == 436);
QV_STATIC_ASSERT(settings_gamma, offsetof(_QV_SETTINGS, wGamma) == 448);
QV_STATIC_ASSERT(settings_gamma1, offsetof(_QV_SETTINGS, wGamma1) == 450);
QV_STATIC_ASSERT(settings_frames, offsetof(_QV_SETTINGS, nFrames) == 452);
QV_STATIC_ASSERT(settings_exp_mode, offsetof(_QV_SETTINGS, nExpMode) == 464);
QV_STATIC_ASSERT(settings_syncin_cfg, offsetof(_QV_SETTINGS, nSyncInCfg) == 472);
QV_STATIC_ASSERT(settings_syncin_del, offsetof(_QV_SETTINGS, nSyncInDel) == 500);
QV_STATIC_ASSERT(settings_prev_mode, offsetof(_QV_SETTINGS, nPrevMode) == 508);
QV_STATIC_ASSERT(settings_wb12, offsetof(_QV_SETTINGS, nWb12) == 512);
QV_STATIC_ASSERT(settings_wb32, offsetof(_QV_SETTINGS, nWb32) == 532);
QV_STATIC_ASSERT(settings_first_frame, offsetof(_QV_SETTINGS, nFirstFrameIdx) == 536);
QV_STATIC_ASSERT(settings_start_lo, offsetof(_QV_SETTINGS, nStartAddrLo) == 540);
QV_STATIC_ASSERT(settings_cmp_ratio, offsetof(_QV_SETTINGS, nCmpRatio) == 572);
QV_STATIC_ASSERT(settings_cmp_value, offsetof(_QV_SETTINGS, nCmpValue) == 576);
QV_STATIC_ASSERT(settings_dac_ex_sets, offsetof(_QV_SETTINGS, anDacExSets) == 580);
QV_STATIC_ASSERT(settings_dac_ex_set3, offsetof(_QV_SETTINGS, anDacExSets[3]) == 676);
QV_STATIC_ASSERT(settings_xdr_contrast, offsetof(_QV_SETTINGS, nXdrContrast) == 708);
QV_STATIC_ASSERT(settings_pipe_flags, offsetof(_QV_SETTINGS, nPipeFlags) == 724);
QV_STATIC_ASSERT(settings_mt_cfg, offsetof(_QV_SETTINGS, nMtCfg) == 728);
QV_STATIC_ASSERT(settings_dgr_size, offsetof(_QV_SETTINGS, nDgrSize) == 752);
QV_STATIC_ASSERT(settings_ae_enable, offsetof(_QV_SETTINGS, nAeEnable) == 756);
QV_STATIC_ASSERT(settings_ae_speed, offsetof(_QV_SETTINGS, nAeSpeed) == 780);
QV_STATIC_ASSERT(settings_prop, offsetof(_QV_SETTINGS, nProp) == 784);
QV_STATIC_ASSERT(settings_clock_speed, offsetof(_QV_SETTINGS, nClockSpeed) == 804);
QV_STATIC_ASSERT(settings_exposure_ns, offsetof(_QV_SETTINGS, nExposureNs) == 820);
QV_STATIC_ASSERT(settings_period_ns, offsetof(_QV_SETTINGS, nPeriodNs) == 824);
QV_STATIC_ASSERT(settings_wbtbl_temp, offsetof(_QV_SETTINGS, nWbTblTemp) == 848);
QV_STATIC_ASSERT(settings_cam_roi_width, offsetof(_QV_SETTINGS, nCamRoiWidth) == 852);
QV_STATIC_ASSERT(settings_pipe_flags2, offsetof(_QV_SETTINGS, nPipeFlags2) == 872);
QV_STATIC_ASSERT(settings_pix_depth_copy, offsetof(_QV_SETTINGS, nPixDepthCopy) == 876);
QV_STATIC_ASSERT(settings_raw_marker, offsetof(_QV_SETTINGS, bRawFormatReplaced) == 880);
QV_STATIC_ASSERT(settings_jpeg, offsetof(_QV_SETTINGS, nJpeg) == 892);
QV_STATIC_ASSERT(settings_out_window, offsetof(_QV_SETTINGS, anOutWindow) == 896);
QV_STATIC_ASSERT(settings_img_zoom, offsetof(_QV_SETTINGS, nImgZoom) == 912);
QV_STATIC_ASSERT(settings_validated, offsetof(_QV_SETTINGS, nValidated) == 920);
QV_STATIC_ASSERT(settings_frame_size, offsetof(_QV_SETTINGS, nFrameSize) == 932);
QV_STATIC_ASSERT(settings_gamma_level, offsetof(_QV_SETTINGS, wGammaLevel) == 940);
QV_STATIC_ASSERT(settings_gamma_level1, offsetof(_QV_SETTINGS, wGammaLevel1) == 942);
QV_STATIC_ASSERT(settings_rec_source, offsetof(_QV_SETTINGS, nRecSource) == 944);
QV_STATIC_ASSERT(settings_irig_gps_jitter, offsetof(_QV_SETTINGS, nIrigGpsJitter) == 964);
QV_STATIC_ASSERT(settings_shock, offsetof(_QV_SETTINGS, nShock) == 968);
QV_STATIC_ASSERT(settings_out_margins, offsetof(_QV_SETTINGS, nOutMargins) == 972);
QV_STATIC_ASSERT(settings_param143, offsetof(_QV_SETTINGS, awParam143) == 976);
QV_STATIC_ASSERT(settings_reserved, offsetof(_QV_SETTINGS, abReserved988) == 988);

/* ---------------------------------------------------------------------------
 * Records of the acquisition, memory and time-stamp calls
 * ------------------------------------------------------------------------- */

/* One transfer of QvSynchGrab, QvQueueOneFrame or QvMemoryPreview. */
typedef struct QV_FRAME {
    void* pBuffer;        /* receives nFrames images back to back */
    uint32_t nBufferSize; /* bytes */
    uint32_t nFrames;
    uint32_t nFormat;     /* out: QVP_IMG_FORMAT of the images */
    uint32_t nWidth;      /* out */
    uint32_t nHeight;     /* out */
    uint32_t nPixelDepth; /* out */
    uint32_t nResult;     /* out: QV_ERROR of the transfer */
} QV_FRAME;

QV_STATIC_ASSERT(frame_buffer_size, offsetof(QV_FRAME, nBufferSize) == sizeof(void*));
QV_STATIC_ASSERT(frame_result, offsetof(QV_FRAME, nResult) == sizeof(void*) + 24);

typedef struct _QV_STATISTICS {
    uint32_t nTotalMs; /* duration of the last download to disk */
    uint32_t nReadMs;  /* time spent in raw frame reads */
    uint32_t nOtherMs; /* the rest of the download time */
    uint32_t nBytesLo; /* bytes read by raw frame reads */
    uint32_t nBytesHi;
    uint32_t nSegmentsLo; /* image segments received (QVP_STAT_SEGS_LO, _HI) */
    uint32_t nSegmentsHi;
    uint32_t nResentLo; /* image segments requested again (QVP_STAT_RESENT_LO, _HI) */
    uint32_t nResentHi;
} _QV_STATISTICS;

QV_STATIC_ASSERT(statistics_size, sizeof(_QV_STATISTICS) == 36);
QV_STATIC_ASSERT(statistics_bytes_lo, offsetof(_QV_STATISTICS, nBytesLo) == 12);
QV_STATIC_ASSERT(statistics_resent_hi, offsetof(_QV_STATISTICS, nResentHi) == 32);

/* One section of a multi-section (BROC) recording. */
typedef struct _QV_BROC_SECTION {
    uint32_t nStartLo; /* section start address in camera memory */
    uint32_t nStartHi;
    uint32_t nFirstFrame;
    uint32_t nSectTime; /* QVP_BROC_SECT_TIME */
} _QV_BROC_SECTION;

QV_STATIC_ASSERT(broc_section_size, sizeof(_QV_BROC_SECTION) == 16);
QV_STATIC_ASSERT(broc_section_sect_time, offsetof(_QV_BROC_SECTION, nSectTime) == 12);

/* The section table of one recording: at most 256 sections. */
typedef struct _QV_BROC {
    _QV_BROC_SECTION aSections[256];
} _QV_BROC;

QV_STATIC_ASSERT(broc_size, sizeof(_QV_BROC) == 4096);

/* A decoded time stamp. */
typedef struct _QV_GPSTIMING {
    uint32_t bValid; /* the time code was locked */
    uint32_t nYear;
    uint32_t nDayOfYear; /* 1-based */
    uint32_t nHour;
    uint32_t nMinute;
    uint32_t nSecond;
    uint32_t nMicrosecond;
    uint32_t nStatus;
} _QV_GPSTIMING;

QV_STATIC_ASSERT(gpstiming_size, sizeof(_QV_GPSTIMING) == 32);
QV_STATIC_ASSERT(gpstiming_year, offsetof(_QV_GPSTIMING, nYear) == 4);
QV_STATIC_ASSERT(gpstiming_microsecond, offsetof(_QV_GPSTIMING, nMicrosecond) == 24);
QV_STATIC_ASSERT(gpstiming_status, offsetof(_QV_GPSTIMING, nStatus) == 28);

/* A PIV timing program. */
typedef struct _TIMING {
    uint16_t wMode; /* non-zero = on */
    uint16_t wValue;
    uint32_t anTimeNs[8]; /* t0 .. t7 */
} _TIMING;

QV_STATIC_ASSERT(timing_size, sizeof(_TIMING) == 36);
QV_STATIC_ASSERT(timing_value, offsetof(_TIMING, wValue) == 2);
QV_STATIC_ASSERT(timing_times, offsetof(_TIMING, anTimeNs) == 4);

/* One constraint on a camera register: bits forced to 0, then bits forced to 1. */
typedef struct _QV_REGISTER_CONSTRAINT {
    uint32_t nRegister;
    uint32_t nClearMask;
    uint32_t nSetMask;
} _QV_REGISTER_CONSTRAINT;

QV_STATIC_ASSERT(register_constraint_size, sizeof(_QV_REGISTER_CONSTRAINT) == 12);
QV_STATIC_ASSERT(register_constraint_set_mask, offsetof(_QV_REGISTER_CONSTRAINT, nSetMask) == 8);

/* One step of an acquisition-step program, as the application sees the image.
 * The flags and values at offsets 0, 20, 24, 48 and 68 travel to the camera
 * uninterpreted. */
typedef struct _ACQSTEP {
    uint32_t bFlagBit2;     /*  0 bit 2 of the camera's step flags */
    uint32_t nDiskAddrLo;   /*  4 recorder-disk address, user form */
    uint32_t nDiskAddrHi;   /*  8 */
    uint32_t nPeriodNs;     /* 12 */
    uint32_t nExposureNs;   /* 16 */
    uint32_t nValueBits16;  /* 20 bits 16-23 of the step flags */
    uint32_t nValueBits24;  /* 24 bits 24-26 of the step flags */
    uint32_t nRoiX;         /* 28 */
    uint32_t nRoiY;         /* 32 */
    uint32_t nRoiWidth;     /* 36 */
    uint32_t nRoiHeight;    /* 40 */
    uint32_t nDurationMs;   /* 44 */
    uint32_t bFlagBit1;     /* 48 bit 1 of the step flags */
    uint32_t nAeRoiX;       /* 52 relative to the step's ROI */
    uint32_t nAeRoiY;       /* 56 */
    uint32_t nAeRoiWidth;   /* 60 */
    uint32_t nAeRoiHeight;  /* 64 */
    uint32_t nValueBits8;   /* 68 bits 8-15 of the step flags */
    uint32_t nCameraWord;   /* 72 read back only */
    uint32_t nFrameSize;    /* 76 read back only */
    uint32_t nResIndex;     /* 80 resolution index */
    uint32_t nSizeSelector; /* 84 */
    uint32_t nPosX;         /* 88 */
    uint32_t nPosY;         /* 92 */
    uint32_t bRoiGiven;     /* 96 the ROI fields are set by the application */
} _ACQSTEP;

typedef struct _ACQSTEP_CFG {
    uint32_t nSteps;
    _ACQSTEP aSteps[60];
} _ACQSTEP_CFG;

QV_STATIC_ASSERT(acqstep_size, sizeof(_ACQSTEP) == 100);
QV_STATIC_ASSERT(acqstep_period, offsetof(_ACQSTEP, nPeriodNs) == 12);
QV_STATIC_ASSERT(acqstep_roi_x, offsetof(_ACQSTEP, nRoiX) == 28);
QV_STATIC_ASSERT(acqstep_duration, offsetof(_ACQSTEP, nDurationMs) == 44);
QV_STATIC_ASSERT(acqstep_ae_roi_x, offsetof(_ACQSTEP, nAeRoiX) == 52);
QV_STATIC_ASSERT(acqstep_camera_word, offsetof(_ACQSTEP, nCameraWord) == 72);
QV_STATIC_ASSERT(acqstep_roi_given, offsetof(_ACQSTEP, bRoiGiven) == 96);
QV_STATIC_ASSERT(acqstep_cfg_size, sizeof(_ACQSTEP_CFG) == 6004);
QV_STATIC_ASSERT(acqstep_cfg_steps, offsetof(_ACQSTEP_CFG, aSteps) == 4);

/* ---------------------------------------------------------------------------
 * Records of the Wi-Fi calls
 * ------------------------------------------------------------------------- */

typedef struct _QV_WIFI_CMD {
    uint32_t nWord0;
    uint32_t nWord1;
    uint32_t nWord2;
    uint32_t nUnused;
    char szNetworkName[32];
    char szPassPhrase[32];
} _QV_WIFI_CMD;

QV_STATIC_ASSERT(wifi_cmd_size, sizeof(_QV_WIFI_CMD) == 80);
QV_STATIC_ASSERT(wifi_cmd_name, offsetof(_QV_WIFI_CMD, szNetworkName) == 16);
QV_STATIC_ASSERT(wifi_cmd_pass_phrase, offsetof(_QV_WIFI_CMD, szPassPhrase) == 48);

/* One access point found by a camera's scan. */
typedef struct _QV_WIFI_AP {
    int32_t anScanValue[3]; /* the scan entry's three signed bytes, in order */
    char szNetworkName[32];
} _QV_WIFI_AP;

QV_STATIC_ASSERT(wifi_ap_size, sizeof(_QV_WIFI_AP) == 44);
QV_STATIC_ASSERT(wifi_ap_name, offsetof(_QV_WIFI_AP, szNetworkName) == 12);

/* One row of a DAC default table (QvDriver.h): a bias voltage of the sensor. */
typedef struct _DAC_DESCR {
    char szName[24];    /* bias voltage; empty = row not used */
    int32_t nFullScale; /* mV */
    int32_t nDefault;
} _DAC_DESCR;

QV_STATIC_ASSERT(dac_descr_size, sizeof(_DAC_DESCR) == 32);
QV_STATIC_ASSERT(dac_descr_default, offsetof(_DAC_DESCR, nDefault) == 28);

/* The limits of a motorised lens (information item QVI_LENS_CONFIG): read with
 * QvGetCameraInfo, changed with QvSetCameraInfo. */
typedef struct _LENS_CFG {
    uint32_t anReserved[3]; /* written 0 */
    uint32_t nFNumberMin;   /* f-number x 100 */
    uint32_t nFNumberMax;
    uint32_t nFocalMin; /* focal length in mm */
    uint32_t nFocalMax;
} _LENS_CFG;

QV_STATIC_ASSERT(lens_cfg_size, sizeof(_LENS_CFG) == 28);
QV_STATIC_ASSERT(lens_cfg_fnumber_min, offsetof(_LENS_CFG, nFNumberMin) == 12);
QV_STATIC_ASSERT(lens_cfg_focal_max, offsetof(_LENS_CFG, nFocalMax) == 24);

QV_END_C

#endif /* QV_TYPES_H */
