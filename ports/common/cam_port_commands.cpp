// The camera operations that are one or two binary commands each. Every
// operation reads its results only from bytes the camera actually sent: an
// answer too short for what the operation reads is a failure.
#include <algorithm>
#include <cstring>

#include "platform/os_clock.h"
#include "ports/common/cam_port.h"

using namespace qvport;

namespace {

// Information items of Get Info / Set Info.
constexpr uint32_t kInfoItemClock = 5;
constexpr uint32_t kInfoItemName = 50;

// Payload words of the commands and answers that carry an operation's
// operands as they are (byte offsets in the command or answer, header included).
constexpr size_t kInfoItem = 8;     // Get Info, Set Info: the item
constexpr size_t kInfoValue = 12;   // Set Info: first value
constexpr size_t kInfoValue2 = 16;  // Set Info: second value
constexpr size_t kInfoAnswerValue = 8;
constexpr size_t kInfoAnswerValue2 = 12;
constexpr size_t kInfoAnswerText = 8;        // Get Info of the name: the text
constexpr size_t kParameterId = 8;           // Get Parameter, Set Parameter: the camera parameter
constexpr size_t kParameterValue = 12;       // Set Parameter
constexpr size_t kParameterAnswerValue = 8;  // Get Parameter answer
constexpr size_t kAddressLow = 8;            // Start Grab, Read Video: the start address
constexpr size_t kAddressHigh = 12;
constexpr size_t kStartGrabFrames = 16;
constexpr size_t kStartGrabPreTrigger = 20;
constexpr size_t kStartGrabSegment = 24;
constexpr size_t kReadVideoIndex = 16;
constexpr size_t kReadVideoPreRead = 20;     // three words: the last pre-read's values
constexpr size_t kStopGrabAnswerFrames = 8;  // Stop Grab answer
constexpr size_t kTriggerAnswerFrame = 8;    // Get Trigger Position answer
constexpr size_t kTriggerAnswerTime = 16;
constexpr size_t kRegisterAddress = 8;        // Get Register, Set Register
constexpr size_t kRegisterValue = 12;         // Set Register
constexpr size_t kRegisterAnswerValue = 8;    // Get Register answer
constexpr size_t kPlaybackWords = 8;          // Send Playback Video: seven words from here
constexpr size_t kPlaybackAnswerFrames = 32;  // Get Video Playback Status answer: a word and two bytes
constexpr size_t kPlaybackAnswerActive = 36;
constexpr size_t kPlaybackAnswerSecond = 37;
constexpr size_t kPllValue1 = 8;  // Set PLL Phase
constexpr size_t kPllValue2 = 12;
constexpr size_t kClockAnswerWords = 8;  // Get Real Time Clock answer: five words from here
constexpr size_t kClockAnswerBytes = 20;
constexpr size_t kTemperatureAnswer1 = 8;   // Read Temperature answer: two readings of two signed
constexpr size_t kTemperatureAnswer2 = 10;  // bytes each, the hundreds first
constexpr size_t kTemperatureAnswerBytes = 4;
constexpr size_t kBrocItem = 8;         // Get BROC configuration: the camera parameter
constexpr size_t kBrocAnswerTable = 8;  // its answer: one word per burst section
constexpr size_t kTimingBlock = 8;      // Configure PIV Timing: the caller's record
constexpr size_t kCalibBlock = 8;       // Current Conditions Calibration: block index,
constexpr size_t kCalibUnits = 12;      // units,
constexpr size_t kCalibGainFlag = 16;   // gain flag,
constexpr size_t kCalibData = 20;       // the data bytes,
constexpr size_t kCalibDataBytes = 1536;
constexpr size_t kCalibBlockCount = kCalibData + kCalibDataBytes;  // and the block count after them
constexpr size_t kDebugOperation = 8;                              // Debug: the operation, eight zero bytes, the data
constexpr size_t kDebugData = 20;
constexpr size_t kDebugAnswerData = 16;      // the data the camera answers with,
constexpr size_t kDebugAnswerDataEarly = 8;  // or from here for kDebugOperationFrom8
constexpr size_t kFlashOperationCode = 8;    // Flash Memory Operation: the operation code, then the block
constexpr size_t kFlashBlockOffset = 12;     // (also where the answer carries the block back)

// Answer buffers, header included.
constexpr int kInfoAnswerBytes = 16;
constexpr int kParameterAnswerBytes = 12;
constexpr int kStopGrabAnswerBytes = 12;
constexpr int kTriggerAnswerBytes = 20;
constexpr int kRegisterAnswerBytes = 12;
constexpr int kPlaybackAnswerBytes = 40;
constexpr int kClockAnswerBufferBytes = 28;
constexpr int kTemperatureAnswerBufferBytes = 12;
constexpr int kDebugAnswerBytes = 1040;
constexpr int kFlashOperationAnswerBytes = static_cast<int>(kFlashBlockOffset) + PO_FLASH_OPERATION_BYTES;

// The camera state (upper half of the status word) in which the camera keeps
// the settings it was given: it is recording, or has been triggered.
constexpr uint32_t kCameraStateRecording = 3;
constexpr uint32_t kCameraStateTriggered = 4;

// Settings record words the video read-out looks at: a merged double exposure
// is exposure mode 3 with the pipeline flag word's top bit set.
constexpr size_t kSettingsExpMode = 464;
constexpr size_t kSettingsPipeFlags = 724;
constexpr uint32_t kExpModeDouble = 3;
constexpr uint32_t kPipeFlagMerge = 0x80000000u;

// Camera parameters with their own time-out or constraint.
constexpr uint32_t kParamPipeFlags = 63;
constexpr uint32_t kParamPipeFlags2 = 93;
constexpr uint32_t kParamPllMultiplier = 84;
constexpr uint32_t kParamPllDivider = 85;
constexpr uint32_t kConstraintRegPipeFlags = 0x2DC;
constexpr uint32_t kConstraintRegPipeFlags2 = 0x2D8;
// The camera may take up to 6 s to answer a change of these: gain (0), ROI
// height (22) and the two noise calibrations (100, 101).
constexpr uint32_t kSlowParameters[] = {0, 22, 100, 101};

// Firmware 146 to 148 counts the pre-trigger frames of Start Grab from one.
constexpr uint32_t kFirstFwPreTriggerFromOne = 146;
constexpr uint32_t kLastFwPreTriggerFromOne = 148;

// The register the port keeps for itself instead of sending it.
constexpr uint32_t kLocalRegister = 0x1111;

constexpr int kSendParameterTries = 5;
constexpr uint32_t kFlashSaveOperation = 101;
constexpr uint32_t kFlashOperation11 = 11;  // goes to the camera as kFlashOperationSent11
constexpr uint32_t kFlashOperationSent11 = 0x4001;
constexpr size_t kSlowFlashBlockBytes = 1440;  // what comes back of the block on the 10/100 link
constexpr uint32_t kDebugOperationFrom8 = 0x600;
// Bits 8-15 of a Debug operation name its group; the camera takes longer over group 1.
constexpr int kDebugGroupShift = 8;
constexpr uint32_t kDebugGroupMask = 0xFF;
constexpr uint32_t kSlowDebugGroup = 1;
constexpr size_t kTimingBytes = 40;
constexpr size_t kBrocTableBytes = 1024;
constexpr size_t kNameTextBytes = 256;
constexpr int kNameAnswerBytes = static_cast<int>(kHeaderBytes + kNameTextBytes);
// A reading is a signed byte of hundreds and a signed byte of units.
constexpr int kTemperatureHundreds = 100;

}  // namespace

