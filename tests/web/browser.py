#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives the web page in headless Chromium or in Firefox ESR for the tests and the benchmark.

Serves a folder on a local port, starts Debian's chromium (--headless=new, SwiftShader for
WebGL, a fresh profile) and talks to it over --remote-debugging-pipe (DevTools messages,
NUL-terminated JSON on fds 3 and 4); or, with --browser firefox, starts Debian's
firefox-esr on an Xvfb display of its own (Mesa's WebGL) and talks to it over Marionette
(length-prefixed JSON on the local port it writes into its fresh profile). Nothing beyond
Python's standard library and the browser is needed. Each step of a scenario is one
command line word (Firefox takes open, wait, stages, shot, key, tap, text, until, sleep
and eval):

  browser.py --page DIR [--html NAME] [--profile DIR] [--browser firefox] [--port N] STEP...
    open:QUERY          load NAME?QUERY (index.html unless --html; a fresh page load, the
                        profile kept), from http://127.0.0.1:PORT (--port, or any free one)
    host:NAME           the later opens load the page from NAME instead of 127.0.0.1 (the
                        same server: localhost is another origin)
    wait:ID=TEXT        wait until element ID's text starts with TEXT
    wait:ID~TEXT        wait until element ID's text contains TEXT
    stages:SECONDS      note every text #status shows until it reads "finish ..."
    shot:FILE           a PNG of the canvas as shown, one pixel per canvas pixel
    page:FILE           a PNG of the whole page
    key:CODE            press and release a key (a DOM code: Enter, ArrowUp, KeyW)
    tap:CODE            press and release a key with no time between (one input task each)
    touch:X,Y           touch the canvas at (X, Y), fractions of its width and height, and lift
    phone:WxH[xS]       a phone's screen from now on: W x H CSS pixels (S device pixels each,
                        2 unless given), touch events, mobile
    press:ID, lift:ID   touch the middle of element ID and hold it; lift that touch
    tapon:ID            touch element ID and lift at once
    click:ID            click the middle of element ID with the mouse
    watch:ID            from the next load on, note every text element ID shows
                        (window.zvWatched[ID], a list)
    block-store         from the next load on, IndexedDB refuses every write (a full disk)
    offline             the page's server stops: nothing more comes from the network
    delay:TEXT=SECONDS  from now on the server holds every answer whose path contains
                        TEXT for SECONDS (a slow network)
    refuse:TEXT         from now on the server answers 404 for every path containing TEXT
    text:ID             print element ID's text
    hide, show          open another tab over the page (it is hidden), close it again
    until:EXPRESSION    wait until a JavaScript expression is true
    sleep:SECONDS       wait
    eval:EXPRESSION     print the value of a JavaScript expression (a promise is awaited)
    evalfile:FILE       the same with the expression in FILE (one too long for a command line)

