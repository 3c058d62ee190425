// The dark level of a raster row: the sensors of the J, new-generation P, Z,
// TR and TR-M families deliver every row with optically black samples beside
// the image, whose level follows that row's black level. A row has two dark
// groups (left and right of the image); each gives a level for even and one
// for odd image columns. Where the groups lie is the model table's
// darkLevels column.
//
// The averages are what the J read-out levels rows with: each row's value is
// the mean of its two even-column levels, less the caller's offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera/camera_view.h"

// What the dark-column steps read of the camera: its view, and the two words
// of the camera object that say how the camera processed the frame itself.
struct DarkColumnCamera {
    const CameraView& view;
    uint32_t procLevel = 0;  // m_nCamProcLevel: non-zero when the camera subtracted the dark columns
    uint32_t dcsOffset = 0;  // m_nDcsOffset: the pedestal of camera-processed data
};

// The four levels of one row, in the order the callers' arrays take them.
struct DarkLevels {
    int firstEven = 0;
    int firstOdd = 0;
    int secondEven = 0;
    int secondOdd = 0;
    friend constexpr bool operator==(const DarkLevels&, const DarkLevels&) = default;
};

// The callers' per-row arrays (at least one entry per image row each).
struct DarkLevelArrays {
    int* firstEven;
    int* firstOdd;
    int* secondEven;
    int* secondOdd;

    void Set(size_t row, const DarkLevels& levels) const {
        firstEven[row] = levels.firstEven;
        firstOdd[row] = levels.firstOdd;
        secondEven[row] = levels.secondEven;
        secondOdd[row] = levels.secondOdd;
    }
    DarkLevels Get(size_t row) const { return {firstEven[row], firstOdd[row], secondEven[row], secondOdd[row]}; }
};

// The levels of the raster row starting at `row` (its dark samples at the
// positions of the camera's model). On a camera that processed the frame, the
// twelve-sample form's even levels become the mean of even and odd.
DarkLevels ComputeDarkColumnsValues(const DarkColumnCamera& cam, const uint16_t* row);

// Mean row value of rows 0 to rows - 3; 0 with fewer than 3 rows.
int ComputeDCAverage(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int rows, int offset);

struct EvenOddAverages {
    int even = 0;
    int odd = 0;
};
// Mean row values of the even and of the odd rows among the first
// rows - 2 (rounded down to even); both 0 with fewer than 4 rows.
EvenOddAverages ComputeDCAveragesEvOd(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int rows,
                                      int offset);

struct UpperLowerAverages {
    int upper = 0;
    int lower = 0;
};
// Mean row values above and below the split row (the shutter row). A split of
// -1 (none) gives the upper mean twice; a split outside 1 to rows - 3 puts
// every row but the last two above. Both 0 with fewer than 3 rows.
UpperLowerAverages ComputeDCAveragesUpDn(const DarkColumnCamera& cam, const uint16_t* raster, size_t pitch, int rows,
                                         int split, int offset);
