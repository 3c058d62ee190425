/* The port plug-in interface: the Po* entry points that every libQvPort*
 * library exports and that the driver binds by name, with the records and
 * result codes that cross it. Compiles as C99 and as C++. */
#ifndef QV_PORT_H
#define QV_PORT_H

#include <stddef.h>
#include <stdint.h>

#include "QvExport.h"
#include "QvStaticAssert.h"
#include "QvTypes.h"

QV_BEGIN_C

/* The plug-in's port object, as the value PoOpen writes; 0 = none. */
typedef uint64_t PO_HANDLE;

/* Kinds of entry point in QvPortEntries.def. */
#define PO_NO_HANDLE 0
#define PO_WITH_HANDLE 1

/* Sizes that entry points take without a size argument: the block that
 * PoFlashOperation hands to the camera and fills with its answer, and the
 * flash page, the most that PoReadFlashMemoryBlocks and PoWriteFlashMemoryBlocks
 * move at once. */
#define PO_FLASH_OPERATION_BYTES 2048
#define PO_FLASH_PAGE_BYTES 2048

/* Port error codes: the reason of the last port failure (PoGetErrorCode,
 * QvGetHardwareError), one constant per line of QvPortErrors.def. */
enum {
#define QV_PORT_ERROR(code, name, text) name = code,
#include "QvPortErrors.def"
#undef QV_PORT_ERROR
};

/* Link settings given to every plug-in the driver loads (PoLinkInit). */
typedef struct _QV_LINKINIT {
    uint32_t nEnumIPAdd; /* host adapter to enumerate on; 0 or 0xFFFFFFFF = every adapter */
    uint32_t nCmdPort;   /* UDP command port of the cameras; 0 = the plug-in's default */
    uint32_t nLinkParam;
    char szFolder[512]; /* root folder of recordings, empty when not set */
} _QV_LINKINIT;

QV_STATIC_ASSERT(linkinit_size, sizeof(_QV_LINKINIT) == 524);
QV_STATIC_ASSERT(linkinit_cmd_port, offsetof(_QV_LINKINIT, nCmdPort) == 4);
QV_STATIC_ASSERT(linkinit_link_param, offsetof(_QV_LINKINIT, nLinkParam) == 8);
QV_STATIC_ASSERT(linkinit_folder, offsetof(_QV_LINKINIT, szFolder) == 12);

/* The identity record of a camera (512 bytes). Bytes not named are reserved:
 * readers ignore them and builders leave them 0. */
