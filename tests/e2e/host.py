#!/usr/bin/env python3
"""A stand-in BBS host for end-to-end runs: it does with one caller what the
hosts' own door set-up documentation says they do, and nothing more.

    host.py MODE --listen PORT --node DIR [--rc FILE] [--dropfile NAME]
            [--synchronet FILE] [--reuse-node] -- COMMAND...

It takes one telnet caller on 127.0.0.1:PORT, negotiates as a BBS does
(it echoes, suppresses go-ahead, binary both ways), writes the drop file in
DIR and runs COMMAND there (the door or its start script), the words
{dropFileDir}, {dropFile}, {srvPort}, {fd} and {doorPort} replaced. When
the caller hangs up it sends the door SIGHUP; when the door has ended it
deletes the drop file, writes the door's exit status to FILE and exits
with it.

    --dropfile NAME    the drop file is NAME, already in DIR (a PCBOARD.SYS
                       the test seated); it is left there afterwards
    --synchronet FILE  after the hang-up, as Synchronet does: SIGHUP, then
                       SIGTERM if the door is still there 5 s later, SIGKILL
                       5 s after that; FILE gets the seconds from the
                       hang-up to the door's end and the signals sent
    --reuse-node       the node goes to the next call at the hang-up: the
                       host puts the next caller's drop file in place (a new
                       file renamed over it) before it signals the door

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
    pipes    the same with the door's standard input and output pipes.
    fd       the caller's socket handed over as {fd} (PC_COM1=fd:N) and
             DOOR.SYS naming COM1.
    pty      the door makes its own pseudo-terminal (PC_COM1=pty) and says
             its name on standard error; the host opens it and relays.
    listen   the door listens for its caller (PC_COM1=listen:{doorPort});
             the host connects there and relays.
    envy     Envy's native doors: the door on a pseudo-terminal as for
             stdio, and a DOOR32.SYS that says comm type 0 (local) with
             handle 4, as Envy writes it.
"""
import re
import time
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


def door32_sys(handle, comm_type=2):
    lines = [str(comm_type), str(handle), "38400", "Tallyward BBS", "17", "JOHN SMITH", "JOHNNY",
             "10", "60", "1", "1"]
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


class Hangup:
    """What the host does when the caller has gone, and when."""
    synchronet = None  # where to write the timing, or None
    reuse = None       # (drop file path, the next caller's bytes), or None
    at = None
    signals = []


