#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The board's cost: what one replay verification takes (the game's process, its race),
how many verifications a second one worker (one core) proves, and how long `top`
answers take while the workers are busy. Runs a real zorvane-board on SQLite on the
loopback address. Figures depend on the machine and its load; none of this is a test.

    python3 bench/board_bench.py [--build build] [--workers 1] [--seconds 20]
"""
import argparse
import concurrent.futures
import json
import os
import re
import resource
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


def variant(text, shift, brake):
    events = []
    for line in text.splitlines():
        words = line.split("#")[0].split()
        if words:
            events.append((int(words[0]), " ".join(words[1:])))
    if brake:
        events += [(3900, "release up"), (3900, "press down"),
                   (3900 + brake, "release down"), (3900 + brake, "press up")]
    events.sort(key=lambda e: e[0])
    return "".join("%d %s\n" % (f + shift, rest) for f, rest in events)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100.0 * len(values)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--workers", type=int, default=1)
    parser.add_argument("--clients", type=int, default=0, help="default: 2 per worker + 2")
    parser.add_argument("--seconds", type=float, default=20)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    game, board_bin, app = (os.path.join(build, "zorvane"), os.path.join(build, "zorvane-board"),
                            os.path.join(build, "app"))
    with open(os.path.join(app, "demo.keys")) as f:
        demo = f.read()
    root = tempfile.mkdtemp(prefix="zv-board-bench-")
    os.chmod(root, 0o755)
    try:
        # One replay as the board runs it (an app folder whose track1.bar is the track),
        # timed from outside: wall and CPU of the child.
        walls, cpus = [], []
        for i in range(10):
            data = os.path.join(root, "one%d" % i)
            keys = os.path.join(root, "one%d.keys" % i)
            with open(keys, "w") as f:
                f.write(demo)
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            subprocess.run([game, "--headless", "--gl", "null", "--mute", "--app-dir", app,
                            "--data-dir", data, "--keys", keys, "--frames", "4224"], check=True)
            walls.append(time.perf_counter() - start)
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpus.append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)

        work = os.path.join(root, "work")
        os.mkdir(work)
        os.chmod(work, 0o711)
        proc = subprocess.Popen([board_bin, "--db", "sqlite:" + os.path.join(root, "b.sqlite"),
                                 "--listen", "127.0.0.1:0", "--app-dir", app, "--game", game,
                                 "--work-dir", work, "--workers", str(args.workers),
                                 "--queue", "64", "--submit-rate", "1000000000",
                                 "--read-rate", "1000000000", "--connections", "10000"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        select.select([proc.stdout], [], [], 20)
        port = int(re.search(r":(\d+) ", proc.stdout.readline()).group(1))
        base = "http://127.0.0.1:%d" % port
        track = json.load(urllib.request.urlopen(base + "/api/v1/tracks"))[0]["sha256"]

        def top():
            start = time.perf_counter()
            urllib.request.urlopen("%s/api/v1/tracks/%s/top?limit=10" % (base, track)).read()
            return time.perf_counter() - start

        idle = [top() for _ in range(200)]
        scripts = iter(variant(demo, s, b) for s in range(100000) for b in range(10))
        lock = threading.Lock()
        done = []
        stop = time.perf_counter() + args.seconds

        def client():
            while time.perf_counter() < stop:
                with lock:
                    keys = next(scripts)
                body = json.dumps({"track": track, "name": "bench", "keys": keys}).encode()
                req = urllib.request.Request(base + "/api/v1/runs", body,
                                             {"Content-Type": "application/json"})
                answer = json.load(urllib.request.urlopen(req, timeout=120))
                with lock:
                    done.append((time.perf_counter(), answer["finish_ms"]))

        loaded = []

        def poller():
            while time.perf_counter() < stop:
                loaded.append(top())
                time.sleep(0.02)
        clients = args.clients or 2 * args.workers + 2
        t0 = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(clients + 1) as pool:
            futures = [pool.submit(client) for _ in range(clients)] + [pool.submit(poller)]
            for f in futures:
                f.result()
        elapsed = time.perf_counter() - t0
        proc.terminate()
        proc.wait(20)
        rate = len(done) / elapsed
        ms = lambda s: "%.1f ms" % (s * 1000)
        rows = [
            ("one replay (the demo, 4,224 frames): wall, median of 10", ms(statistics.median(walls))),
            ("one replay: CPU of the game's process, median of 10", ms(statistics.median(cpus))),
            ("verifications proved a second, %d worker%s, %d clients, %.0f s"
             % (args.workers, "" if args.workers == 1 else "s", clients, elapsed), "%.1f" % rate),
            ("... per worker (per core)", "%.1f" % (rate / args.workers)),
            ("`top` (limit 10) idle: median, p99", "%s, %s" % (ms(statistics.median(idle)),
                                                              ms(percentile(idle, 99)))),
            ("`top` under that load: median, p99 (%d requests)" % len(loaded),
             "%s, %s" % (ms(statistics.median(loaded)), ms(percentile(loaded, 99)))),
        ]
        width = max(len(r[0]) for r in rows)
        for name, value in rows:
            print("%-*s  %s" % (width, name, value))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
