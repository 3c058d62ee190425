// The simulated camera's images: it answers an image request with the size it
// will send and sends the image as datagrams of the datagram size to the port
// the request names; it sends again the segments a resend asks for. What the
// network does to the datagrams is scripted (StreamRule).
#include <algorithm>
#include <array>
#include <cstring>

#include "tests/sim/sim_camera.h"

namespace qvsim {
namespace {

// Where the camera finds things in the requests (byte offsets, header included).
// The camera's own names, so that a wrong offset in the host does not hide
// behind the same one here.
constexpr size_t kAtPort = 10;
// Offset 16 is the size hint in a live request but the high half of the address in a memory
// request, so the kind must be known before the field is read.
constexpr size_t kAtLiveHint = 16;
constexpr size_t kAtImageAddressLow = 12, kAtImageAddressHigh = 16, kAtMemoryHint = 24;
constexpr size_t kAtRequestFlags = 8;
// Request flag bit 0: a single read, which the camera answers with the frame
// of the single read before it (the first such read with its own).
constexpr uint16_t kSingleRead = 0x1;
constexpr size_t kAtSizeAnswer = 8, kImageAnswerSize = 12;
constexpr size_t kAtResendCount = 8, kAtResendLast = 12, kAtResendIndexes = 16;
constexpr uint32_t kResendMost = 640;

// Both sizes count the trailer, so the image data in a datagram is kSegmentTrailer bytes less.
constexpr uint32_t kDatagramBytes = 1448, kSlowDatagramBytes = 1032;
constexpr uint32_t kDatagramSizeParameter = 70;
constexpr uint32_t kIndexMask = 0x03FFFFFF;
// The marks are the top two bits and the index the low 26. Bits 26 to 29 belong to neither mask.
constexpr uint32_t kMarkMask = 0xC0000000u;
constexpr uint32_t kLiveType = 0x100;  // the pattern of live image n is that of memory type 0x100 + n

// Column checksums: blocks of 1280 bytes, 1260 of data as 63 rows of 20 columns, then the 20 sums.
constexpr uint64_t kBlock = 1280, kBlockData = 1260, kColumns = 20;

// Any value but zero would do for the XOR: the byte is sure to change.
constexpr uint8_t kCorruption = 0x5A;
constexpr uint32_t kMillion = 1000000;

}  // namespace

// Rules apply in the order they were added, and Send counts them down in place.
void CSimCamera::ScriptStream(const StreamRule& rule) {
    std::lock_guard lock(m_mutex);
    m_streamRules.push_back(rule);
}

void CSimCamera::ClearStreamScript() {
    std::lock_guard lock(m_mutex);
    m_streamRules.clear();
}

// The swap empties the list, so each sending is handed out once.
std::vector<CSimCamera::ImageSending> CSimCamera::TakeSendings() {
    std::lock_guard lock(m_mutex);
    std::vector<ImageSending> out;
    out.swap(m_sendings);
    return out;
}

CSimCamera::ImageFrame CSimCamera::LastFrame() const {
    std::lock_guard lock(m_mutex);
    return m_stream.frame;
}

// Lists what the host asked for, including indexes past the end of the image that were never sent.
std::vector<uint32_t> CSimCamera::ResentSegments() const {
    std::lock_guard lock(m_mutex);
    return m_resent;
}

// Takes no lock although it changes state that others read under m_mutex, so it must be called
// with that mutex held. The same goes for TakeResendRequest and Send.
Datagram CSimCamera::StartImage(std::span<const uint8_t> command, bool live) {
    const uint32_t hint = GetLE32(command, live ? kAtLiveHint : kAtMemoryHint);
    ImageSending stream;
    stream.port = GetLE16(command, kAtPort);
    stream.frame.live = live;
    stream.frame.liveFrame = live ? liveFrames++ : 0;
    stream.frame.address =
        live ? 0 : (uint64_t{GetLE32(command, kAtImageAddressHigh)} << 32) | GetLE32(command, kAtImageAddressLow);
    // The address asked for is kept for the next single read: reads of A, B and C are answered
    // with the frames of A, A and B.
    if (!live && (GetLE16(command, kAtRequestFlags) & kSingleRead) != 0) {
        const uint64_t asked = stream.frame.address;
        if (m_singleReadSeen) stream.frame.address = m_lastSingleAddress;
        m_singleReadSeen = true;
        m_lastSingleAddress = asked;
    }
    stream.frame.bytes = imageBytes != 0 ? imageBytes : hint;
    stream.frame.checksums = columnChecksums;
    // The first that applies wins: the test's own size, the parameter the host has set, then the
    // default for the link.
    const auto set = parameters.find(kDatagramSizeParameter);
    stream.datagramBytes = imageDatagramBytes != 0   ? imageDatagramBytes
                           : set != parameters.end() ? set->second
                           : slowLink                ? kSlowDatagramBytes
                                                     : kDatagramBytes;
    // Must come before Send, which copies m_stream. Indexes gathered for the image before would
    // name segments of the wrong frame, so they go.
    m_stream = stream;
    m_resend.clear();

    Datagram answer = AnswerHeader(command, kImageAnswerSize);
    // A sizeAnswer of zero or more replaces the true size in the answer only; the image sent keeps
    // its own size.
    PutLE32(answer, kAtSizeAnswer, sizeAnswer >= 0 ? static_cast<uint32_t>(sizeAnswer) : stream.frame.bytes);

    std::vector<uint32_t> all;
    // Without room for data there is nothing to divide by. The sending is then empty but still
    // recorded.
    if (stream.datagramBytes > kSegmentTrailer) {
        const uint64_t payload = stream.datagramBytes - kSegmentTrailer;
        // Rounds up: with 1440 bytes of data per datagram, 2880 bytes make 2 segments and 2881
        // make 3.
        const uint64_t segments = (stream.frame.bytes + payload - 1) / payload;
        all.resize(segments);
        for (uint32_t s = 0; s < segments; ++s) all[s] = s;
    }
    Send(all);
    return answer;
}

// A resend may be spread over several requests: the indexes collect in m_resend until one marked
// as the last arrives, and then go out as one sending.
void CSimCamera::TakeResendRequest(std::span<const uint8_t> command) {
    // Bounds the loop whatever count the request states.
    const uint32_t count = std::min(GetLE32(command, kAtResendCount), kResendMost);
    for (uint32_t n = 0; n < count; ++n) {
        const uint16_t segment = GetLE16(command, kAtResendIndexes + 2 * n);
        m_resend.push_back(segment);
        m_resent.push_back(segment);
    }
    if (GetLE32(command, kAtResendLast) == 0) return;
    std::vector<uint32_t> asked;
    // Leaves m_resend empty for the next resend, also when the return below is taken.
    asked.swap(m_resend);
    if (m_stream.datagramBytes <= kSegmentTrailer) return;
    const uint64_t payload = m_stream.datagramBytes - kSegmentTrailer;
    const uint64_t segments = (m_stream.frame.bytes + payload - 1) / payload;
    // Order and repeats are kept. If nothing remains, Send still runs and the empty sending counts
    // for the rules.
    asked.erase(std::remove_if(asked.begin(), asked.end(), [&](uint32_t s) { return s >= segments; }), asked.end());
    Send(asked);
}

// Sends nothing itself: it lists the datagrams of m_stream, lets the script change the list and
// queues it for TakeSendings. The bytes are made later by FillDatagram, so faults within a
// datagram are only noted here.
void CSimCamera::Send(const std::vector<uint32_t>& segments) {
    ImageSending sending = m_stream;
    sending.datagrams.reserve(segments.size());
    for (uint32_t s : segments) sending.datagrams.push_back({s, s, -1, false});
    // Marked before the rules run, so losing or delaying this datagram takes the mark with it. A
    // resend ends with a mark too, on whichever segment was asked for last.
    if (!sending.datagrams.empty()) sending.datagrams.back().word |= kLastMark;

    auto& d = sending.datagrams;
    // Finds the first copy only: after a Duplicate, a later rule on that segment leaves the second
    // copy as it was.
    auto find = [&](uint32_t segment) {
        return std::find_if(d.begin(), d.end(), [&](const StreamDatagram& x) { return x.segment == segment; });
    };
    // By reference, since the counts must last from one sending to the next. With after 1 and
    // sendings 2, the first sending passes and the second and third are hit; a sending counts even
    // if it lacks the rule's segment.
    for (StreamRule& rule : m_streamRules) {
        if (rule.after > 0) {
            --rule.after;
            continue;
        }
        if (rule.sendings <= 0) continue;
        --rule.sendings;
        switch (rule.fault) {
        case StreamFault::Lose:
            // Removes every copy, including those an earlier Duplicate made.
            d.erase(
                std::remove_if(d.begin(), d.end(), [&](const StreamDatagram& x) { return x.segment == rule.segment; }),
                d.end());
            break;
        case StreamFault::Duplicate:
            if (auto at = find(rule.segment); at != d.end()) d.insert(at + 1, *at);
            break;
        case StreamFault::Delay:
            if (auto at = find(rule.segment); at != d.end()) {
                const StreamDatagram moved = *at;
                // Held to the last place: of 5 datagrams, the one at position 3 delayed by 4 goes
                // to 4, which is the end once it has been taken out.
                const size_t to = std::min<size_t>(static_cast<size_t>(at - d.begin()) + rule.value, d.size() - 1);
                d.erase(at);
                d.insert(d.begin() + static_cast<ptrdiff_t>(to), moved);
            }
            break;
        case StreamFault::WrongIndex:
            // Only the word lies; segment stays, so the data is still that of the true segment.
            if (auto at = find(rule.segment); at != d.end())
                at->word = (at->word & kMarkMask) | (rule.value & kIndexMask);
            break;
        case StreamFault::NoLastMark:
            for (auto& x : d) x.word &= ~kMarkMask;
            break;
        case StreamFault::Corrupt:
            if (auto at = find(rule.segment); at != d.end()) at->corruptAt = rule.value;
            break;
        case StreamFault::StopAfter:
            // The check keeps resize from lengthening a short list with blank datagrams.
            if (d.size() > rule.value) d.resize(rule.value);
            break;
        case StreamFault::RandomLoss:
            // The value is in losses per million, so 10000 loses about one in a hundred. The
            // generator's state runs on into later sendings, so a resend gets fresh draws.
            d.erase(std::remove_if(d.begin(), d.end(),
                                   [&](const StreamDatagram&) {
                                       // xorshift64: the same losses in every run
                                       m_random ^= m_random << 13;
                                       m_random ^= m_random >> 7;
                                       m_random ^= m_random << 17;
                                       return m_random % kMillion < rule.value;
                                   }),
                    d.end());
            break;
        case StreamFault::Cut:
            // Cut keeps the front of the datagram and so loses the trailer first, Tail keeps only
            // the end, and ShortData drops data but keeps the trailer.
            if (auto at = find(rule.segment); at != d.end()) at->cutTo = rule.value;
            break;
        case StreamFault::Tail:
            if (auto at = find(rule.segment); at != d.end()) at->tailOnly = rule.value;
            break;
        case StreamFault::ShortData:
            if (auto at = find(rule.segment); at != d.end()) at->dataTo = rule.value;
            break;
        case StreamFault::Stranger:
            // The stranger's copy goes in front, so it is sent before the true datagram.
            if (auto at = find(rule.segment); at != d.end()) {
                StreamDatagram stranger = *at;
                stranger.stranger = true;
                d.insert(at, stranger);
            }
            break;
        }
    }
    m_sendings.push_back(std::move(sending));
}

uint8_t CSimCamera::FrameByte(const ImageFrame& frame, uint64_t offset) const {
    std::lock_guard lock(m_mutex);
    return FrameByteLocked(frame, offset);
}

// Needs m_mutex held. With checksums on, a byte in the last 20 of a block is the sum, modulo 256,
// of its column: offset 1265 adds the data at 5, 25 and so on to 1245.
uint8_t CSimCamera::FrameByteLocked(const ImageFrame& frame, uint64_t offset) const {
    auto data = [&](uint64_t at) {
        if (!frame.live) return ReadMemory(kImageMemory, frame.address + at);
        if (!liveImage.empty()) return at < liveImage.size() ? liveImage[at] : uint8_t{0};
        return PatternByte(kLiveType + frame.liveFrame, at);
    };
    const uint64_t block = offset / kBlock, within = offset % kBlock;
    // A block the frame does not hold whole has no sums: in a frame of 2000 bytes, everything from
    // 1280 on is plain data.
    if (!frame.checksums || within < kBlockData || (block + 1) * kBlock > frame.bytes) return data(offset);
    uint8_t sum = 0;
    for (uint64_t at = block * kBlock + (within - kBlockData); at < block * kBlock + kBlockData; at += kColumns)
        sum = static_cast<uint8_t>(sum + data(at));
    return sum;
}

std::vector<uint8_t> CSimCamera::FrameBytes(const ImageFrame& frame) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint8_t> bytes(frame.bytes);
    for (uint32_t i = 0; i < frame.bytes; ++i) bytes[i] = FrameByteLocked(frame, i);
    return bytes;
}

