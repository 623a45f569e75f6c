#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The board server as its clients meet it: a real zorvane-board on the loopback address,
its replays run by the real game, on SQLite or on a PostgreSQL cluster started here in a
private folder as an unprivileged user. Exit 77 when PostgreSQL's server is not installed."""
import argparse
import concurrent.futures
import glob
import hashlib
import http.client
import json
import os
import pwd
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ARGS = None
SKIP = 77
# The demo's figures, read in main() from its script's header (scripts/rerecord writes
# the script and tests/support/RaceFigures.h after a change to the car, track or driving).
DEMO_FINISH = None  # the finish the HUD shows, m:ss:mmm
DEMO_BRAKE = None   # a frame late in the demo's race, shortly before its finish
DEMO_END = None     # the frame of the script's end marker
LAP_LENGTH = None   # m, the first track's lap
RERECORD = " (a figure of the demo's script or tests/support/RaceFigures.h: scripts/rerecord)"
# How long the tests wait for anything they wait for: far more than it takes on a loaded
# two-core machine, so that only a fault reaches it.
PATIENCE = 300


def wait_for(condition, what):
    """Polls condition until it holds; fails the test, saying what, at PATIENCE."""
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("waited %d s for %s" % (PATIENCE, what))
        time.sleep(0.02)


def running(pattern):
    """The processes whose command line matches pattern."""
    found = subprocess.run(["pgrep", "-f", "--", pattern], stdout=subprocess.PIPE)
    return found.stdout.split()


def read_figures(demo_keys):
    global DEMO_FINISH, DEMO_BRAKE, DEMO_END, LAP_LENGTH
    with open(demo_keys) as f:
        text = f.read()
    finish = re.search(r"^# finish (\d:\d\d:\d\d\d) at frame (\d+) ", text, re.M)
    end = re.search(r"^(\d+) end$", text, re.M)
    figures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                           "RaceFigures.h")
    with open(figures) as f:
        lap = re.search(r"kLapLength = ([0-9.]+);", f.read())
    if not finish or not end or not lap:
        sys.exit("%s or %s: no finish, end or lap length; run scripts/rerecord"
                 % (demo_keys, figures))
    DEMO_FINISH = finish.group(1)
    DEMO_BRAKE = int(finish.group(2)) - 172
    DEMO_END = int(end.group(1))
    LAP_LENGTH = float(lap.group(1))


def finish_ms(finish):
    minutes, seconds, millis = (int(x) for x in finish.split(":"))
    return (minutes * 60 + seconds) * 1000 + millis


def variant(text, shift=0, brake=0):
    """The demo's script with every frame moved by shift (the same race, started later)
    and, with brake, the throttle let off and the brake held for that many frames late in
    the race (a slower race). Every variant is another script."""
    events = []
    for line in text.splitlines():
        words = line.split("#")[0].split()
        if words:
            events.append((int(words[0]), " ".join(words[1:])))
    if brake:
        events += [(DEMO_BRAKE, "release up"), (DEMO_BRAKE, "press down"),
                   (DEMO_BRAKE + brake, "release down"), (DEMO_BRAKE + brake, "press up")]
    events.sort(key=lambda e: e[0])
    return "".join("%d %s\n" % (f + shift, rest) for f, rest in events)


class Postgres:
    """A throwaway cluster: initdb into a private folder, served on a Unix socket only."""

    def __init__(self, root):
        bins = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not bins:
            raise FileNotFoundError("Debian's postgresql server is not installed")
        self.bin = os.path.dirname(bins[-1])
        self.dir = os.path.join(root, "pg")
        os.mkdir(self.dir)
        self.user = None
        if os.geteuid() == 0:
            self.user = pwd.getpwnam("nobody")
            os.chown(self.dir, self.user.pw_uid, self.user.pw_gid)
        self.data = os.path.join(self.dir, "data")
        self.run([os.path.join(self.bin, "initdb"), "-D", self.data, "-U", "board",
                  "--auth=trust", "-E", "UTF8", "--locale=C", "--no-sync"])
        self.log = os.path.join(root, "pg.log")
        with open(self.log, "w") as log:
            self.server = subprocess.Popen(
                [os.path.join(self.bin, "postgres"), "-D", self.data, "-k", self.dir,
                 "-c", "listen_addresses=", "-c", "fsync=off"],
                stdout=subprocess.DEVNULL, stderr=log, preexec_fn=self.become)
        # Its socket is there before it takes connections ("the database system is
        # starting up"): ready is when it answers.
        ready = [os.path.join(self.bin, "pg_isready"), "-q", "-h", self.dir, "-U", "board"]
        wait_for(lambda: self.server.poll() is not None or
                 subprocess.run(ready, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL).returncode == 0,
                 "PostgreSQL to take connections")
        if self.server.poll() is not None:
            with open(self.log) as f:
                raise AssertionError("PostgreSQL did not start: " + f.read())
        self.count = 0

    def become(self):
        if self.user:
            os.setgid(self.user.pw_gid)
            os.setuid(self.user.pw_uid)

    def run(self, argv):
        ran = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                             preexec_fn=self.become, cwd=self.dir)
        if ran.returncode != 0:
            raise AssertionError("%s: %s" % (" ".join(argv), ran.stderr))

    def fresh(self):
        """A new empty database for one board."""
        self.count += 1
        name = "board%d" % self.count
        self.run([os.path.join(self.bin, "createdb"), "-h", self.dir, "-U", "board", name])
        return "postgresql:///%s?host=%s&user=board" % (name, self.dir)

    def stop(self):
        self.server.terminate()
        self.server.wait(30)


