// Link settings handed to every plug-in the driver binds; a change reaches the
// bindings made after it. The camera object reads the folder of recordings
// from them when it copies a played recording.
#pragma once

#include <string>

#include "QvPort.h"
#include "platform/readers_writer_lock.h"

extern _QV_LINKINIT g_LI;

// Held by the calls that read or change the finder's lists, the link
// settings or the enumeration scratch array (enumeration, open, a close's
// change of the open list, pre-configuration, Wi-Fi, the copy of the folder of
// recordings), so that overlapping calls from several threads wait for each
// other. An enumeration holds it through its plug-ins' reply waits (half a
// second and more on a network), so it is had in the order it was asked for:
// a call waits for the call in progress and those already waiting, never for
// the later calls of a thread that enumerates back to back. Taken alone, as a
// std::mutex is (std::lock_guard, std::unique_lock).
//
// Order: after a camera's settings lock (a download copies the folder of
// recordings under it; a callback inside a call may enumerate or open another
// camera). Under it an open takes the new camera's request-queue and port
// locks, which nobody holds while taking this one.
extern ReadersWriterLock g_DriverStateLock;

// The folder of recordings as the link settings hold it now, read under the
// driver-state lock: a pre-configuration may change it at any time.
std::string CopyLinkFolder();
