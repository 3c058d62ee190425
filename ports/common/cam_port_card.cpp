// The memory card of the older families, driven through camera registers:
// command frames, SD and SPI open, the card size, the block write, the system
// block with the camera's name and comment, and the name read of an
// enumerated camera.
//
// Every register access is checked and its failure ends the operation with
// false: a card layer over registers that do nothing must not report an open
// card or a written block. Bounded waits end in failure too, without a trace.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "camera/card_open.h"
#include "camera/models/model_traits.h"
#include "platform/byte_order.h"
#include "platform/os_thread.h"
#include "ports/common/cam_port.h"
#include "ports/common/card_frames.h"

namespace {

using card::kIdleByte;

// Commands of the card.
enum : uint8_t {
    kGoIdle = 0,            // CMD0
    kSendOpCondition = 1,   // CMD1 (SPI)
    kAllSendCid = 2,        // CMD2
    kSendRelativeAddr = 3,  // CMD3
    kSetBusWidth = 6,       // ACMD6
    kSelectCard = 7,        // CMD7
    kSendCsd = 9,           // CMD9
    kWriteBlock = 24,       // CMD24
    kSdSendOpCond = 41,     // ACMD41
    kAppCommand = 55,       // CMD55
};

constexpr int kShortAnswerBytes = 5;  // after byte 0
constexpr int kLongAnswerBytes = 16;  // after byte 0: a CSD or CID
constexpr int kResponseBytes = 1 + kLongAnswerBytes;
constexpr int kTrailingClocks = 8;  // clock bytes the card needs after an answer

constexpr uint32_t kOpConditionArg = 0x00FF8000;  // ACMD41: every voltage window 2.7-3.6 V
constexpr uint8_t kPowerUpBit = 0x80;             // OCR bit 31 in answer byte 1
constexpr int kPowerUpTries = 10;
constexpr int kSpiInitTries = 16;
constexpr uint32_t kBusWidth4 = 2;
constexpr uint32_t kStepMs = 1;  // settling pause of the card

// The name read sets the frame size of a camera that has one (no transport of
// this system acts on it).
constexpr uint32_t kNameReadFrameSide = 128;

constexpr int kCsdTokenTries = 8;
constexpr int kCsdCrcBytes = 2;

constexpr int kSpiBusyPolls = 1000;
constexpr int kStartBitReads = 1000;
constexpr int kSdBusyReads = 2000;
constexpr unsigned kDataAccepted = 0b010;  // CRC status token: data accepted

using Response = std::array<uint8_t, kResponseBytes>;

bool Write(CCamPort& port, uint8_t reg, uint8_t value) { return port.WriteRegister(reg, value); }

// One clock byte out, the byte shifted in back.
bool Clock(CCamPort& port, uint8_t* in) {
    return port.WriteRegister(card::kRegCommand, kIdleByte) && port.ReadRegister(card::kRegAnswer, in);
}

// One bit of DAT0 (SD mode).
bool ReadDat0(CCamPort& port, unsigned& bit) {
    uint8_t value = 0;
    if (!port.WriteRegister(card::kRegDat0, 0) || !port.ReadRegister(card::kRegDat0, &value)) return false;
    bit = value & 1u;
    return true;
}

constexpr uint32_t kOpenUnusedWord = 0xFFFFFFFF;  // the open's third argument, not used by the card

// Opens the card up to five times, pausing after each failed try.
bool OpenWithTries(CCamPort& port, uint32_t mode, uint32_t option) {
    void* optionWord = reinterpret_cast<void*>(uintptr_t{option});
    for (int attempt = 0; attempt < card_open::kOpenTries; ++attempt) {
        if (port.OpenFlashMemory(mode, optionWord, kOpenUnusedWord, 0)) return true;
        OS_ThreadSleep(card_open::kRetryMs);
    }
    return false;
}

// Block 0 of the card: false when the transport's read gave no block.
bool ReadSystemBlock(CCamPort& port, card::SystemBlock& block) {
    std::array<uint8_t, card::kBlockBytes> bytes{};
    if (port.ReadFlashMemoryBlocks(0, 1, bytes.data()) != qvport::kFlashBlocksRead) return false;
    std::memcpy(&block, bytes.data(), bytes.size());
    return true;
}

bool Signed(const card::SystemBlock& block) {
    return std::memcmp(block.signature, card::kSystemSignature, sizeof block.signature) == 0;
}

// Copies a text up to its NUL, at most `chars` characters, then the NUL.
void CopyText(char* to, const char* from, int chars) {
    int n = 0;
    while (n < chars && from[n] != '\0') ++n;
    std::memcpy(to, from, static_cast<size_t>(n));
    to[n] = '\0';
}

}  // namespace

