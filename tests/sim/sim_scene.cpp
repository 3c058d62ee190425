#include "tests/sim/sim_scene.h"

#include <algorithm>

namespace qvsim {

uint16_t SimScene::Sample(uint32_t row, uint32_t column, uint32_t level, uint32_t frame) const {
    int64_t value = Dark(row, column) + int64_t{Flat(row, column)} * level / kFlatUnit;
    if (noise != 0) {
        // A hash of the frame and the place: the same noise in every run.
        uint32_t h = (frame + 1) * 2654435761u ^ (row * 40503u + column * 9973u);
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        value += static_cast<int64_t>(h % (2 * noise + 1)) - noise;
    }
    const int64_t top = (int64_t{1} << bits) - 1;
    return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, top));
}

std::vector<uint16_t> SimScene::Samples(uint32_t level, uint32_t frame) const {
    std::vector<uint16_t> samples(size_t{width} * height);
    for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < width; ++c) samples[size_t{r} * width + c] = Sample(r, c, level, frame);
    return samples;
}

uint64_t SimScene::LaidBytes() const {
    if (packetPayload == 0) return PackedBytes();
    return (PackedBytes() + packetPayload - 1) / packetPayload * kPacketBytes;
}

std::vector<uint8_t> SimScene::FrameBytes(uint32_t level, uint32_t frame) const {
    std::vector<uint8_t> bytes(Stride(), 0);
    FrameRange(level, frame, 0, bytes.size(), bytes.data());
    return bytes;
}

void SimScene::FrameRange(uint32_t level, uint32_t frame, uint64_t from, size_t count, uint8_t* out) const {
    std::fill_n(out, count, 0);
    const uint64_t packed = PackedBytes();
    for (size_t done = 0; done < count;) {
        const uint64_t at = from + done;
        uint64_t packedAt = at;
        size_t run = count - done;
        if (packetPayload != 0) {
            // Packets of kPacketBytes, each carrying packetPayload bytes of the
            // samples and then zeros.
            const uint64_t within = at % kPacketBytes;
            if (within >= packetPayload) {
                done += static_cast<size_t>(std::min<uint64_t>(run, kPacketBytes - within));
                continue;
            }
            packedAt = at / kPacketBytes * packetPayload + within;
            run = static_cast<size_t>(std::min<uint64_t>(run, packetPayload - within));
        }
        if (packedAt < packed)
            PackedRange(level, frame, packedAt, static_cast<size_t>(std::min<uint64_t>(run, packed - packedAt)),
                        out + done);
        done += run;
    }
}

void SimScene::PackedRange(uint32_t level, uint32_t frame, uint64_t from, size_t count, uint8_t* out) const {
    // The samples' bits one after another, least significant first: the bytes
    // from `from` on begin inside sample 8 x from / bits.
    const uint64_t samples = uint64_t{width} * height;
    const uint64_t firstBit = 8 * from;
    uint64_t k = firstBit / bits;
    uint32_t skip = static_cast<uint32_t>(firstBit - k * bits);  // bits of sample k before the first byte
    uint64_t held = 0;                                           // bits not yet written, the earliest lowest
    uint32_t heldBits = 0;
    for (size_t written = 0; written < count; ++k) {
        const uint64_t sample =
            k < samples ? Sample(static_cast<uint32_t>(k / width), static_cast<uint32_t>(k % width), level, frame) : 0;
        held |= (sample >> skip) << heldBits;
        heldBits += bits - skip;
        skip = 0;
        for (; heldBits >= 8 && written < count; heldBits -= 8, held >>= 8) out[written++] = static_cast<uint8_t>(held);
    }
}

}  // namespace qvsim
