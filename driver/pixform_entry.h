// The image library's entry points that the driver life cycle and the camera
// object call. libPixform's own public header is not in the tree yet; these
// declarations match its entry points and give way to that header once it is.
//
// They are weak references: the driver links and runs with a libPixform that
// does not offer them yet, and then skips the call (nothing the driver does
// depends on their results).
#pragma once

#include <cstdint>

#include "QvExport.h"

QV_BEGIN_C

typedef struct CORVImage* HIMG;

// Prepares the library's process-wide tables; 1.
int32_t ImgLoadDriver(void) __attribute__((weak));
// Nothing to release at present.
void ImgUnloadDriver(void) __attribute__((weak));
// Makes an image-processing context and stores its handle; 1 on success.
int32_t ImgOpen(HIMG* handle) __attribute__((weak));
// Releases a context made by ImgOpen; 0 for a null handle, else 1.
int32_t ImgClose(HIMG handle) __attribute__((weak));

QV_END_C
