#!/usr/bin/env bash
# The demo's default road, as scripts/demo.sh takes it and as the tests run it:
# the recording generator writes a small recording of a synthetic scene, and
# the sample program finds it through the raw-file player, opens it as a camera
# and reads every frame as an image. Fails when the sample fails, when any
# frame does not read as an image, or when not every frame was read.
#
#   demo-recording-road.sh BIN_FOLDER RECORDINGS_FOLDER [sample arguments...]
set -uo pipefail

bin=$1
recordings=$2
shift 2

rm -rf "$recordings"
"$bin/qv_make_recording" "$recordings" || exit 1
output=$("$bin/qv_sample" --recordings "$recordings" "$@")
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "demo: the sample program failed (exit $status)" >&2
  exit 1
fi
# The generated recording holds five frames: each must come back as an image.
for frame in 0 1 2 3 4; do
  if ! grep -q "image $frame: [0-9]* bytes" <<<"$output"; then
    echo "demo: frame $frame of the recording was not read as an image" >&2
    exit 1
  fi
done
echo "demo: every frame of the recording read as an image"
