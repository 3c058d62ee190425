// The frame-rate tables against their documented shape, and the lookups in them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "camera/rate_lookup.h"

namespace {

// Each table as documented: rows, first and last size, first and last rate, and
// whether it is a QV table (256 rows long, ending with a row of size 0).
struct TableShape {
    const char* name;
    size_t rows;
    int32_t firstSize, lastSize, firstRate, lastRate;
    bool qv;
};

constexpr TableShape kShapes[] = {
    {"g_afdQV3B", 128, 8, 1024, 78000, 625, true},       {"g_afdQV3C", 128, 8, 1024, 68000, 610, true},
    {"g_afdQV3D90", 128, 8, 1024, 74700, 660, true},     {"g_afdQV3D85", 128, 8, 1024, 70500, 625, true},
    {"g_afdQV4", 64, 8, 512, 200000, 5130, true},        {"g_afdQV5", 128, 8, 1024, 116500, 1040, true},
    {"g_afdQV7", 128, 8, 1024, 100300, 895, true},       {"g_afdQV6", 109, 8, 1728, 36100, 185, true},
    {"g_afdJ4_S1", 128, 12, 1024, 130000, 3000, false},  {"g_afdJ4_S2", 128, 12, 1024, 200000, 4500, false},
    {"g_afdJ4_S3", 127, 20, 1024, 165000, 5100, false},  {"g_afdJ4_S4", 130, 8, 1024, 330000, 6000, false},
    {"g_afdJ4_S5", 130, 8, 1024, 385000, 7000, false},   {"g_afdJ4", 130, 4, 1024, 224000, 4090, false},
    {"g_afdP3L", 128, 8, 1024, 64000, 500, false},       {"g_afdP4_S1", 128, 12, 1024, 50000, 1000, false},
    {"g_afdP4_S2", 128, 12, 1024, 94000, 2000, false},   {"g_afdP4_S3", 130, 4, 1024, 200000, 3000, false},
    {"g_afdP4_S4", 130, 4, 1024, 260000, 4000, false},   {"g_afdJ6_1", 70, 16, 1128, 52000, 1200, false},
    {"g_afdJ6_2", 70, 16, 1128, 48000, 1150, false},     {"g_afdJ6_3", 141, 8, 1128, 40000, 1000, false},
    {"g_afdJ6_Ex", 47, 32, 1504, 63335, 10000, false},   {"g_afdJ6_Ey", 47, 32, 1504, 42400, 10000, false},
    {"g_afdJ5O1", 218, 4, 1728, 148000, 500, false},     {"g_afdJ5_S1", 217, 4, 1728, 90000, 325, false},
    {"g_afdJ5_S2", 217, 4, 1728, 130000, 545, false},    {"g_afdJ5_S3", 217, 4, 1728, 180000, 730, false},
    {"g_afdJ5_H2", 217, 4, 1728, 140567, 465, false},    {"g_afdJ5_H3", 217, 4, 1728, 160000, 640, false},
    {"g_afdJ3_S1", 128, 12, 1024, 110000, 2400, false},  {"g_afdJ3_S2", 128, 12, 1024, 200000, 4800, false},
    {"g_afdP5_S1", 217, 4, 1728, 75000, 325, false},     {"g_afdP5_S2", 217, 4, 1728, 170000, 730, false},
    {"g_afdP5_HD", 217, 4, 1728, 165000, 689, false},    {"g_afdJ3_CL", 129, 4, 1024, 205000, 1030, false},
    {"g_afdD3", 129, 4, 1024, 100000, 520, false},       {"g_afdD5", 109, 8, 1728, 28000, 170, false},
    {"g_afdP7_1", 75, 12, 600, 50000, 1715, false},      {"g_afdP7_1x", 84, 12, 600, 78300, 2370, false},
    {"g_afdP7_2", 84, 12, 600, 94000, 2850, false},      {"g_afdP7_3", 86, 4, 600, 200000, 4800, false},
    {"g_afdP8_1", 96, 12, 768, 50000, 1345, false},      {"g_afdiP8_S1", 96, 12, 768, 25000, 500, false},
    {"g_afdiP8_S2", 96, 12, 768, 50000, 1000, false},    {"g_afdZ8_S1", 97, 12, 768, 110000, 2000, false},
    {"g_afdP8_1x", 97, 12, 768, 75200, 2000, false},     {"g_afdP8_2", 97, 12, 768, 94000, 2500, false},
    {"g_afdiP8_S3", 97, 12, 768, 75000, 2000, false},    {"g_afdP8_3", 99, 4, 768, 200000, 4000, false},
    {"g_afdZ10_S1", 201, 12, 1608, 93000, 1000, false},  {"g_afdZ7_TR10", 216, 4, 864, 96000, 1020, false},
    {"g_afdZ7_TRM11", 216, 4, 864, 103530, 1100, false}, {"g_afdZ7_S1", 216, 4, 864, 72000, 1350, false},
    {"g_afdZ7_TR20", 216, 4, 864, 111000, 2000, false},  {"g_afdZ7_TRM21", 216, 4, 864, 116550, 2100, false},
    {"g_afdZ7_S2", 216, 4, 864, 145000, 2700, false},    {"g_afdZ7_S3", 216, 4, 864, 210000, 3900, false},
    {"g_afdZ7_TR40", 216, 4, 864, 222000, 4000, false},  {"g_afdZ7_S4", 216, 4, 864, 240000, 4200, false},
    {"g_afdZ7_S5", 216, 4, 864, 250000, 4500, false},    {"g_afdZ7_TRM40", 216, 4, 864, 222000, 4000, false},
    {"g_afdZ4_S1A", 130, 8, 1032, 64000, 1195, false},   {"g_afdZ8_S1A", 97, 8, 768, 60000, 1500, false},
    {"g_afdPCX07", 90, 8, 720, 153545, 1700, false},     {"g_afdPCX14", 180, 8, 1440, 72044, 400, false},
    {"g_afdZ3_S1", 256, 4, 1024, 164000, 2400, false},   {"g_afdZ3_S2", 256, 4, 1024, 274000, 4000, false},
    {"g_afdZ3_S3", 256, 4, 1024, 383165, 5600, false},   {"g_afdZ9_S1", 135, 8, 1080, 110000, 2000, false},
    {"g_afdZ9_S2", 135, 8, 1080, 140000, 2500, false},   {"g_afdZ9_S3", 135, 8, 1080, 168000, 3000, false},
    {"g_afdZ9_TR10", 135, 8, 1080, 55000, 1000, false},  {"g_afdZ9_TR10pov", 135, 8, 1080, 54450, 990, false},
    {"g_afdZ9_TR20", 135, 8, 1080, 110000, 2000, false}, {"g_afdZ9_TRM25", 135, 8, 1080, 121000, 2200, false},
};
static_assert(std::size(kShapes) == 76);

TEST(RateTables, EveryDocumentedTableExistsOnce) {
    ASSERT_EQ(kRateTableCount, std::size(kShapes));
    std::set<std::string> names;
    for (size_t i = 0; i < kRateTableCount; ++i) {
        EXPECT_STREQ(kRateTables[i].name, kShapes[i].name) << i;
        names.insert(kRateTables[i].name);
    }
    EXPECT_EQ(names.size(), kRateTableCount);
}

TEST(RateTables, RowsSizesAndEndRatesAsDocumented) {
    for (const TableShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        const std::span<const _FRQ_DESCR> t = RateTableByName(shape.name);
        ASSERT_FALSE(t.empty());
        ASSERT_EQ(t.size(), shape.qv ? kQvRateTableRows : shape.rows);
        EXPECT_EQ(t[0].nSize, shape.firstSize);
        EXPECT_EQ(t[0].nRate, shape.firstRate);
        const _FRQ_DESCR& last = t[shape.rows - 1];
        EXPECT_EQ(last.nSize, shape.lastSize);
        EXPECT_EQ(last.nRate, shape.lastRate);
        for (size_t i = 1; i < shape.rows; ++i) {
            EXPECT_GT(t[i].nSize, t[i - 1].nSize) << "row " << i;  // sizes ascend
            EXPECT_LE(t[i].nRate, t[i - 1].nRate) << "row " << i;  // rates never rise
            EXPECT_GT(t[i].nRate, 0) << "row " << i;
        }
        // A QV table ends with a row of size 0 and rate 0; the rest is zero.
        for (size_t i = shape.rows; i < t.size(); ++i) {
            EXPECT_EQ(t[i].nSize, 0) << "row " << i;
            EXPECT_EQ(t[i].nRate, 0) << "row " << i;
        }
    }
}

TEST(RateTables, IrregularSizeListsKeepTheirExtraRows) {
    const auto hasSize = [](const char* name, int32_t size) {
        for (const _FRQ_DESCR& row : RateTableByName(name))
            if (row.nSize == size) return true;
        return false;
    };
    EXPECT_TRUE(hasSize("g_afdJ5O1", 540));
    for (const int32_t size : {36, 44, 60, 92, 108, 164, 308, 396, 468}) {
        EXPECT_TRUE(hasSize("g_afdP7_1x", size)) << size;
        EXPECT_TRUE(hasSize("g_afdP7_3", size)) << size;
        EXPECT_FALSE(hasSize("g_afdP7_1", size)) << size;
    }
    EXPECT_TRUE(hasSize("g_afdP7_3", 4));
    EXPECT_TRUE(hasSize("g_afdP8_3", 92));
    EXPECT_TRUE(hasSize("g_afdZ8_S1", 92));
    EXPECT_TRUE(hasSize("g_afdJ6_1", 1104));
    EXPECT_TRUE(hasSize("g_afdJ6_1", 1128));
    EXPECT_FALSE(hasSize("g_afdJ6_1", 1120));
}

// Rows between the ends: the period grows linearly with the size, and a row
// holds the integer rate of that period.
TEST(RateTables, InnerRowsFollowTheLinearPeriodRule) {
    // g_afdQV4 at 264, 256/504 of the way from 8 to 512: period 1/200000 +
    // (1/5130 - 1/200000) x 256/504 = 1.014733e-4 s, 9854.8 frames per second.
    EXPECT_EQ(FindMaxRate(RateTableByName("g_afdQV4"), 264), 9854);
    // g_afdJ6_Ex at 768, half way from 32 to 1504: (1/63335 + 1/10000) / 2,
    // 1 / 5.78945e-5 = 17272.9.
    EXPECT_EQ(FindMaxRate(RateTableByName("g_afdJ6_Ex"), 768), 17272);
}

TEST(RateLookup, FirstRowAtLeastTheSize) {
    const std::span<const _FRQ_DESCR> t = RateTableByName("g_afdJ4_S1");  // 12, then 16-1024 by 8
    EXPECT_EQ(FindMaxRate(t, 0), 130000);
    EXPECT_EQ(FindMaxRate(t, 12), 130000);
    EXPECT_EQ(FindMaxRate(t, 13), t[1].nRate);  // 16
    EXPECT_EQ(FindMaxRate(t, 16), t[1].nRate);
    EXPECT_EQ(FindMaxRate(t, 1024), 3000);
}

TEST(RateLookup, BeyondTheLastRow) {
    // A new-generation J4 at full height asks for 1032 or 1040 rows of a table
    // that ends at 1024: the last row answers, nothing past it is read.
    EXPECT_EQ(FindMaxRate(RateTableByName("g_afdJ4_S1"), 1032), 3000);
    EXPECT_EQ(FindMaxRate(RateTableByName("g_afdJ4_S5"), 1040), 7000);
    EXPECT_EQ(FindMaxRate(g_afdJ4_S1, 1040), 3000);
    EXPECT_EQ(FindMaxRate(g_afdZ9_TRM25, 0x7FFFFFFF), 2200);
    // A QV table meets its end row: rate 0.
    EXPECT_EQ(FindMaxRate(RateTableByName("g_afdQV4"), 520), 0);
    EXPECT_EQ(FindMaxRate(g_afdQV4, 520), 0);
}

TEST(RateLookup, TheExportedFormFindsTheTableLength) {
    for (const RateTableEntry& t : kRateTables) {
        const std::span<const _FRQ_DESCR> whole{t.rows, t.count};
        for (const int32_t size : {-5, 0, 9, 100, 777, 1500, 5000})
            EXPECT_EQ(FindMaxRate(t.rows, size), FindMaxRate(whole, size)) << t.name << " " << size;
    }
    // A row inside a table reads the rest of that table.
    EXPECT_EQ(FindMaxRate(&g_afdJ4_S1[100], 1), g_afdJ4_S1[100].nRate);
    EXPECT_EQ(FindMaxRate(&g_afdJ4_S1[127], 5000), 3000);
    EXPECT_EQ(FindMaxRate(nullptr, 8), 0);
    // A table of the caller's own ends with a row of size 0.
    const _FRQ_DESCR own[] = {{10, 500}, {20, 400}, {0, 0}};
    EXPECT_EQ(FindMaxRate(own, 15), 400);
    EXPECT_EQ(FindMaxRate(own, 25), 0);
}

TEST(RateLookup, KfRates) {
    constexpr struct {
        int32_t groups, rows, fps;
    } kCases[] = {
        // Code 12 at 1504 x 1128: 282 x (16.67 x 188 + 267) + 7467 = 966537.7 ns
        // per frame, 1034 frames per second, rounded down to 1030.
        {188, 282, 1030},
        // Code 14 at 752 x 564: 282 x (16.67 x 94 + 267) + 7467 = 524649.4 ns, 1906.
        {94, 282, 1900},
        {0, 0, 133920},  // 1e9 / 7467 = 133922
        {0, -1000, 0},   // no positive line time
    };
    for (const auto& c : kCases) EXPECT_EQ(FindMaxRatesKF(c.groups, c.rows), c.fps) << c.groups << " x " << c.rows;
}

}  // namespace