def next_callers_dropfile(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    # The next caller's name where the file has one; any other bytes do.
    name = b"THE NEXT CALLER"
    at = data.find(b"JOHN SMITH")
    if at >= 0:
        data[at:at + len(name)] = name
    else:
        data += name
    return bytes(data)


def hang_up(door, let_go=None):
    """let_go: how the host drops the door's side of the line, if it does.
    A node handed to the next call is handed over first: the door sees the
    line drop at once and may be done before a slower host would act."""
    if Hangup.at is not None or door.poll() is not None:
        if let_go is not None:
            let_go()
        return
    Hangup.at = time.monotonic()
    if Hangup.reuse:
        path, data = Hangup.reuse
        with open(path + ".next", "wb") as f:
            f.write(data)
        os.replace(path + ".next", path)
    if let_go is not None:
        let_go()
    door.send_signal(signal.SIGHUP)
    Hangup.signals.append("SIGHUP")


def finish(door):
    """Waits for the door; Synchronet's grace periods when asked for."""
    if Hangup.synchronet and Hangup.at is not None:
        for sig, name in ((signal.SIGTERM, "SIGTERM"), (signal.SIGKILL, "SIGKILL")):
            try:
                door.wait(timeout=5)
                break
            except subprocess.TimeoutExpired:
                door.send_signal(sig)
                Hangup.signals.append(name)
    status = door.wait()
    if Hangup.synchronet and Hangup.at is not None:
        took = time.monotonic() - Hangup.at
        with open(Hangup.synchronet + ".new", "w") as f:
            f.write("%.3f %s\n" % (took, " ".join(Hangup.signals)))
        os.replace(Hangup.synchronet + ".new", Hangup.synchronet)
    return status


def watch_until_hangup(door, caller):
    p = select.poll()
    p.register(caller, select.POLLRDHUP)
    while door.poll() is None:
        if p.poll(200):
            hang_up(door)
            return


class PipePair:
    """The host's ends of the door's standard input and output."""

    def __init__(self, reads, writes):
        self.reads, self.writes = reads, writes

    def fileno(self):
        return self.reads

    def close(self):
        for fd in (self.reads, self.writes):
            try:
                os.close(fd)
            except OSError:
                pass


def connect_when_listening(port, door):
    """The door's listen line, once it listens (it says so on starting)."""
    until = time.monotonic() + 20
    while time.monotonic() < until and door.poll() is None:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            time.sleep(0.05)
    return None


def read(end):
    try:
        if isinstance(end, socket.socket):
            return end.recv(4096)
        return os.read(end.fileno() if isinstance(end, PipePair) else end, 4096)
    except OSError:  # EIO: the door's terminal has closed
        return b""


def write(end, data):
    if isinstance(end, socket.socket):
        end.sendall(data)
    elif isinstance(end, PipePair):
        os.write(end.writes, data)
    else:
        os.write(end, data)


def close_door_side(end):
    if isinstance(end, int):
        os.close(end)
    else:
        end.close()


def relay_until_hangup(door, caller, door_side):
    """door_side: the door's connection, or the master of its terminal."""
    peer = {caller: door_side, door_side: caller}
    while door.poll() is None:
        ready, _, _ = select.select(list(peer), [], [], 0.2)
        for end in ready:
            data = read(end)
            if not data:  # the caller hung up, or the door let go of its side
                if end is caller:
                    # As a host that hangs up the door's side too (a pty's
                    # master, the pipes, the relayed connection).
                    hang_up(door, lambda: close_door_side(door_side))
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
    seated = opts[opts.index("--dropfile") + 1] if "--dropfile" in opts else None
    if "--synchronet" in opts:
        Hangup.synchronet = os.path.abspath(opts[opts.index("--synchronet") + 1])

    server = socket.create_server(("127.0.0.1", listen))
    caller, _ = server.accept()
    server.close()
    negotiate(caller)

    relay = None
    words = {"{dropFileDir}": node + "/", "{fd}": str(caller.fileno())}
    stdio = None
    stdout = None
    stderr = None
    door_port = None
    passed = ()
    if mode in ("stdio", "pipes", "fd", "pty", "listen"):
        dropfile = os.path.join(node, "DOOR.SYS")
        with open(dropfile, "wb") as f:
            f.write(door_sys())
    elif mode == "envy":
        dropfile = os.path.join(node, "door32.sys")
        with open(dropfile, "wb") as f:
            f.write(door32_sys(4, comm_type=0))
    if mode in ("stdio", "envy"):
        master, slave = pty.openpty()
        tty.setraw(slave)
        stdio = slave
    elif mode == "pipes":
        door_in, host_out = os.pipe()
        host_in, door_out = os.pipe()
        stdio, stdout = door_in, door_out
    elif mode == "fd":
        os.set_inheritable(caller.fileno(), True)
        passed = (caller.fileno(),)
    elif mode == "pty":
        stderr = subprocess.PIPE
    elif mode == "listen":
        probe = socket.create_server(("127.0.0.1", 0))
        door_port = probe.getsockname()[1]
        probe.close()
        words["{doorPort}"] = str(door_port)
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
    if seated:
        dropfile = os.path.join(node, seated)
    if Hangup.synchronet is not None and "--reuse-node" in opts:
        Hangup.reuse = (dropfile, next_callers_dropfile(dropfile))
    words["{dropFile}"] = os.path.basename(dropfile)
    argv = [re.sub(r"\{\w+\}", lambda m: words.get(m.group(0), m.group(0)), a) for a in command]
    door = subprocess.Popen(argv, cwd=node, pass_fds=passed, stdin=stdio,
                            stdout=stdout if stdout is not None else stdio, stderr=stderr)

    door_side = None
    if mode in ("stdio", "envy"):
        os.close(slave)
        door_side = master
    elif mode == "pipes":
        os.close(door_in)
        os.close(door_out)
        door_side = PipePair(host_in, host_out)
    elif mode == "pty":
        for _ in range(10):  # the door says where its terminal is, first thing
            found = re.search(r"(/dev/pts/\d+)", door.stderr.readline().decode(errors="replace"))
            if found:
                door_side = os.open(found.group(1), os.O_RDWR | os.O_NOCTTY)
                break
    elif mode == "listen":
        door_side = connect_when_listening(door_port, door)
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
    status = finish(door)
    if status < 0:
        status = 128 - status
    caller.close()
    if not seated and not Hangup.reuse:
        os.remove(dropfile)  # as the hosts do once the door is done
    if rc_file:
        # Whole or not there: a test reads it as soon as it exists.
        with open(rc_file + ".new", "w") as f:
            f.write("%d\n" % status)
        os.replace(rc_file + ".new", rc_file)
    sys.exit(status)


if __name__ == "__main__":
    main()
