// Threads of the operating-system layer.
//
// A thread's record outlives the thread: waiters, resumers and the terminator
// meet on the record's mutex and condition variable, and the record is freed only
// by OS_ThreadDestroy, after the thread has been joined, so that no thread can
// still be running inside a library that its owner is about to unload.
//
// Threads run with asynchronous cancellation (a terminate must stop a thread
// wherever it is); the two places where a thread waits on its own record switch
// to deferred cancellation for that wait, so a cancellation there unwinds with
// the mutex re-acquired and the guard below releases it before the thread marks
// itself finished.
#include "platform/os_thread.h"

#include <cxxabi.h>
#include <errno.h>
#include <sched.h>
#include <string.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <type_traits>
#include <unordered_set>

#include "platform/os_clock.h"
#include "platform/os_deadline.h"

struct _OS_THREAD {
    char tag[4];  // "ORVT" while the record is valid
    pthread_t tid;
    int32_t state;  // 0 running, 1 suspended, 2 finished
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t waiters;
    OS_THREAD_ROUTINE routine;
    void* argument;
};

namespace {

enum : int32_t { kRunning = 0, kSuspended = 1, kFinished = 2 };

constexpr char kTag[4] = {'O', 'R', 'V', 'T'};

pthread_key_t g_selfKey;
bool g_selfKeyReady = false;
std::mutex g_selfKeyMutex;

// Records currently alive, so that a stale handle is recognised without reading
// freed memory. The set is made by the first record and lives on through the
// static destructors (a thread may be destroyed by one of them); the mutex
// needs no destructor, so it outlives them too.
std::mutex g_registryMutex;
std::unordered_set<_OS_THREAD*>* g_registry = nullptr;
static_assert(std::is_trivially_destructible_v<std::mutex>);

bool IsLiveRecord(_OS_THREAD* t) {
    if (t == nullptr) return false;
    std::lock_guard lock(g_registryMutex);
    return g_registry != nullptr && g_registry->count(t) != 0 && memcmp(t->tag, kTag, 4) == 0;
}

// Every plug-in carries its own copy of this layer, and a plug-in may be loaded
// and unloaded many times in one process: the key is one of the process's few
// (1024), so each copy gives its key back when it is unloaded (or at exit), and
// the set with it. A set that still holds records stays, since their handles
// may yet be destroyed.
class LayerRelease {
public:
    ~LayerRelease() {
        {
            std::lock_guard lock(g_selfKeyMutex);
            if (g_selfKeyReady) {
                g_selfKeyReady = false;
                pthread_key_delete(g_selfKey);
            }
        }
        std::lock_guard lock(g_registryMutex);
        if (g_registry != nullptr && g_registry->empty()) {
            delete g_registry;
            g_registry = nullptr;
        }
    }
};
LayerRelease g_layerRelease;

bool HasTag(const _OS_THREAD* t) { return memcmp(t->tag, kTag, 4) == 0; }

// The key is created by the first thread creation; a failure is retried by the
// next one, and two first creations racing each other make only one key.
void EnsureSelfKey() {
    std::lock_guard lock(g_selfKeyMutex);
    if (g_selfKeyReady) return;
    int rc = pthread_key_create(&g_selfKey, nullptr);
    if (rc != 0) {
        fprintf(stderr, "%s: error creating thread key: %s (%d)\n", "OS_ThreadCreate",
                rc == EAGAIN ? "too many keys" : "unknown", rc);
        return;
    }
    g_selfKeyReady = true;
}

_OS_THREAD* SelfRecord() {
    std::lock_guard lock(g_selfKeyMutex);
    if (!g_selfKeyReady) return nullptr;
    return static_cast<_OS_THREAD*>(pthread_getspecific(g_selfKey));
}

// Switches the calling thread to deferred cancellation for one scope. Going back
// to asynchronous cancellation acts at once on a cancellation that arrived within
// the scope, so the destructor may unwind: it must not be noexcept, or that
// cancellation would end the process instead of the thread.
class DeferredCancelScope {
public:
    DeferredCancelScope() { pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &old_); }
    ~DeferredCancelScope() noexcept(false) { pthread_setcanceltype(old_, nullptr); }

private:
    int old_ = PTHREAD_CANCEL_DEFERRED;
};

// Unlocks the record's mutex when the scope ends, also when a cancellation
// unwinds out of a condition wait.
class RecordUnlock {
public:
    RecordUnlock(_OS_THREAD* t, const char* who) : t_(t), who_(who) {}
    ~RecordUnlock() {
        if (pthread_mutex_unlock(&t_->mutex) != 0) fprintf(stderr, "%s: Error unlocking mutex\n", who_);
    }

private:
    _OS_THREAD* t_;
    const char* who_;
};

