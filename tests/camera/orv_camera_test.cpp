// The camera object as constructed, its identity and firmware block, its view,
// and the calibration store's slots.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <type_traits>

#include "driver/camera_object/orv_camera.h"
#include "platform/byte_order.h"

namespace {

// Checks the camera object without opening a camera: its starting values, the calibration slots it
// owns, and the two byte blocks its identity and features come from. An enumeration record is
// decoded into the identity, which can be encoded back; the identity, camera file, sensor values
// and resolved traits then meet in the view handed to other code. The firmware block stays as raw
// bytes, and fields are picked out by offset and bit when asked for. Expected values are mostly
// worked out from byte positions, so a shifted field shows up at once.
TEST(CameraObject, ConstructionValues) {
    auto cam = std::make_unique<COrvCamera>();
    // The checks down to the clock loop cover the members that do not start at zero; those after
    // it expect zero, null, empty or false.
    EXPECT_EQ(cam->m_Control.m_nShutterRow, -2);
    EXPECT_EQ(cam->m_Control.m_nAdcState, -1);
    EXPECT_EQ(cam->m_Sensor.m_nPcxSpeedLimit, 100u);
    EXPECT_EQ(cam->m_Control.m_nClockSpeedIdx, 100u);
    // Set from the start so that the first CameraWriteAERegisters call programs the unit; that
    // call clears the flag, and while it is clear nothing is written.
    EXPECT_EQ(cam->m_Control.m_bAeChanged, 1u);
    EXPECT_EQ(cam->m_Params.m_bDotCorrection, 1u);
    for (int i = 0; i < 4; ++i) {
        // A ratio of 1 to 1 leaves a clock unchanged, and a divider of 0 could not be divided by.
        EXPECT_EQ(cam->m_Sensor.m_anClockMul[i], 1u) << i;
        EXPECT_EQ(cam->m_Sensor.m_anClockDiv[i], 1u) << i;
    }
    EXPECT_EQ(cam->Port(), nullptr);
    EXPECT_TRUE(cam->m_Cal.m_pXCalBuf.Empty());
    EXPECT_FALSE(cam->m_Queue.Running());
    EXPECT_EQ(cam->m_Queue.Pending(), 0u);
    EXPECT_EQ(cam->m_Acq.m_nCamState.load(), 0u);
    EXPECT_EQ(cam->m_Acq.m_bRecording.load(), 0u);
    EXPECT_EQ(cam->m_Acq.m_bRecordEnded.load(), 0u);
    EXPECT_EQ(cam->m_Callbacks.m_bAbortOp.load(), 0u);
    EXPECT_EQ(cam->m_Disk.m_bSegTableLoaded, 0u);
    EXPECT_EQ(cam->m_Sensor.m_nMemSize, 0u);
    EXPECT_EQ(cam->m_Callbacks.m_pfnProgress, nullptr);
    EXPECT_EQ(cam->m_Callbacks.m_pfnAnnounce, nullptr);
    EXPECT_EQ(cam->m_Callbacks.m_pfnNotifyEx, nullptr);
    EXPECT_EQ(cam->m_Imaging.m_hImg, nullptr);
    EXPECT_FALSE(cam->IsOpen());
    EXPECT_EQ(cam->CameraId(), 0u);
}

TEST(CameraObject, PrivateParameterWordsStartAtTheirOpenValues) {
    auto cam = std::make_unique<COrvCamera>();
    // Of the words checked here, dot correction alone starts switched on; a change to another
    // default would alter processing before any parameter is set.
    const KeptParameters& p = cam->m_Params;
    EXPECT_EQ(p.m_bDotCorrection, 1u);  // dot correction on
    EXPECT_EQ(p.m_nImageOffset, 0);
    EXPECT_EQ(p.m_bCalBank2, 0u);
    EXPECT_EQ(p.m_bPlusDuplicate, 0u);
    EXPECT_EQ(p.m_bCalAcquiring, 0u);
    EXPECT_EQ(p.m_nDcsOffset, 0u);
    EXPECT_EQ(p.m_bEqualize, 0u);
    EXPECT_EQ(p.m_nDcMode, 0u);
    EXPECT_EQ(p.m_nParam2002, 0u);
    EXPECT_EQ(p.m_nParam2004, 0u);
    // The read-outs take the image offset as a signed value.
    static_assert(std::is_same_v<decltype(p.m_nImageOffset), int32_t>);
}

TEST(CameraObject, RawModeSaveHoldsTheNeutralProcessingValues) {
    auto cam = std::make_unique<COrvCamera>();
    const RAW_MODE_SAVE& s = cam->m_Settings.m_RawModeSave;
    EXPECT_EQ(s.nImgFormat, 2u);
    EXPECT_EQ(s.nPixDepth, 24u);
    EXPECT_EQ(s.nDynamicNr, 0u);
    EXPECT_EQ(s.nDynamicNr2, 0u);
    EXPECT_EQ(s.nSharpen, 0u);
    // Two 16-bit halves of 10 each. Gamma is held in tenths, so 10 is a gamma of 1.0, a straight
    // line.
    EXPECT_EQ(s.nGammaWord, 0x000A000Au);
    EXPECT_EQ(s.nGammaLevelWord, 0x00400300u);
    EXPECT_EQ(s.nBrightness, 25u);
    EXPECT_EQ(s.nContrast, 10u);
    EXPECT_EQ(s.nHue, 180u);
    EXPECT_EQ(s.nSaturation, 10u);
    // The matrix is in 16.16 fixed point, where 0x10000 is 1.0. Entries 0, 4 and 8 form the
    // diagonal, so this is the identity and leaves colours as they are.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.anColorMatrix[i], i % 4 == 0 ? 0x10000u : 0u) << i;
    EXPECT_EQ(s.nImgZoom, 100u);
    EXPECT_EQ(s.nGaussFlt, 0u);
    EXPECT_EQ(s.nCiMode, 0u);
    EXPECT_EQ(s.nCiThr, 255u);
    EXPECT_EQ(s.nJpeg, 0u);
    EXPECT_EQ(s.nLut, 0u);
    EXPECT_EQ(s.bIrig, 0u);
}

TEST(CameraObject, BuffersAndRecordsStartEmpty) {
    auto cam = std::make_unique<COrvCamera>();
    const CalibrationStore& cal = cam->m_Cal;
    for (const auto& s : cal.m_apBkgBuf) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apBkgBuf2) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apPscBuf) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apCurBkgBuf) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apAdcOffsetBuf) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apWorkBuf) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apMultiPscBuf) EXPECT_TRUE(s.Empty());
    for (const auto& s : cal.m_apRefBuf) EXPECT_TRUE(s.Empty());
    EXPECT_TRUE(cal.m_pCurGainBuf.Empty());
    EXPECT_EQ(cal.m_apBkgBuf[0].Data(), nullptr);  // an empty slot hands out no memory
    // HeldBytes adds up the slots, so zero here backs up the Empty checks above.
    EXPECT_EQ(cal.HeldBytes(), 0u);
    // The array lengths are fixed here because indices up to the last slot are used, such as 127
    // for a background and 59 for a reference frame; a shorter array would turn those into
    // accesses past its end.
    EXPECT_EQ(std::size(cal.m_apWorkBuf), 3u);
    EXPECT_EQ(std::size(cal.m_apBkgBuf), 128u);
    EXPECT_EQ(std::size(cal.m_apBkgBuf2), 128u);
    EXPECT_EQ(std::size(cal.m_apPscBuf), 128u);
    EXPECT_EQ(std::size(cal.m_apCurBkgBuf), 6u);
    EXPECT_EQ(std::size(cal.m_apAdcOffsetBuf), 16u);
    EXPECT_EQ(std::size(cal.m_apMultiPscBuf), 60u);
    // 60 reference frames: two per multi-point group index of the calibration banks.
    EXPECT_EQ(std::size(cal.m_apRefBuf), 60u);
    EXPECT_EQ(std::size(cam->m_RawWriter.apRing), 8u);

    const _CAMERA_FILE zero{};
    // The comparison takes in the whole record, so giving any field of the camera file a nonzero
    // default breaks this test.
    EXPECT_EQ(std::memcmp(&cam->m_Settings.m_CamFile, &zero, sizeof zero), 0);
    for (uint8_t b : cam->m_LastFrame.m_abFrameHeader) EXPECT_EQ(b, 0);
    EXPECT_EQ(cam->m_LastFrame.m_pActiveBkgBuf, nullptr);
    EXPECT_FALSE(cam->m_RawWriter.HasFile());
    EXPECT_FALSE(cam->m_RawWriter.Threaded());
    EXPECT_EQ(cam->m_Stats.nBytes, 0u);
}

