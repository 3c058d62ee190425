// The camera object as constructed, its identity block and its view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "driver/orv_camera.h"

TEST(CameraObject, ConstructionValues) {
    auto cam = std::make_unique<COrvCamera>();
    EXPECT_EQ(cam->m_nShutterRow, -2);
    EXPECT_EQ(cam->m_nAdcState, -1);
    EXPECT_EQ(cam->m_nPcxSpeedLimit, 100u);
    EXPECT_EQ(cam->m_nClockSpeedIdx, 100u);
    EXPECT_EQ(cam->m_bAeChanged, 1u);
    EXPECT_EQ(cam->m_nParam1005, 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cam->m_anClockMul[i], 1u) << i;
        EXPECT_EQ(cam->m_anClockDiv[i], 1u) << i;
    }
    EXPECT_EQ(cam->m_pPort, nullptr);
    EXPECT_EQ(cam->m_pXCalBuf, nullptr);
    EXPECT_EQ(cam->m_hQueueThread, nullptr);
    EXPECT_EQ(cam->m_hQueueSem, nullptr);
    EXPECT_EQ(cam->m_pQueueHead, nullptr);
    EXPECT_EQ(cam->m_bQueueStop.load(), 0u);
    EXPECT_EQ(cam->m_nCamState.load(), 0u);
    EXPECT_EQ(cam->m_bRecording.load(), 0u);
    EXPECT_EQ(cam->m_bRecordEnded.load(), 0u);
    EXPECT_EQ(cam->m_bAbortOp.load(), 0u);
    EXPECT_EQ(cam->m_bSegTableLoaded, 0u);
    EXPECT_EQ(cam->m_nMemSize, 0u);
    EXPECT_EQ(cam->m_pfnProgress, nullptr);
    EXPECT_EQ(cam->m_pfnAnnounce, nullptr);
    EXPECT_EQ(cam->m_pfnNotifyEx, nullptr);
    EXPECT_EQ(cam->m_bOpen, 0u);
}

TEST(CameraObject, RawModeSaveHoldsTheNeutralProcessingValues) {
    auto cam = std::make_unique<COrvCamera>();
    const RAW_MODE_SAVE& s = cam->m_RawModeSave;
    EXPECT_EQ(s.nImgFormat, 2u);
    EXPECT_EQ(s.nPixDepth, 24u);
    EXPECT_EQ(s.nDynamicNr, 0u);
    EXPECT_EQ(s.nDynamicNr2, 0u);
    EXPECT_EQ(s.nSharpen, 0u);
    EXPECT_EQ(s.nGammaWord, 0x000A000Au);
    EXPECT_EQ(s.nGammaLevelWord, 0x00400300u);
    EXPECT_EQ(s.nBrightness, 25u);
    EXPECT_EQ(s.nContrast, 10u);
    EXPECT_EQ(s.nHue, 180u);
    EXPECT_EQ(s.nSaturation, 10u);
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
    for (auto* p : cam->m_apBkgBuf) EXPECT_EQ(p, nullptr);
    for (auto* p : cam->m_apBkgBuf2) EXPECT_EQ(p, nullptr);
    for (auto* p : cam->m_apPscBuf) EXPECT_EQ(p, nullptr);
    for (auto* p : cam->m_apCurBkgBuf) EXPECT_EQ(p, nullptr);
    for (auto* p : cam->m_apAdcOffsetBuf) EXPECT_EQ(p, nullptr);
    for (auto* p : cam->m_apWorkBuf) EXPECT_EQ(p, nullptr);
    for (auto* p : cam->m_apMultiPscBuf) EXPECT_EQ(p, nullptr);
    EXPECT_EQ(std::size(cam->m_apBkgBuf), 128u);
    EXPECT_EQ(std::size(cam->m_apCurBkgBuf), 6u);
    EXPECT_EQ(std::size(cam->m_apAdcOffsetBuf), 16u);
    EXPECT_EQ(std::size(cam->m_apMultiPscBuf), 60u);
    // 60 reference frames: two per multi-point group index of the calibration banks.
    EXPECT_EQ(std::size(cam->m_apRefBuf), 60u);
    for (auto* p : cam->m_apRefBuf) EXPECT_EQ(p, nullptr);

    const _CAMERA_FILE zero{};
    EXPECT_EQ(std::memcmp(&cam->m_CamFile, &zero, sizeof zero), 0);
    for (uint8_t b : cam->m_abFrameHeader) EXPECT_EQ(b, 0);
    EXPECT_EQ(cam->m_RawWriter.pFile, nullptr);
    EXPECT_EQ(cam->m_RawWriter.hThread, nullptr);
    EXPECT_EQ(cam->m_Stats.nBytes, 0u);
}

