/*
 * Turns the dark samples beside a raster row into four levels and averages those levels over a
 * frame. ComputeDarkColumnsValues finds the samples through the model's positions and passes them
 * to ComputeDarkColumnVal; RowValue reduces the result to one number per row, which SumRows adds
 * up for the three averaging functions. No levels are stored here, so each average reads the dark
 * samples of its rows again.
 */
#include "imaging/dark_columns/dark_levels.h"

#include "camera/dark_column_mean.h"

namespace {

constexpr int kFewestRowsForAverage = 3;
constexpr int kFewestRowsForEvenOdd = 4;
constexpr int kRowsLeftOut = 2;  // the last two rows take no part in the averages
constexpr int kNoSplit = -1;

int SixSampleLevel(const uint16_t* s) { return ComputeDarkColumnVal(s[0], s[1], s[2], s[3], s[4], s[5]); }

void TwelveSampleLevels(const uint16_t* s, int& even, int& odd) {
    ComputeDarkColumnVal(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], even, odd);
}

// A row's value for the averages.
int RowValue(const DarkColumnCamera& cam, const uint16_t* row, int offset) {
    const DarkLevels levels = ComputeDarkColumnsValues(cam, row);
    return ((levels.firstEven + levels.secondEven) >> 1) - offset;
}

// Sum of the values of rows first to last - 1, every `step`-th row.
int64_t SumRows(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int first, int last, int step,
                int offset) {
    int64_t sum = 0;
    // The pitch counts samples, not bytes, because it advances a uint16_t pointer.
    for (int r = first; r < last; r += step) sum += RowValue(cam, raster + static_cast<size_t>(r) * pitch, offset);
    return sum;
}

}  // namespace

DarkLevels ComputeDarkColumnsValues(const DarkColumnCamera& cam, const uint16_t* row) {
    const DarkLevelSamples& at = cam.view.traits.darkLevels;
    DarkLevels levels;
    if (!at.twelve) {
        // The six-sample form has one level per group, so even and odd columns share it.
        levels.firstEven = levels.firstOdd = SixSampleLevel(row + at.first);
        levels.secondEven = levels.secondOdd = SixSampleLevel(row + at.second);
        return levels;
    }
    TwelveSampleLevels(row + at.first, levels.firstEven, levels.firstOdd);
    TwelveSampleLevels(row + at.second, levels.secondEven, levels.secondOdd);
    if (cam.procLevel != 0) {
        // The camera merged the two columns already: one level for both.
        levels.firstEven = (levels.firstEven + levels.firstOdd) >> 1;
        levels.secondEven = (levels.secondEven + levels.secondOdd) >> 1;
    }
    return levels;
}

int ComputeDCAverage(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int rows, int offset) {
    if (rows < kFewestRowsForAverage) return 0;
    const int counted = rows - kRowsLeftOut;
    // The 64-bit sum is divided toward zero: a sum of -7 over 2 rows gives -3.
    return static_cast<int>(SumRows(cam, raster, pitch, 0, counted, 1, offset) / counted);
}

EvenOddAverages ComputeDCAveragesEvOd(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int rows,
                                      int offset) {
    if (rows < kFewestRowsForEvenOdd) return {};
    // An even count gives both sums the same number of rows: 9 rows leave 7, cut to 6, so rows 0,
    // 2, 4 and 1, 3, 5 are each divided by 3.
    const int counted = (rows - kRowsLeftOut) & ~1;
    const int64_t half = counted / 2;
    return {static_cast<int>(SumRows(cam, raster, pitch, 0, counted, 2, offset) / half),
            static_cast<int>(SumRows(cam, raster, pitch, 1, counted, 2, offset) / half)};
}

UpperLowerAverages ComputeDCAveragesUpDn(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int rows,
                                         int split, int offset) {
    if (rows < kFewestRowsForAverage) return {};
    const int last = rows - kRowsLeftOut;
    // Neither part can be empty, so neither divisor is 0. With 10 rows and split 4, rows 0 to 3
    // are divided by 4 and rows 4 to 8 by 5; with split 9, the upper part takes rows 0 to 7 and
    // the lower only row 8.
    const int upperRows = split >= 1 && split < last ? split : last;
    UpperLowerAverages averages;
    averages.upper = static_cast<int>(SumRows(cam, raster, pitch, 0, upperRows, 1, offset) / upperRows);
    if (split == kNoSplit) {
        averages.lower = averages.upper;
        return averages;
    }
    // The lower part runs to row rows - 2.
    averages.lower =
        static_cast<int>(SumRows(cam, raster, pitch, upperRows, last + 1, 1, offset) / (rows - 1 - upperRows));
    return averages;
}
