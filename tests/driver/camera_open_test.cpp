// A camera object opened, attached and closed through the J-family USB stub
// plug-in, whose answers (vendor and firmware blocks, registers, port
// parameters, flash) the tests script: what Open takes from the camera, what
// it asks of it, how every failure leaves nothing behind, and what Close
// releases. Also the camera's request queue and announcements.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/callback_manager.h"
#include "driver/camera_object/orv_camera.h"
#include "driver/xport.h"
#include "platform/byte_order.h"
#include "tests/driver/stub_plugin.h"

namespace {

using qvtest::StubCamera;
using qvtest::StubPlugin;
using qvtest::StubPluginDir;

constexpr uint32_t kId = 0x90001;
constexpr uint32_t kCameraIp = 0x0A010203;  // 10.1.2.3

class CameraOpen : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(port_->LoadPortLibrary((StubPluginDir() + "/QvPortJUSB.so").c_str()), 1); }
    void TearDown() override {
        if (camera_->IsOpen()) camera_->Close();
        camera_.reset();  // before its binding
    }
    _QV_ENUMITEMEX Record(uint32_t model, uint32_t interfaceType = 1) {
        _QV_ENUMITEMEX record = StubCamera(kId, 4711, model, interfaceType);
        record.nIpAddress = kCameraIp;
        return record;
    }
    void SetVendor16(size_t offset, uint16_t value) { StoreLE16(&vendor_[offset], value); }
    void SetVendor32(size_t offset, uint32_t value) { StoreLE32(&vendor_[offset], value); }
    QV_ERROR Open(_QV_ENUMITEMEX record) {
        stub_.SetBlock("PoGetVendorInfo", vendor_, sizeof vendor_);
        stub_.SetBlock("PoReadFwInfo", fwInfo_, sizeof fwInfo_);
        return camera_->Open(&record, port_.get());
    }
    const _CAMERA_FILE& File() const { return camera_->m_Settings.m_CamFile; }
    uint32_t Knee(int i) const { return LoadLE32(&File().abRawParams[4 * i]); }

    StubPlugin stub_{"libQvPortJUSB.so"};
    std::unique_ptr<CXPort> port_ = std::make_unique<CXPort>();
    std::unique_ptr<COrvCamera> camera_ = std::make_unique<COrvCamera>();
    uint8_t vendor_[512] = {};
    uint8_t fwInfo_[128] = {};
};

TEST_F(CameraOpen, ACameraWithoutVendorInformationTakesTheValueZeroBranches) {
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    EXPECT_TRUE(camera_->IsOpen());
    EXPECT_EQ(File().wMaxMemBanks, 4u);
    EXPECT_EQ(File().nMinExposureNs, 999u);
    EXPECT_EQ(Knee(0), 0x14140000u);
    EXPECT_EQ(Knee(1), 0x3C3C2828u);
    EXPECT_EQ(Knee(2), 0x64645050u);
    EXPECT_EQ(camera_->m_Params.m_nDcsOffset, 8u);
    EXPECT_EQ(camera_->m_Params.m_nParam2004, 64u);
    EXPECT_EQ(camera_->m_Params.m_nParam2002, 0u);
    EXPECT_EQ(File().nBkgGain, 1024u);
    EXPECT_EQ(camera_->m_Acq.m_nCamState.load(), static_cast<uint32_t>(QV_STATE_IDLE));
    EXPECT_EQ(camera_->m_Acq.m_bFirstGrab, 1u);
    EXPECT_TRUE(camera_->m_Queue.Running());
    EXPECT_NE(camera_->m_Imaging.m_hImg, nullptr);
    // The current settings start as the defaults.
    EXPECT_EQ(std::memcmp(&File().Settings, &camera_->m_Settings.m_DefSettings, sizeof(_CAMERA_SETTINGS)), 0);
    EXPECT_EQ(File().Settings.nSize, 1024u);
    EXPECT_EQ(stub_.Calls("PoOpen"), 1u);
    EXPECT_EQ(stub_.Calls("PoEnablePortLog"), 1u);
    EXPECT_EQ(stub_.Call("PoEnablePortLog").anArgs[0], 4711u) << "the port's log carries the serial number";
    EXPECT_EQ(stub_.Calls("PoReset"), 0u) << "only the Z cameras are reset at open";

    camera_ = std::make_unique<COrvCamera>();  // the text-protocol cameras keep their shortest exposure
    ASSERT_EQ(Open(Record(13)), QV_ERR_NONE);
    EXPECT_EQ(File().nMinExposureNs, 1000u);
}

