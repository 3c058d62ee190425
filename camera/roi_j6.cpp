// Legend as in roi_j6.h; n the window slots of a bank.
#include "camera/roi_j6.h"

#include <iterator>

#include "camera/less_or_zero.h"
#include "camera/roi_geometry.h"

using roi::Size;

namespace {

// Extra dark columns of a window that is not predefined.
constexpr uint32_t kDarkColumns = 32;

// The window of the whole sensor: index 0 in both generations, last in the fit
// order.
constexpr int kFullSensorIndex = 0;

// Predefined windows of the old generation, by index.
constexpr Size kOldWindows[] = {{1504, 1128}, {1408, 600}, {1280, 1024}, {1280, 720}, {1024, 1024}, {1024, 768},
                                {800, 600},   {640, 480},  {512, 512},   {480, 320},  {256, 256}};
constexpr uint32_t kOldSlotsPerBank = 33;

// Predefined windows of the new generation: index and size.
struct IndexedWindow {
    int index;
    Size size;
};
constexpr IndexedWindow kNewWindows[] = {{0, {1504, 1128}}, {3, {1280, 1024}}, {6, {800, 600}}, {9, {512, 512}}};
constexpr uint32_t kNewSlotsPerBank = 36;

// Fit order: smallest window first, the full sensor last.
constexpr int kOldFitOrder[] = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
constexpr int kNewFitOrder[] = {9, 6, 3, 0};

// Windows of a calibration buffer, searched in this order.
constexpr Size kCalWindows[] = {{288, 256},   {512, 320},  {544, 512},   {672, 480},  {832, 600},  {1056, 768},
                                {1056, 1024}, {1312, 720}, {1312, 1024}, {1440, 600}, {1504, 1128}};

// Size of the predefined window of an index (which must be in the generation's list).
Size WindowOf(int newgen, int index) {
    if (!newgen) return kOldWindows[index];
    for (const IndexedWindow& w : kNewWindows)
        if (w.index == index) return w.size;
    return kOldWindows[0];
}

std::span<const int> FitOrder(int newgen) {
    if (newgen) return kNewFitOrder;
    return kOldFitOrder;
}

bool Holds(Size window, uint32_t w, uint32_t h) { return window.width >= w && window.height >= h; }

}  // namespace

int J6ROIIndex(int newgen, uint32_t w, uint32_t h) {
    if (newgen) {
        for (const IndexedWindow& win : kNewWindows)
            if (win.size.width == w && win.size.height == h) return win.index;
        return -1;
    }
    for (int i = 0; i < static_cast<int>(std::size(kOldWindows)); ++i)
        if (kOldWindows[i].width == w && kOldWindows[i].height == h) return i;
    return -1;
}

int J6LastROIIndex(int newgen) {
    if (newgen) return std::rbegin(kNewWindows)->index;
    return static_cast<int>(std::size(kOldWindows)) - 1;
}

uint32_t J6SlotsPerBank(int newgen) { return newgen ? kNewSlotsPerBank : kOldSlotsPerBank; }

int J6ROIIndexFit(int newgen, uint32_t w, uint32_t h) {
    for (const int index : FitOrder(newgen))
        if (Holds(WindowOf(newgen, index), w, h)) return index;
    return 0;
}

bool J6IsPredefinedROI(uint32_t w, uint32_t h) {
    return (w == 512 && h == 512) || (w == 800 && h == 600) || (w == 1280 && h == 1024) || w > 1472;
}

void J6ResizedToRealSize(int newgen, int realsize, uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh) {
    rh = h;
    if (!newgen) {
        rw = w < kJ6SensorWidth ? w + kDarkColumns : w;
        return;
    }
    if (realsize) {
        rw = w;
        return;
    }
    if (w == 1600 && h == 1200) {
        rw = 1504;
        rh = 1128;
    } else if (w == 1920 && h == 1080) {
        rw = 1504;
        rh = 848;
    } else {
        rw = J6IsPredefinedROI(w, h) ? w : w + kDarkColumns;
    }
}

int J6ROIIndexEx(int newgen, int realsize, uint32_t w, uint32_t h, uint32_t& offset, uint32_t& skip) {
    if (w > kJ6SensorWidth || h > kJ6SensorHeight) return -1;
    uint32_t rw = 0, rh = 0;
    J6ResizedToRealSize(newgen, realsize, w, h, rw, rh);
    for (const int index : FitOrder(newgen)) {
        const Size window = WindowOf(newgen, index);
        if (!Holds(window, w, h)) continue;
        uint32_t windowW = 0, windowH = 0;
        J6ResizedToRealSize(newgen, realsize, window.width, window.height, windowW, windowH);
        // A request that gains dark columns a smaller window does not have would
        // need a negative row skip: it takes the next larger window. The full
        // sensor takes every request within it; on the old generation a request
        // wider than 1472 carries dark columns past the sensor's edge, which no
        // calibration frame has: it starts at the frame's first column, as its
        // real window starts at the sensor's, with no row skip.
        if (index != kFullSensorIndex && (windowW < rw || windowH < rh)) continue;
        const uint32_t spareColumns = LessOrZero(windowW, rw);
        skip = spareColumns;
        offset = (spareColumns >> 1) + ((LessOrZero(windowH, rh) * windowW) >> 1);
        return index;
    }
    return -1;
}

