#include "camera/ssd_speed.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

TEST(ConstHash, IsTheAdlerChecksum) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(const_hash(abc, 3), 0x024D0127u);
    EXPECT_EQ(const_hash(abc, 0), 1u);
    // The sums wrap at 65521: 4000 bytes of 0xFF take the first sum past it.
    std::array<uint8_t, 4000> ff;
    ff.fill(0xFF);
    const uint32_t a = (1 + 4000u * 255) % 65521;
    uint64_t b = 0;
    for (uint32_t i = 1; i <= 4000; ++i) b += 1 + uint64_t{i} * 255;
    EXPECT_EQ(const_hash(ff.data(), 4000), static_cast<uint32_t>((b % 65521) << 16 | a));
}

using Identify = std::array<uint8_t, kSsdIdentifyBytes>;

// Identify data as the camera sends it: `text` placed at byte `at` of the data
// read with the 16-bit halves of every word exchanged.
void PutSwapped(Identify& id, size_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t swappedAt = at + i;
        const size_t word = swappedAt & ~size_t{3}, inWord = swappedAt & 3;
        id[word + (inWord + 2) % 4] = static_cast<uint8_t>(text[i]);
    }
}

enum class Halves { Equal, Differ };

// form: 0 none, 1 or 2; with the marker at markerAt (or none when 0).
Identify MakeIdentify(int form, size_t markerAt) {
    Identify id{};
    if (form >= 1) {  // the second half opens with the signature word
        id[512] = 0x3F;
        id[513] = 0xFF;
    }
    if (form == 2) {  // both halves do, and they differ
        id[0] = 0x3F;
        id[1] = 0xFF;
        id[600] = 1;
    }
    if (markerAt != 0) PutSwapped(id, markerAt, "RECADATA");
    return id;
}

SsdSpeedInput With(uint32_t rate, const Identify* identify, uint8_t variant = 0) {
    SsdSpeedInput in;
    in.rateWord = rate;
    if (identify != nullptr) in.identify = *identify;
    in.variantByte = variant;
    return in;
}

struct ClassRow {
    uint32_t rate;
    uint32_t speed;
};

TEST(SsdSpeedClass, GeneralTableByRateBoundaries) {
    // clang-format off
    constexpr ClassRow kRows[] = {
        {0x81FFFFF, 0x5200000},  {0x8200000, 0xA500000},   {0xDBFFFFF, 0xA500000},
        {0xDC00000, 0xC300000},  {0x13FFFFFF, 0xC300000},  {0x14000000, 0x14A00000},
        {0x1C1FFFFF, 0x14A00000}, {0x1C200000, 0x18600000}, {0x26BFFFFF, 0x18600000},
        {0x26C00000, 0x24400000}, {0x2C5FFFFF, 0x24400000}, {0x2C600000, 0x29400000},
        {0x31FFFFFF, 0x29400000}, {0x32000000, 0x31600000}, {0xFFFFFFFF, 0x31600000},
    };
    // clang-format on
    for (const ClassRow& row : kRows) EXPECT_EQ(SsdSpeedClass(With(row.rate, nullptr)).bytesPerSecond, row.speed) << std::hex << row.rate;
    // The variant-7 recorders take the faster third class.
    EXPECT_EQ(SsdSpeedClass(With(0xDC00000, nullptr, 7)).bytesPerSecond, 0xDC00000u);
    EXPECT_EQ(SsdSpeedClass(With(0x14000000, nullptr, 7)).bytesPerSecond, 0x14A00000u);
}

TEST(SsdSpeedClass, RatesInMegabytesUpTo0xFFFFF) {
    // 100 MB/s = 0x5F5E100 bytes: the first class; 500 MB/s = 0x1DCD6500: above 0x1C200000.
    EXPECT_EQ(SsdSpeedClass(With(100, nullptr)).bytesPerSecond, 0x5200000u);
    EXPECT_EQ(SsdSpeedClass(With(500, nullptr)).bytesPerSecond, 0x18600000u);
    // 0xFFFFF MB/s is far beyond 32 bits: the top class, not a wrapped product.
    EXPECT_EQ(SsdSpeedClass(With(0xFFFFF, nullptr)).bytesPerSecond, 0x31600000u);
    // 0x100000 is taken as bytes.
    EXPECT_EQ(SsdSpeedClass(With(0x100000, nullptr)).bytesPerSecond, 0x5200000u);
}

