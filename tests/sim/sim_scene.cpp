#include "tests/sim/sim_scene.h"

#include <algorithm>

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
    const std::vector<uint16_t> samples = Samples(level, frame);
    std::vector<uint8_t> bytes = qvtest::PackSamples(samples, static_cast<int>(bits));
    if (packetPayload != 0) bytes = PPackets(bytes, packetPayload);
    bytes.resize(Stride(), 0);
    return bytes;
}

}  // namespace qvsim
