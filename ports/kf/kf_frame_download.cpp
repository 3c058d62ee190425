// The frame download of the KF transport: for each frame a socket of its own
// on a port named in the request, the frame streamed to it (kf_frame_receiver.h),
// then handed to the caller as the request asks: the camera's JPEG data with a
// header in front (passed through, or decoded by libRavelin), or 8-bit samples
// through the border's lookup table. A failed frame is aborted and asked for
// again on a new port, up to six attempts, with the camera's download rate
// limit raised after each failure and relaxed again after a good frame.
//
// Everything here runs under the driver's port lock: one read at a time.
#include <algorithm>
#include <cstring>
#include <new>

#include "Ravelin.h"
#include "imaging/jpeg/jpeg_header.h"
#include "platform/byte_order.h"
#include "ports/common/border_data.h"
#include "ports/common/exchange_wait.h"
#include "ports/common/text_frame_request.h"
#include "ports/common/udp_image_source.h"
#include "ports/common/udp_socket.h"
#include "ports/kf/kf_port.h"

using namespace qvport;

namespace {

// The set-up lines print zero as their number.
constexpr int kTracedFailure = 0;

constexpr uint64_t kUsPerMs = 1000;

// Border fields the delivery reads (host order, after conversion).
constexpr size_t kBorderSensorType = offsetof(BORDER_DATA, sensorType);
constexpr size_t kBorderFrameWidth = offsetof(BORDER_DATA, frameWidth);
constexpr size_t kBorderFrameHeight = offsetof(BORDER_DATA, frameHeight);
constexpr size_t kBorderLookupApplied = offsetof(BORDER_DATA, lookupApplied);
constexpr size_t kBorderRestart = offsetof(BORDER_DATA, jpegRestartInterval);
constexpr size_t kBorderScale = offsetof(BORDER_DATA, jpegQuantisationScale);
constexpr size_t kBorderLookupTable = offsetof(BORDER_DATA, lookupTable);
constexpr size_t kBorderApplyLookup = offsetof(BORDER_DATA, applyLookup);

constexpr uint8_t kSensorColour = 1;
constexpr int kColourComponents = 3, kGreyComponents = 1;
// A table entry is a 10-bit value; the 8-bit sample is its top bits.
constexpr int kLookupEntryShift = 2;
constexpr size_t kSampleValues = 256;
constexpr size_t kLengthPrefixBytes = 4;  // before a passed-through frame

uint16_t HostU16(const uint8_t* border, size_t at) {
    uint16_t value;
    memcpy(&value, border + at, sizeof value);
    return value;
}

}  // namespace

std::unique_ptr<CImageDatagramSource> CKFPort::OpenFrameSource(uint32_t adapterIp, uint16_t port, uint32_t* failure) {
    return CUdpImageSource::Open(adapterIp, port, kKfSocketBuffer, failure);
}

void CKFPort::SetNetPerf(uint32_t value) {
    m_Link.m_nNetPerf = value;
    KFReply reply;
    Command(kftext::kSetDownloadRate, reply, kCommandTimeout, value, value);  // the next frame tells whether it took
}

bool CKFPort::PrepareDownload(uint32_t flags) {
    using namespace kftext;
    KFReply reply;
    if (m_Download.dlWidth == KFDownloadCache::kNone || m_Download.dlHeight == KFDownloadCache::kNone) {
        uint32_t width = 0, height = 0;
        if (!Ask(kAskSensorArea, reply) || !reply.Read(kSensorAreaWidth, width) ||
            !reply.Read(kSensorAreaHeight, height))
            return false;
        m_Download.dlWidth = static_cast<int32_t>(width);
        m_Download.dlHeight = static_cast<int32_t>(height);
    }
    if (static_cast<int32_t>(flags) == m_Download.dlFlags) return true;
    const bool raw8 = (flags & kTextFrameRaw8) != 0;
    if (!Ask(raw8 ? kSetDownloadFormat8Bit : kSetDownloadFormatJpeg, reply)) return false;
    const bool wide = ModelRowOf(m_Id.m_nModel).kfFrameSizeFlag && (flags & (kTextFrameRaw8 | kTextFramePassJpeg)) == 0;
    if (!Ask(wide ? kSetDownloadSizeWide : kSetDownloadSize, reply, static_cast<unsigned>(m_Download.dlWidth),
             static_cast<unsigned>(m_Download.dlHeight)))
        return false;
    m_Download.dlFlags = static_cast<int32_t>(flags);
    return true;
}

