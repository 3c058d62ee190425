// The temporal noise filter of TR-mini recordings: its weights, how it splits
// the work, which frames its cache loads, and what it does to played frames.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/os_system.h"
#include "ports/raw/tnk_cache.h"
#include "ports/raw/tnk_filter.h"
#include "tests/recordings/player_fixture.h"

namespace qvtest {
namespace {

TEST(TnkWeights, TheValuesOfLevels1And10) {
    struct Case {
        uint32_t level;
        int d;
        int32_t weight;
    };
    const Case cases[] = {
        {1, 0, 10000}, {1, 1, 9753},   {1, 5, 5352},   {1, 10, 820}, {1, 20, 0},
        {10, 1, 9975}, {10, 10, 7788}, {10, 20, 3678}, {10, 50, 19},
    };
    for (const Case& c : cases) {
        TnkWeights weights;
        BuildTnkWeights(c.level * 400, weights);
        // Index 4095 stands for a difference of zero: two 12-bit samples differ by -4095 to 4095,
        // which maps to 0 to 8190, and the weight is the same on either side.
        EXPECT_EQ(weights[4095 + c.d], c.weight) << "level " << c.level << ", d = " << c.d;
        EXPECT_EQ(weights[4095 - c.d], c.weight) << "level " << c.level << ", d = -" << c.d;
    }
}

TEST(TnkSlices, OneWorkerBelow100000SamplesElseOnePerCore) {
    struct Case {
        size_t samples;
        int cores;
        std::vector<TnkRun> runs;
    };
    // A share is rounded down to an even count and the last run takes what is left: 100001 / 3 =
    // 33333, so two runs of 33332 and 100001 - 66664 = 33337 for the third.
    const Case cases[] = {
        {99999, 8, {{0, 99999}}},
        {100000, 1, {{0, 100000}}},
        {100000, 0, {{0, 100000}}},  // a core count that could not be read
        {100000,
         8,
         {{0, 12500},
          {12500, 12500},
          {25000, 12500},
          {37500, 12500},
          {50000, 12500},
          {62500, 12500},
          {75000, 12500},
          {87500, 12500}}},
        {100001, 3, {{0, 33332}, {33332, 33332}, {66664, 33337}}},  // even runs, the rest last
    };
    for (const Case& c : cases) EXPECT_EQ(PlanTnkSlices(c.samples, c.cores), c.runs) << c.samples << ", " << c.cores;
}

// Four frames below and four above, the frame itself left out, each held to 0 and to count - 1. A
// neighbour beyond an end is replaced by the end frame rather than dropped, so the list keeps its
// length and its order.
TEST(TnkNeighbourList, HeldToTheRecording) {
    struct Case {
        uint32_t frame, count;
        TnkNeighbourList list;
    };
    const Case cases[] = {
        {10, 100, {6, 7, 8, 9, 11, 12, 13, 14}},
        {0, 100, {0, 0, 0, 0, 1, 2, 3, 4}},
        {99, 100, {95, 96, 97, 98, 99, 99, 99, 99}},
        {0, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
        {5, 0, {0, 0, 0, 0, 0, 0, 0, 0}},  // no frame count: never below frame 0
    };
    for (const Case& c : cases) EXPECT_EQ(TnkNeighbours(c.frame, c.count), c.list) << c.frame;
}

// PlanTnkSlots writes the new frame numbers into slots, and fill marks the slots to load. The
// frames must be read out here before the next plan takes slots over.
std::set<int32_t> Loaded(const TnkSlotPlan& plan, const TnkSlotFrames& slots) {
    std::set<int32_t> frames;
    for (int s = 0; s < kTnkSlots; ++s)
        if (plan.fill[s]) frames.insert(slots[s]);
    return frames;
}

// Reading F, F + 1 and F + 2 in turn from an empty cache: eight loads, then F
// and F + 5 (F was only the centre before), then F + 6 alone.
TEST(TnkCache, SequentialPlaybackLoadsOneNewFrame) {
    TnkSlotFrames slots;
    // Slots must start out marked empty: 0 is a valid frame number, so zeroed slots would pass for
    // a cached frame 0.
    slots.fill(kTnkEmptySlot);
    const uint32_t F = 20;
    TnkSlotPlan plan = PlanTnkSlots(TnkNeighbours(F, 100), slots);
    EXPECT_EQ(Loaded(plan, slots), (std::set<int32_t>{16, 17, 18, 19, 21, 22, 23, 24}));
    plan = PlanTnkSlots(TnkNeighbours(F + 1, 100), slots);
    // Frame 21 needs 17 to 20 and 22 to 25; the first plan loaded these but for 20, its centre,
    // and 25.
    EXPECT_EQ(Loaded(plan, slots), (std::set<int32_t>{20, 25}));
    plan = PlanTnkSlots(TnkNeighbours(F + 2, 100), slots);
    // Frame 22 needs 18 to 21 and 23 to 26. Frame 21 was loaded by the first plan and was only the
    // centre of the second, so it must have kept its slot while unused. That takes at least nine
    // slots: eight for the second plan's neighbours and one for 21.
    EXPECT_EQ(Loaded(plan, slots), (std::set<int32_t>{26}));
    for (int k = 0; k < kTnkNeighbours; ++k)
        EXPECT_EQ(slots[plan.slotOf[k]], TnkNeighbours(F + 2, 100)[k]) << "neighbour " << k;
}

// The first frame: its four neighbours below are itself, in one slot.
TEST(TnkCache, RepeatedNeighboursShareOneSlot) {
    TnkSlotFrames slots;
    slots.fill(kTnkEmptySlot);
    const TnkSlotPlan plan = PlanTnkSlots(TnkNeighbours(0, 100), slots);
    EXPECT_EQ(Loaded(plan, slots), (std::set<int32_t>{0, 1, 2, 3, 4}));
    for (int k = 1; k < 4; ++k) EXPECT_EQ(plan.slotOf[k], plan.slotOf[0]);
}

using Samples = std::vector<uint16_t>;

// The neighbours must be kTnkNeighbours vectors no shorter than centre, since only pointers to
// their samples are passed on. The strength, level x 400, is the one the weight test builds its
// tables from.
Samples Filter(const Samples& centre, const std::vector<Samples>& neighbours, uint32_t level, int cores = 1,
               TnkWorkerStart start = StartTnkWorker, bool* done = nullptr) {
    std::array<const uint8_t*, kTnkNeighbours> pointers;
    for (int k = 0; k < kTnkNeighbours; ++k) pointers[k] = reinterpret_cast<const uint8_t*>(neighbours[k].data());
    // No mean of 12-bit samples gives 0xFFFF, so a place the filter leaves unwritten shows up in
    // the comparison.
    Samples out(centre.size(), 0xFFFF);
    const bool filtered = ApplyTNK(centre.size(), pointers, reinterpret_cast<const uint8_t*>(centre.data()),
                                   reinterpret_cast<uint8_t*>(out.data()), level * 400, 16, cores, start);
    if (done) *done = filtered;
    return out;
}

TEST(TnkFilter, NeighboursThatDifferBy20OrMoreLeaveASampleAtLevel1) {
    const Samples centre = {1000, 0, 4095, 2000};
    std::vector<Samples> neighbours;
    for (int k = 0; k < kTnkNeighbours; ++k) {
        // Steps of 20 to 27 weigh 0 at level 1, so only the centre counts: 10000 x 1000 / 10000 =
        // 1000. The centres 0 and 4095 can have neighbours on one side only; the last sample's lie
        // 2000 to 2700 above it.
        const uint16_t step = static_cast<uint16_t>(20 + k);
        neighbours.push_back({static_cast<uint16_t>(k % 2 ? 1000 + step : 1000 - step), static_cast<uint16_t>(step),
                              static_cast<uint16_t>(4095 - step), static_cast<uint16_t>(2000 + 100 * step)});
    }
    EXPECT_EQ(Filter(centre, neighbours, 1), centre);
}

TEST(TnkFilter, WeightedMeanOfCloseNeighbours) {
    // Level 1: the eight neighbours one above weigh w(1) = 9753 each, so the
    // mean is (10000 x 100 + 8 x 9753 x 101) / (10000 + 8 x 9753) = 8880424 /
    // 88024, 100.88 truncated: 100. Five above: w(5) = 5352, (10000 x 100 + 8 x
    // 5352 x 105) / (10000 + 8 x 5352) = 5495680 / 52816 = 104.05: 104.
    EXPECT_EQ(Filter({100}, std::vector<Samples>(8, {101}), 1), Samples{100});
    EXPECT_EQ(Filter({100}, std::vector<Samples>(8, {105}), 1), Samples{104});
    // All equal: the value itself.
    EXPECT_EQ(Filter({777, 3}, std::vector<Samples>(8, {777, 3}), 40), (Samples{777, 3}));
}

TEST(TnkFilter, TheWorkersGiveWhatOneThreadGives) {
    // 100000 is the smallest count that is split. Seven cores give uneven runs, six of 14284 and a
    // last one of 14296, so a wrong start or length would differ from the single run.
    Samples centre(100000);
    std::vector<Samples> neighbours(8, Samples(100000));
    for (size_t i = 0; i < centre.size(); ++i) {
        centre[i] = static_cast<uint16_t>((i * 37) % 4096);
        // A neighbour lies 0 to 31 above the centre, near enough to weigh in at level 10, or,
        // where the sum wraps at 4096, 4065 to 4095 below it, at the far end of the weight table.
        for (int k = 0; k < kTnkNeighbours; ++k)
            neighbours[k][i] = static_cast<uint16_t>((i * 37 + k * 3 + i % 11) % 4096);
    }
    const Samples alone = Filter(centre, neighbours, 10, 1);
    EXPECT_EQ(Filter(centre, neighbours, 10, 4), alone);
    EXPECT_EQ(Filter(centre, neighbours, 10, 7), alone);
}

// A worker that cannot be started fails the filter; those that started are
// joined before it returns.
TEST(TnkFilter, AWorkerThatCannotStartFailsTheFilter) {
    // Static, so that the lambda can reach it without a capture; atomic, so that the count holds
    // whichever thread asks for a worker.
    static std::atomic<int> started{0};
    // A static keeps its value when the test is repeated in the same process.
    started = 0;
    const TnkWorkerStart secondFails = [](std::thread& worker, const TnkSlice& slice) {
        // This counts attempts, not successes: the first call sees 0 and starts a real worker, the
        // second sees 1 and fails, and a third would leave the count at 3.
        if (started++ == 1) return false;
        return StartTnkWorker(worker, slice);
    };
    Samples centre(100000, 50);
    std::vector<Samples> neighbours(8, Samples(100000, 50));
    bool done = true;
    Filter(centre, neighbours, 10, 4, secondFails, &done);
    EXPECT_FALSE(done);
    EXPECT_EQ(started.load(), 2) << "no worker is started after one failed";
}

// ---- through the player ----

constexpr size_t kRoiWidthWord = 24, kRoiHeightWord = 28, kDynamicNrWord = 720;
constexpr size_t kFrameHeader = 128;  // of firmware 197 and later

using SampleOf = uint16_t (*)(uint32_t frame, size_t i);

// 12-bit samples two to three bytes: a b -> a[7:0], b[3:0] a[11:8], b[11:4].
std::vector<uint8_t> Pack(const Samples& samples) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < samples.size(); i += 2) {
        // 0x123 and 0x456 become 23 61 45. An odd last sample is paired with 0, so the output is
        // whole groups of three bytes. Samples must stay within 12 bits, or a's upper bits would
        // run into b's.
        const uint16_t a = samples[i], b = i + 1 < samples.size() ? samples[i + 1] : 0;
        bytes.push_back(static_cast<uint8_t>(a));
        bytes.push_back(static_cast<uint8_t>((a >> 8) | (b & 0xF) << 4));
        bytes.push_back(static_cast<uint8_t>(b >> 4));
    }
    return bytes;
}

Samples Unpack(const std::vector<uint8_t>& bytes, size_t from, size_t count) {
    Samples samples;
    for (size_t i = 0; i < count; ++i) {
        // The division comes first, so both samples of a pair find the same group: samples 4 and 5
        // start at byte 6. The caller must see to it that the bytes reach the last group.
        const size_t at = from + i / 2 * 3;
        samples.push_back(i % 2 == 0 ? static_cast<uint16_t>(bytes[at] | (bytes[at + 1] & 0xF) << 8)
                                     : static_cast<uint16_t>(bytes[at + 1] >> 4 | bytes[at + 2] << 4));
    }
    return samples;
}

// Describes a small recording that a test adjusts before calling Spec. By default a frame is 400
// samples without a header, each sample 3 higher than in the frame before, which is close enough
// for level 10 to mix them.
struct TrMini {
    uint32_t width = 40, height = 10, frames = 5, firmware = 150, level = 10, perSegment = 0;
    SampleOf sample = [](uint32_t frame, size_t i) { return static_cast<uint16_t>(1000 + i % 7 + 3 * frame); };