bool CCamPort::ReadCameraInfo(uint32_t item, uint32_t* value, uint32_t* value2) {
    CCmdRecord command(CMD_GET_INFO);
    command.Put32(kInfoItem, item);
    CRspRecord answer(kInfoAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(kInfoAnswerValue, 2 * kWordBytes)) return false;
    if (value) *value = answer.Load32(kInfoAnswerValue);
    if (value2) *value2 = answer.Load32(kInfoAnswerValue2);
    return true;
}

bool CCamPort::WriteCameraInfo(uint32_t item, uint32_t value, uint32_t value2) {
    CCmdRecord command(CMD_SET_INFO);
    command.Put32(kInfoItem, item);
    command.Put32(kInfoValue, value);
    command.Put32(kInfoValue2, value2);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1s);
}

bool CCamPort::ReadCameraName(char* name) {
    if (name == nullptr) return false;
    CCmdRecord command(CMD_GET_INFO);
    command.Put32(kInfoItem, kInfoItemName);
    CRspRecord answer(kNameAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms)) return false;
    // The camera's text may be longer than the name field and need not be
    // terminated: copy what fits and always terminate.
    const size_t sent = static_cast<size_t>(answer.Received()) - kInfoAnswerText;
    const char* text = reinterpret_cast<const char*>(answer.Bytes() + kInfoAnswerText);
    const size_t length = std::min({strnlen(text, sent), static_cast<size_t>(kNameBytes - 1)});
    memcpy(name, text, length);
    name[length] = '\0';
    return true;
}

