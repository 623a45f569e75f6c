#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The figures of scripts/bench, gathered from whole programs and printed as one table.

Whole frames: the demo race headless on Mesa (virtual clock, read-back every frame)
beside zv_bare_scene, a scene of the same size drawn straight through Mesa, each at
llvmpipe's default threads and with LP_NUM_THREADS=1; the best of three interleaved runs.
Game logic: callgrind counts the instructions inside GameScene::Frame on the null GL,
over the demo's racing frames only (a run that stops at the last countdown frame is
subtracted from one that stops at the last racing frame), split by source folder.
Start-up: zv_bench_startup (Init, creation, first frame), the simulator from launch to
its first presented frame, and the module heap's peak over the whole demo. The track
menu: launch to the menu in a window under Xvfb, and select to the track's first frame.
Kernels: zv_bench_fxmath, ours against libfixmath.
Frame pacing: a minute of the demo in a window under Xvfb on the real clock.
Nothing here is a test: the figures depend on the machine and its load.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
APP = os.path.join(BUILD, "app")
SIM = os.path.join(BUILD, "zorvane")
MODULE_FOLDERS = ["host", "fxmath", "assets", "race", "track", "car", "ghost"]
COUNTDOWN_FRAMES = 213  # 7.0 s of 33 ms frames (dt raw 2162) after the title's last frame
DEMO_TAIL_FRAMES = 152  # the simulator's 5 s after the last key event


def log(text):
    print("bench: " + text, file=sys.stderr, flush=True)


def run(args, env=None, check=True, **kw):
    full_env = dict(os.environ)
    full_env.update(env or {})
    full_env.setdefault("SDL_AUDIODRIVER", "dummy")
    result = subprocess.run(args, env=full_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, **kw)
    if check and result.returncode != 0:
        sys.exit("bench: %s failed (%d):\n%s%s" % (" ".join(args), result.returncode,
                                                   result.stdout, result.stderr))
    return result


def fields(line):
    """'name a=1 b=2' -> {'a': '1', 'b': '2'}"""
    return dict(part.split("=", 1) for part in line.split() if "=" in part)


def read_frame_log(path):
    created, frames = None, []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.split()
            if parts[0] == "created":
                created = int(parts[1])
            else:
                frames.append((int(parts[0]), int(parts[1]), int(parts[2])))
    return created, frames


def fresh_data(work, name, seed):
    """A data folder holding the demo's record, so the ghost races too."""
    path = os.path.join(work, name)
    shutil.rmtree(path, ignore_errors=True)
    shutil.copytree(seed, path)
    return path


def demo_frames():
    """(last title frame, finish frame) of the demo's key script."""
    select, finish, last_event, end = None, None, 0, None
    with open(os.path.join(APP, "demo.keys")) as f:
        for line in f:
            m = re.search(r"finish .* at frame (\d+)", line)
            if line.startswith("#"):
                if m:
                    finish = int(m.group(1))
                continue
            parts = line.split()
            if len(parts) >= 2 and parts[1] == "end":
                end = int(parts[0])
            elif len(parts) == 3:
                last_event = int(parts[0])
                if select is None and parts[1] == "press" and parts[2] == "select":
                    select = int(parts[0])
    if finish is None:
        finish = (end or last_event + DEMO_TAIL_FRAMES) - DEMO_TAIL_FRAMES
    return select, finish


# ---- 1. whole frames ----

def bare_fps(threads):
    env = {"LP_NUM_THREADS": threads} if threads else {}
    out = run([os.path.join(BUILD, "zv_bare_scene"), "--frames", "3000"], env=env).stdout
    f = fields(out.strip().splitlines()[-1])
    return float(f["fps"]), float(f["readpixels_ms"])


def game_fps(work, seed, threads):
    env = {"LP_NUM_THREADS": threads} if threads else {}
    data = fresh_data(work, "fps-data", seed)
    frame_log = os.path.join(work, "fps.log")
    run([SIM, "--demo", "--mute", "--data-dir", data, "--frame-log", frame_log], env=env)
    _, frames = read_frame_log(frame_log)
    # From the start of the first frame to the end of the last: every frame and the loop
    # between them (timers, clock, media pump).
    seconds = (frames[-1][2] - frames[0][1]) / 1e6
    return len(frames) / seconds, len(frames)


