#!/usr/bin/env bash
# make test-shares: the door on real network shares. Makes a network
# namespace of its own with a bridge and one tap device per guest, runs the
# harness inside it (the guests are User-Mode-Linux kernels, started by the
# harness), and removes the namespace, with whatever still runs in it,
# when done. Nothing leaves the namespace: it has no route anywhere else.
#
#   tests/shares/run.sh BUILD_FOLDER [harness options, see run.py --help]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: run.sh BUILD_FOLDER [options]}" && pwd)"
shift
if [ "$(id -u)" -ne 0 ]; then
  echo "test-shares: needs root (network namespace and tap devices)" >&2
  exit 2
fi
for tool in quotix mkpcbsys mkusersys; do
  [ -x "$build/$tool" ] || { echo "test-shares: $build/$tool: not built" >&2; exit 2; }
done

ns="quotix-shares-$$"
work="$(mktemp -d /tmp/quotix-shares.XXXXXX)"
cleanup() {
  # Only processes of this run live in its namespace: the guests.
  for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null || true; done
  ip netns del "$ns" 2>/dev/null || true
}
trap cleanup EXIT
ip netns add "$ns"
ip netns exec "$ns" bash -e -c '
  ip link set lo up
  ip link add br0 type bridge
  ip addr add 10.77.0.254/24 dev br0
  ip link set br0 up
  for tap in tap0 tap1 tap2; do
    ip tuntap add "$tap" mode tap
    ip link set "$tap" master br0
    ip link set "$tap" up
  done'

set +e
ip netns exec "$ns" /usr/bin/python3 "$here/run.py" --build "$build" --work "$work" "$@"
rc=$?
set -e
if [ "$rc" -eq 0 ]; then
  rm -rf "$work"
else
  echo "test-shares: the guests' consoles and the nodes' folders are kept in $work" >&2
fi
exit "$rc"
