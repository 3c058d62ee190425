// Lookups in the frame-rate tables, and the frame-rate formula of the KF family.
#pragma once

#include <cstdint>
#include <span>

#include "QvExport.h"
#include "camera/rate_tables_data.h"

QV_BEGIN_C

// The rate of the first row whose size is at least size. A QV table ends with
// a row of size 0 and rate 0, which a size beyond its rows meets; the other
// tables have no end row, and a size beyond their last row gets the last row's
// rate. The table must be one of the driver's tables (a row inside one is read
// as the rest of that table); any other table must end with a row of size 0.
QV_EXPORT int32_t FindMaxRate(const _FRQ_DESCR* table, int32_t size);

// Frames per second of a KF camera reading groups column groups of rows rows:
// 10 x floor(floor(1e9 / (rows x (16.67 groups + 267) + 7467)) / 10); 0 when
// that line time is not positive.
QV_EXPORT int32_t FindMaxRatesKF(int32_t groups, int32_t rows);

QV_END_C

// The same lookup, bounded by the table's length: the driver's own form.
int32_t FindMaxRate(std::span<const _FRQ_DESCR> table, int32_t size);

// The whole table whose rows include row, or an empty span.
std::span<const _FRQ_DESCR> RateTableRest(const _FRQ_DESCR* row);

// A table by its exported name, or an empty span.
std::span<const _FRQ_DESCR> RateTableByName(const char* name);
