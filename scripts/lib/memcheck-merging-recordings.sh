#!/usr/bin/env bash
# The sample program under valgrind's memcheck, playing recordings of the
# exposure modes whose frames the driver merges into one image (one frame of
# both exposures, and pairs of frames) of every read-out path that merges.
# The merge reads the frames into buffers of its own: a byte of them that no
# read wrote makes an image that differs from run to run, which the sanitizers
# do not see and memcheck does.
#
# Fails on any report of memcheck: a value nobody wrote reaching a decision,
# an address or a system call (where it was made is traced back, so the
# report names the allocation), a read or write outside a block, a wrong free,
# and a block that no pointer reaches at the exit (a definite leak, or one
# reached only from such a block: the sample unloads the driver before it
# exits, so whatever the driver or a plug-in left unfreed and unreachable is
# lost for good, and grows with every open and read). Blocks still reachable
# at the exit (the loader's and the runtimes' own) and "possible" leaks (a
# pointer into a block, as an aligned buffer keeps) are not failures. Fails
# also when the sample fails, or when not every image of the recordings read.
#
#   memcheck-merging-recordings.sh BIN_FOLDER OUT_FOLDER
set -euo pipefail

bin=$1
out=$2
recordings=$out/recordings
# valgrind's exit code when memcheck reported anything; the sample exits 0-2.
readonly kMemcheckReported=99

if ! command -v valgrind >/dev/null; then
  echo "memcheck: valgrind is not installed (scripts/test.sh installs it: apt-get install valgrind)" >&2
  exit 1
fi

rm -rf "$out"
mkdir -p "$out"
written=$("$bin/qv_make_recording" --merging "$recordings")
expected_recordings=0
expected_images=0
while IFS=': ' read -r _ images _; do
  expected_recordings=$((expected_recordings + 1))
  expected_images=$((expected_images + images))
done <<<"$written"

# memcheck's reports go into the sample's output, which is written a line at
# a time (stdbuf), so that each report follows the recording it came from.
status=0
output=$(stdbuf -oL valgrind --tool=memcheck --error-exitcode=$kMemcheckReported --track-origins=yes \
  --leak-check=full --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --num-callers=40 --log-fd=1 \
  "$bin/qv_sample" --recordings "$recordings" 2>&1) || status=$?
printf '%s\n' "$output"

if [ $status -eq $kMemcheckReported ] || ! grep -q '^==[0-9]*== ERROR SUMMARY: 0 errors' <<<"$output"; then
  echo "memcheck: valgrind's memcheck reported errors while the sample played the recordings (above)" >&2
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "memcheck: the sample program failed (exit $status)" >&2
  exit 1
fi
# Every recording opened, every frame of each read as an image.
summary="Recordings played: $expected_recordings; images read: $expected_images of $expected_images frames"
if ! grep -qxF "$summary" <<<"$output"; then
  echo "memcheck: expected \"$summary\"" >&2
  exit 1
fi
echo "memcheck: $expected_recordings recordings of the merging exposure modes, $expected_images images, no report"
