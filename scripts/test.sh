#!/usr/bin/env bash
# Checks the sources' format, builds the Release tree, the
# AddressSanitizer+UndefinedBehaviorSanitizer tree and the ThreadSanitizer tree,
# and runs every test of the first two and, in the third, every test whose code
# runs threads at once (the network tests, the plug-ins, the request queue, the
# band crew, the calibration's background work, the raw player, the sample's
# camera road). Exits non-zero on any failure, a ThreadSanitizer report among
# them; a format difference fails the run after the tests have run, so one run
# shows both.
#
# The tests run inside a private network namespace (see scripts/lib/test-network.sh),
# so the simulated cameras and every packet of the tests stay on this machine.
# Where it cannot be set up (no rights to make one, or any step of its set-up
# failing), the tests that need no network run instead, with a message saying
# why and how to run them all.
#
# The Release and AddressSanitizer trees' tests run at the same time, then the
# ThreadSanitizer tree's, each tree in a private network of its own. Each ctest
# runs up to twice as many tests at once as there are cores given to the run
# (nproc: all of the machine's, or those a taskset or a container's CPU set
# leaves it), as most tests wait (on sockets, threads and timers) far longer
# than they compute. The machine's load does not hold tests back: on a machine
# that other work keeps busy they run slower but keep running, as no test
# depends on how soon a thread gets the processor.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

# valgrind: the memcheck test of the sample program (label memcheck).
ensure_packages cmake ninja-build g++ lld libgtest-dev libgmock-dev libbenchmark-dev \
  libjpeg62-turbo-dev ccache iproute2 python3 valgrind

format_status=0
"$QV_ROOT/scripts/check-format.sh" || format_status=1

configure_and_build release -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF -DQV_WERROR=ON
configure_and_build asan -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=ON -DQV_BUILD_BENCH=OFF -DQV_WERROR=ON
configure_and_build tsan -DCMAKE_BUILD_TYPE=Release -DQV_TSAN=ON -DQV_BUILD_BENCH=OFF -DQV_WERROR=ON

# Pick how to enter a private network: as root directly, otherwise through a user
# namespace when the system allows one.
netns=()
if unshare -n -m true 2>/dev/null; then
  netns=(unshare -n -m)
elif unshare -r -n -m true 2>/dev/null; then
  netns=(unshare -r -n -m)
fi

# Any failure to set up the test network runs the tests that need no network
# instead, and says why.
readonly kNetworkSetupFailed=97 # scripts/lib/test-network.sh: set-up failed, nothing ran
network_problem=""
if [ ${#netns[@]} -eq 0 ]; then
  network_problem="no private network namespace can be made here (not root, and user namespaces are not allowed)"
elif ! probe=$("${netns[@]}" "$QV_ROOT/scripts/lib/test-network.sh" true 2>&1); then
  network_problem="the private test network could not be set up: ${probe//$'\n'/; }"
fi

say_network_problem() {
  echo "Running only the tests that need no network (ctest -LE net): $network_problem."
  echo "To run them all, run scripts/test.sh as root, or as a user where user namespaces are allowed."
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A race ends its test at the first report. Some tests make an allocation fail
# on purpose: the sanitizer's allocator then answers null as the C library's does.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:allocator_may_return_null=1}

readonly jobs=$((2 * $(nproc)))

# tree_tests <tree> [label]: the tests of one tree, in a private network of
# its own unless the network cannot be had. With a label, the tests that carry
# it run beside the rest, each part in a private network of its own: the
# network tests of one network run one after another (they share its
# addresses), and under the thread sanitizer the calibration's network tests
# (label "net_slow") alone take as long as all the others together. The two
# parts share the tree's number of tests at once.
tree_tests() (
  cd "$QV_ROOT/build/$1"
  local label=${2:-}
  if [ -n "$network_problem" ]; then
    ctest --output-on-failure --timeout 300 -j "$jobs" -LE net
  elif [ -z "$label" ]; then
    "${netns[@]}" "$QV_ROOT/scripts/lib/test-network.sh" \
      ctest --output-on-failure --timeout 300 -j "$jobs"
  else
    local parts=("-L" "-LE") pids=() i rc status=0
    # Each executable's tests are listed once, before the two parts start:
    # two runs listing them at once would both write the same list.
    ctest -N >/dev/null
    for i in 0 1; do
      "${netns[@]}" "$QV_ROOT/scripts/lib/test-network.sh" \
        ctest --output-on-failure --timeout 300 -j $((jobs / 2)) "${parts[$i]}" "$label" \
        >"Testing/ctest-part-$i.log" 2>&1 &
      pids+=($!)
    done
    for i in 0 1; do
      rc=0
      wait "${pids[$i]}" || rc=$?
      echo "-- the tests ${parts[$i]} $label"
      cat "Testing/ctest-part-$i.log"
      if [ $rc -eq $kNetworkSetupFailed ]; then
        status=$kNetworkSetupFailed
      elif [ $rc -ne 0 ] && [ $status -eq 0 ]; then
        status=$rc
      fi
    done
    return $status
  fi
)

# The label whose tests run beside the rest of a tree's, in a network of their own.
declare -A apart_of=([release]="" [asan]="" [tsan]=net_slow)

# The Release and the AddressSanitizer trees' tests run at the same time; the
# ThreadSanitizer tree's start once theirs have ended: beside them, its
# instrumented code would take the processor from their timed tests, and
# theirs from its calibration's frame streams.
status=0

# run_trees <tree>...: the tests of these trees at the same time, each printed
# when it ends; a failure sets status.
run_trees() {
  local pids=() i tree rc
  echo "== tests of the $* trees, at the same time (output: build/<tree>/Testing/ctest-output.log)"
  for tree in "$@"; do
    mkdir -p "$QV_ROOT/build/$tree/Testing"
    tree_tests "$tree" "${apart_of[$tree]}" >"$QV_ROOT/build/$tree/Testing/ctest-output.log" 2>&1 &
    pids+=($!)
  done
  i=0
  for tree in "$@"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    i=$((i + 1))
    echo "== tests of the $tree tree"
    cat "$QV_ROOT/build/$tree/Testing/ctest-output.log"
    if [ $rc -eq $kNetworkSetupFailed ]; then
      network_problem="the private test network could not be set up for the $tree tree"
      say_network_problem
      tree_tests "$tree" || status=1
    elif [ $rc -ne 0 ]; then
      status=1
    fi
  done
}

run_trees release asan
run_trees tsan

if [ $format_status -ne 0 ]; then
  echo "Sources differ from .clang-format: see the format check at the top of this output."
  status=1
fi

if [ $status -ne 0 ]; then
  echo "FAILED"
elif [ -n "$network_problem" ]; then
  echo "All tests that need no network passed; the network tests did not run."
  say_network_problem
else
  echo "All tests passed."
fi
exit $status
