// Ending one of the camera object's own threads (the request-queue thread, the
// raw writer): by request, never by killing it, so it cannot be cut off while it
// holds a lock or writes a file.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os_thread.h"

// Sets `stop`, then wakes the thread until it has ended, joins it and clears the
// handle. A thread that suspends itself between its last look at `stop` and
// the wake-up would miss a single resume, so the resume is repeated until the
// thread is seen finished. Does nothing for a null handle.
void StopAndJoin(OS_THREAD_HANDLE& thread, std::atomic<uint32_t>& stop);
