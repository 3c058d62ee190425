/* libQuavernDrv: the driver interface of the Quavern cameras.
 * Compiles as C99 and as C++. */
#ifndef QV_DRIVER_H
#define QV_DRIVER_H

#include <stdint.h>

#include "QvExport.h"
#include "QvTraceLabels.h"

#endif /* QV_DRIVER_H */
