// The frame receiver on its own, fed datagrams a few at a time as a socket
// hands them out to a receiver that keeps up with its camera: a datagram that
// comes in order lands straight in its place in the frame (one copy), and a loss
// costs a second copy only for the datagrams of the same receive from the loss
// on; a place planned for one segment never takes another's data once that
// segment is in.
#include "ports/pge/frame_receiver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "platform/byte_order.h"

namespace {

using qvport::CFrameReceiver;
using qvport::ImageDatagram;

constexpr uint32_t kCameraIp = 0xC6120002;  // 198.18.0.2
constexpr uint32_t kDatagramBytes = 1448, kPayload = 1440;
constexpr uint32_t kSegmentWordAt = 1444;  // the last 4 bytes of a datagram
constexpr uint32_t kLastMark = 0x80000000u;
constexpr qvport::PassWaits kWaits{.firstUs = 150000, .nextUs = 100000, .firstWaitUs = 150000, .nextWaitUs = 100000};

uint8_t FrameByte(uint64_t offset) { return static_cast<uint8_t>(offset * 31 + (offset >> 8)); }

// The camera's datagrams of the given segments, in that order, the last one
// marked; `perCall` of them to each receive, copied into the places the
// receiver gives, as recvmmsg fills them.
class CFewAtATime : public qvport::CImageDatagramSource {
public:
    CFewAtATime(std::vector<uint32_t> segments, int perCall) : m_segments(std::move(segments)), m_perCall(perCall) {}

    int ReceiveBatch(std::span<ImageDatagram> batch, uint64_t) override {
        int taken = 0;
        for (; taken < m_perCall && taken < static_cast<int>(batch.size()) && m_next < m_segments.size(); ++taken) {
            const uint32_t segment = m_segments[m_next++];
            uint8_t bytes[kDatagramBytes] = {};
            for (uint32_t i = 0; i < kPayload; ++i) bytes[i] = FrameByte(uint64_t{segment} * kPayload + i);
            StoreBE32(bytes + kSegmentWordAt, segment | (m_next == m_segments.size() ? kLastMark : 0));
            ImageDatagram& d = batch[taken];
            size_t from = 0;
            for (int p = 0; p < d.partCount && from < kDatagramBytes; ++p) {
                const size_t n = std::min<size_t>(d.parts[p].iov_len, kDatagramBytes - from);
                memcpy(d.parts[p].iov_base, bytes + from, n);
                from += n;
            }
            d.length = static_cast<uint32_t>(from);
            d.sender = kCameraIp;
            d.cut = from < kDatagramBytes;
        }
        return taken;
    }

private:
    std::vector<uint32_t> m_segments;
    int m_perCall;
    size_t m_next = 0;
};

TEST(FrameReceiver, DatagramsInOrderLandInPlaceAndALossCostsOnlyItsReceiveASecondCopy) {
    struct Case {
        const char* what;
        int perCall;
        std::set<uint32_t> lost;  // on the way out; the resend brings them
    };
    constexpr uint32_t kSegments = 300;
    const Case cases[] = {
        {"one at a time", 1, {}},
        {"five at a time", 5, {}},
        {"a whole batch at a time", CFrameReceiver::kBatch, {}},
        {"one at a time, one lost", 1, {57}},
        {"five at a time, one lost", 5, {57}},
        {"seven at a time, three lost far apart", 7, {3, 150, 298}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(kSegments * kPayload, 0);
        CFrameReceiver receiver;
        ASSERT_TRUE(receiver.BeginFrame({.buffer = frame.data(),
                                         .bufferBytes = static_cast<uint32_t>(frame.size()),
                                         .imageBytes = static_cast<uint32_t>(frame.size()),
                                         .datagramBytes = kDatagramBytes,
                                         .segments = kSegments,
                                         .cameraIp = kCameraIp}))
            << c.what;
        std::vector<uint32_t> sent;
        for (uint32_t s = 0; s < kSegments; ++s)
            if (!c.lost.count(s)) sent.push_back(s);
        PortTrace log;
        CFewAtATime stream(sent, c.perCall);
        const int first = receiver.ReceivePass(stream, kWaits, log, "198.18.0.2");
        if (c.lost.empty()) {
            EXPECT_EQ(first, CFrameReceiver::kComplete) << c.what;
        } else {
            ASSERT_EQ(first, CFrameReceiver::kMissing) << c.what;
            const auto expected = receiver.Expected();
            EXPECT_EQ(std::vector<uint32_t>(expected.begin(), expected.end()),
                      std::vector<uint32_t>(c.lost.begin(), c.lost.end()))
                << c.what;
            CFewAtATime resend(std::vector<uint32_t>(c.lost.begin(), c.lost.end()), c.perCall);
            EXPECT_EQ(receiver.ReceivePass(resend, kWaits, log, "198.18.0.2"), CFrameReceiver::kComplete) << c.what;
        }
        size_t wrong = 0;
        for (size_t i = 0; i < frame.size(); ++i) wrong += frame[i] != FrameByte(i);
        EXPECT_EQ(wrong, 0u) << c.what;
        EXPECT_EQ(receiver.Statistics().stored, kSegments) << c.what;
        // Each loss shifts at most the datagrams of its receive from the loss on.
        EXPECT_LE(receiver.Statistics().placedLate, c.lost.size() * static_cast<size_t>(c.perCall)) << c.what;
    }
}

}  // namespace
