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
  rm -rf "$out"
  if unshare -n -m true 2>/dev/null; then
    netns=(unshare -n -m)
  elif unshare -r -n -m true 2>/dev/null; then
    netns=(unshare -r -n -m)
  else
    echo "demo: the private test network cannot be made here (run as root, or allow user namespaces)" >&2
    exit 1
  fi
  log="$out.log"
  status=0
  "${netns[@]}" "$QV_ROOT/scripts/lib/test-network.sh" sh -c \
    "ip netns exec qvcam '$bin/qv_sim_cameras' 1 & sim=\$!; sleep 1; '$bin/qv_sample' --record 8 --out '$out' \"\$@\"; s=\$?; kill \$sim; exit \$s" \
    demo "$@" | tee "$log" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "demo: the road stopped where the sample says above (result codes are QV_ERR_*: 2 = not supported, 3 = port)." >&2
    exit 1
  fi
  # Each frame and image line of the two recordings, in order: the same bytes in both.
  download=$(sed -n '/recording "download"/,/recording "/p' "$log" | grep -E '(frame|image) [0-9]+:' || true)
  copy=$(sed -n '/recording "copy"/,$p' "$log" | grep -E '(frame|image) [0-9]+:' || true)
  if ! grep -q 'image 7: ' <<<"$download"; then
    echo "demo: the downloaded recording's frames were not read as images" >&2
    exit 1
  fi
  if [ -z "$download" ] || [ "$download" != "$copy" ]; then
    echo "demo: the downloaded and the copied recordings differ" >&2
    exit 1
  fi
  # Both folders against the camera: every frame the camera's bytes at its address.
  if ! "$bin/qv_sim_check_road" 8 "$out/download" "$out/copy" | sed 's/^/demo: /'; then
    echo "demo: the recordings do not hold the frames the camera recorded" >&2
    exit 1
  fi
  echo "demo: recorded 8 frames, downloaded and copied them: both recordings play back the camera's frames exactly"
  exit 0
fi

configure_and_build demo -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
recordings="$QV_ROOT/build/demo/recordings"
"$QV_ROOT/build/demo/bin/qv_make_recording" "$recordings"
exec "$QV_ROOT/build/demo/bin/qv_sample" --recordings "$recordings" "$@"
