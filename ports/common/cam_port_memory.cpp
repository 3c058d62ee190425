// Transfers larger than one datagram: camera memory in chunks, the recorded
// segment table, and the acquisition-step program.
#include <algorithm>
#include <cstring>

#include "ports/common/cam_port.h"

using namespace qvport;

namespace {

// On the 10/100 link a chunk travels in two short datagrams.
constexpr uint32_t kSlowFirstPartBytes = 1440;
constexpr uint32_t kSlowWritePartBytes = 1024;

constexpr uint32_t kSegmentCountLimit = 63;
constexpr uint32_t kSegmentReadLimit = 64;
constexpr size_t kSegmentRecordBytes = 1024;

// The step program: u32 magic, u32 flag word, 60 steps of 80 bytes.
constexpr size_t kStepBytes = 80;
constexpr size_t kStepsOffset = 8;
constexpr int kStepsPerChunk = 20;
constexpr int kStepsPerPart = 10;
constexpr size_t kProgramHeadBytes = kStepsOffset + kStepsPerChunk * kStepBytes;  // 1608
constexpr int kStepsAnswerBytes = CommandLength(CMD_SSD_STEPS_CONFIGURATION);     // 1616
constexpr uint32_t kStepsReadBack = 0x10000;
constexpr uint32_t kStepsCountValid = 0x20000;
constexpr uint32_t kStepsEndMarkers = 0x40000 | 0x200000;
constexpr uint32_t kStepsFirstMarker = 0x40000;
constexpr uint32_t kStepsFlagKeep = 0x3FF00;  // bits 8-17 of the first command

uint32_t StepCount(uint32_t flags) { return (flags >> 8) & 0xFF; }

// A memory block command for the chunk at `address`: type, 64-bit address, length.
CCmdRecord MemoryCommand(uint8_t code, QV_MEM_TYPE type, uint64_t address, uint32_t chunk) {
    CCmdRecord command(code);
    command.Put32(8, type);
    command.Put32(12, static_cast<uint32_t>(address));
    command.Put32(16, static_cast<uint32_t>(address >> 32));
    command.Put32(20, chunk);
    return command;
}

}  // namespace

bool CCamPort::ReadMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* buffer, uint32_t length) {
    if (static_cast<int32_t>(length) <= 0) return true;
    if (buffer == nullptr) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    const uint32_t granule = FwInfo().ReadGranule();
    uint64_t address = (static_cast<uint64_t>(addressHigh) << 32) | addressLow;
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min(granule, length - done);
        CCmdRecord command = MemoryCommand(CMD_READ_RAW_MEMORY_BLOCK, type, address, chunk);
        if (!m_Id.m_bSlowLink) {
            CRspRecord answer(8 + kMemoryChunkBytes);
            if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(8, chunk)) return false;
            memcpy(out + done, answer.Bytes() + 8, chunk);
        } else {
            const uint32_t first = std::min(chunk, kSlowFirstPartBytes);
            const uint32_t second = chunk - first;
            command.SetFlags(CMDF_SPLIT_FIRST);
            CRspRecord firstAnswer(8 + kSlowFirstPartBytes);
            if (!Exchange(command, firstAnswer, kTimeout600ms) || !firstAnswer.Covers(8, first)) return false;
            memcpy(out + done, firstAnswer.Bytes() + 8, first);
            command.SetFlags(CMDF_SPLIT_SECOND);
            CRspRecord secondAnswer(8 + kMemoryChunkBytes - kSlowFirstPartBytes);
            if (!Exchange(command, secondAnswer, kTimeout600ms) || !secondAnswer.Covers(8, second)) return false;
            memcpy(out + done + first, secondAnswer.Bytes() + 8, second);
        }
        address += chunk;
        done += chunk;
    }
    return true;
}

bool CCamPort::WriteMemory(QV_MEM_TYPE type, uint32_t addressLow, uint32_t addressHigh, void* data, uint32_t length) {
    if (static_cast<int32_t>(length) <= 0) return true;
    if (data == nullptr) return false;
    const auto* in = static_cast<const uint8_t*>(data);
    const uint32_t granule = FwInfo().WriteGranule();
    uint64_t address = (static_cast<uint64_t>(addressHigh) << 32) | addressLow;
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min(granule, length - done);
        CCmdRecord command = MemoryCommand(CMD_WRITE_RAW_MEMORY_BLOCK, type, address, chunk);
        CRspRecord answer(8);
        if (!m_Id.m_bSlowLink) {
            command.PutBytes(24, in + done, chunk);
            if (!Exchange(command, answer, kTimeout600ms)) return false;
        } else {
            const uint32_t first = std::min(chunk, kSlowWritePartBytes);
            command.SetFlags(CMDF_SPLIT_FIRST);
            command.SetLength(kWriteRawPartLength);
            command.PutBytes(24, in + done, first);
            if (!Exchange(command, answer, kTimeout600ms)) return false;
            // The second part carries the rest of the chunk, or the first part again.
            command.SetFlags(CMDF_SPLIT_SECOND);
            if (chunk > kSlowWritePartBytes) command.PutBytes(24, in + done + first, chunk - first);
            if (!Exchange(command, answer, kTimeout600ms)) return false;
        }
        address += chunk;
        done += chunk;
    }
    return true;
}

bool CCamPort::AskRecordedSegment(uint32_t segment, CRspRecord& answer, bool& counts) {
    CCmdRecord command(CMD_GET_RECORDING_SEGMENT);
    command.Put32(8, segment);
    command.Put32(12, 0);
    if (!Exchange(command, answer, kTimeout600ms)) return false;
    // The record of a segment carries its number at answer +16.
    counts = answer.Status() == RSP_OK && answer.Covers(12, kSegmentRecordBytes) && answer.Load32(16) == segment;
    return true;
}

