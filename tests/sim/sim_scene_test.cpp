// The scene a simulated camera records for the calibration tests: its law by
// hand-computed samples, its layout in camera memory, and recordings that take
// the exposure and gain of their start; the camera's silence on request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/sim/sim_camera.h"
#include "tests/sim/sim_scene.h"
#include "tests/support/frame_packers.h"

namespace {

using qvsim::CSimCamera;
using qvsim::SimScene;

TEST(SimScene, SamplesFollowTheLawByHand) {
    SimScene scene{.width = 8, .height = 4, .bits = 10, .light = 324};
    // light x steps x (gain + 1) / 65536: 324 x 81000 / 65536 = 400.4, twice that at gain 1.
    EXPECT_EQ(scene.Level(81000, 0), 400u);
    EXPECT_EQ(scene.Level(81000, 1), 800u);
    EXPECT_EQ(SimScene{}.Level(81000, 3), 0u);  // the lens capped
    // Dark(0, 0) = 40, Flat(0, 0) = 192; Dark(1, 2) = 40 + 13 = 53, Flat(1, 2) = 192 + 27 = 219.
    EXPECT_EQ(scene.Sample(0, 0, 0), 40);
    EXPECT_EQ(scene.Sample(0, 0, 256), 40 + 192);
    EXPECT_EQ(scene.Sample(1, 2, 512), 53 + 438);
    EXPECT_EQ(scene.Sample(1, 2, 100), 53 + 219 * 100 / 256);
    EXPECT_EQ(scene.Sample(1, 2, 100000), 1023);  // clamped to 10 bits
    // Noise changes from frame to frame, within its amplitude.
    scene.noise = 3;
    bool differ = false;
    for (uint32_t c = 0; c < 8; ++c) {
        const int a = scene.Sample(3, c, 300, 0), b = scene.Sample(3, c, 300, 1);
        const int plain = SimScene{}.Sample(3, c, 300);
        EXPECT_LE(std::abs(a - plain), 3);
        EXPECT_LE(std::abs(b - plain), 3);
        differ = differ || a != b;
    }
    EXPECT_TRUE(differ);
}

TEST(SimScene, FramesLieBackToBackOrInPackets) {
    // 128 x 64 samples of 10 bits are 10240 bytes: in packets of 1260, nine
    // packets of 1280 bytes, the last carrying 160.
    const SimScene packets{.width = 128, .height = 64, .bits = 10, .packetPayload = 1260};
    const std::vector<uint16_t> samples = packets.Samples(300);
    const std::vector<uint8_t> packed = qvtest::PackSamples(samples, 10);
    ASSERT_EQ(packed.size(), 10240u);
    EXPECT_EQ(packets.LaidBytes(), 9u * 1280);
    const std::vector<uint8_t> laid = packets.FrameBytes(300);
    ASSERT_EQ(laid.size(), 9u * 1280);
    for (size_t i = 0; i < laid.size(); ++i) {
        const size_t packet = i / 1280, within = i % 1280, from = packet * 1260 + within;
        const uint8_t want = within < 1260 && from < packed.size() ? packed[from] : 0;
        ASSERT_EQ(laid[i], want) << "byte " << i;
    }
    // Back to back, padded to the stride.
    const SimScene plain{.width = 128, .height = 64, .bits = 10, .frameStride = 12288};
    const std::vector<uint8_t> back = plain.FrameBytes(300);
    ASSERT_EQ(back.size(), 12288u);
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), back.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + 10240, back.end(), [](uint8_t b) { return b == 0; }));

    // Any run of a frame's bytes, made alone, is those bytes of the whole
    // frame: from inside a sample, across a packet's tail, past the samples.
    const SimScene noisy{.width = 101, .height = 17, .bits = 12, .packetPayload = 1260, .noise = 3};
    // 9-bit samples back to back: a later part begins inside a sample.
    const SimScene nine{.width = 101, .height = 17, .bits = 9, .noise = 3};
    struct Run {
        const SimScene& scene;
        uint64_t from;
        size_t count;
    };
    const Run runs[] = {{packets, 0, 1},     {packets, 1, 1279}, {packets, 1259, 30}, {packets, 10000, 1520},
                        {plain, 3, 10240},   {plain, 10235, 50}, {noisy, 5, 1300},    {noisy, 1270, 10},
                        {noisy, 2500, 1340}, {nine, 1300, 600},  {nine, 1281, 1}};
    for (const Run& r : runs) {
        const std::vector<uint8_t> whole = r.scene.FrameBytes(300, 2);
        ASSERT_LE(r.from + r.count, whole.size());
        std::vector<uint8_t> part(r.count, 0xEE);
        r.scene.FrameRange(300, 2, r.from, r.count, part.data());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + static_cast<ptrdiff_t>(r.from)))
            << r.count << " bytes from " << r.from;
    }
}