TEST_F(CameraOpen, VendorInformationSetsTheSensorConstants) {
    SetVendor16(14, 1);      // sensor variant
    SetVendor16(16, 8);      // memory banks
    SetVendor16(184, 9000);  // 90 MHz
    SetVendor16(186, 3);
    SetVendor16(188, 200);
    SetVendor16(194, 2);
    SetVendor16(196, 25);
    SetVendor16(198, 0x11);
    SetVendor16(200, 0x22);
    SetVendor16(202, 0x33);
    vendor_[211] = 5;
    SetVendor16(226, 0x4242);
    SetVendor16(446, 0x5555);
    SetVendor32(464, 0x55550009);
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    EXPECT_EQ(File().nSensorVariant, 1u);
    EXPECT_EQ(File().wMaxMemBanks, 8u);
    EXPECT_EQ(File().nClockHz, 90000000u);
    EXPECT_EQ(File().nExtraRows, 3u);
    EXPECT_EQ(File().nClocksPerRow, 200u);
    EXPECT_EQ(File().nClockDivider, 2u);
    EXPECT_EQ(File().nMinExposureNs, 2499u);
    EXPECT_EQ(File().nReg50Value, 0x11u);
    EXPECT_EQ(File().nReg51Value, 0x22u);
    EXPECT_EQ(File().nReg30Value, 0x33u);
    EXPECT_EQ(File().wReadOutOption, 5u);
    EXPECT_EQ(File().nVendorOption, 0x4242u);
    EXPECT_EQ(camera_->m_Sensor.m_bVendorDefaults, 1u);
    EXPECT_EQ(camera_->m_Params.m_nParam2002, 9u);
    EXPECT_EQ(camera_->m_Id.m_nHwRevision, 1u) << "revision 0 counts as 1";
}

TEST_F(CameraOpen, ARecordingPlayedWithItsOwnIdentityTakesItFromItsVendorInformation) {
    SetVendor32(8, 123456789);
    SetVendor16(20, 21);
    SetVendor16(408, 2);
    _QV_ENUMITEMEX record = Record(9, 4);
    record.bRawOpenFlag = 1;
    stub_.SetValue("PoGetPortParameter", 116, 77);  // frames of the recording
    stub_.SetValue("PoGetPortParameter", 1055, 88);
    stub_.SetValue("PoGetPortParameter", 2012, 0x01020304);
    stub_.SetValue("PoGetPortParameter", 2037, 5);
    ASSERT_EQ(Open(record), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Id.m_nSerialNo, 123456789u);
    EXPECT_EQ(camera_->m_Id.m_nModelCode, 21u);
    EXPECT_EQ(camera_->m_Id.m_nSubModel, 2u);
    EXPECT_EQ(File().nSyncCount, 77u);
    EXPECT_EQ(File().nBrocSectSteps, 88u);
    EXPECT_EQ(Knee(0), 0x01020304u);
    EXPECT_EQ(Knee(1), 0u) << "a parameter the player does not answer stays";
    EXPECT_EQ(File().nRawMinIndex, 5u);

    // Without the flag the enumeration's identity stays.
    camera_ = std::make_unique<COrvCamera>();
    ASSERT_EQ(Open(Record(9, 4)), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Id.m_nModelCode, 9u);
    EXPECT_EQ(camera_->m_Id.m_nSerialNo, 4711u);
}