TEST(CameraObject, DestructorFreesTheXCalibrationBuffer) {
    // The sanitizer tree's leak checker catches a buffer the destructor forgets;
    // what the test itself sees is the buffer held with its size, 1024 rows x 64
    // bytes (the other parts' release is in orv_camera_parts_test.cpp).
    auto cam = std::make_unique<COrvCamera>();
    // Allocate takes a count of elements, not bytes: 1024 x 32 = 32768 samples of 2 bytes make the
    // 65536 bytes checked below.
    ASSERT_TRUE(cam->m_Cal.m_pXCalBuf.Allocate(1024 * 32));
    EXPECT_NE(cam->m_Cal.m_pXCalBuf.Data(), nullptr);
    EXPECT_EQ(cam->m_Cal.m_pXCalBuf.Bytes(), 65536u);
    EXPECT_EQ(cam->m_Cal.HeldBytes(), 65536u);
    // The destructor runs here, with the buffer still held and no release called beforehand.
    cam.reset();
    // A never-opened object holds nothing else to free.
    COrvCamera empty;
    EXPECT_EQ(empty.m_Cal.HeldBytes(), 0u);
    EXPECT_FALSE(empty.m_Queue.Running());
    EXPECT_FALSE(empty.m_RawWriter.Threaded());
    EXPECT_FALSE(empty.m_RawWriter.HasFile());
    EXPECT_EQ(empty.m_Imaging.m_hImg, nullptr);
}

