// Legend as in roi_index.h.
#include "camera/roi_index.h"

using roi::AlignDown;

namespace indexed {

void IndexToRealSize(const Family& f, uint32_t i, uint32_t& rw, uint32_t& rh) {
    if (i >= f.count) return;
    rw = f.windows[i].real.width;
    rh = f.windows[i].real.height;
}

// For an index beyond the table, rw and rh keep the caller's values and the centring uses them, so
// set both beforehand. P5 index 4 has 974 of 1728 rows: centred y 377 becomes 376.
void IndexToRealROI(const Family& f, uint32_t i, uint32_t& x, uint32_t& y, uint32_t& rw, uint32_t& rh) {
    IndexToRealSize(f, i, rw, rh);
    x = AlignDown(roi::Centre(f.sensor.width, rw), f.realColumnAlign);
    y = AlignDown(roi::Centre(f.sensor.height, rh), 2);
}

// In Z5's 3840 x 2160 frame, index 4 (1280 x 720) lands at 1280, 720.
void IndexToResizedROI(const Family& f, uint32_t i, uint32_t& x, uint32_t& y, uint32_t& w, uint32_t& h) {
    if (i < f.count) {
        w = f.windows[i].output.width;
        h = f.windows[i].output.height;
    }
    if (f.outputFrame.width == 0) {
        x = 0;
        y = 0;
        return;
    }
    x = AlignDown(roi::Centre(f.outputFrame.width, w), 2);
    y = AlignDown(roi::Centre(f.outputFrame.height, h), 2);
}

void IndexToRealAutoROI(const Family& f, uint32_t i, uint32_t& rw, uint32_t& rh, uint32_t& x, uint32_t& y, uint32_t& w,
                        uint32_t& h) {
    if (i >= f.count) return;
    rw = f.windows[i].real.width;
    rh = f.windows[i].real.height;
    // The scaling runs from output to real size, so rw and rh must already be set.
    roi::ScaleWindow(rw, rh, f.windows[i].output.width, f.windows[i].output.height, x, y, w, h);
}

}  // namespace indexed