// A model code from a recording's file selects every per-model table: one that
// names no model is refused before it selects anything.
TEST_F(CameraOpen, ARecordingWhoseModelCodeNamesNoModelIsRefused) {
    for (const uint16_t model : {48, 64, 0xFFFF}) {
        stub_.Reset();
        SetVendor16(20, model);
        _QV_ENUMITEMEX record = Record(9, 4);
        record.bRawOpenFlag = 1;
        camera_ = std::make_unique<COrvCamera>();
        EXPECT_EQ(Open(record), QV_ERR_BAD_STORED_DATA) << model;
        EXPECT_EQ(stub_.Calls("PoClose"), 1u) << "the opened port is closed again";
        EXPECT_FALSE(camera_->IsOpen());
        EXPECT_FALSE(camera_->m_Queue.Running());
        EXPECT_EQ(camera_->Port(), nullptr);
        EXPECT_EQ(camera_->m_Id.m_nModelCode, 9u) << "nothing of the recording's identity was taken";
    }
}

// The DAC tables are the process's: a camera of the family opened later
// without DAC values of its own takes those of the last one that had some.
TEST_F(CameraOpen, TheDacValuesOfOneOpenCarryOverToTheNextCameraOfItsFamily) {
    for (uint32_t i = 0; i < 20; ++i) SetVendor16(24 + 2 * i, static_cast<uint16_t>(2000 + i));
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(File().Settings.anDacSets[2][i], 2000 + i) << i;
    camera_->Close();

    std::memset(vendor_, 0, sizeof vendor_);
    camera_ = std::make_unique<COrvCamera>();
    ASSERT_EQ(Open(Record(33)), QV_ERR_NONE);
    for (uint32_t set = 0; set < 4; ++set)
        for (uint32_t i = 0; i < 20; ++i)
            EXPECT_EQ(camera_->m_Settings.m_DefSettings.anDacSets[set][i], 2000 + i) << set << "," << i;
}

TEST_F(CameraOpen, APortThatDoesNotOpenLeavesTheObjectUntouched) {
    stub_.SetResult("PoOpen", 1);
    EXPECT_EQ(Open(Record(19)), QV_ERR_PORT);
    EXPECT_EQ(camera_->Port(), nullptr);
    EXPECT_EQ(stub_.Calls("PoClose"), 0u);
    EXPECT_EQ(stub_.Calls("PoGetVendorInfo"), 0u);
    EXPECT_FALSE(camera_->m_Queue.Running());
}

TEST_F(CameraOpen, AQueueThreadThatCannotBeMadeFailsTheOpenAndReleasesEverything) {
    camera_->m_Queue.SetThreadCreator([](OS_THREAD_ROUTINE, void*, uint8_t) -> OS_THREAD_HANDLE { return nullptr; });
    EXPECT_EQ(Open(Record(30)), QV_ERR_NO_RESOURCES);
    EXPECT_EQ(stub_.Calls("PoClose"), 1u);
    EXPECT_EQ(camera_->Port(), nullptr);
    EXPECT_FALSE(camera_->IsOpen());
    EXPECT_EQ(camera_->m_Imaging.m_hImg, nullptr);
    EXPECT_EQ(camera_->m_Cal.HeldBytes(), 0u);
}

// The oldest families write their first settings at open; a failed write
// closes the port and releases what the open made.
TEST_F(CameraOpen, AFailedFirstSettingsWriteReleasesEverything) {
    g_bIsXCalibrate = 1;                // real-size mode: the open also holds the X-calibration buffer
    stub_.SetResult("PoWriteData", 1);  // the camera refuses every register word
    const QV_ERROR result = Open(Record(3, 0));
    g_bIsXCalibrate = 0;
    EXPECT_EQ(result, QV_ERR_PORT);
    EXPECT_EQ(stub_.Calls("PoClose"), 1u);
    EXPECT_FALSE(camera_->m_Queue.Running());
    EXPECT_EQ(camera_->m_Imaging.m_hImg, nullptr);
    EXPECT_EQ(camera_->m_Cal.HeldBytes(), 0u);
    EXPECT_EQ(camera_->Port(), nullptr);
    EXPECT_EQ(camera_->m_Control.m_bWriteDACs, 1u);

    // A recording of such a camera is not written to.
    camera_ = std::make_unique<COrvCamera>();
    stub_.Reset();
    EXPECT_EQ(Open(Record(3, 4)), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Control.m_bWriteDACs, 0u);
}

