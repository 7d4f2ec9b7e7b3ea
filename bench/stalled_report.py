#!/usr/bin/python3
"""How long a window leaves the user unanswered while its program waits on a server that took a
request and does not answer: the client during an online report that stalls, beside
MiniBrowser loading a page from a server that stalls.

The figure is the longest time the window went without answering an accessibility call (its
extents, which the program answers on its main loop: what a screen reader, a move or a redraw
wait for): calls go one after another, 20 ms apart, from 1 s before the stalled request until
7 s after it (the client's read limit is 5 s), and the figure is the longest time from one
answer to the next, less the 20 ms pause. The client logs in to the real service behind a front that passes every request
on but holds each online report unanswered; the report comes 30 s after the login. MiniBrowser
opens a page of a server that accepts the connection and never answers.

Run under a display and a session bus, from the source tree, on a Release or test build:

    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \\
        dbus-run-session --config-file=$PWD/tests/session-bus/session.conf -- \\
        bench/stalled_report.py --client build/test/bin/quendrix \\
        --service build/test/bin/quendrix-service [--runs 3]

Prints one table row per program: median (min-max) over the runs, in milliseconds.
"""

import argparse
import http.server
import os
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PROBE_EVERY = 0.02
BEFORE, AFTER = 1.0, 7.0


def load_e2e(client, service):
    os.environ["QUENDRIX_BIN"] = os.path.abspath(client)
    os.environ["QUENDRIX_SERVICE_BIN"] = os.path.abspath(service)
    os.environ["QUENDRIX_SOURCE_DIR"] = ROOT
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))


class StallingFront:
    """Passes requests on to upstream, except those whose path starts with a held prefix: those
    are taken and never answered. Notes when the first held one came."""

    def __init__(self, upstream, held):
        self.held_at = None
        self.release = threading.Event()
        front = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if held and self.path.startswith(held):
                    if front.held_at is None:
                        front.held_at = time.monotonic()
                    front.release.wait(60)
                    return
                with urllib.request.urlopen(upstream + self.path, timeout=10) as reply:
                    body = reply.read()
                    self.send_response(reply.status)
                    self.send_header("Content-Type", reply.headers.get("Content-Type", "text/html"))
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"

    def stop(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


class SilentServer:
    """Accepts connections and never answers; notes when the first came."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}/stalled"
        self.held_at = None
        self.connections = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            if self.held_at is None:
                self.held_at = time.monotonic()
            self.connections.append(connection)

    def stop(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


def frame_of(pid, title=None, timeout=60):
    import accessible
    from support import wait_for

    def found():
        app = accessible.application(pid)
        if app is None:
            return None
        for node in accessible.children(app):
            if accessible.role_of(node) == "frame" and (title is None or node.name == title):
                return node
        return None
    return wait_for(found, timeout=timeout, what="the window on the accessibility bus")


def longest_wait(frame, front, limit):
    """Probes the frame until AFTER seconds past the held request; the longest time between
    two answers that ends within [held - BEFORE, held + AFTER], in ms."""
    import pyatspi
    from gi.repository import Atspi
    # A frozen program answers late, not never: the call waits for it.
    Atspi.set_timeout(30000, 30000)
    answers = []
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        answers.append(time.monotonic())
        if front.held_at is not None and answers[-1] > front.held_at + AFTER:
            break
        time.sleep(PROBE_EVERY)
    if front.held_at is None:
        raise RuntimeError("the held request never came")
    gaps = [later - earlier - PROBE_EVERY for earlier, later in zip(answers, answers[1:])
            if front.held_at - BEFORE <= later and earlier <= front.held_at + AFTER]
    return max(gaps) * 1000


def client_run(args):
    from client_steps import INFO_TITLE, log_in, start
    from service_proxy import RecordingService
    from support import ClientInstall

    service = RecordingService()
    front = StallingFront(service.url.rstrip("/"), "/api/online.asp")
    install = ClientInstall(weburl=front.url)
    try:
        client = start(install)
        log_in(client)
        frame = frame_of(client.pid, INFO_TITLE)
        return longest_wait(frame, front, limit=60)
    finally:
        install.cleanup()
        front.stop()
        service.stop()


def minibrowser_run(args):
    server = SilentServer()
    browser = subprocess.Popen([MINIBROWSER, server.url], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        frame = frame_of(browser.pid)
        return longest_wait(frame, server, limit=30)
    finally:
        browser.kill()
        browser.wait()
        server.stop()


def summary(values):
    return f"{statistics.median(values):.0f} ({min(values):.0f}–{max(values):.0f}) ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--client", default=os.path.join(ROOT, "build/test/bin/quendrix"))
    parser.add_argument("--service", default=os.path.join(ROOT, "build/test/bin/quendrix-service"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    load_e2e(args.client, args.service)
    with open("/proc/loadavg") as f:
        before = f.read().split()[0]
    client, peer = [], []
    for _ in range(args.runs):
        client.append(client_run(args))
        peer.append(minibrowser_run(args))
    with open("/proc/loadavg") as f:
        after = f.read().split()[0]
    print(f"load average {before} before, {after} after; {args.runs} runs")
    print("| stalled request: longest time the window leaves an accessibility call unanswered | "
          f"{summary(client)} | MiniBrowser, its page's server stalled: {summary(peer)} |")


if __name__ == "__main__":
    main()