TEST(CalibrationStore, SlotsKnowTheirSizesAndReleaseEmptiesThemAll) {
    CalibrationStore cal;
    // The allocation happens while the table is being built, so `allocated` keeps the result of a
    // call already made and `bytes` is what that slot should then hold.
    struct Fill {
        const char* slot;
        bool allocated;
        size_t bytes;  // element size x count
    };
    // u16 frames 2 bytes a sample, float planes 4, ADC rows and work buffers 1;
    // the X-calibration buffer of a 1024-row camera holds 1024 x 64 bytes.
    const Fill fills[] = {
        {"bank 1 background 0", cal.m_apBkgBuf[0].Allocate(1280 * 1024), 2621440},
        {"bank 2 background 127", cal.m_apBkgBuf2[127].Allocate(16), 32},
        {"single-point gains 5", cal.m_apPscBuf[5].Allocate(100), 200},
        {"current background 5", cal.m_apCurBkgBuf[5].Allocate(8), 16},
        {"current gains", cal.m_pCurGainBuf.Allocate(8), 16},
        {"ADC offsets 11", cal.m_apAdcOffsetBuf[11].Allocate(2048), 2048},
        {"multi-point plane 59", cal.m_apMultiPscBuf[59].Allocate(10), 40},
        {"reference 59", cal.m_apRefBuf[59].Allocate(10), 20},
        {"work buffer 2", cal.m_apWorkBuf[2].Allocate(4096), 4096},
        {"X-calibration", cal.m_pXCalBuf.Allocate(1024 * 32), 65536},
    };
    size_t total = 0;
    // The ten entries use one slot from each kind of buffer in the store and add up to 2693444
    // bytes. A kind that HeldBytes forgot to count would leave its sum short of this total.
    for (const Fill& f : fills) {
        EXPECT_TRUE(f.allocated) << f.slot;
        total += f.bytes;
    }
    EXPECT_EQ(cal.m_apBkgBuf[0].Bytes(), 2621440u);
    // Count gives elements and Bytes gives storage: 10 floats here take 40 bytes.
    EXPECT_EQ(cal.m_apMultiPscBuf[59].Count(), 10u);
    EXPECT_EQ(cal.m_pXCalBuf.Bytes(), 65536u);
    EXPECT_EQ(cal.HeldBytes(), total);
    // A slot starts zero-filled, as the calibration expects of a new buffer.
    for (uint16_t v : cal.m_pXCalBuf.Span()) ASSERT_EQ(v, 0);
    for (float v : cal.m_apMultiPscBuf[59].Span()) ASSERT_EQ(v, 0.0f);

    // One call has to empty the single slots as well as the arrays, whichever index was in use;
    // the checks look at a first slot, a last slot and a single one.
    cal.ReleaseAll();
    EXPECT_EQ(cal.HeldBytes(), 0u);
    EXPECT_TRUE(cal.m_apBkgBuf[0].Empty());
    EXPECT_TRUE(cal.m_apRefBuf[59].Empty());
    EXPECT_TRUE(cal.m_pXCalBuf.Empty());
    EXPECT_EQ(cal.m_pXCalBuf.Data(), nullptr);
}

