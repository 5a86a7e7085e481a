"""The door on real network shares, between three machines.

Runs inside the network namespace that run.sh makes. Boots three
User-Mode-Linux guests on its bridge: a server with the kernel NFS server
(NFSv3 with its lock manager, NFSv4.2) and Samba, exporting one ext4 disk,
and two clients with the kernel NFS and cifs clients. On each share real
doors run on both clients against one board folder (PWRD, QUOTIX.CNF,
QUOTIX.LOG, UPGRADE.TXT), every caller pressing Enter at once, the sysop
editing PWRD while they are on and a reader on the first client holding
PWRD open. After every round: PWRD is there and whole, every update and
edit is in it, and every door whose update is missing exited non-zero
and said why. At the end of each share: every run's QUOTIX.LOG entry is
there and whole. Then a client dies holding the lock on every share: what
the other client's doors meet, and when the lock goes (NFSv4: with the
dead client's lease; NFSv3: when it boots again, or when the sysop drops
the export's locks on the server). The SMB share is mounted with
closetimeo=0, as README asks; one door on a second SMB share mounted
with the client's defaults checks that the door warns of them.
"""
import argparse
import base64
import json
import os
import re
import signal
import socket
import subprocess
import sys
import time

HARNESS_IP = "10.77.0.254"
SERVER_IP = "10.77.0.1"
CLIENT_IPS = {"client1": "10.77.0.2", "client2": "10.77.0.3"}
TAPS = {"server": "tap0", "client1": "tap1", "client2": "tap2"}
SHARES = ["nfs3", "nfs4", "smb"]
SHARE_NAMES = {"nfs3": "NFSv3", "nfs4": "NFSv4.2", "smb": "SMB 3.1.1"}
SMB_PASSWORD = "quotix-test"
TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class Failed(Exception):
    """The run cannot go on: a guest did not boot, a share did not mount."""


# --- the guests ----------------------------------------------------------

class Guest:
    def __init__(self, run, name, ip, disk=None):
        self.run, self.name, self.ip, self.disk = run, name, ip, disk
        self.proc = None
        self.stream = None
        self.boots = 0

    @property
    def console(self):
        return os.path.join(self.run.work, "%s.console.%d" % (self.name, self.boots))

    def boot(self):
        self.boots += 1
        args = ["linux", "mem=384M", "rootfstype=hostfs", "rootflags=/", "ro",
                "init=%s/tests/shares/guest_init.sh" % TREE,
                "NAME=" + self.name, "IP=" + self.ip, "WORK=" + self.run.work, "TREE=" + TREE,
                "BUILD=" + self.run.build,
                "HARNESS=%s:%d" % (HARNESS_IP, self.run.port),
                "uml_dir=%s/uml" % self.run.work, "umid=" + self.name,
                "con0=null,fd:1", "con=null", "ssl=null",
                "vec0:transport=tap,ifname=%s,mac=52:54:00:77:00:%02x"
                % (TAPS[self.name], int(self.ip.rsplit(".", 1)[1]))]
        if self.disk:
            args.append("ubd1=" + self.disk)
        out = open(self.console, "wb")
        env = dict(os.environ, TMPDIR=os.path.join(self.run.work, "uml"))
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out,
                                     stderr=subprocess.STDOUT, env=env, start_new_session=True)
        out.close()

    def console_tail(self, lines=15):
        try:
            with open(self.console, "rb") as f:
                text = f.read().decode("latin-1").splitlines()
        except OSError:
            text = ["(no console output)"]
        # A panic's stack trace says less than the lines before it.
        text = [l for l in text if not l.lstrip().startswith("[<")] or ["(no console output)"]
        return "\n".join("    " + l for l in text[-lines:])

    def attach(self, timeout=90):
        """Waits for this guest's agent; a guest that cannot boot fails the run."""
        end = time.monotonic() + timeout
        while self.name not in self.run.agents:
            if self.proc.poll() is not None or time.monotonic() > end:
                why = "stopped" if self.proc.poll() is not None else "did not come up in %ds" % timeout
                raise Failed("guest %s %s; its console's last lines:\n%s"
                             % (self.name, why, self.console_tail()))
            self.run.accept_one(min(1.0, max(0.1, end - time.monotonic())))
        self.sock, self.stream = self.run.agents.pop(self.name)

    def send(self, op, **req):
        req["op"] = op
        self.stream.write((json.dumps(req) + "\n").encode())
        self.stream.flush()

    def receive(self, timeout=180):
        self.sock.settimeout(timeout)
        try:
            line = self.stream.readline()
        except OSError:
            line = b""
        if not line:
            raise Failed("guest %s stopped answering; its console's last lines:\n%s"
                         % (self.name, self.console_tail()))
        reply = json.loads(line)
        if "error" in reply:
            raise Failed("guest %s: %s" % (self.name, reply["error"]))
        return reply

    def call(self, op, timeout=150, **req):
        """One request; `timeout` bounds the agent's own wait, and this one's."""
        self.send(op, timeout=timeout, **req)
        return self.receive(timeout + 30)

    def sh(self, cmd, what, timeout=60):
        r = self.call("sh", cmd=cmd, timeout=timeout)
        if r["rc"] != 0:
            raise Failed("guest %s: %s failed (%s):\n%s%s"
                         % (self.name, what, cmd, r["out"], r["err"]))
        return r["out"]

    def read(self, path):
        r = self.call("read", path=path)
        return base64.b64decode(r["data"]) if r["exists"] else None

    def crash(self):
        """The machine dies at once: every process of the guest, no shutdown."""
        os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc.wait()
        self.stream = None

    def stop(self):
        if self.proc and self.proc.poll() is None:
            if self.stream:
                try:
                    self.send("poweroff")
                    self.proc.wait(timeout=20)
                except (OSError, subprocess.TimeoutExpired):
                    pass
            if self.proc.poll() is None:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