// A camera whose flash reports size 0 is asked once more, no further.
TEST_F(CameraOpen, TheFlashIsProbedAtMostTwice) {
    struct Case {
        uint32_t word;
        uint32_t probes, flashSize;
    };
    for (const Case c : {Case{0, 2, 0}, Case{0x00200000, 1, 0x00200000}}) {
        stub_.Reset();
        uint8_t block[2048] = {};
        StoreLE32(block, c.word);
        stub_.SetBlock("PoFlashOperation", block, sizeof block);
        camera_ = std::make_unique<COrvCamera>();
        ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
        EXPECT_EQ(stub_.Calls("PoFlashOperation"), c.probes) << c.word;
        EXPECT_EQ(stub_.Call("PoFlashOperation").anArgs[0], 1u) << "the size query";
        EXPECT_EQ(camera_->m_Sensor.m_nFlashSize, c.flashSize);
    }
    // A probe that fails is repeated once too.
    stub_.Reset();
    stub_.SetResult("PoFlashOperation", 1);
    camera_ = std::make_unique<COrvCamera>();
    ASSERT_EQ(Open(Record(27)), QV_ERR_NONE);
    EXPECT_EQ(stub_.Calls("PoFlashOperation"), 2u);
}

TEST_F(CameraOpen, TheNewFamiliesReportInformationAndSensorRegisters) {
    stub_.SetValue("PoReadInfo", 22, 0xCAFE);
    uint8_t regs[256];
    for (int i = 0; i < 256; ++i) regs[i] = static_cast<uint8_t>(i);
    stub_.SetBlock("PoReadWriteSensorRegs", regs, sizeof regs);
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Sensor.m_nCamInfo22, 0xCAFEu);
    EXPECT_EQ(std::memcmp(camera_->m_Sensor.m_abSensorRegs, regs, sizeof regs), 0);
    EXPECT_EQ(stub_.Call("PoReadWriteSensorRegs").anArgs[0], 0u) << "read";
    EXPECT_EQ(stub_.Call("PoReadWriteSensorRegs").anArgs[2], 256u);
}

// The TR-M sensor's row time is a register of its own; its sensor registers are
// not read.
TEST_F(CameraOpen, TrMRowTimeComesFromItsRegister) {
    stub_.SetValue("PoReadRegister", 0x8400010C, 0x12345);
    SetVendor16(194, 9);  // the TR-M keeps its own divider
    ASSERT_EQ(Open(Record(41)), QV_ERR_NONE);
    EXPECT_EQ(File().nClocksPerRow, 0x345u);
    EXPECT_EQ(File().nExtraRows, 0u);
    EXPECT_EQ(LoadLE32(&camera_->m_Sensor.m_abSensorRegs[16]), 0x345u);
    EXPECT_NE(File().nClockDivider, 9u);
    EXPECT_EQ(camera_->m_Control.m_bSensorRegsSynced, 1u);
    EXPECT_EQ(stub_.Calls("PoReadWriteSensorRegs"), 0u);
    EXPECT_EQ(stub_.Calls("PoReset"), 1u) << "the Z cameras are reset at open";
}

TEST_F(CameraOpen, OneUnitHasItsRegistersRepairedAtEveryOpen) {
    vendor_[400] = 0x5A;
    _QV_ENUMITEMEX record = Record(19);
    record.nSerialNo = 202090318;
    record.nFirmware = 99;
    record.nHwVersion = 127;
    ASSERT_EQ(Open(record), QV_ERR_NONE);
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t i = 0; i < 80; ++i) {
        expected.emplace_back(0xE8, i >= 60 ? 1u << (i - 60) : 0u);
        expected.emplace_back(0xEC, 0x5A);
    }
    EXPECT_EQ(stub_.Writes(), expected);

    for (const uint32_t firmware : {98u, 100u}) {  // any other unit: nothing written
        stub_.Reset();
        record.nFirmware = firmware;
        camera_ = std::make_unique<COrvCamera>();
        ASSERT_EQ(Open(record), QV_ERR_NONE);
        EXPECT_TRUE(stub_.Writes().empty()) << firmware;
    }
}

