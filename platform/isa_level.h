// The instruction sets the pixel code may use. Loops that run once per pixel
// are built more than once (plain x86-64, AVX2, AVX-512) and each call takes
// the build of the highest level this process allows: the processor's best,
// capped by the environment variable QV_ISA ("baseline", "avx2" or "avx512"),
// read once per process. Every build gives the same bytes; the cap is there so
// that one machine can run, and test, the builds another machine would take.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

enum class IsaLevel : uint8_t {
    Baseline = 0,  // x86-64 as every such processor has it (SSE2)
    Avx2 = 1,      // AVX2, with the SSSE3 byte shuffles below it
    Avx512 = 2,    // AVX-512 F, BW, VL, DQ and CD
};

// What a build needs of the processor; each belongs to one level.
enum class IsaFeature : uint8_t {
    Ssse3,       // level Avx2
    Avx2,        // level Avx2
    Avx512,      // level Avx512: F, BW, VL, DQ, CD
    Avx512Vbmi,  // level Avx512, and the byte permutes not every AVX-512 processor has
};

// The environment variable that caps the level.
inline constexpr const char* kIsaCapVariable = "QV_ISA";

// "baseline", "avx2" or "avx512"; anything else is no level.
std::optional<IsaLevel> ParseIsaLevel(std::string_view text);
// The highest level the processor has.
IsaLevel ProcessorIsaLevel();
// The highest level this process may use: the processor's, capped by QV_ISA
// (an unset, empty or unknown value caps nothing).
IsaLevel ActiveIsaLevel();
// Whether a build that needs `feature` may run: its level is allowed and the
// processor has it.
bool IsaUsable(IsaFeature feature);

// For tests only (the product never calls it): caps the level as QV_ISA
// would, from now on and for every thread, until called with no level.
void SetIsaCapForTesting(std::optional<IsaLevel> cap);

// The code generation of each level, for the builds of a loop. No level
// enables fused multiply-add: floating-point results stay those of the
// plain build.
#define QV_TARGET_AVX2 __attribute__((target("avx2")))
#define QV_TARGET_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,avx512cd")))
#define QV_TARGET_AVX512_VBMI __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,avx512cd,avx512vbmi")))

// A loop body inlined into each build: marks the lambda handed to RunIsaBuild.
#define QV_ISA_BODY __attribute__((always_inline))

namespace isa_builds {
template <class Body>
QV_TARGET_AVX512 void Avx512(const Body& body) {
    body();
}
template <class Body>
QV_TARGET_AVX2 void Avx2(const Body& body) {
    body();
}
template <class Body>
void Baseline(const Body& body) {
    body();
}
}  // namespace isa_builds

// Runs body (a lambda marked QV_ISA_BODY, whose callees are inlined into it)
// in the build of the active level, `highest` at most: the loop is compiled
// once per level up to it, and the processor runs the one the process allows.
// A loop whose wider build runs slower stops at the level that runs fastest.
template <IsaLevel highest = IsaLevel::Avx512, class Body>
void RunIsaBuild(const Body& body) {
    switch (std::min(ActiveIsaLevel(), highest)) {
    case IsaLevel::Avx512:
        if constexpr (highest == IsaLevel::Avx512) isa_builds::Avx512(body);
        return;
    case IsaLevel::Avx2:
        if constexpr (highest != IsaLevel::Baseline) isa_builds::Avx2(body);
        return;
    case IsaLevel::Baseline: isa_builds::Baseline(body); return;
    }
}
