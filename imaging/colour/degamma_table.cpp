// Legend: v an entry before it is held to the table's top.
#include "imaging/colour/degamma_table.h"

#include <cmath>

uint16_t g_anDeG[256];

void InitDegammaTable() {
    constexpr int kLinearToe = 45;  // samples up to here are already linear
    constexpr double kTop = 1023.0;
    for (int i = 0; i < 256; ++i) {
        if (i <= kLinearToe) {
            g_anDeG[i] = static_cast<uint16_t>(i);
            continue;
        }
        const double v = kTop * std::pow(i / 255.0, 1.8) + 0.5;
        g_anDeG[i] = static_cast<uint16_t>(v > kTop ? kTop : v);
    }
}
