// The BN transport through the entry points the plug-in exports, against a
// simulated BN camera on the private test network: discovery and the record
// it fills, a recorded frame read over the camera's transfer with its border,
// and a camera that trickles its chunks, which holds no transfer longer than
// the frame's allowance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QvPort.h"
#include "platform/byte_order.h"
#include "ports/bn/bn_port.h"
#include "ports/common/port_entries.h"
#include "tests/sim/sim_bn_camera.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/test_network.h"

namespace {

using Entries = qvport::TPortEntries<CBNPort>;

constexpr uint32_t kNetMask = 0xFFFFFF00;
constexpr uint32_t kCameraIp = 0xC6120004;  // 198.18.0.4

class BNNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        CBNPort::m_nEnumIPAdd = 0;
        camera_ = std::make_unique<qvsim::CSimBNCamera>(model_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket);
        ASSERT_TRUE(camera_->Start());
    }
    void TearDown() override {
        if (handle_ != 0) Entries::Close(handle_);
        if (camera_) camera_->Stop();
    }

    _QV_ENUMITEMEX Listed() {
        std::vector<_QV_ENUMITEMEX> list(8);
        uint32_t count = 8;
        EXPECT_EQ(Entries::Enumerate(list.data(), &count, 0), PO_ERR_NONE);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].nIpAddress == kCameraIp) return list[i];
        ADD_FAILURE() << "the camera is not listed";
        return {};
    }

    qvsim::CSimBNModel model_;
    std::unique_ptr<qvsim::CSimBNCamera> camera_;
    PO_HANDLE handle_ = 0;
};

TEST_F(BNNetwork, DiscoveryListsTheCameraWithItsIdentity) {
    const _QV_ENUMITEMEX record = Listed();
    EXPECT_EQ(record.nCameraId, 0x40000u);
    EXPECT_EQ(record.nCmdPort, 1025u);
    EXPECT_EQ(record.nModelCode, 15u) << "type code 4";
    EXPECT_EQ(record.nSerialNo, 101u) << "bus address 1 x 101";
    EXPECT_STREQ(record.szName, "Cam_KF2K000101");
    EXPECT_EQ(record.nSensorType, 3u);
    EXPECT_EQ(record.nMinTimeNs, 23000u);
    EXPECT_STREQ(record.szIpText, "198.18.0.4");
}

TEST_F(BNNetwork, ARecordedFrameAndItsBorderComeOverTheTransfer) {
    model_.Change([](qvsim::BNValues& v) {
        v.split = 1;
        v.firstFrame = 0x20;
        v.lastFrame = 0x40;
    });
    const qvsim::BNFrame frame = qvsim::MakeBNFrame(144, 7, false, 5);
    model_.SetFrame(0x20 + 5, frame);
    _QV_ENUMITEMEX record = Listed();
    ASSERT_EQ(Entries::Open(&record, &handle_), PO_ERR_NONE);

    constexpr uint32_t kBytes = 144 * 512;
    std::vector<uint8_t> buffer(kBytes);
    StoreLE32(&buffer[0], 0);
    StoreLE32(&buffer[4], 5);
    StoreLE32(&buffer[8], 0);
    ASSERT_EQ(Entries::ReadData(handle_, buffer.data(), kBytes, 0), PO_ERR_NONE);
    EXPECT_EQ(buffer, frame.rows);

    std::vector<uint8_t> border(1024);
    StoreLE32(&border[0], 0);
    StoreLE32(&border[4], 5);
    StoreLE32(&border[8], kTextFrameBorder);
    ASSERT_EQ(Entries::ReadData(handle_, border.data(), 1024, 0), PO_ERR_NONE);
    EXPECT_EQ(LoadLE16(&border[289]), 512u) << "host order";
    EXPECT_EQ(LoadLE16(&border[291]), 144u);
    // The byte-order conversion clears 819-850; the rest is the frame's border.
    for (size_t i = 0; i < 1024; ++i) {
        if (i >= 819 && i <= 850) continue;
        ASSERT_EQ(border[i], frame.borderHost[i]) << "byte " << i;
    }
    EXPECT_EQ(model_.TransfersFinished(), 1u);
}

TEST_F(BNNetwork, ACameraThatTricklesItsChunksFailsTheReadAfterItsAttempts) {
    // Waits a 10th of their length: the first wait of 5 s becomes 500 ms and the
    // next wait of 0.1 s 10 ms, so a frame of 144 rows (three whole chunks and
    // the border) is given 500 + 3 x 10 ms. The open before it waits as long as
    // the product does.
    model_.Change([](qvsim::BNValues& v) {
        v.split = 1;
        v.firstFrame = 0x20;
        v.lastFrame = 0x40;
    });
    model_.SetFrame(0x20 + 5, qvsim::MakeBNFrame(144, 7, false, 5));
    // Every acknowledgement is answered by a chunk of one byte 2 ms later, well
    // inside the next wait, for ten times the frame's allowance.
    constexpr size_t kTrickle = 2650;
    model_.ScriptTransfer({.fault = qvsim::DlfFault::Trickle,
                           .times = qvsim::DlfRule::kAlways,
                           .chunk = kTrickle,
                           .bytes = 1,
                           .delayMs = 2});
    _QV_ENUMITEMEX record = Listed();
    ASSERT_EQ(Entries::Open(&record, &handle_), PO_ERR_NONE);
    model_.ClearLog();

    constexpr uint32_t kBytes = 144 * 512;
    std::vector<uint8_t> buffer(kBytes);
    StoreLE32(&buffer[0], 0);
    StoreLE32(&buffer[4], 5);
    StoreLE32(&buffer[8], 0);
    const std::vector<uint8_t> before = buffer;
    {
        const qvtest::ShortExchangeWaits shortWaits(10);
        EXPECT_EQ(Entries::ReadData(handle_, buffer.data(), kBytes, 0), PO_ERR_GENERIC);
    }
    const auto sent = model_.DatagramsPerTransfer();
    ASSERT_EQ(sent.size(), 6u) << "six attempts";
    for (size_t attempt = 0; attempt < sent.size(); ++attempt) {
        EXPECT_GT(sent[attempt], 0u) << "attempt " << attempt;
        EXPECT_LT(sent[attempt], kTrickle) << "attempt " << attempt << " waited for the trickle to run out";
    }
    const auto texts = model_.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "#0119\r\n"), 5) << "Stop between attempts";
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "#01DLF 37 U"), 6);
    EXPECT_EQ(model_.TransfersFinished(), 0u);
    EXPECT_EQ(buffer, before) << "a failed read leaves the caller's buffer as it was";
}

}  // namespace
