// The KF settings translation on the test network, through the plug-in's entry
// points against a simulated KF camera at its own address: a settings record
// written with PoWriteData becomes the camera's command texts, a start request
// arms a recording the camera announces, and PoReadFlashMemoryBlocks rebuilds
// the record from the camera's answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvPort.h"
#include "QvTypes.h"
#include "ports/common/port_entries.h"
#include "ports/kf/kf_port.h"
#include "tests/ports/camera_network.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/test_network.h"
#include "tests/support/text_lines.h"

namespace {

using Entries = qvport::TPortEntries<CKFPort>;
using qvtest::Lines;
using Texts = qvtest::TextLines;
using qvtest::CameraIp;
using qvtest::Eventually;
using qvtest::kNetMask;

constexpr int32_t kWhichSettings = 0;  // PoWriteData: the settings writer
constexpr uint32_t kStartRequest = 1;  // PoWriteData's size of a start request

// A record with every field the camera takes set to a value of its own.
_QV_SETTINGS Record() {
    _QV_SETTINGS r{};
    r.nSize = sizeof r;
    r.nExposureSteps = 999'000;  // ns on a KF camera
    r.nPeriodSteps = 1'000'000;
    r.nRoiWidth = 1280;
    r.nRoiHeight = 1024;
    r.nNetPerform = 2500;
    r.nNetSpeed = 1;
    r.nWb11 = 0x50000;  // above what the camera takes
    r.nWb22 = r.nWb33 = 0x10000;
    r.nRecMode = 2;
    r.nFlags1 = 0x4;
    r.nBrocLen = 3;
    r.nFrames = 500;
    r.nPreTrig = 50;
    r.nFlags2 = 0x1;
    r.nTrigInDeb = 10'000;
    r.nTrigInDel = 5'000'000;
    return r;
}

class KfSettingsOnTheNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        CKFPort::m_nEnumIPAdd = 0;
        model_.SetIdentity({.busAddress = 0x2C, .cameraType = qvsim::KFIdentity::kColourCamera});
        camera_ = std::make_unique<qvsim::CSimKFCamera>(model_, CameraIp(2), kNetMask, qvtest::CameraNamespaceSocket);
        ASSERT_TRUE(camera_->Start());
        std::vector<_QV_ENUMITEMEX> records(8);
        auto count = static_cast<uint32_t>(records.size());
        ASSERT_EQ(Entries::Enumerate(records.data(), &count, 0), PO_ERR_NONE);
        ASSERT_EQ(count, 1u);
        record_ = records[0];
        ASSERT_EQ(Entries::Open(&record_, &port_), PO_ERR_NONE);
        ASSERT_EQ(Entries::SetAnnouncementCallback(port_, &Announced, this), PO_ERR_NONE);
        model_.ClearLog();
    }
    void TearDown() override {
        if (port_ != 0) Entries::Close(port_);
        if (camera_) camera_->Stop();
    }

    int32_t Write(_QV_SETTINGS& record, uint32_t size = sizeof(_QV_SETTINGS)) {
        model_.ClearLog();
        return Entries::WriteData(port_, kWhichSettings, &record, size);
    }

    static void Announced(void* context, char* text) {
        auto* self = static_cast<KfSettingsOnTheNetwork*>(context);
        std::lock_guard lock(self->announcedLock_);
        self->announced_.push_back(text);
    }
    Texts AnnouncedTexts() {
        std::lock_guard lock(announcedLock_);
        return announced_;
    }

    qvsim::CSimKFModel model_;
    std::unique_ptr<qvsim::CSimKFCamera> camera_;
    _QV_ENUMITEMEX record_{};
    PO_HANDLE port_ = 0;
    std::mutex announcedLock_;
    Texts announced_;
};

