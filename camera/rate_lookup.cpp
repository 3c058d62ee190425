#include "camera/rate_lookup.h"

#include <cmath>
#include <cstring>
#include <functional>

int32_t FindMaxRate(std::span<const _FRQ_DESCR> table, int32_t size) {
    for (const _FRQ_DESCR& row : table) {
        if (row.nSize == 0) return row.nRate;  // the end row of a QV table
        if (row.nSize >= size) return row.nRate;
    }
    return table.empty() ? 0 : table.back().nRate;
}

std::span<const _FRQ_DESCR> RateTableRest(const _FRQ_DESCR* row) {
    const std::less<const _FRQ_DESCR*> before;
    for (const RateTableEntry& t : kRateTables) {
        const _FRQ_DESCR* end = t.rows + t.count;
        if (!before(row, t.rows) && before(row, end)) return {row, static_cast<size_t>(end - row)};
    }
    return {};
}

std::span<const _FRQ_DESCR> RateTableByName(const char* name) {
    for (const RateTableEntry& t : kRateTables)
        if (name != nullptr && std::strcmp(t.name, name) == 0) return {t.rows, t.count};
    return {};
}

int32_t FindMaxRate(const _FRQ_DESCR* table, int32_t size) {
    if (table == nullptr) return 0;
    const std::span<const _FRQ_DESCR> known = RateTableRest(table);
    if (!known.empty()) return FindMaxRate(known, size);
    // A table of the caller's own: it ends with a row of size 0.
    for (const _FRQ_DESCR* row = table;; ++row)
        if (row->nSize == 0 || row->nSize >= size) return row->nRate;
}

int32_t FindMaxRatesKF(int32_t groups, int32_t rows) {
    const double lineNs = rows * (16.67 * groups + 267.0) + 7467.0;
    if (!(lineNs > 0.0)) return 0;
    // Negative sizes can make the line time tiny: keep the rate an int.
    const double fps = std::fmin(std::floor(1e9 / lineNs), 2147483640.0);
    return static_cast<int32_t>(10.0 * std::floor(fps / 10.0));
}