def on_both(clients, op, timeout=150, **req):
    """A request to each client at once (its own arguments, if any); their answers."""
    for c in clients:
        c.send(op, timeout=timeout, **req.get(c.name, {}))
    return [c.receive(timeout + 30) for c in clients]


# --- the board -----------------------------------------------------------

def level_of(node):
    return 10 + node


def caller_of(node):
    return "CALLER NODE%02d" % node


def allowance(rnd, node):
    return 100 * rnd + node + 1


def level_line(node, tail):
    return "PASS%d,%d,60,%s\r\n" % (node, level_of(node), tail)


SYSOP_LINE = "SYSOP,110,999,32767,0,10\r\n"


def first_pwrd(nodes):
    return SYSOP_LINE + "".join(level_line(n, "1,1,1") for n in range(nodes))


def cnf(nodes):
    # Byte ratio 1, nothing free: what is left is uploads minus downloads.
    return "".join("%d 0 1 0 0 0 0 1 %d\r\n" % (level_of(n), level_of(n) + 100)
                   for n in range(nodes))


def edit_line(rnd):
    return "EDIT%d,%d,30,500,0,10\r\n" % (rnd, 200 + rnd)


LINE = re.compile(rb"PASS(\d+),(\d+),60,(\d+),(\d+),(\d+)\r\n")


def whole_pwrd(data, nodes, edits):
    """Whether PWRD is a whole file: the sysop's line, one line per node in
    order, the edits made so far; the reason when it is not."""
    if data is None:
        return "missing"
    if b"\0" in data:
        return "holds NUL bytes"
    if not data.startswith(SYSOP_LINE.encode()):
        return "its first line is not the sysop's"
    at = len(SYSOP_LINE)
    for n in range(nodes):
        m = LINE.match(data, at)
        if not m or int(m.group(1)) != n or int(m.group(2)) != level_of(n):
            return "node %d's line is not whole" % n
        at = m.end()
    # Then the sysop's lines; one that is missing is an edit lost, not a tear.
    tail = data[at:].decode("latin-1")
    made = [e.rstrip("\r\n") for e in edits]
    *lines, rest = tail.split("\r\n")
    if rest or any(line not in made for line in lines):
        return "ends in %r" % tail[-80:]
    return None


LOG_RULE = "-" * 69
LOG_FORMS = [re.compile(p) for p in (
    r"Date: \d\d/\d\d/\d\d               Time: \d\d:\d\d:\d\d$",
    r"User: (.*)$",
    r"Security Level: (\d+) +Upload: \d+ +Download: \d+$",
    r"Download Byte : \d+ +Upload Byte: \d+$",
    r"Total Calls   : \d+ +Total Message: \d+$")]


def crlf_lines(text):
    """The CR LF lines of a shared text file, and 1 when its last line was
    cut short (no line end), else 0."""
    lines = text.split("\r\n")
    if lines and lines[-1] == "":
        lines.pop()
        return lines, 0
    return lines, int(bool(lines))