bool CCamPort::Attach() {
    CCmdRecord command(CMD_ATTACH);
    CRspRecord answer(kHeaderBytes);
    if (!Exchange(command, answer, kTimeout600ms)) {
        // The answer buffer still holds what the camera answered, if anything.
        if (answer.Status() == RSP_SLOW_ETHERNET) SetErrorCode(PO_ERR_GE_SLOW_LINK);
        return false;
    }
    uint32_t status = 0;
    const uint32_t state = GetStatus2(&status) ? status >> kStatusStateShift : 0;
    if (state != kCameraStateRecording && state != kCameraStateTriggered) {
        // The camera was not recording: it may have lost its settings, so the
        // next settings write sends every value.
        m_Sent.Forget();
    }
    return true;
}

bool CCamPort::Detach() {
    CCmdRecord command(CMD_DETACH);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

bool CCamPort::GetParameter(int id, int& value) {
    CCmdRecord command(CMD_GET_PARAMETER);
    command.Put32(kParameterId, static_cast<uint32_t>(id));
    CRspRecord answer(kParameterAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(kParameterAnswerValue, kWordBytes)) return false;
    value = static_cast<int>(answer.Load32(kParameterAnswerValue));
    return true;
}

bool CCamPort::SetParameter(int id, int value) {
    CCmdRecord command(CMD_SET_PARAMETER);
    command.Put32(kParameterId, static_cast<uint32_t>(id));
    command.Put32(kParameterValue, static_cast<uint32_t>(value));
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::SendParameter(uint32_t id, uint32_t value) {
    int timeout = kTimeout600ms;
    if (m_Constraints.m_bHasConstraints && id == kParamPipeFlags) {
        value = ApplyRegisterConstraint(kConstraintRegPipeFlags, value);
    } else if (m_Constraints.m_bHasConstraints && id == kParamPipeFlags2) {
        value = ApplyRegisterConstraint(kConstraintRegPipeFlags2, value);
    } else if (std::find(std::begin(kSlowParameters), std::end(kSlowParameters), id) != std::end(kSlowParameters)) {
        timeout = kTimeout6s;
    }
    CCmdRecord command(CMD_SET_PARAMETER);
    command.Put32(kParameterId, id);
    command.Put32(kParameterValue, value);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, timeout);
}

bool CCamPort::SendParameterEx(uint32_t id, uint32_t value) {
    bool sent = false;
    for (int attempt = 1; attempt <= kSendParameterTries && !sent; ++attempt) {
        sent = SendParameter(id, value);
        if (!sent) {
            m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Send Param(%d,%d) Attempt:%d", static_cast<int>(id),
                                static_cast<int>(value), attempt);
            OS_Sleep(1);
        }
    }
    return sent;
}