TEST_F(CameraOpen, ACameraHoldingAFinishedRecordingOpensInThatState) {
    stub_.SetValue("PoGetPortParameter", 1007, 1);
    _QV_ENUMITEMEX record = Record(19);
    record.bNewGen = 1;
    ASSERT_EQ(Open(record), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Acq.m_nCamState.load(), static_cast<uint32_t>(QV_STATE_REC_DONE));
}

TEST_F(CameraOpen, PciXTransferLimit) {
    stub_.SetValue("PoReadRegister", 126, 0x30);
    _QV_ENUMITEMEX record = Record(46, 6);
    record.nHwRevision = 7;
    ASSERT_EQ(Open(record), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Sensor.m_nPcxSpeedLimit, 3400u);
    EXPECT_EQ(stub_.Calls("PoReset"), 1u);
    EXPECT_EQ(File().nClockHz, 133333333u);
}

TEST_F(CameraOpen, AttachTakesTheCameraOverAgainAndReadsItsSettings) {
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    const uint32_t unlocksOfOpen = stub_.Calls("PoUnlock");  // the memory size is read under the lock
    const uint32_t locksOfOpen = stub_.Calls("PoLock");
    EXPECT_EQ(camera_->Attach(), QV_ERR_NONE) << "the settings are read back from the port's cache";
    // The take-over releases the lock without taking it; the read-back then
    // takes and releases it once, after the attach, to look at the camera's state.
    EXPECT_EQ(stub_.Calls("PoUnlock"), unlocksOfOpen + 2);
    EXPECT_EQ(stub_.Calls("PoLock"), locksOfOpen + 1);
    EXPECT_EQ(stub_.Calls("PoAttach"), 1u);
    EXPECT_LT(stub_.Call("PoAttach").nOrder, stub_.Call("PoLock").nOrder);
    stub_.SetResult("PoAttach", 1);
    EXPECT_EQ(camera_->Attach(), QV_ERR_PORT);
    camera_->Close();

    for (const uint32_t model : {1u, 7u, 46u}) {
        camera_ = std::make_unique<COrvCamera>();
        stub_.Reset();
        ASSERT_EQ(Open(Record(model, 4)), QV_ERR_NONE) << model;
        EXPECT_EQ(camera_->Attach(), QV_ERR_NOT_SUPPORTED) << model;
        EXPECT_EQ(stub_.Calls("PoAttach"), 0u) << model;
    }
}

std::atomic<int> g_queueCallbacks{0};
void CountQueueCallback(void*, QV_ERROR, uint32_t) { ++g_queueCallbacks; }

// Close stops the queue thread and drops what is still queued, without
// callbacks; then it releases the routing, the port and the image handle.
TEST_F(CameraOpen, CloseWithRequestsPendingDropsThemAndReleasesEverything) {
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    g_queueCallbacks = 0;
    QV_FRAME frame{};
    std::vector<uint8_t> buffer(64);
    frame.pBuffer = buffer.data();
    frame.nBufferSize = static_cast<uint32_t>(buffer.size());
    frame.nFrames = 1;
    camera_->m_Settings.m_CamFile.Settings.nRoiWidth = 8;
    camera_->m_Settings.m_CamFile.Settings.nRoiHeight = 8;
    camera_->m_Settings.m_CamFile.Settings.nImgFormat = 0;
    // The camera never reports itself free here (its status cannot be read):
    // both requests stay queued.
    stub_.SetResult("PoGetStatus", 1);
    ASSERT_EQ(camera_->QueueFrame(&frame, CountQueueCallback, 3, nullptr), QV_ERR_NONE);
    _CAMERA_SETTINGS settings = camera_->m_Settings.m_DefSettings;
    ASSERT_EQ(camera_->QueueSettings(&settings, CountQueueCallback, 3, nullptr), QV_ERR_NONE);
    EXPECT_EQ(camera_->m_Queue.Pending(), 3u);
    ASSERT_TRUE(g_CBMgr.AddItem(kCameraIp, nullptr, nullptr));  // the camera's routing entry

    EXPECT_EQ(camera_->Close(), QV_ERR_NONE);
    EXPECT_FALSE(camera_->m_Queue.Running());
    EXPECT_EQ(camera_->m_Queue.Pending(), 0u);
    EXPECT_EQ(g_queueCallbacks.load(), 0);
    EXPECT_FALSE(camera_->IsOpen());
    EXPECT_EQ(camera_->m_Acq.m_nCamState.load(), 0u);
    EXPECT_EQ(camera_->m_Imaging.m_hImg, nullptr);
    EXPECT_EQ(stub_.Calls("PoClose"), 1u);
    EXPECT_FALSE(g_CBMgr.FindItem(kCameraIp).has_value()) << "an Ethernet camera's routing goes";
}