def log_entries(data):
    """QUOTIX.LOG's whole entries per caller, the lines that are not part
    of one (a door's said failures, one line each, are), and its NULs."""
    per_caller = {}
    text = data.decode("latin-1") if data else ""
    lines, torn = crlf_lines(text)
    i = 0
    while i < len(lines):
        if lines[i].startswith("quotix: "):
            i += 1
            continue
        block = lines[i:i + 6]
        if (len(block) == 6 and block[0] == LOG_RULE
                and all(f.match(l) for f, l in zip(LOG_FORMS, block[1:]))):
            user = LOG_FORMS[1].match(block[2]).group(1).rstrip()
            per_caller[user] = per_caller.get(user, 0) + 1
            i += 6
        else:
            torn += 1
            i += 1
    return per_caller, torn, text.count("\0")


def report_entries(data):
    """UPGRADE.TXT's whole entries per caller, and the lines of none."""
    per_caller = {}
    lines, torn = crlf_lines((data or b"").decode("latin-1"))
    i = 0
    while i < len(lines):
        m = re.match(r"User's Name  : (CALLER NODE(\d\d))", lines[i])
        if m and i + 3 <= len(lines):
            n = int(m.group(2))
            if (lines[i + 1] == "Present Level: %4d     Upgraded Level: %4d"
                    % (level_of(n), level_of(n) + 100) and lines[i + 2] == "-" * 44):
                per_caller[m.group(1)] = per_caller.get(m.group(1), 0) + 1
                i += 3
                continue
        torn += 1
        i += 1
    return per_caller, torn


# --- one share -----------------------------------------------------------

class ShareResult:
    def __init__(self, share):
        self.share = share
        self.doors = self.kept = self.lost = 0
        self.false_zero = 0        # update missing, exit 0
        self.unsaid = 0            # non-zero exit without a word on stderr
        self.false_fail = 0        # update there, exit non-zero
        self.missing = self.torn = 0
        self.edits = self.edits_lost = 0
        self.log_whole = self.log_expected = self.log_torn = self.log_nuls = 0
        self.report_whole = self.report_torn = 0
        self.violations = 0        # doors that said "sharing violation"
        self.reasons = {}
        self.notes = []

    def reason(self, rc, text):
        for line in text.splitlines() or ["(nothing said)"]:
            key = "exit %s: %s" % (rc, re.sub(r"\d+", "N", line)[:110])
            self.reasons[key] = self.reasons.get(key, 0) + 1

    def checks(self):
        return [
            ("every update kept", self.lost == 0, "%d of %d lost" % (self.lost, self.doors)),
            ("PWRD always there and whole", self.missing == 0 and self.torn == 0,
             "missing %d, torn %d" % (self.missing, self.torn)),
            ("every sysop edit kept", self.edits_lost == 0, "%d of %d lost" % (self.edits_lost, self.edits)),
            ("exit codes truthful", self.false_zero == 0 and self.unsaid == 0,
             "%d lost with exit 0, %d failed without a word" % (self.false_zero, self.unsaid)),
            ("no false failures", self.false_fail == 0,
             "%d exited non-zero with their update made" % self.false_fail),
            ("every log entry there and whole",
             self.log_whole == self.log_expected and self.log_torn == 0 and self.log_nuls == 0,
             "%d of %d whole, %d torn lines, %d NULs" % (self.log_whole, self.log_expected,
                                                        self.log_torn, self.log_nuls)),
            ("every UPGRADE.TXT entry there and whole",
             self.report_whole == self.log_expected and self.report_torn == 0,
             "%d of %d whole, %d torn lines" % (self.report_whole, self.log_expected,
                                                self.report_torn)),
        ]


