"""Under a real window manager: after login only the information window keeps a taskbar
entry, and it minimises to it and comes back with its page and selection unchanged."""

import os
import subprocess
import unittest

from service_proxy import RecordingService
from support import ClientInstall, visible_windows, wait_for, xdotool

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


def net_wm_state(window):
    return subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True,
                          text=True).stdout


def managed_windows():
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], capture_output=True,
                         text=True).stdout
    return {int(w, 16) for w in out.split("#", 1)[-1].replace(",", " ").split() if
            w.startswith("0x")}


class WindowManagerTest(unittest.TestCase):
    def setUp(self):
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_wm)
        wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
            text=True).stdout, what="the window manager")

        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)
        self.client = self.install.start()
        self.login = wait_for(lambda: visible_windows(self.client.pid, LOGIN_TITLE), timeout=60,
                              what="the login window")[0]

    def stop_wm(self):
        self.wm.terminate()
        self.wm.wait(timeout=30)

    def log_in(self):
        for x, y, text in ((401, 268, "demo"), (401, 299, "demo1234")):
            click(self.login, x, y)
            xdotool("type", "--delay", "20", text)
        click(self.login, 522, 283)
        info = wait_for(lambda: visible_windows(self.client.pid, INFO_TITLE), timeout=60,
                        what="the information window")[0]
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")
        return info

    def test_the_windows_carry_the_application_id_as_their_class(self):
        app_id = os.environ.get("QUENDRIX_APP_ID", "cn.quendrix.Terminal")
        out = subprocess.run(["xprop", "-id", self.login, "WM_CLASS"], capture_output=True,
                             text=True).stdout
        self.assertEqual(out.strip(), f'WM_CLASS(STRING) = "{app_id}", "{app_id}"')

    def test_the_taskbar_entry_moves_to_the_information_window_at_login(self):
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", net_wm_state(self.login))
        info = self.log_in()
        self.assertNotIn("_NET_WM_STATE_SKIP_TASKBAR", net_wm_state(info))
        self.assertIn(int(info), managed_windows())
        self.assertNotIn(int(self.login), managed_windows())

    def test_minimise_and_restore_keep_the_page_and_selection(self):
        info = self.log_in()
        click(info, 30 + 94 * 2 + 38, 60)  # channel 2
        wait_for(lambda: self.service.requests("/form/main_1.asp?co=2&sjs="), timeout=60,
                 what="channel 2")
        requests = len(self.service.paths)

        click(info, 948, 8)  # min
        wait_for(lambda: "_NET_WM_STATE_HIDDEN" in net_wm_state(info), timeout=30,
                 what="the window to minimise")
        self.assertEqual(visible_windows(self.client.pid, INFO_TITLE), [])

        xdotool("windowactivate", info)
        wait_for(lambda: visible_windows(self.client.pid, INFO_TITLE), timeout=30,
                 what="the window to come back")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", net_wm_state(info))
        self.assertEqual(len(self.service.paths), requests, "nothing was loaded again")
        self.assertIsNone(self.client.poll())


if __name__ == "__main__":
    unittest.main()