    size_t Pixels() const { return size_t{width} * height; }
    size_t Header() const { return firmware >= 197 ? kFrameHeader : 0; }
    RecordingSpec Spec() const {
        RecordingSpec spec;
        spec.model = 37;
        spec.firmware = firmware;
        spec.pixelDepth = 12;
        // An odd sample count still takes a whole last group: 369 samples are 185 groups, 555
        // bytes. The sum is then raised to whole 4096-byte pages, so the default 600 bytes make a
        // frame of 4096.
        const size_t bytes = Header() + (Pixels() + 1) / 2 * 3;
        spec.frameSize = static_cast<uint32_t>((bytes + 4095) / 4096 * 4096);
        spec.frameCount = frames;
        spec.framesPerSegment = perSegment;
        spec.cameraWords = {{kRoiWidthWord, width}, {kRoiHeightWord, height}, {kDynamicNrWord, level}};
        // The lambda keeps its own copy because the spec can outlive this object; later changes to
        // the recording do not reach a spec already made.
        const TrMini copy = *this;
        spec.frameData = [copy](uint32_t frame, size_t length) {
            std::vector<uint8_t> data(length, 0);
            for (size_t i = 0; i < copy.Header(); ++i) data[i] = static_cast<uint8_t>(0xA5 ^ i);
            Samples samples(copy.Pixels());
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = copy.sample(frame, i);
            const std::vector<uint8_t> packed = Pack(samples);
            std::copy(packed.begin(), packed.end(), data.begin() + static_cast<std::ptrdiff_t>(copy.Header()));
            return data;
        };
        return spec;
    }
};

class TnkPlayback : public RawPlayerTest {
protected:
    // Each call writes the recording anew and opens a new port, so no cached neighbours carry over
    // from an earlier read.
    Read Play(const TrMini& recording, uint32_t frame, const char* name = "trm") {
        const RecordingSpec spec = recording.Spec();
        Write(name, spec);
        auto port = Open(name);
        // A result of -1 makes the caller's checks fail instead of using a null port.
        if (!port) return {-1, 0, {}};
        // This holds for the level 0 and one-frame recordings too: availability depends on
        // neither.
        EXPECT_TRUE(port->FilterAvailable());
        const Read read = ReadFrame(*port, uint64_t{frame} * spec.frameSize, frame, spec.frameSize,
                                    static_cast<uint32_t>(recording.Pixels()));
        port->Close();
        return read;
    }
};

TEST_F(TnkPlayback, AOneFrameRecordingFiltersToItself) {
    TrMini recording;
    // All eight neighbours are then frame 0 itself, and the weighted mean of equal values is that
    // value at any level.
    recording.frames = 1;
    recording.level = 40;
    const Read read = Play(recording, 0);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.count, recording.Spec().frameSize);
    EXPECT_EQ(read.bytes, ExpectedFrame(recording.Spec(), 0));
}

