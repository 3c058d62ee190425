// The settings record of the KF cameras, which keep no record of their own:
// a write turns the fields that changed since the last write into text
// commands, in the order the camera needs them, and a read rebuilds a whole
// record from the camera's answers to queries. A write also takes the short
// start request that arms a recording.
//
// Legend: S, C a word of the caller's record and of the record last written.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "camera/models/model_table.h"
#include "platform/byte_order.h"
#include "ports/common/cmd_protocol.h"
#include "ports/common/text_settings.h"
#include "ports/kf/kf_port.h"
#include "ports/kf/kf_timing.h"

using namespace kftext;

namespace {

#define QV_WORD(field) offsetof(_QV_SETTINGS, field)

constexpr uint32_t kRecordBytes = sizeof(_QV_SETTINGS);

using textsettings::FramesToRecord;
using textsettings::kNoRecording;
using textsettings::kStartNoRecordFlag;
using textsettings::kStartRequestLength;
using textsettings::PostTrigger;
using textsettings::StartRequest;

// Camera states.
constexpr uint8_t kStateArmed = 4;  // set by a start request after Ready

// Network performance the camera takes.
constexpr uint32_t kNetPerfMin = 100, kNetPerfMax = 65535;

// The largest white-balance gain the camera takes (16.16 fixed point).
constexpr uint32_t kWhiteBalanceMax = 0x3FFC0;

// Firmware that takes the rate itself, and firmware that takes the post-trigger
// count in eight digits beside the rate index.
constexpr uint32_t kFwFreeRate = 0x040300FF;       // above it
constexpr uint32_t kFwLongPostCount = 0x03060501;  // above it

// Recording modes and the codes of the configurable input that carry them. The
// camera counts modes 2 and 3 the other way round; modes 0 and 1 take the
// input's configuration instead of a code.
constexpr uint32_t kRecModeBroc = 2, kRecModeOther = 3;
constexpr uint32_t kRecModeInputOnly = 1;  // modes up to this send the input configuration
constexpr uint32_t kCodeOfBroc = 3, kCodeOfOther = 2, kCodeOfTheRest = 0;
constexpr uint32_t kFlags1InputOn = 0x1, kFlags1InputSyncIn = 0x4;
constexpr uint32_t kFlags1PreTrigger = 0x60;  // set by a read when more than one pre-trigger frame is set
constexpr uint32_t kInputReadActive = 1;      // configurable-input mode read back: the input is used
constexpr uint32_t kInputReadSyncIn = 2;      // configurable-input kind read back: sync-in

// Flag word 2 and the external trigger input.
constexpr uint32_t kFlags2TriggerOn = 0x1, kFlags2TriggerSecond = 0x4;
constexpr uint32_t kTriggerReadOn = 1, kTriggerReadSecond = 2;
constexpr uint32_t kTriggerDebounceMaxUs = 500000;

constexpr uint32_t kNsPerUs = 1000;
constexpr uint32_t kNsPerMs = 1'000'000;

// Image formats as read back.
constexpr uint32_t kCameraTypeColour = 1;
constexpr uint32_t kColourFormat = IMG_FMT_BGR24, kColourDepth = 24;
constexpr uint32_t kMonoFormat = IMG_FMT_MONO8, kMonoDepth = 8;

// A sensor-size reply of this length or less carries no size.
constexpr size_t kShortSensorSizeReply = 14;

// The burst length read as 0 means one.
constexpr uint32_t kBurstLengthOfZero = 1;

// A value read in a coarser unit, in ns: the record's 32 bits keep a longer
// one at the longest rather than wrapped.
uint32_t ToNs(uint32_t value, uint32_t nsPerUnit) {
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{value} * nsPerUnit, UINT32_MAX));
}

// One settings write: the caller's record S against the record last written C.
class CKFSettingsWrite {
public:
    CKFSettingsWrite(CKFPort& port, uint8_t* record, const KFLink& link, KFDownloadCache& download)
        : m_port(port), m_s(record), m_c(port.m_Sent.m_abLastSettings), m_link(link), m_download(download) {}

    bool Run();

private:
    uint32_t S(size_t word) const { return LoadLE32(m_s + word); }
    uint32_t C(size_t word) const { return LoadLE32(m_c + word); }
    bool Changed(size_t word) const { return S(word) != C(word); }
    template <typename... Words>
    bool AnyChanged(Words... words) const {
        return (Changed(words) || ...);
    }

