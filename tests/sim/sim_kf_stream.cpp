/*
 * Turns a stored frame into the list of datagrams the simulated camera is to send; the sending
 * itself is left to the caller. CKFFrameStore::Stream logs the request, finds the frame, takes a
 * script and passes them to BuildKFStream. That function builds the datagrams in their regular
 * order, applies the script to their bytes, and then rearranges a list of indexes, so a script's
 * numbers keep meaning the datagrams as built. One non-recursive mutex guards the store's state,
 * so a method holding it must not call another that locks.
 */
#include "tests/sim/sim_kf_stream.h"

#include <algorithm>

#include "tests/sim/sim_jpeg.h"

namespace qvsim {
namespace {

using namespace kfstream;

constexpr uint16_t kLowBits = 0xFFFF;
// The four bytes before a data datagram's trailer are not frame bytes: they
// are filled so that a receiver taking them as frame bytes shows it.
constexpr uint8_t kUnreadFill = 0x5A;
// Frame bytes past the frame, in an oversize datagram.
constexpr uint8_t kPaddingFill = 0xC3;

// The write address is taken after the resize, which may move the buffer.
void AppendBE32(std::vector<uint8_t>& bytes, uint32_t value) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    StoreBE32(bytes.data() + at, value);
}

// The result is 4 + 4 + 1024 + 4 = 1036 bytes. The size word keeps only 16 bits, enough for the
// default 32768.
std::vector<uint8_t> HeaderDatagram(const BorderBlock& borderHost, size_t followingBytes) {
    std::vector<uint8_t> bytes;
    AppendBE32(bytes, static_cast<uint32_t>(followingBytes) & kLowBits);
    // Grows from 4 to 8 bytes, zero-filling the unread word so that the border starts at its
    // offset.
    bytes.resize(kBorderAt, 0);
    const BorderBlock wire = WireBorder(borderHost);
    bytes.insert(bytes.end(), wire.begin(), wire.end());
    AppendBE32(bytes, 0);
    return bytes;
}

// Frame bytes, padding, four fill bytes, trailer: 1000 frame bytes make 1008. A padTo at or below
// count adds nothing and does not shorten the data.
std::vector<uint8_t> DataDatagram(const uint8_t* frameBytes, size_t count, size_t padTo, uint32_t trailer) {
    std::vector<uint8_t> bytes(frameBytes, frameBytes + count);
    if (padTo > count) bytes.resize(padTo, kPaddingFill);
    bytes.resize(bytes.size() + kDataOverhead - kTrailerBytes, kUnreadFill);
    AppendBE32(bytes, trailer);
    return bytes;
}

std::vector<uint8_t> LengthDatagram(uint32_t length) {
    std::vector<uint8_t> bytes;
    AppendBE32(bytes, length);
    AppendBE32(bytes, kLengthMark);
    return bytes;
}

// The datagram cut to `bytes` bytes, its trailer kept at the end when it fits.
void Cut(std::vector<uint8_t>& datagram, size_t bytes) {
    if (bytes >= datagram.size()) return;
    if (bytes < kTrailerBytes) {
        datagram.resize(bytes);
        return;
    }
    // Takes the bytes out of the middle: 1008 cut to 100 loses offsets 96 to 1003, leaving 96
    // leading bytes and the trailer.
    datagram.erase(datagram.begin() + static_cast<std::ptrdiff_t>(bytes - kTrailerBytes),
                   datagram.end() - static_cast<std::ptrdiff_t>(kTrailerBytes));
}

// The place is counted after the datagram has been taken out, and one past the end means the end.
// Moving 0 to place 2 in 0,1,2,3 gives 1,2,0,3. A datagram no longer in the run is ignored.
void MoveTo(std::vector<size_t>& order, size_t datagram, size_t place) {
    const auto at = std::find(order.begin(), order.end(), datagram);
    if (at == order.end()) return;
    order.erase(at);
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(place, order.size())), datagram);
}

}  // namespace