TEST_F(TnkPlayback, LevelZeroPlaysTheFrameAsStored) {
    TrMini recording;
    recording.level = 0;
    EXPECT_EQ(Play(recording, 0).bytes, ExpectedFrame(recording.Spec(), 0));
}

// The first frame's neighbours are itself four times and frames 1 to 4, each
// 3 higher than the one before: its samples move up, less than frame 1's.
TEST_F(TnkPlayback, TheFirstFrameMovesTowardsTheFramesAfterIt) {
    TrMini recording;
    recording.firmware = 200;  // frames with a header, which stays
    const Read read = Play(recording, 0);
    ASSERT_EQ(read.result, 0);
    const std::vector<uint8_t> stored = ExpectedFrame(recording.Spec(), 0);
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + kFrameHeader, read.bytes.begin())) << "header kept";
    const Samples before = Unpack(stored, kFrameHeader, recording.Pixels());
    const Samples after = Unpack(read.bytes, kFrameHeader, recording.Pixels());
    for (size_t i = 0; i < before.size(); ++i) {
        // The neighbours lie 0 (four times), 3, 6, 9 and 12 above. With the weights of level 10
        // the mean is 241371 / 84058 = 2.87 above the stored sample, truncated to 2.
        ASSERT_GT(after[i], before[i]) << i;
        ASSERT_LT(after[i], before[i] + 3) << i;
    }
    const size_t packedEnd = kFrameHeader + (recording.Pixels() + 1) / 2 * 3;
    EXPECT_TRUE(std::equal(stored.begin() + packedEnd, stored.end(), read.bytes.begin() + packedEnd))
        << "bytes after the samples kept";
}

