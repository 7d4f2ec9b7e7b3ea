"""The desktop's proxy in the real client: behind a real proxy (tinyproxy) that alone can
resolve the service's name, the login, the start page, a channel page and the offline report
all reach the service through it, with the proxy given once as GNOME's settings and once as
environment variables (the way deepin's and UKUI's control centres give it)."""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from accessible import nodes
from channel_session import MARKET, SITE
from client_steps import click, close_from, log_in, service_and_install, start
from support import SOURCE_DIR, ClientInstall, wait_for

SERVICE_NAME = "service.quendrix-test.example"
# The information window's close button.
INFO_CLOSE = (960 + 8, 1 + 7)
PROXY_SCRIPT = os.path.join(SOURCE_DIR, "tests", "support", "proxy-with-hosts")
VARIABLES = ("http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY",
             "all_proxy", "ALL_PROXY", "XDG_CURRENT_DESKTOP", "GSETTINGS_BACKEND",
             "XDG_CONFIG_HOME", "GNOME_DESKTOP_SESSION_ID")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class TinyProxy:
    """tinyproxy on a free loopback port, with the service's name in a hosts file of its own."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="quendrix-e2e-proxy-")
        self.log_path = os.path.join(self.folder, "tinyproxy.log")
        hosts = os.path.join(self.folder, "hosts")
        with open(hosts, "w", encoding="utf-8") as f:
            f.write(f"127.0.0.1 localhost\n127.0.0.1 {SERVICE_NAME}\n")
        self.port = free_port()
        conf = os.path.join(self.folder, "tinyproxy.conf")
        with open(conf, "w", encoding="utf-8") as f:
            f.write(f"Port {self.port}\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\n"
                    f"Allow 127.0.0.1\nLogLevel Info\nDisableViaHeader Yes\n"
                    f"LogFile \"{self.log_path}\"\n")
        self.process = subprocess.Popen([PROXY_SCRIPT, hosts, conf],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.url = f"http://127.0.0.1:{self.port}"

        def listening():
            if self.process.poll() is not None:
                raise AssertionError(f"the proxy ended: {self.log()}")
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0
        wait_for(listening, timeout=30, what="the proxy")

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def forwarded(self, path):
        """How many requests whose path starts with this one the proxy took."""
        prefix = f"GET http://{SERVICE_NAME}:"
        count = 0
        for line in self.log().splitlines():
            if "Request (file descriptor" in line and prefix in line:
                rest = line.split(prefix, 1)[1]
                if "/" in rest and rest[rest.index("/"):].startswith(path):
                    count += 1
        return count

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)


class DesktopProxyTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("the proxy's own hosts file needs a mount namespace (root)")
        if not shutil.which("tinyproxy"):
            self.skipTest("tinyproxy is not installed (scripts/setup installs it)")
        self.service, _ = service_and_install(self)
        self.proxy = TinyProxy()
        self.addCleanup(self.proxy.stop)
        port = self.service.url.rsplit(":", 1)[1].strip("/")
        self.install = ClientInstall(weburl=f"http://{SERVICE_NAME}:{port}/")
        self.addCleanup(self.install.cleanup)
        # The client's desktop; the test's own process (its recording front's forwarding
        # included) keeps going direct.
        self.desktop = {"GSETTINGS_BACKEND": "memory"}

    def start_client(self):
        saved = {name: os.environ.get(name) for name in VARIABLES}
        try:
            for name in VARIABLES:
                os.environ.pop(name, None)
            os.environ.update(self.desktop)
            return start(self.install)
        finally:
            for name, value in saved.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value

    def session_through_the_proxy(self):
        client = self.start_client()
        info = log_in(client)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")
        click(info, *MARKET)
        wait_for(lambda: nodes(client.pid, "document web", "市场行情" + SITE), timeout=60,
                 what="the channel's page")
        self.assertEqual(close_from(client, info, *INFO_CLOSE), 0)
        for path in ("/api/login.asp?str=", "/form/index.asp?str=", "/form/main_1.asp?co=3"):
            self.assertEqual(len(self.service.requests(path)), 1, path)
            self.assertEqual(self.proxy.forwarded(path), 1, path)
        # The offline report, and any keep-alive report that fell due before it.
        reports = self.service.requests("/api/online.asp?str=")
        self.assertGreaterEqual(len(reports), 1)
        self.assertEqual(self.proxy.forwarded("/api/online.asp?str="), len(reports))

    def test_proxy_of_the_environment(self):
        self.desktop.update(http_proxy=self.proxy.url, https_proxy=self.proxy.url)
        self.session_through_the_proxy()

    def test_proxy_of_gnomes_settings(self):
        config = tempfile.mkdtemp(prefix="quendrix-e2e-gnome-")
        self.addCleanup(shutil.rmtree, config, True)
        os.makedirs(os.path.join(config, "glib-2.0", "settings"))
        with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w",
                  encoding="utf-8") as f:
            f.write(f"[system/proxy]\nmode='manual'\n\n[system/proxy/http]\n"
                    f"host='127.0.0.1'\nport={self.proxy.port}\n")
        self.desktop.update(XDG_CONFIG_HOME=config, GSETTINGS_BACKEND="keyfile",
                            XDG_CURRENT_DESKTOP="GNOME")
        # Variables that GNOME's resolver does not read: a proxy that is not there.
        self.desktop["http_proxy"] = f"http://127.0.0.1:{free_port()}"
        self.session_through_the_proxy()


if __name__ == "__main__":
    unittest.main()