# ---- 2. game logic ----

def callgrind_costs(work, seed, frames, name):
    out = os.path.join(work, "callgrind.%s" % name)
    data = fresh_data(work, "cg-data", seed)
    run(["valgrind", "--tool=callgrind", "--toggle-collect=GameScene::Frame*",
         "--callgrind-out-file=" + out, SIM, "--demo", "--gl", "null", "--mute",
         "--frames", str(frames), "--data-dir", data])
    text = run(["callgrind_annotate", "--inclusive=no", "--threshold=100", "--auto=no",
                out]).stdout
    costs = {}
    line_re = re.compile(r"^\s*([\d,]+)\s+(?:\(\s*[\d.]+%\)\s+)?(\S[^:]*):(.*?)(?: \[(/[^\]]*)\])?$")
    for line in text.splitlines():
        m = line_re.match(line)
        if not m or "PROGRAM TOTALS" in line:
            continue
        count = int(m.group(1).replace(",", ""))
        # callgrind often knows no file for a function of the dlopened module ("???"), so
        # the module's own symbol table names it; anything else is the platform's.
        function, obj = m.group(3), m.group(4) or ""
        path = module_symbols().get(function)
        if path is None and m.group(2) != "???":
            path = os.path.realpath(m.group(2))
        rel = os.path.relpath(path, ROOT) if path and path.startswith(ROOT + os.sep) else None
        folder = rel.split(os.sep)[0] if rel else None
        if folder in MODULE_FOLDERS:
            group = folder
        elif obj.endswith("libzorvane.so"):
            group = "module, no source"
        else:
            group = "platform"
        costs[group] = costs.get(group, 0) + count
    return costs


_symbols = None


def module_symbols():
    """Demangled function name -> source file, from the module's debug information."""
    global _symbols
    if _symbols is None:
        _symbols = {}
        out = run(["nm", "-C", "-l", "--defined-only", os.path.join(BUILD, "libzorvane.so")]).stdout
        for line in out.splitlines():
            parts = line.split(" ", 2)
            if len(parts) < 3 or "\t" not in parts[2]:
                continue
            name, where = parts[2].rsplit("\t", 1)
            _symbols[name] = where.rsplit(":", 1)[0]
    return _symbols


# ---- 3. start-up ----

def startup(work, seed):
    data = fresh_data(work, "startup-data", seed)
    out = run([os.path.join(BUILD, "zv_bench_startup"), APP, data, "12"]).stdout
    f = fields(out.strip().splitlines()[-1])
    return (float(f["init_ms"]), float(f["init_median_ms"]), float(f["create_ms"]),
            float(f["first_frame_ms"]))


def first_frame(work, seed, cold, runs=7):
    """Launch to the first presented frame, headless on Mesa: (best, median, best launch
    to applet created) in ms. Cold: each run with an empty shader cache of its own, so
    llvmpipe compiles every shader; warm: one cache that a first run filled."""
    cache = os.path.join(work, "shader-cache")
    shutil.rmtree(cache, ignore_errors=True)
    firsts, creates = [], []
    for i in range(runs + (0 if cold else 1)):
        if cold:
            shutil.rmtree(cache, ignore_errors=True)
        os.makedirs(cache, exist_ok=True)
        data = fresh_data(work, "first-data", seed)
        frame_log = os.path.join(work, "first.log")
        launch = time.monotonic_ns() // 1000
        run([SIM, "--headless", "--mute", "--frames", "1", "--data-dir", data,
             "--frame-log", frame_log], env={"MESA_SHADER_CACHE_DIR": cache})
        created, frames = read_frame_log(frame_log)
        if cold or i:
            firsts.append((frames[0][2] - launch) / 1000.0)
            creates.append((created - launch) / 1000.0)
    # The best run: the one least disturbed by other work on the machine.
    return min(firsts), statistics.median(firsts), min(creates)


