// The image transfer of the Gigabit-Ethernet transports: one command asks the
// camera for an image, which then arrives as a stream of datagrams on an image
// socket of the transfer's own; segments that do not arrive are asked for again,
// and on the older cameras a column-checksum pass asks again for damaged ones.
// A loss raises the camera's network performance, every finished transfer
// lowers it by a step, and the keep-alive keeps silent while a transfer runs.
//
// The J transport runs the same transfer with the differences its hooks give
// (jg_bit_port.cpp).
#include <algorithm>
#include <cstring>
#include <new>

#include "camera/models/model_traits.h"
#include "platform/os_thread.h"
#include "ports/common/exchange_wait.h"
#include "ports/common/udp_image_source.h"
#include "ports/pge/pg_bit_port.h"

using namespace qvport;

namespace {

// Camera parameters a transfer changes for its span, and the values it writes.
constexpr uint32_t kParamRecMode = 5, kParamNetPerform = 26, kParamPipeFlags = 63;
constexpr uint32_t kRecModeDuringTransfer = 1, kRecModeRestored = 2;
constexpr int32_t kLiveReadOnce = 1;  // the mode of a single live read
// After a loss the camera's pipeline runs without the processing that would
// slow the resend; cameras with the model table's lossDropsOverlay (the P4
// cameras and their successors) also drop the overlay when nothing is overlaid.
constexpr uint32_t kLossPipeline = 0x05100000, kLossPipelineNoOverlay = 0x45100000;
constexpr uint32_t kPipeKeptBits = 0x7FFFFFFF;  // the pipeline word given back, without the 12-bit flag

// Hardware versions above this answer a live read with the size they send,
// record in mode 1 while a live image goes out, and carry column checksums.
constexpr uint32_t kHwVersionBeforeImageRules = 82;
// A compressed live image the camera did not size: the size is in this register.
constexpr uint32_t kCompressedSizeRegister = 1120;
// A compression ratio of 100 percent: the image is not compressed and bad
// checksums are not asked for again.
constexpr uint32_t kUncompressedRatio = 100;

// The network performance moves by a step, up to this.
constexpr uint32_t kNetPerfStep = 200;
constexpr uint32_t kNetPerfMost = 0xFFFE;

// Waits of a receive pass, ms: the first datagram (350 on the 10/100 link), then between two.
constexpr uint32_t kFirstWaitMs = 150, kFirstWaitSlowMs = 350, kNextWaitMs = 100;
constexpr uint32_t kUsPerMs = 1000;
constexpr uint32_t kResendGapMs = 3;  // between two commands of one resend

// Requests of a whole image per call (after passes that timed out), and resends
// of the checksum pass per call.
constexpr int kMostRequests = 4;
constexpr uint32_t kMostChecksumResends = 25;
// Passes with segments missing per request. A link that loses this often is as
// good as silent: the image is asked for again, so a lossy link always ends.
constexpr int kMostLossPasses = 32;

// An earlier transfer that did not end moves the image ports on by this much.
constexpr uint8_t kImagePortIndexStep = 32;
constexpr uint16_t kImagePortsPerIndex = 2;  // a live port, then a memory port

PassWaits ImagePassWaits(bool slowLink) {
    const uint32_t firstMs = slowLink ? kFirstWaitSlowMs : kFirstWaitMs;
    return {.firstUs = firstMs * kUsPerMs,
            .nextUs = kNextWaitMs * kUsPerMs,
            .firstWaitUs = ExchangeWaitMsToUs(firstMs),
            .nextWaitUs = ExchangeWaitMsToUs(kNextWaitMs)};
}

}  // namespace

// ---- the P family's rules ----

ImageRead CPGBitPort::InitFlags(int mode, const TransferSettings& settings) const {
    ImageRead read = SplitModeWord(mode);
    read.merge = MergesPair(m_Id, settings, read.mode);
    return read;
}

uint32_t CPGBitPort::TransferDatagramBytes(const TransferSettings& settings) const {
    return PDatagramBytes(m_Id, settings);
}

uint32_t CPGBitPort::MaxListSizeCalc(const ImageRead&, const TransferSettings&, uint32_t bytes,
                                     uint32_t datagramBytes) const {
    return qvport::MaxListSizeCalc(bytes, datagramBytes);
}

