// Speed of the chroma conversion of 8-bit preview frames beside OpenCV's NV12 to BGR conversion of the same
// pixel count (when installed).
// The benchmarks come with the code they measure.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
