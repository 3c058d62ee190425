// Frames of the BN cameras through the driver's read: a request record in the
// buffer's first 12 bytes asks for a recorded frame or its border; the answer
// overwrites the buffer. The cameras send no live image: a live request gets a
// mid-grey frame or a plain border, and nothing is sent.
#include <cstring>

#include "QvPort.h"
#include "platform/byte_order.h"
#include "ports/bn/bn_port.h"

using namespace bntext;

namespace {

constexpr uint32_t kRecordedFrame = 0;  // request mode
constexpr size_t kRequestModeAt = offsetof(TextFrameRequest, mode);
constexpr size_t kRequestFrameAt = offsetof(TextFrameRequest, frame);
constexpr size_t kRequestFlagsAt = offsetof(TextFrameRequest, flags);

constexpr uint8_t kLiveGrey = 128;
constexpr size_t kBorderWidthAt = 289;     // u16, host order
constexpr size_t kBorderSensorTypeAt = 8;  // 1 colour
constexpr uint16_t kLiveBorderWidth = 512;
constexpr uint8_t kSensorColour = 1;

constexpr uint32_t kSplitRows = 144, kWholeRows = 384;
constexpr int kAttempts = 6;

// Results of one attempt.
constexpr int kReceived = 0;
constexpr int kNotReceived = -2;

}  // namespace

bool CBNPort::ReadData(void* buffer, uint32_t length) {
    if (length == 0) return true;
    // A buffer that cannot hold the request holds no answer either.
    if (buffer == nullptr || length < sizeof(TextFrameRequest)) return false;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const uint32_t mode = LoadLE32(bytes + kRequestModeAt);
    const uint32_t frame = LoadLE32(bytes + kRequestFrameAt);
    const bool border = (LoadLE32(bytes + kRequestFlagsAt) & kTextFrameBorder) != 0;
    if (border && length < sizeof m_Border) return false;

    if (mode != kRecordedFrame) {
        if (border) {
            memset(bytes, 0, sizeof m_Border);
            const uint16_t width = kLiveBorderWidth;
            memcpy(bytes + kBorderWidthAt, &width, sizeof width);
            if (m_Id.m_bColorSensor == 1) bytes[kBorderSensorTypeAt] = kSensorColour;
        } else {
            memset(bytes, kLiveGrey, length);
        }
        return true;
    }
    if (border) {
        memcpy(bytes, &m_Border, sizeof m_Border);
        return true;
    }
    return ReadRecordedFrame(bytes, length, frame);
}

// The camera sends rows x 512 bytes: a buffer that cannot hold them fails
// before anything is asked. The keep-alive sends nothing meanwhile.
bool CBNPort::ReadRecordedFrame(uint8_t* buffer, uint32_t length, uint32_t frame) {
    if (m_BN.dlHeight == BNLink::kNoHeight) {
        uint32_t split = 0;
        if (!AskField(kAskSplit, kSplit, split)) return false;
        m_BN.dlHeight = static_cast<int32_t>(split != 0 ? kSplitRows : kWholeRows);
    }
    const uint64_t expected = uint64_t{static_cast<uint32_t>(m_BN.dlHeight)} * CDlfTransfer::kRowBytes;
    if (length < expected) return false;

    m_KeepAlive.SetPaused(true);
    bool received = false;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int result = MyReadData(buffer, frame);
        if (result == kReceived) {
            received = true;
            break;
        }
        if (result != kNotReceived) break;
        if (attempt + 1 == kAttempts) {
            m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: ReadData Cannot receive image...");
            break;
        }
        TextReply reply;
        Ask(kStop, reply);  // the next attempt asks again whatever this answers
    }
    m_KeepAlive.SetPaused(false);
    return received;
}

// One transfer of the frame. Only a complete one reaches the caller's buffer
// and the kept border: a failed one leaves both as they were.
int CBNPort::MyReadData(uint8_t* buffer, uint32_t frame) {
    if (m_BN.firstFrame == BNLink::kNoFirstFrame) {
        uint32_t first = 0;
        if (AskField(kAskFrameRange, kFirstFrame, first)) m_BN.firstFrame = static_cast<int32_t>(first);
    }
    const auto rows = static_cast<uint32_t>(m_BN.dlHeight);
    std::unique_ptr<CCommandChannel> channel = OpenTransferChannel(m_BN.cameraIp);
    if (!channel) return kNotReceived;
    const uint32_t absolute = frame + static_cast<uint32_t>(m_BN.firstFrame);
    const int result = m_Transfer.Run(*channel, m_BN.camAddress.load(), absolute, rows * CDlfTransfer::kRowBytes,
                                      DlfWaits{}, m_Log.m_Trace, m_Log.m_nTraceId);
    if (result != CDlfTransfer::kComplete) return kNotReceived;
    RebuildRowPairs(m_Transfer.Frame().data(), buffer, rows);
    memcpy(&m_Border, m_Transfer.Border().data(), sizeof m_Border);
    ChangeBorderEndianess(&m_Border);
    return kReceived;
}
