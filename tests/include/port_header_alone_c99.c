/* The plug-in interface stands on the shared types alone: a plug-in, or an
 * application that only loads plug-ins, never sees the driver's functions. */
#include "QvPort.h"

#ifdef QV_DRIVER_H
#error "QvPort.h must not bring in the driver interface"
#endif

QV_STATIC_ASSERT(port_alone_linkinit, sizeof(_QV_LINKINIT) == 524);
QV_STATIC_ASSERT(port_alone_enumitemex, sizeof(_QV_ENUMITEMEX) == 1004);
