// The packed samples: the group examples, round trips with the test packers,
// and every group count up to several fast-path runs against the plain bit
// stream of the test packers (sample i at bits i x B to i x B + B - 1, built
// bit by bit), so that every tail the fast and the plain loops leave to each
// other is met, with the fast path and with the plain loops; any bytes and
// words the same under every instruction-set level; and the sizes a count of
// samples packs to.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "imagelib/packed_samples.h"
#include "platform/byte_order.h"
#include "tests/support/frame_packers.h"
#include "tests/support/isa_levels.h"
#include "tests/support/unpack_loops.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint16_t> Words(const Bytes& b) {
    std::vector<uint16_t> w(b.size() / 2);
    for (size_t i = 0; i < w.size(); ++i) w[i] = LoadLE16(&b[2 * i]);
    return w;
}

using UnpackFn = void (*)(const uint8_t*, size_t, uint8_t*);
using PackFn = void (*)(const uint16_t*, size_t, uint8_t*);

struct Packing {
    int bits;
    size_t groupBytes, groupSamples;
    UnpackFn unpack;
    PackFn pack;  // null: nothing packs this width
};
const Packing kPackings[] = {
    {9, 9, 8, packed::UnpackGroups9, nullptr},
    {10, 5, 4, packed::UnpackGroups10, packed::PackGroups10},
    {12, 3, 2, packed::UnpackGroups12, packed::PackGroups12},
};

std::vector<uint16_t> Unpack(const Packing& p, const Bytes& in) {
    const size_t groups = in.size() / p.groupBytes;
    Bytes out(groups * p.groupSamples * 2 + 8, 0xEE);
    p.unpack(in.data(), groups, out.data());
    for (size_t i = groups * p.groupSamples * 2; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past";
    out.resize(groups * p.groupSamples * 2);
    return Words(out);
}

TEST(PackedSamples, TheGroupExamples) {
    struct Case {
        int bits;
        Bytes group;
        std::vector<uint16_t> samples;
    };
    const Case cases[] = {
        {10, {0xFF, 0x03, 0x00, 0x00, 0x00}, {1023, 0, 0, 0}},
        {10, {0x00, 0xFC, 0x0F, 0x00, 0x00}, {0, 1023, 0, 0}},
        {12, {0x21, 0x43, 0x65}, {0x321, 0x654}},
        // The last 9-bit sample: bit 7 of byte 7 as its bit 0, byte 8 as bits 1-8.
        {9, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, {0, 0, 0, 0, 0, 0, 0, 510}},
        {9, {0, 0, 0, 0, 0, 0, 0, 0x80, 0}, {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        for (const Packing& p : kPackings)
            if (p.bits == c.bits) {
                EXPECT_EQ(Unpack(p, c.group), c.samples) << c.bits << " bits";
            }
}

using qvtest::BothLoops;
INSTANTIATE_TEST_SUITE_P(Loops, BothLoops, testing::Values(false, true), qvtest::LoopName);

TEST_P(BothLoops, EveryGroupCountRoundTrips) {
    for (const Packing& p : kPackings)
        for (size_t groups : {1, 2, 3, 4, 5, 6, 7, 8, 9, 100, 257, 1001}) {
            const auto samples = qvtest::RandomSamples(groups * p.groupSamples, p.bits, static_cast<uint32_t>(groups));
            EXPECT_EQ(Unpack(p, qvtest::PackSamples(samples, p.bits)), samples) << p.bits << " bits, " << groups;
        }
}

// Past the largest run of the fast path (16 bytes read for 9 to 12 used)
// several times over, so that each loop ends on every remainder.
constexpr size_t kMostGroups = 40;
constexpr uint8_t kUntouched = 0xEE;

// Samples with bits above the width set, which the packers must drop.
std::vector<uint16_t> WideSamples(size_t count, uint32_t seed) { return qvtest::RandomSamples(count, 16, seed); }

std::vector<uint16_t> LowBits(std::vector<uint16_t> samples, int bits) {
    for (uint16_t& s : samples) s = static_cast<uint16_t>(s & ((1u << bits) - 1));
    return samples;
}

Bytes AnyBytes(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes bytes(count);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(gen());
    return bytes;
}

TEST_P(BothLoops, UnpackingEveryTailReadsOnlyItsGroupsAndWritesOnlyTheirSamples) {
    for (const Packing& p : kPackings)
        for (size_t groups = 0; groups <= kMostGroups; ++groups) {
            const auto samples = LowBits(WideSamples(groups * p.groupSamples, static_cast<uint32_t>(groups)), p.bits);
            const Bytes stream = qvtest::PackSamples(samples, p.bits);
            ASSERT_EQ(stream.size(), groups * p.groupBytes);
            // Exactly the groups' bytes on the heap: the sanitizer sees a read past them.
            const auto in = std::make_unique<uint8_t[]>(stream.size());
            if (!stream.empty()) std::memcpy(in.get(), stream.data(), stream.size());
            const size_t outBytes = samples.size() * 2;
            Bytes out(outBytes + 16, kUntouched);
            p.unpack(in.get(), groups, out.data());
            for (size_t i = 0; i < samples.size(); ++i)
                ASSERT_EQ(LoadLE16(&out[2 * i]), samples[i])
                    << p.bits << " bits, " << groups << " groups, sample " << i;
            for (size_t i = outBytes; i < out.size(); ++i)
                ASSERT_EQ(out[i], kUntouched) << p.bits << " bits, " << groups << " groups: written past";
        }
}

TEST_P(BothLoops, PackingEveryTailKeepsTheLowBitsAndWritesOnlyItsGroups) {
    for (const Packing& p : kPackings) {
        if (p.pack == nullptr) continue;
        for (size_t groups = 0; groups <= kMostGroups; ++groups) {
            const auto samples = WideSamples(groups * p.groupSamples, static_cast<uint32_t>(100 + groups));
            Bytes expected = qvtest::PackSamples(LowBits(samples, p.bits), p.bits);
            ASSERT_EQ(expected.size(), groups * p.groupBytes);
            Bytes out(expected.size() + 16, kUntouched);
            p.pack(samples.data(), groups, out.data());
            expected.resize(out.size(), kUntouched);
            EXPECT_EQ(out, expected) << p.bits << " bits, " << groups << " groups";
        }
    }
}

// Any bytes unpacked and any words packed, group by group and as counts of
// samples, to several runs of every fast path: the same under every level.
TEST(PackedSamples, EveryGroupCountIsTheSameAtEveryLevel) {
    for (const Packing& p : kPackings)
        for (size_t groups = 0; groups <= kMostGroups; ++groups) {
            const Bytes stream = AnyBytes(groups * p.groupBytes, static_cast<uint32_t>(200 + groups));
            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                Bytes out(groups * p.groupSamples * 2 + 16, kUntouched);
                p.unpack(stream.data(), groups, out.data());
                return out;
            })) << "unpacking "
                << p.bits << " bits, " << groups << " groups";
            if (p.pack == nullptr) continue;
            const auto samples = WideSamples(groups * p.groupSamples, static_cast<uint32_t>(300 + groups));
            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                Bytes out(groups * p.groupBytes + 16, kUntouched);
                p.pack(samples.data(), groups, out.data());
                return out;
            })) << "packing "
                << p.bits << " bits, " << groups << " groups";
        }
    const auto samples = WideSamples(kMostGroups * 8, 400);
    for (int32_t count = 0; count <= static_cast<int32_t>(samples.size()); ++count)
        for (const int bits : {10, 12})
            ASSERT_TRUE(qvtest::SameAsBaselineAtEveryLevel([&] {
                Bytes out(samples.size() * 2 + 16, kUntouched);
                (bits == 10 ? Pack10BitData : Pack12BitData)(out.data(), samples.data(), count);
                return out;
            })) << "packing "
                << count << " samples of " << bits << " bits";
}