// Commands as the host sends them: code at 3, length at 4, words from 8.
std::vector<uint8_t> Command(uint8_t code, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> c(8 + 4 * words.size(), 0);
    c[3] = code;
    c[4] = static_cast<uint8_t>(c.size());
    size_t at = 8;
    for (uint32_t w : words) {
        qvsim::PutLE32(c, at, w);
        at += 4;
    }
    return c;
}
constexpr uint8_t kStartGrab = 0x0B, kGetStatus = 0x0E;
constexpr uint32_t kGain = 0, kExposure = 1;

TEST(SimScene, EachRecordingTakesTheExposureAndGainOfItsStart) {
    CSimCamera camera;
    const SimScene scene{.width = 64, .height = 16, .bits = 10, .frameStride = 2048, .light = 1000};
    camera.SetScene(scene);
    camera.triggerAtStart = true;
    camera.framesPerStatus = 4;
    camera.parameters[kExposure] = 6553;  // 1000 x 6553 / 65536 = 99.99: level 99
    camera.parameters[kGain] = 1;         // twice that: 199

    ASSERT_EQ(camera.Answer(Command(kStartGrab, {0, 0, 8, 0, 0})).size(), 1u);
    // Triggered at once: eight frames pass in two status reads, then the camera is idle.
    for (int read = 0; read < 2; ++read) {
        const auto status = camera.Answer(Command(kGetStatus, {}));
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(qvsim::GetLE16(status[0], 8) & 1, read == 0 ? 1 : 0) << "status read " << read;
    }
    const auto recordings = camera.SceneRecordings();
    ASSERT_EQ(recordings.size(), 1u);
    EXPECT_EQ(recordings[0].frames, 8u);
    EXPECT_EQ(recordings[0].exposureSteps, 6553u);
    EXPECT_EQ(recordings[0].gain, 1u);
    EXPECT_EQ(recordings[0].level, 199u);

    // Every frame of the recording is the scene at that level; past them the memory's own pattern.
    const std::vector<uint8_t> frame = scene.FrameBytes(199);
    for (uint64_t f = 0; f < 8; ++f)
        for (uint64_t i = 0; i < frame.size(); ++i)
            ASSERT_EQ(camera.MemoryByte(CSimCamera::kImageMemory, f * 2048 + i), frame[i]) << "frame " << f;
    EXPECT_EQ(camera.MemoryByte(CSimCamera::kImageMemory, 8 * 2048),
              CSimCamera::PatternByte(CSimCamera::kImageMemory, 8 * 2048));

    // The next recording, at gain 0, replaces the frames.
    camera.parameters[kGain] = 0;
    camera.Answer(Command(kStartGrab, {0, 0, 2, 0, 0}));
    EXPECT_EQ(camera.SceneRecordings().back().level, 99u);
    const std::vector<uint8_t> darker = scene.FrameBytes(99);
    for (uint64_t i = 0; i < darker.size(); ++i)
        ASSERT_EQ(camera.MemoryByte(CSimCamera::kImageMemory, 2048 + i), darker[i]);
}

TEST(SimCamera, WithoutTriggerAtStartARecordingWaitsForTheTrigger) {
    CSimCamera camera;
    camera.framesPerStatus = 64;
    camera.Answer(Command(kStartGrab, {0, 0, 8, 0, 0}));
    for (int read = 0; read < 3; ++read) EXPECT_EQ(qvsim::GetLE16(camera.Answer(Command(kGetStatus, {}))[0], 8) & 1, 1);
}

TEST(SimCamera, ASilencedCameraAnswersNothingUntilItsScriptIsCleared) {
    CSimCamera camera;
    camera.Silence();
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(camera.Answer(Command(kGetStatus, {})).empty());
    camera.ClearScript();
    EXPECT_EQ(camera.Answer(Command(kGetStatus, {})).size(), 1u);
}

}  // namespace