def run_share(run, share):
    res = ShareResult(share)
    server, clients = run.server, run.clients
    nodes_per_client = run.args.doors
    nodes = 2 * nodes_per_client
    board = "/tmp/mnt/%s/board" % share
    truth = "/tmp/export/%s/board" % share    # the server's disk
    node_dirs = {}
    for ci, c in enumerate(clients):
        node_dirs[c.name] = []
        for k in range(nodes_per_client):
            n = ci * nodes_per_client + k
            d = os.path.join(run.work, c.name, "nodes", share, "node%d" % (n + 1))
            os.makedirs(d, exist_ok=True)
            for f in ("PWRD", "QUOTIX.CNF", "QUOTIX.LOG", "UPGRADE.TXT"):
                os.symlink(os.path.join(board, f), os.path.join(d, f))
            run.tool("mkpcbsys", "--name", caller_of(n), "--speed", "38400", "--port", "1",
                     "--node", str(n + 1), "-o", os.path.join(d, "PCBOARD.SYS"))
            node_dirs[c.name].append((n, d))
    guest_dir = lambda d: d.replace(run.work, "/tmp/work", 1)
    env = {"PC_COM1": "stdio", "PC_CONSOLE": "none", "QUOTIX_LOCK_WAIT": "60"}
    edits = []
    for rnd in range(1, run.args.rounds + 1):
        for c in clients:
            for n, d in node_dirs[c.name]:
                run.tool("mkusersys", "--level", str(level_of(n)), "--ul-bytes",
                         str(1000 * allowance(rnd, n) + 1000), "--dl-bytes", "1000",
                         "-o", os.path.join(d, "USERS.SYS"))
        # The last `staggered` rounds: the second machine's callers come
        # on while the first machine's leave, so their doors start (and
        # read PWRD) while it is being replaced.
        staggered = rnd > run.args.rounds - run.args.staggered
        starting = {c.name: {"quotix": run.quotix, "env": env,
                             "nodes": [guest_dir(d) for _, d in node_dirs[c.name]]}
                    for c in clients}
        first = clients[:1] if staggered else clients
        started = on_both(first, "doors_start", **starting)
        for c, s in zip(first, started):
            if not s["in_time"]:
                res.notes.append("round %d: %s's doors did not all reach the prompt" % (rnd, c.name))
        # While the callers are on, the sysop adds a level from the second
        # machine, and a reader on the first holds PWRD open.
        now = clients[1].read(board + "/PWRD")
        line = edit_line(rnd)
        w = clients[1].call("write", path=board + "/PWRD",
                            data=base64.b64encode((now or b"") + line.encode()).decode())
        res.edits += 1
        if w["ok"]:
            edits.append(line)
        else:
            res.notes.append("round %d: the sysop's edit failed: %s" % (rnd, w["err"]))
        held = clients[0].call("hold", path=board + "/PWRD") if run.args.reader else {"ok": True}
        if not held["ok"]:
            res.notes.append("round %d: the reader could not open PWRD: %s" % (rnd, held["err"]))
        if staggered:
            clients[0].send("doors_press", timeout=240)
            clients[1].send("doors_start", timeout=240, **starting["client2"])
            pressed = [clients[0].receive(270)]
            if not clients[1].receive(270)["in_time"]:
                res.notes.append("round %d: client2's doors did not all reach the prompt" % rnd)
            pressed.append(clients[1].call("doors_press", timeout=240))
        else:
            pressed = on_both(clients, "doors_press", timeout=240)
        clients[0].call("release", path=board + "/PWRD")

        pwrd = server.read(truth + "/PWRD")
        why = whole_pwrd(pwrd, nodes, edits)
        if why == "missing":
            res.missing += 1
        elif why:
            res.torn += 1
        if why:
            res.notes.append("round %d: PWRD %s" % (rnd, why))
        text = (pwrd or b"").decode("latin-1")
        for e in list(edits):
            if e not in text:
                res.edits_lost += 1
                res.notes.append("round %d: the sysop's edit %s is gone" % (rnd, e.strip()))
                edits.remove(e)
        for c, p in zip(clients, pressed):
            for (n, _), door in zip(node_dirs[c.name], p["doors"]):
                res.doors += 1
                made = level_line(n, "%d,0,10" % allowance(rnd, n)) in text
                res.kept += made
                res.lost += not made
                if door["rc"] is None:
                    res.notes.append("round %d: node %d's door did not end" % (rnd, n + 1))
                if not made and door["rc"] == 0:
                    res.false_zero += 1
                if door["rc"] != 0 and not door["err"].strip():
                    res.unsaid += 1
                if made and door["rc"] != 0:
                    res.false_fail += 1
                res.violations += "sharing violation" in door["err"]
                if door["rc"] != 0 or door["err"]:
                    res.reason(door["rc"], door["err"])
        if why:
            # The sysop puts PWRD back from what it should be, so that the
            # next round measures the door again.
            fixed = first_pwrd(nodes).encode() if pwrd is None else None
            if fixed is not None:
                clients[1].call("write", path=board + "/PWRD",
                                data=base64.b64encode(fixed + "".join(edits).encode()).decode())
        print("  %4.0f s %s round %d%s: %d doors, %d updates lost so far%s"
              % (time.monotonic() - run.t0, SHARE_NAMES[share], rnd, " (staggered)" if staggered else "", res.doors, res.lost,
                 ", PWRD " + why if why else ""), flush=True)

    per_caller, torn, nuls = log_entries(server.read(truth + "/QUOTIX.LOG"))
    res.log_expected = res.doors
    res.log_whole = sum(min(per_caller.get(caller_of(n), 0), run.args.rounds) for n in range(nodes))
    res.log_torn, res.log_nuls = torn, nuls
    per_caller, res.report_torn = report_entries(server.read(truth + "/UPGRADE.TXT"))
    res.report_whole = sum(min(per_caller.get(caller_of(n), 0), run.args.rounds)
                           for n in range(nodes))
    return res


