#!/usr/bin/env python3
"""A caller for end-to-end runs: a telnet client feeding a real terminal
emulator (pyte), driven by a small script of actions.

    caller.py --connect HOST:PORT [--timeout S] ACTION...

Actions, run in order:
    expect TEXT      wait until the rendered screen shows TEXT
    send TEXT        send TEXT (backslash escapes such as \\r are honoured)
    dump FILE        write the rendered screen, one line per row, to FILE
    raw FILE         write every byte received so far (telnet commands removed)
    hangup           close the connection at once
    wait-file FILE   wait (reading the line meanwhile) until FILE exists: the
                     test's word that the caller may go on
    wait-close       wait until the door closes the connection

Exit status 0 when every action succeeded; 1 with the screen on stderr when
one timed out; 2 when the door could not be reached.
"""
import os
import select
import socket
import sys
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


class Caller:
    def __init__(self, sock, timeout):
        self.sock = sock
        self.timeout = timeout
        self.screen = pyte.Screen(80, 25)
        self.stream = pyte.Stream(self.screen)
        self.raw = bytearray()
        self.closed = False
        self._state = 0  # telnet parser state
        self._cmd = 0
        self._after_cr = False

    def _telnet(self, data):
        """Strips telnet commands, answering option requests; returns the data."""
        out = bytearray()
        for b in data:
            if self._state == 0:
                if b == IAC:
                    self._state = 1
                elif b == 0 and self._after_cr:
                    pass  # CR NUL is a bare CR on a telnet line
                else:
                    out.append(b)
                self._after_cr = b == 13
            elif self._state == 1:
                if b == IAC:
                    out.append(IAC)
                    self._state = 0
                elif b in (DO, DONT, WILL, WONT):
                    self._cmd = b
                    self._state = 2
                elif b == SB:
                    self._state = 3
                else:
                    self._state = 0
            elif self._state == 2:
                if self._cmd == WILL:
                    reply = DO if b in (BINARY, ECHO, SGA) else DONT
                    self.sock.sendall(bytes([IAC, reply, b]))
                elif self._cmd == DO:
                    reply = WILL if b in (BINARY, SGA) else WONT
                    self.sock.sendall(bytes([IAC, reply, b]))
                self._state = 0
            elif self._state == 3:  # inside a subnegotiation
                if b == IAC:
                    self._state = 4
            elif self._state == 4:
                self._state = 0 if b == SE else 3
        return bytes(out)

    def pump(self, wait):
        """Reads what has arrived, waiting at most `wait` seconds for it."""
        if self.closed:
            return
        ready, _, _ = select.select([self.sock], [], [], wait)
        if not ready:
            return
        try:
            data = self.sock.recv(65536)
        except ConnectionResetError:
            data = b""
        if not data:
            self.closed = True
            return
        data = self._telnet(data)
        self.raw += data
        # The door speaks code page 437.
        self.stream.feed(data.decode("cp437"))

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen.display)

    def until(self, done):
        deadline = time.monotonic() + self.timeout
        while not done():
            left = deadline - time.monotonic()
            if left <= 0 or (self.closed and not done()):
                return False
            self.pump(min(left, 0.5))
        return True


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def connect(target, timeout):
    host, port = target.rsplit(":", 1)
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection((host, int(port)), timeout=timeout)
        except OSError:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.05)  # the door is still booting


def main(argv):
    timeout = 20.0
    target = None
    args = list(argv)
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--connect":
            target = args.pop(0)
        elif opt == "--timeout":
            timeout = float(args.pop(0))
        else:
            print("caller: unknown option " + opt, file=sys.stderr)
            return 2
    sock = connect(target, timeout) if target else None
    if sock is None:
        print("caller: cannot reach the door at %s" % target, file=sys.stderr)
        return 2
    sock.setblocking(True)
    c = Caller(sock, timeout)
    while args:
        action = args.pop(0)
        ok = True
        if action == "expect":
            want = args.pop(0)
            ok = c.until(lambda: want in c.text())
            why = "never showed %r" % want
        elif action == "send":
            sock.sendall(unescape(args.pop(0)))
        elif action == "dump":
            c.pump(0)
            with open(args.pop(0), "w", encoding="utf-8") as f:
                f.write(c.text() + "\n")
        elif action == "raw":
            c.pump(0)
            with open(args.pop(0), "wb") as f:
                f.write(c.raw)
        elif action == "hangup":
            sock.close()
            return 0
        elif action == "wait-file":
            path = args.pop(0)
            ok = c.until(lambda: os.path.exists(path))
            why = "%s never came" % path
        elif action == "wait-close":
            ok = c.until(lambda: c.closed)
            why = "the door kept the line open"
        else:
            print("caller: unknown action " + action, file=sys.stderr)
            return 2
        if not ok:
            print("caller: %s; the screen was:\n%s" % (why, c.text()), file=sys.stderr)
            return 1
    sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
