/* Test-only control of the stub port plug-ins: every stub library exports
 * these besides the 80 Po* entry points, and only the stubs do. A test reaches
 * them with dlopen and dlsym on the stub file; the driver never calls them.
 *
 * A stub records each entry point's calls and answers with a scripted result
 * (0 unless set). PoOpen hands out QV_STUB_PORT_HANDLE, PoEnumerate keeps the
 * records the caller gave and appends the scripted cameras. */
#ifndef QV_STUB_CONTROL_H
#define QV_STUB_CONTROL_H

#include <stdint.h>

#include "QvPort.h"

QV_BEGIN_C

#define QV_STUB_PORT_HANDLE 0x0123456789ABCDEFull
#define QV_STUB_MAX_ARGS 8
#define QV_STUB_TRUE_COUNT 0xFFFFFFFFu

/* What one entry point received. */
typedef struct QvStubCall {
    uint32_t nCalls;                   /* calls since the last reset */
    uint32_t nOrder;                   /* position of the last call among all calls of this stub, from 1 */
    uint64_t hPort;                    /* port handle of the last call (entries that take one) */
    uint32_t nArgs;                    /* arguments after the handle */
    uint64_t anArgs[QV_STUB_MAX_ARGS]; /* integers as values, pointers as addresses */
    char szText[512];                  /* the last non-null char* argument */
    _QV_LINKINIT linkInit;             /* the last record given to PoLinkInit */
} QvStubCall;

/* Forgets calls, cameras and scripted results. */
QV_EXPORT void QvStubReset(void);
/* A camera PoEnumerate appends (skipped when a kept record has its serial
 * number); at most 64. */
QV_EXPORT void QvStubAddCamera(const _QV_ENUMITEMEX* record);
/* The count PoEnumerate reports instead of the records it wrote;
 * QV_STUB_TRUE_COUNT reports the true one. */
QV_EXPORT void QvStubReportCount(uint32_t count);
/* The result the named entry point gives from now on. 0 for an unknown name. */
QV_EXPORT int32_t QvStubSetResult(const char* entry, int32_t result);
/* Copies what the named entry point received; 0 for an unknown name. */
QV_EXPORT int32_t QvStubGetCall(const char* entry, QvStubCall* call);

QV_END_C

#endif /* QV_STUB_CONTROL_H */