// Group sizes from the layout: 8 samples of 9 bits in 9 bytes, 4 of 10 in 5, 2
// of 12 in 3.
struct SizeCase {
    const packed::SampleGroup& group;
    size_t samples;
    size_t droppedBytes, wholeBytes;
};
const SizeCase kSizeCases[] = {
    {packed::kGroup9, 0, 0, 0},   {packed::kGroup9, 1, 0, 9},   {packed::kGroup9, 8, 9, 9},
    {packed::kGroup9, 9, 9, 18},  {packed::kGroup10, 3, 0, 5},  {packed::kGroup10, 4, 5, 5},
    {packed::kGroup10, 5, 5, 10}, {packed::kGroup10, 7, 5, 10}, {packed::kGroup10, 8, 10, 10},
    {packed::kGroup12, 0, 0, 0},  {packed::kGroup12, 1, 0, 3},  {packed::kGroup12, 2, 3, 3},
    {packed::kGroup12, 3, 3, 6},  {packed::kGroup12, 4, 6, 6},  {packed::kGroup12, 5, 6, 9},
};

TEST(PackedSamples, ATailIsDroppedOrPackedAsAWholeGroup) {
    for (const SizeCase& c : kSizeCases) {
        EXPECT_EQ(packed::PackedBytes(c.group, c.samples, packed::LastGroup::Dropped), c.droppedBytes)
            << c.group.bits << " bits, " << c.samples << " samples";
        EXPECT_EQ(packed::PackedBytes(c.group, c.samples, packed::LastGroup::Whole), c.wholeBytes)
            << c.group.bits << " bits, " << c.samples << " samples";
    }
}

}  // namespace
