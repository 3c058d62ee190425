// Speed of the TR-mini read-out's 10- and 12-bit unpacks beside a plain copy of their 16-bit output.
// The benchmarks come with the code they measure.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