// An odd sample count ends in a whole group of two: the last sample is
// filtered with the others, and the group's unused half stays 0.
TEST_F(TnkPlayback, AnOddSampleCountFiltersTheLastSampleToo) {
    TrMini recording;
    recording.width = 41;
    recording.height = 9;
    ASSERT_EQ(recording.Pixels() % 2, 1u);
    const Read read = Play(recording, 0);
    ASSERT_EQ(read.result, 0);
    const std::vector<uint8_t> stored = ExpectedFrame(recording.Spec(), 0);
    // One sample more than the frame has, so that back() is the unused half of the last group.
    const Samples before = Unpack(stored, 0, recording.Pixels() + 1);
    const Samples after = Unpack(read.bytes, 0, recording.Pixels() + 1);
    for (size_t i = 0; i < recording.Pixels(); ++i) {
        ASSERT_GT(after[i], before[i]) << i;
        ASSERT_LT(after[i], before[i] + 3) << i;
    }
    EXPECT_EQ(after.back(), 0) << "the unused half of the last group";
    const size_t packedEnd = (recording.Pixels() + 1) / 2 * 3;
    EXPECT_TRUE(std::equal(stored.begin() + packedEnd, stored.end(), read.bytes.begin() + packedEnd))
        << "bytes after the samples kept";
}

