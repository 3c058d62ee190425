#!/usr/bin/env bash
# Runs a command inside the private test network. Called by scripts/test.sh
# inside `unshare -n -m` (as root) or `unshare -r -n -m` (anyone else, through a
# user namespace): this namespace plays the host (loopback, and "qvhost"
# 198.18.0.1/24 with the default route); the namespace "qvcam" plays the camera
# network (198.18.0.2/24, room for .3 to .9, default route on "qvcam").
# Nothing sent here can reach any real network.
#
# `ip netns` keeps its namespaces under /run/netns. That folder may not exist
# yet, and inside a user namespace nobody may create it on the shared /run, so
# a private tmpfs goes over /run itself (which always exists) and netns is made
# in it. Only this mount namespace sees it; nothing the tests use lives under
# /run.
#
# Exits with 97 when the network cannot be set up, before the command runs,
# so that the caller can tell that from a failure of the command.
set -euo pipefail

readonly kSetupFailed=97
trap 'echo "test-network.sh: \"$BASH_COMMAND\" failed" >&2; exit $kSetupFailed' ERR

mount -t tmpfs -o mode=0755 qvrun /run
mkdir /run/netns

ip link set lo up
ip link add qvhost type veth peer name qvcam
ip netns add qvcam
ip link set qvcam netns qvcam
ip addr add 198.18.0.1/24 dev qvhost
ip link set qvhost up
ip route add default dev qvhost

ip netns exec qvcam ip link set lo up
ip netns exec qvcam ip addr add 198.18.0.2/24 dev qvcam
for host in 3 4 5 6 7 8 9; do
  ip netns exec qvcam ip addr add 198.18.0.$host/24 dev qvcam
done
ip netns exec qvcam ip link set qvcam up
ip netns exec qvcam ip route add default dev qvcam

trap - ERR
exec "$@"
