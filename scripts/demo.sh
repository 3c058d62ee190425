#!/usr/bin/env bash
# Builds the Release libraries and runs the sample program. Arguments are passed
# to the sample.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"

ensure_packages cmake ninja-build g++ libjpeg62-turbo-dev

configure_and_build demo -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF
exec "$QV_ROOT/build/demo/bin/qv_sample" "$@"