# --- a client dies holding the lock ---------------------------------------

def run_crash(run):
    """The first client takes the lock of a board on each share and dies.
    A door on the second client meanwhile: on NFSv4 the lock goes with the
    dead client's lease; on NFSv3 it stays until the client is back; on SMB
    the door must at least say truthfully what it met."""
    results = []
    c1, c2 = run.clients
    lease = run.args.lease
    shares = ("nfs3", "nfs4", "smb")
    for share in shares:
        h = c1.call("hold", path="/tmp/mnt/%s/crash/PWRD.LCK" % share, lock=True)
        if not h["ok"]:
            raise Failed("client1 could not take the crash board's lock: %s" % h["err"])
    dirs = {}
    for share in shares:
        d = os.path.join(run.work, "client2", "nodes", share, "crash")
        os.makedirs(d, exist_ok=True)
        for f in ("PWRD", "QUOTIX.CNF", "QUOTIX.LOG", "UPGRADE.TXT"):
            os.symlink("/tmp/mnt/%s/crash/%s" % (share, f), os.path.join(d, f))
        run.tool("mkpcbsys", "--name", caller_of(0), "--speed", "38400", "--port", "1",
                 "--node", "1", "-o", os.path.join(d, "PCBOARD.SYS"))
        dirs[share] = d.replace(run.work, "/tmp/work", 1)
    runs = [0]

    def door(share, wait):
        """One caller on the second client; its exit, what it said, how long
        its lock wait took, and whether its update is in PWRD."""
        runs[0] += 1
        d = os.path.join(run.work, "client2", "nodes", share, "crash")
        run.tool("mkusersys", "--level", str(level_of(0)), "--ul-bytes",
                 str(1000 * runs[0] + 1000), "--dl-bytes", "1000", "-o", os.path.join(d, "USERS.SYS"))
        env = {"PC_COM1": "stdio", "PC_CONSOLE": "none", "QUOTIX_LOCK_WAIT": str(wait)}
        c2.call("doors_start", quotix=run.quotix, env=env, nodes=[dirs[share]])
        t = time.monotonic()
        d = c2.call("doors_press", timeout=wait + 60)["doors"][0]
        pwrd = run.server.read("/tmp/export/%s/crash/PWRD" % share) or b""
        made = level_line(0, "%d,0,10" % runs[0]).encode() in pwrd
        return d["rc"], d["err"].strip(), time.monotonic() - t, made

    # The holder is on the other machine: a door that names a process of
    # its own machine as the holder says something false.
    def no_local_holder(err):
        return re.search(r"by process \d+", err) is None

    for share in shares:
        rc, err, _, made = door(share, 1)
        results.append(("%s: a live client's lock keeps the door out, said truthfully"
                        % SHARE_NAMES[share],
                        rc == 5 and "lock" in err and not made and no_local_holder(err),
                        "exit %s: %s" % (rc, err)))
    c1.crash()
    print("  client1 killed holding the lock on every share", flush=True)
    t0 = time.monotonic()
    rc, err, took, made = door("nfs4", 3 * lease + 10)
    results.append(("NFSv4: the dead client's lock goes with its lease (%ds)" % lease,
                    rc == 0 and made, "exit %s, update %s, %.0fs after the crash%s"
                    % (rc, "made" if made else "missing", time.monotonic() - t0,
                       ": " + err if err else "")))
    rc, err, took, made = door("nfs3", lease + 5)
    results.append(("NFSv3: the lock stays while the client is down; the door says so",
                    rc == 5 and bool(err) and not made and no_local_holder(err), "exit %s after %.0fs: %s" % (rc, took, err)))
    rc, err, took, made = door("smb", lease + 5)
    results.append(("SMB: a door meanwhile exits truthfully",
                    (rc == 0 and made) or (rc != 0 and bool(err) and not made
                                           and no_local_holder(err)),
                    "exit %s, update %s, after a wait of %.0fs, %.0fs after the crash%s"
                    % (rc, "made" if made else "missing", took, time.monotonic() - t0,
                       ": " + err if err else "")))
    c1.boot()
    c1.attach()
    run.setup_client(c1)
    t1 = time.monotonic()
    rc, err, took, made = door("nfs3", 60)
    results.append(("NFSv3: the lock goes when the dead client boots again",
                    rc == 0 and made, "exit %s, update %s, %.0fs after the client was back%s"
                    % (rc, "made" if made else "missing", time.monotonic() - t1,
                       ": " + err if err else "")))
    # The client dies again holding the NFSv3 lock, and this time the sysop
    # clears it on the server, as README says, instead of booting it.
    h = c1.call("hold", path="/tmp/mnt/nfs3/crash/PWRD.LCK", lock=True)
    if not h["ok"]:
        raise Failed("client1 could not take the crash board's lock again: %s" % h["err"])
    c1.crash()
    held_rc, _, _, held_made = door("nfs3", 1)
    run.server.sh("echo /tmp/export > /proc/fs/nfsd/unlock_filesystem",
                  "dropping the export's NFS locks")
    rc, err, took, made = door("nfs3", 30)
    results.append(("NFSv3: the sysop clears a dead client's lock on the server",
                    held_rc == 5 and not held_made and rc == 0 and made,
                    "exit %s before, then exit %s, update %s, after a wait of %.0fs%s"
                    % (held_rc, rc, "made" if made else "missing", took,
                       ": " + err if err else "")))
    return results


