"""The real client against the real service: the demo account logs in and the information
window opens on the start page; the windows move by their background only."""

import subprocess
import unittest

from service_proxy import RecordingService
from support import ClientInstall, visible_windows, wait_for, window_name, xdotool

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"


def windows_titled(pid, title):
    """Visible windows of the process with exactly this title (xdotool's --name pattern does
    not tell these Chinese titles apart)."""
    return [w for w in visible_windows(pid) if window_name(w) == title]


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


def type_into(window, x, y, text):
    click(window, x, y)
    xdotool("windowfocus", "--sync", window)
    xdotool("type", "--delay", "20", text)


class LoginTest(unittest.TestCase):
    def setUp(self):
        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)
        self.client = self.install.start()
        self.login = wait_for(lambda: windows_titled(self.client.pid, LOGIN_TITLE),
                              timeout=60, what="the login window")[0]

    def test_demo_account_opens_the_information_window_on_the_start_page(self):
        type_into(self.login, 401, 268, "demo")       # Uxm
        type_into(self.login, 401, 299, "demo1234")   # Umm
        click(self.login, 522, 283)                   # login

        wait_for(lambda: windows_titled(self.client.pid, INFO_TITLE), timeout=60,
                 what="the information window")
        wait_for(lambda: not windows_titled(self.client.pid, LOGIN_TITLE), timeout=30,
                 what="the login window to hide")
        logins = wait_for(lambda: self.service.requests("/api/login.asp?str="),
                          what="the login request")
        pages = wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                         what="the start page request")
        # The start page carries the cipher text of the login that succeeded.
        self.assertEqual(pages[0].split("=", 1)[1], logins[-1].split("=", 1)[1])
        self.assertIn("login: 'demo'", self.service.log())
        self.assertNotIn("start page: no live session", self.service.log())
        self.assertIsNone(self.client.poll())

    def drag(self, x, y, dx, dy):
        # Screen coordinates: the window moves under the pointer.
        left, top = geometry(self.login)
        xdotool("mousemove", str(left + x), str(top + y))
        xdotool("mousedown", "1")
        for step in range(1, 6):
            xdotool("mousemove", str(left + x + dx * step // 5), str(top + y + dy * step // 5))
        xdotool("mouseup", "1")

    def test_background_moves_the_window_and_the_panel_does_not(self):
        start = geometry(self.login)
        self.drag(60, 60, 40, 30)
        moved = wait_for(lambda: geometry(self.login) != start and geometry(self.login),
                         what="the window to move")
        self.assertEqual((moved[0] - start[0], moved[1] - start[1]), (40, 30))

        click(self.login, 455, 476)   # reg opens the sign-up panel
        # On the panel's background, away from its fields and buttons.
        self.drag(170, 190, 40, 30)
        # A later drag on the background is served after it: only that one moves the window.
        self.drag(60, 60, 10, 10)
        expected = (moved[0] + 10, moved[1] + 10)
        wait_for(lambda: geometry(self.login) != moved, what="the second move")
        self.assertEqual(geometry(self.login), expected)


if __name__ == "__main__":
    unittest.main()
