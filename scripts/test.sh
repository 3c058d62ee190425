#!/usr/bin/env bash
# Builds the Release tree and the AddressSanitizer+UndefinedBehaviorSanitizer
# tree and runs every test of both. Exits non-zero on any failure.
#
# The tests run inside a private network namespace (see scripts/lib/test-network.sh),
# so the simulated cameras and every packet of the tests stay on this machine.
# Without the rights to make one, the tests that need no network still run.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ensure_packages cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev \
  libjpeg62-turbo-dev ccache iproute2 python3

configure_and_build release -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF
configure_and_build asan -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF

# Pick how to enter a private network: as root directly, otherwise through a user
# namespace when the system allows one.
netns=()
if unshare -n -m true 2>/dev/null; then
  netns=(unshare -n -m)
elif unshare -r -n -m true 2>/dev/null; then
  netns=(unshare -r -n -m)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
for tree in release asan; do
  echo "== tests of the $tree tree"
  if [ ${#netns[@]} -gt 0 ]; then
    (cd "$QV_ROOT/build/$tree" &&
      "${netns[@]}" "$QV_ROOT/scripts/lib/test-network.sh" \
        ctest --output-on-failure --timeout 300 -j "$(nproc)") || status=1
  else
    echo "No private network namespace can be made here (not root, no user namespaces):"
    echo "running the tests that need no network. Run scripts/test.sh as root to run them all."
    (cd "$QV_ROOT/build/$tree" &&
      ctest --output-on-failure --timeout 300 -j "$(nproc)" -LE net) || status=1
  fi
done

if [ $status -ne 0 ]; then
  echo "FAILED"
else
  echo "All tests passed."
fi
exit $status