class Board:
    """One zorvane-board process; its port from the line it prints when listening."""

    def __init__(self, case, db, *extra, game=None):
        self.case = case
        # The game and its app folder named relative to the board's folder, as a player
        # starting a board beside the game would: replays run elsewhere and still find them.
        argv = [ARGS.board, "--db", db, "--listen", "127.0.0.1:0",
                "--app-dir", os.path.relpath(case.app, case.root),
                "--game", os.path.relpath(game or case.game, case.root), "--work-dir", case.work]
        # Two workers, no rate or connection limit, and bounds on replays and clients far
        # past what a loaded machine needs, unless the case says otherwise.
        for name, value in (("--workers", "2"), ("--submit-rate", "100000"),
                            ("--read-rate", "100000"), ("--connections", "1000"),
                            ("--client-timeout", str(PATIENCE)),
                            ("--replay-wall-ms", str(PATIENCE * 1000))):
            if name not in extra:
                argv += [name, value]
        # What it says goes to a file, which no amount of it can fill as a pipe would.
        self.log = tempfile.mktemp(suffix=".log", dir=case.root)
        with open(self.log, "w") as log:
            self.proc = subprocess.Popen(argv + list(extra), stdout=subprocess.PIPE,
                                         stderr=log, text=True, cwd=case.root)
        ready, _, _ = select.select([self.proc.stdout], [], [], PATIENCE)
        line = self.proc.stdout.readline() if ready else ""
        found = re.search(r"127\.0\.0\.1:(\d+)", line)
        if not found:
            self.proc.kill()
            raise AssertionError("the board did not start: %r %s" % (line, self.said()))
        self.port = int(found.group(1))

    def said(self):
        with open(self.log) as f:
            return f.read()

    def connect(self, source="127.0.0.1"):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=PATIENCE,
                                          source_address=(source, 0))

    def request(self, method, path, body=None, headers=None, raw=False, source="127.0.0.1"):
        conn = self.connect(source)
        headers = dict(headers or {})
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
            headers.setdefault("Content-Type", "application/json")
        elif isinstance(body, str):
            body = body.encode()
        conn.request(method, path, body=body, headers=headers)
        res = conn.getresponse()
        data = res.read()
        conn.close()
        if raw:
            return res.status, res, data
        return res.status, json.loads(data) if data else None

    def submit(self, keys, name="Ann", track=None, **extra):
        body = {"track": track or self.case.track, "name": name, "keys": keys}
        body.update(extra)
        return self.request("POST", "/api/v1/runs", body)

    def top(self, limit=100):
        return self.request("GET", "/api/v1/tracks/%s/top?limit=%d" % (self.case.track, limit))

    def stop(self):
        """SIGTERM, as its operator stops it: it ends with status 0 (a board the test
        killed itself is left as it ended)."""
        if self.proc.poll() is None:
            self.proc.terminate()
            status = self.proc.wait(PATIENCE)
            self.proc.stdout.close()
            self.case.assertEqual(0, status, "the board stopped with %d: %s" % (status, self.said()))
        self.proc.stdout.close()