const char* InvalidOrUnknown(int rc) { return rc == EINVAL ? "invalid" : "unknown"; }

void os_ThreadFinishedSignal(_OS_THREAD* t) {
    if (!HasTag(t)) return;
    int rc = pthread_mutex_lock(&t->mutex);
    if (rc != 0) {
        fprintf(stderr, "%s: Error locking thread: %s (%d)\n", "os_ThreadFinishedSignal",
                rc == EINVAL    ? "invalid"
                : rc == EDEADLK ? "deadlock"
                                : "unknown",
                rc);
        return;
    }
    t->state = kFinished;
    pthread_cond_broadcast(&t->cond);
    rc = pthread_mutex_unlock(&t->mutex);
    if (rc != 0)
        fprintf(stderr, "%s: Error unlocking mutex: %s (%d)\n", "os_ThreadFinishedSignal",
                rc == EINVAL  ? "invalid"
                : rc == EPERM ? "no permissions"
                              : "unknown",
                rc);
}

// Marks the thread finished however its routine ends: return, exception or
// cancellation. Cancellation is switched off first so that nothing can interrupt
// the marking itself.
class FinishedMark {
public:
    explicit FinishedMark(_OS_THREAD* t) : t_(t) {}
    ~FinishedMark() {
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        os_ThreadFinishedSignal(t_);
    }

private:
    _OS_THREAD* t_;
};

void StartGate(_OS_THREAD* t) {
    DeferredCancelScope deferred;
    if (pthread_mutex_lock(&t->mutex) != 0) {
        fprintf(stderr, "%s: Error locking mutex\n", "os_ThreadWrapper");
        return;
    }
    RecordUnlock unlock(t, "os_ThreadWrapper");
    while (t->state == kSuspended) {
        if (pthread_cond_wait(&t->cond, &t->mutex) != 0) {
            fprintf(stderr, "%s: Error waiting on condition\n", "os_ThreadWrapper");
            break;
        }
    }
}

// Calls the routine with asynchronous cancellation, the only stretch of the
// thread that runs with it. This frame has no cleanups and no handlers, so a
// cancellation may land on any of its instructions and unwind straight through;
// in a frame with cleanups an instruction outside a call has no entry in the
// unwind tables' handler lists, and a cancellation landing there ends the
// process instead of the thread. Switching to asynchronous cancellation acts at
// once on a cancellation that arrived before, inside that call. Once the routine
// is done, cancellation is switched off before anything else runs: what follows
// (the finished mark's destructor) may not be unwound. Never inlined: in the
// frame of its caller, which has handlers, the same instructions would not be
// safe.
__attribute__((noinline)) uint32_t CallRoutineCancellable(_OS_THREAD* t) {
    const int rc = pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
    if (rc != 0)
        fprintf(stderr, "%s: Error setting thread cancelation type: %s (%d)\n", "os_ThreadWrapper",
                InvalidOrUnknown(rc), rc);
    const uint32_t result = t->routine(t->argument);
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    return result;
}

// Runs the routine behind the start gate. A cancellation unwinds through here and
// must go on unwinding; any other exception ends the routine. (The sanitizer's
// null-reference check is off here: the cancellation's unwind object has no
// address, which it would report for the handler's reference binding.)
__attribute__((no_sanitize("undefined"))) uint32_t RunRoutine(_OS_THREAD* t) {
    try {
        StartGate(t);
        return CallRoutineCancellable(t);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
        return 0;
    }
}

void* os_ThreadWrapper(void* p) {
    auto* t = static_cast<_OS_THREAD*>(p);
    // The mark exists before cancellation can act (a new thread starts with
    // deferred cancellation, and keeps it until its routine is called), so even
    // a thread cancelled before it has run is marked finished.
    FinishedMark mark(t);
    const int rc = g_selfKeyReady ? pthread_setspecific(g_selfKey, t) : EINVAL;
    if (rc != 0)
        fprintf(stderr, "%s: Error setting thread specific data (thread suspend/resume will not work): %s (%d)\n",
                "os_ThreadWrapper", rc == EINVAL ? "invalid key" : "unknown", rc);
    const uint32_t result = RunRoutine(t);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(result));
}