def demo_heap(work, seed):
    data = fresh_data(work, "heap-data", seed)
    err = run([SIM, "--demo", "--gl", "null", "--mute", "--verbose", "--data-dir",
               data]).stderr
    m = re.search(r"peak (\d+) bytes in (\d+) blocks", err)
    return int(m.group(1)), int(m.group(2))


# ---- 4. kernels ----

def kernels():
    out = run([os.path.join(BUILD, "zv_bench_fxmath"), "--benchmark_min_time=0.2"]).stdout
    rows, table = [], False
    for line in out.splitlines():
        if line.startswith("operation"):
            table = True
            continue
        parts = line.split()
        if table and len(parts) == 4 and parts[3].endswith("x"):
            rows.append((parts[0], float(parts[1]), float(parts[2]), float(parts[3][:-1])))
    return rows


# ---- frame pacing ----

def pacing(work, seed, seconds):
    data = fresh_data(work, "pacing-data", seed)
    frame_log = os.path.join(work, "pacing.log")
    frames = int(seconds * 1000 / 34.5)  # 33 ms of timer plus the frame itself
    xvfb = shutil.which("xvfb-run")
    if not xvfb:
        return None
    # --realtime: the game's own real clock, not the replay's paced 33 ms steps.
    run([xvfb, "-a", "-s", "-screen 0 1280x1024x24", SIM, "--keys",
         os.path.join(APP, "demo.keys"), "--realtime", "--mute", "--scale", "2", "--frames", str(frames),
         "--data-dir", data, "--frame-log", frame_log])
    _, log_frames = read_frame_log(frame_log)
    intervals = [(b[1] - a[1]) / 1000.0 for a, b in zip(log_frames, log_frames[1:])]
    gaps = [(b[1] - a[2]) / 1000.0 for a, b in zip(log_frames, log_frames[1:])]
    intervals.sort()
    p99 = intervals[min(len(intervals) - 1, int(round(0.99 * (len(intervals) - 1))))]
    span = (log_frames[-1][2] - log_frames[0][1]) / 1e6
    return statistics.median(intervals), p99, min(gaps), len(log_frames), span


# ---- the track menu ----

def track_menu(work, seed, runs=5):
    """In a window under Xvfb: launch to the track menu on the screen, and select to the
    first frame of the chosen track, each the best of runs, in ms (the game's --verbose
    lines say when; the launch is timed from here). None without Xvfb or xdotool."""
    xvfb, xdotool = shutil.which("Xvfb"), shutil.which("xdotool")
    if not xvfb or not xdotool:
        return None
    read, write = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    display = ":" + os.read(read, 16).decode().strip()
    os.close(read)
    ups, selects = [], []
    try:
        for _ in range(runs):
            data = fresh_data(work, "menu-data", seed)
            config = os.path.join(work, "menu-config")
            shutil.rmtree(config, ignore_errors=True)
            err_path = os.path.join(work, "menu.err")
            env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config, SDL_AUDIODRIVER="dummy")
            with open(err_path, "w") as err:
                launch = time.monotonic()
                game = subprocess.Popen([SIM, "--mute", "--verbose", "--data-dir", data], env=env,
                                        stderr=err)
                up = None
                while up is None and time.monotonic() - launch < 20:
                    with open(err_path) as f:
                        if "the track menu is up" in f.read():
                            up = (time.monotonic() - launch) * 1000.0
                    time.sleep(0.002)
                subprocess.run([xdotool, "key", "Return"], env=env)
                chosen = None
                while chosen is None and time.monotonic() - launch < 20:
                    with open(err_path) as f:
                        m = re.search(r"the first frame of \S+ came (\d+) ms after select", f.read())
                    chosen = float(m.group(1)) if m else None
                    time.sleep(0.01)
                subprocess.run([xdotool, "key", "Escape"], env=env)
                subprocess.run([xdotool, "key", "Escape"], env=env)
                try:
                    game.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    game.kill()
                    game.wait()
            if up is not None and chosen is not None:
                ups.append(up)
                selects.append(chosen)
    finally:
        server.terminate()
        server.wait()
    if not ups:
        return None
    return min(ups), statistics.median(ups), min(selects), statistics.median(selects)


