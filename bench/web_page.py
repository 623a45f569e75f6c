#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Figures of the web page (build-web/, made by scripts/web): the bytes a visit transfers
from a server that sends the build's gzip or Brotli copies, the time from opening the page
to its track menu (where a player first can play), and the pace of a player's page (the
median interval between racing frames over ten seconds of racing on the real clock) in
headless Chromium and in Firefox ESR under Xvfb, beside the desktop window's (under Xvfb, the real clock). Not a test.

  python3 bench/web_page.py [--runs N] [--seconds S]
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
page = os.environ.get("ZV_WEB_PAGE", os.path.join(root, "build-web"))
driver = os.path.join(root, "tests", "web", "browser.py")
sim = os.path.join(root, "build", "zorvane")
app = os.path.join(root, "build", "app")
# What a visit loads; the service worker and the icons come after, once.
VISIT = ["index.html", "zorvane.js", "zorvane.wasm", "zorvane.data", "manifest.webmanifest"]


def sizes():
    print("| file | bytes | gzip | Brotli |")
    print("|---|---|---|---|")
    totals = [0, 0, 0]
    for name in VISIT:
        row = []
        for suffix in ("", ".gz", ".br"):
            path = os.path.join(page, name + suffix)
            row.append(os.path.getsize(path) if os.path.exists(path) else 0)
        totals = [t + r for t, r in zip(totals, row)]
        print("| %s | %d | %d | %d |" % (name, row[0], row[1], row[2]))
    print("| a visit | %d | %d (%.0f KiB) | %d (%.0f KiB) |"
          % (totals[0], totals[1], totals[1] / 1024.0, totals[2], totals[2] / 1024.0))


def browser_figures(browser, seconds):
    steps = ["open:", "wait:status=menu", "eval:Module.zvTitleAt", "key:Enter", "wait:status=title",
             "until:Module.zvRace.frame>=5", "key:Enter", "wait:status=racing", "sleep:%g" % seconds, "text:frametime"]
    out = subprocess.run([sys.executable, driver, "--browser", browser, "--page", page] + steps,
                         capture_output=True, text=True).stdout
    title = re.search(r"^eval ([0-9.]+)", out, re.M)
    pace = re.search(r"interval median ([0-9.]+) ms, shortest wait ([0-9.]+) ms", out)
    if not title or not pace:
        return None
    return float(title.group(1)), float(pace.group(1)), float(pace.group(2))


def desktop_pace(seconds):
    xvfb = shutil.which("xvfb-run")
    if not xvfb or not os.path.exists(sim):
        return None
    work = tempfile.mkdtemp(prefix="zv-web-bench-")
    try:
        log = os.path.join(work, "frames.log")
        frames = int(seconds * 1000 / 34.5)
        subprocess.run([xvfb, "-a", "-s", "-screen 0 1280x1024x24", sim, "--keys",
                        os.path.join(app, "demo.keys"), "--realtime", "--mute", "--scale", "2",
                        "--frames", str(frames), "--data-dir", work, "--frame-log", log],
                       capture_output=True)
        starts = []
        with open(log) as f:
            for line in f:
                parts = line.split()
                if len(parts) >= 3 and parts[0].isdigit():
                    starts.append(int(parts[1]))
        intervals = [(b - a) / 1000.0 for a, b in zip(starts, starts[1:])]
        return statistics.median(intervals) if intervals else None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main(argv):
    runs = int(argv[argv.index("--runs") + 1]) if "--runs" in argv else 3
    seconds = float(argv[argv.index("--seconds") + 1]) if "--seconds" in argv else 10.0
    if not os.path.exists(os.path.join(page, "index.html")):
        print("web_page: build-web/ is missing; scripts/web builds it")
        return 1
    sizes()
    for browser in ("chromium", "firefox"):
        found = shutil.which("chromium" if browser == "chromium" else "firefox-esr")
        if not found:
            print("%s: not installed" % browser)
            continue
        results = [r for r in (browser_figures(browser, seconds) for _ in range(runs)) if r]
        if not results:
            print("%s: the page did not race" % browser)
            continue
        print("%s (median of %d runs): load to the track menu %.0f ms; racing frame interval median %.1f ms, "
              "shortest wait after a frame %.1f ms"
              % (browser, len(results), statistics.median(r[0] for r in results),
                 statistics.median(r[1] for r in results), min(r[2] for r in results)))
    desktop = desktop_pace(seconds)
    if desktop:
        print("desktop window under Xvfb, real clock: frame interval median %.1f ms" % desktop)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