    template <typename... Args>
    bool Ask(const KFText& text, Args... args) {
        KFReply reply;
        return m_port.Ask(text, reply, static_cast<unsigned>(args)...);
    }

    bool NetworkPerformance();
    bool NetworkSpeed();
    bool WhiteBalance();
    bool Window();
    bool RecordingLength();
    bool RateAndExposure();
    bool RecordingMode();
    bool TriggerInput();

    uint32_t BinnedWidth() const { return S(QV_WORD(nRoiWidth)) * (S(QV_WORD(nBinning)) + 1); }
    uint32_t BinnedHeight() const { return S(QV_WORD(nRoiHeight)) * (S(QV_WORD(nBinning)) + 1); }

    CKFPort& m_port;
    uint8_t* m_s;
    const uint8_t* m_c;
    const KFLink& m_link;
    KFDownloadCache& m_download;
};

bool CKFSettingsWrite::Run() {
    if (AnyChanged(QV_WORD(nNetPerform)) && !NetworkPerformance()) return false;
    if (AnyChanged(QV_WORD(nNetSpeed)) && !NetworkSpeed()) return false;
    if (!WhiteBalance()) return false;
    // While the camera downloads it takes nothing more; the record last written
    // stays as it was, so that the next write sends the rest.
    if (CKFPort::Downloading(m_link.camState.load())) return true;
    if (AnyChanged(QV_WORD(nRoiWidth), QV_WORD(nRoiHeight), QV_WORD(nBinning)) && !Window()) return false;
    if (AnyChanged(QV_WORD(nFrames), QV_WORD(nPreTrig)) && !RecordingLength()) return false;
    if (AnyChanged(QV_WORD(nPeriodSteps), QV_WORD(nExposureSteps), QV_WORD(nFrames), QV_WORD(nPreTrig)) &&
        !RateAndExposure())
        return false;
    // The configurable input's text carries the mode and the input bits of flag
    // word 1; the trigger input's, flag word 2 and the debounce: each is sent
    // when any of what it carries changed.
    if (AnyChanged(QV_WORD(nRecMode), QV_WORD(nFlags1)) && !RecordingMode()) return false;
    if (S(QV_WORD(nRecMode)) == kRecModeBroc && AnyChanged(QV_WORD(nBrocLen)) &&
        !Ask(kSetBurstLength, S(QV_WORD(nBrocLen))))
        return false;
    if (AnyChanged(QV_WORD(nFlags2), QV_WORD(nTrigInDeb)) && !TriggerInput()) return false;
    if (AnyChanged(QV_WORD(nTrigInDel)) && !Ask(kSetTriggerDelay, S(QV_WORD(nTrigInDel)) / kNsPerMs)) return false;

    std::memcpy(m_port.m_Sent.m_abLastSettings, m_s, kRecordBytes);
    m_download.dlFlags = KFDownloadCache::kNone;
    m_download.dlWidth = static_cast<int32_t>(BinnedWidth());
    m_download.dlHeight = static_cast<int32_t>(BinnedHeight());
    return true;
}

bool CKFSettingsWrite::NetworkPerformance() {
    const uint32_t value = std::clamp(S(QV_WORD(nNetPerform)), kNetPerfMin, kNetPerfMax);
    m_port.m_Link.m_nNetPerfBase = value;
    m_port.m_Link.m_nNetPerf = value;
    return Ask(kSetDownloadRate, value, value);
}

bool CKFSettingsWrite::NetworkSpeed() {
    const uint32_t speed = S(QV_WORD(nNetSpeed));
    if (!Ask(kSetNetworkSpeed, speed)) return false;
    CXTrace::OutDebug("Set net-speed = %d", static_cast<int>(speed));
    return true;
}

// A gain of 0 is no white balance at all: nothing is sent. The gains the camera
// cannot take are limited in the caller's record too, so that it holds what the
// camera runs with.
bool CKFSettingsWrite::WhiteBalance() {
    constexpr size_t kGains[] = {QV_WORD(nWb11), QV_WORD(nWb22), QV_WORD(nWb33)};
    if (m_link.colourCam == 0 || !AnyChanged(kGains[0], kGains[1], kGains[2])) return true;
    if (std::any_of(std::begin(kGains), std::end(kGains), [&](size_t gain) { return S(gain) == 0; })) return true;
    for (size_t gain : kGains) StoreLE32(m_s + gain, std::min(S(gain), kWhiteBalanceMax));
    return Ask(kSetWhiteBalance, S(kGains[0]), S(kGains[1]), S(kGains[2]));
}