KFFrame MakeKFFrame(uint16_t width, uint16_t height, int components, uint32_t seed, uint16_t restartInterval,
                    uint16_t qualityScale, uint16_t frameNumber) {
    KFFrame frame;
    frame.picture = PatternPicture(width, height, components, seed);
    SimJpeg jpeg = EncodeJpeg(frame.picture.data(), width, height, components, qualityScale, restartInterval);
    frame.jpegScan = std::move(jpeg.scan);
    frame.jpegFile = std::move(jpeg.file);
    // Widened before multiplying, since two 16-bit sizes multiplied as int could overflow.
    frame.raw8.resize(static_cast<size_t>(width) * height);
    // Components are interleaved, so with 3 of them pixel 2 is read from byte 6.
    for (size_t i = 0; i < frame.raw8.size(); ++i) frame.raw8[i] = frame.picture[i * static_cast<size_t>(components)];
    frame.borderHost = HostBorder({.sensorType = components == 3 ? border::kColour : border::kMonochrome,
                                   .frameNumber = frameNumber,
                                   .width = width,
                                   .height = height,
                                   .restartInterval = restartInterval,
                                   .qualityScale = qualityScale});
    return frame;
}

std::vector<KFStreamDatagram> BuildKFStream(const std::vector<uint8_t>& payload, const BorderBlock& borderHost,
                                            size_t payloadPerDatagram, const KFStreamScript& script) {
    // Silence wins over every other field, and a trickle over the rest; neither path looks at the
    // remaining ones.
    if (script.silent) return {};
    if (script.trickle > 0) {
        std::vector<KFStreamDatagram> stream = {{HeaderDatagram(borderHost, 1 + kDataOverhead), false}};
        for (size_t k = 1; k <= script.trickle; ++k) {
            // Payload bytes are reused in a circle: with 3 of them, datagram 4 carries byte 0
            // again. The mask keeps the mark bits clear, so none is the last.
            const uint8_t frameByte = payload.empty() ? 0 : payload[(k - 1) % payload.size()];
            stream.push_back({DataDatagram(&frameByte, 1, 0, static_cast<uint32_t>(k) & kSegmentMask), false});
        }
        return stream;
    }
    // At least 1, as the next line divides by it.
    const size_t per = std::max<size_t>(payloadPerDatagram, 1);
    // Rounded up, so 2500 bytes at 1000 make 3. An empty payload still gets one data datagram,
    // without frame bytes, to carry the last mark.
    const size_t dataCount = std::max<size_t>((payload.size() + per - 1) / per, 1);
    std::vector<std::vector<uint8_t>> built;
    built.push_back(HeaderDatagram(borderHost, per + kDataOverhead));
    uint32_t segment = 0;
    for (size_t k = 1; k <= dataCount; ++k) {
        // Only the number jumps, not the datagram: skipping 3 in a run of four gives 1, 2, 4, 5.
        if (++segment == script.skipSegment && script.skipSegment != 0) ++segment;
        const size_t from = (k - 1) * per;
        const size_t count = std::min(per, payload.size() - std::min(from, payload.size()));
        size_t padTo = 0;
        // Capped at 65507 - 8 = 65499, so that the fill and the trailer still fit in one UDP
        // datagram.
        if (k == script.oversizeAt) padTo = std::min(script.oversizeBytes, kLargestDatagram - kDataOverhead);
        // The last mark goes by position, so it stays on the final data datagram even when a
        // number was skipped.
        const uint32_t trailer = (segment & kSegmentMask) | (k == dataCount ? kLastMark : 0);
        built.push_back(DataDatagram(payload.data() + std::min(from, payload.size()), count, padTo, trailer));
    }
    built.push_back(LengthDatagram(script.lyingLength.value_or(static_cast<uint32_t>(payload.size()))));
    // The default kNone lies past every index and cuts nothing. Cutting before the copies below
    // means a stranger's copy of a cut datagram is cut too.
    if (script.shortAt < built.size()) Cut(built[script.shortAt], script.shortBytes);

    const size_t lengthIndex = dataCount + 1;
    std::vector<size_t> order(built.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Relies on the length datagram still being at the end, so it has to come before the moves.
    if (script.omitLength) order.pop_back();
    if (script.lengthFirst && !script.omitLength) MoveTo(order, lengthIndex, 1);
    if (script.headerAt != 0) MoveTo(order, 0, script.headerAt);
    // Pairs name datagrams as built, not places, and are applied one after another to the order
    // left by the moves. A pair with an omitted datagram is skipped.
    for (const auto& [a, b] : script.swaps) {
        const auto at = std::find(order.begin(), order.end(), a), bt = std::find(order.begin(), order.end(), b);
        if (at != order.end() && bt != order.end()) std::iter_swap(at, bt);
    }
    // Dropped last, so the moves and swaps above count places in the full run.
    std::erase_if(order,
                  [&](size_t i) { return std::find(script.drop.begin(), script.drop.end(), i) != script.drop.end(); });

    std::vector<KFStreamDatagram> stream;
    for (size_t place = 0; place < order.size(); ++place) {
        // Here the place counts in the final order, after drops.
        if (place == script.strangerAt) stream.push_back({built[dataCount], true});
        stream.push_back({built[order[place]], false});
    }
    // Covers a stranger after the last datagram, a place the loop does not reach; a larger number
    // adds none.
    if (script.strangerAt == order.size()) stream.push_back({built[dataCount], true});
    return stream;
}

void CKFFrameStore::SetRecorded(uint32_t absoluteFrame, KFFrame frame) {
    std::lock_guard lock(m_mutex);
    m_recorded[absoluteFrame] = std::move(frame);
}

void CKFFrameStore::SetLive(KFFrame frame) {
    std::lock_guard lock(m_mutex);
    m_live = std::move(frame);
}

// Takes no lock itself: SetRecorded locks for each frame, and the encoding runs outside it. A
// concurrent request may therefore find only some of the frames. The border keeps the low 16 bits
// of the number, so frame 0x10005 says 5.
void CKFFrameStore::FillRecorded(uint32_t first, uint32_t count, uint16_t width, uint16_t height, int components,
                                 uint16_t restartInterval) {
    for (uint32_t n = first; n < first + count; ++n)
        SetRecorded(n, MakeKFFrame(width, height, components, n, restartInterval, 100, static_cast<uint16_t>(n)));
}

// Returns a copy, which stays valid when the stored frame is replaced.
std::optional<KFFrame> CKFFrameStore::Recorded(uint32_t absoluteFrame) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_recorded.find(absoluteFrame);
    if (found == m_recorded.end()) return std::nullopt;
    return found->second;
}

