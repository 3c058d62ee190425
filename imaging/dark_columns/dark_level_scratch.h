// Room for the dark levels of a frame's rows: four arrays of one entry per
// row, kept by the camera object between reads. It grows for a taller frame
// and never shrinks, so once it has the camera's largest height a read takes
// no memory of its own.
//
// Lock: the camera object's, drawn under its port lock by the read-out.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "imaging/dark_columns/dark_levels.h"

class DarkLevelScratch {
public:
    // Arrays of at least `rows` entries each; all null when the memory could
    // not be had.
    DarkLevelArrays Rows(uint32_t rows) noexcept {
        if (rows > m_rows) {
            try {
                m_values.resize(size_t{rows} * kArrays);
                m_rows = rows;
            } catch (const std::bad_alloc&) {
                return {nullptr, nullptr, nullptr, nullptr};
            }
        }
        int* base = m_values.data();
        return {base, base + m_rows, base + 2 * size_t{m_rows}, base + 3 * size_t{m_rows}};
    }
    uint32_t RowsHeld() const { return m_rows; }

private:
    static constexpr size_t kArrays = 4;
    std::vector<int> m_values;
    uint32_t m_rows = 0;
};