bool CKFSettingsWrite::Window() {
    const uint32_t width = BinnedWidth(), height = BinnedHeight();
    if (!Ask(kSetSensorArea, width, height)) return false;
    const bool flag = ModelRowOf(m_port.m_Id.m_nModel).kfFrameSizeFlag;
    return Ask(flag ? kSetLiveSizeModel12 : kSetLiveSize, width, height);
}

bool CKFSettingsWrite::RecordingLength() {
    const uint32_t frames = S(QV_WORD(nFrames));
    return Ask(kSetSessionLength, FramesToRecord(frames)) &&
           Ask(kSetTriggerPosition, PostTrigger(frames, S(QV_WORD(nPreTrig))));
}

bool CKFSettingsWrite::RateAndExposure() {
    // The period arrives in ns (the KF clock runs at 1 GHz, one step a ns).
    const uint32_t periodNs = S(QV_WORD(nPeriodSteps));
    if (periodNs == 0) return false;  // no rate to send
    const uint32_t rate = kftiming::RateFromPeriod(periodNs);
    const uint32_t post = PostTrigger(S(QV_WORD(nFrames)), S(QV_WORD(nPreTrig)));
    const uint32_t firmware = m_port.m_Id.m_nFwVersion;
    bool sent;
    if (firmware > kFwFreeRate) {
        sent = Ask(kSetFrameRateFree, rate, rate, rate, post);
    } else {
        const uint8_t index = kftiming::RateIndex(rate);
        sent = Ask(firmware > kFwLongPostCount ? kSetFrameRateIndexWide : kSetFrameRateIndexNarrow, index, index, index,
                   post);
    }
    if (!sent) return false;
    const uint16_t exposureUs = kftiming::ExposureUs(S(QV_WORD(nExposureSteps)), periodNs);
    return Ask(kSetExposure1, exposureUs) && Ask(kSetExposure2, exposureUs);
}

bool CKFSettingsWrite::RecordingMode() {
    const uint32_t mode = S(QV_WORD(nRecMode)), flags1 = S(QV_WORD(nFlags1));
    const bool syncIn = (flags1 & kFlags1InputSyncIn) != 0;
    if (mode <= kRecModeInputOnly) {
        if ((flags1 & kFlags1InputOn) == 0) return Ask(kSetInputNone);
        return Ask(syncIn ? kSetInputSyncIn : kSetInputTrigger);
    }
    const uint32_t code = mode == kRecModeBroc ? kCodeOfBroc : mode == kRecModeOther ? kCodeOfOther : kCodeOfTheRest;
    return Ask(syncIn ? kSetInputModeSyncIn : kSetInputModeTrigger, code);
}

bool CKFSettingsWrite::TriggerInput() {
    const uint32_t flags2 = S(QV_WORD(nFlags2));
    const uint32_t debounceUs = std::min(S(QV_WORD(nTrigInDeb)) / kNsPerUs, kTriggerDebounceMaxUs);
    if ((flags2 & kFlags2TriggerOn) == 0) return Ask(kSetTriggerInput0, debounceUs);
    return Ask((flags2 & kFlags2TriggerSecond) != 0 ? kSetTriggerInput2 : kSetTriggerInput1, debounceUs);
}

// One settings read: the record R filled from the camera's answers.
class CKFSettingsRead {
public:
    CKFSettingsRead(CKFPort& port, uint8_t* record, const KFLink& link) : m_port(port), m_r(record), m_link(link) {}

    bool Run();

private:
    uint32_t R(size_t word) const { return LoadLE32(m_r + word); }
    void Set(size_t word, uint32_t value) { StoreLE32(m_r + word, value); }
    void SetBits(size_t word, uint32_t bits) { Set(word, R(word) | bits); }

