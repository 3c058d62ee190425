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

/* The bytes an entry point writes into the caller's block when it succeeds
 * (at most QV_STUB_BLOCK_BYTES, never more than the caller's size):
 * PoGetVendorInfo, PoReadFwInfo, PoFlashOperation, PoReadFlashMemoryBlocks,
 * PoReadWriteSensorRegs (reading). 0 for another name. */
#define QV_STUB_BLOCK_BYTES 2048
QV_EXPORT int32_t QvStubSetBlock(const char* entry, const void* data, uint32_t size);
/* The value an entry point answers for one key when it succeeds: PoReadRegister
 * (register), PoGetPortParameter (id), PoReadInfo (item; first output),
 * PoReadFlashMemorySize (key 0), PoGetLatestFrameIndex (key 0),
 * PoGetTotRecFrames (key 0). Keys without a value leave the output alone. */
QV_EXPORT int32_t QvStubSetValue(const char* entry, uint32_t key, uint32_t value);
/* The register writes since the last reset, in order: up to max of them are
 * copied; the result is how many there were. */
QV_EXPORT uint32_t QvStubGetWrites(uint32_t* registers, uint32_t* values, uint32_t max);
/* Hands the text to the announcement callback the port was given, as the
 * port's own thread would; PoClose forgets the callback. 1 when there was one. */
QV_EXPORT int32_t QvStubAnnounce(const char* text);

/* An in-memory flash of the PCI-X board's kind, off until a test turns it on
 * (the scripted block of PoReadFlashMemoryBlocks applies while it is off):
 * PoOpenFlashMemory(mode, &length, ...) keeps the length with a mode whose low
 * bit is set (writing) and hands the kept one back otherwise (reading);
 * PoReadFlashMemoryBlocks and PoWriteFlashMemoryBlocks move byte counts at
 * byte addresses within QV_STUB_FLASH_BYTES. QvStubSetFlash turns it on with
 * size bytes of image (zeros after them) and a kept length; QvStubGetFlash
 * copies up to max bytes of the image, stores the kept length, and returns the
 * image's extent (the highest byte written or set, plus one). */
#define QV_STUB_FLASH_BYTES (1u << 20)
QV_EXPORT void QvStubSetFlash(const void* image, uint32_t size, uint32_t length);
QV_EXPORT uint32_t QvStubGetFlash(void* image, uint32_t max, uint32_t* length);

QV_END_C

#endif /* QV_STUB_CONTROL_H */
