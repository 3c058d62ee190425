// Images over the test network: simulated cameras in the camera namespace
// stream recorded and live frames to the image sockets of the P and J
// transports, with loss, duplicates, disorder and strangers on the way, or stop
// in the middle; and the J plug-in finds and opens its cameras at its own
// command port.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "ports/common/port_entries.h"
#include "ports/jge/jg_bit_port.h"
#include "tests/ports/camera_network.h"
#include "tests/ports/pg_test_port.h"
#include "tests/ports/port_test_support.h"
#include "tests/support/short_exchange_waits.h"

namespace {

using qvsim::StreamFault;
using qvtest::CameraIp;

constexpr size_t kDgrSize = 752, kRoiWidth = 24, kRoiHeight = 28;

class ImagesOverTheNetwork : public qvtest::OpenCamera {
protected:
    void TearDown() override {
        if (port_) port_->Close();
        port_.reset();
        CJGBitPort::m_nCmdPORT = 1028;
        CJGBitPort::m_nEnumIPAdd = 0;
        OpenCamera::TearDown();
    }

    // Opens the camera at 198.18.0.<host> through a transport of that kind; its
    // settings record zero but for the datagram size.
    template <typename Transport>
    Transport& Open(int host, uint32_t datagram = 1448) {
        _QV_ENUMITEMEX record = Listed<Transport>(host);
        auto port = std::make_unique<Transport>();
        EXPECT_TRUE(port->Open(&record));
        memset(port->m_Sent.m_abLastSettings, 0, sizeof port->m_Sent.m_abLastSettings);
        StoreLE32(port->m_Sent.m_abLastSettings + kDgrSize, datagram);
        Transport& opened = *port;
        port_ = std::move(port);
        return opened;
    }
    int Read(CPGBitPort& port, uint32_t size, int mode = 0) {
        buffer_.assign(size + 64, 0xEE);
        bytes_ = 0;
        return port.ReadImage(0x200000, 0, 0, buffer_.data(), size, mode, 0, &bytes_);
    }
    void ExpectImage(const qvsim::CSimCamera& camera, uint32_t count) {
        const auto image = camera.FrameBytes(camera.LastFrame());
        ASSERT_GE(image.size(), count);
        EXPECT_TRUE(std::equal(image.begin(), image.begin() + count, buffer_.begin())) << "the image differs";
        for (size_t i = count; i < buffer_.size(); ++i) ASSERT_EQ(buffer_[i], 0xEE) << "written past the buffer";
    }

