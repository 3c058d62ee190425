// The builds of the pixel loops side by side in one test process: each level
// the process may run, plain first, and a scope that caps the level while a
// test runs the code under test once per build.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/isa_level.h"

namespace qvtest {

// Baseline, then each higher level up to the one this process may use.
inline std::vector<IsaLevel> RunnableIsaLevels() {
    std::vector<IsaLevel> levels;
    for (const IsaLevel level : {IsaLevel::Baseline, IsaLevel::Avx2, IsaLevel::Avx512})
        if (static_cast<int>(level) <= static_cast<int>(ActiveIsaLevel())) levels.push_back(level);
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

}  // namespace qvtest
