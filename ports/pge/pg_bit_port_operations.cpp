// The camera operations of the P transport that differ from the port's binary
// defaults: flash pages, ADC, DACs, sensor registers, identity record, texts,
// recorded-frame addresses, address set-up, Wi-Fi, and the TR-M register map.
//
// A caller's length never makes a command longer, nor an answer read further,
// than the datagram the command defines; texts from the camera are terminated.
#include <algorithm>
#include <cstring>
#include <span>

#include "camera/camera_view.h"
#include "camera/models/model_traits.h"
#include "ports/common/camera_identity.h"
#include "ports/pge/pg_bit_port.h"

using namespace qvport;

namespace {

// Byte offsets in a command or answer, header included; answer buffers.
constexpr int kTriggerAnswerBytes = 20;  // Get Trigger Position: the latest frame at +12
// The latest frame is the word at +12, so an answer must reach byte 16 of the 20 to be usable.
constexpr size_t kTriggerAnswerIndex = 12;
constexpr int kErrorAnswerBytes = 12;  // Get Hardware Error Code: the code at +8
constexpr size_t kErrorAnswerCode = 8;

// Open Flash splits the caller's 32-bit key over two words that are not adjacent: the low half
// goes at +8 and the high half at +16, with the caller's value between them at +12.
constexpr size_t kFlashKeyLow = 8, kFlashValue = 12, kFlashKeyHigh = 16, kFlashMode = 20;  // Open Flash memory
constexpr uint32_t kFlashKeyLowMask = 0xFFFF;
constexpr int kFlashKeyHighShift = 16;
constexpr int kFlashOpenAnswerBytes = 12;  // the area's size at +8
constexpr size_t kFlashOpenAnswerValue = 8;
// Read and Write share the length and block words. Data starts at +16 in a write command but at +8
// in a read answer, so the two data offsets are not interchangeable.
constexpr size_t kFlashLength = 8, kFlashBlock = 12, kFlashWriteData = 16;  // Read and Write Flash memory
constexpr size_t kFlashReadData = 8;
constexpr int kFlashReadAnswerBytes = static_cast<int>(kFlashReadData) + PO_FLASH_PAGE_BYTES;
// The 10/100 link carries a page in two parts each way.
constexpr int kSlowFlashSecondAnswerBytes = 616;
// Most data bytes one write command carries on the 10/100 link. A longer page continues in the
// second command from this offset.
constexpr uint32_t kSlowFlashWriteHalf = 1024;
// 16 bytes of header, length and block plus 1024 data bytes give 1040, so this has to change
// together with kSlowFlashWriteHalf and kFlashWriteData.
constexpr uint16_t kSlowFlashWriteLength = 1040;

// Grab open and close travel as the live-image command; the mode word at +8 tells them apart.
constexpr size_t kGrabMode = 8, kGrabWord = 12, kGrabFrames = 16;  // Read Live Image as grab open and close
constexpr uint32_t kGrabOpen = 4, kGrabClose = 8;
constexpr int kGrabAnswerBytes = 12;

constexpr size_t kAdcLength = 8, kAdcData = 12;  // Set ADC; Get ADC answers with the data at +12
// Upper limit for a caller's length in both directions. With the data at +12, a full answer is 12
// + 1280 = 1292 bytes.
constexpr uint32_t kAdcBytes = 1280;
constexpr int kAdcAnswerBytes = 1292;

constexpr size_t kDacCount = 8, kDacFullScale = 12, kDacValues = 16;  // Set DAC
constexpr uint32_t kDacFullScaleMv = 3300;
// Caps the values in one Set DAC command: with the first at +16, the 64th is the word at +268.
constexpr uint32_t kDacMostValues = 64;

constexpr size_t kSensorLength = 8, kSensorData = 12;  // Set Sensor Registers; Get answers with the data at +12
constexpr int kSensorAnswerBytes = 268;
// Register blocks whose first byte has this bit carry a register number and value
// at the end, the value kept within the register's constraints.
constexpr uint8_t kSensorConstrainedBlock = 0x02;
// Offsets within the register block, not within the command. In a command they become 12 + 248 =
// 260 and 12 + 252 = 264.
constexpr size_t kSensorConstrainedRegister = 248, kSensorConstrainedValue = 252;

constexpr size_t kIdentityWriteData = 8;  // Set Info Structure

constexpr uint32_t kInfoItemName = 50, kInfoItemComment = 200;
constexpr size_t kInfoItem = 8, kInfoText = 12;  // Set Info with a text; Get Info answers with it at +8
constexpr size_t kInfoAnswerText = 8;
// Field size with the terminator included, so a text has at most 255 characters. An answer holds
// the field after its 8 header bytes: 8 + 256 = 264.
constexpr size_t kTextBytes = 256;
constexpr int kTextAnswerBytes = 264;

constexpr size_t kListFirst = 8, kListCount = 12, kListAnswerWords = 8;  // Get P Address List
// One answer holds at most 512 words: 8 + 512 * 4 = 2056 bytes. GetAddressList splits longer
// requests by this number.
constexpr uint32_t kListMostWords = 512;
constexpr int kListAnswerBytes = 2056;

constexpr size_t kNewAddress = 8, kNewMask = 12, kTargetMacLow = 16,
                 kTargetMacHigh = 20;  // Set IP Address, Set Gateway

constexpr size_t kWiFiScanData = 8, kWiFiScanBytes = 771;  // Wi-Fi Scan answer
constexpr int kWiFiScanAnswerBytes = 780;
constexpr size_t kWiFiJoinBlock = 8, kWiFiJoinBytes = 65;                           // Wi-Fi Join
// The 56 bytes run from +8 to +63 and the extra word follows at +64, so the answer ends at 64 + 4
// = 68 and the caller receives 60 bytes.
constexpr size_t kWiFiParamsData = 8, kWiFiParamsBytes = 56, kWiFiParamsWord = 64;  // Read Wi-Fi Parameters answer
constexpr int kWiFiParamsAnswerBytes = 68;
// WiFiSendCommand takes any command value other than these two as a request to read the
// parameters.
constexpr uint32_t kWiFiJoin = 0, kWiFiDisconnect = 1;

// Recorded frames are counted in a long register, elsewhere on the TR-M cameras,
// whose registers of the older numbering sit at addresses of their own.
constexpr uint32_t kRecordedFramesRegister = 224, kTrMiniRecordedFramesRegister = 0x840000A8;
// Pairs a register number of the older numbering with the address that replaces it on the TR-M
// cameras.
struct RegisterMove {
    uint32_t reg, trMini;
};
// The new addresses do not keep the order of the old numbers (976 goes to 0x840000D0, but 980 to
// 0x840000C8), so they have to be looked up and cannot be computed from an offset.
constexpr RegisterMove kTrMiniWrites[] = {
    {928, 0x840000B0}, {932, 0x840000B4}, {936, 0x840000B8}, {960, 0x840000BC}, {964, 0x840000C0},
    {968, 0x840000C4}, {976, 0x840000D0}, {980, 0x840000C8}, {984, 0x840000CC},
};
// Kept apart from the write moves because a register is moved only in the direction its table
// covers: reading 1012 goes to 0x8400012C, while writing 1012 keeps its number.
constexpr RegisterMove kTrMiniReads[] = {{1012, 0x8400012C}};

// Returns the moved address, or reg unchanged when the table has no entry for it. Registers
// already given by their TR-M address therefore pass through untouched.
uint32_t TrMiniRegister(std::span<const RegisterMove> moves, uint32_t reg) {
    for (const RegisterMove& move : moves)
        if (move.reg == reg) return move.trMini;
    return reg;
}

// Copies a caller's text of at most `bytes` - 1 characters into a command; the
// rest of the field stays 0, so the camera always finds a terminator.
void PutText(CCmdRecord& command, size_t offset, const char* text, size_t bytes) {
    // A null text leaves the field as it is. strnlen stops at bytes - 1, so a caller's text
    // without a terminator is not read beyond that.
    if (text != nullptr) command.PutBytes(offset, text, strnlen(text, bytes - 1));
}

}  // namespace