    std::unique_ptr<CPGBitPort> port_;
    std::vector<uint8_t> buffer_;
    uint32_t bytes_ = 0;
};

TEST_F(ImagesOverTheNetwork, RecordedAndLiveFramesArriveByteForByte) {
    auto& camera = AddCamera(2);
    struct Case {
        const char* what;
        bool newGen;
        uint32_t datagram, size;
        int mode;
    };
    const Case cases[] = {
        {"a million bytes from memory", false, 1448, 1000000, 0},
        {"a live image", false, 1448, 300001, 1},
        {"eight megabytes in jumbo datagrams", true, 8648, 8 << 20, 0},
    };
    CPGBitPort& port = Open<CPGBitPort>(2);
    for (const Case& c : cases) {
        port.m_Id.m_bNewGeneration = c.newGen;
        StoreLE32(port.m_Sent.m_abLastSettings + kDgrSize, c.datagram);
        camera.Camera().Change([&](qvsim::CSimCamera& m) {
            m.parameters[70] = c.datagram;
            m.imageBytes = c.size;
        });
        ASSERT_EQ(Read(port, c.size, c.mode), PO_ERR_NONE) << c.what;
        EXPECT_EQ(bytes_, c.size) << c.what;
        ExpectImage(camera.Camera(), c.size);
    }
    EXPECT_FALSE(port.KeepAlivePaused());
}

TEST_F(ImagesOverTheNetwork, LossDuplicatesDisorderAndStrangersEndInTheExactFrame) {
    auto& camera = AddCamera(2);
    ASSERT_TRUE(camera.StrangersFrom(CameraIp(9)));
    CPGBitPort& port = Open<CPGBitPort>(2);
    camera.Camera().Change([&](qvsim::CSimCamera& m) { m.imageBytes = 700 * 1440; });
    for (const qvsim::StreamRule& rule :
         {qvsim::StreamRule{StreamFault::Lose, 3}, qvsim::StreamRule{StreamFault::Lose, 500},
          qvsim::StreamRule{StreamFault::Duplicate, 10}, qvsim::StreamRule{StreamFault::Delay, 20, 40},
          qvsim::StreamRule{StreamFault::Stranger, 30}, qvsim::StreamRule{StreamFault::Lose, 699}})
        camera.Camera().ScriptStream(rule);
    ASSERT_EQ(Read(port, 700 * 1440), PO_ERR_NONE);
    ExpectImage(camera.Camera(), 700 * 1440);
    const auto resent = camera.Camera().ResentSegments();
    for (const uint32_t lost : {3u, 500u, 699u})
        EXPECT_NE(std::find(resent.begin(), resent.end(), lost), resent.end()) << lost;
    EXPECT_GE(port.ImageStatistics().strangers, 1u);
}

// The in-process cases of a camera that stops mid-frame, over the network: it
// falls silent, sends nothing new, or one more segment each time it is asked;
// each read ends with a time-out after four requests, each request's resends
// ask for the segments still missing and stop at the read's bound, and the
// next read works. How many resends a request gets before one comes back too
// late for its pass depends on how soon the camera's thread runs; the
// in-process cases, where nothing comes between camera and host, count them
// exactly.
TEST_F(ImagesOverTheNetwork, ACameraThatStopsMidFrameEndsWithATimeOutAndTheNextReadWorks) {
    constexpr uint32_t kSegments = 64, kSentBefore = 6, kBytes = kSegments * 1440;
    constexpr int kEveryLaterSending = 1'000'000;
    // Passes with segments missing that one request may have, each ending in a resend.
    constexpr size_t kMostLossPasses = 32;
    // Set Segment: the count of indexes, the flag of the list's last command, the indexes.
    constexpr size_t kResendCount = 8, kResendLast = 12, kResendIndexes = 16;
    const qvsim::StreamRule stop{StreamFault::StopAfter, 0, kSentBefore, 1};
    std::vector<qvsim::StreamRule> repeats{stop};
    for (uint32_t s = kSentBefore; s + 1 < kSegments; ++s)
        repeats.push_back({StreamFault::Lose, s, 0, kEveryLaterSending, 1});
    repeats.push_back({StreamFault::WrongIndex, kSegments - 1, kSentBefore - 1, kEveryLaterSending, 1});
    struct Case {
        const char* what;
        std::vector<qvsim::StreamRule> rules;
        size_t mostPerRequest, mostInAll;  // resends
    };
    const Case cases[] = {
        // Only the first request brings anything, and only once.
        {"silent from then on", {stop, {StreamFault::StopAfter, 0, 0, kEveryLaterSending, 1}}, 1, 1},
        // A resend brings nothing new: the request ends there.
        {"sends only a segment it sent already", repeats, 1, 4},
        // 6 + 32 segments never make the frame.
        {"sends one more segment each time",
         {stop, {StreamFault::StopAfter, 0, 1, kEveryLaterSending, 1}},
         kMostLossPasses,
         4 * kMostLossPasses},
    };
    auto& camera = AddCamera(2);
    CPGBitPort& port = Open<CPGBitPort>(2);
    camera.Camera().Change([&](qvsim::CSimCamera& m) { m.imageBytes = kBytes; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camera.Camera().ClearStreamScript();
        for (const qvsim::StreamRule& rule : c.rules) camera.Camera().ScriptStream(rule);
        const size_t before = camera.Camera().Commands().size();
        {
            // Every pass of the read ends in a time-out at a tenth of its wait;
            // so do the waits of the read's answered requests, which come in
            // the same call. The read after the loop, which comes whole, waits
            // as long as the product does.
            const qvtest::ShortExchangeWaits shortWaits(10);
            EXPECT_EQ(Read(port, kBytes), PO_ERR_TIMEOUT);
        }
        EXPECT_EQ(bytes_, 0u);
        EXPECT_EQ(port.ErrorCode(), static_cast<uint32_t>(PO_ERR_TIMEOUT));
        EXPECT_FALSE(port.KeepAlivePaused());

        // The read's commands, the resends counted by the request they follow.
        const std::vector<qvsim::Datagram> all = camera.Camera().Commands();
        std::vector<size_t> resendsOfRequest;
        size_t resends = 0;
        for (size_t k = before; k < all.size(); ++k) {
            const qvsim::Datagram& d = all[k];
            if (d.size() < 8) continue;
            if (d[3] == CMD_READ_MEMORY) resendsOfRequest.push_back(0);
            if (d[3] != CMD_SET_SEGMENT) continue;
            ++resends;
            ASSERT_FALSE(resendsOfRequest.empty()) << "a resend before the image was asked for";
            ++resendsOfRequest.back();
            // What is missing, in the order of the frame: at least the last
            // segment, which no sending of these cameras carries, and nothing
            // past the frame.
            const uint32_t count = qvtest::Word(d, kResendCount);
            ASSERT_GE(count, 1u);
            ASSERT_GE(d.size(), kResendIndexes + 2 * size_t{count});
            std::vector<uint32_t> asked;
            for (uint32_t n = 0; n < count; ++n) asked.push_back(LoadLE16(&d[kResendIndexes + 2 * n]));
            EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end())) << "resend " << resends;
            EXPECT_EQ(asked.back(), kSegments - 1) << "resend " << resends;
            EXPECT_EQ(qvtest::Word(d, kResendLast), 1u) << "one command holds the list";
        }
        EXPECT_EQ(resendsOfRequest.size(), 4u) << "requests";
        for (size_t r = 0; r < resendsOfRequest.size(); ++r)
            EXPECT_LE(resendsOfRequest[r], c.mostPerRequest) << "request " << r;
        EXPECT_LE(resends, c.mostInAll);
    }
    camera.Camera().ClearStreamScript();
    ASSERT_EQ(Read(port, kBytes), PO_ERR_NONE);
    ExpectImage(camera.Camera(), kBytes);
}

