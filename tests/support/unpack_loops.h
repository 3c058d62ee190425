// The packed-sample unpackers and the Pelinor decoder have a fast path and
// plain loops; a test of both runs once with each, in its own test process:
// the plain loops under the baseline instruction-set cap, the fast path under
// the process's own level.
// Each test file instantiates it: INSTANTIATE_TEST_SUITE_P(Loops, BothLoops,
// testing::Values(false, true), qvtest::LoopName).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/isa_levels.h"

namespace qvtest {

class BothLoops : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) plain_.emplace(IsaLevel::Baseline);
    }

private:
    std::optional<IsaCapScope> plain_;
};

inline std::string LoopName(const testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Fast"; }

}  // namespace qvtest
