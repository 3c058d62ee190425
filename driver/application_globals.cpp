// The globals an application may set or read (declared in QvDriver.h): the
// plug-in folder, the calibration mode and the 1024-row mode switch.
#include "QvDriver.h"

char g_szModuleDir[260];
int g_bIsXCalibrate;
int g_bDisbSuper1024;
