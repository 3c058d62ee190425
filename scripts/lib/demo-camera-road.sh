#!/usr/bin/env bash
# The demo's road on a simulated camera, as `scripts/demo.sh --camera` takes it
# and as the network tests run it; it must run inside the private test network
# (scripts/lib/test-network.sh). The sample records eight frames on the
# simulated camera, downloads them to disk, opens the download with the
# raw-file player and copies every frame into a second recording; both
# recordings are then played and their frames must be the same, both folders
# must hold exactly the frames the simulated camera recorded (its memory
# pattern at each frame's address), and both must read back as the same images.
#
#   demo-camera-road.sh BIN_FOLDER OUT_FOLDER [sample arguments...]
set -uo pipefail

bin=$1
out=$2
shift 2

# Nothing may leave the test network: this namespace holds only the loopback
# and the host end of the camera link.
links=$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | sort | tr '\n' ' ')
if [ "$links" != "lo qvhost " ]; then
  echo "demo: not inside the private test network (links: $links); nothing sent" >&2
  exit 1
fi

rm -rf "$out"
log="$out.log"
mkdir -p "$(dirname "$out")"
# The simulated camera says where it is once its sockets are bound: the road
# starts when that line arrives.
coproc SIM { exec ip netns exec qvcam "$bin/qv_sim_cameras" 1; }
sim=$SIM_PID
if ! read -r ready <&"${SIM[0]}"; then
  echo "demo: the simulated camera did not start" >&2
  exit 1
fi
echo "demo: simulated $ready"
"$bin/qv_sample" --record 8 --out "$out" "$@" >"$log" 2>&1
status=$?
kill "$sim" 2>/dev/null
wait "$sim" 2>/dev/null
cat "$log"
if [ $status -ne 0 ]; then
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