// Packs two 16-bit fields of one answer into a word, the state shifted up by kStatusStateShift and
// the status in the low bits. The single Covers check spans from the start of the status to the
// end of the state, which relies on the state lying after the status. A null pointer still runs
// the exchange and reports whether it worked.
bool CPGBitPort::GetStatus2(uint32_t* status) {
    CCmdRecord command(CMD_GET_STATUS);
    CRspRecord answer(kStatusAnswerBytes);
    if (!Exchange(command, answer, kTimeout1600ms) ||
        !answer.Covers(kStatusAnswerStatus, kStatusAnswerState + 2 - kStatusAnswerStatus))
        return false;
    if (status)
        *status =
            (uint32_t{answer.Load16(kStatusAnswerState)} << kStatusStateShift) | answer.Load16(kStatusAnswerStatus);
    return true;
}

// The output is written only after the answer is known to reach the index word, so on failure the
// caller's variable keeps its old value.
bool CPGBitPort::GetLatestFrameIndex(uint32_t* index) {
    CCmdRecord command(CMD_GET_TRIGGER_POSITION);
    CRspRecord answer(kTriggerAnswerBytes);
    if (!Exchange(command, answer, kTimeout1600ms) || !answer.Covers(kTriggerAnswerIndex, kWordBytes)) return false;
    if (index) *index = answer.Load32(kTriggerAnswerIndex);
    return true;
}

