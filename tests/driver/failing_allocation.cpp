#include "tests/driver/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_countdown{-1};  // allocations to let through before the failing one; -1: none fails
std::atomic<bool> g_failed{false};

bool FailThisOne() {
    long left = g_countdown.load();
    while (left >= 0) {
        if (g_countdown.compare_exchange_weak(left, left - 1)) {
            if (left != 0) return false;
            g_failed = true;
            return true;
        }
    }
    return false;
}

void* Allocate(std::size_t size) {
    if (FailThisOne()) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
    if (FailThisOne()) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

namespace qvtest {

FailingAllocation::FailingAllocation(long skip) {
    g_failed = false;
    g_countdown = skip;
}

FailingAllocation::~FailingAllocation() { g_countdown = -1; }

bool FailingAllocation::Failed() const { return g_failed; }

}  // namespace qvtest

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