TransferRules CPGBitPort::ImageRules(const ImageRead& read, const TransferSettings& settings) const {
    const CameraTraits traits = ResolveCameraTraits(m_Id.TraitsKey());
    const bool oldGeneration = m_Id.m_bNewGeneration == 0;
    const bool laterHardware = m_Id.m_nHwVer > kHwVersionBeforeImageRules;
    // The Z group keeps its pipeline and socket after a loss, except cameras
    // that follow the P group in that.
    const bool lossRules = !oldGeneration && (traits.group != ModelGroup::Z || traits.zLossPipeline);
    const bool nothingOverlaid = settings.irig == 0 && settings.aeEnable == 0 && settings.markerCfg == 0;
    TransferRules rules;
    rules.recordModeSwitch =
        read.mode == kLiveReadOnce && laterHardware && oldGeneration && settings.recMode == kRecModeRestored;
    rules.drainOnLoss = rules.pipelineOnLoss = lossRules;
    rules.lossPipelineWord = traits.lossDropsOverlay && nothingOverlaid ? kLossPipelineNoOverlay : kLossPipeline;
    rules.checksumPass = laterHardware && !traits.noColumnChecksums && oldGeneration;
    rules.hint = true;
    rules.hintWithoutJpeg = !oldGeneration;
    rules.liveSizeFromCamera = laterHardware && oldGeneration;
    rules.liveCompressedSizeRegister = true;
    return rules;
}

int CPGBitPort::HDMI_XDR_Manage(const ImageRead& read, const TransferSettings& settings, uint16_t port, uint32_t,
                                uint32_t, uint32_t, uint32_t size, uint32_t* bytes) {
    // The merge request always marks its option, and always hints at the size.
    CCmdRecord request = BuildLiveRequest(
        {.port = port, .mode = read.mode, .hint = SizeHint(m_Id, settings, size, true), .flags = CMDF_IMAGE_OPTION});
    return AnswerOfRequestOnly(read, settings, request, false, size, bytes);
}

std::unique_ptr<CImageDatagramSource> CPGBitPort::OpenImageSource(uint16_t port, uint32_t* failure) {
    std::unique_ptr<CUdpImageSource> source =
        CUdpImageSource::Open(m_nAdapterIp, port, kImageSocketBufferBytes, failure);
    if (!source && failure != nullptr && *failure == PO_ERR_GE_BIND)
        m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: ReadImage bind (Port %d) = %d", static_cast<int>(port), 0);
    return source;
}

// ---- the request and the resend ----

CCmdRecord CPGBitPort::ImageRequest(const ImageRead& read, uint16_t port, uint32_t addressLow, uint32_t addressHigh,
                                    uint32_t flags, uint32_t hint, uint8_t headerFlags, bool withPreRead) const {
    if (read.live) return BuildLiveRequest({.port = port, .mode = read.mode, .hint = hint, .flags = headerFlags});
    return BuildMemoryRequest({.port = port,
                               .requestFlags = read.requestFlags,
                               .addressLow = addressLow,
                               .addressHigh = addressHigh,
                               .flags = flags,
                               .hint = hint,
                               .headerFlags = headerFlags,
                               .withPreRead = withPreRead,
                               .preRead = {m_Sent.m_anPreRead[0], m_Sent.m_anPreRead[1], m_Sent.m_anPreRead[2]}});
}

int CPGBitPort::AskForImage(const ImageRead& read, CCmdRecord& request, uint32_t* cameraSize) {
    CRspRecord answer(kImageAnswerBytes);
    if (!Exchange(request, answer, kTimeout1600ms)) {
        // Only a live request may say that the camera itself timed out.
        const uint32_t code = read.live && answer.Status() == RSP_TIMEOUT ? PO_ERR_TIMEOUT : PO_ERR_GE_SEND_COMMAND;
        SetErrorCode(code);
        return static_cast<int>(code);
    }
    *cameraSize = answer.Load32(kImageAnswerSize);
    return PO_ERR_NONE;
}

int CPGBitPort::AnswerOfRequestOnly(const ImageRead& read, const TransferSettings& settings, CCmdRecord& request,
                                    bool compressedSizeOnly, uint32_t size, uint32_t* bytes) {
    uint32_t cameraSize = 0;
    if (const int failed = AskForImage(read, request, &cameraSize); failed != PO_ERR_NONE) return failed;
    uint32_t imageBytes = size;
    if (cameraSize != 0 && (!compressedSizeOnly || settings.jpeg != 0)) imageBytes = RoundUpTo512(cameraSize);
    if (bytes) *bytes = imageBytes;
    return PO_ERR_NONE;
}