// Cancels the thread unless it has finished and waits until it has marked
// itself finished. Shared by OS_ThreadTerminate and OS_ThreadDestroy.
int os_ThreadCancel(_OS_THREAD* t) {
    if (pthread_mutex_lock(&t->mutex) != 0) {
        fprintf(stderr, "%s: Error locking mutex\n", "os_ThreadCancel");
        return OS_RESULT_ERROR;
    }
    int result = OS_RESULT_OK;
    if (t->state != kFinished) {
        if (pthread_equal(t->tid, pthread_self())) {
            // A thread terminating itself: let go of the record first, since the
            // cancellation acts at once and the thread must mark itself finished.
            pthread_mutex_unlock(&t->mutex);
            pthread_cancel(t->tid);
            pthread_testcancel();
            return OS_RESULT_OK;
        }
        int rc = pthread_cancel(t->tid);
        if (rc != 0) {
            fprintf(stderr, "%s: Error canceling thread: %s (%d)", "os_ThreadCancel",
                    rc == ESRCH ? "bad thread id" : "unknown", rc);
            result = OS_RESULT_ERROR;
        } else {
            while (t->state != kFinished) pthread_cond_wait(&t->cond, &t->mutex);
        }
    }
    if (pthread_mutex_unlock(&t->mutex) != 0) {
        fprintf(stderr, "%s: Error unlocking mutex\n", "os_ThreadCancel");
        result = OS_RESULT_ERROR;
    }
    return result;
}

void FreeRecord(_OS_THREAD* t) {
    {
        std::lock_guard lock(g_registryMutex);
        if (g_registry != nullptr) g_registry->erase(t);
    }
    memset(t->tag, 0, sizeof t->tag);
    if (pthread_cond_destroy(&t->cond) != 0) fprintf(stderr, "%s: Error destroying condition\n", "OS_ThreadDestroy");
    if (pthread_mutex_destroy(&t->mutex) != 0) fprintf(stderr, "%s: Error destroying mutex\n", "OS_ThreadDestroy");
    free(t);
}

}  // namespace

OS_THREAD_HANDLE OS_ThreadCreate(OS_THREAD_ROUTINE routine, void* argument, uint8_t createSuspended) {
    EnsureSelfKey();
    auto* t = static_cast<_OS_THREAD*>(calloc(1, sizeof(_OS_THREAD)));
    if (t == nullptr) {
        fprintf(stderr, "%s: no memory\n", "OS_ThreadCreate");
        return nullptr;
    }
    memcpy(t->tag, kTag, 4);
    pthread_mutex_init(&t->mutex, nullptr);
    pthread_condattr_t ca;
    pthread_condattr_init(&ca);
    pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
    pthread_cond_init(&t->cond, &ca);
    pthread_condattr_destroy(&ca);
    t->routine = routine;
    t->argument = argument;
    t->state = createSuspended == 1 ? kSuspended : kRunning;
    t->waiters = 0;
    try {
        std::lock_guard lock(g_registryMutex);
        if (g_registry == nullptr) g_registry = new std::unordered_set<_OS_THREAD*>;
        g_registry->insert(t);
    } catch (const std::bad_alloc&) {
        // No room to register the record: nothing started, nothing kept.
        pthread_cond_destroy(&t->cond);
        pthread_mutex_destroy(&t->mutex);
        free(t);
        fprintf(stderr, "%s: no memory\n", "OS_ThreadCreate");
        return nullptr;
    }
    // Joinable: OS_ThreadDestroy joins before it frees the record.
    if (pthread_create(&t->tid, nullptr, os_ThreadWrapper, t) != 0) {
        FreeRecord(t);
        return nullptr;
    }
    return t;
}

int OS_ThreadResume(OS_THREAD_HANDLE t) {
    if (!IsLiveRecord(t)) return OS_RESULT_BAD_HANDLE;
    if (pthread_mutex_lock(&t->mutex) != 0) {
        fprintf(stderr, "%s: Error locking mutex\n", "OS_ThreadResume");
        return OS_RESULT_ERROR;
    }
    if (t->state == kSuspended) t->state = kRunning;
    pthread_cond_broadcast(&t->cond);
    if (pthread_mutex_unlock(&t->mutex) != 0) {
        fprintf(stderr, "%s: Error unlocking mutex\n", "OS_ThreadResume");
        return OS_RESULT_ERROR;
    }
    return OS_RESULT_OK;
}

int OS_ThreadSuspend(OS_THREAD_HANDLE) {
    _OS_THREAD* t = SelfRecord();
    if (t == nullptr) return OS_RESULT_ERROR;
    if (!HasTag(t)) return OS_RESULT_BAD_HANDLE;

    DeferredCancelScope deferred;
    if (pthread_mutex_lock(&t->mutex) != 0) {
        fprintf(stderr, "%s: Error locking mutex\n", "OS_ThreadSuspend");
        return OS_RESULT_ERROR;
    }
    int result = OS_RESULT_OK;
    {
        RecordUnlock unlock(t, "OS_ThreadSuspend");
        t->state = kSuspended;
        pthread_cond_broadcast(&t->cond);
        while (t->state == kSuspended) {
            int rc = pthread_cond_wait(&t->cond, &t->mutex);
            if (rc != 0) {
                fprintf(stderr, "%s: Error sending signal: %s (%d)\n", "OS_ThreadSuspend",
                        rc == EINVAL  ? "bad signal"
                        : rc == ESRCH ? "bad thread"
                                      : "unknown",
                        rc);
                result = OS_RESULT_ERROR;
                break;
            }
        }
    }
    return result;
}