uint8_t CCamPort::CRC7(uint8_t initial, const uint8_t* data, int length) {
    return card::Crc7Byte(initial, data, length);
}

bool CCamPort::WriteFlashCommand(uint8_t command, uint32_t argument, uint8_t* answer) {
    const bool sd = m_Card.m_nFlashMode == FLASH_MODE_SD;
    card::CommandFrame frame = card::BuildCommandFrame(command, argument, sd || command == kGoIdle);
    if (sd) {
        if (!WriteRegisterBlock(card::kRegCommand, frame.data(), card::kSdCommandBytes, 0)) return false;
        if (!WriteRegister(card::kRegSdEnd, kIdleByte)) return false;
    } else if (!WriteRegisterBlock(card::kRegCommand, frame.data(), card::kCommandFrameBytes, 0)) {
        return false;
    }
    uint8_t in = 0;
    if (!ReadRegister(card::kRegAnswer, &in)) return false;
    if (answer != nullptr) *answer = in;
    return true;
}

bool CCamPort::WriteFlashSDCommand(uint8_t command, uint32_t argument, uint8_t* response, int longResponse) {
    if (response == nullptr) return false;
    if (!WriteFlashCommand(command, argument, &response[0])) return false;
    const int n = longResponse != 0 ? kLongAnswerBytes : kShortAnswerBytes;
    for (int i = 1; i <= n; ++i)
        if (!Clock(*this, &response[i])) return false;
    for (int i = 0; i < kTrailingClocks; ++i)
        if (!Write(*this, card::kRegCommand, kIdleByte)) return false;
    return true;
}

bool CCamPort::WriteFlashSDACommand(uint8_t command, uint32_t argument, uint8_t* response, int longResponse) {
    return WriteFlashSDCommand(kAppCommand, m_Card.m_nSdRca, response, 0) &&
           WriteFlashSDCommand(command, argument, response, longResponse);
}

bool CCamPort::OpenFlashMemory(uint32_t mode, void* option, uint32_t, uint32_t) {
    m_Card.m_nFlashMode = mode;
    m_Card.m_nFlashOption = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(option));
    m_Card.m_nSdRca = 0;
    BackupSizeY();
    if (mode == FLASH_MODE_SD) {
        // A CSD kept from an earlier card must not size a card that did not answer.
        std::fill(std::begin(m_Card.m_abCardCsd), std::end(m_Card.m_abCardCsd), uint8_t{0xFF});
        Response r{};
        if (!Write(*this, card::kRegAccess, 1) || !WriteFlashSDCommand(kGoIdle, 0, r.data(), 0)) return false;
        r.fill(0);
        for (int i = 0; i < kPowerUpTries && (r[1] & kPowerUpBit) == 0; ++i) {
            if (!WriteFlashSDACommand(kSdSendOpCond, kOpConditionArg, r.data(), 0)) return false;
            OS_ThreadSleep(kStepMs);
        }
        if ((r[1] & kPowerUpBit) == 0) return false;
        if (!WriteFlashSDCommand(kAllSendCid, 0, r.data(), 1)) return false;
        if (!WriteFlashSDCommand(kSendRelativeAddr, 0, r.data(), 0)) return false;
        m_Card.m_nSdRca = (uint32_t{r[1]} << 24) | (uint32_t{r[2]} << 16);
        if (!WriteFlashSDCommand(kSendCsd, m_Card.m_nSdRca, r.data(), 1)) return false;
        for (int i = 0; i < card::kCsdBytes; ++i) m_Card.m_abCardCsd[i] = r[kLongAnswerBytes - i];
        return WriteFlashSDCommand(kSelectCard, m_Card.m_nSdRca, r.data(), 0) &&
               WriteFlashSDACommand(kSetBusWidth, kBusWidth4, r.data(), 0);
    }
    // SPI: a pulse of the access line with the data line high wakes the card.
    if (!Write(*this, card::kRegAccess, 1) || !Write(*this, card::kRegCommand, kIdleByte) ||
        !Write(*this, card::kRegAccess, 0))
        return false;
    OS_ThreadSleep(kStepMs);
    if (!Write(*this, card::kRegAccess, 1)) return false;
    OS_ThreadSleep(kStepMs);
    uint8_t r1 = 0xFF;
    if (!WriteFlashCommand(kGoIdle, 0, &r1)) return false;
    OS_ThreadSleep(kStepMs);
    for (int i = 0; i < kSpiInitTries; ++i) {
        if (!WriteFlashCommand(kSendOpCondition, 0, &r1)) return false;
        if (r1 == 0) return true;
    }
    return false;
}