int CPGBitPort::SendGetImageCmd(const ImageRead& read, const TransferSettings& settings, const TransferRules& rules,
                                uint16_t port, uint32_t addressLow, uint32_t addressHigh, uint32_t flags,
                                uint32_t datagramBytes, uint32_t& size, uint32_t& segments) {
    const uint32_t hint = rules.hint ? SizeHint(m_Id, settings, size, rules.hintWithoutJpeg) : 0;
    const uint8_t headerFlags = settings.jpeg != 0 ? CMDF_IMAGE_OPTION : 0;
    CCmdRecord request =
        ImageRequest(read, port, addressLow, addressHigh, flags, hint, headerFlags, SendsPreRead(m_Id, settings));
    uint32_t cameraSize = 0;
    if (const int failed = AskForImage(read, request, &cameraSize); failed != PO_ERR_NONE) return failed;
    if (read.live && rules.liveSizeFromCamera) {
        size = cameraSize;  // as the camera gives it, 0 included; the segment count stays
        return PO_ERR_NONE;
    }
    if (settings.jpeg == 0) return PO_ERR_NONE;
    uint32_t compressed = cameraSize;
    if (read.live && compressed == 0 && rules.liveCompressedSizeRegister)
        ReadLongRegister(kCompressedSizeRegister, &compressed);
    if (compressed != 0) {
        size = RoundUpTo512(compressed);
        segments = qvport::MaxListSizeCalc(size, datagramBytes);
    }
    return PO_ERR_NONE;
}

int CPGBitPort::SendResendSegCmd(uint32_t count, const uint16_t* list) {
    // One command is filled again for each part: the indexes of a shorter last
    // part are followed by what is left of the part before.
    CCmdRecord command(CMD_SET_SEGMENT);
    uint32_t sent = 0;
    for (;;) {
        const uint32_t part = std::min(count - sent, kResendIndexesPerCommand);
        const bool last = count - sent <= kResendIndexesPerCommand;
        command.Put32(kResendCount, part);
        command.Put32(kResendLastFlag, last ? 1 : 0);
        for (uint32_t n = 0; n < part; ++n)
            StoreLE16(command.Bytes() + kResendIndexes + 2 * n, list != nullptr ? list[sent + n] : 0);
        CRspRecord answer(static_cast<int>(kHeaderBytes));
        if (SendCmdAndGetRsp(command.Bytes(), answer.Bytes(), answer.Capacity(), kTimeout1600ms, 1, 0) <= 0)
            return PO_ERR_GE_SEND_COMMAND;
        if (last) return PO_ERR_NONE;
        sent += part;
        OS_ThreadSleep(kResendGapMs);
    }
}

void CPGBitPort::IncreaseNetPerf() {
    if (m_Id.m_bSlowLink) return;
    const uint32_t value =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_Link.m_nNetPerf} + kNetPerfStep, kNetPerfMost));
    if (value == m_Link.m_nNetPerf) return;
    m_Link.m_nNetPerf = value;
    SendParameter(kParamNetPerform, value);
}

void CPGBitPort::DecreaseNetPerf() {
    if (m_Id.m_bSlowLink) return;
    const uint64_t base = m_Link.m_nNetPerfBase;
    const uint32_t value = static_cast<uint32_t>(
        uint64_t{m_Link.m_nNetPerf} >= base + kNetPerfStep ? m_Link.m_nNetPerf - kNetPerfStep : base);
    if (value == m_Link.m_nNetPerf) return;
    m_Link.m_nNetPerf = value;
    SendParameter(kParamNetPerform, value);
}

ReceiverStatistics CPGBitPort::ImageStatistics() const {
    return m_pReceiver ? m_pReceiver->Statistics() : ReceiverStatistics{};
}

// ---- the transfer ----

