// Legend: p a frame's component buffers and w their bit widths; N the
// components packed together; i the pixel being packed.
#include "calibration/frame_packing.h"

#include <algorithm>
#include <array>
#include <utility>

#include "calibration/bit_fields.h"
#include "platform/byte_order.h"

namespace {

constexpr size_t kComponents = 7;
// Bytes per pixel of a parameter frame in the unpacked output (16-bit words).
constexpr uint64_t kParameterOutputBytes = 2;

// One component as the stream order sees it: its buffer, its width and whether
// it is a parameter.
struct Component {
    uint8_t* buffer;
    uint32_t width;
    bool parameter;
};

std::array<Component, kComponents> InStreamOrder(const CAL_FRM_PTRS& p, const CAL_BIT_WIDTH& w) {
    const uint32_t bkg = std::min(w.nBkg, kMaxFieldBits);
    const uint32_t ref = std::min(w.nRef, kMaxFieldBits);
    const uint32_t par = std::min(w.nPar, kMaxFieldBits);
    return {{{p.pBkg, bkg, false},
             {p.apRef[0], ref, false},
             {p.apRef[1], ref, false},
             {p.apPar[0], par, true},
             {p.apPar[1], par, true},
             {p.apPar[2], par, true},
             {p.apPar[3], par, true}}};
}

size_t BytesOfBits(uint64_t bits) { return static_cast<size_t>((bits + 7) / 8); }

// One present component of PackFrame: read from its buffer, written to the stream.
struct PackLane {
    BitStreamReader source;
    uint32_t sourceWidth = 0;
    uint32_t streamWidth = 0;
};

// Where a source is 16 bits wide (samples as they are held in memory), the
// value of pixel i is simply its i-th little-endian word.
constexpr uint32_t kWordSourceBits = 16;

// The pixel loop for a number of present components known when compiling, so
// that the lanes live in registers rather than behind the stream's stores.
template <size_t N, bool WordSources>
size_t PackLanes(uint8_t* stream, const std::array<PackLane, kComponents>& lanes, uint32_t pixels) {
    std::array<PackLane, N> lane;
    std::copy_n(lanes.begin(), N, lane.begin());
    std::array<const uint8_t*, N> word{};
    for (size_t c = 0; c < N; ++c) word[c] = lane[c].source.Base();
    BitStreamWriter out(stream);
    for (uint32_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < N; ++c) {
            const uint32_t value =
                WordSources ? LoadLE16(word[c] + size_t{2} * i) : lane[c].source.Get(lane[c].sourceWidth);
            out.Put(value, lane[c].streamWidth);
        }
    return out.Finish();
}

// PackLanes for each count of present components, 0 to 7.
using PackLoop = size_t (*)(uint8_t*, const std::array<PackLane, kComponents>&, uint32_t);
template <bool WordSources, size_t... N>
constexpr std::array<PackLoop, sizeof...(N)> PackLoops(std::index_sequence<N...>) {
    return {PackLanes<N, WordSources>...};
}
constexpr auto kPackWordSources = PackLoops<true>(std::make_index_sequence<kComponents + 1>());
constexpr auto kPackAnySources = PackLoops<false>(std::make_index_sequence<kComponents + 1>());

}  // namespace

uint32_t PackFrame(uint8_t* stream, const CAL_FRM_PTRS* sources, uint32_t pixels, const CAL_BIT_WIDTH* streamWidths,
                   const CAL_BIT_WIDTH* sourceWidths) {
    const auto to = InStreamOrder(*sources, *streamWidths);
    const auto from = InStreamOrder(*sources, *sourceWidths);

    std::array<PackLane, kComponents> lanes{};
    size_t present = 0;
    bool wordSources = true;
    for (size_t c = 0; c < kComponents; ++c) {
        if (to[c].buffer == nullptr) continue;
        const size_t sourceBytes = BytesOfBits(uint64_t{from[c].width} * pixels);
        lanes[present++] = {BitStreamReader(from[c].buffer, sourceBytes), from[c].width, to[c].width};
        wordSources = wordSources && from[c].width == kWordSourceBits;
    }
    const size_t bits = (wordSources ? kPackWordSources : kPackAnySources)[present](stream, lanes, pixels);
    return static_cast<uint32_t>(BytesOfBits(bits));
}

namespace {

// One present component of UnpackFrame: its fields written to its output.
struct UnpackLane {
    BitStreamWriter output;
    uint32_t width = 0;
};

template <size_t N>
size_t UnpackLanes(const uint8_t* stream, size_t streamBytes, std::array<UnpackLane, kComponents>& lanes,
                   uint32_t pixels) {
    std::array<UnpackLane, N> lane;
    std::copy_n(lanes.begin(), N, lane.begin());
    uint64_t bitsPerPixel = 0;
    for (size_t c = 0; c < N; ++c) bitsPerPixel += lane[c].width;

    // Pixels whose fields all lie eight bytes or more before the end of the
    // stream are read without a bound check.
    const uint64_t checked = streamBytes >= 8 && bitsPerPixel > 0 ? (streamBytes - 8) * 8 / bitsPerPixel : 0;
    const uint32_t unchecked = static_cast<uint32_t>(std::min<uint64_t>(pixels, checked));
    BitStreamReader in(stream, streamBytes);
    uint32_t i = 0;
    for (; i < unchecked; ++i)
        for (size_t c = 0; c < N; ++c) lane[c].output.Put(in.GetWithinStream(lane[c].width), lane[c].width);
    for (; i < pixels; ++i)
        for (size_t c = 0; c < N; ++c) lane[c].output.Put(in.Get(lane[c].width), lane[c].width);
    for (size_t c = 0; c < N; ++c) lane[c].output.Finish();
    return in.Position();
}

// UnpackLanes for each count of present components, 0 to 7.
using UnpackLoop = size_t (*)(const uint8_t*, size_t, std::array<UnpackLane, kComponents>&, uint32_t);
template <size_t... N>
constexpr std::array<UnpackLoop, sizeof...(N)> UnpackLoops(std::index_sequence<N...>) {
    return {UnpackLanes<N>...};
}
constexpr auto kUnpackLoops = UnpackLoops(std::make_index_sequence<kComponents + 1>());

}  // namespace

uint32_t UnpackFrame(const uint8_t* stream, const CAL_FRM_PTRS* outputs, uint32_t pixels, const CAL_BIT_WIDTH* widths,
                     const CAL_BIT_WIDTH*, uint32_t frame) {
    const auto to = InStreamOrder(*outputs, *widths);

    uint64_t frameBits = 0;
    for (const Component& c : to)
        if (c.buffer != nullptr) frameBits += c.width;
    frameBits *= pixels;

    std::array<UnpackLane, kComponents> lanes{};
    size_t present = 0;
    for (const Component& c : to) {
        if (c.buffer == nullptr) continue;
        // The frames of a component lie one after another in its buffer.
        const uint64_t frameOffset =
            c.parameter ? uint64_t{pixels} * kParameterOutputBytes * frame : uint64_t{pixels} * c.width * frame / 8;
        lanes[present++] = {BitStreamWriter(c.buffer + frameOffset), c.width};
    }
    const size_t bits = kUnpackLoops[present](stream, BytesOfBits(frameBits), lanes, pixels);
    return static_cast<uint32_t>(BytesOfBits(bits));
}
