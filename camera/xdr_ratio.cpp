// Legend: x the ratio of the two exposures' sum to the first.
#include "camera/xdr_ratio.h"

int XdrRatioCode(int first, int second) {
    const double x = (static_cast<double>(first) + second) / first;
    if (x <= 1.2) return 1;
    if (x <= 2.5) return 2;
    if (x <= 4.5) return 4;
    return 8;
}