bool CKFPort::ReadData(void* buffer, uint32_t length) {
    if (length == 0) return true;
    if (buffer == nullptr || length < sizeof(TextFrameRequest)) return false;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const TextFrameRequest request = LoadTextFrameRequest(bytes);
    CXTrace& trace = m_Log.m_Trace;
    const uint32_t traceId = m_Log.m_nTraceId;

    if ((request.flags & kTextFrameBorder) != 0) {
        if (length < sizeof m_Frame.border) return false;
        memcpy(bytes, m_Frame.border, sizeof m_Frame.border);
        return true;
    }
    const bool live = request.mode != kTextFrameRecorded;
    if (live && Downloading(CamState())) {
        memset(bytes, 0, length);
        return true;
    }
    if (!live && !PrepareDownload(request.flags)) return false;

    for (int attempt = 0; attempt < kKfAttempts; ++attempt) {
        uint32_t count = length;
        const int got = MyReadData(bytes, count, CamAddress(), CameraIp(), request.mode, request.frame, attempt);
        if (got == 0) {
            // Only a whole frame's border is kept, and only in host order.
            memcpy(m_Frame.border, m_Frame.received.borderWire.data(), sizeof m_Frame.border);
            ChangeBorderEndianess(reinterpret_cast<BORDER_DATA*>(m_Frame.border));
            if (!DeliverFrame(bytes, length, count, request)) return false;
            break;
        }
        if (got != kReceptionFailed) {
            trace.Trace(traceId, 1, "ERR: ReadData = %d", got);
            return false;
        }
        if (attempt == kKfAttempts - 1) {
            trace.Trace(traceId, 1, "ERR: ReaData Cannot receive image...");
            return false;
        }
        if ((request.flags & kTextFramePassJpeg) == 0) {
            const uint32_t raised = RaisedNetPerf(m_Link.m_nNetPerf);
            if (raised != m_Link.m_nNetPerf) SetNetPerf(raised);
        }
        trace.Trace(traceId, 1, "ERR: ReadData retrying %d... (NetPerf increased to %d)", attempt + 1,
                    static_cast<int>(m_Link.m_nNetPerf));
        KFReply reply;
        if (live) {
            const int aborted = Command(kftext::kAbortLive, reply, kCommandTimeout);
            if (aborted != kAccepted) trace.Trace(traceId, 1, "ERR: Abort live = %d", aborted);
            const uint8_t state = CamState();
            if (Downloading(state)) {
                memset(bytes, 0, length);
                trace.Trace(traceId, 1, "ERR: Status changed to %d", int{state});
                break;
            }
        } else {
            const int aborted = Command(kftext::kAbortDownload, reply, kCommandTimeout);
            if (aborted != kAccepted) trace.Trace(traceId, 1, "ERR: Abort download = %d", aborted);
        }
    }

    const uint32_t relaxed = RelaxedNetPerf(m_Link.m_nNetPerf, m_Link.m_nNetPerfBase);
    if (relaxed != m_Link.m_nNetPerf) {
        SetNetPerf(relaxed);
        trace.Trace(traceId, 1, "ERR: ReadData Reducing NetPerf to %d", static_cast<int>(relaxed));
    }
    return true;
}

int CKFPort::MyReadData(uint8_t* buffer, uint32_t& count, uint8_t address, const char* cameraIp, uint32_t mode,
                        uint32_t frame, int attempt) {
    CXTrace& trace = m_Log.m_Trace;
    const uint32_t traceId = m_Log.m_nTraceId;
    const uint16_t port = KfFramePort(mode == kTextFrameLive, address, m_KF.liveRequests, attempt);

    uint32_t failure = PO_ERR_NONE;
    std::unique_ptr<CImageDatagramSource> source = OpenFrameSource(m_KF.adapterIp, port, &failure);
    if (!source) {
        if (failure == PO_ERR_GE_SOCKET_OPTIONS) {
            trace.Trace(traceId, 1, "ERR: ReadData setsockopt = %d", kTracedFailure);
            return kFrameSocketOptions;
        }
        if (failure == PO_ERR_GE_BIND) {
            trace.Trace(traceId, 1, "ERR: ReadData bind = %d", kTracedFailure);
            return kFrameBind;
        }
        trace.Trace(traceId, 1, "ERR: ReadData Listen Socket = %d", kTracedFailure);
        return kFrameSocket;
    }

    KFReply reply;
    uint32_t firstUs = kKfFirstWaitRecordedUs;
    if (mode == kTextFrameLive) {
        const int sent = CommandTo(cameraIp, address, kftext::kRequestLiveFrame, reply, kSendOnly, unsigned{port});
        ++m_KF.liveRequests;
        if (sent != kAccepted) {
            trace.Trace(traceId, 1, "ERR: ReadData live frame request = %d", kTracedFailure);
            return kLiveRequestNotSent;
        }
        m_Download.firstFrame = KFDownloadCache::kNoFirstFrame;
        firstUs = kKfFirstWaitLiveUs;
    } else if (mode == kTextFrameRecorded) {
        if (m_Download.firstFrame == KFDownloadCache::kNoFirstFrame) {
            // Without an answer the request counts from the "unknown" number;
            // what the camera makes of it is its own affair.
            uint32_t first = 0;
            if (CommandTo(cameraIp, address, kftext::kAskFrameRange, reply, kCommandTimeout) == kAccepted &&
                reply.Read(kftext::kFirstFrame, first))
                m_Download.firstFrame = static_cast<int32_t>(first);
        }
        const uint32_t number = frame + static_cast<uint32_t>(m_Download.firstFrame);
        if (CommandTo(cameraIp, address, kftext::kRequestFrame, reply, kSendOnly, number, unsigned{port}) !=
            kAccepted) {
            trace.Trace(traceId, 1, "ERR: ReadData Download frame request = %d", kTracedFailure);
            return kFrameRequestNotSent;
        }
    }

    uint32_t camera = 0;
    ParseDottedAddress(cameraIp, &camera);
    const KfWaits waits{.firstUs = firstUs,
                        .nextUs = kKfNextWaitUs,
                        .firstWaitUs = ExchangeWaitMsToUs(static_cast<uint32_t>(firstUs / kUsPerMs)),
                        .nextWaitUs = ExchangeWaitMsToUs(static_cast<uint32_t>(kKfNextWaitUs / kUsPerMs))};
    const int got = m_Receiver.Receive(*source, {buffer, count}, camera, waits, m_Frame.received, m_Log);
    source.reset();
    count = m_Frame.received.announcedLength;
    return got == CKFFrameReceiver::kComplete ? 0 : kReceptionFailed;
}

