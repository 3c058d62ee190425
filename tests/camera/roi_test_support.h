// Windows and resizer margins as comparable values, for the ROI tests.
#pragma once

#include <cstdint>
#include <ostream>

namespace qvtest {

struct Rect {
    uint32_t x, y, w, h;
    bool operator==(const Rect&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.x << ", " << r.y << ", " << r.w << " x " << r.h;
}

struct Delta {
    uint32_t dx, dy, ox, oy;
    bool operator==(const Delta&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Delta& d) {
    return os << d.dx << ", " << d.dy << ", " << d.ox << ", " << d.oy;
}

}  // namespace qvtest