TEST_F(TnkPlayback, DistantNeighboursLeaveTheFrameAtLevel1) {
    TrMini recording;
    recording.level = 1;
    // Frames are 25 apart, so frame 2's neighbours differ from it by 25 or 50, where level 1
    // weighs 0.
    recording.sample = [](uint32_t frame, size_t i) { return static_cast<uint16_t>(500 + i % 13 + 25 * frame); };
    EXPECT_EQ(Play(recording, 2).bytes, ExpectedFrame(recording.Spec(), 2));
}

TEST_F(TnkPlayback, OtherModelsAreNeverFiltered) {
    TrMini recording;
    RecordingSpec spec = recording.Spec();
    // Only the model changes; the level stays 10, so the stored bytes come back because of the
    // model alone.
    spec.model = 31;
    Write("z7", spec);
    auto port = Open("z7");
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->FilterAvailable());
    EXPECT_EQ(ReadFrame(*port, 0, 0, spec.frameSize, static_cast<uint32_t>(recording.Pixels())).bytes,
              ExpectedFrame(spec, 0));
    port->Close();
}

// Without frames to take neighbours from, or with a pixel count the frame
// cannot hold, the frame plays as stored, with no division by a zero size.
TEST_F(TnkPlayback, NoNeighboursOrTooManyPixelsPlayAsStored) {
    TrMini recording;
    RecordingSpec spec = recording.Spec();
    RecordingSpec described = spec;
    described.frameSize = 0;
    described.frameCount = 0;
    // Only the description claims zero sizes. The stored frames keep their 4096 bytes, so frame 1
    // is read by its explicit offset.
    spec.descriptionText = DescriptionText(described);
    Write("zero", spec);
    auto port = Open("zero");
    ASSERT_TRUE(port);
    EXPECT_EQ(ReadFrame(*port, 4096, 1, 4096, static_cast<uint32_t>(recording.Pixels())).bytes, ExpectedFrame(spec, 1));
    port->Close();

    Write("many", recording.Spec());
    port = Open("many");
    ASSERT_TRUE(port);
    // A million samples would need 1500000 packed bytes, far more than the 4096 of the frame.
    const Read read = ReadFrame(*port, 0, 0, 4096, 1000000);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.bytes, ExpectedFrame(recording.Spec(), 0));
    port->Close();
}

