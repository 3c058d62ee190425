// The camera file record: the current settings followed by the camera's sensor
// constants. The camera object keeps one as its current state, and a raw
// recording stores it byte for byte in its file header, so every offset below is
// part of the recording format.
#pragma once

#include <cstddef>
#include <cstdint>

#include "QvTypes.h"

// The driver's name for the 1024 bytes of the public settings record.
typedef _QV_SETTINGS _CAMERA_SETTINGS;

// Background gains (nBkgGain and the camera's per-level gains) count in 1/1024: 1.0.
constexpr uint16_t kBkgGainOne = 1024;

// Bit 31 of the settings' pipeline word (nPipeFlags): the 12-bit processing pipeline.
constexpr uint32_t kPipe12BitFlag = 0x80000000u;

// Exposure modes of the settings (nExpMode).
constexpr uint32_t kExpModeSingle = 0;
constexpr uint32_t kExpModeDouble = 1;  // two exposures per frame
constexpr uint32_t kExpModeXdr = 2;     // extended dynamic range, merged from one frame
constexpr uint32_t kExpModeExdr = 3;    // extended dynamic range from double-exposure pairs

struct _CAMERA_FILE {
    _CAMERA_SETTINGS Settings;    //    0 the current settings record
    uint32_t nMaxWidth;           // 1024 maximum width: resized output, or sensor width in real-size mode
    uint32_t nMaxHeight;          // 1028 maximum height
    uint32_t nMaxPixels;          // 1032 nMaxWidth x nMaxHeight
    uint16_t wMaxMemBanks;        // 1036 bound on the memory banks of the memory-size probe
    uint16_t wDacCheckIndex;      // 1038 DAC (0..19 of a set) that the DAC checks re-program
    uint16_t wDacFullScaleMv;     // 1040 DAC full scale; a code is mV x 1024 / full scale
    uint16_t wReserved1042;       // 1042 zero
    uint32_t nClockHz;            // 1044 sensor master clock
    uint32_t nExtraRows;          // 1048 rows added to the ROI height in every read-out time
    uint32_t nClocksPerRow;       // 1052 master-clock cycles per row
    uint32_t nClockDivider;       // 1056 master-clock cycles per timing step
    uint32_t nMinExposureNs;      // 1060
    uint32_t nMinExposureSteps;   // 1064
    uint32_t nMaxPeriodSteps;     // 1068 largest period the timing registers hold
    uint32_t nReg50Value;         // 1072 sensor register 0x50 of the register-word families
    uint32_t nReg51Value;         // 1076 register 0x51
    uint32_t nReg30Value;         // 1080 register 0x30
    uint16_t wGZ58Reg;            // 1084 image of the GZ58 sensor-module register
    uint16_t wReserved1086;       // 1086 zero
    uint32_t nWrittenPeriod;      // 1088 period in steps of the last settings write
    uint16_t wReadOutOption;      // 1092 vendor-information byte 211
    uint16_t wReserved1094;       // 1094 zero
    uint32_t nExtPeriodSteps;     // 1096 external sync period measured by the camera, 0 = none
    uint32_t nExtPulseSteps;      // 1100 external sync pulse width measured by the camera, 0 = none
    uint32_t bCalibLoaded;        // 1104 calibration loaded; the calibration code calls it the
                                  //      multi-point flag (set when the file holds multi-point data)
    uint32_t nBayerPattern;       // 1108 colour-filter phase, a BAYER_* code
    uint32_t nSensorVariant;      // 1112 vendor-information word at byte 14; the read-outs call it
                                  //      the read-out variant word (tested for 0, 1 and above 1)
    uint32_t nIrigPeriodSteps;    // 1116 period imposed by the IRIG/GPS time base
    uint32_t nVendorOption;       // 1120 vendor-information word at byte 226
    uint32_t anPrivateWords[40];  // 1124 words of parameter ids 1065..1104
    uint32_t nIrigSyncOffset;     // 1284 IRIG sync correction in steps
    uint16_t wStampYear;          // 1288 year of time stamps that carry none
    uint16_t wReserved1290;       // 1290 zero
    uint32_t nBkgGain;            // 1292 background gain, 1024 = 1.0
    uint8_t abReserved1296[12];   // 1296 zero
    uint32_t bFwPipe12;           // 1308 kFwMergesExposureMode2: the camera merges exposure mode 2
    uint32_t bFwXdrMerge;         // 1312 kFwMergesExposureMode3: the camera merges double exposures
    uint32_t bFwFeature3;         // 1316 kFwSevenSlotLiveBuffer: seven live frame slots
    uint32_t nReserved1320;       // 1320 zero
    uint32_t bSuper1024;          // 1324 1024-row mode of the 1024 x 1024 sensors
    uint32_t nSyncCount;          // 1328 recorded frame count at the end of a recording
    int32_t nTriggerPos;          // 1332 trigger position of the last recording, -1 = not read yet
    uint32_t bRealSize;           // 1336 sizes are sensor pixels and the resizer is bypassed; the
                                  //      calibration code calls it the calibration-mode word
    uint32_t nDiskSegmentId;      // 1340 recorder-disk segment of the current recording
    uint32_t nSsdSpeed;           // 1344 recorder-disk write speed in bytes per second, 0 = no disk
    uint32_t nDiskWriteTotal;     // 1348 cached block total of the current disk write
    uint32_t nIrigDeltaT;         // 1352 IRIG delta time
    uint32_t nBrocSectSteps;      // 1356 time in steps that goes with the trigger position
    uint8_t abRawParams[12];      // 1360 the words of parameter ids 2012-2014
    uint32_t nFlushWord;          // 1372 word kept by the download to disk
    uint32_t nIrigWord;           // 1376 vendor-information word at byte 326 (when at most 200)
    uint32_t nRawMinIndex;        // 1380 lowest frame index of a raw recording
    uint32_t nSsdSpeed2;          // 1384 second word of the disk-speed measurement
};

