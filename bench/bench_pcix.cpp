// Speed of the PCI-X read-out's degamma beside OpenCV's table lookup of the same bytes (when installed).
// The benchmarks come with the code they measure.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