TEST(CalibrationStore, ANewAllocationReplacesTheOldOneAndZeroCountsLeaveTheSlotEmpty) {
    BufferSlot<uint16_t> slot;
    ASSERT_TRUE(slot.Allocate(4));
    slot.Data()[3] = 0xBEEF;
    // Growing from 4 to 6 elements does not carry the old contents over: the marker in element 3
    // must read 0 again. A caller that needs the old data has to copy it out first.
    ASSERT_TRUE(slot.Allocate(6));
    EXPECT_EQ(slot.Bytes(), 12u);
    EXPECT_EQ(slot.Data()[3], 0);
    // A count of zero succeeds and also drops the 12 bytes held before. A true result therefore
    // does not promise memory, and Data is null afterwards.
    EXPECT_TRUE(slot.Allocate(0));
    EXPECT_TRUE(slot.Empty());
    EXPECT_EQ(slot.Data(), nullptr);
}

TEST(CalibrationStore, BytesFromReachToTheEndOfTheSlotHoldingThePointer) {
    CalibrationStore cal;
    ASSERT_TRUE(cal.m_apBkgBuf[0].Allocate(10));      // 20 bytes
    ASSERT_TRUE(cal.m_apPscBuf[127].Allocate(4));     // 8 bytes
    ASSERT_TRUE(cal.m_apMultiPscBuf[2].Allocate(3));  // 12 bytes
    ASSERT_TRUE(cal.m_apWorkBuf[1].Allocate(100));
    ASSERT_TRUE(cal.m_pCurGainBuf.Allocate(6));
    const uint16_t* background = cal.m_apBkgBuf[0].Data();
    EXPECT_EQ(cal.BytesFrom(background), 20u);
    // Five samples of 2 bytes in, 20 - 10 = 10 bytes are left. The answer is in bytes whatever the
    // element type of the slot.
    EXPECT_EQ(cal.BytesFrom(background + 5), 10u);
    // The pointer need not fall on an element boundary: byte 19 of 20 is the last one, so a single
    // byte remains.
    EXPECT_EQ(cal.BytesFrom(reinterpret_cast<const uint8_t*>(background) + 19), 1u);
    EXPECT_EQ(cal.BytesFrom(cal.m_apPscBuf[127].Data() + 1), 6u);
    // Two floats in, 12 - 8 = 4 bytes are left.
    EXPECT_EQ(cal.BytesFrom(cal.m_apMultiPscBuf[2].Data() + 2), 4u);
    EXPECT_EQ(cal.BytesFrom(cal.m_apWorkBuf[1].Data() + 99), 1u);
    EXPECT_EQ(cal.BytesFrom(cal.m_pCurGainBuf.Data()), 12u);
    // Pointers that no slot holds: none at all, one past a slot, memory of
    // someone else, a slot released since.
    EXPECT_EQ(cal.BytesFrom(nullptr), 0u);
    // The end of a slot is exclusive. Element 10 of 10 lies just past the memory and counts as not
    // held, so a caller gets 0 bytes to use.
    EXPECT_EQ(cal.BytesFrom(background + 10), 0u);
    uint16_t elsewhere[4] = {};
    EXPECT_EQ(cal.BytesFrom(elsewhere), 0u);
    cal.m_apBkgBuf[0].Release();
    // The address was good for 20 bytes a moment ago; the lookup follows what the slots hold now
    // and keeps no memory of released ones.
    EXPECT_EQ(cal.BytesFrom(background), 0u);
}

