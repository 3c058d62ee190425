// COrvCamera::CameraReadData: the camera object hands its read-out the nine
// arguments in their order and a context made of its own parts.
#include <gtest/gtest.h>

#include <cstdint>

#include "driver/camera_object/orv_camera.h"
#include "driver/camera_object/xport_readout.h"
#include "driver/xport.h"
#include "imaging/dark_columns/dark_level_scratch.h"
#include "imaging/readout/readout_dispatch.h"
#include "tests/imaging/recording_read_outs.h"
#include "tests/support/fake_port.h"

namespace {

TEST(CameraReadData, TheReadOutGetsTheNineArgumentsInOrderAndTheCamerasParts) {
    COrvCamera cam;
    cam.m_Id.m_nModelCode = 19;  // an old-generation P camera: its read-out receives all nine
    cam.ResolveTraits();
    CXPort port;
    cam.SetPort(&port);
    ASSERT_TRUE(cam.m_Cal.m_apWorkBuf[0].Allocate(64));
    ASSERT_TRUE(cam.m_Cal.m_apWorkBuf[2].Allocate(32));
    _CAMERA_FILE recorded{};
    uint8_t buffer[16];

    qvtest::g_readOutCalls.clear();
    qvtest::g_readOutResult = QV_ERR_TIMEOUT;
    // The read-out's port reads through the camera's binding.
    const CXPort* binding = nullptr;
    // The row repairs find the shutter row the last settings write placed.
    cam.m_Control.m_nShutterRow = 37;
    int32_t shutterRow = 0;
    qvtest::g_duringReadOut = [&](const ReadOutContext& ctx) {
        const auto* readOutPort = dynamic_cast<const XPortReadOut*>(ctx.port);
        binding = readOutPort != nullptr ? readOutPort->Binding() : nullptr;
        shutterRow = ctx.options.shutterRow;
    };
    const QV_ERROR result = cam.CameraReadData(qvtest::RecordingReadOuts(), &recorded, 0x1'2345'6780, buffer, 1, 3, 4,
                                               0x4000'0001, 5000, 4096);
    qvtest::g_readOutResult = QV_ERR_NONE;
    qvtest::g_duringReadOut = nullptr;

    EXPECT_EQ(result, QV_ERR_TIMEOUT);
    ASSERT_EQ(qvtest::g_readOutCalls.size(), 1u);
    const qvtest::ReadOutCall& call = qvtest::g_readOutCalls.front();
    EXPECT_STREQ(qvtest::ReadOutName(call.variant), "P");
    EXPECT_EQ(call.args.file, &recorded);
    EXPECT_EQ(call.args.address, 0x1'2345'6780);
    EXPECT_EQ(call.args.buffer, buffer);
    EXPECT_EQ(call.args.pairIndex, 1);
    EXPECT_EQ(call.args.mode1, 3);
    EXPECT_EQ(call.args.mode2, 4);
    EXPECT_EQ(call.args.flags, 0x4000'0001);
    EXPECT_EQ(call.args.timeoutMs, 5000);
    EXPECT_EQ(call.args.frameIndex, 4096);

    // The camera's view, port binding, calibration store and work buffers; the
    // last-frame record and statistics it writes are the camera's own.
    EXPECT_EQ(call.modelCode, 19u);
    EXPECT_EQ(call.viewFile, &cam.m_Settings.m_CamFile);
    EXPECT_EQ(binding, &port);
    EXPECT_EQ(shutterRow, 37);
    EXPECT_EQ(call.cal, &cam.m_Cal);
    EXPECT_EQ(call.lastFrame, &cam.m_LastFrame);
    EXPECT_EQ(call.stats, &cam.m_Stats);
    for (uint32_t i = 0; i < kWorkBuffers; ++i) {
        EXPECT_EQ(call.work[i].data(), cam.m_Cal.m_apWorkBuf[i].Data()) << i;
        EXPECT_EQ(call.work[i].size(), cam.m_Cal.m_apWorkBuf[i].Count()) << i;
    }
    EXPECT_EQ(call.work[0].size(), 64u);
    EXPECT_EQ(call.work[1].size(), 0u);
    EXPECT_EQ(call.work[2].size(), 32u);
    cam.SetPort(nullptr);
}

}  // namespace

namespace {

// The host pipeline reads the camera object's words as the read finds them,
// reaches the object's image handle, dither, lookup table and white balance
// through the binding, and writes the object's own X-calibration buffer.
TEST(CameraReadData, TheHostPipelineGetsTheCameraObjectsWordsAndParts) {
    COrvCamera cam;
    cam.m_Id.m_nModelCode = 19;
    cam.ResolveTraits();
    CXPort port;
    cam.SetPort(&port);
    ASSERT_TRUE(cam.m_Cal.m_pXCalBuf.Allocate(8 * kXCalSamplesPerRow));
    // Every word a value of its own, so that a word read from another member shows.
    cam.m_Sensor.m_nCamProcLevel = 2;
    cam.m_Sensor.m_bCalibFmt2 = 3;
    cam.m_Params.m_nImageOffset = -5;
    cam.m_Params.m_bDotCorrection = 7;
    cam.m_Params.m_nDcsOffset = 8;
    cam.m_Params.m_nDcMode = 4;
    cam.m_Params.m_bCalBank2 = 11;
    cam.m_Params.m_bPlusDuplicate = 12;
    cam.m_Params.m_bCalAcquiring = 13;
    cam.m_Acq.m_bDarkAcquire = 14;
    cam.m_Acq.m_bCurCalAcquire = 15;
    cam.m_Params.m_bSkipOrientation = 16;
    _CAMERA_FILE recorded{};
    uint8_t buffer[16];

    ReadOutOptions seen;
    ReadOutHost* host = nullptr;
    std::span<uint16_t> xcal;
    HIMG handle = reinterpret_cast<HIMG>(1);
    DitherRandom* dither = nullptr;
    DarkLevelArrays small{}, large{}, again{};
    qvtest::g_readOutCalls.clear();
    qvtest::g_duringReadOut = [&](const ReadOutContext& ctx) {
        seen = ctx.options;
        host = ctx.host;
        xcal = ctx.xcal;
        if (host == nullptr) return;
        handle = host->ImageHandle();
        dither = &host->Dither();
        small = host->DarkLevelRows(4);
        large = host->DarkLevelRows(3000);
        again = host->DarkLevelRows(10);
    };
    EXPECT_EQ(cam.CameraReadData(qvtest::RecordingReadOuts(), &recorded, 0, buffer, 0, 0, 0, 0, 0, 0), QV_ERR_NONE);
    qvtest::g_duringReadOut = nullptr;

    EXPECT_EQ(seen.procLevel, 2u);
    EXPECT_EQ(seen.calibFmt2, 3u);
    EXPECT_EQ(seen.imageOffset, -5);
    EXPECT_EQ(seen.dotCorrection, 7u);
    EXPECT_EQ(seen.dcsOffset, 8u);
    EXPECT_EQ(seen.dcMode, 4u);
    EXPECT_EQ(seen.calBank2, 11u);
    EXPECT_EQ(seen.plusDuplicate, 12u);
    EXPECT_EQ(seen.calAcquiring, 13u);
    EXPECT_EQ(seen.bkgAcquiring, 14u);
    EXPECT_EQ(seen.curCalAcquiring, 15u);
    EXPECT_EQ(seen.skipOrientation, 16u);

    ASSERT_NE(host, nullptr);
    EXPECT_EQ(handle, cam.m_Imaging.m_hImg);
    EXPECT_EQ(dither, &cam.m_Imaging.m_Dither);
    EXPECT_EQ(xcal.data(), cam.m_Cal.m_pXCalBuf.Data());
    EXPECT_EQ(xcal.size(), 8 * kXCalSamplesPerRow);
    // The row levels grow for a taller frame and stay when a smaller one follows.
    ASSERT_NE(small.firstEven, nullptr);
    ASSERT_NE(large.firstEven, nullptr);
    EXPECT_EQ(again.firstEven, large.firstEven);
    EXPECT_EQ(cam.m_Imaging.m_DarkLevels.RowsHeld(), 3000u);
    cam.SetPort(nullptr);
}

// The four arrays of the row levels do not overlap: the last entry of each
// stays what was written when the next array is filled.
TEST(DarkLevelScratch, FourSeparateArraysOfTheRowsAsked) {
    DarkLevelScratch scratch;
    const DarkLevelArrays a = scratch.Rows(5);
    for (size_t row = 0; row < 5; ++row) a.Set(row, {1, 2, 3, 4});
    for (size_t row = 0; row < 5; ++row) EXPECT_EQ(a.Get(row), (DarkLevels{1, 2, 3, 4})) << row;
    EXPECT_EQ(scratch.RowsHeld(), 5u);
    const DarkLevelArrays b = scratch.Rows(2);
    EXPECT_EQ(b.firstEven, a.firstEven);
    EXPECT_EQ(b.secondOdd, a.secondOdd);
}

// The PCI-X and D read-outs build with the camera object's own tone table and
// colour matrix, reached through the binding while the read lasts; the TR-mini
// read-out follows the calibration mode the camera was opened in; the PCI-X
// read-out asks the port for an information item through the read-out's port.
TEST(CameraReadData, TheReadOutsReachTheTablesTheCalibrationModeAndThePortsInformation) {
    COrvCamera cam;
    cam.m_Id.m_nModelCode = 46;
    cam.ResolveTraits();
    qvtest::FakePort fake;
    fake.infoItems[205] = 0x1234;
    fake.infoSeconds[205] = 0x5678;
    cam.SetPort(&fake.Port());
    cam.m_Params.m_bXCalibrate = 1;
    _CAMERA_FILE recorded{};
    uint8_t buffer[16];

    const uint16_t* tone = nullptr;
    const double* matrix = nullptr;
    uint32_t calibrationMode = 0;
    int32_t infoResult = -1, missingResult = 0;
    uint32_t value = 0, value2 = 0, unused = 0;
    qvtest::g_readOutCalls.clear();
    qvtest::g_duringReadOut = [&](const ReadOutContext& ctx) {
        calibrationMode = ctx.options.calibrationMode;
        if (ctx.host != nullptr) {
            tone = ctx.host->ToneTable();
            matrix = ctx.host->ColourMatrix();
        }
        infoResult = ctx.port->ReadInfo(205, &value, &value2);
        missingResult = ctx.port->ReadInfo(206, &unused, &unused);
    };
    EXPECT_EQ(cam.CameraReadData(qvtest::RecordingReadOuts(), &recorded, 0, buffer, 0, 0, 0, 0, 0, 0), QV_ERR_NONE);
    qvtest::g_duringReadOut = nullptr;

    ASSERT_EQ(qvtest::g_readOutCalls.size(), 1u);
    EXPECT_STREQ(qvtest::ReadOutName(qvtest::g_readOutCalls.front().variant), "PCIX");
    EXPECT_EQ(tone, cam.m_Imaging.m_anToneTable);
    EXPECT_EQ(matrix, cam.m_Imaging.m_adColorMatrix);
    EXPECT_EQ(calibrationMode, 1u);
    EXPECT_EQ(infoResult, 0);
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(value2, 0x5678u);
    EXPECT_NE(missingResult, 0) << "an item the port does not answer keeps the port's result";
    EXPECT_EQ(fake.infoReads, (std::vector<uint32_t>{205, 206}));

    cam.m_Params.m_bXCalibrate = 0;
    qvtest::g_duringReadOut = [&](const ReadOutContext& ctx) { calibrationMode = ctx.options.calibrationMode; };
    EXPECT_EQ(cam.CameraReadData(qvtest::RecordingReadOuts(), &recorded, 0, buffer, 0, 0, 0, 0, 0, 0), QV_ERR_NONE);
    qvtest::g_duringReadOut = nullptr;
    EXPECT_EQ(calibrationMode, 0u);
    cam.SetPort(nullptr);
}

}  // namespace