bool CPGBitPort::GetTotRecFrames(uint32_t* frames) {
    const bool trMini = ModelRowOf(m_Id.m_nModel).trMini;
    // The TR-M address goes through this class's ReadLongRegister, whose read table has no entry
    // for it, so it reaches the binary port unchanged.
    return ReadLongRegister(trMini ? kTrMiniRecordedFramesRegister : kRecordedFramesRegister, frames);
}

// Asks the camera first: a nonzero hardware code is converted and returned. When the exchange
// fails, the answer is too short or the camera reports 0, the error code held by the port is
// returned instead.
uint32_t CPGBitPort::GetErrorCode() {
    CCmdRecord command(CMD_GET_HARDWARE_ERROR_CODE);
    CRspRecord answer(kErrorAnswerBytes);
    if (Exchange(command, answer, kTimeout1600ms) && answer.Covers(kErrorAnswerCode, kWordBytes)) {
        const uint32_t code = answer.Load32(kErrorAnswerCode);
        if (code != 0) return ConvertHwErrorCode(code);
    }
    return ErrorCode();
}

// ---- flash ----

bool CPGBitPort::OpenFlashMemory(uint32_t key, void* value, uint32_t mode, uint32_t) {
    auto* size = static_cast<uint32_t*>(value);
    CCmdRecord command(CMD_OPEN_FLASH_MEMORY);
    // A key of 0x12345678 sends 0x5678 here and 0x1234 in the high word.
    command.Put32(kFlashKeyLow, key & kFlashKeyLowMask);
    command.Put32(kFlashValue, size != nullptr ? *size : 0);
    command.Put32(kFlashKeyHigh, key >> kFlashKeyHighShift);
    command.Put32(kFlashMode, mode);
    CRspRecord answer(kFlashOpenAnswerBytes);
    if (!Exchange(command, answer, kTimeout1600ms) || !answer.Covers(kFlashOpenAnswerValue, kWordBytes)) return false;
    if (size != nullptr) *size = answer.Load32(kFlashOpenAnswerValue);
    return true;
}

