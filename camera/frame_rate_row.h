// One row of a frame-rate table: the highest frame rate at a size. The tables
// are exported data of the driver, so the row layout is part of its interface.
#pragma once

#include <cstddef>
#include <cstdint>

struct _FRQ_DESCR {
    int32_t nSize;  // rows of the read-out (columns in the J6 width tables); ascending
    int32_t nRate;  // frames per second (a factor x 10000 in the J6 width tables)
};

static_assert(sizeof(_FRQ_DESCR) == 8);
static_assert(offsetof(_FRQ_DESCR, nSize) == 0);
static_assert(offsetof(_FRQ_DESCR, nRate) == 4);