    // Asks a query; true when the camera answered it.
    bool Query(const KFText& text) { return m_port.Ask(text, m_reply); }
    // A field of the last answer; false when the answer does not hold all its digits.
    bool Field(const KFField& field, uint32_t& value) const { return m_reply.Read(field, value); }
    // A query and one field of its answer.
    bool QueryField(const KFText& text, const KFField& field, uint32_t& value) {
        return Query(text) && Field(field, value);
    }

    bool SensorArea();
    bool SensorSize();
    bool Format();
    bool RateAndExposure();
    bool RecordingLength();
    bool RecordingMode();
    bool TriggerInput();
    bool WhiteBalance();
    void NetworkSpeed();

    CKFPort& m_port;
    uint8_t* m_r;
    const KFLink& m_link;
    KFReply m_reply;
};

bool CKFSettingsRead::Run() {
    std::memset(m_r, 0, kRecordBytes);
    Set(QV_WORD(nSize), kRecordBytes);
    uint32_t state = 0;
    if (!SensorArea() || !SensorSize() || !Format() || !RateAndExposure() ||
        !QueryField(kAskState, kCameraState, state))
        return false;
    Set(QV_WORD(nUnused420), state);
    if (!RecordingLength() || !RecordingMode() || !TriggerInput() || !WhiteBalance()) return false;
    NetworkSpeed();
    textsettings::SetUntoldProcessingWords(m_r);
    return true;
}

bool CKFSettingsRead::SensorArea() {
    uint32_t width = 0, height = 0;
    if (!Query(kAskSensorArea) || !Field(kSensorAreaWidth, width) || !Field(kSensorAreaHeight, height)) return false;
    Set(QV_WORD(nRoiWidth), width);
    Set(QV_WORD(nRoiHeight), height);
    Set(QV_WORD(nRoiPixels), width * height);
    return true;
}

// A camera that does not tell its sensor size has its model's.
bool CKFSettingsRead::SensorSize() {
    if (!Query(kAskSensorSize)) return false;
    uint32_t width = 0, height = 0;
    if (m_reply.length > kShortSensorSizeReply) {
        if (!Field(kSensorMaxWidth, width) || !Field(kSensorMaxHeight, height)) return false;
    } else {
        const KfSensorSize size = ModelRowOf(m_port.m_Id.m_nModel).kfSensorSize;
        width = size.width;
        height = size.height;
    }
    Set(QV_WORD(nMaxWidth), width);
    Set(QV_WORD(nMaxHeight), height);
    return true;
}

bool CKFSettingsRead::Format() {
    uint32_t type = 0;
    if (!QueryField(kAskCameraType, kCameraType, type)) return false;
    const bool colour = type == kCameraTypeColour;
    Set(QV_WORD(nImgFormat), colour ? kColourFormat : kMonoFormat);
    Set(QV_WORD(nPixDepth), colour ? kColourDepth : kMonoDepth);
    return true;
}

// The exposure and the period go into both their ns words and the words the
// driver keeps in clock steps: the KF clock runs at 1 GHz, one step a ns.
bool CKFSettingsRead::RateAndExposure() {
    uint32_t exposureUs = 0;
    if (!QueryField(kAskExposure, kExposureUs, exposureUs)) return false;
    Set(QV_WORD(nExposureNs), ToNs(exposureUs, kNsPerUs));
    Set(QV_WORD(nExposureSteps), ToNs(exposureUs, kNsPerUs));

    uint32_t index = 0, rate = 0;
    if (!QueryField(kAskFrameRate, kFrameRateIndex, index)) return false;
    if (index == kftiming::kFreeRateIndex && !Field(kFrameRate, rate)) return false;
    const uint32_t periodNs = kftiming::PeriodFromIndex(static_cast<uint8_t>(index), rate);
    Set(QV_WORD(nPeriodSteps), periodNs);
    Set(QV_WORD(nPeriodNs), periodNs);
    return true;
}

bool CKFSettingsRead::RecordingLength() {
    uint32_t frames = 0, post = 0, burst = 0;
    if (!QueryField(kAskSessionLength, kFramesToRecord, frames)) return false;
    Set(QV_WORD(nFrames), frames);
    if (!QueryField(kAskTriggerPosition, kPostTriggerFrames, post)) return false;
    // A camera with more post-trigger frames than frames has no pre-trigger frame.
    Set(QV_WORD(nPreTrig), PostTrigger(frames, post));
    if (!QueryField(kAskBurstLength, kBurstLength, burst)) return false;
    Set(QV_WORD(nBrocLen), burst != 0 ? burst : kBurstLengthOfZero);
    return true;
}