bool CPGBitPort::CloseFlashMemory() {
    CCmdRecord command(CMD_CLOSE_FLASH_MEMORY);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

namespace {

// A flash page delivered with a warning or an error fails the exchange, yet
// its answer carries the command's code and id: the data counts, and the status
// tells the caller how far to trust it. 0 for any other failure.
int DeliveredAnyway(const CCmdRecord& command, const CRspRecord& answer, uint8_t* data, uint32_t count) {
    // Matching the command code and sequence id ties the answer to this very request before its
    // bytes are used. An answer with status RSP_OK is refused too, because the exchange then
    // failed for a reason other than the camera's verdict on the page.
    const uint8_t* bytes = answer.Bytes();
    if (bytes[kHdrCode] != command.Code() || LoadLE16(bytes + kHdrSeqId) != LoadLE16(command.Bytes() + kHdrSeqId) ||
        answer.Status() == RSP_OK)
        return 0;
    // The copy is bounded by the data space of the answer buffer, so the same function serves the
    // full-page buffer and the smaller one of the 10/100 link.
    const size_t room = static_cast<size_t>(answer.Capacity()) - kFlashReadData;
    if (count > 0) memcpy(data, bytes + kFlashReadData, std::min<size_t>(count, room));
    return answer.Status();
}

}  // namespace

// The result is not a plain yes or no: kFlashBlocksRead means the page was read, 0 means failure,
// and any other value is the camera's status for data delivered with a warning or an error. The
// length is cut to one page, and data may be null only when the length is 0.
int CPGBitPort::ReadFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) {
    length = std::min<uint32_t>(length, PO_FLASH_PAGE_BYTES);
    if (data == nullptr && length > 0) return 0;
    auto* out = static_cast<uint8_t*>(data);
    CCmdRecord command(CMD_READ_FLASH_MEMORY);
    command.Put32(kFlashLength, length);
    command.Put32(kFlashBlock, block);
    if (!m_Id.m_bSlowLink) {
        CRspRecord answer(kFlashReadAnswerBytes);
        // The exchange reports failure for a page that came with a bad status, so the answer is
        // looked at once more before the read is given up.
        if (!Exchange(command, answer, kTimeout1600ms)) return DeliveredAnyway(command, answer, out, length);
        if (!answer.Covers(kFlashReadData, length)) return 0;
        if (length > 0) memcpy(out, answer.Bytes() + kFlashReadData, length);
        return kFlashBlocksRead;
    }
    // On the 10/100 link the first answer brings up to kSlowLinkAnswerData bytes and the second
    // brings the remainder. Both commands state the full length and the same block; the split
    // flags tell the camera which part is wanted.
    const uint32_t firstPart = std::min(length, kSlowLinkAnswerData);
    command.SetFlags(CMDF_SPLIT_FIRST);
    CRspRecord first(kSlowLinkDatagramBytes);
    // A first part with a bad status ends the read here: the caller gets that status and at most
    // firstPart bytes, and the second command is not sent.
    if (!Exchange(command, first, kTimeout1600ms)) return DeliveredAnyway(command, first, out, firstPart);
    if (!first.Covers(kFlashReadData, firstPart)) return 0;
    if (firstPart > 0) memcpy(out, first.Bytes() + kFlashReadData, firstPart);
    if (length == 0) return kFlashBlocksRead;

    // The second part is requested even when the first already held the whole length; its data is
    // then left unused. A failure from here on returns 0, although the first part has already been
    // written to data.
    CCmdRecord second(CMD_READ_FLASH_MEMORY, CMDF_SPLIT_SECOND);
    second.Put32(kFlashLength, length);
    second.Put32(kFlashBlock, block);
    CRspRecord rest(kSlowFlashSecondAnswerBytes);
    if (!Exchange(second, rest, kTimeout1600ms)) return 0;
    if (length > kSlowLinkAnswerData) {
        const uint32_t restBytes = length - kSlowLinkAnswerData;
        if (!rest.Covers(kFlashReadData, restBytes)) return 0;
        memcpy(out + kSlowLinkAnswerData, rest.Bytes() + kFlashReadData, restBytes);
    }
    return kFlashBlocksRead;
}

