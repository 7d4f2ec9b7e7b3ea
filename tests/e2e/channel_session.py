"""A session on the documents channel of the real service, for the tests of its pages."""

import os
import shutil
import tempfile

import accessible
from accessible import nodes
from client_steps import click, log_in, start
from service_proxy import RecordingService
from support import ClientInstall, wait_for

DOCUMENTS = (30 + 94 * 7 + 38, 24 + 37)
MARKET = (30 + 94 * 3 + 38, 24 + 37)
SITE = " - Quendrix 信息服务"


def activate(pid, role, name):
    found = wait_for(lambda: nodes(pid, role, name), timeout=60, what=f"{role} {name}")
    found[0].queryAction().doAction(0)


class ChannelSession:
    """A test's setUp: a desktop of the test's own (a stand-in browser that writes down what
    it is given, Downloads and Documents folders), the real service, the client logged in and
    showing the documents channel."""

    def setUp(self):
        reason = accessible.unavailable_reason()
        if reason:
            self.skipTest(reason)
        # The desktop: a stand-in browser that writes down what it is given, and a Downloads
        # folder of the test's own.
        self.desktop = tempfile.mkdtemp(prefix="quendrix-e2e-desktop-")
        self.addCleanup(shutil.rmtree, self.desktop, True)
        self.opened = os.path.join(self.desktop, "opened.txt")
        self.downloads = os.path.join(self.desktop, "Downloads")
        self.documents = os.path.join(self.desktop, "Documents")
        data, config = os.path.join(self.desktop, "data"), os.path.join(self.desktop, "config")
        os.makedirs(os.path.join(data, "applications"))
        os.makedirs(config)
        os.makedirs(self.downloads)
        os.makedirs(self.documents)
        script = os.path.join(self.desktop, "browser.sh")
        with open(script, "w", encoding="utf-8") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{self.opened}'\n")
        os.chmod(script, 0o700)
        with open(os.path.join(data, "applications", "stand-in.desktop"), "w",
                  encoding="utf-8") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Stand-in\nExec={script} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(config, "mimeapps.list"), "w", encoding="utf-8") as f:
            f.write("[Default Applications]\nx-scheme-handler/http=stand-in.desktop\n"
                    "x-scheme-handler/https=stand-in.desktop\n")
        with open(os.path.join(config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n'
                    f'XDG_DOCUMENTS_DIR="{self.documents}"\n')
        saved = {k: os.environ.get(k) for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME")}
        os.environ["XDG_DATA_HOME"], os.environ["XDG_CONFIG_HOME"] = data, config
        for key, value in saved.items():
            self.addCleanup(lambda k=key, v=value: os.environ.pop(k, None) if v is None
                            else os.environ.__setitem__(k, v))

        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)
        self.client = start(self.install)
        self.info = log_in(self.client)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")
        click(self.info, *DOCUMENTS)
        wait_for(lambda: nodes(self.client.pid, "document web", "技术资料" + SITE), timeout=60,
                 what="the documents channel")
