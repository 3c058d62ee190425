// The settings record of the BN cameras, which keep no record of their own: a
// write turns the fields that changed since the last write into text commands,
// and a read rebuilds a whole record from the camera's answers. A write also
// takes the short start request that arms a recording.
//
// Legend: S, C a word of the caller's record and of the record last written;
// b the frame time in microseconds of the rate (bn_timing.h).
#include <cstddef>
#include <cstring>

#include "camera/models/reported_types.h"
#include "platform/byte_order.h"
#include "ports/bn/bn_port.h"
#include "ports/bn/bn_status.h"
#include "ports/bn/bn_timing.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/text_settings.h"

using namespace bntext;
using namespace textsettings;

namespace {

#define QV_WORD(field) offsetof(_QV_SETTINGS, field)

constexpr uint32_t kRecordBytes = sizeof(_QV_SETTINGS);

// The words these cameras take.
constexpr size_t kExposureNs = QV_WORD(nExposureSteps);  // the BN clock counts in ns
constexpr size_t kFlagWord1 = QV_WORD(nFlags1);
constexpr size_t kFlagWord2 = QV_WORD(nFlags2);
constexpr size_t kHeight = QV_WORD(nRoiHeight);
constexpr size_t kBinning = QV_WORD(nBinning);
constexpr size_t kPeriodNs = QV_WORD(nPeriodSteps);
constexpr size_t kVideoMode = QV_WORD(nVideoMode);
constexpr size_t kFrames = QV_WORD(nFrames);
constexpr size_t kPreTrigger = QV_WORD(nPreTrig);
constexpr size_t kHdmiMode = QV_WORD(nHdmiMode);

constexpr uint32_t kFlag1ExternalRate = 0x1;  // flag word 1: the rate comes from outside
constexpr uint32_t kFlag1PreTrigger = 0x60;   // set by a read when more than one pre-trigger frame is set
constexpr uint32_t kFlag2Read = 0x5;          // flag word 2 of a record read back

// Rows of a frame: a split frame below 384 rows of the sensor.
constexpr uint32_t kWholeRows = 384, kSplitRows = 144;
constexpr uint32_t kRowBytes = 512;
constexpr uint64_t kSplitFramePixels = 73728, kWholeFramePixels = 196608;

// Video output: the camera's code 2 stands for video mode 0.
constexpr uint32_t kVideoOutputMode0 = 2, kVideoOutputOther = 0;
constexpr uint32_t kHdmiOn = 1;

// Converted camera states.
constexpr uint8_t kStateReadyToGo = 1, kStateLive = 2, kStateArmed = 4;

constexpr uint32_t kNsPerUs = 1000;
constexpr uint32_t kCameraTypeColour = 1;
constexpr uint32_t kColourFormat = IMG_FMT_BGR24, kColourDepth = 24;
constexpr uint32_t kMonoFormat = IMG_FMT_MONO8, kMonoDepth = 8;
constexpr uint32_t kWhiteBalanceShift = 8;  // the camera's gains in 8.8, the record's in 16.16

// The period a rate index read back stands for; index 0 is the external rate.
constexpr uint32_t kPeriodOfIndex[] = {33333333, 33333333, 16666666, 8000000, 4000000, 2000000, 1000000, 500000};
constexpr uint32_t kExternalRateIndex = 0;
constexpr uint32_t kPeriodOfOtherIndex = 33333333;

// Rows of the frame the settings ask for, and the split value that gives them.
struct FrameRows {
    int32_t rows;
    uint32_t split;
};
FrameRows RowsOf(uint64_t sensorRows) {
    return sensorRows < kWholeRows ? FrameRows{kSplitRows, 1} : FrameRows{kWholeRows, 0};
}

// One settings write: the caller's record S against the record last written C.
class CBNSettingsWrite {
public:
    CBNSettingsWrite(CBNPort& port, const uint8_t* record, BNLink& link)
        : m_port(port), m_s(record), m_c(port.m_Sent.m_abLastSettings), m_link(link) {}

    bool Run();

private:
    uint32_t S(size_t word) const { return LoadLE32(m_s + word); }
    uint32_t C(size_t word) const { return LoadLE32(m_c + word); }
    bool Changed(size_t word) const { return S(word) != C(word); }
    // Rows of the sensor the record asks for: (binning + 1) x height, in 64
    // bits so that the never-written record (all ones) differs from any other.
    static uint64_t SensorRows(const uint8_t* record) {
        return (uint64_t{LoadLE32(record + kBinning)} + 1) * LoadLE32(record + kHeight);
    }
    template <typename... Args>
    bool Ask(const TextCommand& text, Args... args) {
        TextReply reply;
        return m_port.Ask(text, reply, args...);
    }

