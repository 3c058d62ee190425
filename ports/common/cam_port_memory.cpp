// Transfers larger than one datagram: camera memory in chunks, the recorded
// segment table, and the acquisition-step program.
#include <algorithm>
#include <cstring>

#include "ports/common/cam_port.h"

using namespace qvport;

namespace {

// Read RAW Memory Block and Write RAW Memory Block: the memory, the chunk's
// 64-bit address in two words, its length; a write carries the chunk's bytes
// after them, a read's answer from its header on.
constexpr size_t kMemoryType = 8;
constexpr size_t kMemoryAddressLow = 12;
constexpr size_t kMemoryAddressHigh = 16;
constexpr size_t kMemoryLength = 20;
constexpr size_t kMemoryWriteData = 24;
constexpr size_t kMemoryAnswerData = 8;

// On the 10/100 link a chunk travels in two short datagrams: a full one back,
// or two halves out.
constexpr uint32_t kSlowWritePartBytes = 1024;

// Get recording Segment: the segment number and a zero word; its answer holds
// the segment's 1024-byte record from +12, the record's own number at +16.
constexpr size_t kSegmentNumber = 8;
constexpr size_t kSegmentReserved = 12;
constexpr size_t kSegmentAnswerRecord = 12;
constexpr size_t kSegmentAnswerNumber = 16;
constexpr uint32_t kSegmentCountLimit = 63;  // the camera's memory holds at most 63 recordings
constexpr uint32_t kSegmentReadLimit = 64;
constexpr size_t kSegmentRecordBytes = 1024;
constexpr int kSegmentAnswerBytes = static_cast<int>(kSegmentAnswerRecord + kSegmentRecordBytes);

// The step program: u32 magic, u32 flag word, 60 steps of 80 bytes; SSD Steps
// Configuration carries its magic and flag word and a chunk of 20 steps, and
// its answer the same at the same offsets.
constexpr size_t kProgramFlagsAt = 4;  // in the caller's program
constexpr size_t kStepBytes = 80;
constexpr size_t kStepsOffset = 8;
constexpr size_t kStepsProgramHead = 8;  // in the command and the answer: magic, flag word, steps
constexpr size_t kStepsFlagWord = 12;
constexpr size_t kStepsFirstStep = 16;
constexpr size_t kProgramWordsBytes = kStepsFirstStep - kStepsProgramHead;  // magic and flag word
constexpr int kStepsPerChunk = 20;
constexpr int kStepsPerPart = 10;
constexpr int kStepChunks = 3;                                                    // 60 steps
constexpr size_t kProgramHeadBytes = kStepsOffset + kStepsPerChunk * kStepBytes;  // 1608
constexpr int kStepsAnswerBytes = CommandLength(CMD_SSD_STEPS_CONFIGURATION);     // 1616
constexpr uint32_t kStepsReadBack = 0x10000;
constexpr uint32_t kStepsCountValid = 0x20000;
constexpr uint32_t kStepsEndMarkers = 0x40000 | 0x200000;
constexpr uint32_t kStepsFirstMarker = 0x40000;
constexpr uint32_t kStepsFlagKeep = 0x3FF00;  // bits 8-17 of the first command
constexpr int kStepCountShift = 8;            // bits 8-15: the step count
constexpr uint32_t kStepCountMask = 0xFF;
// Firmware up to 161 takes a step program in one command and knows no chunks.
constexpr uint32_t kLastFwWithoutStepChunks = 161;

uint32_t StepCount(uint32_t flags) { return (flags >> kStepCountShift) & kStepCountMask; }

// A memory block command for the chunk at `address`: type, 64-bit address, length.
CCmdRecord MemoryCommand(uint8_t code, QV_MEM_TYPE type, uint64_t address, uint32_t chunk) {
    CCmdRecord command(code);
    command.Put32(kMemoryType, type);
    command.Put32(kMemoryAddressLow, static_cast<uint32_t>(address));
    command.Put32(kMemoryAddressHigh, static_cast<uint32_t>(address >> 32));
    command.Put32(kMemoryLength, chunk);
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
            CRspRecord answer(kMemoryAnswerData + kMemoryChunkBytes);
            if (!Exchange(command, answer, kTimeout600ms) || !answer.Covers(kMemoryAnswerData, chunk)) return false;
            memcpy(out + done, answer.Bytes() + kMemoryAnswerData, chunk);
        } else {
            const uint32_t first = std::min(chunk, kSlowLinkAnswerData);
            const uint32_t second = chunk - first;
            command.SetFlags(CMDF_SPLIT_FIRST);
            CRspRecord firstAnswer(kMemoryAnswerData + kSlowLinkAnswerData);
            if (!Exchange(command, firstAnswer, kTimeout600ms) || !firstAnswer.Covers(kMemoryAnswerData, first))
                return false;
            memcpy(out + done, firstAnswer.Bytes() + kMemoryAnswerData, first);
            command.SetFlags(CMDF_SPLIT_SECOND);
            CRspRecord secondAnswer(kMemoryAnswerData + kMemoryChunkBytes - kSlowLinkAnswerData);
            if (!Exchange(command, secondAnswer, kTimeout600ms) || !secondAnswer.Covers(kMemoryAnswerData, second))
                return false;
            memcpy(out + done + first, secondAnswer.Bytes() + kMemoryAnswerData, second);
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
        CRspRecord answer(kHeaderBytes);
        if (!m_Id.m_bSlowLink) {
            command.PutBytes(kMemoryWriteData, in + done, chunk);
            if (!Exchange(command, answer, kTimeout600ms)) return false;
        } else {
            const uint32_t first = std::min(chunk, kSlowWritePartBytes);
            command.SetFlags(CMDF_SPLIT_FIRST);
            command.SetLength(kWriteRawPartLength);
            command.PutBytes(kMemoryWriteData, in + done, first);
            if (!Exchange(command, answer, kTimeout600ms)) return false;
            // The second part carries the rest of the chunk, or the first part again.
            command.SetFlags(CMDF_SPLIT_SECOND);
            if (chunk > kSlowWritePartBytes) command.PutBytes(kMemoryWriteData, in + done + first, chunk - first);
            if (!Exchange(command, answer, kTimeout600ms)) return false;
        }
        address += chunk;
        done += chunk;
    }
    return true;
}