bool CCamPort::ReadRecordedSegmentCount(uint32_t* count) {
    uint32_t counted = 0;
    for (uint32_t segment = 1; segment <= kSegmentCountLimit; ++segment) {
        CRspRecord answer(12 + kSegmentRecordBytes);
        bool counts = false;
        if (!AskRecordedSegment(segment, answer, counts)) break;
        if (counts) ++counted;
    }
    if (count) *count = counted;
    return counted > 0;
}

bool CCamPort::ReadRecordedSegments(uint8_t* records, uint32_t* count) {
    if (records == nullptr || count == nullptr) return false;
    const uint32_t last = std::min(*count, kSegmentReadLimit);
    uint32_t copied = 0;
    for (uint32_t segment = 1; segment <= last; ++segment) {
        CRspRecord answer(12 + kSegmentRecordBytes);
        bool counts = false;
        if (!AskRecordedSegment(segment, answer, counts)) break;
        if (!counts) continue;
        memcpy(records + copied * kSegmentRecordBytes, answer.Bytes() + 12, kSegmentRecordBytes);
        ++copied;
    }
    *count = copied;
    return copied > 0;
}

bool CCamPort::ConfigureSteps(void* program) {
    if (program == nullptr) return false;
    auto* block = static_cast<uint8_t*>(program);
    auto stepAt = [&](int step) { return block + kStepsOffset + step * kStepBytes; };

    const uint32_t callerFlags = LoadLE32(block + 4);
    CCmdRecord first(CMD_SSD_STEPS_CONFIGURATION);
    first.PutBytes(8, block, kProgramHeadBytes);

    // Older firmware and programs that need no chunking: one command.
    const bool readBack = (callerFlags & kStepsReadBack) != 0;
    const bool countValid = (callerFlags & kStepsCountValid) != 0;
    if (m_Id.m_nFwVersion <= 161 || (!readBack && !countValid)) {
        if (m_Id.m_bSlowLink) first.SetFlags(CMDF_SPLIT_FIRST);
        CRspRecord answer(m_Id.m_bSlowLink ? 1448 : kStepsAnswerBytes);
        if (!Exchange(first, answer, kTimeout1600ms)) return false;
        if (m_Id.m_nFwVersion <= 161 && readBack) answer.CopyOut(8, block, kProgramHeadBytes);
        return true;
    }

    uint32_t count = countValid ? StepCount(callerFlags) : 0;
    const uint32_t markers = countValid ? (callerFlags & kStepsEndMarkers) : 0;
    if (count > static_cast<uint32_t>(kStepsPerChunk)) first.Put32(12, callerFlags & ~kStepsFirstMarker);
    const uint32_t keptFlags = first.Get32(12) & kStepsFlagKeep;

    // Sends one chunk of 20 steps from `command` (whose steps are already in
    // place) and copies the answered steps back to the block when asked.
    auto sendChunk = [&](CCmdRecord& command, int firstStep, CRspRecord* head) -> bool {
        if (!m_Id.m_bSlowLink) {
            CRspRecord answer(kStepsAnswerBytes);
            if (!Exchange(command, answer, kTimeout1600ms)) return false;
            if (readBack) answer.CopyOut(16, stepAt(firstStep), kStepsPerChunk * kStepBytes);
            if (head) *head = answer;
            return true;
        }
        CCmdRecord part(CMD_SSD_STEPS_CONFIGURATION, kStepsPartLength, CMDF_SPLIT_FIRST);
        part.PutBytes(8, command.Bytes() + 8, 8 + kStepsPerPart * kStepBytes);
        CRspRecord answer(kStepsPartLength);
        if (!Exchange(part, answer, kTimeout1600ms)) return false;
        if (readBack) answer.CopyOut(16, stepAt(firstStep), kStepsPerPart * kStepBytes);
        if (head) *head = answer;
        part.SetFlags(CMDF_SPLIT_SECOND);
        if (countValid)
            part.PutBytes(16, command.Bytes() + 16 + kStepsPerPart * kStepBytes, kStepsPerPart * kStepBytes);
        CRspRecord second(kStepsPartLength);
        if (!Exchange(part, second, kTimeout1600ms)) return false;
        if (readBack) second.CopyOut(16, stepAt(firstStep + kStepsPerPart), kStepsPerPart * kStepBytes);
        return true;
    };

    CRspRecord head(kStepsAnswerBytes);
    if (!sendChunk(first, 0, &head)) return false;
    if (readBack && head.Covers(8, 8)) {
        memcpy(block, head.Bytes() + 8, 8);
        count = StepCount(head.Load32(12));
    }

    // Later chunks reuse the command: without a valid count the previous steps stay in it.
    CCmdRecord& command = first;
    for (int chunk = 1; chunk <= 2; ++chunk) {
        if (count <= static_cast<uint32_t>(kStepsPerChunk * chunk)) return true;
        const int firstStep = kStepsPerChunk * chunk;
        const bool last = count <= static_cast<uint32_t>(kStepsPerChunk * (chunk + 1)) || chunk == 2;
        command.Put32(12, keptFlags | static_cast<uint32_t>(firstStep) | (last ? markers : 0));
        if (countValid) command.PutBytes(16, stepAt(firstStep), kStepsPerChunk * kStepBytes);
        if (!sendChunk(command, firstStep, nullptr)) return false;
    }
    return true;
}
