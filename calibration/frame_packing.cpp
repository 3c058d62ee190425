#include "calibration/frame_packing.h"

#include <algorithm>
#include <array>

#include "calibration/bit_fields.h"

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

}  // namespace

uint32_t PackFrame(uint8_t* stream, const CAL_FRM_PTRS* sources, uint32_t pixels, const CAL_BIT_WIDTH* streamWidths,
                   const CAL_BIT_WIDTH* sourceWidths) {
    const auto to = InStreamOrder(*sources, *streamWidths);
    const auto from = InStreamOrder(*sources, *sourceWidths);

    // The present components, each read in turn from its own buffer.
    struct Lane {
        BitStreamReader source;
        uint32_t sourceWidth;
        uint32_t streamWidth;
    };
    std::array<Lane, kComponents> lanes{};
    size_t present = 0;
    for (size_t c = 0; c < kComponents; ++c) {
        if (to[c].buffer == nullptr) continue;
        const size_t sourceBytes = BytesOfBits(uint64_t{from[c].width} * pixels);
        lanes[present++] = {BitStreamReader(from[c].buffer, sourceBytes), from[c].width, to[c].width};
    }

    BitStreamWriter out(stream);
    for (uint32_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < present; ++c) out.Put(lanes[c].source.Get(lanes[c].sourceWidth), lanes[c].streamWidth);
    return static_cast<uint32_t>(BytesOfBits(out.Finish()));
}

uint32_t UnpackFrame(const uint8_t* stream, const CAL_FRM_PTRS* outputs, uint32_t pixels, const CAL_BIT_WIDTH* widths,
                     const CAL_BIT_WIDTH*, uint32_t frame) {
    const auto to = InStreamOrder(*outputs, *widths);

    uint64_t frameBits = 0;
    for (const Component& c : to)
        if (c.buffer != nullptr) frameBits += c.width;
    frameBits *= pixels;

    struct Lane {
        BitStreamWriter output;
        uint32_t width;
    };
    std::array<Lane, kComponents> lanes{};
    size_t present = 0;
    for (const Component& c : to) {
        if (c.buffer == nullptr) continue;
        // The frames of a component lie one after another in its buffer.
        const uint64_t frameOffset =
            c.parameter ? uint64_t{pixels} * kParameterOutputBytes * frame : uint64_t{pixels} * c.width * frame / 8;
        lanes[present++] = {BitStreamWriter(c.buffer + frameOffset), c.width};
    }

    BitStreamReader in(stream, BytesOfBits(frameBits));
    for (uint32_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < present; ++c) lanes[c].output.Put(in.Get(lanes[c].width), lanes[c].width);
    for (size_t c = 0; c < present; ++c) lanes[c].output.Finish();
    return static_cast<uint32_t>(BytesOfBits(in.Position()));
}
