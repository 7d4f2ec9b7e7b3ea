"""The client installed into a staging root (cmake --install with DESTDIR) and run by a user
who cannot write the install tree: settings go to the user's XDG folder, owner-only, nothing
is written beside the program, and url.ini is found in the user's folder before the
system's."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from service_proxy import RecordingService
from support import CLIENT, visible_windows, wait_for, window_name, xdotool

LOGIN_TITLE = "Quendrix用户服务终端"
INFO_TITLE = "Quendrix信息窗口"
QUESTION_CAPTION = "Quendrix提示您"
USER, PASSWORD, REMEMBER, LOGIN = (401, 268), (401, 299), (337, 332), (522, 283)
INFO_CLOSE = (968, 8)
NOBODY = 65534
BUILD_DIR = os.path.dirname(os.path.dirname(CLIENT))


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y))
    xdotool("click", "1")


def tree(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, _, files in os.walk(folder) for f in files)


class InstalledClientTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("running as another user needs root")
        self.root = tempfile.mkdtemp(prefix="quendrix-e2e-installed-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        self.stage = os.path.join(self.root, "stage")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], check=True,
                       env={**os.environ, "DESTDIR": self.stage}, capture_output=True)
        self.program = os.path.join(self.stage, "usr", "bin", "quendrix")
        self.usr = os.path.join(self.stage, "usr")
        self.installed = tree(self.usr)
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        os.chown(self.home, NOBODY, NOBODY)
        self.settings = os.path.join(self.home, ".config", "quendrix")
        self.service = RecordingService()
        self.addCleanup(self.service.stop)
        self.processes = []
        self.addCleanup(self.stop_clients)

    def stop_clients(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        # Were that session's accessibility bus published on the display after all, the tests
        # after this one must not look for it.
        published = subprocess.run(["xprop", "-root", "AT_SPI_BUS"], capture_output=True,
                                   text=True).stdout
        if self.home in published:
            subprocess.run(["xprop", "-root", "-remove", "AT_SPI_BUS"])
        # What the client's session left running (its bus, WebKit's processes) runs in its home.
        for pid in self.session_processes():
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass

    def session_processes(self):
        pids = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if (os.stat(f"/proc/{pid}").st_uid == NOBODY and
                        os.readlink(f"/proc/{pid}/cwd").startswith(self.home)):
                    pids.append(pid)
            except OSError:
                pass
        return pids

    def write_url(self, path, url):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"[webserver]\nurl={url}\n")

    def start(self):
        """The installed client as the unprivileged user, with a session bus of its own and
        its home as the current folder (which has no skin)."""
        # No accessibility bridge: its bus launcher would publish that session's bus on the
        # display, where the other tests' AT-SPI clients would then look for it.
        env = {"HOME": self.home, "PATH": "/usr/bin:/bin", "DISPLAY": os.environ["DISPLAY"],
               "NO_AT_BRIDGE": "1"}
        if os.environ.get("XAUTHORITY"):
            cookie = os.path.join(self.home, ".Xauthority")
            shutil.copyfile(os.environ["XAUTHORITY"], cookie)
            os.chown(cookie, NOBODY, NOBODY)
            env["XAUTHORITY"] = cookie
        # Standard error into a file: a process of the session that outlives the client would
        # hold a pipe open.
        process = subprocess.Popen(
            ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
             "dbus-run-session", "--", self.program],
            cwd=self.home, env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.root, "stderr"), "ab"))
        self.processes.append(process)
        pid = wait_for(lambda: subprocess.run(["pgrep", "-u", str(NOBODY), "-x", "quendrix"],
                                              capture_output=True, text=True).stdout.split(),
                       what="the client's process")[0]
        login = wait_for(lambda: [w for w in visible_windows(pid)
                                  if window_name(w) == LOGIN_TITLE], timeout=60,
                         what="the login window")[0]
        return process, pid, login

    def log_in_and_close(self, process, pid, login, zoom_in=False):
        click(login, *LOGIN)
        info = wait_for(lambda: [w for w in visible_windows(pid) if window_name(w) == INFO_TITLE],
                        timeout=60, what="the information window")[0]
        if zoom_in:
            # The pages' zoom is kept with the user's settings too.
            view = os.path.join(self.settings, "view.ini")
            xdotool("windowfocus", "--sync", info)
            xdotool("key", "ctrl+plus")
            wait_for(lambda: os.path.exists(view) and "zoom=110" in open(view).read(),
                     timeout=60, what="the zoom in view.ini")
            self.assertEqual(stat.S_IMODE(os.stat(view).st_mode), 0o600)
        click(info, *INFO_CLOSE)
        question = wait_for(lambda: [w for w in visible_windows(pid)
                                     if window_name(w) == QUESTION_CAPTION],
                            timeout=30, what="the close question")[0]
        xdotool("windowfocus", "--sync", question)
        xdotool("key", "--window", question, "Return")
        status = process.wait(timeout=60)
        with open(os.path.join(self.root, "stderr"), encoding="utf-8", errors="replace") as f:
            self.assertEqual(status, 0, f.read()[-2000:])
        # The next start must not meet this session's processes.
        for pid in self.session_processes():
            try:
                os.kill(int(pid), 9)
            except ProcessLookupError:
                pass

    def test_settings_live_in_the_users_folder(self):
        nowhere = "http://127.0.0.1:9/"  # a port nothing listens on
        self.write_url(os.path.join(self.stage, "etc", "quendrix", "url.ini"), nowhere)
        self.write_url(os.path.join(self.settings, "url.ini"), self.service.url)
        os.chown(os.path.dirname(self.settings), NOBODY, NOBODY)
        os.chown(self.settings, NOBODY, NOBODY)

        # First start: the user's url.ini wins over the system's; the login is remembered.
        process, pid, login = self.start()
        for (x, y), text in ((USER, "demo"), (PASSWORD, "demo1234")):
            click(login, x, y)
            xdotool("type", "--delay", "20", text)
        click(login, *REMEMBER)
        self.log_in_and_close(process, pid, login, zoom_in=True)
        self.assertEqual(len(self.service.requests("/api/login.asp?str=")), 1)

        config = os.path.join(self.settings, "config.ini")
        self.assertEqual(stat.S_IMODE(os.stat(config).st_mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(self.settings).st_mode), 0o700)
        self.assertEqual(os.stat(config).st_uid, NOBODY)
        with open(config, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("autosave=1", text)
        self.assertEqual(tree(self.usr), self.installed, "nothing is written beside it")

        # Second start without a url.ini of the user's: the system's counts, and the fields
        # are filled from config.ini, so 登录 alone logs in.
        os.remove(os.path.join(self.settings, "url.ini"))
        self.write_url(os.path.join(self.stage, "etc", "quendrix", "url.ini"), self.service.url)
        process, pid, login = self.start()
        self.log_in_and_close(process, pid, login)
        self.assertEqual(len(self.service.requests("/api/login.asp?str=")), 2)
        self.assertEqual(tree(self.usr), self.installed, "nothing is written beside it")


if __name__ == "__main__":
    unittest.main()