// Writes at most one page, in one command on a fast link and in two on the 10/100 link. Success
// means that the camera accepted every command sent.
bool CPGBitPort::WriteFlashMemoryBlocks(uint32_t block, uint32_t length, void* data) {
    length = std::min<uint32_t>(length, PO_FLASH_PAGE_BYTES);
    if (data == nullptr) length = 0;  // an empty page write carries no data
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!m_Id.m_bSlowLink) {
        CCmdRecord command(CMD_WRITE_FLASH_MEMORY);
        command.Put32(kFlashLength, length);
        command.Put32(kFlashBlock, block);
        if (length > 0) command.PutBytes(kFlashWriteData, bytes, length);
        CRspRecord answer(kHeaderBytes);
        return Exchange(command, answer, kTimeout1600ms);
    }
    // The length word holds the full page length in both commands, not the size of the part, and
    // the split flag says which part the command carries.
    CCmdRecord first(CMD_WRITE_FLASH_MEMORY, kSlowFlashWriteLength, CMDF_SPLIT_FIRST);
    first.Put32(kFlashLength, length);
    first.Put32(kFlashBlock, block);
    const uint32_t firstPart = std::min(length, kSlowFlashWriteHalf);
    if (firstPart > 0) first.PutBytes(kFlashWriteData, bytes, firstPart);
    CRspRecord answer(kHeaderBytes);
    // The second command goes out only after the camera has accepted the first, so a refusal here
    // ends the write with the page half sent.
    if (!Exchange(first, answer, kTimeout1600ms)) return false;
    // The second part carries the rest of the page, or the first part once more.
    CCmdRecord second(CMD_WRITE_FLASH_MEMORY, kSlowFlashWriteLength, CMDF_SPLIT_SECOND);
    second.Put32(kFlashLength, length);
    second.Put32(kFlashBlock, block);
    // With more than 1024 bytes the second command continues at offset 1024. With 1024 or fewer
    // there is no remainder and it carries the same bytes as the first. With length 0 neither
    // carries data.
    if (length > kSlowFlashWriteHalf)
        second.PutBytes(kFlashWriteData, bytes + kSlowFlashWriteHalf, length - kSlowFlashWriteHalf);
    else if (firstPart > 0)
        second.PutBytes(kFlashWriteData, bytes, firstPart);
    CRspRecord secondAnswer(kHeaderBytes);
    return Exchange(second, secondAnswer, kTimeout1600ms);
}

// ---- sensor, ADC, DACs, grab ----

