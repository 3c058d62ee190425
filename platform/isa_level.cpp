/*
 * Decides which instruction-set build a loop may run by taking the lowest of three limits: the
 * processor's features, the environment's cap and a test cap. The first two are worked out on
 * first use and kept in function-local statics, while the test cap is an atomic read at every
 * query, so it can change as the process runs. A query for a single feature checks the resulting
 * level and then the feature itself.
 */
#include "platform/isa_level.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace {

// The test cap: -1 for none, else an IsaLevel.
std::atomic<int> g_testCap{-1};

// Sizes the table by its last enumerator: a feature added after Avx512Vbmi would index past the
// end unless this line follows it.
constexpr size_t kFeatures = static_cast<size_t>(IsaFeature::Avx512Vbmi) + 1;

// What the processor has, asked once: the dispatches ask on every call.
bool ProcessorHas(IsaFeature feature) {
    static const std::array<bool, kFeatures> has = [] {
        __builtin_cpu_init();
        // The AVX-512 builds are compiled for all these groups together, so one missing group
        // drops the processor to the Avx2 level or below.
        const bool avx512 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
                            __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512cd");
        std::array<bool, kFeatures> features{};
        features[static_cast<size_t>(IsaFeature::Ssse3)] = __builtin_cpu_supports("ssse3");
        features[static_cast<size_t>(IsaFeature::Avx2)] = __builtin_cpu_supports("avx2");
        features[static_cast<size_t>(IsaFeature::Avx512)] = avx512;
        features[static_cast<size_t>(IsaFeature::Avx512Vbmi)] = avx512 && __builtin_cpu_supports("avx512vbmi");
        return features;
    }();
    return has[static_cast<size_t>(feature)];
}

IsaLevel LevelOf(IsaFeature feature) {
    switch (feature) {
    case IsaFeature::Ssse3:
    case IsaFeature::Avx2: return IsaLevel::Avx2;
    case IsaFeature::Avx512:
    case IsaFeature::Avx512Vbmi: return IsaLevel::Avx512;
    }
    return IsaLevel::Avx512;
}

// The level the environment allows, read once.
IsaLevel ProcessLevel() {
    static const IsaLevel level = [] {
        const IsaLevel processor = ProcessorIsaLevel();
        const char* text = std::getenv(kIsaCapVariable);
        const std::optional<IsaLevel> cap = text != nullptr ? ParseIsaLevel(text) : std::nullopt;
        // The cap can only lower the level: "avx512" on a processor that stops at AVX2 still gives
        // Avx2.
        return cap ? std::min(*cap, processor) : processor;
    }();
    return level;
}

}  // namespace

std::optional<IsaLevel> ParseIsaLevel(std::string_view text) {
    if (text == "baseline") return IsaLevel::Baseline;
    if (text == "avx2") return IsaLevel::Avx2;
    if (text == "avx512") return IsaLevel::Avx512;
    return std::nullopt;
}

IsaLevel ProcessorIsaLevel() {
    static const IsaLevel level = ProcessorHas(IsaFeature::Avx512) ? IsaLevel::Avx512
                                  : ProcessorHas(IsaFeature::Avx2) ? IsaLevel::Avx2
                                                                   : IsaLevel::Baseline;
    return level;
}

IsaLevel ActiveIsaLevel() {
    // Relaxed order is enough, since the cap is a lone value that publishes no other data.
    const int test = g_testCap.load(std::memory_order_relaxed);
    const IsaLevel level = ProcessLevel();
    return test < 0 ? level : std::min(level, static_cast<IsaLevel>(test));
}

// Both tests are needed: a processor without VBMI can pass the level test for Avx512Vbmi, and a
// "baseline" cap refuses Ssse3 even where the processor has it.
bool IsaUsable(IsaFeature feature) { return LevelOf(feature) <= ActiveIsaLevel() && ProcessorHas(feature); }

void SetIsaCapForTesting(std::optional<IsaLevel> cap) {
    g_testCap.store(cap ? static_cast<int>(*cap) : -1, std::memory_order_relaxed);
}
