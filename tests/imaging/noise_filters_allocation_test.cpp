// Colour Denoise when its luma rows cannot be had: the copy of the source
// stands. The filter asks for them with new (std::nothrow); this test program
// replaces that allocation function so that it can be made to fail.
#include "QvImageFilters.h"
#include "imaging/filters/denoise_byte_kernels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

namespace noise_filters_allocation_test {

std::atomic<bool> g_refuseArrays{false};

}  // namespace noise_filters_allocation_test

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (noise_filters_allocation_test::g_refuseArrays.load()) return nullptr;
    try {
        return ::operator new[](size);  // the default, so that delete[] matches it
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace noise_filters_allocation_test {

TEST(Denoise, ColourWithoutItsLumaRowsCopiesTheSource) {
    std::vector<uint8_t> source(5 * 5 * 3, 100);
    source[12 * 3 + 1] = 104;  // a green centre that the filter would pull down
    std::vector<uint8_t> filtered(source.size()), refused(source.size());
    Denoise(source.data(), filtered.data(), 5, 5, 2, 100, 24);
    ASSERT_NE(filtered, source);
    g_refuseArrays = true;
    Denoise(source.data(), refused.data(), 5, 5, 2, 100, 24);
    g_refuseArrays = false;
    EXPECT_EQ(refused, source);
}

// The same for every byte kernel set this processor runs (Denoise reaches only the fastest).
TEST(Denoise, EveryColourKernelWithoutItsRowsLeavesTheCopy) {
    std::vector<const DenoiseByteKernels*> sets = {&PlainDenoiseByteKernels()};
    if (Avx512DenoiseByteKernels()) sets.push_back(Avx512DenoiseByteKernels());
    const std::vector<int32_t> table(511, 8192);  // every neighbour weighs in full
    constexpr int32_t kWidth = 80, kHeight = 5;   // wider than one vector step
    std::vector<uint8_t> source(kWidth * kHeight * 3, 100);
    source[(2 * kWidth + 40) * 3 + 1] = 124;
    for (const DenoiseByteKernels* kernels : sets) {
        const auto filter = [&](std::vector<uint8_t>& out) {
            kernels->colour({source.data(), out.data(), kWidth, 2, kHeight - 2, 2, kWidth - 2, table.data()});
        };
        std::vector<uint8_t> filtered = source, refused = source;
        filter(filtered);
        ASSERT_NE(filtered, source);
        g_refuseArrays = true;
        filter(refused);
        g_refuseArrays = false;
        EXPECT_EQ(refused, source);
    }
}

}  // namespace noise_filters_allocation_test