It prints one line per step result ("stages title countdown racing finished",
"text status finish 2:05:815") and exits 0, or prints the reason and exits 1.
"""

import base64
import functools
import socket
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

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def await_value(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise RuntimeError("eval: " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def shot(self, path):
        screenshot(self, path)

    def key(self, code, hold=0.1):
        press_key(self, code) if hold else tap_key(self, code)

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


FIREFOX_PREFS = """
user_pref("marionette.port", 0);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.disabledForTesting", true);
user_pref("media.autoplay.default", 0);
user_pref("webgl.force-enabled", true);
user_pref("dom.serviceWorkers.enabled", true);
"""


class FirefoxPage:
    """The same steps in Firefox ESR, on an Xvfb display of its own, over Marionette."""

    def __init__(self, profile):
        self.browser = shutil.which("firefox-esr") or shutil.which("firefox")
        if not self.browser:
            raise RuntimeError("firefox-esr is not installed")
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            raise RuntimeError("Xvfb is not installed")
        os.makedirs(profile, exist_ok=True)
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            prefs.write(FIREFOX_PREFS)
        self.log = open(os.path.join(profile, "firefox.log"), "wb")
        display_r, display_w = os.pipe()
        self.xvfb = subprocess.Popen([xvfb, "-displayfd", str(display_w), "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], pass_fds=(display_w,),
                                     stdout=self.log, stderr=self.log)
        os.close(display_w)
        display = b""
        deadline = time.monotonic() + 30
        while not display.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(display_r, 64)
            if not chunk:
                break
            display += chunk
        os.close(display_r)
        if not display.strip():
            self.xvfb.kill()
            raise RuntimeError("Xvfb did not start")
        env = dict(os.environ, DISPLAY=":" + display.decode().strip(), MOZ_CRASHREPORTER_DISABLE="1")
        port_file = os.path.join(profile, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.proc = subprocess.Popen([self.browser, "--marionette", "--no-remote", "--profile", profile,
                                      "about:blank"], env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 60
        while not os.path.exists(port_file):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                self.close()
                raise RuntimeError("firefox did not open Marionette")
            time.sleep(0.1)
        time.sleep(0.2)
        with open(port_file) as f:
            port = int(f.read().strip())
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=120)
        self.buffer = b""
        self.next_id = 0
        self.read()   # the greeting
        self.call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})
        # A window whose page shows the 320x240 screen at its own size.
        self.call("WebDriver:SetWindowRect", {"width": 400, "height": 400})

    def read(self):
        while b":" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise RuntimeError("firefox closed the connection")
            self.buffer += chunk
        size, _, rest = self.buffer.partition(b":")
        size = int(size)
        while len(rest) < size:
            chunk = self.sock.recv(1 << 20)
            if not chunk:
                raise RuntimeError("firefox closed the connection")
            rest += chunk
        self.buffer = rest[size:]
        return json.loads(rest[:size])

    def call(self, command, params=None):
        self.next_id += 1
        data = json.dumps([0, self.next_id, command, params or {}]).encode()
        self.sock.sendall(str(len(data)).encode() + b":" + data)
        while True:
            reply = self.read()
            if reply[0] == 1 and reply[1] == self.next_id:
                if reply[2]:
                    raise RuntimeError(command + ": " + reply[2].get("message", "error"))
                return reply[3]

    def evaluate(self, expression):
        return self.call("WebDriver:ExecuteScript",
                         {"script": "return (%s);" % expression, "args": []}).get("value")

    await_value = evaluate   # WebDriver awaits a promise the script returns

    def text(self, element):
        return self.evaluate("(function(){var e=document.getElementById(%s);"
                             "return e ? e.textContent : null;})()" % json.dumps(element))

    def navigate(self, url):
        self.call("WebDriver:Navigate", {"url": url})

    def shot(self, path):
        found = self.call("WebDriver:FindElement", {"using": "css selector", "value": "#canvas"})
        element = list(found["value"].values())[0] if isinstance(found.get("value"), dict) else None
        shot = self.call("WebDriver:TakeScreenshot", {"id": element, "hash": False})
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["value"]))

    # Keys as the page hears them: keyboard events on the window.
    def key(self, code, hold=0.1):
        event = "window.dispatchEvent(new KeyboardEvent('%s',{code:%s,key:%s,bubbles:true}))"
        key = json.dumps(KEYS.get(code, (code[-1].lower(),))[0])
        self.evaluate(event % ("keydown", json.dumps(code), key))
        if hold:
            time.sleep(hold)
        self.evaluate(event % ("keyup", json.dumps(code), key))

    def close(self):
        if getattr(self, "sock", None):
            try:
                self.call("Marionette:Quit", {"flags": ["eForceQuit"]})
            except (RuntimeError, OSError):
                pass
            self.sock.close()
            self.sock = None
        for proc in (getattr(self, "proc", None), self.xvfb):
            if proc is None:
                continue
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            if proc is getattr(self, "proc", None):
                self.xvfb.terminate()
        self.log.close()


def serve(folder, port=0):
    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                              **{".wasm": "application/wasm", ".data": "application/octet-stream",
                                 ".js": "text/javascript"})

        def log_message(self, *args):
            pass

        # A file's .br or .gz twin is sent where the browser takes that encoding, as a
        # static server configured for precompressed files sends it.
        def send_head(self):
            for text, seconds in list(self.server.delays.items()):
                if text in self.path:
                    time.sleep(seconds)
            if any(text in self.path for text in self.server.refused):
                self.send_error(404)
                return None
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
        ("127.0.0.1", port), functools.partial(Handler, directory=folder))
    server.delays = {}
    server.refused = set()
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


def click_element(page, element):
    x, y = element_centre(page, element)
    for kind in ("mousePressed", "mouseReleased"):
        page.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                               "clickCount": 1})


# Every text an element shows, noted as the document changes (the element may come later).
WATCH = """
(function (id) {
  var seen = (window.zvWatched = window.zvWatched || {})[id] = [];
  new MutationObserver(function () {
    var e = document.getElementById(id);
    var text = e ? e.textContent : null;
    if (text && seen[seen.length - 1] !== text) seen.push(text);
  }).observe(document, {childList: true, subtree: true, characterData: true});
})(%s);
"""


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
    browser = "chromium"
    port = 0
    host = "127.0.0.1"
    while args and args[0].startswith("--"):
        flag = args.pop(0)
        if flag == "--page":
            folder = args.pop(0)
        elif flag == "--profile":
            profile = args.pop(0)
        elif flag == "--html":
            html = args.pop(0)
        elif flag == "--browser":
            browser = args.pop(0)
        elif flag == "--port":
            port = int(args.pop(0))
        else:
            print("browser.py: unknown option " + flag)
            return 2
    if not folder or not os.path.exists(os.path.join(folder, html)):
        print("browser.py: --page must be a folder with " + html)
        return 2
    own_profile = profile is None
    profile = profile or tempfile.mkdtemp(prefix="zv-chromium-")
    server = serve(folder, port)
    port = server.server_address[1]
    page = None
    try:
        page = FirefoxPage(profile) if browser == "firefox" else Page(profile)
        for step in args:
            kind, _, value = step.partition(":")
            if kind == "open":
                page.navigate("http://%s:%d/%s" % (host, port, html) + ("?" + value if value else ""))
                wait_for(page, "status", "", 30)
            elif kind == "host":
                host = value
                print("host " + value)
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
                page.shot(value)
                print("shot " + value)
            elif kind == "page":
                shot = page.call("Page.captureScreenshot", {"format": "png"})
                with open(value, "wb") as out:
                    out.write(base64.b64decode(shot["data"]))
                print("page " + value)
            elif kind == "key":
                page.key(value)
                print("key " + value)
            elif kind == "tap":
                page.key(value, hold=0)
                print("tap " + value)
            elif kind == "phone":
                numbers = [int(v) for v in value.split("x")]
                width, height = numbers[0], numbers[1]
                scale = numbers[2] if len(numbers) > 2 else 2
                page.call("Emulation.setDeviceMetricsOverride",
                          {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True})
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
            elif kind == "click":
                click_element(page, value)
                print("click " + value)
            elif kind == "watch":
                page.call("Page.addScriptToEvaluateOnNewDocument", {"source": WATCH % json.dumps(value)})
                print("watch " + value)
            elif kind == "block-store":
                page.call("Page.addScriptToEvaluateOnNewDocument", {"source": BLOCK_STORE})
                print("block-store")
            elif kind == "offline":
                server.shutdown()
                server.server_close()
                print("offline")
            elif kind == "delay":
                text, _, seconds = value.partition("=")
                server.delays[text] = float(seconds)
                print("delay " + value)
            elif kind == "refuse":
                server.refused.add(value)
                print("refuse " + value)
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
            elif kind == "evalfile":
                with open(value) as f:
                    print("eval %s" % page.await_value(f.read()))
            elif kind == "eval":
                print("eval %s" % page.await_value(value))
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
