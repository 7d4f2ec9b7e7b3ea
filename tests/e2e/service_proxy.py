"""The real quendrix-service on a free loopback port, seen through a recording proxy so that a
test knows every request the client and its browser made."""

import http.server
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

import request_cipher

SERVICE = os.environ.get("QUENDRIX_SERVICE_BIN", "")


class RecordingService:
    def __init__(self):
        self.data = tempfile.mkdtemp(prefix="quendrix-e2e-service-")
        self.log_path = os.path.join(self.data, "service.log")
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(
            [SERVICE, "--listen", "127.0.0.1:0", "--data", self.data],
            stdout=subprocess.PIPE, stderr=self._log, text=True)
        line = self.process.stdout.readline()
        match = re.search(r"listening on (127\.0\.0\.1:\d+)", line)
        if not match:
            self.stop()
            raise RuntimeError(f"service did not start: {line!r}")
        self.upstream = f"http://{match.group(1)}"
        self.paths = []
        self.arrivals = []  # (time.monotonic(), path) of each request
        self.report_word = None  # answers the online reports itself with this word when set
        self._lock = threading.Lock()
        self._proxy = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self._handler())
        threading.Thread(target=self._proxy.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self._proxy.server_address[1]}/"

    def _handler(self):
        service = self

        class Forward(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with service._lock:
                    service.paths.append(self.path)
                    service.arrivals.append((time.monotonic(), self.path))
                if service.report_word and self.path.startswith("/api/online.asp?str="):
                    token = request_cipher.fields(self.path, ",")[0]
                    self.answer(200, request_cipher.encrypt(service.report_word, token).encode(),
                                "text/html")
                    return
                try:
                    with urllib.request.urlopen(service.upstream + self.path, timeout=10) as reply:
                        status, body, kind = reply.status, reply.read(), reply.headers.get(
                            "Content-Type", "text/html")
                except urllib.error.HTTPError as error:
                    status, body, kind = error.code, error.read(), "text/html"
                self.answer(status, body, kind)

            def answer(self, status, body, kind):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        return Forward

    def requests(self, prefix):
        with self._lock:
            return [p for p in self.paths if p.startswith(prefix)]

    def arrival_times(self, prefix):
        with self._lock:
            return [t for t, p in self.arrivals if p.startswith(prefix)]

    def log(self):
        self._log.flush()
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop_service(self):
        """Kills the service; the proxy stays and drops each request it can no longer pass
        on."""
        self._proxy.handle_error = lambda request, address: None
        self.process.kill()
        self.process.wait()

    def stop(self):
        if getattr(self, "_proxy", None):
            self._proxy.shutdown()
            self._proxy.server_close()
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        self._log.close()
        shutil.rmtree(self.data, ignore_errors=True)
