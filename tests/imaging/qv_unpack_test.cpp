// The two 40-in-50 packings of the QV3's 10-bit samples: hand-laid groups,
// round trips through the tests' own packer, and the in-place unpack the
// read-outs do, where the packed frame ends where the samples end; each with
// the fast path and with the plain loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/decompress/qv_unpack.h"
#include "tests/support/frame_packers.h"
#include "tests/support/unpack_loops.h"

namespace {

using qvtest::PackQvGroups;
using qvtest::QvPacking;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<uint16_t>;
using QvUnpack = qvtest::BothLoops;

constexpr uint16_t kUnwritten = 0xBEEF;

struct Unpacker {
    const char* name;
    void (*unpack)(const uint8_t*, size_t, uint16_t*);
    QvPacking packing;
};
constexpr Unpacker kUnpackers[] = {
    {"QV3", UnpackQv3Groups, QvPacking::Qv3},
    {"QV3C", UnpackQv3CGroups, QvPacking::Qv3C},
};

Samples Unpack(const Unpacker& u, const Bytes& packed, size_t groups) {
    Samples out(groups * 40 + 1, kUnwritten);  // one sample past the end shows any overrun
    u.unpack(packed.data(), groups, out.data());
    return out;
}

TEST_P(QvUnpack, AllOnesGiveFortySamplesOf1023InBothPackings) {
    const Bytes ones(50, 0xFF);
    for (const Unpacker& u : kUnpackers) {
        const Samples s = Unpack(u, ones, 1);
        EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 40, [](uint16_t v) { return v == 1023; })) << u.name;
        EXPECT_EQ(s[40], kUnwritten) << u.name;
    }
}

// Single bits placed by hand in one group: where each packing takes a sample's bits from.
struct HandCase {
    const char* what;
    Unpacker unpacker;
    std::vector<std::pair<size_t, uint8_t>> bytes;     // (offset, value); all other bytes 0
    std::vector<std::pair<size_t, uint16_t>> samples;  // (index, value); all other samples 0
};

TEST_P(QvUnpack, HandLaidGroupsPlaceEachBitWhereThePackingSays) {
    const HandCase cases[] = {
        // The low two bits of b2 extend the even stream's first sample.
        {"QV3C b0 0x01, b2 0x02", kUnpackers[1], {{0, 0x01}, {2, 0x02}}, {{0, 0x201}}},
        // Sample 9 of run 0 = 0x2A5: its low 6 bits (0x25) are bits 90-95 of the
        // run (byte 11, bits 2-7), its bits 6-9 (0xA) nibble 0.
        {"QV3 sample 9 across the run and its nibble", kUnpackers[0], {{11, 0x25 << 2}, {48, 0x0A}}, {{9, 0x2A5}}},
        // Nibble 2 is the low nibble of byte 49: bits 6-9 of run 2's last sample.
        {"QV3 nibble of run 2", kUnpackers[0], {{49, 0x03}}, {{29, 0x3 << 6}}},
        // QV3 run 1 begins at byte 12; its sample 0 is bits 0-9 of it.
        {"QV3 run 1 sample 0", kUnpackers[0], {{12, 0xFF}, {13, 0x03}}, {{10, 0x3FF}}},
        // Sample 6 straddles bits 60-69 of the run: byte 7 high nibble and byte 8 low 6 bits.
        {"QV3 sample 6 across bytes 7 and 8", kUnpackers[0], {{7, 0xF0}, {8, 0x3F}}, {{6, 0x3FF}}},
        // The odd stream: s7 = (b7 >> 6) + b9 x 4.
        {"QV3C sample 7", kUnpackers[1], {{7, 0xC0}, {9, 0x01}}, {{7, 0x3 + 4}}},
        // s8 = b10 + (n & 3) x 256, s9 = b11 + ((n >> 2) & 3) x 256, nibble 3 of run 3.
        {"QV3C samples 8 and 9 of run 3",
         kUnpackers[1],
         {{36 + 10, 0x12}, {36 + 11, 0x34}, {49, 0x90}},
         {{38, 0x112}, {39, 0x234}}},
        // s4 = (b4 >> 4) + (b6 & 63) x 16 in run 2.
        {"QV3C sample 4 of run 2", kUnpackers[1], {{24 + 4, 0x50}, {24 + 6, 0x01}}, {{24, 0x5 + 0x1 * 16}}},
    };
    for (const HandCase& c : cases) {
        Bytes group(50, 0);
        for (auto [at, v] : c.bytes) group[at] = v;
        Samples expected(40, 0);
        for (auto [at, v] : c.samples) expected[at] = v;
        const Samples s = Unpack(c.unpacker, group, 1);
        EXPECT_EQ(Samples(s.begin(), s.begin() + 40), expected) << c.what;
    }
}

TEST_P(QvUnpack, RandomSamplesSurviveThePackerAndTheUnpacker) {
    for (const Unpacker& u : kUnpackers)
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            const size_t groups = 37 * seed;
            const Samples samples = qvtest::RandomSamples(groups * 40, 10, seed);
            const Bytes packed = PackQvGroups(samples, u.packing);
            ASSERT_EQ(packed.size(), groups * 50);
            const Samples s = Unpack(u, packed, groups);
            EXPECT_EQ(Samples(s.begin(), s.begin() + static_cast<long>(groups * 40)), samples)
                << u.name << " seed " << seed;
            EXPECT_EQ(s.back(), kUnwritten) << u.name;
        }
}

// The read-outs' placement: the packed frame, rounded up to 512 bytes, ends
// where the buffer of N samples ends, and is unpacked into the buffer's start.
// The rounding moves the packed data towards the samples; at the largest gap
// the placement allows (30 x (groups - 1) bytes ahead of the samples), the
// last group's samples start right on its own packed bytes.
TEST_P(QvUnpack, InPlaceUnpackAtTheFramesPlacementEqualsUnpackingACopy) {
    struct Placement {
        size_t groups;
        size_t lead;  // bytes from the samples' start to the packed data
    };
    const Placement placements[] = {
        {153, 30 * 152},        // 50 x 153 = 7650, rounded to 7680: exactly the lead the unpack needs
        {256, 30 * 256},        // 12800 needs no rounding
        {1024, 81920 - 51200},  // 51200 needs no rounding
        {1, 0},                 // one group over its own samples
    };
    for (const Unpacker& u : kUnpackers)
        for (const Placement& p : placements) {
            ASSERT_GE(p.lead, QvInPlaceLead(p.groups));
            const Samples samples = qvtest::RandomSamples(p.groups * 40, 10, static_cast<uint32_t>(p.groups));
            const Bytes packed = PackQvGroups(samples, u.packing);
            Bytes buffer(2 * samples.size(), 0x5A);
            std::memcpy(buffer.data() + p.lead, packed.data(), packed.size());
            u.unpack(buffer.data() + p.lead, p.groups, reinterpret_cast<uint16_t*>(buffer.data()));

            Samples got(samples.size());
            std::memcpy(got.data(), buffer.data(), buffer.size());
            EXPECT_EQ(got, samples) << u.name << ", " << p.groups << " groups";
        }
}

INSTANTIATE_TEST_SUITE_P(Loops, QvUnpack, testing::Values(false, true), qvtest::LoopName);

}  // namespace
