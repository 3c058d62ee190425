// Exposure-ratio class of a double exposure, shared by camera control (which
// stores it in the settings) and the merge of the two images.
#pragma once

// From x = (first + second) / first: 1 up to 1.2, 2 up to 2.5, 4 up to 4.5,
// else 8 (also when x is not a number, as for two zero exposures).
int XdrRatioCode(int first, int second);
