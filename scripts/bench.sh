#!/usr/bin/env bash
# Builds Release and runs the benchmarks. OpenCV is installed only so that the
# benchmarks can run it on the same input for comparison; no library links it.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ensure_packages cmake ninja-build g++ libjpeg62-turbo-dev libbenchmark-dev libgtest-dev libopencv-dev

configure_and_build bench -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=ON
status=0
for b in "$QV_ROOT"/build/bench/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  case "$(basename "$b")" in
  bench_transfer)
    # It sends on loopback: only inside the private test network, which needs
    # root (or user namespaces).
    if unshare -n -m true 2>/dev/null; then
      unshare -n -m "$QV_ROOT/scripts/lib/test-network.sh" "$b" "$@" || status=1
    elif unshare -r -n -m true 2>/dev/null; then
      unshare -r -n -m "$QV_ROOT/scripts/lib/test-network.sh" "$b" "$@" || status=1
    else
      echo "skipped: it runs only in the private test network (run scripts/bench.sh as root)"
    fi
    ;;
  *) "$b" "$@" || status=1 ;;
  esac
done
exit $status
