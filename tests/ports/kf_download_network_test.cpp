// KF frame downloads through the plug-in's entry points from a simulated KF
// camera on the private test network, which streams each frame from its own
// address to the port the request names: 8-bit samples, decoded and
// passed-through JPEG frames, live frames, the border of the last frame,
// streams that lose, reorder or lie, which the transport asks for again, and a
// camera that trickles what never makes a frame, which holds no attempt longer
// than the frame's allowance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Ravelin.h"
#include "platform/byte_order.h"
#include "ports/common/port_entries.h"
#include "ports/kf/kf_port.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/support/jpeg_files.h"
#include "tests/support/short_exchange_waits.h"
#include "tests/support/test_network.h"

namespace {

using Entries = qvport::TPortEntries<CKFPort>;

constexpr uint32_t kNetMask = 0xFFFFFF00;
constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kStrangerIp = 0xC6120009;
constexpr uint32_t kRaw8 = 1, kBorder = 2, kPassJpeg = 4;
constexpr uint16_t kWidth = 96, kHeight = 64;
constexpr size_t kLookupAppliedAt = 297;

class KFDownloadNetwork : public testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TEST_NETWORK();
        CKFPort::m_nEnumIPAdd = 0;
        camera_ = std::make_unique<qvsim::CSimKFCamera>(model_, kCameraIp, kNetMask, qvtest::CameraNamespaceSocket);
        ASSERT_TRUE(camera_->Start());
        camera_->AnswerOthersFrom(kStrangerIp);
        model_.Change([](qvsim::KFValues& v) {
            v.state = qvsim::kfstate::kStopped;
            v.firstFrame = 100;
            v.lastFrame = 102;
        });
        for (uint32_t n = 0; n < 3; ++n) {
            qvsim::KFFrame frame = qvsim::MakeKFFrame(kWidth, kHeight, n == 1 ? 1 : 3, 40 + n, n == 2 ? 3 : 0);
            frame.borderHost[kLookupAppliedAt] = 1;  // the samples as the camera sends them
            frames_.push_back(frame);
            model_.Frames().SetRecorded(100 + n, std::move(frame));
        }
        model_.Frames().SetPayloadPerDatagram(1400);

        std::vector<_QV_ENUMITEMEX> list(8);
        uint32_t count = 8;
        ASSERT_EQ(Entries::Enumerate(list.data(), &count, 0), PO_ERR_NONE);
        for (uint32_t i = 0; i < count; ++i)
            if (list[i].nIpAddress == kCameraIp) record_ = list[i];
        ASSERT_EQ(record_.nIpAddress, kCameraIp);
        ASSERT_EQ(Entries::Open(&record_, &handle_), PO_ERR_NONE);
    }
    void TearDown() override {
        if (handle_ != 0) Entries::Close(handle_);
        if (camera_) camera_->Stop();
    }

    // A read of `length` bytes into a buffer with guard bytes behind it: the
    // entry point's result.
    int32_t ReadResult(uint32_t mode, uint32_t frame, uint32_t flags, uint32_t length) {
        buffer_.assign(length + kGuard, 0xA7);
        StoreLE32(&buffer_[0], mode);
        StoreLE32(&buffer_[4], frame);
        StoreLE32(&buffer_[8], flags);
        length_ = length;
        return Entries::ReadData(handle_, buffer_.data(), length, 0);
    }
    bool Read(uint32_t mode, uint32_t frame, uint32_t flags, uint32_t length) {
        return ReadResult(mode, frame, flags, length) == PO_ERR_NONE;
    }
    std::vector<uint8_t> Head(size_t n) const { return {buffer_.begin(), buffer_.begin() + n}; }
    bool GuardIntact() const {
        for (size_t i = length_; i < buffer_.size(); ++i)
            if (buffer_[i] != 0xA7) return false;
        return true;
    }
    static std::vector<uint8_t> Decoded(const qvsim::KFFrame& frame) {
        return qvtest::DecodeJpegReference(frame.jpegFile).pixels;
    }

    static constexpr size_t kGuard = 4096;
    qvsim::CSimKFModel model_;
    std::unique_ptr<qvsim::CSimKFCamera> camera_;
    std::vector<qvsim::KFFrame> frames_;
    _QV_ENUMITEMEX record_{};
    PO_HANDLE handle_ = 0;
    std::vector<uint8_t> buffer_;
    uint32_t length_ = 0;
};