uint32_t J6RealCalBuffSize(uint32_t w, uint32_t h) {
    for (const Size& window : kCalWindows)
        if (Holds(window, w, h)) return 2 * window.width * window.height;
    return 0;
}

void J6RealToResizedROI(uint32_t rw, uint32_t rh, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    w = rw < kJ6SensorWidth ? rw - kDarkColumns : rw;
    h = rh;
    x = roi::Centre(kJ6SensorWidth, w);
    y = roi::Centre(kJ6SensorHeight, h);
}

void J6ResizedToRealROI(int newgen, int realsize, uint32_t w, uint32_t h, uint32_t& x, uint32_t& y, uint32_t& rw,
                        uint32_t& rh) {
    J6ResizedToRealSize(newgen, realsize, w, h, rw, rh);
    x = roi::Centre(kJ6SensorWidth, rw);
    y = roi::Centre(kJ6SensorHeight, rh);
}

void J6ResizedToRealAutoROI(uint32_t w, uint32_t h, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y, uint32_t& ww,
                            uint32_t& wh) {
    uint32_t rx = 0, ry = 0;
    J6ResizedToRealROI(1, 0, w, h, rx, ry, rw, rh);
    roi::ScaleWindow(rw, rh, w, h, x, y, ww, wh);
}

void J6SelectROI(int newgen, uint32_t index, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    Size window = kOldWindows[0];
    if (newgen) {
        // Three slots per window: 0-2 full sensor, 3-5, 6-8, 9-11.
        if (index < 12) window = WindowOf(1, static_cast<int>(index / 3 * 3));
    } else if (index >= 1 && index < std::size(kOldWindows)) {
        window = kOldWindows[index];
    }
    w = window.width;
    h = window.height;
    x = (kJ6SensorWidth - w) >> 1;
    y = (kJ6SensorHeight - h) >> 1;
}

uint32_t J6ROISize(int newgen, uint32_t index) {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    J6SelectROI(newgen, index, x, y, w, h);
    uint32_t rw = 0, rh = 0;
    J6ResizedToRealSize(newgen, 1, w, h, rw, rh);
    return 2 * rw * rh;
}

void J6InitROISizeArray(int newgen, std::span<uint32_t, kJ6RoiSizeSlots> sizes) {
    const uint32_t n = J6SlotsPerBank(newgen);
    static_assert(3 * kNewSlotsPerBank <= kJ6RoiSizeSlots);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t size = J6ROISize(newgen, i / 3);
        sizes[i] = size;
        sizes[n + i] = size;
        sizes[2 * n + i] = size;
    }
}

void J6OldIndexToRealSize(uint32_t index, uint32_t& rw, uint32_t& rh) {
    uint32_t x = 0, y = 0, w = 0, h = 0;
    J6SelectROI(0, index, x, y, w, h);
    J6ResizedToRealSize(0, 0, w, h, rw, rh);
}

bool J6BackgroundGains(const uint16_t* frame, uint32_t width, uint32_t height, uint32_t& firstGain,
                       uint32_t& secondGain) {
    constexpr uint32_t kRows = 8;
    constexpr uint32_t kFullScale = 4096;  // 12-bit samples
    if (frame == nullptr || width == 0 || height < kRows) return false;
    const uint32_t firstRow = height / 2 - kRows / 2;
    uint64_t outer = 0, middle = 0;  // rows 0, 1, 6, 7 and rows 2-5 of the eight
    for (uint32_t r = 0; r < kRows; ++r) {
        const uint16_t* row = frame + static_cast<size_t>(firstRow + r) * width;
        uint64_t sum = 0;
        for (uint32_t c = 0; c < width; ++c) {
            if (row[c] >= kFullScale) return false;
            sum += row[c];
        }
        (r >= 2 && r <= 5 ? middle : outer) += sum;
    }
    const uint64_t n = 4 * uint64_t{width};
    firstGain = static_cast<uint32_t>(16777216 / (kFullScale - outer / n));
    secondGain = static_cast<uint32_t>(16777216 / (kFullScale - middle / n));
    return true;
}
