#!/bin/bash
# The first process of a test guest. The guest's root is the host's own /,
# read-only; everything it writes goes to a private /tmp and /run, or to
# its folder in the run's work folder on the host (WORK, through hostfs).
# The kernel command line gives NAME, IP, HARNESS (address:port of the
# run's harness), TREE (the source tree) and BUILD (the build folder),
# which are seen at /tmp/tree and /tmp/build, wherever they are on the
# host (a folder in the host's /tmp, too); the agent does the rest.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
say() { echo "guest $NAME: $*"; }
fail() { say "$*"; poweroff -f; }

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t tmpfs -o mode=1777 tmp /tmp
mount -t tmpfs -o mode=755 run /run
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs shm /dev/shm
hostname "$NAME"

# This guest's own writable state, kept across its reboots: the lock
# monitor's list of servers (so that a rebooted client tells the server
# its old locks are gone), Samba's and the NFS server's state.
mkdir -p /tmp/work /tmp/tree /tmp/build
mount -t hostfs work /tmp/work -o "$WORK" || fail "cannot mount the work folder $WORK"
mount -t hostfs -o ro tree /tmp/tree -o "$TREE" || fail "cannot mount the tree $TREE"
mount -t hostfs -o ro build /tmp/build -o "$BUILD" || fail "cannot mount the build $BUILD"
for d in /var/lib/nfs /var/lib/samba /var/cache/samba /var/log/samba; do
  mount -t hostfs state "$d" -o "$WORK/$NAME$d" || fail "cannot mount $d"
done
mkdir -p /run/rpcbind /run/samba /run/rpc_pipefs

# Kernel modules come from the UML package, for the guest kernel's
# version; requests the kernel makes itself (crypto for SMB) go there too.
mkdir -p /tmp/modroot/lib/modules
ln -s "/usr/lib/uml/modules/$(uname -r)" "/tmp/modroot/lib/modules/$(uname -r)"
printf '#!/bin/sh\nexec /sbin/modprobe -d /tmp/modroot "$@"\n' > /tmp/modprobe
chmod 755 /tmp/modprobe
echo /tmp/modprobe > /proc/sys/kernel/modprobe

ip link set lo up
ip link set vec0 up || fail "no network device"
ip addr add "$IP/24" dev vec0 || fail "cannot set address $IP"

say "up"
exec /usr/bin/python3 /tmp/tree/tests/shares/agent.py "$HARNESS" "$NAME"
