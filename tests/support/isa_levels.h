// The builds of the pixel loops side by side in one test process: each level
// the process may run, plain first, and a scope that caps the level while a
// test runs the code under test once per build.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/isa_level.h"

namespace qvtest {

// Baseline, then each higher level up to the one this process may use.
inline std::vector<IsaLevel> RunnableIsaLevels() {
    std::vector<IsaLevel> levels;
    for (const IsaLevel level : {IsaLevel::Baseline, IsaLevel::Avx2, IsaLevel::Avx512})
        if (level <= ActiveIsaLevel()) levels.push_back(level);
    return levels;
}

inline std::string IsaLevelName(IsaLevel level) {
    switch (level) {
    case IsaLevel::Baseline: return "baseline";
    case IsaLevel::Avx2: return "avx2";
    case IsaLevel::Avx512: return "avx512";
    }
    return "?";
}

// Caps the level for the life of the scope.
class IsaCapScope {
public:
    explicit IsaCapScope(IsaLevel level) { SetIsaCapForTesting(level); }
    ~IsaCapScope() { SetIsaCapForTesting(std::nullopt); }
    IsaCapScope(const IsaCapScope&) = delete;
    IsaCapScope& operator=(const IsaCapScope&) = delete;
};

// run() under each runnable level; the results, plain first, to compare.
template <class Run>
auto ResultsPerIsaLevel(const Run& run) {
    std::vector<decltype(run())> results;
    for (const IsaLevel level : RunnableIsaLevels()) {
        const IsaCapScope cap(level);
        results.push_back(run());
    }
    return results;
}

// run() (returning a container of samples or bytes) under each runnable level:
// success when every level's result equals the baseline's, else which level
// differs and where first.
template <class Run>
testing::AssertionResult SameAsBaselineAtEveryLevel(const Run& run) {
    const auto results = ResultsPerIsaLevel(run);
    const std::vector<IsaLevel> levels = RunnableIsaLevels();
    for (size_t l = 1; l < results.size(); ++l) {
        const auto& plain = results.front();
        const auto& built = results[l];
        if (built == plain) continue;
        const auto at = std::mismatch(plain.begin(), plain.end(), built.begin(), built.end());
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "the " << IsaLevelName(levels[l]) << " build differs from the baseline";
        if (at.first == plain.end() || at.second == built.end())
            return failure << " in length: " << built.size() << " against " << plain.size();
        return failure << " first at element " << (at.first - plain.begin()) << ": " << +*at.second << " against "
                       << +*at.first;
    }
    return testing::AssertionSuccess();
}

}  // namespace qvtest
