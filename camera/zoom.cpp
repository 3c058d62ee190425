// Legend: v a value to zoom, q it scaled and a the zoom alignment; w, h a
// window's width and height; dx, dy the columns and rows added to it, ox, oy
// its offsets; z the zoom in percent.
#include "camera/zoom.h"

#include <atomic>

namespace {

std::atomic<int> g_zoomAlignment{4};

}  // namespace

void SetZoomAlignment(int alignment) {
    if (alignment <= 0 || (alignment & (alignment - 1)) != 0) return;
    g_zoomAlignment.store(alignment, std::memory_order_relaxed);
}

int ZoomedValue(int zoom, int v) {
    if (zoom == 100) return v;
    const int a = g_zoomAlignment.load(std::memory_order_relaxed);
    const int64_t q = int64_t{zoom} * v / 100;
    return static_cast<int>((q + a - 1) & -int64_t{a});
}

void ZoomAdjustDelta(int zoom, int w, int h, uint32_t& dx, uint32_t& dy) {
    dx = static_cast<uint32_t>(ZoomedValue(zoom, w + static_cast<int>(dx)) - ZoomedValue(zoom, w));
    dy = static_cast<uint32_t>(ZoomedValue(zoom, h + static_cast<int>(dy)) - ZoomedValue(zoom, h));
}

void ZoomAdjustDeltaAndOffsets(int zoom, int w, int h, uint32_t& dx, uint32_t& dy, uint32_t& ox, uint32_t& oy) {
    ZoomAdjustDelta(zoom, w, h, dx, dy);
    if (zoom > 99) return;
    const uint32_t z = static_cast<uint32_t>(zoom);
    ox = (z * ox / 100 + 1) & ~1u;
    oy = (z * oy / 100 + 1) & ~1u;
}