TEST_F(ImagesOverTheNetwork, AnImagePortSomebodyElseHoldsFailsTheReadWithTheBindError) {
    AddCamera(2);
    CPGBitPort& port = Open<CPGBitPort>(2);
    qvtest::TempDir tmp;
    port.EnableTrace(1, tmp.Path("port.log").c_str(), 1);
    // The memory port of camera id 0xB0000: 1573 + 2 x 1, held without sharing.
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(1575);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const size_t commands = models_[0]->Commands().size();
    EXPECT_EQ(Read(port, 3000), PO_ERR_GE_BIND);
    EXPECT_EQ(port.ErrorCode(), static_cast<uint32_t>(PO_ERR_GE_BIND));
    EXPECT_EQ(models_[0]->Commands().size(), commands) << "nothing is asked";
    EXPECT_FALSE(port.KeepAlivePaused());
    EXPECT_EQ(qvtest::CountStartingWith(qvtest::ReadTraceMessages(tmp.Path("port_0000000001.log")),
                                        "ERR: ReadImage bind (Port 1575) = 0"),
              1);
    close(holder);
    models_[0]->Change([](qvsim::CSimCamera& m) { m.imageBytes = 3000; });
    EXPECT_EQ(Read(port, 3000), PO_ERR_NONE) << "free again";
}

// ---- the J plug-in ----

TEST_F(ImagesOverTheNetwork, JDiscoveryFindsOnlyTheJTypesAtItsCommandPort) {
    auto& j = AddCamera(2, {.modelNumber = 9, .subModel = 8, .serial = 909}, 1028);  // type 10
    j.Camera().Change([&](qvsim::CSimCamera& m) { m.infoItems[52] = {1028, 0}; });
    AddCamera(3, {.serial = 303, .macLow = 3});  // a P camera at 1029
    const auto found = Discover<CJGBitPort>();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].nCameraId, 0xA0000u);
    EXPECT_EQ(found[0].nSerialNo, 909u);
    EXPECT_EQ(found[0].nModelCode, 22u);
    EXPECT_EQ(found[0].nSubModel, 2u);
    EXPECT_EQ(found[0].nCmdPort, 1028u);
    EXPECT_EQ(found[0].nState, 356u);
    EXPECT_STREQ(found[0].szIpText, "198.18.0.2");
    const auto requests = qvtest::CommandsWithCode(j.Camera(), 0x01);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], (qvsim::Datagram{0x01, 0x00, 0x08, 0x01, 0x08, 0x00, 0x00, 0x00}));
}

TEST_F(ImagesOverTheNetwork, ACommandPortFromTheLinkInitialisationServesDiscoveryCommandsAndImages) {
    auto& camera = AddCamera(4, {.modelNumber = 20, .serial = 404}, 2000);  // a J6
    camera.Camera().Change([&](qvsim::CSimCamera& m) { m.infoItems[52] = {2000, 0}; });
    _QV_LINKINIT link{};
    link.nCmdPort = 2000;
    ASSERT_EQ(qvport::TPortEntries<CJGBitPort>::LinkInit(&link), PO_ERR_NONE);
    link.nCmdPort = 0;
    ASSERT_EQ(qvport::TPortEntries<CJGBitPort>::LinkInit(&link), PO_ERR_NONE);
    EXPECT_EQ(CJGBitPort::m_nCmdPORT, 2000u) << "a later 0 leaves 2000";
    CPGBitPort& port = Open<CJGBitPort>(4);
    EXPECT_EQ(port.m_Id.m_nModel, 21u);
    // A J6 of the old generation counts its window at 12 bits: 209 segments,
    // more than the 139 of the 200 000 bytes asked for.
    StoreLE32(port.m_Sent.m_abLastSettings + kRoiWidth, 1000);
    StoreLE32(port.m_Sent.m_abLastSettings + kRoiHeight, 200);
    camera.Camera().Change([&](qvsim::CSimCamera& m) { m.imageBytes = 200000; });
    ASSERT_EQ(Read(port, 200000), PO_ERR_NONE);
    EXPECT_EQ(bytes_, 200000u);
    ExpectImage(camera.Camera(), 200000);
    const auto requests = qvtest::CommandsWithCode(camera.Camera(), 0x0A);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(LoadLE16(&requests[0][10]), 1316 + 2 * ((0xA0000 + 1) & 0xFF) + 1) << "the J memory port";
}

}  // namespace
