// The camera file record is stored byte for byte in raw recording headers: each
// field must sit at its recorded offset with its recorded width.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include "camera/camera_file.h"
#include "platform/byte_order.h"

namespace {

// One row per field of the record. Offset and width are written as plain numbers and not taken
// from offsetof or sizeof, so a changed struct definition cannot quietly change the expected
// values with it.
struct FieldCase {
    const char* name;
    uint32_t offset;
    uint32_t width;  // bytes
    // Takes a uint32_t whatever the member's own type is, which lets one loop drive 4-, 2- and
    // 1-byte fields alike.
    std::function<void(_CAMERA_FILE&, uint32_t)> set;
};

// One member expression gives the printed name, the cast and the assignment. For an array element
// such as anPrivateWords[0], decltype yields a reference type, so the reference is removed before
// the cast to get a plain value type.
#define FIELD(name, offset, width)                                                                                   \
    FieldCase {                                                                                                      \
#name, offset, width,                                                                                        \
            [](_CAMERA_FILE & f, uint32_t v) { f.name = static_cast<std::remove_reference_t<decltype(f.name)>>(v); } \
    }

// Arrays are pinned by their first and last elements: anPrivateWords[39] must lie at 1124 + 39 x 4
// = 1280, which fixes the element size as well as the start. The last row ends at 1384 + 4 = 1388,
// the size of the whole record.
const std::vector<FieldCase>& Fields() {
    // Built on the first call and kept for the program's lifetime, so the returned reference stays
    // valid.
    static const std::vector<FieldCase> fields = {
        FIELD(nMaxWidth, 1024, 4),          FIELD(nMaxHeight, 1028, 4),      FIELD(nMaxPixels, 1032, 4),
        FIELD(wMaxMemBanks, 1036, 2),       FIELD(wDacCheckIndex, 1038, 2),  FIELD(wDacFullScaleMv, 1040, 2),
        FIELD(nClockHz, 1044, 4),           FIELD(nExtraRows, 1048, 4),      FIELD(nClocksPerRow, 1052, 4),
        FIELD(nClockDivider, 1056, 4),      FIELD(nMinExposureNs, 1060, 4),  FIELD(nMinExposureSteps, 1064, 4),
        FIELD(nMaxPeriodSteps, 1068, 4),    FIELD(nReg50Value, 1072, 4),     FIELD(nReg51Value, 1076, 4),
        FIELD(nReg30Value, 1080, 4),        FIELD(wGZ58Reg, 1084, 2),        FIELD(nWrittenPeriod, 1088, 4),
        FIELD(wReadOutOption, 1092, 2),     FIELD(nExtPeriodSteps, 1096, 4), FIELD(nExtPulseSteps, 1100, 4),
        FIELD(bCalibLoaded, 1104, 4),       FIELD(nBayerPattern, 1108, 4),   FIELD(nSensorVariant, 1112, 4),
        FIELD(nIrigPeriodSteps, 1116, 4),   FIELD(nVendorOption, 1120, 4),   FIELD(anPrivateWords[0], 1124, 4),
        FIELD(anPrivateWords[39], 1280, 4), FIELD(nIrigSyncOffset, 1284, 4), FIELD(wStampYear, 1288, 2),
        FIELD(nBkgGain, 1292, 4),           FIELD(bFwPipe12, 1308, 4),       FIELD(bFwXdrMerge, 1312, 4),
        FIELD(bFwFeature3, 1316, 4),        FIELD(bSuper1024, 1324, 4),      FIELD(nSyncCount, 1328, 4),
        FIELD(nTriggerPos, 1332, 4),        FIELD(bRealSize, 1336, 4),       FIELD(nDiskSegmentId, 1340, 4),
        FIELD(nSsdSpeed, 1344, 4),          FIELD(nDiskWriteTotal, 1348, 4), FIELD(nIrigDeltaT, 1352, 4),
        FIELD(nBrocSectSteps, 1356, 4),     FIELD(abRawParams[0], 1360, 1),  FIELD(abRawParams[11], 1371, 1),
        FIELD(nFlushWord, 1372, 4),         FIELD(nIrigWord, 1376, 4),       FIELD(nRawMinIndex, 1380, 4),
        FIELD(nSsdSpeed2, 1384, 4),
    };
    return fields;
}

#undef FIELD

// Works on a copy of the object's memory, so a test can read at any offset without casting the
// record's address to another type. The copy includes any padding.
std::vector<uint8_t> Bytes(const _CAMERA_FILE& f) {
    std::vector<uint8_t> bytes(sizeof f);
    std::memcpy(bytes.data(), &f, sizeof f);
    return bytes;
}

}  // namespace

