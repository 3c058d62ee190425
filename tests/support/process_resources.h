// What a process holds of the system: its threads, its open descriptors and
// the named semaphores mapped into it. Tests compare them before and after an
// operation to show that nothing was left behind.
#pragma once

#include <dirent.h>

#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace qvtest {

inline size_t CountEntries(const char* folder) {
    size_t n = 0;
    if (DIR* dir = opendir(folder)) {
        while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.' ? 1 : 0;
        closedir(dir);
    }
    return n;
}

// A count that changes for a moment around a thread's start and end: the
// kernel removes a joined thread's entry a moment after the join returns (a
// moment that a loaded machine stretches), and under the address sanitizer a
// starting thread opens and closes a pipe of its own (two descriptors). The
// count is read again until it is the expected one or ten seconds have passed,
// far beyond that moment; a thread or descriptor that stays never settles.
template <class Count, class Value>
Value SettlingAt(Count count, const Value& expected) {
    Value now = count();
    for (int i = 0; i < 1000 && !(now == expected); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = count();
    }
    return now;
}
inline size_t CountSettlingAt(size_t (*count)(), size_t expected) { return SettlingAt(count, expected); }

// The threads of the process, without the thread sanitizer's own: its runtime
// starts a thread of its own beside the first other thread a process starts,
// which would otherwise count as one an operation left behind. It is made to
// run before the first count and then not counted.
inline size_t CountThreads() {
#if defined(__SANITIZE_THREAD__)
    static const bool sanitizerThreadRuns = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)sanitizerThreadRuns;
    return CountEntries("/proc/self/task") - 1;
#else
    return CountEntries("/proc/self/task");
#endif
}

struct ProcessResources {
    size_t threads = 0, descriptors = 0, semaphores = 0;
    friend bool operator==(const ProcessResources&, const ProcessResources&) = default;
};

// A named semaphore lives in the process as a mapping of its file under /dev/shm.
inline size_t MappedSemaphores() {
    std::ifstream maps("/proc/self/maps");
    size_t n = 0;
    for (std::string line; std::getline(maps, line);) n += line.find("/dev/shm/sem.") != std::string::npos ? 1 : 0;
    return n;
}

inline ProcessResources CurrentResources() {
    return {CountThreads(), CountEntries("/proc/self/fd"), MappedSemaphores()};
}

// What the process holds, once any thread that was just joined has gone.
inline ProcessResources ResourcesSettlingAt(const ProcessResources& expected) {
    return SettlingAt(CurrentResources, expected);
}

inline std::ostream& operator<<(std::ostream& out, const ProcessResources& r) {
    return out << r.threads << " threads, " << r.descriptors << " descriptors, " << r.semaphores << " semaphores";
}

}  // namespace qvtest
