// The packed-sample unpackers and the Pelinor decoder have a fast path and
// plain loops; a test of both runs once with each, in its own test process.
// Each test file instantiates it: INSTANTIATE_TEST_SUITE_P(Loops, BothLoops,
// testing::Values(false, true), qvtest::LoopName).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "imagelib/packed_samples_simd.h"

namespace qvtest {

class BothLoops : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { packed::simd::UsePlainLoops(GetParam()); }
    void TearDown() override { packed::simd::UsePlainLoops(false); }
};

inline std::string LoopName(const testing::TestParamInfo<bool>& info) { return info.param ? "Plain" : "Fast"; }

}  // namespace qvtest