// Record offsets of the identity words (the enumeration record's layout).
struct ItemWordCase {
    size_t offset;
    // A pointer to member lets one table serve both filling and checking, and it ties the listed
    // members to the type uint32_t.
    uint32_t EnumIdentity::*member;
};
// The offsets run in steps of 4 up to 148, then jump to 280 because the 128 bytes of the name lie
// at 152 to 279. The last word ends at 312, where the reserved bytes begin.
constexpr ItemWordCase kItemWordCases[] = {
    {0, &EnumIdentity::m_nEnumState},       {4, &EnumIdentity::m_nCameraId},
    {8, &EnumIdentity::m_nModelCode},       {12, &EnumIdentity::m_bColor},
    {16, &EnumIdentity::m_nSensorType},     {20, &EnumIdentity::m_nSerialNo},
    {24, &EnumIdentity::m_nHwRevision},     {28, &EnumIdentity::m_nMemConfig},
    {32, &EnumIdentity::m_nFirmware},       {36, &EnumIdentity::m_bOpen},
    {40, &EnumIdentity::m_nInterface},      {44, &EnumIdentity::m_bIrigInput},
    {48, &EnumIdentity::m_bLongSerial},     {52, &EnumIdentity::m_nItemClockHz},
    {56, &EnumIdentity::m_nItemWord56},     {60, &EnumIdentity::m_nSubModel},
    {64, &EnumIdentity::m_bExpMode2},       {68, &EnumIdentity::m_nMinTimeNs},
    {72, &EnumIdentity::m_nAdapterMtu},     {76, &EnumIdentity::m_nCapabilities},
    {80, &EnumIdentity::m_bFeature80},      {84, &EnumIdentity::m_bNewGen},
    {88, &EnumIdentity::m_bNoCompression},  {92, &EnumIdentity::m_bItemPlus},
    {96, &EnumIdentity::m_bHasFlash},       {100, &EnumIdentity::m_nItemWord100},
    {104, &EnumIdentity::m_nItemWord104},   {108, &EnumIdentity::m_bRawOption},
    {112, &EnumIdentity::m_nMacLow},        {116, &EnumIdentity::m_nMacHigh},
    {120, &EnumIdentity::m_nIpAddress},     {124, &EnumIdentity::m_nIpMask},
    {128, &EnumIdentity::m_nItemWord128},   {132, &EnumIdentity::m_nCmdPort},
    {136, &EnumIdentity::m_nAdapterMacLow}, {140, &EnumIdentity::m_nAdapterMacHigh},
    {144, &EnumIdentity::m_nAdapterIp},     {148, &EnumIdentity::m_nAdapterMask},
    {280, &EnumIdentity::m_nHwVersion},     {284, &EnumIdentity::m_nGrabberKind},
    {288, &EnumIdentity::m_nFwInfoWord},    {292, &EnumIdentity::m_nItemBayerPattern},
    {296, &EnumIdentity::m_nDiskSizeLow},   {300, &EnumIdentity::m_nDiskSizeHigh},
    {304, &EnumIdentity::m_nSignature},     {308, &EnumIdentity::m_nDdrRegister},
};

// A record whose every word says where it sits: the word at offset k holds
// 0xA5000000 + k, stored little-endian; the name at 152, the unused bytes
// 312..355 (0x80 upwards) and the version bytes at 1000 and 1001 are set too.
void FillRecord(uint8_t (&record)[1004]) {
    // This value survives only where nothing below writes: bytes 356 to 999 and the last two, 1002
    // and 1003.
    std::memset(record, 0xEE, sizeof record);
    // The values all differ, so two swapped offsets cannot pass unnoticed. The word at offset 36,
    // for example, is 0xA5000024 and is stored as the bytes 24 00 00 A5.
    for (const ItemWordCase& c : kItemWordCases) StoreLE32(&record[c.offset], 0xA5000000u + c.offset);
    // The name field is cleared first because the copy below brings ten characters without a
    // terminator.
    std::memset(&record[152], 0, 128);
    std::memcpy(&record[152], "camera one", 10);
    for (size_t i = 312; i < 356; ++i) record[i] = static_cast<uint8_t>(0x80 + (i - 312));
    record[1000] = 3;
    record[1001] = 7;
}

TEST(CameraIdentity, EachWordIsDecodedFromItsRecordOffsetLittleEndian) {
    uint8_t record[1004];
    FillRecord(record);
    const EnumIdentity id = EnumIdentity::Decode(std::span<const uint8_t, 1004>(record));
    // The words must come through whole, flags included: the open flag decodes to 0xA5000024 here,
    // not to 1.
    for (const ItemWordCase& c : kItemWordCases)
        EXPECT_EQ(id.*c.member, 0xA5000000u + c.offset) << "offset " << c.offset;
    EXPECT_STREQ(id.m_szName, "camera one");
    EXPECT_EQ(id.m_abItemReserved312[0], 0x80);   // record byte 312
    EXPECT_EQ(id.m_abItemReserved312[43], 0xAB);  // record byte 355
    // Bytes 1000 and 1001 hold 3 and 7, which gives 3 x 65536 + 7 = 0x30007.
    EXPECT_EQ(id.m_nPortVersion, 0x30007u);       // major << 16 | minor
}