// Writes a full datagram first and shortens it afterwards, so out must have room for
// datagramBytes. The last segment is filled to the end as well, past the frame's size. Returns the
// length to send.
size_t CSimCamera::FillDatagram(const ImageSending& sending, const StreamDatagram& datagram, uint8_t* out) const {
    const uint32_t payload = sending.datagramBytes - kSegmentTrailer;
    const uint64_t from = uint64_t{datagram.segment} * payload;
    std::lock_guard lock(m_mutex);
    const ImageFrame& frame = sending.frame;
    const bool plain =
        !frame.checksums &&
        (frame.live ? liveImage.empty() : m_written.find(kImageMemory) == m_written.end() && m_sceneRecordings.empty());
    if (plain) {
        // The common case, kept quick: the pattern straight from the address.
        const uint32_t type = frame.live ? kLiveType + frame.liveFrame : kImageMemory;
        const uint64_t base = frame.live ? from : frame.address + from;
        for (uint32_t i = 0; i < payload; ++i) out[i] = PatternByte(type, base + i);
    } else if (!frame.live && SceneBytes(frame.address + from, payload, out)) {
        // A recording of the scene, at once; then the column sums, from the
        // datagram's own bytes where it holds a block's data whole.
        if (frame.checksums) {
            const uint64_t end = from + payload;
            // With 1440 bytes of data, segment 1 covers 1440 to 2880: it holds the sums of block
            // 1, at 2540, but not the start of that block's data, at 1280, which is therefore read
            // separately.
            for (uint64_t block = from / kBlock; block * kBlock < end; ++block) {
                const uint64_t data = block * kBlock, sums = data + kBlockData;
                const uint64_t first = std::max(sums, from), last = std::min(sums + (kBlock - kBlockData), end);
                if (first >= last) continue;
                // The block's data: in the datagram, or else read at once.
                std::array<uint8_t, kBlockData> held;
                const uint8_t* blockData = nullptr;
                if (data >= from && sums <= end)
                    blockData = out + (data - from);
                else if (SceneBytes(frame.address + data, kBlockData, held.data()))
                    blockData = held.data();
                // FrameByteLocked steps in where the block's data could not be had at once or the
                // frame ends within the block.
                const bool whole = blockData != nullptr && (block + 1) * kBlock <= frame.bytes;
                for (uint64_t at = first; at < last; ++at) {
                    if (!whole) {
                        out[at - from] = FrameByteLocked(frame, at);
                        continue;
                    }
                    uint8_t sum = 0;
                    for (uint64_t column = at - sums; column < kBlockData; column += kColumns)
                        sum = static_cast<uint8_t>(sum + blockData[column]);
                    out[at - from] = sum;
                }
            }
        }
    } else {
        for (uint32_t i = 0; i < payload; ++i) out[i] = FrameByteLocked(frame, from + i);
    }
    // After the column sums, so that they no longer fit the changed byte.
    if (datagram.corruptAt >= 0 && datagram.corruptAt < payload) out[datagram.corruptAt] ^= kCorruption;
    // Every data byte is inverted but the trailer is not: a stranger's datagram has a believable
    // index and wrong contents.
    if (datagram.stranger)
        for (uint32_t i = 0; i < payload; ++i) out[i] = static_cast<uint8_t>(~out[i]);
    memset(out + payload, 0, kSegmentTrailer - 4);
    const uint32_t word = datagram.word;
    // The word goes out high byte first, unlike the little-endian fields of the requests.
    out[payload + 4] = static_cast<uint8_t>(word >> 24);
    out[payload + 5] = static_cast<uint8_t>(word >> 16);
    out[payload + 6] = static_cast<uint8_t>(word >> 8);
    out[payload + 7] = static_cast<uint8_t>(word);
    size_t length = sending.datagramBytes;
    if (datagram.dataTo >= 0 && datagram.dataTo < payload) {
        // The trailer closes up behind the shortened data. The two places may overlap, hence
        // memmove.
        memmove(out + datagram.dataTo, out + payload, kSegmentTrailer);
        length = static_cast<size_t>(datagram.dataTo) + kSegmentTrailer;
    }
    // The faults work in this order, each on the length the one before has left.
    if (datagram.cutTo >= 0 && static_cast<size_t>(datagram.cutTo) < length)
        length = static_cast<size_t>(datagram.cutTo);
    if (datagram.tailOnly >= 0 && static_cast<size_t>(datagram.tailOnly) < length) {
        memmove(out, out + length - datagram.tailOnly, static_cast<size_t>(datagram.tailOnly));
        length = static_cast<size_t>(datagram.tailOnly);
    }
    return length;
}

}  // namespace qvsim
