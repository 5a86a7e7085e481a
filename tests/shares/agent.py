"""The harness's hands inside a test guest.

Connects to the harness and carries out its requests, one JSON line each,
answering each with one JSON line: shell commands, files read and written,
and real door processes with their callers (a pipe on COM1, as the
end-to-end tests run them), started together, pressed together, reaped
together. Every wait is bounded and sleeps in poll, never spinning.
"""
import base64
import fcntl
import json
import os
import selectors
import socket
import subprocess
import sys
import time

PROMPT = b"Press (Enter) to continue:"


class Door:
    def __init__(self, node, quotix, env):
        self.node = node
        self.screen = b""
        self.eof = False
        self.rc = None
        err = open(os.path.join(node, "door.err"), "wb")
        self.proc = subprocess.Popen(
            [quotix, "PCBOARD.SYS", "USERS.SYS", "PWRD"], cwd=node,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
            env=env, start_new_session=True)
        err.close()
        os.set_blocking(self.proc.stdout.fileno(), False)
        self.pidfd = os.pidfd_open(self.proc.pid)

    def read_screen(self):
        if self.eof:
            return
        try:
            while True:
                piece = os.read(self.proc.stdout.fileno(), 4096)
                if not piece:
                    self.eof = True
                    break
                self.screen += piece
        except BlockingIOError:
            pass

    def reap(self):
        if self.rc is None and self.proc.poll() is not None:
            self.rc = self.proc.returncode if self.proc.returncode >= 0 \
                else 128 - self.proc.returncode
            os.close(self.pidfd)
        return self.rc

    def prompted(self):
        return PROMPT in self.screen

    def press_enter(self):
        try:
            self.proc.stdin.write(b"\r")
            self.proc.stdin.flush()
        except BrokenPipeError:
            pass

    def stderr(self):
        with open(os.path.join(self.node, "door.err"), "rb") as f:
            return f.read().decode("latin-1")

    def kill(self):
        if self.reap() is None:
            self.proc.kill()
            self.proc.wait()
            self.reap()


def wait_all(doors, done, seconds):
    """Waits until done(door) for every door, waking on screens and exits."""
    end = time.monotonic() + seconds
    while True:
        sel = selectors.DefaultSelector()
        all_done = True
        for d in doors:
            d.read_screen()
            d.reap()
            if not done(d):
                all_done = False
                if d.rc is None:
                    if not d.eof:  # an ended screen would wake us at once, forever
                        sel.register(d.proc.stdout, selectors.EVENT_READ)
                    sel.register(d.pidfd, selectors.EVENT_READ)
        left = end - time.monotonic()
        if all_done or left <= 0:
            sel.close()
            return all_done
        sel.select(min(left, 1.0))
        sel.close()


class Agent:
    def __init__(self):
        self.doors = []
        self.held = {}

    def op_sh(self, req):
        try:
            p = subprocess.run(["/bin/bash", "-c", req["cmd"]], capture_output=True,
                               timeout=req.get("timeout", 60))
            return {"rc": p.returncode, "out": p.stdout.decode("latin-1"),
                    "err": p.stderr.decode("latin-1")}
        except subprocess.TimeoutExpired:
            return {"rc": -1, "out": "", "err": "timed out: " + req["cmd"]}

    def op_read(self, req):
        try:
            with open(req["path"], "rb") as f:
                return {"exists": True, "data": base64.b64encode(f.read()).decode()}
        except OSError as e:
            return {"exists": False, "err": os.strerror(e.errno)}

    def op_write(self, req):
        """Writes a file as a sysop's editor does: a new file, put on disk,
        renamed over the old one."""
        data = base64.b64decode(req["data"])
        path = req["path"]
        try:
            fd = os.open(path + ".sysop", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            os.write(fd, data)
            os.fsync(fd)
            os.close(fd)
            os.rename(path + ".sysop", path)
            return {"ok": True}
        except OSError as e:
            return {"ok": False, "err": "%s: %s" % (path, os.strerror(e.errno))}

    def op_doors_start(self, req):
        env = dict(os.environ)
        env.update(req["env"])
        self.doors = [Door(n, req["quotix"], env) for n in req["nodes"]]
        ok = wait_all(self.doors, lambda d: d.prompted() or d.rc is not None,
                      req.get("timeout", 60))
        return {"prompted": [d.prompted() for d in self.doors], "in_time": ok}

    def op_doors_press(self, req):
        for d in self.doors:
            d.press_enter()
        ok = wait_all(self.doors, lambda d: d.rc is not None, req.get("timeout", 120))
        for d in self.doors:
            d.kill()
        out = [{"node": d.node, "rc": d.rc, "err": d.stderr(), "in_time": ok}
               for d in self.doors]
        self.doors = []
        return {"doors": out}

    def op_hold(self, req):
        """Keeps a file open (a reader), or also locked as the door locks
        PWRD.LCK (one byte at offset 0), until released."""
        try:
            if req.get("lock"):
                fd = os.open(req["path"], os.O_RDWR | os.O_CREAT, 0o644)
                fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
            else:
                fd = os.open(req["path"], os.O_RDONLY)
            self.held[req["path"]] = fd
            return {"ok": True}
        except OSError as e:
            return {"ok": False, "err": "%s: %s" % (req["path"], os.strerror(e.errno))}

    def op_release(self, req):
        fd = self.held.pop(req["path"], None)
        if fd is not None:
            os.close(fd)
        return {"ok": fd is not None}

    def op_poweroff(self, req):
        os.sync()
        subprocess.run(["poweroff", "-f"])
        return {}


def main():
    host, port = sys.argv[1].rsplit(":", 1)
    name = sys.argv[2]
    sock = None
    for _ in range(50):
        try:
            sock = socket.create_connection((host, int(port)), timeout=5)
            break
        except OSError:
            time.sleep(0.2)
    if sock is None:
        print("agent %s: cannot reach the harness at %s" % (name, sys.argv[1]), flush=True)
        subprocess.run(["poweroff", "-f"])
        return
    sock.settimeout(None)
    stream = sock.makefile("rwb")
    stream.write((json.dumps({"hello": name}) + "\n").encode())
    stream.flush()
    agent = Agent()
    for line in stream:
        req = json.loads(line)
        try:
            reply = getattr(agent, "op_" + req["op"])(req)
        except Exception as e:  # said to the harness, which fails the run
            reply = {"error": "%s: %s" % (type(e).__name__, e)}
        stream.write((json.dumps(reply) + "\n").encode())
        stream.flush()
    subprocess.run(["poweroff", "-f"])


if __name__ == "__main__":
    main()
