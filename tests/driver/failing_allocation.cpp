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

// The C library's own calloc, and the sanitizer runtime's where the executable
// runs under it (its allocator must own what the program frees).
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __interceptor_calloc(std::size_t count, std::size_t size) __attribute__((weak));

namespace qvtest {

FailingAllocation::FailingAllocation(long skip) {
    g_failed = false;
    g_countdown = skip;
}

FailingAllocation::~FailingAllocation() { g_countdown = -1; }

bool FailingAllocation::Failed() const { return g_failed; }

}  // namespace qvtest

// The executable's code, between the linker's marks: the driver's objects
// linked into it.
extern "C" const char __executable_start[];
extern "C" const char etext[];

// Zeroed buffers (the camera's owned slots) come from calloc: a call from the
// executable's own code fails in turn as operator new does. The C library's
// calls of its own pass: some of its paths (a new thread's attributes) do not
// survive a failed calloc, and no code of this project runs there.
extern "C" void* calloc(std::size_t count, std::size_t size) {
    const char* caller = static_cast<const char*>(__builtin_return_address(0));
    if (caller >= __executable_start && caller < etext && FailThisOne()) return nullptr;
    return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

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
