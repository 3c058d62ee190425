// The public headers as C++ sees them: record layouts, the entry-point list and
// the constants, each checked against the numbers the interface defines.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QvDriver.h"
#include "QvPort.h"
#include "tests/include/headers_c99.h"

namespace {

// One expected position in a record. ExpectOffsets walks a list of these rows, and FIELD builds
// them. The field text comes from a string literal, so the pointer stays valid however often the
// row is copied into a vector.
struct FieldCase {
    const char* field;
    size_t offset;
    size_t expected;
};

// The member is given to offsetof and also turned into text, so a subscripted member works too:
// anDacSets[1] yields both its offset and the label "anDacSets[1]". The record type is not part of
// the label. Where one test covers two records with the same member name, such as bOpen, the two
// offsets tell the rows apart.
#define FIELD(type, member, expected) \
    FieldCase { #member, offsetof(type, member), expected }

// Uses EXPECT rather than ASSERT so that one run reports all the fields that moved. The tables
// list each record mostly in offset order, so after a member is inserted or widened the first
// failure marks where the shift began, and the later ones follow from it.
void ExpectOffsets(const std::vector<FieldCase>& cases) {
    // A failure is reported at this line whichever test called, so the streamed field name is the
    // only thing that tells which row was wrong.
    for (const auto& c : cases) EXPECT_EQ(c.offset, c.expected) << c.field;
}

// A size catches a member that was added, dropped or widened, but not two members of equal width
// that changed places; the offset tests below cover that. Sizes and offsets have to be changed
// together when a record really changes.
TEST(PublicRecords, SizesAreTheFixedFormats) {
    EXPECT_EQ(sizeof(_QV_ENUMITEM), 356u);
    // The last field pinned by an offset, nVerMinor, sits at 1001, so the end of the record is
    // held in place by this size alone.
    EXPECT_EQ(sizeof(_QV_ENUMITEMEX), 1004u);
    // szFolder starts at 12, which leaves 512 bytes for the rest of the record: 12 + 512 = 524.
    EXPECT_EQ(sizeof(_QV_LINKINIT), 524u);
    // The reserved block starts at 988, so 36 bytes remain up to 1024. A new field taken out of
    // that block must shrink it by the same amount, or this size changes.
    EXPECT_EQ(sizeof(_QV_SETTINGS), 1024u);
    EXPECT_EQ(sizeof(_QV_WIFI_CMD), 80u);
    EXPECT_EQ(sizeof(_QV_WIFI_AP), 44u);
    EXPECT_EQ(sizeof(_VENDOR_INFO), 512u);
    EXPECT_EQ(sizeof(_QV_REGISTER_CONSTRAINT), 12u);
    EXPECT_EQ(sizeof(_QV_GPSTIMING), 32u);
    EXPECT_EQ(sizeof(_TIMING), 36u);
    EXPECT_EQ(sizeof(_QV_STATISTICS), 36u);
    EXPECT_EQ(sizeof(_QV_BROC_SECTION), 16u);
    // Written as a product to show the structure: 256 sections of 16 bytes give the 4096 that the
    // C checks state directly.
    EXPECT_EQ(sizeof(_QV_BROC), 256u * 16u);
    // A four-byte step count followed by 60 steps of 100 bytes: 4 + 60 * 100 = 6004.
    EXPECT_EQ(sizeof(_ACQSTEP_CFG), 6004u);
    EXPECT_EQ(sizeof(_DAC_DESCR), 32u);
    EXPECT_EQ(sizeof(TextFrameRequest), 12u);
}

// A C99 compiler must produce the same layout: applications in C and the
// driver in C++ exchange these records by address.
TEST(PublicRecords, CompiledAsC99TheLayoutIsTheSame) {
    // The C translation unit returns the address of a static constant, so the pointer is never
    // null and nothing has to be released. Its numbers were computed by the C compiler; comparing
    // them here is what ties the two languages together at run time.
    const QvCLayout& c = *QvHeadersC99Layout();
    EXPECT_EQ(c.enumItem, 356u);
    EXPECT_EQ(c.enumItemEx, 1004u);
    EXPECT_EQ(c.linkInit, 524u);
    EXPECT_EQ(c.settings, 1024u);
    EXPECT_EQ(c.wifiCmd, 80u);
    EXPECT_EQ(c.wifiAp, 44u);
    EXPECT_EQ(c.vendorInfo, 512u);
    // QV_FRAME begins with a pointer, so its size follows the pointer width and no fixed number
    // fits every target. The C result is therefore compared with what this compiler computes. With
    // 8-byte pointers nResult lies at 8 + 24 = 32, with 4-byte pointers at 28.
    EXPECT_EQ(c.frame, sizeof(QV_FRAME));
    EXPECT_EQ(c.frameResult, offsetof(QV_FRAME, nResult));
    // The text fields start at 356 and follow each other every 128 bytes, so the fifth one is at
    // 356 + 4 * 128 = 868. Being behind the other four, it moves if one of them changes its
    // length.
    EXPECT_EQ(c.enumItemExAdapterMaskText, 868u);
    EXPECT_EQ(c.settingsPeriodNs, 824u);
    // A field near the end is a good probe: a size difference in nearly any earlier member would
    // push it away from 968.
    EXPECT_EQ(c.settingsShock, 968u);
    // The C side adds one for each line of the entry list, using the size of a pointer to the
    // function, so this number also shows that each name has a prototype in C. Adding an entry
    // means updating this 80, the C assertion on PO_ENTRY_COUNT and the list tests below.
    EXPECT_EQ(c.portEntries, 80u);
}

// Most fields are four bytes apart; the exceptions are worth knowing before editing. Each of the
// four anDacSets takes 80 bytes, so they run from 60 to 60 + 4 * 80 = 380, where bNoiseRed starts.
// Each of the four anDacExSets takes 32 bytes, from 580 to 708. wGamma and wGamma1 share one
// four-byte slot at 448 and 450, as do the two gamma levels at 940 and 942. The closing check pins
// a constant's value, which offsets cannot show.
TEST(PublicRecords, SettingsFieldsSitAtTheirOffsets) {
    // clang-format off
    ExpectOffsets({
        FIELD(_QV_SETTINGS, nSize, 0),          FIELD(_QV_SETTINGS, nExposureSteps, 4),
        FIELD(_QV_SETTINGS, nFlags1, 8),        FIELD(_QV_SETTINGS, nFlags2, 12),
        FIELD(_QV_SETTINGS, nRoiX, 16),         FIELD(_QV_SETTINGS, nRoiY, 20),
        FIELD(_QV_SETTINGS, nRoiWidth, 24),     FIELD(_QV_SETTINGS, nRoiHeight, 28),
        FIELD(_QV_SETTINGS, nImgFormat, 32),    FIELD(_QV_SETTINGS, nBinning, 36),
        FIELD(_QV_SETTINGS, nRoiPixels, 40),    FIELD(_QV_SETTINGS, nPixDepth, 44),
        FIELD(_QV_SETTINGS, nMaxWidth, 48),     FIELD(_QV_SETTINGS, nMaxHeight, 52),
        FIELD(_QV_SETTINGS, nPixGain, 56),      FIELD(_QV_SETTINGS, anDacSets[0], 60),
        FIELD(_QV_SETTINGS, anDacSets[1], 140), FIELD(_QV_SETTINGS, anDacSets[2], 220),
        FIELD(_QV_SETTINGS, anDacSets[3], 300), FIELD(_QV_SETTINGS, bNoiseRed, 380),
        FIELD(_QV_SETTINGS, nCiMode, 384),      FIELD(_QV_SETTINGS, nPeriodSteps, 388),
        FIELD(_QV_SETTINGS, nGain, 392),        FIELD(_QV_SETTINGS, bNoiseDkCol, 396),
        FIELD(_QV_SETTINGS, bNoiseSens, 400),   FIELD(_QV_SETTINGS, bNoiseAuto, 404),
        FIELD(_QV_SETTINGS, nVideoMode, 408),   FIELD(_QV_SETTINGS, bPlus, 412),
        FIELD(_QV_SETTINGS, nProcessingOff, 416), FIELD(_QV_SETTINGS, nUnused420, 420),
        FIELD(_QV_SETTINGS, nNetPerform, 424),  FIELD(_QV_SETTINGS, nRecMode, 428),
        FIELD(_QV_SETTINGS, nBrocLen, 432),     FIELD(_QV_SETTINGS, nWb11, 436),
        FIELD(_QV_SETTINGS, nWb22, 440),        FIELD(_QV_SETTINGS, nWb33, 444),
        FIELD(_QV_SETTINGS, wGamma, 448),       FIELD(_QV_SETTINGS, wGamma1, 450),
        FIELD(_QV_SETTINGS, nFrames, 452),      FIELD(_QV_SETTINGS, nPreTrig, 456),
        FIELD(_QV_SETTINGS, nTrigInCfg, 460),   FIELD(_QV_SETTINGS, nExpMode, 464),
        FIELD(_QV_SETTINGS, bIrig, 468),        FIELD(_QV_SETTINGS, nSyncInCfg, 472),
        FIELD(_QV_SETTINGS, nSyncOutCfg, 476),  FIELD(_QV_SETTINGS, nTrigInDeb, 480),
        FIELD(_QV_SETTINGS, nTrigInDel, 484),   FIELD(_QV_SETTINGS, nSyncOutWid, 488),
        FIELD(_QV_SETTINGS, nSyncOutDel, 492),  FIELD(_QV_SETTINGS, nSyncInDeb, 496),
        FIELD(_QV_SETTINGS, nSyncInDel, 500),   FIELD(_QV_SETTINGS, nHdmiMode, 504),
        FIELD(_QV_SETTINGS, nPrevMode, 508),    FIELD(_QV_SETTINGS, nWb12, 512),
        FIELD(_QV_SETTINGS, nWb13, 516),        FIELD(_QV_SETTINGS, nWb21, 520),
        FIELD(_QV_SETTINGS, nWb23, 524),        FIELD(_QV_SETTINGS, nWb31, 528),
        FIELD(_QV_SETTINGS, nWb32, 532),        FIELD(_QV_SETTINGS, nFirstFrameIdx, 536),
        FIELD(_QV_SETTINGS, nStartAddrLo, 540), FIELD(_QV_SETTINGS, nStartAddrHi, 544),
        FIELD(_QV_SETTINGS, nBrocTotLen, 548),  FIELD(_QV_SETTINGS, bNoiseApsc, 552),
        FIELD(_QV_SETTINGS, nBrightness, 556),  FIELD(_QV_SETTINGS, nContrast, 560),
        FIELD(_QV_SETTINGS, nHue, 564),         FIELD(_QV_SETTINGS, nSaturation, 568),
        FIELD(_QV_SETTINGS, nCmpRatio, 572),    FIELD(_QV_SETTINGS, nCmpValue, 576),
        FIELD(_QV_SETTINGS, anDacExSets[0], 580), FIELD(_QV_SETTINGS, anDacExSets[1], 612),
        FIELD(_QV_SETTINGS, anDacExSets[2], 644), FIELD(_QV_SETTINGS, anDacExSets[3], 676),
        FIELD(_QV_SETTINGS, nXdrContrast, 708), FIELD(_QV_SETTINGS, nXdrRatio, 712),
        FIELD(_QV_SETTINGS, nSharpen, 716),     FIELD(_QV_SETTINGS, nDynamicNr, 720),
        FIELD(_QV_SETTINGS, nPipeFlags, 724),   FIELD(_QV_SETTINGS, nMtCfg, 728),
        FIELD(_QV_SETTINGS, nMtThreshold, 732), FIELD(_QV_SETTINGS, nMtRoiX, 736),
        FIELD(_QV_SETTINGS, nMtRoiY, 740),      FIELD(_QV_SETTINGS, nMtRoiWidth, 744),
        FIELD(_QV_SETTINGS, nMtRoiHeight, 748), FIELD(_QV_SETTINGS, nDgrSize, 752),
        FIELD(_QV_SETTINGS, nAeEnable, 756),    FIELD(_QV_SETTINGS, nAeRoiX, 760),
        FIELD(_QV_SETTINGS, nAeRoiY, 764),      FIELD(_QV_SETTINGS, nAeRoiWidth, 768),
        FIELD(_QV_SETTINGS, nAeRoiHeight, 772), FIELD(_QV_SETTINGS, nAeReference, 776),
        FIELD(_QV_SETTINGS, nAeSpeed, 780),     FIELD(_QV_SETTINGS, nProp, 784),
        FIELD(_QV_SETTINGS, nPropWrBlk, 788),   FIELD(_QV_SETTINGS, nSyncOutAlign, 792),
        FIELD(_QV_SETTINGS, nMarkerCfg, 796),   FIELD(_QV_SETTINGS, nCiThr, 800),
        FIELD(_QV_SETTINGS, nClockSpeed, 804),  FIELD(_QV_SETTINGS, nHdRoi, 808),
        FIELD(_QV_SETTINGS, nGaussFlt, 812),    FIELD(_QV_SETTINGS, nSharpenThr, 816),
        FIELD(_QV_SETTINGS, nExposureNs, 820),  FIELD(_QV_SETTINGS, nPeriodNs, 824),
        FIELD(_QV_SETTINGS, nRotAngle, 828),    FIELD(_QV_SETTINGS, nFlip, 832),
        FIELD(_QV_SETTINGS, nLut, 836),         FIELD(_QV_SETTINGS, nLutChnMask, 840),
        FIELD(_QV_SETTINGS, nHdmiOverlay, 844), FIELD(_QV_SETTINGS, nWbTblTemp, 848),
        FIELD(_QV_SETTINGS, nCamRoiWidth, 852), FIELD(_QV_SETTINGS, nCamRoiHeight, 856),
        FIELD(_QV_SETTINGS, nHdZoom, 860),      FIELD(_QV_SETTINGS, nHdZoomX, 864),
        FIELD(_QV_SETTINGS, nHdZoomY, 868),     FIELD(_QV_SETTINGS, nPipeFlags2, 872),
        FIELD(_QV_SETTINGS, nPixDepthCopy, 876), FIELD(_QV_SETTINGS, bRawFormatReplaced, 880),
        FIELD(_QV_SETTINGS, bSyncInInv, 884),   FIELD(_QV_SETTINGS, nDynamicNr2, 888),
        FIELD(_QV_SETTINGS, nJpeg, 892),        FIELD(_QV_SETTINGS, anOutWindow, 896),
        FIELD(_QV_SETTINGS, nImgZoom, 912),     FIELD(_QV_SETTINGS, nHdZoom2R, 916),
        FIELD(_QV_SETTINGS, nValidated, 920),   FIELD(_QV_SETTINGS, nAeMinExp, 924),
        FIELD(_QV_SETTINGS, nAeMaxExp, 928),    FIELD(_QV_SETTINGS, nFrameSize, 932),
        FIELD(_QV_SETTINGS, nJpegQual, 936),    FIELD(_QV_SETTINGS, wGammaLevel, 940),
        FIELD(_QV_SETTINGS, wGammaLevel1, 942), FIELD(_QV_SETTINGS, nRecSource, 944),
        FIELD(_QV_SETTINGS, nNetSpeed, 948),    FIELD(_QV_SETTINGS, nAeExpStep, 952),
        FIELD(_QV_SETTINGS, nSyncInJitter, 956), FIELD(_QV_SETTINGS, nSyncInDiv, 960),
        FIELD(_QV_SETTINGS, nIrigGpsJitter, 964), FIELD(_QV_SETTINGS, nShock, 968),
        FIELD(_QV_SETTINGS, nOutMargins, 972),  FIELD(_QV_SETTINGS, awParam143, 976),
        FIELD(_QV_SETTINGS, abReserved988, 988),
    });
    // clang-format on
    EXPECT_EQ(SETTINGS_VALIDATED, 0x5A5A5A5Au);
}

// The short record must stay a prefix of the long one. It ends at 356, exactly where szMacText
// begins, so a field added before that point has to go into both records at the same place. The
// four _QV_ENUMITEM rows repeat offsets of the long record, from near its start to 308. Some
// stretches carry no row, such as the one between nClockHz at 52 and nSubModel at 60.
TEST(PublicRecords, EnumerationRecordFieldsSitAtTheirOffsets) {
    // clang-format off
    ExpectOffsets({
        FIELD(_QV_ENUMITEMEX, nState, 0),            FIELD(_QV_ENUMITEMEX, nCameraId, 4),
        FIELD(_QV_ENUMITEMEX, nModelCode, 8),        FIELD(_QV_ENUMITEMEX, bColor, 12),
        FIELD(_QV_ENUMITEMEX, nSensorType, 16),      FIELD(_QV_ENUMITEMEX, nSerialNo, 20),
        FIELD(_QV_ENUMITEMEX, nHwRevision, 24),      FIELD(_QV_ENUMITEMEX, nMemConfig, 28),
        FIELD(_QV_ENUMITEMEX, nFirmware, 32),        FIELD(_QV_ENUMITEMEX, bOpen, 36),
        FIELD(_QV_ENUMITEMEX, nInterface, 40),       FIELD(_QV_ENUMITEMEX, bIrig, 44),
        FIELD(_QV_ENUMITEMEX, bLongSerial, 48),      FIELD(_QV_ENUMITEMEX, nClockHz, 52),
        FIELD(_QV_ENUMITEMEX, nSubModel, 60),        FIELD(_QV_ENUMITEMEX, bExpMode2, 64),
        FIELD(_QV_ENUMITEMEX, nMinTimeNs, 68),       FIELD(_QV_ENUMITEMEX, nAdapterMtu, 72),
        FIELD(_QV_ENUMITEMEX, nCapabilities, 76),    FIELD(_QV_ENUMITEMEX, bFeature80, 80),
        FIELD(_QV_ENUMITEMEX, bNewGen, 84),          FIELD(_QV_ENUMITEMEX, bNoCompression, 88),
        FIELD(_QV_ENUMITEMEX, bPlus, 92),            FIELD(_QV_ENUMITEMEX, bHasFlash, 96),
        FIELD(_QV_ENUMITEMEX, nWord100, 100),        FIELD(_QV_ENUMITEMEX, nWord104, 104),
        FIELD(_QV_ENUMITEMEX, bRawOption, 108),      FIELD(_QV_ENUMITEMEX, nMacLow, 112),
        FIELD(_QV_ENUMITEMEX, nMacHigh, 116),        FIELD(_QV_ENUMITEMEX, nIpAddress, 120),
        FIELD(_QV_ENUMITEMEX, nIpMask, 124),         FIELD(_QV_ENUMITEMEX, nWord128, 128),
        FIELD(_QV_ENUMITEMEX, nCmdPort, 132),        FIELD(_QV_ENUMITEMEX, nAdapterMacLow, 136),
        FIELD(_QV_ENUMITEMEX, nAdapterMacHigh, 140), FIELD(_QV_ENUMITEMEX, nAdapterIp, 144),
        FIELD(_QV_ENUMITEMEX, nAdapterMask, 148),    FIELD(_QV_ENUMITEMEX, szName, 152),
        FIELD(_QV_ENUMITEMEX, nHwVersion, 280),      FIELD(_QV_ENUMITEMEX, nGrabberKind, 284),
        FIELD(_QV_ENUMITEMEX, nFwInfoWord, 288),     FIELD(_QV_ENUMITEMEX, nBayerPattern, 292),
        FIELD(_QV_ENUMITEMEX, nDiskSizeLow, 296),    FIELD(_QV_ENUMITEMEX, nDiskSizeHigh, 300),
        FIELD(_QV_ENUMITEMEX, nSignature, 304),      FIELD(_QV_ENUMITEMEX, nDdrRegister, 308),
        FIELD(_QV_ENUMITEMEX, szMacText, 356),       FIELD(_QV_ENUMITEMEX, szIpText, 484),
        FIELD(_QV_ENUMITEMEX, szAdapterMacText, 612), FIELD(_QV_ENUMITEMEX, szAdapterIpText, 740),
        FIELD(_QV_ENUMITEMEX, szAdapterMaskText, 868), FIELD(_QV_ENUMITEMEX, nCamAddress, 996),
        FIELD(_QV_ENUMITEMEX, bRawOpenFlag, 997),    FIELD(_QV_ENUMITEMEX, nVerMajor, 1000),
        FIELD(_QV_ENUMITEMEX, nVerMinor, 1001),
        // The public record is the first 356 bytes of the same layout.
        FIELD(_QV_ENUMITEM, nCameraId, 4),           FIELD(_QV_ENUMITEM, bOpen, 36),
        FIELD(_QV_ENUMITEM, szName, 152),            FIELD(_QV_ENUMITEM, nDdrRegister, 308),
    });
    // clang-format on
}

// Numbers split into Lo and Hi words stay on four-byte boundaries: nBytesLo is at 12 and nBytesHi
// at 16, while a single 64-bit member after nOtherMs would normally be aligned to 16 and shift
// what follows. The QV_FRAME rows are written relative to sizeof(void*) so that they hold for
// 32-bit and 64-bit builds alike.
TEST(PublicRecords, SmallRecordFieldsSitAtTheirOffsets) {
    // clang-format off
    ExpectOffsets({
        FIELD(_QV_LINKINIT, nEnumIPAdd, 0),
        FIELD(_QV_LINKINIT, nCmdPort, 4),
        FIELD(_QV_LINKINIT, nLinkParam, 8),
        FIELD(_QV_LINKINIT, szFolder, 12),
        FIELD(_QV_WIFI_CMD, nWord0, 0),
        FIELD(_QV_WIFI_CMD, nWord1, 4),
        FIELD(_QV_WIFI_CMD, nWord2, 8),
        FIELD(_QV_WIFI_CMD, szNetworkName, 16),
        FIELD(_QV_WIFI_CMD, szPassPhrase, 48),
        FIELD(_QV_WIFI_AP, anScanValue, 0),
        FIELD(_QV_WIFI_AP, szNetworkName, 12),
        FIELD(_QV_REGISTER_CONSTRAINT, nRegister, 0),
        FIELD(_QV_REGISTER_CONSTRAINT, nClearMask, 4),
        FIELD(_QV_REGISTER_CONSTRAINT, nSetMask, 8),
        FIELD(_QV_GPSTIMING, bValid, 0),
        FIELD(_QV_GPSTIMING, nYear, 4),
        FIELD(_QV_GPSTIMING, nDayOfYear, 8),
        FIELD(_QV_GPSTIMING, nHour, 12),
        FIELD(_QV_GPSTIMING, nMinute, 16),
        FIELD(_QV_GPSTIMING, nSecond, 20),
        FIELD(_QV_GPSTIMING, nMicrosecond, 24),
        FIELD(_QV_GPSTIMING, nStatus, 28),
        FIELD(_TIMING, wMode, 0),
        FIELD(_TIMING, wValue, 2),
        FIELD(_TIMING, anTimeNs[0], 4),
        FIELD(_TIMING, anTimeNs[4], 20),
        FIELD(_QV_STATISTICS, nTotalMs, 0),
        FIELD(_QV_STATISTICS, nReadMs, 4),
        FIELD(_QV_STATISTICS, nOtherMs, 8),
        FIELD(_QV_STATISTICS, nBytesLo, 12),
        FIELD(_QV_STATISTICS, nBytesHi, 16),
        FIELD(_QV_STATISTICS, nSegmentsLo, 20),
        FIELD(_QV_STATISTICS, nSegmentsHi, 24),
        FIELD(_QV_STATISTICS, nResentLo, 28),
        FIELD(_QV_STATISTICS, nResentHi, 32),
        FIELD(_QV_BROC_SECTION, nStartLo, 0),
        FIELD(_QV_BROC_SECTION, nStartHi, 4),
        FIELD(_QV_BROC_SECTION, nFirstFrame, 8),
        FIELD(_QV_BROC_SECTION, nSectTime, 12),
        FIELD(_DAC_DESCR, szName, 0),
        FIELD(_DAC_DESCR, nFullScale, 24),
        FIELD(_DAC_DESCR, nDefault, 28),
        FIELD(TextFrameRequest, mode, 0),
        FIELD(TextFrameRequest, frame, 4),
        FIELD(TextFrameRequest, flags, 8),
        // The frame descriptor: a buffer pointer, then seven words in order.
        FIELD(QV_FRAME, pBuffer, 0),
        FIELD(QV_FRAME, nBufferSize, sizeof(void*)),
        FIELD(QV_FRAME, nFrames, sizeof(void*) + 4),
        FIELD(QV_FRAME, nFormat, sizeof(void*) + 8),
        FIELD(QV_FRAME, nWidth, sizeof(void*) + 12),
        FIELD(QV_FRAME, nHeight, sizeof(void*) + 16),
        FIELD(QV_FRAME, nPixelDepth, sizeof(void*) + 20),
        FIELD(QV_FRAME, nResult, sizeof(void*) + 24),
    });
    // clang-format on
}

// The _ACQSTEP_CFG rows count from the start of the program, the _ACQSTEP rows from the start of
// one step. Steps are 100 bytes apart, so nRoiX of the second step lies at 104 + 28 = 132. The
// last step starts at 4 + 59 * 100 = 5904 and ends at 6004, the size of the whole record.
TEST(PublicRecords, AcquisitionStepProgramFieldsSitAtTheirOffsets) {
    // clang-format off
    ExpectOffsets({
        FIELD(_ACQSTEP_CFG, nSteps, 0),        FIELD(_ACQSTEP_CFG, aSteps[0], 4),
        FIELD(_ACQSTEP_CFG, aSteps[1], 104),   FIELD(_ACQSTEP_CFG, aSteps[59], 5904),
        FIELD(_ACQSTEP, bFlagBit2, 0),         FIELD(_ACQSTEP, nDiskAddrLo, 4),
        FIELD(_ACQSTEP, nDiskAddrHi, 8),       FIELD(_ACQSTEP, nPeriodNs, 12),
        FIELD(_ACQSTEP, nExposureNs, 16),      FIELD(_ACQSTEP, nValueBits16, 20),
        FIELD(_ACQSTEP, nValueBits24, 24),     FIELD(_ACQSTEP, nRoiX, 28),
        FIELD(_ACQSTEP, nRoiY, 32),            FIELD(_ACQSTEP, nRoiWidth, 36),
        FIELD(_ACQSTEP, nRoiHeight, 40),       FIELD(_ACQSTEP, nDurationMs, 44),
        FIELD(_ACQSTEP, bFlagBit1, 48),        FIELD(_ACQSTEP, nAeRoiX, 52),
        FIELD(_ACQSTEP, nAeRoiY, 56),          FIELD(_ACQSTEP, nAeRoiWidth, 60),
        FIELD(_ACQSTEP, nAeRoiHeight, 64),     FIELD(_ACQSTEP, nValueBits8, 68),
        FIELD(_ACQSTEP, nCameraWord, 72),      FIELD(_ACQSTEP, nFrameSize, 76),
        FIELD(_ACQSTEP, nResIndex, 80),        FIELD(_ACQSTEP, nSizeSelector, 84),
        FIELD(_ACQSTEP, nPosX, 88),            FIELD(_ACQSTEP, nPosY, 92),
        FIELD(_ACQSTEP, bRoiGiven, 96),
    });
    // clang-format on
}

// The two-dimensional tables are pinned by their first element and one far element, which fixes
// the length of a row as well. awDac holds 20 two-byte values per set: 24 + (3 * 20 + 19) * 2 =
// 182, and the next field follows at 184. awDacEx holds 8 per set: 252 + (2 * 8 + 7) * 2 = 298.
// With another row length the far element would land elsewhere even if the table started
// correctly. Several flags are single bytes, so neighbours such as bIrig and bHasFlash differ by
// only one.
TEST(PublicRecords, VendorInfoFieldsSitAtTheirOffsets) {
    // clang-format off
    ExpectOffsets({
        FIELD(_VENDOR_INFO, wSize, 0),            FIELD(_VENDOR_INFO, szTag, 2),
        FIELD(_VENDOR_INFO, nSerialNo, 8),        FIELD(_VENDOR_INFO, bColor, 12),
        FIELD(_VENDOR_INFO, wSensorVariant, 14),  FIELD(_VENDOR_INFO, wMaxMemBanks, 16),
        FIELD(_VENDOR_INFO, wHwRevision, 18),     FIELD(_VENDOR_INFO, wModel, 20),
        FIELD(_VENDOR_INFO, wMemConfig, 22),      FIELD(_VENDOR_INFO, awDac[0], 24),
        FIELD(_VENDOR_INFO, awDac[3][19], 182),   FIELD(_VENDOR_INFO, wClock10kHz, 184),
        FIELD(_VENDOR_INFO, wExtraRows, 186),     FIELD(_VENDOR_INFO, wClocksPerRow, 188),
        FIELD(_VENDOR_INFO, wWord190, 190),       FIELD(_VENDOR_INFO, wWord192, 192),
        FIELD(_VENDOR_INFO, wClockDivider, 194),  FIELD(_VENDOR_INFO, wMinTime100ns, 196),
        FIELD(_VENDOR_INFO, wReg50Value, 198),    FIELD(_VENDOR_INFO, wReg51Value, 200),
        FIELD(_VENDOR_INFO, wReg30Value, 202),    FIELD(_VENDOR_INFO, bIrig, 204),
        FIELD(_VENDOR_INFO, bHasFlash, 205),      FIELD(_VENDOR_INFO, wWord206, 206),
        FIELD(_VENDOR_INFO, wWord208, 208),       FIELD(_VENDOR_INFO, bPlus, 210),
        FIELD(_VENDOR_INFO, bReadOutOption, 211), FIELD(_VENDOR_INFO, wFirmware, 212),
        FIELD(_VENDOR_INFO, wHwVersion, 214),     FIELD(_VENDOR_INFO, nMacLow, 216),
        FIELD(_VENDOR_INFO, nMacHigh, 220),       FIELD(_VENDOR_INFO, wVendorOption, 226),
        FIELD(_VENDOR_INFO, awDacEx[0], 252),     FIELD(_VENDOR_INFO, awDacEx[2][7], 298),
        FIELD(_VENDOR_INFO, wExpMode2, 316),      FIELD(_VENDOR_INFO, wProcDefaultsTag, 318),
        FIELD(_VENDOR_INFO, bDynamicNr, 320),     FIELD(_VENDOR_INFO, bDynamicNr2, 321),
        FIELD(_VENDOR_INFO, bSharpen, 322),       FIELD(_VENDOR_INFO, bGaussFlt, 323),
        FIELD(_VENDOR_INFO, bCiThr, 324),         FIELD(_VENDOR_INFO, wIrigWord, 326),
        FIELD(_VENDOR_INFO, wNoCompression, 398), FIELD(_VENDOR_INFO, bRepairValue, 400),
        FIELD(_VENDOR_INFO, wSubModel, 408),      FIELD(_VENDOR_INFO, wExpPhaseOfs, 412),
        FIELD(_VENDOR_INFO, wBkgGain, 444),       FIELD(_VENDOR_INFO, wBkgGainTag, 446),
        FIELD(_VENDOR_INFO, wCapsWord, 452),      FIELD(_VENDOR_INFO, anPrivateDefaults[0], 464),
        FIELD(_VENDOR_INFO, anPrivateDefaults[2], 472), FIELD(_VENDOR_INFO, nExpPhaseOfs3, 476),
        FIELD(_VENDOR_INFO, wBkgGain1, 492),      FIELD(_VENDOR_INFO, wBkgGain2, 494),
        FIELD(_VENDOR_INFO, nGammaWord, 496),     FIELD(_VENDOR_INFO, wVablAuto, 504),
    });
    // clang-format on
}

// ---------------------------------------------------------------------------
// The entry-point list

struct EntryRow {
    // Text of the entry point as spelled in the list, for example "PoOpen".
    const char* name;
    // Text of the forwarding method that the list pairs with this entry; the naming test below
    // compares it with the entry name.
    const char* method;
    // Either PO_NO_HANDLE or PO_WITH_HANDLE; the handle test rejects other values.
    int kind;
};

// Builds the table by including the list with QV_PORT_ENTRY defined to produce one brace
// initializer per line, so the rows keep the order of the list. Only name, method and kind are
// used; the result type, parameters and arguments are dropped. The macro must be undefined
// afterwards so that the list can be included again with another meaning.
const std::vector<EntryRow>& Entries() {
    static const std::vector<EntryRow> rows = {
#define QV_PORT_ENTRY(result, name, method, kind, params, args) {#name, #method, kind},
#include "QvPortEntries.def"
#undef QV_PORT_ENTRY
    };
    // The vector is a function-local static, built on the first call and kept until the program
    // ends, so callers may hold the reference and the text pointers in its rows.
    return rows;
}

// The position of an entry is part of the interface, so an entry inserted in the middle is a
// breaking change even when nothing was renamed. The test ties together three views of that order:
// the rows of the list, PO_ENTRY_COUNT and the PO_INDEX_ constants.
TEST(PortEntryList, HoldsTheEightyEntriesInBindingOrder) {
    const auto& rows = Entries();
    // Must be an ASSERT: the loop below reads up to rows[79], which would be out of bounds if the
    // list were shorter.
    ASSERT_EQ(rows.size(), 80u);
    EXPECT_EQ(PO_ENTRY_COUNT, 80);
    struct Expected {
        size_t number;  // 1-based, as the binding table counts
        const char* name;
    };
    // The first six and the last five entries are pinned together with two from the middle. An
    // insertion or removal between them shows up as a shift: one more entry after number 6 would
    // move PoReadImage from 39 to 40.
    const Expected expected[] = {
        {1, "PoLinkInit"},
        {2, "PoLinkDeinit"},
        {3, "PoEnumerate"},
        {4, "PoOpen"},
        {5, "PoClose"},
        {6, "PoResetErrorCode"},
        {39, "PoReadImage"},
        {62, "PoReadWriteLookupTable"},
        {76, "PoSetPortParameter"},
        {77, "PoSendTiming"},
        {78, "PoGetTime"},
        {79, "PoWiFiEnumAccessPoints"},
        {80, "PoWiFiSendCommand"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two char pointers would compare
    // addresses. The table counts from 1 and the vector from 0, so number 39 is read from
    // rows[38].
    for (const auto& e : expected) EXPECT_STREQ(rows[e.number - 1].name, e.name) << "#" << e.number;
    // The index constants count from 0, one less than the numbers in the table above: PoReadImage
    // is number 39 there and index 38 here.
    EXPECT_EQ(PO_INDEX_PoLinkInit, 0);
    EXPECT_EQ(PO_INDEX_PoReadImage, 38);
    EXPECT_EQ(PO_INDEX_PoWiFiSendCommand, 79);
}

// An entry's kind decides whether its caller has to supply the port handle, so a wrong kind in the
// list would shift the meaning of the arguments. The test checks the complete set in both
// directions, not just a sample.
TEST(PortEntryList, OnlyTheRecordAndLinkEntriesGoWithoutThePortHandle) {
    // Binding-table numbers of the entries that do not receive the port handle.
    const std::vector<size_t> withoutHandle = {1, 2, 3, 4, 28, 29, 30, 60, 79, 80};
    const auto& rows = Entries();
    // Filled in list order and therefore ascending. The final comparison is sensitive to order, so
    // the expected numbers must be kept sorted as well.
    std::vector<size_t> found;
    // Each row lands in one of two branches: a row without the handle is recorded under its
    // 1-based number, and any other row must be exactly PO_WITH_HANDLE. A third value cannot slip
    // through as "not without".
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].kind == PO_NO_HANDLE)
            found.push_back(i + 1);
        else
            EXPECT_EQ(rows[i].kind, PO_WITH_HANDLE) << rows[i].name;
    // Comparing whole vectors finds an entry that lost its handle as well as one that gained it,
    // and the failure message prints both lists.
    EXPECT_EQ(found, withoutHandle);
}

// The method name is derived from the entry name by dropping the first two letters, so PoOpen must
// be paired with Open. One pair deviates and is spelled out in the test; a new deviation would
// need its own case there.
TEST(PortEntryList, ForwardersAreNamedAfterTheirEntryWithoutPo) {
    for (const auto& row : Entries()) {
        const std::string name = row.name;
        // rfind with start position 0 can match only at the very beginning, which makes it a
        // prefix test: it returns 0 or npos. ASSERT ends the test before substr(2) cuts two
        // letters off a name that does not start with them.
        ASSERT_EQ(name.rfind("Po", 0), 0u) << name;
        const std::string expected = name == "PoReadWriteLookupTable" ? "ReadWriteLUT" : name.substr(2);
        // One side is a std::string, so this compares text although row.method is a char pointer.
        EXPECT_EQ(row.method, expected);
    }
}

// ---------------------------------------------------------------------------
// Constants

struct ConstantCase {
    // Name of the constant as written in the test, shown when its value is wrong.
    const char* name;
    // Wide enough for signed enumerators and unsigned 32-bit macros alike, so both kinds fit in
    // one table without changing sign.
    long long value;
    long long expected;
};

// The name is used twice. With # it stays unexpanded, so a constant defined as a macro is still
// reported by its name, while inside the cast it is evaluated to its number.
#define CONSTANT(name, expected) \
    ConstantCase { #name, static_cast < long long>(name), expected }

// The counterpart of ExpectOffsets for plain numbers: it carries on after a mismatch and names
// each constant that differs.
void ExpectConstants(const std::vector<ConstantCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

// Applications compile these numbers in, so renumbering a code would make an already built program
// misread results. The sequence has no row for 12 or 19; codes after such a gap keep their value
// and must not be closed up.
TEST(PublicConstants, ResultCodes) {
    ExpectConstants({
        CONSTANT(QV_ERR_NONE, 0),
        CONSTANT(QV_ERR_FAILED, 1),
        CONSTANT(QV_ERR_NOT_SUPPORTED, 2),
        CONSTANT(QV_ERR_BAD_ARGUMENT, 3),
        CONSTANT(QV_ERR_BAD_RECORD_SIZE, 4),
        CONSTANT(QV_ERR_NULL_HANDLE, 5),
        CONSTANT(QV_ERR_NOT_FOUND, 6),
        CONSTANT(QV_ERR_BAD_PARAMETER, 7),
        CONSTANT(QV_ERR_READ_ONLY, 8),
        CONSTANT(QV_ERR_IN_USE, 9),
        CONSTANT(QV_ERR_PORT, 10),
        CONSTANT(QV_ERR_BUSY, 11),
        CONSTANT(QV_ERR_BUFFER_TOO_SMALL, 13),
        CONSTANT(QV_ERR_TIMEOUT, 14),
        CONSTANT(QV_ERR_DISK_SAVING, 15),
        CONSTANT(QV_ERR_NO_RESOURCES, 16),
        CONSTANT(QV_ERR_ABORTED, 17),
        CONSTANT(QV_ERR_BAD_STORED_DATA, 18),
        CONSTANT(QV_ERR_DISK_WRITE, 20),
        CONSTANT(QV_ERR_DMA_OVERRUN, 21),
    });
}

// Port codes are plain numbers, while each QV_ENUM_ value is a single bit, so several can be
// combined: 0x10 | 0x80 = 0x90. A bit cannot be computed from its port code by one common shift:
// code 10 goes with 0x20, but code 11 with 0x80 and code 101 with 0x10000.
TEST(PublicConstants, PortCodesFilterBitsAndPreConfigurationKeys) {
    ExpectConstants({
        CONSTANT(QV_PORT_USB, 1),
        CONSTANT(QV_PORT_GE, 2),
        CONSTANT(QV_PORT_KF, 3),
        CONSTANT(QV_PORT_BN, 4),
        CONSTANT(QV_PORT_CL, 5),
        CONSTANT(QV_PORT_NI, 6),
        CONSTANT(QV_PORT_EP, 7),
        CONSTANT(QV_PORT_BF, 8),
        CONSTANT(QV_PORT_JUSB, 9),
        CONSTANT(QV_PORT_JGE, 10),
        CONSTANT(QV_PORT_PGE, 11),
        CONSTANT(QV_PORT_ZS, 12),
        CONSTANT(QV_PORT_PCIX, 13),
        CONSTANT(QV_PORT_FLS, 100),
        CONSTANT(QV_PORT_RAW, 101),
        CONSTANT(QV_ENUM_JUSB, 0x10),
        CONSTANT(QV_ENUM_JGE, 0x20),
        CONSTANT(QV_ENUM_PGE, 0x80),
        CONSTANT(QV_ENUM_PCIX, 0x100),
        CONSTANT(QV_ENUM_RAW, 0x10000),
        CONSTANT(QV_PRECFG_SET_IP, 0),
        CONSTANT(QV_PRECFG_ENUM_ADAPTER, 1),
        CONSTANT(QV_PRECFG_IP_BY_MAC, 2),
        CONSTANT(QV_PRECFG_CMD_PORT, 3),
        CONSTANT(QV_PRECFG_LINK_CMD_PORT, 4),
        CONSTANT(QV_PRECFG_KF_GET_IP, 5),
        CONSTANT(QV_PRECFG_RAW_FOLDER, 6),
        CONSTANT(QV_PRECFG_GATEWAY, 7),
        CONSTANT(QV_PRECFG_DISABLE_SUPER1024, 8),
        CONSTANT(QV_PRECFG_RESTORE_IP, 9),
        CONSTANT(QV_PRECFG_LINK_PARAM, 10),
        CONSTANT(QV_TRACE_OFF, 0),
        CONSTANT(QV_TRACE_FILE, 1),
        CONSTANT(QV_TRACE_DAILY, 2),
    });
}

// Each flag has a bit of its own, so they can be combined in one word: raw 8-bit with JPEG passing
// is 1 | 4 = 5. A further flag would have to take an unused bit, not the next number 5.
TEST(PublicConstants, TextFrameRequestFlagBits) {
    ExpectConstants({
        CONSTANT(kTextFrameRaw8, 1),
        CONSTANT(kTextFrameBorder, 2),
        CONSTANT(kTextFramePassJpeg, 4),
    });
}

// These are separate groups whose numbers overlap: 0 is QV_STATE_NONE, QV_LIVE_OFF, QV_TIME_FRAME
// and QVA_MIN. A value has a meaning only together with the call or parameter it belongs to. The
// states have no row for 6, and the QV_NR_ group jumps from 5 to 100 and then to 200.
TEST(PublicConstants, StatesAndOperationSelectors) {
    ExpectConstants({
        CONSTANT(QV_STATE_NONE, 0),
        CONSTANT(QV_STATE_IDLE, 1),
        CONSTANT(QV_STATE_LIVE, 2),
        CONSTANT(QV_STATE_RECORDING, 3),
        CONSTANT(QV_STATE_TRIGGERED, 4),
        CONSTANT(QV_STATE_REC_DONE, 5),
        CONSTANT(QV_STATE_DISCONNECTED, 7),
        CONSTANT(QV_STATE_DISK_SAVING, 8),
        CONSTANT(QV_STATE_PLAYBACK, 9),
        CONSTANT(QV_STATE_PLAYBACK_ALT, 10),
        CONSTANT(QV_LIVE_OFF, 0),
        CONSTANT(QV_LIVE_ON, 1),
        CONSTANT(QV_MEM_IMAGE, 2),
        CONSTANT(QV_TIME_FRAME, 0),
        CONSTANT(QV_TIME_CLOCK, 1),
        CONSTANT(QV_TIME_FRAME_RAW, 100),
        CONSTANT(QV_NR_ACQUIRE_NOISE, 0),
        CONSTANT(QV_NR_LOAD_FILE, 1),
        CONSTANT(QV_NR_COPY_FROM_FLASH, 2),
        CONSTANT(QV_NR_ACQUIRE_CUR_BKG, 3),
        CONSTANT(QV_NR_ACQUIRE_CUR_PSC, 4),
        CONSTANT(QV_NR_RESET_CURRENT, 5),
        CONSTANT(QV_NR_ABORT, 100),
        CONSTANT(QV_NR_ACQUIRE_NOISE_SAVE, 200),
        CONSTANT(QV_NR_PSC, 201),
        CONSTANT(QV_NR_COPY_TO_FLASH, 202),
        CONSTANT(QVA_MIN, 0),
        CONSTANT(QVA_MAX, 1),
        CONSTANT(QVA_READONLY, 2),
        CONSTANT(QVA_DEFAULT, 3),
    });
}

// This is a selection from the three number ranges in use: below 1000, from 1000 and from 2000. A
// number without a row here is not necessarily free. The C test gives private names to some of
// them, such as 1054, which lies between QVP_TEMPERATURE1 at 1053 and QVP_BROC_SECT_TIME at 1055.
TEST(PublicConstants, ParameterIds) {
    ExpectConstants({
        CONSTANT(QVP_GAIN, 0),
        CONSTANT(QVP_EXPOSURE, 1),
        CONSTANT(QVP_IMG_FORMAT, 2),
        CONSTANT(QVP_PIX_DEPTH, 3),
        CONSTANT(QVP_TRIGIN_CFG, 10),
        CONSTANT(QVP_ROIWIDTH, 15),
        CONSTANT(QVP_PERIOD, 17),
        CONSTANT(QVP_PREV_MODE, 28),
        CONSTANT(QVP_NOISE_RED, 30),
        CONSTANT(QVP_1ST_FRM_IDX, 42),
        CONSTANT(QVP_CMP_RATIO, 48),
        CONSTANT(QVP_WB_11, 60),
        CONSTANT(QVP_WB_33, 68),
        CONSTANT(QVP_DGR_SIZE, 76),
        CONSTANT(QVP_PROP_ABORT, 87),
        CONSTANT(QVP_MARKER_VAL, 90),
        CONSTANT(QVP_IMG_ZOOM, 108),
        CONSTANT(QVP_IMG_ZOOM_WID, 109),
        CONSTANT(QVP_IMG_ZOOM_HGT, 110),
        CONSTANT(QVP_AE_CUR_LUMA, 111),
        CONSTANT(QVP_SSD_STRM_PER, 121),
        CONSTANT(QVP_GAMMA_LEVEL, 123),
        CONSTANT(QVP_GAMMA1, 124),
        CONSTANT(QVP_AE_EXP_STEP, 132),
        CONSTANT(QVP_LATEST_FRM_IDX, 141),
        CONSTANT(QVP_ZOOM_POSITION, 142),
        CONSTANT(QVP_REC_SEGMENTS, 1007),
        CONSTANT(QVP_BKG_GAIN, 1045),
        CONSTANT(QVP_CAM_ROI_WIDTH, 1047),
        CONSTANT(QVP_CAM_ROI_HEIGHT, 1048),
        CONSTANT(QVP_TEMPERATURE2, 1052),
        CONSTANT(QVP_TEMPERATURE1, 1053),
        CONSTANT(QVP_BROC_SECT_TIME, 1055),
        CONSTANT(QVP_PIPE_FLAGS, 1060),
        CONSTANT(QVP_PLL_MUL, 1061),
        CONSTANT(QVP_PLL_DIV, 1062),
        CONSTANT(QVP_SSD_PROGRESS, 1063),
        CONSTANT(QVP_DISK_STATE, 1064),
        CONSTANT(QVP_NO_RATE_TABLES, 2007),
        CONSTANT(QVP_PCIX_STATUS, 2017),
        CONSTANT(QVP_DISK_WRITE_CFG, 2020),
        CONSTANT(QVP_PERIOD_NS, 2023),
        CONSTANT(QVP_STAT_SEGS_LO, 2028),
        CONSTANT(QVP_STAT_SEGS_HI, 2029),
        CONSTANT(QVP_STAT_RESENT_LO, 2030),
        CONSTANT(QVP_STAT_RESENT_HI, 2031),
    });
}

// Item numbers are a space of their own and reuse values of the parameter ids: 3 is
// QVI_MEMORY_SIZE here but QVP_PIX_DEPTH there. The rows sample the low range, the block from 200
// and the block from 1000.
TEST(PublicConstants, InformationItems) {
    ExpectConstants({
        CONSTANT(QVI_MODEL, 0),           CONSTANT(QVI_MEMORY_SIZE, 3),    CONSTANT(QVI_SERIAL, 6),
        CONSTANT(QVI_CLOCK_HZ, 9),        CONSTANT(QVI_INTERFACE, 24),     CONSTANT(QVI_CAMERA_NAME, 35),
        CONSTANT(QVI_ROI_WH_STEP, 39),    CONSTANT(QVI_SENSOR_BITS, 56),   CONSTANT(QVI_BOARD_LIST, 62),
        CONSTANT(QVI_HAS_BROC, 68),       CONSTANT(QVI_HD_HEIGHT, 72),     CONSTANT(QVI_IS_PCIX, 85),
        CONSTANT(QVI_ENUM_WORD100, 100),  CONSTANT(QVI_RAW_OPTION, 102),   CONSTANT(QVI_MAC_ADDRESS, 200),
        CONSTANT(QVI_ADAPTER_MTU, 206),   CONSTANT(QVI_COMMENT, 1000),     CONSTANT(QVI_CAM_INFO34, 1005),
        CONSTANT(QVI_DARK_COLUMNS, 1006), CONSTANT(QVI_SSD_ID_HASH, 1012), CONSTANT(QVI_LENS_CONFIG, 1013),
    });
}

// Port errors are numbered apart from the driver's result codes, so one must not be compared with
// the other: 3 is PO_ERR_TIMEOUT here but QV_ERR_BAD_ARGUMENT there, where the timeout is 14.
// Codes shared by the ports are small numbers, and the USB, GE, CL and VC groups start in the
// thousands from 1000, 2000, 3000 and 4000.
TEST(PublicConstants, PortErrorCodes) {
    ExpectConstants({
        CONSTANT(PO_ERR_NONE, 0),
        CONSTANT(PO_ERR_GENERIC, 1),
        CONSTANT(PO_ERR_INVALID_PORT, 2),
        CONSTANT(PO_ERR_TIMEOUT, 3),
        CONSTANT(PO_ERR_EEPROM_READ, 4),
        CONSTANT(PO_ERR_HDMI_INIT, 5),
        CONSTANT(PO_ERR_FLASH_BLACK_BLOCKS, 7),
        CONSTANT(PO_ERR_SSD_SPEED_TEST, 8),
        CONSTANT(PO_ERR_DDR_CALIBRATION, 9),
        CONSTANT(PO_ERR_USB_DRIVER_OPEN, 1001),
        CONSTANT(PO_ERR_USB_IOCTL, 1002),
        CONSTANT(PO_ERR_USB_DISCONNECTED, 1007),
        CONSTANT(PO_ERR_GE_SEGMENT_ORDER, 2001),
        CONSTANT(PO_ERR_GE_READ, 2002),
        CONSTANT(PO_ERR_GE_DISCONNECTED, 2008),
        CONSTANT(PO_ERR_GE_CONNECT, 2009),
        CONSTANT(PO_ERR_GE_SLOW_LINK, 2010),
        CONSTANT(PO_ERR_CL_SERIAL_OPEN, 3001),
        CONSTANT(PO_ERR_CL_SERIAL_READ, 3003),
        CONSTANT(PO_ERR_CL_DISK_OVERRUN, 3004),
        CONSTANT(PO_ERR_PCIE_DMA_OVERRUN, 3005),
        CONSTANT(PO_ERR_VC_OPEN, 4001),
        CONSTANT(PO_ERR_VC_READ, 4002),
        CONSTANT(PO_ERR_FLASH_BLOCK_WARNING, 5001),
        CONSTANT(PO_ERR_FLASH_BLOCK_ERROR, 5002),
        CONSTANT(PO_ERR_J_EEPROM, 10000),
    });
}

// The exported DAC tables: 80 of one value set (20 rows) and 16 of one extended
// set (8 rows), one per gain level of each family.
TEST(PublicConstants, DacTableLists) {
    // Counted at run time by letting the list macro expand into one increment per table. The
    // suffix it passes is ignored, so the tables themselves are not referenced here.
    int infoTables = 0;
    int exInfoTables = 0;
#define COUNT_INFO(suffix) ++infoTables;
#define COUNT_EX_INFO(suffix) ++exInfoTables;
    // No semicolon follows the list because each expansion of COUNT_INFO already ends with its
    // own.
    QV_DAC_INFO_TABLES(COUNT_INFO)
    QV_DAC_EX_INFO_TABLES(COUNT_EX_INFO)
#undef COUNT_INFO
#undef COUNT_EX_INFO
    EXPECT_EQ(infoTables, 80);
    EXPECT_EQ(exInfoTables, 16);
    // The row counts agree with the vendor record, where a set has 20 values in awDac (last index
    // 19) and 8 in awDacEx (last index 7). Changing one side means changing the other.
    EXPECT_EQ(QV_DAC_INFO_ROWS, 20);
    EXPECT_EQ(QV_DAC_EX_INFO_ROWS, 8);
}

}  // namespace