int CPGBitPort::ReadImage(uint32_t addressLow, uint32_t addressHigh, uint32_t flags, uint8_t* buffer, uint32_t size,
                          int mode, uint32_t, uint32_t* bytes) {
    const TransferSettings settings = TransferSettingsOf(m_Sent);
    const ImageRead read = InitFlags(mode, settings);
    if (bytes) *bytes = 0;
    SetErrorCode(PO_ERR_NONE);
    if (IsDisconnected()) return PO_ERR_GE_DISCONNECTED;
    if (KeepAlivePaused()) {
        // An earlier transfer did not end: its stream may still come to the old ports.
        SetKeepAlivePause(false);
        m_nImagePortIndex = static_cast<uint8_t>(m_nImagePortIndex + kImagePortIndexStep);
    }
    const uint16_t port =
        static_cast<uint16_t>(ImagePortBase() + kImagePortsPerIndex * m_nImagePortIndex + (read.live ? 0 : 1));
    if (read.merge || read.requestOnly)
        return HDMI_XDR_Manage(read, settings, port, addressLow, addressHigh, flags, size, bytes);

    // A datagram size that leaves no room for data, or none for the image: refused
    // before anything is sent.
    const uint32_t datagramBytes = TransferDatagramBytes(settings);
    if (!DatagramBytesUsable(datagramBytes) || (buffer == nullptr && size != 0)) {
        SetErrorCode(PO_ERR_GENERIC);
        return PO_ERR_GENERIC;
    }
    if (!m_pReceiver) m_pReceiver.reset(new (std::nothrow) CFrameReceiver);
    if (!m_pReceiver) {
        SetErrorCode(PO_ERR_GENERIC);
        return PO_ERR_GENERIC;
    }
    CFrameReceiver& receiver = *m_pReceiver;
    uint32_t failure = PO_ERR_NONE;
    std::unique_ptr<CImageDatagramSource> source = OpenImageSource(port, &failure);
    if (!source) {
        SetErrorCode(failure);
        return static_cast<int>(failure);
    }

    SetKeepAlivePause(true);
    const TransferRules rules = ImageRules(read, settings);
    uint32_t imageBytes = size;
    uint32_t segments = MaxListSizeCalc(read, settings, size, datagramBytes);
    if (rules.recordModeSwitch) SendParameter(kParamRecMode, kRecModeDuringTransfer);
    const uint32_t savedPipeline = settings.pipeFlags & kPipeKeptBits;
    uint32_t cameraIp = 0;
    ParseDottedAddress(m_szCameraIp, &cameraIp);
    const PassWaits waits = ImagePassWaits(m_Id.m_bSlowLink != 0);

    // Every way out after the socket: the record mode back, the socket closed,
    // the keep-alive free again.
    auto leave = [&](int result) {
        if (rules.recordModeSwitch) SendParameter(kParamRecMode, kRecModeRestored);
        source.reset();
        SetErrorCode(static_cast<uint32_t>(result));
        SetKeepAlivePause(false);
        return result;
    };

    int requests = 0;
    uint32_t checksumResends = 0;
    int result = PO_ERR_NONE;
    for (;;) {
        if (SendGetImageCmd(read, settings, rules, port, addressLow, addressHigh, flags, datagramBytes, imageBytes,
                            segments) != PO_ERR_NONE) {
            // Whatever went wrong, the call reports a time-out; the port keeps the reason.
            const uint32_t reason = ErrorCode();
            leave(PO_ERR_TIMEOUT);
            SetErrorCode(reason);
            return PO_ERR_TIMEOUT;
        }
        // Nothing is received of a frame whose segments the lists cannot hold.
        if (!receiver.BeginFrame({.buffer = buffer,
                                  .bufferBytes = size,
                                  .imageBytes = imageBytes,
                                  .datagramBytes = datagramBytes,
                                  .segments = segments,
                                  .cameraIp = cameraIp}))
            return leave(PO_ERR_GENERIC);

        bool pipelineChanged = false;
        int lossPasses = 0;
        int passResult;
        for (;;) {
            passResult = receiver.ReceivePass(*source, waits, m_Log, m_szCameraIp);
            if (passResult == CFrameReceiver::kMissing) {
                // A pass that brought nothing new counts as one that timed out, and
                // so does one loss too many: the image is then asked for again.
                if (receiver.StoredInPass() == 0 || ++lossPasses > kMostLossPasses) {
                    passResult = PO_ERR_TIMEOUT;
                    break;
                }
                SetErrorCode(PO_ERR_GE_SEGMENT_ORDER);
                if (rules.drainOnLoss)
                    EmptyRcvBuffer([&](uint64_t waitUs) { return receiver.DiscardWaiting(*source, waitUs); });
                if (rules.pipelineOnLoss) {
                    SendParameter(kParamPipeFlags, rules.lossPipelineWord);
                    pipelineChanged = true;
                }
                IncreaseNetPerf();
                const std::span<const uint16_t> missing = receiver.Expected();
                m_Stats.m_nSegsResent += missing.size();
                SendResendSegCmd(static_cast<uint32_t>(missing.size()), missing.data());
                continue;
            }
            if (passResult != PO_ERR_TIMEOUT && rules.checksumPass) {
                const std::span<const uint16_t> bad = receiver.CheckColumnSums();
                if (checksumResends < kMostChecksumResends && !bad.empty() && settings.cmpRatio != kUncompressedRatio) {
                    ++checksumResends;
                    receiver.ExpectAgain(bad);
                    SendResendSegCmd(static_cast<uint32_t>(bad.size()), bad.data());
                    continue;
                }
            }
            break;
        }
        if (pipelineChanged) SendParameter(kParamPipeFlags, savedPipeline);
        if (passResult == PO_ERR_TIMEOUT) {
            IncreaseNetPerf();
            if (++requests < kMostRequests) continue;
        }
        result = passResult;
        break;
    }

    m_Stats.m_nSegsReceived += segments;
    DecreaseNetPerf();
    leave(result);
    // What reached the buffer; never more than it holds.
    if (result == PO_ERR_NONE && bytes) *bytes = receiver.DeliveredBytes();
    return result;
}