bool CCamPort::CheckAndSendParameter(uint32_t id, uint32_t value, uint32_t cachedValue) {
    return value == cachedValue || SendParameterEx(id, value);
}

bool CCamPort::ReadToVideo(uint32_t addressLow, uint32_t addressHigh, uint32_t index) {
    CCmdRecord command(CMD_READ_VIDEO);
    command.Put32(kAddressLow, addressLow);
    command.Put32(kAddressHigh, addressHigh);
    command.Put32(kReadVideoIndex, index);
    // Frames of a merged double exposure carry the values of the last pre-read.
    const bool merged = LoadLE32(&m_Sent.m_abLastSettings[kSettingsExpMode]) == kExpModeDouble &&
                        (LoadLE32(&m_Sent.m_abLastSettings[kSettingsPipeFlags]) & kPipeFlagMerge) != 0;
    for (size_t i = 0; i < std::size(m_Sent.m_anPreRead); ++i)
        command.Put32(kReadVideoPreRead + kWordBytes * i, merged ? m_Sent.m_anPreRead[i] : 0);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::StartGrab(uint32_t addressLow, uint32_t addressHigh, uint32_t frames, uint32_t preTrigger,
                         uint32_t segment) {
    if (m_Sent.m_bSavePending) {
        // The settings written since the last grab are saved first; the grab goes
        // ahead whatever the save answers.
        SendSaveConfiguration();
        m_Sent.m_bSavePending = 0;
    }
    CCmdRecord command(CMD_START_GRAB);
    command.Put32(kAddressLow, addressLow);
    command.Put32(kAddressHigh, addressHigh);
    command.Put32(kStartGrabFrames, frames);
    const uint32_t firmware = m_Id.m_nFwVersion;
    const bool fromOne = firmware >= kFirstFwPreTriggerFromOne && firmware <= kLastFwPreTriggerFromOne;
    command.Put32(kStartGrabPreTrigger, fromOne ? preTrigger + 1 : preTrigger);
    command.Put32(kStartGrabSegment, segment);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::StopGrab(uint32_t* frames) {
    CCmdRecord command(CMD_STOP_GRAB);
    CRspRecord answer(kStopGrabAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(kStopGrabAnswerFrames, kWordBytes)) return false;
    if (frames) *frames = answer.Load32(kStopGrabAnswerFrames);
    return true;
}

bool CCamPort::GetTriggerPos(uint32_t* frameIndex, uint32_t* triggerTime) {
    CCmdRecord command(CMD_GET_TRIGGER_POSITION);
    CRspRecord answer(kTriggerAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms) ||
        !answer.Covers(kTriggerAnswerFrame, kTriggerAnswerTime + kWordBytes - kTriggerAnswerFrame))
        return false;
    if (frameIndex) *frameIndex = answer.Load32(kTriggerAnswerFrame);
    if (triggerTime) *triggerTime = answer.Load32(kTriggerAnswerTime);
    return true;
}

bool CCamPort::GetCameraStatus(uint32_t& status) {
    CCmdRecord command(CMD_GET_STATUS);
    CRspRecord answer(kStatusAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(kStatusAnswerState, kWordBytes)) return false;
    status = answer.Load32(kStatusAnswerState);
    return true;
}

bool CCamPort::Trigger() {
    CCmdRecord command(CMD_SOFTWARE_TRIGGER);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::Reset() {
    CCmdRecord command(CMD_RESET);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::WriteLongRegister(uint32_t reg, uint32_t value) {
    if (reg == kLocalRegister) {
        m_Sent.m_nReg1111 = value;
        return true;
    }
    CCmdRecord command(CMD_SET_REGISTER);
    command.Put32(kRegisterAddress, reg);
    command.Put32(kRegisterValue, m_Constraints.m_bHasConstraints ? ApplyRegisterConstraint(reg, value) : value);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::ReadLongRegister(uint32_t reg, uint32_t* value) {
    CCmdRecord command(CMD_GET_REGISTER);
    command.Put32(kRegisterAddress, reg);
    CRspRecord answer(kRegisterAnswerBytes);
    const bool read = Exchange(command, answer, kTimeout600ms) && answer.Covers(kRegisterAnswerValue, kWordBytes);
    if (value) *value = read ? answer.Load32(kRegisterAnswerValue) : 0;
    return read;
}

bool CCamPort::PlayBackVideo(uint32_t value2, uint32_t value3, uint32_t frames, uint32_t mode, uint32_t from,
                             uint32_t to) {
    CCmdRecord command(CMD_SEND_PLAYBACK_VIDEO);
    // The start of the range follows once more: 1 when no range is given.
    const uint32_t words[] = {value2, value3, frames, mode, from, to, (from == 0 && to == 0) ? 1u : from};
    for (size_t i = 0; i < std::size(words); ++i) command.Put32(kPlaybackWords + kWordBytes * i, words[i]);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::PlayBackVideoStatus(uint32_t* frames, uint8_t* active, uint8_t* second) {
    CCmdRecord command(CMD_GET_VIDEO_PLAYBACK_STATUS);
    CRspRecord answer(kPlaybackAnswerBytes);
    if (!Exchange(command, answer, kTimeout600ms) ||
        !answer.Covers(kPlaybackAnswerFrames, kPlaybackAnswerSecond + 1 - kPlaybackAnswerFrames))
        return false;
    if (frames) *frames = answer.Load32(kPlaybackAnswerFrames);
    if (active) *active = answer.Byte(kPlaybackAnswerActive);
    if (second) *second = answer.Byte(kPlaybackAnswerSecond);
    return true;
}

bool CCamPort::SetPllPhase(uint32_t value1, uint32_t value2) {
    CCmdRecord command(CMD_SET_PLL_PHASE);
    command.Put32(kPllValue1, value1);
    command.Put32(kPllValue2, value2);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::GetTime(uint32_t* value1, int32_t* value2, uint32_t* value3, int32_t* value4, uint32_t* value5) {
    CCmdRecord command(CMD_GET_REAL_TIME_CLOCK);
    CRspRecord answer(kClockAnswerBufferBytes);
    if (!Exchange(command, answer, kTimeout600ms) || answer.Status() != RSP_OK ||
        !answer.Covers(kClockAnswerWords, kClockAnswerBytes))
        return false;
    auto word = [&](size_t n) { return answer.Load32(kClockAnswerWords + kWordBytes * n); };
    if (value1) *value1 = word(0);
    if (value2) *value2 = static_cast<int32_t>(word(1));
    if (value3) *value3 = word(2);
    if (value4) *value4 = static_cast<int32_t>(word(3));
    if (value5) *value5 = word(4);
    return true;
}

bool CCamPort::ReadTemperature(uint32_t* t1, uint32_t* t2) {
    CCmdRecord command(CMD_READ_TEMPERATURE);
    CRspRecord answer(kTemperatureAnswerBufferBytes);
    if (!Exchange(command, answer, kTimeout600ms) || answer.Status() != RSP_OK ||
        !answer.Covers(kTemperatureAnswer1, kTemperatureAnswerBytes))
        return false;
    auto degrees = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<int8_t>(answer.Byte(at)) * kTemperatureHundreds +
                                     static_cast<int8_t>(answer.Byte(at + 1)));
    };
    if (t1) *t1 = degrees(kTemperatureAnswer1);
    if (t2) *t2 = degrees(kTemperatureAnswer2);
    return true;
}

bool CCamPort::GetBrocParameter(int item, uint32_t* table) {
    if (table == nullptr) return false;
    CCmdRecord command(CMD_GET_BROC_CONFIGURATION);
    command.Put32(kBrocItem, static_cast<uint32_t>(item));
    CRspRecord answer(static_cast<int>(kBrocAnswerTable + kBrocTableBytes));
    if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(kBrocAnswerTable, kBrocTableBytes)) return false;
    for (size_t i = 0; i < kBrocTableBytes / kWordBytes; ++i)
        table[i] = answer.Load32(kBrocAnswerTable + kWordBytes * i);
    return true;
}

bool CCamPort::SendTiming(void* block) {
    if (block == nullptr) return false;
    CCmdRecord command(CMD_CONFIGURE_PIV_TIMING);
    command.PutBytes(kTimingBlock, block, kTimingBytes);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::WriteCurrCalib(uint32_t block, uint32_t blocks, uint32_t units, uint32_t gainFlag, void* data) {
    if (data == nullptr) return false;
    CCmdRecord command(CMD_CURRENT_CONDITIONS_CALIBRATION);
    command.Put32(kCalibBlock, block);
    command.Put32(kCalibUnits, units);
    command.Put32(kCalibGainFlag, gainFlag);
    command.PutBytes(kCalibData, data, kCalibDataBytes);
    command.Put32(kCalibBlockCount, blocks);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout600ms);
}

bool CCamPort::WriteClockSpeed(uint32_t multiplier, uint32_t divider, uint32_t* clock) {
    if (!SendParameter(kParamPllMultiplier, multiplier) || !SendParameter(kParamPllDivider, divider)) return false;
    uint32_t scratch = 0;
    ReadCameraInfo(kInfoItemClock, clock, &scratch);
    return true;
}

bool CCamPort::Debug(uint32_t operation, uint32_t length, void* data) {
    if (length > static_cast<uint32_t>(kDebugDataBytes)) return false;
    if (data == nullptr && length > 0) return false;
    CCmdRecord command(CMD_DEBUG);
    command.Put32(kDebugOperation, operation);
    if (length > 0) command.PutBytes(kDebugData, data, length);
    CRspRecord answer(kDebugAnswerBytes);
    const bool slow = ((operation >> kDebugGroupShift) & kDebugGroupMask) == kSlowDebugGroup;
    if (!Exchange(command, answer, slow ? kTimeout4s : kTimeout1200ms)) return false;
    const size_t from = operation == kDebugOperationFrom8 ? kDebugAnswerDataEarly : kDebugAnswerData;
    if (!answer.Covers(from, length)) return false;
    if (length > 0) memcpy(data, answer.Bytes() + from, length);
    return true;
}

bool CCamPort::FlashOperation(uint32_t operation, void* block) {
    if (operation == kFlashSaveOperation) {
        if (!SendSaveConfiguration()) return false;
        m_Sent.m_bSavePending = 0;
        return true;
    }
    if (block == nullptr) return false;
    CCmdRecord command(CMD_FLASH_MEMORY_OPERATION);
    command.Put32(kFlashOperationCode, operation == kFlashOperation11 ? kFlashOperationSent11 : operation);
    command.PutBytes(kFlashBlockOffset, block, PO_FLASH_OPERATION_BYTES);
    if (!m_Id.m_bSlowLink) {
        CRspRecord answer(kFlashOperationAnswerBytes);
        if (!Exchange(command, answer, kTimeout2400ms) || !answer.Covers(kFlashBlockOffset, PO_FLASH_OPERATION_BYTES))
            return false;
        memcpy(block, answer.Bytes() + kFlashBlockOffset, PO_FLASH_OPERATION_BYTES);
        return true;
    }
    // The 10/100 link carries one short datagram each way: only the start of the
    // block travels, and only what the answer holds comes back.
    command.SetFlags(CMDF_SPLIT_FIRST);
    command.SetLength(kFlashOperationSlowLength);
    CRspRecord answer(kFlashOperationSlowLength);
    if (!Exchange(command, answer, kTimeout600ms)) return false;
    answer.CopyOut(kFlashBlockOffset, block, kSlowFlashBlockBytes);
    return true;
}

bool CCamPort::SendSaveConfiguration() {
    CCmdRecord save(CMD_SAVE_CONFIGURATION);  // its one payload word stays 0
    CRspRecord answer(kHeaderBytes);
    return Exchange(save, answer, kTimeout600ms);
}