TEST_F(KfSettingsOnTheNetwork, RecordReachesTheCameraAsItsCommandTextsAndAChangeAsItsOwn) {
    _QV_SETTINGS record = Record();
    ASSERT_EQ(Write(record), PO_ERR_NONE);
    EXPECT_EQ(model_.Texts(), Lines({
                                  "#2C8909C409C40100",                        // network performance 2500
                                  "#2C9E01",                                  // network speed
                                  "#2C120003FFC00001000000010000",            // white balance, the first limited
                                  "#2C9005000400",                            // 1280 x 1024
                                  "#2C8D000000000500040001",                  // live size of model 12
                                  "#2C0E000001F4",                            // 500 frames
                                  "#2C04000001C1",                            // 500 - 1 - 50 post-trigger frames
                                  "#2C0600000003E8000003E8000003E8000001C1",  // rate 1000
                                  "#2C070103E5",                              // 999 us cut to 997 us
                                  "#2C070203E5",
                                  "#2C820302",        // recording mode 2 is the camera's 3, sync-in
                                  "#2C9B0003",        // its burst length
                                  "#2C84010000000A",  // trigger input on, 10 us debounce
                                  "#2C5D0005",        // 5 ms trigger delay
                              }));
    EXPECT_EQ(record.nWb11, 0x3FFC0u);

    record.nExposureSteps = 100'000;
    ASSERT_EQ(Write(record), PO_ERR_NONE);
    EXPECT_EQ(model_.Texts(), Lines({"#2C0600000003E8000003E8000003E8000001C1", "#2C07010064", "#2C07020064"}));
}

TEST_F(KfSettingsOnTheNetwork, ShortRecordAndPeriodZeroAreRefused) {
    _QV_SETTINGS record = Record();
    EXPECT_EQ(Write(record, sizeof record - 4), PO_ERR_GENERIC);
    EXPECT_TRUE(model_.Texts().empty());
    record.nPeriodSteps = 0;
    EXPECT_EQ(Write(record), PO_ERR_GENERIC);
    for (const std::string& text : model_.Texts()) EXPECT_NE(text.substr(3, 2), "06") << text;
}

TEST_F(KfSettingsOnTheNetwork, StartRequestArmsARecordingThatTheCameraAnnounces) {
    _QV_SETTINGS record = Record();
    ASSERT_EQ(Write(record), PO_ERR_NONE);
    uint32_t request[5] = {500, 50, record.nFlags1, record.nRecMode, 0};
    model_.ClearLog();
    ASSERT_EQ(Entries::WriteData(port_, kWhichSettings, request, kStartRequest), PO_ERR_NONE);
    EXPECT_EQ(model_.Texts(), Lines({"#2C0E000001F4", "#2C04000001C1", "#2C1B", "#2C74"}));
    const std::string from = "_[198.18.0.2]";
    EXPECT_TRUE(Eventually([&] { return AnnouncedTexts().size() >= 2; }));
    EXPECT_EQ(AnnouncedTexts(), (Texts{"#2C01A404" + from, "#2C01A405" + from}));
    uint32_t status = 0;
    ASSERT_EQ(Entries::GetStatus(port_, 0, &status), PO_ERR_NONE);  // the status word
    EXPECT_EQ(status, 0x50000u);
}

TEST_F(KfSettingsOnTheNetwork, RecordIsReadBackFromTheCamera) {
    _QV_SETTINGS written = Record();
    ASSERT_EQ(Write(written), PO_ERR_NONE);
    _QV_SETTINGS r;
    std::memset(&r, 0xA5, sizeof r);
    model_.ClearLog();
    ASSERT_EQ(Entries::ReadFlashMemoryBlocks(port_, 0, 1, &r), PO_ERR_NONE);
    EXPECT_EQ(model_.Texts(), Lines({"#2C90", "#2C9F", "#2C48", "#2C0702", "#2C06", "#2C40", "#2C0E", "#2C04", "#2C9B",
                                     "#2C82", "#2C84", "#2C5D", "#2C12", "#2C9E"}));
    // What was written comes back, in the record's units.
    EXPECT_EQ(r.nRoiWidth, 1280u);
    EXPECT_EQ(r.nRoiHeight, 1024u);
    EXPECT_EQ(r.nImgFormat, 2u);
    EXPECT_EQ(r.nExposureNs, 997'000u);
    EXPECT_EQ(r.nPeriodNs, 1'000'000u);
    EXPECT_EQ(r.nFrames, 500u);
    EXPECT_EQ(r.nPreTrig, 50u);
    EXPECT_EQ(r.nRecMode, 2u);
    EXPECT_EQ(r.nFlags1, 0x4u | 0x60u);
    EXPECT_EQ(r.nBrocLen, 3u);
    EXPECT_EQ(r.nFlags2, 0x1u);
    EXPECT_EQ(r.nTrigInDeb, 10'000u);
    EXPECT_EQ(r.nTrigInDel, 5'000'000u);
    EXPECT_EQ(r.nWb11, 0x3FFC0u);
    EXPECT_EQ(r.nNetSpeed, 1u);

    camera_->GoSilent();
    EXPECT_EQ(Entries::ReadFlashMemoryBlocks(port_, 0, 1, &r), PO_ERR_GENERIC);
    camera_->Speak();
}

}  // namespace