# --- an SMB mount with the cifs client's defaults ---------------------------

def run_default_mount(run):
    """One door on the second client, on an SMB share mounted without
    closetimeo=0: its update is made, and it warns, once, that PWRD there
    can be read stale, naming PWRD, the mount and the option."""
    c2 = run.clients[1]
    d = os.path.join(run.work, "client2", "nodes", "smbplain")
    os.makedirs(d, exist_ok=True)
    for f in ("PWRD", "QUOTIX.CNF", "QUOTIX.LOG", "UPGRADE.TXT"):
        os.symlink("/tmp/mnt/smbplain/%s" % f, os.path.join(d, f))
    run.tool("mkpcbsys", "--name", caller_of(0), "--speed", "38400", "--port", "1",
             "--node", "1", "-o", os.path.join(d, "PCBOARD.SYS"))
    run.tool("mkusersys", "--level", str(level_of(0)), "--ul-bytes", "8000", "--dl-bytes", "1000",
             "-o", os.path.join(d, "USERS.SYS"))
    env = {"PC_COM1": "stdio", "PC_CONSOLE": "none", "QUOTIX_LOCK_WAIT": "10"}
    c2.call("doors_start", quotix=run.quotix, env=env,
            nodes=[d.replace(run.work, "/tmp/work", 1)])
    door = c2.call("doors_press", timeout=60)["doors"][0]
    pwrd = run.server.read("/tmp/export/smbplain/PWRD") or b""
    made = level_line(0, "7,0,10").encode() in pwrd
    warnings = [l for l in door["err"].splitlines() if "closetimeo" in l]
    ok = (door["rc"] == 0 and made and len(warnings) == 1 and "PWRD" in warnings[0]
          and "/tmp/mnt/smbplain" in warnings[0] and "closetimeo=0" in warnings[0])
    return [("the door warns of a mount without closetimeo=0", ok,
             "exit %s, update %s: %s" % (door["rc"], "made" if made else "missing",
                                         door["err"].strip() or "nothing said"))]


# --- the run -------------------------------------------------------------