TEST(CameraIdentity, EncodingRebuildsTheRecordBytesAndLeavesTheRestAlone) {
    uint8_t record[1004];
    FillRecord(record);
    const EnumIdentity id = EnumIdentity::Decode(std::span<const uint8_t, 1004>(record));
    uint8_t rebuilt[1004];
    // The filler differs from the 0xEE that FillRecord leaves in the source record, so bytes
    // Encode does not touch can be told from bytes it copied.
    std::memset(rebuilt, 0x5A, sizeof rebuilt);
    id.Encode(std::span<uint8_t, 1004>(rebuilt));
    // Bytes 0 to 355 hold the words, the name and the reserved bytes, so decoding must keep even
    // the reserved ones for this round trip to match.
    EXPECT_EQ(std::memcmp(rebuilt, record, 356), 0);  // the public part whole
    EXPECT_EQ(rebuilt[1000], 3);
    EXPECT_EQ(rebuilt[1001], 7);
    for (size_t i = 356; i < 1000; ++i) ASSERT_EQ(rebuilt[i], 0x5A) << i;  // the address texts
    EXPECT_EQ(rebuilt[1002], 0x5A);
    EXPECT_EQ(rebuilt[1003], 0x5A);
}

TEST(CameraIdentity, ViewIsFilledFromTheDecodedRecord) {
    _QV_ENUMITEMEX record{};
    record.nState = 356;
    record.nCameraId = 0x0A0001;
    record.nModelCode = 28;
    record.nSerialNo = 1234567;
    record.nHwRevision = 3;
    record.nFirmware = 200;
    record.nInterface = 1;
    record.nSubModel = 2;
    record.nCapabilities = 0x4200;
    record.bNewGen = 1;
    record.bHasFlash = 1;
    record.nIpAddress = 0xC6120002;
    std::strcpy(record.szName, "camera one");
    record.nHwVersion = 220;
    record.nDiskSizeLow = 0x89ABCDEF;
    record.nDiskSizeHigh = 0x1;

    auto cam = std::make_unique<COrvCamera>();
    // The identity is taken over by value from the record, and the checks below read it through
    // the camera.
    cam->m_Id = EnumIdentity::Decode(record);
    EXPECT_EQ(cam->CameraId(), 0x0A0001u);
    EXPECT_EQ(cam->m_Id.m_nModelCode, 28u);
    EXPECT_EQ(cam->m_Id.m_nSerialNo, 1234567u);
    EXPECT_EQ(cam->m_Id.m_nIpAddress, 0xC6120002u);
    EXPECT_STREQ(cam->m_Id.m_szName, "camera one");
    EXPECT_FALSE(cam->IsOpen());
    // IsOpen follows this word alone here: no port is attached and nothing else changes between
    // the two checks.
    cam->m_Id.m_bOpen = 1;  // the open flag is item word 36
    EXPECT_TRUE(cam->IsOpen());
    _QV_ENUMITEMEX rebuilt{};
    cam->m_Id.Encode(rebuilt);
    EXPECT_EQ(LoadLE32(reinterpret_cast<const uint8_t*>(&rebuilt) + 36), 1u);

    // The variant has to be in place before ResolveTraits runs, because the resolved traits carry
    // it in their key; setting it later would leave the view with traits for another variant.
    cam->m_Settings.m_CamFile.nSensorVariant = 1;
    cam->m_Sensor.m_nDarkCols = 32;
    cam->ResolveTraits();
    const CameraView view = cam->View();
    EXPECT_EQ(view.id.modelCode, 28u);
    EXPECT_EQ(view.id.subModel, 2u);
    EXPECT_EQ(view.id.hwRevision, 3u);
    EXPECT_EQ(view.id.hwVersion, 220u);
    EXPECT_EQ(view.id.firmware, 200u);
    EXPECT_EQ(view.id.interfaceType, 1u);
    EXPECT_EQ(view.id.capabilities, 0x4200u);
    EXPECT_EQ(view.id.newGen, 1u);
    EXPECT_EQ(view.id.hasFlash, 1u);
    // The two halves join as high x 2^32 + low: 0x1 and 0x89ABCDEF give 0x189ABCDEF.
    EXPECT_EQ(view.id.diskSize, 0x189ABCDEFull);
    EXPECT_EQ(view.traits.group, ModelGroup::Z);
    EXPECT_EQ(view.traits.roiFamily, RoiFamily::J4);
    EXPECT_EQ(view.traits.key.sensorVariant, 1u);
    // The view refers to the camera's own file record and holds no copy, so it must not be used
    // after the camera object is gone.
    EXPECT_EQ(&view.file, &cam->m_Settings.m_CamFile);
    EXPECT_EQ(view.darkCols, 32u);
}

