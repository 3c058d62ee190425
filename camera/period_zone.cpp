/*
 * Compares period and read-out as integers scaled by 100, highest limit first; exactly 2.00
 * read-outs gives 1.
 */
#include "camera/period_zone.h"

#include <cstdint>

int P4ZoneIndex(int a, int b, int flag) {
    if (flag) return 0;
    const int64_t period = int64_t{a} * 100;
    const int64_t readOut = b;
    if (period > 200 * readOut) return 0;
    if (period > 167 * readOut) return 1;
    if (period > 133 * readOut) return 2;
    if (period > 105 * readOut) return 3;
    return 4;
}