// A completion callback that takes its time: Close returns only after it has
// run to its end, since the queue's thread is joined, not left running into a
// camera that is going away. (Kept outside the test, so that a thread left
// running finds them still there.)
std::atomic<bool> g_slowCallbackStarted{false}, g_slowCallbackFinished{false};
void SlowQueueCallback(void*, QV_ERROR, uint32_t) {
    g_slowCallbackStarted = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    g_slowCallbackFinished = true;
}

TEST_F(CameraOpen, CloseWaitsForTheCallbackInProgress) {
    ASSERT_EQ(Open(Record(19)), QV_ERR_NONE);
    g_slowCallbackStarted = g_slowCallbackFinished = false;
    _CAMERA_SETTINGS settings = camera_->m_Settings.m_DefSettings;
    ASSERT_EQ(camera_->QueueSettings(&settings, SlowQueueCallback, 3, nullptr), QV_ERR_NONE);
    for (int i = 0; i < 10000 && !g_slowCallbackStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(g_slowCallbackStarted) << "the request was served";
    EXPECT_EQ(camera_->Close(), QV_ERR_NONE);
    EXPECT_TRUE(g_slowCallbackFinished) << "Close returned while the callback still ran";
    EXPECT_FALSE(camera_->m_Queue.Running());
}

TEST_F(CameraOpen, CloseOfACameraOffEthernetLeavesTheRoutingAlone) {
    ASSERT_EQ(Open(Record(9, 0)), QV_ERR_NONE);
    ASSERT_TRUE(g_CBMgr.AddItem(kCameraIp, nullptr, nullptr));
    EXPECT_EQ(camera_->Close(), QV_ERR_NONE);
    EXPECT_TRUE(g_CBMgr.FindItem(kCameraIp).has_value());
    g_CBMgr.RemoveItem(kCameraIp);
}

struct Heard {
    std::vector<std::string> texts;
    static void Record(void* context, char* text) { static_cast<Heard*>(context)->texts.emplace_back(text); }
};

// An Ethernet camera's port reaches the application through the driver's
// receiver, which finds the callback by the address in the text; a camera on
// another link hands the application's callback to its port.
TEST_F(CameraOpen, AnnouncementsOfAnEthernetCameraGoThroughTheRouting) {
    ASSERT_EQ(Open(Record(19, 1)), QV_ERR_NONE);
    Heard heard;
    ASSERT_EQ(camera_->SetAnnouncementCallback(Heard::Record, &heard), QV_ERR_NONE);
    const QvStubCall call = stub_.Call("PoSetAnnouncementCallback");
    EXPECT_EQ(call.anArgs[0], reinterpret_cast<uintptr_t>(&COrvCamera::GlobalAnnouncementCallback));
    EXPECT_EQ(call.anArgs[1], reinterpret_cast<uintptr_t>(camera_.get()));
    ASSERT_TRUE(g_CBMgr.FindItem(kCameraIp).has_value());
    EXPECT_TRUE(stub_.Announce("RESTORED_[10.1.2.3]"));
    EXPECT_EQ(heard.texts, std::vector<std::string>{"RESTORED_[10.1.2.3]"});

    camera_->Close();
    EXPECT_FALSE(stub_.Announce("RESTORED_[10.1.2.3]")) << "a closed port delivers nothing";
    EXPECT_EQ(heard.texts.size(), 1u);

    camera_ = std::make_unique<COrvCamera>();
    ASSERT_EQ(Open(Record(9, 0)), QV_ERR_NONE);
    ASSERT_EQ(camera_->SetAnnouncementCallback(Heard::Record, &heard), QV_ERR_NONE);
    EXPECT_EQ(stub_.Call("PoSetAnnouncementCallback").anArgs[0], reinterpret_cast<uintptr_t>(&Heard::Record));
    EXPECT_EQ(stub_.Call("PoSetAnnouncementCallback").anArgs[1], reinterpret_cast<uintptr_t>(&heard));
    stub_.SetResult("PoSetAnnouncementCallback", 1);
    Heard other;
    EXPECT_EQ(camera_->SetAnnouncementCallback(Heard::Record, &other), QV_ERR_PORT);
    EXPECT_EQ(camera_->m_Callbacks.m_pAnnounceCtx, &heard) << "nothing stored when the port refuses";
}

// The frames asked for must fit the caller's buffer: 1024 x 1024 one-byte
// pixels a frame.
TEST(CameraQueue, FramesAreQueuedOnlyIntoABufferThatHoldsThem) {
    constexpr uint32_t kImageBytes = 1024 * 1024;
    struct Case {
        void* buffer;
        uint32_t size, frames;
        QV_ERROR result;
        size_t queued;
    };
    uint8_t any = 0;
    // clang-format off
    const Case cases[] = {
        {&any, 3 * kImageBytes, 3, QV_ERR_NONE, 2},
        {&any, 3 * kImageBytes - 1, 3, QV_ERR_BUFFER_TOO_SMALL, 0},
        {&any, 0xFFFFFFFF, 4096, QV_ERR_BUFFER_TOO_SMALL, 0},  // 4096 frames: 2^32 bytes, 0 in 32 bits
        {&any, 0xFFFFFFFF, 4097, QV_ERR_BUFFER_TOO_SMALL, 0},
        {nullptr, 3 * kImageBytes, 3, QV_ERR_BAD_PARAMETER, 0},
        {&any, 3 * kImageBytes, 0, QV_ERR_BAD_PARAMETER, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        COrvCamera camera;
        camera.m_Id.m_nModelCode = 19;
        camera.ResolveTraits();
        _CAMERA_SETTINGS& s = camera.m_Settings.m_CamFile.Settings;
        s.nRoiWidth = 1024;
        s.nRoiHeight = 1024;
        s.nImgFormat = 0;
        s.nImgZoom = 100;
        QV_FRAME frame{};
        frame.pBuffer = c.buffer;
        frame.nBufferSize = c.size;
        frame.nFrames = c.frames;
        EXPECT_EQ(camera.QueueFrame(&frame, nullptr, 0, nullptr), c.result) << c.frames << " frames in " << c.size;
        EXPECT_EQ(camera.m_Queue.Pending(), c.queued) << c.frames << " frames in " << c.size;
    }
}

}  // namespace

namespace {

// The calibration mode the driver was started in is the camera's from its
// open on: a later change of the driver's word does not reach an open camera.
TEST_F(CameraOpen, TheCalibrationModeIsTakenAtOpen) {
    for (const int mode : {1, 0}) {
        stub_.Reset();
        camera_ = std::make_unique<COrvCamera>();
        g_bIsXCalibrate = mode;
        const QV_ERROR result = Open(Record(37));
        g_bIsXCalibrate = 1 - mode;
        ASSERT_EQ(result, QV_ERR_NONE) << mode;
        EXPECT_EQ(camera_->m_Params.m_bXCalibrate, static_cast<uint32_t>(mode));
        camera_->Close();
    }
    g_bIsXCalibrate = 0;
}

}  // namespace
