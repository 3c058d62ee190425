// The J6 period and exposure tables: the values the exported copies start
// with, which set a camera runs with, and what opening a camera copies over
// the exported tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "camera/j6_periods.h"
#include "camera_fixture.h"

namespace {

using qvtest::CameraFixture;

// The documented tables: periods in ns (33 values), exposures in us (36).
const std::vector<int32_t> kPeriods = {1666666, 1000000, 833333, 869564,  487804, 434782, 1333332, 769230, 666666,
                                       952380,  526315,  476190, 1111110, 625000, 555555, 816326,  454545, 408163,
                                       512820,  285714,  256410, 338982,  188679, 169491, 298506,  166666, 149253,
                                       181818,  101010,  90909,  100000,  55555,  50000};
const std::vector<int32_t> kExposures = {5, 5, 5, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                         4, 4, 4, 5, 5, 5, 6, 6, 6, 5, 5, 5, 5, 5, 5, 4, 4, 4};

// A table of 96 entries: the values, then zeros.
std::array<int32_t, kJ6PeriodEntries> Table(const std::vector<int32_t>& values) {
    std::array<int32_t, kJ6PeriodEntries> t{};
    std::ranges::copy(values, t.begin());
    return t;
}
std::array<int32_t, kJ6PeriodEntries> Table(std::span<const int32_t, kJ6PeriodEntries> values) {
    std::array<int32_t, kJ6PeriodEntries> t{};
    std::ranges::copy(values, t.begin());
    return t;
}
std::array<int32_t, kJ6PeriodEntries> Table(const int32_t (&values)[kJ6PeriodEntries]) {
    return Table(std::span<const int32_t, kJ6PeriodEntries>(values));
}

// Every exported table filled with a value no table holds, and put back as it
// was when the test ends (each test runs in its own process anyway).
class ExportedTables : public testing::Test {
protected:
    void SetUp() override {
        for (auto* t : kAll) {
            saved_.push_back(Table(*t));
            std::ranges::fill(*t, -7);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kAll); ++i) std::ranges::copy(saved_[i], *kAll[i]);
    }
    static constexpr int32_t (*kAll[])[kJ6PeriodEntries] = {&g_anPerJ6, &g_anExpJ6, &g_anPerJ6_2, &g_anPerJ6_3,
                                                            &g_anExpJ6_3};
    std::vector<std::array<int32_t, kJ6PeriodEntries>> saved_;
};

TEST(J6Tables, ExportedTablesStartWithTheDocumentedValues) {
    EXPECT_EQ(Table(g_anPerJ6), Table(kPeriods));
    EXPECT_EQ(Table(g_anExpJ6), Table(kExposures));
    // The second firmware's and the new generation's own values are not
    // known: their tables hold the standard ones.
    EXPECT_EQ(Table(g_anPerJ6_2), Table(kPeriods));
    EXPECT_EQ(Table(g_anPerJ6_3), Table(kPeriods));
    EXPECT_EQ(Table(g_anExpJ6_3), Table(kExposures));
    for (const J6Tables set : {J6Tables::Standard, J6Tables::SecondFirmware, J6Tables::NewGen}) {
        EXPECT_EQ(Table(J6Periods(set)), Table(kPeriods)) << static_cast<int>(set);
        EXPECT_EQ(Table(J6Exposures(set)), Table(kExposures)) << static_cast<int>(set);
    }
}

TEST(J6Tables, EachJ6CameraRunsWithTheSetOfItsGenerationAndFirmware) {
    struct Case {
        uint32_t model, newGen, firmware;
        J6Tables set;
    };
    const Case cases[] = {
        {21, 1, 90, J6Tables::NewGen},
        {21, 1, 150, J6Tables::NewGen},
        {21, 0, 100, J6Tables::Standard},
        {21, 0, 101, J6Tables::SecondFirmware},
        // Cameras without the J6 sensor keep the standard set.
        {27, 1, 150, J6Tables::Standard},
        {10, 0, 200, J6Tables::Standard},
    };
    for (const Case& c : cases) {
        CameraFixture cam;
        cam.id.modelCode = c.model;
        cam.id.newGen = c.newGen;
        cam.id.firmware = c.firmware;
        EXPECT_EQ(J6TablesOf(cam.View()), c.set) << c.model << " ng " << c.newGen << " fw " << c.firmware;
    }
}

TEST_F(ExportedTables, OpeningACameraCopiesItsSetOverTheExportedTables) {
    const auto untouched = Table(std::vector<int32_t>(kJ6PeriodEntries, -7));
    // The standard set copies nothing: the exported tables keep what the last
    // camera opened left there.
    PublishJ6Tables(J6Tables::Standard);
    EXPECT_EQ(Table(g_anPerJ6), untouched);
    EXPECT_EQ(Table(g_anExpJ6), untouched);
    // The second firmware: its periods only.
    PublishJ6Tables(J6Tables::SecondFirmware);
    EXPECT_EQ(Table(g_anPerJ6), Table(kPeriods));
    EXPECT_EQ(Table(g_anExpJ6), untouched);
    // The new generation: periods and exposures.
    std::ranges::fill(g_anPerJ6, -7);
    PublishJ6Tables(J6Tables::NewGen);
    EXPECT_EQ(Table(g_anPerJ6), Table(kPeriods));
    EXPECT_EQ(Table(g_anExpJ6), Table(kExposures));
    // The variants the application sees are never written.
    EXPECT_EQ(Table(g_anPerJ6_2), untouched);
    EXPECT_EQ(Table(g_anPerJ6_3), untouched);
    EXPECT_EQ(Table(g_anExpJ6_3), untouched);
}

TEST_F(ExportedTables, WritesToTheExportedTablesChangeNoSet) {
    // SetUp wrote -7 into every exported table.
    for (const J6Tables set : {J6Tables::Standard, J6Tables::SecondFirmware, J6Tables::NewGen}) {
        EXPECT_EQ(Table(J6Periods(set)), Table(kPeriods)) << static_cast<int>(set);
        EXPECT_EQ(Table(J6Exposures(set)), Table(kExposures)) << static_cast<int>(set);
    }
}

}  // namespace