TEST(SsdSpeedClass, FormTablesWithTheMarker) {
    const Identify one = MakeIdentify(1, 54), two = MakeIdentify(2, 54);
    // clang-format off
    constexpr ClassRow kFormOne[] = {{0x12BFFFFF, 0x10E00000}, {0x12C00000, 0x15400000},
                                     {0x185FFFFF, 0x15400000}, {0x18600000, 0x18B00000}};
    constexpr ClassRow kFormTwo[] = {{0x257FFFFF, 0x21C00000}, {0x25800000, 0x2A800000},
                                     {0x315FFFFF, 0x2A800000}, {0x31600000, 0x31600000}};
    // clang-format on
    for (const ClassRow& row : kFormOne) EXPECT_EQ(SsdSpeedClass(With(row.rate, &one)).bytesPerSecond, row.speed) << std::hex << row.rate;
    for (const ClassRow& row : kFormTwo) EXPECT_EQ(SsdSpeedClass(With(row.rate, &two)).bytesPerSecond, row.speed) << std::hex << row.rate;
}

TEST(SsdSpeedClass, FormDetection) {
    constexpr uint32_t kRate = 0x8000000;  // form 1: 0x10E00000, form 2: 0x21C00000, general: 0x5200000
    // Only the first half's word: form 1.
    Identify firstOnly{};
    firstOnly[0] = 0x3F;
    firstOnly[1] = 0xFF;
    PutSwapped(firstOnly, 60, "RECADATA");
    EXPECT_EQ(SsdSpeedClass(With(kRate, &firstOnly)).bytesPerSecond, 0x10E00000u);
    // Both words and equal halves: form 1.
    Identify equal{};
    PutSwapped(equal, 60, "RECADATA");
    equal[0] = equal[512] = 0x3F;
    equal[1] = equal[513] = 0xFF;
    std::memcpy(equal.data() + 512, equal.data(), 512);
    EXPECT_EQ(SsdSpeedClass(With(kRate, &equal)).bytesPerSecond, 0x10E00000u);
    // Both words, halves differ: form 2.
    const Identify two = MakeIdentify(2, 60);
    EXPECT_EQ(SsdSpeedClass(With(kRate, &two)).bytesPerSecond, 0x21C00000u);
    // Neither word: no form, the general table even with the marker.
    const Identify none = MakeIdentify(0, 60);
    EXPECT_EQ(SsdSpeedClass(With(kRate, &none)).bytesPerSecond, 0x5200000u);
    // A form without the marker: the general table.
    const Identify unmarked = MakeIdentify(1, 0);
    EXPECT_EQ(SsdSpeedClass(With(kRate, &unmarked)).bytesPerSecond, 0x5200000u);
}

TEST(SsdSpeedClass, MarkerMustLieWithinBytes54To91) {
    constexpr uint32_t kRate = 0x8000000;
    for (const auto& [at, found] : {std::pair<size_t, bool>{54, true}, {84, true}, {53, false}, {85, false},
                                    {90, false}}) {
        const Identify id = MakeIdentify(1, at);
        EXPECT_EQ(SsdSpeedClass(With(kRate, &id)).bytesPerSecond, found ? 0x10E00000u : 0x5200000u) << at;
    }
}

TEST(SsdSpeedClass, IdentityChecksumOfBytes20To39AfterTheExchange) {
    Identify id{};
    PutSwapped(id, 20, "SERIAL-0123456789ABC");
    const std::string serial = "SERIAL-0123456789ABC";
    const SsdSpeed speed = SsdSpeedClass(With(0x8000000, &id));
    ASSERT_TRUE(speed.idHash.has_value());
    EXPECT_EQ(*speed.idHash, const_hash(reinterpret_cast<const uint8_t*>(serial.data()), 20));
    // Without identify data there is no checksum.
    EXPECT_FALSE(SsdSpeedClass(With(0x8000000, nullptr)).idHash.has_value());
}

TEST(SsdSpeedClass, TrMiniTakesOneClass) {
    const Identify two = MakeIdentify(2, 54);
    for (const uint32_t rate : {0u, 0x8000000u, 0xFFFFFFFFu}) {
        SsdSpeedInput in = With(rate, &two);
        in.trMini = true;
        EXPECT_EQ(SsdSpeedClass(in).bytesPerSecond, 0x3600000u);
    }
}

}  // namespace
