// A plug-in's copy of the thread layer gives its process-wide resources back
// when the plug-in is unloaded: loading, using and unloading it more often than
// the process has thread keys (1024) still leaves thread keys for everyone,
// and every unload leaves none of the copy's heap blocks (its record set) behind.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "platform/os_types.h"

namespace {

constexpr int kCycles = 1100;  // more than the 1024 keys a process has

TEST(ThreadLayerUnload, LoadRunUnloadCyclesLeaveTheProcessItsThreadKeys) {
    const char* dir = std::getenv("QV_THREAD_LIB_DIR");
    ASSERT_NE(dir, nullptr);
    const std::string path = std::string(dir) + "/qvthreads.so";
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto runOne = reinterpret_cast<int (*)()>(dlsym(library, "qvthreads_run_one"));
        auto countBlocks = reinterpret_cast<void (*)(std::atomic<long>*)>(dlsym(library, "qvthreads_count_blocks"));
        ASSERT_NE(runOne, nullptr);
        ASSERT_NE(countBlocks, nullptr);
        std::atomic<long> liveBlocks{0};
        countBlocks(&liveBlocks);
        ASSERT_EQ(runOne(), OS_RESULT_OK) << "cycle " << cycle;
        // While loaded, the copy keeps its record set, on the counted heap.
        ASSERT_GT(liveBlocks.load(), 0) << "cycle " << cycle;
        ASSERT_EQ(dlclose(library), 0);
        // Really unloaded, as a plug-in is: its copy's statics are gone, and
        // so are the blocks it held.
        ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "cycle " << cycle;
        ASSERT_EQ(liveBlocks.load(), 0) << "cycle " << cycle;
    }
    // The cycles kept no key: the process still makes one, and a low one.
    constexpr pthread_key_t kFewKeys = 64;
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, nullptr), 0);
    EXPECT_LT(key, kFewKeys);
    pthread_key_delete(key);
}

}  // namespace