bool CKFPort::DeliverFrame(uint8_t* buffer, uint32_t length, uint32_t count, const TextFrameRequest& request) {
    const uint8_t* border = m_Frame.border;
    if (request.flags == kTextFrameRaw8 && request.mode == kTextFrameRecorded) {
        // 8-bit samples as received, through the border's table unless the
        // camera applied it already.
        const bool map = border[kBorderLookupApplied] == 0 &&
                         (ModelRowOf(m_Id.m_nModel).kfMapsLookupAlways || border[kBorderApplyLookup] != 0);
        if (!map) return true;
        uint8_t table[kSampleValues];
        for (size_t v = 0; v < kSampleValues; ++v)
            table[v] = static_cast<uint8_t>(HostU16(border, kBorderLookupTable + 2 * v) >> kLookupEntryShift);
        for (uint32_t i = 0; i < count; ++i) buffer[i] = table[buffer[i]];
        return true;
    }

    // The camera's JPEG data, which comes without a header.
    const uint32_t width = HostU16(border, kBorderFrameWidth);
    const uint32_t height = HostU16(border, kBorderFrameHeight);
    const int components = border[kBorderSensorType] == kSensorColour ? kColourComponents : kGreyComponents;
    if (width == 0 || height == 0) return false;
    if (!m_Frame.jpegHeader) {
        m_Frame.jpegHeader.reset(new (std::nothrow) uint8_t[KFFrameState::kJpegHeaderBytes]);
        if (!m_Frame.jpegHeader) return false;
    }
    int headerBytes = 0;
    if (CreateHeader(static_cast<int>(width), static_cast<int>(height), components, HostU16(border, kBorderScale),
                     HostU16(border, kBorderRestart), m_Frame.jpegHeader.get(), &headerBytes) != 0 ||
        headerBytes <= 0 || static_cast<size_t>(headerBytes) > KFFrameState::kJpegHeaderBytes)
        return false;
    const uint64_t fileBytes = uint64_t{static_cast<uint32_t>(headerBytes)} + count;

    if ((request.flags & kTextFramePassJpeg) != 0) {
        // Length, header, data, in the caller's buffer: the data moves up in place.
        if (kLengthPrefixBytes + fileBytes > length) return false;
        memmove(buffer + kLengthPrefixBytes + headerBytes, buffer, count);
        memcpy(buffer + kLengthPrefixBytes, m_Frame.jpegHeader.get(), static_cast<size_t>(headerBytes));
        StoreLE32(buffer, static_cast<uint32_t>(fileBytes));
        return true;
    }
    const uint64_t rowBytes = uint64_t{width} * static_cast<uint32_t>(components);
    if (rowBytes * height > length || fileBytes > static_cast<uint64_t>(INT32_MAX)) return false;
    try {
        m_Frame.jpegBlock.resize(static_cast<size_t>(fileBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    memcpy(m_Frame.jpegBlock.data(), m_Frame.jpegHeader.get(), static_cast<size_t>(headerBytes));
    memcpy(m_Frame.jpegBlock.data() + headerBytes, buffer, count);
    // A frame the decoder cannot read stays as the decoder leaves the buffer.
    ReadJPGFileData(m_Frame.jpegBlock.data(), static_cast<int>(fileBytes), static_cast<int>(rowBytes),
                    static_cast<int>(height), buffer);
    return true;
}