// The fields of the firmware-information block where the camera puts them:
// word n is the little-endian word at byte 4n, the variant is byte 9, the clock
// is the u16 at byte 30 times byte 32 over byte 33.
TEST(FirmwareInfo, FieldsAreReadAtTheirBytes) {
    FirmwareInfo fw;
    // Byte i holds the value i, so a result names the bytes it came from. Word 24 starts at byte
    // 96, which is 0x60, and reads 0x63626160.
    for (size_t i = 0; i < fw.m_abBlock.size(); ++i) fw.m_abBlock[i] = static_cast<uint8_t>(i);
    struct Case {
        const char* name;
        FwField field;
        uint32_t value;
    };
    const Case cases[] = {
        {"word 0", kFwPresent, 0x03020100},
        {"word 1", kFwProductCode, 0x07060504},
        {"word 7", kFwRecordingClockHz, 0x1F1E1D1C},
        {"word 8", kFwPlayerMark, 0x23222120},
        {"word 20", kFwEnumItemWord, 0x53525150},
        {"word 24", kFwTransferBlock, 0x63626160},
        {"word 25", kFwReadBlock, 0x67666564},
        {"byte 9", kFwVariant, 9},
        {"byte 13", kFwSubVariant, 13},
        {"bytes 30-31", kFwClockMhz, 0x1F1E},
        {"byte 32", kFwClockMultiplier, 0x20},
        {"byte 33", kFwClockDivider, 0x21},
    };
    // Fields may overlap: bytes 30 and 31 give the clock as 0x1F1E and are also the upper half of
    // word 7, 0x1F1E1D1C.
    for (const Case& c : cases) EXPECT_EQ(fw.Get(c.field), c.value) << c.name;
    EXPECT_EQ(fw.VariantByte(), 9);
}

// Each flag at the byte and bit the camera sets, and no other flag with it.
TEST(FirmwareInfo, FlagsAreTheBitsTheCameraSets) {
    // The names count bits within a word while the fields give byte and bit. With little-endian
    // words, word 15 bit 11 is byte 15 x 4 + 1 = 61, bit 3.
    struct Case {
        const char* name;
        FwField flag;
        size_t byte;
        int bit;
    };
    const Case cases[] = {
        {"word 15 bit 7: month and day", kFwMonthDayTimeCode, 60, 7},
        {"word 15 bit 8", kFwThirdTimeCodeMode, 61, 0},
        {"word 15 bit 9", kFwFeature15Bit9, 61, 1},
        {"word 15 bit 10", kFwFeature15Bit10, 61, 2},
        {"word 15 bit 11: IEEE 1588", kFwIeee1588, 61, 3},
        {"word 15 bit 12", kFwFeature15Bit12, 61, 4},
        {"word 15 bit 13", kFwFeature15Bit13, 61, 5},
        {"word 16 bit 6", kFwFeature16Bit6, 64, 6},
        {"byte 68 bit 3: burst sections", kFwBurstRecording, 68, 3},
        {"byte 73 bit 0: second noise reduction", kFwSecondNoiseReduction, 73, 0},
        {"word 18 bit 19: merges mode 2", kFwMergesExposureMode2, 74, 3},
        {"word 18 bit 20: 1024 columns", kFwSuper1024, 74, 4},
        {"word 18 bit 22: colour pipeline", kFwColourPipeline, 74, 6},
        {"byte 74 bit 7: wide pixels", kFwWidePixels, 74, 7},
        {"byte 75 bit 0: no live output", kFwNoLiveOutput, 75, 0},
        {"word 18 bit 25: calibration format 2", kFwCalibrationFormat2, 75, 1},
        {"word 19 bit 4: merges mode 3", kFwMergesExposureMode3, 76, 4},
        {"word 19 bit 5: seven live slots", kFwSevenSlotLiveBuffer, 76, 5},
        {"byte 77 bit 3: JPEG", kFwJpegEncoder, 77, 3},
        {"byte 77 bit 4: TR-M live grab", kFwTrMiniLiveGrab, 77, 4},
        {"byte 77 bit 5: TRM11 table", kFwTrm11RateTable, 77, 5},
    };
    for (const Case& c : cases) {
        // A fresh block for each case keeps the bit under test the only one set.
        FirmwareInfo fw;
        fw.m_abBlock[c.byte] = static_cast<uint8_t>(1u << c.bit);
        // The addresses are equal only when both loops stand on the same entry, so each flag must
        // be found with its own bit and absent with that of any other. Two entries sharing a bit
        // would fail.
        for (const Case& other : cases) EXPECT_EQ(fw.Has(other.flag), &other == &c) << c.name << " / " << other.name;
    }
}