    CBNPort& m_port;
    const uint8_t* m_s;
    const uint8_t* m_c;
    BNLink& m_link;
};

bool CBNSettingsWrite::Run() {
    // Without a period there is no rate to send nor frame time to hold the
    // exposure to: nothing is sent and the record last written stays.
    const uint32_t periodNs = S(kPeriodNs);
    if (periodNs == 0) return false;

    const uint64_t sensorRows = SensorRows(m_s);
    const FrameRows frame = RowsOf(sensorRows);
    m_link.dlHeight = frame.rows;
    if (sensorRows != SensorRows(m_c) && !Ask(kSetSplit, static_cast<int>(frame.split))) return false;

    const bool external = (S(kFlagWord1) & kFlag1ExternalRate) != 0;
    bntiming::BnRate rate{};
    if (external)
        rate.frameUs = static_cast<int32_t>(periodNs / kNsPerUs);
    else
        rate = bntiming::RateFromPeriod(periodNs, S(kVideoMode) == 1);
    if ((Changed(kFlagWord1) || Changed(kPeriodNs)) &&
        !(external ? Ask(kSetRateExternal) : Ask(kSetRateIndex, static_cast<int>(rate.index))))
        return false;

    if (Changed(kExposureNs)) {
        const uint16_t exposure = bntiming::ExposureWord(S(kExposureNs), rate.frameUs);
        if (!Ask(kSetExposure2, unsigned{exposure}) || !Ask(kSetExposure1, unsigned{bntiming::ExposureWord1(exposure)}))
            return false;
    }

    const uint32_t frames = S(kFrames);
    if (BnCameraType(m_link.camTypeCode).frameCountBySessionLength && Changed(kFrames) &&
        !Ask(kSetSessionLength, FramesToRecord(frames)))
        return false;
    if ((Changed(kFrames) || Changed(kPreTrigger)) && !Ask(kSetPostTrigger, PostTrigger(frames, S(kPreTrigger))))
        return false;

    // The camera is asked first; its answer is not needed.
    if (!Ask(kAskHdmi)) return false;
    const uint32_t hdmi = S(kHdmiMode);
    if (Changed(kHdmiMode) || (m_link.camState.load() == kStateReadyToGo && hdmi == kHdmiOn)) {
        if (!Ask(kSetHdmi, hdmi)) return false;
        // Whatever these answer, the state tells where the camera went.
        if (hdmi == kHdmiOn)
            Ask(kLive);
        else
            Ask(kStop);
    }

    if (Changed(kVideoMode) &&
        !Ask(kSetVideoOutput, static_cast<int>(S(kVideoMode) == 0 ? kVideoOutputMode0 : kVideoOutputOther)))
        return false;

    std::memcpy(m_port.m_Sent.m_abLastSettings, m_s, kRecordBytes);
    return true;
}

// One settings read: the record R filled from the camera's answers.
class CBNSettingsRead {
public:
    CBNSettingsRead(CBNPort& port, uint8_t* record, const BNLink& link) : m_port(port), m_r(record), m_link(link) {}

    bool Run();

private:
    uint32_t R(size_t word) const { return LoadLE32(m_r + word); }
    void Set(size_t word, uint32_t value) { StoreLE32(m_r + word, value); }
    void SetBits(size_t word, uint32_t bits) { Set(word, R(word) | bits); }
    bool Query(const TextCommand& text, const TextField& field, uint32_t& value) {
        return m_port.AskField(text, field, value);
    }

    bool Frame();
    bool Format();
    void RateAndExposure();
    bool RecordingLength();
    bool WhiteBalance();
    bool VideoOutputs();

