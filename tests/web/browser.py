#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives the web page in headless Chromium for the tests and the benchmark.

Serves a folder on a local port, starts Debian's chromium (--headless=new, SwiftShader for
WebGL, a fresh profile) and talks to it over --remote-debugging-pipe (DevTools messages,
NUL-terminated JSON on fds 3 and 4), so nothing beyond Python's standard library and the
browser is needed. Each step of a scenario is one command line word:

  browser.py --page DIR [--html NAME] [--profile DIR] STEP...
    open:QUERY          load NAME?QUERY (index.html unless --html; a fresh page load, the
                        profile kept)
    wait:ID=TEXT        wait until element ID's text starts with TEXT
    wait:ID~TEXT        wait until element ID's text contains TEXT
    stages:SECONDS      note every text #status shows until it reads "finish ..."
    shot:FILE           a PNG of the canvas as shown, one pixel per canvas pixel
    page:FILE           a PNG of the whole page
    key:CODE            press and release a key (a DOM code: Enter, ArrowUp, KeyW)
    tap:CODE            press and release a key with no time between (one input task each)
    touch:X,Y           touch the canvas at (X, Y), fractions of its width and height, and lift
    phone:WxH           a phone's screen from now on: W x H CSS pixels, touch events, mobile
    press:ID, lift:ID   touch the middle of element ID and hold it; lift that touch
    tapon:ID            touch element ID and lift at once
    block-store         from the next load on, IndexedDB refuses every write (a full disk)
    offline             the page's server stops: nothing more comes from the network
    text:ID             print element ID's text
    hide, show          open another tab over the page (it is hidden), close it again
    until:EXPRESSION    wait until a JavaScript expression is true
    sleep:SECONDS       wait
    eval:EXPRESSION     print the value of a JavaScript expression (a promise is awaited)

