/* The port labels that head the lines of the trace log. */
#ifndef QV_TRACE_LABELS_H
#define QV_TRACE_LABELS_H

#include <stdint.h>

#include "QvExport.h"

QV_BEGIN_C

/* One row: a port code (bits 16-23 of a camera id) and its six-character label. */
typedef struct _IFACE_LABEL {
    int32_t nPortCode;
    char szLabel[64];
} _IFACE_LABEL;

#define QV_PORT_LABEL_ROWS 16

/* The label table; its last row (code 0, "UNDEFD") stands for any code it lacks. */
QV_EXPORT extern const _IFACE_LABEL g_anID2Str[QV_PORT_LABEL_ROWS];

QV_END_C

#endif /* QV_TRACE_LABELS_H */