TEST_F(KFDownloadNetwork, RecordedFramesArriveAsTheCameraHoldsThem) {
    const uint32_t colourBytes = kWidth * kHeight * 3;
    ASSERT_TRUE(Read(0, 0, kRaw8, colourBytes));
    EXPECT_EQ(Head(frames_[0].raw8.size()), frames_[0].raw8) << "8-bit samples";
    ASSERT_TRUE(Read(0, 0, 0, colourBytes));
    EXPECT_EQ(Head(colourBytes), Decoded(frames_[0])) << "decoded colour";
    ASSERT_TRUE(Read(0, 1, 0, kWidth * kHeight));
    EXPECT_EQ(Head(kWidth * kHeight), Decoded(frames_[1])) << "decoded grey";
    ASSERT_TRUE(Read(0, 2, kPassJpeg, 65536));
    const uint32_t fileBytes = LoadLE32(buffer_.data());
    std::vector<uint8_t> decoded(colourBytes);
    ReadJPGFileData(buffer_.data() + 4, static_cast<int>(fileBytes), kWidth * 3, kHeight, decoded.data());
    EXPECT_EQ(decoded, Decoded(frames_[2])) << "passed through, with restart intervals";
    EXPECT_TRUE(GuardIntact());

    // The border of the last frame, in host order.
    ASSERT_TRUE(Read(7, 0, kBorder, 1024));
    const qvsim::BorderBlock& host = frames_[2].borderHost;
    for (const size_t at : {size_t{8}, size_t{289}, size_t{290}, size_t{291}, size_t{292}, size_t{299}, size_t{300},
                            size_t{301}, size_t{302}, size_t{303}, size_t{304}, size_t{800}})
        EXPECT_EQ(buffer_[at], host[at]) << "border byte " << at;

    const auto requests = model_.Frames().Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].frame, 100u);
    EXPECT_EQ(requests[3].frame, 102u);
    const uint16_t port = static_cast<uint16_t>(1315 + 2 * model_.Identity().busAddress);  // attempt 0
    for (const auto& request : requests) EXPECT_EQ(request.port, port);
}

TEST_F(KFDownloadNetwork, LiveFramesAreDecoded) {
    qvsim::KFFrame live = qvsim::MakeKFFrame(kWidth, kHeight, 3, 7);
    model_.Frames().SetLive(live);
    ASSERT_TRUE(Read(1, 0, 0, kWidth * kHeight * 3));
    EXPECT_EQ(Head(kWidth * kHeight * 3), Decoded(live));
}

TEST_F(KFDownloadNetwork, StreamsThatLoseReorderOrLieAreAskedForAgainUntilOneArrivesWhole) {
    struct Case {
        const char* what;
        qvsim::KFStreamScript script;
    };
    auto with = [](auto change) {
        qvsim::KFStreamScript script;
        change(script);
        return script;
    };
    const Case cases[] = {
        {"a datagram lost", with([](auto& s) { s.drop = {3}; })},
        {"no length", with([](auto& s) { s.omitLength = true; })},
        {"a segment number skipped", with([](auto& s) { s.skipSegment = 2; })},
        {"a length beyond the data", with([](auto& s) { s.lyingLength = 1u << 20; })},
        {"an oversize datagram", with([](auto& s) {
             s.oversizeAt = 2;
             s.oversizeBytes = 60000;
         })},
        {"a stranger's datagram before the last", with([](auto& s) { s.strangerAt = 3; })},
    };
    // The attempts that lose a datagram end when a wait runs out: the 8 s first
    // wait becomes 1 s, still as long a wait as a busy machine keeps, for the
    // datagrams that come.
    const qvtest::ShortExchangeWaits shortWaits(8);
    for (const Case& c : cases) {
        model_.Frames().ClearScript();
        model_.Frames().Script(c.script);
        const size_t before = model_.Frames().Requests().size();
        ASSERT_TRUE(Read(0, 0, kRaw8, kWidth * kHeight * 3)) << c.what;
        EXPECT_EQ(Head(frames_[0].raw8.size()), frames_[0].raw8) << c.what;
        EXPECT_TRUE(GuardIntact()) << c.what;
        const size_t made = model_.Frames().Requests().size() - before;
        EXPECT_EQ(made, std::string(c.what).find("stranger") != std::string::npos ? 1u : 2u) << c.what;
    }
}

TEST_F(KFDownloadNetwork, ACameraThatTricklesWhatNeverMakesAFrameFailsTheReadAfterItsAttempts) {
    // Waits a 20th of their length: the first wait of 8 s becomes 400 ms and the
    // next wait of 1 s 50 ms, so a frame of up to 32,760 bytes (a header, one
    // data datagram, the length) is given 400 + 2 x 50 ms.
    const qvtest::ShortExchangeWaits shortWaits(20);
    // Every request is answered by a header, then a datagram of one frame byte
    // each 10 ms, well inside the next wait, for ten times the frame's allowance.
    constexpr size_t kTrickle = 500;
    camera_->PaceFrames(100);
    model_.Frames().Script({.times = qvsim::KFStreamScript::kAlways, .trickle = kTrickle});
    model_.ClearLog();
    const size_t before = model_.Frames().Requests().size();

    EXPECT_EQ(ReadResult(0, 0, kPassJpeg, 31300), PO_ERR_GENERIC);
    EXPECT_EQ(camera_->StreamsSent(), 0u) << "an attempt waited for a trickle to run out";
    const auto requests = model_.Frames().Requests();
    ASSERT_EQ(requests.size() - before, 6u) << "six attempts";
    const uint16_t port = static_cast<uint16_t>(1315 + 2 * model_.Identity().busAddress);
    for (size_t attempt = 0; attempt < 6; ++attempt)
        EXPECT_EQ(requests[before + attempt].port, port + 2 * attempt) << "attempt " << attempt;
    const auto texts = model_.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "#0186\r\n"), 5) << "an abort between attempts";
    EXPECT_TRUE(GuardIntact());
}

}  // namespace
