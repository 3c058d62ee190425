#!/usr/bin/env bash
# Builds the Release libraries, makes a small recording of a synthetic scene
# with the recording generator, and runs the sample program on it: the sample
# finds the recording with the raw-file player's filter, opens it and reads
# every frame. Nothing is sent on any network. Further arguments go to the
# sample (a filter such as 0x80 also searches the network ports; see README).
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ensure_packages cmake ninja-build g++ libjpeg62-turbo-dev

configure_and_build demo -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
recordings="$QV_ROOT/build/demo/recordings"
"$QV_ROOT/build/demo/bin/qv_make_recording" "$recordings"
exec "$QV_ROOT/build/demo/bin/qv_sample" --recordings "$recordings" "$@"