std::optional<KFFrame> CKFFrameStore::Live() const {
    std::lock_guard lock(m_mutex);
    return m_live;
}

void CKFFrameStore::SetPayloadPerDatagram(size_t bytes) {
    std::lock_guard lock(m_mutex);
    m_payload = bytes;
}

void CKFFrameStore::Script(const KFStreamScript& script) {
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(script);
}

void CKFFrameStore::ClearScript() {
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
}

std::vector<KFStreamRequest> CKFFrameStore::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<KFStreamDatagram> CKFFrameStore::Stream(const KFStreamRequest& request, bool raw8) {
    std::lock_guard lock(m_mutex);
    // Logged before the lookup, so requests for frames the store lacks are listed too.
    m_requests.push_back(request);
    // Points into the store and is valid only under the lock, which is why the datagrams are built
    // before it is released.
    const KFFrame* frame = nullptr;
    if (request.live) {
        if (m_live) frame = &*m_live;
    } else if (const auto found = m_recorded.find(request.frame); found != m_recorded.end()) {
        frame = &found->second;
    }
    // Returning before the scripts are looked at keeps a request without a frame from using one
    // up.
    if (frame == nullptr) return {};
    KFStreamScript script;
    // Walks by reference so that the countdown stays in the store. Two scripts of one time each
    // serve the first and second streams, and the third goes unchanged. A negative count is not
    // lowered, so such a script keeps later ones from being reached.
    for (KFStreamScript& candidate : m_scripts) {
        if (candidate.times == 0) continue;
        if (candidate.times > 0) --candidate.times;
        script = candidate;
        break;
    }
    // Live pictures always come JPEG-compressed; downloads in the format set.
    const std::vector<uint8_t>& payload = !request.live && raw8 ? frame->raw8 : frame->jpegScan;
    return BuildKFStream(payload, frame->borderHost, m_payload, script);
}

}  // namespace qvsim
