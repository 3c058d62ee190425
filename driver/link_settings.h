// Link settings handed to every plug-in the driver binds; a change reaches the
// bindings made after it. The camera object reads the folder of recordings
// from them when it copies a played recording.
#pragma once

#include "QvPort.h"

extern _QV_LINKINIT g_LI;
