#!/usr/bin/env bash
# Runs a command inside the private test network. Called by scripts/test.sh
# inside `unshare -n -m`: this namespace plays the host (loopback, and "qvhost"
# 198.18.0.1/24 with the default route); the namespace "qvcam" plays the camera
# network (198.18.0.2/24, room for .3 to .9, default route on "qvcam").
# Nothing sent here can reach any real network.
set -euo pipefail

mkdir -p /run/netns
mount -t tmpfs -o mode=0755 qvnetns /run/netns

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

exec "$@"
