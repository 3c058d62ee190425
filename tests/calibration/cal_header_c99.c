/* The calibration file header compiled as strict C99: its records keep their
 * layout in C. */
#include "QvCalibrationFiles.h"

#include "tests/calibration/cal_header_c99.h"

QV_STATIC_ASSERT(c_ccf_header, sizeof(_CCF_HEADER) == 16);
QV_STATIC_ASSERT(c_ccf_dir, sizeof(_CCF_DIR) == 32);
QV_STATIC_ASSERT(c_cur_dir, sizeof(_CUR_DIR) == 32);
QV_STATIC_ASSERT(c_ccf_info, sizeof(_CCF_INFO) == 20);

void QvCalHeaderC99Sizes(size_t sizes[4]) {
    sizes[0] = sizeof(_CCF_HEADER);
    sizes[1] = sizeof(_CCF_DIR);
    sizes[2] = sizeof(_CUR_DIR);
    sizes[3] = sizeof(_CCF_INFO);
}
