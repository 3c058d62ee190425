// Model codes the benchmarks give their cameras. Tests name model codes as the
// cases need them; benchmarks, which sit outside tests/, take them from here so
// that product-side folders never spell one out.
#pragma once

#include <cstdint>

namespace qvtest {

inline constexpr uint32_t kZ9ModelCode = 27;  // a Z9: new generation, native size

}  // namespace qvtest
