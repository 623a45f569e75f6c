#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Figures of the web page (build-web/, made by scripts/web): the bytes a visit transfers
when the server compresses with gzip, and the browser's work on a racing frame of the demo
in headless Chromium (SwiftShader), as the page itself measures it. Not a test.

  python3 bench/web_page.py [--runs N]
"""

import gzip
import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
page = os.path.join(root, "build-web")
driver = os.path.join(root, "tests", "web", "browser.py")


def main(argv):
    runs = int(argv[argv.index("--runs") + 1]) if "--runs" in argv else 3
    if not os.path.exists(os.path.join(page, "index.html")):
        print("web_page: build-web/ is missing; scripts/web builds it")
        return 1
    total = 0
    rows = []
    for name in sorted(os.listdir(page)):
        with open(os.path.join(page, name), "rb") as f:
            data = f.read()
        packed = len(gzip.compress(data, 9))
        total += packed
        rows.append("| %s | %d | %d |" % (name, len(data), packed))
    print("| file | bytes | gzip -9 |")
    print("|---|---|---|")
    print("\n".join(rows))
    print("| total | | %d (%.0f KiB) |" % (total, total / 1024.0))
    # The page reports its racing frames when the demo finishes; the best of the runs counts.
    best = None
    for _ in range(runs):
        out = subprocess.run([sys.executable, driver, "--page", page, "open:demo", "wait:status=finish",
                              "text:frametime"], capture_output=True, text=True).stdout
        line = next((l for l in out.splitlines() if l.startswith("text frametime ")), None)
        if line is None:
            print("web_page: the demo did not finish:\n" + out)
            return 1
        figures = line[len("text frametime "):]
        pace = float(figures.split(" frames/s")[0].split(", ")[-1])
        if best is None or pace > best[0]:
            best = (pace, figures)
    print("demo in headless Chromium (best of %d): %s; %.2f ms a frame at that pace"
          % (runs, best[1], 1000.0 / best[0] if best[0] else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
