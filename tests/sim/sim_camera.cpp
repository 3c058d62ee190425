#include "tests/sim/sim_camera.h"

#include <algorithm>
#include <cstring>

namespace qvsim {
namespace {

// The camera's side of the protocol, at the offsets the host reads and writes.
// clang-format off
enum : uint8_t {
    kGetInfo = 0x02, kSetInfo = 0x03, kAttach = 0x04, kDetach = 0x05, kGetParameter = 0x06, kSetParameter = 0x07,
    kStartGrab = 0x0B, kStopGrab = 0x0C, kGetTriggerPosition = 0x0D, kGetStatus = 0x0E, kTrigger = 0x0F, kReset = 0x10,
    kGetHardwareError = 0x18, kReadVideo = 0x1E, kPlayback = 0x20, kPlaybackStatus = 0x21, kGetBroc = 0x22,
    kRealTimeClock = 0x23, kTemperature = 0x27, kGetInfoStructure = 0xC0, kFlashOperation = 0xC7, kDebug = 0xCA,
    kGetRegister = 0xCC, kSetRegister = 0xCD, kSaveConfiguration = 0xCF, kRecordingSegment = 0xD0,
    kFirmwareInfo = 0xD2, kPivTiming = 0xD3, kCurrentCalibration = 0xD4, kReadRaw = 0xD5, kWriteRaw = 0xD6,
    kPllPhase = 0xD7, kSteps = 0xD8,
};
// clang-format on
constexpr uint8_t kStatusOutOfRange = 4;
constexpr uint8_t kSplitFirst = 0x10, kSplitSecond = 0x20;
constexpr uint32_t kNameItem = 50;
constexpr size_t kStepBytes = 80;

uint32_t Get32(std::span<const uint8_t> bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return 0;
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (uint32_t{bytes[offset + 3]} << 24);
}

Datagram Header(std::span<const uint8_t> command, size_t size) {
    Datagram answer(size, 0);
    answer[3] = command[3];
    answer[4] = static_cast<uint8_t>(size);
    answer[5] = static_cast<uint8_t>(size >> 8);
    answer[6] = command[6];
    answer[7] = command[7];
    return answer;
}

}  // namespace

void PutLE16(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void PutLE32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

CSimCamera::CSimCamera() {
    // A plausible camera: a tagged identity record and a firmware block marked present.
    PutLE16(vendorInfo, 0, 512);
    memcpy(&vendorInfo[2], "VINF", 5);
    PutLE32(fwInfo, 0, 1);
    stepProgram.fill(0);
}

uint8_t CSimCamera::PatternByte(uint32_t type, uint64_t address) {
    return static_cast<uint8_t>(address * 31 + (address >> 9) + type * 7);
}

uint8_t CSimCamera::MemoryByte(uint32_t type, uint64_t address) const {
    std::lock_guard lock(m_mutex);
    return ReadMemory(type, address);
}

uint8_t CSimCamera::ReadMemory(uint32_t type, uint64_t address) const {
    const auto memory = m_written.find(type);
    if (memory != m_written.end()) {
        const auto byte = memory->second.find(address);
        if (byte != memory->second.end()) return byte->second;
    }
    return PatternByte(type, address);
}

void CSimCamera::WriteMemory(uint32_t type, uint64_t address, const uint8_t* data, size_t count) {
    auto& memory = m_written[type];
    for (size_t i = 0; i < count; ++i) memory[address + i] = data[i];
}

void CSimCamera::Script(const FaultRule& rule) {
    std::lock_guard lock(m_mutex);
    m_faults.push_back(rule);
}

std::vector<Datagram> CSimCamera::Commands() const {
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::vector<Datagram> CSimCamera::Answer(std::span<const uint8_t> command) {
    std::vector<Datagram> out;
    if (command.size() < 8) return out;  // not a command: a camera ignores it
    Datagram answer;
    {
        std::lock_guard lock(m_mutex);
        m_commands.emplace_back(command.begin(), command.end());
    }
    answer = Build(command);
    std::lock_guard lock(m_mutex);
    if (slowLink && answer.size() > kSlowLinkDatagramBytes) answer.resize(kSlowLinkDatagramBytes);
    while (!m_held.empty()) {
        out.push_back(std::move(m_held.front()));
        m_held.pop_front();
    }
    ApplyFaults(command[3], answer, out);
    return out;
}

void CSimCamera::ApplyFaults(uint8_t code, Datagram& answer, std::vector<Datagram>& out) {
    bool silent = false, late = false, twice = false;
    for (auto& rule : m_faults) {
        if (rule.times <= 0 || (rule.code != 0 && rule.code != code)) continue;
        --rule.times;
        switch (rule.fault) {
        case Fault::Silence: silent = true; break;
        case Fault::WrongSequence: {
            const uint16_t id = static_cast<uint16_t>((answer[6] | (answer[7] << 8)) + (rule.value ? rule.value : 1));
            answer[6] = static_cast<uint8_t>(id);
            answer[7] = static_cast<uint8_t>(id >> 8);
            break;
        }
        case Fault::WrongCode: answer[3] = static_cast<uint8_t>(answer[3] ^ 0x40); break;
        case Fault::Status: answer[0] = static_cast<uint8_t>(rule.value); break;
        case Fault::ShortAnswer: answer.resize(std::min<size_t>(answer.size(), rule.value)); break;
        case Fault::Rebooted: answer[1] |= 0x02; break;
        case Fault::Late: late = true; break;
        case Fault::Duplicate: twice = true; break;
        }
    }
    if (silent) return;
    if (late) {
        m_held.push_back(std::move(answer));
        return;
    }
    if (twice) out.push_back(answer);
    out.push_back(std::move(answer));
}

Datagram CSimCamera::Build(std::span<const uint8_t> command) {
    std::lock_guard lock(m_mutex);
    const uint8_t code = command[3];
    const uint8_t flags = command[2];
    switch (code) {
    case kGetInfo: {
        const uint32_t item = Get32(command, 8);
        if (item == kNameItem) {
            Datagram answer = Header(command, 8 + 256);
            memcpy(&answer[8], name.data(), std::min<size_t>(name.size(), 256));
            return answer;
        }
        Datagram answer = Header(command, 16);
        const auto words = infoItems.count(item) ? infoItems[item] : std::array<uint32_t, 2>{};
        PutLE32(answer, 8, words[0]);
        PutLE32(answer, 12, words[1]);
        return answer;
    }
    case kSetInfo:
        if (command.size() >= 12 + 256 && Get32(command, 8) == kNameItem) {
            name.assign(reinterpret_cast<const char*>(&command[12]),
                        strnlen(reinterpret_cast<const char*>(&command[12]), 256));
        } else {
            infoItems[Get32(command, 8)] = {Get32(command, 12), Get32(command, 16)};
        }
        return Header(command, 8);
    case kGetParameter: {
        Datagram answer = Header(command, 12);
        PutLE32(answer, 8, parameters[Get32(command, 8)]);
        return answer;
    }
    case kSetParameter: parameters[Get32(command, 8)] = Get32(command, 12); return Header(command, 8);
    case kStartGrab: cameraState = 3; return Header(command, 8);
    case kStopGrab: {
        cameraState = 0;
        Datagram answer = Header(command, 12);
        PutLE32(answer, 8, stoppedFrames);
        return answer;
    }
    case kGetTriggerPosition: {
        Datagram answer = Header(command, 20);
        for (int i = 0; i < 3; ++i) PutLE32(answer, 8 + 4 * i, triggerWords[i]);
        return answer;
    }
    case kGetStatus: {
        Datagram answer = Header(command, 16);
        PutLE16(answer, 8, statusWord);
        PutLE16(answer, 12, cameraState);
        return answer;
    }
    case kGetHardwareError: {
        Datagram answer = Header(command, 12);
        PutLE32(answer, 8, hardwareError);
        return answer;
    }
    case kPlaybackStatus: {
        Datagram answer = Header(command, 40);
        PutLE32(answer, 32, playbackFrames);
        answer[36] = playbackBytes[0];
        answer[37] = playbackBytes[1];
        return answer;
    }
    case kGetBroc: {
        Datagram answer = Header(command, 8 + 1024);
        const auto table = brocTables.find(Get32(command, 8));
        if (table != brocTables.end()) memcpy(&answer[8], table->second.data(), 1024);
        return answer;
    }
    case kRealTimeClock: {
        Datagram answer = Header(command, 28);
        for (int i = 0; i < 5; ++i) PutLE32(answer, 8 + 4 * i, clockWords[i]);
        return answer;
    }
    case kTemperature: {
        Datagram answer = Header(command, 12);
        memcpy(&answer[8], temperatureBytes.data(), 4);
        return answer;
    }
    case kGetInfoStructure: {
        Datagram answer = Header(command, 8 + 512);
        memcpy(&answer[8], vendorInfo.data(), 512);
        return answer;
    }
    case kFlashOperation: {
        Datagram answer = Header(command, std::min<size_t>(2060, std::max<size_t>(command.size(), 12)));
        const size_t carried = command.size() > 12 ? std::min<size_t>(command.size() - 12, 2048) : 0;
        const size_t room = answer.size() - 12;
        if (echoFlashBlock)
            memcpy(&answer[12], &command[12], std::min(carried, room));
        else
            memcpy(&answer[12], flashAnswer.data(), room);
        return answer;
    }
    case kDebug: {
        Datagram answer = Header(command, 1040);
        const uint32_t operation = Get32(command, 8);
        if (operation == 0x700) {
            memcpy(&answer[16], "$ORV", 4);
            PutLE32(answer, 16 + 17, debugSignature);
        } else {
            const size_t from = operation == 0x600 ? 8 : 16;
            if (command.size() > 20)
                memcpy(&answer[from], &command[20], std::min<size_t>(command.size() - 20, answer.size() - from));
        }
        return answer;
    }
    case kGetRegister: {
        Datagram answer = Header(command, 12);
        PutLE32(answer, 8, registers[Get32(command, 8)]);
        return answer;
    }
    case kSetRegister: registers[Get32(command, 8)] = Get32(command, 12); return Header(command, 8);
    case kRecordingSegment: {
        const uint32_t number = Get32(command, 8);
        const auto segment = segments.find(number);
        if (segment == segments.end()) {
            Datagram answer = Header(command, 8);
            answer[0] = kStatusOutOfRange;
            return answer;
        }
        Datagram answer = Header(command, 12 + 1024);
        memcpy(&answer[12], segment->second.data(), 1024);
        PutLE32(answer, 16, number);
        return answer;
    }
    case kFirmwareInfo: {
        Datagram answer = Header(command, 8 + 128);
        memcpy(&answer[8], fwInfo.data(), 128);
        return answer;
    }
    case kReadRaw: {
        const uint32_t type = Get32(command, 8);
        const uint64_t address = (uint64_t{Get32(command, 16)} << 32) | Get32(command, 12);
        const uint32_t length = Get32(command, 20);
        if (length > 2048) {
            Datagram answer = Header(command, 8);
            answer[0] = kStatusOutOfRange;
            return answer;
        }
        uint32_t from = 0, count = length;
        if (flags & kSplitFirst) count = std::min<uint32_t>(length, 1440);
        if (flags & kSplitSecond) from = 1440, count = length > 1440 ? length - 1440 : 0;
        Datagram answer = Header(command, 8 + count);
        for (uint32_t i = 0; i < count; ++i) answer[8 + i] = ReadMemory(type, address + from + i);
        return answer;
    }
    case kWriteRaw: {
        const uint32_t type = Get32(command, 8);
        const uint64_t address = (uint64_t{Get32(command, 16)} << 32) | Get32(command, 12);
        const uint32_t length = Get32(command, 20);
        uint32_t from = 0, count = std::min<uint32_t>(length, 2048);
        if (flags & kSplitFirst) count = std::min<uint32_t>(length, 1024);
        if (flags & kSplitSecond) {
            if (length > 1024)
                from = 1024, count = length - 1024;
            else
                count = length;
        }
        count = std::min<uint32_t>(count, command.size() > 24 ? static_cast<uint32_t>(command.size() - 24) : 0);
        WriteMemory(type, address + from, &command[24], count);
        return Header(command, 8);
    }
    case kSteps: {
        // Steps arrive (and go back) by chunk: flag bits 0-7 name the chunk's first
        // step; the second half of a split chunk is ten steps further on.
        const uint32_t stepFlags = Get32(command, 12);
        const bool half = command.size() <= 16 + 10 * kStepBytes;  // a half chunk of the 10/100 link
        const size_t first = (stepFlags & 0xFF) + ((flags & kSplitSecond) ? 10 : 0);
        const size_t steps = half ? 10 : 20;
        const size_t carried = command.size() > 16 ? (command.size() - 16) / kStepBytes : 0;
        if (stepFlags & 0x20000)
            for (size_t i = 0; i < std::min(steps, carried) && first + i < 60; ++i)
                memcpy(&stepProgram[8 + (first + i) * kStepBytes], &command[16 + i * kStepBytes], kStepBytes);
        Datagram answer = Header(command, 16 + steps * kStepBytes);
        memcpy(&answer[8], stepProgram.data(), 8);
        for (size_t i = 0; i < steps && first + i < 60; ++i)
            memcpy(&answer[16 + i * kStepBytes], &stepProgram[8 + (first + i) * kStepBytes], kStepBytes);
        return answer;
    }
    case kAttach:
    case kDetach:
    case kTrigger:
    case kReset:
    case kReadVideo:
    case kPlayback:
    case kSaveConfiguration:
    case kPivTiming:
    case kCurrentCalibration:
    case kPllPhase: return Header(command, 8);
    default: {
        Datagram answer = Header(command, 8);
        answer[0] = 2;  // unsupported command
        return answer;
    }
    }
}

}  // namespace qvsim