// The product code TRMH is stored as the bytes H, M, R, T; a player's block is
// built field by field, every other bit kept.
TEST(FirmwareInfo, ProductCodeAndWrittenFields) {
    FirmwareInfo fw;
    std::memcpy(&fw.m_abBlock[4], "HMRT", 4);
    // Letter 0 is the top byte of the little-endian word, block byte 7, and letter 3 is block byte
    // 4.
    EXPECT_TRUE(fw.View().ProductIs("TRMH"));
    EXPECT_EQ(fw.View().ProductLetter(0), 'T');
    EXPECT_EQ(fw.View().ProductLetter(3), 'H');
    // The same letters in reading order must not match, which pins down the byte order.
    std::memcpy(&fw.m_abBlock[4], "TRMH", 4);
    EXPECT_FALSE(fw.View().ProductIs("TRMH"));

    // Starting with all bits set in word 18 shows whether clearing one flag disturbs its
    // neighbours.
    StoreLE32(&fw.m_abBlock[72], 0xFFFFFFFF);
    FwInfoPut(fw.m_abBlock.data(), kFwSuper1024, 0);
    EXPECT_EQ(LoadLE32(&fw.m_abBlock[72]), 0xFFEFFFFFu) << "bit 20 alone cleared";
    FwInfoPut(fw.m_abBlock.data(), kFwPlayerMark, kFwPlayerMarkValue);
    // 257 is 0x0101, so bytes 32 and 33 both hold 1. They are also the clock multiplier and
    // divider, which the next write makes visible.
    EXPECT_EQ(LoadLE32(&fw.m_abBlock[32]), 257u);
    FwInfoPut(fw.m_abBlock.data(), kFwClockDivider, 0x1234);
    // The value is cut to the width of its field: 0x34 of 0x1234 goes into byte 33 and byte 32
    // keeps its 1. The player mark shares these bytes, so it no longer reads 257 after this.
    EXPECT_EQ(LoadLE32(&fw.m_abBlock[32]), 0x3401u) << "only byte 33 written";
}

TEST(CameraObject, SensorFrameSizeFromTheFirmwareTransferBlock) {
    auto cam = std::make_unique<COrvCamera>();
    cam->m_Id.m_nModelCode = 28;
    // With the transfer block word still zero, the block size of 4096 applies. 1351680 is exactly
    // 330 such blocks, so rounding up adds nothing.
    EXPECT_EQ(cam->ComputeSensorFrameSize(), 1351680u);  // ceil(1024 x 10 x 1056 / 8), block 4096
    cam->m_FwInfo.m_abBlock[96] = 0x00;                  // word 24 = 0x10000
    cam->m_FwInfo.m_abBlock[98] = 0x01;
    // 1351680 / 65536 is 20.625, so the size goes up to 21 whole blocks.
    EXPECT_EQ(cam->ComputeSensorFrameSize(), 1376256u);  // raised to 21 x 65536
    EXPECT_EQ(cam->m_FwInfo.VariantByte(), 0);
    cam->m_FwInfo.m_abBlock[9] = 9;
    EXPECT_EQ(cam->m_FwInfo.VariantByte(), 9);
    // With variant byte 9 the view reports the window without ResolveTraits having been called in
    // this test.
    EXPECT_TRUE(cam->View().TrMiniWindow());
}

}  // namespace
