/* What the C99 compilation of the calibration file header sees. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* _CCF_HEADER, _CCF_DIR, _CUR_DIR, _CCF_INFO */
void QvCalHeaderC99Sizes(size_t sizes[4]);

#ifdef __cplusplus
}
#endif
