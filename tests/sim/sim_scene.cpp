#include "tests/sim/sim_scene.h"

#include <algorithm>
#include <span>

#include "tests/sim/sim_camera_profiles.h"
#include "tests/support/frame_packers.h"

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
    if (count == 0) return;
    // Made as the camera lays them, whole packets at a time (back to back, a
    // packet is kPacketBytes of the samples), from whole groups of 8 samples,
    // which fill whole bytes.
    const uint64_t carried = packetPayload != 0 ? packetPayload : kPacketBytes;
    const uint64_t firstPacket = from / kPacketBytes, endPacket = (from + count - 1) / kPacketBytes + 1;
    const uint64_t packedFrom = firstPacket * carried, packedTo = std::min(endPacket * carried, PackedBytes());
    if (packedFrom >= packedTo) return;  // past the samples: zeros
    const uint64_t firstSample = packedFrom * 8 / bits / 8 * 8;
    const uint64_t endSample = std::min(uint64_t{width} * height, (packedTo * 8 + bits - 1) / bits);
    std::vector<uint16_t> samples;
    samples.reserve(static_cast<size_t>(endSample - firstSample));
    for (uint64_t k = firstSample; k < endSample; ++k)
        samples.push_back(Sample(static_cast<uint32_t>(k / width), static_cast<uint32_t>(k % width), level, frame));
    const std::vector<uint8_t> packed = qvtest::PackSamples(samples, static_cast<int>(bits));
    // The packed bytes of those packets, and the packets laid from the first on.
    const std::span<const uint8_t> carriedBytes = std::span(packed).subspan(
        static_cast<size_t>(packedFrom - firstSample * bits / 8), static_cast<size_t>(packedTo - packedFrom));
    const std::vector<uint8_t> laid = PPackets(carriedBytes, packetPayload);
    const size_t skip = static_cast<size_t>(from - firstPacket * kPacketBytes);
    std::copy_n(laid.begin() + static_cast<ptrdiff_t>(skip), std::min(count, laid.size() - skip), out);
}

}  // namespace qvsim