# ---- the table ----

README_BEGIN = "<!-- performance figures: written by scripts/bench -->"
README_END = "<!-- end of performance figures -->"


def machine():
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mesa = run(["dpkg-query", "-W", "-f", "${Version}", "libgl1-mesa-dri"], check=False).stdout
    return "%d cores (%s), load average %.0f at the start, Mesa %s (llvmpipe), %s" % (
        os.cpu_count() or 0, model, os.getloadavg()[0], mesa.strip() or "?",
        time.strftime("%Y-%m-%d", time.gmtime()))


def write_readme(rows):
    """The table between the README's markers, with the machine it was measured on."""
    path = os.path.join(ROOT, "README.md")
    with open(path) as f:
        text = f.read()
    if README_BEGIN not in text or README_END not in text:
        sys.exit("bench: README.md has no performance figure markers")
    lines = ["Measured by `scripts/bench` on %s:" % MACHINE, "",
             "| figure | measured | goal |", "|---|---|---|"]
    for figure, measured, goal, met in rows:
        figure = figure.strip()
        goal = goal + (" (%s)" % met if met and met != "met" else "")
        lines.append("| %s | %s | %s |" % (figure, measured, goal))
    head, rest = text.split(README_BEGIN, 1)
    _, tail = rest.split(README_END, 1)
    with open(path + ".new", "w") as f:
        f.write(head + README_BEGIN + "\n" + "\n".join(lines) + "\n" + README_END + tail)
    os.replace(path + ".new", path)
    log("README.md's performance table is up to date")


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pacing-seconds", type=float, default=60.0,
                        help="length of the windowed run (0 leaves it out)")
    parser.add_argument("--no-readme", dest="readme", action="store_false",
                        help="print the table only; do not write it into README.md")
    args = parser.parse_args()
    global MACHINE
    MACHINE = machine()
    for exe in ["zorvane", "zv_bare_scene", "zv_bench_startup", "zv_bench_fxmath"]:
        if not os.path.exists(os.path.join(BUILD, exe)):
            sys.exit("bench: build/%s is missing (scripts/setup builds it)" % exe)
    if not os.path.exists(os.path.join(APP, "demo.keys")):
        sys.exit("bench: build/app/demo.keys is missing")
    work = os.path.join(BUILD, "bench-run")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    # The demo once on Mesa: leaves its record for the ghost and warms the shader cache.
    log("the demo once, for its record")
    seed = os.path.join(work, "seed")
    os.makedirs(seed)
    run([SIM, "--demo", "--mute", "--data-dir", seed])

    rows = []  # (figure, measured, goal, verdict)

    log("whole frames")
    fps = {}
    for threads in ["", "1"]:
        best_bare, best_game, read_ms = 0.0, 0.0, 0.0
        for _ in range(3):
            bare, read_ms_now = bare_fps(threads)
            game, count = game_fps(work, seed, threads)
            if bare > best_bare:
                best_bare, read_ms = bare, read_ms_now
            best_game = max(best_game, game)
        fps[threads] = (best_game, best_bare, read_ms, count)
    for threads, label in [("", "default threads"), ("1", "LP_NUM_THREADS=1")]:
        game, bare, read_ms, count = fps[threads]
        ratio = game / bare
        rows.append(("Demo frames/s, Mesa, %s (%d frames)" % (label, count),
                     "%.0f fps = %.0f %% of bare %.0f fps" % (game, 100 * ratio, bare),
                     ">= 80 % of bare", verdict(ratio >= 0.8)))
    rows.append(("  glReadPixels 320x240 (bare scene, default threads)",
                 "%.3f ms" % fps[""][2], "", ""))

    log("game logic under callgrind")
    select, finish = demo_frames()
    first_racing = select + COUNTDOWN_FRAMES
    before = callgrind_costs(work, seed, first_racing - 1, "countdown")
    after = callgrind_costs(work, seed, finish - 1, "racing")
    racing = finish - first_racing
    per_frame = {g: (after.get(g, 0) - before.get(g, 0)) / racing
                 for g in MODULE_FOLDERS + ["module, no source", "platform"]}
    module_total = sum(per_frame[g] for g in MODULE_FOLDERS + ["module, no source"])
    rows.append(("Instructions per racing frame, module (%d frames %d-%d)" %
                 (racing, first_racing, finish - 1),
                 "{:,.0f}".format(module_total), "< 30,000", verdict(module_total < 30000)))
    for g in MODULE_FOLDERS:
        rows.append(("  %s/" % g, "{:,.0f}".format(per_frame[g]), "", ""))
    if per_frame["module, no source"]:
        rows.append(("  module code without a source file",
                     "{:,.0f}".format(per_frame["module, no source"]), "", ""))
    rows.append(("  platform side (null GL, sim services, libc; not counted)",
                 "{:,.0f}".format(per_frame["platform"]), "", ""))

    log("start-up")
    init_ms, init_median, create_ms, frame_ms = startup(work, seed)
    rows.append(("Scene Init (textures, meshes, track, record), best of 11",
                 "%.1f ms (median %.1f)" % (init_ms, init_median), "< 30 ms",
                 verdict(init_ms < 30)))
    rows.append(("  applet creation (EGL context + Init) / first Frame",
                 "%.1f ms / %.1f ms" % (create_ms, frame_ms), "", ""))
    for cold in (True, False):
        first_ms, first_median, created_ms = first_frame(work, seed, cold)
        rows.append(("Launch to first presented frame (headless, Mesa, %s shader cache), best of 7"
                     % ("cold" if cold else "warm"),
                     "%.0f ms (median %.0f; applet created at %.0f)" % (first_ms, first_median, created_ms),
                     "< 100 ms" if cold else "< 200 ms",
                     verdict(first_ms < (100 if cold else 200))))
    peak_bytes, peak_blocks = demo_heap(work, seed)
    rows.append(("Module heap peak over the demo",
                 "%.1f KiB in %d blocks" % (peak_bytes / 1024.0, peak_blocks), "< 512 KiB",
                 verdict(peak_bytes < 512 * 1024)))

    menu = track_menu(work, seed)
    if menu:
        rows.append(("Launch to the track menu in a window (Xvfb), best of 5",
                     "%.0f ms (median %.0f)" % (menu[0], menu[1]), "", ""))
        rows.append(("  select in the menu to the first frame of the track",
                     "%.0f ms (median %.0f)" % (menu[2], menu[3]), "", ""))
    else:
        rows.append(("Launch to the track menu", "no Xvfb or xdotool here", "", ""))

    log("fixed-point kernels")
    for name, ours, theirs, ratio in kernels():
        rows.append(("Kernel %s: ours vs libfixmath" % name,
                     "%.2f vs %.2f ns = %.2fx" % (ours, theirs, ratio), "<= 0.5x",
                     verdict(ratio <= 0.5)))

    if args.pacing_seconds > 0:
        log("frame pacing: %.0f s in a window under Xvfb" % args.pacing_seconds)
        paced = pacing(work, seed, args.pacing_seconds)
        if paced:
            median, p99, min_gap, count, span = paced
            rows.append(("Frame interval in a window, real clock (%d frames, %.0f s)" %
                         (count, span), "median %.1f ms, p99 %.1f ms" % (median, p99),
                         "33 ms + frame", ""))
            # Uptime counts whole milliseconds, so a 33 ms timer armed late in a
            # millisecond fires up to 1 ms sooner in wall time.
            rows.append(("  shortest gap, end of a frame to the next start",
                         "%.1f ms" % min_gap, "33 ms, 1 ms tick", verdict(min_gap >= 32.0)))
        else:
            rows.append(("Frame interval in a window", "no xvfb-run here", "", ""))

    if args.readme:
        write_readme(rows)
    widths = [max(len(r[i]) for r in rows + [("Figure", "Measured", "Goal", "")])
              for i in range(4)]
    line = "+".join("-" * (w + 2) for w in widths)
    def show(r):
        print("| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |")
    print("+" + line + "+")
    show(("Figure", "Measured", "Goal", ""))
    print("+" + line + "+")
    for r in rows:
        show(r)
    print("+" + line + "+")


if __name__ == "__main__":
    main()