TEST(CameraFile, IsTheSettingsRecordFollowedBySensorConstants) {
    // 1388 is the 1024 bytes of settings plus 364 bytes of constants.
    EXPECT_EQ(sizeof(_CAMERA_FILE), 1388u);
    EXPECT_EQ(sizeof(_CAMERA_SETTINGS), 1024u);
    _CAMERA_FILE f{};
    f.Settings.nSize = 1024;
    // Index 35 of an array that starts at 988 is byte 1023, the last of the settings; together
    // with nSize at byte 0 it pins both ends of the embedded record.
    f.Settings.abReserved988[35] = 0x5A;
    const std::vector<uint8_t> bytes = Bytes(f);
    EXPECT_EQ(LoadLE32(&bytes[0]), 1024u);
    EXPECT_EQ(bytes[1023], 0x5A);
}

TEST(CameraFile, EachFieldSitsAtItsOffsetWithItsWidth) {
    for (const FieldCase& c : Fields()) {
        // A fresh zeroed record for each case: the count of other bytes below relies on everything
        // but the tested field being zero.
        _CAMERA_FILE f{};
        // A value that fills the field's width, so a narrower field would lose bytes.
        const uint32_t value = c.width == 4 ? 0xA1B2C3D4u : c.width == 2 ? 0xC3D4u : 0xD4u;
        c.set(f, value);
        const std::vector<uint8_t> bytes = Bytes(f);
        const uint32_t stored = c.width == 4   ? LoadLE32(&bytes[c.offset])
                                : c.width == 2 ? LoadLE16(&bytes[c.offset])
                                               : bytes[c.offset];
        // If a field listed with width 4 held only two bytes, the cast would keep 0xC3D4, and the
        // load could not return 0xA1B2C3D4.
        EXPECT_EQ(stored, value) << c.name << " at " << c.offset;
        // Nothing else of the record changed.
        uint32_t others = 0;
        // The skipped range is half open: for wMaxMemBanks bytes 1036 and 1037 are left out, and
        // 1038 already counts as another field's.
        for (uint32_t i = 0; i < bytes.size(); ++i)
            if ((i < c.offset || i >= c.offset + c.width) && bytes[i] != 0) ++others;
        EXPECT_EQ(others, 0u) << c.name;
    }
}

TEST(CameraFile, ReservedBytesAreExplicitFields) {
    // The bytes the record reserves are named, so a value-initialised record
    // stores zeros there and a copy keeps them.
    _CAMERA_FILE f{};
    // Each of these two-byte fields follows a two-byte field and fills the gap up to the next
    // four-byte one, for example 1040 + 2 = 1042 up to nClockHz at 1044.
    EXPECT_EQ(offsetof(_CAMERA_FILE, wReserved1042), 1042u);
    EXPECT_EQ(offsetof(_CAMERA_FILE, wReserved1086), 1086u);
    EXPECT_EQ(offsetof(_CAMERA_FILE, wReserved1094), 1094u);
    EXPECT_EQ(offsetof(_CAMERA_FILE, wReserved1290), 1290u);
    EXPECT_EQ(offsetof(_CAMERA_FILE, abReserved1296), 1296u);
    // Twelve bytes bridge the end of nBkgGain at 1296 and bFwPipe12 at 1308.
    EXPECT_EQ(sizeof f.abReserved1296, 12u);
    EXPECT_EQ(offsetof(_CAMERA_FILE, nReserved1320), 1320u);
    f.wReserved1042 = 0xBEEF;
    // The temporary vector lives until the end of the full expression, so the pointer into it is
    // still valid while LoadLE16 reads.
    EXPECT_EQ(LoadLE16(&Bytes(f)[1042]), 0xBEEFu);
}
