// The TR-mini read-out's calibration of 10-bit samples: the current
// background and gain, and the polynomial response planes. Pure over the
// samples and the calibration frames. (Filled in with the read-out.)
#pragma once

#include <cstdint>