It prints one line per step result ("stages title countdown racing finished",
"text status finish 2:05:815") and exits 0, or prints the reason and exits 1.
"""

import base64
import functools
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time


class Page:
    def __init__(self, profile):
        self.browser = shutil.which("chromium") or shutil.which("chromium-browser")
        if not self.browser:
            raise RuntimeError("chromium is not installed")
        cmd_r, self.cmd_w = os.pipe()
        self.resp_r, resp_w = os.pipe()

        def pipes():
            os.dup2(cmd_r, 3)
            os.dup2(resp_w, 4)

        args = [self.browser, "--headless=new", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic", "--enable-unsafe-swiftshader",
                "--use-angle=swiftshader", "--autoplay-policy=no-user-gesture-required",
                "--remote-debugging-pipe", "--user-data-dir=" + profile,
                "--window-size=660,520", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        os.makedirs(profile, exist_ok=True)
        self.log = open(os.path.join(profile, "chromium.log"), "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log,
                                     stderr=self.log, pass_fds=(3, 4), preexec_fn=pipes)
        os.close(cmd_r)
        os.close(resp_w)
        self.buffer = b""
        self.touches = {}
        self.next_id = 0
        self.session = None
        targets = self.call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.target = page["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": self.target, "flatten": True})["sessionId"]
        self.call("Page.enable")
        self.call("Runtime.enable")
        # A fixed viewport where the page shows the 320x240 screen at twice its size.
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 660, "height": 520, "deviceScaleFactor": 1, "mobile": False})

    def call(self, method, params=None, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session and not method.startswith("Target."):
            message["sessionId"] = self.session
        os.write(self.cmd_w, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" not in self.buffer:
                if time.monotonic() > deadline:
                    raise RuntimeError(method + ": no answer from chromium")
                chunk = os.read(self.resp_r, 1 << 20)
                if not chunk:
                    raise RuntimeError(method + ": chromium closed the connection")
                self.buffer += chunk
            raw, self.buffer = self.buffer.split(b"\0", 1)
            reply = json.loads(raw)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(method + ": " + reply["error"].get("message", "error"))
                return reply.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(expression + ": " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def text(self, element):
        return self.evaluate("(function(){var e=document.getElementById(%s);"
                             "return e ? e.textContent : null;})()" % json.dumps(element))

    def close(self):
        try:
            self.call("Browser.close", timeout=10)
        except RuntimeError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self.cmd_w)
        os.close(self.resp_r)
        self.log.close()


def serve(folder):
    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                              **{".wasm": "application/wasm", ".data": "application/octet-stream",
                                 ".js": "text/javascript"})

        def log_message(self, *args):
            pass

        # A file's .br or .gz twin is sent where the browser takes that encoding, as a
        # static server configured for precompressed files sends it.
        def send_head(self):
            path = self.translate_path(self.path)
            accepted = self.headers.get("Accept-Encoding", "")
            self.encoding = None
            for encoding, suffix in (("br", ".br"), ("gzip", ".gz")):
                if encoding in accepted and os.path.isfile(path + suffix):
                    self.encoding = encoding
                    self.twin = path + suffix
                    break
            if not self.encoding:
                return super().send_head()
            stream = open(self.twin, "rb")
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", self.encoding)
            self.send_header("Content-Length", str(os.fstat(stream.fileno()).st_size))
            self.end_headers()
            return stream

        def end_headers(self):
            self.send_header("Cache-Control", "no-store")
            super().end_headers()

    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_for(page, element, prefix, seconds, anywhere=False):
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        last = page.text(element)
        if last is not None and (prefix in last if anywhere else last.startswith(prefix)):
            return last
        if last is not None and last.startswith("error"):
            break
        time.sleep(0.2)
    raise RuntimeError("#%s never read %r (last %r)" % (element, prefix, last))


def wait_for_state(page, state):
    deadline = time.monotonic() + 10
    while page.evaluate("document.visibilityState") != state:
        if time.monotonic() > deadline:
            raise RuntimeError("the page never became " + state)
        time.sleep(0.05)


def screenshot(page, path):
    box = page.evaluate("(function(){var r=document.getElementById('canvas')"
                        ".getBoundingClientRect();return [r.x,r.y,r.width,r.height];})()")
    width = page.evaluate("document.getElementById('canvas').width")
    # One screenshot pixel per canvas pixel: the page scales the canvas by a whole number.
    scale = width / box[2]
    shot = page.call("Page.captureScreenshot", {
        "format": "png",
        "clip": {"x": box[0], "y": box[1], "width": box[2], "height": box[3], "scale": scale}})
    with open(path, "wb") as out:
        out.write(base64.b64decode(shot["data"]))


KEYS = {"Enter": ("Enter", 13, "\r"), "Space": (" ", 32, " "), "ArrowUp": ("ArrowUp", 38, ""),
        "ArrowDown": ("ArrowDown", 40, ""), "ArrowLeft": ("ArrowLeft", 37, ""),
        "ArrowRight": ("ArrowRight", 39, "")}


def press_key(page, code):
    key, keycode, text = KEYS.get(code, (code[-1].lower(), ord(code[-1]), code[-1].lower()))
    down = {"type": "keyDown", "code": code, "key": key, "windowsVirtualKeyCode": keycode}
    if text:
        down["text"] = text
    page.call("Input.dispatchKeyEvent", down)
    time.sleep(0.1)
    page.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                         "windowsVirtualKeyCode": keycode})


def touch(page, fx, fy):
    box = page.evaluate("(function(){var r=document.getElementById('canvas')"
                        ".getBoundingClientRect();return [r.x,r.y,r.width,r.height];})()")
    point = {"x": box[0] + fx * box[2], "y": box[1] + fy * box[3], "id": 1}
    page.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
    time.sleep(0.1)
    page.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def element_centre(page, element):
    box = page.evaluate("(function(){var r=document.getElementById(%s)"
                        ".getBoundingClientRect();return [r.x,r.y,r.width,r.height];})()"
                        % json.dumps(element))
    return box[0] + box[2] / 2, box[1] + box[3] / 2


def touch_points(page):
    return [{"x": x, "y": y, "id": i} for i, (x, y) in sorted(page.touches.items())]


def press_element(page, element):
    x, y = element_centre(page, element)
    page.touches[element] = (x, y)
    ids = sorted(page.touches)
    points = [{"x": page.touches[e][0], "y": page.touches[e][1], "id": ids.index(e)} for e in ids]
    page.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": points})


def lift_element(page, element):
    page.touches.pop(element, None)
    ids = sorted(page.touches)
    points = [{"x": page.touches[e][0], "y": page.touches[e][1], "id": ids.index(e)} for e in ids]
    page.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": points})


def tap_key(page, code):
    key, keycode, text = KEYS.get(code, (code[-1].lower(), ord(code[-1]), code[-1].lower()))
    down = {"type": "keyDown", "code": code, "key": key, "windowsVirtualKeyCode": keycode}
    if text:
        down["text"] = text
    page.call("Input.dispatchKeyEvent", down)
    page.call("Input.dispatchKeyEvent", {"type": "keyUp", "code": code, "key": key,
                                         "windowsVirtualKeyCode": keycode})


BLOCK_STORE = """
(function () {
  var refuse = function () { throw new DOMException('the disk is full', 'QuotaExceededError'); };
  IDBObjectStore.prototype.put = refuse;
  IDBObjectStore.prototype.add = refuse;
})();
"""


def main(argv):
    args = list(argv)
    folder = profile = None
    html = "index.html"
    while args and args[0].startswith("--"):
        flag = args.pop(0)
        if flag == "--page":
            folder = args.pop(0)
        elif flag == "--profile":
            profile = args.pop(0)
        elif flag == "--html":
            html = args.pop(0)
        else:
            print("browser.py: unknown option " + flag)
            return 2
    if not folder or not os.path.exists(os.path.join(folder, html)):
        print("browser.py: --page must be a folder with " + html)
        return 2
    own_profile = profile is None
    profile = profile or tempfile.mkdtemp(prefix="zv-chromium-")
    server = serve(folder)
    base = "http://127.0.0.1:%d/%s" % (server.server_address[1], html)
    page = None
    try:
        page = Page(profile)
        for step in args:
            kind, _, value = step.partition(":")
            if kind == "open":
                page.call("Page.navigate", {"url": base + ("?" + value if value else "")})
                wait_for(page, "status", "", 30)
            elif kind == "wait":
                anywhere = "~" in value and ("=" not in value or value.index("~") < value.index("="))
                element, _, prefix = value.partition("~" if anywhere else "=")
                print("wait %s %s" % (element, wait_for(page, element, prefix, 600, anywhere)))
            elif kind == "stages":
                seen = []
                deadline = time.monotonic() + float(value)
                while time.monotonic() < deadline:
                    status = page.text("status") or ""
                    if not seen or seen[-1] != status:
                        seen.append(status)
                    if status.startswith("finish") or status.startswith("error"):
                        break
                    time.sleep(0.05)
                print("stages " + " | ".join(seen))
            elif kind == "shot":
                screenshot(page, value)
                print("shot " + value)
            elif kind == "page":
                shot = page.call("Page.captureScreenshot", {"format": "png"})
                with open(value, "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
                print("page " + value)
            elif kind == "key":
                press_key(page, value)
                print("key " + value)
            elif kind == "tap":
                tap_key(page, value)
                print("tap " + value)
            elif kind == "phone":
                width, height = (int(v) for v in value.split("x"))
                page.call("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": 2, "mobile": True})
                page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
                print("phone " + value)
            elif kind == "press":
                press_element(page, value)
                print("press " + value)
            elif kind == "lift":
                lift_element(page, value)
                print("lift " + value)
            elif kind == "tapon":
                press_element(page, value)
                lift_element(page, value)
                print("tapon " + value)
            elif kind == "block-store":
                page.call("Page.addScriptToEvaluateOnNewDocument", {"source": BLOCK_STORE})
                print("block-store")
            elif kind == "offline":
                server.shutdown()
                server.server_close()
                print("offline")
            elif kind == "touch":
                fx, fy = (float(v) for v in value.split(","))
                touch(page, fx, fy)
                print("touch " + value)
            elif kind == "hide":
                page.other = page.call("Target.createTarget", {"url": "about:blank"})["targetId"]
                wait_for_state(page, "hidden")
                print("hide")
            elif kind == "show":
                page.call("Target.closeTarget", {"targetId": page.other})
                page.call("Target.activateTarget", {"targetId": page.target})
                wait_for_state(page, "visible")
                print("show")
            elif kind == "until":
                deadline = time.monotonic() + 600
                while not page.evaluate("(function(){try{return !!(%s);}catch(e){return false;}})()" % value):
                    if time.monotonic() > deadline:
                        raise RuntimeError("never true: " + value)
                    time.sleep(0.1)
                print("until " + value)
            elif kind == "sleep":
                time.sleep(float(value))
            elif kind == "text":
                print("text %s %s" % (value, page.text(value)))
            elif kind == "eval":
                result = page.call("Runtime.evaluate", {"expression": value, "returnByValue": True,
                                                        "awaitPromise": True})
                if "exceptionDetails" in result:
                    raise RuntimeError("eval: " + json.dumps(result["exceptionDetails"]))
                print("eval %s" % result["result"].get("value"))
            else:
                raise RuntimeError("unknown step " + step)
        return 0
    except (RuntimeError, OSError, StopIteration, KeyError) as error:
        print("browser.py: %s" % error)
        return 1
    finally:
        if page:
            page.close()
        server.shutdown()
        if own_profile:
            shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