bool CCamPort::CloseFlashMemory() {
    bool ok;
    if (m_Card.m_nFlashMode == FLASH_MODE_SD) {
        Response r{};
        ok = WriteFlashSDCommand(kGoIdle, 0, r.data(), 0);
    } else {
        ok = Write(*this, card::kRegCommand, kIdleByte);
    }
    ok = Write(*this, card::kRegAccess, 0) && ok;
    RestoreSizeY();
    return ok;
}

bool CCamPort::ReadFlashMemorySize(uint32_t* megabytes) {
    if (megabytes == nullptr) return false;
    *megabytes = 0;
    std::array<uint8_t, card::kCsdBytes> csd{};
    if (m_Card.m_nFlashMode == FLASH_MODE_SD) {
        std::copy(std::begin(m_Card.m_abCardCsd), std::end(m_Card.m_abCardCsd), csd.begin());
    } else {
        uint8_t in = 0;
        if (!WriteFlashCommand(kSendCsd, 0, &in)) return false;
        // The bytes are read even when the start token never came.
        for (int i = 0; i < kCsdTokenTries; ++i) {
            if (!Write(*this, card::kRegCommand, kIdleByte)) return false;
            OS_ThreadSleep(kStepMs);
            if (!ReadRegister(card::kRegAnswer, &in)) return false;
            if (in == card::kSpiStartToken) break;
        }
        for (int i = card::kCsdBytes - 1; i >= 0; --i) {
            if (!Write(*this, card::kRegCommand, kIdleByte)) return false;
            OS_ThreadSleep(kStepMs);
            if (!ReadRegister(card::kRegAnswer, &csd[i])) return false;
        }
        for (int i = 0; i < kCsdCrcBytes; ++i)
            if (!Write(*this, card::kRegCommand, kIdleByte)) return false;
    }
    if (card::CsdIsBlank(csd)) return false;
    *megabytes = card::CardSizeClass(card::CsdMegabytes(csd));
    return true;
}

bool CCamPort::WriteFlashMemoryBlocks(uint32_t address, uint32_t, void* data) {
    if (data == nullptr) return false;
    const std::span<const uint8_t, card::kBlockBytes> block(static_cast<const uint8_t*>(data), card::kBlockBytes);
    if (m_Card.m_nFlashMode != FLASH_MODE_SD) {
        uint8_t in = 0;
        if (!WriteFlashCommand(kWriteBlock, address, &in)) return false;
        card::SpiDataFrame frame = card::BuildSpiDataFrame(block);
        if (!WriteRegisterBlock(card::kRegCommand, frame.data(), card::kSpiDataFrameBytes, 0)) return false;
        if (!ReadRegister(card::kRegAnswer, &in)) return false;  // the data response, not judged
        // The card holds its line at 0 while it programs the block.
        for (int i = 0; i < kSpiBusyPolls; ++i) {
            if (!Clock(*this, &in)) return false;
            if (in != 0) return true;
        }
        return false;
    }
    Response r{};
    if (!WriteFlashSDCommand(kWriteBlock, address, r.data(), 0)) return false;
    card::SdDataFrame frame = card::BuildSdDataFrame(block);
    if (!WriteRegisterBlock(card::kRegAnswer, frame.data(), card::kSdDataFrameBytes, 0)) return false;
    // The CRC status token on DAT0: start bit 0, three status bits, end bit.
    unsigned bit = 1;
    for (int i = 0; i < kStartBitReads && bit != 0; ++i)
        if (!ReadDat0(*this, bit)) return false;
    if (bit != 0) return false;
    unsigned status = 0;
    for (int i = 0; i < 3; ++i) {
        if (!ReadDat0(*this, bit)) return false;
        status = (status << 1) | bit;
    }
    if (!Write(*this, card::kRegDat0, 0)) return false;
    if (status != kDataAccepted) return false;
    // Busy: DAT0 stays 0 until the block is programmed.
    for (int i = 0; i < kSdBusyReads; ++i) {
        if (!ReadDat0(*this, bit)) return false;
        if (bit != 0) return true;
    }
    return false;
}