class Fixture(unittest.TestCase):
    """A private copy of the game, the demo's own record, a database per board."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="zv-board-")
        os.chmod(cls.root, 0o755)
        # A private copy of the game that any user can run (replays run as nobody
        # when the board runs as root).
        game_dir = os.path.join(cls.root, "game")
        os.mkdir(game_dir)
        shutil.copy2(ARGS.game, game_dir)
        shutil.copy2(ARGS.module, game_dir)
        shutil.copytree(ARGS.app_dir, os.path.join(game_dir, "app"))
        for folder, dirs, files in os.walk(game_dir):
            os.chmod(folder, 0o755)
        cls.game = os.path.join(game_dir, os.path.basename(ARGS.game))
        cls.app = os.path.join(game_dir, "app")
        with open(os.path.join(cls.app, "track1.bar"), "rb") as f:
            cls.track = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(cls.app, "demo.keys")) as f:
            cls.demo = f.read()
        # What the game itself saves for the demo, played here without any board.
        data = os.path.join(cls.root, "own")
        subprocess.run([cls.game, "--headless", "--gl", "null", "--mute", "--app-dir", cls.app,
                        "--data-dir", data, "--keys", os.path.join(cls.app, "demo.keys")],
                       check=True)
        with open(os.path.join(data, "track1.tim"), "rb") as f:
            cls.demo_record = f.read()
        cls.pg = Postgres(cls.root) if ARGS.db == "postgresql" else None
        cls.fakes = {}
        # Games that never end: one waits, one spins; and one that ends, without a race,
        # once the test opens its gate. Each answers the board's look at its --help at once.
        cls.sleep = "60.%d" % os.getpid()   # a process line no other test has
        cls.gate = os.path.join(cls.root, "gate")
        for name, body in {"sleeper": "exec /bin/sleep %s\n" % cls.sleep,
                           "spinner": "while :; do :; done\n",
                           "gated": "while [ ! -e %s ]; do sleep 0.05; done\n" % cls.gate}.items():
            path = os.path.join(cls.root, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\n[ "$1" = --help ] && exit 0\n' + body)
            os.chmod(path, 0o755)
            cls.fakes[name] = path

    @classmethod
    def tearDownClass(cls):
        if cls.pg:
            cls.pg.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="work-", dir=self.root)
        os.chmod(self.work, 0o711)
        self.boards = []

    def tearDown(self):
        failed = []
        for b in self.boards:
            try:
                b.stop()
            except AssertionError as e:
                failed.append(str(e))
        self.assertEqual([], failed)

    def fresh_db(self):
        if self.pg:
            return self.pg.fresh()
        return "sqlite:" + tempfile.mktemp(suffix=".sqlite", dir=self.root)

    def start(self, *extra, db=None, game=None):
        board = Board(self, db or self.fresh_db(), *extra, game=game)
        self.boards.append(board)
        return board


class BoardTest(Fixture):

    def test_demo_is_proved_and_served(self):
        board = self.start()
        status, tracks = board.request("GET", "/api/v1/tracks")
        self.assertEqual(200, status)
        shipped = os.path.join(self.app, "tracks")
        with open(os.path.join(shipped, "tracks.txt")) as f:
            names = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        self.assertEqual(names, [t["name"] for t in tracks])
        for t in tracks:
            with open(os.path.join(shipped, t["name"] + ".bar"), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), t["sha256"])
        # The app folder's track1.bar is the first shipped track, byte for byte.
        self.assertEqual(self.track, tracks[0]["sha256"])
        self.assertAlmostEqual(LAP_LENGTH, tracks[0]["length_m"], delta=2, msg=RERECORD)

        status, run = board.submit(self.demo)
        self.assertEqual(201, status, run)
        self.assertEqual(DEMO_FINISH, run["finish"], RERECORD)
        self.assertEqual(finish_ms(DEMO_FINISH), run["finish_ms"])
        self.assertEqual(1, run["rank"])
        status, res, record = board.request("GET", "/api/v1/runs/%d/record" % run["id"], raw=True)
        self.assertEqual(200, status)
        self.assertEqual(self.demo_record, record)
        status, res, keys = board.request("GET", "/api/v1/runs/%d/keys" % run["id"], raw=True)
        self.assertEqual(200, status)
        self.assertEqual(variant(self.demo), keys.decode())

        # The same race written another way (comments, blanks, key names in capitals) is
        # the same run, answered without a second one.
        other = "# my race\n\n" + self.demo.replace("press up", "press UP")
        for keys in (self.demo, other):
            status, again = board.submit(keys, name="Bob")
            self.assertEqual(200, status)
            self.assertEqual(run["id"], again["id"])
            self.assertEqual("Ann", again["name"])
        status, top = board.top()
        self.assertEqual([run["id"]], [r["id"] for r in top])
        self.assertEqual(DEMO_FINISH, top[0]["finish"])
        self.assertEqual(404, board.request("GET", "/api/v1/runs/999/record")[0])
        # Another track's shipped race gives that track its par, the time the autopilot
        # read from the race itself.
        other = tracks[1]
        with open(os.path.join(shipped, other["name"] + ".keys")) as f:
            status, run = board.submit(f.read(), track=other["sha256"])
        self.assertEqual(201, status, run)
        with open(os.path.join(shipped, other["name"] + ".ini")) as f:
            par = re.search(r"par_text = (\S+)", f.read()).group(1)
        self.assertEqual(par, run["finish"])
        status, top = board.request("GET", "/api/v1/tracks/%s/top" % other["sha256"])
        self.assertEqual([run["id"]], [r["id"] for r in top])

    def test_what_is_refused(self):
        board = self.start("--replay-frames", "5000")
        lap_two = "".join(l + "\n" for l in self.demo.splitlines()
                          if not l[:1].isdigit() or int(l.split()[0]) < 2700)
        cases = [
            ("a time from the client", dict(keys=self.demo, finish_ms=1), 400, "unknown field"),
            ("a record from the client", dict(keys=self.demo, record="AAAA"), 400, "unknown field"),
            ("a script cut short of the third lap", dict(keys=lap_two + "%d end\n" % DEMO_END), 422,
             "did not finish"),
            ("an unknown track", dict(keys=self.demo, track="0" * 64), 404, "no track"),
            ("no hash at all", dict(keys=self.demo, track="track1"), 404, "no track"),
            ("a broken script", dict(keys="46 press select\n45 press up\n"), 400, "line 2"),
            ("past the frame bound", dict(keys="46 press select\n5001 end\n"), 422, "5000"),
            ("an empty name", dict(keys=self.demo, name=""), 400, "empty"),
            ("a control character", dict(keys=self.demo, name="A\u0007nn"), 400, "U+0007"),
            ("a direction override", dict(keys=self.demo, name="\u202enn"), 400, "U+202E"),
            ("a NUL", dict(keys=self.demo, name="A\u0000"), 400, "U+0000"),
            ("25 characters", dict(keys=self.demo, name="\u00e9" * 25), 400, "longer than 24"),
        ]
        for what, fields, status, reason in cases:
            with self.subTest(what):
                got, answer = board.submit(**fields)
                self.assertEqual(status, got, answer)
                self.assertIn(reason, answer["error"])
        # At the bounds: 24 characters and a 5000-frame script are replayed.
        got, answer = board.submit(self.demo, name="\u00e9" * 24)
        self.assertEqual(201, got, answer)
        got, answer = board.submit("46 press select\n5000 end\n")
        self.assertEqual(422, got)
        self.assertIn("did not finish by frame 5000", answer["error"])
        # A key script of exactly 256 KiB is taken; one byte more is not.
        pad = 256 * 1024 - len(self.demo.encode())
        padded = self.demo + "#" * (pad - 1) + "\n"
        self.assertEqual(200, board.submit(padded)[0])
        self.assertEqual(413, board.submit(padded + "\n")[0])
        # Bodies: over the bound, chunked, compressed, not JSON, not an object.
        self.assertEqual(413, board.request("POST", "/api/v1/runs", b"x" * (512 * 1024 + 1),
                                            {"Content-Type": "application/json"})[0])
        self.assertEqual(411, board.request("POST", "/api/v1/runs", iter([b"{}"]),
                                            {"Content-Type": "application/json",
                                             "Transfer-Encoding": "chunked"})[0])
        self.assertEqual(415, board.request("POST", "/api/v1/runs", b"{}",
                                            {"Content-Encoding": "gzip"})[0])
        self.assertEqual(400, board.request("POST", "/api/v1/runs", b"{\"track\": \xff}",
                                            {"Content-Type": "application/json"})[0])
        self.assertEqual(400, board.request("POST", "/api/v1/runs", [1, 2])[0])
        # SQL is never built from input: a name of SQL is a name.
        evil = "x'); DROP TABLE runs;--"
        got, answer = board.submit(variant(self.demo, shift=1), name=evil)
        self.assertEqual(201, got, answer)
        status, top = board.top()
        self.assertIn(evil, [r["name"] for r in top])
        self.assertEqual(400, board.request("GET", "/api/v1/tracks/%s/top?limit=101" % self.track)[0])
        self.assertEqual(200, board.request("GET", "/api/v1/tracks/%s/top?limit=100" % self.track)[0])
        self.assertEqual(400, board.request("GET", "/api/v1/tracks/%s/top?limit=0" % self.track)[0])
        self.assertEqual(404, board.request("GET", "/api/v1/nothing")[0])

    def test_replays_that_do_not_end(self):
        # A script without an end and without a finish stops at the frame bound.
        board = self.start("--replay-frames", "3000")
        got, answer = board.submit("46 press select\n47 press up\n")
        self.assertEqual(422, got)
        self.assertIn("did not finish by frame 3000", answer["error"])
        # A replay that hangs is killed at the wall-clock bound (the sleeper would sleep a
        # minute), one that spins at its CPU bound (its wall-clock bound is the tests'
        # patience); the reason names the bound, and neither leaves a process behind.
        for fake, options, reason, trace, least in (
                ("sleeper", ("--replay-wall-ms", "700"), "past its bound of 700 ms",
                 "^/bin/sleep %s$" % self.sleep, 0.7),
                ("spinner", ("--replay-cpu", "1"), "CPU bound of 1 s",
                 self.fakes["spinner"] + " --headless", 0)):
            with self.subTest(fake):
                board = self.start(*options, game=self.fakes[fake])
                started = time.monotonic()
                got, answer = board.submit(self.demo)
                self.assertEqual(422, got)
                self.assertIn(reason, answer["error"])
                self.assertGreaterEqual(time.monotonic() - started, least)
                self.assertEqual([], running(trace))
        self.assertEqual([], [f for f in os.listdir(self.work) if f.startswith("job-")])

    def test_limits_of_a_hostile_client(self):
        board = self.start("--submit-rate", "3", "--read-rate", "4",
                           "--origin", "http://page.example")
        # Three submissions a minute from one address; the fourth waits (the bodies are
        # refused, but each one counts).
        for _ in range(3):
            self.assertEqual(400, board.request("POST", "/api/v1/runs", {})[0])
        status, res, _ = board.request("POST", "/api/v1/runs", {}, raw=True)
        self.assertEqual(429, status)
        self.assertGreater(int(res.getheader("Retry-After")), 0)
        for _ in range(4):
            self.assertEqual(200, board.request("GET", "/api/v1/tracks")[0])
        self.assertEqual(429, board.request("GET", "/api/v1/tracks")[0])

        board = self.start("--origin", "http://page.example")
        for origin, allowed in (("http://page.example", True), ("http://other.example", False)):
            with self.subTest(origin):
                status, res, _ = board.request("OPTIONS", "/api/v1/runs", headers={
                    "Origin": origin, "Access-Control-Request-Method": "POST"}, raw=True)
                self.assertEqual(204 if allowed else 403, status)
                status, res, _ = board.request("GET", "/api/v1/tracks",
                                               headers={"Origin": origin}, raw=True)
                self.assertEqual(200, status)
                self.assertEqual(origin if allowed else None,
                                 res.getheader("Access-Control-Allow-Origin"))

        # One replay running and one waiting: the third is told the board is busy. The
        # gated game runs until the test lets it end.
        board = self.start("--workers", "1", "--queue", "1", game=self.fakes["gated"])
        results = {}

        def send(i):
            results[i] = board.submit(variant(self.demo, shift=i))[0]
        threads = [threading.Thread(target=send, args=(i,)) for i in range(3)]
        threads[0].start()
        wait_for(lambda: running(self.fakes["gated"] + " --headless"), "the first replay")
        for t in threads[1:]:
            t.start()
        # The queue's one place is taken by one of the two; the other is answered at once.
        wait_for(lambda: results, "an answer while the queue is full")
        self.assertEqual([503], list(results.values()))
        self.assertEqual(1, len(running(self.fakes["gated"] + " --headless")))
        with open(self.gate, "w"):
            pass
        for t in threads:
            t.join()
        # The running and the waiting replay both ended (without a race: 422).
        self.assertEqual([422, 422, 503], sorted(results.values()))
        self.assertEqual(422, results[0])
        os.unlink(self.gate)

    def test_connections_of_one_address(self):
        board = self.start("--connections", "3")
        # At the cap: three connections from one address open at once, each served and
        # kept open for more.
        held = [board.connect() for _ in range(3)]

        def get(conn):
            conn.request("GET", "/api/v1/tracks")
            res = conn.getresponse()
            return res.status, json.loads(res.read())
        for conn in held:
            self.assertEqual(200, get(conn)[0])
        # One past it: answered 429 at once and closed, before any of it is read.
        extra = board.connect()
        status, answer = get(extra)
        self.assertEqual(429, status)
        self.assertIn("too many connections", answer["error"])
        extra.close()
        # Another address has places of its own, and the held connections still serve.
        self.assertEqual(200, board.request("GET", "/api/v1/tracks", source="127.0.0.2")[0])
        self.assertEqual(200, get(held[1])[0])
        # A closed connection gives its place back (once the board sees it closed).
        held[0].close()
        wait_for(lambda: board.request("GET", "/api/v1/tracks")[0] == 200,
                 "the closed connection's place")
        for conn in held[1:]:
            conn.close()

    def test_slow_clients_are_cut_off(self):
        # With one connection an address and two seconds to send a request whole, a
        # client that sends nothing, or trickles its headers (a byte every half second,
        # well inside any one read's wait), is cut off and its place is free again. Each
        # case comes from an address of its own, whose place no earlier case holds.
        board = self.start("--connections", "1", "--client-timeout", "2")
        request = b"GET /api/v1/tracks HTTP/1.1\r\nHost: board\r\n"
        trickle = b"X-Slow: " + b"a" * 2 * PATIENCE
        for case, source, first, then, told in (
                ("idle from the start", "127.0.0.2", False, b"", b""),
                ("idle after an answer", "127.0.0.3", True, b"", b""),
                ("trickling after an answer", "127.0.0.4", True, trickle, b"HTTP/1.1 400 ")):
            with self.subTest(case):
                # Before the connection, so that its cut comes two seconds after this at
                # the earliest.
                started = time.monotonic()
                sock = socket.create_connection(("127.0.0.1", board.port), timeout=PATIENCE,
                                                source_address=(source, 0))
                reader = sock.makefile("rb")
                if first:
                    # Served, so it holds the address's one place.
                    sock.sendall(request + b"\r\n")
                    self.assertIn(b" 200 ", reader.readline())
                    length = 0
                    while True:
                        line = reader.readline()
                        if line.lower().startswith(b"content-length:"):
                            length = int(line.split(b":")[1])
                        if line == b"\r\n":
                            break
                    reader.read(length)
                if then:
                    sock.sendall(request)
                for byte in then or [None] * (2 * PATIENCE):
                    ready, _, _ = select.select([sock], [], [], 0.5)
                    if ready:
                        break
                    if byte is not None:
                        try:
                            sock.send(bytes([byte]))
                        except OSError:
                            break
                else:
                    self.fail("the board kept the connection")
                said = b""
                try:
                    while True:
                        chunk = reader.read1(4096)
                        if not chunk:
                            break
                        said += chunk
                except ConnectionResetError:
                    pass
                reader.close()
                sock.close()
                # (Less a little for the two clocks' rounding.)
                self.assertGreaterEqual(time.monotonic() - started, 1.95)
                # An idle client is told nothing, the trickler that its request is bad.
                if told:
                    self.assertTrue(said.startswith(told), said[:40])
                else:
                    self.assertEqual(b"", said)
                # Its place was given back before the board closed it (with one place an
                # address, a connection still counted would be refused).
                self.assertEqual(200, board.request("GET", "/api/v1/tracks", source=source)[0])

    def test_two_hundred_submissions_from_twenty_clients(self):
        board = self.start("--queue", "400", "--submit-rate", "100000", "--read-rate", "100000")
        scripts = [(c, j, variant(self.demo, shift=c, brake=j)) for c in range(20) for j in range(10)]
        answers = {}
        lock = threading.Lock()

        def client(c):
            for cc, j, keys in scripts:
                if cc == c:
                    sent = time.monotonic()
                    status, run = board.submit(keys, name="driver%d" % c)
                    with lock:
                        answers[(c, j)] = (status, run, sent, time.monotonic())
        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            list(pool.map(client, range(20)))
        self.assertEqual(200, len(answers))
        for key, (status, run, _, _) in answers.items():
            self.assertEqual(201, status, (key, run))
        # The same race started later is the same time: every variant with the same
        # brake has one finish, and a longer brake is a slower race.
        by_brake = {}
        for (c, j), (status, run, _, _) in answers.items():
            by_brake.setdefault(j, set()).add(run["finish_ms"])
        self.assertTrue(all(len(v) == 1 for v in by_brake.values()), by_brake)
        self.assertEqual({finish_ms(DEMO_FINISH)}, by_brake[0])
        times = [min(by_brake[j]) for j in range(10)]
        self.assertEqual(sorted(times), times)
        self.assertLess(times[0], times[-1])
        # One board: every run once, fastest first, ties in the order they were taken.
        runs = sorted((run["finish_ms"], run["id"]) for _, run, _, _ in answers.values())
        self.assertEqual(200, len({i for _, i in runs}))
        status, top = board.top(100)
        self.assertEqual([i for _, i in runs[:100]], [r["id"] for r in top])
        # The rank a client is told counts at least every faster run answered before it
        # asked, and at most every faster run there is.
        for _, run, sent, _ in answers.values():
            mine = (run["finish_ms"], run["id"])
            before = sum(1 for _, other, _, answered in answers.values()
                         if (other["finish_ms"], other["id"]) < mine and answered < sent)
            self.assertLessEqual(before + 1, run["rank"])
            self.assertGreaterEqual(runs.index(mine) + 1, run["rank"])

    def test_killed_mid_submission_keeps_whole_runs(self):
        db = self.fresh_db()
        board = self.start("--queue", "400", "--submit-rate", "100000", db=db)
        accepted = {}
        lock = threading.Lock()
        stop = threading.Event()

        def client(c):
            for j in range(10):
                if stop.is_set():
                    return
                try:
                    status, run = board.submit(variant(self.demo, shift=c, brake=j))
                except (OSError, http.client.HTTPException):
                    return
                if status == 201:
                    with lock:
                        accepted[run["id"]] = run
        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            futures = [pool.submit(client, c) for c in range(20)]
            deadline = time.monotonic() + 60
            while len(accepted) < 30 and time.monotonic() < deadline:
                time.sleep(0.01)
            board.proc.send_signal(signal.SIGKILL)
            stop.set()
            concurrent.futures.wait(futures)
        board.proc.wait()
        # The replays die with the board (the kernel kills them when it goes).
        wait_for(lambda: not running("--data-dir " + self.work), "the replays to die")
        board = self.start(db=db)
        self.assertEqual([], [f for f in os.listdir(self.work) if f.startswith("job-")])
        status, top = board.top(100)
        stored = {r["id"]: r for r in top}
        self.assertLessEqual(set(accepted), set(stored))
        for run_id, row in stored.items():
            status, res, record = board.request("GET", "/api/v1/runs/%d/record" % run_id, raw=True)
            self.assertEqual((200, len(self.demo_record)), (status, len(record)))
            status, res, keys = board.request("GET", "/api/v1/runs/%d/keys" % run_id, raw=True)
            self.assertEqual(200, status)
            self.assertTrue(keys.decode().endswith("end\n"))
            if run_id in accepted:
                self.assertEqual(accepted[run_id]["finish_ms"], row["finish_ms"])


class GhostTest(Fixture):
    """zorvane --ghost and --board: racing another's record, and sending races."""

    def play(self, data, keys, *extra):
        path = os.path.join(self.root, "play-%d.keys" % len(os.listdir(self.root)))
        with open(path, "w") as f:
            f.write(keys)
        return subprocess.run([self.game, "--headless", "--gl", "null", "--mute", "--verbose",
                               "--app-dir", self.app, "--data-dir", data, "--keys", path] +
                              list(extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=PATIENCE)

    def record_of(self, keys):
        data = tempfile.mkdtemp(dir=self.root)
        self.assertEqual(0, self.play(data, keys).returncode)
        with open(os.path.join(data, "track1.tim"), "rb") as f:
            return f.read()

    def own(self, record):
        data = tempfile.mkdtemp(dir=self.root)
        with open(os.path.join(data, "track1.tim"), "wb") as f:
            f.write(record)
        return data

    def ghost_file(self, record):
        path = tempfile.mktemp(suffix=".tim", dir=self.root)
        with open(path, "wb") as f:
            f.write(record)
        return path

    def test_a_ghost_is_raced_and_the_players_record_stays_theirs(self):
        slow, mid = variant(self.demo, brake=9), variant(self.demo, brake=3)
        records = {"demo": self.demo_record, "slow": self.record_of(slow),
                   "mid": self.record_of(mid)}
        keys = {"demo": self.demo, "mid": mid}
        # own record, ghost, race driven: who wins, and the own record after it.
        cases = [("slow", "demo", "mid", "lose", "slow"),   # the ghost wins: nothing saved
                 ("demo", "slow", "mid", "win", "demo"),    # beats the ghost, not one's own best
                 ("slow", "mid", "demo", "win", "demo")]    # beats both: one's own record
        for own, ghost, race, result, after in cases:
            with self.subTest(own=own, ghost=ghost, race=race):
                data = self.own(records[own])
                ghost_path = self.ghost_file(records[ghost])
                run = self.play(data, keys[race], "--ghost", ghost_path)
                self.assertEqual(0, run.returncode, run.stderr)
                self.assertIn("play assets/%s.wav" % result, run.stderr)
                with open(os.path.join(data, "track1.tim"), "rb") as f:
                    self.assertEqual(records[after], f.read())
                with open(ghost_path, "rb") as f:
                    self.assertEqual(records[ghost], f.read())
        # A board's run as the ghost: the demo, which beats the race driven.
        board = self.start()
        status, run = board.submit(self.demo)
        self.assertEqual(201, status)
        data = self.own(records["slow"])
        url = "http://127.0.0.1:%d" % board.port
        played = self.play(data, mid, "--ghost", "%s/%d" % (url, run["id"]))
        self.assertEqual(0, played.returncode, played.stderr)
        self.assertIn("play assets/lose.wav", played.stderr)
        with open(os.path.join(data, "track1.tim"), "rb") as f:
            self.assertEqual(records["slow"], f.read())
        # A run of another track is raced on that track, and the record of the race, a
        # lost one, is not written anywhere.
        with open(os.path.join(self.app, "tracks", "coast.keys")) as f:
            coast = f.read()
        with open(os.path.join(self.app, "tracks", "coast.bar"), "rb") as f:
            status, run = board.submit(coast, track=hashlib.sha256(f.read()).hexdigest())
        self.assertEqual(201, status, run)
        fresh = tempfile.mkdtemp(dir=self.root)
        played = self.play(fresh, coast, "--ghost", "%s/%d" % (url, run["id"]))
        self.assertEqual(0, played.returncode, played.stderr)
        self.assertIn("play assets/lose.wav", played.stderr)
        self.assertEqual([], [f for _, _, files in os.walk(fresh) for f in files if f.endswith(".tim")])
        # What is not a ghost of this track is said, with the file or the run.
        for ghost, code, reason in ((os.path.join(self.app, "demo.keys"), 2, "not a record of any track"),
                                    ("%s/999" % url, 1, "no such run"),
                                    ("http://127.0.0.1:1/5", 1, "unreachable")):
            with self.subTest(ghost=ghost):
                played = self.play(data, mid, "--ghost", ghost)
                self.assertEqual(code, played.returncode)
                self.assertIn(ghost, played.stderr)
                self.assertIn(reason, played.stderr)

    def test_races_sent_to_a_board(self):
        board = self.start()
        url = "http://127.0.0.1:%d" % board.port
        self.assertEqual(201, board.submit(self.demo)[0])
        status, slow_run = board.submit(variant(self.demo, brake=9))
        self.assertEqual(201, status)
        # Two races in one run: the slow one, then, after a restart, the demo's against
        # its ghost. Each is proved by the board as the game timed it.
        slow = variant(self.demo, brake=9).replace("%d end\n" % DEMO_END, "")
        restart = DEMO_END + 76
        both = slow + "%d restart\n" % restart + variant(self.demo, shift=restart - 1)
        data = tempfile.mkdtemp(dir=self.root)
        played = self.play(data, both, "--board", url, "--board-send", "--name", "Cy")
        self.assertEqual(0, played.returncode, played.stderr)
        sent = re.findall(r"board: (\d:\d\d:\d\d\d), rank (\d+)", played.stderr)
        self.assertEqual([(slow_run["finish"], "3"), (DEMO_FINISH, "2")], sent)
        status, top = board.top()
        self.assertEqual(["Ann", "Cy", "Ann", "Cy"], [r["name"] for r in top])
        listed = subprocess.run([self.game, "--board-top", "--board", url, "--app-dir", self.app],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual(0, listed.returncode, listed.stderr)
        self.assertRegex(listed.stdout, r"  1  %s  Ann .*\n  2  %s  Cy .*\n  3  %s  Ann"
                         % (DEMO_FINISH, DEMO_FINISH, slow_run["finish"]))
        # A race begun by a retry (straight into the countdown, GO 101 frames after it) is
        # sent as a script that begins with its retry, and proved as the game timed it.
        retried = slow + "%d retry\n" % restart
        shift = restart + 101 - 259
        for line in variant(self.demo).splitlines():
            frame, rest = line.split(" ", 1)
            if "select" not in rest:
                retried += "%d %s\n" % (max(restart + 1, int(frame) + shift), rest)
        played = self.play(tempfile.mkdtemp(dir=self.root), retried, "--board", url,
                           "--board-send", "--name", "Cy")
        self.assertEqual(0, played.returncode, played.stderr)
        timed = re.findall(r"zorvane: finish (\S+) ", played.stderr)
        proved = re.findall(r"board: (\S+), rank", played.stderr)
        self.assertEqual([slow_run["finish"], DEMO_FINISH], timed)
        self.assertEqual(timed, proved, played.stderr)
        # A race of a chosen track goes to that track's board.
        with open(os.path.join(self.app, "tracks", "coast.keys")) as f:
            coast = f.read()
        with open(os.path.join(self.app, "tracks", "coast.ini")) as f:
            par = re.search(r"par_text = (\S+)", f.read()).group(1)
        played = self.play(tempfile.mkdtemp(dir=self.root), coast, "--track", "coast",
                           "--board", url, "--board-send", "--name", "Di")
        self.assertEqual(0, played.returncode, played.stderr)
        self.assertIn("board: %s, rank 1 " % par, played.stderr)
        # No board to be had: said once, and the game plays on to the end.
        played = self.play(tempfile.mkdtemp(dir=self.root), both, "--board", "http://127.0.0.1:1",
                           "--board-send",
                           "--name", "Cy")
        self.assertEqual(0, played.returncode, played.stderr)
        self.assertEqual(1, played.stderr.count("unreachable"), played.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--board", "--game", "--module", "--app-dir", "--db"):
        parser.add_argument(name, required=True)
    ARGS, rest = parser.parse_known_args()
    read_figures(os.path.join(ARGS.app_dir, "demo.keys"))
    if ARGS.db == "postgresql" and not glob.glob("/usr/lib/postgresql/*/bin/initdb"):
        print("SKIPPED: PostgreSQL's server (Debian's postgresql) is not installed")
        return SKIP
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
