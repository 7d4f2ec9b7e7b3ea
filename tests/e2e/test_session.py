"""A whole session of the real client against the real service: log in with the demo account,
switch channels, copy text out of a page, and close with the offline report."""

import os
import subprocess
import unittest

from service_proxy import RecordingService
from support import (ClientInstall, check_engine, press, visible_windows, wait_for, web_processes,
                     xdotool)

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"
QUESTION_CAPTION = "Quendrix提示您"

READ_CLIPBOARD = """
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
print(Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text() or "", end="")
"""


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


def clipboard():
    return subprocess.run(["/usr/bin/python3", "-c", READ_CLIPBOARD], capture_output=True,
                          text=True, timeout=30).stdout


def channel_centre(n):
    return 30 + 94 * n + 38, 24 + 37


class SessionTest(unittest.TestCase):
    def setUp(self):
        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)
        self.client = self.install.start()
        login = wait_for(lambda: visible_windows(self.client.pid, LOGIN_TITLE), timeout=60,
                         what="the login window")[0]
        for x, y, text in ((401, 268, "demo"), (401, 299, "demo1234")):
            click(login, x, y)
            xdotool("type", "--delay", "20", text)
        click(login, 522, 283)
        self.info = wait_for(lambda: visible_windows(self.client.pid, INFO_TITLE), timeout=60,
                             what="the information window")[0]
        check_engine(self.client.pid)
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")

    def test_channels_copy_and_close(self):
        for n, path in ((3, "/form/main_1.asp?co=3&sjs="), (0, "/form/main.asp?sjs=")):
            click(self.info, *channel_centre(n))
            wait_for(lambda: self.service.requests(path), timeout=60, what=f"channel {n}")

        # Into the page, then select all and copy: the page's own text lands on the clipboard.
        click(self.info, 490, 600)
        xdotool("windowfocus", "--sync", self.info)
        xdotool("key", "--delay", "50", "ctrl+a", "ctrl+c")
        text = wait_for(lambda: "首页" in clipboard() and clipboard(), timeout=30,
                        what="the page text on the clipboard")
        self.assertIn("首页", text)

        click(self.info, 968, 8)  # close
        question = wait_for(lambda: visible_windows(self.client.pid, QUESTION_CAPTION),
                            timeout=30, what="the close question")[0]
        press(question, "Return")
        self.assertEqual(self.client.wait(timeout=60), 0)
        self.assertIn("offline report: session of 'demo' closed", self.service.log())

    def test_pages_run_in_a_mount_namespace_of_their_own(self):
        processes = wait_for(lambda: web_processes(self.client.pid), timeout=30,
                             what="the web process")
        own = os.readlink(f"/proc/{self.client.pid}/ns/mnt")
        for pid in processes:
            self.assertNotEqual(os.readlink(f"/proc/{pid}/ns/mnt"), own)
            # The client's own folder, which holds its settings, is not in the sandbox.
            self.assertTrue(os.path.exists(os.path.join(self.install.folder, "url.ini")))
            self.assertFalse(os.path.exists(f"/proc/{pid}/root{self.install.folder}/url.ini"))


if __name__ == "__main__":
    unittest.main()
