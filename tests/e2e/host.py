#!/usr/bin/env python3
"""A stand-in BBS host for end-to-end runs: it does with one caller what the
hosts' own door set-up documentation says they do, and nothing more.

    host.py MODE --listen PORT --node DIR [--rc FILE] -- COMMAND...

It takes one telnet caller on 127.0.0.1:PORT, negotiates as a BBS does
(it echoes, suppresses go-ahead, binary both ways), writes the drop file in
DIR and runs COMMAND there (the door or its start script), the words
{dropFileDir}, {dropFile}, {srvPort} and {fd} replaced. When the caller
hangs up it sends the door SIGHUP; when the door has ended it deletes the
drop file, writes the door's exit status to FILE and exits with it.

Modes:
    door32   Mystic, Maximus-NG and the like: the caller's socket itself is
             handed to the door as an open descriptor, named on line 2 of
             door32.sys (comm type 2).
    enigma   ENiGMA's abracadabra with io: socket and dropFileType DOOR32:
             DOOR32.SYS says comm type 2 with handle -1, the host listens on
             {srvPort} and relays between the caller and the door that
             connects back there.
    stdio    Synchronet's native doors: DOOR.SYS with LF-only lines, the
             door's standard input and output a pseudo-terminal that the
             host relays to the caller.
"""
import os
import pty
import tty
import select
import signal
import socket
import subprocess
import sys

IAC, WILL, DO = 255, 251, 253
ECHO, SGA, BINARY = 1, 3, 0


def door32_sys(handle):
    lines = ["2", str(handle), "38400", "Tallyward BBS", "17", "JOHN SMITH", "JOHNNY", "10",
             "60", "1", "1"]
    return "".join(line + "\r\n" for line in lines).encode("cp437")


def door_sys():
    lines = ["COM1:", "38400", "8", "1", "38400", "Y", "N", "N", "N", "JOHN SMITH", "TOWN",
             "555-0100", "555-0199", "SECRET", "10", "30", "12-01-26", "3600", "60", "GR", "23",
             "N", "1", "1", "12-31-99", "17", "Z", "4", "20", "0", "9999"]
    return "".join(line + "\n" for line in lines).encode("cp437")


def negotiate(caller):
    """What a BBS agrees with the caller's terminal before any door runs."""
    caller.sendall(bytes([IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY]))
    got = b""
    caller.settimeout(5)
    try:
        while got.count(bytes([IAC])) < 4:
            chunk = caller.recv(64)
            if not chunk:
                break
            got += chunk
    except socket.timeout:
        pass
    caller.settimeout(None)


def hang_up(door):
    if door.poll() is None:
        door.send_signal(signal.SIGHUP)


def watch_until_hangup(door, caller):
    p = select.poll()
    p.register(caller, select.POLLRDHUP)
    while door.poll() is None:
        if p.poll(200):
            hang_up(door)
            return


def read(end):
    try:
        return end.recv(4096) if isinstance(end, socket.socket) else os.read(end, 4096)
    except OSError:  # EIO: the door's terminal has closed
        return b""


def write(end, data):
    if isinstance(end, socket.socket):
        end.sendall(data)
    else:
        os.write(end, data)


def relay_until_hangup(door, caller, door_side):
    """door_side: the door's connection, or the master of its terminal."""
    peer = {caller: door_side, door_side: caller}
    while door.poll() is None:
        ready, _, _ = select.select(list(peer), [], [], 0.2)
        for end in ready:
            data = read(end)
            if not data:  # the caller hung up, or the door let go of its side
                if end is caller:
                    hang_up(door)
                return
            write(peer[end], data)


def main():
    args = sys.argv[1:]
    command = args[args.index("--") + 1:]
    opts = args[:args.index("--")]
    mode = opts[0]
    listen = int(opts[opts.index("--listen") + 1])
    node = opts[opts.index("--node") + 1]
    rc_file = opts[opts.index("--rc") + 1] if "--rc" in opts else None

    server = socket.create_server(("127.0.0.1", listen))
    caller, _ = server.accept()
    server.close()
    negotiate(caller)

    relay = None
    words = {"{dropFileDir}": node + "/", "{fd}": str(caller.fileno())}
    stdio = None
    if mode == "stdio":
        dropfile = os.path.join(node, "DOOR.SYS")
        with open(dropfile, "wb") as f:
            f.write(door_sys())
        master, slave = pty.openpty()
        tty.setraw(slave)
        stdio = slave
        passed = ()
    elif mode == "door32":
        dropfile = os.path.join(node, "door32.sys")
        with open(dropfile, "wb") as f:
            f.write(door32_sys(caller.fileno()))
        os.set_inheritable(caller.fileno(), True)
        passed = (caller.fileno(),)
    else:
        dropfile = os.path.join(node, "DOOR32.SYS")
        with open(dropfile, "wb") as f:
            f.write(door32_sys(-1))
        relay = socket.create_server(("127.0.0.1", 0))
        words["{srvPort}"] = str(relay.getsockname()[1])
        passed = ()
    words["{dropFile}"] = os.path.basename(dropfile)
    argv = [words.get(a, a) for a in command]
    door = subprocess.Popen(argv, cwd=node, pass_fds=passed, stdin=stdio, stdout=stdio)

    door_side = None
    if stdio is not None:
        os.close(slave)
        door_side = master
    if relay is not None:
        relay.settimeout(20)
        try:
            door_side, _ = relay.accept()
        except socket.timeout:
            pass
        relay.close()

    # Watch the caller without taking his bytes (the door reads them), or
    # relay them; the caller hanging up is SIGHUP to the door.
    if door_side is not None:
        relay_until_hangup(door, caller, door_side)
    else:
        watch_until_hangup(door, caller)
    status = door.wait()
    if status < 0:
        status = 128 - status
    caller.close()
    os.remove(dropfile)  # as the hosts do once the door is done
    if rc_file:
        # Whole or not there: a test reads it as soon as it exists.
        with open(rc_file + ".new", "w") as f:
            f.write("%d\n" % status)
        os.replace(rc_file + ".new", rc_file)
    sys.exit(status)


if __name__ == "__main__":
    main()