    CBNPort& m_port;
    uint8_t* m_r;
    const BNLink& m_link;
};

bool CBNSettingsRead::Run() {
    std::memset(m_r, 0, kRecordBytes);
    Set(QV_WORD(nSize), kRecordBytes);
    if (!Frame() || !Format()) return false;
    RateAndExposure();
    uint32_t state = 0;
    if (!Query(kAskState, kCameraState, state)) return false;
    Set(QV_WORD(nUnused420), ConvertStatus(state));
    if (!RecordingLength()) return false;
    SetBits(kFlagWord2, kFlag2Read);
    Set(QV_WORD(nBrocLen), 1);
    if (!WhiteBalance() || !VideoOutputs()) return false;
    SetUntoldProcessingWords(m_r);
    return true;
}

bool CBNSettingsRead::Frame() {
    uint32_t split = 0;
    if (!Query(kAskSplit, kSplit, split)) return false;
    Set(QV_WORD(nRoiX), 0);
    Set(QV_WORD(nRoiY), 0);
    Set(QV_WORD(nRoiWidth), kRowBytes);
    Set(kBinning, 0);
    Set(QV_WORD(nMaxWidth), kRowBytes);
    Set(QV_WORD(nMaxHeight), kWholeRows);
    Set(kHeight, split != 0 ? kSplitRows : kWholeRows);
    Set(QV_WORD(nRoiPixels), static_cast<uint32_t>(split != 0 ? kSplitFramePixels : kWholeFramePixels));
    return true;
}

bool CBNSettingsRead::Format() {
    uint32_t type = 0;
    if (!Query(kAskCameraType, kCameraType, type)) return false;
    const bool colour = type == kCameraTypeColour;
    Set(QV_WORD(nImgFormat), colour ? kColourFormat : kMonoFormat);
    Set(QV_WORD(nPixDepth), colour ? kColourDepth : kMonoDepth);
    return true;
}

// Either answer may be missing: the words then stay 0.
void CBNSettingsRead::RateAndExposure() {
    uint32_t exposureUs = 0, index = 0;
    if (Query(kAskExposure, kExposureUs, exposureUs)) {
        Set(QV_WORD(nExposureNs), exposureUs * kNsPerUs);
        Set(kExposureNs, exposureUs * kNsPerUs);
    }
    if (Query(kAskRateIndex, kRateIndex, index)) {
        Set(kPeriodNs, index < std::size(kPeriodOfIndex) ? kPeriodOfIndex[index] : kPeriodOfOtherIndex);
        if (index == kExternalRateIndex) SetBits(kFlagWord1, kFlag1ExternalRate);
    }
    Set(QV_WORD(nPeriodNs), R(kPeriodNs));
}

bool CBNSettingsRead::RecordingLength() {
    uint32_t frames = 0, post = 0;
    const bool bySessionLength = BnCameraType(m_link.camTypeCode).frameCountBySessionLength;
    if (!(bySessionLength ? Query(kAskSessionLength, kFramesToRecord, frames)
                          : Query(kAskFrameCapacity, kFrameCapacity, frames)))
        return false;
    Set(kFrames, frames);
    if (!Query(kAskPostTrigger, kPostTriggerFrames, post)) return false;
    // Taken as the camera counts: the words wrap as 32-bit numbers.
    const uint32_t preTrigger = frames - (post + 1);
    Set(kPreTrigger, preTrigger);
    Set(QV_WORD(nRecMode), 0);
    if (preTrigger > 1) {
        SetBits(kFlagWord1, kFlag1PreTrigger);
        Set(QV_WORD(nRecMode), 1);
    }
    return true;
}

bool CBNSettingsRead::WhiteBalance() {
    if (m_port.m_Id.m_bColorSensor != 1) return true;
    TextReply reply;
    if (m_port.Command(kAskWhiteBalance, reply, CBNPort::kCommandTimeoutUs) != CBNPort::kAccepted) return false;
    constexpr size_t kGains[] = {QV_WORD(nWb11), QV_WORD(nWb22), QV_WORD(nWb33)};
    for (size_t i = 0; i < std::size(kGains); ++i) {
        uint32_t gain = 0;
        if (!reply.ReadAt(kWhiteBalanceAt[i], kWhiteBalanceDigits, gain)) return false;
        Set(kGains[i], gain << kWhiteBalanceShift);
    }
    return true;
}

bool CBNSettingsRead::VideoOutputs() {
    uint32_t hdmi = 0, video = 0;
    if (!Query(kAskHdmi, kHdmi, hdmi)) return false;
    Set(kHdmiMode, hdmi == kHdmiOn ? 1 : 0);
    if (!Query(kAskVideoOutput, kVideoOutput, video)) return false;
    Set(kVideoMode, video == kVideoOutputMode0 ? 0 : 1);
    return true;
}

}  // namespace

bool CBNPort::WriteData2(void* settings, uint32_t length) {
    if (length == 0) return true;
    if (settings == nullptr) return false;
    if (length == kStartRequestLength) {
        StartRequest request;
        std::memcpy(&request, settings, sizeof request);
        m_BN.firstFrame = BNLink::kNoFirstFrame;
        TextReply reply;
        if (m_BN.camState.load() == kStateLive) {
            Ask(kStop, reply);  // the state query tells where the camera is
            uint32_t raw = 0;
            if (!AskField(kAskState, kCameraState, raw)) return false;
            m_BN.camState.store(ConvertStatus(raw));
        }
        if (request.recMode == kNoRecording) return true;
        if (BnCameraType(m_BN.camTypeCode).frameCountBySessionLength &&
            !Ask(kSetSessionLength, reply, FramesToRecord(request.frames)))
            return false;
        if (!Ask(kSetPostTrigger, reply, PostTrigger(request.frames, request.preTrigger))) return false;
        m_BN.camState.store(kStateArmed);
        Command(kReady.format, reply, kReadyTimeoutUs);  // the camera may already be ready
        if ((request.flags1 & kStartNoRecordFlag) == 0) Command(kRecord.format, reply, kCommandTimeoutUs);
        return true;
    }
    // Anything shorter than a whole record would be read past its end.
    if (length < kRecordBytes) return false;
    const uint8_t state = m_BN.camState.load();
    if (state >= kStateDownloadFirst && state <= kStateDownloadLast) return true;
    return CBNSettingsWrite(*this, static_cast<const uint8_t*>(settings), m_BN).Run();
}

int CBNPort::ReadFlashMemoryBlocks(uint32_t, uint32_t, void* data) {
    if (data == nullptr) return 0;
    return CBNSettingsRead(*this, static_cast<uint8_t*>(data), m_BN).Run() ? qvport::kFlashBlocksRead : 0;
}