typedef struct _VENDOR_INFO {
    uint16_t wSize; /*   0 512 */
    char szTag[5];  /*   2 "VINF" and a 0 byte, compared ignoring case */
    uint8_t bReserved7;
    uint32_t nSerialNo; /*   8 */
    uint8_t bColor;     /*  12 */
    uint8_t bReserved13;
    uint16_t wSensorVariant; /*  14 */
    uint16_t wMaxMemBanks;   /*  16 */
    uint16_t wHwRevision;    /*  18 */
    uint16_t wModel;         /*  20 */
    uint16_t wMemConfig;     /*  22 */
    uint16_t awDac[4][20];   /*  24 the camera's DAC defaults in mV, 0 = none */
    uint16_t wClock10kHz;    /* 184 master clock in units of 10 kHz */
    uint16_t wExtraRows;     /* 186 */
    uint16_t wClocksPerRow;  /* 188 */
    uint16_t wWord190;       /* 190 */
    uint16_t wWord192;       /* 192 */
    uint16_t wClockDivider;  /* 194 */
    uint16_t wMinTime100ns;  /* 196 shortest exposure and period, 100 ns units */
    uint16_t wReg50Value;    /* 198 */
    uint16_t wReg51Value;    /* 200 */
    uint16_t wReg30Value;    /* 202 */
    uint8_t bIrig;           /* 204 */
    uint8_t bHasFlash;       /* 205 */
    uint16_t wWord206;       /* 206 */
    uint16_t wWord208;       /* 208 */
    uint8_t bPlus;           /* 210 */
    uint8_t bReadOutOption;  /* 211 */
    uint16_t wFirmware;      /* 212 */
    uint16_t wHwVersion;     /* 214 */
    uint32_t nMacLow;        /* 216 */
    uint32_t nMacHigh;       /* 220 */
    uint8_t abReserved224[2];
    uint16_t wVendorOption; /* 226 */
    uint8_t abReserved228[24];
    uint16_t awDacEx[3][8]; /* 252 the camera's extended DAC defaults in mV */
    uint8_t abReserved300[16];
    uint16_t wExpMode2;        /* 316 1: exposure mode 2 available */
    uint16_t wProcDefaultsTag; /* 318 0x5555: bytes 320-324 are valid */
    uint8_t bDynamicNr;        /* 320 */
    uint8_t bDynamicNr2;       /* 321 */
    uint8_t bSharpen;          /* 322 */
    uint8_t bGaussFlt;         /* 323 */
    uint8_t bCiThr;            /* 324 */
    uint8_t bReserved325;
    uint16_t wIrigWord; /* 326 */
    uint8_t abReserved328[70];
    uint16_t wNoCompression; /* 398 */
    uint8_t bRepairValue;    /* 400 */
    uint8_t abReserved401[7];
    uint16_t wSubModel; /* 408 */
    uint8_t abReserved410[2];
    uint16_t wExpPhaseOfs; /* 412 valid up to 200 */
    uint8_t abReserved414[30];
    uint16_t wBkgGain;    /* 444 */
    uint16_t wBkgGainTag; /* 446 0x5555: the background gains are valid */
    uint8_t abReserved448[4];
    uint16_t wCapsWord; /* 452 */
    uint8_t abReserved454[10];
    uint32_t anPrivateDefaults[3]; /* 464 low half valid when the high half is 0x5555 */
    uint32_t nExpPhaseOfs3;        /* 476 three offsets in bytes 0-2, valid when byte 3 is 0x55 */
    uint8_t abReserved480[12];
    uint16_t wBkgGain1;  /* 492 */
    uint16_t wBkgGain2;  /* 494 */
    uint32_t nGammaWord; /* 496 */
    uint8_t abReserved500[4];
    uint16_t wVablAuto; /* 504 */
    uint8_t abReserved506[6];
} _VENDOR_INFO;

