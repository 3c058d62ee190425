/*
 * Checks how level names parse, how the processor's level follows from its features, and how a
 * cap, from the environment or from a scope object, lowers the level in force. Expected values are
 * worked out here from the CPU builtins and a numeric rank, then compared with what the platform
 * layer answers. They therefore follow the machine and environment the test runs in.
 */
#include <cstdlib>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/isa_level.h"
#include "tests/support/isa_levels.h"

namespace {

struct ParseCase {
    const char* text;
    std::optional<IsaLevel> level;
};
constexpr ParseCase kParseCases[] = {
    {"baseline", IsaLevel::Baseline}, {"avx2", IsaLevel::Avx2}, {"avx512", IsaLevel::Avx512}, {"", std::nullopt},
    {"AVX2", std::nullopt},           {"avx", std::nullopt},    {"avx512 ", std::nullopt},    {"sse2", std::nullopt},
    {"x86-64-v4", std::nullopt},
};

// The comparisons rely on the enumerators rising in value from Baseline through Avx2 to Avx512;
// another order would make the expected caps wrong.
int Rank(IsaLevel level) { return static_cast<int>(level); }

}  // namespace

TEST(IsaLevel, OnlyTheThreeNamesAreLevels) {
    for (const ParseCase& c : kParseCases) EXPECT_EQ(ParseIsaLevel(c.text), c.level) << '"' << c.text << '"';
}

TEST(IsaLevel, TheProcessorsLevelIsWhatItsFeaturesMake) {
    __builtin_cpu_init();
    // All five features are required: a processor with avx512f and avx2 but no avx512vl is
    // expected to be Avx2.
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512cd");
    const IsaLevel expected = avx512                           ? IsaLevel::Avx512
                              : __builtin_cpu_supports("avx2") ? IsaLevel::Avx2
                                                               : IsaLevel::Baseline;
    EXPECT_EQ(ProcessorIsaLevel(), expected);
}

// ctest runs this test with QV_ISA unset and set to each level and to values
// that are none: the process's level is the processor's, capped by a level.
TEST(IsaLevel, TheEnvironmentCapsTheProcessorsLevel) {
    const char* text = std::getenv(kIsaCapVariable);
    const std::optional<IsaLevel> cap = text != nullptr ? ParseIsaLevel(text) : std::nullopt;
    const IsaLevel processor = ProcessorIsaLevel();
    // A cap above the processor changes nothing: avx512 on an Avx2 processor still gives Avx2.
    // Unset or unparsable text leaves the cap empty, with the same result.
    const IsaLevel expected = cap && Rank(*cap) < Rank(processor) ? *cap : processor;
    EXPECT_EQ(ActiveIsaLevel(), expected) << (text != nullptr ? text : "(unset)");
    // Every feature of a level above the cap is refused; those at or below it
    // are usable where the processor has them.
    EXPECT_EQ(IsaUsable(IsaFeature::Avx2), Rank(expected) >= Rank(IsaLevel::Avx2));
    // Ssse3 has no level of its own and goes with Avx2, so a Baseline cap refuses it too.
    EXPECT_EQ(IsaUsable(IsaFeature::Ssse3), Rank(expected) >= Rank(IsaLevel::Avx2));
    EXPECT_EQ(IsaUsable(IsaFeature::Avx512), Rank(expected) >= Rank(IsaLevel::Avx512));
    // Avx512Vbmi is not among the five features that make the Avx512 level, so at that level
    // either answer is possible and only the refusal below it is checked.
    if (Rank(expected) < Rank(IsaLevel::Avx512)) {
        EXPECT_FALSE(IsaUsable(IsaFeature::Avx512Vbmi));
    }
}

TEST(IsaLevel, ATestCapLowersTheLevelAndNeverRaisesIt) {
    // Already includes any cap from the environment, so a scope asking for Avx512 in a process
    // held to Avx2 must still give Avx2.
    const IsaLevel process = ActiveIsaLevel();
    for (const IsaLevel cap : {IsaLevel::Baseline, IsaLevel::Avx2, IsaLevel::Avx512}) {
        {
            const qvtest::IsaCapScope scope(cap);
            EXPECT_EQ(ActiveIsaLevel(), Rank(cap) < Rank(process) ? cap : process) << qvtest::IsaLevelName(cap);
            if (cap == IsaLevel::Baseline) {
                EXPECT_FALSE(IsaUsable(IsaFeature::Ssse3));
                EXPECT_FALSE(IsaUsable(IsaFeature::Avx2));
                EXPECT_FALSE(IsaUsable(IsaFeature::Avx512));
            }
        }
        // The inner block has destroyed the scope object, which must have put the process's level
        // back before the next cap is tried.
        EXPECT_EQ(ActiveIsaLevel(), process);
    }
}

TEST(IsaLevel, RunIsaBuildRunsTheBodyOnceUnderEveryLevel) {
    for (const IsaLevel level : qvtest::RunnableIsaLevels()) {
        const qvtest::IsaCapScope scope(level);
        int runs = 0;
        // Each call has to add one, even when the level it names is above the one in force.
        RunIsaBuild([&]() QV_ISA_BODY { ++runs; });
        RunIsaBuild<IsaLevel::Avx2>([&]() QV_ISA_BODY { ++runs; });
        RunIsaBuild<IsaLevel::Baseline>([&]() QV_ISA_BODY { ++runs; });
        EXPECT_EQ(runs, 3) << qvtest::IsaLevelName(level);
    }
}