bool CKFSettingsRead::RecordingMode() {
    uint32_t code = 0, kind = 0;
    if (!Query(kAskInput) || !Field(kInputMode, code) || !Field(kInputKind, kind)) return false;
    const uint32_t mode = code == kCodeOfBroc ? kRecModeBroc : code == kCodeOfOther ? kRecModeOther : code;
    Set(QV_WORD(nRecMode), mode);
    if (code == kInputReadActive) SetBits(QV_WORD(nFlags1), kFlags1InputOn);
    if (kind == kInputReadSyncIn) SetBits(QV_WORD(nFlags1), kFlags1InputSyncIn);
    if (R(QV_WORD(nPreTrig)) > 1) SetBits(QV_WORD(nFlags1), kFlags1PreTrigger);
    return true;
}

bool CKFSettingsRead::TriggerInput() {
    uint32_t mode = 0, debounceUs = 0;
    if (!Query(kAskTriggerInput) || !Field(kTriggerInputMode, mode) || !Field(kTriggerInputDebounceUs, debounceUs))
        return false;
    if (mode == kTriggerReadOn) SetBits(QV_WORD(nFlags2), kFlags2TriggerOn);
    if (mode == kTriggerReadSecond) SetBits(QV_WORD(nFlags2), kFlags2TriggerOn | kFlags2TriggerSecond);
    Set(QV_WORD(nTrigInDeb), ToNs(debounceUs, kNsPerUs));

    uint32_t delayMs = 0;
    if (!QueryField(kAskTriggerDelay, kTriggerDelayMs, delayMs)) return false;
    Set(QV_WORD(nTrigInDel), ToNs(delayMs, kNsPerMs));
    return true;
}

bool CKFSettingsRead::WhiteBalance() {
    if (m_link.colourCam == 0) return true;
    uint32_t gain0 = 0, gain1 = 0, gain2 = 0;
    if (!Query(kAskWhiteBalance) || !Field(kWhiteBalanceGain0, gain0) || !Field(kWhiteBalanceGain1, gain1) ||
        !Field(kWhiteBalanceGain2, gain2))
        return false;
    Set(QV_WORD(nWb11), gain0);
    Set(QV_WORD(nWb22), gain1);
    Set(QV_WORD(nWb33), gain2);
    return true;
}

// A camera without the fast port does not answer: speed 0, not a failure.
void CKFSettingsRead::NetworkSpeed() {
    uint32_t speed = 0;
    if (!QueryField(kAskNetworkSpeed, kNetworkSpeed, speed)) speed = 0;
    Set(QV_WORD(nNetSpeed), speed);
    CXTrace::OutDebug("Get net-speed = %d", static_cast<int>(speed));
}

}  // namespace

bool CKFPort::WriteData2(void* settings, uint32_t length) {
    if (length == 0) return true;
    if (settings == nullptr) return false;
    if (length == kStartRequestLength) {
        StartRequest request;
        std::memcpy(&request, settings, sizeof request);
        m_Download.firstFrame = KFDownloadCache::kNoFirstFrame;
        if (request.recMode == kNoRecording) return true;
        KFReply reply;
        if (!Ask(kSetSessionLength, reply, FramesToRecord(request.frames)) ||
            !Ask(kSetTriggerPosition, reply, PostTrigger(request.frames, request.preTrigger)))
            return false;
        m_KF.camState = kStateArmed;
        Command(kReady, reply, kCommandTimeout);  // the camera may already be ready
        if ((request.flags1 & kStartNoRecordFlag) == 0) Command(kRecord, reply, kCommandTimeout);
        return true;
    }
    // Anything shorter than a whole record would be read past its end.
    if (length < kRecordBytes) return false;
    return CKFSettingsWrite(*this, static_cast<uint8_t*>(settings), m_KF, m_Download).Run();
}

int CKFPort::ReadFlashMemoryBlocks(uint32_t, uint32_t, void* data) {
    if (data == nullptr) return 0;
    return CKFSettingsRead(*this, static_cast<uint8_t*>(data), m_KF).Run() ? qvport::kFlashBlocksRead : 0;
}
