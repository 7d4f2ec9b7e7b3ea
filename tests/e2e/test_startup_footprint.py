"""What the client holds while only its login window shows, and what it starts once a user is
there: neither WebKit nor libcurl nor a WebKit process before, all three after the pointer
moves over the window; the login still works."""

import os
import unittest

from service_proxy import RecordingService
from support import ClientInstall, visible_windows, wait_for, xdotool

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"


def mapped_libraries(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {os.path.basename(line.split()[-1]) for line in f if "/" in line}


def loaded(pid, stem):
    return any(name.startswith(stem) for name in mapped_libraries(pid))


def children(pid):
    """The names of the processes below pid, however deep: the sandboxed web process is a
    grandchild, under bubblewrap."""
    parents, names = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if fields[0] != "Z":
            parents[int(entry)] = int(fields[1])
            names[int(entry)] = name
    found = []
    for child, name in names.items():
        up = parents[child]
        while up > 1 and up != pid:
            up = parents.get(up, 0)
        if up == pid:
            found.append(name)
    return found


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


class StartupFootprintTest(unittest.TestCase):
    def setUp(self):
        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.install = ClientInstall(weburl=self.service.url)
        self.addCleanup(self.install.cleanup)

    def test_browser_and_http_wait_for_a_user(self):
        # Out of the way, so that the window does not come up under a moving pointer.
        xdotool("mousemove", "0", "0")
        client = self.install.start()
        login = wait_for(lambda: visible_windows(client.pid, LOGIN_TITLE), timeout=60,
                         what="the login window")[0]
        # The window is drawn and nobody has touched it.
        self.assertFalse(loaded(client.pid, "libwebkit2gtk"))
        self.assertFalse(loaded(client.pid, "libcurl"))
        self.assertEqual([n for n in children(client.pid) if n.startswith("WebKit")], [])

        xdotool("mousemove", "--window", login, "100", "100")
        xdotool("mousemove", "--window", login, "140", "120")
        wait_for(lambda: loaded(client.pid, "libwebkit2gtk") and loaded(client.pid, "libcurl"),
                 timeout=60, what="WebKit and libcurl to be loaded")
        wait_for(lambda: "WebKitWebProces" in children(client.pid), timeout=60,
                 what="the warmed web process")

        for x, y, text in ((401, 268, "demo"), (401, 299, "demo1234")):
            click(login, x, y)
            xdotool("type", "--delay", "20", text)
        click(login, 522, 283)
        wait_for(lambda: visible_windows(client.pid, INFO_TITLE), timeout=60,
                 what="the information window")
        wait_for(lambda: self.service.requests("/form/index.asp?str="), timeout=60,
                 what="the start page")


if __name__ == "__main__":
    unittest.main()
