// Link settings handed to every plug-in the driver binds; a change reaches the
// bindings made after it. The camera object reads the folder of recordings
// from them when it copies a played recording.
#pragma once

#include <mutex>
#include <string>

#include "QvPort.h"

extern _QV_LINKINIT g_LI;

// Held by the calls that read or change the finder's lists, the link settings
// or the enumeration scratch array (enumeration, open, close, pre-configuration,
// Wi-Fi), so that overlapping calls from several threads wait for each other;
// and by a camera's close while it clears the camera's open flag, which
// enumeration reads (a close holds nothing else then).
extern std::mutex g_DriverStateLock;

// The folder of recordings as the link settings hold it now, read under the
// driver-state lock: a pre-configuration may change it at any time.
std::string CopyLinkFolder();