TEST(CameraObject, DestructorFreesTheXCalibrationBuffer) {
    // Leak checkers of the sanitizer tree catch a buffer the destructor forgets.
    auto cam = std::make_unique<COrvCamera>();
    cam->m_pXCalBuf = static_cast<uint16_t*>(std::calloc(1024, 64));
    ASSERT_NE(cam->m_pXCalBuf, nullptr);
    cam.reset();
    // A never-opened object frees nothing else.
    COrvCamera empty;
    (void)empty;
}

TEST(CameraObject, IdentityWordsAreTheEnumerationRecordBytes) {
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
    cam->m_nEnumState = record.nState;
    std::memcpy(cam->m_EnumItem, reinterpret_cast<const uint8_t*>(&record) + 4, kEnumItemBytes);
    EXPECT_EQ(cam->m_nCameraId, 0x0A0001u);
    EXPECT_EQ(cam->m_nModelCode, 28u);
    EXPECT_EQ(cam->m_nSerialNo, 1234567u);
    EXPECT_EQ(cam->m_nHwRevision, 3u);
    EXPECT_EQ(cam->m_nFirmware, 200u);
    EXPECT_EQ(cam->m_nInterface, 1u);
    EXPECT_EQ(cam->m_nSubModel, 2u);
    EXPECT_EQ(cam->m_nCapabilities, 0x4200u);
    EXPECT_EQ(cam->m_bNewGen, 1u);
    EXPECT_EQ(cam->m_bHasFlash, 1u);
    EXPECT_EQ(cam->m_nIpAddress, 0xC6120002u);
    EXPECT_STREQ(cam->m_szName, "camera one");
    EXPECT_EQ(cam->m_nHwVersion, 220u);
    cam->m_bOpen = 1;  // the open flag is item word 36
    EXPECT_EQ(cam->m_EnumItem[36 - 4], 1);

    cam->m_CamFile.nSensorVariant = 1;
    cam->m_nDarkCols = 32;
    cam->ResolveTraits();
    const CameraView view = cam->View();
    EXPECT_EQ(view.id.modelCode, 28u);
    EXPECT_EQ(view.id.subModel, 2u);
    EXPECT_EQ(view.id.hwVersion, 220u);
    EXPECT_EQ(view.id.diskSize, 0x189ABCDEFull);
    EXPECT_EQ(view.traits.group, ModelGroup::Z);
    EXPECT_EQ(view.traits.roiFamily, RoiFamily::J4);
    EXPECT_EQ(view.traits.key.sensorVariant, 1u);
    EXPECT_EQ(&view.file, &cam->m_CamFile);
    EXPECT_EQ(view.darkCols, 32u);
}

TEST(CameraObject, SensorFrameSizeFromTheFirmwareTransferBlock) {
    auto cam = std::make_unique<COrvCamera>();
    cam->m_nModelCode = 28;
    EXPECT_EQ(cam->ComputeSensorFrameSize(), 1351680u);  // ceil(1024 x 10 x 1056 / 8), block 4096
    cam->m_FwInfo[96] = 0x00;                            // word 24 = 0x10000
    cam->m_FwInfo[98] = 0x01;
    EXPECT_EQ(cam->ComputeSensorFrameSize(), 1376256u);  // raised to 21 x 65536
    EXPECT_EQ(cam->m_nVariantByte, 0);
    cam->m_FwInfo[9] = 9;
    EXPECT_EQ(cam->m_nVariantByte, 9);
    EXPECT_TRUE(cam->View().TrMiniWindow());
}