TEST_F(TnkPlayback, AMissingNeighbourSegmentLeavesTheFrameAsStored) {
    TrMini recording;
    recording.frames = 8;
    recording.perSegment = 4;
    const RecordingSpec spec = recording.Spec();
    Write("seg", spec);
    // Segments hold four frames, and frame 2 needs frames 4, 5 and 6 from the second one.
    std::filesystem::remove(Folder("seg/rec.01.raw"));
    auto port = Open("seg");
    ASSERT_TRUE(port);
    const Read read =
        ReadFrame(*port, 2 * uint64_t{spec.frameSize}, 2, spec.frameSize, static_cast<uint32_t>(recording.Pixels()));
    // A neighbour that cannot be loaded only turns the filter off for this frame; a worker that
    // cannot start fails the read.
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.bytes, ExpectedFrame(spec, 2));
    EXPECT_EQ(ReadFrame(*port, 1 * uint64_t{spec.frameSize}, 1, spec.frameSize).result, 0) << "frames still read";
    port->Close();
}

TEST_F(TnkPlayback, SequentialReadsMatchReadsFromAnEmptyCache) {
    TrMini recording;
    recording.frames = 12;
    recording.perSegment = 5;
    // The squares make the steps between frames uneven, yet samples stay within 16 of each other,
    // so each neighbour has weight at level 10 and a wrong one changes the result.
    recording.sample = [](uint32_t frame, size_t i) {
        return static_cast<uint16_t>(2000 + (i * 5 + frame * frame) % 17);
    };
    const RecordingSpec spec = recording.Spec();
    Write("seq", spec);
    auto sequential = Open("seq");
    ASSERT_TRUE(sequential);
    // Four steps forward, a jump to the last frame, one step back, the first frame and a jump into
    // the middle: slots are reused in each way, and neighbours come from several segments of five
    // frames.
    for (uint32_t frame : {3u, 4u, 5u, 6u, 11u, 10u, 0u, 7u}) {
        auto fresh = Open("seq");
        ASSERT_TRUE(fresh);
        const auto pixels = static_cast<uint32_t>(recording.Pixels());
        const Read one = ReadFrame(*fresh, uint64_t{frame} * spec.frameSize, frame, spec.frameSize, pixels);
        const Read many = ReadFrame(*sequential, uint64_t{frame} * spec.frameSize, frame, spec.frameSize, pixels);
        EXPECT_EQ(one.result, 0);
        EXPECT_EQ(many.bytes, one.bytes) << "frame " << frame;
        // Without this the two reads would also agree if neither were filtered.
        EXPECT_NE(one.bytes, ExpectedFrame(spec, frame)) << "frame " << frame << " is filtered";
        fresh->Close();
    }
    sequential->Close();
}

// A frame of 100,000 samples is split over the cores; when a worker cannot be
// started the read fails rather than return a partly filtered frame.
TEST_F(TnkPlayback, AWorkerThatCannotStartFailsTheRead) {
    // With one core the plan is a single run, no worker is asked for and the failure below could
    // not occur.
    if (OS_GetNumberOfProcessorCores() <= 1) GTEST_SKIP() << "one core: the calling thread filters alone";
    TrMini recording;
    // 400 x 250 is exactly 100000 samples, the least that is split.
    recording.width = 400;
    recording.height = 250;
    recording.frames = 3;
    const RecordingSpec spec = recording.Spec();
    Write("big", spec);
    auto port = Open("big");
    ASSERT_TRUE(port);
    port->FilterCache().m_startWorker = [](std::thread&, const TnkSlice&) { return false; };
    const auto pixels = static_cast<uint32_t>(recording.Pixels());
    const Read failed = ReadFrame(*port, 0, 0, spec.frameSize, pixels);
    EXPECT_EQ(failed.result, PO_ERR_VC_READ);
    EXPECT_EQ(failed.count, 0u);
    EXPECT_EQ(port->ErrorCode(), static_cast<uint32_t>(PO_ERR_VC_READ));
    EXPECT_EQ(failed.bytes, ExpectedFrame(spec, 0)) << "the frame as read, not partly filtered";

    // The same port reads the same frame again: a failed filter must not spoil the cache for later
    // reads.
    port->FilterCache().m_startWorker = StartTnkWorker;
    const Read read = ReadFrame(*port, 0, 0, spec.frameSize, pixels);
    EXPECT_EQ(read.result, 0);
    EXPECT_NE(read.bytes, ExpectedFrame(spec, 0));
    port->Close();
}

}  // namespace
}  // namespace qvtest