bool CCamPort::ReadSysDataFromFlash(uint32_t kind, void* out) {
    if (out == nullptr) return false;
    card::SystemBlock block{};
    if (!ReadSystemBlock(*this, block) || !Signed(block)) {
        std::memset(out, 0, sizeof(uint32_t));
        return false;
    }
    switch (kind) {
    case card::kSystemValue: std::memcpy(out, block.value, sizeof block.value); break;
    case card::kSystemName: CopyText(static_cast<char*>(out), block.name, card::SystemBlock::kNameChars); break;
    case card::kSystemComment:
        CopyText(static_cast<char*>(out), block.comment, card::SystemBlock::kCommentChars);
        break;
    default: break;
    }
    return true;
}

bool CCamPort::WriteSysDataToFlash(uint32_t kind, void* in) {
    const bool text = kind == card::kSystemName || kind == card::kSystemComment;
    if (text && in == nullptr) return false;
    card::SystemBlock block{};
    // A block that could not be read is not an empty one: writing it back would
    // wipe the value, name and comment it holds.
    if (!ReadSystemBlock(*this, block)) return false;
    if (!Signed(block)) {
        block = card::SystemBlock{};
        std::memcpy(block.signature, card::kSystemSignature, sizeof block.signature);
    }
    switch (kind) {
    case card::kSystemValue: StoreLE32(block.value, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in))); break;
    case card::kSystemName:
        std::memset(block.name, 0, sizeof block.name);
        CopyText(block.name, static_cast<const char*>(in), card::SystemBlock::kNameChars);
        break;
    case card::kSystemComment:
        std::memset(block.comment, 0, sizeof block.comment);
        CopyText(block.comment, static_cast<const char*>(in), card::SystemBlock::kCommentChars);
        break;
    default: break;
    }
    std::array<uint8_t, card::kBlockBytes> bytes{};
    std::memcpy(bytes.data(), &block, bytes.size());
    return WriteFlashMemoryBlocks(0, 1, bytes.data());
}

bool CCamPort::WriteCameraName(const char* name) {
    if (!OpenWithTries(*this, m_Card.m_nFlashMode, m_Card.m_nFlashOption)) return false;
    const bool ok = WriteSysDataToFlash(card::kSystemName, const_cast<char*>(name));
    CloseFlashMemory();
    return ok;
}

bool CCamPort::ReadWriteCameraComment(uint32_t write, void* text) {
    if (!OpenWithTries(*this, m_Card.m_nFlashMode, m_Card.m_nFlashOption)) return false;
    const bool ok =
        write != 0 ? WriteSysDataToFlash(card::kSystemComment, text) : ReadSysDataFromFlash(card::kSystemComment, text);
    CloseFlashMemory();
    return ok;
}

bool CCamPort::ReadName(_QV_ENUMITEM* item) {
    if (item == nullptr) return false;
    SetFrameSize(kNameReadFrameSide, kNameReadFrameSide);
    const CameraTraitsKey key{.model = item->nModelCode,
                              .subModel = item->nSubModel,
                              .firmware = item->nFirmware,
                              .newGen = item->bNewGen != 0};
    const uint32_t mode = card_open::CardModeFor(item->nFirmware);
    const uint32_t option = card_open::CardOptionFor(ResolveCameraTraits(key).line);
    if (!OpenWithTries(*this, mode, option)) return false;
    const bool ok = ReadSysDataFromFlash(card::kSystemName, item->szName);
    CloseFlashMemory();
    return ok;
}
