#!/usr/bin/env bash
# Builds the Release libraries, makes a small recording of a synthetic scene
# with the recording generator, and runs the sample program on it: the sample
# finds the recording with the raw-file player's filter, opens it and reads
# every frame. Nothing is sent on any network. Further arguments go to the
# sample (a filter such as 0x80 also searches the network ports; see README).
#
# scripts/demo.sh --camera: the main road on a simulated camera, inside the
# private test network (nothing leaves its two namespaces): the sample records
# eight frames, downloads them to disk, opens the download with the raw-file
# player and copies every frame into a second recording; both recordings are
# then played and their frames must be the same, and both folders must hold
# exactly the frames the simulated camera recorded (its memory pattern at each
# frame's address), and both must read back as the same images. When the road
# cannot be taken, the demo says where and why.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ensure_packages cmake ninja-build g++ libjpeg62-turbo-dev

if [ "${1:-}" = "--camera" ]; then
  shift
  ensure_packages iproute2 libgtest-dev
  # The simulated cameras come with the tests.
  configure_and_build release -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF
  bin="$QV_ROOT/build/release/bin"
  out="$QV_ROOT/build/release/camera_road"
  if unshare -n -m true 2>/dev/null; then
    netns=(unshare -n -m)
  elif unshare -r -n -m true 2>/dev/null; then
    netns=(unshare -r -n -m)
  else
    echo "demo: the private test network cannot be made here (run as root, or allow user namespaces)" >&2
    exit 1
  fi
  exec "${netns[@]}" "$QV_ROOT/scripts/lib/test-network.sh" "$QV_ROOT/scripts/lib/demo-camera-road.sh" "$bin" "$out" "$@"
fi

configure_and_build demo -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
exec "$QV_ROOT/scripts/lib/demo-recording-road.sh" "$QV_ROOT/build/demo/bin" "$QV_ROOT/build/demo/recordings" "$@"