QV_STATIC_ASSERT(vendor_info_size, sizeof(_VENDOR_INFO) == 512);
QV_STATIC_ASSERT(vendor_info_tag, offsetof(_VENDOR_INFO, szTag) == 2);
QV_STATIC_ASSERT(vendor_info_serial, offsetof(_VENDOR_INFO, nSerialNo) == 8);
QV_STATIC_ASSERT(vendor_info_model, offsetof(_VENDOR_INFO, wModel) == 20);
QV_STATIC_ASSERT(vendor_info_dac, offsetof(_VENDOR_INFO, awDac) == 24);
QV_STATIC_ASSERT(vendor_info_clock, offsetof(_VENDOR_INFO, wClock10kHz) == 184);
QV_STATIC_ASSERT(vendor_info_clock_divider, offsetof(_VENDOR_INFO, wClockDivider) == 194);
QV_STATIC_ASSERT(vendor_info_min_time, offsetof(_VENDOR_INFO, wMinTime100ns) == 196);
QV_STATIC_ASSERT(vendor_info_irig, offsetof(_VENDOR_INFO, bIrig) == 204);
QV_STATIC_ASSERT(vendor_info_plus, offsetof(_VENDOR_INFO, bPlus) == 210);
QV_STATIC_ASSERT(vendor_info_firmware, offsetof(_VENDOR_INFO, wFirmware) == 212);
QV_STATIC_ASSERT(vendor_info_mac_low, offsetof(_VENDOR_INFO, nMacLow) == 216);
QV_STATIC_ASSERT(vendor_info_vendor_option, offsetof(_VENDOR_INFO, wVendorOption) == 226);
QV_STATIC_ASSERT(vendor_info_dac_ex, offsetof(_VENDOR_INFO, awDacEx) == 252);
QV_STATIC_ASSERT(vendor_info_exp_mode2, offsetof(_VENDOR_INFO, wExpMode2) == 316);
QV_STATIC_ASSERT(vendor_info_ci_thr, offsetof(_VENDOR_INFO, bCiThr) == 324);
QV_STATIC_ASSERT(vendor_info_irig_word, offsetof(_VENDOR_INFO, wIrigWord) == 326);
QV_STATIC_ASSERT(vendor_info_no_compression, offsetof(_VENDOR_INFO, wNoCompression) == 398);
QV_STATIC_ASSERT(vendor_info_repair_value, offsetof(_VENDOR_INFO, bRepairValue) == 400);
QV_STATIC_ASSERT(vendor_info_sub_model, offsetof(_VENDOR_INFO, wSubModel) == 408);
QV_STATIC_ASSERT(vendor_info_phase, offsetof(_VENDOR_INFO, wExpPhaseOfs) == 412);
QV_STATIC_ASSERT(vendor_info_bkg_gain, offsetof(_VENDOR_INFO, wBkgGain) == 444);
QV_STATIC_ASSERT(vendor_info_caps_word, offsetof(_VENDOR_INFO, wCapsWord) == 452);
QV_STATIC_ASSERT(vendor_info_private_defaults, offsetof(_VENDOR_INFO, anPrivateDefaults) == 464);
QV_STATIC_ASSERT(vendor_info_phase3, offsetof(_VENDOR_INFO, nExpPhaseOfs3) == 476);
QV_STATIC_ASSERT(vendor_info_bkg_gain1, offsetof(_VENDOR_INFO, wBkgGain1) == 492);
QV_STATIC_ASSERT(vendor_info_gamma, offsetof(_VENDOR_INFO, nGammaWord) == 496);
QV_STATIC_ASSERT(vendor_info_vabl, offsetof(_VENDOR_INFO, wVablAuto) == 504);

/* The request that the driver writes into the first 12 bytes of the buffer it
 * hands to PoReadData of a text-protocol camera (KF, BN); the plug-in reads it,
 * then overwrites the buffer with the answer. The words are little-endian: the
 * plug-in decodes them with LoadLE32 at the offsets asserted below. */
typedef struct TextFrameRequest {
    uint32_t mode;  /* 0 a recorded frame from camera memory, else the current image */
    uint32_t frame; /* low 32 bits of the frame's address (its number in the recording) */
    uint32_t flags; /* the transfer flag word, kTextFrame* bits */
} TextFrameRequest;

/* Bits of TextFrameRequest.flags. */
enum {
    kTextFrameRaw8 = 1,    /* raw 8-bit samples instead of the camera's JPEG data */
    kTextFrameBorder = 2,  /* the frame's 1024-byte border block instead of the frame */
    kTextFramePassJpeg = 4 /* the JPEG file itself, prefixed by its byte count */
};

QV_STATIC_ASSERT(text_frame_request_size, sizeof(TextFrameRequest) == 12);
QV_STATIC_ASSERT(text_frame_request_mode, offsetof(TextFrameRequest, mode) == 0);
QV_STATIC_ASSERT(text_frame_request_frame, offsetof(TextFrameRequest, frame) == 4);
QV_STATIC_ASSERT(text_frame_request_flags, offsetof(TextFrameRequest, flags) == 8);

/* The entry points, in binding order. */
#define QV_PORT_ENTRY(result, name, method, kind, params, args) QV_EXPORT result name params;
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY

/* The position of each entry point in the binding order, and their number. */
enum {
#define QV_PORT_ENTRY(result, name, method, kind, params, args) PO_INDEX_##name,
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    PO_ENTRY_COUNT
};

QV_STATIC_ASSERT(po_entry_count, PO_ENTRY_COUNT == 80);

QV_END_C

#endif /* QV_PORT_H */
