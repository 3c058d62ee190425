// Zone of a frame period relative to the sensor read-out time, used by the DAC
// check to pick the reference voltage.
#pragma once

// 0 when flag is set; otherwise, comparing 100 a with 200 b, 167 b, 133 b and
// 105 b: 0 above 2.00 read-outs, 1 above 1.67, 2 above 1.33, 3 above 1.05, else 4.
// The products are taken in 64 bits, so long periods stay in zone 0.
int P4ZoneIndex(int a, int b, int flag);