bool CCamPort::AskRecordedSegment(uint32_t segment, CRspRecord& answer, bool& counts) {
    CCmdRecord command(CMD_GET_RECORDING_SEGMENT);
    command.Put32(kSegmentNumber, segment);
    command.Put32(kSegmentReserved, 0);
    if (!Exchange(command, answer, kTimeout600ms)) return false;
    counts = answer.Status() == RSP_OK && answer.Covers(kSegmentAnswerRecord, kSegmentRecordBytes) &&
             answer.Load32(kSegmentAnswerNumber) == segment;
    return true;
}

bool CCamPort::ReadRecordedSegmentCount(uint32_t* count) {
    uint32_t counted = 0;
    for (uint32_t segment = 1; segment <= kSegmentCountLimit; ++segment) {
        CRspRecord answer(kSegmentAnswerBytes);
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
        CRspRecord answer(kSegmentAnswerBytes);
        bool counts = false;
        if (!AskRecordedSegment(segment, answer, counts)) break;
        if (!counts) continue;
        memcpy(records + copied * kSegmentRecordBytes, answer.Bytes() + kSegmentAnswerRecord, kSegmentRecordBytes);
        ++copied;
    }
    *count = copied;
    return copied > 0;
}

bool CCamPort::ConfigureSteps(void* program) {
    if (program == nullptr) return false;
    auto* block = static_cast<uint8_t*>(program);
    auto stepAt = [&](int step) { return block + kStepsOffset + step * kStepBytes; };

    const uint32_t callerFlags = LoadLE32(block + kProgramFlagsAt);
    CCmdRecord first(CMD_SSD_STEPS_CONFIGURATION);
    first.PutBytes(kStepsProgramHead, block, kProgramHeadBytes);

    // Older firmware and programs that need no chunking: one command.
    const bool readBack = (callerFlags & kStepsReadBack) != 0;
    const bool countValid = (callerFlags & kStepsCountValid) != 0;
    const bool chunkless = m_Id.m_nFwVersion <= kLastFwWithoutStepChunks;
    if (chunkless || (!readBack && !countValid)) {
        if (m_Id.m_bSlowLink) first.SetFlags(CMDF_SPLIT_FIRST);
        CRspRecord answer(m_Id.m_bSlowLink ? kSlowLinkDatagramBytes : kStepsAnswerBytes);
        if (!Exchange(first, answer, kTimeout1600ms)) return false;
        if (chunkless && readBack) answer.CopyOut(kStepsProgramHead, block, kProgramHeadBytes);
        return true;
    }

    uint32_t count = countValid ? StepCount(callerFlags) : 0;
    const uint32_t markers = countValid ? (callerFlags & kStepsEndMarkers) : 0;
    if (count > static_cast<uint32_t>(kStepsPerChunk)) first.Put32(kStepsFlagWord, callerFlags & ~kStepsFirstMarker);
    const uint32_t keptFlags = first.Get32(kStepsFlagWord) & kStepsFlagKeep;

    // Sends one chunk of 20 steps from `command` (whose steps are already in
    // place) and copies the answered steps back to the block when asked.
    auto sendChunk = [&](CCmdRecord& command, int firstStep, CRspRecord* head) -> bool {
        if (!m_Id.m_bSlowLink) {
            CRspRecord answer(kStepsAnswerBytes);
            if (!Exchange(command, answer, kTimeout1600ms)) return false;
            if (readBack) answer.CopyOut(kStepsFirstStep, stepAt(firstStep), kStepsPerChunk * kStepBytes);
            if (head) *head = answer;
            return true;
        }
        CCmdRecord part(CMD_SSD_STEPS_CONFIGURATION, kStepsPartLength, CMDF_SPLIT_FIRST);
        part.PutBytes(kStepsProgramHead, command.Bytes() + kStepsProgramHead,
                      kProgramWordsBytes + kStepsPerPart * kStepBytes);
        CRspRecord answer(kStepsPartLength);
        if (!Exchange(part, answer, kTimeout1600ms)) return false;
        if (readBack) answer.CopyOut(kStepsFirstStep, stepAt(firstStep), kStepsPerPart * kStepBytes);
        if (head) *head = answer;
        part.SetFlags(CMDF_SPLIT_SECOND);
        if (countValid)
            part.PutBytes(kStepsFirstStep, command.Bytes() + kStepsFirstStep + kStepsPerPart * kStepBytes,
                          kStepsPerPart * kStepBytes);
        CRspRecord second(kStepsPartLength);
        if (!Exchange(part, second, kTimeout1600ms)) return false;
        if (readBack) second.CopyOut(kStepsFirstStep, stepAt(firstStep + kStepsPerPart), kStepsPerPart * kStepBytes);
        return true;
    };

    CRspRecord head(kStepsAnswerBytes);
    if (!sendChunk(first, 0, &head)) return false;
    if (readBack && head.Covers(kStepsProgramHead, kProgramWordsBytes)) {
        memcpy(block, head.Bytes() + kStepsProgramHead, kProgramWordsBytes);
        count = StepCount(head.Load32(kStepsFlagWord));
    }

    // Later chunks reuse the command: without a valid count the previous steps stay in it.
    CCmdRecord& command = first;
    for (int chunk = 1; chunk < kStepChunks; ++chunk) {
        if (count <= static_cast<uint32_t>(kStepsPerChunk * chunk)) return true;
        const int firstStep = kStepsPerChunk * chunk;
        const bool last = count <= static_cast<uint32_t>(kStepsPerChunk * (chunk + 1)) || chunk == kStepChunks - 1;
        command.Put32(kStepsFlagWord, keptFlags | static_cast<uint32_t>(firstStep) | (last ? markers : 0));
        if (countValid) command.PutBytes(kStepsFirstStep, stepAt(firstStep), kStepsPerChunk * kStepBytes);
        if (!sendChunk(command, firstStep, nullptr)) return false;
    }
    return true;
}
