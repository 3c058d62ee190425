// A small shared library with its own copy of the thread layer, as every
// plug-in has: the unload test loads it, runs one thread through it and
// unloads it, again and again.
//
// The library also counts the heap blocks its copy of the layer holds: every
// operator new of the library (bound to the definitions below, the library
// being linked with -Bsymbolic) adds one to a counter of the test's, every
// operator delete of a counted block takes one off. A block still counted
// once the library is unloaded is one the layer never gave back.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/os_thread.h"

namespace {

// The test's counter of live blocks; null until the test hands it over.
std::atomic<std::atomic<long>*> g_liveBlocks{nullptr};

// Every block starts with this header, which says whether it was counted.
struct alignas(std::max_align_t) BlockHeader {
    uint64_t tag;
};
constexpr uint64_t kCountedTag = 0x514C4956'45424C4Bull;

void* Allocate(std::size_t bytes) noexcept {
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (header == nullptr) return nullptr;
    std::atomic<long>* live = g_liveBlocks.load();
    header->tag = live != nullptr ? kCountedTag : 0;
    if (live != nullptr) live->fetch_add(1);
    return header + 1;
}

void Free(void* block) noexcept {
    if (block == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->tag == kCountedTag)
        if (std::atomic<long>* live = g_liveBlocks.load()) live->fetch_sub(1);
    header->tag = 0;
    std::free(header);
}

uint32_t SuspendOnce(void* argument) {
    // Suspending itself needs the layer's thread key.
    static_cast<std::atomic<int>*>(argument)->store(OS_ThreadSuspend(nullptr));
    return 0;
}

}  // namespace

void* operator new(std::size_t bytes) {
    if (void* block = Allocate(bytes)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return Allocate(bytes); }
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, std::size_t) noexcept { Free(block); }
void operator delete[](void* block, std::size_t) noexcept { Free(block); }

// From now on the library's heap blocks are counted in *live.
extern "C" __attribute__((visibility("default"))) void qvthreads_count_blocks(std::atomic<long>* live) {
    g_liveBlocks.store(live);
}

// Runs one thread that suspends itself and is resumed, waits for it and
// destroys it: OS_RESULT_OK when every step worked, else the first failure.
extern "C" __attribute__((visibility("default"))) int qvthreads_run_one() {
    constexpr int kNotYet = -1;
    constexpr uint32_t kPollMs = 1;
    std::atomic<int> suspended{kNotYet};
    OS_THREAD_HANDLE thread = OS_ThreadCreate(SuspendOnce, &suspended, 0);
    if (thread == nullptr) return OS_RESULT_ERROR;
    // A resume that comes before the suspend is repeated until the thread has ended.
    while (OS_ThreadWait(thread, kPollMs) == OS_RESULT_TIMEOUT) OS_ThreadResume(thread);
    const int destroyed = OS_ThreadDestroy(thread);
    if (suspended.load() != OS_RESULT_OK) return suspended.load() == kNotYet ? OS_RESULT_ERROR : suspended.load();
    return destroyed;
}