int OS_ThreadWait(OS_THREAD_HANDLE t, uint32_t ms) {
    if (!IsLiveRecord(t)) return OS_RESULT_BAD_HANDLE;
    timespec deadline{};
    if (ms != OS_INFINITE && !OS_DeadlineAfterMs(ms, &deadline)) {
        perror("OS_ThreadWait: clock_gettime failed");
        return OS_RESULT_ERROR;
    }
    DeferredCancelScope deferred;
    if (pthread_mutex_lock(&t->mutex) != 0) return OS_RESULT_ERROR;

    struct WaiterCount {  // leaves the count right even if the waiter is cancelled
        _OS_THREAD* t;
        explicit WaiterCount(_OS_THREAD* r) : t(r) { ++t->waiters; }
        ~WaiterCount() { --t->waiters; }
    };
    struct Unlock {
        _OS_THREAD* t;
        int* result;
        ~Unlock() {
            int rc = pthread_mutex_unlock(&t->mutex);
            if (rc != 0) {
                fprintf(stderr, "%s: Error unlocking mutex: %s (%d)\n", "OS_ThreadWait",
                        rc == EINVAL  ? "invalid"
                        : rc == EPERM ? "no permissions"
                                      : "unknown",
                        rc);
                *result = OS_RESULT_ERROR;
            }
        }
    };
    int result = OS_RESULT_OK;
    {
        Unlock unlock{t, &result};
        while (t->state != kFinished) {
            WaiterCount count(t);
            int rc = ms == OS_INFINITE ? pthread_cond_wait(&t->cond, &t->mutex)
                                       : pthread_cond_timedwait(&t->cond, &t->mutex, &deadline);
            if (rc == ETIMEDOUT) {
                result = t->state == kFinished ? OS_RESULT_OK : OS_RESULT_TIMEOUT;
                break;
            }
            if (rc != 0) {
                result = OS_RESULT_ERROR;
                break;
            }
        }
    }
    return result;
}

int OS_ThreadTerminate(OS_THREAD_HANDLE t) {
    if (!IsLiveRecord(t)) return OS_RESULT_BAD_HANDLE;
    return os_ThreadCancel(t);
}

int OS_ThreadDestroy(OS_THREAD_HANDLE t) {
    if (!IsLiveRecord(t)) return OS_RESULT_BAD_HANDLE;
    int rc = os_ThreadCancel(t);
    if (rc != OS_RESULT_OK) return rc;

    // Callers still inside OS_ThreadWait use the record; let them leave first.
    bool sawWaiters = false;
    for (;;) {
        if (pthread_mutex_lock(&t->mutex) != 0) {
            fprintf(stderr, "%s: Error locking/unlocking mutex\n", "OS_ThreadDestroy");
            if (sawWaiters) return OS_RESULT_ERROR;
            break;
        }
        int waiters = t->waiters;
        if (pthread_mutex_unlock(&t->mutex) != 0) {
            fprintf(stderr, "%s: Error locking/unlocking mutex\n", "OS_ThreadDestroy");
            if (sawWaiters) return OS_RESULT_ERROR;
        }
        if (waiters == 0) break;
        sawWaiters = true;
        sched_yield();
    }

    if (pthread_equal(t->tid, pthread_self()))
        pthread_detach(t->tid);
    else
        pthread_join(t->tid, nullptr);
    FreeRecord(t);
    return OS_RESULT_OK;
}

int OS_ThreadSleep(uint32_t ms) {
    if (OS_NanosleepMs(ms) != 0) {
        perror("OS_ThreadSleep: error in nanosleep");
        return 1;
    }
    return 0;
}

int OS_ThreadSetPriority(OS_THREAD_HANDLE, int) { return 0; }
int OS_ThreadSetProcessorIndex(OS_THREAD_HANDLE, int) { return 0; }

void OS_InitializeCriticalSection(pthread_mutex_t* mutex) { pthread_mutex_init(mutex, nullptr); }
int OS_EnterCriticalSection(pthread_mutex_t* mutex) { return pthread_mutex_lock(mutex); }
int OS_LeaveCriticalSection(pthread_mutex_t* mutex) { return pthread_mutex_unlock(mutex); }
int OS_DeleteCriticalSection(pthread_mutex_t* mutex) { return pthread_mutex_destroy(mutex); }