static_assert(sizeof(_CAMERA_SETTINGS) == 1024);
static_assert(sizeof(_CAMERA_FILE) == 1388);
static_assert(offsetof(_CAMERA_FILE, Settings) == 0);
static_assert(offsetof(_CAMERA_FILE, nMaxWidth) == 1024);
static_assert(offsetof(_CAMERA_FILE, nMaxHeight) == 1028);
static_assert(offsetof(_CAMERA_FILE, nMaxPixels) == 1032);
static_assert(offsetof(_CAMERA_FILE, wMaxMemBanks) == 1036);
static_assert(offsetof(_CAMERA_FILE, wDacCheckIndex) == 1038);
static_assert(offsetof(_CAMERA_FILE, wDacFullScaleMv) == 1040);
static_assert(offsetof(_CAMERA_FILE, wReserved1042) == 1042);
static_assert(offsetof(_CAMERA_FILE, nClockHz) == 1044);
static_assert(offsetof(_CAMERA_FILE, nExtraRows) == 1048);
static_assert(offsetof(_CAMERA_FILE, nClocksPerRow) == 1052);
static_assert(offsetof(_CAMERA_FILE, nClockDivider) == 1056);
static_assert(offsetof(_CAMERA_FILE, nMinExposureNs) == 1060);
static_assert(offsetof(_CAMERA_FILE, nMinExposureSteps) == 1064);
static_assert(offsetof(_CAMERA_FILE, nMaxPeriodSteps) == 1068);
static_assert(offsetof(_CAMERA_FILE, nReg50Value) == 1072);
static_assert(offsetof(_CAMERA_FILE, nReg51Value) == 1076);
static_assert(offsetof(_CAMERA_FILE, nReg30Value) == 1080);
static_assert(offsetof(_CAMERA_FILE, wGZ58Reg) == 1084);
static_assert(offsetof(_CAMERA_FILE, wReserved1086) == 1086);
static_assert(offsetof(_CAMERA_FILE, nWrittenPeriod) == 1088);
static_assert(offsetof(_CAMERA_FILE, wReadOutOption) == 1092);
static_assert(offsetof(_CAMERA_FILE, wReserved1094) == 1094);
static_assert(offsetof(_CAMERA_FILE, nExtPeriodSteps) == 1096);
static_assert(offsetof(_CAMERA_FILE, nExtPulseSteps) == 1100);
static_assert(offsetof(_CAMERA_FILE, bCalibLoaded) == 1104);
static_assert(offsetof(_CAMERA_FILE, nBayerPattern) == 1108);
static_assert(offsetof(_CAMERA_FILE, nSensorVariant) == 1112);
static_assert(offsetof(_CAMERA_FILE, nIrigPeriodSteps) == 1116);
static_assert(offsetof(_CAMERA_FILE, nVendorOption) == 1120);
static_assert(offsetof(_CAMERA_FILE, anPrivateWords) == 1124);
static_assert(offsetof(_CAMERA_FILE, nIrigSyncOffset) == 1284);
static_assert(offsetof(_CAMERA_FILE, wStampYear) == 1288);
static_assert(offsetof(_CAMERA_FILE, wReserved1290) == 1290);
static_assert(offsetof(_CAMERA_FILE, nBkgGain) == 1292);
static_assert(offsetof(_CAMERA_FILE, abReserved1296) == 1296);
static_assert(offsetof(_CAMERA_FILE, bFwPipe12) == 1308);
static_assert(offsetof(_CAMERA_FILE, bFwXdrMerge) == 1312);
static_assert(offsetof(_CAMERA_FILE, bFwFeature3) == 1316);
static_assert(offsetof(_CAMERA_FILE, nReserved1320) == 1320);
static_assert(offsetof(_CAMERA_FILE, bSuper1024) == 1324);
static_assert(offsetof(_CAMERA_FILE, nSyncCount) == 1328);
static_assert(offsetof(_CAMERA_FILE, nTriggerPos) == 1332);
static_assert(offsetof(_CAMERA_FILE, bRealSize) == 1336);
static_assert(offsetof(_CAMERA_FILE, nDiskSegmentId) == 1340);
static_assert(offsetof(_CAMERA_FILE, nSsdSpeed) == 1344);
static_assert(offsetof(_CAMERA_FILE, nDiskWriteTotal) == 1348);
static_assert(offsetof(_CAMERA_FILE, nIrigDeltaT) == 1352);
static_assert(offsetof(_CAMERA_FILE, nBrocSectSteps) == 1356);
static_assert(offsetof(_CAMERA_FILE, abRawParams) == 1360);
static_assert(offsetof(_CAMERA_FILE, nFlushWord) == 1372);
static_assert(offsetof(_CAMERA_FILE, nIrigWord) == 1376);
static_assert(offsetof(_CAMERA_FILE, nRawMinIndex) == 1380);
static_assert(offsetof(_CAMERA_FILE, nSsdSpeed2) == 1384);