class Run:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.build = os.path.abspath(args.build)
        self.quotix = "/tmp/build/quotix"    # where the guests see it
        self.agents = {}
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((HARNESS_IP, 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        os.makedirs(os.path.join(self.work, "uml"), exist_ok=True)
        self.server = Guest(self, "server", SERVER_IP, os.path.join(self.work, "export.img"))
        self.clients = [Guest(self, n, ip) for n, ip in CLIENT_IPS.items()]

    def accept_one(self, timeout):
        self.listener.settimeout(timeout)
        try:
            conn, _ = self.listener.accept()
        except socket.timeout:
            return
        conn.settimeout(30)
        stream = conn.makefile("rwb")
        hello = json.loads(stream.readline())
        self.agents[hello["hello"]] = (conn, stream)

    def tool(self, *argv):
        p = subprocess.run([os.path.join(self.build, argv[0])] + list(argv[1:]),
                           capture_output=True, text=True)
        if p.returncode != 0:
            raise Failed("%s failed: %s" % (" ".join(argv), p.stderr.strip()))

    def make_disk(self):
        """The export: an ext4 image holding one board folder per share."""
        tree = os.path.join(self.work, "export")
        nodes = 2 * self.args.doors
        for share in SHARES:
            for board in ("board", "crash"):
                d = os.path.join(tree, share, board)
                os.makedirs(d)
                with open(os.path.join(d, "PWRD"), "w", newline="") as f:
                    f.write(first_pwrd(nodes))
                with open(os.path.join(d, "QUOTIX.CNF"), "w", newline="") as f:
                    f.write(cnf(nodes))
        d = os.path.join(tree, "smbplain")
        os.makedirs(d)
        with open(os.path.join(d, "PWRD"), "w", newline="") as f:
            f.write(first_pwrd(nodes))
        with open(os.path.join(d, "QUOTIX.CNF"), "w", newline="") as f:
            f.write(cnf(nodes))
        subprocess.run(["mkfs.ext4", "-q", "-F", "-d", tree, self.server.disk, "256M"],
                       check=True, stdout=subprocess.DEVNULL)
        for g in [self.server] + self.clients:
            for d in ("var/lib/nfs/sm", "var/lib/nfs/sm.bak", "var/lib/nfs/v4recovery",
                      "var/lib/samba/private", "var/cache/samba", "var/log/samba"):
                os.makedirs(os.path.join(self.work, g.name, d), exist_ok=True)
            for f in ("etab", "rmtab"):
                open(os.path.join(self.work, g.name, "var/lib/nfs", f), "a").close()

    def setup_server(self):
        s = self.server
        lease = self.args.lease
        s.sh("mkdir -p /tmp/export && mount /dev/ubdb /tmp/export", "mounting the export disk")
        s.sh("rpcbind && rpc.statd", "starting rpcbind and rpc.statd")
        # The NFSv4 lease, and both grace periods (the lock manager's is 50 s
        # unless told), as short as the lease: the run waits for them.
        s.sh("/tmp/modprobe nfsd && mount -t nfsd nfsd /proc/fs/nfsd && "
             "echo %d > /proc/fs/nfsd/nfsv4leasetime && echo %d > /proc/fs/nfsd/nfsv4gracetime && "
             "echo %d > /proc/sys/fs/nfs/nlm_grace_period" % (lease, lease, lease),
             "loading the NFS server")
        s.sh("exportfs -o rw,sync,no_root_squash,no_subtree_check,insecure,fsid=0 "
             "10.77.0.0/24:/tmp/export && rpc.mountd && rpc.nfsd -V 3 -V 4.2 8",
             "starting the NFS server")
        conf = "\n".join([
            "[global]", "server role = standalone server", "server min protocol = SMB3_11",
            "smb ports = 445", "interfaces = %s/24" % SERVER_IP, "bind interfaces only = yes",
            "load printers = no", "printcap name = /dev/null", "disable spoolss = yes",
            "log file = /var/log/samba/log.%m", "pid directory = /run/samba",
            "lock directory = /run/samba", "state directory = /var/lib/samba",
            "cache directory = /var/cache/samba", "private dir = /var/lib/samba/private",
            "ncalrpc dir = /run/samba/ncalrpc", "passdb backend = tdbsam",
            "[board]", "path = /tmp/export/smb", "read only = no",
            "[plain]", "path = /tmp/export/smbplain", "read only = no", ""])
        s.sh("cat > /tmp/smb.conf <<'EOF'\n%sEOF\n"
             "printf '%%s\\n%%s\\n' %s %s | smbpasswd -c /tmp/smb.conf -s -a root >/dev/null && "
             "smbd -D -s /tmp/smb.conf" % (conf, SMB_PASSWORD, SMB_PASSWORD), "starting Samba")

    def setup_client(self, c):
        c.sh("rpcbind && rpc.statd", "starting rpcbind and rpc.statd")
        c.sh("/tmp/modprobe -a nfs nfsv3 nfsv4 cifs", "loading the NFS and cifs clients")
        c.sh("mkdir -p /tmp/mnt/nfs3 /tmp/mnt/nfs4 /tmp/mnt/smb", "making mount points")
        c.sh("mount -t nfs -o vers=3 %s:/tmp/export/nfs3 /tmp/mnt/nfs3" % SERVER_IP,
             "mounting NFSv3", timeout=90)
        c.sh("mount -t nfs -o vers=4.2 %s:/nfs4 /tmp/mnt/nfs4" % SERVER_IP,
             "mounting NFSv4.2", timeout=90)
        extra = "," + self.args.cifs_options if self.args.cifs_options else ""
        c.sh("mount -t cifs -o vers=3.1.1,username=root,password=%s%s //%s/board /tmp/mnt/smb"
             % (SMB_PASSWORD, extra, SERVER_IP), "mounting SMB 3.1.1", timeout=90)
        # Another share with the cifs client's defaults, for the door's warning.
        c.sh("mkdir -p /tmp/mnt/smbplain && mount -t cifs -o vers=3.1.1,username=root,password=%s "
             "//%s/plain /tmp/mnt/smbplain" % (SMB_PASSWORD, SERVER_IP),
             "mounting SMB 3.1.1 with the client's defaults", timeout=90)
        # A lock taken and let go on each NFS share: a server just started
        # grants none in its grace period, which would count as the doors'.
        for share in ("nfs3", "nfs4"):
            c.sh("/usr/bin/python3 -c 'import fcntl, os; fd = os.open(\"/tmp/mnt/%s/.grace\", "
                 "os.O_RDWR | os.O_CREAT); fcntl.lockf(fd, fcntl.LOCK_EX); os.close(fd)'" % share,
                 "waiting for the %s grace period" % SHARE_NAMES[share], timeout=150)

    def main(self):
        checks = []          # (share or case, check, passed, detail)
        results = {}
        t0 = self.t0 = time.monotonic()
        try:
            self.make_disk()
            self.server.boot()
            self.server.attach()
            self.setup_server()
            for c in self.clients:
                c.boot()
            for c in self.clients:
                c.attach()
                self.setup_client(c)
            print("three guests up, shares mounted, grace periods over: %.0f s"
                  % (time.monotonic() - t0), flush=True)
            for share in self.args.shares:
                results[share] = r = run_share(self, share)
                for name, ok, detail in r.checks():
                    checks.append((SHARE_NAMES[share], name, ok, detail))
            if "smb" in self.args.shares:
                for name, ok, detail in run_default_mount(self):
                    checks.append(("SMB defaults", name, ok, detail))
            if self.args.crash:
                for name, ok, detail in run_crash(self):
                    checks.append(("crash", name, ok, detail))
        except Failed as e:
            checks.append(("run", "the run went through", False, str(e)))
        finally:
            for g in self.clients + [self.server]:
                g.stop()
        self.report(results, checks, time.monotonic() - t0)
        return 0 if all(ok for _, _, ok, _ in checks) else 1

    def report(self, results, checks, seconds):
        print()
        row = "%-10s %5s %5s %5s %6s %6s %7s %6s %6s %10s %10s"
        print(row % ("share", "doors", "kept", "lost", "lost+0", "unsaid", "PWRD", "edits",
                     "shviol", "log whole", "upg whole"))
        for share, r in results.items():
            print(row % (
                SHARE_NAMES[share], r.doors, r.kept, r.lost, r.false_zero, r.unsaid,
                "%dm/%dt" % (r.missing, r.torn), "%d/%d" % (r.edits - r.edits_lost, r.edits),
                r.violations,
                "%d/%d%s" % (r.log_whole, r.log_expected, "+NUL" if r.log_nuls else ""),
                "%d/%d" % (r.report_whole, r.log_expected)))
        print("(lost+0: update lost, exit 0; unsaid: non-zero exit, nothing on stderr;"
              " PWRD: rounds it was missing/torn;\n shviol: doors that said"
              " \"sharing violation\"; whole: entries there and whole of the runs)")
        for share, r in results.items():
            if r.reasons or r.notes:
                print("\n%s:" % SHARE_NAMES[share])
                for n in r.notes:
                    print("  " + n)
                for text, count in sorted(r.reasons.items(), key=lambda kv: -kv[1]):
                    print("  %4dx %s" % (count, text))
        print()
        for where, name, ok, detail in checks:
            print("%s  %s: %s (%s)" % ("PASS" if ok else "FAIL", where, name, detail))
        passed = sum(ok for _, _, ok, _ in checks)
        print("\ntest-shares: %.0f s" % seconds)
        print("%d passed, %d failed" % (passed, len(checks) - passed))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--build", required=True, help="folder with the built quotix and tools")
    p.add_argument("--work", required=True, help="scratch folder of this run")
    p.add_argument("--rounds", type=int, default=int(os.environ.get("ROUNDS", 3)))
    p.add_argument("--doors", type=int, default=int(os.environ.get("DOORS", 10)),
                   help="doors on each client")
    p.add_argument("--shares", default=os.environ.get("SHARES", ",".join(SHARES)),
                   type=lambda s: [x for x in s.split(",") if x])
    p.add_argument("--staggered", type=int, default=int(os.environ.get("STAGGERED", 1)),
                   help="last rounds in which the second client's doors start while"
                        " the first client's update")
    p.add_argument("--cifs-options", default=os.environ.get("CIFS_OPTIONS", "closetimeo=0"),
                   help="more mount options for the SMB share (default closetimeo=0, as"
                        " README asks; \"\" for the cifs client's defaults)")
    p.add_argument("--lease", type=int, default=10, help="the NFSv4 lease, in seconds")
    p.add_argument("--no-crash", dest="crash", action="store_false",
                   help="leave out the client that dies holding the lock")
    p.add_argument("--no-reader", dest="reader", action="store_false",
                   help="no reader holding PWRD open on the first client")
    sys.exit(Run(p.parse_args()).main())


if __name__ == "__main__":
    main()