bool CPGBitPort::FlushSensor() {
    CCmdRecord command(CMD_FLUSH_SENSOR_DATA);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// Sends the frame count with mode 4 in the live-image command and checks only that the camera
// accepts it; no image is received here. The two int parameters are ignored.
bool CPGBitPort::OpenGrab(uint32_t frames, int, int) {
    CCmdRecord command(CMD_READ_LIVE_IMAGE);
    command.Put32(kGrabMode, kGrabOpen);
    command.Put32(kGrabWord, 0);
    command.Put32(kGrabFrames, frames);
    CRspRecord answer(kGrabAnswerBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

bool CPGBitPort::CloseGrab(int) {
    CCmdRecord command(CMD_READ_LIVE_IMAGE);
    command.Put32(kGrabMode, kGrabClose);
    CRspRecord answer(kGrabAnswerBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// The length is cut to 1280 before any check, and the answer needs to cover only what the caller
// asked for. Nothing is copied unless the exchange succeeds.
bool CPGBitPort::ReadADCMemory(void* data, uint32_t length) {
    length = std::min(length, kAdcBytes);
    if (data == nullptr && length > 0) return false;
    CCmdRecord command(CMD_GET_ADC);
    CRspRecord answer(kAdcAnswerBytes);
    if (!Exchange(command, answer, kTimeout1600ms) || !answer.Covers(kAdcData, length)) return false;
    if (length > 0) memcpy(data, answer.Bytes() + kAdcData, length);
    return true;
}

bool CPGBitPort::WriteADCMemory(void* data, uint32_t length) {
    length = std::min(length, kAdcBytes);
    // A null pointer becomes a write of length 0, which is still sent to the camera.
    if (data == nullptr) length = 0;
    CCmdRecord command(CMD_SET_ADC);
    command.Put32(kAdcLength, length);
    if (length > 0) command.PutBytes(kAdcData, data, length);
    CRspRecord answer(kHeaderBytes);
    if (Exchange(command, answer, kTimeout1600ms)) return true;
    m_Log.m_Trace.Trace(m_Log.m_nTraceId, 1, "ERR: Write ADC Memory");
    return false;
}

// Values beyond the 64th are dropped without an error, and null values send a count of 0. The full
// scale of 3300 is sent with every call.
bool CPGBitPort::WriteDACs(uint32_t* values, uint32_t count) {
    count = std::min(count, kDacMostValues);
    if (values == nullptr) count = 0;
    CCmdRecord command(CMD_SET_DAC);
    command.Put32(kDacCount, count);
    command.Put32(kDacFullScale, kDacFullScaleMv);
    // Value i lands at 16 + 4 * i, for example the third at +24.
    for (uint32_t i = 0; i < count; ++i) command.Put32(kDacValues + kWordBytes * i, values[i]);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// Reads or writes the register block depending on write. A null block turns the length into 0, and
// the exchange still takes place in either direction.
bool CPGBitPort::ReadWriteSensorRegs(uint32_t write, void* block, uint32_t length) {
    length = std::min(length, kSensorRegBytes);
    if (block == nullptr) length = 0;
    if (!write) {
        CCmdRecord command(CMD_GET_SENSOR_REGISTERS);
        CRspRecord answer(kSensorAnswerBytes);
        if (!Exchange(command, answer, kTimeout1600ms) || !answer.Covers(kSensorData, length)) return false;
        if (length > 0) memcpy(block, answer.Bytes() + kSensorData, length);
        return true;
    }
    CCmdRecord command(CMD_SET_SENSOR_REGISTERS);
    command.Put32(kSensorLength, length);
    if (length > 0) command.PutBytes(kSensorData, block, length);
    // The length test comes before the look at the first byte, because block may be null when
    // length is 0.
    if (m_Constraints.m_bHasConstraints && length > 0 &&
        (static_cast<const uint8_t*>(block)[0] & kSensorConstrainedBlock) != 0) {
        // Register and value are read back from the command rather than from the caller's block,
        // which may be shorter than 256 bytes. The constrained value also replaces only the
        // command's copy, so the caller's block stays as it was.
        const uint32_t reg = command.Get32(kSensorData + kSensorConstrainedRegister);
        const uint32_t value = command.Get32(kSensorData + kSensorConstrainedValue);
        command.Put32(kSensorData + kSensorConstrainedValue, ApplyRegisterConstraint(reg, value));
    }
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// ---- identity record and texts ----

bool CPGBitPort::ReadWriteEEPROM(uint32_t write, void* block, uint32_t length) {
    const size_t count = std::min<size_t>(length, kVendorInfoBytes);
    if (!write) {
        // The record starts zeroed and passes through AdjustIdentity, so the caller sees the
        // adjusted identity and not the raw one. The block is filled whatever GetVendorInfo
        // returns; the result tells whether the read worked.
        _VENDOR_INFO info{};
        const bool read = GetVendorInfo(&info);
        AdjustIdentity(&info);
        if (block != nullptr && count > 0) memcpy(block, &info, count);
        return read;
    }
    CCmdRecord command(CMD_SET_INFO_STRUCTURE);
    // Only count bytes are placed in the command, and the command has no length word, so the
    // camera is not told how many the caller supplied.
    if (block != nullptr && count > 0) command.PutBytes(kIdentityWriteData, block, count);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// For a read, text must have room for 256 bytes, since no length is passed. For a write it is a
// terminated string, cut after 255 characters.
bool CPGBitPort::ReadWriteCameraComment(uint32_t write, void* text) {
    if (text == nullptr) return false;
    if (!write) {
        CCmdRecord command(CMD_GET_INFO);
        command.Put32(kInfoItem, kInfoItemComment);
        CRspRecord answer(kTextAnswerBytes);
        if (!Exchange(command, answer, kTimeout1600ms)) return false;
        // The camera's text fills its field, not necessarily with a terminator.
        auto* out = static_cast<char*>(text);
        const size_t copied = answer.CopyOut(kInfoAnswerText, out, kTextBytes - 1);
        // At most 255 bytes are copied, so the terminator falls at index 255 at the latest. If
        // nothing was copied, it goes to index 0 and the text is empty.
        out[strnlen(out, copied)] = '\0';
        return true;
    }
    CCmdRecord command(CMD_SET_INFO, kSetInfoTextLength, 0);
    command.Put32(kInfoItem, kInfoItemComment);
    PutText(command, kInfoText, static_cast<const char*>(text), kTextBytes);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// Uses the same command and field size as the comment; the item number 50 in place of 200 selects
// the name.
bool CPGBitPort::WriteCameraName(const char* name) {
    if (name == nullptr) return false;
    CCmdRecord command(CMD_SET_INFO, kSetInfoTextLength, 0);
    command.Put32(kInfoItem, kInfoItemName);
    PutText(command, kInfoText, name, kTextBytes);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1600ms);
}

// Fetches the list in parts of up to 512 words: a count of 1200 takes three commands, for 512, 512
// and 176 words. A count of 0 succeeds without sending anything. If a later part fails, the result
// is false but the earlier parts stay in list.
bool CPGBitPort::GetAddressList(uint32_t first, uint32_t count, uint32_t* list) {
    if (list == nullptr && count > 0) return false;
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(count - done, kListMostWords);
        CCmdRecord command(CMD_GET_ADDRESS_LIST);
        // The start advances with the words already stored, so the parts join without gap or
        // overlap.
        command.Put32(kListFirst, first + done);
        command.Put32(kListCount, n);
        CRspRecord answer(kListAnswerBytes);
        if (!Exchange(command, answer, kTimeout1600ms) || !answer.Covers(kListAnswerWords, n * kWordBytes))
            return false;
        for (uint32_t i = 0; i < n; ++i) list[done + i] = answer.Load32(kListAnswerWords + kWordBytes * i);
        done += n;
    }
    return true;
}

// ---- operations on an enumerated camera ----

bool CPGBitPort::SetIpAddress(_QV_ENUMITEMEX* item, uint32_t address, uint32_t mask) {
    if (item == nullptr) return false;
    AimAt(*item, true);
    CCmdRecord command(CMD_SET_IP_ADDRESS);
    command.Put32(kNewAddress, address);
    command.Put32(kNewMask, mask);
    command.Put32(kTargetMacLow, item->nMacLow);
    command.Put32(kTargetMacHigh, item->nMacHigh);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1s);
}

bool CPGBitPort::SetDefaultGw(_QV_ENUMITEMEX* item, uint32_t gateway) {
    if (item == nullptr) return false;
    AimAt(*item, true);
    CCmdRecord command(CMD_SET_GATEWAY);
    command.Put32(kNewAddress, gateway);
    // The gateway command has the layout of Set IP Address; its mask word is sent as 0.
    command.Put32(kNewMask, 0);
    command.Put32(kTargetMacLow, item->nMacLow);
    command.Put32(kTargetMacHigh, item->nMacHigh);
    CRspRecord answer(kHeaderBytes);
    return Exchange(command, answer, kTimeout1s);
}

// scan must have room for 771 bytes, as no length is passed. The wait is 24 s where ordinary
// commands here get 1600 ms.
bool CPGBitPort::WiFiEnumAccessPoints(_QV_ENUMITEMEX* item, void* scan) {
    if (item == nullptr || scan == nullptr) return false;
    AimAt(*item, true);
    CCmdRecord command(CMD_WIFI_SCAN);
    CRspRecord answer(kWiFiScanAnswerBytes);
    if (!Exchange(command, answer, kTimeout24s) || !answer.Covers(kWiFiScanData, kWiFiScanBytes)) return false;
    memcpy(scan, answer.Bytes() + kWiFiScanData, kWiFiScanBytes);
    return true;
}

// The meaning of data depends on the command: for a join it is input of 65 bytes, for a disconnect
// it is ignored, and for any other value it is output of 60 bytes.
bool CPGBitPort::WiFiSendCommand(_QV_ENUMITEMEX* item, uint32_t command, void* data) {
    if (item == nullptr) return false;
    AimAt(*item, true);
    if (command == kWiFiJoin) {
        if (data == nullptr) return false;
        CCmdRecord join(CMD_WIFI_JOIN);
        join.PutBytes(kWiFiJoinBlock, data, kWiFiJoinBytes);
        CRspRecord answer(kHeaderBytes);
        return Exchange(join, answer, kTimeout24s);
    }
    if (command == kWiFiDisconnect) {
        CCmdRecord disconnect(CMD_WIFI_DISCONNECT);
        CRspRecord answer(kHeaderBytes);
        return Exchange(disconnect, answer, kTimeout10s);
    }
    if (data == nullptr) return false;
    CCmdRecord query(CMD_READ_WIFI_PARAMETERS);
    CRspRecord answer(kWiFiParamsAnswerBytes);
    // Requires the answer to reach the end of the extra word: 64 + 4 - 8 = 60 bytes from +8 on.
    if (!Exchange(query, answer, kTimeout10s) ||
        !answer.Covers(kWiFiParamsData, kWiFiParamsWord + kWordBytes - kWiFiParamsData))
        return false;
    auto* out = static_cast<uint8_t*>(data);
    memcpy(out, answer.Bytes() + kWiFiParamsData, kWiFiParamsBytes);
    // The extra word goes right behind the 56 bytes, at offset 56 of the caller's buffer.
    memcpy(out + kWiFiParamsBytes, answer.Bytes() + kWiFiParamsWord, kWordBytes);
    return true;
}

// ---- registers ----

// The byte registers of the older families do not exist on these cameras.
bool CPGBitPort::ReadRegister(uint8_t, uint8_t* value) {
    if (value) *value = 0;
    return true;
}

// Accepts and drops the value, matching ReadRegister; nothing is sent.
bool CPGBitPort::WriteRegister(uint8_t, uint8_t) { return true; }

// Only the register number is changed here, and only on the TR-M cameras; the exchange itself is
// the binary port's.
bool CPGBitPort::ReadLongRegister(uint32_t reg, uint32_t* value) {
    if (ModelRowOf(m_Id.m_nModel).trMini) reg = TrMiniRegister(kTrMiniReads, reg);
    return CBinaryLinkPort::ReadLongRegister(reg, value);
}

bool CPGBitPort::WriteLongRegister(uint32_t reg, uint32_t value) {
    // Uses the write table, so a register such as 928 goes to 0x840000B0 here, while a read of 928
    // keeps its number.
    if (ModelRowOf(m_Id.m_nModel).trMini) reg = TrMiniRegister(kTrMiniWrites, reg);
    return CBinaryLinkPort::WriteLongRegister(reg, value);
}
